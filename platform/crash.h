#pragma once
// Crash handler: when the process dies of a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE) or of
// SIGABRT, the faulting thread appends one crash report (platform/crash_report.h) to the log
// file through its own append-only descriptor, or to standard error when there is no log,
// then restores the signal's default action and raises it again, so the process still dies
// of the original signal. One report per process: the first faulting thread claims it, any
// other faulting thread waits up to 5000 ms for it to finish.
//
// What start-up calls, on the main thread:
//   1. Crash_Install(LogName, version, commit) right after the log's file and terminal sinks
//      exist (LogName may be empty: reports then go to standard error). Installs once.
//   2. Crash_AddState(...) for each variable shown in reports, in report order.
// Every other thread the program starts calls Crash_PrepareThread() first thing, so that a
// stack overflow on it can still be reported.
#include "platform/types.h"

// Installs the handlers (once per process): opens the log for appending, records the loaded
// modules with their build-ids, prepares the calling thread. The texts are copied (63 chars).
void Crash_Install(const char* logPath, const char* version, const char* commit);

// Gives the calling thread its own signal stack (32 KiB at least) and records its stack
// bounds. Does nothing before Crash_Install or when the thread is prepared already.
void Crash_PrepareThread();

// Registers a variable whose current value every report prints (up to 32; later calls are
// ignored). `size` 1, 2 or 4 bytes, anything else reads 8. `name` is not copied. Consecutive
// entries with the same name print as one group: "hero=1,2,3".
void Crash_AddState(const char* name, const void* value, u8 size, u8 isSigned);
