#include "platform/screen.h"

u32 ModeDesiredX = 640, ModeDesiredY = 480;
u32 ModeResX = 640, ModeResY = 480;
u8* Log = nullptr;
u8* Screen = nullptr;
u8* Phys = nullptr;
u32 TabOffLine[1080];
u32 TabOffPhysLine[1080];
u32 ScreenPitch = 640;
u32* PTR_TabOffLine = TabOffLine;
u8 paletteRgb[768];
