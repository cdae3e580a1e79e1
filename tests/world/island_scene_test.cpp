// The generated exterior scene as a player meets it: loaded from the
// generated data and run through whole simulation steps. Zones, track points
// and heights come from the generator's constants and the island's vertex
// heights, not from the engine's own tables.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "media/media.h"
#include "game/scene_file.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "tools/fixture/island.h"
#include "tools/fixture/world_island.h"
#include "world/incrust.h"
#include "world/island.h"
#include "world/camera.h"
#include "platform/platform_fake.h"
#include <cstdlib>
#include <vector>
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include <cstring>

namespace {

struct IslandScene : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();   // scene 0, where a new game starts
        ASSERT_EQ(NumCube, 0);
        NewCube = 2;
        FlagChgCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 2);
        NewCube = -1;
        FirstLoop = 0;
        Input = 0;
        ResetStepMovers();
    }
    void TearDown() override {
        ClearIncrustDisp();
        FlagRain = 0;
        FlagTheEnd = -1;
        NewCube = -1;
        FlagChgCube = 0;
        NbObjets = 0;
        Exterior_FreeCaches();
        GeneratedGame::TearDown();
    }
    T_OBJET& Hero() { return ListObjet[0]; }
    void Place(s32 x, s32 y, s32 z) {
        T_OBJET& o = Hero();
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
    }
    // One step of 20 ms of game time; returns what the step returned.
    int Step() {
        TimerRefHR += 20;
        return DoSimulationStep();
    }
    // Going north along x, the z at which the ground triangles start to
    // reach below the level given (the island's heights fall toward z 0).
    static s32 NorthEnd(s32 x, int below) {
        int vz = 0;
        while (vz < 64 && fixture::IslandHeight(x >> 9, vz + 1) < below) vz++;
        return (vz + 1) * 512;
    }
    int RainSpells() const {
        int n = 0;
        for (const T_INCRUST_DISP& d : ListIncrustDisp) n += d.Num != -1 && d.Type == INCRUST_RAIN_END;
        return n;
    }
    u32 RainEnd() const {
        for (const T_INCRUST_DISP& d : ListIncrustDisp)
            if (d.Num != -1 && d.Type == INCRUST_RAIN_END) return d.TimerEnd;
        return 0;
    }
};

TEST_F(IslandScene, SceneTwoIsTheIslandWithItsDecorsWagonMusicAndItsHolomapPlace) {
    EXPECT_EQ(CubeMode, 1);
    EXPECT_EQ(Island, fixture::kIslandNumber);
    EXPECT_EQ(NbObjDecors, (s32)fixture::IslandDecors().size());
    EXPECT_EQ(CubeJingle, fixture::kIslandSceneMusic);
    ASSERT_EQ(NbObjets, 4);   // the hero, the post, the wagon and the buggy
    const T_OBJET& wagon = ListObjet[fixture::kIslandWagonSlot];
    EXPECT_TRUE(wagon.Flags & OBJ_CARRIER);
    EXPECT_EQ(wagon.Obj.Z, fixture::kIslandRailLineZ);
    // The place is marked by the scene's own script on its first step.
    EXPECT_FALSE(TabArrow[50 + 2].Status & 1);
    Step();
    EXPECT_TRUE(TabArrow[50 + 2].Status & 1);
    EXPECT_FALSE(TabArrow[50 + 0].Status & 1) << "only the visited place is marked";
}

// Each place of the route shows on the holomap once the hero has been there.
TEST_F(IslandScene, EachVisitedPlaceOfTheRouteIsMarkedOnTheHolomap) {
    for (int scene : {0, 1}) {
        EXPECT_FALSE(TabArrow[50 + scene].Status & 1) << "scene " << scene;
        NewCube = (s16)scene;
        ChangeCube();
        ASSERT_EQ(NumCube, scene);
        NewCube = -1;
        FirstLoop = 0;
        Step();
        EXPECT_TRUE(TabArrow[50 + scene].Status & 1) << "scene " << scene;
    }
}

// Every scene of the playable route names a music whose file the generated
// music folder holds.
TEST_F(IslandScene, EachSceneOfTheRouteNamesAMusicThatExists) {
    if (!std::filesystem::exists(dir + "/music")) GTEST_SKIP() << "no music folder (sox missing)";
    for (int scene : {0, 1, 2}) {
        NumCube = (s16)scene;
        LoadScene(scene);
        ASSERT_GE(CubeJingle, 0) << "scene " << scene;
        ASSERT_LT(CubeJingle, 25) << "scene " << scene;
        const int jingle = PtrTrackCD[CubeJingle] & 0x7F;
        bool found = false;
        for (const auto& f : std::filesystem::directory_iterator(dir + "/music"))
            found = found || GetNumJingle(f.path().c_str()) == jingle;
        EXPECT_TRUE(found) << "scene " << scene << " names music " << CubeJingle << " (jingle " << jingle << ")";
    }
}

// Walking under the cloud over the hill starts a shower once per entry.
TEST_F(IslandScene, RainFallsEachTimeTheHeroWalksUnderTheCloud) {
    const int vx = 37, vz = 21;   // a vertex of the hill inside the zone
    static_assert(vx * 512 >= fixture::kIslandRainX0 && vz * 512 >= fixture::kIslandRainZ0);
    Step();
    EXPECT_EQ(FlagRain, 0);
    EXPECT_EQ(RainSpells(), 0);
    Place(vx * 512, fixture::IslandHeight(vx, vz), vz * 512);
    Step();
    EXPECT_EQ(FlagRain, 1);
    ASSERT_EQ(RainSpells(), 1);
    EXPECT_EQ(RainEnd(), TimerRefHR + 20000);
    const u32 first = RainEnd();
    for (int k = 0; k < 10; k++) Step();
    EXPECT_EQ(RainEnd(), first) << "staying in the zone starts no new shower";
    Place(16384, 512, 16384);
    Step();
    Place(vx * 512, fixture::IslandHeight(vx, vz), vz * 512);
    Step();
    EXPECT_EQ(RainSpells(), 1);
    EXPECT_EQ(RainEnd(), TimerRefHR + 20000) << "coming back renews the shower";
}

// A hero standing on the wagon rides it east along the rail line.
TEST_F(IslandScene, TheWagonCarriesItsRiderAlongTheRail) {
    T_OBJET& wagon = ListObjet[fixture::kIslandWagonSlot];
    const s32 x0 = wagon.Obj.X;
    Place(x0, wagon.Obj.Y + 200, wagon.Obj.Z);
    for (int k = 0; k < 10; k++) Step();
    ASSERT_EQ(Hero().CarryBy, fixture::kIslandWagonSlot) << "the hero did not land on the wagon";
    const s32 heroX0 = Hero().Obj.X;
    for (int k = 0; k < 250; k++) {   // five seconds
        Step();
        ASSERT_NEAR(wagon.Obj.Z, fixture::kIslandRailLineZ, 64) << "the wagon left its line at step " << k;
    }
    // 320 units a second for five seconds, less the start of the first key frame.
    EXPECT_GT(wagon.Obj.X - x0, 1200);
    EXPECT_LT(wagon.Obj.X - x0, 1700);
    EXPECT_EQ(Hero().CarryBy, fixture::kIslandWagonSlot);
    EXPECT_NEAR(Hero().Obj.X - heroX0, wagon.Obj.X - x0, 64);
    EXPECT_EQ(Hero().Obj.Y + Hero().YMin, wagon.Obj.Y + wagon.YMax + 1) << "the rider stands on the wagon's top";
    EXPECT_EQ(wagon.YMax, 160) << "the wagon's box is its cube's upper half";
}

// The station at the end of the line ends the game.
// A message zone that names a camera shot cuts to it: the follow camera's
// blend from the view shown is dropped for the message's shot.
TEST_F(IslandScene, AMessageShotCutsInsteadOfBlending) {
    const s32 keep[4] = {FollowCamera, FollowCamShotBlendMs, DbgSkipModals, CinemaMode};
    FollowCamera = 1;
    FollowCamShotBlendMs = 400;
    DbgSkipModals = 1;   // the message closes by itself
    CinemaMode = 0;
    const s32 hx = 9000, hz = 9000;
    Place(hx, 512, hz);
    Hero().Obj.Beta = 2048;
    ASSERT_LT(NbZones + 2, kMaxZones);
    ASSERT_EQ(ListZone, SceneZones);
    T_ZONE& shot = SceneZones[NbZones++];
    std::memset(&shot, 0, sizeof shot);
    shot.Type = ZONE_TYPE_CAMERA, shot.Num = 77, shot.Flags = ZONE_ON;
    shot.Info0 = 10, shot.Info1 = 8, shot.Info2 = 12, shot.Info3 = 300, shot.Info4 = 1000, shot.Info6 = 9000;
    T_ZONE& msg = SceneZones[NbZones++];
    std::memset(&msg, 0, sizeof msg);
    msg.Type = ZONE_TYPE_MESSAGE, msg.Num = 0, msg.Info1 = 77, msg.Info2 = 1;
    msg.XMin = hx - 100, msg.XMax = hx + 100, msg.ZMin = hz - 200, msg.ZMax = hz + 200, msg.YMax = 2000;
    FollowCamShownLive = 1;
    FollowCamShownCube = NumCube;
    FollowCamCutThisStep = 0;
    ASSERT_EQ(FollowCamBlendFromShown(), 1);   // a shot taken here would blend
    GereZoneMessage(&Hero(), &msg);
    EXPECT_EQ(BetaCam, 1000);
    EXPECT_EQ(VueDistance, 9000);
    EXPECT_EQ(FlagCameraForcee, 1);
    EXPECT_EQ(FollowCamBlendOn, 0);
    NbZones -= 2;
    FollowCamera = keep[0], FollowCamShotBlendMs = keep[1], DbgSkipModals = keep[2], CinemaMode = (u8)keep[3];
}

// The buggy's wheel by the action key alone, as a player presses it: held a
// few steps to get in, let go, pressed again to get out, held on beside it,
// let go and pressed again to get back in. At the wheel the key reads as the
// latched action (2), not the normal action (1); on foot a held key goes on
// reading 1. Each press counts once.
TEST_F(IslandScene, TheActionKeyTakesTheBuggysWheelAndLeavesIt) {
    constexpr u32 kAction = 0x80;
    T_OBJET& hero = Hero();
    const T_OBJET& buggy = ListObjet[fixture::kIslandBuggySlot];
    Place(buggy.Obj.X, 512, buggy.Obj.Z + 500);
    Step();
    ASSERT_EQ(hero.Move, 1);
    // At the wheel the buggy's actor is put away and the hero is drawn as the
    // buggy with its driver: the buggy's body, not his own on foot, lest the
    // buggy vanish from under him.
    const s16 heroBody = hero.Obj.Body, buggyBody = buggy.Obj.Body;
    ASSERT_NE(buggyBody, -1);
    ASSERT_NE(heroBody, buggyBody);
    struct Phase {
        const char* what;
        u32 input;
        int steps;
        int move, behaviour;
    };
    const Phase phases[] = {
        {"the key pressed beside the buggy takes the wheel", kAction, 1, 13, 12},
        {"the same press, still held, does not let him out", kAction, 10, 13, 12},
        {"let go, he stays at the wheel", 0, 3, 13, 12},
        {"pressed again, he gets out", kAction, 1, 1, 0},
        {"the same press, still held beside it, does not take him back in", kAction, 10, 1, 0},
        {"let go, he stays out", 0, 5, 1, 0},
        {"pressed again beside it, he takes the wheel again", kAction, 1, 13, 12},
    };
    for (const Phase& p : phases) {
        for (int k = 0; k < p.steps; k++) {
            Input = p.input;
            Step();
        }
        EXPECT_EQ(hero.Move, p.move) << p.what;
        EXPECT_EQ(Comportement, p.behaviour) << p.what;
        const bool atWheel = p.move == 13;
        EXPECT_EQ(hero.Obj.Body, atWheel ? buggyBody : heroBody) << p.what;
        EXPECT_EQ(buggy.Obj.Body, atWheel ? -1 : buggyBody) << p.what;
        if (p.move == 1 && p.input == 0)   // out, on foot beside the buggy
            EXPECT_GT(Distance2D(hero.Obj.X, hero.Obj.Z, buggy.Obj.X, buggy.Obj.Z), 100) << p.what;
    }
    Input = 0;
}

// Driven straight north at full speed, the buggy crosses the plateau and the
// shallows and stops where the sea gets deep: the ground there drowns the
// driver instead of letting him drive on along the sea floor.
TEST_F(IslandScene, TheBuggyDrivenIntoTheSeaStopsAtTheDeepWater) {
    constexpr u32 kUp = 0x01, kAction = 0x80;
    T_OBJET& hero = Hero();
    const T_OBJET& buggy = ListObjet[fixture::kIslandBuggySlot];
    Place(buggy.Obj.X, 512, buggy.Obj.Z + 500);
    Input = 0;   // come up to it without the key, then press it
    Step();
    Input = kAction;
    Step();
    ASSERT_EQ(hero.Move, 13);
    s32 lowest = hero.Obj.Y;
    for (int k = 0; k < 400 && hero.Life > 0; k++) {   // eight seconds at most
        Input = kUp;
        Step();
        lowest = std::min(lowest, hero.Obj.Y);
    }
    Input = 0;
    EXPECT_LE(hero.Life, 0) << "drowned at z " << hero.Obj.Z;
    // Beyond the shallows the sea floor goes down to -400 at the island's
    // edge (600 for a deep kind's altitude); the deep ground begins where a
    // triangle reaches 200 below the surface.
    EXPECT_LT(hero.Obj.Z, NorthEnd(hero.Obj.X, fixture::kIslandDeepWater)) << "reached the deep water";
    EXPECT_GT(hero.Obj.Z, NorthEnd(hero.Obj.X, fixture::kIslandDeepWater) - 512) << "went on into the sea";
    EXPECT_GT(lowest, -450) << "never down on the sea floor";
}

// At full speed the buggy covers 3800 units a second of game time and no
// more: the driver's own animation (he sits at the wheel) adds no step of
// its own to the buggy's.
TEST_F(IslandScene, TheDrivenBuggysTopSpeedIs3800UnitsASecond) {
    constexpr u32 kUp = 0x01, kAction = 0x80;
    T_OBJET& hero = Hero();
    const T_OBJET& buggy = ListObjet[fixture::kIslandBuggySlot];
    Place(buggy.Obj.X, 512, buggy.Obj.Z + 500);
    Input = 0;
    Step();
    Input = kAction;
    Step();
    ASSERT_EQ(hero.Move, 13);
    Input = kUp;
    for (int k = 0; k < 60; k++) Step();   // 1.2 s: full speed after 0.95 s
    const s32 x0 = hero.Obj.X, z0 = hero.Obj.Z;
    constexpr int kSteps = 25;              // half a second, still on the plateau
    for (int k = 0; k < kSteps; k++) Step();
    Input = 0;
    ASSERT_GT(hero.Life, 0);
    EXPECT_EQ(hero.Move, 13);
    const s32 covered = Distance2D(x0, z0, hero.Obj.X, hero.Obj.Z);
    EXPECT_NEAR(covered, kSteps * 3800 * 20 / 1000, 8) << "units a second: " << covered * 1000 / (kSteps * 20);
    EXPECT_LT(hero.Obj.Z, z0) << "north, the way it faces";
}

// On foot the hero walks north off the plateau, through the shallows, and
// drowns where the sea gets deep: the deep ground kills him at its edge,
// with the drowning animation, instead of letting him walk the sea floor.
TEST_F(IslandScene, TheHeroWalkingIntoTheDeepSeaDrowns) {
    constexpr u32 kUp = 0x01;
    T_OBJET& hero = Hero();
    Place(16384, 512, 7 * 512);   // on the plateau, just south of the shore
    hero.Obj.Beta = 2048;         // facing north
    hero.BoundAngle = {0, 500, (s32)TimerRefHR, 2048, 2048};
    Input = 0;
    Step();
    ASSERT_EQ(hero.Move, 1);
    ASSERT_GT(hero.Life, 0);
    s32 lowest = hero.Obj.Y;
    bool wet = false;
    for (int k = 0; k < 1000 && hero.Life > 0; k++) {   // twenty seconds at most
        Input = kUp;
        Step();
        lowest = std::min(lowest, hero.Obj.Y);
        wet |= (hero.Flags & 0x200000) != 0 && hero.Life > 0;
    }
    Input = 0;
    ASSERT_LE(hero.Life, 0) << "still alive at z " << hero.Obj.Z;
    EXPECT_EQ(hero.GenAnim, 21) << "the drowning animation";
    EXPECT_TRUE(hero.Flags & 0x1000) << "dying";
    EXPECT_TRUE(hero.Flags & 0x200000) << "in the water";
    EXPECT_EQ(FlagWater, 1);
    EXPECT_EQ(hero.Move, 0) << "no longer under the player's control";
    EXPECT_TRUE(wet) << "waded through the shallows first";
    // The deep ground begins where a triangle reaches 200 below the surface.
    EXPECT_LT(hero.Obj.Z, NorthEnd(hero.Obj.X, fixture::kIslandDeepWater)) << "died before the deep water";
    EXPECT_GT(hero.Obj.Z, NorthEnd(hero.Obj.X, fixture::kIslandDeepWater) - 512) << "walked on into the sea";
    EXPECT_GT(lowest, -450) << "down on the sea floor";
}

TEST_F(IslandScene, TheStationZoneEndsTheGame) {
    EXPECT_EQ(Step(), STEP_DONE);
    Place(fixture::kIslandStationX0 + 512, 512, fixture::kIslandRailLineZ);
    EXPECT_EQ(Step(), LOOP_GAME_END);
}

// The camera zone east of the landing lends the follow camera's view to its
// shot. The shot blends in from the view last shown, each frame of the blend
// drawn anew through the game loop: the view shown moves frame by frame from
// the follow camera's to the shot's and rests there.
std::vector<T_FOLLOW_CAM_VIEW> s_shotShown;   // the view each drawn frame showed, once the hero is in the zone
int s_shotFrames;
void ShotFrameEnd() {
    ++s_shotFrames;
    if (s_shotFrames == 3) {   // two frames of the follow camera, then the hero steps into the zone
        T_OBJET& hero = ListObjet[0];
        hero.Obj.X = hero.OldX = (fixture::kIslandShotX0 + fixture::kIslandShotX1) / 2;
        hero.Obj.Z = hero.OldZ = (fixture::kIslandShotZ0 + fixture::kIslandShotZ1) / 2;
        hero.Obj.Y = hero.OldY = 512;
        return;
    }
    if (s_shotFrames < 3) return;
    s_shotShown.push_back(FollowCamShown);
    const T_FOLLOW_CAM_VIEW& v = FollowCamShown;
    const bool resting = !FollowCamBlendOn && v.Alpha == fixture::kIslandShotAlpha &&
                         v.Beta == fixture::kIslandShotBeta && v.Distance == fixture::kIslandShotDistance;
    if (resting || s_shotFrames > 600) FlagTheEnd = 0;
}

TEST_F(IslandScene, ACameraZoneShotBlendsInFrameByFrame) {
    const s32 keep[3] = {FollowCamera, FollowCamShotBlendMs, FixedTimestep};
    const GameFrameTraceHooks hooks = g_gameFrameTraceHooks;
    const u64 tickStep = PlatformFake_State().tickStep;
    FollowCamera = 1;
    FollowCamShotBlendMs = 900;
    FixedTimestep = 16;
    DemoSlide = 0;   // a menu demo run before would end the loop at a key
    PlatformFake_State().tickStep = 20;
    g_gameFrameTraceHooks.frameEnd = ShotFrameEnd;
    s_shotShown.clear();
    s_shotFrames = 0;
    const int r = MainLoop();
    g_gameFrameTraceHooks = hooks;
    PlatformFake_State().tickStep = tickStep;
    FollowCamera = keep[0], FollowCamShotBlendMs = keep[1], FixedTimestep = keep[2];
    ASSERT_EQ(r, LOOP_TO_MENU);

    ASSERT_GE(s_shotShown.size(), 3u);
    const T_FOLLOW_CAM_VIEW& from = s_shotShown.front();
    const T_FOLLOW_CAM_VIEW& to = s_shotShown.back();
    ASSERT_NE(from.Distance, fixture::kIslandShotDistance) << "the follow camera already showed the shot";
    EXPECT_EQ(to.Alpha, fixture::kIslandShotAlpha) << "the shot never showed";
    EXPECT_EQ(to.Beta, fixture::kIslandShotBeta);
    EXPECT_EQ(to.Distance, fixture::kIslandShotDistance);
    EXPECT_EQ(to.OffsetX, fixture::kIslandShotCellX * 512);
    EXPECT_EQ(to.OffsetY, fixture::kIslandShotCellY * 256);
    EXPECT_EQ(to.OffsetZ, fixture::kIslandShotCellZ * 512);
    // Between the two, the distance shown moves toward the shot's at every
    // drawn frame, over most of the blend's 900 ms.
    int moves = 0;
    for (size_t k = 1; k < s_shotShown.size(); k++) {
        const s32 before = s_shotShown[k - 1].Distance, now = s_shotShown[k].Distance;
        EXPECT_LE(std::abs(fixture::kIslandShotDistance - now), std::abs(fixture::kIslandShotDistance - before))
            << "frame " << k;
        moves += now != before;
    }
    EXPECT_GE(moves, 4);
    EXPECT_LE(s_shotShown.size(), 200u);
}

}  // namespace
