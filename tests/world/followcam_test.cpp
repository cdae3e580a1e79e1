// The exterior follow camera: its eased step, the turn behind a walking hero
// independent of the step length, the 100 ms cap, the look-at trailing, the
// hold and drift after a manual orbit, the tall-frame recomposition, blends,
// the hidden-hero obstruction lift and the carry into a new scene.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "world/frame.h"
#include "world/world.h"

namespace {

TEST(FollowCamEase, StepTable) {
    struct Case {
        s32 d, u, T, m, carry;
        s32 move, carryAfter;
    };
    const Case cases[] = {
        {0, 16, 300, 180, 777, 0, 0},          // no distance: carry cleared, nothing moves
        {1000, 0, 300, 180, 0, 0, 0},          // no progress: nothing moves
        {1000, 100, 300, 180, 0, 285, 714},    // 1000*100*2000/700 = 285714 thousandths
        {-1000, 100, 300, 180, 0, -285, -714}, // the same, the other way
        {2, 100, 300, 180, 0, 2, 0},           // the least rate 18000 overshoots: arrives, carry cleared
        {1000, 1, 300, 180, 0, 3, 327},        // 3327 thousandths, above the least rate
        {1000, 1, 5000, 180, 0, 0, 199},       // 199 thousandths: kept in the carry
        {1000, 1, 5000, 180, 900, 1, 99},      // the carry tips it over
        {1000, 1, 50000, 180, 0, 0, 180},      // raw 19 is below the least rate 180
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.u << " " << c.T << " " << c.carry);
        s32 carry = c.carry;
        EXPECT_EQ(FollowCamEaseStep(c.d, c.u, c.T, c.m, &carry), c.move);
        EXPECT_EQ(carry, c.carryAfter);
    }
}

TEST(FollowCamEase, WrapKeepsTheSignOfAHalfTurn) {
    EXPECT_EQ(WrapAngle(2048), 2048);
    EXPECT_EQ(WrapAngle(-2048), -2048);
    EXPECT_EQ(WrapAngle(2049), -2047);
    EXPECT_EQ(WrapAngle(-2049), 2047);
}

TEST(FollowCamEase, SmoothstepEnds) {
    EXPECT_EQ(IsoView_Smoothstep(1000, 1000, 900), 0);
    EXPECT_EQ(IsoView_Smoothstep(1450, 1000, 900), 500);
    EXPECT_EQ(IsoView_Smoothstep(1900, 1000, 900), 1000);
    EXPECT_EQ(IsoView_Smoothstep(999, 1000, 900), 1000);
}

// The hero in an exterior with the follow camera on; no ground or obstruction
// queries (no island is loaded), no recomposition at 480 lines.
struct FollowCam : GeneratedGame {
    int saved[8];
    void SetUp() override {
        GeneratedGame::SetUp();
        saved[0] = FollowCamera, saved[1] = FollowCamGround, saved[2] = FollowCamObstruct;
        saved[3] = FollowCamEaseMs, saved[4] = FollowCamTargetMs, saved[5] = FollowCamWorldAnchor;
        saved[6] = FollowCamHDRecompose, saved[7] = FollowCamShotBlendMs;
        Reset();
    }
    void Reset() {
        FollowCamera = 1;
        FollowCamGround = 0;
        FollowCamObstruct = 0;
        FollowCamHDRecompose = 0;
        CubeMode = 1;
        NumObjFollow = 0;
        CameraZone = 0;
        CinemaMode = 0;
        Hero().Obj.X = 16000, Hero().Obj.Y = 2000, Hero().Obj.Z = 16000, Hero().Obj.Beta = 0;
        AlphaCam = 300, BetaCam = 2048, GammaCam = 0, AddBetaCam = 0;
        FollowCamBaseDist = 13750;
        FollowCamEffectiveDist = 0;
        FollowCamReengageDelay = 0;
        FollowCamManualHold = 0;
        ManualCameraClear();
        FollowCamResetFrame();
        // Step() clears the cut the reset asks for; without it the first step
        // could take the view for unchanged from the test before.
        FollowCamPrevBaseDist = -1;
    }
    void TearDown() override {
        FollowCamera = saved[0], FollowCamGround = saved[1], FollowCamObstruct = saved[2];
        FollowCamEaseMs = saved[3], FollowCamTargetMs = saved[4], FollowCamWorldAnchor = saved[5];
        FollowCamHDRecompose = saved[6], FollowCamShotBlendMs = saved[7];
        CubeMode = 0;
        GeneratedGame::TearDown();
    }
    static T_OBJET& Hero() { return ListObjet[0]; }
    // One camera step of ms milliseconds.
    void Step(s32 ms) {
        TimerRefHR += (u32)ms;
        FollowCamFrame++;
        FollowCamCutThisStep = 0;
        UpdateFollowCameraExt();
    }
};

// The hero turns a quarter and walks on: after one second of game time the
// camera's yaw is the same whatever the step length.
TEST_F(FollowCam, TurnBehindTheHeroDoesNotDependOnTheStepLength) {
    FollowCamWorldAnchor = 0;
    FollowCamTargetMs = 0;
    s32 beta[3];
    const s32 steps[3] = {8, 16, 33};
    for (int k = 0; k < 3; k++) {
        Reset();
        FollowCamWorldAnchor = 0;
        FollowCamTargetMs = 0;
        Hero().Obj.Beta = 1024;
        for (s32 t = 0; t < 1000 - steps[k] + 1; t += steps[k]) {
            Hero().Obj.Z += steps[k];
            Step(steps[k]);
        }
        beta[k] = BetaCam;
    }
    // The target is (2048 - 1024) = 1024, from 2048: one second at 300 ms.
    EXPECT_NEAR(beta[0], beta[1], 12);
    EXPECT_NEAR(beta[0], beta[2], 12);
    EXPECT_LT(beta[0], 1300);
    EXPECT_GT(beta[0], 1024);
}

TEST_F(FollowCam, EaseClockIsCappedAt100Ms) {
    FollowCamWorldAnchor = 0;
    Step(16);
    Hero().Obj.X += 10;
    Step(5000);
    EXPECT_EQ(FollowCamEaseDt, 100);
    // A frame that skipped the update starts again from no time at all.
    FollowCamFrame++;
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(FollowCamEaseDt, 0);
}

TEST_F(FollowCam, PerFrameRuleDividesBy36AtTheBaseDistance) {
    FollowCamEaseMs = 0;
    FollowCamWorldAnchor = 0;
    FollowCamTargetMs = 0;
    Hero().Obj.Beta = 1024;   // target 1024, 1024 away
    Step(16);
    EXPECT_EQ(BetaCam, 2048 - 1024 / 36);
    // Within 10 units the yaw snaps.
    BetaCam = 1030;
    Hero().Obj.X += 5;
    Step(16);
    EXPECT_EQ(BetaCam, 1024);
}

TEST_F(FollowCam, LookAtTrailsAndJumpsWithATeleport) {
    FollowCamWorldAnchor = 0;
    Step(16);
    const s32 x0 = VueOffsetX;
    Hero().Obj.X += 500;
    Step(16);
    // The shown point lags behind the moved spot.
    EXPECT_GT(VueOffsetX, x0);
    EXPECT_LT(VueOffsetX, x0 + 500);
    // A teleport of more than 1024 moves the point with the hero, no slide.
    const s32 lag = VueOffsetX - (x0 + 500);
    Hero().Obj.X += 5000;
    Step(16);
    EXPECT_LE(std::abs(VueOffsetX - (x0 + 5500) - lag), std::abs(lag));
    EXPECT_GT(VueOffsetX, x0 + 5000);
}

TEST_F(FollowCam, ManualOrbitHoldsThenDriftsBack) {
    FollowCamWorldAnchor = 0;
    FollowCamTargetMs = 0;
    Step(16);
    const int frames = FollowCamReengageFrames;
    ApplyManualCameraNudge(-400, 0, 0);   // AddBetaCam = 400
    ManualCameraOrbitActive = 0;
    ManualCameraOrbitPrev = 0;
    EXPECT_EQ(AddBetaCam, 400);
    EXPECT_EQ(FollowCamReengageDelay, frames);
    for (int i = 0; i < frames; i++) {
        Hero().Obj.X += 10;
        Step(16);
        EXPECT_EQ(AddBetaCam, 400) << "frame " << i;
    }
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(AddBetaCam, 400 - 400 / FollowCamDriftDivisor);
    // Five or less snaps; a step that rounds to 0 from a larger offset is 3.
    AddBetaCam = 5;
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(AddBetaCam, 0);
    AddBetaCam = 30;   // 30 / 24 = 1 -> 3
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(AddBetaCam, 27);
    // Holding the angle: no drift.
    const int hold = FollowCamHoldAngle;
    FollowCamHoldAngle = 1;
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(AddBetaCam, 27);
    FollowCamHoldAngle = hold;
}

TEST_F(FollowCam, TallFramesComposeCloserAndSteeper) {
    FollowCamHDRecompose = 1;
    FollowCamWorldAnchor = 0;
    const u32 h = ModeDesiredY;
    ModeDesiredY = 480;
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(VueDistance, 13750);
    ModeDesiredY = 960;   // hd = 100
    Hero().Obj.X += 10;
    Step(16);
    EXPECT_EQ(VueDistance, (100 - std::min(FollowCamHDDistGain, 50)) * 13750 / 100);
    ModeDesiredY = h;
}

TEST_F(FollowCam, BlendsOnlyWithinOneSceneAndNotWithZeroMs) {
    FollowCamWorldAnchor = 0;
    Step(16);
    FollowCamSetView();   // shows a view of this scene
    FollowCamCutThisStep = 0;
    EXPECT_EQ(FollowCamBlendFromShown(), 1);
    FollowCamShotBlendMs = 0;
    EXPECT_EQ(FollowCamBlendFromShown(), 0);
    FollowCamShotBlendMs = 900;
    FollowCamShownCube = NumCube + 1;
    EXPECT_EQ(FollowCamBlendFromShown(), 0);
}

// A shot that takes the view blends from the view shown last only within one
// scene and an unbroken run of the follow camera. After a scene change, a
// reset of the camera, or a frame shown without the follow camera (off, an
// interior, cinema mode), and with a blend of 0 ms, the new view is shown at
// once: at the blend's start, halfway and at its end alike.
TEST_F(FollowCam, ACutOrASceneChangeShowsTheNewViewAtOnce) {
    const s32 scene = NumCube;
    struct Case {
        const char* what;
        void (*between)();   // after the first view is shown, before the shot
        bool blends;
    } cases[] = {
        {"the same scene", [] {}, true},
        {"another scene", [] { NumCube += 1; }, false},
        {"another scene, its first frame shown",
         [] {
             NumCube += 1;
             FollowCamSetView();
         },
         false},
        {"the camera reset", [] { FollowCamSyncTarget(); }, false},
        {"a frame without the follow camera",
         [] {
             FollowCamera = 0;
             FollowCamSetView();
             FollowCamera = 1;
             FollowCamCutThisStep = 0;
         },
         false},
        {"a frame of an interior",
         [] {
             CubeMode = 0;
             FollowCamSetView();
             CubeMode = 1;
             FollowCamCutThisStep = 0;
         },
         false},
        {"a frame in cinema mode",
         [] {
             CinemaMode = 1;
             FollowCamSetView();
             CinemaMode = 0;
             FollowCamCutThisStep = 0;
         },
         false},
        {"a blend of 0 ms", [] { FollowCamShotBlendMs = 0; }, false},
    };
    const T_FOLLOW_CAM_VIEW a = {10000, 2000, 12000, 300, 1000, 0, 9000};
    const T_FOLLOW_CAM_VIEW b = {20000, 4000, 6000, 500, 3500, 0, 15000};
    auto set = [](const T_FOLLOW_CAM_VIEW& v) {
        VueOffsetX = v.OffsetX, VueOffsetY = v.OffsetY, VueOffsetZ = v.OffsetZ;
        AlphaCam = v.Alpha, BetaCam = v.Beta, GammaCam = v.Gamma, VueDistance = v.Distance;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        NumCube = scene;
        FollowCamShotBlendMs = 900;
        FollowCamShownLive = 0;
        set(a);
        FollowCamSetView();
        FollowCamCutThisStep = 0;   // the next step
        c.between();
        set(b);
        EXPECT_EQ(FollowCamBlendFromShown(), c.blends ? 1 : 0);
        for (int ms : {0, 450, 900}) {
            FollowCamSetView();
            const T_FOLLOW_CAM_VIEW& v = FollowCamShown;
            if (!c.blends || ms == 900) {
                EXPECT_EQ(v.OffsetX, b.OffsetX) << ms;
                EXPECT_EQ(v.OffsetZ, b.OffsetZ) << ms;
                EXPECT_EQ(v.Beta, b.Beta) << ms;
                EXPECT_EQ(v.Distance, b.Distance) << ms;
            } else if (ms == 0) {
                EXPECT_EQ(v.OffsetX, a.OffsetX);
                EXPECT_EQ(v.Beta, a.Beta);
                EXPECT_EQ(v.Distance, a.Distance);
            } else {   // halfway the smoothstep is at one half
                EXPECT_EQ(v.OffsetX, 15000);
                EXPECT_EQ(v.OffsetZ, 9000);
                EXPECT_EQ(v.Beta, 202);   // the short way round, from 1000 down through 0 to 3500
                EXPECT_EQ(v.Distance, 12000);
            }
            TimerRefHR += 450;
        }
    }
    NumCube = scene;
}

// A new distance for the camera (the zoom keys) is reached by steps of 200
// at most, one a camera step of a walking hero, from the distance it stood
// at, both nearer and farther; the view's own distance follows.
TEST_F(FollowCam, ANewDistanceIsReachedBy200AStep) {
    const struct {
        const char* what;
        s32 walk;   // units the hero moves along Z each step
        s32 from, to;
    } cases[] = {
        {"nearer, walking", 16, 13750, 10000},
        {"farther, walking", 16, 13750, 16120},
        {"a little nearer", 16, 13750, 13700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        FollowCamWorldAnchor = 0;
        FollowCamTargetMs = 0;
        FollowCamBaseDist = c.from;
        Hero().Obj.Z += 16;   // a step that is no view left unchanged from the test before
        Step(16);
        ASSERT_EQ(VueDistance, c.from);
        FollowCamBaseDist = c.to;
        const s32 steps = (std::abs(c.to - c.from) + 199) / 200;
        for (s32 k = 1; k <= steps + 3; k++) {
            Hero().Obj.Z += c.walk;
            Step(16);
            const s32 want = c.to > c.from ? std::min(c.from + 200 * k, c.to) : std::max(c.from - 200 * k, c.to);
            ASSERT_EQ(VueDistance, want) << "step " << k;
        }
    }
}

TEST_F(FollowCam, HiddenHeroRaisesTheFloorUntilThePitchLimit) {
    FollowCamObstruct = 1;
    AlphaCam = 900;
    FollowCamObstructExtra = FollowCamObstructTarget = FollowCamObstructFloor = 0;
    int raises = 0;
    for (int i = 0; i < 20; i++) {
        TestNumObjFollow = 1;
        const s32 r = FollowCamHiddenFollowed();
        if (r) break;
        EXPECT_EQ(FollowCamObstructHurrying, 2);
        FollowCamObstructExtra = FollowCamObstructTarget;   // the update catches up
        raises++;
    }
    // 900 + extra + 20 stays within 1000 five times (20 to 100).
    EXPECT_EQ(raises, 5);
    EXPECT_GE(FollowCamHiddenSeen, 3);
}

TEST_F(FollowCam, CarryIntoANewSceneStandsBehindTheHero) {
    FollowCamSceneCarry = 1;
    LastCubeMode = 0;
    AddBetaCam = 300;
    FollowCamOwnAlpha = 420;
    Hero().Obj.Beta = 0;
    EXPECT_EQ(FollowCamCarryIntoScene(), 1);
    EXPECT_EQ(AddBetaCam, 0);   // the last scene was an interior
    EXPECT_EQ(AlphaCam, 420);
    EXPECT_EQ(BetaCam, 2048);
    EXPECT_EQ(VueOffsetX, Hero().Obj.X);
    EXPECT_EQ(VueOffsetZ, Hero().Obj.Z + 2500);
    FollowCamera = 0;
    EXPECT_EQ(FollowCamCarryIntoScene(), 0);
}

TEST_F(FollowCam, TraceLineCarriesEveryField) {
    DbgCamTrace = 1;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    Step(16);
    FollowCamTrace();
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    DbgCamTrace = 0;
    EXPECT_NE(out.find("[cam] heroBeta"), std::string::npos) << out;
    EXPECT_NE(out.find(" hzh "), std::string::npos) << out;
}

}  // namespace
