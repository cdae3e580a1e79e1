// Screens that froze a player's game in a real window, played from the
// keyboard under a virtual X server as a player plays them. Each key goes in
// once the screen that reads it shows, and each step waits for what the key
// brought: nothing waits for a set time; every wait has a ceiling against
// the hang it checks.
#include "tests/blackbox.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

// Why a real window cannot be driven here (no X display, no xdotool); null
// when it can.
const char* NoWindow() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        return "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    if (system("command -v xdotool >/dev/null 2>&1") != 0) return "needs xdotool";
    return nullptr;
}

std::vector<std::string> WindowEnv() {
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

// Game data and a real game to resume: the save a scripted run writes of a
// new game, as "current.zrn". Its bytes, to put it back.
std::string GameToResume(Sandbox& box) {
    box.MakeGameData("game");
    const Result saved = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec",
                                  "savebug resume", "--tick", "3", "--exit"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    const std::string bytes = Slurp(box.Path("user/save/bugs/resume.zrn"));
    EXPECT_GT(bytes.size(), 1000u) << saved.out;
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

}  // namespace

// Recording in a window without --fixed-dt: the recorder owns the frame
// clock, which moves at each poll. Return on "resume" loads the game and
// grows it out of the save's thumbnail; that zoom draws without polling, and
// it must still end: the game then answers Escape with the menu over it, and
// the menu's quit ends the session. The replay of the session, headless,
// goes through the same zoom to its end.
// Runs only inside its own ctest entry, under Xvfb.
TEST(HangsX11, ResumingWhileRecordingOnTheFrameClockReachesTheGame) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    const std::string current = GameToResume(box);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> env = WindowEnv();

    const std::string rec = box.Path("resume.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    Grab menu;
    ASSERT_TRUE(AwaitMenu(box, Grab{}, kMainMenuRows, 0, &menu)) << "the main menu showed with resume lit";
    Press("Return");
    // The game runs once it answers Escape with the menu over it; a zoom
    // that never ends never gets there.
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(menu, g) > 0.5; })) << "the game showed";
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << "quit from the menu ended the recorded session\n" << end.report;
    ASSERT_NE(Slurp(rec).find("\nsetup.automated=0\n"), std::string::npos);

    // The replay starts where the session did: the same game to resume.
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary | std::ios::trunc) << current;
    const pid_t replay = box.Start({"--game-dir", box.Path("game"), "--headless", "--replay", rec});
    ASSERT_GT(replay, 0);
    const Result played = box.Wait(replay, 240000);
    long ticks = -1, mismatch = -2;
    for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*ld: %ld ticks checked, first hash mismatch %ld", &ticks, &mismatch);
    EXPECT_GT(ticks, 10) << "the replay went through the zoom into the game\n" << played.err;
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
}
