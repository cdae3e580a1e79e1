#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/input_env.h"
#include "platform/keyboard_keys.h"
#include "render/box.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "tests/test_capture.h"

namespace {

PlatformEvent Ev(u32 type) {
    PlatformEvent ev{};
    ev.type = type;
    return ev;
}

PlatformEvent Motion(float x, float y, float dx, float dy, u8 fromTouch = 0) {
    PlatformEvent ev = Ev(PEV_MOUSE_MOTION);
    ev.motion = {x, y, dx, dy, fromTouch};
    return ev;
}

PlatformEvent Button(u32 type, u8 button, u8 fromTouch = 0) {
    PlatformEvent ev = Ev(type);
    ev.button.x = ev.button.y = 10;
    ev.button.button = button;
    ev.button.fromTouch = fromTouch;
    return ev;
}

PlatformEvent Wheel(float y) {
    PlatformEvent ev = Ev(PEV_MOUSE_WHEEL);
    ev.wheel.y = y;
    return ev;
}

PlatformEvent Pad(u32 type, u32 id) {
    PlatformEvent ev = Ev(type);
    ev.pad.id = id;
    return ev;
}

PlatformEvent Finger(u32 type, u64 id, float x, float y, u8 indirect = 0) {
    PlatformEvent ev = Ev(type);
    ev.finger = {id, x, y, indirect};
    return ev;
}

// Window-normalised centre of an overlay row (the fake window equals the frame).
PlatformEvent OnRow(u32 type, u64 id, int row) {
    return Finger(type, id, kButtons[row].cx, kButtons[row].cy);
}

void Pump(std::initializer_list<PlatformEvent> events) {
    for (const PlatformEvent& e : events) PlatformFake_PushEvent(e);
    ManageEvents();
}

int g_lost, g_gained;

TEST(ManageEvents, FocusChangesKeepTheHoldBalanced) {
    InputEnv env;
    env.st().windowInitialized = true;
    s_onFocusLost = [] { g_lost++; };
    s_onFocusGained = [] { g_gained++; };
    g_lost = g_gained = 0;

    // Start-up: the first focus gained creates no hold to release.
    Pump({Ev(PEV_FOCUS_GAINED)});
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(TimerLock, 0);
    EXPECT_EQ(BoxCleanClip, 1);
    BoxCleanClip = 0;

    struct Step {
        u32 type;
        int lock;
        u8 active;
        int lost, gained;
    } steps[] = {
        {PEV_FOCUS_LOST, 1, 0, 1, 0},  {PEV_FOCUS_LOST, 1, 0, 1, 0},  {PEV_FOCUS_GAINED, 0, 1, 1, 1},
        {PEV_FOCUS_GAINED, 0, 1, 1, 1}, {PEV_FOCUS_LOST, 1, 0, 2, 1}, {PEV_FOCUS_GAINED, 0, 1, 2, 2},
    };
    int i = 0;
    for (const Step& s : steps) {
        Pump({Ev(s.type)});
        EXPECT_EQ(TimerLock, s.lock) << "step " << i;
        EXPECT_EQ(AppActive, s.active) << "step " << i;
        EXPECT_EQ(g_lost, s.lost) << "step " << i;
        EXPECT_EQ(g_gained, s.gained) << "step " << i;
        i++;
    }

    // Ignoring focus: no hold, but focus and audio still follow.
    TimerIgnoreFocus = 1;
    Pump({Ev(PEV_FOCUS_LOST)});
    EXPECT_EQ(TimerLock, 0);
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(g_lost, 3);
    Pump({Ev(PEV_FOCUS_GAINED)});
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(g_gained, 3);
}

// While a session is recorded or replayed its game time follows the recorded
// clock alone: a focus loss takes no hold, and its return gives none back
// (another hold stays). A hold taken before the session began is still given
// back when the focus returns.
TEST(ManageEvents, AFocusLossHoldsNoGameTimeWhileASessionIsRecorded) {
    InputEnv env;
    env.st().windowInitialized = true;
    bool (*const kept)() = g_clockRunsUnfocused;
    static bool s_session;
    g_clockRunsUnfocused = [] { return s_session; };
    TimerIgnoreFocus = 0;
    s_session = false;
    Pump({Ev(PEV_FOCUS_GAINED)});
    ASSERT_EQ(TimerLock, 0);

    struct Step {
        bool session;
        u32 type;
        int lock;
    } steps[] = {
        {true, PEV_FOCUS_LOST, 0},     // no hold
        {true, PEV_FOCUS_GAINED, 0},
        {false, PEV_FOCUS_LOST, 1},    // held before the session began...
        {true, PEV_FOCUS_GAINED, 0},   // ...and given back inside it
        {true, PEV_FOCUS_LOST, 0},
        {false, PEV_FOCUS_GAINED, 0},  // the session ended unfocused: nothing to give back
    };
    int i = 0;
    for (const Step& st : steps) {
        s_session = st.session;
        Pump({Ev(st.type)});
        EXPECT_EQ(TimerLock, st.lock) << "step " << i;
        i++;
    }
    // Another hold is not given back by a return the session's loss did not hold.
    s_session = true;
    Pump({Ev(PEV_FOCUS_LOST)});
    LockTimer();
    Pump({Ev(PEV_FOCUS_GAINED)});
    EXPECT_EQ(TimerLock, 1);
    UnlockTimer();
    g_clockRunsUnfocused = kept;
}

TEST(ManageEvents, FilterSeesEveryEventFirst) {
    InputEnv env;
    env.st().windowInitialized = true;
    static int seen;
    seen = 0;
    s_eventFilter = [](PlatformEvent* ev) {
        seen++;
        return ev->type == PEV_MOUSE_WHEEL || ev->type == PEV_QUIT ? 1 : 0;
    };
    Pump({Wheel(3), Ev(PEV_QUIT), Button(PEV_MOUSE_DOWN, 1)});
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(MouseWheelYAccum, 0);   // consumed
    EXPECT_EQ(Click, 1);              // passed on
}

TEST(ManageEvents, WheelRoundsHalvesAwayFromZeroAndClamps) {
    InputEnv env;
    struct Case {
        std::vector<float> amounts;
        int accum;
    } cases[] = {
        {{0.5f}, 1},   {{-0.5f}, -1},     {{0.49f}, 0},   {{1.5f}, 2},      {{-2.5f}, -3},
        {std::vector<float>(20, 1.0f), 8}, {{-20.0f}, -8}, {{8.0f, -3.0f}, 5}, {{1e30f}, 8}, {{-1e30f}, -8},
    };
    for (const Case& c : cases) {
        MouseWheelYAccum = 0;
        for (float a : c.amounts) PlatformFake_PushEvent(Wheel(a));
        ManageEvents();
        EXPECT_EQ(MouseWheelYAccum, c.accum) << c.amounts[0];
    }
}

TEST(ManageEvents, PointerBoxClicksAndInputKind) {
    InputEnv env;
    env.st().ticks = 500;
    MouseBoxX0 = 10;
    MouseBoxY0 = 20;
    MouseBoxX1 = 100;
    MouseBoxY1 = 200;
    s_showSpriteAfterFirstMotion = 1;
    FlagMouse = 0;
    LastInputWasTouch = 1;

    Pump({Motion(300, 250, 50, 30)});
    EXPECT_EQ(MouseX, 100);   // on the box edge
    EXPECT_EQ(MouseY, 200);
    EXPECT_EQ(LibMouseXDep, 50);   // the full motion still counts
    EXPECT_EQ(LibMouseYDep, 30);
    EXPECT_EQ(s_mouseMotionFlag, 1);
    EXPECT_EQ(LastInputWasTouch, 0);
    EXPECT_EQ(s_lastPointerActivityMs, 500u);
    EXPECT_EQ(FlagMouse, 1);
    EXPECT_EQ(s_showSpriteAfterFirstMotion, 0);

    // A motion from touch keeps the touch flag and the activity time.
    LastInputWasTouch = 1;
    env.st().ticks = 900;
    Pump({Motion(5, 5, 1, 1, 1)});
    EXPECT_EQ(MouseX, 10);
    EXPECT_EQ(s_pointerIsFinger, 1);
    EXPECT_EQ(LastInputWasTouch, 1);
    EXPECT_EQ(s_lastPointerActivityMs, 500u);

    struct ClickCase {
        u32 type;
        u8 button;
        int click;
    } clicks[] = {
        {PEV_MOUSE_DOWN, 1, 1}, {PEV_MOUSE_DOWN, 3, 3}, {PEV_MOUSE_DOWN, 2, 7}, {PEV_MOUSE_DOWN, 4, 7},
        {PEV_MOUSE_UP, 1, 6},   {PEV_MOUSE_UP, 2, 2},   {PEV_MOUSE_UP, 3, 0},
    };
    for (const ClickCase& c : clicks) {
        Pump({Button(c.type, c.button)});
        EXPECT_EQ(Click, c.click) << (int)c.button;
    }

    // Keys: repeats are not counted as new key-downs.
    Pump({Ev(PEV_KEY_DOWN), Ev(PEV_KEY_UP)});
    PlatformEvent rep = Ev(PEV_KEY_DOWN);
    rep.key.repeat = 1;
    Pump({rep});
    EXPECT_EQ(InputFlow.key_down_events, 1u);
    EXPECT_EQ(InputFlow.key_up_events, 1u);
    EXPECT_EQ(LastInputWasKeyboard, 1);

    // A small axis motion does not count as gamepad input; a large one does.
    PlatformEvent axis = Ev(PEV_PAD_AXIS);
    axis.axis.value = 8000;
    Pump({axis});
    EXPECT_EQ(LastInputWasKeyboard, 1);
    axis.axis.value = -8001;
    Pump({axis});
    EXPECT_EQ(LastInputWasKeyboard, 0);
}

TEST(ManageEvents, GamepadHotPlug) {
    InputEnv env;
    env.AddPad(11, "First");
    env.AddPad(22, "Second");

    StderrCapture cap;
    Pump({Pad(PEV_PAD_ADDED, 22), Pad(PEV_PAD_ADDED, 11)});
    EXPECT_EQ(s_gamepadId, 22u);   // a second pad is not opened while one is
    EXPECT_FALSE(env.st().pads[0].open);

    // Removing the pad that is not open changes nothing.
    Pump({Pad(PEV_PAD_REMOVED, 11)});
    EXPECT_EQ(s_gamepadId, 22u);

    // The open pad's held button reads up as soon as it is removed, and the
    // other connected pad is opened at once.
    env.st().pads[1].buttons[0] = true;
    UpdateJoystick();
    s_prevLeftDir = 3;
    ASSERT_TRUE(Input_CodeDown(K_PAD_SOUTH));
    env.st().pads[1].id = 0;   // gone from the list
    Pump({Pad(PEV_PAD_REMOVED, 22)});
    EXPECT_FALSE(Input_CodeDown(K_PAD_SOUTH));
    EXPECT_EQ(s_prevLeftDir, 0);
    EXPECT_FALSE(env.st().pads[1].open);
    EXPECT_EQ(s_gamepadId, 11u);
    std::string err = cap.Finish();
    EXPECT_NE(err.find("Gamepad connected: Second"), std::string::npos) << err;
    EXPECT_NE(err.find("Gamepad connected: First"), std::string::npos) << err;

    // A pad that cannot be opened on hot-plug is ignored until the next event.
    s_gamepad = nullptr;
    s_gamepadId = 0;
    env.st().fail[PSLOT_OPEN_GAMEPAD] = true;
    Pump({Pad(PEV_PAD_ADDED, 11)});
    EXPECT_EQ(s_gamepad, nullptr);
    env.st().fail[PSLOT_OPEN_GAMEPAD] = false;
    Pump({Pad(PEV_PAD_ADDED, 11)});
    EXPECT_EQ(s_gamepadId, 11u);
}

TEST(MapToGameCoords, ScalesIntoTheFrameAndClamps) {
    InputEnv env;
    env.st().windowW = 1280;
    env.st().windowH = 960;
    struct Case {
        float x, y, ex, ey;
    } cases[] = {
        {0.5f, 0.25f, 0.5f, 0.25f},
        {1.0f, 1.0f, 639.0f / 640, 479.0f / 480},
        {-0.5f, 2.0f, 0.0f, 479.0f / 480},
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        MapToGameCoords(&x, &y);
        EXPECT_FLOAT_EQ(x, c.ex);
        EXPECT_FLOAT_EQ(y, c.ey);
    }
    env.st().windowW = 0;
    float x = 0.3f, y = 0.7f;
    MapToGameCoords(&x, &y);
    EXPECT_EQ(x, 0.3f);
    env.st().windowW = 1280;
    ModeResX = 0;
    MapToGameCoords(&x, &y);
    EXPECT_EQ(x, 0.3f);
    EXPECT_EQ(y, 0.7f);
}

TEST(TouchOverlay, FingersPressAndReleaseVirtualKeys) {
    InputEnv env(true);
    ASSERT_EQ(s_supported, 1);
    const int U = 4, L = 6, ACT = 9, HIDE = 1, ESC = 0;

    // The first touch only shows the overlay.
    Pump({OnRow(PEV_FINGER_DOWN, 1, U)});
    EXPECT_EQ(LastInputWasTouch, 1);
    EXPECT_EQ(s_pressed[U], 0);
    Pump({OnRow(PEV_FINGER_UP, 1, U)});

    // Visible now: "U" presses Up; sliding to "L" releases Up and presses Left.
    Pump({OnRow(PEV_FINGER_DOWN, 1, U)});
    EXPECT_EQ(s_pressed[U], 1);
    EXPECT_EQ(s_virtual_keys[K_UP], 0x80);
    EXPECT_EQ(TabKeys[K_UP], 0x80);
    Pump({OnRow(PEV_FINGER_MOTION, 1, L)});
    EXPECT_EQ(s_pressed[U], 0);
    EXPECT_EQ(TabKeys[K_UP], 0);
    EXPECT_EQ(s_virtual_keys[K_UP], 0);
    EXPECT_EQ(s_pressed[L], 1);
    EXPECT_EQ(TabKeys[K_LEFT], 0x80);
    // Off every button: released; the finger stays tracked.
    Pump({Finger(PEV_FINGER_MOTION, 1, 0.5f, 0.5f)});
    EXPECT_EQ(s_pressed[L], 0);
    EXPECT_EQ(s_fingers[0].button, -1);
    Pump({OnRow(PEV_FINGER_MOTION, 1, ACT)});
    EXPECT_EQ(TabKeys[K_SPACE], 0x80);
    // The held virtual key is part of the polled table.
    PollInput();
    EXPECT_NE(Input & (1u << 7), 0u);
    Pump({OnRow(PEV_FINGER_UP, 1, ACT)});
    EXPECT_EQ(s_pressed[ACT], 0);
    EXPECT_EQ(s_virtual_keys[K_SPACE], 0);

    // Eight fingers down; the ninth is ignored.
    for (u64 id = 10; id < 18; id++) Pump({Finger(PEV_FINGER_DOWN, id, 0.5f, 0.5f)});
    Pump({OnRow(PEV_FINGER_DOWN, 99, ESC)});
    EXPECT_EQ(s_pressed[ESC], 0);
    for (const T_TOUCH_FINGER& f : s_fingers) EXPECT_NE(f.id, 99u);
    for (u64 id = 10; id < 18; id++) Pump({Finger(PEV_FINGER_UP, id, 0.5f, 0.5f)});
    Pump({OnRow(PEV_FINGER_UP, 99, ESC)});   // unknown finger: ignored

    // HIDE releases everything and dismisses the overlay.
    Pump({OnRow(PEV_FINGER_DOWN, 2, U), OnRow(PEV_FINGER_DOWN, 3, HIDE)});
    EXPECT_EQ(s_dismissed, 1);
    EXPECT_EQ(s_pressed[U], 0);
    EXPECT_EQ(TabKeys[K_UP], 0);
    for (const T_TOUCH_FINGER& f : s_fingers) EXPECT_EQ(f.active, 0);
    // The finger that held "U" is forgotten: its lift changes nothing.
    Pump({OnRow(PEV_FINGER_UP, 2, U)});
    EXPECT_EQ(s_dismissed, 1);

    // Rows are hit in order, inside their ellipses only.
    EXPECT_EQ(TouchOverlay_HitTest(kButtons[13].cx, kButtons[13].cy), 13);
    EXPECT_EQ(TouchOverlay_HitTest(kButtons[U].cx + kButtons[U].rx * 0.99f, kButtons[U].cy), U);
    EXPECT_EQ(TouchOverlay_HitTest(kButtons[U].cx + kButtons[U].rx * 0.8f, kButtons[U].cy + kButtons[U].ry * 0.8f),
              -1);
}

TEST(TouchOverlay, WithoutATouchScreenFingersDoNothing) {
    InputEnv env(false);
    Pump({OnRow(PEV_FINGER_DOWN, 1, 4), OnRow(PEV_FINGER_DOWN, 1, 4)});
    EXPECT_EQ(LastInputWasTouch, 0);
    EXPECT_EQ(s_pressed[4], 0);
}

TEST(TouchOverlay, DirectTouchInGameplayAsksForARecentre) {
    InputEnv env(true, true);
    s_gameplay = 1;
    Pump({OnRow(PEV_FINGER_DOWN, 1, 4)});
    EXPECT_EQ(s_recenterPending, 1);
    EXPECT_EQ(LastInputWasTouch, 0);   // went no further
    Pump({Ev(PEV_FOCUS_LOST)});
    EXPECT_EQ(s_recenterPending, 0);
    Pump({OnRow(PEV_FINGER_DOWN, 2, 4)});   // unfocused: an ordinary touch
    EXPECT_EQ(s_recenterPending, 0);
    EXPECT_EQ(LastInputWasTouch, 1);
    Pump({Ev(PEV_FOCUS_GAINED), OnRow(PEV_FINGER_DOWN, 3, 4)});
    EXPECT_EQ(s_recenterPending, 1);
}

void PrintEnd() { fprintf(stderr, "end %d: %s\n", End_Num, End_Error ? End_Error : ""); }

TEST(ManageEventsDeath, QuitEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    InputEnv env;
    env.st().windowInitialized = true;
    PlatformFake_PushSimple(PEV_QUIT);
    EXPECT_EXIT(ManageEvents(), testing::ExitedWithCode(0), "");
    // An automated run stopped from outside is a failure, not a success.
    s_active = 1;
    EXPECT_EXIT(
        {
            atexit(PrintEnd);
            ManageEvents();
        },
        testing::ExitedWithCode(1), "end 5: control: ");
    s_active = 0;
}

}  // namespace
