// The generated story's rooms played as a player plays them, step by step of
// 20 ms with the action bits held: the chest straight north of the start
// stops the hero in front of it and gives the ball there, the house's door
// leads through only once the villager has opened it, the hero's fist blows
// fell the hall's enemy, his athletic jump leaves the floor, and the ball he
// throws arcs, bounces and comes back to him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "devtools/devtools.h"
#include "game/extras_internal.h"
#include "game/loop.h"
#include "game/life.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "tests/game_fixture.h"
#include "tools/fixture/game_scenes.h"
#include "tools/fixture/world_interiors.h"

namespace {

constexpr u32 kUp = 0x01, kThrow = 0x10, kAction = 0x80;
constexpr s32 kNorth = 2048;

struct StoryRoom : GeneratedGame {
    s32 skipModals = DbgSkipModals;
    std::vector<u8> checkpoint = std::vector<u8>(kValidePosSize);
    u8* savedCheckpoint = BufferValidePos;

    void Enter(s32 cube) {
        BufferValidePos = checkpoint.data();
        SizeOfBufferValidePos = 0;
        EnterNewGameAt(cube);
        if (HasFatalFailure()) return;
        DbgSkipModals = 1;
        // Game time runs on a virtual clock, never the wall's: the steps move
        // it, and so does each picture of a sequence that plays within a step
        // (the chest's found object).
        FixedDtActive = FixedDtTicking = 1;
        FixedDt = 20;
        FixedDtNow = LastTime;
        ManageTime();
    }
    void TearDown() override {
        DbgSkipModals = skipModals;
        FixedDtActive = FixedDtTicking = 0;
        FixedDt = 0;
        BufferValidePos = savedCheckpoint;
        SizeOfBufferValidePos = 0;
        Input = 0;
        NewCube = -1;
        FlagChgCube = 0;
        NbObjets = 0;
        MagicBall = -1;
        GeneratedGame::TearDown();
    }
    static T_OBJET& Hero() { return ListObjet[0]; }
    static void Place(T_OBJET& o, s32 x, s32 y, s32 z, s32 beta) {
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
        o.Obj.Beta = beta;
        o.BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
    }
    // One simulation step with `input` held; the result of the step.
    static int Step(u32 input) {
        FixedDtNow += 20;
        ManageTime();
        Input = input;
        const int r = DoSimulationStep();
        LastInput = (s32)input;
        Input = 0;
        return r;
    }
    // Holds `input` until the hero has not moved for 25 steps, or a scene
    // change is asked for, or `most` steps have passed: a player holding a
    // key until something stops the hero.
    static void HoldUntilStopped(u32 input, int most = 1500) {
        int still = 0;
        for (int k = 0; k < most && still < 25 && NewCube == -1; k++) {
            const s32 x = Hero().Obj.X, z = Hero().Obj.Z;
            Step(input);
            still = x == Hero().Obj.X && z == Hero().Obj.Z ? still + 1 : 0;
        }
    }
};

struct House : StoryRoom {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(0);
    }
};

struct Hall : StoryRoom {
    void SetUp() override {
        GeneratedGame::SetUp();
        Enter(1);
    }
};

// From his start, facing north, the chest stands straight ahead of the hero:
// walking on, he is stopped in front of it, on the floor, where the action
// key opens it and gives the ball with a full bar of magic.
TEST_F(House, WalkingNorthFromTheStartTheChestStopsTheHeroAndTheActionThereFindsTheBall) {
    T_OBJET& hero = Hero();
    Place(hero, 3072, 256, 3072, kNorth);
    HoldUntilStopped(kUp);
    EXPECT_EQ(NewCube, -1) << "the hero walked out of the house";
    EXPECT_EQ(hero.Obj.Y, 256) << "the hero stands on the floor, not on the chest";
    EXPECT_GT(hero.Obj.Z, fixture::kHouseChestZ) << "stopped south of the chest";
    EXPECT_LT(hero.Obj.Z, fixture::kHouseChestZ + 600) << "stopped by the chest";
    EXPECT_EQ(ListVarGame[1], 0);
    for (int k = 0; k < 5; k++) Step(kAction);
    for (int k = 0; k < 5; k++) Step(0);
    EXPECT_EQ(ListVarGame[fixture::kBallItem], 1) << "the ball is found";
    EXPECT_EQ(MagicLevel, 1);
    EXPECT_EQ(MagicPoint, 20) << "its bar is full";
}

// The door in the north wall is a wall until the villager has opened it:
// walking into it keeps the hero in the house; once opened, it leads into
// the hall.
TEST_F(House, TheDoorLeadsIntoTheHallOnlyOnceTheVillagerHasOpenedIt) {
    T_OBJET& hero = Hero();
    Place(hero, (fixture::kHouseDoorX0 + fixture::kHouseDoorX1) / 2, 256, 1600, kNorth);
    HoldUntilStopped(kUp);
    EXPECT_EQ(NewCube, -1) << "the closed door let the hero through";
    EXPECT_LT(hero.Obj.Z, 1000) << "the hero walked up to the wall";
    // The action before the door starts the villager's talk; the talk
    // (its question answered at once) opens the door.
    for (int k = 0; k < 5 && ListVarCube[5] != 2; k++) Step(kAction);
    EXPECT_EQ(ListVarCube[5], 2) << "the villager talked";
    HoldUntilStopped(kUp);
    EXPECT_EQ(NewCube, 1) << "the open door leads into the hall";
}

// A new game starts the hero facing north, the chest straight ahead of him.
TEST_F(House, ANewGameStartsTheHeroFacingNorthTowardTheChest) {
    Step(0);
    EXPECT_EQ(Hero().Obj.Beta & 4095, kNorth);
    EXPECT_EQ(Hero().Obj.X, fixture::kHouseChestX);
    EXPECT_GT(Hero().Obj.Z, fixture::kHouseChestZ);
}

// From where the chest stopped him, a player's rough turn anywhere from a
// little east of north to well toward the east takes the hero, walking on, past the chest and up to the
// north wall in the door's stretch, where the opened door takes him through:
// the steeper ways straight to the wall, the flatter ones along the low wall
// into the corner at the door's east end.
TEST_F(House, FromTheChestAnyTurnBetweenNorthAndEastEndsBeforeTheDoor) {
    Step(0);   // the new game's first step turns him north
    for (s32 heading : {1300, 1450, 1623, 1800, 1900}) {
        SCOPED_TRACE(heading);
        T_OBJET& hero = Hero();
        Place(hero, fixture::kHouseChestX, 256, fixture::kHouseChestZ + 260, heading);
        HoldUntilStopped(kUp, 4000);   // the flatter ways slide slowly along the low wall
        EXPECT_EQ(NewCube, -1) << "the closed door let the hero through";
        EXPECT_GE(hero.Obj.X, fixture::kHouseDoorX0) << "before the door";
        EXPECT_LE(hero.Obj.X, fixture::kHouseDoorX1) << "before the door";
        EXPECT_LE(hero.Obj.Z, fixture::kHouseDoorZ1) << "against the north wall, where the door's way reaches";
    }
}

// A hero who comes in where the house's door brings him is turned to face up
// the hall, once a visit, and walking on crosses onto the island at its start.
TEST_F(Hall, AHeroComingInThroughTheHousesDoorIsTurnedUpTheHall) {
    T_OBJET& hero = Hero();
    Place(hero, fixture::kHallEntryX, 256, 4708, 1623);
    Step(0);
    EXPECT_EQ(hero.Obj.Beta & 4095, kNorth) << "turned up the hall";
    HoldUntilStopped(kUp);
    EXPECT_EQ(NewCube, 2) << "out onto the island";
    EXPECT_NEAR(NewPosX, 16384, 64) << "at the island's start";
    // Once: placed there again, he keeps the heading he has.
    NewCube = -1, FlagChgCube = 0;
    Place(hero, fixture::kHallEntryX, 256, 4708, 1000);
    Step(0);
    EXPECT_EQ(hero.Obj.Beta & 4095, 1000);
}

// The three blows of the aggressive behaviour each strike what stands in
// front of the hero: the hall's enemy staggers under them and falls.
TEST_F(Hall, TheAggressiveHerosBlowsMakeTheEnemyStaggerAndFall) {
    T_OBJET& hero = Hero();
    T_OBJET& enemy = ListObjet[fixture::kHallEnemy];
    ASSERT_EQ(enemy.Life, 5);
    hero.Life = 200;
    SetComportement(2);
    Place(hero, enemy.Obj.X, 256, enemy.Obj.Z - 350, 0);   // facing it, south
    bool staggered = false;
    std::vector<s32> lives = {enemy.Life};
    for (int k = 0; k < 1000 && enemy.Life > 0; k++) {
        Step(kAction);
        staggered |= (enemy.GenAnim == 6 || enemy.GenAnim == 22) && enemy.Obj.Anim == fixture::kAnimFigureStagger;
        if (enemy.Life != lives.back()) lives.push_back(enemy.Life);
    }
    EXPECT_TRUE(staggered) << "the enemy shows it was hit";
    EXPECT_EQ(lives, (std::vector<s32>{5, 3, 1, 0})) << "he falls to the third blow";
    EXPECT_EQ(enemy.Life, 0);
    EXPECT_EQ(enemy.HitBy, 0) << "felled by the hero";
    Step(0);
    EXPECT_EQ(enemy.Obj.Body, -1) << "gone once felled";
}

// The athletic behaviour's jump lifts the hero off the floor well above a
// step, carries him on, and brings him down again.
TEST_F(Hall, TheAthleticJumpLeavesTheFloorAndGoesOn) {
    T_OBJET& hero = Hero();
    SetComportement(1);
    Place(hero, 3072, 256, 1536, 0);   // south, across the open floor
    for (int k = 0; k < 15; k++) Step(kUp);
    const s32 z0 = hero.Obj.Z;
    Step(kUp | kAction);
    s32 top = hero.Obj.Y;
    int k = 0;
    // Until he has come down again after rising, or the jump is over.
    for (; k < 200 && !(top > 256 && hero.Obj.Y <= 256) && (k < 10 || hero.GenAnim == 14); k++) {
        Step(kUp);
        top = std::max(top, hero.Obj.Y);
    }
    EXPECT_GE(top, 256 + 200) << "the jump's height";
    EXPECT_EQ(hero.Obj.Y, 256) << "back on the floor";
    EXPECT_GT(hero.Obj.Z - z0, 400) << "the jump carried the hero on";
    for (int j = 0; j < 15; j++) Step(kUp);
    EXPECT_EQ(hero.GenAnim, 1) << "the hero walks on after landing";
}

// The ball thrown with the first level of magic rises out of the hand,
// comes down ahead, bounces, and flies back to the hero within seconds: the
// ball that ends is one homing on him, last seen within reach of him, not a
// ball that vanished where it turned.
TEST_F(Hall, TheThrownBallArcsBouncesAndComesBack) {
    T_OBJET& hero = Hero();
    ListVarGame[fixture::kBallItem] = 1;
    MagicLevel = 1, MagicPoint = 20;
    Weapon = 1;
    MagicBall = -1;
    Place(hero, 3072, 256, 1024, 0);   // south, across the open floor
    const s32 hand = hero.Obj.Y + 400;
    s32 top = -1, far = 0;
    bool out = false;
    int k = 0;
    // A tap of the key, a tenth of a second, throws.
    for (; k < 5; k++) Step(kThrow);
    for (; k < 60 && MagicBall == -1; k++) Step(0);
    ASSERT_NE(MagicBall, -1) << "the ball left the hand";
    const s32 count = MagicBallCount;
    bool bounced = false, homing = false;
    s32 last = INT32_MAX;   // the last distance of the ball homing on him
    for (; k < 400 && MagicBall != -1; k++) {
        const T_EXTRA& b = ListExtra[MagicBall];
        out = true;
        top = std::max(top, b.Y);
        const s32 d = (s32)std::hypot(b.X - hero.Obj.X, b.Z - hero.Obj.Z);
        far = std::max(far, d);
        bounced |= MagicBallCount != count;
        if (b.Flags & EXF_HOME_OBJ) homing = true, last = d;
        Step(0);
    }
    EXPECT_TRUE(out);
    EXPECT_GT(top, hand + 100) << "the ball rose out of the hand";
    EXPECT_GT(far, 1000) << "the ball flew off";
    EXPECT_TRUE(bounced) << "the ball bounced";
    EXPECT_EQ(MagicBall, -1) << "the ball came back within " << k * 20 << " ms";
    EXPECT_TRUE(homing) << "the ball turned back toward him";
    EXPECT_LT(last, far / 4) << "the ball flew back to him before it was gone";
}

}  // namespace
