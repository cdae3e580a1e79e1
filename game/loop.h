#pragma once
// The game loop and its simulation step.
#include "game/game.h"

constexpr int kMaxSimSteps = 8;
constexpr u32 kStepForcingActions = 0x23F0;   // actions 4 to 9 and 13; never the directions

// Results of a step besides the loop's own (LOOP_*): go on with the frame,
// or start a new frame at once without drawing.
enum : int { STEP_DONE = -1, STEP_NEW_FRAME = -2 };
// Results of the hotkeys besides STEP_DONE and LOOP_TO_MENU: a game was
// loaded and the loop starts again from its entry; a chosen save could not be
// loaded and the running game is gone.
enum : int { HOTKEY_RESTART = -3, HOTKEY_LOAD_FAILED = -4 };

extern u32 LastSimRefHR;                      // game time up to which steps have run
extern T_BOUND_ANGLE_MOVE RealFalling, RealShifting, SampleAlwaysMove;
extern s32 StepFalling, StepShifting, StepSampleRefresh;
extern u32 EscTimer;
extern s32 FirstSave, KeepImpactRain, RestartRainSample, RestartMusic;
extern u8 SavingEnable;

// The steps a frame at game time `now` runs with steps of stepMs (0: one per
// frame): their times in times[0..n-1]; *last is the step clock. Returns n.
int PlanSimSteps(s32 stepMs, u32 now, u32* last, bool forced, u32 times[kMaxSimSteps]);
// One step at the current TimerRefHR: STEP_DONE, STEP_NEW_FRAME or a LOOP_* result.
int DoSimulationStep();
// The steps of this frame, with the clock, Input and LastInput put back after.
int RunSimulationSteps();
// The three per-second movers restarted at the current game time.
void ResetStepMovers();

// ---- Scene sounds ---------------------------------------------------------------
extern u32 TimerNextAmbiance;                 // game time of the next random ambience sound
extern u8 SamplePlayed;                       // ambience slots already tried in this round
// Frame part: when RestartRainSample asks, the rain loop (where it rains) and
// the endless ambience slots that do not play are started again.
void RestartSceneLoops();
// Step part: a counted ambience slot at a random moment.
void GereAmbiance();
// Step part: an actor's looping sound follows it, or starts again when it ended.
void RefreshActorSample(T_OBJET* o);

// ---- Hotkeys -------------------------------------------------------------------
extern u8 WaitNoKey32, WaitNoKey33, WaitNoKey34, WaitNoKey35;   // actions 32..35 held at the last check
// The screenshot key (F9): the frame as a PCX in the screenshot folder.
void DoScreenshotKey();
// The hotkeys and in-game screens of one frame (only while the screen is not
// faded): STEP_DONE, LOOP_TO_MENU, HOTKEY_RESTART or HOTKEY_LOAD_FAILED.
int GereHotKeys();
// Replays every movie the player has seen (except the intro), then rebuilds the scene.
void PlayAllVmf();
