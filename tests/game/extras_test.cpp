// Extras: flight and homing independent of the step length, the full table,
// bonus choice and pick-up, the magic ball's bounces, animation actions,
// particle flows and impacts from hand-made data, spells and cheat codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/checks.h"
#include "game/extras_internal.h"
#include "game/savefile.h"
#include "data/settings_vars.h"
#include "world/incrust.h"
#include "app/boot.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "ui/ui.h"

namespace {

u8 s_wall;   // what the world answers to every query
u8 NoWorld(s32, s32, s32) { return s_wall; }
// A segment meets the wall when it moves at all.
u8 NoWorldSeg(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    return x0 != x1 || y0 != y1 || z0 != z1 ? s_wall : 0;
}
void NoReajust(T_EXTRA*, u8, s16*) {}

// Every extra sprite has the box -50..50, 0..100, -50..50.
std::vector<u8> SpriteBoxTable() {
    std::vector<u8> t(16 * 40, 0);
    for (int i = 0; i < 40; i++) {
        const s16 box[6] = {-50, 50, 0, 100, -50, 50};
        for (int k = 0; k < 6; k++) t[16 * i + 4 + 2 * k] = (u8)box[k], t[16 * i + 5 + 2 * k] = (u8)(box[k] >> 8);
    }
    return t;
}

struct ExtrasRig {
    std::vector<u8> boxes = SpriteBoxTable();
    u8* savedBoxes = PtrZvExtraRaw;
    u32 savedBoxesSize = SizeOfZvExtraRaw;
    s32 savedShadow = ShadowLevel;
    int savedDetailShadow = Shadow;
    u8 (*savedCol)(s32, s32, s32) = PtrWorldColBrick;
    u8 (*savedVis)(s32, s32, s32, s32, s32, s32) = PtrWorldColBrickVisible;
    void (*savedReaj)(T_EXTRA*, u8, s16*) = PtrReajustPosExtra;
    ExtrasRig() {
        s_wall = 0;
        PtrWorldColBrick = NoWorld;
        PtrWorldColBrickVisible = NoWorldSeg;
        PtrReajustPosExtra = NoReajust;
        PtrZvExtraRaw = boxes.data(), SizeOfZvExtraRaw = (u32)boxes.size();
        ClearExtras();
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 3;
        for (int i = 0; i < NbObjets; i++) {
            T_OBJET& o = ListObjet[i];
            o.Life = 100;
            o.Obj.Body = 1;
            o.XMin = o.ZMin = -100, o.XMax = o.ZMax = 100, o.YMin = 0, o.YMax = 500;
        }
        ListObjet[0].Obj.X = 1000, ListObjet[0].Obj.Z = 1000;
        ListObjet[1].Obj.Body = -1;   // the penguin, at home
        ListObjet[2].Obj.X = 8000, ListObjet[2].Obj.Z = 8000;
        std::memset(ListVarGame, 0, sizeof ListVarGame);
        TimerRefHR = 100000;
        MagicBall = -1, InitMagicBall = 0, MagicBallFlags = 0, ExtraConque = -1;
        MagicLevel = 0, MagicPoint = 0, Planet = 0, NbGoldPieces = NbZlitosPieces = 0;
        NbLittleKeys = 0, NbCloverBox = 2, Comportement = 0, ModeLabyrinthe = 0, CubeMode = 0;
        TabInv[22].Value0 = 0;
        DbgHeroThrows = 0;
        Rnd_Seed(1);
        ClearPartFlows();
    }
    ~ExtrasRig() {
        PtrWorldColBrick = savedCol;
        PtrWorldColBrickVisible = savedVis;
        PtrReajustPosExtra = savedReaj;
        PtrZvExtraRaw = savedBoxes, SizeOfZvExtraRaw = savedBoxesSize;
        ShadowLevel = savedShadow;
        Shadow = savedDetailShadow;
        ClearExtras();
        ClearPartFlows();
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        MagicBall = -1, MagicBallFlags = 0;   // a recall asked of a ball the rig cleared away
    }
    // Steps of `step` ms until `until` ms after now.
    static void Run(u32 step, u32 until) {
        const u32 end = TimerRefHR + until;
        while (TimerRefHR < end) {
            TimerRefHR += step;
            GereExtras();
        }
    }
    static int Live() {
        int n = 0;
        for (const T_EXTRA& e : ListExtra) n += e.Sprite != -1;
        return n;
    }
};

TEST(Extras, LaunchVelocityFollowsTheAngles) {
    ExtrasRig rig;
    const struct {
        s32 alpha, beta;
        s16 vx, vy, vz;
    } cases[] = {
        {1024, 0, 0, 40, 0},    // straight up
        {0, 0, 0, 0, 40},       // level, along +Z
        {0, 1024, 40, 0, 0},    // level, along +X
        {0, 2048, 0, 0, -40},
        {3072, 0, 0, -40, 0},   // straight down
    };
    for (const auto& c : cases) {
        const s32 i = ThrowExtra(1, 0, 0, 0, 3, c.alpha, c.beta, 40, 0, 0);
        ASSERT_GE(i, 0);
        EXPECT_EQ(ListExtra[i].Vx, c.vx) << c.alpha << "/" << c.beta;
        EXPECT_EQ(ListExtra[i].Vy, c.vy);
        EXPECT_EQ(ListExtra[i].Vz, c.vz);
        EXPECT_EQ(ListExtra[i].Flags, 0x10Eu);
        ListExtra[i].Sprite = -1;
    }
    EXPECT_EQ(DbgHeroThrows, 0);
    ThrowExtra(0, 0, 0, 0, 3, 0, 0, 10, 0, 0);
    ThrowExtraObj(0, 0, 0, 0, 5, 0, 0, 10, 100, 0, 0);
    EXPECT_EQ(DbgHeroThrows, 1);   // body extras are not counted
}

// Where a thrown extra and a homing extra are after 960 ms, stepped by `step`.
struct Path {
    s32 x, y, z, hx, hz;
};
Path FlyFor(u32 step) {
    ExtrasRig rig;
    const s32 t = ThrowExtra(1, 3000, 3000, 3000, 3, 700, 300, 15, 2, 0);
    ListExtra[t].Flags = EXF_FLY;
    const s32 h = FreeExtraSlot();
    T_EXTRA& e = ListExtra[h];
    e.Sprite = 3, e.Flags = EXF_HOME_OBJ, e.TimerStart = 2;   // homes on actor 2, straight along +X
    ListObjet[2].Obj.Z = 3000;
    e.X = 3000, e.Y = 250, e.Z = 3000;
    e.OrgX = 1234, e.OrgY = 500, e.OrgZ = (s32)TimerRefHR, e.Owner = 255;
    ExtrasRig::Run(step, 960);
    return {ListExtra[t].X, ListExtra[t].Y, ListExtra[t].Z, ListExtra[h].X, ListExtra[h].Z};
}

TEST(Extras, PathsPerUnitOfTimeDoNotDependOnTheStepLength) {
    const Path ref = FlyFor(16);
    for (u32 step : {10u, 20u, 32u, 40u, 60u}) {
        const Path p = FlyFor(step);
        EXPECT_EQ(p.x, ref.x) << step;
        EXPECT_EQ(p.y, ref.y) << step;
        EXPECT_EQ(p.z, ref.z) << step;
        // Homing keeps the thousandths it could not move yet: the same
        // distance in the same time, whatever the steps.
        EXPECT_EQ(p.hx, ref.hx) << step;
        EXPECT_EQ(p.hz, ref.hz) << step;
    }
    // 1234 units per second for 0.96 s plus the half unit it starts with: 1185.
    EXPECT_EQ(ref.hx, 3000 + 1185);
}

TEST(Extras, AFullTableRefusesTheThrowAndChangesNoSlot) {
    ExtrasRig rig;
    for (int i = 0; i < kMaxExtras; i++) ASSERT_EQ(ThrowExtra(1, i, 0, 0, 3, 0, 0, 10, 0, 0), i);
    std::vector<T_EXTRA> before(ListExtra, ListExtra + kMaxExtras);
    EXPECT_EQ(ThrowExtra(1, 0, 0, 0, 3, 0, 0, 10, 0, 0), -1);
    EXPECT_EQ(ThrowExtraObj(1, 0, 0, 0, 5, 0, 0, 10, 0, 0, 0), -1);
    EXPECT_EQ(ExtraBonus(0, 0, 0, 1024, 0, 4, 1), -1);
    EXPECT_EQ(0, std::memcmp(before.data(), ListExtra, sizeof ListExtra));
    // A key never gets lost: it replaces the first extra of another sprite.
    ListExtra[0].Sprite = 6;
    EXPECT_EQ(ExtraBonus(0, 0, 0, 1024, 0, 6, 1), 1);
    EXPECT_EQ(ListExtra[1].Sprite, 6);
    EXPECT_EQ(ListExtra[1].Flags, 0x6032u);
}

TEST(Extras, FlightLimitsAndTheWorldBox) {
    ExtrasRig rig;
    // 600 units in one step: 511 on X; 300 up: 255 on Y.
    s32 i = ThrowExtra(1, 5000, 1000, 5000, 3, 0, 1024, 100, 0, 0);
    ListExtra[i].Vy = 50;
    ListExtra[i].Flags = EXF_FLY;
    ExtrasRig::Run(120, 120);
    EXPECT_EQ(ListExtra[i].X, 5511);
    EXPECT_EQ(ListExtra[i].Y, 1255);
    // Falling below 0: freed without flag 0x20, kept at 0 and landed with it.
    for (u32 flags : {(u32)EXF_FLY, (u32)(EXF_FLY | EXF_TAKABLE)}) {
        ClearExtras();
        i = ThrowExtra(1, 5000, 10, 5000, 3, 3072, 0, 50, 0, 0);
        ListExtra[i].Flags = flags;
        ExtrasRig::Run(20, 20);
        if (flags & EXF_TAKABLE) {
            EXPECT_EQ(ListExtra[i].Y, 0);
            EXPECT_EQ(ListExtra[i].Flags & EXF_FLY, 0u);
        } else {
            EXPECT_EQ(ListExtra[i].Sprite, -1);
        }
    }
}

TEST(Extras, StartingInsideAWallPassesThroughUntilFree) {
    ExtrasRig rig;
    s_wall = 1;
    const s32 i = ThrowExtra(1, 5000, 1000, 5000, 3, 0, 0, 10, 0, 0);
    ListExtra[i].Flags |= EXF_START_INSIDE;
    ExtrasRig::Run(20, 100);
    EXPECT_NE(ListExtra[i].Sprite, -1);
    s_wall = 0;
    ExtrasRig::Run(20, 20);
    EXPECT_EQ(ListExtra[i].Flags & EXF_START_INSIDE, 0u);
    s_wall = 1;
    ExtrasRig::Run(20, 20);
    EXPECT_EQ(ListExtra[i].Sprite, -1);
    // It left a dust puff where it hit.
    EXPECT_EQ(ListExtra[0].Sprite == -1 ? ListExtra[1].Sprite : ListExtra[0].Sprite, POF_SPRITE_EXTRA);
}

TEST(Extras, HitsActorsDeflectsAndHomingEndsWhenTheTargetDies) {
    ExtrasRig rig;
    // HitForce 0: the actor only learns who touched it.
    ListObjet[2].HitBy = 255;
    s32 i = ThrowExtra(0, 8000, 100, 7850, 3, 0, 0, 10, 0, 0);
    ExtrasRig::Run(20, 20);
    EXPECT_EQ(ListObjet[2].HitBy, 0);
    EXPECT_EQ(ListExtra[i].Sprite, -1);
    // A deflectable extra that the actor faces comes back and is the actor's.
    ListObjet[2].HitBy = 255;
    ListObjet[2].WorkFlags |= WF_DEFLECT;
    ListObjet[2].Obj.Beta = 2048;   // facing -Z, toward the extra
    i = ThrowExtra(0, 8000, 100, 7850, 3, 0, 0, 10, 0, 9);
    ListExtra[i].Flags |= EXF_DEFLECTABLE;
    ListExtra[i].MemoHitForce = 4;
    ExtrasRig::Run(20, 20);
    EXPECT_EQ(ListExtra[i].Owner, 2);
    EXPECT_EQ(ListExtra[i].Vz, -10);
    EXPECT_EQ(ListExtra[i].HitForce, 4);
    // A homing extra whose target dies is freed at its next step.
    ClearExtras();
    i = FreeExtraSlot();
    ListExtra[i].Sprite = 3, ListExtra[i].Flags = EXF_HOME_OBJ, ListExtra[i].TimerStart = 2, ListExtra[i].Owner = 255;
    ListExtra[i].OrgX = 100, ListExtra[i].OrgZ = (s32)TimerRefHR;
    ListObjet[2].Life = 0;
    ExtrasRig::Run(20, 20);
    EXPECT_EQ(ListExtra[i].Sprite, -1);
}

// ---- Bonuses ----

TEST(Bonus, ChoiceFollowsTheHerosNeeds) {
    ExtrasRig rig;
    struct Case {
        const char* what;
        u32 flags;
        s16 life;
        u8 level, magic;
        s32 gold;
        s16 conch, charge, planet, chapter;
        s32 sprite;   // -1: any of the candidates (uniform choice)
    } cases[] = {
        {"no option bit", 0x1, 255, 0, 0, 0, 0, 0, 0, 0, 255},
        {"poor hero wants money", 0x30, 255, 0, 0, 0, 0, 0, 0, 0, 18},
        {"zlitos on planet 2", 0x10, 255, 0, 0, 0, 0, 0, 2, 0, 19},
        {"weak hero wants life", 0x30, 5, 0, 0, 999, 0, 0, 0, 0, 4},
        {"life 10 counts as 1", 0x60, 10, 4, 1, 999, 0, 0, 0, 0, 4},   // 65280 > 20480
        {"low magic wants a flask", 0x60, 200, 4, 2, 999, 0, 0, 0, 0, 5},
        {"conch charge counts as life", 0x30, 20, 0, 0, 10, 1, 100, 0, 0, 18},
        {"chapter 4 needs more money", 0x30, 255, 0, 0, 100, 0, 0, 0, 4, 18},
        {"magic level 0 is never wanted", 0x40, 255, 0, 0, 999, 0, 0, 0, 0, 5},
        {"all comfortable: any candidate", 0x1F0, 255, 4, 80, 999, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        ListObjet[0].Life = c.life;
        MagicLevel = c.level, MagicPoint = c.magic, NbGoldPieces = NbZlitosPieces = c.gold;
        ListVarGame[22] = c.conch, TabInv[22].Value0 = c.charge, Planet = c.planet, ListVarGame[253] = c.chapter;
        if (c.sprite >= 0) {
            EXPECT_EQ(WhichBonus(c.flags), c.sprite) << c.what;
            continue;
        }
        bool seen[20] = {};
        for (int k = 0; k < 200; k++) {
            const s32 s = WhichBonus(c.flags);
            ASSERT_LT(s, 20) << c.what;
            seen[s] = true;
        }
        for (int s : {18, 4, 5, 6, 7}) EXPECT_TRUE(seen[s]) << c.what << " never gave " << s;
    }
}

TEST(Bonus, GiversThrowOnceAndPickUpAppliesEachKind) {
    ExtrasRig rig;
    // An actor without option bits gives nothing.
    ListObjet[2].OptionFlags = 0;
    GiveExtraBonus(&ListObjet[2]);
    EXPECT_EQ(ExtrasRig::Live(), 0);
    // A dead actor throws straight up from its feet.
    ListObjet[2].OptionFlags = 0x10, ListObjet[2].NbBonus = 0, ListObjet[2].Life = 0;
    GiveExtraBonus(&ListObjet[2]);
    EXPECT_EQ(ListExtra[0].Sprite, 18);
    EXPECT_EQ(ListExtra[0].Vy, 40);
    EXPECT_EQ(ListExtra[0].Quantity, 1);
    EXPECT_EQ(ListExtra[0].Flags, 0x6073u);
    // A giver zone gives once; a zone that found no slot gives again later.
    T_ZONE z{};
    z.Info0 = 0x10, z.Info1 = 7, z.XMax = 1000, z.ZMax = 1000, z.YMax = 256;
    ZoneGiveExtraBonus(&z);
    EXPECT_EQ(z.Info2, 1);
    EXPECT_EQ(ListExtra[1].Flags & EXF_DELAYED, EXF_DELAYED);
    EXPECT_EQ(ListExtra[1].Quantity, 7);
    ZoneGiveExtraBonus(&z);
    EXPECT_EQ(ExtrasRig::Live(), 2);

    struct Case {
        const char* what;
        s16 sprite, quantity;
        int taker;
        s16 life;
        u8 level, magic;
        s16 clovers, conch;
        bool taken;
        s16 lifeAfter;
        u8 magicAfter;
        s16 cloversAfter, chargeAfter;
        s32 goldAfter;
        u8 keysAfter;
    } cases[] = {
        {"heart", 4, 2, 0, 100, 0, 0, 0, 0, true, 110, 0, 0, 0, 0, 0},
        {"heart refused at 255", 4, 2, 0, 255, 0, 0, 0, 0, false, 255, 0, 0, 0, 0, 0},
        {"heart for another actor", 4, 1, 2, 100, 0, 0, 0, 0, true, 105, 0, 0, 0, 0, 0},
        {"flask", 5, 3, 0, 100, 2, 10, 0, 0, true, 100, 16, 0, 0, 0, 0},
        {"flask capped", 5, 30, 0, 100, 2, 39, 0, 0, true, 100, 40, 0, 0, 0, 0},
        {"flask refused at level 0", 5, 1, 0, 100, 0, 0, 0, 0, false, 100, 0, 0, 0, 0, 0},
        {"flask refused to another actor", 5, 3, 2, 100, 2, 10, 0, 0, false, 100, 10, 0, 0, 0, 0},
        {"flask refused when full", 5, 3, 0, 100, 2, 40, 0, 0, false, 100, 40, 0, 0, 0, 0},
        {"heart taken at 254", 4, 1, 0, 254, 0, 0, 0, 0, true, 255, 0, 0, 0, 0, 0},
        {"key", 6, 2, 0, 100, 0, 0, 0, 0, true, 100, 0, 0, 0, 0, 2},
        {"key left by another actor", 6, 1, 2, 100, 0, 0, 0, 0, false, 100, 0, 0, 0, 0, 0},
        {"gold", 18, 5, 0, 100, 0, 0, 0, 0, true, 100, 0, 0, 0, 5, 0},
        {"gold lost to another actor", 18, 5, 2, 100, 0, 0, 0, 0, true, 100, 0, 0, 0, 0, 0},
        {"clover below the box count", 7, 1, 0, 100, 1, 5, 1, 0, true, 100, 5, 2, 0, 0, 0},
        {"first surplus leaf refills", 7, 1, 0, 100, 1, 5, 2, 1, true, 255, 20, 2, 0, 0, 0},
        {"surplus of two fills the conch", 7, 2, 0, 255, 1, 20, 2, 1, true, 255, 20, 2, 100, 0, 0},
    };
    for (const Case& c : cases) {
        ClearExtras();
        const int taker = c.taker;
        for (int n : {0, 2}) ListObjet[n].Life = 100, ListObjet[n].Obj.X = 8000 * (n / 2) + 1000;
        ListObjet[taker].Life = c.life;
        MagicLevel = c.level, MagicPoint = c.magic, ListVarGame[251] = c.clovers, ListVarGame[22] = c.conch;
        TabInv[22].Value0 = 0, NbGoldPieces = 0, NbLittleKeys = 0;
        const T_OBJET& o = ListObjet[taker];
        const s32 i = ExtraBonus(o.Obj.X, o.Obj.Y + 100, o.Obj.Z, 1024, 0, c.sprite, c.quantity);
        ListExtra[i].Flags &= ~EXF_FLY;   // lying there
        GereExtras();
        EXPECT_EQ(ListExtra[i].Sprite == -1, c.taken) << c.what;
        if (!c.taken && ListExtra[i].Sprite != -1 && (c.sprite == 4 || c.sprite == 5)) {
            EXPECT_EQ(ListExtra[i].Flags & (EXF_FLY | EXF_LAND), EXF_FLY | EXF_LAND) << c.what << ": hops away";
        }
        EXPECT_EQ(ListObjet[taker].Life, c.lifeAfter) << c.what;
        EXPECT_EQ(MagicPoint, c.magicAfter) << c.what;
        EXPECT_EQ(ListVarGame[251], c.cloversAfter) << c.what;
        EXPECT_EQ(TabInv[22].Value0, c.chargeAfter) << c.what;
        EXPECT_EQ(NbGoldPieces, c.goldAfter) << c.what;
        EXPECT_EQ(NbLittleKeys, c.keysAfter) << c.what;
    }
}

// Money belongs to the planet: givers throw its coin, the coin fills its
// purse up to 999, and the need for money is the need of that purse.
TEST(Bonus, MoneyIsThePlanetsCoinAndPurse) {
    ExtrasRig rig;
    struct Case {
        s16 planet;
        s16 coin;
    } throws[] = {{0, 18}, {1, 18}, {2, 19}, {3, 19}};
    for (const auto& c : throws) {
        ClearExtras();
        Planet = c.planet;
        ListObjet[2].OptionFlags = 0x10, ListObjet[2].NbBonus = 1, ListObjet[2].Life = 0;
        GiveExtraBonus(&ListObjet[2]);
        EXPECT_EQ(ListExtra[0].Sprite, c.coin) << "planet " << c.planet;
    }
    struct Pick {
        s16 coin, quantity;
        s32 gold, zlitos, goldAfter, zlitosAfter;
        bool shown;   // the count flies up from the coin
    } picks[] = {
        {18, 5, 996, 3, 999, 3, true},
        {18, 2, 990, 3, 992, 3, true},
        {18, 1, 990, 3, 991, 3, false},
        {19, 5, 3, 998, 3, 999, true},
        {19, 2, 3, 500, 3, 502, true},
    };
    for (const Pick& c : picks) {
        ClearExtras();
        ClearIncrustDisp();
        NbGoldPieces = c.gold, NbZlitosPieces = c.zlitos;
        const T_OBJET& hero = ListObjet[0];
        const s32 i = ExtraBonus(hero.Obj.X, hero.Obj.Y + 100, hero.Obj.Z, 1024, 0, c.coin, c.quantity);
        ListExtra[i].Flags &= ~EXF_FLY;
        GereExtras();
        EXPECT_EQ(NbGoldPieces, c.goldAfter) << c.coin << " x" << c.quantity;
        EXPECT_EQ(NbZlitosPieces, c.zlitosAfter) << c.coin << " x" << c.quantity;
        int numbers = 0;
        for (const T_INCRUST_DISP& d : ListIncrustDisp) numbers += d.Num == c.quantity && (d.Type | d.TypeFlags << 8) == 1;
        EXPECT_EQ(numbers > 0, c.shown) << c.coin << " x" << c.quantity;
    }
    // A hero short of life on a planet whose own purse is full is given a heart,
    // whatever the other planet's purse holds.
    ClearExtras();
    Planet = 2;
    NbZlitosPieces = 999, NbGoldPieces = 0;
    ListObjet[0].Life = 20;
    ListObjet[2].OptionFlags = 0x10 | 0x20, ListObjet[2].Life = 0;
    GiveExtraBonus(&ListObjet[2]);
    EXPECT_EQ(ListExtra[0].Sprite, 4);
    Planet = 0;
    NbGoldPieces = NbZlitosPieces = 0;
    ClearExtras();
    ClearIncrustDisp();
}

// Hearts of three: the conch draws one at a time and holds no more than 100.
TEST(Bonus, TheConchDrawsOneHeartAtATime) {
    struct Case {
        s32 charge, least, most;   // before, and the range after
    } cases[] = {{90, 93, 96}, {99, 100, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charge);
        ExtrasRig rig;
        Comportement = 6;
        ListObjet[0].GenAnim = 1;
        ListObjet[0].Obj.Beta = 1024;   // facing +X
        TabInv[22].Value0 = c.charge;
        for (int k = 0; k < 2; k++) {
            const s32 i = ExtraBonus(2000, 0, 1000 + 100 * k, 1024, 0, 4, 3);
            ListExtra[i].Flags &= ~EXF_FLY;
        }
        GereExtras();
        ASSERT_NE(ExtraConque, -1);
        EXPECT_EQ(ListExtra[ExtraConque].Flags, (u32)(EXF_HOME_OBJ | EXF_KIND_CONCH));
        EXPECT_EQ(ExtrasRig::Live(), 2);   // the second heart waits
        ExtrasRig::Run(20, 600);
        EXPECT_EQ(ExtraConque, -1);
        EXPECT_GE(TabInv[22].Value0, c.least);
        EXPECT_LE(TabInv[22].Value0, c.most);
    }
}

// ---- The magic ball ----

TEST(MagicBall, BouncesByMagicPointsAndComesBack) {
    struct Case {
        u8 level, points;
        u8 type;
        int bounces;
    } cases[] = {{0, 0, 0, 0}, {1, 1, 1, 4}, {2, 40, 1, 4}, {4, 80, 1, 4}};
    for (const Case& c : cases) {
        ExtrasRig rig;
        MagicLevel = c.level, MagicPoint = c.points;
        ListObjet[0].Obj.X = 5000, ListObjet[0].Obj.Z = 5000;
        ThrowMagicBall(5000, 500, 5000, 0, 0, 40, 0);
        ASSERT_NE(MagicBall, -1);
        EXPECT_EQ(MagicBallType, c.type);
        EXPECT_EQ(MagicPoint, c.points ? c.points - 1 : 0);
        const s32 ball = MagicBall;
        int sparks = 0;
        for (T_EXTRA& e : ListExtra)
            if (e.Sprite != -1 && (e.Flags & EXF_FOLLOWER)) sparks++, e.Flags &= ~EXF_WAITING;   // as the frame does
        EXPECT_EQ(sparks, c.level == 4 ? 3 : 0);
        EXPECT_EQ(ListExtra[ball].Sprite, MagicBallSprite[c.level]);
        EXPECT_EQ(ListExtra[ball].HitForce, MagicBallHitForce[c.level]);
        s_wall = 1;   // every segment meets a wall
        int bounces = 0;
        for (int k = 0; k < 10 && MagicBall == ball; k++) {
            TimerRefHR += 20;
            GereExtras();
            if (MagicBall == ball) bounces++;
        }
        EXPECT_EQ(bounces, c.bounces) << (int)c.level;
        if (c.type == 1) {
            EXPECT_EQ(MagicBallCount, 255);
        }
        ASSERT_NE(MagicBall, -1);
        EXPECT_EQ(ListExtra[MagicBall].Flags & (EXF_HOME_OBJ | EXF_KIND_MASK), EXF_HOME_OBJ | EXF_KIND_BALL);
        EXPECT_EQ(ListExtra[MagicBall].Sprite, MagicBallReturnSprite(MagicBallSprite[c.level]));
        // The returning ball reaches the hero and is gone.
        s_wall = 0;
        ExtrasRig::Run(20, 2000);
        EXPECT_EQ(MagicBall, -1);
        // At level 4 three sparks trail it; they leave once it turns back.
        EXPECT_EQ(ExtrasRig::Live(), 0);
    }
}

// The ball's force and sprite come from five-row tables: a level they lack
// (a script may set any) throws nothing and costs nothing, with a log line.
std::vector<std::string> s_ballLog;
void CollectBallLog(const char* text, LogSeverity, LogLineKind) { s_ballLog.emplace_back(text); }

TEST(MagicBall, ALevelTheTablesLackThrowsNothing) {
    const LogSeverity level = Log_GetLevel();
    s_ballLog.clear();
    Log_Init();
    Log_AddSink(Log_MakeCallbackSink(CollectBallLog));
    GameResetBadIndexLog();
    {
        ExtrasRig rig;
        MagicLevel = 5, MagicPoint = 100;
        ListObjet[0].Obj.X = 5000, ListObjet[0].Obj.Z = 5000;
        ThrowMagicBall(5000, 500, 5000, 0, 0, 40, 0);
        EXPECT_EQ(MagicBall, -1);
        EXPECT_EQ(ExtrasRig::Live(), 0);
        EXPECT_EQ(MagicPoint, 100);
        MagicLevel = MagicPoint = 0;
    }
    Log_Shutdown();
    Log_SetLevel(level);
    int lines = 0;
    for (const std::string& l : s_ballLog) lines += l.find("magic level 5 has no row") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST(MagicBall, FetchesAKeyAndIsRecalled) {
    ExtrasRig rig;
    MagicLevel = 1, MagicPoint = 20;
    ListObjet[0].Obj.X = 5000, ListObjet[0].Obj.Z = 5000;
    const s32 key = ExtraBonus(6000, 0, 5000, 1024, 0, 6, 2);
    ListExtra[key].Flags &= ~EXF_FLY;
    ThrowMagicBall(5000, 0, 5000, 0, 2048, 40, 0);   // thrown away from the key
    EXPECT_EQ(MagicBallType, 5);
    ExtrasRig::Run(20, 3000);
    EXPECT_EQ(NbLittleKeys, 2);
    EXPECT_EQ(MagicBall, -1);
    // Recalled in mid-air: it turns back at the next step.
    ThrowMagicBall(5000, 500, 5000, 0, 0, 40, 0);
    const s32 ball = MagicBall;
    MagicBallFlags = 0x4;
    TimerRefHR += 20;
    GereExtras();
    EXPECT_NE(MagicBall, ball);
    EXPECT_EQ(ListExtra[MagicBall].Flags & EXF_HOME_OBJ, EXF_HOME_OBJ);
}

// ---- Animation actions ----

struct ActionCase {
    const char* what;
    std::vector<u8> list;
    s32 frame;
    u32 workFlags;   // expected bits of WorkFlags
    s32 hitForce;
    int extras;      // live extras afterwards
};

TEST(AnimAction, EachKindFiresOnItsFrame) {
    const ActionCase cases[] = {
        {"empty list", {0}, 0, 0, 0, 0},
        {"blow on frame 1", {1, 5, 1, 33}, 0, WF_HIT, 33, 0},
        {"blow waits for its frame", {1, 5, 2, 33}, 0, 0, 0, 0},
        {"frame 0 fires during a blend", {1, 5, 0, 7}, -1, WF_HIT, 7, 0},
        {"magic blow", {1, 17, 1}, 0, WF_HIT, 5, 0},
        {"throw (8)", {1, 8, 1, 100, 0, 3, 0, 0, 0, 0, 40, 0, 2, 1}, 0, 0, 0, 1},
        {"throw from an offset (18)", {1, 18, 1, 0, 0, 100, 0, 0, 0, 3, 0, 0, 0, 0, 40, 0, 2, 1}, 0, 0, 0, 1},
        {"homing extra (11)", {1, 11, 1, 0, 0, 3, 2, 100, 0, 5}, 0, 0, 0, 1},
        {"body throw (23)", {1, 23, 1, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 40, 0, 2, 1}, 0, 0, 0, 1},
        {"magic ball (9)", {1, 9, 1, 0, 0, 0, 0, 40, 0, 0}, 0, 0, 0, 1},
        {"dart (27)", {1, 27, 1, 0, 0, 0, 0, 40, 0, 2}, 0, 0, 0, 1},
        {"not hit over frames 0..2 (28)", {1, 28, 0, 2}, 0, WF_NOT_HIT, 0, 0},
        {"deflects (33)", {1, 33, 1}, 0, WF_DEFLECT, 0, 0},
        {"jump phase A (37)", {1, 37, 1}, 0, WF_JUMP_A, 0, 0},
        {"jump phase B (38)", {1, 38, 1}, 0, WF_JUMP_B, 0, 0},
        {"blow at a point (22)", {1, 22, 1, 9, 0, 0, 0, 0, 0, 0, 50, 0}, 0, WF_HIT_SPHERE, 9, 0},
        {"unknown type 24 stops the run", {2, 24, 5, 1, 33}, 0, 0, 0, 0},
        {"the dart record is 9 bytes", {2, 27, 5, 0, 0, 0, 0, 0, 0, 0, 5, 1, 44}, 0, WF_HIT, 44, 0},
        {"spiral spell (42)", {1, 42, 1}, 0, 0, 0, 16},
    };
    for (const ActionCase& c : cases) {
        ExtrasRig rig;
        ListVarGame[2] = 3;
        std::vector<u8> list = c.list;
        T_OBJET& o = ListObjet[2];
        o.PtrAnimAction = list.data();
        o.Obj.Frame = c.frame;
        o.Obj.X = 3000, o.Obj.Y = 0, o.Obj.Z = 3000;
        GereAnimAction(&o, 2);
        EXPECT_EQ(o.WorkFlags, c.workFlags) << c.what;
        EXPECT_EQ(o.HitForce, c.hitForce) << c.what;
        EXPECT_EQ(ExtrasRig::Live(), c.extras) << c.what;
    }
}

// The magic blow's force and the magic projectile's sprite and force come
// from the five-row magic tables: at a level they lack, neither happens.
TEST(AnimAction, MagicOfALevelTheTablesLackDoesNothing) {
    struct Case {
        const char* what;
        std::vector<u8> list;
        u8 level;
        u32 workFlags;
        s32 hitForce;
        int extras;
    };
    const std::vector<u8> blow = {1, 17, 1}, projectile = {1, 41, 1, 0, 0, 3, 0, 0, 40, 0, 2};
    const Case cases[] = {
        {"magic blow, level 4", blow, 4, WF_HIT, 38, 0},
        {"magic blow, level 5", blow, 5, 0, 0, 0},
        {"magic projectile, level 4", projectile, 4, WF_HOLDS_EXTRA, 0, 1},
        {"magic projectile, level 5", projectile, 5, 0, 0, 0},
    };
    GameResetBadIndexLog();
    for (const Case& c : cases) {
        ExtrasRig rig;
        MagicLevel = c.level;
        std::vector<u8> list = c.list;
        T_OBJET& o = ListObjet[2];
        o.PtrAnimAction = list.data();
        o.Obj.Frame = 0;
        o.Obj.X = 3000, o.Obj.Y = 0, o.Obj.Z = 3000;
        GereAnimAction(&o, 2);
        EXPECT_EQ(o.WorkFlags, c.workFlags) << c.what;
        EXPECT_EQ(o.HitForce, c.hitForce) << c.what;
        EXPECT_EQ(ExtrasRig::Live(), c.extras) << c.what;
    }
    MagicLevel = 0;
}

TEST(AnimAction, ModifiersActOnTheLastExtraOfTheRun) {
    ExtrasRig rig;
    // Modifiers first do nothing; after a throw they shape it.
    std::vector<u8> list = {7,  32, 9, 0, 35,                               // impact 9, translucent: no extra yet
                            8,  1,  0, 0, 3, 0, 0, 0, 0, 40, 0, 2, 1,         // throw
                            32, 9,  0,                                      // impact 9
                            34, 6,                                          // deflectable, strength 6
                            35, 36, 77, 0, 0, 0};                           // translucent; rotation only when 0
    ListObjet[2].PtrAnimAction = list.data();
    ListObjet[2].Obj.Frame = 0;
    GereAnimAction(&ListObjet[2], 2);
    ASSERT_EQ(ExtrasRig::Live(), 1);
    const T_EXTRA& e = ListExtra[0];
    EXPECT_EQ(e.Flags, 0x10Eu | EXF_IMPACT | EXF_DEFLECTABLE | EXF_TRANSLUCENT);
    EXPECT_EQ(e.ImpactKind, 9u);
    EXPECT_EQ(e.MemoHitForce, 6);
    EXPECT_EQ(e.Rotation, -1);   // a sprite extra's scale was not 0
    // A magic ball already out: types 9 and 21 do nothing.
    MagicBall = 0;
    std::vector<u8> ball = {1, 9, 1, 0, 0, 0, 0, 40, 0, 0};
    ListObjet[2].PtrAnimAction = ball.data();
    GereAnimAction(&ListObjet[2], 2);
    EXPECT_EQ(ExtrasRig::Live(), 1);
}

// ---- Particle flows and impacts, from hand-made bytes ----

struct EffectData {
    u8* savedFlow = TabPartFlow;
    u8* savedImpact = BufferImpact;
    u32 savedFlowSize = SizeOfTabPartFlow, savedImpactSize = SizeOfBufferImpact;
    std::vector<u8> flows, impacts;
    EffectData() {
        // Flow 0: 150 dots straight up at speed 10, box +-500; flow 1: 30 dots.
        const u8 f0[36] = {0, 4, 0, 0, 0, 0, 0, 0, 0x0C, 0xFE, 0x0C, 0xFE, 0x0C, 0xFE, 0xF4, 1, 0xF4, 1,
                           0xF4, 1, 0,   0, 10, 0, 0, 0, 150, 0, 1, 0, 8, 0, 0, 0, 0, 0};
        flows.assign(f0, f0 + 36);
        flows.insert(flows.end(), f0, f0 + 36);
        flows[36 + 26] = 30;
        // Impact 0: opcode 1 (skipped), a spray of sprites (flow 1, sprite 3, force 0), end.
        impacts = {4, 0, 0, 0, 1, 8, 1, 3, 0, 3, 0, 100, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
        TabPartFlow = flows.data(), SizeOfTabPartFlow = (u32)flows.size();
        BufferImpact = impacts.data(), SizeOfBufferImpact = (u32)impacts.size();
    }
    ~EffectData() {
        TabPartFlow = savedFlow, BufferImpact = savedImpact;
        SizeOfTabPartFlow = savedFlowSize, SizeOfBufferImpact = savedImpactSize;
    }
};

TEST(Effects, FlowsAreCappedAndEndWhenTheirDotsLeaveTheBox) {
    ExtrasRig rig;
    EffectData data;
    CreateParticleFlow(0, 100, 200, 300, 0, 0);
    EXPECT_EQ(GetPartFlow(0).NbDots, 100);
    EXPECT_EQ(data.flows[26], 100);   // the description now says 100
    const S_FLOW_DOT d = GetFlowDot(0, 0);
    EXPECT_GE(d.Vy, 10);   // speed 10 plus up to 10 / 2 - 1
    EXPECT_LE(d.Vy, 14);
    EXPECT_EQ(d.State, 2);
    EXPECT_EQ(d.Color, 16 + 8);
    // Ten flows at most; an eleventh is not started.
    for (int k = 1; k < 11; k++) CreateParticleFlow(0, 0, 0, 0, 0, 1);
    for (int k = 0; k < kMaxPartFlows; k++) EXPECT_GT(GetPartFlow(k).NbDots, 0);
    // At 10 units per 20 ms the dots pass 500 within a second.
    TimerRefHR += 500;
    AnimAllFlow();
    EXPECT_EQ(GetFlowDot(0, 0).State, 1);
    EXPECT_EQ(GetFlowDot(0, 0).Y, 200 + 25 * d.Vy);
    TimerRefHR += 1000;
    AnimAllFlow();
    EXPECT_EQ(GetPartFlow(0).NbDots, 0);
}

TEST(Effects, ImpactScriptSkipsUnknownOpcodesAndSpraysAtMostTen) {
    ExtrasRig rig;
    EffectData data;
    Shadow = 0;        // no shadows at this detail level, whatever the scene's header says
    ShadowLevel = 3;
    DoImpact(0, 1000, 1000, 1000, 255);
    ASSERT_EQ(ExtrasRig::Live(), 10);
    const T_EXTRA& e = ListExtra[0];
    EXPECT_EQ(e.Sprite, 3);
    EXPECT_EQ(e.Flags & (EXF_HIT_OWNER | EXF_IN_OWNER | EXF_NO_SHADOW), EXF_HIT_OWNER | EXF_IN_OWNER | EXF_NO_SHADOW);
    EXPECT_EQ(e.Rotation, 255);   // the scale
    // An impact number past the table does nothing.
    DoImpact(7, 0, 0, 0, 255);
    EXPECT_EQ(ExtrasRig::Live(), 10);
}

// ---- Spells and the penguin ----

TEST(Spells, ProtectionDrainsAndFlickersWhenMagicRunsLow) {
    ExtrasRig rig;
    ProtectActif() = 0;
    MagicLevel = 1, MagicPoint = 17;
    ToggleSortProtection();
    EXPECT_EQ(ExtrasRig::Live(), 16);
    EXPECT_TRUE(ListObjet[0].Flags & 0x20000u);
    ExtrasRig::Run(20, 500);   // one point
    EXPECT_EQ(MagicPoint, 16);
    EXPECT_EQ(ListExtra[0].Flags & EXF_FLICKER, 0u);
    ExtrasRig::Run(20, 500);
    EXPECT_EQ(MagicPoint, 15);
    EXPECT_EQ(ListExtra[0].Flags & EXF_FLICKER, EXF_FLICKER);
    // Two points a second: empty 7.5 s later, and the spell is off.
    ExtrasRig::Run(20, 7600);
    EXPECT_EQ(MagicPoint, 0);
    EXPECT_EQ(ProtectActif(), 0);
    EXPECT_EQ(ExtrasRig::Live(), 0);
}

TEST(Spells, SpiralSpellUsesAllMagicAndSparesArmouredActors) {
    ExtrasRig rig;
    MagicLevel = 2, MagicPoint = 33;
    for (int n : {0, 2}) ListObjet[n].WorkFlags |= WF_WAS_DRAWN;
    ListObjet[2].Armure = 51;
    CastSpiralSpell(0);
    EXPECT_EQ(MagicPoint, 0);
    ExtrasRig::Run(20, 2600);
    EXPECT_EQ(ListObjet[2].Life, 100);   // armour above 50
    EXPECT_EQ(ExtrasRig::Live(), 0);
}

TEST(Spells, TheSpiralStrikesEveryEnemyInViewUnderAHalfSecondFlash) {
    ExtrasRig rig;
    ClearIncrustDisp();
    MagicLevel = 2, MagicPoint = 40;
    for (int n : {0, 2}) ListObjet[n].WorkFlags |= WF_WAS_DRAWN;
    ListObjet[2].Armure = 0;
    CastSpiralSpell(0);
    // Rise, gather, column: the strike comes a little under two seconds later.
    s32 flash = -1;
    u32 struck = 0;
    for (int k = 0; k < 150 && flash < 0; k++) {
        TimerRefHR += 20;
        GereExtras();
        for (int i = 0; i < kMaxIncrustDisp; i++)
            if (ListIncrustDisp[i].Num != -1 && ListIncrustDisp[i].Type == INCRUST_ECLAIR) flash = i, struck = TimerRefHR;
    }
    ASSERT_GE(flash, 0);
    EXPECT_EQ(ListIncrustDisp[flash].TimerEnd, struck + 500);
    // The homing spark reaches the enemy with the full force: it falls.
    ExtrasRig::Run(20, 1000);
    EXPECT_EQ(ListObjet[2].Life, 0);
    EXPECT_EQ(ListObjet[0].Life, 100);   // the caster is spared
    ClearIncrustDisp();
}

TEST(Spells, PenguinExplosionSendsItHome) {
    ExtrasRig rig;
    // Without data there is no impact script; the blows still reach the actors.
    ListObjet[1].Obj.Body = 1, ListObjet[1].Life = 255, ListObjet[1].Info1 = -1;
    ListObjet[1].Obj.X = 1500, ListObjet[1].Obj.Z = 1000;
    PingouinActif = 1;
    ExplodeMecaPingouin(&ListObjet[1]);
    EXPECT_EQ(PingouinActif, 0);
    EXPECT_EQ(ListObjet[1].Life, 0);
    EXPECT_EQ(ListObjet[1].Obj.Body, -1);
}

// ---- Cheat codes ----

TEST(Cheats, EachCodeAppliesItsEffect) {
    struct Case {
        const char* word;
        int recognised;
        const char* message;   // null: none
        s16 life;
        u8 magic;
        s32 gold, clovers, box, penguins;
    } cases[] = {
        {"vraq", 1, "Life Found", 255, 10, 990, 1, 2, 9},
        {"VRAQ", 1, "Life Found", 255, 10, 990, 1, 2, 9},
        {"vraqx", 0, nullptr, 50, 10, 990, 1, 2, 9},
        {"ozmir", 1, "Magic Found", 50, 40, 990, 1, 2, 9},
        {"OzMirable", 1, "Magic Found", 50, 40, 990, 1, 2, 9},   // five letters suffice
        {"tosk", 1, "Found Everything !", 255, 40, 990, 2, 2, 9},
        {"wemb", 1, "Kashes Found", 50, 10, 999, 1, 2, 9},
        {"klevno", 1, "Clover Found", 50, 10, 990, 2, 2, 9},
        {"qiv", 1, "CloverBox Found", 50, 10, 990, 3, 3, 9},
        {"malvorte", 1, "MecaPingouin Found", 50, 10, 990, 1, 2, 14},
        {"", 0, nullptr, 50, 10, 990, 1, 2, 9},
    };
    for (const Case& c : cases) {
        ExtrasRig rig;
        ListObjet[0].Life = 50;
        MagicLevel = 2, MagicPoint = 10, NbGoldPieces = 990, ListVarGame[251] = 1, NbCloverBox = 2;
        ListVarGame[14] = 9;
        MenuIncrustText = nullptr;
        EXPECT_EQ(TryExecuteCheatByName(c.word), c.recognised) << c.word;
        if (c.message) EXPECT_STREQ(MenuIncrustText, c.message) << c.word;
        else EXPECT_EQ(MenuIncrustText, nullptr) << c.word;
        EXPECT_EQ(ListObjet[0].Life, c.life) << c.word;
        EXPECT_EQ(MagicPoint, c.magic) << c.word;
        EXPECT_EQ(NbGoldPieces, c.gold) << c.word;
        EXPECT_EQ(ListVarGame[251], c.clovers) << c.word;
        EXPECT_EQ(NbCloverBox, c.box) << c.word;
        EXPECT_EQ(ListVarGame[14], c.penguins) << c.word;
    }
}

TEST(Cheats, LimitsAndSwitches) {
    ExtrasRig rig;
    s32 m, i;
    NbGoldPieces = 999;
    ApplyCheat(3, &m, &i);
    EXPECT_EQ(m, -1);
    EXPECT_EQ(NbGoldPieces, 999);
    Planet = 2, NbZlitosPieces = 10;
    ApplyCheat(3, &m, &i);
    EXPECT_EQ(NbZlitosPieces, 60);
    EXPECT_EQ(m, 4);
    EXPECT_EQ(i, 19);
    ListVarGame[14] = 10;
    ApplyCheat(7, &m, &i);
    EXPECT_EQ(ListVarGame[14], 10);
    ListObjet[0].Life = 0;
    ApplyCheat(0, &m, &i);
    EXPECT_EQ(ListObjet[0].Life, 0);
    EXPECT_EQ(m, -1);
    ApplyCheat(42, &m, &i);   // any other kind is the life cheat
    EXPECT_EQ(m, -1);
    NbCloverBox = 10;
    ApplyCheat(6, &m, &i);
    EXPECT_EQ(NbCloverBox, 10);
    // Switches: on, then off, with their messages.
    const struct {
        const char* word;
        int* flag;
        const char *on, *off;
    } switches[] = {{"zuf", &GodMode, "God Mode On", "God Mode Off"},
                    {"kirbazu", &OnePunch, "Kirbazu Power On", "Kirbazu Power Off"},
                    {"frazt", &DebugFps, "Frame Rate On", "Frame Rate Off"}};
    for (const auto& s : switches) {
        *s.flag = 0;
        TryExecuteCheatByName(s.word);
        EXPECT_EQ(*s.flag, 1) << s.word;
        EXPECT_STREQ(MenuIncrustText, s.on);
        TryExecuteCheatByName(s.word);
        EXPECT_EQ(*s.flag, 0) << s.word;
        EXPECT_STREQ(MenuIncrustText, s.off);
    }
    MenuIncrustText = nullptr;
}

}  // namespace
