// Texture animation from marker bytes written as the page layout gives them:
// regions found and cleared, effects stepped on platform time, the menu
// plasma, and markers that would lead reads or writes out of the page.
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>
#include "app/boot.h"
#include "platform/timer.h"
#include "world/texanim.h"

namespace {

constexpr int P = 256;

struct TexAnim : testing::Test {
    std::vector<u8> page = std::vector<u8>(P * P, 0x77);   // exactly one page: ASan sees any overrun
    int savedActive = FixedDtActive;
    u32 savedNow = FixedDtNow;
    void SetUp() override {
        TexAnim_Reset();
        FixedDtActive = 1;
        FixedDtNow = 1000;
        LastAnimationTimer = 1000;
    }
    void TearDown() override {
        TexAnim_Reset();
        FixedDtActive = savedActive;
        FixedDtNow = savedNow;
    }
    u8& At(int x, int y) { return page[y * P + x]; }
    // A plasma marker at (x, y) for an n x n region with g points, speed s and the colours.
    void Plasma(int x, int y, int n, int g, int s, std::vector<u8> colours) {
        At(x, y) = 1;
        for (int i = 0; i < n - 2; i++) At(x + 1 + i, y + 1) = 0;
        At(x + n - 1, y + 1) = 9;
        At(x + 1, y + 2) = 0, At(x + 2, y + 2) = (u8)g, At(x + 3, y + 2) = (u8)s;
        colours.push_back(1);
        for (size_t i = 0; i < colours.size(); i++) At(x + 1 + (int)i, y + 3) = colours[i];
    }
    void Fire(int x, int y) {
        At(x, y) = 1;
        for (int i = 0; i < 30; i++) At(x + 1 + i, y + 1) = 0;
        At(x + 31, y + 1) = 9;
        At(x + 1, y + 2) = 1;
        for (int i = 0; i < 16; i++) At(x + 1 + i, y + 3) = (u8)(100 + i);
    }
    bool RegionIs(int x, int y, int n, const std::vector<u8>& allowed) {
        for (int r = 0; r < n; r++)
            for (int c = 0; c < n; c++)
                if (std::find(allowed.begin(), allowed.end(), At(x + c, y + r)) == allowed.end()) return false;
        return true;
    }
    // Every byte outside the n x n region at (x, y) is what it was.
    bool OutsideSame(const std::vector<u8>& was, int x, int y, int n) {
        for (int r = 0; r < P; r++)
            for (int c = 0; c < P; c++)
                if ((c < x || c >= x + n || r < y || r >= y + n) && page[r * P + c] != was[r * P + c]) return false;
        return true;
    }
};

TEST_F(TexAnim, PlasmaMarkerBecomesAnEffectThatDrawsOnlyItsRegion) {
    Plasma(16, 8, 16, 4, 1, {10, 11, 12});
    const std::vector<u8> written = page;
    ScanTextureAnimation(page.data());
    ASSERT_EQ(NbTexEffects, 1);
    EXPECT_EQ(TexEffectList[0].kind, TEXEFFECT_PLASMA);
    EXPECT_TRUE(RegionIs(16, 8, 16, {0})) << "the region is cleared";
    EXPECT_TRUE(OutsideSame(written, 16, 8, 16));

    FixedDtNow += 15;
    DoTextureAnimation();
    EXPECT_TRUE(RegionIs(16, 8, 16, {0})) << "15 ms is too early";
    FixedDtNow += 40;
    DoTextureAnimation();
    EXPECT_TRUE(RegionIs(16, 8, 16, {10, 11, 12}));
    EXPECT_TRUE(OutsideSame(written, 16, 8, 16));
    EXPECT_EQ(LastAnimationTimer, FixedDtNow);
}

TEST_F(TexAnim, FireFillsThirtyTwoSquareWithItsRamp) {
    Fire(64, 64);
    ScanTextureAnimation(page.data());
    ASSERT_EQ(NbTexEffects, 1);
    EXPECT_EQ(TexEffectList[0].kind, TEXEFFECT_FIRE);
    std::vector<u8> ramp = {0};
    for (int i = 0; i < 16; i++) ramp.push_back((u8)(100 + i));
    for (int step = 0; step < 40; step++) {
        FixedDtNow += 20;
        DoTextureAnimation();
    }
    EXPECT_TRUE(RegionIs(64, 64, 32, ramp));
    // Heat rises from the seed rows: after 40 steps some texel is hot.
    bool hot = false;
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++) hot |= At(64 + c, 64 + r) != 0;
    EXPECT_TRUE(hot);
}

// The fire step by step against its rule: 64 seed bytes (0 or 128) drawn
// from the seed below the 34 rows; each cell becomes the eighth of its eight
// neighbours (the rows wrap left to right), less one when that sum is a
// multiple of four; each texel shows the ramp at half its heat, the ramp's
// last colour for anything hotter. The ramp is 16 zeros, then the marker's
// 16 colours.
TEST_F(TexAnim, FireFollowsItsHeatRule) {
    Fire(64, 64);
    ScanTextureAnimation(page.data());
    ASSERT_EQ(NbTexEffects, 1);
    const u32 savedSeed = FireSeed;
    FireSeed = 0x1234567;
    u32 seed = FireSeed;
    u8 heat[36][32] = {}, next[34][32];
    u8 ramp[32] = {};
    for (int i = 0; i < 16; i++) ramp[16 + i] = (u8)(100 + i);
    bool hottest = false;
    for (int step = 0; step < 60; step++) {
        u8* seeds = &heat[34][0];
        for (u32 k = 64; k >= 1; k--) {
            const u32 rotated = std::rotl(seed, (int)((seed >> 8) & 31));
            *seeds++ = (u8)(((rotated & 0xFF) * k) & 0x80);
            seed += 0x4E65A3;
        }
        for (int y = 0; y < 34; y++)
            for (int x = 0; x < 32; x++) {
                u32 sum = 0;
                for (int dy = 0; dy <= 2; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        if (dy != 1 || dx != 0) sum += heat[y + dy][(x + dx) & 31];
                u32 v = sum / 8;
                if (sum % 4 == 0 && v) v--;
                next[y][x] = (u8)v;
            }
        memcpy(heat, next, sizeof next);
        FixedDtNow += 20;
        DoTextureAnimation();
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                hottest |= next[y][x] >> 1 > 31;
                ASSERT_EQ(At(64 + x, 64 + y), ramp[std::min(next[y][x] >> 1, 31)]) << "step " << step << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(hottest) << "no texel got past the ramp's end";
    FireSeed = savedSeed;
}

TEST_F(TexAnim, TwelveEffectsAtMostAndTheScanStopsAtTheThirteenth) {
    for (int k = 0; k < 13; k++) Plasma((k % 4) * 64, (k / 4) * 48, 16, 4, 1, {5, 6});
    ScanTextureAnimation(page.data());
    EXPECT_EQ(NbTexEffects, 12);
    EXPECT_EQ(At(0, 3 * 48), 1) << "the thirteenth marker is left as it was";
}

TEST_F(TexAnim, MarkersThatWouldLeaveThePageAreRefused) {
    // A zero run to the end of the row sizes 256 x 256 at column 1: past the page.
    At(1, 0) = 1;
    for (int x = 2; x < P; x++) At(x, 1) = 0;
    // Markers in the last three rows have no room for their parameters.
    At(10, 254) = 1;
    At(20, 253) = 1;
    // A colour list without its end byte runs to the row's end, no further.
    Plasma(128, 100, 16, 4, 1, {});
    for (int x = 129; x < P; x++) At(x, 103) = 7;
    ScanTextureAnimation(page.data());
    EXPECT_EQ(NbTexEffects, 1);
    FixedDtNow += 20;
    DoTextureAnimation();
    EXPECT_EQ(At(1, 0), 1);
}

TEST_F(TexAnim, RegionNotAPowerOfTwoStopsTheScan) {
    Plasma(0, 0, 12, 4, 1, {3, 4});
    Plasma(64, 64, 16, 4, 1, {3, 4});
    ScanTextureAnimation(page.data());
    EXPECT_EQ(NbTexEffects, 0);
}

TEST_F(TexAnim, LongPausesNeitherOverflowNorLeaveTheColours) {
    Plasma(0, 0, 32, 4, 255, {1 + 1, 3, 4, 5});   // fastest speed the marker allows
    ScanTextureAnimation(page.data());
    ASSERT_EQ(NbTexEffects, 1);
    FixedDtNow += 3600u * 1000u * 24u;   // a day
    DoTextureAnimation();
    EXPECT_TRUE(RegionIs(0, 0, 32, {2, 3, 4, 5}));
}

TEST_F(TexAnim, MenuPlasmaIsBuiltOnceThenReactivated) {
    std::vector<u8> sky(P * P + 512, 0);
    u8* saved = SkySeaTexture;
    SkySeaTexture = sky.data();
    InitPlasmaMenu();
    ASSERT_EQ(NbTexEffects, 1);
    EXPECT_EQ(PlasmaMenuIndex, 0);
    void* built = TexEffectList[0].data;
    NbTexEffects = PlasmaMenuIndex;   // the menus switch it off
    InitPlasmaMenu();
    EXPECT_EQ(NbTexEffects, 1);
    EXPECT_EQ(TexEffectList[0].data, built);
    FixedDtNow += 20;
    DoTextureAnimation();
    // The 64 x 64 region at row 192 shows the menu colours (192..202 and 0).
    for (int r = 192; r < 256; r++)
        for (int c = 0; c < 64; c++) {
            const u8 v = sky[r * P + c];
            ASSERT_TRUE(v == 0 || (v >= 192 && v <= 202)) << r << "," << c << " = " << int(v);
        }
    SkySeaTexture = saved;
}

}  // namespace
