// Weak stand-ins for what platform/pending_links_res.h declares; each owner's
// definition replaces its stand-in when it is linked in.
#include "platform/pending_links_res.h"

#define ZARN_WEAK __attribute__((weak))

ZARN_WEAK int BoxMask = -8;
ZARN_WEAK int BoxAlign = 7;
ZARN_WEAK int BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax;
ZARN_WEAK int BoxCleanClip;

ZARN_WEAK const u8* PtrFont;
ZARN_WEAK int InterLeave = 1;
ZARN_WEAK int InterSpace = 10;
ZARN_WEAK u8 ColMask;
ZARN_WEAK void Font(int, int, const char*) {}
ZARN_WEAK int SizeFont(const char*) { return 0; }

ZARN_WEAK u8* PtrPal;
ZARN_WEAK int LastIdxPalette = -1;

ZARN_WEAK s32 CubeMode;
ZARN_WEAK s32 NumCube = -1;
ZARN_WEAK void (*PtrInitGrille)(int cube);
ZARN_WEAK void (*PtrInit3DView)();

ZARN_WEAK u8 UnicodeToCp850(u32) { return '?'; }
