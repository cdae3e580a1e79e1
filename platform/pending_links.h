#pragma once
// Calls and state that start-up uses from modules still on their way. Each block
// names its module; when the module lands its header is included instead and
// the block goes, together with the matching stand-ins in pending_links.cpp.
#include "platform/types.h"
#include "platform/log.h"
#include "platform/platform.h"

struct T_HQR_HEADER;
struct SDL_AudioStream;

// ---- Configuration file and atomic replacement ----
bool DefFileBufferInit(const char* path, void* buffer, s32 capacity);
bool DefFileBufferAppendFile(const char* path);
bool ReadBufferString(const char* key);
extern char DefString[256];
extern char* OrgPtrDef;
void ReadConfigFile();
bool WriteOwnedConfig();
const char* Distrib_Name(int index);
extern int DistribVersion, distribDeclared, distribMaster;
extern const char g_embeddedZarnCfgBytes[];
extern const u32 g_embeddedZarnCfgBytesSize;
s32 OpenWriteAtomic(const char* path);
int CommitWriteAtomic(s32 fd);
void AbortWriteAtomic(s32 fd);
bool WriteFully(s32 fd, const void* buf, u32 n);
extern int Language, LanguageCD, StoredLanguage, FlagDisplayText;
extern char PathConfigFile[256];
extern void* PtrPolySea;
extern int MaxPolySea;

// ---- Crash handler ----
void Crash_Install(const char* logPath, const char* version, const char* commit);
void Crash_AddState(const char* name, const void* value, u8 size, u8 isSigned);

// ---- Disc images, cue sheets, required-asset check ----
struct iso9660;
extern iso9660* g_iso;
extern char g_imagePath[256];
extern int g_fileCount;
extern char g_overridePath[256];
void DiscImage_Mount(const char* folder, const char* marker);
bool Cue_ImageForSheet(const char* sheetPath, char* out);
int AssetPreflight();

// ---- Game-data discovery ----
bool ResolveGameDataDir(char* out, int* argc, char** argv);
bool PromptForResDir(char* out);
bool WritePersistedGameDir(const char* path);
bool Res_SetDiscoverySource(const char* label);
const char* Res_GetDiscoverySource();
void Res_BindProfileGameDir(const char* folder, bool bindAsked);

// ---- 2D drawing: boxes, palettes, font ----
void BoxInit();
void SetBlackPal();
extern u8* PtrPal;
extern u8 *PtrPalNormal, *PtrPalEclair, *PtrPalBlack;
extern u8 *ZrnFont, *PtrFont;
extern int InterLeave, InterSpace, ColMask;

// ---- Input: gamepad and pointer ----
void OpenFirstAvailableGamepad();
extern PlatformGamepad s_gamepad;
extern int MouseBoxX0, MouseBoxY0, MouseBoxX1, MouseBoxY1;
extern int MouseX, MouseY;
extern const u8* MouseSpriteGraphic;
extern int MouseSpriteGraphicNum;
extern const u8 BinGphMouse[];

// ---- Sound, music and video ----
void ClearAIL();
void SampleStreamCallback(void* user, SDL_AudioStream* stream, int additional, int total);
void Sample_ClearVoices();                   // the 12 voice records
void AddFileNameOnHD(const char* path, u32 size, u64 mtime);
void Voice_CloseAtExit();                    // voice archive closed, uncached voice files removed
void StopMusic();
void Music_ResetAtBoot();                    // CD track table, music output reset, focus hooks
extern T_HQR_HEADER* HQR_Samples;
extern int SamplesEnable, FlagSpeak, FlagKeepVoice;
extern char PathVmf[256];
extern u8 *ListVmf, *EndListVmf;

// ---- World and game state ----
void ChoicePalette();
void Exterior_FreeCaches();                  // the seven exterior resource caches
void Boot_LoadEngineData();                  // actor descriptions, textures, caches, flows, darts, rain
extern s32 Island, NumCube, NewCube, CubeMode, FlagFade, NbObjets, NbPatches;
extern s16 ListVarGame[256];
extern u8 Comportement, CinemaMode;
void InitGame(int mode);
void ChangeCube();

// ---- Menus, texts and screens ----
void Boot_LoadTexts();                       // text bank 0 and the start-up texts
void Boot_ShowSplash();                      // distributor picture faded in and out
void Boot_ShowLogos(int automated);          // logos, or one cleared screen when automated
bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b);
void MainGameMenu(int load, int direct);

// ---- Console and automation ----
void ConsoleLogLine(const char* text, LogSeverity sev, LogLineKind style);
void Startup_InstallFrameHooks();            // console event filter, pre-present, touch overlay, perf trace
int Control_Begin();
void Control_End();
int Control_UnfiredExecAt();
extern int s_replaying, s_replay_stream_done, s_left_for_menu;
