#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/config.h"
#include "data/config_io.h"
#include "tests/draw2d_screen.h"
#include "tests/input_env.h"
#include "platform/keyboard_keys.h"
#include "tests/test_capture.h"

namespace {

void Hold(InputEnv& env, std::initializer_list<u32> scancodes) {
    memset(env.st().keyboard, 0, sizeof env.st().keyboard);
    for (u32 s : scancodes) env.st().keyboard[s] = 1;
}

struct LatchStep {
    std::initializer_list<u32> held;
    u32 mask;
    u32 input;
    u32 latched;
};

TEST(GetInput, LatchTable) {
    InputEnv env;
    const u32 A0 = 1u << 0, A7 = 1u << 7;
    const LatchStep steps[] = {
        {{K_UP}, 0, A0, 0},                  // held: the action shows
        {{K_UP}, 0, A0, 0},                  // still held: still shows
        {{K_UP}, A0, 0, A0},                 // consumed: hidden and latched
        {{K_UP}, 0, 0, A0},                  // held on: stays hidden
        {{K_UP, K_SPACE}, 0, A7, A0},        // another action is unaffected
        {{K_KP_8, K_SPACE}, 0, A7, A0},      // second binding of the action keeps it held
        {{K_SPACE}, 0, A7, 0},               // released: the latch ends
        {{K_UP, K_SPACE}, 0, A0 | A7, 0},    // pressed again: shows again
        {{K_UP, K_SPACE}, A0 | A7, 0, A0 | A7},
        {{}, 0, 0, 0},
        {{}, A0, 0, 0},                      // a mask on an action not held latches nothing
        {{K_UP}, 0, A0, 0},
    };
    int i = 0;
    for (const LatchStep& s : steps) {
        Hold(env, s.held);
        GetInput(s.mask);
        EXPECT_EQ(Input, s.input) << "step " << i;
        EXPECT_EQ(NoRepeatInput, s.latched) << "step " << i;
        i++;
    }
    ClearNoRepeatInput();
    EXPECT_EQ(NoRepeatInput, 0u);
}

TEST(GetInput, KeyTableCodesAndBindingsOfEveryKind) {
    InputEnv env;
    env.AddPad(1, "Pad");
    ASSERT_TRUE(OpenFirstAvailableGamepad());

    // A high scancode (media key) as a binding reads as down only while held,
    // and a code outside the table never reads as down.
    DefKeys[12] = {300, 2000};
    InitInput();
    EXPECT_EQ(NbKeys, 128);
    Hold(env, {300});
    GetInput(0);
    EXPECT_EQ(Input, 1u << 12);
    EXPECT_EQ(Key, 300u);
    EXPECT_EQ(TabKeys[224 + 300 / 8], 1u << (300 & 7));
    Hold(env, {});
    GetInput(0);
    EXPECT_EQ(Input, 0u);
    EXPECT_FALSE(Input_CodeDown(2000));

    // The lowest held scancode is Key; below 256 first.
    Hold(env, {K_SPACE, K_A, 400});
    GetInput(0);
    EXPECT_EQ(Key, (u32)K_A);

    // The east button is action 9's gamepad binding; with the modal circle off
    // it is an ordinary binding.
    Hold(env, {});
    env.st().pads[0].buttons[1] = true;
    UpdateJoystick();
    GetInput(0);
    EXPECT_EQ(Input, 1u << 9);
}

TEST(InitInput, ModalCircleGivesTheEastButtonToTheMenusOrToGameplay) {
    InputEnv env;
    env.AddPad(1, "Pad");
    ASSERT_TRUE(OpenFirstAvailableGamepad());
    GamepadKeys[13] = {K_PAD_EAST, 0};
    s_modalCircle = 1;
    InitInput();
    PlatformFakePad& pad = env.st().pads[0];

    // Menus: east acts as action 9 (its own binding and the circle's).
    pad.buttons[1] = true;
    MyGetInput();
    EXPECT_EQ(Input, 1u << 9);
    // Entering gameplay with east held: the press spans the switch and is ignored.
    MyGetGameplayInput();
    EXPECT_EQ(s_padGameplay, 1);
    EXPECT_EQ(s_circleSuppressed, 1);
    EXPECT_EQ(Input & (1u << 13), 0u);
    // Released (the switch sees the previous poll's table), then pressed again
    // in gameplay: action 13.
    pad.buttons[1] = false;
    MyGetGameplayInput();
    MyGetGameplayInput();
    EXPECT_EQ(s_circleSuppressed, 0);
    pad.buttons[1] = true;
    MyGetGameplayInput();
    EXPECT_NE(Input & (1u << 13), 0u);
    // Back to the menus while held: suppressed again until released.
    MyGetInput();
    EXPECT_EQ(s_padGameplay, 0);
    EXPECT_EQ(s_circleSuppressed, 1);

    // With the modal circle off the east binding of action 13 is plain.
    s_modalCircle = 0;
    InitInput();
    MyGetInput();
    EXPECT_NE(Input & (1u << 13), 0u);
}

TEST(PollInput, ConsoleKeyNeverReachesTheGame) {
    InputEnv env;
    struct Case {
        int toggle;
        std::initializer_list<u32> held;
        u32 key;
    } cases[] = {
        {K_F12, {K_F12}, 0},
        {K_F12, {K_F12, K_UP}, 0},   // F12 is the lowest held: Key is cleared, not moved on
        {300, {300}, 0},
        {300, {300, K_UP}, K_UP},
    };
    int saved = s_toggle_scancode;
    for (const Case& c : cases) {
        s_toggle_scancode = c.toggle;
        Hold(env, c.held);
        PollInput();
        EXPECT_FALSE(Input_CodeDown((u32)c.toggle)) << c.toggle;
        EXPECT_EQ(Key, c.key) << c.toggle;
    }
    s_toggle_scancode = saved;
}

TEST(PollInput, MenuDirectionsMyKeyAndWaitNoKey) {
    // With the console open a poll presents the frame: a screen of its own,
    // whatever earlier tests left in the screen and pointer state.
    TestScreen screen(640, 480);
    InputEnv env;
    Hold(env, {K_KP_8});
    PollInput();
    EXPECT_EQ(s_input, 1u);
    EXPECT_EQ(s_held, 1u);
    EXPECT_EQ(MyKey, (u32)K_KP_8);

    // Directions held while the console is open stay ignored after it closes.
    s_console_open = 1;
    Hold(env, {K_LEFT});
    PollInput();
    EXPECT_EQ(s_input, 0u);
    EXPECT_EQ(MyKey, 0u);
    EXPECT_EQ(Input, 0u);
    EXPECT_TRUE(std::all_of(TabKeys, TabKeys + kTabKeysSize, [](u8 b) { return b == 0; }));
    s_console_open = 0;
    PollInput();
    EXPECT_EQ(s_held, 4u);
    EXPECT_EQ(s_input, 0u);
    Hold(env, {});
    PollInput();
    Hold(env, {K_LEFT});
    PollInput();
    EXPECT_EQ(s_input, 4u);

    // WaitNoKey hides keys until every key is released once.
    WaitNoKey = 1;
    PollInput();
    EXPECT_EQ(MyKey, 0u);
    EXPECT_EQ(WaitNoKey, 1);
    Hold(env, {});
    PollInput();
    EXPECT_EQ(WaitNoKey, 0);
    Hold(env, {K_RETURN});
    PollInput();
    EXPECT_EQ(MyKey, (u32)K_RETURN);

    // A gamepad press gives MyKey when no key is held.
    env.AddPad(1, "Pad");
    ASSERT_TRUE(OpenFirstAvailableGamepad());
    Hold(env, {});
    env.st().pads[0].buttons[11] = true;   // pad up
    PollInput();
    EXPECT_EQ(MyKey, (u32)K_PAD_DPAD_UP);
    EXPECT_EQ(s_input, 1u);
    PollInput();
    EXPECT_EQ(MyKey, 0u);   // only the poll where it rose
}

// A key pressed and released between two polls (a quick tap, as a script or a
// fast finger makes it) reads as down for exactly the next poll, in the key
// table, the menu key and the action bits alike.
TEST(PollInput, AKeyTappedBetweenTwoPollsCountsOnce) {
    struct Case {
        u32 scancode;
        u8 repeat;          // a repeat event is no new press
        bool filtered;      // the console's feed takes the events
        u32 myKey;          // MyKey of the poll after the tap
        u32 input;          // action bits of that poll
    };
    const Case cases[] = {
        {K_ESC, 0, false, K_ESC, 0},
        {K_SPACE, 0, false, K_SPACE, 1u << 7},
        {K_UP, 0, false, K_UP, 1u << 0},
        {K_SPACE, 1, false, 0, 0},
        {K_ESC, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        InputEnv env;
        if (c.filtered) s_eventFilter = [](PlatformEvent*) { return 1; };
        PollInput();
        PlatformFake_PushKey(PEV_KEY_DOWN, c.scancode, 0, c.repeat);
        PlatformFake_PushKey(PEV_KEY_UP, c.scancode);
        PollInput();   // the keyboard state shows nothing held: only the events tell
        s_eventFilter = nullptr;
        EXPECT_EQ(MyKey, c.myKey) << c.scancode;
        EXPECT_EQ(Input, c.input) << c.scancode;
        EXPECT_EQ(Input_CodeDown(c.scancode), c.myKey != 0) << c.scancode;
        PollInput();
        EXPECT_EQ(MyKey, 0u) << "a tap is one poll's press: " << c.scancode;
        EXPECT_EQ(Input, 0u) << c.scancode;
    }
    // A tap of a key that is also held changes nothing on release.
    InputEnv env;
    Hold(env, {K_RETURN});
    PlatformFake_PushKey(PEV_KEY_DOWN, K_RETURN);
    PollInput();
    EXPECT_EQ(MyKey, (u32)K_RETURN);
    Hold(env, {});
    PollInput();
    EXPECT_EQ(MyKey, 0u);
}

TEST(PollInput, ConsoleClosingDropsTheKeysOfThatPoll) {
    InputEnv env;
    int edits = 0;
    static int* s_edits;
    s_edits = &edits;
    Input_ConsoleEditHook = [] {
        ++*s_edits;
        s_console_open = 0;
        s_just_closed = 1;
    };
    s_console_open = 1;
    Hold(env, {K_ESC, K_BACKSPACE});
    PollInput();
    EXPECT_EQ(edits, 1);
    // Next poll: the console closed during the previous editing; keys still
    // held then are dropped once, and action 22's keys cleared.
    PollInput();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(MyKey, 0u);
    EXPECT_EQ(Key, 0u);
    EXPECT_EQ(Input, 0u);
    EXPECT_FALSE(Input_CodeDown(K_BACKSPACE));
    EXPECT_EQ(s_just_closed, 0);
    PollInput();
    EXPECT_EQ(MyKey, (u32)K_ESC);
    EXPECT_TRUE(Input_CodeDown(K_BACKSPACE));
}

TEST(UpdateKeyboardState, TouchRecentrePressesTheRecentreActionForOnePoll) {
    InputEnv env;
    s_recenterPending = 1;
    MyGetGameplayInput();
    EXPECT_EQ(Input, 1u << 9);   // Return, action 9's first binding
    EXPECT_EQ(s_recenterPending, 0);
    EXPECT_EQ(s_injectedIndex, (u32)K_RETURN);
    MyGetGameplayInput();
    EXPECT_EQ(Input, 0u);

    // Without any usable binding the request is logged and dropped.
    DefKeys[9] = {0, 0};
    GamepadKeys[9] = {0, 1300};
    s_recenterPending = 1;
    StderrCapture cap;
    MyGetGameplayInput();
    std::string err = cap.Finish();
    EXPECT_NE(err.find("Touch recenter has no usable camera-recenter binding."), std::string::npos) << err;
    EXPECT_EQ(Input, 0u);
}

TEST(KeyDown, ReturnsTheNewPressOnce) {
    InputEnv env;
    Hold(env, {K_SPACE, K_RETURN});
    EXPECT_EQ(KeyDown(), (u32)K_SPACE);   // the higher scancode
    EXPECT_EQ(KeyDown(), 0u);             // held: nothing new
    Hold(env, {K_SPACE, K_RETURN, 300});
    EXPECT_EQ(KeyDown(), 300u);
    Hold(env, {});
    EXPECT_EQ(KeyDown(), 0u);
    Hold(env, {K_A});
    EXPECT_EQ(KeyDown(), (u32)K_A);
    EXPECT_EQ(TabKeys[K_A], 0x80);        // the table holds only the new presses
    EXPECT_EQ(KeyDown(), 0u);
    EXPECT_EQ(TabKeys[K_A], 0);

    // A pad connected later is opened by the next call and its press is seen.
    env.AddPad(5, "Pad");
    env.st().pads[0].buttons[3] = true;
    EXPECT_EQ(KeyDown(), (u32)K_PAD_NORTH);
    EXPECT_EQ(s_gamepadId, 5u);
}

TEST(KeyDown, GamepadSubsystemFailureIsRetried) {
    InputEnv env;
    env.AddPad(5, "Pad");
    env.st().fail[PSLOT_INIT_GAMEPADS] = true;
    StderrCapture cap;
    EXPECT_EQ(KeyDown(), 0u);
    std::string err = cap.Finish();
    EXPECT_NE(err.find("Gamepad subsystem init failed: fake failure: InitGamepads"), std::string::npos) << err;
    EXPECT_EQ(s_gamepad, nullptr);
    env.st().fail[PSLOT_INIT_GAMEPADS] = false;
    KeyDown();
    EXPECT_EQ(env.st().calls[PSLOT_INIT_GAMEPADS], 2);
    EXPECT_EQ(s_gamepadId, 5u);
    KeyDown();
    EXPECT_EQ(env.st().calls[PSLOT_INIT_GAMEPADS], 2);   // started once
}

TEST(InputBindings, AcceptOnlyKeyAndGamepadCodes) {
    struct Case {
        long long code;
        bool ok;
    } cases[] = {{0, true}, {1, true}, {511, true}, {512, false}, {1023, false}, {1024, true},
                 {1048, true}, {1049, false}, {1279, false}, {-1, false}, {5000000000LL, false}};
    for (const Case& c : cases) {
        int code = 77;
        StderrCapture cap;
        EXPECT_EQ(Input_AcceptBinding("Input3_1", c.code, &code), c.ok) << c.code;
        std::string err = cap.Finish();
        EXPECT_EQ(code, c.ok ? (int)c.code : 77) << c.code;
        EXPECT_EQ(err.find("Input3_1") != std::string::npos, !c.ok) << err;
    }
}

}  // namespace

namespace {

// Loads text as the current configuration for the life of the object.
class ConfigText {
public:
    explicit ConfigText(const std::string& text) {
        DefFileBufferSaveState(&saved_);
        char tmpl[] = "/tmp/zarn_input_cfg_XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        if (fd >= 0) {
            (void)!write(fd, text.data(), text.size());
            close(fd);
        }
        buffer_.resize(65536);
        ok_ = DefFileBufferInit(path_.c_str(), buffer_.data(), (s32)buffer_.size());
    }
    ~ConfigText() {
        DefFileBufferRestoreState(&saved_);
        unlink(path_.c_str());
    }
    bool ok() const { return ok_; }

private:
    DefFileBufferState saved_;
    std::string path_;
    std::vector<char> buffer_;
    bool ok_ = false;
};

std::string AllKeyboardZero() {
    std::string t = "WinMode: 1\n";
    for (int n = 0; n < kActionCount; n++)
        t += "Input" + std::to_string(n) + "_1: 0\nInput" + std::to_string(n) + "_2: 0\n";
    return t;
}

std::string AllGamepadZero() {
    std::string t;
    for (int n = 0; n < kActionCount; n++)
        t += "Gamepad" + std::to_string(n) + ": 0\nGamepad" + std::to_string(n) + "_2: 0\n";
    return t;
}

TEST(ReadInputConfig, WinModeAndBindingValues) {
    InputEnv env;
    struct Case {
        const char* what;
        std::string text;
        T_DEF_KEY action0;   // expected keyboard bindings of action 0
        T_DEF_KEY action5;
        const char* warning;  // expected in the log, or null for none
    } cases[] = {
        {"no WinMode: the default layout", "Input0_1: 5\n", {82, 96}, {224, 0}, nullptr},
        {"WinMode 0: the default layout", "WinMode: 0\nInput0_1: 5\n", {82, 96}, {224, 0}, nullptr},
        {"hexadecimal value", "WinMode: 1\nInput0_1: 4AH\n", {74, 96}, {224, 0}, nullptr},
        {"hexadecimal WinMode, decimal values", "WinMode: 1h\nInput0_2: 300\nInput5_1: 1030\n", {82, 300}, {1030, 0},
         nullptr},
        {"empty value keeps the default", "WinMode: 1\nInput0_1:\nInput0_2: 7\n", {82, 7}, {224, 0}, nullptr},
        {"refused code keeps the default", "WinMode: 1\nInput0_1: 600\nInput5_2: 1049\n", {82, 96}, {224, 0},
         "Input0_1 = 600"},
        {"negative code refused", "WinMode: 1\nInput5_1: -3\n", {82, 96}, {224, 0}, "Input5_1 = -3"},
        {"zero keyboard kept when a gamepad default is usable", AllKeyboardZero(), {0, 0}, {0, 0}, nullptr},
        {"nothing usable: default layout with a warning", AllKeyboardZero() + AllGamepadZero(), {82, 96}, {224, 0},
         "No usable keyboard or gamepad bindings in the config; restoring the default layout."},
    };
    for (const Case& c : cases) {
        Input_Reset();
        DefKeys[0] = {1, 2};
        GamepadKeys[3] = {0, 0};
        ConfigText cfg(c.text);
        ASSERT_TRUE(cfg.ok()) << c.what;
        StderrCapture cap;
        ReadInputConfig();
        std::string err = cap.Finish();
        EXPECT_EQ(DefKeys[0].key1, c.action0.key1) << c.what;
        EXPECT_EQ(DefKeys[0].key2, c.action0.key2) << c.what;
        EXPECT_EQ(DefKeys[5].key1, c.action5.key1) << c.what;
        EXPECT_EQ(DefKeys[5].key2, c.action5.key2) << c.what;
        if (c.warning) EXPECT_NE(err.find(c.warning), std::string::npos) << c.what << ": " << err;
        else EXPECT_EQ(err, "") << c.what;
        // The lookup follows what was read.
        EXPECT_EQ(InputKeys[0], (u32)DefKeys[0].key1) << c.what;
    }
}

TEST(ReadInputConfig, GamepadBindingsFromTheReaderAreCheckedToo) {
    InputEnv env;
    Input_ConnectConfig();
    ASSERT_NE(g_configInputHooks.setGamepadBinding, nullptr);
    StderrCapture cap;
    g_configInputHooks.setGamepadBinding(3, 0, 2000);   // refused: default 1042 stays
    g_configInputHooks.setGamepadBinding(3, 1, 1025);
    g_configInputHooks.setGamepadBinding(36, 0, 1025);  // no such action: ignored
    std::string err = cap.Finish();
    EXPECT_EQ(GamepadKeys[3].key1, 1042);
    EXPECT_EQ(GamepadKeys[3].key2, 1025);
    EXPECT_NE(err.find("Gamepad3 = 2000"), std::string::npos) << err;
    EXPECT_EQ(g_configInputHooks.keyboardBinding(22, 0), 42);
    EXPECT_EQ(g_configInputHooks.gamepadDefault(13, 1), 1032);
    g_configInputHooks = {};
}

}  // namespace
