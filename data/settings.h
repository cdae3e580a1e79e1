#pragma once
// Settings rows: each binds a configuration key to the live variable of the
// subsystem that owns it, with its default, range and normalisation, a console
// variable, an apply hook and recording flags. One engine reads rows from the
// loaded configuration, writes them back, registers them with the console,
// applies console changes, lends recorded values to a replay and moves values
// that older files hold at a former default. Main thread only.
//
// Precedence of a value: a one-run override (command line, environment), then
// the user's file, then the game data's layer, then the default. Overrides and
// values lent to a replay are used but never written back.
#include "platform/types.h"

enum SettingKind : int {
    SETTING_CLAMP = 0,           // clamp into [min, max]
    SETTING_DEFAULT_IF_OUT = 1,  // out of range: the default (itself clamped)
    SETTING_BOOL = 2,            // non-zero = 1
    SETTING_RAW = 3,             // kept as it is
};

enum SettingSource : int {
    SETTING_SRC_DEFAULT = 0,   // key absent
    SETTING_SRC_GAMEDATA = 1,  // from the game data's layer
    SETTING_SRC_USER = 2,      // from the user's file
    SETTING_SRC_CONSOLE = 4,   // changed from the console during this run
};

struct T_SETTING {
    const char* key = nullptr;          // null: console-only row
    const char* legacyKey = nullptr;    // older key, read before key, never written
    const char* cvarName = nullptr;     // null: no console variable
    int* value = nullptr;               // the live variable
    int kind = 0;                       // SettingKind
    int defaultValue = 0;
    int minValue = 0;
    int maxValue = 0;
    int* stored = nullptr;              // receives the file's value; may be null
    int (*forced)() = nullptr;          // one-run override, -1 when none; may be null
    void (*apply)(int) = nullptr;       // makes a new value take effect; may be null
    int* source = nullptr;              // receives the SettingSource; may be null
    const char* help = nullptr;
    int notRecorded = 0;                // never written into recordings nor lent to a replay
    int hasBefore = 0;                  // beforeValue is the behaviour before the setting existed
    int beforeValue = 0;
    int borrowWhenAbsent = 0;           // a replay lacking the key runs at beforeValue
};

struct T_SETTING_DEFAULT_MOVE {
    const char* key;
    int oldDefault;
    int version;                        // files written before this version that hold oldDefault move
};

int Settings_Normalize(const T_SETTING* row, int v);

void Settings_ReadConfig(const T_SETTING* table, int n);
// Writes every keyed row as "%d"; false when any write failed.
bool Settings_WriteConfig(const T_SETTING* table, int n);
// The same values handed to put instead (key, "%d" text, and whether the
// console set the row in this run); false when any put failed.
typedef bool (*SettingsPutFn)(void* user, const char* key, const char* value, bool setThisRun);
bool Settings_WriteRows(const T_SETTING* table, int n, SettingsPutFn put, void* user);
void Settings_RegisterCvars(const T_SETTING* table, int n);
void Settings_ApplyFromConsole(const T_SETTING* row, int v);
// Returns the number of rows moved to their current default.
int Settings_MoveDefaults(const T_SETTING* table, int n, const char* versionKey, int version,
                          const T_SETTING_DEFAULT_MOVE* moves, int m);

// Replay borrow table: at most kSettingsMaxBorrowed rows lent at once.
constexpr int kSettingsMaxBorrowed = 128;
bool Settings_Borrow(const T_SETTING* row, int v);   // false: table full (or bad row)
bool Settings_BorrowAbsent(const T_SETTING* row);    // only rows lent when absent
bool Settings_BorrowedAbsent(const T_SETTING* row);
bool Settings_Borrowing();                           // an apply hook runs for a borrow or give-back
// Keeps the live value and origin of every keyed row not lent yet, so that
// whatever changes them until the give-back (a replay's commands or input) is
// undone then and never written; false when the table could not hold them all.
bool Settings_HoldUserValues(const T_SETTING* table, int n);
// Gives every lent or kept row its user value and origin back.
void Settings_ReturnBorrowed();
int Settings_BorrowedCount();

// Console registration, implemented by the console: one integer (type 0) or flag
// (type 1) variable over *value whose changes go to onChange(user, v). Null until
// the console exists; rows are then simply not registered.
typedef void (*SettingsCvarChangeFn)(void* user, int v);
typedef void (*SettingsRegisterConsoleVarFn)(const char* name, int* value, int type, SettingsCvarChangeFn onChange,
                                             void* user, const char* help);
extern SettingsRegisterConsoleVarFn Settings_RegisterConsoleVar;
// The change handler handed to the console; user is the row.
void Settings_ConsoleChanged(void* user, int v);
