// The fixed simulation step and the game loop: the step plan, what forces a
// step, a scene change cutting a frame short, the loop's three results, and a
// new game on the generated data running for hundreds of frames.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "game/found_object.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "world/view.h"
#include "world/world.h"
#include "tests/game_fixture.h"
#include "tools/fixture/holomap.h"
#include "platform/events.h"
#include "platform/input.h"
#include "app/resolution.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"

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
int s_endAfter = -1;      // the hero's step that writes 0 (to the menu) into FlagTheEnd
int s_heroSteps;
int s_pressAfter = -1;    // the hero's step after which a key goes down
void CountingAnim(u8 n) {
    s_anims.push_back({n, TimerRefHR});
    if (n == s_stopAt) NewCube = 1;
    if (n == 0 && s_endWith != -1) FlagTheEnd = s_endWith;
    if (n == 0 && ++s_heroSteps == s_endAfter) FlagTheEnd = 0;
    if (n == 0 && s_heroSteps == s_pressAfter) PlatformFake_State().keyboard[4] = 1;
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

// The input statistics count every frame whose action bits changed, and of
// those the frames that ran no step (only a direction change can be skipped).
TEST_F(StepTest, AFrameWithChangedInputIsCountedWithOrWithoutAStep) {
    struct Case {
        const char* name;
        u32 last, now, sinceLast;
        u32 edges, skipped;
    } cases[] = {
        {"unchanged", 0x4, 0x4, 10, 0, 0},
        {"direction change, no step due", 0x1, 0x4, 10, 1, 1},
        {"direction change, step due", 0x1, 0x4, 40, 1, 0},
        {"action pressed forces a step", 0x0, 0x10, 10, 1, 0},
        {"unchanged, step due", 0x10, 0x10, 40, 0, 0},
    };
    for (const Case& c : cases) {
        InputFlow = {};
        LastInput = (s32)c.last;
        Input = c.now;
        LastSimRefHR = TimerRefHR - c.sinceLast;
        RunSimulationSteps();
        EXPECT_EQ(InputFlow.frames_with_edge, c.edges) << c.name;
        EXPECT_EQ(InputFlow.frames_with_edge_skipped, c.skipped) << c.name;
        EXPECT_EQ(InputFlow.action_edges_skipped, 0u) << c.name;
    }
    InputFlow = {};
}

// A frame that runs no step keeps the mouse captured while it orbits: the
// count of presents since the last orbit starts again from 0 while it is 0 or 1.
TEST_F(StepTest, AFrameWithoutAStepKeepsTheMouseOrbitCounterDown) {
    struct Case {
        int before, after;
        u32 sinceLast;   // game time since the last step
    } cases[] = {{1, 0, 10}, {0, 0, 10}, {2, 2, 10}, {1, 1, 40}};
    for (const Case& c : cases) {
        LastSimRefHR = TimerRefHR - c.sinceLast;
        s_presentsSinceOrbit = c.before;
        RunSimulationSteps();
        EXPECT_EQ(s_presentsSinceOrbit, c.after) << c.before << " " << c.sinceLast;
    }
    s_presentsSinceOrbit = 2;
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
        DemoSlide = 0;   // a menu demo run by another test leaves it set
        s_anims.clear();
        s_stopAt = s_endWith = s_endAfter = s_pressAfter = -1;
        s_heroSteps = 0;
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
    EXPECT_EQ(TabArrow[7].Text, fixture::kHoloPlaceText + 7);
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

// What a game before leaves behind and a new game or a revival must not keep:
// the water line of a drowning, the scene the buggy was left in.
TEST_F(LoopTest, NewGameAndRevivalForgetTheWaterLineAndTheParkedBuggy) {
    FlagWater = 300;
    const s32 parkedIn = 12;
    memcpy(g_saveKept.ListBuggy + 12, &parkedIn, 4);
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(FlagWater, 0);
    s32 scene = -1;
    memcpy(&scene, g_saveKept.ListBuggy + 12, 4);
    EXPECT_EQ(scene, 0);

    ChangeCube();
    FlagWater = 300;
    ListVarGame[251] = 2;
    UseOneClover();
    EXPECT_EQ(FlagWater, 0);
    EXPECT_EQ(ListVarGame[251], 1);
}

namespace {
// No key for the first polls (the loop waits for the keys of the menu to be
// released), then Escape.
u8 s_keys[512];
int s_polls;
const u8* EscapeAfterTwoPolls() {
    memset(s_keys, 0, sizeof s_keys);
    s_keys[41] = ++s_polls > 2;
    if (s_polls > 400) FlagTheEnd = 0;   // never a hang: the test fails on what it checks
    return s_keys;
}
}  // namespace

// Entering the loop clears the automation's note of a return to the menu and
// derives the detail switches; leaving it for the menu keeps the protopack
// from restarting its sound the moment the game comes back.
TEST_F(LoopTest, EnteringDerivesTheDetailAndLeavingHoldsTheProtopack) {
    InScene0();
    const int savedDetail = DetailLevel;
    DetailLevel = 0;
    Shadow = 3;
    s_left_for_menu = 1;
    Comportement = 4;
    ListObjet[0].GenAnim = 1;
    ListObjet[0].Move = 0;   // no one drives the hero: the animation stays as set
    TimerProto = 0;
    FlagFade = 0;
    s_polls = 0;
    s_gameplay = 0;
    const u8* (*savedKeyboard)() = g_platform.KeyboardState;
    g_platform.KeyboardState = EscapeAfterTwoPolls;
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    g_platform.KeyboardState = savedKeyboard;
    EXPECT_EQ(s_gameplay, 1) << "the loop polls as gameplay (touch controls, pad circle)";
    s_gameplay = 0;
    EXPECT_EQ(Shadow, 1);
    EXPECT_EQ(s_left_for_menu, 0);
    EXPECT_NE(EscTimer, 0u);
    EXPECT_EQ(TimerProto, EscTimer + 500);
    DetailLevel = savedDetail;
    SetDetailLevel();
    EscTimer = 0;
    Comportement = 0;
    Input_Reset();
}

// With the interior follow view on, the loop places the view on the hero every
// frame before it draws.
TEST_F(LoopTest, TheInteriorFollowViewIsPlacedEveryDrawnFrame) {
    InScene0();
    ASSERT_EQ(CubeMode, 0);
    const int savedInterior = FollowCamInterior;
    FollowCamInterior = 1;
    CameraZone = 0;
    ModeLabyrinthe = 0;
    ListObjet[0].Obj.X += 300;   // off the camera cell's corner, not far
    s_endAfter = 2;              // the hero's second step ends the loop: one frame is drawn
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    FollowCamInterior = savedInterior;
    EXPECT_EQ(FollowCamIsoDrawnSinceCut, 1);
    EXPECT_EQ(FollowCamIsoViewSet, 1);
    EXPECT_EQ(FollowCamIsoViewX, ListObjet[0].Obj.X);
    EXPECT_EQ(FollowCamIsoViewZ, ListObjet[0].Obj.Z);
}

// The retail fix stops a hero who walked into the found-object sequence; with
// the fixes off he walks on.
TEST_F(LoopTest, FoundObjectRetailFixStopsTheWalk) {
    InScene0();
    const int savedFixes = RetailFixes, savedSkip = DbgSkipModals;
    DbgSkipModals = 1;
    if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
    for (int fixes : {1, 0}) {
        SCOPED_TRACE(fixes);
        RetailFixes = fixes;
        ListObjet[0].FlagAnim = 0;
        ASSERT_EQ(InitAnim(1, 0, 0), 1);   // walking
        ASSERT_EQ(ListObjet[0].GenAnim, 1);
        SaveTimer();   // as the life script brackets it
        DoFoundObj(10);
        RestoreTimer();
        EXPECT_EQ(ListObjet[0].GenAnim, fixes ? 0 : 1);
    }
    RetailFixes = savedFixes;
    DbgSkipModals = savedSkip;
}

// The window shrinks to a point in the corner before the hero has turned back:
// those frames, of no size, are still drawn and their one-pixel box queued, so
// the point shows and is cleaned after it.
struct PointBox {
    static inline int x, y, seen;
    static inline void (*pump)();
    static void Pump() {
        if (pump) pump();
        for (T_BOX* b = pBoxMovingList; b; b = b->Next)
            // One row high; its width rounded up to the box alignment.
            seen += b->Left == x && b->Top == y && b->Bottom == y + 1 && b->Right > x && b->Right <= x + 8;
    }
};
TEST_F(LoopTest, FoundObjectDrawsTheWindowShrunkToAPoint) {
    InScene0();
    const int savedSkip = DbgSkipModals;
    DbgSkipModals = 1;   // the closing starts after the first frame
    if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
    PointBox::x = PointBox::y = 16, PointBox::seen = 0;
    PointBox::pump = g_platform.PumpEvents;
    g_platform.PumpEvents = PointBox::Pump;
    SaveTimer();
    DoFoundObj(10);
    RestoreTimer();
    g_platform.PumpEvents = PointBox::pump;
    DbgSkipModals = savedSkip;
    EXPECT_GE(PointBox::seen, 1);
}

// The key that closed the sequence is still down when the game resumes: the
// action, search and menu actions it holds stay latched until released, and
// nothing of the sequence's window stays queued for the next present.
TEST_F(LoopTest, FoundObjectLeavesItsClosingKeysLatched) {
    InScene0();
    const int savedSkip = DbgSkipModals;
    DbgSkipModals = 1;
    InitInput();   // the keyboard's default bindings
    if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
    const struct {
        int scancode;
        u32 bit;
    } cases[] = {{44, 0x80}, {26, 0x100}, {67, 0x400}};   // action, search, menu
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scancode);
        ClearNoRepeatInput();
        PlatformFake_State().keyboard[c.scancode] = 1;
        SaveTimer();
        DoFoundObj(10);
        RestoreTimer();
        EXPECT_TRUE(NoRepeatInput & c.bit);
        GetInput(0);
        EXPECT_FALSE(Input & c.bit);
        PlatformFake_State().keyboard[c.scancode] = 0;
        GetInput(0);
        EXPECT_FALSE(NoRepeatInput & c.bit);
        EXPECT_EQ(pBoxMovingList, nullptr);
        EXPECT_EQ(pBoxStaticList, nullptr);
    }
    DbgSkipModals = savedSkip;
}

// The sequence cuts its scene above the dialogue window; whatever clip window
// its caller had comes back, or every later frame stays cut at that row.
TEST_F(LoopTest, FoundObjectGivesBackTheClipWindowItFound) {
    InScene0();
    const int savedSkip = DbgSkipModals, savedText = FlagDisplayText;
    DbgSkipModals = 1;
    FlagDisplayText = 1;
    if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
    const int w = (int)ModeDesiredX, h = (int)ModeDesiredY;
    const int windows[][4] = {{0, 0, w - 1, h - 1}, {8, 40, w - 9, h - 41}};
    for (const auto& win : windows) {
        SCOPED_TRACE(win[1]);
        SetClipWindow(win[0], win[1], win[2], win[3]);
        UnsetClip();
        SaveTimer();
        DoFoundObj(10);
        RestoreTimer();
        EXPECT_EQ(ClipWindowXMin, win[0]);
        EXPECT_EQ(ClipWindowYMin, win[1]);
        EXPECT_EQ(ClipWindowXMax, win[2]);
        EXPECT_EQ(ClipWindowYMax, win[3]);
        EXPECT_EQ(ClipYMax, win[3]);
        EXPECT_EQ(ClipXMax, win[2]);
    }
    UnsetClipWindow();
    DbgSkipModals = savedSkip;
    FlagDisplayText = savedText;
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

// A load asked for in the running game (the console's) is taken by the next
// frame's scene change, and the game goes on from the saved game time with
// no pause of the clock left open. Seen at that frame's tick.
u32 s_tickClock;
int s_tickDepth;
void ClockAtTick() {
    if (s_tickDepth < 0) s_tickClock = TimerRefHR, s_tickDepth = CmptMemoTimerRef;
    FlagTheEnd = 0;   // back to the menu after this frame
}

// The load of path asked for in the running game, and the loop run until
// the frame that takes it goes back to the menu, atTick seeing that frame's tick.
void RunTheAskedLoad(const std::string& path, void (*atTick)()) {
    EscTimer = 0;
    ASSERT_EQ(RequestGameLoad(path.c_str()), 1) << g_saveWhy;
    void (*kept)() = g_gameRunHooks.frameTick;
    g_gameRunHooks.frameTick = atTick;
    s_tickDepth = -1;
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    g_gameRunHooks.frameTick = kept;
}

TEST_F(LoopTest, ALoadAskedForInTheGameGoesOnFromTheSavedTime) {
    constexpr u32 kSaved = 400000;
    InScene0();
    char tmpl[] = "/tmp/zarn_loopload_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/asked.ZRN";
    SetTimerHR(kSaved);
    snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    SetTimerHR(kSaved + 3000000);
    ASSERT_NO_FATAL_FAILURE(RunTheAskedLoad(path, ClockAtTick));
    EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
    EXPECT_EQ(s_tickDepth, 0);
    EXPECT_GE(s_tickClock, kSaved);
    EXPECT_LT(s_tickClock - kSaved, 1000u);
    EXPECT_EQ(CmptMemoTimerRef, 0);
    GamePathname[0] = 0;
    std::filesystem::remove_all(dir);
}

// The same load asked for while a scene change pauses the clock (the hero
// went through a door on the frame the load was asked for, or a script
// changed the scene): that change's own pause ends with the load, and the
// loaded game goes on from the saved time with no pause left open.
TEST_F(LoopTest, ALoadAskedForDuringASceneChangeGoesOnFromTheSavedTime) {
    constexpr u32 kSaved = 400000;
    char tmpl[] = "/tmp/zarn_loopload_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/asked.ZRN";
    for (s32 change : {1, 2}) {
        SCOPED_TRACE(change == 1 ? "through a door" : "by a script");
        InScene0();
        SetTimerHR(kSaved);
        snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
        NumVersion = 0x24;
        ASSERT_EQ(SaveGame(1), 1);
        SetTimerHR(kSaved + 3000000);
        FlagChgCube = change;
        ASSERT_NO_FATAL_FAILURE(RunTheAskedLoad(path, ClockAtTick));
        FlagChgCube = 0;
        EXPECT_EQ(g_saveLastLoad, 0) << g_saveWhy;
        EXPECT_EQ(s_tickDepth, 0) << "a pause was left open";
        EXPECT_GE(s_tickClock, kSaved);
        EXPECT_LT(s_tickClock - kSaved, 1000u);
        EXPECT_EQ(CmptMemoTimerRef, 0);
    }
    GamePathname[0] = 0;
    std::filesystem::remove_all(dir);
}

// The same load from a save of another version of the scene (its scene part
// not applied): the scene starts afresh at the saved game time, and the
// hero's animation, started on the clock of the game before the load, moves
// with the clock, so that it neither stands still for the time the clock went
// back nor jumps to its end. Seen at the loaded frame's tick: his next key
// frame is due within the length of one, as it is after a whole load.
u32 s_tickNext;
void ClockAndHeroAtTick() {
    if (s_tickDepth < 0) s_tickNext = ListObjet[0].Obj.NextTime;
    ClockAtTick();
}

TEST_F(LoopTest, ALoadOfAnotherVersionOfTheSceneMovesTheHerosAnimationWithTheClock) {
    constexpr u32 kSaved = 400000;
    const struct {
        const char* what;
        bool otherVersion;
        s64 clockMoves;   // from the save to the load, both ways
    } cases[] = {
        {"the scene part applied", false, 3000000},
        {"another version, the clock going back", true, 3000000},
        {"another version, the clock going on", true, -300000},
    };
    char tmpl[] = "/tmp/zarn_loopload_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/asked.ZRN";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InScene0();
        SetTimerHR(kSaved);
        ListObjet[0].Obj.NextTime = kSaved + 100;
        snprintf(GamePathname, sizeof GamePathname, "%s", path.c_str());
        snprintf(PlayerName, sizeof PlayerName, "Clock");
        NumVersion = 0x24;
        ASSERT_EQ(SaveGame(1), 1);
        if (c.otherVersion) {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            const size_t checksum = 6 + strlen(PlayerName) + kSavePictureSize + 1339;
            f.seekg((std::streamoff)checksum);
            u8 b = (u8)f.get();
            f.seekp((std::streamoff)checksum);
            f.put((char)(b ^ 0x55));
        }
        SetTimerHR((u32)((s64)kSaved + c.clockMoves));
        // The hero's animation running on that clock, its next key frame close.
        ListObjet[0].Obj.NextTime = TimerRefHR + 100;
        ASSERT_NO_FATAL_FAILURE(RunTheAskedLoad(path, ClockAndHeroAtTick));
        EXPECT_EQ(g_saveLastLoad, c.otherVersion ? 1 : 0) << g_saveWhy;
        EXPECT_EQ(s_tickDepth, 0);
        EXPECT_GE(s_tickClock, kSaved);
        EXPECT_LT(s_tickClock - kSaved, 1000u);
        const s32 due = (s32)(s_tickNext - s_tickClock);
        EXPECT_GE(due, -1000) << "the animation would jump to its end";
        EXPECT_LE(due, 1000) << "the animation would stand still";
    }
    GamePathname[0] = 0;
    PlayerName[0] = 0;
    std::filesystem::remove_all(dir);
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

// A demo stopped by a key leaves the watchdog's scene behind; the next demo in
// that scene, which the menu starts from game time 0, still gets its two
// minutes.
TEST_F(LoopTest, EveryDemoGetsItsOwnTwoMinutes) {
    InScene0();
    // The hero's script asks after an inventory item every step, which a demo
    // answers by showing the inventory for four frozen seconds: without it the
    // demo is only the hero walking and the clock running.
    ListObjet[0].OffsetLife = -1;
    DemoSlide = 1;
    TimerRefHR = 1000000;
    s_pressAfter = 3;
    EXPECT_EQ(MainLoop(), LOOP_GAME_END);   // a key other than Escape
    PlatformFake_State().keyboard[4] = 0;
    s_pressAfter = -1;
    TimerRefHR = 0;
    screenLockCount = 1;
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    screenLockCount = 0;
    EXPECT_GT(TimerRefHR, 120000u);
}

// The demo answers the hero's script, which asks after an item at every step,
// with the inventory shown for four seconds of frozen game time. The picture
// waits those seconds out on a clock that moves 200 ms a pass instead of the
// game frames' 20 ms: the same screen opens, waits and closes at every step,
// in a tenth of its identical passes.
void (*s_demoInventory)(unsigned) = nullptr;
int s_demoInventories = 0;
void DemoInventoryOnAFasterClock(unsigned tempo) {
    s_demoInventories++;
    const u64 step = PlatformFake_State().tickStep;
    PlatformFake_State().tickStep = 200;
    s_demoInventory(tempo);
    PlatformFake_State().tickStep = step;
}

TEST_F(LoopTest, HundredsOfFramesOfANewGame) {
    ASSERT_EQ(InitGame(1), 1);
    DemoSlide = 1;   // ends by itself once two minutes of game time pass in scene 0
    const u32 start = TimerRefHR;
    s_demoInventory = g_gameScreenHooks.inventory;
    ASSERT_NE(s_demoInventory, nullptr);
    g_gameScreenHooks.inventory = DemoInventoryOnAFasterClock;
    s_demoInventories = 0;
    screenLockCount = 1;   // thousands of drawn frames: keep the fake from recording each present
    EXPECT_EQ(MainLoop(), LOOP_TO_MENU);
    screenLockCount = 0;
    g_gameScreenHooks.inventory = s_demoInventory;
    EXPECT_GT(s_demoInventories, 100);   // the inventory opened, waited and closed again and again
    EXPECT_EQ(NumCube, 0);
    EXPECT_GT(TimerRefHR - start, 120000u);   // thousands of 20 ms frames
    EXPECT_EQ(ListObjet[0].Obj.X, 3072);
    // The demo's inventory pictures each froze the clock and let it go again.
    EXPECT_EQ(CmptMemoTimerRef, 0);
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
        Res_ApplySceneRenderSize();
        EXPECT_EQ(g_isoDiv, c.div) << (c.env ? c.env : "(unset)");
        EXPECT_EQ(ModeDesiredX, 640u);
        setenv("ZARN_ISO_DIV", "2", 1);
        Res_ApplySceneRenderSize();   // read once: the variable is not read again
        EXPECT_EQ(g_isoDiv, c.div);
    }
    unsetenv("ZARN_ISO_DIV");
    g_isoDiv = savedDiv;
    g_baseW = savedW, g_baseH = savedH, ModeDesiredX = savedX, ModeDesiredY = savedY;
}

}  // namespace
