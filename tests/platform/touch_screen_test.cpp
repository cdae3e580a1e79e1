// Whether the SDL3 backend reports a touch screen, and what the program does
// with that: the on-screen buttons are only enabled on a direct touch device.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <map>

#include "tests/blackbox.h"
#include "platform/platform.h"
#include "platform/sdl3_input.h"
#include "platform/sdl3_video.h"

namespace {

std::map<SDL_TouchID, SDL_TouchDeviceType> s_types;
SDL_TouchDeviceType FakeType(SDL_TouchID id) {
    auto it = s_types.find(id);
    return it == s_types.end() ? SDL_TOUCH_DEVICE_INVALID : it->second;
}

TEST(TouchScreen, OnlyADirectDeviceCounts) {
    struct Case {
        const char* what;
        std::vector<std::pair<SDL_TouchID, SDL_TouchDeviceType>> devices;
        bool touchScreen;
    } cases[] = {
        {"no device", {}, false},
        {"a touchpad with absolute positions", {{7, SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE}}, false},
        {"a touchpad with relative motion", {{7, SDL_TOUCH_DEVICE_INDIRECT_RELATIVE}}, false},
        {"a device the library no longer knows", {{7, SDL_TOUCH_DEVICE_INVALID}}, false},
        {"a touch screen", {{9, SDL_TOUCH_DEVICE_DIRECT}}, true},
        {"the library's stand-in for pen input", {{SDL_PEN_TOUCHID, SDL_TOUCH_DEVICE_DIRECT}}, false},
        {"the mouse as touch, when asked for", {{SDL_MOUSE_TOUCHID, SDL_TOUCH_DEVICE_DIRECT}}, true},
        {"a touchpad and then a touch screen",
         {{7, SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE}, {9, SDL_TOUCH_DEVICE_DIRECT}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_types.clear();
        std::vector<SDL_TouchID> ids;
        for (auto& [id, type] : c.devices) ids.push_back(id), s_types[id] = type;
        EXPECT_EQ(SDL3_AnyDirectTouch(ids.data(), (int)ids.size(), FakeType), c.touchScreen);
    }
    EXPECT_FALSE(SDL3_AnyDirectTouch(nullptr, 3, FakeType));   // a failed list query
}

// SDL's only way to present a touch device without the hardware here: with
// the mouse-as-touch hint it registers the mouse as a direct touch device once
// video runs (dummy driver).
TEST(TouchScreen, TheBackendAsksTheLibraryWhenVideoStarts) {
    const PlatformApi saved = g_platform;
    for (bool mouseTouch : {false, true}) {
        SCOPED_TRACE(mouseTouch ? "mouse as touch" : "no touch device");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, mouseTouch ? "1" : "0");
        g_platform.hasTouchScreen = !mouseTouch;   // the call must overwrite it
        ASSERT_TRUE(SDL3_SetHeadless());
        ASSERT_TRUE(SDL3_InitWindow("zarnix touch test")) << SDL_GetError();
        EXPECT_EQ(g_platform.hasTouchScreen, mouseTouch ? 1 : 0);
        SDL3_EndWindow();
    }
    SDL_ResetHint(SDL_HINT_MOUSE_TOUCH_EVENTS);
    g_platform = saved;
}

TEST(TouchScreen, TheProgramEnablesTheOverlayOnlyOnATouchScreen) {
    using namespace blackbox;
    Sandbox box;
    box.MakeGameData("game");
    const std::string kLine = "TouchOverlay: initialised for touchscreen (14 buttons)";
    for (bool mouseTouch : {false, true}) {
        SCOPED_TRACE(mouseTouch ? "mouse as touch" : "no touch device");
        std::vector<std::string> env;
        if (mouseTouch) env.push_back("SDL_MOUSE_TOUCH_EVENTS=1");
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.out + r.err, kLine), mouseTouch ? 1u : 0u) << r.err;
    }
}

}  // namespace
