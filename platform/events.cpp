// The event pump and the touch overlay's input rules.
#include "platform/events.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/joystick.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"

// The pointer sprite's switches: the event pump turns the sprite on at the
// first motion; the box presenter reads them to draw it.
u8 FlagMouse;
u8 s_showSpriteAfterFirstMotion;

// A nonzero return swallows the event before any handling here, focus and quit included.
int (*s_eventFilter)(PlatformEvent* ev) = nullptr;
void (*s_onFocusLost)() = nullptr;
void (*s_onFocusGained)() = nullptr;

u8 AppActive = 0;
u8 s_audioPausedByFocusLoss = 0;
int TimerIgnoreFocus = 0;
// While this is null, losing focus holds the game clock unless TimerIgnoreFocus is set.
bool (*g_clockRunsUnfocused)() = nullptr;
// The last focus loss took no hold of game time: its return gives none back.
static u8 s_focusHoldSkipped = 0;

int MouseX = 0, MouseY = 0;
int MouseBoxX0 = 0, MouseBoxY0 = 0, MouseBoxX1 = 0, MouseBoxY1 = 0;
int LibMouseXDep = 0, LibMouseYDep = 0;
int Click = 0;
int MouseWheelYAccum = 0;
u8 s_mouseMotionFlag = 0;
u8 s_pointerIsFinger = 0;
u32 s_lastPointerActivityMs = 0;
int LastInputWasKeyboard = 0, LastInputWasTouch = 0;
T_INPUT_FLOW InputFlow = {};

// The code below knows a button by its row in this table: the hit test returns it, and s_pressed
// and a finger's button field hold it. The first column is not in row order, so it cannot stand in
// for the row.
const T_TOUCH_BUTTON kButtons[kTouchButtonCount] = {
    {0, "ESC", 0.065f, 0.045f, 0.055f, 0.038f, 41},
    {1, "HIDE", 0.48f, 0.045f, 0.055f, 0.038f, 0},
    {2, "MEN", 0.85f, 0.045f, 0.055f, 0.038f, 67},
    {3, "CAM", 0.96f, 0.045f, 0.045f, 0.038f, 42},
    {4, "U", 0.10f, 0.65f, 0.055f, 0.048f, 82},
    {5, "D", 0.10f, 0.85f, 0.055f, 0.048f, 81},
    {6, "L", 0.04f, 0.75f, 0.04f, 0.048f, 80},
    {7, "R", 0.16f, 0.75f, 0.04f, 0.048f, 79},
    {13, "MD", 0.68f, 0.84f, 0.055f, 0.045f, 224},
    {9, "ACT", 0.81f, 0.84f, 0.065f, 0.05f, 44},
    {10, "USE", 0.94f, 0.84f, 0.055f, 0.045f, 40},
    {11, "THR", 0.68f, 0.95f, 0.055f, 0.045f, 226},
    {12, "INV", 0.81f, 0.95f, 0.055f, 0.045f, 225},
    {8, "W", 0.94f, 0.95f, 0.055f, 0.045f, 26},
};

u8 s_virtual_keys[256];
u8 s_tapped_keys[512];
int s_supported = 0;
T_TOUCH_FINGER s_fingers[kTouchFingerCount];
int s_pressed[kTouchButtonCount];
int s_dismissed = 0;
u32 s_lastTouchMs = 0;
int s_focused = 1, s_recenterPending = 0, s_gameplay = 0;

// Opens the pointer box to the whole frame and pulls the pointer inside. The comparison is
// unsigned, so a negative position counts as huge and lands on the far edge rather than on 0.
void Events_PointerBoxToScreen() {
    MouseBoxX0 = MouseBoxY0 = 0;
    MouseBoxX1 = (int)ModeDesiredX - 1;
    MouseBoxY1 = (int)ModeDesiredY - 1;
    if ((u32)MouseX > (u32)MouseBoxX1) MouseX = MouseBoxX1;
    if ((u32)MouseY > (u32)MouseBoxY1) MouseY = MouseBoxY1;
}

// Returns pointer, touch and focus state to start-up values. The callbacks, TimerIgnoreFocus and
// the open gamepad are left alone. AppActive starts at 0, so the first focus gain runs the
// activation steps in HandleEvent.
void Events_Reset() {
    AppActive = 0;
    s_audioPausedByFocusLoss = 0;
    s_focusHoldSkipped = 0;
    MouseX = MouseY = 0;
    MouseBoxX0 = MouseBoxY0 = 0;
    MouseBoxX1 = ModeDesiredX ? (int)ModeDesiredX - 1 : 0;
    MouseBoxY1 = ModeDesiredY ? (int)ModeDesiredY - 1 : 0;
    LibMouseXDep = LibMouseYDep = 0;
    Click = 0;
    MouseWheelYAccum = 0;
    s_mouseMotionFlag = 0;
    s_pointerIsFinger = 0;
    s_lastPointerActivityMs = 0;
    LastInputWasKeyboard = LastInputWasTouch = 0;
    InputFlow = {};
    memset(s_virtual_keys, 0, sizeof s_virtual_keys);
    memset(s_tapped_keys, 0, sizeof s_tapped_keys);
    s_supported = g_platform.hasTouchScreen ? 1 : 0;
    memset(s_fingers, 0, sizeof s_fingers);
    // Row 0 is a real button, so zeroed records need -1 to mean that the finger is on none.
    for (T_TOUCH_FINGER& f : s_fingers) f.button = -1;
    memset(s_pressed, 0, sizeof s_pressed);
    s_dismissed = 0;
    s_lastTouchMs = 0;
    s_focused = 1;
    s_recenterPending = 0;
    s_gameplay = 0;
}

static u32 NowTicks() { return g_platform.Ticks ? (u32)g_platform.Ticks() : 0; }

static void SurfacePoint(int wx, int wy, int* fx, int* fy) {
    *fx = wx;
    *fy = wy;
    // Without a platform conversion, window coordinates serve as frame coordinates unchanged.
    if (g_platform.SurfaceCoords) g_platform.SurfaceCoords(wx, wy, fx, fy);
}

// Turns a position given as fractions of the window into fractions of the rendered frame, in
// place. When the window or frame size is unknown, the values stay as they came.
void MapToGameCoords(float* x, float* y) {
    if (!x || !y || ModeResX == 0 || ModeResY == 0 || !g_platform.WindowSize) return;
    int w = 0, h = 0;
    if (!g_platform.WindowSize(&w, &h) || w <= 0 || h <= 0) return;
    int px = 0, py = 0;
    SurfacePoint((int)((float)w * *x), (int)((float)h * *y), &px, &py);
    // A point outside the picture is pulled to its nearest edge. The last pixel divides to just
    // under 1: 639 / 640 in a frame 640 wide.
    if (px < 0) px = 0;
    if (px > (int)ModeResX - 1) px = (int)ModeResX - 1;
    if (py < 0) py = 0;
    if (py > (int)ModeResY - 1) py = (int)ModeResY - 1;
    *x = (float)px / (float)ModeResX;
    *y = (float)py / (float)ModeResY;
}

// Each button is an ellipse, and a point on its rim counts as inside. For the ESC row, x = 0.10 at
// the centre's height gives (0.10 - 0.065) / 0.055 = 0.64, squared 0.40, a hit. If ellipses
// overlapped, the earlier row would win.
int TouchOverlay_HitTest(float x, float y) {
    for (int r = 0; r < kTouchButtonCount; r++) {
        const T_TOUCH_BUTTON& b = kButtons[r];
        float dx = (x - b.cx) / b.rx, dy = (y - b.cy) / b.ry;
        if (dx * dx + dy * dy <= 1.0f) return r;
    }
    return -1;
}

// ---- touch overlay -------------------------------------------------------------

static void PressRow(int row) {
    s_pressed[row] = 1;
    int sc = kButtons[row].scancode;
    // The limits keep the index inside s_virtual_keys, and a row with scancode 0 presses no key.
    // Only the top bit of the TabKeys byte changes, here and in ReleaseRow, so its other bits
    // survive.
    if (sc >= 1 && sc <= 255) {
        TabKeys[sc] |= 0x80;
        s_virtual_keys[sc] = 0x80;
    }
}

static void ReleaseRow(int row) {
    s_pressed[row] = 0;
    int sc = kButtons[row].scancode;
    if (sc >= 1 && sc <= 255) {
        TabKeys[sc] &= (u8)~0x80;
        s_virtual_keys[sc] = 0;
    }
}

// Only active records match, so an id left behind in a freed slot is not mistaken for a finger
// still down.
static T_TOUCH_FINGER* FindFinger(u32 id) {
    for (T_TOUCH_FINGER& f : s_fingers)
        if (f.active && f.id == id) return &f;
    return nullptr;
}

static void FingerDown(const PlatformEvent& ev) {
    T_TOUCH_FINGER* rec = nullptr;
    for (T_TOUCH_FINGER& f : s_fingers)
        if (!f.active) {
            rec = &f;
            break;
        }
    if (!rec) return;   // every finger slot is taken
    float x = ev.finger.x, y = ev.finger.y;
    MapToGameCoords(&x, &y);
    // Must be read before LastInputWasTouch is set below, or the first touch would find the
    // overlay already shown and press a button the player could not see.
    int wasShown = LastInputWasTouch;
    int row = TouchOverlay_HitTest(x, y);

    s_dismissed = 0;
    s_lastTouchMs = NowTicks();
    rec->active = 1;
    rec->id = (u32)ev.finger.id;
    // Kept for the finger's whole stay: FingerMotion presses nothing for a finger that landed
    // while the overlay was hidden, even if it slides onto a button.
    rec->shown = wasShown;
    rec->button = row;
    LastInputWasTouch = 1;
    LastInputWasKeyboard = 0;

    if (row < 0 || !wasShown) return;   // a touch on a hidden overlay only shows it
    if (kButtons[row].kind == kTouchKindHide) {
        // Held buttons are released before the finger records are wiped. Afterwards the fingers
        // still on the screen have no record, so FingerUp could not release their keys, and their
        // later motion is ignored.
        for (int i = 0; i < kTouchButtonCount; i++)
            if (s_pressed[i]) ReleaseRow(i);
        memset(s_fingers, 0, sizeof s_fingers);
        for (T_TOUCH_FINGER& f : s_fingers) f.button = -1;
        s_dismissed = 1;
        return;
    }
    if (!s_pressed[row]) PressRow(row);
}

static void FingerUp(const PlatformEvent& ev) {
    T_TOUCH_FINGER* rec = FindFinger((u32)ev.finger.id);
    if (!rec) return;
    if (rec->button >= 0 && rec->button < kTouchButtonCount && s_pressed[rec->button]) ReleaseRow(rec->button);
    rec->active = 0;
    rec->shown = 0;
    s_lastTouchMs = NowTicks();
}

static void FingerMotion(const PlatformEvent& ev) {
    T_TOUCH_FINGER* rec = FindFinger((u32)ev.finger.id);
    if (!rec) return;
    float x = ev.finger.x, y = ev.finger.y;
    MapToGameCoords(&x, &y);
    int row = TouchOverlay_HitTest(x, y);
    // Movement within one button, or outside all of them, changes nothing. Otherwise the old
    // button is released before the new one is pressed, so a finger can slide from U to L. Sliding
    // onto the HIDE row does not hide the overlay; only FingerDown does that.
    if (row == rec->button) return;
    if (rec->button >= 0 && rec->button < kTouchButtonCount && s_pressed[rec->button]) ReleaseRow(rec->button);
    if (row >= 0 && rec->shown && !s_pressed[row]) PressRow(row);
    rec->button = row;
}

// ---- the pump ------------------------------------------------------------------

static int ClickBit(u8 button) {
    // The bits do not follow button numbers: button 3 sets 2 and button 2 sets 4. Other buttons
    // give 0 and leave Click unchanged.
    switch (button) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 2;
    default: return 0;
    }
}

static int Clamp(int v, int lo, int hi) {
    // Compared unsigned, as the box is: positions come clamped into the frame,
    // so they are never negative here.
    if ((unsigned)v < (unsigned)lo) return lo;
    if ((unsigned)v > (unsigned)hi) return hi;
    return v;
}

static void Motion(const PlatformEvent& ev) {
    int px, py, cx, cy;
    // Converts both ends of the movement rather than the difference, so rounding does not lose
    // slow motion. With a conversion that halves and truncates, steps from 100 to 101 to 102 add 0
    // and then 1, where halving each step of 1 would add nothing.
    SurfacePoint((int)(ev.motion.x - ev.motion.dx), (int)(ev.motion.y - ev.motion.dy), &px, &py);
    SurfacePoint((int)ev.motion.x, (int)ev.motion.y, &cx, &cy);
    // Taken before the clamp to the pointer box, so movement still accumulates when the pointer is
    // stopped at the box's edge.
    LibMouseXDep += cx - px;
    LibMouseYDep += cy - py;
    MouseX = Clamp(cx, MouseBoxX0, MouseBoxX1);
    MouseY = Clamp(cy, MouseBoxY0, MouseBoxY1);
    s_mouseMotionFlag = 1;
    s_pointerIsFinger = ev.motion.fromTouch;
    LastInputWasKeyboard = 0;
    if (!ev.motion.fromTouch) {
        LastInputWasTouch = 0;
        s_lastPointerActivityMs = NowTicks();
    }
    if (s_showSpriteAfterFirstMotion) {
        s_showSpriteAfterFirstMotion = 0;
        FlagMouse = 1;
    }
}

static void Wheel(const PlatformEvent& ev) {
    s_pointerIsFinger = 0;
    LastInputWasKeyboard = 0;
    LastInputWasTouch = 0;
    s_lastPointerActivityMs = NowTicks();
    // lround rounds halves away from zero; clamp the step first so a huge
    // amount cannot overflow the accumulator.
    float a = ev.wheel.y;
    if (!(a > -1000.0f)) a = -1000.0f;   // also catches NaN
    if (a > 1000.0f) a = 1000.0f;
    // The total stays within -8..8 however long it goes unread: 7 plus a step of 2.5, rounded to
    // 3, gives 8.
    int v = MouseWheelYAccum + (int)std::lround(a);
    MouseWheelYAccum = v < -8 ? -8 : v > 8 ? 8 : v;
}

static void GamepadAdded(u32 id) {
    // One gamepad is used at a time; others that arrive while it is open are ignored until it is
    // removed.
    if (s_gamepad || !g_platform.OpenGamepad) return;
    PlatformGamepad pad = g_platform.OpenGamepad(id);
    if (!pad) return;   // the next added event tries again
    s_gamepadId = id;
    s_gamepad = pad;
    Log_Info("Gamepad connected: %s", g_platform.GamepadName ? g_platform.GamepadName(pad) : "");
}

static void GamepadRemoved(u32 id) {
    if (!s_gamepad || id != s_gamepadId) return;
    if (g_platform.CloseGamepad) g_platform.CloseGamepad(s_gamepad);
    s_gamepad = nullptr;
    s_gamepadId = 0;
    // No more input will come from this pad, so the key bytes and stick directions it left are
    // cleared; otherwise a direction held at removal would stay held.
    memset(TabKeys + kPadBytesStart, 0, 4);
    s_prevLeftDir = 0;
    s_prevRightDir = 0;
    // Another pad may have been connected all along, with its added event already ignored by
    // GamepadAdded, so it has to be looked for here.
    if (OpenFirstAvailableGamepad())
        Log_Info("Gamepad connected: %s", g_platform.GamepadName ? g_platform.GamepadName(s_gamepad) : "");
}

// Shared end for a closed window and a stop signal. The stoppedEnd hook runs first in either case.
// An automated run then ends as a control failure, unless playersOwnEnd claims the end; anything
// else runs normalEnd and exits with 0.
[[noreturn]] static void QuitRequested() {
    if (g_endHooks.stoppedEnd) g_endHooks.stoppedEnd();
    // A batch run that was stopped must never read as a success.
    const bool playersEnd = g_endHooks.playersOwnEnd && g_endHooks.playersOwnEnd();
    if (!playersEnd && g_inputLinks.automatedRun && g_inputLinks.automatedRun()) {
        // The end handlers print nothing for a control failure: say it here,
        // as every other one is said where it happens.
        fputs("[control] quit requested (window closed or signal) during an automated run\n", stderr);
        fflush(stderr);
        TheEnd(END_CONTROL_FAILURE, "control: quit requested (window closed or signal) during an automated run");
    }
    if (g_endHooks.normalEnd) g_endHooks.normalEnd();
    End_Exit(0);
}

// SIGINT and SIGTERM ask for the same end as closing the window: the next event
// pump takes it. A second one while that end is late ends the process at once.
static volatile sig_atomic_t s_stopSignal;

static void OnStopSignal(int sig) {
    if (s_stopSignal) {
        // The signal is blocked while its own handler runs, so the raised one arrives when this
        // returns and meets the default action, which ends the process.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    s_stopSignal = sig;
}

void Events_CatchStopSignals() {
    // The zeroed flags leave out SA_RESTART, so a blocking system call interrupted by these
    // signals may fail with EINTR instead of resuming.
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

static void HandleEvent(PlatformEvent& ev) {
    if (s_eventFilter && s_eventFilter(&ev)) return;

    // The AppActive tests from here on need the state from before this event, which is why it is
    // updated at the very end. They make repeated focus events harmless: a second loss in a row
    // does not lock the timer again.
    if (!TimerIgnoreFocus) {
        // A recording keeps the polls' clock steps and no focus change, so
        // while one runs (or its replay) the game clock goes on unfocused as
        // the replay's will.
        if (ev.type == PEV_FOCUS_LOST && AppActive) {
            s_focusHoldSkipped = g_clockRunsUnfocused && g_clockRunsUnfocused();
            if (!s_focusHoldSkipped) LockTimer();
        } else if (ev.type == PEV_FOCUS_GAINED && !AppActive && TimerLock >= 1 && !s_focusHoldSkipped) {
            UnlockTimer();
        }
        // Cleared only after the test above has used it, so the next loss decides afresh.
        if (ev.type == PEV_FOCUS_GAINED) s_focusHoldSkipped = 0;
    }

    switch (ev.type) {
    case PEV_MOUSE_DOWN:
        Click |= ClickBit(ev.button.button);
        s_pointerIsFinger = ev.button.fromTouch;
        LastInputWasKeyboard = 0;
        if (!ev.button.fromTouch) {
            LastInputWasTouch = 0;
            s_lastPointerActivityMs = NowTicks();
        }
        break;
    case PEV_MOUSE_UP:
        if (!ev.button.fromTouch) s_lastPointerActivityMs = NowTicks();
        Click &= ~ClickBit(ev.button.button);
        break;
    case PEV_MOUSE_WHEEL: Wheel(ev); break;
    case PEV_MOUSE_MOTION: Motion(ev); break;
    case PEV_KEY_DOWN:
        LastInputWasKeyboard = 1;
        LastInputWasTouch = 0;
        if (!ev.key.repeat) {
            InputFlow.key_down_events++;
            // Releasing the key does not clear this mark, so a press and release taken in one pump
            // still leaves a trace. Auto-repeat neither counts nor marks.
            if (ev.key.scancode < sizeof s_tapped_keys) s_tapped_keys[ev.key.scancode] = 1;
        }
        break;
    case PEV_KEY_UP: InputFlow.key_up_events++; break;
    case PEV_PAD_BUTTON:
        LastInputWasKeyboard = 0;
        LastInputWasTouch = 0;
        break;
    case PEV_PAD_AXIS:
        // A resting stick's small drift must not take over from the keyboard or touch as the last
        // input. A value exactly at the deadzone does not count either.
        if (ev.axis.value < -JoystickDeadzone || ev.axis.value > JoystickDeadzone) {
            LastInputWasKeyboard = 0;
            LastInputWasTouch = 0;
        }
        break;
    case PEV_PAD_ADDED: GamepadAdded(ev.pad.id); break;
    case PEV_PAD_REMOVED: GamepadRemoved(ev.pad.id); break;
    default: break;
    }

    if (g_platform.touchRecentres) {
        if (ev.type == PEV_FOCUS_LOST) {
            s_focused = 0;
            s_recenterPending = 0;
        } else if (ev.type == PEV_FOCUS_GAINED) {
            s_focused = 1;
        } else if (ev.type == PEV_FINGER_DOWN && !ev.finger.indirect && s_gameplay && s_focused) {
            // Consumes the touch as a recentre request. Returning here keeps it from FingerDown,
            // so it gets no finger record and its later motion and lift find nothing to act on.
            // Losing focus drops a pending request.
            s_recenterPending = 1;
            LastInputWasKeyboard = 0;
            return;
        }
    }

    if (s_supported) {
        if (ev.type == PEV_FINGER_DOWN) FingerDown(ev);
        else if (ev.type == PEV_FINGER_UP) FingerUp(ev);
        else if (ev.type == PEV_FINGER_MOTION) FingerMotion(ev);
    }

    // Runs only on the change from inactive to active, and hands over the whole frame rectangle,
    // not just a part.
    if (ev.type == PEV_FOCUS_GAINED && !AppActive) {
        if (ModeDesiredX > 0 && ModeDesiredY > 0 && g_inputLinks.boxStaticAdd)
            g_inputLinks.boxStaticAdd(0, 0, (int)ModeDesiredX, (int)ModeDesiredY);
        if (g_inputLinks.boxCleanClip) g_inputLinks.boxCleanClip();
    }

    // Before the window is initialized, focus events do not change AppActive and a quit event is
    // ignored. Stop signals do not depend on this, as ManageEvents checks them itself.
    if (g_platform.IsWindowInitialized && g_platform.IsWindowInitialized()) {
        if (ev.type == PEV_FOCUS_GAINED) {
            if (!AppActive) Log_Info("Window     focus gained");
            AppActive = 1;
            // The flag pairs the two callbacks: s_onFocusGained runs only after a loss, and
            // repeated losses call s_onFocusLost once.
            if (s_audioPausedByFocusLoss) {
                s_audioPausedByFocusLoss = 0;
                if (s_onFocusGained) s_onFocusGained();
            }
        } else if (ev.type == PEV_FOCUS_LOST) {
            if (AppActive)
                Log_Info("Window     focus lost: game time %s",
                         TimerIgnoreFocus || s_focusHoldSkipped ? "runs on" : "holds until it comes back");
            AppActive = 0;
            if (!s_audioPausedByFocusLoss) {
                s_audioPausedByFocusLoss = 1;
                if (s_onFocusLost) s_onFocusLost();
            }
        } else if (ev.type == PEV_QUIT) {
            QuitRequested();
        }
    }
}

void ManageEvents() {
    // The signal handler only sets a flag, because the hooks, logging and exit work are not fit to
    // run inside one. A signal that arrives during this pump is taken at the next call.
    if (s_stopSignal) QuitRequested();
    if (g_platform.PumpEvents) g_platform.PumpEvents();
    if (!g_platform.PollEvent) return;
    PlatformEvent ev;
    while (g_platform.PollEvent(&ev)) HandleEvent(ev);
}
