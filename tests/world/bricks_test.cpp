// Interior brick display over the generated room: where bricks land, what the
// background pass records, the restorers' rules, and the whole picture.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/cpu_tier.h"
#include "world/bricks_rows.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/fill_depth.h"
#include "render/math3d.h"
#include "render/poly.h"
#include "tests/world_env.h"

namespace {

using namespace fixture::room;

struct Display {
    WorldEnv env;
    int savedInterior = FollowCamInterior;
    Display(u32 w, u32 h) : env(fixture::BuildBackground(fixture::RoomArchive()), w, h) {
        CubeMode = 0, ModeLabyrinthe = 0, CameraZone = 0;
        FollowCamInterior = 0;
        IsoView_Reset();
        StartXCube = 8, StartYCube = 0, StartZCube = 8;
        FollowCamIsoPanTileX = -1;
        if (!Grid_Build(4)) abort();   // the test room: the room grid whole
        Init3DView();
        SetPosCamera(StartXCube * 512, StartYCube * 256, StartZCube * 512);
        UnsetClip();
    }
    ~Display() {
        FollowCamInterior = savedInterior;
        FollowCamIsoPanAppliedX = FollowCamIsoPanAppliedY = 0;
        CubeMode = 0;
    }
    void Draw() {
        memset(Log, 0, ModeDesiredX * ModeDesiredY);
        AffGrille();
    }
    u8 At(int x, int y) const { return Log[TabOffLine[y] + x]; }
};

u32 Fnv(const u8* p, size_t n) {
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

TEST(Bricks, Map2ScreenSteps) {
    Display d(640, 480);
    Map2Screen(0, 0, 0);
    EXPECT_EQ(XScreen, 640 / 2 - 32);
    EXPECT_EQ(YScreen, 480 / 2 - 14);
    Map2Screen(0, 1, 0);
    EXPECT_EQ(YScreen, 480 / 2 - 14 - 15);
    Map2Screen(1, 0, 0);
    EXPECT_EQ(XScreen, 640 / 2 - 32 + 24);
    EXPECT_EQ(YScreen, 480 / 2 - 14 + 12);
    Map2Screen(0, 0, 1);
    EXPECT_EQ(XScreen, 640 / 2 - 32 - 24);
    EXPECT_EQ(YScreen, 480 / 2 - 14 + 12);
}

// The marker brick stands alone with nothing in front of it: its picture must
// appear whole exactly where its cell projects, at both sizes; the brick that
// is never drawn must not appear; every record must match its cell.
TEST(Bricks, BackgroundLandsWhereTheProjectionSays) {
    const struct {
        u32 w, h, hash;
    } sizes[] = {{640, 480, 0xa2559e3eu}, {1920, 1080, 0xadcc62d1u}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.w);
        Display d(s.w, s.h);
        d.Draw();
        // Cell (12, 1, 12) seen from cell (8, 0, 8): x - z = 0, x + z = 8, one layer up.
        const int xs = (int)s.w / 2 + 0 * 24 - 32, ys = (int)s.h / 2 + 8 * 12 - 1 * 15 - 14;
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1, count = 0;
        for (u32 y = 0; y < s.h; y++)
            for (u32 x = 0; x < s.w; x++) {
                u8 c = d.At(x, y);
                EXPECT_FALSE(c >= 240 && c <= 242) << "never-drawn brick at " << x << "," << y;
                if (c < kMarkerTop || c > kMarkerRight) continue;
                minX = std::min(minX, (int)x), maxX = std::max(maxX, (int)x);
                minY = std::min(minY, (int)y), maxY = std::max(maxY, (int)y);
                count++;
            }
        EXPECT_EQ(minX, xs);
        EXPECT_EQ(maxX, xs + 47);
        EXPECT_EQ(minY, ys);
        EXPECT_EQ(maxY, ys + 37);
        EXPECT_EQ(count, 4 * 78 + 48 * 14 + 4 * 78);   // the hexagon's rows
        EXPECT_EQ(d.At(xs + 23, ys), kMarkerTop);       // top vertex
        EXPECT_EQ(d.At(xs, ys + 20), kMarkerLeft);
        EXPECT_EQ(d.At(xs + 47, ys + 20), kMarkerRight);

        int records = 0;
        for (int c = 0; c < kBrickColumns; c++)
            for (int i = 0; i < NbBrickColon[c]; i++) {
                const T_COLON_BRICK& r = ListBrickColon[c][i];
                Map2Screen(r.x - StartXCube, r.y - StartYCube, r.z - StartZCube);
                ASSERT_EQ(r.xs, XScreen);
                ASSERT_EQ(r.ys, YScreen);
                ASSERT_EQ(c, (r.xs + 24) / 24);
                records++;
            }
        // At 1920 x 1080 the whole room is on screen: 256 floor cells, 64 + 60
        // wall cells less the corner column counted twice, the step, the slope
        // and the marker; the block-less and the never-drawn cells draw nothing.
        if (s.w == 1920) {
            EXPECT_EQ(records, 256 + 64 + 60 - 4 + 3);
        }
        // And the whole picture, as it was when checked by eye.
        EXPECT_EQ(Fnv(Log, (size_t)s.w * s.h), s.hash);
    }
}

// The background pass of a whole frame over a cleared screen puts the last
// pass's picture and records back while nothing it depends on changed, and
// draws afresh, exactly as the full pass does, when one thing did.
TEST(Bricks, WholeFramePassPutsBackTheLastPictureOnlyWhileNothingChanged) {
    struct Result {
        u32 picture;
        std::vector<T_COLON_BRICK> records;
    };
    auto records = [] {
        std::vector<T_COLON_BRICK> out;
        for (int c = 0; c < kBrickColumns; c++)
            for (int i = 0; i < NbBrickColon[c]; i++) out.push_back(ListBrickColon[c][i]);
        return out;
    };
    auto same = [](const std::vector<T_COLON_BRICK>& a, const std::vector<T_COLON_BRICK>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                   return memcmp(&p, &q, sizeof p) == 0;
               });
    };
    // Log cleared as the frame clears it, with a mark outside the cleared area.
    auto clear = [](int l, int t, int r, int b) {
        memset(Log, 0x55, ModeDesiredX * ModeDesiredY);
        for (int y = t; y < b; y++) memset(Log + TabOffLine[y] + l, (u8)ClearColor, (size_t)(r - l));
    };
    const int W = 640, H = 480;
    auto pass = [&](int l, int t, int r, int b) {
        clear(l, t, r, b);
        // Records that are not the pass's own must not survive it.
        memset(ListBrickColon, 0xEE, sizeof ListBrickColon);
        for (s16& n : NbBrickColon) n = 3;
        AffGrilleCleared(l, t, r, b);
        return Result{Fnv(Log, (size_t)W * H), records()};
    };
    auto fresh = [&](int l, int t, int r, int b) {
        clear(l, t, r, b);
        AffGrille();
        return Result{Fnv(Log, (size_t)W * H), records()};
    };
    struct Case {
        const char* name;
        void (*change)();
        bool reused;      // the pass after the change puts the last picture back
        int l, t, r, b;   // the area cleared after the change
        bool kept;        // what it drew is put back by the pass after it
    } cases[] = {
        {"nothing changed", [] {}, true, 0, 0, W, H, true},
        {"start cell", [] { StartXCube++; }, false, 0, 0, W, H, true},
        {"start layer", [] { StartYCube++; }, false, 0, 0, W, H, true},
        {"start row", [] { StartZCube--; }, false, 0, 0, W, H, true},
        {"pan", [] { FollowCamIsoPanAppliedX += 8; }, false, 0, 0, W, H, true},
        {"vertical pan", [] { FollowCamIsoPanAppliedY -= 3; }, false, 0, 0, W, H, true},
        {"clip window top", [] { SetClipWindow(0, 40, W - 1, H - 1); UnsetClip(); }, false, 0, 0, W, H, true},
        {"clip window bottom", [] { SetClipWindow(0, 0, W - 1, H - 41); UnsetClip(); }, false, 0, 0, W, H, true},
        {"clip window left", [] { SetClipWindow(16, 0, W - 1, H - 1); UnsetClip(); }, false, 0, 0, W, H, true},
        {"clip window right", [] { SetClipWindow(0, 0, W - 17, H - 1); UnsetClip(); }, false, 0, 0, W, H, true},
        {"clear colour", [] { ClearColor = 0x0303030303030303ull; }, false, 0, 0, W, H, true},
        {"grid built again", [] { ASSERT_TRUE(Grid_Build(4)); }, false, 0, 0, W, H, true},
        {"cells put back", [] { Grid_RestoreBox(0, 0, 0, 511, 255, 511); }, false, 0, 0, W, H, true},
        {"overlay laid", [] { ASSERT_TRUE(Grid_LayOverlay(kDoorwayOverlay, 0, 256, 2 * 512)); }, false, 0, 0, W, H,
         true},
        {"labyrinth", [] { ModeLabyrinthe = 1; }, false, 0, 0, W, H, true},
        {"top row not cleared", [] {}, false, 0, 1, W, H, false},
        {"left columns not cleared", [] {}, false, 8, 0, W, H, false},
        {"right column not cleared", [] {}, false, 0, 0, W - 1, H, false},
        {"bottom row not cleared", [] {}, false, 0, 0, W, H - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Display d(W, H);
        const u64 clearColour = ClearColor;
        const Result first = pass(0, 0, W, H);
        EXPECT_TRUE(same(first.records, fresh(0, 0, W, H).records));
        c.change();
        const Result want = fresh(c.l, c.t, c.r, c.b);
        const u32 reuses = AffGrille_Reuses();
        const Result got = pass(c.l, c.t, c.r, c.b);
        EXPECT_EQ(AffGrille_Reuses() - reuses, c.reused ? 1u : 0u);
        EXPECT_EQ(got.picture, want.picture);
        EXPECT_TRUE(same(got.records, want.records));
        if (!c.reused) {
            // What was drawn afresh is what the next pass puts back.
            const Result again = pass(c.l, c.t, c.r, c.b);
            EXPECT_EQ(AffGrille_Reuses() - reuses, c.kept ? 1u : 0u);
            EXPECT_EQ(again.picture, want.picture);
            EXPECT_TRUE(same(again.records, want.records));
        }
        ClearColor = clearColour;
        ModeLabyrinthe = 0;
        SetClipWindow(0, 0, W - 1, H - 1);
    }
}

TEST(Bricks, ScreenEdgeOfTheBrickColumns) {
    Display d(640, 480);
    memset(NbBrickColon, 0, sizeof NbBrickColon);
    // Cell (8, 0, 8) is the start cell: its brick lands at 640 / 2 - 32 plus the pan.
    FollowCamIsoPanAppliedX = -47 - (640 / 2 - 32);
    EXPECT_EQ(AffBrickBlockColon(kFloor - 1, 0, 8, 0, 8), 1);
    EXPECT_EQ(NbBrickColon[0], 1);
    FollowCamIsoPanAppliedX = -48 - (640 / 2 - 32);
    EXPECT_EQ(AffBrickBlockColon(kFloor - 1, 0, 8, 0, 8), 0);
    EXPECT_EQ(NbBrickColon[0], 1);
    FollowCamIsoPanAppliedX = 0;
    EXPECT_EQ(AffBrickBlockOnly(kNever - 1, 0, 8, 1, 8), 0);     // the never-drawn brick
    EXPECT_EQ(AffBrickBlockOnly(kFloor - 1, 1, 8, 1, 8), 0);     // record past the block
    EXPECT_EQ(AffBrickBlockOnly(kUnused - 1, 0, 8, 1, 8), 0);    // its brick was not loaded
}

// One record at a time in front of a background of colour 7: restored or not.
TEST(Bricks, RestorersFollowTheirRules) {
    enum Op { Recover, Recover3, Cage };
    struct Case {
        const char* name;
        Op op;
        int cx, cy, cz;       // the object's cell
        int ex, ey, ez;       // the record's cell
        int shape;
        bool restored;
    } cases[] = {
        {"own cell", Recover, 6, 1, 6, 6, 1, 6, 1, true},
        {"slope in the own layer", Recover, 6, 1, 6, 6, 1, 6, 2, false},
        {"slope above", Recover, 6, 1, 6, 7, 2, 7, 2, true},
        {"below", Recover, 6, 1, 6, 7, 0, 7, 1, false},
        {"behind", Recover, 6, 1, 6, 5, 1, 5, 1, false},
        {"left diagonal, open", Recover, 5, 1, 4, 4, 1, 5, 1, true},
        {"left diagonal, nothing beside", Recover, 5, 1, 3, 4, 1, 4, 1, false},
        {"right diagonal, open", Recover, 4, 1, 5, 5, 1, 4, 1, true},
        {"left diagonal, solid behind", Recover, 3, 1, 0, 2, 1, 1, 1, false},
        {"3: own cell", Recover3, 6, 1, 6, 6, 1, 6, 2, true},
        {"3: below the feet", Recover3, 6, 1, 6, 7, 0, 7, 1, false},
        {"3: in front", Recover3, 6, 1, 6, 5, 1, 7, 1, true},
        {"3: right", Recover3, 6, 1, 6, 7, 1, 5, 1, true},
        {"3: behind", Recover3, 6, 1, 6, 5, 1, 5, 1, false},
        {"3: above, behind", Recover3, 6, 1, 6, 5, 3, 5, 1, false},
        {"3: above, in front", Recover3, 6, 1, 6, 5, 3, 7, 1, true},
        {"cage: layer 0", Cage, 6, 0, 6, 6, 0, 6, 1, false},
        {"cage: in front", Cage, 6, 1, 6, 6, 1, 7, 1, true},
        {"cage: behind", Cage, 6, 1, 6, 5, 1, 5, 1, false},
        {"cage: above", Cage, 6, 1, 6, 6, 2, 6, 1, true},
    };
    Display d(640, 480);
    // Diagonal neighbours: (4,1,4) and (4,1,5) empty, (5,1,5) the block-less solid,
    // (2,1,0) a wall cell.
    ASSERT_EQ(WorldColBrick(5 * 512, 256, 5 * 512), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(Screen, 7, ModeDesiredX * ModeDesiredY);
        memset(Log, 0, ModeDesiredX * ModeDesiredY);
        memset(NbBrickColon, 0, sizeof NbBrickColon);
        const int xs = 200, ys = 100;
        ListBrickColon[(xs + 24) / 24][0] = {(s16)c.ex, (s16)c.ey, (s16)c.ez, xs, ys, kMarker - 1, (s16)c.shape};
        NbBrickColon[(xs + 24) / 24] = 1;
        UnsetClip();
        if (c.op == Recover) DrawRecover(c.cx * 512, c.cy * 256, c.cz * 512, 0, 0);
        if (c.op == Recover3) DrawRecover3(c.cx * 512, c.cy * 256, c.cz * 512, 256, 0);
        if (c.op == Cage) DrawOverBrickCage(c.cx, c.cy, c.cz);
        EXPECT_EQ(d.At(xs + 24, ys + 20), c.restored ? 7 : 0);
        EXPECT_EQ(d.At(xs, ys), 0);   // outside the mask: never copied
    }
}

TEST(Bricks, RestoreStaysInTheClipAndQueuesIt) {
    Display d(640, 480);
    memset(Screen, 7, ModeDesiredX * ModeDesiredY);
    memset(Log, 0, ModeDesiredX * ModeDesiredY);
    memset(NbBrickColon, 0, sizeof NbBrickColon);
    ListBrickColon[(200 + 24) / 24][0] = {6, 1, 6, 200, 100, kMarker - 1, 1};
    NbBrickColon[(200 + 24) / 24] = 1;
    BoxReset();
    SetClip(215, 105, 224, 114);   // rows 5 to 14 of the picture, all opaque there
    EXPECT_EQ(DrawRecover(6 * 512, 256, 6 * 512, 0, 0), 0);
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 150; x < 300; x++)
            (x >= 215 && x <= 224 && y >= 105 && y <= 114 ? inside : outside) += d.At(x, y) == 7;
    EXPECT_EQ(inside, 100);
    EXPECT_EQ(outside, 0);
    ASSERT_NE(pBoxMovingList, nullptr);
    EXPECT_LE(pBoxMovingList->Left, 215);
    EXPECT_GE(pBoxMovingList->Right, 225);
    EXPECT_EQ(pBoxMovingList->Top, 105);
    EXPECT_EQ(pBoxMovingList->Bottom, 115);
    UnsetClip();
}

TEST(Bricks, ExteriorRestoreFollowsTheDepthBuffer) {
    Display d(640, 480);
    u16* zbuf = reinterpret_cast<u16*>(PtrZBuffer);
    memset(Screen, 7, ModeDesiredX * ModeDesiredY);
    memset(Log, 0, ModeDesiredX * ModeDesiredY);
    // Depth 100 scaled by the factor: pixels stored nearer than it are restored.
    const s32 depth = (s32)(((s64)100 * Fill_ZBuffer_Factor) >> 16);
    for (int y = 10; y < 13; y++)
        for (int x = 10; x < 14; x++) zbuf[TabOffLine[y] + x] = (u16)(x < 12 ? depth - 1 : depth);
    EXPECT_EQ(ZBufBoxOverWrite2(100, 100, 10, 10, 13, 12), 0);
    EXPECT_EQ(d.At(11, 11), 7);
    EXPECT_EQ(d.At(12, 11), 0);
    for (int y = 10; y < 13; y++)
        for (int x = 10; x < 14; x++) zbuf[TabOffLine[y] + x] = 0;
    EXPECT_EQ(ZBufBoxOverWrite2(100, 100, 10, 10, 13, 12), 1);

    // A rectangle wholly behind nearer ground: DrawRecover reports it and queues nothing.
    CubeMode = 1;
    InitMatrixStdF(&MatriceWorld, 0, 0, 0);
    CameraZr = 10000;
    BoxReset();
    SetClip(10, 10, 13, 12);
    EXPECT_EQ(DrawRecover(0, 0, 0, 100, 0), 1);
    EXPECT_EQ(pBoxMovingList, nullptr);
    UnsetClip();
}

// The restore as it was first written, one pixel at a time: the reference the
// row kernels are held to.
int OverWriteReference(s32 zbottom, s32 ztop, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, (int)ModeDesiredX - 1);
    y1 = std::min(y1, (int)ModeDesiredY - 1);
    if (x0 > x1 || y0 > y1 || !PtrZBuffer) return 0;
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    s64 depth = (s64)ztop * Fill_ZBuffer_Factor;
    s64 step = (s64)(zbottom - ztop) * Fill_ZBuffer_Factor / (y1 - y0 + 1);
    bool all = true;
    for (int y = y0; y <= y1; y++, depth += step) {
        u32 off = TabOffLine[y];
        s64 d = depth >> 16;
        for (int x = x0; x <= x1; x++) {
            if (zbuf[off + x] < d)
                Log[off + x] = Screen[off + x];
            else
                all = false;
        }
    }
    return all;
}

TEST(Bricks, ExteriorRestoreMatchesThePixelLoopOnRandomBoxes) {
    Display d(256, 160);
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    u16* zbuf = reinterpret_cast<u16*>(PtrZBuffer);
    std::mt19937 rng(43);
    std::vector<u8> log(n), want(n);
    const u32 factor = Fill_ZBuffer_Factor;
    for (int round = 0; round < 200; round++) {
        // Depth cells around the tested depths, with runs of equal ones (ties
        // must stay uncopied) and the extremes.
        const u16 base = u16(rng());
        for (size_t i = 0; i < n; i++) {
            u32 r = rng();
            zbuf[i] = r % 5 == 0 ? u16(r >> 16) : r % 5 == 1 ? (r & 0x100 ? 0 : 0xFFFF) : u16(base + (r >> 24) - 128);
        }
        for (size_t i = 0; i < n; i++) Screen[i] = u8(rng()), log[i] = Log[i] = u8(rng());
        Fill_ZBuffer_Factor = round % 3 ? factor : u32(0x100000000ull / (1000 + rng() % 200000));
        // Boxes partly off the screen, empty, one pixel, whole rows; depths
        // below zero, past the buffer's range and going either way.
        int x0 = int(rng() % 300) - 30, y0 = int(rng() % 190) - 20;
        int x1 = x0 + int(rng() % (round % 4 ? 130 : 300)) - 2, y1 = y0 + int(rng() % 60) - 2;
        const s32 scale = s32(0xFFFFFFFFull / Fill_ZBuffer_Factor + 1);   // depth of buffer value 0x10000
        s32 ztop = s32(u64(base) * scale / 0x10000) + s32(rng() % 400) - 200;
        s32 zbottom = ztop + s32(rng() % 2000) - 1000;
        if (round % 10 == 0) ztop = -s32(rng() % 5000), zbottom = s32(rng() % 5000);
        if (round % 10 == 1) ztop = scale + s32(rng() % 50000), zbottom = ztop - s32(rng() % (2 * scale));
        memcpy(Log, log.data(), n);
        const int expected = OverWriteReference(zbottom, ztop, x0, y0, x1, y1);
        memcpy(want.data(), Log, n);
        memcpy(Log, log.data(), n);
        ASSERT_EQ(ZBufBoxOverWrite2(zbottom, ztop, x0, y0, x1, y1), expected) << round;
        ASSERT_EQ(memcmp(Log, want.data(), n), 0) << round;
        // When the box is wholly nearer, the restore says so.
        if (round % 50 == 7) {
            for (size_t i = 0; i < n; i++) zbuf[i] = 0;
            EXPECT_EQ(ZBufBoxOverWrite2(1000, 1000, 5, 5, 250, 40), 1);
        }
    }
    Fill_ZBuffer_Factor = factor;

    // Every row form against the reference rule, at every length around the
    // wide forms' 32- and 64-pixel steps and at odd offsets, with depths below
    // and around 0x8000 (where a signed comparison would go wrong).
    std::vector<u16> cell(400);
    std::vector<u8> src(400), dst(400), ref(400), out(400);
    for (u32 len = 1; len <= 300; len++) {
        const u32 base = len % 2 ? 1000 : 0x7FFC;
        for (u32 k = 0; k < len + 3; k++) cell[k] = u16(rng() % 8 + base), src[k] = u8(rng()), dst[k] = u8(rng());
        const u16 limit = u16(base + 3 + len % 3);
        bool all = true;
        ref = dst;
        for (u32 k = 0; k < len; k++) {
            if (cell[k + 3] < limit) ref[k + 3] = src[k + 3];
            else all = false;
        }
        const ZBufRowFn forms[3] = {ZBufRowOverWriteScalar, ZBufRowOverWriteAvx2, ZBufRowOverWriteWide};
        const int runs = CpuTier_Supported() >= CpuTier::Avx512 ? 3 : CpuTier_Supported() >= CpuTier::Avx2 ? 2 : 1;
        for (int f = 0; f < runs; f++) {
            out = dst;
            EXPECT_EQ(forms[f](cell.data() + 3, src.data() + 3, out.data() + 3, len, limit), all) << f << " " << len;
            EXPECT_EQ(out, ref) << f << " " << len;
        }
    }
}

}  // namespace

namespace {

// In a labyrinth, blocks of ground kind 7 stay out of the background and are
// drawn next to the one who walks by them.
TEST(Bricks, LabyrinthKeepsKindSevenBlocksForLater) {
    Display d(640, 480);
    ModeLabyrinthe = 1;
    const_cast<u8*>(Grid_Record(kMarker, 0))[1] = 0x70;
    d.Draw();
    auto markerPixels = [&] {
        int n = 0;
        for (u32 i = 0; i < 640 * 480; i++) n += Log[i] >= kMarkerTop && Log[i] <= kMarkerRight;
        return n;
    };
    EXPECT_EQ(markerPixels(), 0);
    int records = 0;
    for (int c = 0; c < kBrickColumns; c++)
        for (int i = 0; i < NbBrickColon[c]; i++) {
            const T_COLON_BRICK& r = ListBrickColon[c][i];
            records += r.x == kMarkerX && r.y == 1 && r.z == kMarkerZ;
        }
    EXPECT_EQ(records, 0);
    FastCopy(Screen, Log, 640 * 480);
    AffOneBrick(kMarkerX * 512 + 256, 256, kMarkerZ * 512 + 256);
    EXPECT_EQ(markerPixels(), 4 * 78 + 48 * 14 + 4 * 78);
    // The clip was left on the drawn picture.
    Map2Screen(kMarkerX - StartXCube, 1 - StartYCube, kMarkerZ - StartZCube);
    EXPECT_EQ(ClipXMin, XScreen);
    EXPECT_EQ(ClipXMax, XScreen + 47);
    EXPECT_EQ(ClipYMin, YScreen);
    EXPECT_EQ(ClipYMax, YScreen + 37);
    ModeLabyrinthe = 0;
    UnsetClip();
}

}  // namespace
