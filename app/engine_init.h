#pragma once
// Engine initialisation, run once by start-up after the directories are valid,
// the window subsystem is up and the main buffer is carved: console log sink,
// banner and folder summary, events, gamepads, window title, the built-in
// configuration when none exists, the engine's argument list, audio, window and
// screen memory, mouse box, clock and the configuration buffer. Every failure
// ends the run through BootFatal. Main thread only.
#include "platform/cpu_tier.h"
#include "platform/types.h"

struct SDL_AudioStream;

constexpr int kArgVMax = 30;
extern int ArgC;                        // the engine's argument list: program name, then
extern char* ArgV[kArgVMax];            // the arguments left, without "/CPUNodetect"

extern const char* const kProductName;  // "Zarnholt " + version

void InitBrellin(int argc, char** argv);

// Steps of it that stand alone.
// Builds ArgC/ArgV (30 entries at most), removes every "/CPUNodetect" (any case)
// from the second entry on, and prepares the processor signature unless one was
// removed. Returns the number removed.
int EngineInit_BuildArgList(int argc, char** argv);
// The RAM report in MiB as whole GiB, rounded to the nearest.
int EngineInit_RamGigabytes(int megabytes);
// The "Writes:" summary line for a profile (empty = none) and the user
// directory's origin; false when no line is due.
bool EngineInit_WritesLine(char* out, u32 size, const char* profile, const char* origin);
// Writes the built-in configuration to path when neither the user's nor the
// game data's configuration exists; BootFatal when it cannot be written.
void EngineInit_EnsureConfig(const char* userCfg, const char* gameCfg);
