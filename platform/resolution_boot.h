#pragma once
// The render size the engine boots at, until display-size switching exists:
// the command line's "--resolution" when given, else 640 x 480. Main thread only.
#include "platform/types.h"

extern const char* g_bootDimSource;   // "CLI" or "default" here; later also "cfg" and "auto"

void Res_LoadBootDimensions(u32* width, u32* height);
// Whether the window starts full screen.
bool Res_LoadBootFullscreen();
