// The life conditions measured one by one: the value each function returns at
// the edges of its windows (the front cone, the lopsided front distance, the
// height band, the distance cap), the angles it folds, and the comparisons
// at equal and neighbouring values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/life.h"

namespace {

constexpr s32 kFar = 32000;

// Actor 1 looks from the middle of the scene; actor 2 is what it looks at;
// actor 0 is the hero.
struct CondRig {
    std::vector<u8> code;
    CondRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 4;
        for (int i = 0; i < NbObjets; i++) {
            ListObjet[i].Life = 50;
            ListObjet[i].Obj.X = 10000;
            ListObjet[i].Obj.Z = 10000;
        }
        std::memset(ListVarGame, 0, sizeof ListVarGame);
        NbZones = 0;
        Planet = 0;
        Comportement = 0;
        DemoSlide = 0;
        DbgLifeTraceObj = -1;
    }
    ~CondRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        NbZones = 0;
        Comportement = 0;
        Life_SetBounds(nullptr, nullptr);
    }
    // The value the condition's function gives for actor `self`.
    s32 Measure(std::vector<u8> bytes, int self = 1) {
        code = std::move(bytes);
        Life_SetBounds(code.data(), code.data() + code.size());
        PtrPrg = code.data();
        Value = 12345;
        DoFuncLife(&ListObjet[self]);
        return Value;
    }
    // Puts actor n at (dx, dy, dz) from actor 1.
    static void Place(int n, s32 dx, s32 dy, s32 dz) {
        ListObjet[n].Obj.X = ListObjet[1].Obj.X + dx;
        ListObjet[n].Obj.Y = ListObjet[1].Obj.Y + dy;
        ListObjet[n].Obj.Z = ListObjet[1].Obj.Z + dz;
    }
};

// Actor 2 stands 1000 to the +X side of actor 1 (heading 1024 from it); actor
// 1 turns to `beta`. Rows differ only in the heading and the behaviour.
TEST(LifeConditions, TheFrontConeAndTheLopsidedFrontWindowEndWhereTheyShould) {
    CondRig rig;
    CondRig::Place(2, 1000, 0, 0);
    CondRig::Place(0, 1000, 0, 0);
    struct Case {
        u8 func, target;
        s32 beta;
        u8 behaviour;
        s32 expect;
    } cases[] = {
        // LF_CONE_VIEW of another actor: 512 either side of the heading.
        {12, 2, 1024, 0, 1000}, {12, 2, 512, 0, 1000}, {12, 2, 1536, 0, 1000},
        {12, 2, 511, 0, kFar},  {12, 2, 1537, 0, kFar}, {12, 2, 3072, 0, kFar},
        // Of the hero: seen all round unless he sneaks, then only in the cone.
        {12, 0, 3072, 0, 1000}, {12, 0, 3072, 2, 1000}, {12, 0, 3072, 3, kFar},
        {12, 0, 512, 3, 1000},  {12, 0, 511, 3, kFar},  {12, 0, 1536, 3, 1000}, {12, 0, 1537, 3, kFar},
        // LF_DISTANCE_FRONT: 1024 to one side, 768 to the other.
        {37, 2, 0, 0, 1000},    {37, 2, 4095, 0, kFar}, {37, 2, 1792, 0, 1000}, {37, 2, 1793, 0, kFar},
        {37, 2, 1024, 0, 1000}, {37, 2, 3072, 0, kFar},
    };
    for (const Case& c : cases) {
        ListObjet[1].Obj.Beta = c.beta;
        Comportement = c.behaviour;
        EXPECT_EQ(rig.Measure({c.func, c.target}), c.expect)
            << "function " << (int)c.func << " of actor " << (int)c.target << " heading " << c.beta
            << " behaviour " << (int)c.behaviour;
    }
}

TEST(LifeConditions, DistancesKeepToTheHeightBandAndTheirCap) {
    CondRig rig;
    struct Case {
        u8 func;
        s32 dx, dy, dz;
        bool dead;
        s32 expect;
    } cases[] = {
        {2, 300, 1499, 400, false, 500},   {2, 300, -1499, 400, false, 500},
        {2, 300, 1500, 400, false, kFar},  {2, 300, -1500, 400, false, kFar},
        {2, 30000, 0, 30000, false, kFar}, {2, 300, 0, 400, true, kFar},
        {12, 0, 1499, 700, false, 700},    {12, 0, -1500, 700, false, kFar},
        {37, 0, -1499, 700, false, 700},   {37, 0, 1500, 700, false, kFar},
        {22, 0, 3000, 4000, false, 5000},  {22, 30000, 0, 30000, false, kFar},
        {22, 0, 3000, 4000, true, kFar},
    };
    for (const Case& c : cases) {
        CondRig::Place(2, c.dx, c.dy, c.dz);
        ListObjet[2].WorkFlags = c.dead ? WF_DEAD : 0;
        ListObjet[1].Obj.Beta = 0;
        EXPECT_EQ(rig.Measure({c.func, 2}), c.expect)
            << "function " << (int)c.func << " at " << c.dx << "," << c.dy << "," << c.dz;
    }
}

// Angles between actor 1 and actor 2 placed along an axis from it.
TEST(LifeConditions, AnglesAreFoldedOrSignedFromTheRightActor) {
    CondRig rig;
    struct Case {
        u8 func;
        s32 dx, dz;        // where actor 2 stands from actor 1
        s32 beta1, beta2;  // their headings
        s32 expect;
    } cases[] = {
        // LF_ANGLE: the turn from actor 1's heading to actor 2, folded to 0..2048.
        {36, 1000, 0, 1024, 0, 0},   {36, 1000, 0, 2524, 0, 1500}, {36, 1000, 0, 3624, 0, 1496},
        {36, 1000, 0, 3072, 0, 2048}, {36, 0, -1000, 0, 0, 2048}, {36, 0, 1000, 0, 0, 0},
        // LF_REAL_ANGLE: signed, negative when actor 1 is turned past actor 2.
        {39, 1000, 0, 1124, 0, -100}, {39, 1000, 0, 924, 0, 100}, {39, 1000, 0, 3072, 0, -2048},
        {39, 0, -1000, 2148, 0, -100},
        // LF_ANGLE_OBJ: how far actor 2 is turned from facing actor 1.
        {45, 1000, 0, 0, 3072, 0},   {45, 1000, 0, 0, 1024, 2048}, {45, 1000, 0, 0, 2072, 1000},
        {45, 0, 1000, 0, 2048, 0},   {45, 0, -1000, 0, 2048, 2048},
    };
    for (const Case& c : cases) {
        CondRig::Place(2, c.dx, 0, c.dz);
        ListObjet[1].Obj.Beta = c.beta1;
        ListObjet[2].Obj.Beta = c.beta2;
        EXPECT_EQ(rig.Measure({c.func, 2}), c.expect)
            << "function " << (int)c.func << " at " << c.dx << "," << c.dz << " headings " << c.beta1 << "/"
            << c.beta2;
    }
    // A dead actor is out of reach of every angle.
    ListObjet[2].WorkFlags = WF_DEAD;
    for (u8 f : {36, 39, 45}) EXPECT_EQ(rig.Measure({f, 2}), kFar) << (int)f;
}

TEST(LifeConditions, StateFunctionsReadTheirOwnField) {
    CondRig rig;
    struct Case {
        const char* what;
        std::vector<u8> code;
        void (*setup)();
        s32 expect;
    } cases[] = {
        {"money on the first planet is gold", {19}, [] { Planet = 0, NbGoldPieces = 7, NbZlitosPieces = 9; }, 7},
        {"money on planet 1 is gold", {19}, [] { Planet = 1, NbGoldPieces = 7, NbZlitosPieces = 9; }, 7},
        {"money on planet 2 is zlitos", {19}, [] { Planet = 2, NbGoldPieces = 7, NbZlitosPieces = 9; }, 9},
        {"carrier", {28}, [] { ListObjet[1].CarryBy = 3, ListObjet[1].HitBy = 2; }, 3},
        {"carrier of another", {35, 2}, [] { ListObjet[2].CarryBy = 1, ListObjet[2].HitBy = 3; }, 1},
        {"hit by", {13}, [] { ListObjet[1].HitBy = 2, ListObjet[1].CarryBy = 3; }, 2},
        {"demo", {40}, [] { DemoSlide = 1; }, 2},
        {"no demo", {40}, [] { DemoSlide = 0; }, 0},
        {"wall hit", {41}, [] { ListObjet[1].FloorCode = (s8)0x80; }, 1},
        {"no wall hit", {41}, [] { ListObjet[1].FloorCode = 0x40; }, 0},
        {"wall hit of another", {42, 2}, [] { ListObjet[2].FloorCode = (s8)0x80; }, 1},
        {"not a wall hit of another", {42, 2}, [] { ListObjet[2].FloorCode = 0x7F; }, 0},
        {"a dead actor's wall", {42, 2}, [] { ListObjet[2].FloorCode = (s8)0x80, ListObjet[2].Life = 0; }, 255},
        {"work flag 0x10", {44, 2}, [] { ListObjet[2].WorkFlags = 0x10; }, 1},
        {"another work flag", {44, 2}, [] { ListObjet[2].WorkFlags = 0x20 | 0x08; }, 0},
        {"life", {16}, [] { ListObjet[1].Life = 77; }, 77},
        {"collision of the dead", {0}, [] { ListObjet[1].ObjCol = 2, ListObjet[1].Life = 0; }, -1},
        {"collision", {0}, [] { ListObjet[1].ObjCol = 2; }, 2},
        {"chapter", {21}, [] { ListVarGame[253] = 4; }, 4},
    };
    for (const Case& c : cases) {
        CondRig fresh;
        c.setup();
        EXPECT_EQ(fresh.Measure(c.code), c.expect) << c.what;
        Planet = 0, DemoSlide = 0;
    }
}

TEST(LifeConditions, ZoneSwitchesSkipZonesLeftAtTwo) {
    CondRig rig;
    ListZone = SceneZones;
    NbZones = 3;
    for (int i = 0; i < 3; i++) SceneZones[i] = T_ZONE{};
    SceneZones[0].Type = ZONE_TYPE_LADDER, SceneZones[0].Num = 4, SceneZones[0].Info1 = 2;
    SceneZones[1].Type = ZONE_TYPE_LADDER, SceneZones[1].Num = 4, SceneZones[1].Info1 = 1;
    SceneZones[2].Type = ZONE_TYPE_RAIL, SceneZones[2].Num = 5, SceneZones[2].Info1 = 0;
    EXPECT_EQ(rig.Measure({30, 4}), 1);    // the first zone at 2 is passed over
    EXPECT_EQ(rig.Measure({32, 5}), 0);
    EXPECT_EQ(rig.Measure({30, 9}), 2);    // no such zone
    SceneZones[1].Info1 = 2;
    EXPECT_EQ(rig.Measure({30, 4}), 2);
}

// Every comparison at the value, one below and one above.
TEST(LifeConditions, ComparisonsAtEqualAndNeighbouringValues) {
    CondRig rig;
    ListVarGame[6] = 100;
    const char* names[6] = {"==", ">", "<", ">=", "<=", "!="};
    const int expect[6][3] = {
        // operand: 99 100 101
        {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1},
    };
    for (int op = 0; op < 6; op++)
        for (int k = 0; k < 3; k++) {
            const s16 operand = (s16)(99 + k);
            rig.Measure({15, 6, (u8)op, (u8)operand, (u8)(operand >> 8)});
            EXPECT_EQ(DoTest(), expect[op][k]) << "100 " << names[op] << " " << operand;
        }
}

}  // namespace
