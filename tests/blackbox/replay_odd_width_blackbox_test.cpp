// A recording whose session ran at a size this build cannot open (a width
// that is no multiple of 8, as a hand-edited or foreign header may hold): its
// command-line replay opens at the player's own size instead, says so, and
// leaves the player's configuration as it was.
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using namespace recstream;

namespace {

TEST(ReplayOddWidthBlackBox, ARecordingsSizeOfAnOddWidthIsNotOpened) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/recordings"));
    const std::string made = box.Path("user/recordings/run.rec");
    const Result r0 = RecordRun(box, made, {"--exec-at", "10", "input up 20", "--tick", "150"});
    ASSERT_EQ(r0.status, 0) << r0.err;
    std::string file = Slurp(made);
    const std::string was = "\nmode.resolution=640x480\n";
    const size_t at = file.find(was);
    ASSERT_NE(at, std::string::npos);
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::app) << "ResolutionX: 896\r\nResolutionY: 720\r\n";
    const struct {
        const char* size;
        bool opened;
    } cases[] = {
        {"644x480", false},   // a width 4 past a multiple of 8
        {"641x480", false},
        {"648x480", true},    // the control: a multiple of 8 is opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string odd = file;
        odd.replace(at, was.size(), std::string("\nmode.resolution=") + c.size + "\n");
        const std::string rec = box.Path("user/recordings/odd.rec");
        {
            std::ofstream f(rec, std::ios::binary | std::ios::trunc);
            f << odd;
        }
        fs::remove(box.Path("user/brellin.log"));   // this run's log alone
        const Result r = box.Run(Args(box, {"--replay", rec}));
        const std::string log = box.Log();
        if (c.opened) {
            EXPECT_NE(log.find(std::string("Display    ") + c.size + " (recording)"), std::string::npos) << log;
            continue;
        }
        EXPECT_NE(log.find("Display    896x720 (cfg)"), std::string::npos) << log;
        EXPECT_EQ(log.find(std::string("Display    ") + c.size), std::string::npos) << log;
        EXPECT_NE(r.err.find(std::string("[rec] the recording ran at ") + c.size +
                             ", which this build cannot open: it opens 320x200 to 1920x1080, a width a multiple of "
                             "8; the replay opens at 896x720 and may not reproduce"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(Slurp(box.Path("user/zarn.cfg")).find("ResolutionX: 896"), std::string::npos);
    }
}

}  // namespace
