// Players' sessions recorded and replayed by the built program on generated
// game data: a recording that reaches its last tick has reached its end, a
// cut recording fails, a replay run from a script's console decides that run's status,
// and the header's own description of the run matches a run like it.
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

// A recording whose session left for the in-game menu ends with the input of
// that last frame and its end snapshot: a replay that leaves for the menu at
// the same tick has replayed every tick of it and ends there with its
// verdict, 0 when all matched, 2 after a mismatch. (A replay that leaves for
// the menu while ticks remain fails: RecordingBlackBox.)
TEST(ReplaySessionsBlackBox, AReplayThatLeavesForTheMenuAfterTheLastTickHasReachedTheEnd) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string menu = box.Path("menu.rec");
    const Result made = RecordRun(box, menu, {"--exec-at", "60", "key esc 2", "--tick", "300"});
    ASSERT_EQ(LinesAfter(made.err, "[control] the in-game menu opened at tick 60 ").size(), 1u) << made.err;
    ASSERT_TRUE(WriteFlipped(menu, 30, box.Path("menu-flipped.rec")));

    const struct {
        const char* what;
        std::string rec;
        int status;
        long mismatch;
    } cases[] = {
        {"faithful", menu, 0, -1},
        {"flipped before the menu", box.Path("menu-flipped.rec"), 2, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--replay", c.rec, "--tick", "300", "--exit"}));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("of the recording is unread"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("did not reach the end"), std::string::npos) << r.err;
        EXPECT_TRUE(HasLine(r.err, "[rec] the game left for the menu after the recording's last tick: the replay has "
                                   "reached its end"))
            << r.err;
        EXPECT_EQ(Ended(r.err), std::make_pair(61L, c.mismatch)) << r.err;
    }
}

// A recording holds no mark of its own end beyond its end snapshot: a file
// cut inside a record says it was cut short and fails, though every tick it
// holds matched; one cut at a record's end, or without its end snapshot,
// replays to its last record and says that it cannot tell a cut from a
// session that ended outside a game; the whole file passes. No sync marker
// counts other than a multiple of 64 polls.
TEST(ReplaySessionsBlackBox, ARecordingCutShortFailsItsReplay) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = RecordRun(box, rec, {"--exec-at", "5", "input up 60", "--tick", "200"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    const std::vector<Record> records = Records(file);
    ASSERT_FALSE(records.empty());
    const Record& last = records.back();
    EXPECT_EQ(file.substr(last.at + last.size, 1), "q");   // then the end snapshot
    size_t regular = std::string::npos;
    for (size_t i = 1; i < records.size(); i++)
        if (records[i].tag == 0x60) {
            EXPECT_EQ(U32At(file, records[i].at + 5) % 64, 0u);
            if (regular == std::string::npos && U32At(file, records[i].at + 5) == 128) regular = i;
        }
    ASSERT_NE(regular, std::string::npos);
    const size_t tick120 = TickRecordAt(file, 120);
    ASSERT_NE(tick120, std::string::npos);

    const struct {
        const char* what;
        size_t keep;   // bytes kept
        bool cut;
        bool unknown;   // it says it cannot tell
    } cases[] = {
        {"whole", file.size(), false, false},
        {"at a tick boundary", tick120, false, true},
        {"inside a tick record", tick120 + 7, true, false},
        {"after a regular marker", records[regular].at + records[regular].size, false, true},
        {"without its end snapshot", last.at + last.size, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = box.Path("cut.rec");
        Write(path, file.substr(0, c.keep));
        const Result r = box.Run(Args(box, {"--replay", path}));
        EXPECT_EQ(r.status, c.cut ? 1 : 0) << r.err;
        EXPECT_EQ(r.err.find("consistency failure"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[rec] the recording was cut short: ") != std::string::npos, c.cut) << r.err;
        EXPECT_EQ(HasLine(r.err, "[rec] " + path +
                                     " was cut short: it does not read as whole records to its end, so it replays "
                                     "only up to the cut"),
                  c.cut)
            << r.err;
        EXPECT_EQ(HasLine(r.err, "[rec] " + path +
                                     " has no end snapshot: its session ended outside a game, or the file was cut "
                                     "at the end of a record, and a recording cannot say which; it replays up to "
                                     "its last record"),
                  c.unknown)
            << r.err;
    }
}

// A replay a script starts from the console is judged in that script's run:
// a mismatch ends the run with status 2 and a cut recording with 1, a match
// with 0; and the configuration file ends as it would without the replay,
// though the replay loads the session's start under the recorder's own name
// and makes the session's own load of a bug save.
TEST(ReplaySessionsBlackBox, AConsoleReplaysVerdictIsTheScriptedRunsStatus) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("user/recordings/run.rec");
    fs::create_directories(box.Path("user/recordings"));
    const Result made =
        box.Run(Args(box, {"--fixed-dt", "16", "--exec", "savebug other", "--exec-at", "3", "rec start run.rec",
                           "--exec-at", "10", "input up 60", "--exec-at", "90", "loadbug other", "--tick", "100",
                           "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    // The recording goes on through the load.
    ASSERT_NE(made.out.find("[control] Loading bug save: other"), std::string::npos) << made.out;
    ASSERT_EQ(made.err.find("reads the save folder"), std::string::npos) << made.err;
    fs::remove(box.Path("user/zarn.cfg"));   // the session's own run kept the loaded name
    ASSERT_TRUE(WriteFlipped(rec, 40, box.Path("user/recordings/flipped.rec")));

    const std::string file = Slurp(rec);
    const size_t tick50 = TickRecordAt(file, 50);
    ASSERT_NE(tick50, std::string::npos);
    Write(box.Path("user/recordings/cut.rec"), file.substr(0, tick50 + 7));   // inside a tick record

    // The configuration a scripted run leaves without any replay.
    const Result plain = box.Run(Args(box, {"--fixed-dt", "16", "--exec", "status", "--tick", "300", "--exit"}));
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string cfg = Slurp(box.Path("user/zarn.cfg"));
    ASSERT_NE(cfg.find("LastSave:"), std::string::npos) << cfg;

    const struct {
        const char* name;
        int status;
    } cases[] = {{"run.rec", 0}, {"flipped.rec", 2}, {"cut.rec", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = box.Run(Args(box, {"--fixed-dt", "16", "--exec", std::string("rec play ") + c.name, "--tick",
                                            "300", "--exit"}));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("consistency failure at tick 40") != std::string::npos, c.status == 2) << r.err;
        EXPECT_EQ(Slurp(box.Path("user/zarn.cfg")), cfg);
        Write(box.Path("user/zarn.cfg"), cfg);
    }
}

// The header describes how the session ran, among the lines a run compares
// with its own: "rec info" in a run made like the recording's finds no
// difference in them.
TEST(ReplaySessionsBlackBox, RecInfoMatchesARunMadeLikeTheRecordings) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/recordings"));
    const std::string rec = box.Path("user/recordings/run.rec");
    const Result made = RecordRun(box, rec, {"--tick", "20"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    const std::string header = file.substr(0, file.find("\n\n") + 1);
    // The run's description stands with the mode lines, before the settings,
    // and holds nothing of the engine's own.
    for (const char* line : {"\nbuild.platform=windows\n", "\nnumeric.long_double_bits=64\n", "\ndata.distrib="}) {
        EXPECT_EQ(Count(header, line), 1u) << line << header;
        EXPECT_LT(header.find(line), header.find("\nsettings.")) << line << header;
    }
    for (const char* key : {"\nsetup.automated=", "\nsetup.closing_marker=", "\nsetup.first_launch=",
                            "\nsetup.saves=", "\nsetup.current_save="})
        EXPECT_EQ(header.find(key), std::string::npos) << key << header;
    const Result info = box.Run(Args(box, {"--fixed-dt", "16", "--exec", "rec info run.rec", "--tick", "1", "--exit"}));
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* key : {"mode.", "build.", "numeric.", "data.", "settings.", "bindings.digest="})
        EXPECT_EQ(info.out.find(std::string("MISMATCH ") + key), std::string::npos) << key << "\n" << info.out;
}

// A replay writes nothing of the player's: in a folder that holds no
// configuration yet it reads the built-in one from memory, as the session
// read the file written from it, and leaves the folder without one; the
// session's own run, in a folder of its own, wrote it.
TEST(ReplaySessionsBlackBox, AReplayInAFolderWithoutAConfigurationWritesNone) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("walk.rec");
    const Result made = RecordRun(box, rec, {"--exec-at", "5", "input up 60", "--tick", "150"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(fs::exists(box.Path("user/zarn.cfg"))) << "the session's run writes the built-in configuration";

    const std::string other = box.Path("other");
    fs::create_directories(other);
    const Result r = box.Run(Args(box, {"--user-dir", other, "--fixed-dt", "16", "--replay", rec, "--tick", "150",
                                        "--exit"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Ended(r.err), std::make_pair(151L, -1L)) << r.err;
    EXPECT_FALSE(fs::exists(other + "/zarn.cfg")) << r.err;
}
