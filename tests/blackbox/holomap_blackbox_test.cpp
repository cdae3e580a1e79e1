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

// A script that opens the holomap and has no keys left for it lets it end, as
// the other screens do: the globe opened by its own action once the keys that
// turn it are spent, and the plan the action key zooms into. A capture still
// asked for is still taken: the plan hands back to the globe, which takes its
// picture and ends. The ceiling of each run is its test's failure, never a
// wait for success: before, these runs never ended.
TEST(HolomapBlackBox, AScriptedHolomapEndsWhenItsKeysAreSpent) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* what;
        std::vector<std::string> script;
        const char* picture;   // the capture asked for, or null
        bool plan;             // the action key zoomed into the plan
    } cases[] = {
        {"the globe, turned by keys", {"--exec-at", "20", "key left 5; input holomap 2", "--tick", "40"}, nullptr, false},
        // A key pressed later (one the holomap does not read) keeps it open
        // for the script until the zoom has reached the plan.
        {"the plan the action key zooms into",
         {"--exec-at", "20", "key space 2 12; key 4 1 80; input holomap 1", "--tick", "40"}, nullptr, true},
        {"the plan, a capture of the globe asked", {"--exec", "key space 2 12; ui holomap zoom.png", "--tick", "20"},
         "zoom.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--verbose"};
        args.insert(args.end(), c.script.begin(), c.script.end());
        args.insert(args.end(), {"--exit", "--dump-state", "end.json"});
        fs::remove(box.Path("end.json"));
        const Result r = box.Wait(box.Start(args), 240000);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_GE(Count(r.err, "modal: HoloMap"), 1u) << r.err;
        EXPECT_EQ(Count(r.err, "modal: HoloPlan -- plan of island ") > 0, c.plan) << r.err;
        EXPECT_NE(Slurp(box.Path("end.json")).find("\"tick\": "), std::string::npos) << "the run went on to its end";
        if (c.picture) {
            const Picture p = ReadPng(box.Path(c.picture));
            EXPECT_EQ(p.w, 640) << "the globe's picture was taken";
        }
    }
}
