/*
 * Checks the sine and tangent tables, matrix set-up, point rotation and the perspective, integer
 * and isometric projections against values worked out by hand. The routines pass results through
 * globals: rotations leave X0, Y0 and Z0, projections leave Xp and Yp, and the list forms also
 * widen the ScreenXMin to ScreenYMax box. Each result must be read before the next call overwrites
 * it. Tests that change the projection hold a ProjectionState, and those that set MatriceWorldI
 * without one save it themselves.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "render/math3d.h"
#include "tests/projection_state.h"

namespace {

// Turns the box inside out, so the first projected point sets all four sides and rejected points
// leave it visibly unset.
void ResetBox() {
    ScreenXMin = ScreenYMin = INT_MAX;
    ScreenXMax = ScreenYMax = INT_MIN;
}

}  // namespace

// A full turn is 4096 steps and 1.0 is 16384. The sine table runs on for another 1024 entries so
// that a cosine can be read as the sine 1024 steps further without wrapping the index.
TEST(Math3D, TablesHaveExactQuarterValues) {
    EXPECT_EQ(SinTab[0], 0);
    EXPECT_EQ(SinTab[1024], 16384);
    EXPECT_EQ(SinTab[2048], 0);
    EXPECT_EQ(SinTab[3072], -16384);
    EXPECT_EQ(SinTab[4096], 0);
    EXPECT_EQ(SinTab[5119], SinTab[1023]);  // the cosine overlap repeats the start
    EXPECT_EQ(SinTab[512], 11585);          // round(16384 * sqrt(2)/2)
    // Exact equality matters here: the computed sine of pi in double is about 1.2e-16, not 0.
    EXPECT_EQ(SinTabU32[2048], 0.0f);
    EXPECT_EQ(SinTabU32[1024], 1.0f);
    EXPECT_EQ(SinTabU32[341], static_cast<float>(std::sin(2.0 * M_PI * 341 / 4096)));
    EXPECT_EQ(TanTab[0], 0u);
    // The tangent table's 1.0 is 1 << 30, reached at step 512, an eighth of a turn.
    EXPECT_EQ(TanTab[512], 1u << 30);
    EXPECT_EQ(TanTab[256], static_cast<u32>(std::llround(std::tan(M_PI / 8) * 1073741824.0)));
}

TEST(Math3D, StandardMatrices) {
    TYPE_MAT m;
    InitMatrixStdF(&m, 0, 0, 0);
    for (int i = 0; i < 9; i++) EXPECT_EQ(m.F[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;

    InitMatrixStdF(&m, 0, 1024, 0);
    EXPECT_NEAR(m.F[0], 0.0f, 1e-6);
    EXPECT_NEAR(m.F[1], 0.0f, 1e-6);
    EXPECT_NEAR(m.F[2], 1.0f, 1e-6);
    // The tiny remainders the checks above tolerate vanish here, because the rotated point is
    // rounded to whole numbers.
    LongRotatePointF(&m, 1000, 0, 0);
    EXPECT_EQ(X0, 0);
    EXPECT_EQ(Y0, 0);
    EXPECT_EQ(Z0, -1000);

    // InitMatrixStdI takes no matrix argument: it writes the global, which has to be put back
    // afterwards.
    const TYPE_MAT saved = MatriceWorldI;
    InitMatrixStdI(0, 0, 0);
    EXPECT_EQ(MatriceWorldI.I[0], 16384);
    EXPECT_EQ(MatriceWorldI.I[4], 16384);
    EXPECT_EQ(MatriceWorldI.I[8], 16384);
    EXPECT_EQ(MatriceWorldI.I[1], 0);
    InitMatrixStdI(100, 200, 300);
    EXPECT_EQ(MatriceWorldI.I[1], -SinTab[300]);  // taken as it is, not rounded
    // The OR is 0 only if all three translation entries are 0.
    EXPECT_EQ(MatriceWorldI.I[9] | MatriceWorldI.I[10] | MatriceWorldI.I[11], 0);
    MatriceWorldI = saved;
}

TEST(Math3D, AnglesUseOnlyTheirLowTwelveBits) {
    const TYPE_MAT saved = MatriceWorldI;
    const int cases[][2] = {{4096 + 300, 300}, {-1, 4095}, {8192 + 7, 7}, {-4096, 0}};
    for (const auto& c : cases) {
        TYPE_MAT a, b;
        InitMatrixStdF(&a, c[0], c[0], c[0]);
        InitMatrixStdF(&b, c[1], c[1], c[1]);
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << c[0];
        InitMatrixStdI(c[0], c[0], c[0]);
        // Copied out, since the next InitMatrixStdI overwrites the global. The comparison is bit
        // for bit, with no tolerance.
        a = MatriceWorldI;
        InitMatrixStdI(c[1], c[1], c[1]);
        EXPECT_EQ(0, std::memcmp(&a, &MatriceWorldI, sizeof a)) << c[0];
    }
    MatriceWorldI = saved;
}

TEST(Math3D, IntegerRotationRoundsHalfUp) {
    ProjectionState keep;
    MatriceWorldI = {};
    // With a factor of 1 the input is itself the 14-bit fixed-point sum. Adding 8192 and shifting
    // right by 14 gives the results: -24576 is -1.5 and becomes -1, while -8193 falls just below
    // the tie and becomes -1.
    MatriceWorldI.I[0] = 1;
    const int cases[][2] = {{8192, 1}, {-8192, 0}, {8191, 0}, {24576, 2}, {-24576, -1}, {-8193, -1}};
    for (const auto& c : cases) {
        WorldRotateInteger(c[0], 0, 0);
        EXPECT_EQ(X0, c[1]) << c[0];
    }
}

TEST(Math3D, FloatRotationRoundsToNearestEven) {
    TYPE_MAT m{};
    m.F[0] = 0.5f;
    // Halving odd inputs gives exact ties: 2.5 goes to 2 and 3.5 to 4, unlike the integer path,
    // which rounds ties up.
    const int cases[][2] = {{5, 2}, {7, 4}, {-5, -2}, {-7, -4}, {9, 4}};
    for (const auto& c : cases) {
        LongRotatePointF(&m, c[0], 0, 0);
        EXPECT_EQ(X0, c[1]) << c[0];
    }
    EXPECT_EQ(RoundEvenToS32(2.5L), 2);
    EXPECT_EQ(RoundEvenToS32(3.5L), 4);
    EXPECT_EQ(RoundEvenToS32(-2.5L), -2);
    // A value that does not fit in 32 bits gives INT32_MIN.
    EXPECT_EQ(RoundEvenToS32(1e12L), INT32_MIN);
}

TEST(Math3D, LongRotate) {
    LongRotate(123, -456, 4096);
    EXPECT_EQ(X0, 123);
    EXPECT_EQ(Z0, -456);
    LongRotate(100, 0, 1024);
    EXPECT_EQ(X0, 0);
    EXPECT_EQ(Z0, -100);
    LongRotate(0, 100, 1024);
    EXPECT_EQ(X0, 100);
    EXPECT_EQ(Z0, 0);
}

TEST(Math3D, PerspectiveProjectionStopsAtTheClipDepth) {
    ProjectionState keep;
    SetProjection(320, 240, 10, 300, 300);
    EXPECT_EQ(LongProjectPoint, LongProjectPoint3D);
    // Equal factors give a ratio of -1: the sign makes a positive y go up the screen, where rows
    // count downwards.
    EXPECT_EQ(FRatioY, -1.0f);
    CameraXr = CameraYr = 0;
    CameraZr = 1000;
    // Must follow SetProjection, which supplies NearClip; the point test compares z with this
    // limit.
    CameraZrClip = CameraZr - NearClip;

    EXPECT_EQ(LongProjectPoint3D(100, 50, CameraZrClip), 1);
    // e = 300 / 10 = 30: x 100 -> 3000, y 50 -> -1500.
    EXPECT_EQ(Xp, 3320);
    EXPECT_EQ(Yp, 240 - 1500);
    EXPECT_EQ(LongProjectPoint3D(100, 50, CameraZrClip + 1), 0);
    EXPECT_EQ(Xp, INT32_MIN);
    EXPECT_EQ(Yp, INT32_MIN);

    EXPECT_EQ(LongProjectPoint3D(1, 1, 0), 1);  // e = 0.3
    EXPECT_EQ(Xp, 320);
    EXPECT_EQ(Yp, 240);
}

TEST(Math3D, ProjectListRejectsPointsOutsideTheSixteenBitRange) {
    ProjectionState keep;
    // The centre sits on the largest 16-bit value, and factor 100 at depth 100 moves a point one
    // pixel per unit, so x = 1 is just too far.
    SetProjection(32767, 0, 1, 100, 100);
    ResetBox();
    TYPE_VT16 src[3] = {{0, 0, -100, 0}, {1, 0, -100, 0}, {0, 0, 0, 0}};
    TYPE_PT dst[3];
    ProjectList3DF(dst, src, 3, 0, 0, 0);
    EXPECT_EQ(dst[0].X, 32767);
    EXPECT_EQ(dst[0].Y, 0);
    EXPECT_EQ(dst[1].X, kUnprojectable);  // would be 32768
    EXPECT_EQ(dst[1].Y, kUnprojectable);
    EXPECT_EQ(dst[2].X, kUnprojectable);  // in front of the near distance
    // The box still holds the first point alone: rejected points must not widen it.
    EXPECT_EQ(ScreenXMin, 32767);
    EXPECT_EQ(ScreenXMax, 32767);
    EXPECT_EQ(ScreenYMin, 0);
    EXPECT_EQ(ScreenYMax, 0);
}

TEST(Math3D, IntegerProjectionRoundsTiesToEven) {
    ProjectionState keep;
    XCentre = YCentre = 0;
    LFactorX = LFactorY = 1;
    NearClip = 1;
    CameraXrI = CameraYrI = 0;
    CameraZrI = 100;  // z = 0 gives d = -100
    const int cases[][2] = {{150, -2}, {250, -2}, {50, 0}, {350, -4}, {-150, 2}, {149, -1}, {151, -2}};
    for (const auto& c : cases) {
        // Moving the camera to x = 150 puts the point at -150 / 100 = -1.5, which goes to -2; 250
        // gives -2.5, which also goes to -2. The values 149 and 151 lie on either side of the
        // first tie.
        CameraXrI = c[0];
        EXPECT_EQ(ProjectInteger(0, 0, 0), 1);
        EXPECT_EQ(Xp, c[1]) << c[0];
    }
    EXPECT_EQ(ProjectInteger(0, 0, 100), 0);  // on the camera plane
    EXPECT_EQ(Xp, INT32_MIN);
    NearClip = 10;
    EXPECT_EQ(ProjectInteger(0, 0, 91), 0);  // inside the near distance
    EXPECT_EQ(ProjectInteger(0, 0, 90), 1);
}

TEST(Math3D, IsometricProjection) {
    ProjectionState keep;
    SetIsoProjection(100, 50);
    EXPECT_EQ(TypeProj, 1);
    EXPECT_EQ(ProjectList, ProjectListIso);
    CameraX = CameraY = CameraZ = 0;
    EXPECT_NE(LongProjectPointIso(512, 0, 0), 0);
    // 512 * 3 >> 6 is 24, so Xp is 124; 512 * 6 >> 8 is 12, and the extra 1 makes Yp 63.
    EXPECT_EQ(Xp, 100 + (512 * 3 >> 6));
    EXPECT_EQ(Yp, 50 + (512 * 6 >> 8) + 1);
    LongProjectPointIso(0, 1, 0);
    EXPECT_EQ(Yp, 50 + (-15 >> 8) + 1);  // shifts round toward minus infinity

    // The list form writes the depth (X + Z) / 2 into the source, even for
    // points it rejects.
    ResetBox();
    TYPE_VT16 src[2] = {{100, 0, 300, 7}, {30000, 0, 30000, 7}};
    TYPE_PT dst[2];
    // The depth fills both Z and Grp, Grp taking the upper half: 7 becomes 0 here and -1 for the
    // negative depth below. Since Z is overwritten, projecting the same list again would start
    // from other coordinates.
    ProjectListIso(dst, src, 2, 0, 0, 0);
    EXPECT_EQ(src[0].Z, 200);
    EXPECT_EQ(src[0].Grp, 0);
    EXPECT_EQ(src[1].Z, 30000);
    EXPECT_EQ(dst[0].X, 100 + ((-200 * 3) >> 6));
    EXPECT_EQ(dst[0].Y, 50 + ((6 * 400) >> 8) + 1);
    EXPECT_EQ(ScreenXMin, dst[0].X);

    TYPE_VT16 far[1] = {{-32000, 0, -32000, 0}};
    // The height is scaled by 15 / 256, so 600000 moves the point by about 35156 rows.
    ProjectListIso(dst, far, 1, 0, 600000, 0);  // Y beyond the 16-bit range
    EXPECT_EQ(dst[0].X, kUnprojectable);
    EXPECT_EQ(far[0].Z, -32000);
    EXPECT_EQ(far[0].Grp, -1);
}

TEST(Math3D, MatrixProductAndCameraPaths) {
    TYPE_MAT a, b, c;
    InitMatrixStdF(&a, 0, 1024, 0);
    InitMatrixTransF(&a, 1, 2, 3);
    EXPECT_EQ(a.F[9], 1.0f);
    MulMatrixF(&c, &a, &a);  // two quarter turns about y
    LongRotatePointF(&c, 1000, 0, 0);
    EXPECT_EQ(X0, -1000);
    // The product does not combine translations: it sets them to 0 although both factors had (1,
    // 2, 3).
    EXPECT_EQ(c.F[9], 0.0f);
    RotateMatrixU(&b, &a, 0, 1024, 0);
    // Compares the nine rotation entries and leaves the translation out.
    EXPECT_EQ(0, std::memcmp(b.F, c.F, sizeof(float) * 9));
    CopyMatrixF(&b, &a);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));

    // Grp differs on both sides to show that the list rotation leaves the destination's own value
    // alone.
    TYPE_VT16 src{10, 20, 30, 99}, dst{0, 0, 0, 77};
    RotTransListF(&a, &dst, &src, 1);  // (x, y, z) -> (z, y, -x) + (1, 2, 3)
    EXPECT_EQ(dst.X, 31);
    EXPECT_EQ(dst.Y, 22);
    EXPECT_EQ(dst.Z, -7);
    EXPECT_EQ(dst.Grp, 77);

    // Each path bundles a rotation, a projection and pointers to the camera values they use, so
    // the float and integer sets must not be mixed.
    EXPECT_EQ(CameraPathFloat.Rotate, WorldRotateFloat);
    EXPECT_EQ(CameraPathFloat.Zr, &CameraZr);
    EXPECT_EQ(CameraPathInteger.Project, ProjectInteger);
    EXPECT_EQ(CameraPathInteger.Xr, &CameraXrI);
}
