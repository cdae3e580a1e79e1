/*
 * Draws panel decoration into Log, shades or copies rectangles, and builds or loads 8-bit
 * pictures. DrawCadre lays the straight edges with Line_Entry, then hands the corners to
 * DrawAngles, which chooses single pixels, sprites or nothing from the flags. Both read the two
 * shared edge colours at drawing time. Lone pixels and shading obey the clip rectangle, while the
 * corner save and the block copy test against the screen size instead.
 */
#include "render/frame.h"
#include <cstring>
#include "data/files.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "render/box.h"
#include "render/bytes.h"
#include "render/clip.h"
#include "render/services.h"
#include "render/sprite.h"

T_HQR_HEADER* HQRPtrSprite = nullptr;

// DrawCadre puts 175 and 169 back after each frame, so other values have to be set again before
// each call.
u8 CadreCoulUp = 175;
u8 CadreCoulDown = 169;
u8* PtrCLUTGouraud;
int Nb_Pts_Control, Nb_Pts_Inter;

// ---- corners -------------------------------------------------------------------

// The 12 pixels of the top-left corner's triangle, as offsets from the corner;
// the other corners mirror them.
static const s8 kTriangle[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1},
                                    {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}, {0, 4}};

// Each corner triangle reaches 4 pixels inward. ForAngles does no clipping, so its callers must
// pass this test first. With a width of 640, x0 = 636 fails because 636 + 4 is not below 640.
static bool AnglesFit(int x0, int y0, int x1, int y1) {
    if (!Log || !ScreenAux) return false;
    int W = (int)ModeDesiredX, H = (int)ModeDesiredY;
    return x0 >= 0 && y0 >= 0 && x1 >= 4 && x1 < W && y1 >= 4 && y1 < H && x0 + 4 < W && y0 + 4 < H;
}

// Calls f(offset into Log, index in the save area) for the 48 pixels in the
// saved order: top-left, bottom-left, top-right, bottom-right.
template <class F>
static void ForAngles(int x0, int y0, int x1, int y1, F f) {
    // The signs mirror kTriangle into each corner. For a bottom-right corner at (100, 50), entry
    // {1, 0} is pixel (99, 50) with index 3 * 12 + 1 = 37.
    const int cx[4] = {x0, x0, x1, x1}, cy[4] = {y0, y1, y0, y1};
    const int sx[4] = {1, 1, -1, -1}, sy[4] = {1, -1, 1, -1};
    int k = 0;
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 12; i++, k++)
            f(TabOffLine[cy[c] + sy[c] * kTriangle[i][1]] + cx[c] + sx[c] * kTriangle[i][0], k);
}

void BackupAngles(int x0, int y0, int x1, int y1) {
    if (!AnglesFit(x0, y0, x1, y1)) return;
    // The 48 pixels go right behind the screen, so ScreenAux needs that much extra room. There is
    // a single slot: a second backup overwrites the first.
    u8* save = ScreenAux + ModeDesiredX * ModeDesiredY;
    ForAngles(x0, y0, x1, y1, [&](u32 off, int k) { save[k] = Log[off]; });
}

void RestoreAngles(int x0, int y0, int x1, int y1) {
    if (!AnglesFit(x0, y0, x1, y1)) return;
    // Nothing records which rectangle was saved, so the caller must pass the same one again.
    const u8* save = ScreenAux + ModeDesiredX * ModeDesiredY;
    ForAngles(x0, y0, x1, y1, [&](u32 off, int k) { Log[off] = save[k]; });
}

static void Plot(int x, int y, u8 c) {
    if (x >= ClipXMin && x <= ClipXMax && y >= ClipYMin && y <= ClipYMax) Log[TabOffLine[y] + x] = c;
}

struct CornerPixel {
    s8 dx, dy;
    bool lit;
};

static void PixelCorners(int x0, int y0, int x1, int y1) {
    // Seven pixels per corner step from (5, 0) to (0, 5) and share none with the 12 triangle
    // pixels. Their tips coincide with the ends of DrawCadre's shortened edges.
    static const CornerPixel kTopLeft[7] = {{5, 0, 1}, {3, 1, 1}, {4, 1, 1}, {2, 2, 1},
                                            {1, 3, 1}, {1, 4, 1}, {0, 5, 1}};
    // This corner and the top-right one join a lit edge to a shaded one, so the colour changes
    // after the fourth pixel.
    static const CornerPixel kBottomLeft[7] = {{0, -5, 1}, {1, -4, 1}, {1, -3, 1}, {2, -2, 1},
                                               {3, -1, 0}, {4, -1, 0}, {5, 0, 0}};
    static const CornerPixel kBottomRight[7] = {{0, -5, 0},  {-1, -4, 0}, {-1, -3, 0}, {-2, -2, 0},
                                                {-3, -1, 0}, {-4, -1, 0}, {-5, 0, 0}};
    static const CornerPixel kTopRight[7] = {{-5, 0, 1}, {-4, 1, 1}, {-3, 1, 1}, {-2, 2, 1},
                                             {-1, 3, 0}, {-1, 4, 0}, {0, 5, 0}};
    const CornerPixel* corners[4] = {kTopLeft, kBottomLeft, kBottomRight, kTopRight};
    const int cx[4] = {x0, x0, x1, x1}, cy[4] = {y0, y1, y1, y0};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i < 7; i++) {
            const CornerPixel& p = corners[c][i];
            Plot(cx[c] + p.dx, cy[c] + p.dy, p.lit ? CadreCoulUp : CadreCoulDown);
        }
}

static void SpriteCorner(int entry, int x, int y, int bx0, int by0, int bx1, int by1) {
    // Without the bank or the entry nothing is drawn, so no dirty box is queued either.
    if (!HQRPtrSprite) return;
    const u8* bank = (const u8*)HQR_Get(HQRPtrSprite, entry, nullptr);
    if (!bank) return;
    AffGraph(0, x, y, bank);
    BoxStaticAdd(bx0, by0, bx1, by1);
}

void DrawAngles(int x0, int y0, int x1, int y1, int flags) {
    // The first matching mode wins: kept corners, pixel corners, then sprites. The two sprite
    // flags are independent and may both apply.
    if (flags & CADRE_KEEP_CORNERS) {
        BackupAngles(x0, y0, x1, y1);
        PixelCorners(x0, y0, x1, y1);
        RestoreAngles(x0, y0, x1, y1);
    } else if (flags & CADRE_PIXEL_CORNERS) {
        PixelCorners(x0, y0, x1, y1);
    } else {
        if (flags & CADRE_SPRITE_TOPLEFT) SpriteCorner(4, x0 + 2, y0 + 2, x0 + 2, y0 + 2, x0 + 28, y0 + 28);
        if (flags & CADRE_SPRITE_BOTTOMRIGHT) SpriteCorner(6, x1 - 27, y1 - 27, x1 - 27, y1 - 27, x1 - 1, y1 - 1);
    }
}

void DrawCadre(int x0, int y0, int x1, int y1, int flags) {
    bool corners = (flags & CADRE_CORNER_BITS) != 0;
    if (flags & CADRE_ALT_COLOURS) {
        CadreCoulUp = 79;
        CadreCoulDown = 73;
        corners = true;
    }
    if (corners) {
        // The edges stop 5 pixels short of each corner, exactly where the tips drawn by
        // PixelCorners lie.
        Line_Entry(x0 + 5, y0, x1 - 5, y0, CadreCoulUp);
        Line_Entry(x0, y0 + 5, x0, y1 - 5, CadreCoulUp);
        Line_Entry(x1, y0 + 5, x1, y1 - 5, CadreCoulDown);
        Line_Entry(x0 + 5, y1, x1 - 5, y1, CadreCoulDown);
    } else {
        Line_Entry(x0, y0, x1, y0, CadreCoulUp);
        Line_Entry(x0, y0, x0, y1, CadreCoulUp);
        // Starting one pixel late leaves the lit colour on the top-right and bottom-left pixels,
        // which the first two lines have already drawn.
        Line_Entry(x1, y0 + 1, x1, y1, CadreCoulDown);
        Line_Entry(x0 + 1, y1, x1, y1, CadreCoulDown);
    }
    DrawAngles(x0, y0, x1, y1, flags);
    CadreCoulUp = 175;
    CadreCoulDown = 169;
}

// Fills the inside of a cut-corner frame without touching its edge. Row y0 + 1 starts at x0 + 5
// because PixelCorners occupies columns 3 and 4 there; row y0 + 2 starts at x0 + 3, just past
// column 2.
void DrawCadreBox(int x0, int y0, int x1, int y1, int colour) {
    Line_Entry(x0 + 5, y0 + 1, x1 - 5, y0 + 1, colour);
    Line_Entry(x0 + 3, y0 + 2, x1 - 3, y0 + 2, colour);
    Box(x0 + 2, y0 + 3, x1 - 2, y0 + 4, colour);
    Box(x0 + 1, y0 + 5, x1 - 1, y1 - 5, colour);
    Box(x0 + 2, y1 - 4, x1 - 2, y1 - 3, colour);
    Line_Entry(x0 + 3, y1 - 2, x1 - 3, y1 - 2, colour);
    Line_Entry(x0 + 5, y1 - 1, x1 - 5, y1 - 1, colour);
}

// ---- shading -------------------------------------------------------------------

void ShadeBoxBlk(int x0, int y0, int x1, int y1, int level) {
    if (!PtrCLUTGouraud) return;
    x0 = imax(x0, ClipXMin);
    y0 = imax(y0, ClipYMin);
    x1 = imin(x1, ClipXMax);
    y1 = imin(y1, ClipYMax);
    if (x0 > x1 || y0 > y1) return;
    // The table has 16 rows: levels outside 0..15 use the nearest row.
    const u8* row = PtrCLUTGouraud + 256 * (15 - imin(imax(level, 0), 15));
    // The table is applied in place, so a second call on the same area shades the already shaded
    // pixels again. Level 5 uses row 10, which starts at byte 2560.
    for (int y = y0; y <= y1; y++) {
        u8* p = Log + TabOffLine[y];
        for (int x = x0; x <= x1; x++) p[x] = row[p[x]];
    }
}

void CopyBlockShade(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst, int n) {
    if (x1 < x0 || x1 - x0 + 1 > 640 || y1 - y0 < 0 || y1 - y0 > 479) return;
    // The height is the difference plus 2, as one row below y1 is copied too: y0 = 10 and y1 = 19
    // give 11 rows.
    int w = x1 - x0 + 1, h = y1 - y0 + 2;
    int W = (int)ModeDesiredX, H = (int)ModeDesiredY;
    // Cut so that the source and the destination both stay on the screen.
    int cutL = imax(imax(-x0, -xd), 0), cutT = imax(imax(-y0, -yd), 0);
    // Source and destination move by the same cut so that their pixels stay paired. With x0 = -3
    // and xd = -5 the cut is 5, giving x0 = 2, xd = 0 and a width smaller by 5.
    x0 += cutL, xd += cutL, w -= cutL;
    y0 += cutT, yd += cutT, h -= cutT;
    w = imin(w, imin(W - x0, W - xd));
    h = imin(h, imin(H - y0, H - yd));
    if (w <= 0 || h <= 0) return;
    for (int j = 0; j < h; j++) {
        const u8* s = src + TabOffLine[y0 + j] + x0;
        u8* d = dst + TabOffLine[yd + j] + xd;
        for (int i = 0; i < w; i++) {
            // Only the low nibble changes, and it saturates, so a pixel keeps its high nibble:
            // 0x37 with n = 3 gives 0x34, with n = 9 gives 0x30.
            int v = (s[i] & 0x0F) - n;
            d[i] = (u8)((s[i] & 0xF0) | (v < 0 ? 0 : v > 15 ? 15 : v));
        }
    }
}

// ---- plasma --------------------------------------------------------------------

static int PlasmaStep(int a, int b, int shift) {
    // The final division truncates toward zero, so it keeps d when d is zero or positive and adds
    // 1 when it is negative: a = 100, b = 40, shift = 2 gives -15, then -29 / 2 = -14.
    int d = b - a;
    if (shift > 0) d >>= shift;  // arithmetic shift: floor division by the step
    return (2 * d + 1) / 2;
}

void Do_Plasma(T_PLASMA* pl) {
    int n = pl->n, shift = pl->shift;
    // Output rows are 256 bytes: a texture wider than that, or a step that
    // does not even fit an int (the shift comes from data), is not computed.
    if (shift > 8) {
        static bool s_logged = false;
        if (!s_logged) Log_Error("[plasma] shift %d gives more than 256 points per interval, not computed", shift);
        s_logged = true;
        return;
    }
    // With n = 4 and shift = 5 the step is 32 and W is 128, so the control values sit in columns
    // 0, 32, 64 and 96 of each row.
    int step = 1 << shift;
    Nb_Pts_Control = n;
    Nb_Pts_Inter = step;
    int W = n * step;
    if (n == 0 || W > 256) return;
    u16* grid = pl->grid;
    // Fills each row between its control values, which stay untouched. The last interval runs back
    // to column 0, so the texture wraps in this direction.
    for (int r = 0; r < n; r++) {
        u16* row = grid + r * W;
        for (int k = 0; k < n; k++) {
            int c = k * step;
            int a = row[c], b = k == n - 1 ? row[0] : row[c + step];
            int sv = PlasmaStep(a, b, shift);
            for (int i = 1; i < step; i++) row[c + i] = (u16)(a + i * sv);
        }
    }
    // Blends each row into the next, the last one into row 0, so it wraps this way too. The first
    // pass must be complete, since whole rows are read. A value of 0x1234 picks colour 0x12.
    for (int r = 0; r < n; r++) {
        const u16* row = grid + r * W;
        const u16* next = grid + ((r + 1) % n) * W;
        for (int x = 0; x < W; x++) {
            int a = row[x], sv = PlasmaStep(a, next[x], shift);
            u8* out = pl->output + x * 256 + r * step;
            for (int i = 0; i < step; i++) out[i] = pl->colours[((a + i * sv) >> 8) & 255];
        }
    }
}

// ---- images --------------------------------------------------------------------

u32 Image_LoadCentered(const char* path, u8* dst, int index) {
    u32 size = HQF_Init(path, index);
    if (!size) return 0;
    // The largest accepted entry is 307712 - 512 = 307200 bytes, exactly 640 x 480. The 64-bit sum
    // keeps a huge size from wrapping past the test.
    if (!ImageStaging || !dst || (u64)size + 512 > kImageStagingSize) {
        // The entry would not fit the staging buffer: close without loading.
        // Larger than a whole picture, it is no picture at all.
        if (!ImageStaging || !dst) HQR_NoteNoRoom(path);
        else HQR_NoteDamaged(path);
        // HQF_LoadClose is not reached on this path, so an open handle has to be closed and
        // cleared here.
        if (HQF_File) Close(HQF_File);
        HQF_File = 0;
        return 0;
    }
    if (!HQF_LoadClose(ImageStaging, kImageStagingSize)) return 0;
    // A screen of 800 x 600 gives ox = 80 and oy = 60. One of 320 x 240 gives ox = -160, hence sx
    // = 160, w = 320 and destination column ox + sx = 0.
    int ox = ((int)ModeDesiredX - 640) / 2, oy = ((int)ModeDesiredY - 480) / 2;
    // On a screen smaller than the image only its middle part is copied.
    int sx = imax(-ox, 0), sy = imax(-oy, 0);
    int w = imin(640 - sx, (int)ModeDesiredX), h = imin(480 - sy, (int)ModeDesiredY);
    for (int j = 0; j < h; j++)
        memcpy(dst + TabOffLine[oy + sy + j] + ox + sx, ImageStaging + (sy + j) * 640 + sx, (size_t)w);
    return size;
}
