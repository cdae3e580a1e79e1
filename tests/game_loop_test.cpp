// The fixed simulation step and the game loop: the step plan, what forces a
// step, a scene change cutting a frame short, the loop's three results, and a
// new game on the generated data running for hundreds of frames.
#include <gtest/gtest.h>
#include <vector>
#include "data/settings_vars.h"
#include "game/loop.h"
#include "game_fixture.h"
#include "platform/input.h"
#include "platform/resolution.h"
#include "platform/screen.h"
#include "platform/timer.h"

namespace {

TEST(SimSteps, PlanFollowsTheElapsedGameTime) {
    constexpr s32 S = 16;
    constexpr u32 L = 100000;
    struct Case {
        const char* name;
        s32 step;
        s32 d;
        bool forced;
        std::vector<u32> times;
        u32 lastAfter;
    };
    const u32 T = L;   // times below are written relative to L; T = L + d
    const Case cases[] = {
        {"D = S-1", S, S - 1, false, {}, L},
        {"D = S-1, forced", S, S - 1, true, {L + S - 1}, L + S - 1},
        {"D = S", S, S, false, {L + S}, L + S},
        {"D = 3S + 5", S, 3 * S + 5, false, {L + S, L + 2 * S, L + 3 * S}, L + 3 * S},
        {"D = 8S", S, 8 * S, false, {L + S, L + 2 * S, L + 3 * S, L + 4 * S, L + 5 * S, L + 6 * S, L + 7 * S, L + 8 * S},
         L + 8 * S},
        {"D = 8S + 1", S, 8 * S + 1, false, {L + 8 * S + 1}, L + 8 * S + 1},
        {"clock went back", S, -40, false, {}, L - 40},
        {"clock went back, forced", S, -40, true, {L - 40}, L - 40},
        {"S = 0", 0, 7, false, {L + 7}, L},
        {"S = 0, clock went back", 0, -7, false, {L - 7}, L},
    };
    (void)T;
    for (const Case& c : cases) {
        u32 last = L;
        u32 times[kMaxSimSteps] = {};
        const int n = PlanSimSteps(c.step, L + (u32)c.d, &last, c.forced, times);
        ASSERT_EQ(n, (int)c.times.size()) << c.name;
        for (int k = 0; k < n; k++) EXPECT_EQ(times[k], c.times[k]) << c.name << " step " << k;
        EXPECT_EQ(last, c.lastAfter) << c.name;
    }
}

// Counts the animation steps (one per live actor per step) and the clock each saw.
std::vector<std::pair<int, u32>> s_anims;
int s_stopAt = -1;        // actor that requests a scene change
int s_endWith = -1;       // value the hero's step writes into FlagTheEnd
void CountingAnim(u8 n) {
    s_anims.push_back({n, TimerRefHR});
    if (n == s_stopAt) NewCube = 1;
    if (n == 0 && s_endWith != -1) FlagTheEnd = s_endWith;
}

struct StepTest : testing::Test {
    s32 savedStep = FixedTimestep;
    void SetUp() override {
        s_anims.clear();
        s_stopAt = s_endWith = -1;
        PtrDoAnim = CountingAnim;
        FixedTimestep = 16;
        FirstLoop = 0;
        FirstTime = 0;
        InventoryAction = -1;
        Input = 0;
        LastInput = 0;
        NewCube = -1;
        FlagTheEnd = -1;
        NbObjets = 3;
        for (int n = 0; n < 3; n++) {
            ClearObjet(&ListObjet[n]);
            ListObjet[n].Life = 10;
            ListObjet[n].OffsetLife = -1;
        }
        TimerRefHR = 5000;
        LastSimRefHR = 5000 - 10;   // less than a step ago
    }
    void TearDown() override {
        InstallWorldHooks(0);
        FixedTimestep = savedStep;
        NbObjets = 0;
        NewCube = -1;
        FlagTheEnd = -1;
        Input = 0;
    }
};

TEST_F(StepTest, WhatForcesAStepBeforeItIsDue) {
    struct Case {
        const char* name;
        int firstTime;
        s32 inventory;
        u32 last, now;
        bool runs;
    };
    const Case cases[] = {
        {"nothing", 0, -1, 0, 0, false},
        {"full redraw pending", 1, -1, 0, 0, true},
        {"an object used", 0, 0, 0, 0, true},
        {"action bit pressed", 0, -1, 0, 0x10, true},
        {"action 13 released", 0, -1, 0x2000, 0, true},
        {"direction bits", 0, -1, 0x1, 0x6, false},
        {"action held", 0, -1, 0x10, 0x10, false},
    };
    for (const Case& c : cases) {
        s_anims.clear();
        FirstTime = c.firstTime;
        InventoryAction = c.inventory;
        LastInput = (s32)c.last;
        Input = c.now;
        LastSimRefHR = TimerRefHR - 10;
        EXPECT_EQ(RunSimulationSteps(), STEP_DONE) << c.name;
        EXPECT_EQ(s_anims.size(), c.runs ? 3u : 0u) << c.name;
        EXPECT_EQ(TimerRefHR, 5000u) << c.name;
        EXPECT_EQ(LastInput, (s32)c.last) << c.name;
    }
}

TEST_F(StepTest, EachStepRunsAtItsOwnTimeThenTheClockComesBack) {
    LastSimRefHR = 5000 - 40;
    Input = 0x10;
    LastInput = 0;
    EXPECT_EQ(RunSimulationSteps(), STEP_DONE);
    ASSERT_EQ(s_anims.size(), 6u);
    EXPECT_EQ(s_anims[0].second, 4976u);
    EXPECT_EQ(s_anims[3].second, 4992u);
    EXPECT_EQ(LastSimRefHR, 4992u);
    EXPECT_EQ(TimerRefHR, 5000u);
    EXPECT_EQ(Input, 0x10u);
    EXPECT_EQ(LastInput, 0);
}

TEST_F(StepTest, ASceneChangeRequestCutsTheStepShort) {
    FirstTime = 1;
    s_stopAt = 1;
    EXPECT_EQ(RunSimulationSteps(), STEP_NEW_FRAME);
    ASSERT_EQ(s_anims.size(), 2u);   // actor 2 did not run
    EXPECT_EQ(s_anims[1].first, 1);

    // Dead actors are skipped, scripts included.
    s_anims.clear();
    NewCube = -1;
    s_stopAt = -1;
    ListObjet[1].WorkFlags |= WF_DEAD;
    EXPECT_EQ(RunSimulationSteps(), STEP_DONE);
    ASSERT_EQ(s_anims.size(), 2u);
    EXPECT_EQ(s_anims[1].first, 2);

    // An actor whose life ran out during its turn is marked dead at its end.
    s_anims.clear();
    ListObjet[2].Life = -3;
    ListObjet[2].Flags = OBJ_CARRIER;
    ListObjet[0].CarryBy = 2;
    EXPECT_EQ(RunSimulationSteps(), STEP_DONE);
    EXPECT_TRUE(ListObjet[2].WorkFlags & WF_DEAD);
    EXPECT_EQ(ListObjet[2].Obj.Body, -1);
    EXPECT_EQ(ListObjet[0].CarryBy, -1);
}

struct LoopTest : GeneratedGame {
    s32 savedStep = FixedTimestep;
    void SetUp() override {
        GeneratedGame::SetUp();
        FixedTimestep = 16;
        s_anims.clear();
        s_stopAt = s_endWith = -1;
        PlatformFake_State().tickStep = 20;
    }
    void TearDown() override {
        FixedTimestep = savedStep;
        DemoSlide = 0;
        NewCube = -1;
        FlagTheEnd = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
    // A new game already in scene 0, with the counting animation step.
    void InScene0() {
        ASSERT_EQ(InitGame(1), 1);
        EXPECT_EQ(NewCube, 0);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        PtrDoAnim = CountingAnim;
    }
};

TEST_F(LoopTest, NewGameStartsFromAFreshState) {
    ListVarGame[100] = 9;
    NbObjets = 5;
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(ListVarGame[251], 1);
    EXPECT_EQ(ListVarGame[100], 0);
    EXPECT_EQ(NbCloverBox, 2);
    EXPECT_EQ(Weapon, 1);
    EXPECT_EQ(Comportement, 0);
    EXPECT_EQ(NbObjets, 0);
    EXPECT_EQ(ListObjet[0].Life, 200);
    EXPECT_EQ(NewCube, 0);
    EXPECT_EQ(NumCube, -1);
    EXPECT_EQ(TabArrow[7].Text, 107);
    EXPECT_EQ(TabArrow[250].Planet, 2);

    ChangeCube();
    EXPECT_EQ(NumCube, 0);
    EXPECT_EQ(NewCube, -1);
    EXPECT_EQ(ListObjet[0].Obj.X, 3072);
    EXPECT_EQ(ListObjet[0].Flags, kHeroFlags);
    EXPECT_EQ(ListObjet[2].Obj.Body, 2);
    EXPECT_TRUE(ListObjet[1].WorkFlags & WF_DEAD);   // the penguin waits
    EXPECT_EQ(NbLittleKeys, 0);
}

TEST_F(LoopTest, TheThreeResults) {
    InScene0();
    s_endWith = 1;
    EXPECT_EQ(MainLoop(), LOOP_GAME_END);
    FlagTheEnd = -1;
    s_endWith = 0;
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    FlagTheEnd = -1;
    s_endWith = -1;
    ListObjet[0].Life = -1;
    ListObjet[0].WorkFlags |= WF_ANIM_END;
    ListVarGame[251] = 0;
    EXPECT_EQ(MainLoop(), LOOP_GAME_OVER);
}

TEST_F(LoopTest, ASceneChangeHappensAtTheTopOfTheNextFrame) {
    InScene0();
    // The demo watchdog ends the run after two minutes of game time in one scene.
    DemoSlide = 1;
    s_stopAt = 2;
    // Two minutes of scene 1 with its actors moving: every frame presents, and
    // the fake would keep a copy of each.
    screenLockCount = 1;
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    screenLockCount = 0;
    EXPECT_EQ(NumCube, 1);
    // The hero, then actor 2 (the penguin's slot waits, dead) made the request:
    // actors 3 to 6 of that step never ran, and scene 1 brought its own hooks.
    ASSERT_EQ(s_anims.size(), 2u);
    EXPECT_EQ(s_anims[0].first, 0);
    EXPECT_EQ(s_anims[1].first, 2);
}

TEST_F(LoopTest, HundredsOfFramesOfANewGame) {
    ASSERT_EQ(InitGame(1), 1);
    DemoSlide = 1;   // ends by itself once two minutes of game time pass in scene 0
    const u32 start = TimerRefHR;
    screenLockCount = 1;   // thousands of drawn frames: keep the fake from recording each present
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    screenLockCount = 0;
    EXPECT_EQ(NumCube, 0);
    EXPECT_GT(TimerRefHR - start, 120000u);   // thousands of 20 ms frames
    EXPECT_EQ(ListObjet[0].Obj.X, 3072);
}

TEST(IsoDivisor, ReadOnceAndKeptWithinItsRange) {
    struct Case {
        const char* env;
        int div;
    };
    const Case cases[] = {{nullptr, 1}, {"", 1}, {"abc", 1}, {"0", 1}, {"-2", 1}, {"2x", 1}, {"9", 4}, {"3", 3}};
    const int savedDiv = g_isoDiv;
    const u32 savedW = g_baseW, savedH = g_baseH, savedX = ModeDesiredX, savedY = ModeDesiredY;
    for (const Case& c : cases) {
        if (c.env) setenv("ZARN_ISO_DIV", c.env, 1);
        else unsetenv("ZARN_ISO_DIV");
        g_isoDiv = 0;
        // 640 x 480 divided by 3 or 4 is below 320 x 200: the base size stays, no switch.
        g_baseW = ModeDesiredX = 640;
        g_baseH = ModeDesiredY = 480;
        CubeMode = 0;
        ApplyIsoDivisor();
        EXPECT_EQ(g_isoDiv, c.div) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(ModeDesiredX, 640u);
        setenv("ZARN_ISO_DIV", "2", 1);
        ApplyIsoDivisor();   // read once: the variable is not read again
        EXPECT_EQ(g_isoDiv, c.div);
    }
    unsetenv("ZARN_ISO_DIV");
    g_isoDiv = savedDiv;
    g_baseW = savedW, g_baseH = savedH, ModeDesiredX = savedX, ModeDesiredY = savedY;
}

}  // namespace
