// The near distance of the perspective projections: a point exactly at it is
// projected (an object's corner that touches it is still drawn whole), a point
// one unit nearer the eye is not, in each of the three projections and for
// near distances of several sizes.
#include <gtest/gtest.h>

#include <climits>

#include "render/math3d.h"
#include "tests/projection_state.h"

namespace {

constexpr int kNear[] = {1, 10, 100, 1000};

// A body's points, projected as the body drawing does (org = minus the
// object's camera-space place): a point at the near distance lands on the
// screen at factor / near times its offset; one unit nearer is left out and
// does not widen the drawn box.
TEST(NearPlane, APointAtTheNearDistanceIsProjectedInTheList) {
    for (const int nearClip : kNear) {
        SCOPED_TRACE(nearClip);
        ProjectionState keep;
        SetProjection(320, 240, nearClip, 600, 600);
        ScreenXMin = ScreenYMin = INT_MAX;
        ScreenXMax = ScreenYMax = INT_MIN;
        // Offsets of a tenth of the near distance keep the points on screen.
        const s16 off = (s16)(nearClip >= 10 ? nearClip / 10 : 1);
        TYPE_VT16 pts[2] = {{off, 0, (s16)-nearClip, 0}, {(s16)-off, 0, (s16)-(nearClip - 1), 0}};
        TYPE_PT out[2];
        ProjectList3DF(out, pts, 2, 0, 0, 0);
        EXPECT_EQ(out[0].X, 320 + 600 * off / nearClip) << "the point at the near distance";
        EXPECT_EQ(out[0].Y, 240);
        EXPECT_EQ(out[1].X, kUnprojectable) << "the point nearer than the near distance";
        EXPECT_EQ(out[1].Y, kUnprojectable);
        EXPECT_EQ(ScreenXMin, out[0].X) << "only the projected point widens the box";
        EXPECT_EQ(ScreenXMax, out[0].X);
    }
}

// The single-point projections agree with the list: the floating one at the
// clip depth the camera set-up derives from the near distance, the integer
// one at the near distance in front of its own camera depth.
TEST(NearPlane, TheSinglePointProjectionsStopAtTheSameDistance) {
    for (const int nearClip : kNear) {
        SCOPED_TRACE(nearClip);
        ProjectionState keep;
        SetProjection(320, 240, nearClip, 600, 600);
        CameraXr = CameraYr = 0;
        CameraZr = 5000;
        CameraZrClip = CameraZr - NearClip;   // as the camera set-up leaves it
        EXPECT_EQ(LongProjectPoint3D(0, 0, CameraZr - nearClip), 1);
        EXPECT_EQ(Xp, 320);
        EXPECT_EQ(LongProjectPoint3D(0, 0, CameraZr - nearClip + 1), 0);
        EXPECT_EQ(Xp, INT32_MIN);

        CameraXrI = CameraYrI = 0;
        CameraZrI = 5000;
        EXPECT_EQ(ProjectInteger(0, 0, CameraZrI - nearClip), 1);
        EXPECT_EQ(Xp, 320);
        EXPECT_EQ(ProjectInteger(0, 0, CameraZrI - nearClip + 1), 0);
        EXPECT_EQ(Xp, INT32_MIN);
    }
}

}  // namespace
