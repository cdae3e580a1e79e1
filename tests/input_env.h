#pragma once
// A clean input layer over the fake platform: every test of the event pump, the
// key bindings and the stick starts from start-up values and leaves them so.
#include <cstring>

#include "data/settings_vars.h"
#include "devtools/control.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/joystick.h"
#include "platform/platform.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"

class InputEnv {
public:
    explicit InputEnv(bool touchScreen = false, bool touchRecentres = false) {
        savedX_ = ModeDesiredX;
        savedY_ = ModeDesiredY;
        savedResX_ = ModeResX;
        savedResY_ = ModeResY;
        PlatformFake_Install();
        g_platform.hasTouchScreen = touchScreen;
        g_platform.touchRecentres = touchRecentres;
        ModeDesiredX = ModeResX = 640;
        ModeDesiredY = ModeResY = 480;
        PlatformFakeState& st = PlatformFake_State();
        st.frameW = 640;
        st.frameH = 480;
        st.windowW = 640;
        st.windowH = 480;
        ResetAll();
    }
    ~InputEnv() {
        ResetAll();
        PlatformFake_Restore();
        ModeDesiredX = savedX_;
        ModeDesiredY = savedY_;
        ModeResX = savedResX_;
        ModeResY = savedResY_;
        Events_Reset();
    }
    PlatformFakeState& st() { return PlatformFake_State(); }

    // Adds a connected pad (before any is opened: the fake hands out addresses
    // into its list).
    void AddPad(u32 id, const char* name) {
        PlatformFakePad p{};
        p.id = id;
        p.name = name;
        st().pads.push_back(p);
    }

private:
    static void ResetAll() {
        Events_Reset();
        Input_Reset();
        s_gamepad = nullptr;
        s_gamepadId = 0;
        s_prevLeftDir = s_prevRightDir = 0;
        s_rstickX = s_rstickY = 0;
        s_firstPressedThisFrame = 0;
        JoystickDeadzone = 8000;
        s_eventFilter = nullptr;
        s_onFocusLost = s_onFocusGained = nullptr;
        TimerIgnoreFocus = 0;
        while (TimerLock > 0) UnlockTimer();
        s_console_open = 0;
        s_just_closed = 0;
        s_replaySample = -1;
        s_active = 0;
        CubeMode = 0;
        FollowCamera = 0;
        GamepadCameraAnalog = 1;
        Input_ConsoleEditHook = nullptr;
    }
    u32 savedX_, savedY_, savedResX_, savedResY_;
};

// Tests a binding code in the key table.
inline bool CodeDown(u32 code) { return Input_CodeDown(code); }
