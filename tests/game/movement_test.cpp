// Movement on the generated movement scene (scene 3): whole simulation steps
// through the world hooks. The hero's walk animation steps 64 units per key
// frame of 200 ms; the room's floor top is at Y 256, the step's at 512, the
// tower's at 2304, and every position below is reasoned from those bricks.
#include <gtest/gtest.h>
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "tools/fixture/background.h"
#include "tools/fixture/game_scenes.h"

namespace {

using namespace fixture::moveroom;
namespace room = fixture::room;

struct Movement : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        NewCube = 3;
        FlagChgCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 3);
        FirstLoop = 0;
        Input = 0;
        LastInput = LastMyJoy = LastMyFire = LastJoyFlag = 0;
        Jumping = Pushing = 0;
        ResetStepMovers();
        // The generated hero body's box is centred on its origin; a walking
        // actor's box stands on its feet.
        T_OBJET& h = ListObjet[0];
        h.XMin = h.ZMin = -100, h.XMax = h.ZMax = 100, h.YMin = 0, h.YMax = 600;
    }
    void TearDown() override {
        Input = 0;
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
    T_OBJET& Hero() { return ListObjet[0]; }
    void Place(T_OBJET& o, s32 x, s32 y, s32 z, s32 beta) {
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
        o.Obj.Beta = beta;
        o.BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
    }
    // Steps of 20 ms of game time with the given action bits held.
    void Run(u32 input, int steps) {
        for (int k = 0; k < steps; k++) {
            TimerRefHR += 20;
            Input = input;
            DoSimulationStep();
            LastInput = (s32)input;
        }
        Input = 0;
    }
};

TEST_F(Movement, WalkingIntoAWallStopsAtTheWall) {
    // Facing -Z towards the wall along z = 0 (cells z = 0, layers 1..4).
    Place(Hero(), 2304, 256, 1536, 2048);
    Run(1, 300);
    EXPECT_EQ(Hero().GenAnim, 1);
    EXPECT_EQ(Hero().Obj.Z, 512 - Hero().ZMin);   // the box's front touches the wall's face
    EXPECT_EQ(Hero().Obj.X, 2304);
    EXPECT_EQ(Hero().Obj.Y, 256);
}

TEST_F(Movement, WalkingOffTheStepFallsAndLands) {
    // On top of the step, heading +X: beyond it the floor lies 256 lower.
    Place(Hero(), room::kStepX * 512 + 256, 512, room::kStepZ * 512 + 256, 1024);
    const s16 life = Hero().Life;
    bool fell = false;
    for (int k = 0; k < 200; k++) {
        Run(1, 1);
        fell |= (Hero().WorkFlags & WF_FALLING) != 0;
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_GT(Hero().Obj.X, (room::kStepX + 1) * 512);
    EXPECT_EQ(Hero().Life, life);   // 256 units cost nothing
    EXPECT_FALSE(Hero().WorkFlags & WF_FALLING);
    EXPECT_EQ(StartYFalling, 0);
}

TEST_F(Movement, AFallOf2048CostsFivePoints) {
    Place(Hero(), kTowerX * 512 + 256, (kTowerTop + 1) * 256, kTowerZ * 512 + 256, 1024);
    const s16 life = Hero().Life;
    Run(1, 400);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_EQ(Hero().Life, life - 5);   // from 2304 down to 256
}

TEST_F(Movement, TheSlopeRaisesTheHeroByItsHeight) {
    // Heading +X from the floor up the slope (code 2, rising along X) onto the step.
    Place(Hero(), (room::kSlopeX - 1) * 512 + 256, 256, room::kSlopeZ * 512 + 256, 1024);
    int onSlope = 0;
    for (int k = 0; k < 150; k++) {   // about 960 units: into the step's cell, not beyond it
        Run(1, 1);
        const s32 dx = Hero().Obj.X - room::kSlopeX * 512;
        if (dx > 0 && dx < 512 && Hero().Obj.Y > 256) {
            EXPECT_EQ(Hero().Obj.Y, 256 + dx / 2) << "at dx " << dx;
            onSlope++;
        }
    }
    EXPECT_GT(onSlope, 5);
    EXPECT_EQ(Hero().Obj.Y, 512);   // on the step
    EXPECT_GE(Hero().Obj.X, room::kStepX * 512);
}

TEST_F(Movement, APushedCrateMoves) {
    T_OBJET& crate = ListObjet[fixture::kMoveCrate];
    ASSERT_TRUE(crate.Flags & OBJ_PUSHABLE);
    Place(Hero(), 3072, 256, 3072, 0);   // the crate stands at Z 4096, straight ahead
    const s32 crateZ = crate.Obj.Z;
    Run(1, 300);
    EXPECT_EQ(Pushing, fixture::kMoveCrate);
    EXPECT_GT(crate.Obj.Z, crateZ + 300);
    EXPECT_EQ(crate.Obj.X, 3072);
    // The hero stays in front of the crate, never inside it.
    EXPECT_LE(Hero().Obj.Z + Hero().ZMax, crate.Obj.Z + crate.ZMin);
}

TEST_F(Movement, ACarriedHeroMovesWithItsCarrier) {
    T_OBJET& chest = ListObjet[fixture::kMoveChest];
    const s32 top = chest.Obj.Y + chest.YMax;
    Place(Hero(), chest.Obj.X, top + 1 - Hero().YMin, chest.Obj.Z, 0);
    Run(0, 2);
    ASSERT_EQ(Hero().CarryBy, fixture::kMoveChest);
    const s32 x = Hero().Obj.X, z = Hero().Obj.Z, y = Hero().Obj.Y;
    EXPECT_EQ(y, top + 1 - Hero().YMin);
    for (int k = 0; k < 5; k++) {
        chest.Obj.X += 40;   // the carrier moves, as its track would move it
        Run(0, 1);
    }
    EXPECT_EQ(Hero().CarryBy, fixture::kMoveChest);
    EXPECT_EQ(Hero().Obj.X, x + 200);
    EXPECT_EQ(Hero().Obj.Z, z);
    EXPECT_EQ(Hero().Obj.Y, y);
}

TEST_F(Movement, HarmfulGroundCostsOnePointPerStep) {
    Place(Hero(), kHarmX * 512 + 256, 256, kHarmZ * 512 + 256, 0);
    Hero().Life = 50;
    Run(0, 1);
    EXPECT_EQ(Hero().Life, 49);
    EXPECT_EQ(Hero().CodeJeu, kHarmGround);
    EXPECT_EQ(ValidePos, 0);   // no checkpoint on harmful ground
}

TEST_F(Movement, TheConveyorCarriesAStandingActor) {
    Place(Hero(), kConvX * 512 + 100, 256, kConvZ * 512 + 256, 0);
    const s32 x = Hero().Obj.X;
    Run(0, 10);   // 200 ms at 640 units per second
    EXPECT_EQ(Hero().Obj.X, x + 128);
    EXPECT_EQ(Hero().Obj.Z, kConvZ * 512 + 256);
}

TEST_F(Movement, DeadlyGroundKillsTheHero) {
    Place(Hero(), kDeadX * 512 + 256, 256, kDeadZ * 512 + 256, 0);
    FlagWater = 0;
    Run(0, 1);
    EXPECT_EQ(Hero().Life, -1);
    EXPECT_EQ(Hero().Move, 0);
    EXPECT_EQ(Hero().GenAnim, 21);
    EXPECT_EQ(Hero().FlagAnim, 4);
    FlagWater = 0;
}

TEST_F(Movement, TheWagonFollowsItsRail) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    ASSERT_EQ(wagon.Move, 8);
    wagon.SRot = 512;
    wagon.BoundAngle = {512, 500, (s32)TimerRefHR, 0, 0};
    const s32 x = wagon.Obj.X;
    Run(0, 50);   // one second at 512 units per second
    EXPECT_EQ(wagon.SpriteFrame, kRailX);
    EXPECT_EQ(wagon.Obj.Z, kRailZ * 512 + 257);   // snapped onto the rail's line
    EXPECT_NEAR(wagon.Obj.X, x + 512, 12);
    EXPECT_EQ(wagon.Obj.Y, 256);
}

TEST_F(Movement, CurvePiecesChooseTheirTurnByHeading) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    APtObj = &wagon;
    const s32 ix = kCurveX, iz = kRailZ;
    struct Case {
        s32 beta, turn, cx, cz;
    };
    const Case cases[] = {{1024, 1, ix * 512 + 1, iz * 512 - 513}, {0, -1, ix * 512 - 513, iz * 512 + 1},
                          {1500, 1, ix * 512 + 1, iz * 512 - 513}};   // 1500 rounds down to 1024
    for (const Case& c : cases) {
        wagon.Obj.X = ix * 512 + 100, wagon.Obj.Y = 256, wagon.Obj.Z = iz * 512 + 300;
        wagon.Obj.Beta = c.beta;
        wagon.Info1 = 0;
        DoDir(fixture::kMoveWagon);
        EXPECT_EQ(wagon.SpriteFrame, kCurve) << c.beta;
        EXPECT_EQ(wagon.Info0, c.turn) << c.beta;
        EXPECT_EQ(wagon.Info2, c.cx) << c.beta;
        EXPECT_EQ(wagon.Info3, c.cz) << c.beta;
    }
    // Outside the grid there is no rail.
    wagon.Obj.X = -5;
    DoDir(fixture::kMoveWagon);
    EXPECT_EQ(wagon.SpriteFrame, 0);
    // The switched-rail table.
    const u8 table[][2] = {{64, 64}, {59, 64}, {15, 55}, {68, 56}, {53, 67}, {0, 0}, {200, 200}};
    for (const auto& t : table) EXPECT_EQ(GetNumBrickWagon(t[0]), t[1]) << (int)t[0];
}

// The hero's action bits by behaviour, from a standing hero.
TEST_F(Movement, ActionBitsByBehaviour) {
    struct Case {
        const char* name;
        u8 behaviour;
        u32 input;
        u16 anim;
        s32 jumping;
    };
    const Case cases[] = {
        {"normal up walks", 0, 0x01, 1, 0},
        {"normal down backs", 0, 0x02, 2, 0},
        {"normal left turns", 0, 0x04, 3, 0},
        {"normal right turns", 0, 0x08, 4, 0},
        {"left wins over right", 0, 0x0C, 3, 0},
        {"sportif action jumps", 1, 0x80, 14, 1},
        {"discreet action", 3, 0x80, 16, 0},
        {"esquive left", 0, 0x2004, 41, 0},
        {"esquive up", 0, 0x2001, 42, 0},
        {"normal action stands", 0, 0x80, 0, 0},
    };
    for (const Case& c : cases) {
        SetComportement(c.behaviour);   // (the box does not matter here)
        Hero().FlagAnim = 0;
        InitAnim(0, 0, 0);
        Place(Hero(), 3072, 256, 3072, 0);
        Jumping = Pushing = 0;
        LastJoyFlag = LastMyJoy = LastMyFire = LastInput = 0;
        Input = c.input;
        DoDir(0);
        EXPECT_EQ(Hero().GenAnim, c.anim) << c.name;
        EXPECT_EQ(Jumping, c.jumping) << c.name;
    }
    // Aggressive: one blow per press.
    SetComportement(2);
    LastInput = 0;
    Input = 0x80;
    DoDir(0);
    const u16 blow = Hero().GenAnim;
    EXPECT_TRUE(blow >= 17 && blow <= 19);
    SetComportement(0);
    EXPECT_EQ(Comportement, 0);
    SetComportement(14);
    EXPECT_EQ(Comportement, 0);
}

// A behaviour whose description is missing leaves the hero as he was: his
// body, its number and his description.
TEST_F(Movement, ABehaviourWithoutDescriptionLeavesTheHerosBody) {
    T_OBJET& h = Hero();
    const u8 genBody = h.GenBody;
    const intptr_t body = h.Obj.Body;
    u8* const file = h.PtrFile3D;
    ASSERT_NE(genBody, 255);
    ASSERT_NE(body, -1);
    u8* const desc = ListComportement[5].PtrFile3D;
    ListComportement[5].PtrFile3D = nullptr;
    SetComportement(5);
    ListComportement[5].PtrFile3D = desc;
    EXPECT_EQ(h.GenBody, genBody);
    EXPECT_EQ(h.Obj.Body, body);
    EXPECT_EQ(h.PtrFile3D, file);
}

TEST_F(Movement, BlowsRemoveLifeAsArmourAllows) {
    struct Case {
        u8 armour;
        s32 force;
        s32 lifeLost;
        u16 anim;
        int sparks;
    };
    const Case cases[] = {
        {0, 11, 11, 6, 3}, {3, 10, 7, 6, 2}, {0, 30, 30, 6, 5}, {0, 40, 40, 6, 5},
        {51, 100, 0, 5, 0}, {20, 10, 0, 5, 0},
        {10, 10, 0, 6, 0},   // armour equal to the force: hit animation, no damage, no spark
    };
    T_OBJET& v = Hero();   // its description has the hit and parry animations
    for (const Case& c : cases) {
        ClearExtras();
        v.Armure = c.armour;
        v.Life = 100;
        v.GenAnim = 0;
        v.FlagAnim = 0;
        v.WorkFlags &= ~WF_NOT_HIT;
        HitObj(fixture::kMoveChest, 0, c.force, 1024);
        EXPECT_EQ(100 - v.Life, c.lifeLost) << "armour " << (int)c.armour << " force " << c.force;
        const bool hitAnim = v.GenAnim == 6 || v.GenAnim == 22;
        EXPECT_EQ(c.anim == 6 ? hitAnim : v.GenAnim == 5, true) << "armour " << (int)c.armour;
        int sparks = 0;
        for (const T_EXTRA& e : ListExtra) sparks += e.Sprite == (s16)0x8000;
        EXPECT_EQ(sparks, c.sparks) << "force " << c.force;
        EXPECT_EQ(v.HitBy, fixture::kMoveChest);
    }
}

}  // namespace
