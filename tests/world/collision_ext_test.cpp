// Exterior collision and readjustment over the generated island.
#include <gtest/gtest.h>
#include "tests/game_fixture.h"
#include "tools/fixture/island.h"
#include "world/collision_ext.h"
#include "world/island.h"
#include "world/shadow.h"
#include "world/terrain.h"

namespace {

struct ExteriorCollision : GeneratedGame {
    T_OBJET* hero = &ListObjet[0];
    void SetUp() override {
        GeneratedGame::SetUp();
        Island = fixture::kIslandNumber;
        CurrentCubeX = fixture::kIslandCubeX, CurrentCubeY = fixture::kIslandCubeZ;
        InitGrilleExt(2);
        ASSERT_EQ(NbObjDecors, 4);
        ClearObjet(hero);
        hero->XMin = hero->ZMin = -100, hero->XMax = hero->ZMax = 100;
        hero->YMin = 0, hero->YMax = 600;
        hero->CarryBy = -1;
        hero->Flags = kHeroFlags;
        APtObj = hero, AnimNumObj = 0;
        NbObjets = 0;
        PtrDecorsCol = nullptr, NumDecorsCol = -1;
        Col1 = 0;
    }
    void TearDown() override {
        APtObj = nullptr;
        Exterior_FreeCaches();
        GeneratedGame::TearDown();
    }
    void Move(s32 ox, s32 oy, s32 oz, s32 nx, s32 ny, s32 nz) {
        OldX = ox, OldY = oy, OldZ = oz;
        Nxw = nx, Nyw = ny, Nzw = nz;
    }
};

// Decor 0: box 24176..24976 x 512..1312 x 24176..24976; decor 1 hidden by
// variable 200 only when it is set; decor 2: 18232..18632 x 512..912 x 16184..16584.
TEST_F(ExteriorCollision, PointQueries) {
    const T_DECORS& d0 = ListDecors[0];
    struct {
        const char* what;
        s32 x, y, z;
        u8 code;
        const T_DECORS* decor;
    } cases[] = {
        {"above the plateau", 16384, 513, 16384, 0, nullptr},
        {"on the plateau", 16384, 512, 16384, 0, nullptr},
        {"under the plateau", 16384, 511, 16384, 3, nullptr},
        {"under the mesa's steep side", 15 * 512 + 256, 1000, 44 * 512 + 256, 1, nullptr},
        {"under the mesa's flat top", 20 * 512 + 256, 3000, 44 * 512 + 256, 3, nullptr},
        {"inside decor 0", 24576, 900, 24576, 1, &d0},
        {"on decor 0's edge", d0.XMax, d0.YMax, d0.ZMin, 1, &d0},
        {"just past decor 0's edge", d0.XMax + 1, 900, 24576, 0, nullptr},
        {"outside the cube, above -1", -5, -1, 100, 0, nullptr},
        {"outside the cube, below -1", -5, -2, 100, 3, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorldColBrickExt(c.x, c.y, c.z), c.code) << c.what;
        EXPECT_EQ(PtrDecorsCol, c.decor) << c.what;
    }
    WorldColBrickExt(16385, 100, 16384);
    EXPECT_EQ(IndexMapPolyTested, 2 * (32 * 64 + 32) + 1);

    // A decor whose top is below the terrain there is not a hit: terrain.
    ListDecors[2].YMin = 0, ListDecors[2].YMax = 400;
    EXPECT_EQ(WorldColBrickExt(18432, 300, 16384), 3);
    EXPECT_EQ(PtrDecorsCol, nullptr);
    // A hidden decor is not there at all.
    ListDecors[0].Flags |= DECOR_HIDDEN;
    EXPECT_EQ(WorldColBrickExt(24576, 900, 24576), 0);
}

TEST_F(ExteriorCollision, SegmentsAreTestedByBisection) {
    // Entirely above the ground and outside the decors.
    EXPECT_EQ(WorldColBrickVisibleExt(1000, 5000, 1000, 30000, 5000, 30000), 0);
    // Toward the mesa at knee height: the end lies in the steep side.
    EXPECT_EQ(WorldColBrickVisibleExt(4000, 700, 22784, 15 * 512 + 256, 700, 22784), 1);
    // The end is free but the middle lies inside decor 0.
    EXPECT_EQ(WorldColBrickVisibleExt(23000, 900, 24576, 26152, 900, 24576), 1);
    EXPECT_EQ(PtrDecorsCol, &ListDecors[0]);
    // The full test does not count code 3.
    EXPECT_EQ(FullWorldColBrickExt(16000, 100, 16000, 17000, 100, 17000), 0);
    EXPECT_EQ(FullWorldColBrickExt(23000, 900, 24576, 26152, 900, 24576), 1);
}

TEST_F(ExteriorCollision, ExtrasAreLiftedOnlyWhenAsked) {
    T_EXTRA e{};
    s16 offset = 10;
    e.X = 16384, e.Z = 16384, e.Y = 100;
    ReajustPosExtraExt(&e, 0, &offset);
    EXPECT_EQ(e.Y, 100);
    ReajustPosExtraExt(&e, 3, &offset);
    EXPECT_EQ(e.Y, 502);
    e.Y = 900;
    ReajustPosExtraExt(&e, 3, &offset);
    EXPECT_EQ(e.Y, 900);
}

TEST_F(ExteriorCollision, ActorIsPushedOutOfADecorSideways) {
    const T_DECORS& d = ListDecors[0];
    // Walking east into decor 0 at ground level.
    Move(d.XMin - 150, 512, 24576, d.XMin - 50, 512, 24576);
    EXPECT_EQ(DoCornerReajustDecors(), 1);
    EXPECT_EQ(Col1, 1);
    EXPECT_EQ(NumDecorsCol, 0);
    EXPECT_EQ(Nxw, d.XMin - 100 - 1);
    EXPECT_EQ(Nzw, 24576);
    // Walking north into it from the south side.
    NumDecorsCol = -1, Col1 = 0;
    Move(24576, 512, d.ZMin - 150, 24576, 512, d.ZMin - 20);
    EXPECT_EQ(DoCornerReajustDecors(), 1);
    EXPECT_EQ(Nzw, d.ZMin - 100 - 1);
    EXPECT_EQ(Nxw, 24576);
    // The decor found last is skipped by the next call.
    EXPECT_EQ(DoCornerReajustDecors(), 0);
    EXPECT_EQ(PtrDecorsCol, nullptr);
    // Outside the cube nothing is looked at.
    PtrDecorsCol = &ListDecors[2];
    Move(10, 512, 10, -1, 512, 10);
    EXPECT_EQ(DoCornerReajustDecors(), 0);
    EXPECT_EQ(PtrDecorsCol, &ListDecors[2]);
}

// Walking into decor 0 from each side at ground level pushes the actor back
// out on that side; from at most 128 below its top he steps up onto it and is
// carried by it; from lower he is pushed out like the rest.
TEST_F(ExteriorCollision, PushedOutOnEverySideOrSteppingUp) {
    const T_DECORS& d = ListDecors[0];
    const s32 mid = 24576;
    const struct {
        const char* what;
        s32 ox, oy, oz, nx, nz;
        s32 wantX, wantY, wantZ, carry;
    } cases[] = {
        {"east", d.XMin - 150, 512, mid, d.XMin - 50, mid, d.XMin - 101, 512, mid, -1},
        {"west", d.XMax + 150, 512, mid, d.XMax + 50, mid, d.XMax + 101, 512, mid, -1},
        {"north", mid, 512, d.ZMin - 150, mid, d.ZMin - 20, mid, 512, d.ZMin - 101, -1},
        {"south", mid, 512, d.ZMax + 150, mid, d.ZMax + 20, mid, 512, d.ZMax + 101, -1},
        {"east from 128 below the top", d.XMin - 150, d.YMax - 128, mid, d.XMin - 50, mid, d.XMin - 50, d.YMax + 1, mid,
         0x400},
        {"west from 100 below the top", d.XMax + 150, d.YMax - 100, mid, d.XMax + 50, mid, d.XMax + 50, d.YMax + 1, mid,
         0x400},
        {"east from 129 below the top", d.XMin - 150, d.YMax - 129, mid, d.XMin - 50, mid, d.XMin - 101, d.YMax - 129,
         mid, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NumDecorsCol = -1, Col1 = 0, hero->CarryBy = -1;
        Move(c.ox, c.oy, c.oz, c.nx, c.oy, c.nz);
        EXPECT_EQ(DoCornerReajustDecors(), 1);
        EXPECT_EQ(NumDecorsCol, 0);
        EXPECT_EQ(Nxw, c.wantX);
        EXPECT_EQ(Nyw, c.wantY);
        EXPECT_EQ(Nzw, c.wantZ);
        EXPECT_EQ(hero->CarryBy, c.carry);
        EXPECT_EQ(Col1, c.carry == -1 ? 1 : 0);
    }
}

// An actor whose top lies between the ground and the hero carries him: he
// stands on its top. One whose top is above the hero, or who stands beside
// him, does not.
TEST_F(ExteriorCollision, CarriedByAnActorUnderneath) {
    const s32 x = 16384, z = 16384, ground = 512;
    const struct {
        const char* what;
        s32 actorDx, heroY;
        s32 wantY, carry;
    } cases[] = {
        {"above its top", 0, 850, 812, 1},
        {"on its top", 0, 812, 812, 1},
        {"below its top", 0, 811, ground, -1},
        {"at its side's edge", 200, 850, 812, 1},
        {"beside it", 201, 850, ground, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        T_OBJET& carrier = ListObjet[1];
        ClearObjet(&carrier);
        carrier.Obj.Body = 0;
        carrier.Obj.X = x - c.actorDx, carrier.Obj.Y = ground, carrier.Obj.Z = z;
        carrier.XMin = carrier.ZMin = -200, carrier.XMax = carrier.ZMax = 200;
        carrier.YMin = 0, carrier.YMax = 300;
        carrier.Flags = 0;
        NbObjets = 2;
        hero->CarryBy = -1;
        PtrDecorsCol = nullptr, NumDecorsCol = -1;
        Move(x, c.heroY + 30, z, x, c.heroY, z);
        ReajustPosExt(1);
        EXPECT_EQ(Nyw, c.wantY);
        EXPECT_EQ(hero->CarryBy, c.carry);
    }
    NbObjets = 0;
}

TEST_F(ExteriorCollision, LandingOnADecorAndOnTheGround) {
    const T_DECORS& d = ListDecors[0];
    // From within 128 units above the top: carried by the decor.
    Move(24576, d.YMax + 50, 24576, 24576, d.YMax - 20, 24576);
    EXPECT_EQ(DoCornerReajustDecors(), 1);
    EXPECT_EQ(Nyw, d.YMax + 1);
    EXPECT_EQ(hero->CarryBy, 0x400);
    EXPECT_EQ(WorldCodeBrickExt(24576, Nyw, 24576), 0x25);
    // On the decor, ReajustPosExt keeps it on top.
    Nyw = d.YMax - 5;
    ReajustPosExt(1);
    EXPECT_EQ(Nyw, d.YMax + 1);

    // Below the plateau: back on it.
    hero->CarryBy = -1;
    PtrDecorsCol = nullptr;
    Move(16384, 600, 16384, 16384, 400, 16384);
    ReajustPosExt(1);
    EXPECT_EQ(Nyw, 512);
    // Above decor 2 with the box over it: lands on its top.
    NumDecorsCol = -1;
    Move(18432, 1000, 16384, 18432, 950, 16384);
    ReajustPosExt(1);
    EXPECT_EQ(Nyw, ListDecors[2].YMax);
    EXPECT_EQ(NumDecorsCol, 2);
    EXPECT_EQ(hero->CarryBy, -1);
    // Code 0 changes nothing.
    Nyw = 100;
    ReajustPosExt(0);
    EXPECT_EQ(Nyw, 100);
}

TEST_F(ExteriorCollision, GroundCodeUnderTheActor) {
    EXPECT_EQ(WorldCodeBrickExt(40 * 512, 2048, 24 * 512), 0x07);      // the hill
    EXPECT_EQ(WorldCodeBrickExt(40 * 512, 2100, 24 * 512), 0);         // in the air
    EXPECT_EQ(WorldCodeBrickExt(1024, -96, 16384), 0xC0);               // the shore's water
    EXPECT_EQ(WorldCodeBrickExt(-100, 0, 100), 0);                     // outside the cube
    hero->Flags &= ~u32(OBJ_FALLABLE);
    EXPECT_EQ(WorldCodeBrickExt(40 * 512, 2048, 24 * 512), 0);
    hero->Flags |= OBJ_FALLABLE;
    hero->CarryBy = 3;                                                 // on an actor
    EXPECT_EQ(WorldCodeBrickExt(40 * 512, 2048, 24 * 512), 0);
}

TEST_F(ExteriorCollision, ShadowsFallOnTerrainAndOnDrawnDecors) {
    ShadowTestObject = 7;
    GetShadowExt(16384, 512, 16384);   // standing exactly on the ground
    EXPECT_EQ(ShadowY, 512);
    EXPECT_EQ(ShadowTestObject, -1);
    GetShadowExt(16384, 900, 16384);
    EXPECT_EQ(ShadowY, 512);
    // Decor 0 was drawn in the last terrain pass: the shadow lies on its top.
    FirstLoop = 0;
    NbObjScreen = 1;
    ListTriExt[0] = T_DECOR_SORT{0, 0, &ListDecors[0], 0, 0};
    ListDecors[0].Flags |= DECOR_ON_SCREEN;
    GetShadowExt(24576, 2000, 24576);
    EXPECT_EQ(ShadowY, ListDecors[0].YMax);
    // A point below the decor's bottom does not see it.
    GetShadowExt(24576, 400, 24576);
    EXPECT_EQ(ShadowY, 512);
    // Not drawn: the terrain again.
    ListDecors[0].Flags &= u16(~DECOR_ON_SCREEN);
    GetShadowExt(24576, 2000, 24576);
    EXPECT_EQ(ShadowY, 512);
    NbObjScreen = 0;
}

}  // namespace
