// A session recorded by a player in a real window, through the front end
// (logos, menu, new game), replayed by nothing more than "--replay": it goes
// through the same front end, and the game's own quit at the end of the
// recording does not hide the replay's verdict.
// Each key goes in once the screen that reads it shows, and each step waits
// for what the key brought to show in the window: nothing waits for a set time.
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

// Game data in box and a game to resume, so that the menu shows with "resume"
// on top and "new game" right below it; the environment of a run in the window.
std::vector<std::string> WindowedPlayer(Sandbox& box) {
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/save"));
    {
        std::ofstream f(box.Path("user/save/current.zrn"), std::ios::binary);
        f << "not a real save";
    }
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

// Share of the pixels of rows y0..y1 drawn in `a` (not black) that differ in
// `b`; 1 when they cannot be compared. The dialogue window darkens what lies
// under it, and black stays black: only where `a` shows something can its
// window be seen to go, however much of the room lies under it.
double ChangedWhereDrawn(const Grab& a, const Grab& b, int y0, int y1) {
    if (a.w == 0 || a.w != b.w || a.h != b.h) return 1.0;
    size_t differ = 0, drawn = 0;
    for (int y = std::max(0, y0); y <= y1 && y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            const unsigned char* p = a.At(x, y);
            if (std::max({p[0], p[1], p[2]}) <= 8) continue;
            drawn++;
            differ += memcmp(p, b.At(x, y), 3) != 0;
        }
    return drawn ? (double)differ / (double)drawn : 1.0;
}

}  // namespace

// Runs only inside its own ctest entry, under Xvfb. The intro movie of the
// new game waits on the recorder's frame clock, so the replay reaches the game
// after the same polls as the recording and matches it tick for tick.
TEST(ReplayFrontEndX11, ASessionRecordedThroughTheMenuReplaysThroughItAndExitsWithItsVerdict) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    const std::vector<std::string> env = WindowedPlayer(box);

    // The player: no automation flag, only "--record".
    const std::string rec = box.Path("front.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();
    Walk(box, 1500);
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << "quit from the menu ended the recorded session\n" << end.report;
    const std::string head = Slurp(rec).substr(0, 4096);
    ASSERT_NE(head.find("\nsetup.cube=-1\n"), std::string::npos) << head;

    // The replay: "--replay" alone, through the same front end (no automated
    // begin speaks), into the game, and its exit status is its verdict.
    // It lasts as long as the session did, front end included.
    const Result played = box.Wait(box.Start({"--game-dir", box.Path("game"), "--replay", rec}, env));
    long ticks = -1, mismatch = -2;
    for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*ld: %ld ticks checked, first hash mismatch %ld", &ticks, &mismatch);
    EXPECT_EQ(played.err.find("[control]"), std::string::npos) << "no automated begin\n" << played.err;
    EXPECT_GT(ticks, 50) << "the replay reached the game\n" << played.err;
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
}

// A player's bug report as it usually comes: a recording started from the
// console inside a game ("rec start") in a real window, in which the player
// paused, opened the inventory, answered a dialogue and left the in-game menu
// back into the game. Replayed by nothing more than "--replay", each of those
// screens waits for the recorded keys that closed it, as it did when
// recorded, the game goes on after the menu, and every tick matches.
// Runs only inside its own ctest entry, under Xvfb.
TEST(ReplayModalsX11, AnInGameRecordingWithPauseInventoryAndDialogueReplaysExactly) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    const std::vector<std::string> env = WindowedPlayer(box);

    // The player: no flag at all; the recording starts from the console.
    pid_t pid = box.Start({"--game-dir", box.Path("game")}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();

    const std::string rec = box.Path("user/recordings/modal");
    ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "rec start modal", [&] { return fs::exists(rec); }));
    Walk(box, 800);
    Grab scene = GrabWindow(box);
    // The pause shows its word in the bottom left corner and waits for a key,
    // here one the game binds to nothing (Space would go on to open the chest
    // the hero may stand at).
    const auto paused = [&](const Grab& g) { return Changed(scene, g, 440, 479, 0, 119) > 0.1; };
    Press("p", 150);
    ASSERT_TRUE(AwaitGrab(box, paused)) << "the pause showed";
    Press("z", 150);
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return !paused(g); })) << "the pause ended";
    // The inventory covers the scene until Escape leaves it; it takes keys
    // once it has opened whole.
    const auto isBack = [&](const Grab& g) { return Changed(scene, g) < 0.05; };
    Press("Shift_L");
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(scene, g) > 0.3; })) << "the inventory showed";
    Press("Escape");
    ASSERT_TRUE(AwaitGrab(box, isBack)) << "the scene is back";
    // The talking actor of the first scene speaks its line in the window at
    // the foot of the screen; once the page is written out, Escape ends the
    // line and the question comes with its two answers at the top; Down and
    // Return answer it. The dialogue is over once the window and the answers
    // are gone and the view, which turns to the speaker, holds still. While
    // the question shows, the window stays at the foot with the question's
    // line in it, so most of what it shows there is unchanged.
    Type(box, "varcube 5 1");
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
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) {
        return RowChanged(answered, g, kChoiceRows[1]) > 0.4 && ChangedWhereDrawn(page, g, 340, 479) > 0.5;
    }, &scene)) << "the dialogue ended";
    // The menu over the game, left with Escape back into the game.
    const size_t menus = Count(box.Log(), kMenuShown);
    Press("Escape");
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown, 300000, menus + 1)) << box.Log();
    ASSERT_TRUE(AwaitMenu(box, scene, kGameMenuRows, 0, nullptr)) << "the menu over the game showed";
    Press("Escape");
    ASSERT_TRUE(AwaitGrab(box, isBack)) << "the scene is back";
    Walk(box, 800);   // the hero walks on
    ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "rec stop", [&] { return recstream::EndsInASnapshot(Slurp(rec)); }));
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << "quit from the menu ended the recorded session\n" << end.report;
    const std::string file = Slurp(rec);
    ASSERT_EQ(file.find("\nsetup.cube=-1\n"), std::string::npos) << "recorded inside a game";
    ASSERT_NE(file.find("varcube 5 1"), std::string::npos);

    const Result played = box.Wait(box.Start({"--game-dir", box.Path("game"), "--replay", "modal"}, env));
    long ticks = -1, mismatch = -2, drift = -1;
    for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*d: %ld ticks checked, first hash mismatch %ld, clock drift max %ld ms", &ticks,
               &mismatch, &drift);
    EXPECT_GT(ticks, 100) << played.err;
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_EQ(drift, 0) << played.err;
    EXPECT_EQ(played.err.find("is unread"), std::string::npos) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
}

// A recording started inside a game that the player ends by quitting from the
// in-game menu, the recording still running: its replay goes through the
// menu to the same quit and ends there with the replay's verdict.
// Runs only inside its own ctest entry, under Xvfb.
TEST(ReplayModalsX11, AnInGameRecordingEndedByTheMenusQuitReplaysToItsEnd) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    const std::vector<std::string> env = WindowedPlayer(box);
    const std::string rec = box.Path("quit.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game")}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();
    ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "rec start " + rec, [&] { return fs::exists(rec); }));
    Walk(box, 800);
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << end.report;

    const Result played = box.Wait(box.Start({"--game-dir", box.Path("game"), "--replay", rec}, env));
    long ticks = -1, mismatch = -2;
    for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*d: %ld ticks checked, first hash mismatch %ld", &ticks, &mismatch);
    EXPECT_GT(ticks, 20) << played.err;
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_EQ(played.err.find("is unread"), std::string::npos) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
}
