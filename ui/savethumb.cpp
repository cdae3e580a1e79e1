// What the save and load screens share: a save's 160x120 thumbnail in its
// frame, the zoom that grows a loaded scene out of it, the message after a
// save, and the order of the save list.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "ui/ui.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/palette.h"
#include "render/sprite.h"

namespace {

constexpr int kThumbW = 160, kThumbH = 120;
constexpr u32 kZoomMs = 600;
constexpr u32 kConfirmMs = 1000;
constexpr u32 kFailureMs = 4000;

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }

void ShowPaletteNow(const u8* pal) {
    if (!pal) {
        // Keeps the palette already in force and logs the call instead of passing null on.
        Log_Warn("Invalid palette update: start=%d count=%d", 0, 256);
        return;
    }
    SetVideoPalette(pal);
}

void QueueClipped(int x0, int y0, int x1, int y1) {   // x1, y1 exclusive
    // On a 640-pixel screen, columns 600 to 700 become 600 to 640. A rectangle wholly outside ends
    // up with x0 >= x1 and is not queued.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > W()) x1 = W();
    if (y1 > H()) y1 = H();
    if (x0 < x1 && y0 < y1) NewBox(&pBoxStaticList, x0, y0, x1, y1);
}

// Nearest-neighbour copy of the whole of Screen into (x0, y0)..(x1, y1) of Log,
// stepping through the source in 16.16 fixed point.
void ShrinkScreenInto(int x0, int y0, int x1, int y1) {
    // The destination is not clipped, so callers must pass a rectangle inside Log, with x1 >= x0
    // and y1 >= y0 to keep the divisions valid.
    const u32 dw = (u32)(x1 - x0 + 1), dh = (u32)(y1 - y0 + 1);
    const u32 stepX = ((u32)W() << 16) / dw, stepY = ((u32)H() << 16) / dh;
    u32 srcRow = 0, fracY = 0;
    for (int y = y0; y <= y1 && srcRow < (u32)H(); y++) {
        const u8* src = Screen + (size_t)srcRow * W();
        u8* dst = Log + (size_t)y * W() + x0;
        u32 srcCol = 0, fracX = 0;
        for (u32 i = 0; i < dw && srcCol < (u32)W(); i++) {
            dst[i] = src[srcCol];
            // Whole and fractional parts are added apart, and the fraction's overflow carries one
            // extra column. 640 columns into 256 is a step of 2.5, which reads columns 0, 2, 5, 7.
            fracX += stepX & 0xFFFF;
            srcCol += (stepX >> 16) + (fracX >> 16);
            fracX &= 0xFFFF;
        }
        fracY += stepY & 0xFFFF;
        srcRow += (stepY >> 16) + (fracY >> 16);
        fracY &= 0xFFFF;
    }
}

}  // namespace

void DrawScreenSaveNoFlip(const u8* pixels, int x, int y) {
    BackupAngles(x - 1, y - 1, x + kThumbW, y + kThumbH);
    Box(x, y, x + kThumbW - 1, y + kThumbH - 1, 0);
    // Only the left, right and bottom edges are clipped. With x = -10, c0 is 0 and c1 is 149, so
    // 150 pixels are copied from source column 10 on.
    const int c0 = x < 0 ? 0 : x, c1 = x + kThumbW - 1 < W() - 1 ? x + kThumbW - 1 : W() - 1;
    const int r1 = y + kThumbH - 1 < H() - 1 ? y + kThumbH - 1 : H() - 1;
    // Null pixels or a negative y leave the black box in its frame.
    if (pixels && c0 <= c1 && y <= r1 && y >= 0) {
        for (int r = y; r <= r1; r++)
            memcpy(Log + (size_t)r * W() + c0, pixels + (size_t)(r - y) * kThumbW + (c0 - x), (size_t)(c1 - c0 + 1));
    }
    DrawCadre(x - 1, y - 1, x + kThumbW, y + kThumbH, CADRE_PIXEL_CORNERS);
    RestoreAngles(x - 1, y - 1, x + kThumbW, y + kThumbH);
    QueueClipped(x - 1, y - 1, x + kThumbW + 1, y + kThumbH + 1);
}

void ZoomSavedGame(int x, int y) {
    ManageTime();
    const u32 start = TimerRefHR;
    // One copy of the backdrop is enough, since the growing picture covers its earlier, smaller
    // self. Screen must already hold the loaded scene and ScreenAux the picture behind the
    // thumbnail.
    memcpy(Log, ScreenAux, (size_t)W() * H());
    while (!DbgSkipModals && !Console_SkipModals()) {
        ManageTime();
        const s64 t = (s64)(u32)(TimerRefHR - start);
        // Each edge moves in a straight line to its screen edge. At 640x480 from (240, 50), after
        // 300 ms the corners are (120, 25) and (519, 324).
        const int x0 = (int)(x - (s64)x * t / kZoomMs);
        const int y0 = (int)(y - (s64)y * t / kZoomMs);
        const int x1 = (int)((x + kThumbW - 1) + (s64)((W() - 1) - (x + kThumbW - 1)) * t / kZoomMs);
        const int y1 = (int)((y + kThumbH - 1) + (s64)((H() - 1) - (y + kThumbH - 1)) * t / kZoomMs);
        // Ends the zoom as soon as one edge arrives, which also keeps the rectangle inside Log.
        if (x0 < 1 || y0 < 1 || x1 >= W() - 1 || y1 >= H() - 1) break;
        ShrinkScreenInto(x0, y0, x1, y1);
        QueueClipped(x0, y0, x1 + 1, y1 + 1);
        BoxBlit();
    }
    // Finishes with the scene at full size, also when the zoom was skipped or stopped early, so
    // each way out leaves the same picture.
    memcpy(Log, Screen, (size_t)W() * H());
    ShowPaletteNow(PtrPal);
    BoxReset();
    QueueClipped(BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax);
    BoxBlit();
}

void ShowSaveConfirmation(int label) {
    const bool failed = label == kLabelSaveFailed || label == kLabelLoadFailed;
    if (failed) {
        // The failure sound is not started over itself, while the success sound plays each time.
        if (!IsSamplePlaying(11)) HQ_MixSample(11, 4096, 0, 1, 64, 127);
    } else {
        HQ_MixSample(6, 4096, 0, 1, 64, 127);
    }
    memcpy(Log, Screen, (size_t)W() * H());
    ShadeBoxBlk(0, 0, W() - 1, H() - 1, kMenuShadeLevel);

    auto line = [](const char* text, int y) {
        const int tw = SizeFont(text);
        // Empty text is placed at the centre without using its measured width.
        const int x = text[0] ? W() / 2 - tw / 2 : W() / 2;
        ColMask = 0;
        Font(x + 4, y + 4, text);
        ColMask = 15;
        Font(x, y, text);
        QueueClipped(x, y - 7, W() / 2 + tw / 2 + 1, y + 44);
    };
    char text[256];
    GetMenuLabel(label, text, sizeof text);
    if (s_verbose)
        fprintf(stderr, "[control] modal: ShowSaveConfirmation '%s'%s%s%s\n", text, failed && g_saveWhy[0] ? " (" : "",
                failed ? g_saveWhy : "", failed && g_saveWhy[0] ? ")" : "");
    line(text, H() / 2 - 18);
    // The reason of a failure (the save's or the load's), in the engine's
    // own words, under the label.
    if (failed && g_saveWhy[0]) line(g_saveWhy, H() / 2 + 30);
    BoxStaticFullflip();

    ManageTime();
    // A failure stays long enough to be read, and the key that chose the
    // save or the load, still held, does not close it.
    const u32 deadline = TimerRefHR + (failed ? kFailureMs : kConfirmMs);
    if (failed) {
        GetInput(0x7F0);
        WaitNoKey = 1;
        MyKey = 0;
    }
    for (;;) {
        // Under a fixed time step the clock is advanced here, so that the deadline can be reached
        // inside this loop.
        if (FixedDtActive && FixedDtTicking) FixedDtStep();
        if ((s32)(TimerRefHR - deadline) > 0 || DbgSkipModals || Console_SkipModals()) break;
        if ((Input & 0x7F0) || MyKey) break;
        ManageTime();
        MyGetInput();
    }
    GetInput(0x7F0);
}

// The arguments point at array elements that are themselves char pointers, hence the double
// dereference. Names differing only in case compare equal, so their order is not fixed by this
// function.
int my_sort_function(const void* a, const void* b) {
    return strcasecmp(*(const char* const*)a, *(const char* const*)b);
}
