// The holomap's console captures under --headless, as a script takes them:
// the globe's picture holds the settled globe alone, and the plan's command
// ends with the picture of the island it names.
#include "tests/blackbox.h"
#include "tests/picture.h"

using namespace blackbox;

namespace {

bool Lit(const unsigned char* c) { return c[0] > 8 || c[1] > 8 || c[2] > 8; }

// The message window at 640 x 480 begins at row 425.
constexpr int kMessageTop = 425;

}  // namespace

// The globe settles 8000 away, about 140 pixels across its radius at 640 x
// 480, centred at (320, 220); its arrows float just above it. Nothing else is
// drawn above the message window: farther than 260 pixels from the centre
// the picture is black (the opening zoom, far larger, leaves no trace).
TEST(HolomapBlackBox, TheGlobesPictureIsTheGlobeAloneOnBlack) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--exec",
                              "ui holomap holo.png", "--tick", "20", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ui holomap -> holo.png"), std::string::npos) << r.out;
    const Picture p = ReadPng(box.Path("holo.png"));
    ASSERT_EQ(p.w, 640);
    ASSERT_EQ(p.h, 480);
    size_t far = 0, near = 0;
    for (int y = 0; y < kMessageTop; y++)
        for (int x = 0; x < p.w; x++) {
            const int dx = x - 320, dy = y - 220;
            (dx * dx + dy * dy > 260 * 260 ? far : near) += Lit(p.At(x, y));
        }
    EXPECT_EQ(far, 0u) << "lit far from the globe's centre";
    EXPECT_GT(near, 30000u) << "the globe shows";
    EXPECT_TRUE(Lit(p.At(320, 220)));
    // Its edge: lit 120 pixels left and right of the centre, black at 180.
    EXPECT_TRUE(Lit(p.At(200, 220)) && Lit(p.At(440, 220)));
    EXPECT_FALSE(Lit(p.At(140, 220)) || Lit(p.At(500, 220)));
}

// "ui holoplan <island> <png>" runs the plan of that island and ends with
// its picture: the generated plans carry the island's number as a row of
// white blocks at their top left (one for island 0, three for island 2). An
// island that has no plan ends the command too, without a picture.
TEST(HolomapBlackBox, ThePlanCommandEndsWithItsIslandsPicture) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        int island;
        int blocks;   // -1: no picture
    } cases[] = {{0, 1}, {2, 3}, {12, -1}};
    for (const auto& c : cases) {
        const std::string name = "plan" + std::to_string(c.island) + ".png";
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--exec",
                                  "ui holoplan " + std::to_string(c.island) + " " + name, "--tick", "20", "--exit"});
        ASSERT_EQ(r.status, 0) << c.island << "\n" << r.err;
        EXPECT_NE(r.out.find("ui holoplan " + std::to_string(c.island) + " -> " + name), std::string::npos)
            << c.island << "\n" << r.out;
        const Picture p = ReadPng(box.Path(name));
        if (c.blocks < 0) {
            EXPECT_EQ(p.w, 0) << "no plan, no picture";
            continue;
        }
        ASSERT_EQ(p.w, 640) << c.island;
        ASSERT_EQ(p.h, 480) << c.island;
        // The island in the middle of the plan is not the sea around it.
        EXPECT_NE(memcmp(p.At(320, 240), p.At(320, 30), 3), 0) << c.island;
        // The blocks: runs of the block's colour along row 25 from x 20.
        const unsigned char* block = p.At(21, 25);
        int runs = 0;
        bool in = false;
        for (int x = 16; x < 200; x++) {
            const bool same = memcmp(p.At(x, 25), block, 3) == 0;
            if (same && !in) runs++;
            in = same;
        }
        EXPECT_EQ(runs, c.blocks) << c.island;
        EXPECT_GT(std::min({block[0], block[1], block[2]}), 150) << "white blocks, island " << c.island;
    }
}
