// Players' own sessions, recorded in a real window under a virtual X server
// by keyboard alone as a player plays, then replayed by nothing more than
// "--replay", headless and in a window: each replays exactly, the save and
// load lists and loads included (the replay plays in a save folder of its
// own that starts with the saves the session began with, and writes none of
// the player's), and a few seconds in another window too.
// Each key goes in once the screen that reads it shows, and each step waits
// for what the key brought: nothing waits for a set time; every wait has a
// ceiling against a hang.
// The scene's layout is not relied on: the hero only walks a little, the
// dialogue is the villager's line that the console's "varcube 5 1" starts
// wherever the hero stands, and the death is the island's dark pool, which
// the console's "cube" and "teleport" take the hero to, as a player can.
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;
using recstream::Ended;

// P pauses: the word shows in the bottom left corner until a key. The key
// that ends it is one the game binds to nothing (Space, say, would go on to
// open the chest the hero may stand at).
void Pause(const Sandbox& box) {
    const Grab scene = GrabWindow(box);
    const auto paused = [&](const Grab& g) { return Changed(scene, g, 440, 479, 0, 119) > 0.1; };
    Press("p", 150);
    ASSERT_TRUE(AwaitGrab(box, paused)) << "the pause showed";
    Press("z", 150);
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return !paused(g); })) << "the pause ended";
}

// Left Shift opens the inventory over the scene; once it has opened whole,
// Escape leaves it.
void Inventory(const Sandbox& box) {
    const Grab scene = GrabWindow(box);
    Press("Shift_L");
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g) > 0.3; })) << "the inventory showed";
    Press("Escape");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return Changed(scene, g) < 0.05; })) << "the scene is back";
}

// F9 writes the screen as the next picture of the screenshot folder.
void Screenshot(const Sandbox& box) {
    const std::string shot = box.Path("user/save/shoot/ZRN00000.PCX");
    Press("F9", 150);
    ASSERT_TRUE(Await([&] { return Slurp(shot).size() > 128; })) << "the screenshot was written\n" << box.Log();
}

// Escape opens the menu over the game; Return on "resume game", lit at the
// top, goes back into it.
void MenuAndResume(Sandbox& box, pid_t pid) {
    const Grab scene = GrabWindow(box);
    const size_t menus = Count(box.Log(), kMenuShown);
    Press("Escape");
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown, 300000, menus + 1)) << box.Log();
    ASSERT_TRUE(AwaitMenu(box, scene, kGameMenuRows, 0, nullptr)) << "the menu over the game showed";
    Press("Return");
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g) < 0.05; })) << "the game is back";
}

// The villager's line, written out in the window at the foot of the screen;
// Escape ends the page and his question comes with its two answers at the
// top; Down and Return answer "no". Over once the answers are gone and the
// view, which turns to the speaker, holds still.
void Dialogue(const Sandbox& box) {
    const Grab scene = GrabWindow(box);
    ASSERT_NO_FATAL_FAILURE(Type(box, "varcube 5 1"));
    Grab page;
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g, 340, 479) > 0.2; }, &page))
        << "the line was written out";
    Press("Escape", 150);
    Grab choices;
    ASSERT_TRUE(AwaitMenu(box, page, kChoiceRows, 0, &choices)) << "the question's answers showed";
    Press("Down", 150);
    Grab answered;
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(choices, g, kChoiceRows[1]); }, &answered))
        << "the second answer is highlighted";
    Press("Return", 150);
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return RowChanged(answered, g, kChoiceRows[1]) > 0.4; }))
        << "the dialogue ended";
}

// The island's dark pool: its ground kills the hero at once, and the clover a
// new game holds brings him back where he came into the scene; its picture
// waits for a key or five seconds.
void DeathAndClover(Sandbox& box, pid_t pid) {
    ASSERT_NO_FATAL_FAILURE(Type(box, "cube 2", Closed::ByItself));
    ASSERT_TRUE(box.WaitForLog(pid, "[cube] scene 2,")) << box.Log();
    ASSERT_TRUE(AwaitStill(box)) << "the island shows";
    ASSERT_NO_FATAL_FAILURE(Type(box, "teleport 12800 512 10752 0"));
    ASSERT_TRUE(box.WaitForLog(pid, "[obj] the hero fell: a clover brings him back")) << box.Log();
    ASSERT_TRUE(box.WaitForLog(pid, "[obj] clover: back in scene 2 at (")) << box.Log();
    ASSERT_TRUE(AwaitStill(box)) << "the hero stands again";
}

// The menu over the game, then its "quit" (Up wraps to it) and Return: the
// run ends with status 0.
void Quit(Sandbox& box, pid_t& pid) {
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << "quit from the menu ended the session\n" << end.report;
}

// The white letters of the name on the save or load list's one row (its
// panel's moving texture has none that light).
int NameLetters(const Grab& g) {
    int n = 0;
    for (int y = 185; g.w >= 640 && y < 228; y++)
        for (int x = 150; x < 490; x++) n += *std::min_element(g.At(x, y), g.At(x, y) + 3) >= 235;
    return n;
}

// The save or load list shows over the game, its row named.
bool ListShown(const Grab& scene, const Grab& g) { return Changed(scene, g) > 0.1 && NameLetters(g) > 300; }

// F2 opens the save list on its "new game" row; Return empties the name,
// which is typed, and Return saves.
void SaveAs(Sandbox& box, const std::string& name) {
    const Grab scene = GrabWindow(box);
    Press("F2", 150);
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return ListShown(scene, g); })) << "the save list showed";
    Press("Return", 150);
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return g.w > 0 && NameLetters(g) < 50; }))
        << "the name entry showed";
    EXPECT_TRUE(X("type --delay 150 '" + name + "'"));
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return NameLetters(g) > 300; })) << "the name was typed";
    Press("Return", 150);
    ASSERT_TRUE(Await([&] {
        for (const auto& e : fs::directory_iterator(box.Path("user/save")))
            if (!strcasecmp(e.path().filename().c_str(), (name + ".zrn").c_str())) return true;
        return false;
    })) << "the game was saved";
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g) < 0.05; })) << "the game is back";
}

// F3 opens the load list on the player's save; Return loads it: the list
// goes, the saved game grows out of its picture and holds still.
void Load(Sandbox& box) {
    const Grab scene = GrabWindow(box);
    Press("F3", 150);
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return ListShown(scene, g); })) << "the load list showed";
    Press("Return", 150);
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return g.w > 0 && !ListShown(scene, g); }))
        << "the loaded game shows";
    EXPECT_EQ(box.Log().find("refused"), std::string::npos) << box.Log();
}

// Another window takes the focus: the game says it lost it, and the player
// stays there for five seconds, as long as a glance at a message takes; then
// the other window goes and the game's window has the focus again.
void AwayAndBack(Sandbox& box) {
    const size_t lost = Count(box.Log(), "Window     focus lost");
    const size_t gained = Count(box.Log(), "Window     focus gained");
    const pid_t other = fork();
    if (other == 0) {
        execlp("xmessage", "xmessage", "-title", "Elsewhere", "another window", (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(other, 0);
    EXPECT_TRUE(X("search --sync --name Elsewhere windowfocus --sync"));
    const bool away = Await([&] { return Count(box.Log(), "Window     focus lost") > lost; });
    if (away) usleep(5000 * 1000);   // the player's time in the other window
    kill(other, SIGTERM);
    waitpid(other, nullptr, 0);
    ASSERT_TRUE(away) << "the game lost the focus\n" << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    ASSERT_TRUE(Await([&] { return Count(box.Log(), "Window     focus gained") > gained; }))
        << "the focus came back\n" << box.Log();
}

struct Session {
    const char* name;
    // Played in the window before the recording starts, from the first
    // picture of the new game; may be empty.
    std::function<void(Sandbox&, pid_t&)> before;
    // Plays the session in the window from the first picture of the new game
    // to its quit; the run's standard error so far holds what it said.
    std::function<void(Sandbox&, pid_t&)> play;
    // A save of the folder the session reads (a load), whose digest the
    // recording notes where it read it; null when none.
    const char* readsSave;
    // Started from the console ("rec start") inside the game, not by
    // "--record" from the command line.
    bool fromConsole;
};

// Records the session in the window, then replays it headless and in a
// window: the same verdict each time, every tick matched, the whole
// recording or up to its stop.
void RecordAndReplay(const Session& s) {
    SCOPED_TRACE(s.name);
    Sandbox box;
    box.MakeGameData("game");
    // A game to resume that is no real save: the menu shows with "resume"
    // on top and "new game" right below it.
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary) << "not a real save";
    const std::vector<std::string> env = WindowEnv();

    const std::string rec = box.Path(std::string(s.name) + ".rec");
    std::vector<std::string> args = {"--game-dir", box.Path("game")};
    if (!s.fromConsole) args.insert(args.end(), {"--record", rec});
    pid_t pid = box.Start(args, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();
    if (s.before) {
        ASSERT_NO_FATAL_FAILURE(s.before(box, pid));
    }
    if (s.fromConsole) {
        // Escape closes the console: the recording holds that key on the poll
        // the console closed at, which the game did not get.
        ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "rec start " + rec, [&] { return fs::exists(rec); }, Closed::ByEscape));
    }
    ASSERT_NO_FATAL_FAILURE(s.play(box, pid));
    const std::string recorded = box.ErrSoFar();
    EXPECT_EQ(recorded.find("reads the save folder"), std::string::npos) << recorded;
    ASSERT_TRUE(fs::exists(rec)) << recorded;
    EXPECT_EQ(Slurp(rec).find("\nsetup.cube=-1\n") != std::string::npos, !s.fromConsole)
        << "a command-line recording starts before the game";
    if (s.readsSave) {
        // The save's file name, in whatever case the game gave it.
        std::string file = Slurp(rec);
        std::transform(file.begin(), file.end(), file.begin(), [](char ch) { return (char)tolower((unsigned char)ch); });
        EXPECT_NE(file.find(std::string(" ") + s.readsSave + ".zrn"), std::string::npos);
    }

    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        // The replay plays in a save folder of its own that starts as the
        // session's did: the player's folder holds the saves the session
        // began with (the menu over the game has saved it over the one to
        // resume since).
        std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary | std::ios::trunc) << "not a real save";
        std::vector<std::string> replay = {"--game-dir", box.Path("game"), "--replay", rec};
        if (headless) replay.push_back("--headless");
        const size_t before = box.ErrSoFar().size();
        Result played = box.Wait(box.Start(replay, headless ? std::vector<std::string>{} : env), 600000);
        played.err.erase(0, std::min(before, played.err.size()));
        const auto [checked, mismatch] = Ended(played.err);
        EXPECT_EQ(mismatch, -1) << played.err;
        EXPECT_GT(checked, 100) << played.err;
        EXPECT_EQ(played.err.find("clock drift max 0 ms"), played.err.find("clock drift max")) << played.err;
        if (s.readsSave) {
            EXPECT_EQ(played.err.find(std::string("save ") + s.readsSave), std::string::npos) << played.err;
        }
        EXPECT_EQ(played.err.find("cut short"), std::string::npos) << played.err;
        EXPECT_EQ(played.err.find("stalled"), std::string::npos) << played.err;
        EXPECT_EQ(played.status, 0) << played.err;
    }
}

}  // namespace

// Pause, inventory, a screenshot and the menu over the game left by "resume".
TEST(PlayerSessionsX11, PauseInventoryScreenshotAndTheMenuReplayExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"screens", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(Pause(box));
                         ASSERT_NO_FATAL_FAILURE(Inventory(box));
                         ASSERT_NO_FATAL_FAILURE(Screenshot(box));
                         ASSERT_NO_FATAL_FAILURE(MenuAndResume(box, pid));
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, false});
}

// The villager's dialogue, started from the console and answered by keys.
TEST(PlayerSessionsX11, TheConsoleAndADialogueReplayExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"dialogue", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         ASSERT_NO_FATAL_FAILURE(Dialogue(box));
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, false});
}

// The island's pool, reached through the console, and the clover.
TEST(PlayerSessionsX11, ADeathAndTheCloverReplayExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"death", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         ASSERT_NO_FATAL_FAILURE(DeathAndClover(box, pid));
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, false});
}

// F2 saves: the recording goes on through the save list; the player saves,
// walks on and quits.
TEST(PlayerSessionsX11, ASaveInsideTheSessionReplaysExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"save", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(SaveAs(box, "alpha"));
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, false});
}

// F3 loads: a save made first (F2), then the walk and the load list; the
// player loads it, walks and quits. The session starts its recording from
// the console, after the save.
TEST(PlayerSessionsX11, ALoadInsideAConsoleStartedRecordingReplaysExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"load", [](Sandbox& box, pid_t&) { ASSERT_NO_FATAL_FAILURE(SaveAs(box, "alpha")); },
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(Pause(box));
                         ASSERT_NO_FATAL_FAILURE(Load(box));
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     "alpha", true});
}

// F2 and then F3 in one session recorded by "--record": the game saved,
// the walk, the save loaded back and another walk.
TEST(PlayerSessionsX11, ASaveAndItsLoadInsideTheSessionReplayExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"saveload", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(SaveAs(box, "alpha"));
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(Load(box));
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     "alpha", false});
}

// Another window takes the focus for a few seconds between two walks, and
// gives it back: the game's clock and the recording's stay one.
TEST(PlayerSessionsX11, AnotherWindowTakingTheFocusReplaysExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"focus", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(AwayAndBack(box));
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, false});
}

// A bug report as it usually comes: the recording started from the console
// inside the game, with the screens a player opens, and stopped from the
// console before quitting.
TEST(PlayerSessionsX11, AConsoleStartedRecordingReplaysExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    RecordAndReplay({"console", nullptr,
                     [](Sandbox& box, pid_t& pid) {
                         Walk(box, 800);
                         ASSERT_NO_FATAL_FAILURE(Inventory(box));
                         ASSERT_NO_FATAL_FAILURE(MenuAndResume(box, pid));
                         ASSERT_NO_FATAL_FAILURE(Pause(box));
                         Walk(box, 600);
                         ASSERT_NO_FATAL_FAILURE(TypeUntil(
                             box, "rec stop",
                             [&] { return recstream::EndsInASnapshot(Slurp(box.Path("console.rec"))); },
                             Closed::ByEscape));
                         ASSERT_NO_FATAL_FAILURE(Quit(box, pid));
                     },
                     nullptr, true});
}

// A player who never touches the mouse, its pointer resting at the screen's
// centre: a window at 896x720 grows over it as it opens, and the main menu
// still opens on its top row, so that Down and Return start a new game. The
// recording keeps that motion but not where the pointer rests: headless, and
// in a window with the pointer elsewhere, the replay is exact.
TEST(PlayerSessionsX11, APointerRestingWhereTheWindowOpensPicksNoMenuRow) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    ASSERT_EQ(box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"}).status, 0);
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary) << "not a real save";
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::app) << "ResolutionX: 896\r\nResolutionY: 720\r\n";
    const std::vector<std::string> env = WindowEnv();
    const std::string rec = box.Path("resting.rec");
    ASSERT_TRUE(X("mousemove 640 512"));
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    // The keyboard goes to the window; the pointer stays where it rests.
    // The menu takes keys once its first picture is on screen (its sea and
    // its lit row move all the time: it never holds still).
    ASSERT_TRUE(X("search --sync --name Zarnholt windowfocus --sync"));
    Press("Down");
    Press("Return");
    ASSERT_TRUE(box.WaitForLog(pid, "[cube] scene 0,")) << "Down and Return started a new game\n" << box.Log();
    ASSERT_TRUE(AwaitStill(box)) << "the house shows";
    Walk(box, 600);
    kill(pid, SIGTERM);
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << end.report;

    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "in a window, the pointer in its corner");
        if (!headless) ASSERT_TRUE(X("mousemove 5 5"));
        std::vector<std::string> replay = {"--game-dir", box.Path("game"), "--replay", rec};
        if (headless) replay.push_back("--headless");
        const Result played = box.Wait(box.Start(replay, headless ? std::vector<std::string>{} : env), 600000);
        const auto [checked, mismatch] = Ended(played.err);
        EXPECT_EQ(mismatch, -1) << played.err;
        EXPECT_GT(checked, 50) << played.err;
        EXPECT_EQ(played.status, 0) << played.err;
    }
}
