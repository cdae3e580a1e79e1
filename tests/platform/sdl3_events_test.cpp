/*
 * Drives the SDL3 backend through the g_platform table and compares what comes out with what was
 * fed in. Synthetic SDL events go into the real queue and are polled back as PlatformEvent
 * records, while virtual pads pass through ManageEvents and UpdateJoystick into the key table. The
 * folder dialog, log hook and clipboard tests need no fixture and set up for themselves what they
 * use. The s_ input variables belong to the input layer and outlive a test, so the fixture resets
 * them on both sides.
 */
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/keyboard_keys.h"
#include "platform/platform.h"
#include "platform/sdl3_input.h"
#include "tests/test_capture.h"
#include "tests/virtual_pad.h"

namespace {

// The real backend with the events and gamepad subsystems up; the input
// layer's state is put back to start-up values around each test.
class SDL3Events : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(g_platform.name, "sdl3");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMEPAD)) << SDL_GetError();
        // Pumping first moves events that are already waiting, such as those from start-up, into
        // the queue, so that the flush removes them too. Left there, they could be polled in place
        // of a test's own event.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        Reset();
    }
    void TearDown() override {
        // Reset only forgets the handle, so the pad has to be closed before it, and while the
        // gamepad subsystem is still up.
        if (s_gamepad) g_platform.CloseGamepad(s_gamepad);
        Reset();
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMEPAD);
    }
    static void Reset() {
        Events_Reset();
        Input_Reset();
        s_gamepad = nullptr;
        s_gamepadId = 0;
        s_prevLeftDir = s_prevRightDir = 0;
    }
};

// Sends one event through SDL's queue and returns the backend's record of it. The 0xAB fill makes
// a field the backend leaves unwritten show up as garbage instead of a plausible zero.
PlatformEvent Translate(SDL_Event ev) {
    PlatformEvent out;
    memset(&out, 0xAB, sizeof out);
    EXPECT_TRUE(SDL_PushEvent(&ev)) << SDL_GetError();
    // The library's poll may first report the end of a pumped batch.
    bool got = false;
    for (int i = 0; i < 4 && !got; i++) got = g_platform.PollEvent(&out);
    EXPECT_TRUE(got);
    return out;
}

TEST_F(SDL3Events, PushedEventsAreTranslated) {
    // Static storage matters: the queued event carries only the pointer, not the characters. The
    // text mixes two-byte UTF-8 sequences with a plain letter.
    static const char kText[] = "\xC3\xA9t\xC3\xA9";
    SDL_Event ev;

    SDL_zero(ev);
    ev.type = SDL_EVENT_KEY_DOWN;
    ev.key.scancode = SDL_SCANCODE_RETURN;
    ev.key.mod = SDL_KMOD_LSHIFT;
    ev.key.repeat = true;
    PlatformEvent out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_KEY_DOWN);
    EXPECT_EQ(out.key.scancode, 40u);
    EXPECT_EQ(out.key.mod, (u16)SDL_KMOD_LSHIFT);
    EXPECT_EQ(out.key.repeat, 1);

    // The scancode and modifiers are left over from the key-down event above.
    ev.type = SDL_EVENT_KEY_UP;
    ev.key.repeat = false;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_KEY_UP);
    EXPECT_EQ(out.key.repeat, 0);

    SDL_zero(ev);
    ev.type = SDL_EVENT_TEXT_INPUT;
    ev.text.text = kText;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_TEXT);
    EXPECT_STREQ(out.text.text, kText);

    // Pointer events synthesised from a touch say so.
    SDL_zero(ev);
    ev.type = SDL_EVENT_MOUSE_MOTION;
    ev.motion.which = SDL_TOUCH_MOUSEID;
    ev.motion.x = 12.5f;
    ev.motion.y = 7;
    ev.motion.xrel = -3;
    ev.motion.yrel = 4;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_MOUSE_MOTION);
    EXPECT_EQ(out.motion.x, 12.5f);
    EXPECT_EQ(out.motion.dx, -3.0f);
    EXPECT_EQ(out.motion.dy, 4.0f);
    EXPECT_EQ(out.motion.fromTouch, 1);
    ev.motion.which = 1;
    EXPECT_EQ(Translate(ev).motion.fromTouch, 0);

    SDL_zero(ev);
    ev.type = SDL_EVENT_MOUSE_BUTTON_UP;
    ev.button.which = SDL_TOUCH_MOUSEID;
    ev.button.button = SDL_BUTTON_RIGHT;
    ev.button.x = 3;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_MOUSE_UP);
    EXPECT_EQ(out.button.button, 3);
    EXPECT_EQ(out.button.x, 3.0f);
    EXPECT_EQ(out.button.fromTouch, 1);

    SDL_zero(ev);
    ev.type = SDL_EVENT_MOUSE_WHEEL;
    ev.wheel.y = -1.5f;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_MOUSE_WHEEL);
    EXPECT_EQ(out.wheel.y, -1.5f);

    SDL_zero(ev);
    ev.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    // The test has opened no pad with id 77; the event is translated all the same.
    ev.gaxis.which = 77;
    ev.gaxis.axis = SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
    // A negative value shows that the sign survives: read as unsigned 16 bits, -1234 would be
    // 64302.
    ev.gaxis.value = -1234;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_PAD_AXIS);
    EXPECT_EQ(out.axis.id, 77u);
    EXPECT_EQ(out.axis.axis, 5u);
    EXPECT_EQ(out.axis.value, -1234);

    SDL_zero(ev);
    ev.type = SDL_EVENT_FINGER_MOTION;
    // Wider than 32 bits on purpose: cut to a u32, this id would become 5.
    ev.tfinger.fingerID = 0x100000005ULL;
    ev.tfinger.x = 0.25f;
    ev.tfinger.y = 0.75f;
    out = Translate(ev);
    EXPECT_EQ(out.type, (u32)PEV_FINGER_MOTION);
    EXPECT_EQ(out.finger.id, 0x100000005ULL);
    EXPECT_EQ(out.finger.y, 0.75f);
    EXPECT_EQ(out.finger.indirect, 0);

    // Simple kinds, and kinds the engine does not use: a zeroed record of type 0.
    struct Simple {
        SDL_EventType sdl;
        u32 type;
    } simple[] = {
        {SDL_EVENT_QUIT, PEV_QUIT},
        {SDL_EVENT_WINDOW_FOCUS_GAINED, PEV_FOCUS_GAINED},
        {SDL_EVENT_WINDOW_FOCUS_LOST, PEV_FOCUS_LOST},
        {SDL_EVENT_WINDOW_MOUSE_ENTER, PEV_MOUSE_ENTER},
        {SDL_EVENT_WINDOW_RESIZED, PEV_RESIZED},
        {SDL_EVENT_GAMEPAD_BUTTON_UP, PEV_NONE},
        {SDL_EVENT_KEYMAP_CHANGED, PEV_NONE},
    };
    for (const Simple& s : simple) {
        SDL_zero(ev);
        ev.type = s.sdl;
        // Translate also demands that PollEvent returns true for the PEV_NONE kinds, so an unused
        // event does not look like an empty queue.
        out = Translate(ev);
        EXPECT_EQ(out.type, s.type) << s.sdl;
        if (s.type == PEV_NONE) {
            PlatformEvent zero;
            memset(&zero, 0, sizeof zero);
            // Compares the whole record, so the backend must clear every byte of the 0xAB fill,
            // not just the type.
            EXPECT_EQ(memcmp(&out, &zero, sizeof out), 0) << s.sdl;
        }
    }

    // No record to fill: refused with the error text, the event is used up.
    SDL_zero(ev);
    ev.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&ev);
    for (int i = 0; i < 4; i++) {
        // An empty queue and a refusal both return false; only the error text tells them apart.
        // Clearing it before each poll ties the text to that poll.
        SDL_ClearError();
        EXPECT_FALSE(g_platform.PollEvent(nullptr));
        if (SDL_GetError()[0]) break;
    }
    EXPECT_STREQ(SDL_GetError(), "Invalid event translation arguments");
    PlatformEvent none;
    while (g_platform.PollEvent(&none)) EXPECT_NE(none.type, (u32)PEV_QUIT);
}

TEST_F(SDL3Events, VirtualGamepadsHotPlugButtonsAndAxes) {
    SDL_JoystickID a = AttachVirtualPad("Virtual A");
    ASSERT_NE(a, 0u) << SDL_GetError();
    // The test's own handle to the device, used to feed inputs. It is separate from s_gamepad,
    // which ManageEvents opens.
    SDL_Joystick* ja = SDL_OpenJoystick(a);
    ASSERT_NE(ja, nullptr) << SDL_GetError();

    // Capturing starts before the first ManageEvents because the connection message is checked at
    // the end.
    StderrCapture cap;
    ManageEvents();
    ASSERT_NE(s_gamepad, nullptr);
    EXPECT_EQ(s_gamepadId, a);

    // Buttons, sticks and triggers reach the key table.
    SDL_SetJoystickVirtualButton(ja, SDL_GAMEPAD_BUTTON_EAST, true);
    SDL_SetJoystickVirtualAxis(ja, SDL_GAMEPAD_AXIS_LEFTX, 30000);
    SDL_SetJoystickVirtualAxis(ja, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
    // SDL applies virtual inputs at its next joystick update, so ManageEvents comes before
    // UpdateJoystick.
    ManageEvents();
    UpdateJoystick();
    EXPECT_TRUE(Input_CodeDown(K_PAD_EAST));
    EXPECT_FALSE(Input_CodeDown(K_PAD_SOUTH));
    EXPECT_TRUE(Input_CodeDown(K_PAD_LAXIS_RIGHT));
    EXPECT_TRUE(Input_CodeDown(K_PAD_RT));
    EXPECT_FALSE(Input_CodeDown(K_PAD_LT));
    // Three codes go down in this frame, and the button is recorded as the first, ahead of the
    // stick and the trigger.
    EXPECT_EQ(s_firstPressedThisFrame, (u32)K_PAD_EAST);

    // Indexes outside the tables are refused before they reach the library.
    EXPECT_FALSE(g_platform.GamepadButton(s_gamepad, 15));
    EXPECT_EQ(g_platform.GamepadAxis(s_gamepad, 6), 0);
    EXPECT_FALSE(g_platform.GamepadButton(s_gamepad, -1));

    // A second pad is not opened while one is; removing the open one opens it.
    SDL_JoystickID b = AttachVirtualPad("Virtual B");
    ASSERT_NE(b, 0u);
    ManageEvents();
    EXPECT_EQ(s_gamepadId, a);
    int count = 0;
    u32* ids = g_platform.Gamepads(&count);
    EXPECT_EQ(count, 2);
    // The caller owns the id list and gives it back through the platform's Free.
    g_platform.Free(ids);

    SDL_CloseJoystick(ja);
    ASSERT_TRUE(SDL_DetachVirtualJoystick(a));
    // One call both drops the removed pad and opens the one left over.
    ManageEvents();
    EXPECT_EQ(s_gamepadId, b);
    EXPECT_FALSE(Input_CodeDown(K_PAD_EAST));   // the removed pad's button is up at once

    ASSERT_TRUE(SDL_DetachVirtualJoystick(b));
    ManageEvents();
    EXPECT_EQ(s_gamepad, nullptr);
    EXPECT_EQ(s_gamepadId, 0u);
    std::string err = cap.Finish();
    EXPECT_NE(err.find("Gamepad connected: Virtual A"), std::string::npos) << err;
    EXPECT_NE(err.find("Gamepad connected: Virtual B"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid gamepad button 15"), std::string::npos) << err;
    EXPECT_NE(err.find("Invalid gamepad axis 6"), std::string::npos) << err;
}

// Calls the completion callback directly, so no picker appears. Status 0 is pending, 1 chosen, 2
// cancelled and 3 failed.
TEST(SDL3FolderDialog, CompletionStatesAndRelease) {
    struct Case {
        const char* what;
        std::vector<const char*> list;   // empty vector = the library reports an error
        bool error;
        int status;
        const char* path;
    } cases[] = {
        {"library error", {}, true, 3, nullptr},
        {"cancelled: empty list", {nullptr}, false, 2, nullptr},
        {"cancelled: empty first entry", {"", nullptr}, false, 2, nullptr},
        {"chosen", {"/data/game", "/other", nullptr}, false, 1, "/data/game"},
    };
    for (const Case& c : cases) {
        FolderDialog* d = SDL3_NewFolderDialog();
        ASSERT_NE(d, nullptr);
        // A marker value: a pending poll must not write the path, while a finished one does, with
        // null when nothing was chosen.
        const char* path = "untouched";
        EXPECT_EQ(g_platform.PollFolderDialog(d, &path), 0) << c.what;
        EXPECT_STREQ(path, "untouched");
        {
            // Still open: not released.
            StderrCapture cap;
            // The refusal leaves the dialog alive, and the callback below still uses it.
            g_platform.EndFolderDialog(d);
            EXPECT_NE(cap.Finish().find("Cannot release a pending folder dialog"), std::string::npos);
        }
        if (c.error) SDL_SetError("picker broke");
        SDL3_FolderChosen(d, c.error ? nullptr : c.list.data(), 0);
        // With SDL's error wiped, "picker broke" can reappear below only if the dialog kept its
        // own copy and the poll put it back.
        SDL_ClearError();
        EXPECT_EQ(g_platform.PollFolderDialog(d, &path), c.status) << c.what;
        if (c.path) {
            EXPECT_STREQ(path, c.path) << c.what;
        } else {
            EXPECT_EQ(path, nullptr) << c.what;
        }
        if (c.error) {
            EXPECT_STREQ(SDL_GetError(), "picker broke");
        }
        // The path argument is optional, and polling again does not consume the result.
        EXPECT_EQ(g_platform.PollFolderDialog(d, nullptr), c.status) << c.what;
        g_platform.EndFolderDialog(d);
    }
    g_platform.EndFolderDialog(nullptr);
}

// The text is a std::string so that the line is kept after the hook returns.
struct LogLine {
    void* user;
    int level;
    std::string text;
};
// Global because the hook is a lambda without captures and cannot reach a local list.
std::vector<LogLine> g_lines;

TEST(SDL3LogHook, LevelsAndDetach) {
    int tag = 0;
    g_lines.clear();
    g_platform.SetLogOutput([](void* user, int level, const char* text) { g_lines.push_back({user, level, text}); },
                            &tag);
    // SDL's default priorities would drop the verbose line and the video category's info line.
    SDL_SetLogPriorities(SDL_LOG_PRIORITY_VERBOSE);
    SDL_LogVerbose(SDL_LOG_CATEGORY_APPLICATION, "v");
    SDL_LogInfo(SDL_LOG_CATEGORY_VIDEO, "i");
    SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "w");
    SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "e");
    SDL_LogCritical(SDL_LOG_CATEGORY_APPLICATION, "c");
    // Detached before any assertion can leave the test, since the hook holds the address of the
    // local tag.
    g_platform.SetLogOutput(nullptr, nullptr);
    {
        StderrCapture cap;   // the library's own output is back
        SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "after");
    }
    SDL_ResetLogPriorities();
    // Five, not six: the "after" line must not reach the detached hook.
    ASSERT_EQ(g_lines.size(), 5u);
    // Error and critical share level 3, the highest the hook reports here.
    const int levels[] = {0, 1, 2, 3, 3};
    const char* texts[] = {"v", "i", "w", "e", "c"};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(g_lines[i].level, levels[i]) << i;
        EXPECT_EQ(g_lines[i].text, texts[i]) << i;
        EXPECT_EQ(g_lines[i].user, &tag);
    }
}

TEST(SDL3Clipboard, RoundTrip) {
    // SDL's clipboard belongs to the video subsystem, which this test starts itself.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    EXPECT_TRUE(g_platform.SetClipboardText("copied line"));
    char* text = g_platform.GetClipboardText();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "copied line");
    g_platform.Free(text);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
