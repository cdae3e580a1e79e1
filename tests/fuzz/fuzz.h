#pragma once
// Fuzz targets: each *_fuzz.cpp defines FuzzOneInput and FuzzSeeds;
// LLVMFuzzerTestOneInput (fuzz_common.cpp) runs FuzzOneInput and takes the
// engine's orderly ends (a run that ends for damaged or missing data, as the
// game does) as the end of that input, not of the process.
// Built with clang and libFuzzer by scripts/fuzz; in the normal build each is
// linked with replay_main.cpp and run by CTest over its seeds and its
// regression inputs (tests/fuzz/regressions/<target>/), without fuzzing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

using FuzzBytes = std::vector<u8>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// One input of the target.
int FuzzOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// The target's seed inputs, made by the project's own data generator.
std::vector<FuzzBytes> FuzzSeeds();

namespace fuzz {
// A scratch folder for this process (created once, removed at exit).
const std::string& ScratchDir();
// Writes bytes to name inside the scratch folder; returns the path.
std::string WriteScratch(const std::string& name, const u8* data, size_t size);
// The generator's game-data folder in the scratch folder (a copy of the
// build's, or written when the build has none), made once.
const std::string& GameData();
// Whole file, or empty when it cannot be read.
FuzzBytes ReadAll(const std::string& path);
// Runs set-up once from the initialiser, before the first input, so that the
// per-input timeout does not count it (e.g. generating and loading the game).
// Registered during static initialisation; the last one registered runs.
void SetStartHook(void (*start)());
// Stops the run the way a sanitizer would when a property does not hold.
[[noreturn]] void Fail(const char* what);
// Runs after an input that the engine ended in an orderly way (the last one
// registered runs): puts back what the target's input left half done.
void SetEndedHook(void (*ended)());
// How many inputs ended that way in this process.
size_t OrderlyEnds();
// Ends the current input from inside the engine, as an orderly end does: for
// a target that has seen enough of an input that repeats itself.
[[noreturn]] void StopInput();
}  // namespace fuzz
