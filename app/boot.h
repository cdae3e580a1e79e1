#pragma once
// The second half of start-up: the configuration, the long-lived buffers, the
// asset check, the user folders, the languages, the ready banner, the boot
// resources, then one of three runs (the save-and-load self-test, an automated
// run, the main menu). It ends the run through TheEnd. Main thread only.
#include <cstddef>
#include "platform/types.h"

#include "data/buffers.h"   // the long-lived buffers allocated here

[[noreturn]] void Boot_Run(u64 startTick, u64 readyTick);

// Steps of it that stand alone.
// The save named on the command line: the first argument after the program name
// that is neither a flag nor a flag's value; null when there is none.
const char* Boot_SaveArgument(int argc, char* const* argv);
// Index 0..5 of a language name, -1 when it matches none.
int Boot_LanguageIndex(const char* name);
// The "Release" line for the edition detected in the data, whether the
// configuration declares one, and the configured edition.
void Boot_ReleaseLine(char* out, size_t size, int detected, int declared, int version);
