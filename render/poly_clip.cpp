// Polygon clipping against the clip rectangle, the fan into triangles, and the
// near-plane clip of landscape edges.
#pragma GCC optimize("rounding-math")

#include <cfenv>

#include "render/clip.h"
#include "render/poly_fill.h"

// Cuts a polygon down to the clip rectangle and hands it to Draw_Triangle as a fan. Fill_PolyClip
// measures the bounding box, clips against one crossed boundary, and repeats on the result until
// the box fits or nothing is left. For each crossing ClipAgainst leaves the numerator in Clip_Num,
// which EnterClip reads to interpolate the attributes picked by Fill_ClipFlag. Clipping_ZFPU
// stands apart: it cuts one landscape edge at the near plane in extended precision.
s32 Clip_Num;

namespace {

// Clipping a convex polygon adds at most one point per boundary, so 12 points in and four
// boundaries give at most 12 + 4 = 16.
constexpr int kClipBufferSize = 16;
constexpr int kMaxPolyPoints = 12;

// One work buffer per boundary: left, right, top, bottom.
Struc_Point s_clipBuffers[4][kClipBufferSize];

// (a - b) * num / den in 64 bits, truncating toward zero.
inline s64 Lerp64(s64 a, s64 b, s64 num, s64 den) { return b + (a - b) * num / den; }

enum class Side { Left, Right, Top, Bottom };

inline bool Inside(const Struc_Point& p, Side side) {
    switch (side) {
        case Side::Left:
            return p.X >= ClipXMin;
        case Side::Right:
            // A row ends at pixel (right x >> 16) - 1, so an edge at ClipXMax + 1 still draws
            // ClipXMax last. The bottom row is itself drawn, hence no + 1 for Y.
            return p.X <= ClipXMax + 1;
        case Side::Top:
            return p.Y >= ClipYMin;
        default:
            return p.Y <= ClipYMax;
    }
}

// Sutherland-Hodgman against one boundary; -1 when the result would not fit
// the work buffer (only possible for self-crossing polygons).
int ClipAgainst(const Struc_Point* in, int n, Struc_Point* out, Side side, int c) {
    int m = 0;
    const Struc_Point* a = &in[n - 1];
    for (int i = 0; i < n; i++) {
        const Struc_Point* b = &in[i];
        const bool ain = Inside(*a, side), bin = Inside(*b, side);
        if (ain != bin) {
            if (m >= kClipBufferSize) return -1;
            Struc_Point& o = out[m++];
            int den;
            if (side == Side::Left || side == Side::Right) {
                // The ends lie on different sides, so den is never 0. With a = (-10, 0), b = (30,
                // 100) and c = 0, Clip_Num is -30 and den -40: the cut is 3/4 of the way to a, and
                // Y = 100 - 75 = 25.
                Clip_Num = c - b->X;
                den = a->X - b->X;
                o.X = static_cast<s16>(c);
                o.Y = static_cast<s16>(b->Y + ((s64(a->Y - b->Y) * 65536 * Clip_Num / den) >> 16));
            } else {
                Clip_Num = c - b->Y;
                den = a->Y - b->Y;
                o.Y = static_cast<s16>(c);
                o.X = static_cast<s16>(b->X + ((s64(a->X - b->X) * 65536 * Clip_Num / den) >> 16));
            }
            EnterClip(a, &o, b, den);
        }
        if (bin) {
            if (m >= kClipBufferSize) return -1;
            out[m++] = *b;
        }
        a = b;
    }
    return m;
}

}  // namespace

void EnterClip(const Struc_Point* first, Struc_Point* out, const Struc_Point* second, int den) {
    const s64 num = Clip_Num;
    const u8 mask = Fill_ClipFlag;
    // Attributes outside the mask are not written, so out keeps whatever the work buffer held
    // there.
    if (mask & 0x02) out->Light = static_cast<u16>(Lerp64(first->Light, second->Light, num, den));
    if (mask & 0x04) {
        out->MapU = static_cast<u16>(Lerp64(first->MapU, second->MapU, num, den));
        out->MapV = static_cast<u16>(Lerp64(first->MapV, second->MapV, num, den));
    }
    if (mask & 0x08) {
        const s32 w = static_cast<s32>(Lerp64(first->W, second->W, num, den));
        out->W = w;
        // Attributes carried as value * W / 256, interpolated, then divided back.
        auto persp = [&](u16 va, u16 vb) -> u16 {
            // Halfway between U 100 at W 512 and U 200 at W 256, both products are 200, w is 384,
            // and 200 * 256 / 384 gives 133, where the linear blend gives 150.
            const s32 a = static_cast<s32>((s64(va) * first->W) >> 8);
            const s32 b = static_cast<s32>((s64(vb) * second->W) >> 8);
            const s32 u = static_cast<s32>(Lerp64(a, b, num, den));
            if (w == 0) return vb;  // callers keep W away from 0; never divide by it
            return static_cast<u16>(s64(u) * 256 / w);
        };
        out->MapU = persp(first->MapU, second->MapU);
        out->MapV = persp(first->MapV, second->MapV);
        if (mask & 0x10) out->ZBuf = persp(first->ZBuf, second->ZBuf);
    } else if (mask & 0x10) {
        out->ZBuf = static_cast<u16>(Lerp64(first->ZBuf, second->ZBuf, num, den));
    }
}

void Fill_PolyClip(int count, Struc_Point* points) {
    PolyReachedClip = 0;
    if (count < 3 || count > kMaxPolyPoints) return;
    Struc_Point* pts = points;
    int n = count;
    for (;;) {
        // Also catches the -1 of ClipAgainst, so a polygon that overflows the buffer is dropped
        // with PolyReachedClip still 0.
        if (n < 3) return;
        Fill_FirstPoint = pts;
        int minX = pts[0].X, maxX = minX, minY = pts[0].Y, maxY = minY;
        for (int i = 1; i < n; i++) {
            if (pts[i].X < minX) minX = pts[i].X;
            if (pts[i].X > maxX) maxX = pts[i].X;
            if (pts[i].Y < minY) minY = pts[i].Y;
            if (pts[i].Y > maxY) maxY = pts[i].Y;
        }
        if (minY >= maxY) return;
        if (minX > ClipXMax + 1 || maxX < ClipXMin || minY > ClipYMax || maxY < ClipYMin) return;
        Side side;
        int c;
        if (minX < ClipXMin) {
            side = Side::Left;
            c = ClipXMin;
        } else if (maxX > ClipXMax + 1) {
            side = Side::Right;
            c = ClipXMax + 1;
        } else if (minY < ClipYMin) {
            side = Side::Top;
            c = ClipYMin;
        } else if (maxY > ClipYMax) {
            side = Side::Bottom;
            c = ClipYMax;
        } else {
            break;
        }
        Struc_Point* out = s_clipBuffers[static_cast<int>(side)];
        n = ClipAgainst(pts, n, out, side, c);
        pts = out;
    }
    // Fan: (P0, Pk, Pk+1), drawing in place by copying P0 over the slot before;
    // one switch of the rounding mode for all of them.
    RoundTowardZero rounding;
    PolyReachedClip = 1;
    Draw_Triangle(pts);
    for (int k = 2; k <= n - 2; k++) {
        // Overwrites a point no later triangle needs: with n = 5, slot 1 takes P0 for (P0, P2,
        // P3), then slot 2 for (P0, P3, P4). A polygon that needed no clipping is changed in the
        // caller's array.
        pts[k - 1] = pts[0];
        Draw_Triangle(&pts[k - 1]);
    }
}

void Clipping_ZFPU(const STRUC_CLIPVERTEX* first, const STRUC_CLIPVERTEX* second, STRUC_CLIPVERTEX* out, int zNear) {
    RoundTowardZero rounding;
    const STRUC_CLIPVERTEX& A = *first;
    const STRUC_CLIPVERTEX& B = *second;
    // An edge parallel to the plane never crosses it; keep the first vertex.
    const long double t =
        (A.z == B.z) ? 1.0L : (static_cast<long double>(zNear) - B.z) / (static_cast<long double>(A.z) - B.z);
    // With zNear 10, A.z 2 and B.z 34, t is -24 / -32 = 0.75, so x values 0 and 100 give 25. The
    // truncation relies on the rounding mode set above.
    auto lerp = [&](long double a, long double b) { return TruncInZeroMode(b + t * (a - b)); };
    const u32 ua = A.uv & 0xFFFF, va = A.uv >> 16, ub = B.uv & 0xFFFF, vb = B.uv >> 16;
    const s32 x = lerp(A.x, B.x), y = lerp(A.y, B.y);
    const u32 u = static_cast<u32>(lerp(ua, ub)) & 0xFFFF;
    const u32 v = static_cast<u32>(lerp(va, vb)) & 0xFFFF;
    const u16 light = static_cast<u16>(lerp(A.light, B.light));
    const u16 extra = A.extra;
    // Written only after every input is read, so out may be the same vertex as first or second.
    out->x = x;
    out->y = y;
    out->z = zNear;
    out->uv = u | (v << 16);
    out->light = light;
    out->extra = extra;
}
