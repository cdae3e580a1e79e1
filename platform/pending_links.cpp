// Weak stand-ins for modules that are still on their way, so that start-up links
// and runs now. A stand-in does the least that keeps start-up honest: it reports
// nothing as done that was not done.
//
// When a module lands, delete its stand-ins here: the linker does not replace a
// weak definition by one in an archive member that nothing else makes it load.
#include "platform/pending_links.h"
#include "data/directories.h"
#include "data/files.h"
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#define WEAK __attribute__((weak))

// ---- Configuration file and atomic replacement ----
WEAK char DefString[256];
WEAK char* OrgPtrDef;
WEAK bool DefFileBufferInit(const char*, void*, s32) { return false; }
WEAK bool DefFileBufferAppendFile(const char*) { return false; }
WEAK bool ReadBufferString(const char*) { return false; }
WEAK void ReadConfigFile() {}
WEAK bool WriteOwnedConfig() { return true; }
WEAK const char* Distrib_Name(int) { return "unknown"; }
WEAK int DistribVersion, distribDeclared, distribMaster;
WEAK extern const char g_embeddedZarnCfgBytes[] = "; zarn.cfg\r\n";
WEAK extern const u32 g_embeddedZarnCfgBytesSize = sizeof "; zarn.cfg\r\n" - 1;
WEAK int Language, LanguageCD, StoredLanguage, FlagDisplayText;
WEAK char PathConfigFile[256];
WEAK void* PtrPolySea;
WEAK int MaxPolySea;

namespace {
struct PendingAtomic {
    s32 fd;
    char temp[300];
    char target[256];
};
PendingAtomic s_atomic[4];
}  // namespace

WEAK s32 OpenWriteAtomic(const char* path) {
    for (PendingAtomic& a : s_atomic) {
        if (a.fd) continue;
        snprintf(a.target, sizeof a.target, "%s", path);
        snprintf(a.temp, sizeof a.temp, "%s.tmp", path);
        a.fd = OpenWrite(a.temp);
        return a.fd;
    }
    return 0;
}
WEAK bool WriteFully(s32 fd, const void* buf, u32 n) { return Write(fd, buf, n) == (s32)n; }
WEAK int CommitWriteAtomic(s32 fd) {
    for (PendingAtomic& a : s_atomic) {
        if (a.fd != fd || !fd) continue;
        a.fd = 0;
        bool ok = Close(fd) == 0 && rename(a.temp, a.target) == 0;
        if (!ok) remove(a.temp);
        return ok;
    }
    return 0;
}
WEAK void AbortWriteAtomic(s32 fd) {
    for (PendingAtomic& a : s_atomic) {
        if (a.fd != fd || !fd) continue;
        a.fd = 0;
        Close(fd);
        remove(a.temp);
    }
}

// ---- Crash handler ----
WEAK void Crash_Install(const char*, const char*, const char*) {}
WEAK void Crash_AddState(const char*, const void*, u8, u8) {}

// ---- Disc images, cue sheets, required-asset check ----
WEAK iso9660* g_iso;
WEAK char g_imagePath[256];
WEAK int g_fileCount;
WEAK char g_overridePath[256];
WEAK void DiscImage_Mount(const char*, const char*) {}
WEAK bool Cue_ImageForSheet(const char*, char*) { return false; }
WEAK int AssetPreflight() { return 0; }

// ---- Game-data discovery: only a folder the user named ----
namespace {
char s_source[64];
bool holds_marker(const char* dir, char* out) {
    char d[256];
    size_t n = strlen(dir);
    if (!n || n > 254) return false;
    snprintf(d, sizeof d, "%s%s", dir, dir[n - 1] == '/' ? "" : "/");
    if (!ExistsFileOrDir(d) || !Discover(nullptr, 0, d, "ZARN.HQR")) return false;
    snprintf(out, 256, "%s", d);
    return true;
}
}  // namespace

WEAK bool ResolveGameDataDir(char* out, int* argc, char** argv) {
    const char* named = nullptr;
    int kept = *argc > 0 ? 1 : 0;
    for (int i = 1; i < *argc; i++) {
        bool dirFlag = !strcasecmp(argv[i], "--game-dir") || !strcasecmp(argv[i], "--data-dir");
        if (dirFlag && i + 1 < *argc) {
            if (!named) named = argv[i + 1];
            i++;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    *argc = kept;
    const char* env = getenv("ZARN_GAME_DIR");
    const char* label = named ? "--game-dir" : "ZARN_GAME_DIR";
    if (!named && env && *env) named = env;
    if (!named) return false;
    snprintf(s_source, sizeof s_source, "%s", label);
    if (holds_marker(named, out)) return true;
    Log_Error("RES_DISCOVERY: %s '%s' does not hold the game data: no %s in it.", label, named, "ZARN.HQR");
    return false;
}
WEAK bool PromptForResDir(char*) { return false; }
WEAK bool WritePersistedGameDir(const char*) { return false; }
WEAK bool Res_SetDiscoverySource(const char* label) {
    snprintf(s_source, sizeof s_source, "%s", label ? label : "");
    return false;
}
WEAK const char* Res_GetDiscoverySource() { return s_source; }
WEAK void Res_BindProfileGameDir(const char*, bool) {}

// ---- 2D drawing ----
WEAK void BoxInit() {}
WEAK void SetBlackPal() {}
WEAK u8* PtrPal;
WEAK u8 *PtrPalNormal, *PtrPalEclair, *PtrPalBlack;
WEAK u8 *ZrnFont, *PtrFont;
WEAK int InterLeave, InterSpace, ColMask;

// ---- Input ----
WEAK void OpenFirstAvailableGamepad() {}
WEAK PlatformGamepad s_gamepad;
WEAK int MouseBoxX0, MouseBoxY0, MouseBoxX1, MouseBoxY1;
WEAK int MouseX, MouseY;
WEAK const u8* MouseSpriteGraphic;
WEAK int MouseSpriteGraphicNum;
WEAK extern const u8 BinGphMouse[] = {0};

// ---- Sound, music and video ----
WEAK void ClearAIL() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
WEAK void SampleStreamCallback(void*, SDL_AudioStream*, int, int) {}
WEAK void Sample_ClearVoices() {}
WEAK void AddFileNameOnHD(const char*, u32, u64) {}
WEAK void Voice_CloseAtExit() {}
WEAK void StopMusic() {}
WEAK void Music_ResetAtBoot() {}
WEAK T_HQR_HEADER* HQR_Samples;
WEAK int SamplesEnable, FlagSpeak, FlagKeepVoice;
WEAK char PathVmf[256];
WEAK u8 *ListVmf, *EndListVmf;

// ---- World and game state ----
WEAK void ChoicePalette() {}
WEAK void Exterior_FreeCaches() {}
WEAK void Boot_LoadEngineData() {}
WEAK s32 Island, NumCube, NewCube, CubeMode, FlagFade, NbObjets, NbPatches;
WEAK s16 ListVarGame[256];
WEAK u8 Comportement, CinemaMode;
WEAK void InitGame(int) { Log_Warn("Boot       games cannot be loaded yet"); }
WEAK void ChangeCube() {}

// ---- Menus, texts and screens ----
WEAK void Boot_LoadTexts() {}
WEAK void Boot_ShowSplash() {}
WEAK void Boot_ShowLogos(int) {}
WEAK bool EqualsIgnoringCaseAndEncoding(const char* a, const char* b) {
    const unsigned char* p = (const unsigned char*)a;
    const unsigned char* q = (const unsigned char*)b;
    while (*p) {
        if (!*q) return false;
        if (*p < 0x80 && *q < 0x80) {
            int c = (*p >= 'A' && *p <= 'Z') ? *p + 32 : *p;
            int d = (*q >= 'A' && *q <= 'Z') ? *q + 32 : *q;
            if (c != d) return false;
            p++, q++;
        } else if (*p < 0x80 || *q < 0x80) {
            return false;
        } else {
            while (*p >= 0x80) p++;
            while (*q >= 0x80) q++;
        }
    }
    return !*q;
}
WEAK void MainGameMenu(int, int) {
    Log_Info("Boot       no menu or game loop in this build yet: ending after start-up");
}

// ---- Console and automation ----
WEAK void ConsoleLogLine(const char*, LogSeverity, LogLineKind) {}
WEAK void Startup_InstallFrameHooks() {}
WEAK int Control_Begin() { return 1; }
WEAK void Control_End() {}
WEAK int Control_UnfiredExecAt() { return 0; }
WEAK int s_replaying, s_replay_stream_done, s_left_for_menu;
