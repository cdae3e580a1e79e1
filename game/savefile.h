#pragma once
// Saved games inside the game folder: the file layout, the game context
// (shared with the respawn checkpoint) and the state the save keeps for
// display parts that have no owner of their own yet.
#include "game/game.h"
#include <vector>

constexpr u8 kSaveVersion = 36;
constexpr u8 kSavePacked = 0x80;
constexpr u32 kSavePictureW = 160, kSavePictureH = 120;
constexpr u32 kSavePictureSize = kSavePictureW * kSavePictureH;
constexpr u32 kSaveMaxFile = 307712;      // largest save file a load reads
constexpr u32 kSaveMaxScreenFile = 257712;  // largest file (and body) the save list's picture reads
constexpr u32 kSaveMaxName = 100;         // characters of a player name in a file
constexpr int kSaveObjPortable = 276, kSaveObjLegacy = 304;
constexpr int kSaveExtraPortable = 68, kSaveExtraLegacy = 80;
constexpr int kSaveFlowPortable = 60, kSaveFlowLegacy = 64;
constexpr int kSaveFixedSize = 1482;

// Dart, particle-flow and vehicle state carried through saves unchanged.
// Their systems read and write it here.
struct T_SAVE_KEPT {
    u8 AnimateTexture;
    u8 ListBuggy[224];
    u8 ListDart[3][28];
    u8 Flow[10][56];             // particle flows; dot count s32 at byte 12, 0 = free
    u8 Particles[10][100][40];   // a live particle has a non-zero s32 at byte 36
    s32 ProtectActif;
};
extern T_SAVE_KEPT g_saveKept;

// Read cursor / write cursor of the context and the end of the data being read
// (null: unchecked, only for buffers the engine wrote itself).
extern u8* PtrSave;
extern const u8* g_save_read_limit;
extern int g_saveLayoutUsed;              // 1 portable, 0 legacy: layout of the last object read
extern int g_saveForceLayout;             // -1 none, else the layout to read
extern char g_saveWhy[160];               // why the last load refused a context

// Appends the game context to out.
void SaveContexteTo(std::vector<u8>& out, u32 time);
void SaveContexte(u32 time);
int LoadContexte(u32* time);
// What LoadContexte would make of the context at PtrSave, applying nothing.
int CheckContexte();
int LoadContexteReadObjectsAtStride(int portable);
int SaveLoadDecompressIfNeeded(u8* buffer, u32 bufferSize, u32 dataLen);
// Builds the whole file image (header, picture, context, checkpoint tail).
std::vector<u8> BuildSaveImage(int kind);
int SaveGame(int kind);
int LoadGameNumCube();
// 1 when GamePathname's save can start a game: header, body, game part and
// scene whole (g_saveWhy says why not). Reads the file; changes nothing.
int CheckGameSave();
const u8* LoadGameScreen();
// Reads GamePathname into buffer and checks header and body, the file and its
// unpacked body each at most maxSize bytes: the offset of the picture, or -1
// (g_saveWhy says why).
s32 ReadSaveFile(const char* path, std::vector<u8>& buffer, u32 maxSize = kSaveMaxFile);
// The load step of a scene change: applies GamePathname's context to the scene
// just loaded and takes its checkpoint. 0 full, 1 game part only, -1 refused
// (the actors then start afresh); savedTime receives the game time saved.
int LoadGameContext(u32* savedTime = nullptr);
// Result of the last LoadGameContext: -1 file unreadable, -2 context refused,
// 0 full, 1 game part only.
extern int g_saveLastLoad;
// The save-and-load self-test runs: the load step reports its result on
// standard output before the actors are set up.
extern int g_saveLoadTestReport;

// The running game, kept in memory while a load replaces it, so that a refused
// load can give it back exactly as it was. No file is written.
struct T_KEPT_GAME {
    std::vector<u8> image;   // a save image; empty when no game was running
    char playerName[kSaveMaxName + 1];
    char gamePathname[256];
    u8 numVersion;
    s32 validePos, lastValidePos;
    s32 valideCube, validePosAbi;
    std::vector<u8> checkpoint;   // BufferValidePos's bytes in use
};
void KeepRunningGame(T_KEPT_GAME& keep);
// Loads the kept image as a save is loaded (InitGame and ChangeCube) and gives
// back the player's name, save path and version: 1 when the game is back.
int PutBackKeptGame(const T_KEPT_GAME& keep);

// Loads the save at path as a new game (InitGame (-1) and its scene change),
// all or nothing: 1 loaded, GamePathname names it, the clock at the saved time
// in a pause the caller ends (RestoreTimer, see TakeLoadPause); 0 refused, and the game
// running before (if any) is as it was, its name, path and version too; -1
// refused once the scene was replaced, with no game to give back (none was
// running, or it could not be put back). g_saveWhy says why a save was refused.
int LoadSavedGame(const char* path);
// Asks for the save at path to be loaded into the running game at the next
// scene change (NewCube, FlagLoadGame): 1 asked; 0 refused at once (g_saveWhy),
// nothing changed. The scene change takes the request (TakeRequestedLoad),
// keeps the game and puts it back when the save is refused.
int RequestGameLoad(const char* path);
// For the scene change: 0 no load was asked for; 1 the game is kept in kept
// and the save's start applied; -1 the save no longer starts a game, and the
// request is dropped with nothing changed.
int TakeRequestedLoad(T_KEPT_GAME& kept);
// After a refused load: the kept game back (when one was kept), the player's
// name, save path and version back, g_saveWhy still the refusal's: 1 when a
// game is back.
int PutBackAfterRefusedLoad(T_KEPT_GAME& kept);
// Forgets a load asked for (a new game or a load from the menu replaces it).
void CancelRequestedLoad();
// A load waiting for the next scene change (FlagLoadGame, NewCube and the
// request of RequestGameLoad), set aside while something else changes the
// scene on its own (the clover's revival), then put back to be taken whole at
// the next scene change. Nothing is set aside when no load waits.
struct T_PENDING_LOAD {
    s32 flagLoadGame = 0;
    s32 newCube = -1;
    int requested = 0;
};
T_PENDING_LOAD SetPendingLoadAside();
void PutPendingLoadBack(const T_PENDING_LOAD& pending);
