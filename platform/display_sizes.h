#pragma once
// Display sizes: the range of sizes the engine renders at, the presets and the
// display menu's entries built from the display's size, the size chosen by the
// player, and the request to switch to another size.
//
// The switch itself rebuilds every buffer whose size follows the screen, the
// scene's state among them, which only the start-up layer above every
// subsystem can do: it sets g_resSwitch at start-up. Main thread only.
#include "platform/types.h"

constexpr u32 kResMinW = 320, kResMaxW = 1920, kResMinH = 200, kResMaxH = 1080;
constexpr u32 kResClassicW = 640, kResClassicH = 480;
constexpr int kResCatalogMax = 64;

extern u32 g_baseW, g_baseH;   // size chosen by the player or automation; 0 before any switch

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

// Selectable sizes for the console, at most 64 rows.
int Res_BuildCatalog(ResPreset* rows, bool withAdvanced);
// The display menu's sizes, 1..4 entries.
int Display_BuildEntries(DisplayEntry* entries);

// Switches to a size chosen by the player, the console or the automation:
// validated, recorded as the base size, divided for an interior scene when
// ZARN_ISO_DIV asks for it, and marked to be saved. False when refused or
// when the rebuild failed and was reverted (the old size is then in force).
// Runs g_resSwitch; false when it is null.
bool Res_Switch(u32 width, u32 height);
extern bool (*g_resSwitch)(u32 width, u32 height);
// The same switch for this run only (the console's, its revert, the
// automation's): the configuration keeps the size the game starts at.
bool Res_SwitchForRun(u32 width, u32 height);
extern bool (*g_resSwitchForRun)(u32 width, u32 height);
