/*
 * Checks and draws three kinds of sprite bank: run-length sprites, raw sprites that can be scaled,
 * and one-colour masks. A bank is a table of offsets followed by entries, each with a four-byte
 * header of width, height and x and y offset. The fixup functions test a whole bank against its
 * size and refuse a bad one. The drawers get no size and follow the counts in the data, so they
 * need a bank that would pass that test. They clip to the ClipXMin..ClipYMax rectangle and write
 * into Log.
 */
#include "render/sprite.h"
#include <cstring>
#include "data/hqr.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "render/bytes.h"
#include "render/clip.h"
#include "render/rows.h"

// Box of the last draw, with differing conventions. AffGraph stores the unclipped box with
// inclusive ends, even when nothing is visible. AffMask stores the clipped box, also inclusive,
// and leaves the old one if nothing is visible. The scalers store the clipped box with right and
// bottom one past the last pixel.
int ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax;
u8 ColMask;
// Holds one decoded row for AffGraph's clipped path; a width is one byte, so at most 255 entries
// are used.
u8 BufferClip[512];
int ScaleFactorSprite = 0x10000;

// ---- banks -------------------------------------------------------------------

u32 Bank_Count(const u8* bank) {
    if (!bank) return 0;
    // The first entry starts right after the offset table, so its offset is also the table's size:
    // an offset of 12 means three entries.
    return ReadLE32(bank) / 4;
}

const u8* Bank_Entry(const u8* bank, int num) {
    if (!bank || num < 0 || (u32)num >= Bank_Count(bank)) return nullptr;
    return bank + ReadLE32(bank + 4 * num);
}

// Walks every entry of a bank, handing rowsFit the entry and the bytes left
// after its header; false as soon as an offset or a row leaves the bank.
template <class RowsFit>
static bool BankValid(const u8* bank, u32 size, RowsFit rowsFit) {
    if (!bank || size < 4) return false;
    u32 count = Bank_Count(bank);
    if (count == 0 || (u64)count * 4 > size) return false;
    for (u32 n = 0; n < count; n++) {
        u32 off = ReadLE32(bank + 4 * n);
        // Summed in 64 bits because an offset such as 0xFFFFFFFE would wrap to 2 and pass. The
        // test also keeps size - off - 4 below from going under zero.
        if ((u64)off + 4 > size) return false;
        if (!rowsFit(bank + off, size - off - 4)) return false;
    }
    return true;
}

bool Sprite_BankValid(const u8* bank, u32 size) {
    return BankValid(bank, size, [](const u8* e, u32 left) {
        const u8* p = e + 4;
        for (int j = 0; j < e[1]; j++) {
            if (left < 1) return false;
            int runs = *p++;
            left--;
            for (int r = 0; r < runs; r++) {
                if (left < 1) return false;
                u8 c = *p;
                // Bytes taken by one run: a gap is its code alone, a literal run is the code plus
                // its pixels, and a fill is the code plus one colour. Code 66 takes 4 bytes,
                // itself and 3 pixels. DecodeRow and SkipRow must step by the same lengths.
                u32 len = c < 64 ? 1 : c < 128 ? 1u + (c & 63) + 1 : 2;
                if (left < len) return false;
                p += len;
                left -= len;
            }
        }
        return true;
    });
}

bool Raw_BankValid(const u8* bank, u32 size) {
    return BankValid(bank, size, [](const u8* e, u32 left) { return (u32)e[0] * e[1] <= left; });
}

bool Mask_BankValid(const u8* bank, u32 size) {
    return BankValid(bank, size, [](const u8* e, u32 left) {
        const u8* p = e + 4;
        for (int j = 0; j < e[1]; j++) {
            // The count byte must be known to exist before MaskRowBytes reads it, hence the order
            // of the two tests.
            if (left < 1 || left < MaskRowBytes(p)) return false;
            left -= MaskRowBytes(p);
            p += MaskRowBytes(p);
        }
        return true;
    });
}

static void RefuseBank(bool valid, const char* kind) {
    if (valid) return;
    Log_Error("[sprite] %s entry %d refused: not a valid %s bank",
              HQR_FixupName && *HQR_FixupName ? HQR_FixupName : "(no archive)", HQR_FixupIndex, kind);
    HQR_RefuseEntry();
}

void Sprite_BankFixup(void* data, u32 size) { RefuseBank(Sprite_BankValid((const u8*)data, size), "sprite"); }
void Raw_BankFixup(void* data, u32 size) { RefuseBank(Raw_BankValid((const u8*)data, size), "raw sprite"); }
void Mask_BankFixup(void* data, u32 size) { RefuseBank(Mask_BankValid((const u8*)data, size), "mask"); }

// ---- run-length sprites --------------------------------------------------------

// Decodes one row into dst (w pixels); runs past the width are parsed but not
// written. Returns the next row.
static const u8* DecodeRow(const u8* p, int w, u8* dst) {
    int runs = *p++;
    int col = 0;
    for (int r = 0; r < runs; r++) {
        u8 c = *p++;
        int n = (c & 63) + 1;
        // Only the output is cut; p still moves past the whole run so that the next row starts in
        // the right place. With w = 10 and col = 8, a literal run of 5 writes 2 pixels but
        // consumes 5.
        int m = col < w ? imin(n, w - col) : 0;
        // A gap writes nothing: the background shows through when decoding to the screen, and
        // zeros remain when decoding to BufferClip.
        if (c < 64) {
        } else if (c < 128) {
            memcpy(dst + col, p, (size_t)m);
            p += n;
        } else {
            memset(dst + col, *p++, (size_t)m);
        }
        col += n;
    }
    return p;
}

static const u8* SkipRow(const u8* p) {
    int runs = *p++;
    for (int r = 0; r < runs; r++) {
        u8 c = *p;
        p += c < 64 ? 1 : c < 128 ? 1 + (c & 63) + 1 : 2;
    }
    return p;
}

void AffGraph(int num, int x, int y, const u8* bank) {
    const u8* e = Bank_Entry(bank, num);
    if (!e) return;
    int w = e[0], h = e[1];
    int x0 = x + (s8)e[2], y0 = y + (s8)e[3];
    int x1 = x0 + w - 1, y1 = y0 + h - 1;
    ScreenXMin = x0;
    ScreenYMin = y0;
    ScreenXMax = x1;
    ScreenYMax = y1;
    if (w == 0 || h == 0) return;
    const u8* p = e + 4;
    if (x0 >= ClipXMin && y0 >= ClipYMin && x1 <= ClipXMax && y1 <= ClipYMax) {
        for (int j = 0; j < h; j++) p = DecodeRow(p, w, Log + TabOffLine[y0 + j] + x0);
        return;
    }
    if (x0 > ClipXMax || y0 > ClipYMax || x1 < ClipXMin || y1 < ClipYMin) return;
    int j = 0;
    // Rows vary in length and have no index, so hidden ones must be stepped over one by one. The
    // rejection above ensures that the loop stops within the sprite.
    for (; y0 + j < ClipYMin; j++) p = SkipRow(p);
    int a = imax(x0, ClipXMin) - x0, b = imin(x1, ClipXMax) - x0;
    for (; j < h && y0 + j <= ClipYMax; j++) {
        // Gaps leave the buffer untouched and zero means "do not draw" below, so without this
        // clearing pixels of the previous row would reappear.
        memset(BufferClip, 0, (size_t)w);
        p = DecodeRow(p, w, BufferClip);
        // Indexed from the row start: x0 may lie left of the screen.
        u8* d = Log + TabOffLine[y0 + j];
        for (int i = a; i <= b; i++)
            if (BufferClip[i]) d[x0 + i] = BufferClip[i];
    }
}

// ---- raw sprites ---------------------------------------------------------------

static void NothingScaled() {
    // Inverted on purpose, minimum above maximum, to mark an empty box.
    ScreenXMin = ScreenYMin = 32000;
    ScreenXMax = ScreenYMax = -32000;
}

// Visible part [lo, hi) of a span starting at s0 with n pixels on one axis.
static bool SpanVisible(int s0, int n, int cmin, int cmax, int& lo, int& hi) {
    // Span ends are exclusive while cmax is inclusive: s0 = -3, n = 10 in 0..639 gives [0, 7). The
    // final comparison also turns away empty spans.
    if (s0 > cmax + 1 || s0 + n < cmin) return false;
    lo = imax(s0, cmin);
    hi = imin(s0 + n, cmax + 1);
    return lo < hi;
}

// Shared by both scalers, which differ only in put(screen pixel, sprite pixel). Only entry 0 of
// the bank is drawn, source pixels of 0 are skipped, and 0x10000 is the scale for original size.
template <class Put>
static void ScaleSpriteWith(int x, int y, int scaleX, int scaleY, const u8* bank, Put put) {
    const u8* e = Bank_Entry(bank, 0);
    if (!e || scaleX <= 0 || scaleY <= 0) {
        NothingScaled();
        return;
    }
    int w = e[0], h = e[1];
    const u8* pix = e + 4;
    int left, right, top, bottom;
    if (scaleX == 0x10000 && scaleY == 0x10000) {
        int x0 = x + (s8)e[2], y0 = y + (s8)e[3];
        if (!SpanVisible(x0, w, ClipXMin, ClipXMax, left, right) ||
            !SpanVisible(y0, h, ClipYMin, ClipYMax, top, bottom)) {
            NothingScaled();
            return;
        }
        for (int Y = top; Y < bottom; Y++) {
            const u8* s = pix + (Y - y0) * w + (left - x0);
            u8* d = Log + TabOffLine[Y] + left;
            for (int i = 0; i < right - left; i++)
                if (s[i]) put(d[i], s[i]);
        }
    } else {
        int x0 = x + (int)(((s64)(s8)e[2] * scaleX) >> 16);
        int y0 = y + (int)(((s64)(s8)e[3] * scaleY) >> 16);
        // Source distance per screen pixel in 16.16 fixed point: scale 0x20000 gives 0x8000, half
        // a source pixel. Scales of zero were turned away above, so the division is defined.
        s64 stepX = ((s64)1 << 32) / scaleX, stepY = ((s64)1 << 32) / scaleY;
        s64 sw = ((s64)w * scaleX) >> 16, sh = ((s64)h * scaleY) >> 16;
        if (sw <= 0 || sh <= 0 || sw > 0x7FFFFF || sh > 0x7FFFFF ||
            !SpanVisible(x0, (int)sw, ClipXMin, ClipXMax, left, right) ||
            !SpanVisible(y0, (int)sh, ClipYMin, ClipYMax, top, bottom)) {
            NothingScaled();
            return;
        }
        // Sampling centred on the sprite; a clipped column shows the same source
        // pixel as it would unclipped.
        s64 startX = (s64)w * 0x8000 - (sw >> 1) * stepX + (left - x0) * stepX;
        // With h = 5 at scale 0x8000, sh is 2 and stepY 0x20000, so startY is 0x8000 and rows 0
        // and 2 are shown. The divisions and shifts round down, which keeps the start from going
        // negative.
        s64 startY = (s64)h * 0x8000 - (sh >> 1) * stepY + (top - y0) * stepY;
        s64 accY = startY;
        for (int Y = top; Y < bottom; Y++, accY += stepY) {
            int sy = (int)(accY >> 16);
            if (sy >= h) break;
            const u8* s = pix + sy * w;
            u8* d = Log + TabOffLine[Y];
            s64 accX = startX;
            for (int X = left; X < right; X++, accX += stepX) {
                int sx = (int)(accX >> 16);
                if (sx >= w) break;
                if (s[sx]) put(d[X], s[sx]);
            }
        }
    }
    ScreenXMin = left;
    ScreenYMin = top;
    ScreenXMax = right;
    ScreenYMax = bottom;
}

void ScaleSprite(int x, int y, int scaleX, int scaleY, const u8* bank) {
    ScaleSpriteWith(x, y, scaleX, scaleY, bank, [](u8& d, u8 p) { d = p; });
}

void ScaleSpriteTransp(int x, int y, int scaleX, int scaleY, const u8* bank, const u8* table) {
    if (!table) return ScaleSprite(x, y, scaleX, scaleY, bank);
    // The sprite pixel selects a row of 256 and the screen pixel the column: 0x12 over 0x34 reads
    // table[0x1234].
    ScaleSpriteWith(x, y, scaleX, scaleY, bank, [table](u8& d, u8 p) { d = table[p << 8 | d]; });
}

// ---- masks ---------------------------------------------------------------------

void AffMask(int num, int x, int y, const u8* bank) {
    const u8* e = Bank_Entry(bank, num);
    if (!e) return;
    int w = e[0], h = e[1];
    // Offsets are unsigned here, unlike in AffGraph: byte 0xFE moves a mask 254 pixels right, but
    // a sprite 2 left.
    int x0 = x + e[2], y0 = y + e[3];
    int x1 = x0 + w - 1, y1 = y0 + h - 1;
    if (w == 0 || h == 0 || x0 > ClipXMax || y0 > ClipYMax || x1 < ClipXMin || y1 < ClipYMin) return;
    const u8* row = e + 4;
    // Visible columns counted from the mask's left edge: x0 = -3 and w = 10 with ClipXMin 0 give
    // lo = 3, hi = 10. The rejection above guarantees lo < hi, as MaskRowWalk requires.
    int lo = imax(ClipXMin - x0, 0), hi = imin(ClipXMax - x0 + 1, w);
    int j = 0;
    for (; y0 + j < ClipYMin; j++) row += MaskRowBytes(row);
    for (; j < h && y0 + j <= ClipYMax; j++) {
        // Indexed from the row start: x0 may lie left of the screen.
        u8* d = Log + TabOffLine[y0 + j];
        // Runs alternate between skipped and painted, skipped first: the row bytes 2, 3, 4 paint
        // columns 3 to 6.
        MaskRowWalk(row, lo, hi, [&](int a, int b) { memset(d + x0 + a, ColMask, (size_t)(b - a)); });
        row += MaskRowBytes(row);
    }
    ScreenXMin = x0 + lo;
    ScreenYMin = imax(y0, ClipYMin);
    ScreenXMax = x0 + hi - 1;
    ScreenYMax = imin(y1, ClipYMax);
}
