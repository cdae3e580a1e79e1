// The lift and pitch that keep a scripted shot's eye off the ground ease in
// while one view runs on; after a cut (the camera reset or re-aimed, another
// scene, a frame shown without the follow camera) the view shows them whole at
// once, with no glide up from the view before the cut.
#include <gtest/gtest.h>
#include "data/settings_vars.h"
#include "game/game.h"
#include "tests/game_fixture.h"
#include "platform/timer.h"
#include "world/camera.h"
#include "world/world.h"

namespace {

struct FollowCamCutHeight : GeneratedGame {
    int saved[7];
    void SetUp() override {
        GeneratedGame::SetUp();
        saved[0] = FollowCamera, saved[1] = FollowCamGround, saved[2] = FollowCamObstruct;
        saved[3] = FollowCamShotBlendMs, saved[4] = FollowCamZoneHeight, saved[5] = FollowCamShotAimLift;
        saved[6] = FollowCamHDRecompose;
    }
    void TearDown() override {
        FollowCamera = saved[0], FollowCamGround = saved[1], FollowCamObstruct = saved[2];
        FollowCamShotBlendMs = saved[3], FollowCamZoneHeight = saved[4], FollowCamShotAimLift = saved[5];
        FollowCamHDRecompose = saved[6];
        FollowCamLoan = 0, FollowCamInShotBox = 0;
        CubeMode = 0;
        GeneratedGame::TearDown();
    }
    // An exterior off the island's map (no ground to ask about): the eye is
    // kept 1500 above the look-at point, which a shallow pitch leaves short of.
    void Place() {
        FollowCamera = 1, FollowCamGround = 0, FollowCamObstruct = 0, FollowCamHDRecompose = 0;
        FollowCamShotBlendMs = 0;
        FollowCamZoneHeight = 1;
        FollowCamShotAimLift = 300;
        CubeMode = 1, CinemaMode = 0, CameraZone = 0, NumObjFollow = 0;
        T_OBJET& hero = ListObjet[0];
        hero.Obj.X = -20000, hero.Obj.Y = 2000, hero.Obj.Z = -20000;
        VueOffsetX = -20000, VueOffsetY = 2000, VueOffsetZ = -20000;
        AlphaCam = 50, BetaCam = 2048, GammaCam = 0, VueDistance = 9000;
        FollowCamResetFrame();
        FollowCamLoan = 0, FollowCamInShotBox = 0;
    }
    // The shot's lift and pitch as shown once they have settled.
    static void Settled(s32* lift, s32* pitch) {
        TimerRefHR += 1000;
        FollowCamCutThisStep = 0;
        FollowCamSetView();
        *lift = FollowCamShown.OffsetY - VueOffsetY;
        *pitch = FollowCamShown.Alpha - AlphaCam;
    }
};

TEST_F(FollowCamCutHeight, ACutShowsTheShotsLiftAndPitchAtOnce) {
    const s32 scene = NumCube;
    struct Case {
        const char* what;
        void (*between)();   // after a view without the shot, before the shot's first view
        bool cut;
    } cases[] = {
        {"the view running on", [] {}, false},
        {"the camera reset", [] { FollowCamResetFrame(); }, true},
        {"the camera re-aimed", [] { FollowCamSyncTarget(); }, true},
        {"another scene", [] { NumCube += 1; }, true},
        {"a frame without the follow camera",
         [] {
             FollowCamera = 0;
             FollowCamSetView();
             FollowCamera = 1;
             FollowCamCutThisStep = 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NumCube = scene;
        Place();
        FollowCamLoan = 2, FollowCamInShotBox = 1;
        s32 lift = 0, pitch = 0;
        Settled(&lift, &pitch);
        ASSERT_GT(lift, 0) << "the shot lifts the look-at point";
        ASSERT_GT(pitch, 0) << "the shot steepens the view";

        // A view without the shot, shown; the next step the shot takes the view.
        Place();
        TimerRefHR += 16;
        FollowCamSetView();
        ASSERT_EQ(FollowCamShown.OffsetY, VueOffsetY);
        ASSERT_EQ(FollowCamShown.Alpha, AlphaCam);
        FollowCamCutThisStep = 0;
        c.between();
        FollowCamLoan = 2, FollowCamInShotBox = 1;
        TimerRefHR += 16;
        FollowCamSetView();
        const s32 shownLift = FollowCamShown.OffsetY - VueOffsetY, shownPitch = FollowCamShown.Alpha - AlphaCam;
        if (c.cut) {
            EXPECT_EQ(shownLift, lift);
            EXPECT_EQ(shownPitch, pitch);
        } else {
            EXPECT_GT(shownLift, 0);
            EXPECT_LT(shownLift, lift) << "the lift eases in";
            EXPECT_GE(shownPitch, 0);
            EXPECT_LT(shownPitch, pitch) << "the pitch eases in";
        }
    }
    NumCube = scene;
}

}  // namespace
