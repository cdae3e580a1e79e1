// Engine initialisation: everything the engine needs before it reads its
// configuration and loads the boot resources.
#include "app/engine_init.h"

#include "platform/cpu_tier.h"
#include "media/media.h"
#include "platform/events.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "platform/log.h"
#include "data/atomicfile.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/discimage.h"
#include "data/discovery.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/joystick.h"
#include "render/box.h"
#include "platform/platform.h"
#include "app/resolution.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "app/zarnmain.h"
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#if defined(__x86_64__)
#define ZARN_ARCH "x86_64"
#elif defined(__aarch64__)
#define ZARN_ARCH "arm64"
#elif defined(__i386__)
#define ZARN_ARCH "x86"
#else
#define ZARN_ARCH "unknown"
#endif

int ArgC;
char* ArgV[kArgVMax];
const char* const kProductName = "Zarnholt " ZARN_VERSION;

namespace {
// No configuration file existed and none was written (a replay's run): the
// built-in template is read from memory.
bool s_templateUnwritten;


// Two minutes in steps of 250 ms allow 480 further attempts. Only the delays are counted, not the
// time the attempts take.
constexpr u32 kWindowWaitMs = 120000;
constexpr u32 kWindowRetryMs = 250;
// Set before the attempt, so a failed start is not tried again.
bool s_gamepadsStarted;

// Returns a pointer into path, just after the last slash of either kind: "a/b\c.iso" gives
// "c.iso". A path without slashes comes back whole, one that ends in a slash gives an empty
// string. Null is not accepted.
const char* file_part(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void log_banner_and_folders() {
    // The platform hooks may be absent, so each value has a fallback: 0 for the numbers, "unknown"
    // for the system name.
    int cores = g_platform.CPUCount ? g_platform.CPUCount() : 0;
    int ram = g_platform.RAM ? g_platform.RAM() : 0;
    const char* os = g_platform.GetPlatform ? g_platform.GetPlatform() : "unknown";
    Log_Banner("%s · %s %s · %d cores · %d GB RAM", kProductName, os, ZARN_ARCH, cores,
               EngineInit_RamGigabytes(ram));
    Log_Raw("Built %s %s from commit %s", ZarnBuildDateText, ZarnBuildTimeText, ZarnCommitText);

    const char* source = Res_GetDiscoverySource();
    if (source && *source) Log_Raw("Assets: %s  (%s)", directoriesResDir, source);
    else Log_Raw("Assets: %s", directoriesResDir);
    if (g_iso) Log_Raw("Disc:   mounted %s  (ISO9660, %d files)", file_part(g_imagePath), g_fileCount);

    char saves[256], recs[256], logPath[256];
    GetSavePath(saves, nullptr);
    GetRecordingsPath(recs, nullptr);
    DiscoverEndingAndAppend(logPath, directoriesUserDir, "brellin.log");
    Log_Raw("Saves:  %s", saves);
    Log_Raw("Recs:   %s", recs);
    Log_Raw("Config: %s", PathConfigFile);
    // A log file that could not be made is named nowhere: the run logs to
    // standard error alone, and a player looking for the file would not find it.
    if (LogName[0]) Log_Raw("Log:    %s", logPath);
    else Log_Raw("Log:    none (standard error only)");
    char writes[600];
    if (EngineInit_WritesLine(writes, sizeof writes, directoriesProfile, directoriesUserDirSource))
        Log_Raw("%s", writes);
    Log_Raw("%s", "");
}

void start_gamepads() {
    if (s_gamepadsStarted) return;
    s_gamepadsStarted = true;
    // A game without a gamepad is playable, so a failure here is only logged. A pad that is
    // already open is kept.
    if (!g_platform.InitGamepads || !g_platform.InitGamepads()) {
        Log_Warn("Gamepad subsystem init failed: %s", Platform_ErrorText());
    } else if (!s_gamepad) {
        OpenFirstAvailableGamepad();
    }
    if (!s_gamepad) {
        Log_Info("Joystick   not detected");
    } else {
        const char* name = g_platform.GamepadName ? g_platform.GamepadName(s_gamepad) : nullptr;
        Log_Info("Joystick   %s", name && *name ? name : "unknown controller");
    }
}

void open_window(u32 width, u32 height, bool fullscreen) {
    if (InitGraphics(width, height, fullscreen)) return;
    // Retrying makes sense only on a platform that says its window can arrive late and that offers
    // a delay. Elsewhere the first failure ends the run.
    if (!g_platform.waitsForWindow || !g_platform.Delay) BootFatal("The graphics mode %ux%u could not be set.", width, height);
    for (u32 waited = 0; waited < kWindowWaitMs;) {
        g_platform.Delay(kWindowRetryMs);
        // The delay is added before the attempt, so a window that opens on the third retry is
        // logged as 750 ms.
        waited += kWindowRetryMs;
        if (InitGraphics(width, height, fullscreen)) {
            Log_Warn("Window   arrived after %ums of waiting", waited);
            return;
        }
    }
    BootFatal("The game could not open its window at %ux%u.\n\nIf a permission screen opened in front of the game, "
              "grant access and start the game again.",
              width, height);
}

// Called after open_window, because the pointer's box is taken from the current screen.
void place_mouse() {
    Events_PointerBoxToScreen();
    MouseSpriteGraphic = BinGphMouse;
    MouseSpriteGraphicNum = 0;
}

void load_config_buffer() {
    char gameCfg[256];
    GetDefaultCfgPath(gameCfg, "zarn.cfg");
    // Looked up before the load, so the log line tells whether the player had a file at that
    // moment.
    bool own = ExistsFileOrDir(PathConfigFile);
    if (s_templateUnwritten)
        DefFileBufferInitText(PathConfigFile, g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytesSize, ScreenAux,
                              kConfigBufferCapacity);
    else
        DefFileBufferInit(PathConfigFile, ScreenAux, kConfigBufferCapacity);
    // The game data's file is added only behind a base that did load: OrgPtrDef is null otherwise,
    // and the append is not tried.
    bool layered = OrgPtrDef && ExistsFileOrDir(gameCfg) && DefFileBufferAppendFile(gameCfg);
    Log_Info("Config     %s%s", own ? "own" : "own (none yet)", layered ? " + game data" : "");
}

// A loaded scene takes the render size its kind asks for (the interior divisor).
const bool s_sceneSizeHooked = (g_sceneRenderSizeHook = Res_ApplySceneRenderSize, true);

}  // namespace

int EngineInit_RamGigabytes(int megabytes) {
    // Adding half of 1024 makes the integer division round to the nearest: 7680 gives 8, while
    // 7679 gives 7.
    return (megabytes + 512) / 1024;
}

bool EngineInit_WritesLine(char* out, u32 size, const char* profile, const char* origin) {
    bool named = profile && *profile;
    // A null origin is treated like "default". With no profile either there is nothing unusual to
    // report, and out is left untouched.
    bool fromDefault = !origin || !strcmp(origin, "default");
    if (!named && fromDefault) return false;
    if (!named) snprintf(out, size, "Writes: %s", origin);
    else if (fromDefault) snprintf(out, size, "Writes: profile '%s'", profile);
    else snprintf(out, size, "Writes: profile '%s' under %s", profile, origin);
    return true;
}

int EngineInit_BuildArgList(int argc, char** argv) {
    ArgC = 0;
    // The whole array is cleared, so unused entries are null. With all 30 entries filled no null
    // follows the last one, and a reader must stop at ArgC. Arguments beyond the limit are
    // dropped.
    for (char*& a : ArgV) a = nullptr;
    if (argc > 0) ArgV[ArgC++] = argv[0];
    for (int i = 1; i < argc && ArgC < kArgVMax; i++) ArgV[ArgC++] = argv[i];

    int removed = 0;
    for (int i = 1; i < ArgC;) {
        // After a removal i stays where it is, because the next argument has moved into its place.
        // Two switches in a row therefore both go: a list of four with two of them ends with ArgC
        // at 2.
        if (ArgV[i] && !strcasecmp(ArgV[i], "/CPUNodetect")) {
            for (int j = i; j + 1 < ArgC; j++) ArgV[j] = ArgV[j + 1];
            ArgV[--ArgC] = nullptr;
            removed++;
        } else {
            i++;
        }
    }
    if (!removed) {
        // The mask clears the bits the new value may set, and the rest is kept. A signature of
        // 0x000306A9 becomes 0x00014549, with its last digit surviving. Once the switch was given,
        // both processor values stay as they were.
        ProcessorSignature = (ProcessorSignature & 0xFFF0B00Fu) | 0x00014540u;
        ProcessorFeatureFlags[2] &= 0x7F;
    }
    return removed;
}

void EngineInit_EnsureConfig(const char* userCfg, const char* gameCfg) {
    // Reset on each call, since load_config_buffer reads it later to choose between the file and
    // the template in memory.
    s_templateUnwritten = false;
    if (ExistsFileOrDir(userCfg) || ExistsFileOrDir(gameCfg)) return;
    if (Record_ReplayArmed()) {
        // A replay writes nothing of the player's: it reads the template from
        // memory, as the session read the file written from it.
        s_templateUnwritten = true;
        Log_Info("Config     no configuration yet: the replay reads the built-in template and writes none");
        return;
    }
    // A descriptor of 0 means the file could not be opened. A short write is aborted rather than
    // committed, and only a commit that returns 1 counts as success.
    s32 fd = OpenWriteAtomicThroughLink(userCfg);
    bool ok = fd != 0;
    if (ok && !WriteFully(fd, g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytesSize)) {
        AbortWriteAtomic(fd);
        ok = false;
    } else if (ok) {
        ok = CommitWriteAtomic(fd) == 1;
    }
    if (!ok) BootFatal("Could not write a default configuration file to '%s'.", userCfg);
    Log_Warn("Config     wrote built-in template (no default in game data)");
}

void InitBrellin(int argc, char** argv) {
    // The console sink comes first, so that the banner and all later lines reach it too.
    if (LogSink* sink = Log_MakeCallbackSink(ConsoleLogLine)) Log_AddSink(sink);
    log_banner_and_folders();

    if (!g_platform.InitEvents || !g_platform.InitEvents()) {
        Log_Error("Event system init failed: %s", Platform_ErrorText());
        BootFatal("The input/event system could not be initialized.");
    }
    Log_Info("Events     ok");
    CpuTier_Log();
    start_gamepads();

    if (!g_platform.InitWindow || !g_platform.InitWindow(kProductName)) BootFatal("The game window could not be created.");
    Events_CatchStopSignals();

    char gameCfg[256];
    GetDefaultCfgPath(gameCfg, "zarn.cfg");
    // Has to come before Res_LoadBootDimensions and Res_LoadBootFullscreen, which read this file
    // for the window's size and mode. On a first start they then see the template.
    EngineInit_EnsureConfig(PathConfigFile, gameCfg);

    EngineInit_BuildArgList(argc, argv);

    InitAIL_Subsystem(s_no_audio);

    // InitWindow has already succeeded above. This asks the platform for its own view before
    // graphics are set up, and a missing hook counts as a failure.
    if (!g_platform.IsWindowInitialized || !g_platform.IsWindowInitialized()) {
        Log_Error("Unable to initialize Video subsystem.\n\tWindow subsystem was not initialized beforehand.");
        BootFatal("The video system could not be initialized.");
    }
    u32 width = 0, height = 0;
    Res_LoadBootDimensions(&width, &height);
    open_window(width, height, Res_LoadBootFullscreen());
    if (s_no_audio)
        // A headless run has no sound either: it is a run without audio.
        Log_Info("Audio      disabled (--no-audio)");
    else
        InitAIL(0);
    s_onFocusLost = FocusLoseAudio;
    s_onFocusGained = FocusGainAudio;
    place_mouse();

    // Both clocks start from the same tick, so ManageTime does not count the time spent opening
    // the window as elapsed game time.
    if (g_platform.Ticks) LastEvaluate = LastTime = (u32)g_platform.Ticks();
    ManageTime();
    load_config_buffer();
}
