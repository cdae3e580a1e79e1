// Outdoors the depth sort keeps a thing while the circle it makes on the
// screen touches the screen: one whose middle has left the screen but whose
// lower, upper, right or left part still shows is drawn, one a pixel further
// out is not.
#include <gtest/gtest.h>
#include "data/settings_vars.h"
#include "game/game.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "tests/exterior_env.h"
#include "world/sort.h"

namespace {

struct Box6 {
    s32 x0, y0, z0, x1, y1, z1;
};

// The thing's circle on the screen: its centre's projection and the
// projected length of the box's half diagonal, measured across.
struct Circle {
    bool seen = false;
    s32 cx = 0, cy = 0, rr = 0;
};
Circle CircleOf(const Box6& b) {
    Circle c;
    const s32 mx = (b.x0 + b.x1) >> 1, my = (b.y0 + b.y1) >> 1, mz = (b.z0 + b.z1) >> 1;
    const s32 r = Distance3D(mx, my, mz, b.x1, b.y1, b.z1);
    LongRotatePointF(&MatriceWorld, mx, my, mz);
    const s32 x0 = X0, y0 = Y0, z0 = Z0;
    if (!LongProjectPoint(x0 + r, y0, z0)) return c;
    const s32 xr = Xp;
    if (!LongProjectPoint(x0, y0, z0)) return c;
    c.seen = true;
    c.cx = Xp, c.cy = Yp, c.rr = xr - Xp;
    return c;
}

TEST(ExteriorSortScreenBox, AThingPartlyOnScreenIsKept) {
    ExteriorEnv env{640, 480};
    ASSERT_TRUE(env.ok);
    enum Edge { kBottom, kTop, kRight, kLeft };
    const struct {
        const char* what;
        Edge e;
        int axis;           // the box slides along X (0) or Y (1, up)
        s32 onEdge, past;   // the circle's edge when just kept, when just dropped
    } cases[] = {
        {"its lower part at the top of the screen", kBottom, 1, 0, -1},
        {"its upper part at the foot of the screen", kTop, 1, 479, 480},
        {"its right part at the left of the screen", kRight, 0, 0, -1},
        {"its left part at the right of the screen", kLeft, 0, 639, 640},
    };
    auto edge = [](Edge e, const Circle& c) {
        switch (e) {
        case kBottom: return c.cy + c.rr;
        case kTop: return c.cy - c.rr;
        case kRight: return c.cx + c.rr;
        default: return c.cx - c.rr;
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool foundOn = false, foundPast = false;
        for (s32 d = -30000; d <= 30000 && !(foundOn && foundPast); d++) {
            Box6 b{16184, 1500, 16184, 16584, 1900, 16584};
            s32* lo = c.axis == 0 ? &b.x0 : &b.y0;
            s32* hi = c.axis == 0 ? &b.x1 : &b.y1;
            *lo += d, *hi += d;
            const Circle circle = CircleOf(b);
            if (!circle.seen) continue;
            const s32 v = edge(c.e, circle);
            if (v != c.onEdge && v != c.past) continue;
            const bool kept = v == c.onEdge;
            if (kept ? foundOn : foundPast) continue;
            (kept ? foundOn : foundPast) = true;
            // The middle of the thing is off the screen on that side.
            switch (c.e) {
            case kBottom: ASSERT_LT(circle.cy, 0); break;
            case kTop: ASSERT_GE(circle.cy, 480); break;
            case kRight: ASSERT_LT(circle.cx, 0); break;
            default: ASSERT_GE(circle.cx, 640); break;
            }
            Sort_Reset();
            TreeInsert(s16(SORT_ACTOR | 1), (b.x0 + b.x1) / 2, b.y0, (b.z0 + b.z1) / 2, b.x0, b.y0, b.z0, b.x1, b.y1,
                       b.z1);
            EXPECT_EQ(NbTriObj, kept ? 1 : 0) << "the circle's edge at " << v << ", slid by " << d;
        }
        EXPECT_TRUE(foundOn && foundPast) << "no slide puts the circle's edge on the border";
    }
    Sort_Reset();
}

}  // namespace
