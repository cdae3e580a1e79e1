// The range "help resolution" gives is the one the command takes: its largest
// size is accepted, and one a step taller or wider is refused.
#include <cstdio>
#include "tests/blackbox.h"

using namespace blackbox;

TEST(ResolutionHelpBlackBox, TheRangeTheHelpGivesIsTheOneTheCommandTakes) {
    Sandbox box;
    box.MakeGameData("game");
    // Every call starts the program anew, so a size taken in one case cannot carry over into the
    // next through the running process.
    auto run = [&](const std::string& commands) {
        return box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec", commands, "--tick",
                        "2", "--exit"});
    };
    const Result help = run("help resolution");
    ASSERT_EQ(help.status, 0) << help.err;
    const size_t at = help.out.find("range ");
    ASSERT_NE(at, std::string::npos) << help.out;
    int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    // All four numbers must parse, because the cases below are built from them.
    ASSERT_EQ(sscanf(help.out.c_str() + at, "range %dx%d..%dx%d", &w0, &h0, &w1, &h1), 4) << help.out.substr(at, 40);
    EXPECT_EQ(w0, 320);
    EXPECT_EQ(h0, 200);
    // The width grows by 8 to stay a multiple of 8, leaving the range as the reason to refuse it;
    // a maximum of 1920x1080 gives 1928x1080 and 1920x1081.
    const struct {
        int w, h;
        bool taken;
    } cases[] = {{w0, h0, true}, {w1, h1, true}, {w1 + 8, h1, false}, {w1, h1 + 1, false}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(size);
        const Result r = run("resolution " + size);
        // A refused size still ends with status 0, so only the printed line tells the two outcomes
        // apart.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("resolution: bad target '" + size + "'") == std::string::npos, c.taken) << r.out;
    }
}
