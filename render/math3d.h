#pragma once
// 3D maths: angle tables, rotation matrices (float and 2.14 integer), point
// rotation and the three projections (float perspective, integer perspective,
// isometric).
//
// Angles are in 1/4096 turn; every look-up uses only the low 12 bits, so any
// integer is a valid angle. Results come back in globals: rotations in X0, Y0,
// Z0, point projections in Xp, Yp; callers read them right after the call.
// The rounding of each step is part of the contract (captured projections are
// compared bit for bit):
//  - float path: products and sums in 80-bit extended precision, in the order
//    (x*m0 + y*m1) + z*m2 (+ translation), rounded to nearest, ties to even;
//  - integer path: rows summed in 64 bits, result (t >> 14) + ((t >> 13) & 1).
// Main thread only.
#include "platform/types.h"

// Twelve 32-bit words: the 3x3 matrix row by row, then the translation.
// Float matrices use F; the integer camera matrix uses I (2.14 fixed point).
struct TYPE_MAT {
    union {
        float F[12];
        s32 I[12];
    };
};

// A point or normal; the fourth word is spare (group index for normals).
struct TYPE_VT16 {
    s16 X, Y, Z, Grp;
};

// A screen point; (-32768, -32768) marks a point that could not be projected.
struct TYPE_PT {
    s16 X, Y;
};

constexpr s16 kUnprojectable = -32768;

// Constant tables, built once at start-up.
extern float SinTabU32[5120];  // sin(2*pi*i/4096), cos a = entry a + 1024
extern s16 SinTab[5120];       // the same in 2.14
extern u32 TanTab[513];        // tan(2*pi*k/4096) * 2^30, k = 0..512

extern int X0, Y0, Z0;  // last rotation
extern int Xp, Yp;      // last point projection; 0x80000000 each when it failed

extern TYPE_MAT MatriceWorld;   // camera rotation, float
extern TYPE_MAT MatriceWorldI;  // camera rotation, 2.14 integers, no translation
extern TYPE_MAT MatrixLib2;     // scratch matrix

extern int CameraX, CameraY, CameraZ;        // camera world position (float path)
extern int CameraXI, CameraYI, CameraZI;     // the same, integer path
extern int CameraXr, CameraYr, CameraZr;     // rotated by MatriceWorld
extern int CameraXrI, CameraYrI, CameraZrI;  // rotated by MatriceWorldI
extern int CameraZrClip;                     // CameraZr - NearClip
extern int XCentre, YCentre;
extern int NearClip;  // 0 under the isometric projection
extern int LFactorX, LFactorY;
extern float FRatioX, FRatioY;  // LFactorX, -LFactorY / LFactorX
extern int TypeProj;            // 0 perspective, 1 isometric

// Bounding box of the points projected since the caller last reset it (to
// INT_MAX, INT_MAX, INT_MIN, INT_MIN). Shared with the sprite and body drawing.
extern int ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax;

// Interior (0) or exterior (1) scene: chooses how PtrProjectPoint projects.
extern int CubeMode;

using ProjectPointFn = int (*)(int x, int y, int z);
using ProjectListFn = void (*)(TYPE_PT* dst, TYPE_VT16* src, int n, int orgx, int orgy, int orgz);
extern ProjectPointFn LongProjectPoint;  // LongProjectPoint3D or LongProjectPointIso
extern ProjectListFn ProjectList;        // ProjectList3DF or ProjectListIso

// Matrices.
void InitMatrixStdF(TYPE_MAT* mat, int alpha, int beta, int gamma);
void InitMatrixStdI(int alpha, int beta, int gamma);  // into MatriceWorldI
void InitMatrixTransF(TYPE_MAT* mat, int tx, int ty, int tz);
void RotateMatrixU(TYPE_MAT* dst, const TYPE_MAT* src, int alpha, int beta, int gamma);
void MulMatrixF(TYPE_MAT* dst, const TYPE_MAT* a, const TYPE_MAT* b);
void CopyMatrixF(TYPE_MAT* dst, const TYPE_MAT* src);

// Points.
void LongRotatePointF(const TYPE_MAT* mat, int x, int y, int z);
void LongInverseRotatePointF(const TYPE_MAT* mat, int x, int y, int z);
void RotTransListF(const TYPE_MAT* mat, TYPE_VT16* dst, const TYPE_VT16* src, int n);
void WorldRotateFloat(int x, int y, int z);
void WorldRotateInteger(int x, int y, int z);
void LongRotate(int x, int z, int angle);

// Projections.
void SetProjection(int xc, int yc, int clip, int factorX, int factorY);
void SetIsoProjection(int xc, int yc);
int LongProjectPoint3D(int x, int y, int z);
int LongProjectPointIso(int x, int y, int z);
void ProjectList3DF(TYPE_PT* dst, TYPE_VT16* src, int n, int orgx, int orgy, int orgz);
void ProjectListIso(TYPE_PT* dst, TYPE_VT16* src, int n, int orgx, int orgy, int orgz);
int ProjectInteger(int x, int y, int z);
int ProjectFloat(int x, int y, int z);
int PtrProjectPoint(int x, int y, int z);

// The two ways the landscape turns a world point into a screen point.
struct CameraPath {
    void (*Rotate)(int x, int y, int z);  // gives X0, Y0, Z0
    int (*Project)(int x, int y, int z);  // gives Xp, Yp
    // The same, kept out of the projection capture: for points the capture
    // does not list (the cut the near plane makes through the ground).
    int (*ProjectUnrecorded)(int x, int y, int z);
    int* Xr;
    int* Yr;
    int* Zr;
};
extern const CameraPath CameraPathFloat;
extern const CameraPath CameraPathInteger;

// Extended-precision helpers shared with the rasteriser: conversions that do
// not depend on the current rounding mode. Values outside s32 give INT32_MIN,
// like the processor's integer-indefinite result.
s32 RoundEvenToS32(long double v);
inline s32 TruncToS32(long double v) {
    if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT32_MIN;
    return static_cast<s32>(v);
}
