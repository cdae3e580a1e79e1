// A recording cut short, replayed by a scripted run (a tick budget, a
// scheduled command): the run ends where the recording does, and its status
// says the recording was cut short, as a replay run alone says it; a whole
// recording replayed the same way ends with 0.
#include "tests/blackbox.h"
#include "devtools/recfile.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

TEST(ReplayCutAutomationBlackBox, ACutRecordingFailsTheScriptedRunThatReplaysIt) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Result made = RecordRun(box, rec, {"--exec-at", "5", "input up 60", "--tick", "200"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string file = Slurp(rec);
    const size_t tick120 = TickRecordAt(file, 120);
    ASSERT_NE(tick120, std::string::npos);
    const std::string cut = box.Path("cut.rec");
    Write(cut, file.substr(0, tick120 + 7));

    const struct {
        const char* what;
        std::string rec;
        std::vector<std::string> script;
        int status;
    } cases[] = {
        {"whole, under a tick budget", rec, {"--tick", "400", "--exit"}, 0},
        {"cut, under a tick budget", cut, {"--tick", "400", "--exit"}, 1},
        {"cut, with a command scheduled", cut, {"--exec-at", "10", "status"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--fixed-dt", "16", "--replay", c.rec};
        args.insert(args.end(), c.script.begin(), c.script.end());
        const Result r = box.Run(Args(box, args));
        EXPECT_EQ(r.status, c.status) << r.err;
        const bool cutShort = c.status != 0;
        EXPECT_EQ(r.err.find("[rec] the recording was cut short: ") != std::string::npos, cutShort) << r.err;
        EXPECT_EQ(r.err.find("consistency failure"), std::string::npos) << r.err;
    }
}
