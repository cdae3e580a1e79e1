// Triangle set-up and edge walk. The gradients are formed in 80-bit extended
// precision with the rounding mode set to round toward zero for the whole
// triangle (the fillers that divide inside the triangle rely on it too; the
// polygon holds the mode for all its triangles), and converted to integers by
// truncation.
#pragma GCC optimize("rounding-math")

#include <bit>
#include <initializer_list>

#include "render/poly_fill.h"

// Turns one triangle into calls of the span filler. Draw_Triangle finds the top vertex, forms the
// determinant, and picks from tables indexed by Fill_Type the steps that set the per-pixel
// gradients and the left edge's start values and slopes. From the top, the left edge follows the
// points forwards and the right edge backwards; each stretch down to the nearer edge end goes to
// Fill_Filler or, when banding keeps the triangle, to PolyBand_Rows. Results pass through the
// Fill_ globals, so InvDenom and s_edgeInv must be set before the steps that read them.
FillerFn Fill_Filler = Filler_Flat;

Struc_Point *Fill_FirstPoint, *Fill_LastPoint, *Fill_LeftPoint, *Fill_RightPoint;
u8 Fill_ReadFlag;
s32 Fill_CurY;
u8* Fill_CurOffLine;
s32 Fill_Patch;
u32 Fill_CurXMin, Fill_CurXMax;
s32 Fill_LeftSlope, Fill_RightSlope;
s32 Fill_CurZBufMin, Fill_ZBuf_LeftSlope, Fill_ZBuf_XSlope;
s32 Fill_CurGouraudMin, Fill_Gouraud_LeftSlope, Fill_Gouraud_XSlope;
s32 Fill_CurMapUMin, Fill_CurMapVMin, Fill_MapU_LeftSlope, Fill_MapV_LeftSlope, Fill_MapU_XSlope, Fill_MapV_XSlope;
s32 Fill_CurWMin, Fill_W_LeftSlope, Fill_W_XSlope;
double YB_YA, YC_YA;
long double InvDenom;
int RoundType;

namespace {

using XSlopeFn = void (*)(int type, Struc_Point* A, Struc_Point* B, Struc_Point* C);
using LeftSlopeFn = void (*)(int type, s32 dX65536, s32 dY, Struc_Point* P, Struc_Point* N);

// 2^-16 plus six units in the last place: the scale of the perspective gradients.
const float kPerspScale = std::bit_cast<float>(0x37800006u);

// 1 / n for the row counts of edges, made once under the triangle's rounding
// mode: exactly what the division would give, without one per edge.
constexpr s32 kRecipRows = 1024;
// Entry 0 is never filled; both readers test n > 0 before using the table.
long double s_recip[kRecipRows];
bool s_recipReady = false;

inline long double RecipRows(s32 n) { return n > 0 && n < kRecipRows ? s_recip[n] : 1.0L / n; }

// 1 / dY of the edge being read: an entry of s_recip, or s_edgeTall for an
// edge of more rows. Pointing at the entry spares storing an extended-precision
// value that the slopes would load back at once.
long double s_edgeTall;
const long double* s_edgeInv = &s_edgeTall;

// Must run before a left-edge step, since EdgeStep and LeftX read 1 / dY through s_edgeInv.
inline void SetEdgeRows(s32 n) {
    if (n > 0 && n < kRecipRows) {
        s_edgeInv = &s_recip[n];
    } else {
        s_edgeTall = 1.0L / n;
        s_edgeInv = &s_edgeTall;
    }
}

// Runs from Draw_Triangle once the rounding mode is set, not at start-up, so the entries are
// truncated like a division made there.
void MakeRecipRows() {
    for (s32 n = 1; n < kRecipRows; n++) s_recip[n] = 1.0L / n;
    s_recipReady = true;
}

// Numerator of the change of q per pixel along x, with A the top vertex. Putting x itself in for q
// gives the determinant of Draw_Triangle, so the quotient is then 1.
inline long double Plane(long double qa, long double qb, long double qc) {
    return (qc - qa) * static_cast<long double>(YB_YA) - (qb - qa) * static_cast<long double>(YC_YA);
}

// Rows from the top vertex to the other two, as integers.
s32 s_yb, s_yc;

// Grad of 16-bit attributes: the plane's products and difference are exact in
// extended precision, so working them out in integers gives the same value
// with fewer steps through the x87.
inline s32 Grad16(s32 qa, s32 qb, s32 qc) {
    // With A (0, 0), B (0, 8) and C (8, 8) the determinant is 64 and InvDenom 4. Lights 0, 0 and
    // 40 give 40 * 8 = 320, and times 4 that is 1280: 5 per pixel with 8 more fraction bits. A
    // 16-bit difference times the rows can pass 32 bits, hence s64.
    const s64 plane = s64(qc - qa) * s_yb - s64(qb - qa) * s_yc;
    return TruncInZeroMode(static_cast<long double>(plane) * InvDenom);
}

// U * W and V * W run linearly across the screen where U and V do not, so the perspective forms
// interpolate these products.
inline long double UW(const Struc_Point* p) { return static_cast<long double>(p->MapU) * p->W; }
inline long double VW(const Struc_Point* p) { return static_cast<long double>(p->MapV) * p->W; }

// Changes the points themselves, so the left-edge steps and any later triangle sharing a point see
// the clamped light. A light of 0x80 becomes 0x100, one of 0xF00 becomes 0xDFF.
void ClampDitherLights(Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    for (Struc_Point* p : {A, B, C}) {
        if (p->Light > 0xDFF) p->Light = 0xDFF;
        if (p->Light <= 0xFF) p->Light = 0x100;
    }
}

// --- gradient steps ---------------------------------------------------------

void Triangle_ReadNextEdgeFPU(int, Struc_Point*, Struc_Point*, Struc_Point*) {}

void GouraudGrad(Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    Fill_Gouraud_XSlope = Grad16(A->Light, B->Light, C->Light);
}

void TextureGrad(Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    Fill_MapU_XSlope = Grad16(A->MapU, B->MapU, C->MapU);
    Fill_MapV_XSlope = Grad16(A->MapV, B->MapV, C->MapV);
}

void TextureZGrad(Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    // InvDenom holds a factor of 256 and kPerspScale about 1 / 65536, which leaves the slope of U
    // * W / 256, the unit TextureZLeft starts from. W gets another 256 and so stays unscaled.
    Fill_MapU_XSlope = TruncInZeroMode(Plane(UW(A), UW(B), UW(C)) * InvDenom * kPerspScale);
    Fill_MapV_XSlope = TruncInZeroMode(Plane(VW(A), VW(B), VW(C)) * InvDenom * kPerspScale);
    Fill_W_XSlope = TruncInZeroMode(Plane(A->W, B->W, C->W) * InvDenom * kPerspScale * 256.0L);
}

void Calc_GouraudXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) { GouraudGrad(A, B, C); }

void Calc_DitherXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    ClampDitherLights(A, B, C);
    GouraudGrad(A, B, C);
}

void Calc_TextureXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) { TextureGrad(A, B, C); }

void Calc_TextureGouraudXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    TextureGrad(A, B, C);
    GouraudGrad(A, B, C);
}

void Calc_TextureDitherXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    ClampDitherLights(A, B, C);
    TextureGrad(A, B, C);
    GouraudGrad(A, B, C);
}

void Calc_TextureZXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) { TextureZGrad(A, B, C); }

void Calc_TextureZGouraudXSlopeFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    TextureZGrad(A, B, C);
    Fill_Gouraud_XSlope = TruncInZeroMode(Plane(A->Light, B->Light, C->Light) * InvDenom * kPerspScale * 65536.0L);
}

extern const XSlopeFn Jmp_XSlopeFPU[FILL_TYPE_COUNT];

void Calc_XSlopeZBufferFPU(int type, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    Fill_ZBuf_XSlope = Grad16(A->ZBuf, B->ZBuf, C->ZBuf);
    Jmp_XSlopeFPU[type](type, A, B, C);
}

// Entry 0 sets no gradient, so these types get the depth slope and nothing else.
void Calc_XSlopeZBufferFlagFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    Fill_ZBuf_XSlope = Grad16(A->ZBuf, B->ZBuf, C->ZBuf);
    Jmp_XSlopeFPU[0](0, A, B, C);
}

// Landscape material: every gradient, depth carried perspective-correctly.
void Calc_TextureZXSlopeZBufFPU(int, Struc_Point* A, Struc_Point* B, Struc_Point* C) {
    TextureZGrad(A, B, C);
    auto zw = [](const Struc_Point* p) { return static_cast<long double>(p->ZBuf) * p->W; };
    Fill_ZBuf_XSlope = TruncInZeroMode(Plane(zw(A), zw(B), zw(C)) * InvDenom * kPerspScale);
}

// Indexed by Fill_Type like the three other step tables, so a type must stand at the same place in
// all four. Types 0 to 23 add depth to their plain step, 24 has its own form, and 25 to 27 take
// the depth gradient alone.
const XSlopeFn Jmp_XSlopeZBufFPU[FILL_TYPE_COUNT] = {
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_XSlopeZBufferFPU,      Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,     Calc_XSlopeZBufferFPU,
    Calc_TextureZXSlopeZBufFPU, Calc_XSlopeZBufferFlagFPU, Calc_XSlopeZBufferFlagFPU, Calc_XSlopeZBufferFlagFPU,
};

const XSlopeFn Jmp_XSlopeFPU[FILL_TYPE_COUNT] = {
    Triangle_ReadNextEdgeFPU, Triangle_ReadNextEdgeFPU, Triangle_ReadNextEdgeFPU,      Triangle_ReadNextEdgeFPU,
    Calc_GouraudXSlopeFPU,    Calc_DitherXSlopeFPU,     Calc_GouraudXSlopeFPU,         Calc_DitherXSlopeFPU,
    Calc_TextureXSlopeFPU,    Calc_TextureXSlopeFPU,    Calc_TextureGouraudXSlopeFPU,  Calc_TextureDitherXSlopeFPU,
    Calc_TextureXSlopeFPU,    Calc_TextureXSlopeFPU,    Calc_TextureGouraudXSlopeFPU,  Calc_TextureDitherXSlopeFPU,
    Calc_TextureZXSlopeFPU,   Calc_TextureZXSlopeFPU,   Calc_TextureZGouraudXSlopeFPU, Calc_TextureZGouraudXSlopeFPU,
    Calc_TextureZXSlopeFPU,   Calc_TextureZXSlopeFPU,   Calc_TextureZGouraudXSlopeFPU, Calc_TextureZGouraudXSlopeFPU,
    Calc_TextureZXSlopeFPU,   Triangle_ReadNextEdgeFPU, Triangle_ReadNextEdgeFPU,      Triangle_ReadNextEdgeFPU,
};

// --- left-edge steps ----------------------------------------------------------

inline s32 EdgeStep(long double delta) { return TruncInZeroMode(delta * *s_edgeInv); }

// The added 1 makes up for truncation on rightward edges: 10 pixels over 3 rows is 655360 / 3 =
// 218453.3, stored as 218454, so three steps reach 655362 rather than 655359 and do not fall short
// of the vertex.
void LeftX(s32 dX65536) { Fill_LeftSlope = TruncInZeroMode(static_cast<long double>(dX65536) * *s_edgeInv + 1.0L); }

void GouraudLeft(const Struc_Point* P, const Struc_Point* N, u32 base) {
    // Light gets 8 more fraction bits and a half is added: 0x500 starts at 0x58000 when base is 0.
    // base is Fill_Color from Calc_GouraudLeftSlopeFPU and 0 from the other callers.
    Fill_CurGouraudMin = static_cast<s32>((u32(P->Light) << 8) + 0x8000u + base);
    Fill_Gouraud_LeftSlope = EdgeStep((s32(N->Light) - s32(P->Light)) * 256);
}

void TextureZLeft(const Struc_Point* P, const Struc_Point* N) {
    Fill_CurWMin = P->W;
    Fill_CurMapUMin = TruncInZeroMode(UW(P) / 256.0L);
    Fill_CurMapVMin = TruncInZeroMode(VW(P) / 256.0L);
    Fill_MapU_LeftSlope = TruncInZeroMode((UW(N) - UW(P)) * *s_edgeInv / 256.0L);
    Fill_MapV_LeftSlope = TruncInZeroMode((VW(N) - VW(P)) * *s_edgeInv / 256.0L);
    Fill_W_LeftSlope = EdgeStep(static_cast<long double>(N->W) - P->W);
}

void Read_Next_RightFPU(int, s32 dX65536, s32, Struc_Point*, Struc_Point*) { LeftX(dX65536); }

void Calc_GouraudLeftSlopeFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    GouraudLeft(P, N, static_cast<u32>(Fill_Color));
    LeftX(dX65536);
}

void Calc_GouraudTableLeftSlopeFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    GouraudLeft(P, N, 0);
    LeftX(dX65536);
}

void Calc_TextureLeftSlopeFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    // The factor 256 matches the one in InvDenom, so left slopes and x slopes share a unit. Unlike
    // light, U and V start without an added half.
    Fill_CurMapUMin = s32(P->MapU) << 8;
    Fill_CurMapVMin = s32(P->MapV) << 8;
    Fill_MapU_LeftSlope = EdgeStep((s32(N->MapU) - s32(P->MapU)) * 256);
    Fill_MapV_LeftSlope = EdgeStep((s32(N->MapV) - s32(P->MapV)) * 256);
    LeftX(dX65536);
}

void Calc_TextureGouraudLeftSlopeFPU(int type, s32 dX65536, s32 dY, Struc_Point* P, Struc_Point* N) {
    GouraudLeft(P, N, 0);
    Calc_TextureLeftSlopeFPU(type, dX65536, dY, P, N);
}

void Calc_TextureZLeftSlopeFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    TextureZLeft(P, N);
    LeftX(dX65536);
}

void Calc_TextureZGouraudLeftSlopeFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    GouraudLeft(P, N, 0);
    TextureZLeft(P, N);
    LeftX(dX65536);
}

extern const LeftSlopeFn Jmp_LeftSlopeFPU[FILL_TYPE_COUNT];

void ZBufLeft(const Struc_Point* P, const Struc_Point* N) {
    Fill_CurZBufMin = s32(P->ZBuf) << 8;
    Fill_ZBuf_LeftSlope = EdgeStep((s32(N->ZBuf) - s32(P->ZBuf)) * 256);
}

void Calc_LeftSlopeZBufferFPU(int type, s32 dX65536, s32 dY, Struc_Point* P, Struc_Point* N) {
    ZBufLeft(P, N);
    Jmp_LeftSlopeFPU[type](type, dX65536, dY, P, N);
}

void Calc_LeftSlopeZBufferFlagFPU(int, s32 dX65536, s32 dY, Struc_Point* P, Struc_Point* N) {
    ZBufLeft(P, N);
    Jmp_LeftSlopeFPU[0](0, dX65536, dY, P, N);
}

void Calc_TextureZLeftSlopeZBufFPU(int, s32 dX65536, s32, Struc_Point* P, Struc_Point* N) {
    // Depth is carried as ZBuf * W / 256, the same form as U and V, to match the x slope of
    // Calc_TextureZXSlopeZBufFPU.
    const long double zp = static_cast<long double>(P->ZBuf) * P->W / 256.0L;
    const long double zn = static_cast<long double>(N->ZBuf) * N->W / 256.0L;
    Fill_CurZBufMin = TruncInZeroMode(zp);
    Fill_ZBuf_LeftSlope = EdgeStep(zn - zp);
    TextureZLeft(P, N);
    LeftX(dX65536);
}

const LeftSlopeFn Jmp_LeftSlopeZBufFPU[FILL_TYPE_COUNT] = {
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_LeftSlopeZBufferFPU,      Calc_LeftSlopeZBufferFPU,     Calc_LeftSlopeZBufferFPU,
    Calc_TextureZLeftSlopeZBufFPU, Calc_LeftSlopeZBufferFlagFPU, Calc_LeftSlopeZBufferFlagFPU,
    Calc_LeftSlopeZBufferFlagFPU,
};

const LeftSlopeFn Jmp_LeftSlopeFPU[FILL_TYPE_COUNT] = {
    Read_Next_RightFPU,
    Read_Next_RightFPU,
    Read_Next_RightFPU,
    Read_Next_RightFPU,
    Calc_GouraudLeftSlopeFPU,
    Calc_GouraudLeftSlopeFPU,
    Calc_GouraudTableLeftSlopeFPU,
    Calc_GouraudTableLeftSlopeFPU,
    Calc_TextureLeftSlopeFPU,
    Calc_TextureLeftSlopeFPU,
    Calc_TextureGouraudLeftSlopeFPU,
    Calc_TextureGouraudLeftSlopeFPU,
    Calc_TextureLeftSlopeFPU,
    Calc_TextureLeftSlopeFPU,
    Calc_TextureGouraudLeftSlopeFPU,
    Calc_TextureGouraudLeftSlopeFPU,
    Calc_TextureZLeftSlopeFPU,
    Calc_TextureZLeftSlopeFPU,
    Calc_TextureZGouraudLeftSlopeFPU,
    Calc_TextureZGouraudLeftSlopeFPU,
    Calc_TextureZLeftSlopeFPU,
    Calc_TextureZLeftSlopeFPU,
    Calc_TextureZGouraudLeftSlopeFPU,
    Calc_TextureZGouraudLeftSlopeFPU,
    Calc_TextureZLeftSlopeFPU,
    Read_Next_RightFPU,
    Read_Next_RightFPU,
    Read_Next_RightFPU,
};

// Whether the polygon being drawn carries depth (its clip mask interpolates
// it): the depth fillers, the flag filler and the smooth-fog filler. The
// others never read the depth values, so their set-up leaves them out.
inline bool CarriesDepth() { return (Fill_ClipFlag & 0x10) != 0; }

// The three points form a ring between Fill_FirstPoint and Fill_LastPoint, which must both be set
// before an edge is read.
inline Struc_Point* NextPoint(Struc_Point* p) { return p == Fill_LastPoint ? Fill_FirstPoint : p + 1; }
inline Struc_Point* PrevPoint(Struc_Point* p) { return p == Fill_FirstPoint ? Fill_LastPoint : p - 1; }

// Reads the next left edge; false when the triangle is finished.
bool Triangle_ReadNextEdge() {
    Struc_Point* P = Fill_LeftPoint;
    Struc_Point* N = NextPoint(P);
    // Skips horizontal edges, which have no rows to divide by. The loop ends because Draw_Triangle
    // has turned away triangles with all three Y equal.
    while (N->Y == P->Y) {
        P = N;
        N = NextPoint(N);
    }
    if (N->Y < P->Y) return false;
    Fill_LeftPoint = N;
    // x restarts from the vertex plus half a pixel, dropping the error added up along the edge
    // before. A vertex at x 5 starts at 0x58000.
    Fill_CurXMin = (u32(s32(P->X)) << 16) + 0x8000u;
    const s32 dX65536 = static_cast<s32>(u32(s32(N->X) - s32(P->X)) << 16);
    const s32 dY = N->Y - P->Y;
    SetEdgeRows(dY);
    (CarriesDepth() ? Jmp_LeftSlopeZBufFPU : Jmp_LeftSlopeFPU)[Fill_Type](Fill_Type, dX65536, dY, P, N);
    return true;
}

bool Read_Next_Right() {
    Struc_Point* P = Fill_RightPoint;
    Struc_Point* N = PrevPoint(P);
    while (N->Y == P->Y) {
        P = N;
        N = PrevPoint(N);
    }
    if (N->Y < P->Y) return false;
    Fill_RightPoint = N;
    Fill_CurXMax = (u32(s32(P->X)) << 16) + 0x8000u;
    // Takes its own reciprocal and leaves s_edgeInv to the left edge. No attributes are set up
    // here, since a row's values start at the left edge and follow the x slopes.
    const long double s = RecipRows(N->Y - P->Y);
    const s32 dX65536 = static_cast<s32>(u32(s32(N->X) - s32(P->X)) << 16);
    Fill_RightSlope = TruncInZeroMode(static_cast<long double>(dX65536) * s + 1.0L);
    return true;
}

bool ClampsLights(int type) {
    return Jmp_XSlopeFPU[type] == Calc_DitherXSlopeFPU || Jmp_XSlopeFPU[type] == Calc_TextureDitherXSlopeFPU;
}

}  // namespace

void Draw_Triangle(Struc_Point* p) {
    if (Fill_Type < 0 || Fill_Type >= FILL_TYPE_COUNT) return;
    Fill_Patch = 1;
    Fill_FirstPoint = p;
    Struc_Point* top = p;
    // With <= the later of two level top points wins; either choice works, as the edge readers
    // step over the level edge.
    if (p[1].Y <= top->Y) top = p + 1;
    if (p[2].Y <= top->Y) top = p + 2;
    // Needed before any edge is read: the loops that skip level edges would never end on such a
    // triangle.
    if (p[0].Y == p[1].Y && p[1].Y == p[2].Y) return;
    const bool keep = g_polyBanding && PolyBand_Keep();

    Fill_LeftPoint = Fill_RightPoint = top;
    Fill_LastPoint = p + 2;
    Fill_CurY = top->Y;
    // No clipping happens here, so the points must already lie on rows the table covers.
    Fill_CurOffLine = Log + PTR_TabOffLine[top->Y];
    Fill_ReadFlag = 3;
    // Has to come before the reciprocals, InvDenom and the gradients, all of which count on
    // truncation.
    RoundTowardZero rounding;
    if (!s_recipReady) MakeRecipRows();

    Struc_Point* A = top;
    Struc_Point* B = NextPoint(A);
    Struc_Point* C = NextPoint(B);
    s_yb = B->Y - A->Y;
    s_yc = C->Y - A->Y;
    YB_YA = s_yb;
    YC_YA = s_yc;
    // Exact in integers as it is in extended precision.
    const s64 det = s64(C->X - A->X) * s_yb - s64(B->X - A->X) * s_yc;
    // The points lie on one line: there is no area to fill and nothing to divide by.
    if (det == 0) return;
    InvDenom = 256.0L / static_cast<long double>(det);
    const XSlopeFn gradients = (CarriesDepth() ? Jmp_XSlopeZBufFPU : Jmp_XSlopeFPU)[Fill_Type];
    // The gradients wait on the division; the first edges, which do not need
    // them, are read meanwhile. The dithered forms clamp the points' lights
    // first, which their edges read.
    if (ClampsLights(Fill_Type)) {
        gradients(Fill_Type, A, B, C);
    } else {
        // The edges are read here, so the walk must not read them again; in the clamped case the
        // flag stays 3 and the walk reads both.
        Fill_ReadFlag = 0;
        const bool edges = Triangle_ReadNextEdge() && Read_Next_Right();
        gradients(Fill_Type, A, B, C);
        if (!edges) return;
    }

    // Edge walk: read the edges that ended, then fill down to the nearer end.
    for (;;) {
        if (Fill_ReadFlag & 1) {
            Fill_ReadFlag &= ~1;
            if (!Triangle_ReadNextEdge()) return;
        }
        if (Fill_ReadFlag & 2) {
            Fill_ReadFlag &= ~2;
            if (!Read_Next_Right()) return;
        }
        // Test_Scan
        const s32 l = Fill_LeftPoint->Y, r = Fill_RightPoint->Y;
        // Fill_CurY is the next row to draw. With vertices at Y 10, 14 and 20 the first call has n
        // = 4 and draws rows 10 to 14, Fill_CurY becomes 15, and the second has n = 5 for rows 15
        // to 20.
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
        // n is 0 when the bottom vertex is one row below the middle one; fillers want n >= 1, so
        // no call is made and the next edge read ends the walk.
        if (n == 0) continue;
        // Both branches leave the same walk state, so the loop goes on alike whether rows are
        // drawn now or kept.
        if (keep) PolyBand_Rows(n);
        else Fill_Filler(n, Fill_CurXMin, Fill_CurXMax);
    }
}
