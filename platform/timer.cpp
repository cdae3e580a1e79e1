#include "platform/timer.h"

#include "platform/platform.h"

u32 TimerRefHR = 0;
u32 TimerSystemHR = 0;
u32 LastTime = 0;
int TimerLock = 0;
int CmptMemoTimerRef = 0;
u32 MemoTimerRefHR = 0;
u32 LastEvaluate = 0;
int CmptFrame = 0;
int NbFramePerSecond = 0;
u32 s_mtCalls = 0;

int FixedDtActive = 0;
u32 FixedDtNow = 0;
u32 FixedDt = 0;
int FixedDtTicking = 0;
int FixedDtPaced = 0;
u32 PaceAnchor = 0;
int PaceSteps = 0;
int FixedDtSkipPresent = 0;
int FixedDtOverlayPresent = 0;

int s_frameClockValid = 0;
u32 s_frameClock = 0;
int s_waitSteps = 0;
u32 s_waitAnchor = 0;

// The frame clock as the last present left it.
static u32 s_frameClockAtPresent = 0;

static u32 WallTicks() { return (u32)g_platform.Ticks(); }

void ManageTime() {
    u32 now;
    if (FixedDtActive) now = FixedDtNow;
    else if (s_frameClockValid) now = s_frameClock;
    else now = WallTicks();
    s_mtCalls++;

    TimerSystemHR = now;
    if (TimerLock == 0) {
        TimerRefHR += now - LastTime;
        LastTime = now;
    }

    const s32 d = (s32)(now - LastEvaluate);
    if (d < 0) {
        LastEvaluate = now;
        CmptFrame = 0;
    } else if (d >= 250) {
        NbFramePerSecond = (CmptFrame * 1000 + d / 2) / d;
        CmptFrame = 0;
        LastEvaluate += (u32)(d / 250) * 250u;
    }
}

void LockTimer() {
    ManageTime();
    TimerLock++;
}

void UnlockTimer() {
    if (TimerLock <= 0) return;
    ManageTime();
    TimerLock--;
}

void SaveTimer() {
    if (CmptMemoTimerRef++ == 0) {
        ManageTime();
        MemoTimerRefHR = TimerRefHR;
    }
}

void RestoreTimer() {
    if (CmptMemoTimerRef == 0) return;
    if (--CmptMemoTimerRef == 0) {
        ManageTime();
        TimerRefHR = MemoTimerRefHR;
    }
}

void SetTimerHR(u32 ms) {
    ManageTime();
    TimerLock++;
    TimerRefHR = ms;
    UnlockTimer();
}

void FixedDtStep() {
    FixedDtNow += FixedDt;
    if (!FixedDtPaced) return;
    PaceSteps++;
    const s32 wait = (s32)(PaceAnchor + FixedDt * (u32)PaceSteps - WallTicks());
    if (wait > 0) {
        g_platform.Delay((u32)wait);
    } else if (wait < -1000) {
        // More than a second late: start pacing afresh instead of racing to catch up.
        PaceAnchor = WallTicks();
        PaceSteps = 0;
    }
}

void Timer_FixedDtPump() {
    if (FixedDtActive) {
        if (FixedDtTicking) FixedDtStep();
        return;
    }
    if (!s_frameClockValid) return;
    if (s_waitSteps == 0) s_waitAnchor = WallTicks();
    s_waitSteps++;
    s_frameClock += 16;
    const s32 wait = (s32)(s_waitAnchor + 16u * (u32)s_waitSteps - WallTicks());
    if (wait > 0) g_platform.Delay((u32)wait);
}

// Every loop that waits for game time to pass presents, polls or takes wait
// steps. Under the virtual clock each present steps it. The frame clock of a
// recording or a replay moves only at a poll or a wait step, so a present
// after which it has not moved takes one wait step itself: a loop that only
// draws (the load zoom, a timed screen) would otherwise wait for ever. A
// replay moves the frame clock by the recorded deltas, so it takes the same
// steps at the same presents as the recording did.
void Timer_PresentStep() {
    if (FixedDtOverlayPresent) {
        FixedDtOverlayPresent = 0;
        return;
    }
    if (FixedDtActive) {
        if (!FixedDtTicking) return;
        if (FixedDtSkipPresent) FixedDtSkipPresent = 0;
        else FixedDtStep();
        return;
    }
    if (!s_frameClockValid) return;
    if (s_frameClock == s_frameClockAtPresent) Timer_FixedDtPump();
    s_frameClockAtPresent = s_frameClock;
}
