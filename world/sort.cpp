/*
 * Gathers a frame's things as world boxes and draws them from back to front. After Sort_Reset,
 * TreeInsert culls each box, appends it to ListTri and compares it with the earlier entries,
 * keeping the results as bits in SortLinks. Sort_DrawAll follows those bits back to a thing with
 * nothing left behind it, draws it and clears its row. Drawing uses the relation up, so the list
 * must be filled again before the next pass.
 */
#include "world/sort.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <algorithm>

T_SORT ListTri[kMaxTri];
s32 NbTriObj;
T_SORT_LINK SortLinks[kMaxTri];

namespace {
bool s_fullLogged;

// Entry 70, for example, is bit 6 of word 2.
inline bool HasBit(const u32* set, int j) { return (set[j >> 5] >> (j & 31)) & 1u; }
inline void SetBit(u32* set, int j) { set[j >> 5] |= 1u << (j & 31); }
inline void ClearBit(u32* set, int j) { set[j >> 5] &= ~(1u << (j & 31)); }

// 32-bit signed product as the fixed-point arithmetic wraps it.
inline s32 Mul32(s32 a, s32 b) { return s32(u32(s64(a) * s64(b))); }

// > 0: old in front, < 0: new in front, 0: no order.
s32 OrderInterior(const T_SORT& n, const T_SORT& o) {
    // Gaps are negative where the boxes overlap, so the axis with the least overlap decides.
    // Larger coordinates count as nearer: new X 0..10 against old X 12..20, with Y and Z 0..10 for
    // both, gives d = 2 and e = -10, so old is in front.
    s32 d = std::max({o.XMin - n.XMax, o.YMin - n.YMax, o.ZMin - n.ZMax});
    s32 e = std::max({n.XMin - o.XMax, n.YMin - o.YMax, n.ZMin - o.ZMax});
    return d > e ? 1 : (d < e ? -1 : 0);
}

s32 OrderExterior(const T_SORT& n, const T_SORT& o) {
    s32 sa = SinTab[CameraAlpha & 4095], ca = SinTab[(CameraAlpha & 4095) + 1024];
    s32 sb = SinTab[CameraBeta & 4095], cb = SinTab[(CameraBeta & 4095) + 1024];
    // Works on doubled centres, weighted by the camera angles in 14-bit fixed point; the largest
    // difference alone decides, Y winning ties, then X.
    s32 x = Mul32(Mul32(n.XMin + n.XMax - o.XMin - o.XMax, sb) >> 14, ca) >> 14;
    s32 y = Mul32(o.YMin + o.YMax - n.YMin - n.YMax, sa) >> 14;
    s32 z = Mul32(Mul32(o.ZMin + o.ZMax - n.ZMin - n.ZMax, cb) >> 14, ca) >> 14;
    s64 ax = x < 0 ? -s64(x) : x, ay = y < 0 ? -s64(y) : y, az = z < 0 ? -s64(z) : z;
    s32 v = (ay >= ax && ay >= az) ? y : (ax >= az ? x : z);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

s32 Separation(const T_SORT& c, const T_SORT& j) {
    return std::max({0, c.XMin - j.XMax, c.YMin - j.YMax, c.ZMin - j.ZMax, j.XMin - c.XMax,
                     j.YMin - c.YMax, j.ZMin - c.ZMax});
}
}  // namespace

void Sort_Reset() { NbTriObj = 0; }
void Sort_NewScene() { s_fullLogged = false; }

void TreeInsert(s16 num, s32 x, s32 y, s32 z, s32 xmin, s32 ymin, s32 zmin, s32 xmax, s32 ymax,
                s32 zmax) {
    s32 left, top, right, bottom, depth = 0;
    if (CubeMode == 0) {
        LongProjectPoint(xmin, ymin, zmax);
        left = Xp;
        LongProjectPoint(xmin, ymax, zmin);
        top = Yp;
        LongProjectPoint(xmax, ymin, zmin);
        right = Xp;
        LongProjectPoint(xmax, ymin, zmax);
        bottom = Yp;
    } else {
        s32 cx = (xmin + xmax) >> 1, cy = (ymin + ymax) >> 1, cz = (zmin + zmax) >> 1;
        // The bounding sphere stands for the box on screen, its projected radius serving
        // vertically too. A failed projection drops the entry even with SORT_OFFSCREEN.
        s32 r = Distance3D(cx, cy, cz, xmax, ymax, zmax);
        LongRotatePointF(&MatriceWorld, cx, cy, cz);
        s32 x0 = X0, y0 = Y0, z0 = Z0;
        if (!LongProjectPoint(x0 + r, y0, z0)) return;
        s32 xr = Xp;
        if (!LongProjectPoint(x0, y0, z0)) return;
        s32 rr = xr - Xp;
        left = Xp - rr;
        top = Yp - rr;
        right = xr;
        bottom = Yp + rr;
        LongRotatePointF(&MatriceWorld, x, y, z);
        depth = CameraZrClip - Z0;
    }
    bool onScreen = right >= 0 && bottom >= 0 && left < s32(ModeDesiredX) && top < s32(ModeDesiredY);
    if (!onScreen && !(num & SORT_OFFSCREEN)) return;
    if (NbTriObj >= kMaxTri) {
        if (!s_fullLogged) {
            s_fullLogged = true;
            Log_Warn("Scene      display list full (%d entries): further things are not drawn", kMaxTri);
        }
        return;
    }
    int n = NbTriObj++;
    ListTri[n] = T_SORT{depth, s32(s16(num & ~SORT_OFFSCREEN)), x, y, z, xmin, ymin, zmin, xmax, ymax, zmax};
    // Sort_Reset only zeroes the count, so the row left by an earlier frame is wiped here.
    SortLinks[n] = T_SORT_LINK{};
    SortLinks[n].Pending = 1;
    const T_SORT& nw = ListTri[n];
    for (int i = 0; i < n; ++i) {
        s32 o = CubeMode == 0 ? OrderInterior(nw, ListTri[i]) : OrderExterior(nw, ListTri[i]);
        if (o > 0) SetBit(SortLinks[n].Front, i);
        else if (o < 0) SetBit(SortLinks[i].Front, n);
    }
}

s32 Sort_DrawAll(s32 (*draw)(T_SORT* entry)) {
    int count = NbTriObj;
    for (int round = 0; round < count; ++round) {
        int c = 0;
        while (c < count && !SortLinks[c].Pending) ++c;
        if (c == count) break;
        for (;;) {
            u32 checked[kTriWords] = {};
            s32 best = -1;
            int bestRow = -1, bestEntry = -1;
            bool cycle = false;
            for (;;) {
                SetBit(checked, c);
                // A j that has c in front of it must be drawn first, so the walk steps back to it;
                // drawn entries have empty rows and never match.
                int j = 0;
                while (j < count && !HasBit(SortLinks[j].Front, c)) ++j;
                if (j == count) break;
                s32 d = Separation(ListTri[c], ListTri[j]);
                if (d > best) {
                    best = d;
                    bestRow = j;
                    bestEntry = c;
                }
                if (HasBit(checked, j)) {
                    // The walk met an entry twice. Dropping the widest-gap link it followed
                    // removes one bit each time, so the retries end. Since best starts at -1, even
                    // links between overlapping boxes, with gap 0, qualify.
                    ClearBit(SortLinks[bestRow].Front, bestEntry);
                    c = bestRow;
                    cycle = true;
                    break;
                }
                c = j;
            }
            if (cycle) continue;
            // Ends the wait of c and releases the things in front of it.
            SortLinks[c] = T_SORT_LINK{};
            s32 r = draw(&ListTri[c]);
            if (r) return r;
            break;
        }
    }
    return 0;
}
