#pragma once
// The triangle set-up of the flat fills (solid, transparent, screen door, in
// every depth mode) as it was before its speed-up, kept as the yardstick of
// the set-up rate and as the reference its pictures are compared against:
// the rounding mode switched through the C library around every triangle,
// every conversion to an integer switching the x87 control word to
// truncation and back, one division per edge.
#pragma GCC push_options
#pragma GCC optimize("rounding-math")

#include <algorithm>
#include <cfenv>

#include "render/math3d.h"
#include "render/poly_fill.h"

namespace setup_reference {

struct State {
    long double edgeInv = 0;
};
inline State g_state;

inline Struc_Point* NextPoint(Struc_Point* p) { return p == Fill_LastPoint ? Fill_FirstPoint : p + 1; }
inline Struc_Point* PrevPoint(Struc_Point* p) { return p == Fill_FirstPoint ? Fill_LastPoint : p - 1; }

inline bool ReadLeftEdge() {
    Struc_Point* P = Fill_LeftPoint;
    Struc_Point* N = NextPoint(P);
    while (N->Y == P->Y) {
        P = N;
        N = NextPoint(N);
    }
    if (N->Y < P->Y) return false;
    Fill_LeftPoint = N;
    Fill_CurXMin = (u32(s32(P->X)) << 16) + 0x8000u;
    const s32 dX65536 = static_cast<s32>(u32(s32(N->X) - s32(P->X)) << 16);
    g_state.edgeInv = 1.0L / (N->Y - P->Y);
    Fill_CurZBufMin = s32(P->ZBuf) << 8;
    Fill_ZBuf_LeftSlope = TruncToS32(static_cast<long double>((s32(N->ZBuf) - s32(P->ZBuf)) * 256) * g_state.edgeInv);
    Fill_LeftSlope = TruncToS32(static_cast<long double>(dX65536) * g_state.edgeInv + 1.0L);
    return true;
}

inline bool ReadRightEdge() {
    Struc_Point* P = Fill_RightPoint;
    Struc_Point* N = PrevPoint(P);
    while (N->Y == P->Y) {
        P = N;
        N = PrevPoint(N);
    }
    if (N->Y < P->Y) return false;
    Fill_RightPoint = N;
    Fill_CurXMax = (u32(s32(P->X)) << 16) + 0x8000u;
    const long double s = 1.0L / (N->Y - P->Y);
    const s32 dX65536 = static_cast<s32>(u32(s32(N->X) - s32(P->X)) << 16);
    Fill_RightSlope = TruncToS32(static_cast<long double>(dX65536) * s + 1.0L);
    return true;
}

// One triangle of a flat fill (Fill_Type below FILL_GOURAUD), the filler and
// colour already chosen.
inline void DrawFlatTriangle(Struc_Point* p) {
    if (Fill_Type < 0 || Fill_Type >= FILL_GOURAUD) return;
    Fill_Patch = 1;
    Fill_FirstPoint = p;
    Struc_Point* top = p;
    if (p[1].Y <= top->Y) top = p + 1;
    if (p[2].Y <= top->Y) top = p + 2;
    if (p[0].Y == p[1].Y && p[1].Y == p[2].Y) return;

    Fill_LeftPoint = Fill_RightPoint = top;
    Fill_LastPoint = p + 2;
    Fill_CurY = top->Y;
    Fill_CurOffLine = Log + PTR_TabOffLine[top->Y];
    Fill_ReadFlag = 3;
    const int saved = std::fegetround();
    RoundType = 1;
    std::fesetround(FE_TOWARDZERO);

    Struc_Point* A = top;
    Struc_Point* B = NextPoint(A);
    Struc_Point* C = NextPoint(B);
    YB_YA = B->Y - A->Y;
    YC_YA = C->Y - A->Y;
    const long double det = static_cast<long double>(C->X - A->X) * static_cast<long double>(YB_YA) -
                            static_cast<long double>(B->X - A->X) * static_cast<long double>(YC_YA);
    if (det != 0.0L) {
        InvDenom = 256.0L / det;
        const long double za = A->ZBuf, zb = B->ZBuf, zc = C->ZBuf;
        Fill_ZBuf_XSlope = TruncToS32(((zc - za) * static_cast<long double>(YB_YA) -
                                       (zb - za) * static_cast<long double>(YC_YA)) *
                                      InvDenom);
        for (;;) {
            if (Fill_ReadFlag & 1) {
                Fill_ReadFlag &= ~1;
                if (!ReadLeftEdge()) break;
            }
            if (Fill_ReadFlag & 2) {
                Fill_ReadFlag &= ~2;
                if (!ReadRightEdge()) break;
            }
            const s32 l = Fill_LeftPoint->Y, r = Fill_RightPoint->Y;
            s32 n;
            if (l < r) {
                Fill_ReadFlag = 1;
                n = l - Fill_CurY;
            } else if (l > r) {
                Fill_ReadFlag = 2;
                n = r - Fill_CurY;
            } else {
                Fill_ReadFlag = 3;
                n = l - Fill_CurY;
            }
            if (n == 0) continue;
            Fill_Filler(n, Fill_CurXMin, Fill_CurXMax);
        }
    }
    RoundType = 0;
    std::fesetround(saved);
}

// A solid triangle as the dispatch drew it then: the filler and colour
// chosen, the polygon's box tested against the clip rectangle, the triangle
// drawn. Triangles that need clipping are left out (none are timed).
inline void DrawSolid(Struc_Point* p, u16 colour, FillerFn filler) {
    Fill_Type = FILL_SOLID;
    Fill_Filler = filler;
    Fill_ClipFlag = 0x01;
    Fill_Color = uintptr_t(colour & 0xFF) * 0x101;
    int minX = p[0].X, maxX = minX, minY = p[0].Y, maxY = minY;
    for (int i = 1; i < 3; i++) {
        minX = std::min<int>(minX, p[i].X), maxX = std::max<int>(maxX, p[i].X);
        minY = std::min<int>(minY, p[i].Y), maxY = std::max<int>(maxY, p[i].Y);
    }
    if (minY >= maxY) return;
    if (minX < ClipXMin || maxX > ClipXMax + 1 || minY < ClipYMin || maxY > ClipYMax) return;
    DrawFlatTriangle(p);
}

}  // namespace setup_reference

#pragma GCC pop_options
