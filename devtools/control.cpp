// The automation driver: prepares a scripted run, then on every frame of the
// game loop runs the scheduled console commands, traces the hero, and when the
// tick budget is spent takes the end-of-run capture and ends the process with
// a status that tells whether every scheduled command ran.
#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "data/directories.h"
#include "data/files.h"
#include "devtools/control.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "devtools/projcap.h"
#include "devtools/statedump.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/savefile.h"
#include "world/frame.h"
#include "platform/display_sizes.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "render/screenshot.h"

int s_replay_stream_done, s_left_for_menu;

namespace {

// Named apart from the recorder's arming state, which already owns s_armed.
int s_hook_armed;
int s_left_for_menu_tick = -1;
int s_captured_at_stream_end;
int s_bracket_close_pending;
int s_last_cube = -2, s_last_beh = -2, s_last_anim = -2, s_last_move = -2;

constexpr int kDemoFirstCube = 193;
constexpr int kDemoLastCube = 221;

// Ends the pause level that a load leaves open, as RestoreTimer would.
void close_pause_level() {
    if (CmptMemoTimerRef <= 0) return;
    if (--CmptMemoTimerRef == 0) {
        ManageTime();
        TimerRefHR = MemoTimerRefHR;
    }
}

bool path_exists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0;
}

// A line when the scene, the hero's behaviour, animation or movement mode
// changes, and every 250 ticks.
void trace_hero() {
    const long t = s_hook_calls - 1;
    const T_OBJET& hero = ListObjet[0];
    const int cube = NumCube, beh = Comportement, anim = hero.GenAnim, move = hero.Move;
    if (cube == s_last_cube && beh == s_last_beh && anim == s_last_anim && move == s_last_move && t % 250 != 0)
        return;
    fprintf(stderr, "[control] t=%-4ld cube=%-3d beh=%d anim=%d move=%d hero=(%d,%d)\n", t, cube, beh, anim, move,
            hero.Obj.X, hero.Obj.Z);
    s_last_cube = cube, s_last_beh = beh, s_last_anim = anim, s_last_move = move;
}

// The budget's end: the capture, then the process ends with --exit, or the
// game goes on as an unscripted run.
void end_of_run_check() {
    if (s_have_listen && !s_have_tick && !s_listen_started) return;
    // A session armed on the command line begins at the first poll: it counts as running.
    if (!s_have_tick && !s_exit && Record_Busy()) return;
    if (s_replay_stream_done && !s_captured_at_stream_end) {
        s_captured_at_stream_end = 1;
        if (s_have_shot || s_have_dump)
            fprintf(stderr,
                    "[control] the recording ended at tick %ld; --dump-state/--screenshot taken here, not at the "
                    "--tick budget\n",
                    (long)s_hook_calls - 1);
        if (!s_finalized && !control_capture()) s_capture_failed = 1;
        // The run existed to replay its recording: it ends with it.
        Control_EndReplayedRun();
    }
    int budget = s_have_tick ? s_tick : 0;
    if ((s_have_shot || s_have_polyrec) && budget < 1) budget = 1;
    if (s_hook_calls <= budget) return;
    if (!s_finalized && !control_capture()) s_capture_failed = 1;
    if (s_exit) {
        Control_EndOnRunFailures();
        TheEnd(END_NORMAL, "");
    }
    Console_SetLineSinkForTests(nullptr);
    s_hook_armed = 0;
}

}  // namespace

int s_hook_calls;
int s_capture_failed;
const char* s_run_failure;
int s_step_armed_tick = -1;

void control_console_echo(const char* line) {
    printf("[control] %s\n", line);
}

void control_run_commands(const char* text) {
    Console_SetLineSinkForTests(control_console_echo);
    Console_EnsureRegistered();
    char copy[1024];
    snprintf(copy, sizeof copy, "%s", text ? text : "");
    char* piece = copy;
    for (;;) {
        char* end = strchr(piece, ';');
        if (end) *end = 0;
        while (*piece == ' ' || *piece == '\t') piece++;
        size_t n = strlen(piece);
        while (n > 0 && (piece[n - 1] == ' ' || piece[n - 1] == '\t')) piece[--n] = 0;
        if (n > 0) Console_Execute(piece);
        if (!end) break;
        piece = end + 1;
    }
}

int control_resolve_save(const char* name) {
    if (!name) name = "";
    if (path_exists(name)) {
        snprintf(GamePathname, sizeof GamePathname, "%s", name);
        return 1;
    }
    char folder[256];
    GetSavePath(folder, nullptr);
    char joined[256];
    DiscoverEndingAndAppend(joined, folder, name);
    if (path_exists(joined)) {
        snprintf(GamePathname, sizeof GamePathname, "%s", joined);
        return 1;
    }
    char withExt[256];
    snprintf(withExt, sizeof withExt, "%s.zrn", name);
    GetSavePath(withExt);
    return path_exists(GamePathname) ? 1 : 0;
}

void Control_TakeReplayStart() {
    // A replay must start where its recording started. A session recorded
    // under automation, or from inside a game, began where only the automated
    // begin puts the game again (a new game or its own snapshot); one that
    // began in the front end replays through the logos and menus it saw.
    // The trace alone decides nothing here: a replay is nobody's to play.
    const bool replayArmed = s_replay_path[0] && !s_record_path[0];
    if (replayArmed && s_trace_only) s_active = s_trace_only = 0;
    if (!s_active && replayArmed && Record_ArmedReplayAutomated()) s_active = 1;
    // Its clock steps as the recording's did: the header names the step, and
    // a step given on the command line wins (the replay then says it differs).
    if (!s_replay_path[0] || s_record_path[0]) return;
    const long step = Record_ArmedReplayFixedDt();
    if (step <= 0) return;
    if (!s_have_fixed_dt) {
        s_fixed_dt = (int)step;
        s_have_fixed_dt = 1;
        s_active = 1;
    } else if (s_fixed_dt != step) {
        fprintf(stderr, "[control] --fixed-dt %d differs from the recording's step of %ld ms; the replay may not reproduce\n",
                s_fixed_dt, step);
    }
}

bool Control_IsActive() {
    return s_active != 0;
}

void Control_NoteFailure(const char* why) {
    if (s_active && !s_run_failure && why) s_run_failure = why;
}

void Control_NoteMainLoopEntered() {
    s_left_for_menu = 0;
    s_left_for_menu_tick = -1;
}

void Control_NoteLeftForMenu() {
    if (!s_active || s_left_for_menu) return;
    s_left_for_menu = 1;
    s_left_for_menu_tick = s_hook_calls - 1;
}

int Control_Begin() {
    s_step_armed_tick = -1;
    if (s_have_fixed_dt) {
        FixedDtSkipPresent = 0;
        FixedDtOverlayPresent = 0;
        FixedDt = (u32)s_fixed_dt;
        FixedDtPaced = 0;
        const u32 now = g_platform.Ticks ? (u32)g_platform.Ticks() : 0;
        TimerSystemHR = now;
        FixedDtNow = LastTime = now;
        TimerRefHR = 0;
        FixedDtActive = 1;
        FixedDtTicking = 0;
        s_step_armed_tick = s_hook_calls;
    }
    if (g_platform.SetVSync) g_platform.SetVSync(false);
    if (s_demo) {
        DemoSlide = 1;
        TimerRefHR = 0;
    }
    if (s_have_projrec) Projrec_BeginCapture(s_projrec_path);
    if (s_have_projrec_hash) Projrec_BeginHashCapture(s_projrec_hash_path);
    if (!s_load_name) {
        static char boot[256];
        const int carried = Record_ArmedReplayLoad(boot, sizeof boot);
        if (carried < 0) {
            fprintf(stderr,
                    "[control] replay: this recording carries no starting state, and no --load\n[control]         was "
                    "given. Pass the save the session was recorded from.\n");
            fflush(stderr);
            return 0;
        }
        if (carried > 0) {
            s_load_name = boot;
            fprintf(stderr, "[control] no --load; booting from the recording's own starting state\n");
        }
    }
    if (!s_load_name) {
        if (!InitGame(1)) {
            fprintf(stderr, "[control] new game: could not be started\n");
            fflush(stderr);
            return 0;
        }
    } else {
        if (!control_resolve_save(s_load_name)) {
            fprintf(stderr, "[control] load: save not found: %s\n", s_load_name);
            fprintf(stderr,
                    "[control] load: a name resolves in the save directory; pass a path,\n"
                    "[control]       or list the names with --exec \"listsaves\".\n");
            fflush(stderr);
            return 0;
        }
        // A save that cannot be read whole is not played: the run says which
        // and why, and goes on as it would have without it (a new game); its
        // end status tells the script did not run as asked.
        char path[sizeof GamePathname];
        snprintf(path, sizeof path, "%s", GamePathname);
        if (LoadSavedGame(path) > 0) {
            if (FixedDtActive) close_pause_level();
            else s_bracket_close_pending = 1;
            FlagFade = 0;
            SetVideoPalette(PtrPal);
        } else {
            fprintf(stderr, "[control] load: could not load %s: %s\n", path, g_saveWhy);
            fprintf(stderr, "[control] load: starting a new game instead\n");
            fflush(stderr);
            Control_NoteFailure("control: --load could not load the save");
            if (!InitGame(1)) {
                fprintf(stderr, "[control] new game: could not be started\n");
                fflush(stderr);
                return 0;
            }
        }
    }
    if (s_have_polyrec) fprintf(stderr, "[control] --polyrec ignored: built without ENABLE_POLY_RECORDING\n");
    s_hook_calls = 0;
    s_finalized = 0;
    s_capture_failed = 0;
    s_left_for_menu = 0;
    s_replay_stream_done = 0;
    s_captured_at_stream_end = 0;
    s_left_for_menu_tick = -1;
    s_hook_armed = 1;
    return 1;
}

void Control_TickHook() {
    if (s_bracket_close_pending && FixedDtActive) {
        s_bracket_close_pending = 0;
        close_pause_level();
    }
    Record_ControlStep();
    if (!s_have_fixed_dt && FixedDtActive) {
        FixedDtStep();
        FixedDtSkipPresent = 1;
        FixedDtTicking = 1;
    }
    if (!s_hook_armed) {
        Record_RunReplayedCommands();
        return;
    }
    s_hook_calls++;
    if (s_hook_calls == 1 && s_have_fixed_timestep) FixedTimestep = s_fixed_timestep;
    if (s_have_fixed_dt && FixedDtActive) {
        FixedDtStep();
        FixedDtSkipPresent = 1;
        FixedDtTicking = 1;
    }
    if (s_verbose) trace_hero();
    Record_RunReplayedCommands();
    if (s_hook_calls == 1 && s_have_exec) control_run_commands(s_exec);
    for (int i = 0; i < s_exec_at_count; i++) {
        ControlExecAt& e = s_exec_at[i];
        if (e.fired || e.tick >= s_hook_calls) continue;
        e.fired = 1;
        if (e.cmds[0]) control_run_commands(e.cmds);
    }
    if (s_demo && s_hook_calls == 3 && (NumCube < kDemoFirstCube || NumCube > kDemoLastCube))
        fprintf(stderr,
                "[control] warning: --demo has no effect on cube %d. The demo reel is cubes %d-%d; jump to one, e.g. "
                "--exec \"cube %d\".\n",
                (int)NumCube, kDemoFirstCube, kDemoLastCube, kDemoFirstCube);
    if (s_have_res_switch_test && !s_res_switch_test_fired && s_hook_calls >= s_res_switch_test_tick) {
        s_res_switch_test_fired = 1;
        const bool ok = Res_SwitchForRun((u32)s_res_switch_test_w, (u32)s_res_switch_test_h);
        fprintf(stderr, "[control] --res-switch-test fired at tick %ld: %s\n", (long)s_hook_calls, ok ? "OK" : "FAIL");
    }
    end_of_run_check();
}

int Control_UnfiredExecAt() {
    const long last = (s_hook_calls > 1 ? s_hook_calls : 1) - 1;
    int n = 0;
    for (int i = 0; i < s_exec_at_count; i++) {
        if (s_exec_at[i].fired) continue;
        fprintf(stderr,
                "[control] --exec-at %ld never ran: the run ended at tick %ld. Raise --tick, or schedule it earlier.\n",
                (long)s_exec_at[i].tick, last);
        n++;
    }
    fflush(stderr);
    return n;
}

void Control_EndOnRunFailures() {
    // A replay the script started, from the console or the command line, is
    // part of what the run was asked to do: a mismatch ends it with status 2,
    // once every scheduled command has run.
    const int console = Record_ConsoleReplayVerdict();
    const int commandLine = Record_CommandLineReplayVerdict();
    const int unfired = Control_UnfiredExecAt();
    fflush(stdout);
    if (unfired > 0) TheEnd(END_CONTROL_FAILURE, "control: --exec-at never ran");
    if (console == 2)
        fprintf(stderr, "[control] the replay this run started from the console did not match its recording\n");
    if (console == 2 || commandLine == 2) {
        fflush(stderr);
        TheEndWithStatus(END_CONTROL_FAILURE, "control: the replay did not match its recording", 2);
    }
    if (s_capture_failed) TheEnd(END_CONTROL_FAILURE, "control: --dump-state could not be written");
    if (s_run_failure) {
        // The end handlers print nothing for a control failure: what failed
        // the run is said here, on a line of its own.
        const char* why = strncmp(s_run_failure, "control: ", 9) ? s_run_failure : s_run_failure + 9;
        fprintf(stderr, "[control] the run fails: %s\n", why);
        fflush(stderr);
        TheEnd(END_CONTROL_FAILURE, s_run_failure);
    }
    if (console == 4) TheEnd(END_CONTROL_FAILURE, "control: the recording the console replayed is damaged");
    if (console == 1) TheEnd(END_CONTROL_FAILURE, "control: the recording the console replayed was cut short");
    if (console == 3) TheEnd(END_CONTROL_FAILURE, "control: the replay the console started checked no tick");
    if (commandLine == 4) TheEnd(END_CONTROL_FAILURE, "control: the recording is damaged");
    if (commandLine == 1) TheEnd(END_CONTROL_FAILURE, "control: the recording was cut short");
    // Nothing compared is no verdict: the replay's report says why.
    if (commandLine == 3) TheEnd(END_CONTROL_FAILURE, "control: the replay checked no tick");
}

void Control_EndReplayedRun() {
    if (!s_finalized && (s_have_dump || s_have_shot) && !control_capture()) s_capture_failed = 1;
    Control_EndOnRunFailures();
    TheEnd(END_NORMAL, "");
}

void Control_End() {
    if (!s_active || s_finalized) return;
    if (s_left_for_menu && !s_replay_stream_done) {
        if (Record_IsReplaying())
            fprintf(stderr,
                    "[control] replay: the recording opened the in-game menu at tick %ld and the run ends there.\n"
                    "[control]         The menu is a return from MainLoop and a harness run enters it once, so the "
                    "rest\n[control]         of the recording is unread.\n",
                    (long)s_left_for_menu_tick);
        else
            fprintf(stderr,
                    "[control] the in-game menu opened at tick %ld and the run ends there, short of its tick budget.\n",
                    (long)s_left_for_menu_tick);
        if (s_have_dump || s_have_shot)
            fprintf(stderr,
                    "[control] no --dump-state or --screenshot written: they would describe the state the menu "
                    "opened in.\n");
        fflush(stderr);
        return;
    }
    if ((s_have_dump || s_have_shot) && !control_capture()) s_capture_failed = 1;
}

void Control_ResetRunForTests() {
    s_hook_armed = 0;
    s_hook_calls = 0;
    s_capture_failed = 0;
    s_run_failure = nullptr;
    s_bracket_close_pending = 0;
    s_left_for_menu = 0;
    s_left_for_menu_tick = -1;
    s_replay_stream_done = 0;
    s_captured_at_stream_end = 0;
    s_last_cube = s_last_beh = s_last_anim = s_last_move = -2;
}

void Control_TakeArmedScreenshot() {
    if (!s_screenshot_png || !s_screenshot_path[0]) return;
    const u8* pal = PtrPal ? PtrPal : PtrPalNormal;
    if (Log && pal) SavePNG(s_screenshot_path, Log, ModeDesiredX, ModeDesiredY, pal);
    s_screenshot_path[0] = 0;
    s_screenshot_png = 0;
}
