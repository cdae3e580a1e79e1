// The interior view: projection centre and pan, snapping the camera cell, and
// the blends between owners of the view.
#include <gtest/gtest.h>
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "tests/draw2d_screen.h"
#include "world/world.h"

namespace {

struct View : ::testing::Test {
    TestScreen screen{640, 480};
    int savedInterior = FollowCamInterior, savedBlend = FollowCamShotBlendMs;
    void SetUp() override {
        CubeMode = 0, CameraZone = 0, ModeLabyrinthe = 0, NumObjFollow = 0, NumCube = 3;
        FollowCamInterior = 1, FollowCamShotBlendMs = 600;
        StartXCube = 10, StartYCube = 2, StartZCube = 10;
        FollowCamIsoPanTileX = FollowCamIsoPanTileY = FollowCamIsoPanTileZ = -1;
        FollowCamIsoPanAppliedX = FollowCamIsoPanAppliedY = 0;
        FlagWater = 0;
        TimerRefHR = 100000;
        IsoView_Reset();
        Hero(Corner(0), Corner(1), Corner(2));
    }
    void TearDown() override {
        FollowCamInterior = savedInterior, FollowCamShotBlendMs = savedBlend;
        IsoView_Reset();
        FollowCamIsoPanAppliedX = FollowCamIsoPanAppliedY = 0;
    }
    static s32 Corner(int axis) { return axis == 0 ? StartXCube * 512 : axis == 1 ? StartYCube * 256 : StartZCube * 512; }
    static void Hero(s32 x, s32 y, s32 z) { ListObjet[0].Obj.X = x, ListObjet[0].Obj.Y = y, ListObjet[0].Obj.Z = z; }
};

TEST_F(View, FollowViewOffKeepsTheCentreUnpanned) {
    FollowCamInterior = 0;
    Init3DView();
    Hero(Corner(0) + 700, Corner(1), Corner(2) - 300);
    IsoView_Frame();
    EXPECT_EQ(XCentre, 640 / 2 - 9);
    EXPECT_EQ(YCentre, 480 / 2);
    EXPECT_EQ(FollowCamIsoPanAppliedX, 0);
    EXPECT_EQ(FollowCamIsoPanAppliedY, 0);
    EXPECT_EQ(TypeProj, 1);
}

TEST_F(View, PanCentresTheActorUpToTheFarLimit) {
    Init3DView();
    struct Case {
        s32 dx, dy, dz;
        s32 panX, panY;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {512, 0, 0, -24, -12},          // one cell along x: the brick step, negated
        {0, 256, 0, 0, 15},
        {1024, 0, 0, -48, -24},         // 1024 is not far
        {1025, 0, 0, 0, 0},             // 1025 is: back to the corner, no pan
        {0, 0, -1024, -48, 24},
    };
    for (const Case& c : cases) {
        s32 px = 0, py = 0, vx = Corner(0) + c.dx, vy = Corner(1) + c.dy, vz = Corner(2) + c.dz;
        iso_view_pan_wanted(&px, &py, &vx, &vy, &vz);
        EXPECT_EQ(px, c.panX) << c.dx << "," << c.dy << "," << c.dz;
        EXPECT_EQ(py, c.panY) << c.dx << "," << c.dy << "," << c.dz;
    }
    // The pan lands the actor's projected point on the unpanned centre.
    Hero(Corner(0) + 700, Corner(1) + 100, Corner(2) - 300);
    IsoView_Frame();
    SetPosCamera(Corner(0), Corner(1), Corner(2));
    LongProjectPoint(ListObjet[0].Obj.X, ListObjet[0].Obj.Y, ListObjet[0].Obj.Z);
    EXPECT_NEAR(Xp, 640 / 2 - 9, 1);
    EXPECT_NEAR(Yp, 480 / 2 + 1, 1);
}

TEST_F(View, SnapMovesTheCameraCellUnderTheActor) {
    Hero(40000, 3 * 256 + 5, 33000);
    EXPECT_EQ(iso_view_snap_tile(), 1);
    EXPECT_EQ(StartXCube, 63);
    EXPECT_EQ(StartYCube, 3);
    EXPECT_EQ(StartZCube, 63);
    EXPECT_EQ(iso_view_snap_tile(), 0);
    CameraZone = 1;   // a camera zone owns the view: no snap
    Hero(0, 0, 0);
    EXPECT_EQ(iso_view_snap_tile(), 0);
    CameraZone = 0;
}

TEST_F(View, FarActorCutsToItsCell) {
    Init3DView();
    IsoView_Frame();
    FirstTime = 0;
    Hero(Corner(0) + 5000, Corner(1), Corner(2));
    IsoView_Frame();
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(StartXCube, (10 * 512 + 5000) / 512);
}

TEST(ViewBlend, Smoothstep) {
    struct Case {
        u32 t;
        s32 want;
    } cases[] = {{1000, 0}, {999, 1000}, {1500, 500}, {2000, 1000}, {1100, 28}, {1900, 972}};
    for (const Case& c : cases) EXPECT_EQ(IsoView_Smoothstep(c.t, 1000, 1000), c.want) << c.t;
    EXPECT_EQ(IsoView_Smoothstep(1000, 1000, 0), 1000);
}

// A change of owner blends from the last shown point; its length follows the
// screen distance: 6 ms a pixel, at least FollowCamShotBlendMs, at most 1500
// unless FollowCamShotBlendMs is longer.
TEST_F(View, BlendLengthFollowsTheScreenDistance) {
    struct Case {
        int blendMs;
        s32 dx, dz;   // view point minus shown point
        s32 dur;
    } cases[] = {
        {600, -2667, 2667, 1500},   // 250 pixels
        {600, -533, 533, 600},      // 49 pixels: 294 ms, raised to 600
        {2000, -2667, 2667, 2000},
        {0, -2667, 2667, 0},        // no blend length: the owner change cuts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blendMs);
        FollowCamShotBlendMs = c.blendMs;
        FollowCamIsoBlendOn = 1, FollowCamIsoBlendDurPending = 1, FollowCamIsoBlendStart = (s32)TimerRefHR;
        FollowCamIsoBlendFromX = Corner(0), FollowCamIsoBlendFromY = Corner(1), FollowCamIsoBlendFromZ = Corner(2);
        s32 px = 0, py = 0, vx = Corner(0) + c.dx, vy = Corner(1), vz = Corner(2) + c.dz;
        iso_view_pan_wanted(&px, &py, &vx, &vy, &vz);
        EXPECT_EQ(FollowCamIsoBlendDur, c.dur);
        EXPECT_EQ(FollowCamIsoBlendOn, c.dur ? 1 : 0);
        if (c.dur) {
            EXPECT_EQ(vx, Corner(0));
        }   // at the blend's start the view is still at the shown point
    }
}

TEST_F(View, OwnerChangeBlendsOnlyAfterAFrameWasShown) {
    Init3DView();
    Hero(Corner(0) + 800, Corner(1), Corner(2));
    IsoView_Frame();                       // first frame: cuts, no blend
    EXPECT_EQ(FollowCamIsoBlendOn, 0);
    IsoView_Frame();
    s32 panBefore = FollowCamIsoPanAppliedX;
    EXPECT_NE(panBefore, 0);
    CameraZone = 1;                        // a camera zone takes the view
    IsoView_Frame();
    EXPECT_EQ(FollowCamIsoBlendOn, 1);
    EXPECT_EQ(FollowCamIsoPanAppliedX, panBefore);   // still at the shown point
    TimerRefHR += 300;
    IsoView_Frame();
    EXPECT_GT(FollowCamIsoPanAppliedX, panBefore);
    EXPECT_LT(FollowCamIsoPanAppliedX, 0);
    TimerRefHR += 5000;
    IsoView_Frame();
    EXPECT_EQ(FollowCamIsoBlendOn, 0);
    EXPECT_EQ(FollowCamIsoPanAppliedX, 0);  // settled on the cell corner
    CameraZone = 0;
}

}  // namespace
