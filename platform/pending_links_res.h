#pragma once
// Services of other modules that the resolution switch and the revert dialog
// use: the 2D library (box clip, font, text colour, current palette) and the
// scene engines (scene kind, current cube, grid and view hooks, palette index),
// and the code-page conversion of the texts. Their owners define them;
// platform/pending_links_res.cpp holds weak stand-ins so this module links alone.
#include "platform/types.h"

// Dirty-box clip of the present.
extern int BoxMask, BoxAlign;
extern int BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax;
extern int BoxCleanClip;

// Proportional font and the colour of masks drawn with it.
extern const u8* PtrFont;
extern int InterLeave, InterSpace;
extern u8 ColMask;
void Font(int x, int y, const char* text);
int SizeFont(const char* text);

// Palettes.
extern u8* PtrPal;          // current scene palette
extern int LastIdxPalette;  // palette entry last loaded; -1 forces a reload

// Scene state.
extern s32 CubeMode;        // 0 interior, 1 exterior
extern s32 NumCube;         // current cube, -1 when none
extern void (*PtrInitGrille)(int cube);
extern void (*PtrInit3DView)();

// Text conversion.
u8 UnicodeToCp850(u32 codePoint);
