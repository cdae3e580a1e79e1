#pragma once
// Text: the proportional game font (a mask bank, entry n = glyph of byte n)
// and the fixed 8x8 font in the code-page-437 layout.
#include "platform/log.h"
#include "platform/types.h"

extern u8* ZrnFont;                                 // the game font (code page 850 mask bank); start-up loads it
extern const u8* PtrFont;                           // proportional font in use; null = none
extern int InterLeave;                              // pixels after each glyph (1)
extern int InterSpace;                              // advance of a space (10)
extern const u8 Font8x8[2048];                      // 256 glyphs x 8 rows, bit 7 leftmost
extern u8 TextInk;                                  // colour of set bits (15)
extern u8 TextPaper;                                // colour of clear bits; 255 = transparent
extern int TextXMin, TextYMin, TextXMax, TextYMax;  // last GraphPrintf line, -1 when none

// Draws text with PtrFont in ColMask: a space advances InterSpace, any other
// byte draws its glyph and advances InterLeave + its width. Bytes without a
// glyph in the bank draw nothing and do not advance.
void Font(int x, int y, const char* text);
// Width that Font uses for the text.
int SizeFont(const char* text);
// Draws text in Font8x8, 8 pixels a character; characters that would leave the
// work screen are not drawn.
void AffString(int x, int y, const char* text);
// Formats a line and draws it in Font8x8, cut to whole characters inside the
// clip; queues its box on the static list; BoxUpdate when update is not 0.
void GraphPrintf(int update, u32 x, u32 y, const char* format, ...) ZARN_PRINTF(4, 5);
