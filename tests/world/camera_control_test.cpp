// Camera centring, the standard camera's search, the screen-edge rule, the
// camera keys and nudges, and the cinema bars.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/clip.h"
#include "world/world.h"
#include "tests/exterior_env.h"

namespace {

struct CameraRig : GeneratedGame {
    explicit CameraRig(u32 w = 640, u32 h = 480) : GeneratedGame(w, h) {}
    int savedFollow = 0, savedObstruct = 0, savedInterior = 0, savedPreset = 0;
    void SetUp() override {
        GeneratedGame::SetUp();
        savedFollow = FollowCamera, savedObstruct = FollowCamObstruct, savedInterior = FollowCamInterior;
        savedPreset = VueCamera;
        // The interior follow view (a setting a loaded configuration may turn
        // on) moves the view off the camera cell these tests check.
        FollowCamInterior = 0;
        NumObjFollow = 0;
        CameraZone = 0;
        CinemaMode = 0;
        VueCamera = 0;
    }
    void TearDown() override {
        FollowCamera = savedFollow, FollowCamObstruct = savedObstruct, FollowCamInterior = savedInterior;
        VueCamera = savedPreset;   // a test that switches to the far preset must not hand it on
        CubeMode = 0;
        CinemaMode = 0;
        GeneratedGame::TearDown();
    }
    static T_OBJET& Hero() { return ListObjet[0]; }
};

using CameraCentre = CameraRig;

TEST_F(CameraCentre, StraightBehindTheHero) {
    FollowCamera = 0;
    CubeMode = 0;
    Hero().Obj.X = 5000, Hero().Obj.Y = 1024, Hero().Obj.Z = 6000, Hero().Obj.Beta = 0;
    AddBetaCam = 700;
    CameraCenter(1);
    EXPECT_EQ(BetaCam, 2048);
    EXPECT_EQ(AddBetaCam, 0);
    EXPECT_EQ(VueOffsetX, 5000);
    EXPECT_EQ(VueOffsetZ, 6000 + 2500);
    EXPECT_EQ(StartXCube, 5000 / 512);
    EXPECT_EQ(StartYCube, 1024 / 256);
    EXPECT_EQ(StartZCube, 8500 / 512);
    EXPECT_EQ(VueDistance, 10500);
    EXPECT_EQ(AlphaCam, 300);
    // The other preset.
    VueCamera = 1;
    CameraCenter(1);
    EXPECT_EQ(VueDistance, 17000);
    EXPECT_EQ(AlphaCam, 530);
}

TEST_F(CameraCentre, ModeThreeInAnInteriorKeepsTheLookAt) {
    CubeMode = 0;
    StartXCube = 3, StartYCube = 2, StartZCube = 4;
    VueOffsetX = 111, VueOffsetY = 222, VueOffsetZ = 333;
    CameraCenter(3);
    EXPECT_EQ(VueOffsetX, 111);
    EXPECT_EQ(VueOffsetZ, 333);
    CameraCenter(0);
    EXPECT_EQ(VueOffsetX, 3 * 512);
    EXPECT_EQ(VueOffsetY, 2 * 256);
    EXPECT_EQ(VueOffsetZ, 4 * 512);
}

TEST_F(CameraCentre, SearchNeedsMoreThan1000Units) {
    CubeMode = 1;
    AlphaCam = 300, BetaCam = 0;
    VueDistance = 1000;
    EXPECT_EQ(SearchCameraPos(16000, 0, 16000, 0), 0);
}

TEST_F(CameraCentre, ScreenEdgeKeepsTheCellOnTheGrid) {
    CubeMode = 0;
    FollowCamera = 0;
    FollowCamInterior = 0;
    Hero().Obj.X = 40000, Hero().Obj.Y = 512, Hero().Obj.Z = 1000;
    StartXCube = 2, StartZCube = 1;
    FirstTime = 0;
    CameraScreenEdge();
    EXPECT_EQ(StartXCube, 63);
    EXPECT_EQ(StartYCube, 2);
    EXPECT_EQ(FirstTime, 1);
}

using CameraKeys = CameraRig;

TEST_F(CameraKeys, PitchActionsStepByFiveWithoutClamping) {
    FollowCamera = 1;
    CubeMode = 1;
    struct Case {
        s32 from;
        u32 action;
        s32 to;
    } cases[] = {{153, 1u << 24, 148}, {150, 1u << 24, 150}, {598, 1u << 23, 603}, {600, 1u << 23, 600}};
    for (const Case& c : cases) {
        AlphaCam = c.from;
        Input = c.action;
        GereExtKeys(Input);
        EXPECT_EQ(AlphaCam, c.to) << c.from;
        EXPECT_EQ(FollowCamOwnAlpha, c.to);
    }
    Input = 0;
    // Nudges clamp to 150..600.
    AlphaCam = 590;
    ApplyManualCameraNudge(0, 40, 0);
    EXPECT_EQ(AlphaCam, 600);
}

TEST_F(CameraKeys, ReleaseAfterAnOrbitGlides) {
    FollowCamera = 1;
    CubeMode = 1;
    Input = 0;
    ManualCameraClear();
    AddBetaCam = 0;
    ApplyManualCameraNudge(40, 0, 0);
    EXPECT_EQ(AddBetaCam, (2048 - BetaCam - Hero().Obj.Beta - 40) & 4095);
    s32 glide = 40;
    while (glide != 0) {
        const s32 before = AddBetaCam;
        GereExtKeys(0);
        glide = glide * FollowCamOrbitGlide / 100;
        if (glide >= -1 && glide <= 1) glide = 0;
        EXPECT_EQ(ManualCameraGlideBeta, glide);
        EXPECT_EQ(AddBetaCam, (before - glide) & 4095);
    }
}

TEST_F(CameraKeys, StickDeadZoneAndCeiling) {
    FollowCamera = 1;
    CubeMode = 1;
    Input = 0;
    const int sens = GamepadCameraSensX, dz = JoystickDeadzone;
    GamepadCameraSensX = 10;
    JoystickDeadzone = 8000;
    s_virtualPad = 1;
    ManualCameraClear();
    AddBetaCam = 1000;
    s_rstickX = 8000, s_rstickY = 0;
    GereExtKeys(0);
    EXPECT_EQ(ManualCameraOrbitActive, 0);   // exactly at the dead zone
    s_rstickX = 32767;
    GereExtKeys(0);
    EXPECT_EQ(ManualCameraGlideBeta, GamepadCamMaxBeta);
    s_rstickX = 0;
    s_virtualPad = 0;
    GamepadCameraSensX = sens, JoystickDeadzone = dz;
}

TEST_F(CameraKeys, ConsoleNudgeRunsItsFrames) {
    FollowCamera = 1;
    CubeMode = 1;
    Input = 0;
    ManualCameraClear();
    FollowCamOrbitGlide = 0;
    AlphaCam = 300;
    DbgCamNudgeBeta = 0, DbgCamNudgeAlpha = 10, DbgCamNudgeFrames = 3;
    for (int i = 0; i < 5; i++) GereExtKeys(0);
    EXPECT_EQ(AlphaCam, 330);
    EXPECT_EQ(DbgCamNudgeFrames, 0);
    FollowCamOrbitGlide = 75;
}

// The bars over a picture filled with one colour.
struct Cinema : CameraRig {
    explicit Cinema(u32 w = 640, u32 h = 480) : CameraRig(w, h) {}
    void SetUp() override {
        CameraRig::SetUp();
        SetClipWindow(0, 0, (s32)ModeDesiredX - 1, (s32)ModeDesiredY - 1);
        UnsetClip();
        PrevCinemaMode = 0;
        LastYCinema = 0;
        TimerRefHR = 100000;
        memset(Log, 7, (size_t)ModeDesiredX * ModeDesiredY);
    }
    u8 At(u32 x, u32 y) const { return Log[(size_t)y * ModeDesiredX + x]; }
};

TEST_F(Cinema, SlidesInOver500Ms) {
    SetCinemaMode(1);
    EXPECT_EQ(DureeCycleCinema, 500);
    TimerRefHR += 250;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 20);
    TimerRefHR += 250;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 40);
    EXPECT_EQ(ClipWindowYMax, 439);
    EXPECT_EQ(At(5, 39), 0);
    EXPECT_EQ(At(5, 40), 7);
    EXPECT_EQ(At(5, 439), 7);
    EXPECT_EQ(At(5, 440), 0);
    // Complete bars: further frames change nothing.
    memset(Log + 100 * ModeDesiredX, 9, ModeDesiredX);
    TimerRefHR += 1000;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 40);
    EXPECT_EQ(At(5, 100), 9);
}

TEST_F(Cinema, SlidesOutFromTwentyRowsIn256Ms) {
    SetCinemaMode(1);
    TimerRefHR += 250;
    FixeCinemaMode(1);
    ASSERT_EQ(ClipWindowYMin, 20);
    SetCinemaMode(0);
    EXPECT_EQ(DureeCycleCinema, 20 * 499 / 39 + 1);
    EXPECT_EQ(DureeCycleCinema, 256);
    // The slide out starts at the first frame drawn after the switch.
    FixeCinemaMode(1);
    EXPECT_EQ(DureeCycleCinema, 256);
    TimerRefHR += 128;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 10);
    TimerRefHR += 128;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 0);
    EXPECT_EQ(ClipWindowYMax, 479);
}

TEST_F(Cinema, AlmostCompleteBarsFinishAtOnce) {
    SetClipWindow(0, 39, (s32)ModeDesiredX - 1, (s32)ModeDesiredY - 40);
    SetCinemaMode(1);
    EXPECT_EQ(DureeCycleCinema, 1);
    TimerRefHR += 1;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 40);
}

struct CinemaHD : Cinema {
    CinemaHD() : Cinema(1920, 1080) {}
};

TEST_F(CinemaHD, BarRowsAt1080) {
    SetCinemaMode(1);
    TimerRefHR += 500;
    FixeCinemaMode(1);
    EXPECT_EQ(ClipWindowYMin, 40);
    EXPECT_EQ(ClipWindowYMax, 1039);
    EXPECT_EQ(At(1919, 39), 0);
    EXPECT_EQ(At(1919, 40), 7);
    EXPECT_EQ(At(0, 1039), 7);
    EXPECT_EQ(At(0, 1040), 0);
    EXPECT_EQ(At(1919, 1079), 0);
}

}  // namespace

namespace {

// On the generated island: the standard camera's search lifts an eye that
// would stand inside the terrain, and the follow camera lifts its eye off
// the ground by the clearance.
TEST(CameraOverTerrain, SearchLiftsAnEyeOutOfTheGround) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    NumObjFollow = 0;
    CameraZone = 0;
    CinemaMode = 0;
    NbObjets = 1;
    AlphaCam = 0, BetaCam = 0, VueDistance = 6000;
    const s32 y = -20000;   // far below any ground: the first point already lies inside it
    ASSERT_EQ(SearchCameraPos(16384, y, 16384, 0), 1);
    EXPECT_GE(CamPosY, CalculAltitudeObjet(CamPosX, CamPosZ, 0) + 200);
    EXPECT_GT(AlphaCam, 0);
    EXPECT_LE(AlphaCam, 1024);
    EXPECT_EQ(VueOffsetY, y);
}

TEST(CameraOverTerrain, FollowCameraKeepsItsEyeAboveTheGround) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const int keep[3] = {FollowCamera, FollowCamGround, FollowCamObstruct};
    FollowCamera = 1, FollowCamGround = 1, FollowCamObstruct = 0;
    NumObjFollow = 0, CameraZone = 0, CinemaMode = 0, NbObjets = 1;
    T_OBJET& hero = ListObjet[0];
    hero.Obj.X = 16384, hero.Obj.Z = 16384, hero.Obj.Beta = 0;
    hero.Obj.Y = CalculAltitudeObjet(16384, 16384, 0);
    AlphaCam = 0, BetaCam = 2048, AddBetaCam = 0, FollowCamBaseDist = 13750, FollowCamEffectiveDist = 0;
    FollowCamResetFrame();
    FollowCamEyeLift = 0;
    for (int i = 0; i < 60; i++) {
        TimerRefHR += 16;
        FollowCamFrame++;
        FollowCamCutThisStep = 0;
        hero.Obj.X += (i & 1) ? 1 : -1;   // keeps the update running
        UpdateFollowCameraExt();
    }
    EXPECT_FALSE(FollowCamGroundSettling);
    EXPECT_GE(CameraY, CalculAltitudeObjet(CameraX, CameraZ, -1) + FollowCamGroundClearance - 1);
    FollowCamera = keep[0], FollowCamGround = keep[1], FollowCamObstruct = keep[2];
    CubeMode = 0;
}

}  // namespace

namespace {

// A point 2500 ahead of (x, z) at angle a, as the engine's turn gives it.
s32 AheadX(s32 x, s32 a) { return x + (s32)std::lround(2500 * std::sin(a * 6.283185307179586 / 4096)); }
s32 AheadZ(s32 z, s32 a) { return z + (s32)std::lround(2500 * std::cos(a * 6.283185307179586 / 4096)); }

// Centring puts the eye behind the hero whichever way he faces, the look-at
// 2500 ahead of him; the keep-the-offset mode keeps the player's swing
// around him and looks along it.
TEST_F(CameraCentre, BehindTheHeroFacingAnyWayAndKeepingTheOffset) {
    struct Case {
        s32 beta, mode, addBeta;
        s32 betaCam, addAfter;
    } cases[] = {
        {0, 1, 700, 2048, 0},       {1024, 1, 700, 1024, 0},   {512, 1, 0, 1536, 0},
        {3000, 1, -300, 3144, 0},   {0, 2, 700, 1348, 700},    {1024, 2, 700, 324, 700},
        {3500, 2, 1000, 1644, 1000}, {2048, 2, -512, 512, -512},
    };
    FollowCamera = 0;
    CubeMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("beta " + std::to_string(c.beta) + " mode " + std::to_string(c.mode));
        Hero().Obj.X = 16000, Hero().Obj.Y = 1024, Hero().Obj.Z = 15000, Hero().Obj.Beta = c.beta;
        AddBetaCam = c.addBeta;
        GammaCam = 5;
        CameraCenter(c.mode);
        EXPECT_EQ(BetaCam, c.betaCam);
        EXPECT_EQ(AddBetaCam, c.addAfter);
        const s32 look = c.beta + c.addAfter;
        EXPECT_NEAR(VueOffsetX, AheadX(16000, look), 3);
        EXPECT_NEAR(VueOffsetZ, AheadZ(15000, look), 3);
        EXPECT_EQ(VueOffsetY, 1024);
        EXPECT_EQ(StartXCube, VueOffsetX / 512);
        EXPECT_EQ(StartZCube, VueOffsetZ / 512);
        EXPECT_EQ(GammaCam, c.mode == 1 ? 0 : 5);
    }
}

// Indoors the camera moves on when the hero's point on the screen comes
// within 80 pixels of the left or top edge, 100 of the right or 50 of the
// bottom, and leads him: the camera cell goes half as far again past him.
TEST_F(CameraCentre, ScreenEdgeMarginsAndLead) {
    CubeMode = 0;
    FollowCamera = 0;
    FollowCamInterior = 0;
    ClipWindowXMin = 0, ClipWindowYMin = 0, ClipWindowXMax = 639, ClipWindowYMax = 479;
    // The view's centre as a game on this screen sets it (run alone, no test
    // before this one has drawn an indoor frame).
    FollowCamIsoCentreX = (s32)ModeDesiredX / 2 - 9, FollowCamIsoCentreY = (s32)ModeDesiredY / 2;
    struct Case {
        const char* name;
        int dx, dz, dy;   // the hero walks this way from the cell's centre...
        int axis;         // ...until his point's x (0) or y (1) on the screen...
        int at;           // ...stands here
        bool moves;
    } cases[] = {
        {"79 from the left", -1, 1, 0, 0, 79, true},     {"80 from the left", -1, 1, 0, 0, 80, false},
        {"99 from the right", 1, -1, 0, 0, 540, true},   {"100 from the right", 1, -1, 0, 0, 539, false},
        {"79 from the top", 0, 0, 1, 1, 79, true},       {"80 from the top", 0, 0, 1, 1, 80, false},
        {"49 from the bottom", 0, 0, -1, 1, 430, true},  {"50 from the bottom", 0, 0, -1, 1, 429, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartXCube = 30, StartYCube = 10, StartZCube = 30;
        CameraCenter(0);
        const s32 x0 = 30 * 512 + 256, y0 = 10 * 256, z0 = 30 * 512 + 256;
        s32 step = -1;
        for (s32 s = 0; s < 20000 && step < 0; s++) {
            PtrProjectPoint(x0 + c.dx * s, y0 + c.dy * s, z0 + c.dz * s);
            if ((c.axis == 0 ? Xp : Yp) == c.at) step = s;
        }
        ASSERT_GE(step, 0) << "no point projects there";
        T_OBJET& h = Hero();
        h.Obj.X = x0 + c.dx * step, h.Obj.Y = y0 + c.dy * step, h.Obj.Z = z0 + c.dz * step;
        FirstTime = 0;
        CameraScreenEdge();
        EXPECT_EQ(FirstTime, c.moves ? 1 : 0);
        const s32 cx = h.Obj.X / 512, cz = h.Obj.Z / 512;
        EXPECT_EQ(StartXCube, c.moves ? std::min(cx + (cx - 30) / 2, 63) : 30);
        EXPECT_EQ(StartZCube, c.moves ? std::min(cz + (cz - 30) / 2, 63) : 30);
        EXPECT_EQ(StartYCube, c.moves ? h.Obj.Y / 256 : 10);
    }
}

}  // namespace

namespace {

// Outdoors the screen-edge rule puts the camera 2500 ahead of the hero, the
// way he faces.
TEST(CameraOverTerrain, ScreenEdgeLeadsTheHeroOutdoors) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    const int keep = FollowCamera;
    FollowCamera = 0, NumObjFollow = 0, CameraZone = 0, CinemaMode = 0, NbObjets = 1;
    ClipWindowXMin = 0, ClipWindowYMin = 0, ClipWindowXMax = 639, ClipWindowYMax = 479;
    for (s32 beta : {0, 1024, 2048, 3072, 700}) {
        SCOPED_TRACE(beta);
        env.View(16384, 1500, 16384, 150, 0, 20000);
        T_OBJET& h = ListObjet[0];
        h.Obj.X = 16384 + 12000, h.Obj.Y = 1500, h.Obj.Z = 16384, h.Obj.Beta = beta;
        PtrProjectPoint(h.Obj.X, h.Obj.Y, h.Obj.Z);
        ASSERT_GE(Xp, ClipWindowXMax - 99) << "the hero stands off the screen's right";
        StartXCube = StartZCube = 0;
        FirstTime = 0;
        CameraScreenEdge();
        EXPECT_EQ(FirstTime, 1);
        EXPECT_EQ(StartXCube, std::min(AheadX(h.Obj.X, beta) / 512, 63));
        EXPECT_EQ(StartZCube, AheadZ(h.Obj.Z, beta) / 512);
    }
    FollowCamera = keep;
}

// When the search lifts the eye, the look-at slides from 2500 ahead of the
// hero (at the usual pitch) toward the hero himself (looking straight down),
// on the side away from the eye.
TEST(CameraOverTerrain, TheLookAtFollowsTheLiftedPitch) {
    ExteriorEnv env(640, 480);
    ASSERT_TRUE(env.ok);
    NumObjFollow = 0, CameraZone = 0, CinemaMode = 0, NbObjets = 1;
    const s32 ground = CalculAltitudeObjet(16384, 16384, 0);
    for (s32 beta : {0, 1024, 3000}) {
        for (s32 y : {-20000, ground - 1500, ground - 700}) {
            SCOPED_TRACE("beta " + std::to_string(beta) + " y " + std::to_string(y));
            AlphaCam = 0, BetaCam = beta, VueDistance = 6000;
            VueOffsetX = VueOffsetZ = -1;
            ASSERT_EQ(SearchCameraPos(16384, y, 16384, 0), 1);
            const double s = 16384 * std::sin((AlphaCam & 4095) * 6.283185307179586 / 4096);
            const double oz = 2500 - 2500 * (s - 7276) / 9108;
            const double lx = VueOffsetX - 16384, lz = VueOffsetZ - 16384;
            EXPECT_NEAR(std::hypot(lx, lz), oz, 4);
            EXPECT_LE(lx * (CamPosX - 16384) + lz * (CamPosZ - 16384), 0) << "the look-at stands on the eye's side";
            EXPECT_EQ(VueOffsetY, y);
        }
    }
}

}  // namespace

namespace {

// On the island with the follow camera on and a camera zone holding the view.
struct ZoneShotOutdoors : CameraRig {
    s32 savedBlendMs = FollowCamShotBlendMs;
    void SetUp() override {
        CameraRig::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        NewCube = 2;
        ChangeCube();
        ASSERT_EQ(NumCube, 2);
        ASSERT_EQ(CubeMode, 1);
        FlagChgCube = FlagFade = FlagPal = 0;
        FollowCamera = 1;
        FollowCamShotBlendMs = 900;
        AffScene(1);
    }
    void TearDown() override {
        FollowCamShotBlendMs = savedBlendMs;
        FollowCamBlendOn = 0;
        KeepImpactRain = FirstTime = 0;
        CameraZone = 0;
        NewCube = -1;
        CameraRig::TearDown();
    }
    // A camera zone takes the view from the one last shown, as the zone code does.
    static void ZoneTakesTheView(bool blend) {
        CameraZone = 1;
        FollowCamShownLive = blend ? 1 : 0;
        FollowCamShownCube = NumCube;
        FollowCamCutThisStep = 0;
        EXPECT_EQ(FollowCamBlendFromShown(), blend ? 1 : 0);
    }
};

}  // namespace

// While a camera zone's shot blends in outdoors, each step's camera work asks
// for a full redraw that keeps the splashing raindrops where they are (the
// view moves, the rain does not start over); without a blend, or in cinema
// mode (which cuts), it asks for neither.
TEST_F(ZoneShotOutdoors, ABlendingShotRedrawsInFullAndKeepsTheRain) {
    const struct {
        const char* what;
        bool blend, cinema;
        s32 redraw;
    } cases[] = {
        {"blending into the shot", true, false, 1},
        {"cut into the shot", false, false, 0},
        {"cinema mode", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeepImpactRain = FirstTime = 0;   // as every frame starts
        ZoneTakesTheView(c.blend);
        CinemaMode = c.cinema ? 1 : 0;
        CameraStep();
        EXPECT_EQ(KeepImpactRain, c.redraw);
        EXPECT_EQ(FirstTime, c.redraw);
        CinemaMode = 0;
        FollowCamBlendOn = 0;
    }
}

// The full redraw places the splashing drops again around the camera, unless
// the camera work asked to keep them; falling drops are left to the rain's own
// step (the rain is not drawn here, so that nothing else moves a drop).
TEST_F(ZoneShotOutdoors, AFullRedrawKeepsTheSplashesOnlyWhenAskedTo) {
    const int rainEnable = RainEnable;
    RainEnable = 0;
    for (s32 keep : {1, 0}) {
        SCOPED_TRACE(keep ? "kept" : "placed again");
        InitRain();
        for (int i = 0; i < kMaxRain; i += 2) TabRain[i].State = (s32)TimerRefHR + 1;   // splashing
        const std::vector<T_RAIN> before(TabRain, TabRain + kMaxRain);
        KeepImpactRain = keep;
        AffScene(1);
        for (int i = 0; i < kMaxRain; i++) {
            if (i % 2 || keep) {
                ASSERT_EQ(TabRain[i].State, before[i].State) << i;
                ASSERT_EQ(TabRain[i].A, before[i].A) << i;
            } else {
                ASSERT_EQ(TabRain[i].State, 0) << i << ": a splash not placed again";
            }
        }
    }
    RainEnable = rainEnable;
}
