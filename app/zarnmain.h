#pragma once
// The program's main entry and its first phase: informational flags, the
// strict check of the command line, the self-test flag, the automation flags,
// and the arming of recording or replay. Main thread only.
#include <cstdio>
#include "platform/version.h"

extern int SaveLoadTestMode;                 // "--save-load-test" was given
extern char SaveLoadTestPath[256];           // its path

// Returns 0 after "--version" or a help text, 2 after a refused command line;
// otherwise start-up runs and the run ends through exit (or Startup_Run's result).
int ZarnMain(int argc, char** argv);

// Steps that answer or refuse a command line before anything is set up.
// Each returns the exit status when it ends the run, or -1 to go on.
int ZarnMain_Version(int argc, char** argv, FILE* out);
int ZarnMain_HelpScan(int argc, char** argv, FILE* out);
int ZarnMain_StrictCheck(int argc, char** argv, FILE* err);

// The help texts; the usage line names argv0, or "zarnix" when it is null or empty.
void ZarnMain_PrintShortHelp(FILE* out, const char* argv0);
void ZarnMain_PrintFullHelp(FILE* out, const char* argv0);

// Takes "--save-load-test" and its value out of the list (closing it up and
// terminating it with a null entry) into SaveLoadTestMode/SaveLoadTestPath.
void ZarnMain_TakeSelfTest(int* argc, char** argv);

// Arms a recording ("--record", which wins) or a replay ("--replay") from what
// Control_ParseArgs stored.
void ZarnMain_ArmRecording();

// Start-up from the platform onwards; returns the exit status of a run that
// ends without exit.
int Startup_Run(int argc, char** argv);
