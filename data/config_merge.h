#pragma once
// Several runs may share one user folder, and each writes the configuration
// back when it ends. A run must not undo what another run wrote meanwhile, so
// it writes only what it changed over the file as it stands then:
//
// - the run's own values are taken once every setting is read (the baseline);
//   a value that differs from it at a write, or that the console set in this
//   run, was changed by this run and is written, whatever the file holds now
//   (of two runs that changed one setting, the later write is kept);
// - any other value is written only while the file still holds for its key
//   what this run read there (or last wrote there): so a setting missing from
//   the file, or a value the run keeps in a cleaned or moved form, is still
//   filled in, but a value another run wrote since is left as it is.
//
// Before a baseline is taken (and after it is dropped), and over a file that
// is missing or empty, every value is written.
// The choices read the file as it stands through the configuration buffer,
// which the caller loads under the folder lock. Main thread only.
#include <cstddef>
#include <string>
#include <vector>

struct ConfigOwnedValue {
    std::string key, value;
    bool setThisRun = false;   // the console set it in this run
};

// The user's file as this run read its settings from it (empty: no file).
void ConfigMerge_KeepLoadedText(const char* text, size_t n);
// The run's own values once every setting is read.
void ConfigMerge_TakeBaseline(const std::vector<ConfigOwnedValue>& owned);
void ConfigMerge_DropBaseline();
bool ConfigMerge_HasBaseline();
// With the file as it now stands loaded alone in the configuration buffer:
// for each value, whether to write it.
std::vector<bool> ConfigMerge_Choose(const std::vector<ConfigOwnedValue>& owned);
// After a write, with the file as written loaded: the written keys now hold
// what this run wrote.
void ConfigMerge_Written(const std::vector<ConfigOwnedValue>& owned, const std::vector<bool>& written);
