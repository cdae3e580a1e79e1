#pragma once
#include "platform/types.h"
// Handlers of the console's verbs, named cmd_ and the verb; each takes argv[0]
// as the verb. Declared here as they are built, and put into their row of the
// table in commands.cpp.

void cmd_perftrace(int argc, const char** argv);
void cmd_mouse_capture(int argc, const char** argv);
void cmd_dumpstate(int argc, const char** argv);
void cmd_screenshot(int argc, const char** argv);
// Scenes, saves, the clock and the end of the run.
void cmd_cube(int argc, const char** argv);
void cmd_load(int argc, const char** argv);
void cmd_loadbug(int argc, const char** argv);
void cmd_savebug(int argc, const char** argv);
void cmd_listsaves(int argc, const char** argv);
void cmd_savedigest(int argc, const char** argv);
void cmd_automation(int argc, const char** argv);
void cmd_listbugs(int argc, const char** argv);
void cmd_timer(int argc, const char** argv);
void cmd_exit(int argc, const char** argv);
// True in a loaded scene outside videos and the open sea; prints its refusal.
bool Console_AvailInGameScene_FromState();
// Game state: hero, items, variables, zones, traces.
void cmd_status(int argc, const char** argv);
void cmd_give(int argc, const char** argv);
void cmd_teleport(int argc, const char** argv);
void cmd_varcube(int argc, const char** argv);
void cmd_vargame(int argc, const char** argv);
void cmd_flags(int argc, const char** argv);
void cmd_behaviour(int argc, const char** argv);
void cmd_weapon(int argc, const char** argv);
void cmd_zonelist(int argc, const char** argv);
void cmd_lifetrace(int argc, const char** argv);
void cmd_objtrace(int argc, const char** argv);
void cmd_cubetrace(int argc, const char** argv);
void cmd_camtrace(int argc, const char** argv);
// Program settings and display.
void cmd_buildinfo(int argc, const char** argv);
void cmd_loglevel(int argc, const char** argv);
void cmd_resolution(int argc, const char** argv);
void cmd_settings_before(int argc, const char** argv);
void cmd_vsync(int argc, const char** argv);
void cmd_fixedtimestep(int argc, const char** argv);
// Input injection and diagnostics.
void cmd_useitem(int argc, const char** argv);
void cmd_camnudge(int argc, const char** argv);
void cmd_mouse(int argc, const char** argv);
void cmd_stick(int argc, const char** argv);
void cmd_inputflow(int argc, const char** argv);
void cmd_skipmodals(int argc, const char** argv);
// Scripted keys for modal screens.
void cmd_key(int argc, const char** argv);
// Scheduled action bits and UI captures.
void cmd_input(int argc, const char** argv);
void cmd_ui(int argc, const char** argv);
bool parse_input_flags(const char* text, u32* out);   // prints its refusal
int parse_and_schedule_seq(const char* text, int frames);   // events read, -1 after a message
// Sound, music, video, credits, slides, the disc and the edition.
void cmd_playsample(int argc, const char** argv);
void cmd_audio(int argc, const char** argv);
void cmd_playjingle(int argc, const char** argv);
void cmd_playmusic(int argc, const char** argv);
void cmd_video(int argc, const char** argv);
void cmd_listvideos(int argc, const char** argv);
void cmd_playvideo(int argc, const char** argv);
void cmd_credits(int argc, const char** argv);
void cmd_slide(int argc, const char** argv);
void cmd_disc(int argc, const char** argv);
void cmd_distrib(int argc, const char** argv);
