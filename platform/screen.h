#pragma once
// Render size and the 8-bit screens: work screen Log, background Screen,
// presented frame Phys, and their row tables.
#include "platform/types.h"

extern u32 ModeDesiredX, ModeDesiredY;   // render size (Log, Screen)
extern u32 ModeResX, ModeResY;           // size of Phys
extern u8* Log;                          // work screen, w*h + 512 bytes slack
extern u8* Screen;                       // background screen, same size
extern u8* Phys;                         // presented frame
extern u32 TabOffLine[1080];
extern u32 TabOffPhysLine[1080];
extern u32 ScreenPitch;
extern u32* PTR_TabOffLine;
extern u8 paletteRgb[768];

bool CreateScreenMemory(u32 width, u32 height);
// Opens the drawing clip on the whole of a new screen; connected by the
// renderer. Null: the clip is left as it is.
extern void (*g_screenClipReset)(int width, int height);
bool InitGraphics(u32 width, u32 height, bool fullscreen);
void SetVideoPalette(const u8* palette);
void SetVideoPaletteSync(const u8* palette);
