// Named pipes where a run writes: opening one never waits for a reader. With
// none the run says so, naming the pipe, goes on without it and (being
// automated) fails on that line; with a reader the bytes go down the pipe.
#include <fcntl.h>
#include <chrono>
#include <sys/stat.h>
#include "tests/blackbox.h"
#include "tests/blackbox/rec_stream.h"

using namespace blackbox;
using recstream::Args;

namespace {

void MakePipe(const std::string& at) {
    fs::create_directories(fs::path(at).parent_path());
    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << at << ": " << strerror(errno);
}

bool IsPipe(const std::string& at) {
    struct stat st;
    return lstat(at.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

TEST(PipesBlackBox, APipeWithNoReaderIsNamedAndTheRunGoesOnAndFails) {
    struct Case {
        const char* what;
        const char* pipe;   // below the sandbox
        std::vector<std::string> args;   // after --game-dir and --headless; "@" is the pipe's full path
        std::vector<std::string> errLines, outLines;   // "@" in them is the pipe's full path
    };
    const Case cases[] = {
        {"--record with a bare name",
         "user/recordings/r1",
         {"--fixed-dt", "16", "--record", "r1", "--tick", "20", "--exit"},
         {"[rec] no reader at the pipe @; nothing is recorded", "[rec] cannot record to r1",
          "[control] the run fails: no reader at the pipe @; nothing was recorded"},
         {}},
        {"rec start in a running game",
         "user/recordings/r1",
         {"--fixed-dt", "16", "--exec-at", "3", "rec start r1", "--tick", "20", "--exit"},
         {"[rec] no reader at the pipe @; nothing is recorded", "[rec] cannot record to @",
          "[control] the run fails: no reader at the pipe @; nothing was recorded"},
         {}},
        {"perftrace log",
         "frames.fifo",
         {"--exec", "perftrace log @", "--tick", "5", "--exit"},
         {"[control] the run fails: perftrace: no reader at the pipe '@'; no log kept"},
         {"[control] perftrace: log failed (no reader at the pipe '@')"}},
        {"--capture-projection",
         "proj.fifo",
         {"--capture-projection", "@", "--tick", "5", "--exit"},
         {"[projrec] no reader at the pipe @", "[control] --capture-projection: capture not armed",
          "[control] the run fails: no reader at the pipe @; no projection capture"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        const std::string pipe = box.Path(c.pipe);
        MakePipe(pipe);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless"};
        for (const std::string& a : c.args) args.push_back(Replace(a, "@", pipe));
        // A run that waits for a reader never ends by itself: the ceiling
        // ends it and counts as the failure.
        const Result r = box.Wait(box.Start(args), 240000);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        for (const std::string& line : c.errLines) EXPECT_TRUE(HasLine(r.err, Replace(line, "@", pipe))) << r.err;
        for (const std::string& line : c.outLines) EXPECT_TRUE(HasLine(r.out, Replace(line, "@", pipe))) << r.out;
        EXPECT_TRUE(IsPipe(pipe)) << "the pipe is left as it was";
    }
}

// A reader on the pipe: the recording goes down it whole, as into a file, and
// the run ends well.
TEST(PipesBlackBox, ARecordingGoesDownAPipeThatIsRead) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string pipe = box.Path("user/recordings/r1");
    MakePipe(pipe);
    // The test's end of the pipe, opened first so that the run finds a reader;
    // it never waits, so the test follows the run while it reads.
    const int rd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(rd, 0) << strerror(errno);
    const pid_t pid =
        box.Start(Args(box, {"--fixed-dt", "16", "--record", "r1", "--tick", "60", "--exit"}));
    ASSERT_GT(pid, 0);
    std::string got;
    auto drain = [&] {
        char buf[65536];
        for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    };
    // A ceiling against a hang, not a measure of speed.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (Sandbox::Running(pid) && std::chrono::steady_clock::now() < limit) {
        box.ErrSoFar();   // keeps the run's own output pipes from filling
        const size_t before = got.size();
        pollfd p = {rd, POLLIN, 0};
        poll(&p, 1, 10);
        drain();
        if (got.size() == before) usleep(2000);
    }
    const Result r = box.Wait(pid);
    drain();
    close(rd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.err, "[rec] recording to " + pipe)) << r.err;
    EXPECT_EQ(r.err.find("no reader"), std::string::npos) << r.err;
    ASSERT_EQ(got.rfind("ZARNREC 17\n", 0), 0u) << got.substr(0, 40);
    EXPECT_NE(got.find("\nsetup.snapshot=-\n"), std::string::npos);
    // The session ended in a running game: its end snapshot closes the stream.
    EXPECT_EQ(got.substr(got.size() - 4), "PANS");
    EXPECT_TRUE(IsPipe(pipe));
}
