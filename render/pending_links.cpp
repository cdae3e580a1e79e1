// Weak stand-ins for services that other modules own (see pending_links.h).
// Each follows its owner's contract closely enough for the 2D library and its
// tests; the owners' strong definitions replace them at link time.
#include "render/pending_links.h"
#include "render/clip.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "data/files.h"
#include <cstdlib>
#include <cstring>

#define ZARN_PENDING __attribute__((weak))

// ---- event pump --------------------------------------------------------------

ZARN_PENDING int MouseX = 0, MouseY = 0;
ZARN_PENDING u8 s_pointerIsFinger = 0;
ZARN_PENDING u32 s_lastPointerActivityMs = 0;

ZARN_PENDING void ManageEvents() {
    if (g_platform.PumpEvents) g_platform.PumpEvents();
    if (!g_platform.PollEvent) return;
    PlatformEvent ev;
    while (g_platform.PollEvent(&ev)) {
    }
}

// ---- archives ----------------------------------------------------------------

ZARN_PENDING T_HQR_HEADER* HQRPtrSprite = nullptr;

// ---- processor description ---------------------------------------------------

ZARN_PENDING u32 ProcessorSignature = 0x00000400;
ZARN_PENDING u8 ProcessorFeatureFlags[4] = {0, 0, 0, 0};

// ---- lines -------------------------------------------------------------------

ZARN_PENDING void Line_Entry(int x0, int y0, int x1, int y1, int colour) {
    u8 c = (u8)colour;
    for (;;) {
        int dx = x1 - x0, dy = y1 - y0;
        if (dx == 0) {
            if (x0 < ClipXMin || x0 > ClipXMax) return;
            if ((y0 < ClipYMin && y1 < ClipYMin) || (y0 > ClipYMax && y1 > ClipYMax)) return;
            int a = y0 < y1 ? y0 : y1, b = y0 < y1 ? y1 : y0;
            if (a < ClipYMin) a = ClipYMin;
            if (b > ClipYMax) b = ClipYMax;
            for (int y = a; y <= b; y++) Log[TabOffLine[y] + x0] = c;
            return;
        }
        if (dy == 0) {
            if (y0 < ClipYMin || y0 > ClipYMax) return;
            if ((x0 < ClipXMin && x1 < ClipXMin) || (x0 > ClipXMax && x1 > ClipXMax)) return;
            int a = x0 < x1 ? x0 : x1, b = x0 < x1 ? x1 : x0;
            if (a < ClipXMin) a = ClipXMin;
            if (b > ClipXMax) b = ClipXMax;
            memset(Log + TabOffLine[y0] + a, c, (size_t)(b - a + 1));
            return;
        }
        if (x0 < ClipXMin) { if (x1 < ClipXMin) return; y0 = y0 - (x0 - ClipXMin) * dy / dx; x0 = ClipXMin; continue; }
        if (x0 > ClipXMax) { if (x1 > ClipXMax) return; y0 = y0 - (x0 - ClipXMax) * dy / dx; x0 = ClipXMax; continue; }
        if (x1 < ClipXMin) { y1 = y1 - (x1 - ClipXMin) * dy / dx; x1 = ClipXMin; continue; }
        if (x1 > ClipXMax) { y1 = y1 - (x1 - ClipXMax) * dy / dx; x1 = ClipXMax; continue; }
        if (y0 < ClipYMin) { if (y1 < ClipYMin) return; x0 = x0 + (ClipYMin - y0) * dx / dy; y0 = ClipYMin; continue; }
        if (y0 > ClipYMax) { if (y1 > ClipYMax) return; x0 = x0 + (ClipYMax - y0) * dx / dy; y0 = ClipYMax; continue; }
        if (y1 < ClipYMin) { x1 = x1 + (ClipYMin - y1) * dx / dy; y1 = ClipYMin; continue; }
        if (y1 > ClipYMax) { x1 = x1 + (ClipYMax - y1) * dx / dy; y1 = ClipYMax; continue; }
        int adx = abs(dx), ady = abs(dy), sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
        bool xMajor = adx > ady;
        int major = xMajor ? adx : ady, minor = xMajor ? ady : adx, e = major / 2;
        int x = x0, y = y0;
        for (int n = major + 1; n > 0; n--) {
            Log[TabOffLine[y] + x] = c;
            e += minor;
            if (e >= major) { e -= major; x += sx; y += sy; }
            else if (xMajor) x += sx;
            else y += sy;
        }
        return;
    }
}
