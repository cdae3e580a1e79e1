#pragma once
// Animated regions of the 256 x 256 texture pages: plasma and fire effects
// found at start-up from marker bytes in the object page, and the plasma the
// menus show behind them. Effects run on platform time, at most every 20 ms,
// and live until the program ends. Main thread only.
#include "platform/types.h"

constexpr int kMaxTexEffects = 12;
enum : u32 { TEXEFFECT_PLASMA = 0, TEXEFFECT_FIRE = 1 };

struct T_TEX_EFFECT {
    u32 kind;
    void* data;
};
extern T_TEX_EFFECT TexEffectList[kMaxTexEffects];
extern s32 NbTexEffects;
extern s32 PlasmaMenuIndex;
extern u32 LastAnimationTimer;
extern u32 FireSeed;

// Turns every marker of a 256 x 256 page into an effect (at most 12 in all).
void ScanTextureAnimation(u8* page);
// Builds the menu plasma in SkySeaTexture once; later calls make it active again.
void InitPlasmaMenu();
// The menu plasma's drawing record (colour list, texture), built on first use;
// null when it cannot be made.
struct T_PLASMA;
T_PLASMA* TexAnim_MenuPlasma();
// Advances every active effect by one step when 20 ms have passed.
void DoTextureAnimation();
// Frees every effect and forgets the menu plasma (tests, a fresh start).
void TexAnim_Reset();
