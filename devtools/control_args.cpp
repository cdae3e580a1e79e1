// The automation driver's command-line flags: parsed once, before the platform
// starts; the driver and start-up read the stored values later.
#include "devtools/control.h"
#include "ui/ui.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_log.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Both bounds are inclusive, and --resolution and --res-switch-test share them through parse_size.
// Their error messages print the same constants, so a changed limit shows up there too.
static const int kMinResX = 320, kMinResY = 200, kMaxResX = 1920, kMaxResY = 1080;

static const char* const kBatchWarning =
    "[control] warning: batch run without --headless. The window still opens, and a live audio "
    "thread branches the simulation, so results (screenshots, --dump-state) may not reproduce. "
    "Pass --headless.\n";

// Cuts a text that is too long to size - 1 bytes and still terminates it, without reporting the
// cut. The source goes in as an argument and not as the format, so a percent sign in a path or
// command stays literal.
static void copy_text(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src); }

// Whole integer, base from its prefix (decimal, "0x" hexadecimal, leading "0"
// octal), optional sign; the text must be used up entirely.
static bool parse_int(const char* s, int* out) {
    if (!s || !*s) return false;
    // strtol sets errno only on failure, so a stale ERANGE from an earlier call would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    long v = strtol(s, &end, 0);
    // Where long is wider than int, 3000000000 passes strtol and only the INT_MAX test stops it;
    // where long is 32 bits, ERANGE does. Text such as "12a" fails because end stops at the "a".
    // On failure out is left untouched.
    if (end == s || *end || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = (int)v;
    return true;
}

// "WxH", or "WxH@TICK" when tick is wanted; the separator is the first 'x', or
// the first 'X' when there is none.
static bool parse_size(const char* v, int* w, int* h, int* tick) {
    const char* x = strchr(v, 'x');
    if (!x) x = strchr(v, 'X');
    if (!x || x == v || !x[1]) return false;
    char* end = nullptr;
    long W = strtol(v, &end, 10);
    // The width has to run right up to the separator; "640 x480" is refused because strtol stops
    // at the blank.
    if (end != x) return false;
    long H = strtol(x + 1, &end, 10);
    if (end == x + 1) return false;
    // Stands in when no tick is wanted, so that the shared T <= 0 test below passes.
    long T = 1;
    if (tick) {
        if (*end != '@' || !end[1]) return false;
        const char* t = end + 1;
        T = strtol(t, &end, 10);
        if (end == t) return false;
    }
    // Refuses leftovers, including an "@TICK" given to a caller that passed no tick pointer.
    if (*end) return false;
    // Width must also be a multiple of 8: 1920 is 240 * 8 and passes, 1366 leaves 6 and fails.
    // Height has no such rule. A width or height too big for long comes back from strtol saturated
    // and so fails the upper bound.
    if (W < kMinResX || W > kMaxResX || W % 8 != 0 || H < kMinResY || H > kMaxResY || T <= 0)
        return false;
    *w = (int)W;
    *h = (int)H;
    if (tick) *tick = (int)T;
    return true;
}

// Stores the position in the tables, 0 to 5, so the three tables must keep the same order: "fr",
// "francais" and "Français" all give 1. Reordering them would change what s_language means to its
// readers.
static bool parse_language(const char* v, int* out) {
    static const char* const kNames[6] = {"English", "Français", "Deutsch", "Español", "Italiano", "Portugues"};
    // The names as typed on a keyboard without accents, as the help writes them.
    static const char* const kPlainNames[6] = {"English", "Francais", "Deutsch", "Espanol", "Italiano", "Portugues"};
    static const char* const kCodes[6] = {"EN", "FR", "DE", "SP", "IT", "PO"};
    for (int i = 0; i < 6; i++) {
        if (EqualsIgnoringCaseAndEncoding(v, kNames[i]) || !strcasecmp(v, kPlainNames[i]) ||
            !strcasecmp(v, kCodes[i])) {
            *out = i;
            return true;
        }
    }
    return false;
}

// No window, and device-free audio. Without a platform backend there is no
// window layer to switch, so there is nothing to select.
static void enter_headless() {
    if (g_platform.SetHeadless && !g_platform.SetHeadless()) {
        Log_Error("Unable to enable headless mode: %s", g_platform.GetError ? g_platform.GetError() : "");
        exit(1);
    }
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    // SDL_SetHint does not win over an environment variable or a hint of higher priority, so the
    // hint is read back. Without this check a run meant to be device-free could open a real audio
    // driver.
    const char* driver = SDL_GetHint(SDL_HINT_AUDIO_DRIVER);
    if (!driver || strcmp(driver, "dummy") != 0) {
        SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "Unable to select dummy audio driver");
        Log_Error("Unable to select device-free audio for headless mode");
        exit(1);
    }
    // Set only once both the window layer and the audio driver have been switched; each failure
    // above has already ended the process with status 1.
    s_headless = 1;
    s_no_audio = 1;
}

// Removes the flags it knows from argv in place and leaves the rest, in order, for later readers:
// "game --tick 5 foo" becomes "game foo" with argc 2. The stored s_ values outlive the call and
// are not cleared at its start, so a second parse needs Control_ResetArgs first.
void Control_ParseArgs(int* argc, char** argv) {
    int n = *argc;
    int kept = n > 0 ? 1 : 0;
    // These record what this command line asked for, as opposed to the stored values; they only
    // decide the focus and warning rules after the loop.
    bool tickGiven = false, exitGiven = false, listenGiven = false, focusGiven = false;

    for (int i = 1; i < n; i++) {
        const char* a = argv[i];
        // The next word is taken as the value whatever it looks like, so "--load --exit" names a
        // save "--exit" and requests no exit. A value flag that comes last has no value, matches
        // nothing below and stays in argv.
        const char* v = i + 1 < n ? argv[i + 1] : nullptr;
        int num = 0;

        // Flags with one value: only when the value is there.
        if (v) {
            bool took = true;
            if (!strcmp(a, "--load")) {
                // Keeps the pointer, not a copy, so the argument strings must outlive every
                // reader. Compacting argv moves only the pointers, which leaves this one valid.
                s_load_name = v;
                s_active = 1;
            } else if (!strcmp(a, "--exec")) {
                copy_text(s_exec, sizeof s_exec, v);
                s_have_exec = 1;
                s_active = 1;
            } else if (!strcmp(a, "--listen")) {
                // Set before the port is checked, so even a rejected port keeps the game clock
                // running without focus.
                listenGiven = true;
                if (parse_int(v, &num) && num >= 1 && num <= 65535) {
                    s_listen_port = num;
                    s_have_listen = 1;
                } else {
                    fprintf(stderr, "[control] --listen: invalid port '%s' (skipping)\n", v);
                }
            } else if (!strcmp(a, "--tick")) {
                tickGiven = true;
                if (!parse_int(v, &num) || num < 0) {
                    fprintf(stderr, "[control] --tick: invalid count '%s' (using 0)\n", v);
                    // Needed for a negative count: parse_int accepts "-3" and has already stored
                    // it in num. The flag still counts as given, with a count of 0.
                    num = 0;
                }
                s_tick = num;
                s_have_tick = 1;
                s_active = 1;
            } else if (!strcmp(a, "--fixed-dt")) {
                if (parse_int(v, &num) && num >= 1) {
                    s_fixed_dt = num;
                    s_have_fixed_dt = 1;
                } else {
                    fprintf(stderr, "[control] --fixed-dt: invalid step '%s' (ignoring)\n", v);
                }
                // The run becomes automated even when the step was rejected; only the step itself
                // is dropped.
                s_active = 1;
            } else if (!strcmp(a, "--fixed-timestep")) {
                // 0 is a valid value here, so s_have_fixed_timestep has to tell it from "not
                // given"; the configuration hook returns -1 for the latter.
                if (parse_int(v, &num) && num >= 0 && num <= 100) {
                    s_fixed_timestep = num;
                    s_have_fixed_timestep = 1;
                } else {
                    fprintf(stderr, "[control] --fixed-timestep: invalid value '%s' (want 0..100, ignoring)\n", v);
                }
                s_active = 1;
            } else if (!strcmp(a, "--vsync")) {
                // Does not touch s_active, so forcing vsync alone leaves an ordinary player's run.
                // The same holds for --log-level, --resolution, --language, --record and --replay.
                if (!strcasecmp(v, "on") || !strcmp(v, "1")) {
                    s_vsync = 1;
                    s_have_vsync = 1;
                } else if (!strcasecmp(v, "off") || !strcmp(v, "0")) {
                    s_vsync = 0;
                    s_have_vsync = 1;
                } else {
                    fprintf(stderr, "[control] --vsync: invalid '%s' (use on|off)\n", v);
                }
            } else if (!strcmp(a, "--dump-state")) {
                copy_text(s_dump_path, sizeof s_dump_path, v);
                s_have_dump = 1;
                s_active = 1;
            } else if (!strcmp(a, "--screenshot")) {
                copy_text(s_shot_path, sizeof s_shot_path, v);
                s_have_shot = 1;
                s_active = 1;
            } else if (!strcmp(a, "--polyrec")) {
                copy_text(s_polyrec_path, sizeof s_polyrec_path, v);
                s_have_polyrec = 1;
                s_active = 1;
            } else if (!strcmp(a, "--capture-projection")) {
                copy_text(s_projrec_path, sizeof s_projrec_path, v);
                s_have_projrec = 1;
                s_active = 1;
            } else if (!strcmp(a, "--projection-hash")) {
                copy_text(s_projrec_hash_path, sizeof s_projrec_hash_path, v);
                s_have_projrec_hash = 1;
                s_active = 1;
            } else if (!strcmp(a, "--log-level")) {
                LogSeverity level;
                if (Log_ParseLevel(v, &level)) {
                    s_log_level = level;
                    s_have_log_level = 1;
                } else {
                    fprintf(stderr, "[control] --log-level: unknown level '%s' (use debug|info|warn|error)\n", v);
                }
            } else if (!strcmp(a, "--resolution")) {
                int w, h;
                if (parse_size(v, &w, &h, nullptr)) {
                    s_res_x = w;
                    s_res_y = h;
                    s_have_resolution = 1;
                } else {
                    fprintf(stderr, "[control] --resolution: invalid '%s' (need WxH; W%%8==0; range %dx%d - %dx%d)\n",
                            v, kMinResX, kMinResY, kMaxResX, kMaxResY);
                }
            } else if (!strcmp(a, "--language")) {
                if (parse_language(v, &num)) {
                    s_language = num;
                    s_have_language = 1;
                } else {
                    fprintf(stderr, "[control] --language: invalid '%s' (valid: English/Français/Deutsch/Español/"
                                    "Italiano/Portugues or EN/FR/DE/SP/IT/PO)\n", v);
                }
            } else if (!strcmp(a, "--res-switch-test")) {
                int w, h, t;
                if (parse_size(v, &w, &h, &t)) {
                    s_res_switch_test_w = w;
                    s_res_switch_test_h = h;
                    s_res_switch_test_tick = t;
                    s_have_res_switch_test = 1;
                    // The newly stored switch has not happened yet, so the fired mark is cleared
                    // along with storing it.
                    s_res_switch_test_fired = 0;
                    s_active = 1;
                } else {
                    fprintf(stderr, "[control] --res-switch-test: invalid '%s' (need WxH@TICK; W%%8==0; "
                                    "range %dx%d - %dx%d; TICK>0)\n", v, kMinResX, kMinResY, kMaxResX, kMaxResY);
                }
            } else if (!strcmp(a, "--record")) {
                // Neither path has a flag of its own: a non-empty first character means it was
                // given, as the replayArmed test below relies on.
                copy_text(s_record_path, sizeof s_record_path, v);
            } else if (!strcmp(a, "--replay")) {
                copy_text(s_replay_path, sizeof s_replay_path, v);
            } else {
                took = false;
            }
            if (took) {
                // Skips the value, and the loop's own step skips the flag. Rejected values are
                // consumed as well, so they don't turn up later as stray arguments.
                i++;
                continue;
            }
        }

        if (!strcmp(a, "--exec-at")) {
            // Two more words must follow: with the flag at index 1, argc has to be at least 4. A
            // missing word ends the process with status 2, whereas a bad tick or a full table only
            // drops that entry.
            if (i + 2 >= n) {
                fputs("[control] --exec-at: needs <tick> <cmds>\n", stderr);
                exit(2);
            }
            const char* tickText = argv[i + 1];
            const char* cmds = argv[i + 2];
            s_active = 1;
            if (!parse_int(tickText, &num) || num < 0) {
                fprintf(stderr, "[control] --exec-at: invalid tick '%s' (skipping)\n", tickText);
            } else if (s_exec_at_count >= kControlMaxExecAt) {
                fprintf(stderr, "[control] --exec-at: at most %d entries (skipping '%s')\n", kControlMaxExecAt, cmds);
            } else {
                // Entries stay in command-line order, not sorted by tick, and a repeated tick gets
                // an entry of its own.
                ControlExecAt& e = s_exec_at[s_exec_at_count++];
                e.tick = num;
                e.fired = 0;
                copy_text(e.cmds, sizeof e.cmds, cmds);
            }
            i += 2;
            continue;
        }

        // Switches.
        if (!strcmp(a, "--exit")) {
            s_exit = 1;
            s_active = 1;
            exitGiven = true;
        } else if (!strcmp(a, "--demo")) {
            s_demo = 1;
            s_active = 1;
        } else if (!strcmp(a, "--verbose")) {
            // Leaves s_active alone on purpose of the step after the loop, which must still see
            // whether another flag asked for automation.
            s_verbose = 1;
        } else if (!strcmp(a, "--record-telemetry")) {
            s_record_telemetry = 1;
            s_active = 1;
        } else if (!strcmp(a, "--replay-own-settings")) {
            s_replay_own_settings = 1;
            s_active = 1;
        } else if (!strcmp(a, "--ignore-focus")) {
            s_ignore_focus = 1;
            focusGiven = true;
        } else if (!strcmp(a, "--headless")) {
            // Takes effect at once, in the middle of parsing, so a failure exits before later
            // flags are read.
            enter_headless();
        } else if (!strcmp(a, "--no-autosave")) {
            s_no_autosave = 1;
        } else if (!strcmp(a, "--no-pace")) {
            s_no_pace = 1;
        } else if (!strcmp(a, "--no-audio")) {
            s_no_audio = 1;
        } else {
            // kept never exceeds i, so this write cannot overwrite an argument that is still to be
            // read.
            argv[kept++] = argv[i];
        }
    }
    if (n > 0) argv[kept] = nullptr;
    *argc = kept;

    // A replay's game time comes from the recording alone, so focus changes
    // must not hold the clock. Whether it starts through the automated begin
    // is the recording's to say, and start-up reads it once the user folder,
    // where a bare recording name lives, is known (Control_TakeReplayStart).
    const bool replayArmed = s_replay_path[0] && !s_record_path[0];
    // The trace makes an automated run (no logos, no menu: the game starts at
    // once); with nothing else asked a player still plays it.
    if (s_verbose) {
        // Has to run after the loop and before s_active is raised. That way "--verbose --exit" and
        // "--exit --verbose" both give s_trace_only 0, while --verbose alone gives 1 and the run
        // is not treated as scripted when its window is closed.
        s_trace_only = !s_active;
        s_active = 1;
    }

    // The order of the branches matters: headless comes first because it needs no warning, and
    // --tick before --exit so that giving both prints the warning once. --listen, --ignore-focus
    // and an armed replay keep the clock running without a warning.
    if (s_headless) {
        s_keep_clock_unfocused = 1;
    } else if (tickGiven) {
        s_keep_clock_unfocused = 1;
        fputs(kBatchWarning, stderr);
    } else if (exitGiven || listenGiven || focusGiven || replayArmed) {
        s_keep_clock_unfocused = 1;
        if (exitGiven) fputs(kBatchWarning, stderr);
    }
    // The event pump holds game time on focus loss unless this is set.
    TimerIgnoreFocus = s_keep_clock_unfocused;
}

// Restores the starting values, including state the parser never sets itself, such as the armed
// record and replay names and s_listen_started. The console's toggle key is left alone, since it
// belongs to the configuration. A new flag's variables need a line here, or they leak into the
// next parse.
void Control_ResetArgs() {
    s_headless = s_active = s_no_audio = s_verbose = s_trace_only = 0;
    s_have_language = s_language = 0;
    s_have_log_level = 0;
    // Matches the initial value in the variable's definition; the two have to change together.
    s_log_level = 1;
    s_have_fixed_timestep = s_fixed_timestep = 0;
    s_have_resolution = s_res_x = s_res_y = 0;
    s_have_vsync = s_vsync = 0;
    s_replay_own_settings = 0;
    s_record_path[0] = s_replay_path[0] = 0;
    s_armRecord[0] = s_armReplay[0] = 0;
    s_recordFromCli = s_replayFromCli = s_armed = 0;
    s_load_name = nullptr;
    s_exec[0] = 0;
    s_have_exec = 0;
    memset(s_exec_at, 0, sizeof s_exec_at);
    s_exec_at_count = 0;
    s_tick = s_have_tick = 0;
    s_fixed_dt = s_have_fixed_dt = 0;
    s_dump_path[0] = s_shot_path[0] = s_polyrec_path[0] = s_projrec_path[0] = s_projrec_hash_path[0] = 0;
    s_have_dump = s_have_shot = s_have_polyrec = s_have_projrec = s_have_projrec_hash = 0;
    s_exit = s_demo = s_record_telemetry = 0;
    s_res_switch_test_w = s_res_switch_test_h = s_res_switch_test_tick = 0;
    s_have_res_switch_test = s_res_switch_test_fired = 0;
    s_listen_port = s_have_listen = s_listen_started = 0;
    s_ignore_focus = s_no_autosave = s_no_pace = s_keep_clock_unfocused = 0;
    // The event pump reads this copy, which the parser refreshes only at its end, so it is cleared
    // together with s_keep_clock_unfocused.
    TimerIgnoreFocus = 0;
}
