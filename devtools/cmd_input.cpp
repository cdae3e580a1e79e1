// Console verbs that feed the input path without a player (object use, camera
// nudge, mouse, right stick) and count what flows along it. The verbs only
// store requests; the game loop, the camera keys and every keyboard poll
// apply them on their own clocks.
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/life.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/joystick.h"
#include <cstring>
#include <strings.h>

// Mouse and right-stick requests are stored with a span of poll numbers, and Control_KeyHold,
// which advances s_key_poll, applies them while the count lies inside the span and undoes them at
// its end. Item use has its own clock: Console_UseItemPass counts first its delay and then its
// repeats down by one a pass. The camera nudge is only stored here, for other code to carry out.
// The modal-screen queries weigh the kind of run against the scripted keys still scheduled.
s32 DbgUseItemInject = -1, DbgUseItemInjectN, DbgUseItemInjectDelay;
s32 DbgSkipModals;

namespace {
bool s_main_menu_shows;

// The main menu waits as in a run without automation when somebody is there
// to answer it: a player at the window, or in a replay the recorded keys of
// a session that had one.
bool MainMenuAnswered() {
    if (!s_main_menu_shows) return false;
    // A replay goes by the session that was recorded, so whether the replay itself is headless
    // makes no difference here.
    if (Record_IsReplaying()) return Record_ReplayedSessionHadWindow() != 0;
    return !s_headless;
}

// An automated run has nobody to answer a modal screen, except a replay,
// whose recording holds the input that answered it, a run only traced, whose
// player answers it, and a player at the main menu the game left for.
bool Unanswered() {
    return DbgSkipModals || (s_active && !s_trace_only && (!Record_IsReplaying() || Record_ReplaySkipsModals()) &&
                             !MainMenuAnswered());
}
}  // namespace

void Console_NoteMainMenuShows(bool shows) { s_main_menu_shows = shows; }

// Holds back until each scripted hold has ended, whereas Console_NoNewKeyComes holds back only
// until each has started. With a hold over polls 101 to 103, at poll 102 this is false while the
// other can already be true.
bool Console_SkipModals() { return Unanswered() && !Console_KeysAhead(); }

bool Console_NoNewKeyComes() { return Unanswered() && !Console_KeysYetToPress(); }

u32 s_key_poll;

namespace {

// The span takes in start and leaves out end: at s_key_poll 100, a request for 3 polls gets start
// 101 and end 104, acts at 101, 102 and 103, and is undone at 104.
struct Span {
    u32 start = 0, end = 0;   // end 0: no injection
};
int s_mouse_dx, s_mouse_dy, s_mouse_buttons;
Span s_mouse_span;
s16 s_stick_x, s_stick_y;
Span s_stick_span;

// Releases only the buttons in the injection's own mask, so the mask has to be used before it is
// zeroed; the other way round they would stay down in Click. Motion still waiting is dropped too,
// whatever its source.
void StopMouse() {
    s_mouse_span.end = 0;
    LibMouseXDep = LibMouseYDep = 0;
    s_mouse_dx = s_mouse_dy = 0;
    Click &= ~s_mouse_buttons;
    s_mouse_buttons = 0;
}

void StopStick() {
    s_stick_span.end = 0;
    s_virtualPad = 0;
    s_stick_x = s_stick_y = 0;
}

// Polls, the optional argument at index i: a whole decimal of at least 1 (default 1).
bool PollCount(int argc, const char** argv, int i, const char* verb, s32* polls) {
    *polls = 1;
    if (argc <= i) return true;
    if (!Console_WholeDecimal(argv[i], polls) || *polls < 1) {
        Console_Print("%s: bad poll count '%s' (want a positive integer)", verb, argv[i]);
        return false;
    }
    return true;
}

}  // namespace

// Counts first, then compares: the commands set start to s_key_poll + 1, so a request first acts
// at the very next poll. The end is tested before the start, because a poll past the end is past
// the start as well.
void Control_KeyHold() {
    const u32 p = ++s_key_poll;
    if (s_mouse_span.end) {
        if (p >= s_mouse_span.end) StopMouse();
        else if (p >= s_mouse_span.start) {
            // Motion adds to what is already waiting, so a dx of 5 over two polls gives 10 if
            // nothing clears it between; the stick values below are simply set again.
            LibMouseYDep += s_mouse_dy;
            LibMouseXDep += s_mouse_dx;
            Click |= s_mouse_buttons;
        }
    }
    if (s_stick_span.end) {
        if (p >= s_stick_span.end) StopStick();
        else if (p >= s_stick_span.start) {
            s_virtualPad = 1;
            s_rstickX = s_stick_x;
            s_rstickY = s_stick_y;
        }
    }
    Console_KeyHoldStep(p);
}

// Uses up the delay before the repeats: with delay 2 and 3 frames, two passes only count down, the
// next three write InventoryAction, and the last of them sets the item back to -1, which makes
// later passes return at once.
void Console_UseItemPass() {
    if (DbgUseItemInject < 0 || DbgUseItemInjectN < 1) return;
    if (DbgUseItemInjectDelay >= 1) {
        DbgUseItemInjectDelay--;
        return;
    }
    InventoryAction = DbgUseItemInject;
    if (--DbgUseItemInjectN == 0) DbgUseItemInject = -1;
}

void cmd_useitem(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: useitem <n> [frames] [delay] | useitem trace <0|1>");
        return;
    }
    if (strcasecmp(argv[1], "trace") == 0) {
        if (argc >= 3) DbgUseItemTrace = Console_ParseDecimal(argv[2]) != 0;
        Console_Print("useitem trace: %s", DbgUseItemTrace ? "ON" : "OFF");
        return;
    }
    DbgUseItemInject = Console_ParseDecimal(argv[1]);
    s32 n = argc >= 3 ? Console_ParseDecimal(argv[2]) : 1;
    DbgUseItemInjectN = n <= 0 ? 1 : n;
    DbgUseItemInjectDelay = argc >= 4 ? Console_ParseDecimal(argv[3]) : 0;
    Console_Print("useitem: inject InventoryAction=%d over %d frame(s), after %d-frame delay", DbgUseItemInject,
                  DbgUseItemInjectN, DbgUseItemInjectDelay);
}

void cmd_camnudge(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: camnudge <dBeta> [dAlpha] [frames]");
        return;
    }
    DbgCamNudgeBeta = Console_ParseDecimal(argv[1]);
    DbgCamNudgeAlpha = argc >= 3 ? Console_ParseDecimal(argv[2]) : 0;
    const s32 frames = argc >= 4 ? Console_ParseDecimal(argv[3]) : 1;
    DbgCamNudgeFrames = frames < 0 ? 0 : frames;
    Console_Print("camnudge: dBeta %d dAlpha %d over %d frame(s)", DbgCamNudgeBeta, DbgCamNudgeAlpha,
                  DbgCamNudgeFrames);
}

// Checks its arguments before it changes any state, so a refused command leaves a running
// injection as it was. An accepted one replaces it; nothing is queued.
void cmd_mouse(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: mouse <dx> <dy> [polls] [buttons] | mouse off");
        Console_Print("Pixels per poll. Buttons: 1 left, 2 right, 4 middle (default 2).");
        Console_Print("Polls are MyGetInput calls, the same clock `key` counts.");
        return;
    }
    if (strcasecmp(argv[1], "off") == 0) {
        StopMouse();
        Console_Print("mouse: cleared");
        return;
    }
    if (argc < 3) {
        Console_Print("mouse: want a dy as well (run `mouse` for the usage)");
        return;
    }
    s32 dx = 0, dy = 0, polls = 1, buttons = 2;
    if (!Console_WholeDecimal(argv[1], &dx) || !Console_WholeDecimal(argv[2], &dy)) {
        Console_Print("mouse: bad delta (want two integers)");
        return;
    }
    if (dx < -10000 || dx > 10000 || dy < -10000 || dy > 10000) {
        Console_Print("mouse: delta out of range (want -%d..%d pixels a poll)", 10000, 10000);
        return;
    }
    if (!PollCount(argc, argv, 3, "mouse", &polls)) return;
    if (argc >= 5 && (!Console_WholeDecimal(argv[4], &buttons) || buttons < 0)) {
        Console_Print("mouse: bad button mask '%s' (want a non-negative integer)", argv[4]);
        return;
    }
    LibMouseYDep = LibMouseXDep = 0;
    // Lifts the previous injection's buttons while their mask is still known. StopMouse later sees
    // only the new mask, so a button missing from it would stay pressed.
    Click &= ~s_mouse_buttons;
    s_mouse_buttons = buttons, s_mouse_dx = dx, s_mouse_dy = dy;
    s_mouse_span.start = s_key_poll + 1;
    s_mouse_span.end = s_mouse_span.start + (u32)polls;
    Console_Print("mouse: (%d, %d) per poll for %d poll(s), buttons 0x%X (now %u)", dx, dy, polls, (unsigned)buttons,
                  s_key_poll);
}

void cmd_stick(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: stick <x> <y> [polls] | stick off");
        Console_Print("SDL axis units, -32767..32767. Right stick only (the left is keys).");
        return;
    }
    if (strcasecmp(argv[1], "off") == 0) {
        StopStick();
        Console_Print("stick: centred");
        return;
    }
    if (argc < 3) {
        Console_Print("stick: want a y as well (run `stick` for the usage)");
        return;
    }
    s32 x = 0, y = 0, polls = 1;
    if (!Console_WholeDecimal(argv[1], &x) || !Console_WholeDecimal(argv[2], &y)) {
        Console_Print("stick: bad axis (want two integers)");
        return;
    }
    if (x < -32767 || x > 32767 || y < -32767 || y > 32767) {
        Console_Print("stick: axis out of range (want -32767..32767)");
        return;
    }
    if (!PollCount(argc, argv, 3, "stick", &polls)) return;
    // The range check above keeps both values within s16, so the casts lose nothing.
    s_stick_x = (s16)x, s_stick_y = (s16)y;
    s_virtualPad = 0;
    s_stick_span.start = s_key_poll + 1;
    s_stick_span.end = s_stick_span.start + (u32)polls;
    Console_Print("stick: (%d, %d) for %d poll(s) (now %u)", x, y, polls, s_key_poll);
}

void cmd_inputflow(int argc, const char** argv) {
    if (argc >= 2 && strcmp(argv[1], "reset") == 0) {
        Input_ResetFlow();
        Console_Print("inputflow: reset");
        return;
    }
    const T_INPUT_FLOW& f = InputFlow;
    // The counts are subtracted before the cast to int, which lets a surplus of rises show as
    // negative: 5 presses against 7 rises give gap -2.
    Console_Print("b1 sdl->polled: down %u up %u -> rises %u over %u poll(s), gap %d", f.key_down_events,
                  f.key_up_events, f.polled_rises, f.polls, (int)(f.key_down_events - f.polled_rises));
    // Masked actions are printed but not taken off the gap: 10 keys, 8 actions and 1 masked still
    // show gap 2.
    Console_Print("b2 polled->input: keys %u -> actions %u (masked %u), gap %d", f.tabkey_rises, f.input_rises,
                  f.input_rises_masked, (int)(f.tabkey_rises - f.input_rises));
    Console_Print("b3 input->sim: %u frame(s) with an edge, %u skipped, %u of those action edges", f.frames_with_edge,
                  f.frames_with_edge_skipped, f.action_edges_skipped);
}

void cmd_skipmodals(int argc, const char** argv) {
    if (argc >= 2) DbgSkipModals = Console_ParseDecimal(argv[1]) != 0;
    Console_Print("skipmodals: %s", DbgSkipModals ? "ON" : "OFF");
}
