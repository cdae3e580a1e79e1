/*
 * Draws one-pixel-wide lines into Log, with or without a depth test. Line_Entry and the depth path
 * of Line work alike: choose the colour, clip a Segment, then let Walk step along it and call back
 * for each pixel. Line takes vertex numbers from a body record, so the projected points, and for
 * depth the rotated ones, must be current. Walk checks no bounds and relies on ClipSegment having
 * returned true.
 */
#include "render/line.h"

#include <cstring>

#include "platform/screen.h"
#include "render/bytes.h"
#include "render/clip.h"
#include "render/poly.h"

namespace {

// A segment with an optional depth (16.16) carried at each end. Coordinates
// are 64-bit so that no product of the clipping can overflow.
struct Segment {
    s64 x0, y0, x1, y1;
    s64 z0, z1;
};

// Moves the ends onto the clip rectangle; false when nothing is left to draw.
bool ClipSegment(Segment& s) {
    const s64 xmin = ClipXMin, xmax = ClipXMax, ymin = ClipYMin, ymax = ClipYMax;
    // Every move puts an end on a boundary that lies between the two ends, so
    // a few rounds always suffice; the bound only guards against the unexpected.
    for (int round = 0; round < 16; round++) {
        // Recomputed each round because the previous move changed an end. A slanted segment may
        // become vertical or horizontal by rounding; the branches below catch that and keep the
        // later divisors non-zero.
        const s64 dx = s.x1 - s.x0, dy = s.y1 - s.y0;
        if (dx == 0) {
            if (s.x0 < xmin || s.x0 > xmax) return false;
            if (dy == 0) return s.y0 >= ymin && s.y0 <= ymax;
            if ((s.y0 < ymin && s.y1 < ymin) || (s.y0 > ymax && s.y1 > ymax)) return false;
            const s64 dz = s.z1 - s.z0;
            auto limitY = [&](s64& y, s64& z) {
                const s64 b = y < ymin ? ymin : (y > ymax ? ymax : y);
                if (b != y) {
                    // The slope comes from the segment as it was before either end moved, so
                    // adjusting the first end does not disturb the second.
                    z = z + (b - y) * dz / dy;
                    y = b;
                }
            };
            limitY(s.y0, s.z0);
            limitY(s.y1, s.z1);
            return true;
        }
        if (dy == 0) {
            if (s.y0 < ymin || s.y0 > ymax) return false;
            if ((s.x0 < xmin && s.x1 < xmin) || (s.x0 > xmax && s.x1 > xmax)) return false;
            const s64 dz = s.z1 - s.z0;
            auto limitX = [&](s64& x, s64& z) {
                const s64 b = x < xmin ? xmin : (x > xmax ? xmax : x);
                if (b != x) {
                    z = z - (x - b) * dz / dx;
                    x = b;
                }
            };
            limitX(s.x0, s.z0);
            limitX(s.x1, s.z1);
            return true;
        }
        const s64 dz = s.z1 - s.z0;
        if (s.x0 < xmin || s.x0 > xmax) {
            const s64 b = s.x0 < xmin ? xmin : xmax;
            if ((s.x0 < xmin && s.x1 < xmin) || (s.x0 > xmax && s.x1 > xmax)) return false;
            // For (-10, 0) to (30, 20) with xmin = 0, y0 becomes 0 - (-10 * 20 / 40) = 5, so the
            // line starts at (0, 5). Depth slides in the same proportion.
            s.y0 = s.y0 - (s.x0 - b) * dy / dx;
            s.z0 = s.z0 - (s.x0 - b) * dz / dx;
            s.x0 = b;
        } else if (s.x1 < xmin || s.x1 > xmax) {
            // No test for both ends outside is needed: this branch is reached only when x0 is
            // already within the limits.
            const s64 b = s.x1 < xmin ? xmin : xmax;
            s.y1 = s.y1 - (s.x1 - b) * dy / dx;
            s.z1 = s.z1 - (s.x1 - b) * dz / dx;
            s.x1 = b;
        } else if (s.y0 < ymin || s.y0 > ymax) {
            const s64 b = s.y0 < ymin ? ymin : ymax;
            if ((s.y0 < ymin && s.y1 < ymin) || (s.y0 > ymax && s.y1 > ymax)) return false;
            s.x0 = s.x0 + (b - s.y0) * dx / dy;
            s.z0 = s.z0 + (b - s.y0) * dz / dy;
            s.y0 = b;
        } else if (s.y1 < ymin || s.y1 > ymax) {
            const s64 b = s.y1 < ymin ? ymin : ymax;
            s.x1 = s.x1 + (b - s.y1) * dx / dy;
            s.z1 = s.z1 + (b - s.y1) * dz / dy;
            s.y1 = b;
        } else {
            return true;
        }
    }
    return false;
}

// Bresenham from (x0, y0) to (x1, y1); plot(pixel address, depth step index).
template <class Plot>
void Walk(const Segment& s, Plot plot) {
    const s64 dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const s64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx > ady;
    const s64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const s64 sx = dx < 0 ? -1 : (dx > 0 ? 1 : 0);
    // Vertical steps are whole rows in bytes, so a diagonal move is simply sx + sy.
    const s64 sy = dy < 0 ? -s64(ScreenPitch) : (dy > 0 ? s64(ScreenPitch) : 0);
    const s64 majorStep = xMajor ? sx : sy;
    u8* px = Log + PTR_TabOffLine[s.y0] + s.x0;
    // From (0, 0) to (4, 2), e runs 2, 0, 2, 0, 2 and the pixels are (0, 0), (1, 1), (2, 1), (3,
    // 2), (4, 2).
    s64 e = major / 2;
    for (s64 count = major + 1;;) {
        // Only the address is passed. The depth caller advances its own value per call, so there
        // must be one call per pixel, in order. A zero-length segment is plotted once and leaves
        // before the error test.
        plot(px);
        if (--count == 0) break;
        e += minor;
        if (e >= major) {
            e -= major;
            px += sx + sy;
        } else {
            px += majorStep;
        }
    }
}

inline u8 LineColour(int colour) {
    const u8 c = static_cast<u8>(colour);
    return Fill_Flag_Fog ? Fill_Logical_Palette[c] : c;
}

inline u16 Rd16(const u8* p, int off) { return ReadLE16(p + off); }

}  // namespace

void Line_Entry(int x0, int y0, int x1, int y1, int colour) {
    PolyBand_Barrier();
    const u8 c = LineColour(colour);
    Segment s{x0, y0, x1, y1, 0, 0};
    if (!ClipSegment(s)) return;
    Walk(s, [c](u8* px) { *px = c; });
}

void Line(unsigned, const void* record) {
    const u8* r = static_cast<const u8*>(record);
    const u16 v0 = Rd16(r, 4), v1 = Rd16(r, 6);
    // Vertex numbers from 550 up are refused before they index the point lists.
    if (v0 >= 550 || v1 >= 550) return;
    const TYPE_PT a = Obj_ListProjectedPoints[v0], b = Obj_ListProjectedPoints[v1];
    // A rejected point carries the mark in both X and Y, so one matching coordinate alone does not
    // drop the line.
    if ((a.X == kUnprojectable && a.Y == kUnprojectable) || (b.X == kUnprojectable && b.Y == kUnprojectable)) return;
    const int colour = Rd16(r, 2) & 0xFF;
    if (!Fill_Flag_ZBuffer) {
        Line_Entry(a.X, a.Y, b.X, b.Y, colour);
        return;
    }
    auto depth = [](u16 v) -> s64 {
        // In the isometric projection all vertices get depth 0.
        if (TypeProj != 0) return 0;
        const u32 d = static_cast<u32>(-(s64(Obj_ListRotatedPoints[v].Z) + PosZWr));
        return s64((d * Fill_ZBuffer_Factor) >> 16);
    };
    PolyBand_Barrier();
    const u8 c = LineColour(colour);
    Segment s{a.X, a.Y, b.X, b.Y, depth(v0) << 16, depth(v1) << 16};
    if (!ClipSegment(s)) return;
    // The depth step is derived after clipping, from the same major length that Walk uses, so z
    // moves once per pixel from the clipped start. Depths 100 to 200 over 4 steps give 100, 125,
    // 150, 175, 200.
    const s64 adx = s.x1 > s.x0 ? s.x1 - s.x0 : s.x0 - s.x1;
    const s64 ady = s.y1 > s.y0 ? s.y1 - s.y0 : s.y0 - s.y1;
    const s64 major = adx > ady ? adx : ady;
    const s64 dz = major ? (s.z1 - s.z0) / major : 0;
    u16* const zbuf = reinterpret_cast<u16*>(PtrZBuffer);
    const bool write = !Fill_Flag_NZW;
    s64 z = s.z0;
    Walk(s, [&](u8* px) {
        // The depth cell is found from the pixel's offset in Log, so both buffers must share one
        // row pitch. Smaller depths win, and an equal depth still draws.
        u16& cell = zbuf[px - Log];
        const u16 d = static_cast<u16>(z >> 16);
        if (cell >= d) {
            *px = c;
            if (write) cell = d;
        }
        z += dz;
    });
}
