/*
 * Holds the clip rectangle and its enclosing window, and cuts fills and copies to the clip.
 * SetClipWindow limits the window to the screen and then narrows the clip through SetClip, so the
 * clip stays nested. The drawing functions read only the clip, never the window. An empty clip,
 * with a minimum above its maximum, is a legal state in which they draw nothing. The Memo
 * functions save a single level, so a second save replaces the first.
 */
#include "render/clip.h"
#include <cstring>
#include "platform/screen.h"
#include "render/bytes.h"
#include "render/rows.h"
#include "render/sprite.h"

int ClipXMin, ClipYMin, ClipXMax, ClipYMax;
int ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax;
int MemoClipWindowXMin, MemoClipWindowYMin, MemoClipWindowXMax, MemoClipWindowYMax;
int MemoClipXMin, MemoClipYMin, MemoClipXMax, MemoClipYMax;

namespace {
// A new screen opens the clip on all of it.
void ClipWholeScreen(int width, int height) {
    ClipWindowXMin = ClipXMin = 0;
    ClipWindowYMin = ClipYMin = 0;
    ClipWindowXMax = ClipXMax = width - 1;
    ClipWindowYMax = ClipYMax = height - 1;
}
// The variable exists for its initialiser, which installs ClipWholeScreen as the screen's clip
// hook during static initialisation.
const bool s_screenHooked = (g_screenClipReset = ClipWholeScreen, true);
}  // namespace

// The result may be empty: a rectangle wholly right of the window leaves ClipXMin above ClipXMax.
void SetClip(int x0, int y0, int x1, int y1) {
    ClipXMin = imax(x0, ClipWindowXMin);
    ClipYMin = imax(y0, ClipWindowYMin);
    ClipXMax = imin(x1, ClipWindowXMax);
    ClipYMax = imin(y1, ClipWindowYMax);
}

void UnsetClip() {
    ClipXMin = ClipWindowXMin;
    ClipYMin = ClipWindowYMin;
    ClipXMax = ClipWindowXMax;
    ClipYMax = ClipWindowYMax;
}

void SetClipWindow(int x0, int y0, int x1, int y1) {
    ClipWindowXMin = imax(x0, 0);
    ClipWindowYMin = imax(y0, 0);
    // Compared unsigned: a negative right or bottom edge also lands on the screen's edge.
    ClipWindowXMax = (u32)x1 >= ModeResX ? (int)ModeResX - 1 : x1;
    ClipWindowYMax = (u32)y1 >= ModeResY ? (int)ModeResY - 1 : y1;
    // The current clip is intersected again, so it can only shrink here. After widening the
    // window, call UnsetClip to open the clip as well.
    SetClip(ClipXMin, ClipYMin, ClipXMax, ClipYMax);
}

void UnsetClipWindow() {
    ClipWindowXMin = ClipXMin = 0;
    ClipWindowYMin = ClipYMin = 0;
    ClipWindowXMax = ClipXMax = (int)ModeResX - 1;
    ClipWindowYMax = ClipYMax = (int)ModeResY - 1;
}

void MemoClipWindow() {
    MemoClipWindowXMin = ClipWindowXMin;
    MemoClipWindowYMin = ClipWindowYMin;
    MemoClipWindowXMax = ClipWindowXMax;
    MemoClipWindowYMax = ClipWindowYMax;
}

// Goes through SetClipWindow, so the clip is narrowed to the restored window but not itself
// restored; RestoreClip does that.
void RestoreClipWindow() {
    SetClipWindow(MemoClipWindowXMin, MemoClipWindowYMin, MemoClipWindowXMax, MemoClipWindowYMax);
}

void MemoClip() {
    MemoClipXMin = ClipXMin;
    MemoClipYMin = ClipYMin;
    MemoClipXMax = ClipXMax;
    MemoClipYMax = ClipYMax;
}

// Copies the saved edges without intersecting them with the window, so the window of the matching
// MemoClip should be back in place first.
void RestoreClip() {
    ClipXMin = MemoClipXMin;
    ClipYMin = MemoClipYMin;
    ClipXMax = MemoClipXMax;
    ClipYMax = MemoClipYMax;
}

void Box(int x0, int y0, int x1, int y1, int colour) {
    if (x0 > ClipXMax || y0 > ClipYMax || x1 < ClipXMin || y1 < ClipYMin) return;
    x0 = imax(x0, ClipXMin);
    y0 = imax(y0, ClipYMin);
    x1 = imin(x1, ClipXMax);
    y1 = imin(y1, ClipYMax);
    // Catches rectangles given with their corners swapped, whose width would otherwise turn into a
    // huge size_t for memset.
    if (x0 > x1 || y0 > y1) return;
    for (int y = y0; y <= y1; y++) memset(Log + TabOffLine[y] + x0, (u8)colour, (size_t)(x1 - x0 + 1));
}

// Cuts a block copy to the clip; false when nothing is left to copy.
static bool ClipBlock(int& x0, int& y0, int& x1, int& y1, int& xd, int& yd) {
    if (x0 > ClipXMax || y0 > ClipYMax) return false;
    // Cutting the source's left edge moves the destination by the same amount, so the remaining
    // pixels land where they would have: with ClipXMin 0, x0 = -5 and xd = 100 become 0 and 105.
    if (x0 < ClipXMin) {
        xd += ClipXMin - x0;
        x0 = ClipXMin;
    }
    if (y0 < ClipYMin) {
        yd += ClipYMin - y0;
        y0 = ClipYMin;
    }
    x1 = imin(x1, ClipXMax);
    y1 = imin(y1, ClipYMax);
    if (x0 > x1 || y0 > y1) return false;
    // The destination's start is not cut: a block that would begin left of or above the clip is
    // dropped whole.
    if (xd < ClipXMin || xd > ClipXMax || yd < ClipYMin || yd > ClipYMax) return false;
    // Shortens the source to the room left at the destination. With ClipXMax 639, xd 600 and
    // columns 0..99, x1 becomes 39, so 40 pixels fill 600..639.
    if (xd + (x1 - x0) > ClipXMax) x1 = x0 + (ClipXMax - xd);
    if (yd + (y1 - y0) > ClipYMax) y1 = y0 + (ClipYMax - yd);
    return true;
}

void CopyBlock(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst) {
    if (!ClipBlock(x0, y0, x1, y1, xd, yd)) return;
    size_t w = (size_t)(x1 - x0 + 1);
    // The rows go through memcpy, so within one buffer the source and destination rows must not
    // overlap.
    for (int j = 0; j <= y1 - y0; j++) memcpy(dst + TabOffLine[yd + j] + xd, src + TabOffLine[y0 + j] + x0, w);
}

void CopyBlockIncrust(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst) {
    if (!ClipBlock(x0, y0, x1, y1, xd, yd)) return;
    int w = x1 - x0 + 1;
    for (int j = 0; j <= y1 - y0; j++) {
        const u8* s = src + TabOffLine[y0 + j] + x0;
        u8* d = dst + TabOffLine[yd + j] + xd;
        for (int i = 0; i < w; i++)
            if (s[i]) d[i] = s[i];
    }
}

// The entry starts with four bytes: width, height and the x and y offsets added to the position;
// the run rows follow. Pixels keep their place, since src is read at the same offset that Log is
// written.
void CopyMask(int num, int x, int y, const u8* bank, const u8* src) {
    const u8* e = Bank_Entry(bank, num);
    if (!e) return;
    int w = e[0], h = e[1];
    int x0 = x + e[2], y0 = y + e[3];
    int x1 = x0 + w - 1, y1 = y0 + h - 1;
    if (w == 0 || h == 0 || x0 > ClipXMax || y0 > ClipYMax || x1 < ClipXMin || y1 < ClipYMin) return;
    int left = imax(ClipXMin - x0, 0), right = imax(x1 - ClipXMax, 0);
    int top = imax(ClipYMin - y0, 0), bottom = imax(y1 - ClipYMax, 0);
    const u8* row = e + 4;
    // Rows above the clip are still stepped over, because their byte length varies and the next
    // row is found only by measuring the current one. Rows below it are not visited.
    for (int j = 0; j < h - bottom; j++) {
        if (j >= top) {
            // The column is formed after the clip: x0 itself may lie left of
            // the screen, and a row offset plus a negative x0 would wrap.
            size_t line = TabOffLine[y0 + j];
            MaskRowWalk(row, left, w - right, [&](int a, int b) {
                size_t at = line + (size_t)(x0 + a);
                memcpy(Log + at, src + at, (size_t)(b - a));
            });
        }
        row += MaskRowBytes(row);
    }
}

void FastCopy(void* dst, const void* src, u32 len) {
    u8* d = (u8*)dst;
    const u8* s = (const u8*)src;
    u32 words = len / 8;
    memcpy(d, s, (size_t)words * 8);
    // Copies the up to 7 bytes left over: a len of 20 gives two words, 16 bytes, and 4 bytes here.
    for (u32 i = words * 8; i < len; i++) d[i] = s[i];
}
