#pragma once
// Finding the game-data folder at start-up: a folder the user named ("--game-dir",
// "--data-dir", ZARN_GAME_DIR), the folder remembered in the user directory, or a
// fixed list of likely places; the folder picker when nothing is found; the
// remembered folder "last_game_dir.txt" and the binding of a profile to the folder
// the user named. A folder holds the game data when "ZARN.HQR" is found in it in
// any letter case, or, where an image is allowed, when a disc image in it holds
// the marker. Folder paths end with '/' and are at most 255 characters; a
// candidate that would not fit is skipped, never shortened. Main thread only.
#include "platform/types.h"

// Ordered search. On success out (256) holds the folder with a trailing '/'.
// Takes "--game-dir"/"--data-dir" with their values and "--pick-game-dir" out of
// the argument list (argc updated, argv kept null-terminated). A named folder
// that does not hold the game data ends the search with an error; when nothing
// is found, every path tried is reported.
bool ResolveGameDataDir(char* out, int* argc, char** argv);
// Takes the same flags out of the argument list without searching: for a run
// whose game folder is already known.
void Res_TakeGameDirArgs(int* argc, char** argv);

// Message box, then the platform's folder picker until the user picks a folder
// holding the game data (true, out = that folder ending with '/') or cancels
// (false). False too when no picker can be shown (the user is told how to name
// the folder instead).
bool PromptForResDir(char* out);

// Replaces user directory + "last_game_dir.txt" with path and a newline. False
// without a message when there is no user directory; false with a warning when
// the file could not be written completely (the previous file is then kept).
bool WritePersistedGameDir(const char* path);
// The remembered folder (first line, line ends removed) into out (256); false
// when there is none, it is empty, or it would not fit.
bool ReadPersistedGameDir(char* out);

// Records the label of the probe tried last (63 characters kept) and whether it
// is a folder the user named (label starting with "--game-dir" or
// "ZARN_GAME_DIR"); returns that mark. Start-up sets "first-launch picker" after
// a pick.
bool Res_SetDiscoverySource(const char* label);
const char* Res_GetDiscoverySource();
bool Res_ResolvedFromUserInput();

// Profile binding, applied by start-up right after the search with the folder in
// use: with an active profile and a folder the user named, the profile remembers
// it when it remembers none, or moves to it when bindAsked ("--bind-game-dir");
// otherwise a different remembered folder is kept and reported. bindAsked with
// nothing to bind only warns. Every outcome is logged.
void Res_BindProfileGameDir(const char* folder, bool bindAsked);

// Seams for tests. The image test (default DiscImage_DirHoldsMarker) may be
// replaced and must be restored. The tried list and its single-candidate probe
// are the ones ResolveGameDataDir uses.
extern bool (*g_discoveryImageProbe)(const char* folder);

constexpr int kDiscoveryTriedMax = 160;
struct DiscoveryTried {
    char paths[kDiscoveryTriedMax][256];
    int count;
};
// Normalises path (a '/' appended), refuses it untested when it is already in
// the list or the list is full, else adds it and tests it; on acceptance out
// (256) = the normalised path.
bool Discovery_NormalizeAndTry(const char* path, char* out, DiscoveryTried* tried, bool imageAllowed);
