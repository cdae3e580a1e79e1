#pragma once
// The command-line flag table: every flag the program accepts, in the order the
// full help lists them. It drives the help texts, flag lookup and the strict
// check of the main entry; what a flag does lives with the code that reads it.
#include <cstdio>

struct T_CLI_FLAG {
    const char* name;        // as typed, e.g. "--game-dir"
    int valueCount;          // values that follow: 0, 1 or 2
    int ignoreCase;          // may also be typed in any letter case
    int inShortHelp;         // listed by "--help"
    int keepsSetting;        // help adds "[keeps this in your settings]"
    const char* group;       // heading printed before the row, or null
    const char* placeholder; // how the help shows the values, "" for none
    const char* help;        // "\n" breaks it into lines
};

constexpr int kCliFlagCount = 41;
extern const T_CLI_FLAG CliFlags[kCliFlagCount];

// The row of that flag: exact match first, then (only for rows that allow it)
// ignoring ASCII case; null when unknown.
const T_CLI_FLAG* FindFlag(const char* text);

// One row of help; help text always starts at column 29.
void PrintFlagLine(FILE* out, const T_CLI_FLAG* row);
