// A replay plays in a save folder of its own, which starts as the session's
// was when its recording began: players' sessions that read and write their
// saves (the menu over the game saves it as it opens, the main menu's rows
// and its load list read the folder), recorded by keyboard in a real window
// under a virtual X server, replay exactly, headless, in a folder holding
// only the recording and in the session's own folder afterwards, and leave
// the player's saves byte for byte as they were.
// Each key goes in once the screen that reads it shows, and each step waits
// for what the key brought: nothing waits for a set time; every wait has a
// ceiling against a hang.
#include <signal.h>
#include <algorithm>
#include <map>
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;
using recstream::Ended;

// Every file below the folder rel of the sandbox, with its bytes.
std::map<std::string, std::string> FilesIn(const Sandbox& box, const std::string& rel) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(box.Path(rel), ec))
        if (e.is_regular_file()) files[e.path().lexically_relative(box.Path(rel))] = Slurp(e.path());
    return files;
}

// Escape opens the menu over the game (which saves the game as it opens);
// Return on "resume game", lit at the top, goes back into it.
void MenuAndResume(Sandbox& box, pid_t pid) {
    const Grab scene = GrabWindow(box);
    const size_t menus = Count(box.Log(), kMenuShown);
    Press("Escape");
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown, 300000, menus + 1)) << box.Log();
    ASSERT_TRUE(AwaitMenu(box, scene, kGameMenuRows, 0, nullptr)) << "the menu over the game showed";
    Press("Return");
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g) < 0.05; })) << "the game is back";
}

// The white letters of the name on the load list's one row.
int NameLetters(const Grab& g) {
    int n = 0;
    for (int y = 185; g.w >= 640 && y < 228; y++)
        for (int x = 150; x < 490; x++) n += *std::min_element(g.At(x, y), g.At(x, y) + 3) >= 235;
    return n;
}

// The recording replayed headless by a player's "--replay" in the sandbox:
// every tick matched, status 0, and nothing said of the save folder.
void ReplaysExactly(Sandbox& box, const std::string& rec, const char* where) {
    SCOPED_TRACE(where);
    const std::map<std::string, std::string> before = FilesIn(box, "user/save");
    const Result played = box.Run({"--game-dir", box.Path("game"), "--replay", rec, "--headless"});
    const auto [checked, mismatch] = Ended(played.err);
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_GT(checked, 100) << played.err;
    EXPECT_EQ(played.err.find("[rec] at tick"), std::string::npos) << "the folder was the session's\n" << played.err;
    EXPECT_EQ(played.err.find("refused"), std::string::npos) << played.err;
    EXPECT_EQ(played.err.find("stalled"), std::string::npos) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(FilesIn(box, "user/save") == before) << "the player's saves are as they were";
    // The replay's own folder went with it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(box.Path("user/recordings"), ec))
        EXPECT_EQ(e.path().filename().string().rfind("replay-saves-", 0), std::string::npos) << e.path();
}

}  // namespace

// A new player's first session: in an empty user folder the new game starts
// at once; a few steps, Escape (the game saves itself as the menu opens),
// Return to resume, a few steps, Escape and quit. It replays exactly where
// only the recording is, and in the session's own folder, which holds the
// saves it made since.
TEST(ReplayOwnSavesX11, ANewPlayersSessionThroughTheMenuReplaysAloneAndInItsOwnFolder) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("own.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, WindowEnv());
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForLog(pid, "[cube] scene 0,")) << "a first launch starts the game\n" << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    ASSERT_TRUE(AwaitStill(box)) << "the house shows";
    Walk(box, 600);
    ASSERT_NO_FATAL_FAILURE(MenuAndResume(box, pid));
    EXPECT_TRUE(fs::exists(box.Path("user/save/current.zrn"))) << "the menu saved the game";
    Walk(box, 600);
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << end.report;

    Sandbox alone;
    alone.MakeGameData("game");
    fs::copy_file(rec, alone.Path("own.rec"));
    ReplaysExactly(alone, alone.Path("own.rec"), "a folder holding only the recording");
    EXPECT_FALSE(fs::exists(alone.Path("user/save/current.zrn"))) << "the replay's saves are not the player's";
    ReplaysExactly(box, rec, "the session's own folder");
}

// A session that began with two saves in the folder and no game to resume:
// the main menu shows "load" below "new game"; Down and Return open the load
// list, and Return loads the save it opens on; a few steps, and the window
// is closed. The folder holds the menu's own save since, which would
// put "resume" on the menu: the replay in that folder still opens the menu
// as the session found it, and loads the same save.
TEST(ReplayOwnSavesX11, ALoadFromTheMenuOfTwoSavesReplaysFromItsOwnFolder) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    // Two saves of the game at two places: bug saves made by scripts, moved
    // into the save folder, and nothing else there.
    ASSERT_EQ(box.Run({"--game-dir", box.Path("game"), "--headless", "--exec", "savebug one", "--tick", "3", "--exit"})
                  .status,
              0);
    ASSERT_EQ(box.Run({"--game-dir", box.Path("game"), "--headless", "--exec-at", "2", "input up 30", "--exec-at", "40",
                       "savebug two", "--tick", "42", "--exit"})
                  .status,
              0);
    fs::copy_file(box.Path("user/save/bugs/one.zrn"), box.Path("one.zrn"));
    fs::copy_file(box.Path("user/save/bugs/two.zrn"), box.Path("two.zrn"));
    fs::remove_all(box.Path("user/save"));
    fs::create_directories(box.Path("user/save"));
    fs::copy_file(box.Path("one.zrn"), box.Path("user/save/one.zrn"));
    fs::copy_file(box.Path("two.zrn"), box.Path("user/save/two.zrn"));

    const std::string rec = box.Path("load.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, WindowEnv());
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    // The menu takes keys once its first picture is on screen.
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    const Grab menu = GrabWindow(box);
    Press("Down");
    Press("Return");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return Changed(menu, g) > 0.1 && NameLetters(g) > 300; }))
        << "the load list showed";
    Press("Return");
    // A load from the menu keeps the loaded game as the one to resume.
    ASSERT_TRUE(Await([&] { return fs::exists(box.Path("user/save/current.zrn")); })) << "a save was loaded";
    ASSERT_TRUE(AwaitStill(box)) << "the loaded game shows";
    Walk(box, 600);
    kill(pid, SIGTERM);
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(Slurp(box.Path("user/save/one.zrn")), Slurp(box.Path("one.zrn")));
    EXPECT_EQ(Slurp(box.Path("user/save/two.zrn")), Slurp(box.Path("two.zrn")));

    ReplaysExactly(box, rec, "the session's own folder");
}
