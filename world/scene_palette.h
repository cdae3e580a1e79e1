#pragma once
// The scene's palette set, the detail switches and the scene picture backup.
#include "platform/types.h"

extern u8* PtrXplHeader;
extern u8* PtrPalCurrent;   // its palette (768 bytes)
extern u8* PtrNuances;      // its shade rows
extern u8* PtrTransPal;     // its translucency table, source << 8 | background
extern s32 PalLevel, FogCoul;
extern s32 IdxPalette;
extern int LastIdxPalette;   // the set loaded; -1 forces a reload
// Copy of the scene palette for the texture filter's blend tables.
extern u8 s_palette[768];
extern s32 s_paletteValid, s_tablesBuilt;

// Selects the scene's set (interiors and rainless chapters 42, islands 27 +
// island) and loads it when it is not the one loaded.
void ChoicePalette();
// Builds the texture filter's three blend tables (PolyBlendLUT) for the scene
// palette when the filter is on and the palette changed since the last build.
void BuildBlendTables();
// Keeps the scene picture aside for a menu, and brings it back with the
// actors redrawn.
void BackupScreen();
void RestoreScreen();
// Prints the frame rate at the bottom left of the screen (the frame-rate cheat).
void AffNbFps();
