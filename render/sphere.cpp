/*
 * Draws filled discs into Log, the 8-bit work screen, at body vertices that are already rotated
 * and projected. A record goes through DrawSphereRecord, which turns its radius into pixels and
 * widens the screen box; Fill_Sphere then picks a row drawer and walks the circle. Row limits,
 * colour and depth reach the drawer through the Sph_ globals and Z_Value, so they must be set
 * before it runs, and two discs cannot be drawn at the same time.
 */
#include "render/sphere.h"

#include <algorithm>
#include <cstring>

#include "platform/screen.h"
#include "render/bytes.h"
#include "render/clip.h"
#include "render/poly.h"

// Row state of the disc being drawn.
int Sph_XMin, Sph_XMax, Sph_YMin, Sph_YMax;
u8 Sph_Coul;
int Z_Value;

namespace {

inline u8* SphRow(int row) { return Log + TabOffLine[row]; }

void Sph_Line_Flat(int row) {
    if (Sph_XMax <= Sph_XMin) return;
    std::memset(SphRow(row) + Sph_XMin, Sph_Coul, static_cast<size_t>(Sph_XMax - Sph_XMin));
}

// A smaller depth is nearer: a pixel is drawn where the stored cell is greater or equal. The cell
// index is the pixel's own offset in Log, so both buffers must share one layout. Without Write the
// cells stay as they were.
template <bool Write>
void SphLineDepth(int row) {
    if (Sph_XMax <= Sph_XMin) return;
    u8* line = SphRow(row);
    u16* cell = reinterpret_cast<u16*>(PtrZBuffer) + (line - Log);
    const u16 z = static_cast<u16>(Z_Value);
    for (int c = Sph_XMin; c < Sph_XMax; c++) {
        if (cell[c] >= z) {
            line[c] = Sph_Coul;
            if constexpr (Write) cell[c] = z;
        }
    }
}

void Sph_Line_FlatZBuf(int row) { SphLineDepth<true>(row); }
void Sph_Line_FlatNZW(int row) { SphLineDepth<false>(row); }

// Swaps the high four bits only: pixel 0x37 under colour 0x52 becomes 0x57. Depth is not tested,
// even in the depth-buffered modes.
void Sph_Line_Transp(int row) {
    if (Sph_XMax <= Sph_XMin) return;
    u8* line = SphRow(row);
    const u8 bank = Sph_Coul & 0xF0;
    for (int c = Sph_XMin; c < Sph_XMax; c++) line[c] = static_cast<u8>((line[c] & 0x0F) | bank);
}

inline u16 Rd16(const u8* p, int off) { return ReadLE16(p + off); }

inline s64 Abs64(s64 v) { return v < 0 ? -v : v; }

// A disc whose radius reaches past every corner of the clip rectangle covers
// all of it; such a radius is cut down to that reach so that the row walk
// stays short whatever the projected size.
s64 ClampRadius(s64 r, s64 cx, s64 cy) {
    const s64 reachX = std::max(Abs64(cx - ClipXMin), Abs64(cx - ClipXMax));
    const s64 reachY = std::max(Abs64(cy - ClipYMin), Abs64(cy - ClipYMax));
    const s64 reach = reachX + reachY + 2;
    return r > reach ? reach : r;
}

void DrawSphereRecord(int type, const u8* r) {
    const int colour = Rd16(r, 2) & 0xFF;
    const u16 centre = Rd16(r, 4);
    const s64 radius = Rd16(r, 6);
    if (centre >= 550) return;
    s64 rr;
    const s64 depth = s64(Obj_ListRotatedPoints[centre].Z) + PosZWr;
    if (TypeProj != 0) {
        rr = (radius * 34) >> 9;
    } else {
        if (depth == 0) return;
        // The minus makes the radius positive for a negative depth: LFactorX 500, radius 100 and
        // depth -2000 give 25. Fill_Sphere draws nothing for a negative radius.
        rr = -(s64(LFactorX) * radius / depth);
    }
    const int cx = Obj_ListProjectedPoints[centre].X, cy = Obj_ListProjectedPoints[centre].Y;
    rr = ClampRadius(rr, cx, cy);
    const int rad = static_cast<int>(rr);
    ScreenYMin = std::min(ScreenYMin, cy - rad);
    ScreenYMax = std::max(ScreenYMax, cy + rad);
    ScreenXMin = std::min(ScreenXMin, cx - rad);
    ScreenXMax = std::max(ScreenXMax, cx + rad);
    int z = 0;
    if (Fill_Flag_ZBuffer && TypeProj == 0)
        z = static_cast<int>((static_cast<u32>(-depth) * Fill_ZBuffer_Factor) >> 16);
    Fill_Sphere(type, colour, cx, cy, rad, z);
}

}  // namespace

void Sphere(unsigned, const void* record) {
    const u8* r = static_cast<const u8*>(record);
    DrawSphereRecord(Rd16(r, 0), r);
}

void Sphere_Transp(unsigned, const void* record) { DrawSphereRecord(2, static_cast<const u8*>(record)); }

void Fill_Sphere(int type, int colour, int cx, int cy, int radius, int z) {
    PolyBand_Barrier();
    void (*drawer)(int);
    if (!Fill_Flag_ZBuffer) {
        drawer = type == 2 ? Sph_Line_Transp : Sph_Line_Flat;
    } else {
        Z_Value = z;
        drawer = type == 2 ? Sph_Line_Transp : (Fill_Flag_NZW ? Sph_Line_FlatNZW : Sph_Line_FlatZBuf);
    }
    Sph_Coul = Fill_Flag_Fog ? Fill_Logical_Palette[colour & 0xFF] : static_cast<u8>(colour);
    if (radius < 0) return;
    const int r = static_cast<int>(ClampRadius(radius, cx, cy));
    if (cy - r > ClipYMax || cy + r < ClipYMin || cx + r < ClipXMin || cx - r > ClipXMax) return;
    Sph_YMin = std::max(cy - r, ClipYMin);
    Sph_YMax = std::min(cy + r, ClipYMax);
    // No half-width exceeds r, so when the whole disc fits, the row lambda can skip its clipping.
    const bool inside = cx - r >= ClipXMin && cx + r <= ClipXMax && cy - r >= ClipYMin && cy + r <= ClipYMax;

    auto row = [&](int y, int h) {
        if (inside) {
            Sph_XMin = cx - h;
            Sph_XMax = cx + h;
            drawer(y);
            return;
        }
        if (y < Sph_YMin || y > Sph_YMax) return;
        if (cx - h > ClipXMax || cx + h < ClipXMin) {
            // Rows farther from the centre are no wider, so they miss the clip rectangle too;
            // pulling the limit in lets the test above drop them at once.
            if (y > cy) Sph_YMax = y - 1;
            else if (y < cy) Sph_YMin = y + 1;
            return;
        }
        Sph_XMin = std::max(cx - h, ClipXMin);
        Sph_XMax = std::min(cx + h, ClipXMax);
        drawer(y);
    };

    // Integer circle walk over mirrored rows: r = 3 gives half-width 3 up to two rows from the
    // centre and 2 on the third. Some rows come up twice, row cy among them, so a drawer must give
    // the same result when repeated.
    int d = -r, i = 0, x = r;
    do {
        row(cy + i, x);
        row(cy - i, x);
        d += i;
        if (d >= 0) {
            row(cy + x, i);
            row(cy - x, i);
            x -= 1;
            d -= x;
        }
        i += 1;
    } while (x >= i);
}
