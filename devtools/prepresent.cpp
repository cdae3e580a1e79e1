// The hook the present runs on every finished 32-bit frame before showing it:
// the one-time "--listen" notice, the mouse mode the moment needs, and the
// open console composed over the frame.
#include <cstdio>
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "data/settings_vars.h"


namespace {

int s_current;     // applied mode: 0 free, 1 confined, 2 relative
int s_applied;

int wanted_mode() {
    if (s_presentsSinceOrbit < 2) {
        // The mouse orbited the camera a moment ago: keep it relative for two
        // presents so that a drag spanning frames without a step stays smooth.
        s_presentsSinceOrbit++;
        if (!s_console_open) return 2;
    }
    if (MouseConfine == 2) return 1;
    if (MouseConfine == 1) return g_platform.IsFullscreen && g_platform.IsFullscreen() ? 1 : 0;
    return 0;
}

void apply_mouse_mode() {
    int want = wanted_mode();
    bool rel = want == 2, grab = want != 0;
    if (!s_applied) {
        if (g_platform.SetRelativeMouse) g_platform.SetRelativeMouse(rel);
        if (g_platform.SetMouseGrab) g_platform.SetMouseGrab(grab);
    } else if (want != s_current) {
        if (rel != (s_current == 2) && g_platform.SetRelativeMouse) g_platform.SetRelativeMouse(rel);
        if (grab != (s_current != 0) && g_platform.SetMouseGrab) g_platform.SetMouseGrab(grab);
    }
    s_current = want;
    s_applied = 1;
}

}  // namespace

int ControlPrePresent_MouseMode() { return s_current; }

void ControlPrePresent_ResetForTests() {
    s_current = s_applied = 0;
    s_presentsSinceOrbit = 2;
}

void ControlPrePresent(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768) {
    if (s_have_listen && !s_listen_started) {
        s_listen_started = 1;
        fputs("[ctlsrv] not available: built without ZARN_CONTROL_SERVER\n", stderr);
    }
    apply_mouse_mode();
    Console_ComposeOverlay(argb, pitchBytes, width, height, palette768);
}

void cmd_mouse_capture(int, const char**) {
    int m = s_current;
    Console_Print("mouse_capture: %s", m == 1 ? "confined" : m == 2 ? "relative" : "free");
}
