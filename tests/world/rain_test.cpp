// Rain: where drops are placed, how they fall, the depth-tested streak line
// on hand-made depth values, and whole frames of rain over the generated
// island at every render size.
#include <gtest/gtest.h>
#include <vector>
#include "data/settings_vars.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/poly.h"
#include "render/sprite.h"
#include "tests/draw2d_screen.h"
#include "tests/exterior_env.h"
#include "world/world.h"

namespace {

// Drops are placed in a 30000-wide square around the target, higher than it
// by up to 10000 and spread more the higher they are; without a target
// height every drop starts at -10000, which the next drawing puts back.
TEST(Rain, PlacementAroundTheTarget) {
    TestScreen screen(320, 200);
    VueOffsetX = 20000, VueOffsetY = 1500, VueOffsetZ = -4000;
    InitRain();
    EXPECT_EQ(RainLastTimer, 0u);
    for (const T_RAIN& d : TabRain) {
        ASSERT_EQ(d.State, 0);
        const s32 r = d.B - VueOffsetY, spread = (r >> 1) + 15000;
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 11500);
        ASSERT_GE(d.A, VueOffsetX - spread);
        ASSERT_LT(d.A, VueOffsetX - spread + 30000);
        ASSERT_GE(d.C, VueOffsetZ - spread);
        ASSERT_LT(d.C, VueOffsetZ - spread + 30000);
    }
    VueOffsetY = -10000;
    InitRain();
    for (const T_RAIN& d : TabRain) {
        ASSERT_EQ(d.B, -10000);
        ASSERT_GE(d.A, VueOffsetX - 15000);
        ASSERT_LT(d.A, VueOffsetX + 15000);
    }
    // A target below the lowest height leaves no room: drops start on it.
    VueOffsetY = -20000;
    PlaceRainDrop(&TabRain[0]);
    EXPECT_EQ(TabRain[0].B, -20000);
    VueOffsetX = VueOffsetY = VueOffsetZ = 0;
}

// Falling drops slant down by 10 units a millisecond and 5 along X and Z;
// the first step after placing only takes the time; splashes stay.
TEST(Rain, DropsFallWithGameTime) {
    InitRain();
    TabRain[5].State = 1234;   // a splash
    const std::vector<T_RAIN> start(TabRain, TabRain + kMaxRain);
    TimerRefHR = 90000;
    DeltaRain();
    EXPECT_EQ(RainLastTimer, 90000u);
    EXPECT_EQ(memcmp(TabRain, start.data(), sizeof TabRain), 0);
    for (u32 dt : {16u, 37u}) {
        const std::vector<T_RAIN> before(TabRain, TabRain + kMaxRain);
        TimerRefHR += dt;
        DeltaRain();
        for (int i = 0; i < kMaxRain; ++i) {
            const s32 k = i == 5 ? 0 : s32(dt);
            ASSERT_EQ(TabRain[i].A, before[i].A + 5 * k) << i;
            ASSERT_EQ(TabRain[i].C, before[i].C + 5 * k) << i;
            ASSERT_EQ(TabRain[i].B, before[i].B - 10 * k) << i;
        }
    }
}

// The streak line against hand-made depth values: drawn where the stored
// depth is at least the line's depth minus 100, touching within 200 of that,
// clipped with the depth following the cut, the depth buffer left alone.
TEST(Rain, LineRainAgainstTheDepthBuffer) {
    TestScreen screen(64, 32);
    std::vector<u16> depth(64 * 32 + 256);
    u8* savedZ = PtrZBuffer;
    PtrZBuffer = reinterpret_cast<u8*>(depth.data());
    const u8 savedFog = Fill_Flag_Fog;
    Fill_Flag_Fog = 0;
    const struct {
        u16 stored;
        s32 x0, y0, x1, y1;
        s32 result, pixels;
    } cases[] = {
        {65535, 2, 3, 20, 10, 1, 19},   // far background: drawn, not touching
        {1000, 2, 3, 20, 10, 3, 19},    // on the surface
        {1099, 5, 5, 5, 25, 3, 21},     // just in front of it
        {1100, 5, 5, 5, 25, 1, 21},
        {899, 2, 3, 20, 10, 0, 0},      // behind the surface: hidden
        {900, 2, 3, 20, 10, 3, 19},
        {65535, -50, -50, -10, -5, 0, 0},   // wholly off screen
        {65535, -10, 10, 10, 10, 1, 11},    // cut at the left edge
        {65535, 60, 30, 70, 34, 1, 3},      // cut at the bottom, then the right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1);
        std::fill(depth.begin(), depth.end(), c.stored);
        std::fill(screen.log.begin(), screen.log.end(), 0);
        UnsetClip();
        EXPECT_EQ(LineRain(c.x0, c.y0, 1000, c.x1, c.y1, 1000, 55), c.result);
        s32 drawn = 0;
        for (u32 i = 0; i < 64 * 32; ++i) drawn += screen.log[i] == 55;
        EXPECT_EQ(drawn, c.pixels);
        for (u16 z : depth) ASSERT_EQ(z, c.stored);
        if (c.x1 < 0) EXPECT_EQ(ScreenXMin, 32000);
        else EXPECT_TRUE(ScreenXMin >= 0 && ScreenXMax <= 63 && ScreenYMin >= 0 && ScreenYMax <= 31);
    }
    // The depth runs along the line: a far end behind the surface is hidden.
    std::fill(depth.begin(), depth.end(), 2000);
    std::fill(screen.log.begin(), screen.log.end(), 0);
    EXPECT_EQ(LineRain(0, 0, 1000, 40, 0, 5000, 55), 3);
    EXPECT_EQ(screen.log[0], 55);
    EXPECT_EQ(screen.log[40], 0);
    PtrZBuffer = savedZ;
    Fill_Flag_Fog = savedFog;
}

struct RainSizes : testing::TestWithParam<std::pair<u32, u32>> {};

// Frames of rain over the island at each render size: drops are drawn in the
// picture, every rectangle queued lies on the screen, drops that reach the
// ground splash and come back; nothing is written outside the screen
// (AddressSanitizer watches).
TEST_P(RainSizes, DropsStayOnScreen) {
    const auto [w, h] = GetParam();
    ExteriorEnv env(w, h);
    ASSERT_TRUE(env.ok);
    AffGrilleExt();
    InitRain();
    TimerRefHR = 1000;
    DeltaRain();
    s32 drawnFrames = 0, splashes = 0, fogged = 0;
    for (int frame = 0; frame < 150; ++frame) {
        TimerRefHR += 40;
        DeltaRain();
        BoxReset();
        memcpy(Log, Screen, size_t(w) * h);
        AffRain();
        for (const T_RAIN& d : TabRain) {
            if (d.State == 0) continue;
            // A splash keeps the colour its drop had where it landed: 58
            // before the fog, down to 51 at the far end of the fog range.
            ++splashes;
            const s32 colour = s32(u32(d.A) >> 16), range = ClipZFar - StartZFog;
            const s32 want = d.C <= 0 ? 58 : d.C >= range ? 51 : 58 - s32(s64(7) * d.C / range);
            ASSERT_EQ(colour, want) << "depth " << d.C << " of " << range;
            fogged += d.C > 0 && d.C < range && want < 58;
        }
        bool drawn = memcmp(Log, Screen, size_t(w) * h) != 0;
        drawnFrames += drawn;
        for (T_BOX* b = pBoxMovingList; b; b = b->Next) {
            ASSERT_GE(b->Left, 0);
            ASSERT_GE(b->Top, 0);
            ASSERT_LE(b->Right, s32(w));
            ASSERT_LE(b->Bottom, s32(h));
        }
        if (drawn) {
            ASSERT_NE(pBoxMovingList, nullptr);
        }
    }
    EXPECT_GT(drawnFrames, 100);
    EXPECT_GT(splashes, 0);
    EXPECT_GT(fogged, 0) << "no splash landed inside the fog range";
    BoxReset();
}

INSTANTIATE_TEST_SUITE_P(Sizes, RainSizes,
                         testing::Values(std::make_pair(320u, 200u), std::make_pair(640u, 480u),
                                         std::make_pair(1280u, 720u), std::make_pair(1920u, 1080u)),
                         [](const testing::TestParamInfo<std::pair<u32, u32>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
