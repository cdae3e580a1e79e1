// Start-up from the platform onwards: user directory and profile, log, crash
// handler, game data, window subsystem, main buffer, engine initialisation,
// hooks and exit handlers, then the boot resources and the run (boot.cpp).
#include "app/startup.h"
#include "data/directories.h"
#include "data/discimage.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "app/boot.h"
#include "app/engine_init.h"
#include "platform/events.h"
#include "platform/flags.h"
#include "platform/input.h"
#include "platform/log.h"
#include "data/config_io.h"
#include "data/cue.h"
#include "data/discovery.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/crash.h"
#include "render/box.h"
#include "world/camera.h"
#include "world/frame.h"
#include "world/scene_palette.h"
#include "ui/ui.h"
#include "platform/platform.h"
#include "app/resolution.h"
#include "platform/theend.h"
#include "app/theendinfo.h"
#include "platform/timer.h"
#include "app/zarnmain.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

u64 StartupTick;

namespace {


// The size-dependent scene state a resolution switch rebuilds: the palette
// set and its shade tables, the interior camera and the particle flows all
// live in the main buffer the switch frees.
void CentreCameraAfterSwitch() { CameraCenter(0); }

}  // namespace

void Startup_InstallRebuildHooks() {
    g_resRebuildHooks = {ChoicePalette, CentreCameraAfterSwitch, InitPartFlow};
}

void Startup_RegisterCrashState() {
    Crash_AddState("island", &Island, 4, 1);
    Crash_AddState("cube", &NumCube, 4, 1);
    Crash_AddState("new_cube", &NewCube, 4, 1);
    Crash_AddState("cube_mode", &CubeMode, 4, 1);
    Crash_AddState("chapter", &ListVarGame[253], 2, 1);
    Crash_AddState("behaviour", &Comportement, 1, 0);
    Crash_AddState("cinema", &CinemaMode, 1, 0);
    Crash_AddState("fade", &FlagFade, 4, 1);
    Crash_AddState("fps", &NbFramePerSecond, 4, 1);
    Crash_AddState("timer", &TimerRefHR, 4, 0);
    // The hero's own fields: the report reads them when it is written. Body and
    // animation are numbers held in pointer-wide fields; their low 32 bits
    // are the number.
    T_OBJ_3D& hero = ListObjet[0].Obj;
    for (s32* v : {&hero.X, &hero.Y, &hero.Z}) Crash_AddState("hero", v, 4, 1);
    for (s32* v : {&hero.Alpha, &hero.Beta, &hero.Gamma}) Crash_AddState("hero_angle", v, 4, 1);
    Crash_AddState("life", &ListObjet[0].Life, 2, 1);
    Crash_AddState("body", &hero.Body, 4, 1);
    Crash_AddState("anim", &hero.Anim, 4, 1);
    Crash_AddState("gen_anim", &ListObjet[0].GenAnim, 2, 0);
}

namespace {

bool any_arg(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; i++)
        if (argv[i] && !strcasecmp(argv[i], name)) return true;
    return false;
}

// An image the user named and that cannot be read is an error, as a wrong
// named folder is: the search would boot some other installation instead.
void check_named_disc(const char* image) {
    if (!Files_IsPlainFile(image)) {
        Log_Error("--disc '%s' does not exist or is not a file. Refusing to boot a different install instead.", image);
        exit(1);
    }
    iso9660* iso = iso_open_ex(image, true);
    if (!iso) {
        Log_Error("--disc '%s' is not a disc image (ISO 9660). Refusing to boot a different install instead.", image);
        exit(1);
    }
    // An image whose folders cannot be read holds nothing to boot: it would
    // be passed over for whatever install the search finds next.
    char why[160];
    const bool readable = DiscImage_FoldersReadable(iso, why, sizeof why);
    iso_close(iso);
    if (!readable) {
        Log_Error("--disc '%s' cannot be read: %s. Refusing to boot a different install instead.", image, why);
        exit(1);
    }
}

// The folder an image lies in, up to and including its last separator; empty
// when the path holds none.
void image_folder(const char* image, char* folder) {
    snprintf(folder, 256, "%s", image);
    char* cut = nullptr;
    for (char* p = folder; *p; p++)
        if (*p == '/' || *p == '\\') cut = p;
    if (cut) cut[1] = 0;
    else folder[0] = 0;
}

void find_game_data(int* argc, char** argv, char* resDir) {
    const char* env = getenv("ZARN_GAME_DIR");
    bool named = (env && *env) || any_arg(*argc, argv, "--game-dir") || any_arg(*argc, argv, "--data-dir");
    bool bindAsked = any_arg(*argc, argv, "--bind-game-dir");
    for (int i = 1; i + 1 < *argc; i++) {
        if (strcasecmp(argv[i], "--disc") != 0) continue;
        char image[256];
        if (!Cue_ImageForSheet(argv[i + 1], image)) snprintf(image, sizeof image, "%s", argv[i + 1]);
        // A bare file name is the image in the working folder: written "./name",
        // its folder replaces the game folder below as for any other path (the
        // image itself would otherwise vouch for whatever folder is tried first).
        const bool bare = *image && !strchr(image, '/') && !strchr(image, '\\') &&
                          strlen(image) + 2 < sizeof g_overridePath;
        snprintf(g_overridePath, sizeof g_overridePath, "%s%s", bare ? "./" : "", image);
    }
    if (g_overridePath[0]) check_named_disc(g_overridePath);
    // Without a folder named, the image's folder is the game folder. An image
    // that holds no game data, in a folder that holds none either, would
    // leave the search to boot whatever other install it finds, with the
    // image mounted over that one.
    char discFolder[256] = "";
    if (g_overridePath[0] && !named) {
        image_folder(g_overridePath, discFolder);
        if (discFolder[0] && !IsValidResourceDirOrImage(discFolder)) {
            Log_Error("--disc '%s' holds no %s, and neither does its folder. Name the game folder with --game-dir to "
                      "use the image with it. Refusing to boot a different install instead.",
                      g_overridePath, kGameDataMarker);
            exit(1);
        }
    }

    if (discFolder[0]) {
        // Checked above: the image's folder holds the game data, on disk or in
        // the image. It is where the data is looked for: a search elsewhere
        // could only end the run, or name an install this run does not use.
        Res_TakeGameDirArgs(argc, argv);
        snprintf(resDir, 256, "%s", discFolder);
        char label[64];
        snprintf(label, sizeof label, "--disc %s", g_overridePath + strlen(discFolder));
        Res_SetDiscoverySource(label);
    } else if (!ResolveGameDataDir(resDir, argc, argv)) {
        // A folder the user named and that is wrong is an error, not a question:
        // the picker would offer to boot some other installation instead.
        if (s_headless || s_active || named) {
            Log_Error("Game data not found. Pass --game-dir <folder containing %s> (often Common/), or set ZARN_GAME_DIR.",
                      kGameDataMarker);
            exit(1);
        }
        if (!PromptForResDir(resDir)) exit(1);
        WritePersistedGameDir(resDir);
        Res_SetDiscoverySource("first-launch picker");
    }

    Res_BindProfileGameDir(resDir, bindAsked);
}

void validate_directories(const char* userDir, const char* resDir) {
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", userDir);
    if (!userDir[0] || !ExistsFileOrDir(userDir)) {
        Log_Error("Invalid user directory '%s': it cannot be made or written. Choose one with --user-dir DIR "
                  "or ZARN_USER_DIR=DIR.",
                  userDir[0] ? userDir : directoriesUserDirTried);
        exit(1);
    }
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s", resDir);
    bool holds = resDir[0] && ExistsFileOrDir(resDir) &&
                 (Discover(nullptr, 0, resDir, kGameDataMarker) || DiscImage_DirHoldsMarker(resDir));
    if (!holds) {
        Log_Error("Invalid resource directory '%s'", resDir);
        exit(1);
    }
    snprintf(directoriesCfgDir, sizeof directoriesCfgDir, "%s", userDir);
    directoriesCDPrefix[0] = 0;
    directoriesDistVersion = DistribVersion;
    if (!g_iso && resDir[0]) DiscImage_Mount(resDir, kGameDataMarker);
}

// The console sees every event first and draws over the presented frame; the
// performance trace times each present; the touch controls draw last.
void InstallFrameHooks() {
    Console_InstallHooks();
    SetOverlayPrePresentCallback(TouchOverlay_Present);
}

}  // namespace

int Startup_UserArgs(int argc, char** argv, FILE* err) {
    const char* profileFrom = nullptr;
    const char* profile = nullptr;
    for (int i = 1; i < argc;) {
        const char* a = argv[i];
        const T_CLI_FLAG* row = (a && a[0] == '-') ? FindFlag(a) : nullptr;
        if (!row) { i++; continue; }
        const char* value = (row->valueCount >= 1 && i + 1 < argc) ? argv[i + 1] : nullptr;
        bool userDir = value && !strcmp(row->name, "--user-dir");
        bool named = value && !strcmp(row->name, "--profile");
        // A folder the user chose and that cannot be held is refused, never
        // replaced by the default one.
        if ((userDir || named) && strlen(value) > kPathMax) {
            fprintf(err, "error: %s is longer than %d characters: '%s'\n", row->name, (int)kPathMax, value);
            return 2;
        }
        if (userDir) Directories_SetUserDirOverride(value);
        if (named) {
            profileFrom = "--profile";
            profile = value;
            if (!Directories_IsValidProfileName(value)) break;
        }
        i += 1 + row->valueCount;
    }
    if (!profile) {
        const char* env = getenv("ZARN_PROFILE");
        if (env && *env) profileFrom = "ZARN_PROFILE", profile = env;
    }
    if (!profile) return -1;
    if (!Directories_IsValidProfileName(profile) || strlen(profile) > kPathMax) {
        fprintf(err,
                "error: %s names '%s', which is not a usable profile name\n\n"
                "A profile is a folder inside your saves folder, so the name cannot\n"
                "contain '/' or '\\', cannot step up with '..', and cannot be empty.\n",
                profileFrom, profile);
        return 2;
    }
    Directories_SetProfile(profile);
    return -1;
}

void Startup_ResetTouchInput() {
    Events_Reset();
    TouchInput_SetGameplay(false);
    if (s_supported) LogPrintf("TouchOverlay: initialised for touchscreen (%d buttons)\n", kTouchButtonCount);
}

void Startup_StartLog() {
    char userDir[256], logPath[256];
    GetDefaultUserDir(userDir);
    // The log file lives in the user folder and nowhere else: without one
    // (it could not be made) the run reports on standard error alone and
    // leaves the folder it was started from as it found it.
    if (userDir[0] && ExistsFileOrDir(userDir)) {
        DiscoverEndingAndAppend(logPath, userDir, "brellin.log");
        Log_StartFile(logPath);
    } else {
        LogName[0] = 0;
    }
    Log_Init();
    Log_AttachPlatform();
    Log_SetLevel(Log_RunLevel(s_have_log_level, s_log_level));
    if (LogName[0]) {
        if (LogSink* file = Log_MakeFileSink(LogName)) Log_AddSink(file);
    }
    if (LogSink* term = Log_MakeTerminalSink(stderr)) Log_AddSink(term);
    atexit(Log_Shutdown);
}

int Startup_Run(int argc, char** argv) {
    Input_ConnectConfig();
    if (!g_platform.Init || !g_platform.Init()) {
        LogPrintf("Platform init failed: %s\n", Platform_ErrorText());
        exit(1);
    }
    StartupTick = g_platform.Ticks ? g_platform.Ticks() : 0;

    int status = Startup_UserArgs(argc, argv, stderr);
    if (status >= 0) return status;

    Startup_StartLog();
    Crash_Install(LogName, ZarnVersionText, ZarnCommitText);

    char userDir[256], resDir[256] = "";
    GetDefaultUserDir(userDir);
    find_game_data(&argc, argv, resDir);
    validate_directories(userDir, resDir);

    HQRGetErrorFunc = ErrorHQRGet;
    DiscoverEndingAndAppend(PathConfigFile, directoriesUserDir, "zarn.cfg");

    if (!g_platform.InitWindow || !g_platform.InitWindow("ZARN")) BootFatal("The game window could not be initialized.");

    u32 width = 0, height = 0;
    Res_LoadBootDimensions(&width, &height);
    SetMainBufferScreenRows(width, height);
    InitMainBuffer();

    InitBrellin(argc, argv);
    u64 readyTick = g_platform.Ticks ? g_platform.Ticks() : 0;

    Startup_ResetTouchInput();
    InstallFrameHooks();
    Startup_InstallRebuildHooks();
    atexit(TheEndInfo);
    Startup_RegisterCrashState();
    End_Error = "";
    BoxInit();

    Boot_Run(StartupTick, readyTick);
}
