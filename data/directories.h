#pragma once
// The user directory (decided once per run), profiles, and the builders of every
// path under the user directory and the game-data directory. Folder paths end
// with '/'; paths are at most 255 characters and are never shortened: a path
// that would not fit comes out empty. Each builder fixes its folder on its first
// call, so the folder it starts from must be set by then. Main thread only.
#include "platform/types.h"

extern char directoriesUserDir[256];          // user directory in use (the profile's folder with a profile)
extern char directoriesResDir[256];           // game-data directory
extern char directoriesCfgDir[256];           // configuration directory: the user directory
extern char directoriesCDPrefix[256];         // prefix of paths on the game's disc: none, the disc is mounted
extern int directoriesDistVersion;            // the distribution the configuration names
extern char directoriesUserDirOverride[256];  // "--user-dir", empty when not given
extern char directoriesProfile[256];          // profile name, empty = none
extern const char* directoriesUserDirSource;  // "default", "--user-dir", "ZARN_USER_DIR" or "portable.txt"
extern char directoriesPortableMarkerPath[256]; // the portable marker, empty outside portable mode
extern char directoriesUserDirTried[256];     // the folder the default user directory was looked for in
extern char GamePathname[256];                // current save file (GetSavePath's first form)
extern int NumPcxSave;                        // next screenshot number; only ever raised

// Set the inputs of GetDefaultUserDir. A text over 255 characters is refused
// with an error and leaves the input as it was. The profile's name is checked
// with Directories_IsValidProfileName by the caller.
bool Directories_SetUserDirOverride(const char* path);
bool Directories_SetProfile(const char* name);

// Copies the user directory into out (256); empty when none could be established.
// The first call decides it (override, ZARN_USER_DIR, portable marker beside the
// program, then the platform's preference folder after a write probe), narrows it
// to the profile's folder and creates it; later calls give the same text.
void GetDefaultUserDir(char* out);
// out = given (or fallback when given is null or empty) with a trailing '/';
// false, logged, when the text is too long, and false when both are empty.
bool Directories_ResolveUserDir(char* out, const char* given, const char* fallback);
bool Directories_IsValidProfileName(const char* name);

// Save folder = user directory + "save/" as spelled on disk. With name: the
// folder + the name as spelled there (as given when absent); the folder alone
// for a null or empty name. The one-argument form writes into GamePathname;
// GetSavePath(out, nullptr) gives the folder alone.
void GetSavePath(const char* name);
void GetSavePath(char* out, const char* name);
// The save folder a replay plays in: while one is set (a folder path ending
// in '/'), every save path above is built in it instead of the player's save
// folder, so that the replayed session reads and writes its own saves. An
// empty text or null gives the player's folder back; false, logged, when the
// text does not fit.
bool Directories_SetSaveFolderOverride(const char* folder);
// The player's own save folder, whatever folder a replay set.
void GetPlayerSavePath(char* out);
void GetRecordingsPath(char* out, const char* name);        // user directory + "recordings/"
void GetShootPath(char* out, u32 size, const char* name);   // save folder + "shoot/"
// The player's screenshots (the screenshot key, the holomap's): shoot/, or the
// recordings folder while a replay runs.
void GetScreenshotPath(char* out, u32 size, const char* name);
void GetVoicePath(char* out, const char* name);             // game data + "vox/"
void GetDefaultCfgPath(char* out, const char* name);        // game data + name; not cached

// Creates path when it does not exist; true when it exists as a folder afterwards.
// A false result is reported by the caller with the platform's GetError text.
bool AddDirIfNot(const char* path);
// The process's current directory (256, no trailing '/' added); empty when unknown.
void GetCurrentRunningDir(char* out);
// dir holds the marker archive, or a disc image in dir holds it.
bool IsValidResourceDirOrImage(const char* dir);
// When the user has no save folder at all, copies the game data's shipped saves
// in. Only what can be a save is copied: files of 1 to largestSave bytes (the
// largest a load reads); a larger one could never be loaded. A first run copies
// at most kSeedMaxSaves files and kSeedMaxBytes bytes in all: past either,
// seeding stops and says so, so that game data listing one extent many times
// over cannot fill the disk.
constexpr int kSeedMaxSaves = 64;
constexpr u32 kSeedMaxBytes = 16u << 20;
void Directories_SeedSavesFromGameData(u32 largestSave);
// Set by the developer tools: true while a replay runs. A replay writes none of
// the player's files: its saves and deletions are refused, its screenshots go
// into the recordings folder.
extern bool (*g_replayRunning)();
bool Directories_ReplayRunning();
// True, with a log line saying what was refused, while a replay runs and path
// lies outside the recordings folder: the caller leaves the file alone.
bool Directories_ReplayKeepsOut(const char* what, const char* path);
// Raises NumPcxSave past every numbered screenshot in GetScreenshotPath's
// folder. False, with a log line saying why, when no number is left (a picture
// there is numbered INT_MAX or more): the screenshot is then refused.
bool GetNumPcxSave();

// Forgets the decided user directory and every builder's folder, so that they
// are decided again from the current inputs (tests).
void Directories_Forget();
// Opens the write probe in the user directory (OpenWriteNew): a test puts
// another run's probe in its way.
extern s32 (*g_directoriesOpenProbe)(const char* path);
