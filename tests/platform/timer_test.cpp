#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/timer.h"

namespace {

// A platform clock that moves only when the test says so; Delay records the
// request and lets that much time pass.
u64 g_now = 0;
std::vector<u32> g_delays;
u64 FakeTicks() { return g_now; }
void FakeDelay(u32 ms) {
    g_delays.push_back(ms);
    g_now += ms;
}

class GameClock : public testing::Test {
protected:
    PlatformApi saved_ = g_platform;

    void SetUp() override {
        g_platform.Ticks = FakeTicks;
        g_platform.Delay = FakeDelay;
        g_now = 1000;
        g_delays.clear();
        TimerRefHR = TimerSystemHR = 0;
        LastTime = LastEvaluate = 1000;
        TimerLock = CmptMemoTimerRef = 0;
        MemoTimerRefHR = 0;
        CmptFrame = NbFramePerSecond = 0;
        FixedDtActive = FixedDtTicking = FixedDtPaced = 0;
        FixedDtNow = FixedDt = PaceAnchor = 0;
        PaceSteps = FixedDtSkipPresent = FixedDtOverlayPresent = 0;
        s_frameClockValid = s_waitSteps = 0;
        s_frameClock = s_waitAnchor = 0;
        ManageTime();
    }
    void TearDown() override { g_platform = saved_; }

    static void At(u64 t) {
        g_now = t;
        ManageTime();
    }
};

TEST_F(GameClock, FollowsTheWallClockAndCountsSamples) {
    const u32 calls = s_mtCalls;
    const u32 t0 = TimerRefHR;
    At(1016);
    EXPECT_EQ(TimerRefHR - t0, 16u);
    EXPECT_EQ(TimerSystemHR, 1016u);
    EXPECT_EQ(s_mtCalls - calls, 1u);
    // Only the low 32 bits of the platform clock count, and game time wraps with it.
    LastTime = 0xFFFFFFF0u;
    At(0x100000005ull);
    EXPECT_EQ(TimerRefHR - t0, 16u + 0x15u);
}

TEST_F(GameClock, LockHoldsGameTimeAndAddsTheHeldIntervalAfterRelease) {
    const u32 t0 = TimerRefHR;
    LockTimer();  // at 1000
    At(1200);
    At(1400);
    EXPECT_EQ(TimerRefHR, t0);
    EXPECT_EQ(TimerSystemHR, 1400u) << "now still moves";
    g_now = 1500;
    UnlockTimer();
    EXPECT_EQ(TimerRefHR, t0);
    EXPECT_EQ(TimerLock, 0);
    At(1510);
    EXPECT_EQ(TimerRefHR - t0, 510u);
    // An unlock without a hold does nothing, not even a sample.
    const u32 calls = s_mtCalls;
    UnlockTimer();
    EXPECT_EQ(TimerLock, 0);
    EXPECT_EQ(s_mtCalls, calls);
}

TEST_F(GameClock, SaveRestoreDropsTheBracketedIntervalAndNests) {
    TimerRefHR = 5000;
    SaveTimer();  // at 1000
    for (u64 t = 1100; t <= 4000; t += 100) At(t);
    EXPECT_EQ(TimerRefHR, 8000u) << "game time moves while sampled";
    g_now = 4000;
    RestoreTimer();
    EXPECT_EQ(TimerRefHR, 5000u);
    At(4020);
    EXPECT_EQ(TimerRefHR, 5020u) << "advances from the moment of the restore";

    // Nested: only the outermost pair counts.
    SaveTimer();
    SaveTimer();
    At(5000);
    RestoreTimer();
    EXPECT_EQ(TimerRefHR, 6000u) << "inner restore does not restore yet";
    RestoreTimer();
    EXPECT_EQ(TimerRefHR, 5020u);
    EXPECT_EQ(CmptMemoTimerRef, 0);
    // Unbalanced restore does nothing.
    const u32 calls = s_mtCalls;
    RestoreTimer();
    EXPECT_EQ(CmptMemoTimerRef, 0);
    EXPECT_EQ(s_mtCalls, calls);
    EXPECT_EQ(TimerRefHR, 5020u);
}

TEST_F(GameClock, SetTimerWhileLockedAddsTheIntervalSinceTheLockAfterTheHold) {
    LockTimer();  // at 1000
    g_now = 1100;
    SetTimerHR(0);
    EXPECT_EQ(TimerRefHR, 0u);
    EXPECT_EQ(TimerLock, 1);
    At(1200);
    EXPECT_EQ(TimerRefHR, 0u);
    g_now = 1300;
    UnlockTimer();
    At(1300);
    EXPECT_EQ(TimerRefHR, 300u);
    // Without a hold, game time simply continues from the value.
    g_now = 2000;
    SetTimerHR(777);
    At(2010);
    EXPECT_EQ(TimerRefHR, 787u);
}

TEST_F(GameClock, FramesPerSecondOverWindowsOfAtLeast250Ms) {
    struct { u32 frames; u32 elapsed; int fps; u32 anchorMove; } cases[] = {
        {30, 1000, 30, 1000},
        {7, 260, 27, 250},   // the 10 ms remainder starts the next window
        {0, 250, 0, 250},
        {60, 999, 60, 750},  // 60060 / 999 rounds to 60
        {5, 249, -1, 0},     // window not full yet: nothing changes
    };
    for (auto& c : cases) {
        NbFramePerSecond = -1;
        LastEvaluate = (u32)g_now;
        CmptFrame = (int)c.frames;
        At(g_now + c.elapsed);
        EXPECT_EQ(NbFramePerSecond, c.fps) << c.frames << " frames over " << c.elapsed;
        EXPECT_EQ((u32)g_now - LastEvaluate, c.elapsed - c.anchorMove) << c.frames << " over " << c.elapsed;
        EXPECT_EQ(CmptFrame, c.fps == -1 ? (int)c.frames : 0);
    }
    // A clock that went back restarts the window.
    CmptFrame = 9;
    LastEvaluate = (u32)g_now + 50;
    At(g_now);
    EXPECT_EQ(LastEvaluate, (u32)g_now);
    EXPECT_EQ(CmptFrame, 0);
}

TEST_F(GameClock, VirtualClockReplacesTheWallClock) {
    FixedDtActive = 1;
    FixedDt = 16;
    FixedDtNow = LastTime = 50000;
    TimerRefHR = 0;
    g_now = 999999;
    ManageTime();
    EXPECT_EQ(TimerSystemHR, 50000u);
    EXPECT_EQ(TimerRefHR, 0u);
    FixedDtStep();
    FixedDtStep();
    ManageTime();
    EXPECT_EQ(TimerRefHR, 32u);
    EXPECT_TRUE(g_delays.empty()) << "unpaced steps never sleep";

    // The record/replay frame clock stands in when the virtual one is off.
    FixedDtActive = 0;
    s_frameClockValid = 1;
    s_frameClock = 70000;
    LastTime = 69990;
    ManageTime();
    EXPECT_EQ(TimerSystemHR, 70000u);
    EXPECT_EQ(TimerRefHR, 42u);
}

TEST_F(GameClock, PacedStepsSleepToRealTimeAndReanchorWhenFarBehind) {
    FixedDtActive = FixedDtTicking = FixedDtPaced = 1;
    FixedDt = 16;
    g_now = 10000;
    PaceAnchor = 10000;
    PaceSteps = 0;
    FixedDtStep();  // due at 10016
    ASSERT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(g_delays[0], 16u);
    g_now += 500;   // 500 ms behind: catch up without sleeping, keep the anchor
    FixedDtStep();
    EXPECT_EQ(g_delays.size(), 1u);
    EXPECT_EQ(PaceAnchor, 10000u);
    EXPECT_EQ(PaceSteps, 2);

    g_now = 10032 + 1500;  // 1500 ms behind
    FixedDtStep();
    EXPECT_EQ(g_delays.size(), 1u) << "re-anchoring does not sleep";
    EXPECT_EQ(PaceAnchor, 11532u);
    EXPECT_EQ(PaceSteps, 0);
    EXPECT_EQ(FixedDtNow, 48u);
    FixedDtStep();  // paced again from the new anchor
    ASSERT_EQ(g_delays.size(), 2u);
    EXPECT_EQ(g_delays[1], 16u);
}

TEST_F(GameClock, PumpStepsOnlyTheClockThatIsInCharge) {
    struct {
        const char* what;
        int active, ticking, frameValid;
        u32 virtualMoves, frameMoves;
        size_t sleeps;
    } cases[] = {
        {"virtual clock ticking", 1, 1, 1, 16, 0, 0},
        {"virtual clock armed, not ticking", 1, 0, 1, 0, 0, 0},
        {"frame clock", 0, 0, 1, 0, 16, 1},
        {"nothing", 0, 0, 0, 0, 0, 0},
    };
    for (auto& c : cases) {
        FixedDtActive = c.active;
        FixedDtTicking = c.ticking;
        FixedDtPaced = 0;
        FixedDt = 16;
        FixedDtNow = 100;
        s_frameClockValid = c.frameValid;
        s_frameClock = 500;
        s_waitSteps = 0;
        g_delays.clear();
        Timer_FixedDtPump();
        EXPECT_EQ(FixedDtNow - 100, c.virtualMoves) << c.what;
        EXPECT_EQ(s_frameClock - 500, c.frameMoves) << c.what;
        EXPECT_EQ(g_delays.size(), c.sleeps) << c.what;
        EXPECT_EQ(s_waitSteps, c.frameMoves ? 1 : 0) << c.what;
    }
}

TEST_F(GameClock, ReplayWaitStepsKeepA16MsCadence) {
    s_frameClockValid = 1;
    s_frameClock = 0;
    s_waitSteps = 0;
    g_now = 3000;
    Timer_FixedDtPump();  // anchor 3000, due 3016
    EXPECT_EQ(s_waitAnchor, 3000u);
    g_now += 5;           // the loop's own work took 5 ms
    Timer_FixedDtPump();  // due 3032
    g_now += 40;          // late: no sleep
    Timer_FixedDtPump();
    EXPECT_EQ(s_frameClock, 48u);
    EXPECT_EQ(s_waitSteps, 3);
    ASSERT_EQ(g_delays.size(), 2u);
    EXPECT_EQ(g_delays[0], 16u);
    EXPECT_EQ(g_delays[1], 11u);
}

TEST_F(GameClock, EachPresentStepsTheVirtualClockOnceUnlessToldOtherwise) {
    struct {
        const char* what;
        int active, ticking, skip, overlay;
        u32 moves;
        int skipAfter, overlayAfter;
    } cases[] = {
        {"ticking", 1, 1, 0, 0, 16, 0, 0},
        {"skip one present", 1, 1, 1, 0, 0, 0, 0},
        {"overlay refresh", 1, 1, 1, 1, 0, 1, 0},
        {"armed, not ticking", 1, 0, 1, 0, 0, 1, 0},
        {"inactive", 0, 1, 0, 0, 0, 0, 0},
        {"overlay flag cleared even when inactive", 0, 0, 0, 1, 0, 0, 0},
    };
    for (auto& c : cases) {
        FixedDtActive = c.active;
        FixedDtTicking = c.ticking;
        FixedDtSkipPresent = c.skip;
        FixedDtOverlayPresent = c.overlay;
        FixedDt = 16;
        FixedDtNow = 0;
        Timer_PresentStep();
        EXPECT_EQ(FixedDtNow, c.moves) << c.what;
        EXPECT_EQ(FixedDtSkipPresent, c.skipAfter) << c.what;
        EXPECT_EQ(FixedDtOverlayPresent, c.overlayAfter) << c.what;
    }
}

// The frame clock of a recording or a replay moves at a poll or a wait step.
// A present after which it has not moved takes a wait step of its own, so a
// loop that only draws, waiting for game time to pass, still sees it pass;
// a present after a poll or a wait step adds nothing.
TEST_F(GameClock, APresentWithoutAPollOrAWaitStepStepsTheFrameClock) {
    s_frameClockValid = 1;
    s_frameClock = 5000;
    Timer_PresentStep();   // whatever the last present saw, this one is now the last
    u32 at = s_frameClock;
    struct {
        const char* before;   // what happened since the last present
        u32 moves;            // what the present adds
    } steps[] = {
        {"nothing", 16},
        {"nothing again", 16},
        {"a poll", 0},
        {"a wait step", 0},
        {"nothing", 16},
    };
    for (auto& st : steps) {
        if (!strcmp(st.before, "a poll")) s_frameClock += 40, s_waitSteps = 0;
        if (!strcmp(st.before, "a wait step")) Timer_FixedDtPump();
        at = s_frameClock;
        Timer_PresentStep();
        EXPECT_EQ(s_frameClock - at, st.moves) << st.before;
        ManageTime();
        EXPECT_EQ(TimerSystemHR, s_frameClock) << "game time follows the frame clock";
    }
    // The virtual clock, when it runs, is the one presents step.
    FixedDtActive = FixedDtTicking = 1;
    FixedDt = 16;
    at = s_frameClock;
    const u32 virtualAt = FixedDtNow;
    Timer_PresentStep();
    Timer_PresentStep();
    EXPECT_EQ(s_frameClock, at);
    EXPECT_EQ(FixedDtNow - virtualAt, 32u);
    // Without a frame clock nothing moves.
    FixedDtActive = 0;
    s_frameClockValid = 0;
    Timer_PresentStep();
    Timer_PresentStep();
    EXPECT_EQ(s_frameClock, at);
}

}  // namespace
