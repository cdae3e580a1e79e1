#pragma once
// A scriptable platform backend for tests. PlatformFake_Install() saves the
// current table, resets the fake's state and puts the fake's slots into
// g_platform; PlatformFake_Restore() puts the saved table back.
//
// What a test controls, through PlatformFake_State():
// - events: queued records that PollEvent hands out in order (text events keep
//   their text until the next poll);
// - the clock: Ticks/Counter return the fake's values (each call then adds the
//   step); Delay adds its argument to the tick clock and does not sleep;
// - failures: fail[slot] makes that slot fail (false, null or 0) and sets the
//   error text to "fake failure: <slot name>";
// - sizes: display, primary display, window; the frame size set by
//   CreateWindow/ResizeWindow;
// - presents: every Present is recorded (8-bit pixels, palette, and the 32-bit
//   frame after the overlay ran, kept for the last present and for those with
//   an overlay), unless dropPresents is set (long runs), or
//   convertPresents is set: then a present does what a real backend does with
//   it and nothing is recorded (speed measurements).
// CreateDirectory and RemovePath act on the real file system.
#include <string>
#include <vector>
#include <deque>
#include "platform/platform.h"

// Slot numbers of the table, for failure injection and call counts.
enum PlatformSlot : int {
    PSLOT_INIT = 2, PSLOT_QUIT, PSLOT_SET_HEADLESS, PSLOT_GET_ERROR, PSLOT_CLEAR_ERROR,
    PSLOT_TICKS, PSLOT_DELAY, PSLOT_COUNTER, PSLOT_FREQUENCY, PSLOT_THREAD_ID, PSLOT_CPU_COUNT,
    PSLOT_RAM, PSLOT_GET_PLATFORM, PSLOT_SET_LOG_OUTPUT,
    PSLOT_INIT_EVENTS, PSLOT_END_EVENTS, PSLOT_PUMP_EVENTS, PSLOT_POLL_EVENT,
    PSLOT_INIT_WINDOW, PSLOT_END_WINDOW, PSLOT_IS_WINDOW_INITIALIZED, PSLOT_CREATE_WINDOW,
    PSLOT_DESTROY_WINDOW, PSLOT_RESIZE_WINDOW, PSLOT_WINDOW_SIZE, PSLOT_DISPLAY_SIZE,
    PSLOT_PRIMARY_DISPLAY_SIZE, PSLOT_SURFACE_COORDS, PSLOT_SET_FULLSCREEN, PSLOT_GET_FULLSCREEN,
    PSLOT_IS_FULLSCREEN, PSLOT_SET_VSYNC, PSLOT_SET_PRESENT_FILTER, PSLOT_SET_RELATIVE_MOUSE,
    PSLOT_SET_MOUSE_GRAB, PSLOT_PRESENT,
    PSLOT_KEYBOARD_STATE, PSLOT_KEYCODE, PSLOT_SCANCODE_NAME, PSLOT_MODIFIERS, PSLOT_TEXT_INPUT,
    PSLOT_CURSOR_VISIBLE,
    PSLOT_INIT_GAMEPADS, PSLOT_END_GAMEPADS, PSLOT_GAMEPADS, PSLOT_OPEN_GAMEPAD, PSLOT_CLOSE_GAMEPAD,
    PSLOT_GAMEPAD_NAME, PSLOT_GAMEPAD_BUTTON, PSLOT_GAMEPAD_AXIS,
    PSLOT_GET_BASE_PATH, PSLOT_GET_CURRENT_DIRECTORY, PSLOT_GET_PREF_PATH, PSLOT_HOME_PATH,
    PSLOT_CREATE_DIRECTORY, PSLOT_REMOVE_PATH,
    PSLOT_MESSAGE_BOX, PSLOT_BEGIN_FOLDER_DIALOG, PSLOT_POLL_FOLDER_DIALOG, PSLOT_END_FOLDER_DIALOG,
    PSLOT_SET_CLIPBOARD_TEXT, PSLOT_GET_CLIPBOARD_TEXT, PSLOT_FREE,
    PSLOT_COUNT
};

struct PlatformFakePad {
    u32 id;
    std::string name;
    bool buttons[15];
    s16 axes[6];
    bool open;
};

struct PlatformFakePresent {
    u32 width, height;
    std::vector<u8> pixels;    // width*height, rows packed
    std::vector<u8> palette;   // 768 bytes
    std::vector<u32> argb;     // converted frame after the overlay: the last present's, and
                               // any present's an overlay drew into (others: empty)
    bool hadOverlay;
    bool changedKnown;                  // the frame listed its changed rectangles
    std::vector<PresentRect> changed;
};

struct PlatformFakeMessage {
    int kind;
    std::string title, text;
};

struct PlatformFakeState {
    // Failure injection and call counts, indexed by PlatformSlot.
    bool fail[PSLOT_COUNT];
    int calls[PSLOT_COUNT];
    std::string error;

    // Clock.
    u64 ticks, tickStep;         // Ticks() returns ticks, then adds tickStep
    u64 counter, counterStep;
    u64 frequency;               // 1000000 by default
    u64 delayed;                 // total of every Delay
    u64 threadId;                // ThreadID()
    int cpuCount, ramMiB;

    // Events.
    std::deque<PlatformEvent> events;
    std::deque<std::string> eventTexts;   // text of queued type-8 events, in order
    std::string currentText;              // text of the last polled type-8 event
    PlatformLogOutputFn logOutput;
    void* logUser;

    // Window and display.
    bool headless, windowInitialized, windowCreated;
    const char* title;
    u32 frameW, frameH;
    int windowW, windowH;
    int displayW, displayH;               // 0 = unknown
    int primaryW, primaryH;               // 0 = unknown
    bool fullscreenRequested, fullscreen, vsync, relativeMouse, mouseGrab, textInput, cursorVisible;
    int presentFilter;
    std::vector<PlatformFakePresent> presents;
    bool dropPresents;                    // count presents (calls) without keeping them
    // Like a real backend: each present converts into the one persistent
    // 32-bit frame below, only the changed rectangles when the frame is the
    // last one presented under the same palette; no records.
    bool convertPresents;
    std::vector<u32> frame;               // width*height, rows packed
    const u8* framePixels;                // the buffer frame shows, null when it shows none
    u32 framePitch;
    u8 framePalette[768];

    // Keyboard.
    u8 keyboard[512];
    u16 modifiers;

    // Gamepads.
    bool gamepadsStarted;
    std::vector<PlatformFakePad> pads;

    // Folders.
    std::string basePath, currentDir, prefPath, homePath;

    // Dialogs and clipboard.
    std::vector<PlatformFakeMessage> messages;
    int folderDialogResult;               // what PollFolderDialog answers
    std::string folderDialogPath;
    std::string folderDialogStart;
    std::string clipboard;
};

void PlatformFake_Install();
void PlatformFake_Restore();
PlatformFakeState& PlatformFake_State();

// Scripting helpers.
void PlatformFake_PushEvent(const PlatformEvent& ev);
void PlatformFake_PushKey(u32 type, u32 scancode, u16 mod = 0, u8 repeat = 0);   // type 6 or 7
void PlatformFake_PushText(const char* text);
void PlatformFake_PushSimple(u32 type);
// Sends a line through the installed log output, as the media library would.
void PlatformFake_EmitLog(int level, const char* text);
const char* PlatformFake_SlotName(int slot);
