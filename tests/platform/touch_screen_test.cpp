// The SDL3 backend reports no touch screen, whatever touch devices the
// library lists: the on-screen buttons stay off and no finger reaches the game.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include "tests/blackbox.h"
#include "platform/platform.h"
#include "platform/sdl3_video.h"

namespace {

// With the mouse-as-touch hint the library registers the mouse as a direct
// touch device once video runs (dummy driver): the stand-in for a touch
// screen on a machine without one.
TEST(TouchScreen, TheBackendReportsNoneEvenWhenTheLibraryListsOne) {
    EXPECT_EQ(g_platform.hasTouchScreen, 0);
    const PlatformApi saved = g_platform;
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    ASSERT_TRUE(SDL3_SetHeadless());
    ASSERT_TRUE(SDL3_InitWindow("zarnix touch test")) << SDL_GetError();
    int count = 0;
    SDL_TouchID* devices = SDL_GetTouchDevices(&count);
    bool direct = false;
    for (int i = 0; devices && i < count; i++)
        direct = direct || (devices[i] == SDL_MOUSE_TOUCHID && SDL_GetTouchDeviceType(devices[i]) == SDL_TOUCH_DEVICE_DIRECT);
    SDL_free(devices);
    EXPECT_TRUE(direct) << "the library lists the mouse as a touch screen";
    EXPECT_EQ(g_platform.hasTouchScreen, 0);
    SDL3_EndWindow();
    SDL_ResetHint(SDL_HINT_MOUSE_TOUCH_EVENTS);
    g_platform = saved;
}

TEST(TouchScreen, TheProgramNeverEnablesTheOverlay) {
    using namespace blackbox;
    Sandbox box;
    box.MakeGameData("game");
    for (bool mouseTouch : {false, true}) {
        SCOPED_TRACE(mouseTouch ? "mouse as touch" : "no touch device");
        std::vector<std::string> env;
        if (mouseTouch) env.push_back("SDL_MOUSE_TOUCH_EVENTS=1");
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.out + r.err + box.Log(), "TouchOverlay"), 0u) << r.err;
    }
}

}  // namespace
