// What the scene frame draws besides actors and extras: darts lying in the
// scene, particle flows, an extra held at a body point, the demo logo and the
// blinking hero.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "tests/game_fixture.h"
#include "tools/fixture/ui_sprites.h"
#include "data/config_io.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "game/savefile.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/clip.h"
#include "render/services.h"
#include "render/sprite.h"
#include "render/math3d.h"
#include "world/frame.h"
#include "world/island.h"
#include "world/rain.h"
#include "world/world.h"

namespace {

struct Rect {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    bool Empty() const { return r < 0; }
    void Grow(int x, int y) { l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y); }
};

std::vector<u8> LogCopy() { return std::vector<u8>(Log, Log + TabOffLine[ModeDesiredY - 1] + ModeDesiredX); }

Rect Changed(const std::vector<u8>& before) {
    Rect c;
    for (u32 y = 0; y < ModeDesiredY; ++y)
        for (u32 x = 0; x < ModeDesiredX; ++x)
            if (Log[TabOffLine[y] + x] != before[TabOffLine[y] + x]) c.Grow(int(x), int(y));
    return c;
}

// Scene 0 of a new game, its actors taken away unless a test keeps the hero.
struct FrameContent : GeneratedGame {
    s32 at[3] = {};   // where the hero stood: open floor in view
    void SetUp() override {
        GeneratedGame::SetUp();
        HQR_ObjFix = MakeCache("objfix.hqr", ObjFixMem, ObjFixMem / 1000, ObjectBodyFromLE);   // the dart's body
        InitDarts();
        HQRPtrSprite = MakeCache("sprites.hqr", SpriteMem, SpriteMem / 1000, Sprite_BankFixup);   // the logos
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        FlagChgCube = FlagFade = FlagPal = 0;
        at[0] = ListObjet[0].Obj.X, at[1] = ListObjet[0].Obj.Y, at[2] = ListObjet[0].Obj.Z;
    }
    void TearDown() override {
        for (int i = 0; i < kNbDarts; ++i) std::memset(g_saveKept.ListDart[i], 0, sizeof g_saveKept.ListDart[i]);
        std::memset(g_saveKept.Flow, 0, sizeof g_saveKept.Flow);
        std::memset(g_saveKept.Particles, 0, sizeof g_saveKept.Particles);
        ClearExtras();
        DemoSlide = 0;
        PersoFlashTimer = 0;
        NewCube = -1;
        NbObjets = 0;
        HQR_Free_Ressource(HQR_ObjFix);
        HQR_ObjFix = nullptr;
        HQR_Free_Ressource(HQRPtrSprite);
        HQRPtrSprite = nullptr;
        GeneratedGame::TearDown();
    }
    // The picture with nothing of the test in it, after a full redraw.
    std::vector<u8> Plain() {
        AffScene(1);
        AffScene(0);
        return LogCopy();
    }
    static Rect Projected(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
        Rect r;
        for (int c = 0; c < 8; ++c) {
            LongProjectPoint((c & 1) ? x1 : x0, (c & 2) ? y1 : y0, (c & 4) ? z1 : z0);
            r.Grow(Xp, Yp);
        }
        return r;
    }
};

// A dart of this scene is drawn inside the projection of its box; one picked
// up (flag bit 0) or lying in another scene is not.
TEST_F(FrameContent, DartLyingInTheScene) {
    NbObjets = 0;
    const std::vector<u8> plain = Plain();
    const struct {
        s32 cube, flags;
        bool drawn;
    } cases[] = {{-2, 0, true}, {-2, 1, false}, {-3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cube * 10 + c.flags);
        T_DART d = GetDart(0);
        d.X = at[0], d.Y = at[1] + 300, d.Z = at[2], d.Alpha = 0, d.Beta = 256;   // in the air, in view
        d.NumCube = c.cube == -2 ? NumCube : NumCube + 1;
        d.Flags = c.flags;
        PutDart(0, d);
        AffScene(0);
        const Rect drawn = Changed(plain);
        ASSERT_EQ(!drawn.Empty(), c.drawn);
        if (c.drawn) {
            const T_DART k = GetDart(0);
            ASSERT_LT(k.XMin, k.XMax);
            // The body's box, widened a little for rounding and the turn.
            const s32 m = std::max({k.XMax - k.XMin, k.ZMax - k.ZMin});
            const Rect box = Projected(d.X - m, d.Y + k.YMin, d.Z - m, d.X + m, d.Y + k.YMax, d.Z + m);
            EXPECT_GE(drawn.l, box.l - 1);
            EXPECT_LE(drawn.r, box.r + 1);
            EXPECT_GE(drawn.t, box.t - 1);
            EXPECT_LE(drawn.b, box.b + 1);
        }
        PutDart(0, T_DART{});
        AffScene(0);   // the dart's pixels are cleaned again
        EXPECT_TRUE(Changed(plain).Empty());
    }
}

// The moving dots of a flow are drawn as 2 x 2 blocks in their colours at
// their projections; waiting and dead dots are not.
TEST_F(FrameContent, ParticleFlowDots) {
    NbObjets = 0;
    const std::vector<u8> plain = Plain();
    S_PART_FLOW f{};
    f.NbDots = 3;
    f.OrgX = at[0], f.OrgY = at[1], f.OrgZ = at[2];
    f.XMin = f.ZMin = -600, f.XMax = f.ZMax = 600, f.YMin = 0, f.YMax = 1200;
    std::memcpy(g_saveKept.Flow[4], &f, sizeof f);
    const struct {
        s32 dx, dy, dz, colour, state;
    } dots[] = {{0, 300, 0, 201, 1}, {300, 600, -200, 202, 1}, {-300, 400, 200, 203, 2}};
    for (int i = 0; i < 3; ++i) {
        S_FLOW_DOT d{};
        d.X = at[0] + dots[i].dx, d.Y = at[1] + dots[i].dy, d.Z = at[2] + dots[i].dz;
        d.Color = dots[i].colour, d.State = dots[i].state;
        std::memcpy(g_saveKept.Particles[4][i], &d, sizeof d);
    }
    AffScene(0);
    for (const auto& d : dots) {
        SCOPED_TRACE(d.colour);
        LongProjectPoint(at[0] + d.dx, at[1] + d.dy, at[2] + d.dz);
        size_t count = 0;
        for (u32 i = 0; i < ModeDesiredX * ModeDesiredY; ++i) count += Log[i] == d.colour && plain[i] != d.colour;
        if (d.state == 1) {
            EXPECT_EQ(count, 4u);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(Log[TabOffLine[Yp + k / 2] + Xp + k % 2], d.colour) << k;
        } else {
            EXPECT_EQ(count, 0u);
        }
    }
    std::memset(g_saveKept.Flow[4], 0, sizeof g_saveKept.Flow[4]);
    AffScene(0);
    EXPECT_TRUE(Changed(plain).Empty());
}

// An extra held at a body point of the hero takes that point's place after the
// hero is drawn, and moves with him; the request is used up. A number of an
// extra or a point that does not exist leaves the extra alone.
TEST_F(FrameContent, HeldExtraFollowsItsBodyPoint) {
    NbObjets = 1;
    T_OBJET& hero = ListObjet[0];
    const struct {
        s32 extra, point;
        bool placed;
    } cases[] = {{3, 0, true}, {3, 5, true}, {50, 0, false}, {3, 100000, false}, {3, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra * 1000 + c.point);
        ClearExtras();
        T_EXTRA& e = ListExtra[3];
        s32 seen[2][3] = {};
        for (int move = 0; move < 2; ++move) {
            hero.Obj.X = at[0] + 256 * move;
            e.X = c.point, e.Y = e.Z = -7;
            hero.WorkFlags |= WF_HOLDS_EXTRA;
            hero.Anim3DS = c.extra;
            AffScene(0);
            EXPECT_FALSE(hero.WorkFlags & WF_HOLDS_EXTRA);
            seen[move][0] = e.X, seen[move][1] = e.Y, seen[move][2] = e.Z;
        }
        hero.Obj.X = at[0];
        if (!c.placed) {
            EXPECT_EQ(seen[1][0], c.point);
            EXPECT_EQ(seen[1][1], -7);
            continue;
        }
        // Near the hero (within his volume, loosely), and 256 further with him.
        EXPECT_LE(std::abs(seen[0][0] - at[0]), 1024);
        EXPECT_LE(std::abs(seen[0][2] - at[2]), 1024);
        EXPECT_GE(seen[0][1], at[1] - 512);
        EXPECT_LE(seen[0][1], at[1] + 2048);
        EXPECT_EQ(seen[1][0] - seen[0][0], 256);
        EXPECT_EQ(seen[1][1], seen[0][1]);
        EXPECT_EQ(seen[1][2], seen[0][2]);
        EXPECT_EQ(e.OrgX, e.X);
        EXPECT_EQ(e.OrgY, e.Y);
        EXPECT_EQ(e.OrgZ, e.Z);
    }
    // Two points of one pose are two places.
    ClearExtras();
    s32 p[2][3];
    for (int k = 0; k < 2; ++k) {
        ListExtra[3].X = k * 5;
        hero.WorkFlags |= WF_HOLDS_EXTRA;
        hero.Anim3DS = 3;
        AffScene(0);
        p[k][0] = ListExtra[3].X, p[k][1] = ListExtra[3].Y, p[k][2] = ListExtra[3].Z;
    }
    EXPECT_NE(std::vector<s32>(p[0], p[0] + 3), std::vector<s32>(p[1], p[1] + 3));
}

// The demo logo: sprite 11 at (width - 104, 11) indoors, 12 outdoors unless
// the chapter is past 1 without rain; editions 1, 2, 4 and 5 use 16 and 17
// at (width - 111, 11). Each logo's fill is its number plus 100.
TEST_F(FrameContent, DemoLogoWhileADemoRuns) {
    const int keptVersion = DistribVersion, keptRain = FlagRain;
    const s16 keptChapter = ListVarGame[253];
    const struct {
        s32 cube, version, chapter, rain, x, sprite;
    } cases[] = {
        {0, 0, 0, 0, 104, 11}, {0, 1, 0, 0, 111, 16}, {2, 0, 0, 0, 104, 12}, {2, 0, 2, 0, 104, 11},
        {2, 0, 2, 1, 104, 12}, {2, 5, 0, 0, 111, 17}, {2, 3, 0, 0, 104, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cube << c.version << c.chapter << c.rain);
        if (NumCube != c.cube) {
            NewCube = c.cube;
            FlagChgCube = 0;
            ChangeCube();
            ASSERT_EQ(NumCube, c.cube);
            NewCube = -1;
            FlagFade = FlagPal = 0;
        }
        NbObjets = 0;
        DistribVersion = c.version, ListVarGame[253] = s16(c.chapter), FlagRain = c.rain;
        DemoSlide = 0;
        AffScene(3);
        const std::vector<u8> plain = LogCopy();
        DemoSlide = 1;
        AffScene(3);
        // Rain may move between the two frames: look at the logo's own pixels.
        const int x = int(ModeDesiredX) - c.x;
        EXPECT_NE(plain[TabOffLine[15] + x + 10], 100 + c.sprite);
        EXPECT_EQ(Log[TabOffLine[15] + x + 10], 100 + c.sprite);
        for (const auto& border : {std::pair{x, 15}, std::pair{x + fixture::kLogoW - 1, 15}, std::pair{x + 10, 11},
                                   std::pair{x + 10, 11 + fixture::kLogoH - 1}})
            EXPECT_EQ(Log[TabOffLine[border.second] + border.first], 15) << border.first << "," << border.second;
    }
    DistribVersion = keptVersion, FlagRain = keptRain, ListVarGame[253] = keptChapter;
    Exterior_FreeCaches();
}

// The logo is drawn over the whole screen even inside a narrower clip window.
TEST_F(FrameContent, DemoLogoIgnoresTheClipWindow) {
    NbObjets = 0;
    DemoSlide = 1;
    SetClipWindow(0, 40, int(ModeDesiredX) - 1, int(ModeDesiredY) - 41);
    AffScene(3);
    EXPECT_EQ(Log[TabOffLine[15] + ModeDesiredX - 104 + 10], 111);
    EXPECT_EQ(ClipWindowYMin, 40);
    SetClipWindow(0, 0, int(ModeDesiredX) - 1, int(ModeDesiredY) - 1);
}

// The blinking hero is left out of every frame whose clock low byte is 0..84,
// shadow and all, and drawn in the others.
TEST_F(FrameContent, HeroBlinks) {
    NbObjets = 1;
    const u32 base = (TimerRefHR | 255) + 1;
    const std::vector<u8> none = [&] {
        NbObjets = 0;
        auto p = Plain();
        NbObjets = 1;
        return p;
    }();
    PersoFlashTimer = base;
    const struct {
        u32 low;
        bool shown;
    } cases[] = {{0, false}, {84, false}, {85, true}, {255, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        TimerRefHR = base + c.low;
        AffScene(0);
        EXPECT_EQ(!Changed(none).Empty(), c.shown);
        EXPECT_EQ((ListObjet[0].WorkFlags & WF_WAS_DRAWN) != 0, c.shown);
    }
    PersoFlashTimer = 0;
    TimerRefHR = base;
    AffScene(0);
    EXPECT_FALSE(Changed(none).Empty());
}

}  // namespace

namespace {

// The frame-rate cheat prints the figure in ink 15 on paper 0 at the bottom
// left, over the whole screen whatever the clip window, which it gives back.
TEST_F(FrameContent, FrameRateAtTheBottomLeftWithTheCheat) {
    NbObjets = 0;
    NbFramePerSecond = 88;
    SetClipWindow(0, 40, int(ModeDesiredX) - 1, int(ModeDesiredY) - 41);
    AffScene(3);
    const std::vector<u8> plain = LogCopy();
    DebugFps = 1;
    AffScene(3);
    DebugFps = 0;
    int ink = 0, paper = 0, changed = 0;
    for (u32 y = ModeDesiredY - 8; y < ModeDesiredY; ++y)
        for (u32 x = 0; x < 24; ++x) {   // "88 ": three characters of 8 pixels
            const u8 c = Log[TabOffLine[y] + x];
            ink += c == 15, paper += c == 0, changed += c != plain[TabOffLine[y] + x];
        }
    EXPECT_GT(ink, 8);
    EXPECT_GT(paper, 8);
    EXPECT_EQ(ink + paper, 24 * 8);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(ClipWindowYMin, 40);
    EXPECT_EQ(ClipWindowYMax, int(ModeDesiredY) - 41);
    UnsetClipWindow();
}

}  // namespace
