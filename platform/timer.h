#pragma once
// Game time and the clocks behind it. TimerRefHR (ms, u32, wrapping) advances by
// the wall clock at every sample unless held (LockTimer); SaveTimer/RestoreTimer
// drop a bracketed interval; SetTimerHR sets it. Under automation the virtual
// clock FixedDtNow replaces the wall clock and moves only by FixedDtStep; a
// record/replay frame clock can replace it too. Main thread only.
#include "platform/types.h"

extern u32 TimerRefHR;         // game time
extern u32 TimerSystemHR;      // clock value of the last sample ("now")
extern u32 LastTime;           // clock value at the last advance of TimerRefHR
extern int TimerLock;          // hold depth
extern int CmptMemoTimerRef;   // SaveTimer nesting depth
extern u32 MemoTimerRefHR;     // TimerRefHR saved by the outermost SaveTimer
extern u32 LastEvaluate;       // start of the frames-per-second window
extern int CmptFrame;          // frames counted in that window
extern int NbFramePerSecond;   // last frames-per-second figure
extern u32 s_mtCalls;          // clock samples taken (compared by the recorder)

// Virtual clock; the automation and the recorder set these.
extern int FixedDtActive;
extern u32 FixedDtNow;
extern u32 FixedDt;
extern int FixedDtTicking;
extern int FixedDtPaced;
extern u32 PaceAnchor;
extern int PaceSteps;
extern int FixedDtSkipPresent;      // one-shot: the next present does not step
extern int FixedDtOverlayPresent;   // one-shot: the next present is an overlay refresh

// Record/replay frame clock; the recorder sets these.
extern int s_frameClockValid;
extern u32 s_frameClock;
extern int s_waitSteps;
extern u32 s_waitAnchor;

void ManageTime();                 // one sample; advances game time unless held
void LockTimer();                  // sample, then hold
void UnlockTimer();                // when held: sample, then release one level
void SaveTimer();                  // outermost call samples and remembers game time
void RestoreTimer();               // outermost call samples and puts game time back
void SetTimerHR(u32 ms);           // game time continues from ms
void FixedDtStep();                // one step of the virtual clock (paced when asked)
void Timer_FixedDtPump();          // one wait step of a loop that does not present
void Timer_PresentStep();          // the virtual-clock rule applied by every present
