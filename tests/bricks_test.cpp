// Interior brick display over the generated room: where bricks land, what the
// background pass records, the restorers' rules, and the whole picture.
#include <gtest/gtest.h>
#include "data/settings_vars.h"
#include "game/game.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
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
        if (!Grid_Build(0)) abort();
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
    } sizes[] = {{640, 480, 0xc769f663u}, {1920, 1080, 0x4df1f1f5u}};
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
