// The pointer at the window's right edge: SDL reports a point on the edge
// itself (the window's width) when the pointer is held against it; it lands
// on the frame's last column, never one past, at the same size, a whole
// multiple, a fractional scale and letterboxed.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include "platform/events.h"
#include "platform/platform.h"
#include "platform/sdl3_video.h"
#include "tests/input_env.h"

namespace {

struct PointerEdge : testing::Test {
    PlatformApi saved = g_platform;
    void TearDown() override {
        SDL3_DestroyWindow();
        g_platform = saved;
    }
};

TEST_F(PointerEdge, APointOnTheWindowsRightEdgeIsTheFramesLastColumn) {
    const struct {
        const char* what;
        u32 winW, winH, frameW, frameH;
    } cases[] = {
        {"same size", 640, 480, 640, 480},
        {"twice", 1280, 960, 640, 480},
        {"fractional 1.5625", 1000, 750, 640, 480},
        {"bars beside", 1920, 1080, 640, 480},
        {"bars above and below", 1024, 768, 768, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(SDL3_SetHeadless());
        ASSERT_TRUE(SDL3_InitWindow("zarnix test"));
        ASSERT_TRUE(SDL3_CreateWindow(c.winW, c.winH, false)) << SDL_GetError();
        ASSERT_TRUE(SDL3_ResizeWindow(c.frameW, c.frameH, true));
        for (int wx : {(int)c.winW, (int)c.winW + 1}) {
            int fx = -1, fy = -1;
            SDL3_SurfaceCoords(wx, (int)c.winH / 2, &fx, &fy);
            EXPECT_EQ(fx, (int)c.frameW - 1) << "window x " << wx;
        }
        int fx = -1, fy = -1;
        SDL3_SurfaceCoords((int)c.winW / 2, (int)c.winH, &fx, &fy);
        EXPECT_EQ(fy, (int)c.frameH - 1) << "the foot";
        SDL3_DestroyWindow();
    }
}

// The pointer moved to the right edge of its box and a column, or many,
// beyond it stops on the box's last column; the box of the whole screen stops
// it on the screen's last column. The motion still counts whole.
TEST(PointerEdgeEvents, AMotionPastTheRightEdgeStopsOnItsLastColumn) {
    const struct {
        const char* what;
        int boxRight;   // -1: the box of the whole screen
        float x;
        int expected;
    } cases[] = {
        {"on the box's edge", 100, 100, 100},
        {"one column past the box", 100, 101, 100},
        {"two columns past the box", 100, 102, 100},
        {"the screen's last column", -1, 639, 639},
        {"the window's right edge", -1, 640, 639},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InputEnv env;
        Events_PointerBoxToScreen();
        if (c.boxRight >= 0) MouseBoxX1 = c.boxRight;
        MouseX = MouseY = 0;
        LibMouseXDep = 0;
        PlatformEvent ev{};
        ev.type = PEV_MOUSE_MOTION;
        ev.motion = {c.x, 240, c.x, 0, 0};
        PlatformFake_PushEvent(ev);
        ManageEvents();
        EXPECT_EQ(MouseX, c.expected);
        EXPECT_EQ(MouseY, 240);
    }
}

}  // namespace
