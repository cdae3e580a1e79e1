/*
 * Builds the trigonometry tables, rotates points and projects them to the screen, in float and in
 * 2.14 integer form. Single-point results come back through globals: rotations write X0, Y0 and
 * Z0, projections write Xp and Yp, so they must be read before the next call. SetProjection and
 * SetIsoProjection switch the point and list projectors together with TypeProj. In perspective a
 * point is rotated first and then measured against a camera position in the same rotated space.
 * While a capture is active, the recording projectors also emit an event.
 */
#include "render/math3d.h"

#include <climits>
#include <cmath>
#include <numbers>

#include "render/projcapture.h"

// 4096 entries make a full turn. The 1024 extra ones repeat the first quarter, so a cosine can be
// read at sine index + 1024 without a second mask.
float SinTabU32[5120];
s16 SinTab[5120];
// Tangents from 0 to 45 degrees in 2.30 fixed point; entry 512 is 1.0, stored as 1073741824.
u32 TanTab[513];

int X0, Y0, Z0;
int Xp, Yp;

TYPE_MAT MatriceWorld;
TYPE_MAT MatriceWorldI;
TYPE_MAT MatrixLib2;

int CameraX, CameraY, CameraZ;
int CameraXI, CameraYI, CameraZI;
int CameraXr, CameraYr, CameraZr;
int CameraXrI, CameraYrI, CameraZrI;
// The largest rotated z that Project3DUnrecorded accepts. SetProjection does not update it, so it
// must be kept in step with CameraZr and the near distance.
int CameraZrClip;
int XCentre, YCentre;
int NearClip = 1;
int LFactorX, LFactorY;
float FRatioX, FRatioY;
int TypeProj = 0;
// The scene kind the game sets on each scene change; the projection follows it.
int CubeMode = 0;

// Both pointers change together. ProjectFloatUnrecorded compares the first with
// LongProjectPointIso to choose its formula, so any other function stored here would count as
// perspective.
ProjectPointFn LongProjectPoint = LongProjectPoint3D;
ProjectListFn ProjectList = ProjectList3DF;

// ---------------------------------------------------------------------------
// Tables

namespace {

// sin over the first quadrant, k = 0..1024, with the exact end values.
long double QuarterSin(int k) {
    if (k == 0) return 0.0L;
    if (k == 1024) return 1.0L;
    return std::sin(std::numbers::pi_v<long double> * k / 2048.0L);
}

long double TurnSin(int i) {
    // Folds the index onto the first quadrant. 1536 gives q = 1, k = 512 and reads the curve back
    // from its peak; 3072 gives q = 3, k = 0 and so -1.
    int a = i & 4095;
    int q = a >> 10, k = a & 1023;
    switch (q) {
        case 0:
            return QuarterSin(k);
        case 1:
            return QuarterSin(1024 - k);
        case 2:
            return -QuarterSin(k);
        default:
            return -QuarterSin(1024 - k);
    }
}

bool BuildTables() {
    for (int i = 0; i < 5120; i++) {
        long double s = TurnSin(i);
        SinTabU32[i] = static_cast<float>(s);
        // 2.14 fixed point: 1.0 is stored as 16384, which still fits an s16.
        SinTab[i] = static_cast<s16>(std::lround(static_cast<double>(s * 16384.0L)));
    }
    for (int k = 0; k <= 512; k++) {
        long double t = (k == 512) ? 1.0L : std::tan(std::numbers::pi_v<long double> * k / 2048.0L);
        TanTab[k] = static_cast<u32>(std::llround(static_cast<double>(t * 1073741824.0L)));
    }
    return true;
}

// The tables are filled as a side effect of this initialiser. Static initialisers in other source
// files have no guaranteed order against it and must not use the tables.
[[maybe_unused]] const bool s_tablesBuilt = BuildTables();

// The mask wraps angles of any size, negative ones too: -1024 becomes 3072.
inline float SinF(int a) { return SinTabU32[a & 4095]; }
inline float CosF(int a) { return SinTabU32[(a & 4095) + 1024]; }
inline s32 SinI(int a) { return SinTab[a & 4095]; }
inline s32 CosI(int a) { return SinTab[(a & 4095) + 1024]; }

// A product of two 2.14 values is at most 2^28 in size, so even the sum of two products plus 8192
// stays within s32.
inline s32 Round14(s32 p) { return (p + 8192) >> 14; }

// Integer rotation rounding: half up at 2.14.
inline int RoundRow14(s64 t) { return static_cast<int>((t >> 14) + ((t >> 13) & 1)); }

// (x*m0 + y*m1) + z*m2 in extended precision.
inline long double Dot3(int x, int y, int z, float m0, float m1, float m2) {
    // The order of the additions is part of the result: regrouping can change the last bits and
    // tip a later rounding the other way.
    long double s = static_cast<long double>(x) * m0 + static_cast<long double>(y) * m1;
    return s + static_cast<long double>(z) * m2;
}

// n / d rounded to nearest, ties to the even quotient (d != 0).
s64 DivRoundEven(s64 n, s64 d) {
    s64 q = n / d, r = n % d;
    u64 twice = static_cast<u64>(r < 0 ? -r : r) * 2;
    u64 ad = static_cast<u64>(d < 0 ? -d : d);
    // The direction comes from the signs of n and d because q may be 0: -3 / 4 has q = 0 and must
    // become -1. On a tie only an odd q moves: 5 / 2 gives 2, 7 / 2 gives 4.
    if (twice > ad || (twice == ad && (q & 1))) q += ((n < 0) != (d < 0)) ? -1 : 1;
    return q;
}

// Only ever enlarges the screen box, so its limits must be reset before a new group of points is
// measured.
inline void Widen(int x, int y) {
    if (x < ScreenXMin) ScreenXMin = x;
    if (x > ScreenXMax) ScreenXMax = x;
    if (y < ScreenYMin) ScreenYMin = y;
    if (y > ScreenYMax) ScreenYMax = y;
}

}  // namespace

s32 RoundEvenToS32(long double v) {
    // Written as a negated range test so that NaN fails it too and returns INT32_MIN. The
    // half-unit margins admit values that still round into range, such as 2147483647.4.
    if (!(v > -2147483648.5L && v < 2147483647.5L)) return INT32_MIN;
    long double f = std::floor(v);
    long double diff = v - f;
    s64 r = static_cast<s64>(f);
    // floor leaves diff between 0 and 1 for negative values as well: 2.5 gives 2, 3.5 gives 4, and
    // -2.5 has floor -3, which is odd, so it gives -2.
    if (diff > 0.5L || (diff == 0.5L && (r & 1))) r++;
    return static_cast<s32>(r);
}

// ---------------------------------------------------------------------------
// Matrices

void InitMatrixStdF(TYPE_MAT* mat, int alpha, int beta, int gamma) {
    // The matrix is stored row by row and turns a point by beta about Y, then gamma about Z, then
    // alpha about X. Three zero angles give the identity.
    const float sa = SinF(alpha), ca = CosF(alpha);
    const float sb = SinF(beta), cb = CosF(beta);
    const float sg = SinF(gamma), cg = CosF(gamma);
    float* m = mat->F;
    m[0] = cb * cg;
    m[1] = -sg;
    m[2] = sb * cg;
    // The products are stored in a float one at a time, so each is rounded to single precision;
    // merging them into one expression could change the low bits.
    float t = ca * sg;
    t = t * cb;
    m[3] = t + sa * sb;
    m[4] = ca * cg;
    t = sg * sb;
    t = t * ca;
    m[5] = t - sa * cb;
    const float sasg = sa * sg;
    t = sasg * cb;
    m[6] = t - ca * sb;
    m[7] = sa * cg;
    t = sasg * sb;
    m[8] = t + ca * cb;
    // The translation is cleared here, so InitMatrixTransF has to be called afterwards.
    m[9] = m[10] = m[11] = 0.0f;
}

void InitMatrixStdI(int alpha, int beta, int gamma) {
    // Integer counterpart of InitMatrixStdF, with 16384 as 1.0. It fills only MatriceWorldI;
    // MatriceWorld is not updated with it, so code using both camera paths must set both.
    const s32 sa = SinI(alpha), ca = CosI(alpha);
    const s32 sb = SinI(beta), cb = CosI(beta);
    const s32 sg = SinI(gamma), cg = CosI(gamma);
    // These two shared products are rounded back to 2.14 before they are used again, which keeps
    // the later products within 32 bits.
    const s32 t1 = Round14(ca * sg), t2 = Round14(sa * sg);
    s32* m = MatriceWorldI.I;
    m[0] = Round14(cb * cg);
    m[1] = -sg;
    m[2] = Round14(sb * cg);
    m[3] = (sa * sb + cb * t1 + 8192) >> 14;
    m[4] = Round14(ca * cg);
    m[5] = (t1 * sb - sa * cb + 8192) >> 14;
    m[6] = (cb * t2 - ca * sb + 8192) >> 14;
    m[7] = Round14(sa * cg);
    m[8] = (sb * t2 + ca * cb + 8192) >> 14;
    m[9] = m[10] = m[11] = 0;
}

void InitMatrixTransF(TYPE_MAT* mat, int tx, int ty, int tz) {
    mat->F[9] = static_cast<float>(tx);
    mat->F[10] = static_cast<float>(ty);
    mat->F[11] = static_cast<float>(tz);
}

void MulMatrixF(TYPE_MAT* dst, const TYPE_MAT* a, const TYPE_MAT* b) {
    // The product is collected in a local array, so dst may be the same matrix as a or b. The
    // translation of both inputs is ignored and that of dst ends up zero.
    float r[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            float s = a->F[i * 3] * b->F[j];
            s = s + a->F[i * 3 + 1] * b->F[3 + j];
            r[i * 3 + j] = s + a->F[i * 3 + 2] * b->F[6 + j];
        }
    for (int k = 0; k < 9; k++) dst->F[k] = r[k];
    dst->F[9] = dst->F[10] = dst->F[11] = 0.0f;
}

void RotateMatrixU(TYPE_MAT* dst, const TYPE_MAT* src, int alpha, int beta, int gamma) {
    // MatrixLib2 is overwritten before src is read, so src must not be MatrixLib2. The new
    // rotation stands on the right and therefore acts on a point before src does.
    InitMatrixStdF(&MatrixLib2, alpha, beta, gamma);
    MulMatrixF(dst, src, &MatrixLib2);
}

void CopyMatrixF(TYPE_MAT* dst, const TYPE_MAT* src) { *dst = *src; }

// ---------------------------------------------------------------------------
// Points

void LongRotatePointF(const TYPE_MAT* mat, int x, int y, int z) {
    // Uses only the nine rotation terms; a translation stored in the matrix has no effect here.
    const float* m = mat->F;
    X0 = RoundEvenToS32(Dot3(x, y, z, m[0], m[1], m[2]));
    Y0 = RoundEvenToS32(Dot3(x, y, z, m[3], m[4], m[5]));
    Z0 = RoundEvenToS32(Dot3(x, y, z, m[6], m[7], m[8]));
}

void LongInverseRotatePointF(const TYPE_MAT* mat, int x, int y, int z) {
    // Reads the matrix by columns, that is, transposed. This undoes LongRotatePointF, up to
    // rounding, only while the matrix is a pure rotation.
    const float* m = mat->F;
    X0 = RoundEvenToS32(Dot3(x, y, z, m[0], m[3], m[6]));
    Y0 = RoundEvenToS32(Dot3(x, y, z, m[1], m[4], m[7]));
    Z0 = RoundEvenToS32(Dot3(x, y, z, m[2], m[5], m[8]));
}

void RotTransListF(const TYPE_MAT* mat, TYPE_VT16* dst, const TYPE_VT16* src, int n) {
    const float* m = mat->F;
    for (int i = 0; i < n; i++) {
        const int x = src[i].X, y = src[i].Y, z = src[i].Z;
        // The translation is added before rounding, so each coordinate is rounded just once.
        const s32 rx = RoundEvenToS32(Dot3(x, y, z, m[0], m[1], m[2]) + m[9]);
        const s32 ry = RoundEvenToS32(Dot3(x, y, z, m[3], m[4], m[5]) + m[10]);
        const s32 rz = RoundEvenToS32(Dot3(x, y, z, m[6], m[7], m[8]) + m[11]);
        // The casts keep the low 16 bits, so results must lie within the s16 range. All inputs
        // were read beforehand, which allows dst to equal src. Grp is not written.
        dst[i].X = static_cast<s16>(rx);
        dst[i].Y = static_cast<s16>(ry);
        dst[i].Z = static_cast<s16>(rz);
    }
}

void WorldRotateFloat(int x, int y, int z) { LongRotatePointF(&MatriceWorld, x, y, z); }

void WorldRotateInteger(int x, int y, int z) {
    const s32* m = MatriceWorldI.I;
    // Widened first because an int coordinate times a 2.14 factor can exceed 32 bits.
    const s64 xx = x, yy = y, zz = z;
    X0 = RoundRow14(xx * m[0] + yy * m[1] + zz * m[2]);
    Y0 = RoundRow14(xx * m[3] + yy * m[4] + zz * m[5]);
    Z0 = RoundRow14(xx * m[6] + yy * m[7] + zz * m[8]);
}

void LongRotate(int x, int z, int angle) {
    // A full turn copies the input exactly. Y0 is never written. An angle of 1024 turns x = 100, z
    // = 0 into X0 = 0, Z0 = -100.
    if ((angle & 4095) == 0) {
        X0 = x;
        Z0 = z;
        return;
    }
    const float s = SinF(angle), c = CosF(angle);
    X0 = RoundEvenToS32(static_cast<long double>(x) * c + static_cast<long double>(z) * s);
    Z0 = RoundEvenToS32(static_cast<long double>(z) * c - static_cast<long double>(x) * s);
}

// ---------------------------------------------------------------------------
// Projections

void SetProjection(int xc, int yc, int clip, int factorX, int factorY) {
    XCentre = xc;
    YCentre = yc;
    NearClip = clip;
    LFactorX = factorX;
    LFactorY = factorY;
    FRatioX = static_cast<float>(factorX);
    // Stored as a ratio to FRatioX so that both axes can share one division by the depth. The
    // minus sign makes a larger world y land higher on the screen.
    FRatioY = factorX != 0 ? -static_cast<float>(factorY) / static_cast<float>(factorX) : 0.0f;
    TypeProj = 0;
    LongProjectPoint = LongProjectPoint3D;
    ProjectList = ProjectList3DF;
    if (ProjCapture_Active())
        ProjCapture_Emit("SETPROJ seq=%ld xc=%ld yc=%ld clip=%ld fx=%ld fy=%ld\n", ProjCapture_NextSeq(), long(xc),
                         long(yc), long(clip), long(factorX), long(factorY));
}

void SetIsoProjection(int xc, int yc) {
    // The near distance, the factors and the ratios keep their perspective values; the isometric
    // formulas use none of them.
    XCentre = xc;
    YCentre = yc;
    TypeProj = 1;
    LongProjectPoint = LongProjectPointIso;
    ProjectList = ProjectListIso;
    if (ProjCapture_Active())
        ProjCapture_Emit("SETISO seq=%ld xc=%ld yc=%ld\n", ProjCapture_NextSeq(), long(xc), long(yc));
}

namespace {

// The projections themselves, without the capture's event.
int Project3DUnrecorded(int x, int y, int z) {
    const s64 depth = s64(CameraZr) - z;
    // A point on the camera plane (possible only with a near distance of 0)
    // cannot be projected either.
    if (z > CameraZrClip || depth == 0) {
        Xp = Yp = INT32_MIN;
        return 0;
    }
    // With FRatioX = 500, FRatioY = -0.8 and a depth of 1000, e is 0.5: dx = 200 lands 100 pixels
    // right of the centre and dy = 200 lands 80 above it.
    const long double e = static_cast<long double>(FRatioX) / static_cast<long double>(depth);
    const long double dx = static_cast<long double>(s64(x) - CameraXr);
    const long double dy = static_cast<long double>(s64(y) - CameraYr);
    // Added as unsigned because the rounding may have returned INT32_MIN, and a signed sum could
    // then overflow.
    Xp = static_cast<int>(u32(RoundEvenToS32(e * dx)) + u32(XCentre));
    Yp = static_cast<int>(u32(RoundEvenToS32(dy * e * FRatioY)) + u32(YCentre));
    return 1;
}

int ProjectIsoUnrecorded(int x, int y, int z) {
    // Works from CameraX, CameraY and CameraZ, not from the rotated camera. A dx of 512 moves 24
    // pixels right and 12 down; a dy of 256 moves 15 up. The shifts round toward minus infinity,
    // and no point is rejected.
    const s64 dx = s64(x) - CameraX, dy = s64(y) - CameraY, dz = s64(z) - CameraZ;
    Xp = static_cast<int>((((dx - dz) * 3) >> 6) + XCentre);
    Yp = static_cast<int>((((dx + dz) * 6 - dy * 15) >> 8) + YCentre + 1);
    return 1;
}

int ProjectIntegerUnrecorded(int x, int y, int z) {
    // d is negative for a point in front of the camera, which is why the x difference below is
    // camera minus point: x = 200 seen from 0 with factor 500 and d = -1000 gives -100000 / -1000
    // = 100. Testing d >= 0 also rules out a division by zero when NearClip is not positive.
    const s64 d = s64(z) - CameraZrI;
    if (s64(z) > s64(CameraZrI) - NearClip || d >= 0) {
        Xp = Yp = INT32_MIN;
        return 0;
    }
    Xp = static_cast<int>(XCentre + DivRoundEven((s64(CameraXrI) - x) * LFactorX, d));
    Yp = static_cast<int>(YCentre + DivRoundEven((s64(y) - CameraYrI) * LFactorY, d));
    return 1;
}

int ProjectFloatUnrecorded(int x, int y, int z) {
    return LongProjectPoint == LongProjectPointIso ? ProjectIsoUnrecorded(x, y, z) : Project3DUnrecorded(x, y, z);
}

}  // namespace

int LongProjectPoint3D(int x, int y, int z) {
    const int ret = Project3DUnrecorded(x, y, z);
    if (ProjCapture_Active())
        ProjCapture_Emit("PROJ seq=%ld x=%ld y=%ld z=%ld -> ret=%ld xp=%ld yp=%ld\n", ProjCapture_NextSeq(), long(x),
                         long(y), long(z), long(ret), long(Xp), long(Yp));
    return ret;
}

int LongProjectPointIso(int x, int y, int z) {
    ProjectIsoUnrecorded(x, y, z);
    if (ProjCapture_Active())
        ProjCapture_Emit("PROJISO seq=%ld x=%ld y=%ld z=%ld -> xp=%ld yp=%ld\n", ProjCapture_NextSeq(), long(x),
                         long(y), long(z), long(Xp), long(Yp));
    return 1;
}

void ProjectList3DF(TYPE_PT* dst, TYPE_VT16* src, int n, int orgx, int orgy, int orgz) {
    if (ProjCapture_Active())
        ProjCapture_Emit("PRLI seq=%ld nbpt=%ld orgx=%ld orgy=%ld orgz=%ld\n", ProjCapture_NextSeq(), long(n),
                         long(orgx), long(orgy), long(orgz));
    for (int i = 0; i < n; i++) {
        const s64 dz = s64(orgz) - src[i].Z;
        // Marked as rejected first, so each continue below leaves the mark in place.
        dst[i].X = dst[i].Y = kUnprojectable;
        if (dz < NearClip || dz == 0) continue;
        const long double e = static_cast<long double>(FRatioX) / static_cast<long double>(dz);
        const long double px = static_cast<long double>(s64(src[i].X) - orgx) * e;
        const long double py = e * static_cast<long double>(s64(src[i].Y) - orgy) * FRatioY;
        const s64 X = s64(RoundEvenToS32(px)) + XCentre;
        const s64 Y = s64(RoundEvenToS32(py)) + YCentre;
        // A coordinate that overflowed in RoundEvenToS32 is near INT32_MIN and is caught here as
        // well. Rejected points never reach Widen, so they do not stretch the screen box.
        if (X < -32767 || X > 32767 || Y < -32767 || Y > 32767) continue;
        dst[i].X = static_cast<s16>(X);
        dst[i].Y = static_cast<s16>(Y);
        Widen(int(X), int(Y));
    }
}

void ProjectListIso(TYPE_PT* dst, TYPE_VT16* src, int n, int orgx, int orgy, int orgz) {
    if (ProjCapture_Active())
        ProjCapture_Emit("PRLIISO seq=%ld nbpt=%ld orgx=%ld orgy=%ld orgz=%ld\n", ProjCapture_NextSeq(), long(n),
                         long(orgx), long(orgy), long(orgz));
    for (int i = 0; i < n; i++) {
        const s32 x = src[i].X, y = src[i].Y, z = src[i].Z;
        const s32 depth = (x + z) >> 1;
        // Replaces the source Z with the isometric depth, low half in Z and high half in Grp: x =
        // -100, z = 50 gives Z = -25 and Grp = -1. The original Z is lost, so the same list cannot
        // be projected again unless it is rebuilt. Rejected points are overwritten too.
        src[i].Z = static_cast<s16>(depth & 0xFFFF);
        src[i].Grp = static_cast<s16>((u32(depth) >> 16) & 0xFFFF);
        const s64 dx = s64(x) - orgx, dz = s64(z) - orgz;
        const s64 X = (((dx - dz) * 3) >> 6) + XCentre;
        const s64 Y = ((-15 * (s64(y) - orgy) + 6 * (dx + dz)) >> 8) + 1 + YCentre;
        if (X < -32767 || X > 32767 || Y < -32767 || Y > 32767) {
            dst[i].X = dst[i].Y = kUnprojectable;
            continue;
        }
        dst[i].X = static_cast<s16>(X);
        dst[i].Y = static_cast<s16>(Y);
        Widen(int(X), int(Y));
    }
}

int ProjectInteger(int x, int y, int z) {
    const int ret = ProjectIntegerUnrecorded(x, y, z);
    if (ProjCapture_Active())
        ProjCapture_Emit("PROJI seq=%ld x=%ld y=%ld z=%ld cam=%ld,%ld,%ld -> ret=%ld xp=%ld yp=%ld\n",
                         ProjCapture_NextSeq(), long(x), long(y), long(z), long(CameraXrI), long(CameraYrI),
                         long(CameraZrI), long(ret), long(Xp), long(Yp));
    return ret;
}

// Goes through the pointer, so the float camera path follows whichever projection was set last.
int ProjectFloat(int x, int y, int z) { return LongProjectPoint(x, y, z); }

// Each table pairs a rotation with its matching projection and camera, so that a caller cannot mix
// the float and integer sets. The third function gives the same result as the second without
// emitting a capture event.
const CameraPath CameraPathFloat = {WorldRotateFloat, ProjectFloat, ProjectFloatUnrecorded,
                                    &CameraXr,        &CameraYr,    &CameraZr};
const CameraPath CameraPathInteger = {WorldRotateInteger, ProjectInteger, ProjectIntegerUnrecorded,
                                      &CameraXrI,         &CameraYrI,     &CameraZrI};

int PtrProjectPoint(int x, int y, int z) {
    // In mode 0 the point is projected as given. Otherwise it is rotated by MatriceWorld first,
    // which overwrites X0, Y0 and Z0.
    if (CubeMode == 0) return LongProjectPoint(x, y, z);
    LongRotatePointF(&MatriceWorld, x, y, z);
    return LongProjectPoint(X0, Y0, Z0);
}
