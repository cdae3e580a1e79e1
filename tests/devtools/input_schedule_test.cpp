// The "input" command: flag texts, tick and frame schedules, and which passes
// of the game loop see which bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

// Global because the line sink is a plain function pointer, and a lambda can only become one if it
// captures nothing.
std::vector<std::string> s_lines;

// The schedule, the sink and Input are process-wide, so they are put back on both sides of each
// test.
struct InputSchedule : testing::Test {
    void SetUp() override {
        Control_InputReset();
        Console_SetLineSinkForTests([](const char* l) { s_lines.push_back(l); });
        s_lines.clear();
    }
    void TearDown() override {
        Control_InputReset();
        Console_SetLineSinkForTests(nullptr);
        Input = 0;
    }
    // Calls the command handler directly with argv as the console would pass it, the command word
    // included.
    void Run(std::vector<const char*> argv) { cmd_input((int)argv.size(), argv.data()); }
    // The bits each of the next passes sees, each pass running steps[i] simulation steps.
    std::vector<u32> Passes(const std::vector<int>& steps) {
        // Follows the order of a game loop pass: the schedule puts its bits into Input, the pass
        // reads them, and only then are the steps it ran counted. Input is zeroed first so that
        // bits from the pass before cannot show up as injected ones.
        std::vector<u32> seen;
        for (int n : steps) {
            Input = 0;
            Control_InputFrameTick();
            seen.push_back(Input);
            Control_InputStepsRan(n);
        }
        return seen;
    }
};

TEST_F(InputSchedule, CommandsPrintAndScheduleAsAsked) {
    struct Case {
        std::vector<const char*> argv;
        const char* line;           // first printed line
        std::vector<int> steps;     // simulation steps of the passes that follow
        std::vector<u32> seen;
    };
    // Bits follow from the tick at which a pass starts. Steps {2, 2, 1, 1} start passes at ticks
    // 0, 2, 4 and 5, so "0:up:5" is seen three times and the fourth pass meets the "none" event.
    // Flag words ignore case, may be joined by plus or comma, and empty words or events are
    // skipped; a tick count of -4 becomes 1.
    const Case cases[] = {
        {{"input", "up+action", "3"}, "input: 0x81 for 3 sim tick(s)", {1, 1, 1, 1}, {0x81, 0x81, 0x81, 0}},
        // Two steps in a pass use up two ticks of the hold.
        {{"input", "up+action", "3"}, "input: 0x81 for 3 sim tick(s)", {2, 2, 2}, {0x81, 0x81, 0}},
        {{"input", "0x2002"}, "input: 0x2002 for 1 sim tick(s)", {1, 1}, {0x2002, 0}},
        {{"input", "DOWN,,esquive", "-4"}, "input: 0x2002 for 1 sim tick(s)", {1, 1}, {0x2002, 0}},
        {{"input", "seq", "0:up:5/5:none:1/6:action:0"}, "input seq: 3 event(s) (sim ticks)", {2, 2, 1, 1}, {1, 1, 1, 0}},
        {{"input", "seq", "1:left:2//4:holomap+throw:1"}, "input seq: 2 event(s) (sim ticks)", {1, 1, 1, 1, 1, 1},
         {0, 4, 4, 0, 0x810, 0}},
        // Frame events count passes, whatever the simulation rate.
        {{"input", "FSEQ", "0:up:2"}, "input FSEQ: 1 event(s) (rendered frames)", {0, 5, 1}, {1, 1, 0}},
        {{"input", "none"}, "input: no bits set (nothing to inject)", {1}, {0}},
        {{"input", "off"}, "input: cleared", {1}, {0}},
    };
    for (const Case& c : cases) {
        Control_InputReset();
        s_lines.clear();
        Run(c.argv);
        ASSERT_FALSE(s_lines.empty()) << c.line;
        // Only the first printed line is compared; a command may print more after it.
        EXPECT_EQ(s_lines[0], c.line);
        EXPECT_EQ(Passes(c.steps), c.seen) << c.line;
    }
}

TEST_F(InputSchedule, RefusalsPrintTheirLineAndFailedSequencesClearTheSchedule) {
    struct Case {
        std::vector<const char*> argv;
        const char* line;
    };
    // An unknown flag is quoted with at most 23 characters of its text. The long sequence holds 17
    // events, one over the limit.
    const Case cases[] = {
        {{"input", "up+jump"}, "input: unknown flag 'jump'"},
        {{"input", "averyveryverylongflagwordthatgoeson"}, "input: unknown flag 'averyveryverylongflagwo'"},
        {{"input", "seq", "0:up"}, "input seq: bad event '0:up' (want start:flags:dur)"},
        {{"input", "seq", "0:up:-1"}, "input seq: bad start/dur in event (want non-negative integers)"},
        {{"input", "fseq", "x:up:1"}, "input fseq: bad start/dur in event (want non-negative integers)"},
        {{"input", "seq", "0:up:1/1:fly:1"}, "input: unknown flag 'fly'"},
        {{"input", "seq", "0:up:1/1:up:1/2:up:1/3:up:1/4:up:1/5:up:1/6:up:1/7:up:1/8:up:1/9:up:1/10:up:1/"
                          "11:up:1/12:up:1/13:up:1/14:up:1/15:up:1/16:up:1"},
         "input seq: too many events (max 16)"},
        {{"input", "seq"}, "Usage: input seq <start:flags:dur[/start:flags:dur...]>"},
    };
    for (const Case& c : cases) {
        Control_InputReset();
        // A pending hold of left, bit 4, makes the outcome visible: the next pass sees 4 if the
        // refusal left the schedule alone and 0 if it was cleared.
        Run({"input", "left", "50"});
        s_lines.clear();
        Run(c.argv);
        ASSERT_EQ(s_lines.size(), 1u) << c.line;
        EXPECT_EQ(s_lines[0], c.line);
        // A failed sequence clears what was there; any other refusal leaves it.
        const bool cleared = std::string(c.argv[1]) == "seq" || std::string(c.argv[1]) == "fseq";
        // A bare "input seq" only prints its usage and does not touch the schedule, although its
        // second word would otherwise count as a failed sequence.
        const bool usage = c.argv.size() == 2;
        // For "0:up:1/1:fly:1" the first event is valid, yet the pass must see 0: a sequence that
        // fails halfway leaves none of its events behind.
        EXPECT_EQ(Passes({1}), std::vector<u32>{cleared && !usage ? 0u : 4u}) << c.line;
    }
}

TEST_F(InputSchedule, UsageAndTrace) {
    Run({"input"});
    ASSERT_EQ(s_lines.size(), 4u);
    EXPECT_EQ(s_lines[0], "Usage: input <flags> [ticks] | input seq <t:flags:dur[/...]>");
    EXPECT_EQ(s_lines[3], "seq durations are SIM ticks; fseq durations are RENDERED frames (edge-drop repro).");
    s_lines.clear();
    // Without a value the trace goes on, 0 turns it off, and 7 turns it on again; the subcommand
    // ignores case.
    Run({"input", "trace"});
    Run({"input", "trace", "0"});
    Run({"input", "Trace", "7"});
    EXPECT_EQ(s_lines, (std::vector<std::string>{"input trace: on", "input trace: off", "input trace: on"}));
}

// The trace logs every pass while the schedule is pending, also a pass that
// runs no simulation step, with the counters before the pass's steps count.
TEST_F(InputSchedule, TraceLogsEveryPendingPass) {
    const std::string path = testing::TempDir() + "zarn_input_trace.log";
    // Lines from an earlier run must not be counted with this one's.
    std::remove(path.c_str());
    Log_Init();
    Log_SetLevel(LOG_DEBUG);
    Log_AddSink(Log_MakeFileSink(path.c_str()));
    Run({"input", "trace"});
    Run({"input", "up+action", "2"});
    // The two-tick hold spans three passes, because the first runs no step and stays at tick 0.
    // The fourth pass starts at tick 2, when the hold is over, so it logs nothing.
    Passes({0, 1, 1, 0});
    // The log is shut down before the file is read back, so that the sink is done with it.
    Log_Shutdown();
    std::ifstream f(path);
    std::vector<std::string> traced;
    for (std::string line; std::getline(f, line);) {
        const size_t at = line.find("[input] tick");
        // Keeps only the part from the tag up to " hero", dropping the log prefix and the hero's
        // values, which this test does not fix.
        if (at != std::string::npos) traced.push_back(line.substr(at, line.find(" hero") - at));
    }
    std::remove(path.c_str());
    EXPECT_EQ(traced, (std::vector<std::string>{"[input] tick 0 frame 1 mask 0x81", "[input] tick 0 frame 2 mask 0x81",
                                                "[input] tick 1 frame 3 mask 0x81"}));
}

}  // namespace
