// Two runs on one user folder keep both their settings. Run A starts and
// reads the configuration, run B starts, changes its settings and ends, and
// only then does A change its own and end: the file holds both runs'
// changes, and a setting both changed holds the later one's value.
//
// The order is made by states, not by time: while A reads its settings the
// test holds the user folder's lock, so that nothing A writes can reach the
// file before B has run; A is stopped once it is ready and the lock is given
// up, B runs to its end, and A goes on.
#include "tests/blackbox.h"
#include <fcntl.h>
#include <sys/file.h>

using namespace blackbox;

namespace {
std::string Line(const std::string& cfg, const std::string& key) {
    const size_t at = cfg.find("\n" + key + ":");
    if (at == std::string::npos) return "(none)";
    return cfg.substr(at + 1, cfg.find('\r', at) - at - 1);
}
}  // namespace

TEST(SettingsSharedBlackBox, TwoRunsOnOneFolderKeepBothTheirSettings) {
    Sandbox a, b;
    a.MakeGameData("game");
    const std::vector<std::string> base = {"--game-dir", a.Path("game"), "--headless", "--fixed-dt", "16"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // A first run makes the folder and its configuration.
    ASSERT_EQ(a.Run(with({"--tick", "1", "--exit"})).status, 0);
    const std::string cfg = a.Path("user/zarn.cfg");
    ASSERT_FALSE(Slurp(cfg).empty());

    const int folder = open(a.UserDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    const pid_t runA = a.Start(with({"--exec", "fixedtimestep 20; snd_master 90", "--tick", "3", "--exit"}));
    ASSERT_GT(runA, 0);
    const bool ready = a.WaitForErr(runA, "======== Ready in ");
    kill(runA, SIGSTOP);
    flock(folder, LOCK_UN);
    close(folder);
    if (!ready) {
        kill(runA, SIGCONT);
        a.Wait(runA);
        FAIL() << "run A never became ready\n" << a.Log();
    }

    const Result rb = b.Run(with({"--exec", "vsync off; snd_master 50", "--tick", "2", "--exit"}),
                            {"ZARN_USER_DIR=" + a.UserDir()});
    EXPECT_EQ(rb.status, 0) << rb.err;
    const std::string afterB = Slurp(cfg);
    EXPECT_EQ(Line(afterB, "VSync"), "VSync: 0") << afterB;
    EXPECT_EQ(Line(afterB, "MasterVolume"), "MasterVolume: 50") << afterB;

    kill(runA, SIGCONT);
    const Result ra = a.Wait(runA);
    EXPECT_EQ(ra.status, 0) << ra.err;
    const std::string end = Slurp(cfg);
    EXPECT_EQ(Line(end, "VSync"), "VSync: 0") << end;                  // B's
    EXPECT_EQ(Line(end, "FixedTimestep"), "FixedTimestep: 20") << end; // A's
    EXPECT_EQ(Line(end, "MasterVolume"), "MasterVolume: 90") << end;   // both: A's, the later
    EXPECT_EQ(Count(end, "\nVSync:"), 1u) << end;
    // The file keeps its comments and order.
    EXPECT_EQ(end.rfind("; Z.A.R.N Configuration file\r\n", 0), 0u) << end;
}
