// Weak stand-ins for modules that are still on their way, so that start-up links
// and runs now. A stand-in does the least that keeps start-up honest: it reports
// nothing as done that was not done.
//
// When a module lands, delete its stand-ins here: the linker does not replace a
// weak definition by one in an archive member that nothing else makes it load.
#include "platform/pending_links.h"
#include "data/directories.h"
#include "data/files.h"
#include "devtools/control.h"
#include "platform/timer.h"
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#define WEAK __attribute__((weak))

// ---- Palettes and font that no module holds yet ----
WEAK u8* PtrPalEclair;
WEAK u8* ZrnFont;

// ---- World and game state ----
WEAK s32 FlagFade;
WEAK int FlagPlayVmf;
WEAK bool GetObjetPosition(int, int*, int*, int*) { return false; }
WEAK int DrawZVObjets;

// ---- Console and automation ----
WEAK void Startup_InstallFrameHooks() {
    Console_InstallHooks();
    SetOverlayPrePresentCallback(TouchOverlay_Present);
}
WEAK s32 DemoSlide;

// ---- The hero's blink ----
WEAK u32 PersoFlashTimer;
