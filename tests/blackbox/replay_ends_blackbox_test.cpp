// How the built program ends a run that replays a recording: an automated
// command-line replay leaves its end to the automation driver, which takes
// the capture at the recording's end and ends the run there with the
// replay's verdict; without automation a replay that had nothing to compare
// ends cleanly; a replay a script started from the console ends through the
// run's own end, after the run's scheduled commands are judged.
#include <csignal>
#include <unistd.h>
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

// The whole line of the header that starts with key.
std::string HeaderLine(const std::string& file, const std::string& key) {
    const size_t at = file.find("\n" + key);
    if (at == std::string::npos) return "";
    return file.substr(at + 1, file.find('\n', at + 1) - at);
}

}  // namespace

// The driver takes the capture at the tick after the recording ended, says
// so, and ends the run there with the replay's verdict: 0 when every tick
// matched, 2 after a mismatch, 1 when a scheduled command never ran.
TEST(ReplayEndsBlackBox, AnAutomatedReplayEndsAtItsRecordingsEndThroughTheDriver) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = RecordRun(box, rec, {"--exec-at", "5", "input up 30", "--tick", "40"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(WriteFlipped(rec, 20, box.Path("flipped.rec")));

    const struct {
        const char* what;
        std::string rec;
        std::vector<std::string> more;
        int status;
        bool mismatch;
    } cases[] = {
        {"faithful", rec, {}, 0, false},
        {"flipped", box.Path("flipped.rec"), {}, 2, true},
        {"a command scheduled after the end", box.Path("flipped.rec"), {"--exec-at", "250", "status"}, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dump = box.Path(std::string(c.what) + ".json");
        std::vector<std::string> args = {"--fixed-dt", "16", "--replay", c.rec, "--tick", "300", "--dump-state", dump};
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back("--exit");
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("[rec] consistency failure at tick 20:") != std::string::npos, c.mismatch) << r.err;
        const std::vector<std::string> ended = LinesAfter(r.err, "[control] the recording ended at tick ");
        ASSERT_EQ(ended.size(), 1u) << r.err;
        long tick = -1;
        ASSERT_EQ(sscanf(ended[0].c_str(), "%ld; --dump-state/--screenshot taken here, not at the --tick budget", &tick),
                  1)
            << ended[0];
        EXPECT_GE(tick, 40);
        EXPECT_LT(tick, 50);
        const std::string state = Slurp(dump);
        EXPECT_NE(state.find("\n  \"tick\": " + std::to_string(tick) + ",\n"), std::string::npos) << state.substr(0, 200);
        // The run ended at that tick: a command scheduled later never ran.
        EXPECT_EQ(HasLine(r.err, "[control] --exec-at 250 never ran: the run ended at tick " + std::to_string(tick) +
                                     ". Raise --tick, or schedule it earlier."),
                  c.status == 1)
            << r.err;
    }
}

// A replay that checked no tick (its recording holds no tick) found no
// mismatch, but it passes nothing: with automation or without, it fails, and
// its report says why nothing was judged.
TEST(ReplayEndsBlackBox, AReplayOfNoTickFailsWithOrWithoutAutomation) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = box.Run(Args(box, {"--record", rec, "--tick", "5", "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    std::string header = file.substr(0, file.find("\n\n") + 2);
    ASSERT_FALSE(HeaderLine(header, "setup.cube=").empty()) << header;
    ASSERT_EQ(HeaderLine(header, "mode.fixed_dt="), "mode.fixed_dt=0\n") << header;
    // A session of the front end, whose stream holds 64 polls and no tick.
    header = Replace(header, HeaderLine(header, "setup.cube="), "setup.cube=-1\n");
    const std::string polls = std::string(64, '\0') + "`CNYS" + std::string("\x40\0\0\0", 4) + std::string(4, '\0');
    const struct {
        const char* what;
        std::vector<std::string> more;
        int status;
    } cases[] = {{"alone", {}, 1}, {"under automation", {"--tick", "50", "--exit"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = box.Path("empty.rec");
        Write(path, header + polls);
        std::vector<std::string> args = {"--replay", path};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("[rec] replay covered only part of the recording: 0 ticks checked"), std::string::npos)
            << r.err;
        EXPECT_TRUE(HasLine(r.err, "[rec] the replay checked no tick, so it passes nothing")) << r.err;
        EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
    }
}

// A replay started from a script's console that mismatched ends the run
// through its normal end: the scheduled commands are judged first, so one
// that never ran says so and the status is 1; otherwise the mismatch's 2.
TEST(ReplayEndsBlackBox, AConsoleReplaysMismatchEndsThroughTheRunsEnd) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/recordings"));
    const std::string rec = box.Path("user/recordings/run.rec");
    // Recorded from the console in a running game, as a console replays it.
    const Result made = box.Run(Args(box, {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--exec-at",
                                           "10", "input up 30", "--exec-at", "60", "rec stop", "--tick", "70",
                                           "--exit"}));
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(WriteFlipped(rec, 20, box.Path("user/recordings/flipped.rec"))) << made.out << made.err;
    const struct {
        const char* what;
        std::vector<std::string> more;
        int status;
    } cases[] = {
        {"every command ran", {}, 2},
        {"a command never ran", {"--exec-at", "500", "status"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--fixed-dt", "16", "--exec", "rec play flipped.rec", "--tick", "200"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        args.push_back("--exit");
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("[rec] consistency failure at tick 20:"), std::string::npos) << r.err;
        EXPECT_EQ(HasLine(r.err, "[control] --exec-at 500 never ran: the run ended at tick 200. Raise --tick, or "
                                 "schedule it earlier."),
                  c.status == 1)
            << r.err;
        EXPECT_EQ(HasLine(r.err, "[control] the replay this run started from the console did not match its recording"),
                  c.status == 2)
            << r.err;
    }
}

// A session a player recorded from the start without a script (a first
// launch goes straight into a new game; the player ends it with SIGTERM, as
// closing the window does) replays without automation, and the replay ends
// the run itself: 0 when the file is whole and every tick matched, 1 when
// it was cut short or is damaged, each said on a line of its own.
TEST(ReplayEndsBlackBox, AReplayWithoutAutomationEndsWithTheStatusOfWhatItFound) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("front.rec");
    const pid_t pid = box.Start(Args(box, {"--record", rec}));
    ASSERT_GT(pid, 0);
    // Until the recording holds 40 ticks, with a ceiling against a hang.
    size_t ticks = 0;
    for (int i = 0; i < 2400 && ticks < 40; i++) {
        ticks = 0;
        for (const Record& r : Records(Slurp(rec))) ticks += r.tag == 0x80;
        if (ticks < 40) usleep(50000);
    }
    kill(pid, SIGTERM);
    const Result made = box.Wait(pid);
    ASSERT_GE(ticks, 40u) << made.err;
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    ASSERT_NE(file.find("\nsetup.cube=-1\n"), std::string::npos) << "a session of the front end";
    ASSERT_NE(file.find("\nmode.fixed_dt=0\n"), std::string::npos);
    const size_t tick30 = TickRecordAt(file, 30);
    ASSERT_NE(tick30, std::string::npos);
    const struct {
        const char* what;
        std::string bytes;
        int status;
        const char* says;   // a line of standard error starts with it
    } cases[] = {
        {"whole", file, 0, "[rec] replay ended at poll "},
        {"cut inside a record", file.substr(0, tick30 + 7), 1, "[rec] the recording was cut short: "},
        {"bytes appended", file + "hello there\n", 1, "[rec] the recording is damaged at byte "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = box.Path("replayed.rec");
        Write(path, c.bytes);
        const Result r = box.Run(Args(box, {"--replay", path}));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(LinesAfter(r.err, c.says).size(), 1u) << r.err;
        EXPECT_EQ(r.err.find("consistency failure"), std::string::npos) << r.err;
        // The replay ended the run, not the automation driver.
        EXPECT_EQ(r.err.find("[control] the recording ended at tick "), std::string::npos) << r.err;
    }
}

// A session that left its game for the main menu in a window: its replay
// goes into the menu as the session did, and the recording ends there. With
// nobody at a window to answer the menu once the replay has ended, the run
// ends there, with the replay's verdict: 0 when every tick matched, 2 after
// a mismatch. The menu does not wait for keys that cannot come: it backs
// out as soon as the replay has ended, and the run ends without the game
// behind it running again. (The session is a scripted one's, made a
// window's: its header, its automation line, and a poll in the menu. In a
// window the menu waits for keys: ReplayWindowX11.)
TEST(ReplayEndsBlackBox, AReplayWhoseRecordingEndsInTheMainMenuEndsTheRunThere) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("menu.rec");
    ASSERT_NO_FATAL_FAILURE(WriteEndingInTheMenu(box, rec));
    ASSERT_TRUE(WriteFlipped(rec, 30, box.Path("flipped.rec")));
    const struct {
        const char* what;
        std::string rec;
        int status;
        long mismatch;
    } cases[] = {{"faithful", rec, 0, -1}, {"flipped", box.Path("flipped.rec"), 2, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = box.Run(Args(box, {"--replay", c.rec}));
        EXPECT_EQ(r.status, c.status) << r.err;
        // Every poll of it was read, the one in the menu too.
        const std::vector<std::string> ended = LinesAfter(r.err, "[rec] replay ended at poll ");
        ASSERT_EQ(ended.size(), 1u) << r.err;
        EXPECT_EQ(ended[0].substr(0, ended[0].find(':')), "63") << ended[0];
        EXPECT_EQ(Ended(r.err), std::make_pair(61L, c.mismatch)) << r.err;
        EXPECT_EQ(r.err.find("the game left for the menu"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("did not reach the end"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("[rec] the recording ended on a screen that waits for keys"), std::string::npos)
            << "the menu waited: " << r.err;
    }
}
