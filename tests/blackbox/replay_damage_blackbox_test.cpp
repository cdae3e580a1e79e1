// Damaged, cut and foreign recordings as a replay and "rec info" meet them:
// each is called what it is, and each fails the run that replays or inspects
// it; a whole recording, thinned or not, passes. Also the recorder's small
// ends: the status report after a stop, and a stop during the reload that
// starts a console recording.
#include <functional>
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

// A recording of a short scripted run in a running game: it begins before
// the game, the hero walks, and it ends with the end snapshot.
struct Made {
    Sandbox box;
    std::string rec, file;
    Result made;
    explicit Made(const std::vector<std::string>& env = {}) {
        box.MakeGameData("game");
        fs::create_directories(box.Path("user/recordings"));
        rec = box.Path("user/recordings/run.rec");
        made = RecordRun(box, rec, {"--exec-at", "10", "input up 20", "--tick", "150"}, env);
        file = Slurp(rec);
    }
};

// The nth record of the stream with the given tag (0x00 for the quiet poll);
// npos when there is none.
size_t NthRecord(const std::string& f, u8 tag, size_t nth) {
    for (const Record& r : Records(f))
        if (r.tag == tag && nth-- == 0) return r.at;
    return std::string::npos;
}

std::string WithU32At(std::string f, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) f[at + i] = (char)(u8)(v >> (8 * i));
    return f;
}

// A probe or telemetry record of count values for the tick the nth tick
// record holds, put in behind that tick's world and view record, where the
// recorder writes its own.
std::string WithValuesRecord(const std::string& f, u8 tag, size_t nth, u32 count) {
    const size_t tick = NthRecord(f, 0x80, nth);
    const size_t at = tick + 17 + 21;
    std::string rec(1, (char)tag);
    rec += f.substr(tick + 1, 4);
    rec += std::string(1, (char)(u8)count) + std::string(1, (char)(u8)(count >> 8));
    for (u32 i = 0; i < count; i++) rec += std::string("\x07\0\0\0", 4);
    return f.substr(0, at) + rec + f.substr(at);
}

// The end snapshot's start: the file's last 8 bytes are its size and "PANS".
size_t EndSnapshotAt(const std::string& f) { return f.size() - 13 - U32At(f, f.size() - 8); }

struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> make;
    const char* says;   // the replay's standard error holds this
    int status;         // -1: not 0 (read past, the damage may also part the replay from its session: 1 or 2)
};

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> cases = {
        {"whole", [](const std::string& f) { return f; }, "[rec] replay ended at poll ", 0},
        {"a marker's poll count changed",
         [](const std::string& f) {
             const size_t at = NthRecord(f, 0x60, 0);
             return WithU32At(f, at + 5, U32At(f, at + 5) + 2);
         },
         "a sync marker counts 66 polls where the stream before it holds 64", 1},
        {"a marker's tick count changed",
         [](const std::string& f) {
             const size_t at = NthRecord(f, 0x60, 1);
             return WithU32At(f, at + 9, U32At(f, at + 9) + 1);
         },
         "a sync marker counts ", 1},
        {"a poll of key 60000",
         [](const std::string& f) {
             // A quiet poll made into one that changes key 60000 to 1.
             const size_t at = NthRecord(f, 0x00, 20);
             return f.substr(0, at) + std::string("\x01\x01\x60\xea\x01", 5) + f.substr(at + 1);
         },
         "a poll record changes key 60000, past the key table's 0..383", 1},
        {"bytes appended", [](const std::string& f) { return f + std::string("\x00\x01\x02", 3); },
         "3 byte(s) follow the end snapshot", 1},
        {"a line of text appended", [](const std::string& f) { return f + "hello there\n"; },
         "12 byte(s) follow the end snapshot", 1},
        {"5 bytes inserted mid-stream",
         [](const std::string& f) {
             const size_t at = NthRecord(f, 0x80, 75);
             return f.substr(0, at) + std::string(5, '\x07') + f.substr(at);
         },
         " is damaged at byte ", -1},
        {"an end snapshot's tail damaged", [](const std::string& f) { return f.substr(0, f.size() - 1) + "X"; },
         " is damaged at byte ", 1},
        {"a start snapshot inside the stream",
         [](const std::string& f) {
             const size_t at = EndSnapshotAt(f);
             return f.substr(0, NthRecord(f, 0x80, 75)) + "p" + f.substr(at + 1);
         },
         "a start snapshot stands inside the stream", 1},
        {"cut inside a record",
         [](const std::string& f) { return f.substr(0, NthRecord(f, 0x80, 100) + 7); },
         "[rec] the recording was cut short: 100 ticks checked up to the cut", 1},
        {"cut inside the header", [](const std::string& f) { return f.substr(0, 120); },
         "was cut short inside its header; it holds nothing to replay", 1},
        // The empty line that ends the header, of a file whose lines end in
        // "\r\n", cut before its "\n": no line is whole without its end.
        {"cut inside the header's last line end",
         [](const std::string& f) { return f.substr(0, f.find("\n\n") + 1) + "\r"; },
         "was cut short inside its header; it holds nothing to replay", 1},
        {"cut inside the end snapshot", [](const std::string& f) { return f.substr(0, f.size() - 3); },
         "was cut short: it does not read as whole records to its end", 1},
        {"cut at a record's end", [](const std::string& f) { return f.substr(0, NthRecord(f, 0x80, 100)); },
         "has no end snapshot: its session ended outside a game, or the file was cut at the end of a record", 0},
        // A record may state more values than a reader keeps: it reads over
        // them, and the next record is read from its own first byte.
        {"telemetry of the most values a record states",
         [](const std::string& f) { return WithValuesRecord(f, 'Q', 75, 65535); }, "[rec] replay ended at poll ", 0},
        {"a probe of the most values a record states",
         [](const std::string& f) { return WithValuesRecord(f, 'P', 75, 65535); }, "[rec] replay ended at poll ", 0},
    };
    return cases;
}

}  // namespace

// Each damaged copy is called damaged at the start and the end of its
// replay, at the same byte, and fails the run however much of it the replay
// could read past the damage; none of them is called cut short, and a cut one
// is not called damaged.
TEST(ReplayDamageBlackBox, EachDamagedFileIsCalledWhatItIsWithAFailingStatus) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    ASSERT_GT(Records(m.file).size(), 300u);
    for (const Damage& d : Damages()) {
        SCOPED_TRACE(d.name);
        const std::string path = m.box.Path("damaged.rec");
        Write(path, d.make(m.file));
        const Result r = m.box.Run(Args(m.box, {"--replay", path}));
        if (d.status >= 0) {
            EXPECT_EQ(r.status, d.status) << r.err;
            EXPECT_EQ(r.err.find("consistency failure"), std::string::npos) << r.err;
        } else {
            EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status << "\n" << r.err;
        }
        EXPECT_NE(r.err.find(d.says), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("carries no starting state"), std::string::npos) << r.err;
        const bool damaged = r.err.find(" is damaged at byte ") != std::string::npos;
        EXPECT_EQ(damaged, d.status != 0 && strstr(d.says, "cut short") == nullptr) << r.err;
        if (damaged) {
            // Said at the start and again with the verdict, at the same byte.
            const std::vector<std::string> verdict = LinesAfter(r.err, "[rec] the recording is damaged at byte ");
            ASSERT_EQ(verdict.size(), 1u) << r.err;
            const std::string at = verdict[0].substr(0, verdict[0].find(':'));
            EXPECT_NE(r.err.find("[rec] " + path + " is damaged at byte " + at + ": "), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
        }
    }
}

// "rec info" says what a replay of the file will meet, in the replay's terms,
// and a scripted run that asks fails when the replay would not pass.
TEST(ReplayDamageBlackBox, RecInfoTellsWhatTheReplayWillFind) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    const std::string& f = m.file;
    const struct {
        const char* name;
        std::string bytes;
        const char* says;   // a line of the report, after "rec: " and the path where it starts with one
        int status;
    } cases[] = {
        {"whole", f, "live run matches the recording's mode", 0},
        {"magic hello", "hello" + f.substr(f.find('\n')), " is not a recording; a replay refuses it", 1},
        {"format 18", Replace(f, "ZARNREC 17\n", "ZARNREC 18\n"), " is format 18, this build reads 9..17; a replay refuses it",
         1},
        {"cut at 120 bytes", f.substr(0, 120), " was cut short inside its header; a replay refuses it", 1},
        {"cut inside the header's last line end", f.substr(0, f.find("\n\n") + 1) + "\r",
         " was cut short inside its header; a replay refuses it", 1},
        {"bytes appended", f + "hello there\n", " is damaged at byte ", 1},
        {"cut inside a record", f.substr(0, NthRecord(f, 0x80, 100) + 7), " was cut short; a replay checks it only up to the cut", 1},
        {"cut at a record's end", f.substr(0, NthRecord(f, 0x80, 100)),
         " has no end snapshot; a replay cannot say whether it was cut at a record's end", 0},
        {"another random generator", Replace(f, "\nnumeric.rng=", "\nnumeric.rng=x"), "MISMATCH numeric.rng=x", 1},
        {"a setting this run lacks", Replace(f, "\nsettings.", "\nsettings.x"), "MISMATCH settings.x", 1},
        {"telemetry of the most values a record states", WithValuesRecord(f, 'Q', 75, 65535),
         "live run matches the recording's mode", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(m.box.Path("user/recordings/info.rec"), c.bytes);
        const Result r =
            m.box.Run(Args(m.box, {"--fixed-dt", "16", "--exec", "rec info info.rec", "--tick", "1", "--exit"}));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // Nothing the replay leaves alone is called a mismatch: its clock,
        // where it began, its state lines.
        for (const char* key : {"clock.", "setup.", "state.", "mode.step_armed_tick=", "input."})
            EXPECT_EQ(r.out.find(std::string("MISMATCH ") + key), std::string::npos) << key << "\n" << r.out;
        EXPECT_EQ(r.out.find("MISMATCH ") != std::string::npos, strstr(c.says, "MISMATCH ") != nullptr) << r.out;
    }
}

// A settings line that differs is borrowed by a replay: "rec info" says so
// and does not call it a mismatch.
TEST(ReplayDamageBlackBox, RecInfoCountsADifferentSettingAsBorrowed) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    const std::string line = m.file.substr(m.file.find("\nsettings.") + 1);
    const std::string first = line.substr(0, line.find('\n'));
    const std::string key = first.substr(0, first.find('=') + 1);
    const std::string changed = key + (first.substr(key.size()) == "1" ? "0" : "1");
    Write(m.box.Path("user/recordings/info.rec"), Replace(m.file, "\n" + first + "\n", "\n" + changed + "\n"));
    const Result r = m.box.Run(Args(m.box, {"--fixed-dt", "16", "--exec", "rec info info.rec", "--tick", "1", "--exit"}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("rec: a replay borrows " + changed + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rec: 1 setting(s) differ; a replay borrows them and gives them back"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("live run matches the recording's mode"), std::string::npos) << r.out;
}

// "rec info" judges the mode lines as a replay from the command line treats
// them: the step and the size it adopts where this run names none, and
// whether the session had a window, which it does without, are no mismatch;
// a step or a size this run names otherwise, a size this build cannot open,
// and a line the replay compares are. A failing status says why on a line of
// its own.
TEST(ReplayDamageBlackBox, RecInfoCallsNoMismatchWhatTheReplayAdoptsOrDoesWithout) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    ASSERT_NE(m.file.find("\nmode.fixed_dt=16\n"), std::string::npos);
    ASSERT_NE(m.file.find("\nmode.headless=1\n"), std::string::npos);
    ASSERT_NE(m.file.find("\nmode.resolution=640x480\n"), std::string::npos);
    const std::string window = Replace(m.file, "\nmode.headless=1\n", "\nmode.headless=0\n");
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> run;   // before "--exec"
        const char* says;               // a line of the report after "rec: "
        int status;
    } cases[] = {
        {"the step, asked without one", m.file, {}, "a replay from the command line adopts mode.fixed_dt=16: ", 0},
        {"a window's session, asked headless", window, {"--fixed-dt", "16"},
         "a replay does without mode.headless=0: ", 0},
        {"both", window, {}, "a replay does without mode.headless=0: ", 0},
        {"another size", Replace(m.file, "\nmode.resolution=640x480\n", "\nmode.resolution=896x720\n"), {},
         "a replay from the command line adopts mode.resolution=896x720: ", 0},
        {"the step, asked with another", m.file, {"--fixed-dt", "20"}, "MISMATCH mode.fixed_dt=16", 1},
        {"a size this build cannot open", Replace(m.file, "\nmode.resolution=640x480\n", "\nmode.resolution=900x720\n"),
         {}, "MISMATCH mode.resolution=900x720", 1},
        {"a size, asked with another", Replace(m.file, "\nmode.resolution=640x480\n", "\nmode.resolution=896x720\n"),
         {"--resolution", "800x600"}, "MISMATCH mode.resolution=896x720", 1},
        {"a window's session of another generator", Replace(window, "\nnumeric.rng=", "\nnumeric.rng=x"), {},
         "MISMATCH numeric.rng=x", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(m.box.Path("user/recordings/info.rec"), c.bytes);
        std::vector<std::string> args = c.run;
        for (const char* a : {"--exec", "rec info info.rec", "--tick", "1", "--exit"}) args.push_back(a);
        const Result r = m.box.Run(Args(m.box, args));
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(std::string("rec: ") + c.says), std::string::npos) << r.out;
        const int differ = c.status ? 1 : 0;
        EXPECT_EQ(r.out.find("MISMATCH ") != std::string::npos, differ != 0) << r.out;
        EXPECT_EQ(HasLine(r.out, "rec: live run matches the recording's mode"), differ == 0) << r.out;
        EXPECT_EQ(HasLine(r.out, "rec: 1 mode line(s) differ; replay may not reproduce"), differ == 1) << r.out;
        EXPECT_EQ(HasLine(r.err, "[control] the run fails: rec info found a recording that would not replay as "
                                 "recorded"),
                  c.status == 1)
            << r.err;
    }
    // Both replay exactly, and the replay does not call them different either.
    Write(m.box.Path("window.rec"), window);
    for (const std::string& rec : {m.rec, m.box.Path("window.rec")}) {
        SCOPED_TRACE(rec);
        const Result r = m.box.Run(Args(m.box, {"--replay", rec}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Ended(r.err).second, -1) << r.err;
        EXPECT_EQ(r.err.find("[rec] mode differs"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("may not reproduce"), std::string::npos) << r.err;
    }
}

// A recording thinned to a tick record every fourth tick replays clean: its
// markers count every tick, which is no drift, its last checked tick reaches
// its end, and a command run at a tick without a record (tick 9) runs at that
// tick again, not at the poll before it.
TEST(ReplayDamageBlackBox, AThinnedRecordingReplaysClean) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("thin.rec");
    const Result made = RecordRun(box, rec, {"--exec-at", "9", "input up 20", "--tick", "150"}, {"ZARN_REC_HASH_EVERY=4"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_EQ(TickRecordAt(Slurp(rec), 1), std::string::npos) << "tick 1 has no record";
    ASSERT_NE(TickRecordAt(Slurp(rec), 148), std::string::npos);
    const Result r = box.Run(Args(box, {"--replay", rec}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("stream drifted"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("covered only part"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    const std::vector<std::string> ended = LinesAfter(r.err, "[rec] replay ended at poll ");
    ASSERT_EQ(ended.size(), 1u) << r.err;
    EXPECT_NE(ended[0].find(": 38 ticks checked, first hash mismatch -1,"), std::string::npos) << ended[0];
}

// After a recording stops, "rec" reports the session that ended: its input
// bytes are its bytes less its tick records', never below zero.
TEST(ReplayDamageBlackBox, TheStatusAfterAStopCountsTheEndedSessionsBytes) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--exec-at", "10",
                                        "input up 20", "--exec-at", "40", "rec", "--exec-at", "50", "rec stop",
                                        "--exec-at", "55", "rec", "--tick", "60", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = LinesAfter(r.out, "[control] rec: bytes input ");
    ASSERT_EQ(lines.size(), 3u) << r.out;   // two "rec" and the one "rec stop" prints first
    long input[3] = {}, hash[3] = {};
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(sscanf(lines[i].c_str(), "%ld, bytes hash %ld", &input[i], &hash[i]), 2) << lines[i];
    EXPECT_GT(input[0], 0);
    EXPECT_GT(hash[1], hash[0]);
    // After the stop: the same session's figures, the end snapshot among its input.
    EXPECT_EQ(hash[2], hash[1]);
    EXPECT_GE(input[2], input[1] + 13);
    EXPECT_EQ(r.out.find("bytes input -"), std::string::npos) << r.out;
}

// "rec stop" while the reload that starts a console recording runs cancels
// it, and the snapshot staged for its start goes with it.
TEST(ReplayDamageBlackBox, AStopDuringTheStartReloadLeavesNoStagedSnapshot) {
    const struct {
        const char* name;
        std::vector<std::string> script;
    } cases[] = {
        {"in the same line", {"--exec-at", "3", "rec start run.rec; rec stop"}},
        {"a tick later", {"--exec-at", "3", "rec start run.rec", "--exec-at", "4", "rec stop"}},
        {"two ticks later", {"--exec-at", "3", "rec start run.rec", "--exec-at", "5", "rec stop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.MakeGameData("game");
        std::vector<std::string> args = {"--fixed-dt", "16"};
        args.insert(args.end(), c.script.begin(), c.script.end());
        args.insert(args.end(), {"--tick", "10", "--exit"});
        const Result r = box.Run(Args(box, args));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("rec: reloading "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("rec: stopped"), std::string::npos) << r.out;
        for (const std::string& name : box.Contents("user/recordings"))
            EXPECT_EQ(name.find(".staging.zrn"), std::string::npos) << name;
    }
}

// "rec play" while a console recording is starting (its reload runs, or it
// begins at the next poll) is refused as during the recording itself: the
// recording goes on and keeps its start snapshot, and nothing is replayed.
TEST(ReplayDamageBlackBox, APlayAskedWhileARecordingStartsIsRefused) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    const struct {
        const char* name;
        std::vector<std::string> script;
    } cases[] = {
        {"in the same line", {"--exec-at", "3", "rec start new.rec; rec play run.rec"}},
        {"a tick later", {"--exec-at", "3", "rec start new.rec", "--exec-at", "4", "rec play run.rec"}},
        {"two ticks later", {"--exec-at", "3", "rec start new.rec", "--exec-at", "5", "rec play run.rec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m.box.Path("user/recordings/new.rec"));
        std::vector<std::string> args = {"--fixed-dt", "16"};
        args.insert(args.end(), c.script.begin(), c.script.end());
        args.insert(args.end(), {"--exec-at", "40", "rec stop", "--tick", "45", "--exit"});
        const Result r = m.box.Run(Args(m.box, args));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("rec: recording to "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("rec: replaying "), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("[rec] replay ended"), std::string::npos) << r.err;
        const std::string made = Slurp(m.box.Path("user/recordings/new.rec"));
        EXPECT_NE(made.find("\nsetup.reloaded=1\n"), std::string::npos);
        EXPECT_NE(TickRecordAt(made, 20), std::string::npos) << "the recording went on";
        for (const std::string& name : m.box.Contents("user/recordings"))
            EXPECT_EQ(name.find(".zrn"), std::string::npos) << name;
    }
}

// A command-line replay opens in the mode its recording ran in, whatever
// size the player's configuration holds since, and keeps that size the
// player's; a size given on the command line still wins, and the replay says
// the mode differs.
TEST(ReplayDamageBlackBox, ACommandLineReplayOpensInItsRecordingsMode) {
    Made m;
    ASSERT_EQ(m.made.status, 0) << m.made.err;
    ASSERT_NE(m.file.find("\nmode.resolution=640x480\n"), std::string::npos);
    std::ofstream(m.box.Path("user/zarn.cfg"), std::ios::app) << "ResolutionX: 896\r\nResolutionY: 720\r\n";
    const struct {
        const char* name;
        std::vector<std::string> more;
        const char* display;
        bool differs;
    } cases[] = {
        {"the configuration's size", {}, "Display    640x480 (recording)", false},
        {"a size on the command line", {"--resolution", "800x600"}, "Display    800x600 (CLI)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--replay", m.rec};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Result r = m.box.Run(Args(m.box, args));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(m.box.Log().find(c.display), std::string::npos) << m.box.Log();
        EXPECT_EQ(r.err.find("[rec] mode differs: mode.resolution=640x480") != std::string::npos, c.differs) << r.err;
        EXPECT_EQ(r.err.find("[rec] the recording ran at 640x480: the replay opens there, not at this run's 896x720") !=
                      std::string::npos,
                  !c.differs)
            << r.err;
    }
    EXPECT_NE(Slurp(m.box.Path("user/zarn.cfg")).find("ResolutionX: 896"), std::string::npos);
}

// A thinned recording counts every tick its session ran, also those without
// a record: the replay's count of ticks, which its status report and its
// notices give, is the whole recording's at every tick with a record, and
// stays there until the next one.
TEST(ReplayDamageBlackBox, AThinnedRecordingsReplayCountsEveryTick) {
    Sandbox box;
    box.MakeGameData("game");
    const std::vector<std::string> script = {"--exec-at", "9", "input up 20", "--tick", "150"};
    const std::string whole = box.Path("whole.rec"), thin = box.Path("thin.rec");
    ASSERT_EQ(RecordRun(box, whole, script).status, 0);
    ASSERT_EQ(RecordRun(box, thin, script, {"ZARN_REC_HASH_EVERY=4"}).status, 0);
    std::vector<std::string> asks;
    for (int at = 40; at < 48; at++) {
        asks.push_back("--exec-at");
        asks.push_back(std::to_string(at));
        asks.push_back("rec");
    }
    std::vector<long> counts[2];
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> args = {"--replay", i ? thin : whole};
        args.insert(args.end(), asks.begin(), asks.end());
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& l : LinesAfter(r.out, "[control] rec: ")) {
            long polls = 0, ticks = 0;
            if (sscanf(l.c_str(), "%ld polls, %ld ticks,", &polls, &ticks) == 2) counts[i].push_back(ticks);
        }
    }
    ASSERT_EQ(counts[0].size(), 8u);
    ASSERT_EQ(counts[1].size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        SCOPED_TRACE(asks[3 * i + 1]);
        EXPECT_EQ(counts[0][i], 41 + (long)i);
        // The last tick with a record, a multiple of 4, counted with the ticks before it.
        EXPECT_EQ(counts[1][i], counts[0][i] - (counts[0][i] - 1) % 4);
    }
}
