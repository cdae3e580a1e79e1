#pragma once
// What the command line asked of the automation driver, and the recording and
// replay arming that the main entry sets up.

extern int s_headless;            // --headless
extern int s_active;              // an automated run is active
extern int s_no_audio;            // --no-audio (also implied by --headless)
extern int s_verbose;             // --verbose
// The run is automated by "--verbose" alone: it traces the hero, and a player
// still plays it (answers its modal screens, quits it by closing the window).
extern int s_trace_only;
extern int s_have_language, s_language;          // 0..5
extern int s_have_log_level, s_log_level;        // LogSeverity, initially INFO
extern int s_have_fixed_timestep, s_fixed_timestep;   // 0..100 ms
extern int s_have_resolution, s_res_x, s_res_y;
extern int s_have_vsync, s_vsync;
extern int s_replay_own_settings;
extern char s_record_path[512];   // --record value, empty when not given
extern char s_replay_path[512];   // --replay value, empty when not given
extern char s_armRecord[512];
extern char s_armReplay[512];
extern int s_recordFromCli, s_replayFromCli;
extern int s_armed;               // 1 record, 2 replay
extern int s_toggle_scancode;     // console key, default F12
extern int s_console_open;

// Run control taken from the command line.
constexpr int kControlMaxExecAt = 16;
struct ControlExecAt {
    int tick;                     // 0-based tick at which the commands run
    int fired;                    // 0 until run
    char cmds[1024];
};
extern const char* s_load_name;   // --load (the argument's own text), or null
extern char s_exec[1024];         // --exec
extern int s_have_exec;
extern ControlExecAt s_exec_at[kControlMaxExecAt];
extern int s_exec_at_count;
extern int s_tick, s_have_tick;               // tick budget
extern int s_fixed_dt, s_have_fixed_dt;       // virtual clock step, ms
extern char s_dump_path[256], s_shot_path[256], s_polyrec_path[256];
extern char s_projrec_path[256], s_projrec_hash_path[256];
extern int s_have_dump, s_have_shot, s_have_polyrec, s_have_projrec, s_have_projrec_hash;
extern int s_exit, s_demo;
extern int s_finalized;           // the end-of-run capture has been taken
extern int s_record_telemetry;
extern int s_res_switch_test_w, s_res_switch_test_h, s_res_switch_test_tick;
extern int s_have_res_switch_test, s_res_switch_test_fired;
extern int s_listen_port, s_have_listen, s_listen_started;
extern int s_ignore_focus;        // --ignore-focus
extern int s_no_autosave;         // --no-autosave: autosaves are to be disabled
extern int s_no_pace;             // --no-pace: pacing is refused
extern int s_keep_clock_unfocused; // losing focus must not hold the game clock

// Takes the automation and run flags (with their values) out of argv, keeps
// everything else in order, terminates the list with a null entry and writes
// the new count back. Refused values are reported on stderr as "[control] ..."
// lines and ignored; a short --exec-at ends the process with status 2, a
// headless mode that cannot be entered with status 1.
void Control_ParseArgs(int* argc, char** argv);

// Called by start-up once the user folder is known: a command-line replay
// whose recording began under automation or inside a game becomes an
// automated run, so that it starts where its recording did.
void Control_TakeReplayStart();

// Puts every value above back to its state before any parse (for tests).
void Control_ResetArgs();
