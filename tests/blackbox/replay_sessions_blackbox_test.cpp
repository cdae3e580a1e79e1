// Players' sessions recorded and replayed by the built program on generated
// game data: a recording that reaches its last tick has reached its end, a
// session stops recording where the save folder would make its replay
// differ, a front-end session opens its replay as it opened, a cut recording
// fails, a replay run from a script's console decides that run's status,
// and the header's own description of the run matches a run like it.
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

// The figures of the replay's end report: ticks checked and first mismatch; -2 when absent.
std::pair<long, long> Ended(const std::string& err) {
    const std::vector<std::string> lines = LinesAfter(err, "[rec] replay ended at poll ");
    long checked = -2, mismatch = -2, poll = 0;
    if (lines.size() == 1)
        sscanf(lines[0].c_str(), "%ld: %ld ticks checked, first hash mismatch %ld,", &poll, &checked, &mismatch);
    return {checked, mismatch};
}

}  // namespace

// A recording whose session left for the in-game menu ends with the input of
// that last frame and its end snapshot: a replay that leaves for the menu at
// the same tick has replayed every tick of it and ends there with its
// verdict, 0 when all matched, 2 after a mismatch. (A replay that leaves for
// the menu while ticks remain fails: RecordingBlackBox.)
TEST(ReplaySessionsBlackBox, AReplayThatLeavesForTheMenuAfterTheLastTickHasReachedTheEnd) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string menu = box.Path("menu.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", menu, "--exec-at", "60", "key esc 2",
                                           "--tick", "300", "--exit"}));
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

// Saving and loading read and write the save folder, which a recording does
// not carry: the recording stops where the save or load list opens (from the
// game's keys or the menu) or where the console loads a save, and says so,
// ends as a finished recording, and replays exactly up to there.
TEST(ReplaySessionsBlackBox, ARecordingStopsWhereTheSaveOrLoadListOpens) {
    Sandbox box;
    box.MakeGameData("game");
    const Result saved = box.Run(Args(box, {"--exec", "savebug trip", "--tick", "3", "--exit"}));
    ASSERT_EQ(saved.status, 0) << saved.err;
    fs::copy_file(box.Path("user/save/bugs/trip.zrn"), box.Path("user/save/mine.zrn"));
    const struct {
        const char* what;
        const char* key;   // F2 saves, F3 loads; or the console's load
        const char* list;
    } cases[] = {
        {"save key", "key 59 2", "the save list"},
        {"load key", "key 60 2", "the load list"},
        {"console load", "load mine", "the console's load"},
        {"console loadbug", "loadbug trip", "the console's load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rec = box.Path(std::string(c.what) + ".rec");
        const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5", "input up 40",
                                               "--exec-at", "50", c.key, "--tick", "150", "--exit"}));
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<std::string> stopped = LinesAfter(made.err, std::string("[rec] ") + c.list + " reads the save folder");
        ASSERT_EQ(stopped.size(), 1u) << made.err;
        long atTick = -1;
        ASSERT_EQ(sscanf(stopped[0].c_str(), ", which is not part of a recording: the recording stops here, at tick %ld",
                         &atTick),
                  1)
            << stopped[0];
        EXPECT_GE(atTick, 50);
        EXPECT_LT(atTick, 60);
        // The recording holds the ticks up to the list and nothing after it.
        const std::string file = Slurp(rec);
        EXPECT_NE(TickRecordAt(file, (u32)atTick - 1), std::string::npos);
        EXPECT_EQ(TickRecordAt(file, (u32)atTick), std::string::npos);

        const Result played = box.Run(Args(box, {"--replay", rec}));
        EXPECT_EQ(played.status, 0) << played.err;
        EXPECT_EQ(Ended(played.err), std::make_pair(atTick, -1L)) << played.err;
        EXPECT_EQ(played.err.find("cut short"), std::string::npos) << played.err;
    }
}

// Every recording ends with a closing marker: a file cut at a tick boundary,
// in the middle of a record, or right after one of the regular markers lacks
// it, and its replay says it was cut short and fails, though every tick it
// holds matched; the whole file passes.
TEST(ReplaySessionsBlackBox, ARecordingCutShortFailsItsReplay) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--exec-at", "5", "input up 60",
                                           "--tick", "200", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    const std::vector<Record> records = Records(file);
    ASSERT_FALSE(records.empty());
    // The stream ends with the closing marker: the polls and ticks of the whole session.
    const Record& last = records.back();
    ASSERT_EQ(last.tag, 0x60);
    EXPECT_EQ(file.substr(last.at + 1, 4), "CNYS");
    EXPECT_EQ(U32At(file, last.at + 9), 201u);
    EXPECT_EQ(file.substr(last.at + last.size, 1), "q");   // then the end snapshot
    size_t regular = std::string::npos;
    for (size_t i = 1; i + 1 < records.size() && regular == std::string::npos; i++)
        if (records[i].tag == 0x60 && records[i - 1].tag < 0x20 && U32At(file, records[i].at + 5) == 128) regular = i;
    ASSERT_NE(regular, std::string::npos);
    const size_t tick120 = TickRecordAt(file, 120);
    ASSERT_NE(tick120, std::string::npos);

    const struct {
        const char* what;
        size_t keep;   // bytes kept
        bool cut;
    } cases[] = {
        {"whole", file.size(), false},
        {"at a tick boundary", tick120, true},
        {"inside a tick record", tick120 + 7, true},
        {"after a regular marker", records[regular].at + records[regular].size, true},
        {"without its end snapshot", last.at + last.size, false},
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
                                     " was cut short: it lacks the closing marker every finished recording ends "
                                     "with, so it replays only up to the cut"),
                  c.cut)
            << r.err;
    }
}

// A replay a script starts from the console is judged in that script's run:
// a mismatch ends the run with status 2 and a cut recording with 1, a match
// with 0; and the configuration file ends as it would without the replay,
// though the replay loads the session's start under the recorder's own name
// (the session's own load of a bug save ended its recording, and the replay
// does not make it).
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
    // The load ends the recording: the save folder is not part of one.
    ASSERT_NE(made.out.find("[control] Loading bug save: other"), std::string::npos) << made.out;
    ASSERT_EQ(LinesAfter(made.err, "[rec] the console's load reads the save folder").size(), 1u) << made.err;
    fs::remove(box.Path("user/zarn.cfg"));   // the session's own run kept the loaded name
    ASSERT_TRUE(WriteFlipped(rec, 40, box.Path("user/recordings/flipped.rec")));

    const std::string file = Slurp(rec);
    const size_t tick50 = TickRecordAt(file, 50);
    ASSERT_NE(tick50, std::string::npos);
    Write(box.Path("user/recordings/cut.rec"), file.substr(0, tick50));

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
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--record", rec, "--tick", "20", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    const std::string header = file.substr(0, file.find("\n\n") + 1);
    // The run's description stands with the mode lines, before the settings.
    for (const char* line : {"\nsetup.automated=1\n", "\nsetup.closing_marker=1\n", "\nsetup.first_launch=1\n",
                             "\nbuild.platform=windows\n", "\nnumeric.long_double_bits=64\n"}) {
        EXPECT_EQ(Count(header, line), 1u) << line << header;
        EXPECT_LT(header.find(line), header.find("\nsettings.")) << line << header;
    }
    const Result info = box.Run(Args(box, {"--fixed-dt", "16", "--exec", "rec info run.rec", "--tick", "1", "--exit"}));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("[control]   setup.automated=1\n"), std::string::npos) << info.out;
    for (const char* key : {"setup.automated=", "setup.closing_marker=", "mode.", "build.", "numeric.", "data.",
                            "settings.", "bindings.digest="})
        EXPECT_EQ(info.out.find(std::string("MISMATCH ") + key), std::string::npos) << key << "\n" << info.out;
}

// A session recorded through the front end on a first launch (no save, no
// game to resume: the intro and a new game at once) replays as it opened
// when the save folder has a game to resume by then, and says so; the
// recording names its start.
TEST(ReplaySessionsBlackBox, AFrontEndRecordingOpensItsReplayAsItsSessionOpened) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("front.rec");
    const pid_t pid = box.Start(Args(box, {"--record", rec}));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.WaitForErr(pid, "[cube] scene 0, the hero at"));
    kill(pid, SIGTERM);
    const Result made = box.Wait(pid);
    EXPECT_EQ(made.signal, 0) << made.err;
    const std::string file = Slurp(rec);
    const std::string header = file.substr(0, file.find("\n\n") + 1);
    EXPECT_NE(header.find("\nsetup.automated=0\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nsetup.first_launch=1\n"), std::string::npos) << header;
    EXPECT_NE(header.find("\nsetup.current_save=0\n"), std::string::npos) << header;

    // Later, the folder holds a game to resume: this run alone would open on the menu.
    fs::create_directories(box.Path("user/save"));
    if (!fs::exists(box.Path("user/save/current.zrn"))) Write(box.Path("user/save/current.zrn"), "not a real save");
    const Result played = box.Run(Args(box, {"--replay", rec}));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_TRUE(HasLine(played.err,
                        "[rec] the recording began on a first launch, its save folder without saves or current.zrn; "
                        "this run's save folder has them, and the replay starts as the recording did, with the intro "
                        "and a new game"))
        << played.err;
    EXPECT_EQ(Ended(played.err).second, -1) << played.err;
    EXPECT_GT(Ended(played.err).first, 0) << played.err;
}
