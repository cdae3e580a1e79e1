#pragma once
// Names of saved games: file names from player names, the list of saves,
// automatic-save names and the fixed files "current.zrn" and "autosave.zrn".
#include "game/game.h"

extern char OldGamePathname[256];   // file to delete once the renamed game is saved; "" none
extern s32 FirstGame;               // 1 once the first-launch test found no save
extern const char* const kCp850Fold[128];

// Drops the control bytes (below 32) of a name read from a save file: a
// damaged or foreign save could otherwise hand them to the screens and to the
// configuration's "LastSave".
void CleanPlayerName(char* name);
// The base file name (at most 99 characters, 101 bytes with the terminator) of a player name.
void MakeSaveBaseName(const char* name, char* out);
// A save's file name ends in ".zrn" (any case); a temporary file of a save
// being written ("x.zrn.tmp.PID.N") is not one.
bool IsSaveFileName(const char* name);
void BuildSavePath(int unique, const char* keep);
int PlayerGameList(char** names, char* text, int flags);
int FindPlayerFile();
int MakeAutoSaveName(char* out);    // out: 101 bytes
void RefreshAutoSaveName(const char* path);
void FinishSaveRename(int saved);
int IsDatetimeReservedShape(const char* name);
int IsFirstGameLaunched();
// Set by the developer tools: a replay answers the first-launch test as its
// recording's session found it; given what the save folder says.
extern int (*g_firstLaunchHook)(int folderSays);
// The running game as "current.zrn": 1 written, 0 the file could not be
// written (g_saveWhy says why), -1 none made (a demo, or the game forbids it).
int CurrentSaveGame();
void SaveAutosave();               // "autosave.zrn" on entering a new scene; the player's name and path stay
