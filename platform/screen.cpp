/*
 * InitGraphics opens the window, replaces the presented frame Phys with a zeroed one, then has
 * CreateScreenMemory set up Log, Screen and their row table. Pixels take one byte each, so a row
 * table turns y into a byte offset by holding y times the width. Colours are kept apart, in
 * paletteRgb.
 */
#include "platform/screen.h"
#include "platform/aligned.h"

#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/platform.h"

u32 ModeDesiredX = 640, ModeDesiredY = 480;
void (*g_screenClipReset)(int width, int height);
u32 ModeResX = 640, ModeResY = 480;
u8* Log = nullptr;
u8* Screen = nullptr;
u8* Phys = nullptr;
u32 TabOffLine[1080];
u32 TabOffPhysLine[1080];
u32 ScreenPitch = 640;
u32* PTR_TabOffLine = TabOffLine;
u8 paletteRgb[768];

static constexpr u32 kMaxScreenHeight = 1080;
static constexpr u32 kScreenSlack = 512;


bool CreateScreenMemory(u32 width, u32 height) {
    // The row tables hold 1080 rows; nothing larger may be drawn into.
    if (width == 0 || height == 0 || height > kMaxScreenHeight) return false;
    const size_t size = (size_t)width * height + kScreenSlack;

    if (!Log) {
        Log = static_cast<u8*>(NormMalloc(size));
        if (!Log) {
            LogPrintf("%s\n", "Error: Not Enough Memory to allocate Log");
            return false;
        }
    }
    memset(Log, 0, size);

    if (!Screen) {
        Screen = static_cast<u8*>(NormMalloc(size));
        if (!Screen) {
            LogPrintf("%s\n", "Error: Not Enough Memory to allocate Screen");
            // Log goes too, so both pointers are null after this failure and a later call
            // allocates the pair afresh.
            NormFree(Log);
            Log = nullptr;
            return false;
        }
    }
    memset(Screen, 0, size);

    ModeDesiredX = width;
    ModeDesiredY = height;
    // Filled to the full 1080 rows whatever the height, so entry 1, read for the pitch, is valid
    // even for a one-row screen.
    for (u32 i = 0; i < kMaxScreenHeight; i++) TabOffLine[i] = i * width;
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    return true;
}

bool InitGraphics(u32 width, u32 height, bool fullscreen) {
    if (height > kMaxScreenHeight || width == 0 || height == 0) return false;
    if (!g_platform.CreateWindow(width, height, fullscreen)) return false;

    u8* phys = static_cast<u8*>(std::calloc((size_t)width * height, 1));
    if (!phys) {
        Log_Error("Unable to allocate video surface at %ux%u", width, height);
        return false;
    }
    // The old frame is freed only once its successor exists, so a failed allocation leaves Phys,
    // its size and its row table unchanged.
    std::free(Phys);
    Phys = phys;

    memset(paletteRgb, 0xFF, sizeof paletteRgb);

    ModeResX = width;
    ModeResY = height;
    for (u32 i = 0; i < kMaxScreenHeight; i++) TabOffPhysLine[i] = i * width;

    if (!CreateScreenMemory(width, height)) return false;

    // Called last, when both row tables already describe the new size.
    if (g_screenClipReset) g_screenClipReset((int)width, (int)height);
    return true;
}

// Null logs a warning and keeps the current colours; otherwise the source must hold 768 readable
// bytes.
void SetVideoPalette(const u8* palette) {
    if (!palette) {
        Log_Warn("Invalid palette update: start=%d count=%d", 0, 256);
        return;
    }
    // Through a temporary, so a source overlapping paletteRgb is safe.
    static u8 s_tmp[768];
    memmove(s_tmp, palette, sizeof s_tmp);
    memcpy(paletteRgb, s_tmp, sizeof paletteRgb);
}

void SetVideoPaletteSync(const u8* palette) { SetVideoPalette(palette); }
