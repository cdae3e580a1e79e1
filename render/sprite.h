#pragma once
// Banks of run-length sprites, raw sprites and one-colour masks, drawn into Log
// inside the clip rectangle. None of these queues a dirty box: the rectangle
// touched is left in ScreenXMin..ScreenYMax for the caller.
//
// Bank: u32 offsets (little-endian) from the bank's start, one per entry; the
// table holds offset[0] / 4 entries. Entry: width, height, dx, dy (one byte each;
// dx, dy signed for sprites and raw sprites, unsigned for masks), then the rows.
// - run-length row: u8 run count, then runs: code c, n = (c & 63) + 1 pixels;
//   c < 64 skip n, 64..127 n literal bytes follow, >= 128 one colour byte follows.
// - raw sprite: width x height bytes; 0 is transparent.
// - mask row: u8 byte count k, then k counts alternating skip, fill, skip, ...
//
// Drawing never writes outside the entry's rectangle (runs past the width are
// cut) and refuses entry numbers past the bank's table. Whether the rows stay
// inside the bank is checked once, when a bank is accepted, by the *_BankValid
// functions: every cache of sprite, raw-sprite or mask banks gets the matching
// *_BankFixup (HQR_Set_Fixup), and a bank loaded on its own is checked by its
// loader (the game font at start-up).
#include "platform/types.h"

extern int ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax;
extern u8 ColMask;
extern u8 BufferClip[512];
extern int ScaleFactorSprite;

// Number of entries in the bank's table (0 when the first offset is malformed).
u32 Bank_Count(const u8* bank);
// Entry num, or null when num is negative or past the table.
const u8* Bank_Entry(const u8* bank, int num);
// True when every entry's offset, header and rows lie inside the size bytes of the bank.
bool Sprite_BankValid(const u8* bank, u32 size);
bool Raw_BankValid(const u8* bank, u32 size);
bool Mask_BankValid(const u8* bank, u32 size);
// Cache fix-ups: a bank that fails its check is refused (logged; HQR_Get
// answers null for it).
void Sprite_BankFixup(void* data, u32 size);
void Raw_BankFixup(void* data, u32 size);
void Mask_BankFixup(void* data, u32 size);

// Run-length sprite num at (x + dx, y + dy).
void AffGraph(int num, int x, int y, const u8* bank);
// First raw sprite of the bank scaled by 16.16 factors (0x10000 is 1:1); a scale
// of 0 or below draws nothing.
void ScaleSprite(int x, int y, int scaleX, int scaleY, const u8* bank);
// The same seen through: each pixel p over q becomes table[p << 8 | q] (a
// 256 x 256 translucency table; null draws opaque).
void ScaleSpriteTransp(int x, int y, int scaleX, int scaleY, const u8* bank, const u8* table);
// Mask num at (x + dx, y + dy) in ColMask.
void AffMask(int num, int x, int y, const u8* bank);
