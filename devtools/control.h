#pragma once
// What the command line asked of the automation driver, and the recording and
// replay arming that the main entry sets up.

extern int s_headless;            // --headless
extern int s_active;              // an automated run is active
extern int s_no_audio;
extern int s_verbose;
extern int s_have_language, s_language;          // 0..5
extern int s_have_log_level, s_log_level;        // LogSeverity
extern int s_have_fixed_timestep, s_fixed_timestep;
extern int s_have_resolution, s_res_x, s_res_y;
extern int s_have_vsync, s_vsync;
extern int s_replay_own_settings;
extern char s_record_path[512];
extern char s_replay_path[512];
extern char s_armRecord[512];
extern char s_armReplay[512];
extern int s_recordFromCli, s_replayFromCli;
extern int s_armed;               // 1 record, 2 replay
extern int s_toggle_scancode;     // console key, default F12
extern int s_console_open;

// Takes the automation and run flags out of argv and closes the list up.
void Control_ParseArgs(int* argc, char** argv);
