// A scripted run in a real window under a virtual X server: the menu its
// game left for waits for the player at the window, as in a run without
// automation, and the run then goes on to the end it was asked for. Each key
// goes in once the screen that reads it shows; nothing waits for a set time.
#include "tests/blackbox.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

}  // namespace

// The script's Escape at tick 10 opens the menu over the game. Nothing the
// script holds answers it, and the player at the window does: the menu shows
// and stays until the player's Escape resumes the game, which then runs to
// its tick budget, where the run ends with its capture and status 0 (not at
// the menu, short of its budget).
// Runs only inside its own ctest entry, under Xvfb.
TEST(AutomatedMenuX11, TheMenuAScriptedGameLeftForWaitsForThePlayerAtTheWindow) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    const std::string dump = box.Path("end.json");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--fixed-dt", "16", "--exec-at", "10", "key esc 3",
                           "--tick", "200", "--exit", "--dump-state", dump},
                          WindowEnv());
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << "the menu showed\n" << box.ErrSoFar() << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    Grab menu;
    ASSERT_TRUE(AwaitStartMenu(box, kGameMenuRows, &menu)) << "the menu over the game showed whole";
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the run waits in the menu\n" << box.ErrSoFar();
    EXPECT_FALSE(fs::exists(dump));
    Press("Escape");
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(box.ErrSoFar().find("short of its tick budget"), std::string::npos) << end.report;
    EXPECT_NE(Slurp(dump).find("\"tick\": 200,"), std::string::npos) << "the run ended at its budget\n" << end.report;
}
