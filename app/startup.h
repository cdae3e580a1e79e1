#pragma once
// Start-up after the command line: Startup_Run (declared in zarnmain.h) and the
// steps of it that stand alone. Main thread only.
#include <cstdio>
#include "platform/types.h"

extern u64 StartupTick;   // platform ticks right after the platform started

// Takes "--user-dir" and "--profile" (or ZARN_PROFILE) from the argument list
// into the user-directory inputs. Returns 2 after printing the refusal on err
// when the profile name is unusable or either value is too long for a path,
// else -1.
int Startup_UserArgs(int argc, char** argv, FILE* err);
// Starts the log afresh in the user directory (the previous one moved aside),
// with the run's level, a file sink and a terminal sink; Log_Shutdown at exit.
void Startup_StartLog();
// Touch input at the end of start-up: out of gameplay, no key held, the window
// counted as focused, the overlay cleared and enabled only on a touch screen
// (which is logged).
void Startup_ResetTouchInput();
// The scene state a resolution switch rebuilds: palette, interior camera,
// particle flows (g_resRebuildHooks).
void Startup_InstallRebuildHooks();
// The state variables every crash report shows, the hero's read from actor 0.
void Startup_RegisterCrashState();
