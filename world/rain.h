#pragma once
// Rain of the exterior scenes: 200 drops falling in a box around the camera
// target, drawn as short depth-tested streaks; a drop that meets a surface
// splashes for a moment and then starts again from the sky.
#include "platform/types.h"

// A drop: falling (State 0) it holds its world position; splashing it holds
// the screen point (x in the low 16 bits of A, colour in the high 16), the
// depth of the impact and the game time of the impact in State.
struct T_RAIN {
    s32 A, B, C;   // falling: X, Y, Z
    s32 State;     // 0 falling, else the impact time
};
constexpr int kMaxRain = 200;
extern T_RAIN TabRain[kMaxRain];
extern u32 RainLastTimer;        // game time of the last rain step; 0 after InitRain
extern int FlagRain;             // the scripts made it rain

// True where it rains: island 0 before chapter 2, or anywhere FlagRain is set.
bool ItRains();
// The rain's looping sound (sample kRainSample): started outdoors, with game
// sounds on, when it does not already play.
constexpr int kRainSample = 13;
void StartRainSample();
// Places every drop around the camera target and forgets the last step time.
void InitRain();
// Places one drop in the sky around the camera target.
void PlaceRainDrop(T_RAIN* drop);
// Places again every drop that is splashing (after a cut or a full redraw).
void ReplaceImpactRain();
// Moves the falling drops by the game time since the last step.
void DeltaRain();
// Draws the drops, turns those that hit something into splashes and queues
// what it drew on the moving box list.
void AffRain();
// Depth-tested line that leaves the depth buffer alone: bit 0 = a pixel was
// drawn, bit 1 = a drawn pixel lay within 100 of the stored depth.
s32 LineRain(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1, s32 colour);
