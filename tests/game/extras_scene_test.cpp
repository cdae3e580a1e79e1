// Extras in generated scene 6 with the generated effect data: bonuses from a
// giver zone and a chest picked up on the real floor, the magic ball against
// the room's wall and its target, darts from "objfix.hqr" entry 61, and the
// impact scripts and flows of "ress.hqr" entries 45 and 47.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game_fixture.h"
#include "game/extras_internal.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "app/boot.h"
#include "platform/timer.h"
#include "render/body.h"
#include "tools/fixture/effects.h"
#include "tools/fixture/extras_room.h"

namespace {

struct ExtrasScene : GeneratedGame {
    EffectTables effects;

    void SetUp() override {
        GeneratedGame::SetUp();
        effects.Load(dir);
        ASSERT_EQ(SizeOfTabPartFlow, 3u * 36);
        ASSERT_GT(SizeOfBufferImpact, 8u);
        HQR_ObjFix = MakeCache("objfix.hqr", ObjFixMem, ObjFixMem / 1000, ObjectBodyFromLE);
        InitDarts();
        ASSERT_EQ(InitGame(1), 1);
        NewCube = fixture::kExtrasRoomScene;
        ChangeCube();
        ASSERT_EQ(NumCube, fixture::kExtrasRoomScene);
        ClearPartFlows();
        MagicBall = -1;
        T_OBJET& h = ListObjet[0];   // the hero's body gives no box of its own: one on its feet
        h.XMin = h.ZMin = -100, h.XMax = h.ZMax = 100, h.YMin = 0, h.YMax = 600;
        h.Life = 255;
        if (h.Obj.Body == -1) h.Obj.Body = 0;   // the behaviour set-up that gives it one may be a stand-in
    }
    void TearDown() override {
        ClearExtras();
        ClearPartFlows();
        HQR_Free_Ressource(HQR_ObjFix);
        HQR_ObjFix = nullptr;
        effects.Restore();
        NewCube = -1;
        NbObjets = 0;
        MagicBall = -1;
        GeneratedGame::TearDown();
    }
    static void Steps(int n) { EffectTables::Steps(n); }
    static int Find(s16 sprite) {
        for (int i = 0; i < kMaxExtras; i++)
            if (ListExtra[i].Sprite == sprite) return i;
        return -1;
    }
};

TEST_F(ExtrasScene, BonusesLandOnTheFloorAndAreTaken) {
    ASSERT_EQ(NbZones, 1);
    T_ZONE& giver = ListZone[0];
    ASSERT_EQ(giver.Type, ZONE_TYPE_GIVER);
    NbGoldPieces = 0;
    ZoneGiveExtraBonus(&giver);
    ZoneGiveExtraBonus(&giver);   // once per scene load
    const int z = Find(18);
    ASSERT_GE(z, 0);
    EXPECT_EQ(ListExtra[z].Quantity, fixture::kExtrasZoneQuantity);
    EXPECT_EQ(giver.Info2, 1);
    ListExtra[z].Sprite = -1;

    // The chest gives money to a poor hero: thrown toward him, it lands.
    T_OBJET& chest = ListObjet[fixture::kExtrasChest];
    GiveExtraBonus(&chest);
    const int b = Find(18);
    ASSERT_GE(b, 0);
    EXPECT_EQ(ListExtra[b].Quantity, 3);
    T_OBJET& hero = ListObjet[0];
    hero.Obj.X = 0, hero.Obj.Z = 0;   // out of the way while it flies
    Steps(100);
    ASSERT_EQ(ListExtra[b].Sprite, 18);
    EXPECT_EQ(ListExtra[b].Flags & EXF_FLY, 0u);
    EXPECT_EQ(ListExtra[b].Y % 256, 0);   // on top of a layer of bricks
    EXPECT_LT(ListExtra[b].X, chest.Obj.X);
    hero.Obj.X = ListExtra[b].X, hero.Obj.Y = ListExtra[b].Y, hero.Obj.Z = ListExtra[b].Z;
    Steps(1);
    EXPECT_EQ(ListExtra[b].Sprite, -1);
    EXPECT_EQ(NbGoldPieces, 3);
}

TEST_F(ExtrasScene, MagicBallBouncesOffTheWallAndTurnsBackOnItsTarget) {
    T_OBJET& hero = ListObjet[0];
    MagicLevel = 1, MagicPoint = 20;
    // Toward the z = 0 wall, away from the target.
    ThrowMagicBall(hero.Obj.X, hero.Obj.Y + 300, hero.Obj.Z, 0, 2048, 40, 0);
    ASSERT_NE(MagicBall, -1);
    EXPECT_EQ(MagicBallCount, 4);
    for (int k = 0; k < 200 && MagicBallCount == 4; k++) Steps(1);
    EXPECT_EQ(MagicBallCount, 3);
    EXPECT_LT(ListExtra[MagicBall].Z, 1024);
    EXPECT_GT(ListExtra[MagicBall].Vz, 0);   // coming back
    ClearExtras();
    MagicBall = -1;

    // Toward the target standing between the hero and the x = 0 wall.
    const T_OBJET& target = ListObjet[fixture::kExtrasTarget];
    ThrowMagicBall(hero.Obj.X, target.Obj.Y + 300, hero.Obj.Z, 0, 3072, 40, 0);
    const s32 ball = MagicBall;
    for (int k = 0; k < 100 && MagicBall == ball; k++) Steps(1);
    ASSERT_NE(MagicBall, -1);
    EXPECT_EQ(ListExtra[MagicBall].Flags & EXF_HOME_OBJ, EXF_HOME_OBJ);
    EXPECT_GT(ListExtra[MagicBall].X, target.Obj.X);
    EXPECT_EQ(GetPartFlow(0).NbDots, 20);   // the sparkle of flow 0 where it turned
    for (int k = 0; k < 200 && MagicBall != -1; k++) Steps(1);
    EXPECT_EQ(MagicBall, -1);   // back in the hero's hand
}

TEST_F(ExtrasScene, DartsStickWhereTheyLandAndArePickedUp) {
    const T_DART d0 = GetDart(0);
    EXPECT_EQ(d0.Body, 61);
    EXPECT_EQ(d0.NumCube, -1);
    EXPECT_EQ(d0.XMin, -10);   // (20 + 20) / 4 from the body's box
    EXPECT_EQ(d0.ZMax, 10);
    EXPECT_EQ(d0.YMax, 40);
    for (int i = 0; i < kNbDarts; i++) {
        T_DART d = GetDart(i);
        d.Flags = 1;
        PutDart(i, d);
    }
    ListVarGame[2] = 3;
    T_OBJET& hero = ListObjet[0];
    const s32 e = ThrowDart(&hero, 500, 200, 40, 8);
    ASSERT_GE(e, 0);
    EXPECT_EQ(ListVarGame[2], 2);
    EXPECT_EQ(ListExtra[e].Flags & EXF_KIND_MASK, EXF_KIND_DART);
    Steps(200);
    EXPECT_EQ(ListExtra[e].Sprite, -1);
    const T_DART lying = GetDart(0);
    EXPECT_EQ(lying.NumCube, fixture::kExtrasRoomScene);
    EXPECT_EQ(lying.Flags & 1, 0);
    EXPECT_EQ(GetDart(1).Flags & 1, 1);
    hero.Obj.X = lying.X, hero.Obj.Y = lying.Y, hero.Obj.Z = lying.Z;
    CheckDartCol(hero);
    EXPECT_EQ(GetDart(0).Flags & 1, 1);
    EXPECT_EQ(ListVarGame[2], 3);
}

TEST_F(ExtrasScene, ImpactScriptsFromTheData) {
    // Shadows of the impacts follow the detail setting, not the scene header.
    const int keepShadow = Shadow;
    Shadow = 3;
    ShadowLevel = 0;
    DoImpact(fixture::kImpactExplosion, 3000, 1000, 3000, 255);
    EXPECT_EQ(GetPartFlow(0).NbDots, 20);
    int bodies = 0;
    for (const T_EXTRA& x : ListExtra) {
        if (x.Sprite != OBJECT_SPRITE_EXTRA) continue;
        bodies++;
        EXPECT_EQ(x.BodyNum, fixture::kObjFixBox);
        EXPECT_EQ(x.HitForce, 5);
        EXPECT_EQ(x.Flags & EXF_NO_SHADOW, 0u);   // shadows at this detail level
        s32 box[6];
        ExtraBox(x, box);
        EXPECT_EQ(box[1], 40);
    }
    EXPECT_EQ(bodies, 10);   // 16 dots in the spray's flow, at most 10 extras
    ClearExtras();
    DoImpact(fixture::kImpactSparks, 3000, 1000, 3000, fixture::kExtrasTarget);
    const int s = Find(2);
    ASSERT_GE(s, 0);
    EXPECT_EQ(ListExtra[s].Vy, 30);
    EXPECT_EQ(ListExtra[s].HitForce, 3);
    const int f = Find(POF_SPRITE_EXTRA);
    ASSERT_GE(f, 0);
    EXPECT_EQ(ListExtra[f].BodyNum, 1);
    EXPECT_EQ(ListExtra[f].Info, 500);
    Steps(300);
    EXPECT_EQ(GetPartFlow(0).NbDots, 0);   // the dots left their box
    Shadow = keepShadow;
}

}  // namespace
