// Camera set-up and lights.
#include <gtest/gtest.h>

#include <cstring>

#include "render/camera.h"
#include "render/math3d.h"

namespace {

// Restores the projection to the default perspective after each test.
struct CameraTest : ::testing::Test {
    void SetUp() override { SetProjection(160, 100, 50, 300, 300); }
    void TearDown() override {
        // Camera state is global and would leak into the next test. The isometric test leaves
        // NearClip at 0 and a mode that forces the angles to 0, so perspective comes back before
        // the angles are set.
        SetProjection(160, 100, 1, 300, 300);
        SetPosCamera(0, 0, 0);
        SetAngleCamera(0, 0, 0);
        NearClip = 1;
    }
};

// Compares bytes, not values, so 0.0f and -0.0f count as different.
bool SameMatrix(const TYPE_MAT& a, const TYPE_MAT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(CameraTest, IsometricGivesIdentityAndWorldPosition) {
    SetIsoProjection(160, 100);
    SetPosCamera(123, -45, 678);
    SetAngleCamera(1000, 2000, 300);
    EXPECT_EQ(CameraAlpha, 0);
    EXPECT_EQ(CameraBeta, 0);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(MatriceWorld.F[r * 3 + c], r == c ? 1.0f : 0.0f);
            // The integer matrix is fixed point, with 16384 standing for 1.0.
            EXPECT_EQ(MatriceWorldI.I[r * 3 + c], r == c ? 16384 : 0);
        }
    EXPECT_EQ(CameraXr, 123);
    EXPECT_EQ(CameraYr, -45);
    EXPECT_EQ(CameraZr, 678);
    EXPECT_EQ(CameraXrI, 123);
    EXPECT_EQ(CameraZrI, 678);
    EXPECT_EQ(CameraZrClip, 678);
    EXPECT_EQ(NearClip, 0);
    SetFollowCamera(1000);  // does nothing under the isometric projection
    EXPECT_EQ(CameraZ, 678);
    EXPECT_EQ(CameraZr, 678);
}

TEST_F(CameraTest, NegativeAngleKeepsItsSignButBuildsTheSameMatrices) {
    SetPosCamera(100, 200, 300);
    // A full turn is 4096 units, so 4095 and -1 name the same direction.
    SetAngleCamera(4095, 0, 0);
    const TYPE_MAT f = MatriceWorld, i = MatriceWorldI;
    const int xr = CameraXr, zrI = CameraZrI;
    SetAngleCamera(-1, 0, 0);
    EXPECT_EQ(CameraAlpha, -1);
    EXPECT_TRUE(SameMatrix(f, MatriceWorld));
    EXPECT_TRUE(SameMatrix(i, MatriceWorldI));
    EXPECT_EQ(CameraXr, xr);
    EXPECT_EQ(CameraZrI, zrI);
    SetAngleCamera(4100, -5, 0);
    // Whole turns are dropped but the sign stays: 4100 - 4096 = 4, while -5 does not become 4091.
    EXPECT_EQ(CameraAlpha, 4);
    EXPECT_EQ(CameraBeta, -5);
}

TEST_F(CameraTest, FollowStepsBackAlongTheViewingAxis) {
    SetAngleCamera(0, 0, 0);
    SetPosCamera(0, 0, 0);
    SetFollowCamera(1000);
    EXPECT_EQ(CameraX, 0);
    EXPECT_EQ(CameraY, 0);
    EXPECT_EQ(CameraZ, 1000);
    EXPECT_EQ(CameraZI, 1000);
    EXPECT_EQ(CameraZr, 1000);
    EXPECT_EQ(CameraZrI, 1000);
    // The near distance of 50 from SetUp is taken off here; with the default of 1 the result would
    // be 999.
    EXPECT_EQ(CameraZrClip, 1000 - 50);

    // Turned a quarter about the vertical axis, the step runs along world x;
    // both paths agree.
    SetAngleCamera(0, 1024, 0);
    SetPosCamera(10, 20, 30);
    SetFollowCamera(500);
    EXPECT_EQ(CameraXI, CameraX);
    EXPECT_EQ(CameraYI, CameraY);
    EXPECT_EQ(CameraZI, CameraZ);
    EXPECT_EQ(CameraY, 20);
    // The sum leaves the direction open: x may end at 510 or at -490 while z stays 30.
    EXPECT_EQ(std::abs(CameraX - 10) + std::abs(CameraZ - 30), 500);
}

TEST_F(CameraTest, TargetStraightAheadGivesBeta2048Alpha0) {
    SetPosCamera(100, 50, -300);
    SetAngleCamera(0, 0, 0);
    SetTargetCamera(100, 50, 700, 0);
    // At zero angles the camera looks towards falling z, since following backs it off to higher z.
    // Facing a target at higher z therefore takes half a turn, 4096 / 2.
    EXPECT_EQ(CameraBeta, 2048);
    EXPECT_EQ(CameraAlpha, 0);
    EXPECT_EQ(CameraX, 100);  // the camera does not move
    EXPECT_EQ(CameraZ, -300);
    // Looking down at 45 degrees: alpha = -512.
    SetTargetCamera(100, 50 + 1000, -300 + 1000, 0);
    EXPECT_EQ(CameraAlpha, 4096 - 512);
}

TEST_F(CameraTest, LightValuesRunFrom0To3840) {
    SetAngleCamera(0, 0, 0);
    SetLightVector(0, 0);
    EXPECT_EQ(NormalZLight, 15360);
    EXPECT_EQ(CameraZLight, 15360);
    TYPE_MAT id;
    InitMatrixStdF(&id, 0, 0, 0);
    const TYPE_VT16 normals[] = {
        {0, 0, 16384, 0}, {0, 0, -16384, 0}, {16384, 0, 0, 0}, {0, 11585, 11585, 0}, {0, 0, 8192, 0},
    };
    u16 lights[5];
    LightList(&id, lights, normals, 5);
    // 16384 * 15360 / 65536 = 3840, the value for a unit normal facing the light.
    EXPECT_EQ(lights[0], 3840);
    EXPECT_EQ(lights[1], 0);  // facing away: 0, never negative
    EXPECT_EQ(lights[2], 0);
    EXPECT_EQ(lights[3], 2715);  // 11585 * 15360 / 65536 = 2715.2
    // Normals are not brought to unit length first: half the length gives half the light.
    EXPECT_EQ(lights[4], 1920);

    // A light set before the angles is brought into camera axes by them.
    SetLightVector(414, 136);
    // Copies of the world light, turned below by the new matrix to give the expected camera-space
    // light; LongRotatePointF leaves its result in X0, Y0 and Z0.
    const int nx = NormalXLight, ny = NormalYLight, nz = NormalZLight;
    SetAngleCamera(200, 300, 0);
    LongRotatePointF(&MatriceWorld, nx, ny, nz);
    EXPECT_EQ(CameraXLight, X0);
    EXPECT_EQ(CameraYLight, Y0);
    EXPECT_EQ(CameraZLight, Z0);
    EXPECT_EQ(AlphaLight, 414);
    EXPECT_EQ(BetaLight, 136);
}

}  // namespace
