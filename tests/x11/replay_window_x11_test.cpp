// Replays in a real window under a virtual X server, of a session a player
// recorded there by keyboard: each ends by itself with its verdict's status,
// in the mode its session ran in, whatever size the player's configuration
// holds by then; and a player who closes the window of a recording with the
// step pinned ends it in order.
// Each key goes in once the screen that reads it shows, and each step waits
// for what the key brought: nothing waits for a set time; every wait has a
// ceiling against a hang.
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"
#include "tests/x11/window.h"

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;
using recstream::Ended;

// A copy of the recording cut inside the menu its session quit from: after
// its last tick, where the first key that moves in the menu (Up) goes down.
// A replay of it opens the menu and finds no more keys. Empty when the
// recording holds no such poll.
std::string CutInTheMenu(const std::string& file) {
    const std::vector<recstream::Record> records = recstream::Records(file);
    size_t lastTick = 0;
    for (size_t i = 0; i < records.size(); i++)
        if (records[i].tag == 0x80) lastTick = i;
    for (size_t i = lastTick; i < records.size(); i++) {
        const recstream::Record& r = records[i];
        if (r.tag >= 0x20 || !(r.tag & 1)) continue;
        const int n = (u8)file[r.at + 1];
        for (int k = 0; k < n; k++) {
            const size_t e = r.at + 2 + 3 * (size_t)k;
            if (((u8)file[e] | (u8)file[e + 1] << 8) == 82 && file[e + 2] != 0) return file.substr(0, r.at);
        }
    }
    return "";
}

}  // namespace

// The player starts a recording from the console in a new game, walks and
// quits from the menu; then chooses 896x720, which the configuration keeps,
// as the options would. The recording
// replays exactly in a window, which opens at the recording's 640x480, and
// headless. A copy cut inside the menu at a record's end, with one tick's
// digest flipped, ends by itself where the menu waits for keys, with the
// mismatch's status 2.
TEST(ReplayWindowX11, ReplaysInAWindowRunInTheRecordingsModeAndEndWithTheirVerdict) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary) << "not a real save";
    const std::vector<std::string> env = WindowEnv();
    pid_t pid = box.Start({"--game-dir", box.Path("game")}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();
    const std::string rec = box.Path("user/recordings/run.rec");
    ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "rec start run.rec", [&] { return fs::exists(rec); }));
    Walk(box, 600);
    Walk(box, 600);
    // The game goes on while the hero stands, until the recording holds the
    // ticks its replays are judged on: a loaded machine draws fewer in the
    // time the walks took.
    ASSERT_TRUE(Await([&] { return recstream::TicksIn(Slurp(rec)) > 110; }, 600000)) << box.Log();
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << end.report;
    const std::string file = Slurp(rec);
    ASSERT_NE(file.find("\nmode.resolution=640x480\n"), std::string::npos) << file.substr(0, 400);
    // The player's size from now on.
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::app) << "ResolutionX: 896\r\nResolutionY: 720\r\n";

    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--replay", rec};
        if (headless) args.push_back("--headless");
        const Result played = box.Wait(box.Start(args, headless ? std::vector<std::string>{} : env), 600000);
        EXPECT_EQ(played.status, 0) << played.err;
        const auto [checked, mismatch] = Ended(played.err);
        EXPECT_GT(checked, 100) << played.err;
        EXPECT_EQ(mismatch, -1) << played.err;
        EXPECT_EQ(played.err.find("mode differs: mode.resolution="), std::string::npos) << played.err;
        EXPECT_NE(played.err.find("[rec] the recording ran at 640x480: the replay opens there, not at this run's "
                                  "896x720"),
                  std::string::npos)
            << played.err;
        EXPECT_NE(box.Log().find("Display    640x480 (recording)"), std::string::npos) << box.Log();
    }
    EXPECT_NE(Slurp(box.Path("user/zarn.cfg")).find("ResolutionX: 896"), std::string::npos)
        << "the player's own size is kept";

    const std::string cut = CutInTheMenu(file);
    ASSERT_FALSE(cut.empty()) << "the menu's Up is in the recording";
    const std::string cutPath = box.Path("cut.rec");
    recstream::Write(cutPath, cut);
    ASSERT_TRUE(recstream::WriteFlipped(cutPath, 20, box.Path("user/recordings/flipped.rec")));
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--replay", "flipped.rec"};
        if (headless) args.push_back("--headless");
        pid_t replay = box.Start(args, headless ? std::vector<std::string>{} : env);
        ASSERT_GT(replay, 0);
        const Reap reapReplay{replay};
        ASSERT_TRUE(box.WaitForErr(replay, "[rec] consistency failure at tick 20: ")) << box.ErrSoFar();
        const Exit ended = AwaitExit(box, replay, 300000);
        EXPECT_EQ(ended.status, 2) << ended.report;
        // Cut at a record's end, before any end snapshot: nothing in the file
        // tells that cut from a session that ended outside a game.
        EXPECT_NE(ended.report.find(" has no end snapshot: its session ended outside a game, or the file was cut at "
                                    "the end of a record, and a recording cannot say which"),
                  std::string::npos)
            << ended.report;
        EXPECT_EQ(ended.report.find("cut short"), std::string::npos) << ended.report;
    }
}

// A replay in a window of a session whose recording ends in the main menu:
// the menu waits for keys once the replay has ended, and ticks no more; the
// run ends there after a few polls, with the replay's verdict.
TEST(ReplayWindowX11, AReplayEndingInTheMainMenuEndsTheRunWhereTheMenuWaits) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("menu.rec");
    ASSERT_NO_FATAL_FAILURE(recstream::WriteEndingInTheMenu(box, rec));
    ASSERT_TRUE(recstream::WriteFlipped(rec, 30, box.Path("flipped.rec")));
    for (const auto& [path, status] : {std::make_pair(rec, 0), std::make_pair(box.Path("flipped.rec"), 2)}) {
        SCOPED_TRACE(path);
        pid_t pid = box.Start({"--game-dir", box.Path("game"), "--replay", path}, WindowEnv());
        ASSERT_GT(pid, 0);
        const Reap reap{pid};
        const Exit ended = AwaitExit(box, pid, 300000);
        EXPECT_EQ(ended.status, status) << ended.report;
        EXPECT_NE(ended.report.find("[rec] the recording ended on a screen that waits for keys; the run ends there\n"),
                  std::string::npos)
            << ended.report;
    }
}

// Closing the window is a player's own end only for a player's recording in
// a window: with nothing recorded, with a tick budget or a scheduled command,
// or without a window, the pinned step makes it a scripted run that was
// stopped, which fails.
TEST(ReplayWindowX11, OnlyAPlayersRecordingInAWindowEndsInOrderWhenClosed) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* what;
        std::vector<std::string> more;
        bool window;
        int status;
    } cases[] = {
        {"a player's recording in a window", {"--record", "pinned.rec"}, true, 0},
        {"nothing recorded", {}, true, 1},
        {"a recording under a tick budget", {"--record", "pinned.rec", "--tick", "100000"}, true, 1},
        {"a recording with a scheduled command", {"--record", "pinned.rec", "--exec-at", "100000", "status"}, true, 1},
        {"a recording without a window", {"--record", "pinned.rec", "--headless"}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(box.Path("user/brellin.log"));   // the last run's, until this run begins its own
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--fixed-dt", "16"};
        for (const std::string& a : c.more) args.push_back(a == "pinned.rec" ? box.Path(a) : a);
        pid_t pid = box.Start(args, c.window ? WindowEnv() : std::vector<std::string>{});
        ASSERT_GT(pid, 0);
        const Reap reap{pid};
        ASSERT_TRUE(box.WaitForLog(pid, "[cube] scene 0,")) << box.Log();
        kill(pid, SIGTERM);
        const Exit end = AwaitExit(box, pid);
        EXPECT_EQ(end.status, c.status) << end.report;
        EXPECT_EQ(end.report.find("quit requested (window closed or signal) during an automated run") !=
                      std::string::npos,
                  c.status != 0)
            << end.report;
    }
}

// With the step pinned (--fixed-dt) a player's recording in a window is an
// automated run that nothing scripts: closing it (the same end as SIGTERM)
// ends the session in order, status 0, and the recording is whole.
TEST(ReplayWindowX11, ClosingThePinnedRecordingsWindowIsThePlayersOrderlyEnd) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("pinned.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--fixed-dt", "16", "--record", rec}, WindowEnv());
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForErr(pid, "[rec] recording to " + rec)) << box.ErrSoFar();
    ASSERT_TRUE(box.WaitForLog(pid, "[cube] scene 0,")) << box.Log();
    ASSERT_TRUE(FocusTheWindow());
    Walk(box, 400);
    kill(pid, SIGTERM);
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << end.report;
    EXPECT_EQ(end.report.find("quit requested (window closed or signal) during an automated run"), std::string::npos)
        << end.report;
    const Result played = box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", rec});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err.find("cut short"), std::string::npos) << played.err;
    EXPECT_EQ(Ended(played.err).second, -1) << played.err;
}
