// The life interpreter on hand-made byte code: jumps, the per-step bound,
// conditions with their operand widths, and the instructions that change state.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/life.h"

namespace {

struct LifeRig {
    std::vector<u8> scene = std::vector<u8>(4096, 0);
    LifeRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 4;
        for (int i = 0; i < NbObjets; i++) {
            ListObjet[i].Life = 50;
            ListObjet[i].OffsetLife = 0;
        }
        std::memset(ListVarGame, 0, sizeof ListVarGame);
        std::memset(ListVarCube, 0, sizeof ListVarCube);
        NbZones = 0;
        NbBrickTrack = 0;
        Planet = 0;
        NbGoldPieces = NbZlitosPieces = 0;
        NewCube = -1;
        PtrScene = scene.data();
        PtrSceneMem = scene.size();
        DbgLifeTraceObj = -1;
    }
    ~LifeRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        NewCube = -1;
        PtrScene = nullptr;
        PtrSceneMem = 0;
    }
    // Places the program of actor n at byte `at` of the scene.
    void Load(int n, int at, std::vector<u8> code) {
        std::memcpy(scene.data() + at, code.data(), code.size());
        ListObjet[n].PtrLife = scene.data() + at;
        ListObjet[n].OffsetLife = 0;
    }
};

TEST(Life, JumpsCountFromTheActorsOwnProgram) {
    LifeRig rig;
    // At 100: skip byte 0xA0; goto 7; [4] stop; [5] ..; [7] set cube var 2 = 9; goto 4.
    rig.Load(1, 100, {0xA0, 0x03, 0x07, 0x00, 0x0B, 0x00, 0x00, 0x1F, 0x02, 0x09, 0x03, 0x04, 0x00});
    DoLife(1);
    EXPECT_EQ(ListVarCube[2], 9);
    EXPECT_EQ(ListObjet[1].OffsetLife, 0);   // the stop keeps the resume point
}

TEST(Life, EndStopsTheLifeAndAnEndlessLoopHitsTheBound) {
    LifeRig rig;
    rig.Load(1, 0, {0x82, 0x00, 0x01, 0x03, 0x00, 0x00});   // add cube var 0 += 1; goto 0
    DoLife(1);
    EXPECT_EQ(ListVarCube[0], 255);                          // ran, saturated, then stopped
    EXPECT_EQ(ListObjet[1].OffsetLife, 0);
    rig.Load(2, 50, {0x00});
    DoLife(2);
    EXPECT_EQ(ListObjet[2].OffsetLife, -1);
}

TEST(Life, EdgeAndOnceRewriteTheirOpcode) {
    LifeRig rig;
    // IF_EDGE (LF_VAR_CUBE 0 == 1) -> 10; add cube var 1 += 1; [10] stop
    rig.Load(1, 0, {0x0D, 11, 0, 0, 1, 10, 0, 0x82, 1, 1, 0x0B});
    const int steps[][2] = {{1, 1}, {1, 1}, {1, 1}, {0, 1}, {1, 2}};
    for (auto& s : steps) {
        ListVarCube[0] = (u8)s[0];
        DoLife(1);
        EXPECT_EQ(ListVarCube[1], s[1]);
    }
    // IF_ONCE runs once, whatever the condition does later.
    rig.Load(2, 200, {0x0E, 29, 0, 1, 9, 0, 0x82, 2, 1, 0x0B});   // LF_TRUE == 1 -> 9
    for (int i = 0; i < 3; i++) DoLife(2);
    EXPECT_EQ(ListVarCube[2], 1);
    EXPECT_EQ(rig.scene[200], 4);
}

// A condition followed by LM_IF's target: the body sets cube var 5 to 1.
int RunIf(LifeRig& rig, std::vector<u8> cond) {
    std::vector<u8> code{0x0C};
    code.insert(code.end(), cond.begin(), cond.end());
    u8 target = (u8)(code.size() + 2 + 3);
    code.push_back(target);
    code.push_back(0);
    code.insert(code.end(), {0x1F, 5, 1, 0x0B});
    ListVarCube[5] = 0;
    rig.Load(1, 300, code);
    DoLife(1);
    return ListVarCube[5];
}

TEST(Life, ConditionsReadTheirOperandWidth) {
    LifeRig rig;
    ListObjet[1].ObjCol = -1;
    ListVarGame[7] = -300;
    ListObjet[2].LabelTrack = -1;
    ListObjet[3].WorkFlags = WF_DEAD;
    ListObjet[3].Life = 0;
    ListObjet[1].ZoneSce = -1;
    struct Case {
        std::vector<u8> cond;
        int expect;
    } cases[] = {
        {{0, 0, 255}, 0},              // LF_COL of a living actor: 255, not the operand -1
        {{1, 3, 0, 255}, 1},           // LF_COL_OBJ of a dead actor: -1
        {{3, 0, 255}, 1},              // LF_ZONE outside every zone: -1
        {{10, 2, 0, 255}, 0},          // LF_L_TRACK_OBJ -1 against unsigned 255
        {{15, 7, 2, 0xD5, 0xFE}, 1},   // LF_VAR_GAME -300 < -299 (word operand)
        {{15, 7, 0, 0xD4, 0xFE}, 1},   // == -300
        {{29, 5, 1}, 0},               // LF_TRUE != 1
        {{29, 3, 1}, 1},               // >= 1
        {{29, 4, 0}, 0},               // <= 0
        {{31, 0, 0, 0}, 1},            // LF_RND with limit 0 gives 0
        {{42, 3, 0, 255}, 0},          // LF_WALL_HIT_OBJ of a dead actor: 255 signed-byte kind
        {{46, 0, 255}, 0},             // unknown function: one byte, signed-byte operand
        {{2, 3, 0, 0x00, 0x7D}, 1},    // LF_DISTANCE to a dead actor: 32000
        {{2, 90, 0, 0x39, 0x30}, 0},   // an actor outside the scene: operands still read
    };
    for (auto& c : cases) EXPECT_EQ(RunIf(rig, c.cond), c.expect) << (int)c.cond[0];
}

TEST(Life, CachedConditions) {
    LifeRig rig;
    ListVarGame[3] = 42;
    // CACHE_COND LF_VAR_GAME 3; IF_CACHED ->stop, == 42; set cube 5 = 1; stop
    rig.Load(1, 0, {0x71, 15, 3, 0x73, 12, 0, 0, 42, 0, 0x1F, 5, 1, 0x0B});
    DoLife(1);
    EXPECT_EQ(ListObjet[1].CacheValue, 42);
    EXPECT_EQ(ListObjet[1].CacheType, 1);
    EXPECT_EQ(ListVarCube[5], 1);
}

TEST(Life, VariablesMoneyAndSceneChange) {
    LifeRig rig;
    ListVarGame[1] = 32760;
    ListVarGame[2] = -32765;
    ListVarCube[3] = 100;
    ListVarCube[4] = 3;
    NbGoldPieces = 700;
    rig.Load(1, 0,
             {0x80, 1, 10, 0,      // add game var 1 += 10
              0x81, 2, 10, 0,      // sub game var 2 -= 10
              0x82, 3, 200,        // add cube var 3 += 200
              0x83, 4, 5,          // sub cube var 4 -= 5
              0x24, 8, 0x2C, 1,    // set game var 8 = 300: mirrors the other currency
              0x88, 0xF4, 1,       // add money 500
              0x2D,                // chapter + 1
              0x3B, 9,             // magic level 9 clamps to 4
              0x34, 17,            // change scene
              0x1F, 200, 1,        // cube var outside the table: nothing
              0x0B});
    DoLife(1);
    EXPECT_EQ(ListVarGame[1], 32767);
    EXPECT_EQ(ListVarGame[2], -32768);
    EXPECT_EQ(ListVarCube[3], 255);
    EXPECT_EQ(ListVarCube[4], 0);
    EXPECT_EQ(NbZlitosPieces, 300);
    EXPECT_EQ(NbGoldPieces, 999);
    EXPECT_EQ(ListVarGame[253], 1);
    EXPECT_EQ(MagicLevel, 4);
    EXPECT_EQ(MagicPoint, 80);
    EXPECT_EQ(NewCube, 17);
    EXPECT_EQ(FlagChgCube, 2);
}

// A script's negative amount added to the money takes it away; near the
// lowest value the counter holds it stays there instead of wrapping round.
TEST(Life, AddMoneyOfANegativeAmountStaysInTheCountersRange) {
    const struct {
        s32 held;
        u8 lo, hi;   // the amount, a signed word
        s32 after;
    } cases[] = {
        {700, 0xF4, 1, 999},                  // +500 stops at 999
        {100, 0x88, 0x88, 100 - 30584},       // -30584 takes it below 0
        {INT32_MIN + 5, 0x88, 0x88, INT32_MIN},
        {INT32_MIN, 0xFF, 0xFF, INT32_MIN},   // -1 at the bottom
    };
    for (const auto& c : cases) {
        LifeRig rig;
        NbGoldPieces = c.held;
        rig.Load(1, 0, {0x88, c.lo, c.hi, 0x0B});
        DoLife(1);
        EXPECT_EQ(NbGoldPieces, c.after) << c.held;
    }
}

TEST(Life, ActorOperandsAndOperandLengths) {
    LifeRig rig;
    ListObjet[2].Life = 0;   // dead: acted on by nothing that needs a living actor
    rig.Load(1, 0,
             {0x1C, 2, 9, 5,       // set move of a dead actor, mode 9 with its point: 4 bytes
              0x1B, 3,             // own move 3: 2 bytes
              0x25, 99,            // kill an actor outside the scene: nothing
              0x25, 3,             // kill actor 3
              0x6C, 7,             // armour
              0x22, 2, 5, 0,       // set life offset of a dead actor: nothing
              0x78,                // save own life offset
              0x19, 1, 0,          // message: operands consumed
              0x0B});
    DoLife(1);
    EXPECT_EQ(ListObjet[1].Move, 3);
    EXPECT_EQ(ListObjet[2].Move, 0);
    EXPECT_TRUE(ListObjet[3].WorkFlags & WF_DEAD);
    EXPECT_EQ(ListObjet[3].Life, 0);
    EXPECT_EQ(ListObjet[1].Armure, 7);
    EXPECT_EQ(ListObjet[2].OffsetLife, 0);
    EXPECT_EQ(ListObjet[1].OffsetLifeMemo, 0);
}

TEST(Life, ZoneSwitches) {
    LifeRig rig;
    NbZones = 3;
    ListZone = SceneZones;
    SceneZones[0] = T_ZONE{};
    SceneZones[0].Type = ZONE_TYPE_CAMERA;
    SceneZones[0].Num = 2;
    SceneZones[0].Flags = ZONE_ACTIVE;
    SceneZones[1] = T_ZONE{};
    SceneZones[1].Type = ZONE_TYPE_LADDER;
    SceneZones[1].Num = 2;
    SceneZones[2] = T_ZONE{};
    SceneZones[2].Type = ZONE_TYPE_CUBE;
    SceneZones[2].Info4 = 6;
    rig.Load(1, 0, {0x15, 2, 1, 0x6B, 2, 1, 0x4D, 6, 1, 0x0B});
    DoLife(1);
    EXPECT_EQ(SceneZones[0].Flags, (u32)ZONE_ON);
    EXPECT_EQ(SceneZones[1].Info1, 1);
    EXPECT_EQ(SceneZones[2].Flags, (u32)ZONE_ON);
    NbZones = 0;
}

}  // namespace
