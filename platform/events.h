#pragma once
// The event pump: drains the platform's queue and turns each event into engine
// state (focus with the game-time hold and the audio pause, quit, the pointer,
// buttons and wheel, gamepad hot-plug, key statistics, and on a touch screen the
// fingers on the touch overlay, which press virtual keys). The keyboard state is
// not built here: the input poll reads it whole from the platform. Main thread.
#include "platform/platform.h"
#include "platform/types.h"

// Offered every event first; a non-zero result consumes it (the console's feed).
extern int (*s_eventFilter)(PlatformEvent* ev);
// Audio pause and resume around focus changes; may be null.
extern void (*s_onFocusLost)();
extern void (*s_onFocusGained)();

extern u8 AppActive;                   // the window has focus
extern u8 s_audioPausedByFocusLoss;    // the focus-lost hook ran, the gained one not yet
extern int TimerIgnoreFocus;           // focus changes do not hold game time
// Set by a higher layer: true while a focus loss must not hold game time (a
// recording or a replay, whose game time follows the recorded clock alone).
extern bool (*g_clockRunsUnfocused)();

// Pointer, in frame pixels, kept inside the inclusive mouse box.
extern int MouseX, MouseY;
extern int MouseBoxX0, MouseBoxY0, MouseBoxX1, MouseBoxY1;
extern int LibMouseXDep, LibMouseYDep; // accumulated motion
extern int Click;                      // bit 0 left, bit 1 right, bit 2 middle
extern int MouseWheelYAccum;           // accumulated wheel steps, -8..8
extern u8 s_mouseMotionFlag;           // set by every pointer motion
extern u8 s_pointerIsFinger;           // the last pointer input was a touch
extern u32 s_lastPointerActivityMs;    // platform Ticks of the last pointer activity
extern u8 s_showSpriteAfterFirstMotion;
extern u8 FlagMouse;
extern int LastInputWasKeyboard, LastInputWasTouch;

// Input statistics, in the order the state dump writes them.
struct T_INPUT_FLOW {
    u32 key_down_events;
    u32 key_up_events;
    u32 polled_rises;
    u32 polls;
    u32 tabkey_rises;
    u32 input_rises;
    u32 input_rises_masked;
    u32 frames_with_edge;
    u32 frames_with_edge_skipped;
    u32 action_edges_skipped;
};
extern T_INPUT_FLOW InputFlow;

// Touch overlay. Kind 1 is the HIDE button.
struct T_TOUCH_BUTTON {
    s32 kind;
    const char* label;
    float cx, cy, rx, ry;   // frame-normalised centre and radii
    s32 scancode;           // 0 = presses no key
};
constexpr int kTouchButtonCount = 14;
constexpr int kTouchFingerCount = 8;
constexpr s32 kTouchKindHide = 1;
extern const T_TOUCH_BUTTON kButtons[kTouchButtonCount];

struct T_TOUCH_FINGER {
    s32 button;   // overlay row, -1 none
    u32 id;       // low 32 bits of the platform's finger id
    s32 active;
    s32 shown;    // the overlay was visible when the finger went down
};

extern u8 s_virtual_keys[256];         // 0x80 while a touch button holds that scancode
// 1 for a key whose press the pump took since the key table was last built: a
// key pressed and released between two polls still reads as down for one poll.
extern u8 s_tapped_keys[512];
extern int s_supported;                // the overlay is enabled (touch screen)
extern T_TOUCH_FINGER s_fingers[kTouchFingerCount];
extern int s_pressed[kTouchButtonCount];
extern int s_dismissed;                // hidden by HIDE
extern u32 s_lastTouchMs;
extern int s_focused, s_recenterPending, s_gameplay;

void ManageEvents();

// The mouse box becomes the whole render size and the pointer is brought into
// it (compared unsigned: a negative position lands on the far edge). Start-up
// and every change of render size call it.
void Events_PointerBoxToScreen();

// Window-normalised position (0..1) to frame-normalised; unchanged when the
// frame or the window size is unknown.
void MapToGameCoords(float* x, float* y);

// First overlay row hit by a frame-normalised point, -1 when none.
int TouchOverlay_HitTest(float x, float y);

// Puts the pump's state back to start-up values (overlay on when the platform
// has a touch screen, touch focus set, gameplay off, box = whole render size).
void Events_Reset();
// From here on SIGINT and SIGTERM end the run as a closed window does, at the
// next event pump.
void Events_CatchStopSignals();
