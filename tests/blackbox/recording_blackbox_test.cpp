// Recording a scripted run of the built program on generated game data and
// replaying it: a faithful replay ends with status 0, a flipped digest with
// status 2 naming the tick, and a cut file replays up to the cut.
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

std::string Bytes(const std::string& path) { return Slurp(path); }

// A copy of the recording at rec, named flipped.rec beside it in the sandbox,
// with one bit of the given tick's digest flipped; empty when that tick has no record.
std::string WriteFlipped(const Sandbox& box, const std::string& rec, u32 tick) {
    const std::string path = box.Path("flipped.rec");
    return recstream::WriteFlipped(rec, tick, path) ? path : "";
}

struct Recorded {
    Sandbox box;
    std::string rec;
    Result made;
    Recorded() {
        box.MakeGameData("game");
        rec = box.Path("run.rec");
        made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "40", "cube 1", "--exec-at",
                                  "120", "cube 0", "--tick", "300", "--exit"}));
    }
};

}  // namespace

TEST(RecordingBlackBox, RoundTripFlippedDigestAndCutFile) {
    Recorded r;
    ASSERT_EQ(r.made.status, 0) << r.made.err;
    EXPECT_TRUE(HasLine(r.made.err, "[rec] recording to " + r.rec)) << r.made.err;
    const std::string file = Bytes(r.rec);
    ASSERT_EQ(file.rfind("ZARNREC 17\n", 0), 0u);
    // The session began at the first poll, before the new game's first scene: no start
    // snapshot; it ended in a running game, so the end snapshot closes the file.
    EXPECT_NE(file.find("\nsetup.snapshot=-\n"), std::string::npos);
    EXPECT_NE(file[file.find("\n\n") + 2], 'p');
    EXPECT_EQ(file.substr(file.size() - 4), "PANS");
    EXPECT_NE(file.find("cube 1"), std::string::npos);

    // A faithful replay matches every tick.
    Result ok = r.box.Run(Args(r.box, {"--fixed-dt", "16", "--replay", r.rec}));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err.find("consistency failure"), std::string::npos) << ok.err;
    const std::vector<std::string> ended = LinesAfter(ok.err, "[rec] replay ended at poll ");
    ASSERT_EQ(ended.size(), 1u) << ok.err;
    EXPECT_NE(ended[0].find(": 301 ticks checked, first hash mismatch -1,"), std::string::npos) << ended[0];

    // One byte of tick 200's digest flipped: status 2 and that tick named.
    std::string flipped = file;
    const size_t at = TickRecordAt(flipped, 200);
    ASSERT_NE(at, std::string::npos);
    flipped[at + 9] ^= 0x01;
    const std::string flippedPath = r.box.Path("flipped.rec");
    Write(flippedPath, flipped);
    Result bad = r.box.Run(Args(r.box, {"--fixed-dt", "16", "--replay", flippedPath}));
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_EQ(LinesAfter(bad.err, "[rec] consistency failure at tick 200: recorded ").size(), 1u) << bad.err;
    EXPECT_NE(bad.err.find("first hash mismatch 200,"), std::string::npos) << bad.err;

    // Cut in the middle of tick 150's record: replays to the cut, reports the
    // end, and fails: the rest of the session is missing.
    const size_t cutAt = TickRecordAt(file, 150);
    ASSERT_NE(cutAt, std::string::npos);
    const std::string cutPath = r.box.Path("cut.rec");
    Write(cutPath, file.substr(0, cutAt + 7));
    Result cut = r.box.Run(Args(r.box, {"--fixed-dt", "16", "--replay", cutPath}));
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.err.find("[rec] the recording was cut short: 150 ticks checked up to the cut"), std::string::npos)
        << cut.err;
    EXPECT_EQ(cut.err.find("consistency failure"), std::string::npos) << cut.err;
    const std::vector<std::string> cutEnd = LinesAfter(cut.err, "[rec] replay ended at poll ");
    ASSERT_EQ(cutEnd.size(), 1u) << cut.err;
    EXPECT_NE(cutEnd[0].find(": 150 ticks checked,"), std::string::npos) << cutEnd[0];
}

// A session that left the game for the in-game menu: its scripted run says it
// ended short of its budget. A replay that leaves at the same tick while the
// recording holds ticks after it (here one more, put in by hand before the
// end snapshot) says the rest is unread with the replay's figures at the
// menu and fails: with status 2 when a tick mismatched before the menu.
TEST(RecordingBlackBox, AReplayThatOpensTheInGameMenuSaysTheRestIsUnread) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string made_rec = box.Path("menu-made.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", made_rec, "--exec-at", "60", "key esc 2",
                                           "--tick", "300", "--exit"}));
    EXPECT_EQ(LinesAfter(made.err, "[control] the in-game menu opened at tick ").size(), 1u) << made.err;
    EXPECT_EQ(made.err.find("[control] replay:"), std::string::npos) << made.err;
    EXPECT_EQ(made.err.find("[rec] at the menu"), std::string::npos) << made.err;

    // Tick 60's records again as tick 61, right before the end snapshot.
    std::string more = Bytes(made_rec);
    const size_t tick60 = TickRecordAt(more, 60);
    ASSERT_NE(tick60, std::string::npos);
    ASSERT_EQ(TickRecordAt(more, 61), std::string::npos);
    ASSERT_EQ(more.substr(more.size() - 4), "PANS");
    const u8* tail = (const u8*)more.data() + more.size() - 8;
    const size_t endSnap = more.size() - 13 - (size_t)(tail[0] | tail[1] << 8 | tail[2] << 16 | (u32)tail[3] << 24);
    ASSERT_EQ(more[endSnap], 'q');
    std::string again = more.substr(tick60, 17 + 21);
    again[1] = again[18] = 61;
    more.insert(endSnap, again);
    const std::string rec = box.Path("menu.rec");
    Write(rec, more);

    const std::string flippedPath = WriteFlipped(box, rec, 30);
    ASSERT_FALSE(flippedPath.empty());
    const struct {
        const char* path;
        int status;
        const char* mismatch;
    } cases[] = {{rec.c_str(), 1, "first hash mismatch -1,"}, {flippedPath.c_str(), 2, "first hash mismatch 30,"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result played = box.Run(Args(box, {"--fixed-dt", "16", "--replay", c.path, "--tick", "300", "--exit"}));
        EXPECT_EQ(played.status, c.status) << played.err;
        EXPECT_EQ(LinesAfter(played.err, "[control] replay: the recording opened the in-game menu at tick ").size(), 1u)
            << played.err;
        EXPECT_NE(played.err.find("[control]         of the recording is unread.\n"), std::string::npos) << played.err;
        EXPECT_EQ(played.err.find("short of its tick budget"), std::string::npos) << played.err;
        // The verdict at the menu: the ticks compared up to it, then the world and view.
        const std::vector<std::string> atMenu = LinesAfter(played.err, "[rec] at the menu: ");
        ASSERT_EQ(atMenu.size(), 1u) << played.err;
        long checked = -1;
        EXPECT_EQ(sscanf(atMenu[0].c_str(), "%ld ticks checked, clock drift max 0 ms first at tick -1,", &checked), 1)
            << atMenu[0];
        EXPECT_GE(checked, 60) << atMenu[0];
        EXPECT_LT(checked, 300) << atMenu[0];
        const size_t menu = played.err.find("[rec] at the menu: ");
        EXPECT_EQ(played.err.find("[rec] world/view: compared on ", menu),
                  played.err.find('\n', menu) + 1) << played.err;
        EXPECT_NE(played.err.find(c.mismatch), std::string::npos) << played.err;
    }
}

// A replay stopped from outside (SIGTERM, SIGINT, a closed window) after it
// has mismatched ends with its verdict's status 2, not with the stopped
// automated run's 1; one that has not mismatched is a stopped scripted run.
TEST(RecordingBlackBox, AReplayStoppedAfterAMismatchEndsWithItsVerdict) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("long.rec");
    const Result made = box.Run(Args(box, {"--no-pace", "--fixed-dt", "16", "--record", rec, "--exec-at", "5",
                                           "input up 60", "--tick", "3000", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string flippedPath = WriteFlipped(box, rec, 20);
    ASSERT_FALSE(flippedPath.empty());
    const struct {
        int sig;
        const char* path;
        const char* waitFor;
        int status;
    } cases[] = {
        {SIGTERM, flippedPath.c_str(), "[rec] consistency failure at tick 20:", 2},
        {SIGINT, flippedPath.c_str(), "[rec] consistency failure at tick 20:", 2},
        {SIGTERM, rec.c_str(), "[rec] replaying ", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.sig == SIGTERM ? " SIGTERM" : " SIGINT"));
        // The header's step makes it an automated run without --fixed-dt.
        const pid_t pid = box.Start(Args(box, {"--replay", c.path}));
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(box.WaitForErr(pid, c.waitFor));
        kill(pid, c.sig);
        const Result r = box.Wait(pid);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Stopped before its end, and the report says how far it came.
        EXPECT_EQ(r.err.find(" 3001 ticks checked"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" ticks checked"), std::string::npos) << r.err;
        EXPECT_EQ(HasLine(r.err, "[control] quit requested (window closed or signal) during an automated run"),
                  c.status == 1)
            << r.err;
    }
}

// A session that ended with the console's "exit": its replay ends at the
// replayed "exit" too, and with the verdict's status, not the clean exit's.
TEST(RecordingBlackBox, AReplayedExitEndsWithTheReplaysVerdict) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("exit.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5", "input up 60",
                                           "--exec-at", "80", "exit", "--tick", "300", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Bytes(rec);
    ASSERT_NE(file.find("exit"), std::string::npos);

    const Result ok = box.Run(Args(box, {"--fixed-dt", "16", "--replay", rec}));
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.err.find("first hash mismatch -1,"), std::string::npos) << ok.err;

    std::string flipped = file;
    const size_t at = TickRecordAt(flipped, 40);
    ASSERT_NE(at, std::string::npos);
    flipped[at + 9] ^= 0x01;
    const std::string flippedPath = box.Path("flipped.rec");
    Write(flippedPath, flipped);
    const Result bad = box.Run(Args(box, {"--fixed-dt", "16", "--replay", flippedPath}));
    EXPECT_EQ(bad.status, 2) << bad.err;
    EXPECT_NE(bad.err.find("first hash mismatch 40,"), std::string::npos) << bad.err;
}

// A recording made on the fixed clock replays on the step its header names
// when the command line names none; a step given there wins, and the replay
// says that it differs from the recording's.
TEST(RecordingBlackBox, AReplayStepsItsClockAsTheRecordingDid) {
    Recorded r;
    ASSERT_EQ(r.made.status, 0) << r.made.err;
    const Result plain = r.box.Run(Args(r.box, {"--replay", r.rec}));
    EXPECT_EQ(plain.status, 0) << plain.err;
    const std::vector<std::string> ended = LinesAfter(plain.err, "[rec] replay ended at poll ");
    ASSERT_EQ(ended.size(), 1u) << plain.err;
    EXPECT_NE(ended[0].find(": 301 ticks checked, first hash mismatch -1, clock drift max 0 ms"), std::string::npos)
        << ended[0];
    EXPECT_EQ(plain.err.find("differs"), std::string::npos) << plain.err;

    const Result other = r.box.Run(Args(r.box, {"--fixed-dt", "20", "--replay", r.rec}));
    EXPECT_TRUE(HasLine(other.err, "[rec] mode differs: mode.fixed_dt=16 (this run: 20)")) << other.err;
    EXPECT_TRUE(HasLine(other.err,
                        "[control] --fixed-dt 20 differs from the recording's step of 16 ms; the replay may not reproduce"))
        << other.err;
}

// A replay that matches every tick still fails on what its own run was asked
// to do, as any scripted run does: a capture that cannot be written, an
// "--exec-at" that never ran, a replayed command that failed. A mismatch
// still gives 2 before them. The replayed bug save fails when the player's
// recordings folder cannot be written into (a file stands in its place): the
// replay then has no save folder of its own, and the bug save, kept out of
// the player's saves, has nowhere to go.
TEST(RecordingBlackBox, AMatchingReplayStillFailsOnWhatItsRunWasAskedToDo) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("bug.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5", "savebug blocked",
                                           "--tick", "40", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string flippedPath = WriteFlipped(box, rec, 20);
    ASSERT_FALSE(flippedPath.empty());
    struct Case {
        const char* what;
        std::vector<std::string> more;
        bool blocked;   // a file stands where the recordings folder goes
        int status;
        const char* said;
    } cases[] = {
        {"nothing failed", {}, false, 0, "first hash mismatch -1,"},
        {"unwritable capture", {"--dump-state", box.Path("no/such/folder/state.json")}, false, 1,
         "[control] dump-state: cannot open "},
        {"unfired --exec-at", {"--exec-at", "100000", "status"}, false, 1, "--exec-at 100000 never ran"},
        {"failed replayed command", {}, true, 1, "[control] the run fails: savebug could not write the bug save"},
        {"mismatch first", {"--dump-state", box.Path("no/such/folder/state.json")}, true, 2, "first hash mismatch 20,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(box.Path("user/recordings"));
        if (c.blocked) Write(box.Path("user/recordings"), "not a folder");
        std::vector<std::string> args = {"--fixed-dt", "16", "--replay", c.status == 2 ? flippedPath : rec};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

// A recording made from the console in a running game starts with the game's
// snapshot ('p'). Cut inside that snapshot (its size, or its data), the
// replay says the snapshot is incomplete.
TEST(RecordingBlackBox, ASnapshotCutShortIsCalledIncomplete) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/recordings"));
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--exec-at",
                                           "30", "rec stop", "--tick", "40", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Bytes(box.Path("user/recordings/run.rec"));
    ASSERT_NE(file.find("\n\n"), std::string::npos);
    const size_t start = file.find("\n\n") + 2;   // the header's end
    ASSERT_LT(start + 5, file.size());
    ASSERT_EQ(file[start], 'p') << "the console's recording starts with its snapshot";
    const u32 size = U32At(file, start + 1);
    ASSERT_GT(size, 200u);
    const struct {
        const char* what;
        size_t keep;
    } cases[] = {{"inside its size", start + 3}, {"inside its data", start + 5 + size / 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(box.Path("user/recordings/cut.rec"), file.substr(0, c.keep));
        const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--exec", "rec play cut.rec", "--tick", "40", "--exit"}));
        EXPECT_TRUE(HasLine(r.err, "[rec] the snapshot in this recording is incomplete; the session it was made "
                                   "from did not finish writing it"))
            << r.err;
    }
}
