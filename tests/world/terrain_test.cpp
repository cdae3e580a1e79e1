// Exterior background: the decor sort, the view set-up and the picture of the
// generated island.
//
// Run with ZARN_PRINT_ISLAND_DIGESTS=1 to print the picture digests after a
// deliberate change, and ZARN_ISLAND_PGM=DIR to write the pictures as PGM.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>
#include "platform/cpu_tier.h"
#include "tests/exterior_env.h"
#include "data/settings_vars.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/projcapture.h"
#include "render/sprite.h"
#include "world/terrain.h"

namespace {

std::vector<s32> SortedIndices(std::vector<s32> depths) {
    std::vector<T_DECOR_SORT> e;
    for (size_t i = 0; i < depths.size(); i++) e.push_back({depths[i], 0, nullptr, s32(i), 0});
    RetailQsort(e.data(), s32(e.size()));
    std::vector<s32> out;
    for (auto& x : e) out.push_back(x.Index);
    return out;
}

TEST(RetailQsort, SmallListsKeepTiesExceptAlongTheStrideThreeChain) {
    EXPECT_EQ(SortedIndices({5, 5, 5, 5, 5}), (std::vector<s32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(SortedIndices({1, 9, 4}), (std::vector<s32>{1, 2, 0}));
    // Entry 3 climbs the 0, 3 chain first, carrying entry 0 to its place.
    EXPECT_EQ(SortedIndices({5, 5, 5, 7}), (std::vector<s32>{3, 1, 2, 0}));
    EXPECT_EQ(SortedIndices({}), std::vector<s32>{});
}

TEST(RetailQsort, SixteenEqualKeysKeepThePivotSwap) {
    // The middle entry is swapped to the front as pivot; every other entry
    // is equal and stays where the partition leaves it.
    std::vector<s32> want(16);
    std::iota(want.begin(), want.end(), 0);
    std::swap(want[0], want[8]);
    EXPECT_EQ(SortedIndices(std::vector<s32>(16, 42)), want);
}

TEST(RetailQsort, LargeListsComeOutDeepestFirst) {
    for (int n : {16, 29, 30, 42, 43, 200}) {
        std::vector<s32> depths(static_cast<size_t>(n));
        u32 s = u32(n) * 2654435761u;
        for (s32& d : depths) d = s32((s = s * 1664525u + 1013904223u) >> 20) % 50;
        std::vector<s32> idx = SortedIndices(depths);
        std::vector<bool> seen(static_cast<size_t>(n));
        for (size_t i = 0; i < idx.size(); i++) {
            seen[size_t(idx[i])] = true;
            if (i) {
                EXPECT_GE(depths[size_t(idx[i - 1])], depths[size_t(idx[i])]) << n;
            }
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), n);
    }
}

TEST(FogLevel, SteppedBetweenFogStartAndFarPlane) {
    StartZFog = 12000, ClipZFar = 48000;
    EXPECT_EQ(FogLevel(12000), 0);
    EXPECT_EQ(FogLevel(12001), 0);
    EXPECT_EQ(FogLevel(30000), ((18000 * 15) / 36000) * 16);
    EXPECT_EQ(FogLevel(47999), 224);
    EXPECT_EQ(FogLevel(48000), 240);
}

u64 Fnv(const u8* p, size_t n) {
    u64 h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

struct Golden {
    u32 w, h;
    u64 digest;
};
// Recorded from the first drawing of the generated island; redrawn once the
// wagon line crossed the far plateau (the thin light strip behind the hill),
// again for the blue sea and water, the pale sky, the slab and the pool, and
// again for the sky plane of pale bands (its texture at the palette's top five),
// and again for the pool reaching three rows further south.
constexpr Golden kGolden[] = {{640, 480, 0x744e598d891ce4c7ull}, {1920, 1080, 0x8a077f9fe7918ff9ull}};

TEST(IslandPicture, GeneratedIslandAtTwoSizes) {
    const bool print = getenv("ZARN_PRINT_ISLAND_DIGESTS") != nullptr;
    for (const Golden& g : kGolden) {
        ExteriorEnv env(g.w, g.h);
        ASSERT_TRUE(env.ok);
        EXPECT_EQ(NearClip, g.h <= 480 ? 3000 : s32(1440000 / g.h));
        AffGrilleExt();
        const u8* px = env.screen.log.data();
        const size_t n = size_t(g.w) * g.h;
        // Background copied into Screen, every decor in front of the camera drawn.
        EXPECT_EQ(memcmp(Log, Screen, n), 0);
        // All four decors are in front of the far plane; 1 and 2 are in the picture.
        EXPECT_EQ(NbObjScreen, 4);
        EXPECT_TRUE(ListDecors[1].Flags & DECOR_ON_SCREEN);
        EXPECT_TRUE(ListDecors[2].Flags & DECOR_ON_SCREEN);
        // Sky (0xF4..0xFB before fog), ground and sea (0x64..0x6B) all show; the clear
        // colour is left only in the band between the far plane and the sky.
        size_t clear = 0, sea = 0, sky = 0;
        for (size_t i = 0; i < n; i++) {
            clear += px[i] == u8(FogCoul);
            u8 c = px[i] & 0xF0;
            sea += c == 0x60;
            sky += c == 0xF0;
        }
        EXPECT_LT(clear, n / 3) << g.w;
        EXPECT_GT(sea, n / 200) << g.w;
        EXPECT_GT(sky, n / 200) << g.w;
        u64 d = Fnv(px, n);
        if (print) printf("    {%u, %u, 0x%016llxull},\n", g.w, g.h, (unsigned long long)d);
        else EXPECT_EQ(d, g.digest) << g.w << "x" << g.h;
        if (const char* out = getenv("ZARN_ISLAND_PGM")) {
            std::string path = std::string(out) + "/island_" + std::to_string(g.w) + ".pgm";
            if (FILE* f = fopen(path.c_str(), "wb")) {
                fprintf(f, "P5\n%u %u\n255\n", g.w, g.h);
                fwrite(px, 1, n, f);
                fclose(f);
            }
        }
    }
}

TEST(IslandPicture, DecorsBehindTheFarPlaneAreNotListed) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    // Far out over the sea, looking at the island from beyond the far plane.
    env.View(16384, 1000, -60000, 200, 0, 2000);
    AffGrilleExt();
    EXPECT_EQ(NbObjScreen, 0);
    for (s32 i = 0; i < NbObjDecors; i++) EXPECT_FALSE(ListDecors[i].Flags & DECOR_ON_SCREEN);
}

TEST(IslandPicture, ScaleFactorOfASprite) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    CubeMode = 0;
    ScaleFactorSprite = 5;
    CalculeScaleFactorSprite(0, 0, 0, -1);
    EXPECT_EQ(ScaleFactorSprite, 0x10000);
    CubeMode = 1;
    CalculeScaleFactorSprite(VueOffsetX, VueOffsetY, VueOffsetZ, 0);
    s32 at70 = ScaleFactorSprite;
    CalculeScaleFactorSprite(VueOffsetX, VueOffsetY, VueOffsetZ, 140);
    EXPECT_GT(at70, 0);
    EXPECT_NEAR(ScaleFactorSprite, at70 / 2, 1);
}

}  // namespace

// The cell pass by the vertex flags alone, on one cell of the generated cube
// whose two triangles both have a layer, its vertices placed by hand: a cell
// is drawn only when its flags AND to exactly 0x10 (so not when all four share
// an outcode, nor when one is beyond the far plane). Cells the near plane cuts
// are drawn from the camera itself (NearPlaneCuts... below).
TEST(IslandCells, FlagsDecideBetweenCellAndNothing) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    s32 cell = -1;
    for (s32 i = 0; i < kCubeCells * kCubeCells && cell < 0; i++)
        if (MapPolyGround[8 * i] & 0xF0 && MapPolyGround[8 * i + 4] & 0xF0) cell = i;
    ASSERT_GE(cell, 0) << "no cell with two drawn triangles";
    const s32 cx = cell % kCubeCells, cz = cell / kCubeCells;
    const s32 v00 = cz * kCubeVerts + cx, v10 = v00 + 1, v01 = v00 + kCubeVerts, v11 = v01 + 1;
    const s16 at[4][2] = {{200, 200}, {300, 200}, {220, 300}, {320, 300}};
    const s32 verts[4] = {v00, v10, v01, v11};
    enum Want { kNothing, kCell };
    struct Case {
        const char* name;
        u8 flags[4];   // V00, V10, V01, V11
        Want want;
    } cases[] = {
        {"all inside", {0x10, 0x10, 0x10, 0x10}, kCell},
        {"one beyond an edge", {0x10, 0x12, 0x10, 0x10}, kCell},
        {"all left of the clip rectangle", {0x11, 0x11, 0x11, 0x11}, kNothing},
        {"one beyond the far plane", {0x10, 0x10, 0x00, 0x10}, kNothing},
        {"one not projected", {0x10, 0x00, 0x10, 0x10}, kNothing},
    };
    const size_t n = 640 * 480;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(SommetAffichable, 0, sizeof SommetAffichable);
        for (int k = 0; k < 4; k++) {
            SommetRot[verts[k]] = T_SOMMET_ROT{1000, at[k][0], at[k][1]};
            SommetAffichable[verts[k]] = c.flags[k];
        }
        Switch_Normal();
        std::memset(Log, 0xEE, n);
        CellPass();
        size_t middle = 0, changed = 0, outsideBox = 0;
        for (s32 y = 0; y < 480; y++)
            for (s32 x = 0; x < 640; x++) {
                if (Log[y * 640 + x] == 0xEE) continue;
                changed++;
                middle += y >= 220 && y < 280 && x >= 240 && x < 290;
                outsideBox += y < 200 || y > 300 || x < 200 || x > 320;
            }
        if (c.want == kCell) {
            EXPECT_GT(middle, 50u * 60u / 2);
            EXPECT_EQ(outsideBox, 0u);
        } else {
            EXPECT_EQ(changed, 0u);
        }
    }
}

// With MaxPolySea 0 no water triangle is kept for the animation; with room
// for them, the sea of the generated view is kept.
TEST(IslandCells, WaterIsKeptOnlyWhenThereIsRoomForIt) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const int savedMax = MaxPolySea;
    void* const savedSea = PtrPolySea;
    std::vector<T_ANI_POLY> sea(1666);
    PtrPolySea = sea.data();
    MaxPolySea = 1666;
    AffGrilleExt();
    EXPECT_GT(NbAniPoly, 0);
    MaxPolySea = 0;
    AffGrilleExt();
    EXPECT_EQ(NbAniPoly, 0);
    MaxPolySea = savedMax;
    PtrPolySea = savedSea;
    NbAniPoly = RefreshAniPoly = NbToRefresh = 0;
}

// The vertex pass eight at a time against one at a time, over cameras that
// put vertices everywhere: behind the near plane, just past it (quotients
// too large for the fast division), far off to the side, on ties of the
// half-to-even rounding (tiny depths), and with a near plane behind the
// camera so that some depths are refused by the projection.
TEST(VertexPass, EightAtATimeGivesWhatOneAtATimeGives) {
    struct Case {
        const char* name;
        s32 camSpread, heightSpread, nearClip, factor, matrixSpread, farMax;
    };
    const Case cases[] = {
        {"views", 40000, 3000, 100, 900, 0, 60000},
        {"close to the camera", 700, 200, 1, 1200, 0, 60000},
        {"near plane behind the camera", 600, 100, -5, 3, 0, 60000},
        {"large quotients", 2000, 30000, 1, 100000, 0, 60000},
        // Rotated x and y, and their offsets from the camera, beyond 32 bits
        // (the depth row stays small: the pass computes depths in 32 bits).
        {"arbitrary matrix entries", 1 << 30, 32767, 50, 300, INT32_MAX, INT32_MAX},
    };
    std::mt19937 rng(7);
    std::vector<s16> heights(kCubeVerts * kCubeVerts);
    const CameraPath* const savedPath = TerrPath;
    s16* const savedHeights = MapSommetY;
    const s32 savedNear = NearClip, savedFar = ClipZFar, savedFx = LFactorX, savedFy = LFactorY;
    for (const Case& c : cases) {
        for (int view = 0; view < 12; view++) {
            SCOPED_TRACE(std::string(c.name) + " view " + std::to_string(view));
            auto spread = [&](s32 s) { return s32(s64(rng() % (2 * u64(s) + 1)) - s); };
            for (auto& h : heights) h = s16(spread(c.heightSpread));
            MapSommetY = heights.data();
            TerrPath = &CameraPathInteger;
            if (c.matrixSpread)
                for (int k = 0; k < 9; k++) MatriceWorldI.I[k] = spread(k < 6 ? c.matrixSpread : 1 << 15);
            else InitMatrixStdI(spread(2048), s32(rng() % 4096), spread(256));
            CameraXrI = 16384 + spread(c.camSpread), CameraYrI = spread(c.camSpread / 4);
            CameraZrI = 16384 + spread(c.camSpread);
            NearClip = c.nearClip, ClipZFar = 1 + s32(rng() % u32(c.farMax));
            LFactorX = c.factor + s32(rng() % 64), LFactorY = c.factor * 5 / 6 + s32(rng() % 64);
            XCentre = 960 + spread(100), YCentre = 540 + spread(100);
            ClipXMin = 0, ClipXMax = 1919, ClipYMin = 0, ClipYMax = 1079;

            // One at a time, then eight at a time with each wide tier's form.
            static T_SOMMET_ROT rot[3][kCubeVerts * kCubeVerts];
            static u8 flags[3][kCubeVerts * kCubeVerts];
            s32 left[3][5];
            const CpuTier was = CpuTier_Current();
            const CpuTier tiers[3] = {was, CpuTier::Avx2, CpuTier::Avx512};
            for (int run = 0; run < 3; run++) {
                if (run && CpuTier_Supported() < tiers[run]) continue;
                CpuTier_Set(tiers[run]);
                std::memset(SommetRot, 0xA5, sizeof SommetRot);
                std::memset(SommetAffichable, 0x5A, sizeof SommetAffichable);
                g_wideVertexPass = run != 0;
                VertexPass();
                std::memcpy(rot[run], SommetRot, sizeof SommetRot);
                std::memcpy(flags[run], SommetAffichable, sizeof SommetAffichable);
                const s32 state[5] = {X0, Y0, Z0, Xp, Yp};
                std::memcpy(left[run], state, sizeof state);
                if (!run) continue;
                EXPECT_EQ(std::memcmp(flags[0], flags[run], sizeof flags[0]), 0) << CpuTier_Name(tiers[run]);
                EXPECT_EQ(std::memcmp(rot[0], rot[run], sizeof rot[0]), 0) << CpuTier_Name(tiers[run]);
                EXPECT_EQ(std::memcmp(left[0], left[run], sizeof left[0]), 0) << CpuTier_Name(tiers[run]);
            }
            CpuTier_Set(was);
            g_wideVertexPass = 1;
        }
    }
    TerrPath = savedPath, MapSommetY = savedHeights;
    NearClip = savedNear, ClipZFar = savedFar, LFactorX = savedFx, LFactorY = savedFy;
}

// Each pass over a cube takes the terrain's camera path from the seams
// setting then in force, not from the path the pass before left behind.
TEST(IslandPicture, CameraPathFollowsTheSeamsSettingOfEachPass) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const int saved = RetailFixes;
    for (int fixes : {1, 0}) {
        SCOPED_TRACE(fixes);
        RetailFixes = 1 - fixes;
        AffGrilleExt();  // ends on the path of that setting
        RetailFixes = fixes;
        AffichageTerrainZBuf();
        std::vector<T_SOMMET_ROT> first(SommetRot, SommetRot + kCubeVerts * kCubeVerts);
        AffichageTerrainZBuf();
        EXPECT_EQ(std::memcmp(first.data(), SommetRot, sizeof SommetRot), 0);
    }
    RetailFixes = saved;
}

namespace {

// The lower half of the picture: pixels left the clear colour, and pixels of
// colour 0 (nothing of the island is drawn in it).
struct LowerHalf {
    size_t clear = 0, black = 0;
};
LowerHalf CountLowerHalf(const u8* px, u32 w, u32 h) {
    LowerHalf c;
    for (size_t i = size_t(w) * (h / 2); i < size_t(w) * h; i++) {
        c.clear += px[i] == u8(FogCoul);
        c.black += px[i] == 0;
    }
    return c;
}

void WritePicture(const char* name, const u8* px, u32 w, u32 h) {
    const char* out = getenv("ZARN_ISLAND_PGM");
    if (!out) return;
    if (FILE* f = fopen((std::string(out) + "/" + name + ".pgm").c_str(), "wb")) {
        fprintf(f, "P5\n%u %u\n255\n", w, h);
        fwrite(px, 1, size_t(w) * h, f);
        fclose(f);
    }
}

}  // namespace

// Views whose near plane cuts the ground on the screen. The ground past the
// plane is drawn up to the cut, and under the cut hangs the ground's inside:
// every pixel of the lower half is ground or sea, none left the clear colour
// and none black. Without the sea and the horizon, a hole anywhere in the
// ground shows as the clear colour.
TEST(IslandPicture, NearPlaneCutsLeaveNoHoleBelowTheHorizon) {
    struct Case {
        const char* name;
        s32 x, y, z, alpha, beta, distance;
        bool sea;
    } const cases[] = {
        // The first picture after walking out of the hall: the look-at point
        // beside the landing, the eye behind it above the mesa, whose top the
        // near plane cuts in the lower right.
        {"landing", 15872, 768, 15872, 300, 556, 10500, true},
        {"landing without the sea", 15872, 768, 15872, 300, 556, 10500, false},
        // The eye over the hill's near face, below the plane of its far face,
        // looking past the peak: the near plane cuts only faces turned away,
        // and the whole lower right is the hill's inside.
        {"over the hill, past its peak", 24576, 768, 15872, 150, 1600, 7000, false},
        // Over the mesa's corner, looking along its side: the cut of the side
        // leaves the screen through the bottom row at a slant.
        {"over the mesa's corner", 15872, 768, 20480, 450, 1024, 7000, true},
        // Low over the plateau, the near plane cuts it across the screen.
        {"low over the plateau", 8192, 1493, 16384, 300, 1024, 2000, false},
    };
    const u64 kNearCutDigests[] = {0x64042c063836f5d4ull, 0x7d551aeea7b39901ull, 0xadd4c5991c6f624bull,
                                   0xa81fdc4b026ad133ull, 0xadacd6011bd84e0cull};
    static_assert(std::size(kNearCutDigests) == std::size(cases));
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const u8 savedHorizon = FlagDrawHorizon;
    const int savedFixes = RetailFixes;
    // On the float camera path and on the integer one (the seams fix).
    for (int fixes : {0, 1})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (fixes ? ", integer path" : ", float path"));
            RetailFixes = fixes;
            FlagDrawHorizon = c.sea;
            LoadCube(CurrentCubeX, CurrentCubeY);
            if (!c.sea) CubeBitField = 0;
            env.View(c.x, c.y, c.z, c.alpha, c.beta, c.distance);
            AffGrilleExt();
            const LowerHalf n = CountLowerHalf(env.screen.log.data(), 640, 480);
            EXPECT_EQ(n.clear, 0u);
            EXPECT_EQ(n.black, 0u);
            // The inside hangs down to the bottom row: in every column, below
            // a depth cell of 0 (the nearest) every cell is 0.
            const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
            size_t gaps = 0, inside = 0;
            for (s32 x = 0; x < 640; x++) {
                bool hanging = false;
                for (s32 y = 0; y < 480; y++) {
                    const bool zero = zbuf[y * 640 + x] == 0;
                    gaps += hanging && !zero;
                    hanging |= zero;
                    inside += zero;
                }
            }
            EXPECT_EQ(gaps, 0u);
            EXPECT_GT(inside, 0u);
            if (fixes) WritePicture(c.name, env.screen.log.data(), 640, 480);
            // The pictures as recorded when the cuts were first drawn (the
            // cut parts textured and lit as the rest of their ground).
            if (fixes) {
                const u64 d = Fnv(env.screen.log.data(), 640 * 480);
                if (getenv("ZARN_PRINT_ISLAND_DIGESTS")) printf("    0x%016llxull,\n", (unsigned long long)d);
                else EXPECT_EQ(d, kNearCutDigests[&c - cases]);
            }
        }
    RetailFixes = savedFixes;
    FlagDrawHorizon = savedHorizon;
    LoadCube(CurrentCubeX, CurrentCubeY);
}

// Flat ground cut by the near plane across the screen: the eye 1869 above
// the plateau, pitched by 300, puts the cut (depth NearClip + 1) on row 359.
// Above it the ground is drawn at its own depth, as near as the plane; below
// it, down to the bottom row, the ground's inside has depth 0.
TEST(IslandPicture, FlatGroundIsDrawnUpToTheNearPlaneAndHollowBelowIt) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    env.View(8192, 1493, 16384, 300, 1024, 2000);
    ASSERT_EQ(NearClip, 3000);
    const double a = 300 * 2 * M_PI / 4096, near = NearClip + 1;
    const double v = ((1493 + 2000 * std::sin(a) - 512) - near * std::sin(a)) / std::cos(a);
    const s32 cut = s32(std::floor(240 + 600 * v / near));
    ASSERT_EQ(cut, 359);
    AffGrilleExt();
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    const double rise = 1493 + 2000 * std::sin(a) - 512;
    for (s32 y : {cut - 120, cut - 40, cut - 3})
        for (s32 x : {20, 320, 620}) {
            // The plateau's depth along the row's ray, in depth-buffer units.
            const double depth = rise / (std::sin(a) + (y - 240) / 600.0 * std::cos(a));
            EXPECT_GE(depth, near) << y;
            EXPECT_NEAR(zbuf[y * 640 + x], depth * Fill_ZBuffer_Factor / 65536, depth / 50) << x << "," << y;
        }
    for (s32 y : {cut + 3, cut + 40, 479})
        for (s32 x : {0, 320, 639}) EXPECT_EQ(zbuf[y * 640 + x], 0) << x << "," << y;
    const LowerHalf n = CountLowerHalf(env.screen.log.data(), 640, 480);
    EXPECT_EQ(n.clear, 0u);
    EXPECT_EQ(n.black, 0u);
}

// The far plane brought just past the near one, so that the cells the near
// plane cuts reach beyond it: nothing past the far plane is drawn, so no
// depth cell wraps to a value nearer than the near plane's (the ground's
// inside, 0, aside).
TEST(IslandPicture, CutCellsReachingPastTheFarPlaneAreLeftOut) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const u8 savedHorizon = FlagDrawHorizon;
    const s32 savedFar = ClipZFar, savedFogFar = Fill_Z_Fog_Far;
    const u32 savedFactor = Fill_ZBuffer_Factor;
    FlagDrawHorizon = 0;
    CubeBitField = 0;
    env.View(8192, 1493, 16384, 300, 1024, 2000);
    ASSERT_EQ(NearClip, 3000);
    // Far planes between the cut cells' near and far rows of vertices: some
    // of their parts lie wholly before the plane and are drawn.
    size_t drawn = 0;
    for (s32 far : {3100, 3200, 3300, 3400, 3500}) {
        SCOPED_TRACE(far);
        ClipZFar = Fill_Z_Fog_Far = far;
        Fill_ZBuffer_Factor = u32(0x100000000ull / u32(ClipZFar));
        AffGrilleExt();
        const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
        const u32 nearest = u32((u64(NearClip + 1) * Fill_ZBuffer_Factor) >> 16) - 64;
        size_t wrapped = 0;
        for (size_t i = 0; i < 640 * 480; i++) {
            wrapped += zbuf[i] != 0 && zbuf[i] < nearest;
            drawn += zbuf[i] >= nearest && zbuf[i] != 0xFFFF;
        }
        EXPECT_EQ(wrapped, 0u);
    }
    EXPECT_GT(drawn, 0u);
    ClipZFar = savedFar, Fill_Z_Fog_Far = savedFogFar, Fill_ZBuffer_Factor = savedFactor;
    FlagDrawHorizon = savedHorizon;
    LoadCube(CurrentCubeX, CurrentCubeY);
}

namespace {

// A polygon the cell pass handed the rasteriser.
struct HandedPolygon {
    int type;
    std::vector<Struc_Point> pts;
};
std::vector<HandedPolygon> s_handed;
void HandPolygon(int count, Struc_Point* pts, u16) { s_handed.push_back({Fill_Type, {pts, pts + count}}); }

// The polygons the cell pass hands the rasteriser for the view and cube the
// last drawing left (its vertex pass), drawing nothing.
std::vector<HandedPolygon> CellPassPolygons() {
    PolyDispatchFn table[FILL_TYPE_COUNT];
    std::fill(std::begin(table), std::end(table), HandPolygon);
    const PolyDispatchFn* const saved = Fill_Saut_Normal;
    Fill_Saut_Normal = table;
    s_handed.clear();
    CellPass();
    Fill_Saut_Normal = saved;
    return s_handed;
}

// Twice the signed area on the screen: the ground is drawn where it is not
// positive (turned toward the camera).
s64 ScreenArea2(const std::vector<Struc_Point>& p) {
    s64 a = 0;
    for (size_t i = 0; i < p.size(); i++) {
        const Struc_Point& u = p[i];
        const Struc_Point& v = p[(i + 1) % p.size()];
        a += s64(u.X) * v.Y - s64(v.X) * u.Y;
    }
    return a;
}

bool IsInside(const HandedPolygon& h) {
    return std::all_of(h.pts.begin(), h.pts.end(), [](const Struc_Point& p) { return p.ZBuf == 0; });
}

}  // namespace

// Ground turned away from the camera is not drawn where the near plane cuts
// it, as it is not anywhere else: over the hill past its peak the near plane
// cuts faces turned away, and of them only the ground's inside under the cut
// is drawn. Every polygon the cell pass hands the rasteriser, on either
// camera path, is turned toward the camera.
TEST(IslandCells, CutGroundTurnedAwayFromTheCameraIsNotDrawn) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const u8 savedHorizon = FlagDrawHorizon;
    const int savedFixes = RetailFixes;
    FlagDrawHorizon = 0;
    for (int fixes : {0, 1}) {
        SCOPED_TRACE(fixes ? "integer path" : "float path");
        RetailFixes = fixes;
        LoadCube(CurrentCubeX, CurrentCubeY);
        CubeBitField = 0;
        env.View(24576, 768, 15872, 150, 1600, 7000);
        AffGrilleExt();
        const std::vector<HandedPolygon> handed = CellPassPolygons();
        size_t inside = 0, away = 0, cutParts = 0;
        for (const HandedPolygon& h : handed) {
            inside += IsInside(h);
            // Only a cut part carries its perspective weight.
            cutParts += !IsInside(h) &&
                        std::any_of(h.pts.begin(), h.pts.end(), [](const Struc_Point& p) { return p.W != 0; });
            away += ScreenArea2(h.pts) > 0;
        }
        EXPECT_EQ(away, 0u) << "of " << handed.size() << " polygons";
        EXPECT_GT(inside, 0u) << "the near plane cuts nothing in this view";
        EXPECT_GT(cutParts, 0u);
    }
    RetailFixes = savedFixes;
    FlagDrawHorizon = savedHorizon;
    LoadCube(CurrentCubeX, CurrentCubeY);
}

// A part of a cut cell with a vertex exactly on the far plane is left out, as
// whole cells with a vertex there are: the far plane is put at the depth of
// each vertex past the near plane of the cut cells in turn, and no polygon
// the cell pass hands the rasteriser reaches it (its depth cell would be the
// far plane's own, or wrap to the nearest).
TEST(IslandCells, ACutPartWithAVertexOnTheFarPlaneIsLeftOut) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const u8 savedHorizon = FlagDrawHorizon;
    const s32 savedFar = ClipZFar, savedFogFar = Fill_Z_Fog_Far;
    const u32 savedFactor = Fill_ZBuffer_Factor;
    FlagDrawHorizon = 0;
    CubeBitField = 0;
    env.View(8192, 1493, 16384, 300, 1024, 2000);
    ASSERT_EQ(NearClip, 3000);
    AffGrilleExt();
    // The depths of the vertices past the near plane of the cells it cuts.
    std::vector<s32> farDepths;
    for (s32 z = 0; z < kCubeCells; z++)
        for (s32 x = 0; x < kCubeCells; x++) {
            const s32 v00 = z * kCubeVerts + x;
            const s32 v[4] = {v00, v00 + 1, v00 + kCubeVerts, v00 + kCubeVerts + 1};
            u8 all = 0xFF, any = 0;
            for (s32 i : v) all &= SommetAffichable[i], any |= SommetAffichable[i];
            if (all != 0 || !(any & 0x20)) continue;
            for (s32 i : v)
                if (SommetAffichable[i] & 0x10) farDepths.push_back(SommetRot[i].Depth);
        }
    std::sort(farDepths.begin(), farDepths.end());
    farDepths.erase(std::unique(farDepths.begin(), farDepths.end()), farDepths.end());
    ASSERT_GE(farDepths.size(), 3u);
    size_t drawn = 0;
    for (s32 far : farDepths) {
        SCOPED_TRACE(far);
        ClipZFar = Fill_Z_Fog_Far = far;
        Fill_ZBuffer_Factor = u32(0x100000000ull / u32(ClipZFar));
        // The far plane's own depth cell is the farthest value, not a wrap.
        const u32 farCell = u32((u64(far) * Fill_ZBuffer_Factor) >> 16);
        EXPECT_EQ(farCell, 0xFFFFu);
        if (farCell != 0xFFFFu) continue;
        AffGrilleExt();
        const std::vector<HandedPolygon> handed = CellPassPolygons();
        size_t reaching = 0;
        for (const HandedPolygon& h : handed) {
            if (IsInside(h)) continue;
            drawn++;
            for (const Struc_Point& p : h.pts) reaching += p.ZBuf >= farCell;
        }
        EXPECT_EQ(reaching, 0u);
    }
    EXPECT_GT(drawn, 0u);
    ClipZFar = savedFar, Fill_Z_Fog_Far = savedFogFar, Fill_ZBuffer_Factor = savedFactor;
    FlagDrawHorizon = savedHorizon;
    LoadCube(CurrentCubeX, CurrentCubeY);
}

namespace {

// The event lines a drawing of the current view hands the projection capture.
std::vector<std::string> s_captureLines;
long s_captureSeq;
bool CaptureOn() { return true; }
long CaptureNextSeq() { return ++s_captureSeq; }
void CaptureLine(const char* format, va_list args) {
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    s_captureLines.push_back(line);
}
std::vector<std::string> CapturedLines() {
    const ProjCaptureHooks saved = g_projCaptureHooks;
    g_projCaptureHooks = {CaptureOn, CaptureNextSeq, CaptureLine};
    s_captureLines.clear();
    s_captureSeq = 0;
    AffGrilleExt();
    g_projCaptureHooks = saved;
    return s_captureLines;
}

}  // namespace

// A capture of a view the near plane cuts lists the ground's vertices as any
// view does, not the points of the cuts: on either camera path an event of
// the path's own kind for each vertex on the screen at least, and line for
// line what the same view lists with no ground triangle drawn (the vertex
// pass projects alike), so the cuts add nothing and take nothing away.
TEST(IslandPicture, NearPlaneCutsAddNothingToTheProjectionCapture) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const u8 savedHorizon = FlagDrawHorizon;
    const int savedFixes = RetailFixes;
    FlagDrawHorizon = 0;
    struct Path {
        int fixes;
        const char* kind;   // how its events begin
    } const paths[] = {{0, "PROJ seq="}, {1, "PROJI seq="}};
    struct View {
        s32 x, y, z, alpha, beta, distance;
    } const views[] = {{15872, 768, 15872, 300, 556, 10500}, {8192, 1493, 16384, 300, 1024, 2000}};
    for (const Path& path : paths)
        for (const View& v : views) {
            SCOPED_TRACE(testing::Message() << "view " << &v - views << ", " << path.kind);
            RetailFixes = path.fixes;
            LoadCube(CurrentCubeX, CurrentCubeY);
            CubeBitField = 0;
            env.View(v.x, v.y, v.z, v.alpha, v.beta, v.distance);
            const std::vector<std::string> withCuts = CapturedLines();
            size_t onScreen = 0, cut = 0;
            for (s32 i = 0; i < kCubeVerts * kCubeVerts; i++) {
                onScreen += SommetAffichable[i] == 0x10;
                cut += SommetAffichable[i] == 0x20;
            }
            ASSERT_GT(cut, 0u) << "the near plane cuts nothing in this view";
            EXPECT_GT(onScreen, 100u);
            const size_t ofKind = size_t(std::count_if(withCuts.begin(), withCuts.end(), [&](const std::string& l) {
                return l.rfind(path.kind, 0) == 0;
            }));
            EXPECT_GE(ofKind, onScreen);
            // The cube's records are the loaded cube's own: put back after.
            const std::vector<u8> ground(MapPolyGround, MapPolyGround + 8 * kCubeCells * kCubeCells);
            for (s32 i = 0; i < kCubeCells * kCubeCells; i++) MapPolyGround[8 * i] &= 0x0F, MapPolyGround[8 * i + 4] &= 0x0F;
            const std::vector<std::string> withoutCuts = CapturedLines();
            std::copy(ground.begin(), ground.end(), MapPolyGround);
            EXPECT_EQ(withCuts.size(), withoutCuts.size());
            const auto differ = std::mismatch(withCuts.begin(), withCuts.end(), withoutCuts.begin(), withoutCuts.end());
            if (differ.first != withCuts.end() || differ.second != withoutCuts.end())
                ADD_FAILURE() << "line " << differ.first - withCuts.begin() << ": with the cuts \""
                              << (differ.first != withCuts.end() ? *differ.first : "(none)") << "\", without \""
                              << (differ.second != withoutCuts.end() ? *differ.second : "(none)") << "\"";
        }
    RetailFixes = savedFixes;
    FlagDrawHorizon = savedHorizon;
    LoadCube(CurrentCubeX, CurrentCubeY);
}
