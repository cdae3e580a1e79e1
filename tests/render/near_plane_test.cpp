// The near distance of the perspective projections: a point exactly at it is
// projected (an object's corner that touches it is still drawn whole), a point
// one unit nearer the eye is not, in each of the three projections and for
// near distances of several sizes.
#include <gtest/gtest.h>

#include <climits>

#include "render/math3d.h"

namespace {

struct KeptProjection {
    int xc = XCentre, yc = YCentre, nc = NearClip, fx = LFactorX, fy = LFactorY, tp = TypeProj;
    float rx = FRatioX, ry = FRatioY;
    int cam[7] = {CameraXr, CameraYr, CameraZr, CameraXrI, CameraYrI, CameraZrI, CameraZrClip};
    int box[4] = {ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax};
    ProjectPointFn lp = LongProjectPoint;
    ProjectListFn pl = ProjectList;
    ~KeptProjection() {
        XCentre = xc, YCentre = yc, NearClip = nc, LFactorX = fx, LFactorY = fy, TypeProj = tp;
        FRatioX = rx, FRatioY = ry;
        CameraXr = cam[0], CameraYr = cam[1], CameraZr = cam[2], CameraXrI = cam[3], CameraYrI = cam[4];
        CameraZrI = cam[5], CameraZrClip = cam[6];
        ScreenXMin = box[0], ScreenYMin = box[1], ScreenXMax = box[2], ScreenYMax = box[3];
        LongProjectPoint = lp;
        ProjectList = pl;
    }
};

constexpr int kNear[] = {1, 10, 100, 1000};

// A body's points, projected as the body drawing does (org = minus the
// object's camera-space place): a point at the near distance lands on the
// screen at factor / near times its offset; one unit nearer is left out and
// does not widen the drawn box.
TEST(NearPlane, APointAtTheNearDistanceIsProjectedInTheList) {
    for (const int nearClip : kNear) {
        SCOPED_TRACE(nearClip);
        KeptProjection keep;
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
        KeptProjection keep;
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
