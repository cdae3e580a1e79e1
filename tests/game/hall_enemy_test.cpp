// The enemy of the generated hall (scene 1): its script hits the hero when he
// comes within reach, once per approach, and one magic ball thrown at it
// takes its last life point.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game_fixture.h"
#include "game/extras_internal.h"
#include "game/life.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "app/boot.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "tools/fixture/world_interiors.h"

namespace {

struct HallEnemy : GeneratedGame {
    EffectTables effects;

    void SetUp() override {
        GeneratedGame::SetUp();
        effects.Load(dir);
        ASSERT_EQ(InitGame(1), 1);
        NewCube = 1;
        ChangeCube();
        ASSERT_EQ(NumCube, 1);
        ClearPartFlows();
        MagicBall = -1;
        T_OBJET& h = ListObjet[0];
        h.Life = 50;
        if (h.Obj.Body == -1) h.Obj.Body = 0;
    }
    void TearDown() override {
        ClearExtras();
        ClearPartFlows();
        effects.Restore();
        NewCube = -1;
        NbObjets = 0;
        MagicBall = -1;
        GeneratedGame::TearDown();
    }
    static void Steps(int n) { EffectTables::Steps(n); }
};

TEST_F(HallEnemy, HitsTheHeroOncePerApproach) {
    T_OBJET& hero = ListObjet[0];
    const T_OBJET& enemy = ListObjet[fixture::kHallEnemy];
    struct Case {
        const char* what;
        s32 dx;        // the hero's offset from the enemy along X
        int lifeAfter;
    };
    // Each case runs the script twice at that distance: a blow only on coming
    // near after going well away (a step back out of reach is not enough).
    const Case cases[] = {
        {"far away", 2000, 50},
        {"just out of reach", 600, 50},
        {"within reach", 400, 40},
        {"still within reach", 300, 40},
        {"only a step back", 1000, 40},
        {"near after only a step back", 300, 40},
        {"gone and back", 2000, 40},
        {"near again", 200, 30},
    };
    for (const Case& c : cases) {
        hero.Obj.X = enemy.Obj.X + c.dx, hero.Obj.Y = enemy.Obj.Y, hero.Obj.Z = enemy.Obj.Z;
        DoLife(fixture::kHallEnemy);
        DoLife(fixture::kHallEnemy);
        EXPECT_EQ(hero.Life, c.lifeAfter) << c.what;
    }
}

TEST_F(HallEnemy, OneMagicBallKillsIt) {
    T_OBJET& hero = ListObjet[0];
    const T_OBJET& enemy = ListObjet[fixture::kHallEnemy];
    ASSERT_EQ(enemy.Life, 5);
    MagicLevel = 0, MagicPoint = 0;   // the weakest ball
    hero.Obj.X = enemy.Obj.X - 1500, hero.Obj.Y = enemy.Obj.Y, hero.Obj.Z = enemy.Obj.Z;
    ThrowMagicBall(hero.Obj.X, hero.Obj.Y + 300, hero.Obj.Z, 0, 1024, 40, 0);   // toward +X
    ASSERT_NE(MagicBall, -1);
    for (int k = 0; k < 200 && enemy.Life > 0; k++) Steps(1);
    EXPECT_EQ(enemy.Life, 0);
    EXPECT_EQ(enemy.HitBy, 0);
}

}  // namespace
