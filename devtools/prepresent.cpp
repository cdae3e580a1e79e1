// The hook the present runs on every finished 32-bit frame before showing it.
#include "devtools/devtools.h"

void ControlPrePresent(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768) {
    Console_ComposeOverlay(argb, pitchBytes, width, height, palette768);
}
