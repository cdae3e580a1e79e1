#pragma once
// Resolution switching: the size the engine boots at, the switch that rebuilds
// every buffer whose size follows the screen (and its revert when the rebuild
// fails) and the interior divisor. The sizes offered to the player and the
// request to switch are in platform/display_sizes.h, whose g_resSwitch this
// sets; the keep-or-revert dialog is in ui/.
// Main thread only; a switch runs between frames.
#include <cstddef>
#include "platform/display_sizes.h"
#include "platform/types.h"

constexpr s32 kResBootCfgBufferSize = 65536;   // private buffer for the boot-time reads

extern int g_isoDiv;                  // interior divisor 1..4; 0 until read from ZARN_ISO_DIV
extern u8 g_resShouldPersist;         // a size is to be written to the configuration
extern u32 g_resSavedW, g_resSavedH;  // that size: the configured boot size or the player's kept choice; 0 unset
extern const char* g_bootDimSource;   // "CLI", "cfg", "auto" or "default"

// Boot size: the command line's "--resolution", else a valid "ResolutionX" /
// "ResolutionY" of the user's configuration (read into a private buffer; the
// configuration reader's current buffer is left as it was), else 480 high at
// the primary display's aspect, else 640 x 480. Sets g_bootDimSource.
void Res_LoadBootDimensions(u32* width, u32* height);
// Whether the window starts full screen: "DisplayFullScreen" of the user's
// configuration equals 1 (missing key, missing or unloadable file: true).
bool Res_LoadBootFullscreen();

// Changes the size of the presented frame (window texture, Phys, its row
// table, the clip window and the box clip). False when the window cannot be
// resized or Phys cannot be allocated (Phys is then null).
bool ResizeSdlSurfaces(u32 width, u32 height, bool keepWindowSize);

// Rebuilds everything at a size without validation. A rebuild that fails is
// reverted in full: main buffer, screens and frame, scene palette and shade
// tables, grid, view, camera and particle flows at the old size; a revert that
// fails too ends the run ("not enough memory", "Res_Switch revert").
bool Res_SwitchEx(u32 width, u32 height, bool persist);
// After a scene is loaded: apply the interior divisor to the base size.
void Res_ApplySceneRenderSize();
// The interior divisor, read from ZARN_ISO_DIV at the first call.
int Res_IsoDiv();

// The size to write as "ResolutionX"/"ResolutionY": the base size (or the
// render size before any switch) when the current size is to persist.
bool Res_ResolutionToPersist(u32* width, u32* height);

// ---- Scene state rebuilt by a switch ----------------------------------------
// The world and scene engines own these; a null hook is skipped.
struct ResRebuildHooks {
    void (*choicePalette)();   // reload the scene palette and its shade tables (LastIdxPalette is -1)
    void (*cameraCenter)();    // re-centre the interior camera
    void (*initPartFlow)();    // particle flows: "ress.hqr" entry 45 and the dot buffers in ListFlowDots
};
extern ResRebuildHooks g_resRebuildHooks;

// Allocation of the presented frame (zeroed, released with free). Tests swap
// it to inject an allocation failure.
extern void* (*g_resAllocFrame)(size_t bytes);
