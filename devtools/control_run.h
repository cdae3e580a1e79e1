#pragma once
// The automation driver's run: begin, the per-frame hook, end, and the helpers
// that the console and start-up share with it.

extern int s_hook_calls;       // armed hook calls since Control_Begin; tick t raises it to t+1
extern int s_capture_failed;   // the end-of-run dump could not be written
extern const char* s_run_failure;   // why a scripted run must end with status 1, null when nothing failed
extern int s_replay_stream_done, s_left_for_menu;
extern int s_step_armed_tick;  // hook count at which the virtual clock was armed, -1 never

// 1 when the automated run is prepared (new game or the loaded save), 0 after
// its "[control] " messages when it cannot start.
int Control_Begin();
// Once per game-loop frame, after a pending scene change and before input.
void Control_TickHook();
// After the game loop of an automated run returned.
void Control_End();
// Reports every "--exec-at" entry that never ran; returns their number.
int Control_UnfiredExecAt();
// Ends the process with status 1 when the run failed on its own terms: an
// "--exec-at" that never ran, a capture that could not be written, a noted
// failure, a replay cut short or that checked nothing; with status 2 when a
// replay it ran did not match its recording. Returns when none of them happened.
void Control_EndOnRunFailures();
// The end of an automated run whose command-line replay has ended: the
// capture when not taken yet, then the run's failures and the replay's
// verdict, else a normal end.
[[noreturn]] void Control_EndReplayedRun();
bool Control_IsActive();
// A scripted run keeps the first failure it is told of ("control: ..." text
// that outlives the call) and ends on it instead of a normal end.
void Control_NoteFailure(const char* why);
void Control_NoteMainLoopEntered();
void Control_NoteLeftForMenu();

// Runs the ";"-separated commands through the console, echoing its lines on
// standard output as "[control] ..." while the sink stays installed.
void control_run_commands(const char* text);
void control_console_echo(const char* line);
// Puts the save that name designates into GamePathname; 1 when it exists.
int control_resolve_save(const char* name);

// Back to the state before any Control_Begin (for tests).
void Control_ResetRunForTests();

// The console's armed screenshot, taken by the game loop after the tick hook.
void Control_TakeArmedScreenshot();
