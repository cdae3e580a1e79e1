#pragma once
// Services of later modules that the resolution switch and the revert dialog
// use: the scene engines (current cube, grid and view hooks, palette index) and
// the code-page conversion of the texts. Their owners define them;
// platform/pending_links_res.cpp holds weak stand-ins so this module links alone.
#include "platform/types.h"

// Palette entry last loaded by the scene palette choice; -1 forces a reload.
extern int LastIdxPalette;

// Scene state (the scene kind CubeMode is declared with the 3D maths).
extern s32 NumCube;         // current cube, -1 when none
extern void (*PtrInitGrille)(int cube);
extern void (*PtrInit3DView)();

// Text conversion: the code-page-850 byte of a code point of 128 or more.
u8 UnicodeToCp850(u32 codePoint);
