#pragma once
// Display sizes and resolution switching: the size the engine boots at, the
// sizes offered to the player, the switch that rebuilds every buffer whose
// size follows the screen (and its revert when the rebuild fails), the
// interior divisor, and the centred line of the keep-or-revert dialog.
//
// Sizes are always 320..1920 wide and 200..1080 high, the width a multiple of 8.
// Main thread only; a switch runs between frames.
#include <cstddef>
#include "platform/types.h"

constexpr u32 kResMinW = 320, kResMaxW = 1920, kResMinH = 200, kResMaxH = 1080;
constexpr u32 kResClassicW = 640, kResClassicH = 480;
constexpr int kResCatalogMax = 64;
constexpr s32 kResBootCfgBufferSize = 65536;   // private buffer for the boot-time reads

extern u32 g_baseW, g_baseH;          // size chosen by the player or automation; 0 before any switch
extern int g_isoDiv;                  // interior divisor 1..4; 0 until read from ZARN_ISO_DIV
extern u8 g_resShouldPersist;         // the current size is to be written to the configuration
extern const char* g_bootDimSource;   // "CLI", "cfg", "auto" or "default"

struct ResPreset {
    u32 width, height;
    const char* label;
};
struct DisplayEntry {
    u32 width, height;
    char text[48];   // UTF-8
};
extern const ResPreset kRecommended[5];
extern const ResPreset kAdvanced[18];

// True for 320..1920 x 200..1080 with the width a multiple of 8.
bool Res_IsValidSize(u32 width, u32 height);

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

// Switches to a size chosen by the player, the console or the automation:
// validated, recorded as the base size, divided for an interior scene when
// ZARN_ISO_DIV asks for it, and marked to be saved. False when refused or
// when the rebuild failed and was reverted (the old size is then in force).
bool Res_Switch(u32 width, u32 height);
// Rebuilds everything at a size without validation. A rebuild that fails is
// reverted in full: main buffer, screens and frame, scene palette and shade
// tables, grid, view, camera and particle flows at the old size; a revert that
// fails too ends the run ("not enough memory", "Res_Switch revert").
bool Res_SwitchEx(u32 width, u32 height, bool persist);
// After a scene is loaded: apply the interior divisor to the base size.
void Res_ApplySceneRenderSize();
// The interior divisor, read from ZARN_ISO_DIV at the first call.
int Res_IsoDiv();

// Selectable sizes for the console, at most 64 rows.
int Res_BuildCatalog(ResPreset* rows, bool withAdvanced);
// The display menu's sizes, 1..4 entries.
int Display_BuildEntries(DisplayEntry* entries);

// The size to write as "ResolutionX"/"ResolutionY": the base size (or the
// render size before any switch) when the current size is to persist.
bool Res_ResolutionToPersist(u32* width, u32* height);

// One centred line of the keep-or-revert dialog: UTF-8 text in the current
// font, white over a black shadow 4 pixels right and below, top at y - 18.
void RevertDialog_DrawCenteredText(int x, int y, const char* text);
// The dialog's text conversion: UTF-8 into the font's code page, at most 127
// characters; returns the length written (out holds at least 128 bytes).
int RevertDialog_ToCodePage(const char* utf8, char* out);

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
