#pragma once
// Applying the configuration to the program at start-up and writing back what
// the program owns. Reading order, keys outside the settings tables, the edition
// detected from the game data, and the built-in configuration text.
#include "platform/types.h"

constexpr s32 kConfigBufferCapacity = 307712;

// Applies the loaded configuration buffer (user file over the game data's layer).
void ReadConfigFile();
// Set by start-up once every owned setting (the configuration and the chosen
// languages) has been read. Before that the program holds defaults, and an end
// must not write them over the player's file.
extern bool g_ownedConfigRead;
// Rewrites the user's "zarn.cfg" with the owned settings in one replacement,
// read and written under the folder's lock.
// Callers append the game data's layer again afterwards. False when the file
// could not be replaced (the previous file then stays whole).
bool WriteOwnedConfig();
// Takes this run's values once every owned setting is read: from then on a
// write puts over the file as it stands only what this run changed (and what
// the file still holds as this run read it), so that another run sharing the
// folder keeps its changes. Start-up calls it after the languages are chosen.
void Config_TakeBaseline();
// Nonzero while a replay runs: the writers above leave the file alone.
extern int ConfigWritesHeld;
// Reloads the user's file alone, writes key = value, appends the game data's layer again.
bool WriteConfigValue(const char* key, int value);
// Appends the game data's "zarn.cfg" to the current buffer as a read-only layer.
bool ConfigIO_AppendGameDataLayer();
// The configuration buffer: the main buffer's spare screen once it exists.
u8* ConfigIO_Buffer();

// Distributions.
const char* Distrib_Name(int index);   // "unknown" outside 0..5
extern int DistribVersion;              // configured distribution ("Version")
extern int distribDeclared;             // 1 when "Version" holds a value
extern int distribMaster;               // retail master recognised from "ress.hqr" (0 unknown)
extern const char* const TabLanguage[6];
const char* LanguageName(int index);    // the TabLanguage name; English outside 0..5
// A "Language" (speech 0) or "LanguageCD" (speech 1) text that names no
// language, and the index the run uses in its place: while the language is
// still that index, the configuration is written back with the text as it was
// (an unrecognised speech language is the player's "no speech").
void Config_KeepUnrecognisedLanguage(int speech, const char* text, int index);

// What the configuration writes besides the settings rows (the languages, a
// language text kept as the file held it, the text switch, and through
// g_configResolutionHold the size to persist), kept while a replay runs and
// given back when it ends, so that the exit writes the player's own.
void Config_HoldOwnedValues();
void Config_GiveBackOwnedValues();   // nothing when nothing is held
struct ConfigResolutionHold {
    void (*keep)();
    void (*giveBack)();
};
extern ConfigResolutionHold g_configResolutionHold;   // set by the resolution module

// Built-in configuration text, written when no configuration exists anywhere.
extern const char g_embeddedZarnCfgBytes[];
extern const u32 g_embeddedZarnCfgBytesSize;

// Key bindings, connected at start-up (Input_ConnectConfig). While a hook is null its step is
// skipped: ReadConfigFile leaves the bindings alone and WriteOwnedConfig writes
// neither the bindings nor "WinMode", so the file keeps what it holds.
struct ConfigInputHooks {
    void (*readInputConfig)();                            // keyboard bindings and "WinMode"
    void (*initInput)();                                  // rebuild the binding lookup
    int (*keyboardBinding)(int action, int slot);         // slot 0 = key1, 1 = key2
    int (*gamepadBinding)(int action, int slot);
    void (*setGamepadBinding)(int action, int slot, int code);
    int (*gamepadDefault)(int action, int slot);          // compiled gamepad layout
};
extern ConfigInputHooks g_configInputHooks;
// Connects the bindings to the configuration reader and writer; start-up calls
// it before the configuration is read.
void Input_ConnectConfig();
constexpr int kConfigActions = 36;

// This run's command-line choices and the console's toggle key, connected by
// the automation. While a hook is null nothing is forced and the toggle key is
// neither handed over nor written.
struct ConfigRunHooks {
    int (*forcedVSync)();            // 0 or 1; -1 when not forced
    int (*forcedFixedTimestep)();    // ms; -1 when not forced
    int (*forcedLanguage)();         // 0..5; -1 when not forced
    int (*consoleToggleKey)();
    void (*setConsoleToggleKey)(int scancode);
};
extern ConfigRunHooks g_configRunHooks;

// Resolution to persist, connected by the resolution module: true when the
// current size is to be written, with the size to write. Null: never written.
extern bool (*g_configResolutionToPersist)(u32* width, u32* height);
