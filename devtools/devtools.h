#pragma once
// Developer console and automation: what the other subsystems use of them.
//
// Offers the console, the command-line automation, recording and replay, the
// captures and the state dump to ui/ and app/. May use every folder below it
// (platform/, data/, render/, media/, world/, game/) and its peer ui/; never
// app/: the console and the automation ask for a size through Res_Switch
// (platform/display_sizes.h), whose rebuild app/ sets, and name the engine
// with platform/version.h. The lower folders reach it only through hooks it
// sets at start-up: the projection capture (g_projCaptureHooks), the
// configuration's command-line overrides (g_configRunHooks), the input poll
// and event pump (g_inputLinks, s_eventFilter, Input_ConsoleEditHook), the
// console drawn over each present (SetPrePresentCallback,
// SetPresentTimingCallbacks), the end of a run (g_endHooks), audio and
// video (g_mediaGameHooks), the scene's autosave (g_autosaveRefused), the
// replay that keeps the player's saves and screenshots (g_replayRunning), and the
// game loop's automation points, the console's switches and the frame trace
// (g_gameRunHooks, g_gameSwitchHooks, g_gameFrameTraceHooks).
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "world/camera.h"   // the camera switches the console sets
#include "devtools/perftrace.h"

// ---- Registries and line execution -------------------------------------------
constexpr int CONSOLE_MAX_CMDS = 96;
constexpr int CONSOLE_MAX_CVARS = 96;

typedef void (*ConsoleCmdFn)(int argc, const char** argv);
typedef void (*ConsoleVarChangeFn)(void* user, int value);

// Texts point to static strings that live as long as the program.
struct ConsoleCommand {
    const char* name;        // the verb, case-sensitive
    ConsoleCmdFn handler;    // argv[0] is the verb
    const char* summary;
    const char* usage;
    const char* context;
};

struct ConsoleVar {
    const char* name;
    void* value;             // int for types 0 and 1, u8 for type 2
    int type;                // 0 integer, 1 int flag, 2 byte flag (flags toggle without argument)
    ConsoleVarChangeFn onChange;   // null: the value is stored directly
    void* user;
    const char* description;
};

// Fills both registries once (later calls do nothing). Lines run before that
// find no command and no variable.
void Console_EnsureRegistered();
void Console_RegisterAll();
void Console_RegisterCommand(const char* name, ConsoleCmdFn handler, const char* summary);
void Console_RegisterCommandEx(const char* name, ConsoleCmdFn handler, const char* summary, const char* usage,
                               const char* context);
void Console_RegisterCvar(const char* name, void* value, int type, const char* description);
void Console_RegisterCvarCoerced(const char* name, void* value, int type, ConsoleVarChangeFn onChange, void* user,
                                 const char* description);
// A hook offered the first word of every line before anything else; nonzero
// consumes the line (the game's cheat words).
void Console_SetVerbClaim(int (*fn)(const char* verb));
// Runs one line: at most 255 characters, 16 blank-separated words, no quoting.
// Not reentrant: a handler's argv is valid only until another line runs.
void Console_Execute(const char* line);
int Console_IsExecuting();
// The file a command writes to when given `given`: `given` itself, except for
// a command replayed from a recording, which writes only into the recordings
// folder, under the file-name part of `given` (out, size bytes).
const char* Console_OutputPath(const char* given, char* out, size_t size);
// Key code of a key name or number (1..1279), 0 for none.
int Console_ScancodeFromName(const char* name);
// Blanks, sign, then 0x hexadecimal, 0 octal or decimal; the rest is ignored,
// no digits give 0, out-of-range values saturate.
s32 Console_ParseNumber(const char* text);
// Blanks, sign, decimal digits; the rest is ignored, no digits give 0.
s32 Console_ParseDecimal(const char* text);
// The entire text is one number (automatic base, or an optional sign and
// decimal digits), saturated to 32 bits; false when anything else is there.
bool Console_WholeNumber(const char* text, s32* out);
bool Console_WholeDecimal(const char* text, s32* out);

// ---- Output and scrollback -----------------------------------------------------
constexpr int kConsoleLines = 512;
constexpr int kConsoleWrap = 78;
extern char s_scrollback[kConsoleLines][256];
extern u8 s_scrollback_col[kConsoleLines];
extern int s_scrollback_head;     // slot of the next line
extern int s_scrollback_count;    // lines held, newest in slot head - 1

// printf into 256 bytes, then pushed in colour 15 (or the given colour).
void Console_Print(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Console_PrintColored(int colour, const char* fmt, ...) ZARN_PRINTF(2, 3);
// Splits at newlines (empty segments skipped), wraps at 78 columns; modifies text.
void console_push_multiline(char* text, u8 colour);
// Receives every printed segment whole (automation echoes it); null removes it.
void Console_SetLineSinkForTests(void (*fn)(const char* line));
// Line callback of the console's log sink.
void ConsoleLogLine(const char* text, LogSeverity severity, LogLineKind kind);

// ---- Screen, events and line editing --------------------------------------------
extern int s_console_open;
extern int s_just_closed;         // set by every close, cleared by the next input poll
extern int s_toggle_scancode;     // "ConsoleToggleKey", default 69 (F12)
extern int s_slide_show_active;   // credits or slide show running: the key only closes

int Console_IsOpen();
int Console_GetToggleScancode();
void Console_SetToggleScancode(int scancode);
// The platform event filter: nonzero when the console consumed the event.
int Console_FeedEvent(PlatformEvent* ev);
// Per input poll while open: drains the queued keys into the line editor.
void Console_Update();
void Console_Close();
// Draws the overlay into its 8-bit buffer (index 0 lets the game show through).
void Console_Draw();
// Composes the open console over the top of a finished 32-bit frame.
void Console_ComposeOverlay(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768);
// The present's hook on every finished 32-bit frame: the "--listen" notice,
// the mouse mode, and the open console over the frame.
void ControlPrePresent(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768);
// Presents since the mouse last orbited the camera: s_presentsSinceOrbit
// (world/camera.h).
// The mouse mode last applied: 0 free, 1 confined, 2 relative.
int ControlPrePresent_MouseMode();
void ControlPrePresent_ResetForTests();
// Installs the console as the event filter, the input poll's editor and the
// present's overlay, and the performance trace around every present.
void Console_InstallHooks();

// ---- Switches and requests the console leaves for the game -----------------
extern s32 DbgObjTraceObj;        // actor whose every step is logged ("[obj]"), -1 none
extern s32 DbgCubeTrace;          // log every scene change
// DbgCamTrace: the follow camera logs its state each update (world/camera.h).
extern s32 DbgSkipModals;         // modal screens end at once
// A modal screen that waits for a key takes its skip path: asked with
// skipmodals, and in an automated run, which no key reaches unless a script
// sends one; a key the script has yet to press keeps the screen waiting for it.
// A screen with a capture armed ends on its own instead. The main menu an
// automated game left for, and the screens it opens, wait for a player when
// one can answer them (below).
bool Console_SkipModals();
// The main menu an automated run's game left for shows (true) or is gone
// (false). While it shows, a player at the window answers it and the screens
// it opens, and so do the recorded keys of a replayed session that had a
// window; a headless run has nobody to answer it.
void Console_NoteMainMenuShows(bool shows);
// A scripted key ("key") is held now or is yet to be pressed.
bool Console_KeysAhead();
// A scripted key is yet to be pressed (its hold has not begun).
bool Console_KeysYetToPress();
// Nobody answers a screen that opens now and, as the main menu does, first
// waits for the keys held then to be released: as Console_SkipModals, but a
// scripted key already held answers nothing.
bool Console_NoNewKeyComes();
// Object use injected for a number of game-loop passes after a delay.
extern s32 DbgUseItemInject, DbgUseItemInjectN, DbgUseItemInjectDelay;
// The camera nudge "camnudge" asks for: DbgCamNudgeBeta, DbgCamNudgeAlpha,
// DbgCamNudgeFrames (world/camera.h).
extern u32 s_key_poll;            // keyboard polls so far: the clock of key, mouse and stick holds
// Game loop, just after it resets InventoryAction: applies a pending "useitem".
void Console_UseItemPass();
// Every keyboard poll (the input layer's keyHold hook): counts the poll, then
// applies the held mouse, stick and keys.
void Control_KeyHold();
// The key holds of "key" at keyboard poll p.
void Console_KeyHoldStep(u32 p);
// A hold of code from poll now + delay + 1 for polls polls, after dropping the
// holds that have ended; false when 8 remain or the code is outside 1..1279.
bool Control_ArmKeyHold(u32 code, u32 delay, u32 polls);
// Every held key released and every hold dropped.
void Control_ReleaseKeyHolds();
// The scheduled action bits of "input": after the pass read its input, the due
// bits are ORed into Input and the frame clock advances; once the pass knows how
// many simulation steps it runs, the tick clock advances by that many.
void Control_InputFrameTick();
void Control_InputStepsRan(int steps);
void Control_InputReset();                // schedule cleared, trace off (tests)

// ---- Recording and replay ---------------------------------------------------------
extern int s_recording, s_replaying;       // a recording or a replay runs (never both)
extern int s_replaySample;                 // replayed menu-direction sample, -1 none
int Record_IsRecording();
int Record_IsReplaying();
// 1 while a command-line replay ("--replay") is armed and has not begun.
int Record_ReplayArmed();
const char* Record_Path();                 // active recording, empty when idle
// Keep a command-line name; the session begins at the first input poll.
void Record_ArmRecord(const char* name);
void Record_ArmReplay(const char* name);
// Console start (a reload first in a running game); 1 when started or scheduled.
int Record_Start(const char* name, int verbose);
int Record_Stop();                         // 1 when something stopped or was cancelled
void Record_PollHook();                    // once per input poll
// The recorder's part of the automation tick: a pending reload, then the tick
// step of a running session. Returns 1 while a reload is under way.
void Record_ControlStep();
void Record_RunReplayedCommands();
// Writes the command record of a console line about to run (recording only).
void Record_CommandHook(const char* line);
// A path-taking command run by a replay stays inside the user folder.
int Record_CommandConfined();
// 1 while a replay plays in a save folder of its own (made in the recordings
// folder, it holds the session's saves): what the game saves goes there.
int Record_ReplayHasOwnSaves();
// The front end's quit while a command-line replay runs: the replay ends
// there, with its report and its exit status (2 after a mismatch).
void Record_GameQuitDuringReplay();
// A scripted replay whose game left for the in-game menu before its recording
// ended, the run ending there: says so with the replay's figures, and a
// command-line replay that has mismatched ends with status 2.
void Record_ReplayEndsAtMenu();
// 1 while a replay runs whose recorded session ended its modal screens at once
// (it was automated): the replay must end them too. Any other replay plays
// each screen through the input that closed it when recorded.
int Record_ReplaySkipsModals();
// 1 while a replay runs whose recorded session had a window (a player could
// answer the main menu it left for).
int Record_ReplayedSessionHadWindow();
// In an automated run, whether its modal screens wait for input (a player's,
// in a run only traced, or a replay's of such a session) rather than end by
// themselves.
int Record_ModalsAnswered();
// 1 when an armed command-line replay must start through the automated begin:
// its recording was made under automation or began inside a game; 0 when it
// began in the front end, or nothing readable is armed.
int Record_ArmedReplayAutomated();
// The fixed clock step ("--fixed-dt") an armed command-line replay was
// recorded with, in ms; 0 when it ran on the wall clock or nothing is armed.
long Record_ArmedReplayFixedDt();
// The mode.resolution of the recording armed by "--replay"; 0 when none is
// armed or its header names none.
int Record_ArmedReplayResolution(u32* width, u32* height);
// Start state of an armed command-line replay: 1 and the save, -1 none carried, 0 not applicable.
int Record_ArmedReplayLoad(char* out, size_t size);
// Seed for the first scene change of an armed replay; false when none is known.
bool Record_SeedHook(u32* seed);
void cmd_rec(int argc, const char** argv);
// A session runs, is armed, or a reload towards one is under way.
int Record_Busy();
