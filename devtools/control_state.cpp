#include "devtools/control.h"
#include "data/config_io.h"
#include "world/frame.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "devtools/control_run.h"
#include "game/game.h"
#include "game/savenames.h"
#include "media/media.h"
#include "data/directories.h"
#include "data/files.h"
#include "platform/input_links.h"
#include "platform/platform.h"
#include "platform/theend.h"
#include <cstdio>

int s_headless, s_active, s_no_audio, s_verbose;
int s_trace_only;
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

// The configuration asks what this run's command line forces, and keeps the
// console's toggle key in its file.
namespace {
int ForcedVSyncOfRun() { return s_have_vsync ? s_vsync : -1; }
int ForcedFixedTimestepOfRun() { return s_have_fixed_timestep ? s_fixed_timestep : -1; }
int ForcedLanguageOfRun() { return s_have_language ? s_language : -1; }
int ConsoleToggleKey() { return s_toggle_scancode; }
void SetConsoleToggleKey(int scancode) { s_toggle_scancode = scancode; }
const bool s_configRunHooked = (g_configRunHooks = {ForcedVSyncOfRun, ForcedFixedTimestepOfRun, ForcedLanguageOfRun,
                                                    ConsoleToggleKey, SetConsoleToggleKey},
                                true);
// A replay writes none of the player's saves, the scene's autosave included:
// it writes them into its own save folder, and none when it has none.
bool AutosaveRefused() { return s_no_autosave != 0 || (Record_IsReplaying() && !Record_ReplayHasOwnSaves()); }
const bool s_autosaveHooked = (g_autosaveRefused = AutosaveRefused, true);
// A replay opens as its recording's session did: a first launch or the menu.
const bool s_firstLaunchHooked = (g_firstLaunchHook = Record_FirstLaunch, true);
// Nor any other file of the player's: the saves and screenshots ask this.
bool ReplayRunning() { return Record_IsReplaying() != 0; }
const bool s_replayHooked = (g_replayRunning = ReplayRunning, true);
// A movie freezes while the console is open.
bool ConsoleOpen() { return Console_IsOpen() != 0; }
const bool s_mediaHooked = (g_mediaGameHooks.consoleOpen = ConsoleOpen, true);
// The pump ends a scripted run that is asked to quit as a failure (a run only
// traced is a player's, who may close it); the poll keeps the console's key
// and input to the console.
bool AutomatedRun() { return s_active != 0 && !s_trace_only; }
bool ConsoleIsOpen() { return s_console_open != 0; }
const bool s_inputHooked = (g_inputLinks.automatedRun = AutomatedRun, g_inputLinks.consoleOpen = ConsoleIsOpen,
                            g_inputLinks.consoleToggleKey = ConsoleToggleKey, g_inputLinks.keyHold = Control_KeyHold,
                            g_inputLinks.recordPoll = Record_PollHook, true);
// Nobody reads a terminal that is not there: say it in a box, unless a script
// drives the run and a modal box would hang it, or the run has no window to
// show one on.
void FatalBox(const char* message) {
    if (s_active || s_headless || !g_platform.MessageBox) return;
    char logPath[256], text[896];
    DiscoverEndingAndAppend(logPath, directoriesUserDir, "brellin.log");
    snprintf(text, sizeof text, "%s\n\nThe game can't start.\nDetails: %s", message, logPath);
    g_platform.MessageBox(2, "ZARN: cannot start", text);
}
// A player recording in a window with the step pinned (--fixed-dt) runs an
// automated run that nothing scripts: closing its window ends the session as
// the player meant, and the recording closes in order.
bool PlayersOwnEnd() {
    return !s_headless && !s_have_tick && !s_have_exec && s_exec_at_count == 0 && !s_exit && !s_have_listen &&
           Record_IsRecording();
}
const bool s_endHooked = (g_endHooks.fatalBox = FatalBox, g_endHooks.playersOwnEnd = PlayersOwnEnd, true);
// The game loop's points where the automation acts, and the console's
// switches the game reads.
void FrameTick() {
    Control_TickHook();
    Control_TakeArmedScreenshot();
}
const bool s_gameRunHooked = (g_gameRunHooks = {Control_NoteMainLoopEntered, Control_IsActive, FrameTick,
                                                Control_InputFrameTick, Console_UseItemPass, Control_InputStepsRan,
                                                Record_SeedHook},
                              true);
bool SkipModalsAsked() { return DbgSkipModals != 0; }
bool Verbose() { return s_verbose != 0; }
bool CubeTrace() { return DbgCubeTrace != 0; }
s32 TracedActor() { return DbgObjTraceObj; }
const bool s_gameSwitchesHooked =
    (g_gameSwitchHooks = {Console_SkipModals, SkipModalsAsked, Verbose, CubeTrace, TracedActor}, true);
}  // namespace
