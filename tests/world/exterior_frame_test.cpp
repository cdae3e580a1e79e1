// Whole exterior frames of the generated island (scene 2 in the rain, with its
// actors) from several views: a full redraw, then an incremental frame with
// the hero moved. Each frame is held by digests of the work screen, the kept
// background and the presented 32-bit picture, recorded before the frame's
// work was trimmed; any pixel that moves breaks them.
// ZARN_PRINT_EXTERIOR_DIGESTS=1 prints the table, ZARN_DUMP_FRAME=dir writes
// each full redraw as a PNG to look at.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include "tests/game_fixture.h"
#include "game/loop.h"
#include "data/settings_vars.h"
#include "platform/random.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "render/fill_depth.h"
#include "render/screenshot.h"
#include "tests/exterior_env.h"
#include "world/rain.h"
#include "world/terrain.h"
#include "world/world.h"

namespace {

u32 Fnv(const void* data, size_t n) {
    const u8* p = static_cast<const u8*>(data);
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

struct View {
    s32 x, y, z, alpha, beta, distance;
};
// The follow camera's own view first, then fixed views turned toward each
// quarter (the horizon cubes are drawn in another order for each), one low
// over the shore and one from high above.
constexpr View kViews[] = {
    {0, 0, 0, 0, 0, 0},
    {16384, 1500, 16384, 150, 0, 20000},
    {16384, 1500, 16384, 150, 1024 + 200, 20000},
    {12000, 1000, 20000, 300, 2048 + 300, 15000},
    {20000, 2000, 12000, 120, 3072 + 100, 25000},
    {30000, 200, 30000, 60, 512, 9000},
    {16384, 4000, 16384, 700, 1500, 30000},
};

struct Digests {
    u32 log, screen, argb, incremental;
};
constexpr Digests kGolden640[] = {
    {0xc35f389du, 0xa7af1b74u, 0x05925a07u, 0x18db386bu},
    {0x12682f99u, 0xb99992e7u, 0xedceecbbu, 0x42a56e76u},
    {0x351659c5u, 0x8555fb5fu, 0xab2303acu, 0x4a81ad4cu},
    {0xf229de42u, 0xfe4d984du, 0x1aaf028du, 0xe8ba1ff5u},
    {0x68651520u, 0x63a75ea6u, 0xa6952f57u, 0x29862b8cu},
    {0xc59d32aau, 0xb2aaaed7u, 0xe11675deu, 0xbb106be2u},
    {0x42487e40u, 0xab7b0106u, 0x1ea9a485u, 0x95bc0997u},
};
static_assert(std::size(kGolden640) == std::size(kViews));
// The big size is slow under the sanitizers: its first three views.
constexpr Digests kGolden1920[] = {
    {0x04b51951u, 0x3c3ea6c0u, 0xd361360bu, 0xc99d4a08u},
    {0xe853b8d9u, 0x353681f9u, 0xd202e6fbu, 0x501a3052u},
    {0x4787fcdeu, 0xabd515eeu, 0xb74c546cu, 0xf458f3aeu},
};

void RainyIslandFrames(u32 w, u32 h, const Digests* golden, size_t views) {
    TestScreen screen(w, h);
    GameWorld world;
    std::string err;
    ASSERT_TRUE(world.Start(w, h, &err)) << err;
    ASSERT_EQ(InitGame(1), 1);
    VueCamera = 0;   // view 0 is the near preset's, whatever a test before chose
    // The clock goes on from a sample of this test's own: a test run before
    // in the same process may have left its last sample elsewhere, and the
    // scene change seeds the rain from the clock.
    ManageTime();
    TimerRefHR = 0;
    // As in a fresh process: the hero is put on the scene's start point (a game
    // played before leaves the loop's "onto the ground"; the world's start
    // forgets its way in), the follow camera has no ground lift or zoom of its own yet, and landed
    // drops are placed again (a follow-camera frame keeps them for its own).
    FlagReajustPosJorvel = 0;
    FollowCamEyeLift = 0;
    FollowCamBaseDist = FollowCamEffectiveDist = 0;
    KeepImpactRain = 0;   // as every frame of the game loop starts
    ChangeCube();
    NewCube = 2;
    ChangeCube();
    ASSERT_EQ(NumCube, 2);
    FlagRain = 1;
    RainEnable = 1;
    Rnd_Seed(1);   // the drops from the stream a fresh process has here
    InitRain();
    const s32 followCamera = FollowCamera;
    const bool print = getenv("ZARN_PRINT_EXTERIOR_DIGESTS") != nullptr;
    const char* dump = getenv("ZARN_DUMP_FRAME");
    const size_t n = size_t(w) * h;
    T_OBJET& hero = ListObjet[0];
    if (print) printf("{\n");
    for (size_t v = 0; v < views; v++) {
        const View& k = kViews[v];
        if (v > 0) {
            FollowCamera = 0;
            VueOffsetX = k.x, VueOffsetY = k.y, VueOffsetZ = k.z;
            AlphaCam = k.alpha, BetaCam = k.beta, GammaCam = 0, VueDistance = k.distance;
        }
        TimerRefHR += 16;
        DeltaRain();
        PlatformFake_State().presents.clear();
        AffScene(1);
        ASSERT_FALSE(PlatformFake_State().presents.empty());
        const std::vector<u32>& argb = PlatformFake_State().presents.back().argb;
        ASSERT_EQ(argb.size(), n);
        Digests d{Fnv(Log, n), Fnv(Screen, n), Fnv(argb.data(), argb.size() * 4), 0};
        const std::string shot = dump ? std::string(dump) + "/exterior_" + std::to_string(w) + "_" + std::to_string(v) : "";
        if (dump) SavePNG((shot + ".png").c_str(), Log, w, h, PtrPal);
        hero.Obj.X += 300;
        hero.Obj.Z -= 200;
        TimerRefHR += 16;
        DeltaRain();
        AffScene(0);
        d.incremental = Fnv(Log, n);
        if (dump) SavePNG((shot + "_moved.png").c_str(), Log, w, h, PtrPal);   // after the hero's step
        if (print)
            printf("    {0x%08xu, 0x%08xu, 0x%08xu, 0x%08xu},\n", d.log, d.screen, d.argb, d.incremental);
        else {
            EXPECT_EQ(d.log, golden[v].log) << "view " << v;
            EXPECT_EQ(d.screen, golden[v].screen) << "view " << v;
            EXPECT_EQ(d.argb, golden[v].argb) << "view " << v;
            EXPECT_EQ(d.incremental, golden[v].incremental) << "view " << v;
        }
    }
    if (print) printf("};\n");
    FollowCamera = followCamera;
    FlagRain = 0;
    NbObjets = 0;
    NewCube = -1;
    Exterior_FreeCaches();
    world.Stop();
}

TEST(ExteriorFrame, RainyIslandFromSeveralViewsAtTwoSizes) {
    RainyIslandFrames(640, 480, kGolden640, std::size(kGolden640));
    RainyIslandFrames(1920, 1080, kGolden1920, std::size(kGolden1920));
}

// View k of a run over random views: the plateau first, then views from rng.
void RandomView(ExteriorEnv& env, std::mt19937& rng, int k) {
    if (k == 0) {
        env.View(16384, 1500, 16384, 150, 0, 20000);
        return;
    }
    env.View(s32(rng() % 40000) - 4000, s32(rng() % 3000), s32(rng() % 40000) - 4000, s32(40 + rng() % 900),
             s32(rng() % 4096), s32(2000 + rng() % 30000));
}

// Sea blocks hidden behind the land are left out only where drawing them
// would change nothing: the background from random views, drawn with every
// sea block and with the hidden ones left out, is the same to the pixel and
// to the depth cell, and the views do leave blocks out.
TEST(ExteriorFrame, LeavingOutHiddenSeaChangesNoPixel) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    std::vector<u8> log(n);
    std::vector<u16> depth(n);
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    std::mt19937 rng(2);
    const u32 skippedBefore = g_hiddenSeaSkipped;
    // The test reads the depth cells drawn so far, which a banded frame has not.
    const s32 banded = g_bandedBackground;
    g_bandedBackground = 0;
    for (int k = 0; k < 24; k++) {
        RandomView(env, rng, k);
        g_skipHiddenSea = 0;
        AffGrilleExt();
        memcpy(log.data(), Log, n);
        memcpy(depth.data(), zbuf, n * 2);
        g_skipHiddenSea = 1;
        AffGrilleExt();
        ASSERT_EQ(memcmp(Log, log.data(), n), 0) << "view " << k;
        ASSERT_EQ(memcmp(zbuf, depth.data(), n * 2), 0) << "view " << k;
    }
    g_bandedBackground = banded;
    EXPECT_GT(g_hiddenSeaSkipped - skippedBefore, 24u);
}

// The decors sorted for a frame belong to their cube: loading another cube or
// freeing the island forgets them, so that a shadow search before the next
// frame reads none of the old cube's (freed or reused) decors.
TEST(ExteriorFrame, ChangingCubeForgetsTheSortedDecors) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    ASSERT_GT(NbObjDecors, 0);
    env.View(16384, 1500, 16384, 600, 0, 30000);
    FirstLoop = 1;
    AffGrilleExt();
    ASSERT_GT(NbObjScreen, 0) << "the view sees no decor";
    InitGrilleExt(2);
    EXPECT_EQ(NbObjScreen, 0);
    AffGrilleExt();
    ASSERT_GT(NbObjScreen, 0);
    Exterior_FreeCaches();
    EXPECT_EQ(NbObjScreen, 0);
}

// The background drawn in bands of rows is the one drawn in one pass, to the
// pixel, the depth cell and the kept background screen, from random views.
TEST(ExteriorFrame, BandedBackgroundChangesNoPixel) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    std::vector<u8> log(n), background(n);
    std::vector<u16> depth(n);
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    std::mt19937 rng(7);
    const s32 banded = g_bandedBackground;
    for (int k = 0; k < 16; k++) {
        RandomView(env, rng, k);
        g_bandedBackground = 0;
        AffGrilleExt();
        memcpy(log.data(), Log, n);
        memcpy(background.data(), Screen, n);
        memcpy(depth.data(), zbuf, n * 2);
        memset(Log, 0xA5, n);
        memset(Screen, 0x5A, n);
        g_bandedBackground = 1;
        AffGrilleExt();
        ASSERT_FALSE(g_polyBanding);
        ASSERT_EQ(memcmp(Log, log.data(), n), 0) << "view " << k;
        ASSERT_EQ(memcmp(Screen, background.data(), n), 0) << "view " << k;
        ASSERT_EQ(memcmp(zbuf, depth.data(), n * 2), 0) << "view " << k;
    }
    g_bandedBackground = banded;
}

}  // namespace

