#include "devtools/control.h"

int s_headless, s_active, s_no_audio, s_verbose;
int s_have_language, s_language;
int s_have_log_level, s_log_level = 1;
int s_have_fixed_timestep, s_fixed_timestep;
int s_have_resolution, s_res_x, s_res_y;
int s_have_vsync, s_vsync;
int s_replay_own_settings;
char s_record_path[512];
char s_replay_path[512];
char s_armRecord[512];
char s_armReplay[512];
int s_recordFromCli, s_replayFromCli;
int s_armed;
int s_toggle_scancode = 69;
int s_console_open;

const char* s_load_name;
char s_exec[1024];
int s_have_exec;
ControlExecAt s_exec_at[kControlMaxExecAt];
int s_exec_at_count;
int s_tick, s_have_tick;
int s_fixed_dt, s_have_fixed_dt;
char s_dump_path[256], s_shot_path[256], s_polyrec_path[256];
char s_projrec_path[256], s_projrec_hash_path[256];
int s_have_dump, s_have_shot, s_have_polyrec, s_have_projrec, s_have_projrec_hash;
int s_exit, s_demo;
int s_finalized;
int s_record_telemetry;
int s_res_switch_test_w, s_res_switch_test_h, s_res_switch_test_tick;
int s_have_res_switch_test, s_res_switch_test_fired;
int s_listen_port, s_have_listen, s_listen_started;
int s_ignore_focus;
int s_no_autosave;
int s_no_pace;
int s_keep_clock_unfocused;
