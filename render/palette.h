#pragma once
// Palettes (768 bytes: 256 x R, G, B, 8-bit) and the timed fades through black.
// A fade runs about 200 ms of clock samples, presenting the whole screen at each
// step; game time is held for its duration (SaveTimer ... RestoreTimer).
#include "platform/types.h"

extern int FlagBlackPal;  // the shown palette is black
extern u8* PtrPalNormal;  // default palette of the game data
extern u8* PtrPalBlack;
extern u8* PtrPalEclair;    // the lightning palette
extern u8* PtrPal;          // current scene palette
extern u8 PalettePcx[768];  // palette of the last full-screen image

// Shows palette x level / 200 (level 0..200) and presents the whole screen.
void FadePal(const u8* palette, int level);
// Fades from palette to black, unless the palette shown is already black.
void FadeToBlack(const u8* palette);
// The same from PalettePcx.
void FadeToBlack();
// Fades from black to palette.
void FadeToPal(const u8* palette);
// Cross-fades from one palette to the other.
void FadePalToPal(const u8* from, const u8* to);
// Makes the present palette black without presenting.
void SetBlackPal();
