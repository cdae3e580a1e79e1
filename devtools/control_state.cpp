#include "devtools/control.h"

int s_headless, s_active, s_no_audio, s_verbose;
int s_have_language, s_language;
int s_have_log_level, s_log_level;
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
