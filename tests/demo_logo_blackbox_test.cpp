// A scripted run with --demo runs the game as a demo: the frame carries the
// demo logo in its top right corner; the same run without it does not. The
// pictures are the 8-bit PCX captures of the last frame, read back here.
#include "blackbox.h"
#include "tools/fixture/sprites.h"

using namespace blackbox;

namespace {

// The palette index at (x, y) of a one-plane 8-bit PCX with run-length rows;
// -1 when the file is not one.
int PcxPixel(const std::string& pcx, int x, int y) {
    if (pcx.size() < 128 + 769 || pcx[0] != 0x0A || pcx[2] != 1 || pcx[3] != 8 || pcx[65] != 1) return -1;
    auto u16at = [&](size_t o) { return int(u8(pcx[o])) | int(u8(pcx[o + 1])) << 8; };
    const int width = u16at(8) - u16at(4) + 1, height = u16at(10) - u16at(6) + 1, pitch = u16at(66);
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    const size_t want = size_t(y) * pitch + x;
    size_t at = 128, done = 0;
    while (at < pcx.size() - 769) {
        const u8 b = u8(pcx[at++]);
        size_t count = 1;
        u8 value = b;
        if ((b & 0xC0) == 0xC0) count = b & 0x3F, value = u8(pcx[at++]);
        if (want < done + count) return value;
        done += count;
    }
    return -1;
}

TEST(DemoBlackBox, LogoWhileADemoRuns) {
    Sandbox box;
    box.MakeGameData("game");
    const int x = 640 - 104;   // the logo's left edge in the 640-wide frame
    for (const bool demo : {false, true}) {
        SCOPED_TRACE(demo);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20",
                                         "--tick", "6", "--screenshot", "shot.pcx", "--exit"};
        if (demo) args.push_back("--demo");
        Result r = box.Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string pcx = Slurp(box.Path("shot.pcx"));
        const int fill = PcxPixel(pcx, x + 10, 15), border = PcxPixel(pcx, x, 15);
        ASSERT_GE(fill, 0);
        EXPECT_EQ(fill == 100 + fixture::kSpriteDemoLogo, demo) << fill;
        EXPECT_EQ(border == 15 && PcxPixel(pcx, x + fixture::kLogoW - 1, 15) == 15, demo) << border;
    }
}

}  // namespace
