// Movement on the generated island (scene 2): whole simulation steps through
// the exterior world hooks. Expected heights come from the island's vertex
// heights (fixture::IslandHeight), not from the engine's terrain code: along
// a row of vertices (z a multiple of 512) both triangles of a cell meet the
// row on the edge between its two vertices, so the ground there is the
// straight line between them.
#include <gtest/gtest.h>
#include <algorithm>
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "tools/fixture/island.h"
#include "world/island.h"

namespace {

struct MovementExt : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        NewCube = 2;
        FlagChgCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 2);
        ASSERT_EQ(CubeMode, 1);
        NewCube = -1;
        FirstLoop = 0;
        Input = 0;
        LastInput = LastMyJoy = LastMyFire = LastJoyFlag = 0;
        Jumping = Pushing = 0;
        ResetStepMovers();
        T_OBJET& h = ListObjet[0];
        h.XMin = h.ZMin = -100, h.XMax = h.ZMax = 100, h.YMin = 0, h.YMax = 600;
    }
    void TearDown() override {
        Input = 0;
        NewCube = -1;
        FlagChgCube = 0;
        NbObjets = 0;
        Exterior_FreeCaches();
        GeneratedGame::TearDown();
    }
    T_OBJET& Hero() { return ListObjet[0]; }
    void Place(s32 x, s32 y, s32 z, s32 beta) {
        T_OBJET& o = Hero();
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
        o.Obj.Beta = beta;
        o.BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
    }
    // One step of 20 ms of game time with the action bits held.
    void Step(u32 input) {
        TimerRefHR += 20;
        Input = input;
        DoSimulationStep();
        LastInput = (s32)input;
        Input = 0;
    }
};

constexpr u32 kUp = 1;
constexpr s32 kEast = 1024, kWest = 3072;

// Ground height on the vertex row vz at x, from the vertex heights.
s32 RowHeight(s32 x, s32 vz) {
    const s32 vx = x >> 9, gx = x & 511;
    const s32 h0 = fixture::IslandHeight(vx, vz), h1 = fixture::IslandHeight(vx + 1, vz);
    return h0 + (h1 - h0) * gx / 512;
}

TEST_F(MovementExt, WalkingUpTheHillRaisesTheHeroByTheTerrain) {
    // Row 24 runs through the hill's peak at vertex 40: flat 512 up to
    // vertex 32, then 192 higher per vertex.
    Place(31 * 512 + 256, 512, 24 * 512, kEast);
    int onSlope = 0;
    for (int k = 0; k < 200 && Hero().Obj.X < 39 * 512; k++) {
        Step(kUp);
        ASSERT_EQ(Hero().Obj.Z, 24 * 512);
        EXPECT_EQ(Hero().Obj.Y, RowHeight(Hero().Obj.X, 24)) << "at x " << Hero().Obj.X;
        onSlope += Hero().Obj.X > 32 * 512;
    }
    EXPECT_GT(onSlope, 20);
    EXPECT_GT(Hero().Obj.Y, 512 + 192);
    EXPECT_FALSE(Hero().WorkFlags & WF_FALLING);

    // Back down the other way: the hero follows the ground, he does not float.
    Hero().Obj.Beta = kWest;
    Hero().BoundAngle = {0, 500, (s32)TimerRefHR, kWest, kWest};
    for (int k = 0; k < 100; k++) {
        Step(kUp);
        EXPECT_EQ(Hero().Obj.Y, RowHeight(Hero().Obj.X, 24)) << "at x " << Hero().Obj.X;
    }
    EXPECT_LT(Hero().Obj.X, 36 * 512);
}

TEST_F(MovementExt, ASlopeTooSteepHoldsTheHeroInHisCell) {
    // Row 44 meets the mesa's steep west side in cell 15 (vertex 15 at 512,
    // vertex 16 at 3072): walking east the hero is held 1 unit inside cell 14.
    Place(13 * 512 + 256, 512, 44 * 512 + 256, kEast);
    for (int k = 0; k < 250; k++) Step(kUp);
    EXPECT_EQ(Hero().Obj.X, 14 * 512 + 511);
    EXPECT_EQ(Hero().Obj.Z, 44 * 512 + 256);
    EXPECT_EQ(Hero().Obj.Y, 512);
}

TEST_F(MovementExt, TheSeaEdgeLeadsIntoTheSeaCubeOnlyWhereTheMapHasNoCube) {
    struct Case {
        const char* what;
        s32 x, beta;
        bool sea;          // the map has no cube beyond this edge
        s32 newX;          // where the hero arrives in the sea cube
    } cases[] = {
        {"west: no cube at (6, 8)", 1024, kWest, true, 32000},
        {"east: cube 2 at (8, 8)", 32768 - 1024, kEast, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewCube = -1, FlagChgCube = 0;
        Place(c.x, RowHeight(c.x, 32) + 64, 32 * 512, c.beta);
        // The island's border is deep sea, where a walker drowns before he
        // reaches the edge (IslandScene.TheHeroWalkingIntoTheDeepSeaDrowns):
        // this hero does not heed the ground's codes, so that he walks on to
        // the edge whose crossing is the matter here.
        Hero().Flags &= ~OBJ_CHECK_CODE_JEU;
        int k = 0;
        for (; k < 300 && NewCube == -1 && Hero().Life > 0; k++) Step(kUp);
        ASSERT_GT(Hero().Life, 0) << "died at x " << Hero().Obj.X << " after " << k << " steps";
        if (c.sea) {
            ASSERT_EQ(NewCube, 94);
            EXPECT_EQ(FlagChgCube, 1);
            EXPECT_EQ(NewPosX, c.newX);
            EXPECT_EQ(NewPosZ, 32 * 512);   // the other axis goes on unchanged
            EXPECT_EQ(PhantomIsland, fixture::kIslandNumber);
            EXPECT_EQ(PhantomX, fixture::kIslandCubeX - 1);
            EXPECT_EQ(PhantomY, fixture::kIslandCubeZ);
        } else {
            EXPECT_EQ(NewCube, -1);
            EXPECT_EQ(Hero().Obj.X, 32512);   // held at the edge of the cube
        }
    }
}

// An actor without world collision takes its candidate as it is: the cube's
// edge does not hold it, the island's map leads nowhere, and the ground's
// codes do not touch it. Here the hero, who heeds the codes, walks west
// through the island's deep-sea border, where a colliding walker drowns
// (IslandScene.TheHeroWalkingIntoTheDeepSeaDrowns), past the edge and on
// below 0; beside him an actor of the scene, walking the same way, with
// world collision and without.
TEST_F(MovementExt, AnActorWithoutWorldCollisionIsNeitherHeldAtTheEdgeNorTouchedByTheGround) {
    constexpr s32 kWagon = 2;   // a 3D actor of the scene, made to walk
    ASSERT_GT(NbObjets, kWagon);
    const struct {
        const char* what;
        s32 n;             // the actor
        bool collides;     // world collision
        bool heldAtEdge;   // stopped at 256 on X
    } cases[] = {
        {"the hero, without world collision", 0, false, false},
        {"another actor, without world collision", kWagon, false, false},
        {"another actor, with world collision", kWagon, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewCube = -1, FlagChgCube = 0;
        T_OBJET& o = ListObjet[c.n];
        const s32 y = RowHeight(1024, 32) + 64;
        Place(1024, y, 32 * 512, kWest);
        if (c.n != 0) {
            // The hero stands aside, out of the way; the actor walks west on its own.
            Hero().Flags &= ~(OBJ_COL_BRICK | OBJ_COL_OBJ | OBJ_CHECK_CODE_JEU);
            Hero().Obj.Z = Hero().OldZ = 40 * 512;
            o.Obj.X = o.OldX = 1024, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = 32 * 512;
            o.Obj.Beta = kWest;
            o.BoundAngle = {0, 500, (s32)TimerRefHR, kWest, kWest};
            o.Move = 0;
            o.OffsetLife = -1;
            o.OffsetTrack = -1;
            o.CarryBy = -1;
            o.Flags &= ~(OBJ_COL_OBJ | OBJ_FALLABLE);
            ASSERT_EQ(InitAnim(1, 0, c.n), 1);
        }
        // The colliding walker heeds no codes, or the deep sea would stop it first.
        o.Flags = c.collides ? (o.Flags | OBJ_COL_BRICK) & ~OBJ_CHECK_CODE_JEU
                             : (o.Flags & ~OBJ_COL_BRICK) | OBJ_CHECK_CODE_JEU;
        o.CodeJeu = 0;
        o.Life = 50;
        s32 least = o.Obj.X;
        for (int k = 0; k < 400 && least > -1024 && NewCube == -1; k++) {
            Step(c.n == 0 ? kUp : 0);
            least = std::min(least, o.Obj.X);
        }
        EXPECT_EQ(NewCube, -1) << "no scene change";
        EXPECT_EQ(FlagChgCube, 0);
        if (c.heldAtEdge) {
            EXPECT_EQ(least, 256) << "held at the edge";
            continue;
        }
        EXPECT_LE(least, -1024) << "walked on past the edge";
        EXPECT_EQ(o.Obj.Y, y) << "the ground does not carry it";
        EXPECT_EQ(o.CodeJeu, 0) << "no ground code was read";
        EXPECT_EQ(o.Life, 50) << "the deep sea does not drown it";
        EXPECT_EQ(FlagHeroOutX, 0);
    }
}

}  // namespace
