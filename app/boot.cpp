// Boot resources and the run: what happens between an initialised engine and
// the first frame of the menu or of an automated game.
#include "app/boot.h"
#include "ui/ui.h"
#include "data/atomicfile.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "app/engine_init.h"
#include "platform/flags.h"
#include "platform/input.h"
#include "platform/log.h"
#include "media/media.h"
#include "data/assets.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/settings_vars.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "game/savefile.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "world/scene_palette.h"
#include "platform/platform.h"
#include "app/resolution.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "app/zarnmain.h"
#include "game/game.h"
#include "game/savefile.h"
#include <dirent.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Takes a block that the boot code never frees. A failed allocation ends the run with the buffer's
// name as the message, so callers use the pointer without a null check.
u8* long_lived(u64 size, const char* name) {
    u8* p = (u8*)NormMalloc(size);
    if (!p) TheEnd(END_NO_MEMORY, name);
    return p;
}

void allocate_buffers() {
    SkySeaTexture = long_lived(66048, "SkySeaTexture");
    ObjTexture = long_lived(66048, "ObjTexture");
    GroundTexture = long_lived(66048, "GroundTexture");
    PtrScene = long_lived(PtrSceneMem, "PtrScene");
    TabPartFlow = long_lived(TabPartFlowMem, "TabPartFlow");
    BufferPof = long_lived(BufferPofMem, "BufferPof");
    BufferImpact = long_lived(BufferImpactMem, "BufferImpact");
    BufferFile3D = long_lived(BufferFile3DMem, "BufferFile3D");
    BufferValidePos = long_lived(50000, "BufferValidePos");
    IsleMapIndex = long_lived(256, "IsleMapIndex");
    AdjustHQRMem();
}

// The size is worked out again from the command line, the configuration or a recording, not read
// from the open screen. Res_LoadBootDimensions also sets g_bootDimSource, so the label belongs to
// the size printed beside it. Unless the size came from the command line, the call also sets the
// saved size and g_resShouldPersist afresh.
void log_display() {
    u32 w = 0, h = 0;
    Res_LoadBootDimensions(&w, &h);
    const char* mode = s_headless ? "headless (no window)"
                       : (g_platform.IsFullscreen && g_platform.IsFullscreen()) ? "fullscreen"
                                                                                 : "windowed";
    Log_Info("Display    %ux%u (%s) %s", w, h, g_bootDimSource, mode);
}

void create_user_folders() {
    Directories_SeedSavesFromGameData(kSaveMaxFile);
    // The voice folder lies in the game data, which start-up never writes to.
    char folders[4][256];
    GetSavePath(folders[0], nullptr);
    GetShootPath(folders[1], sizeof folders[1], nullptr);
    GetRecordingsPath(folders[2], nullptr);
    snprintf(folders[3], sizeof folders[3], "%s", directoriesUserDir);
    for (const char* f : folders) {
        // An empty path means there is no such folder to make. It is skipped without a warning.
        if (!f[0]) continue;
        // The old error text is cleared first, so that a message found after a failure belongs to
        // this folder. An empty message then leads to the "name is taken" wording.
        if (g_platform.ClearError) g_platform.ClearError();
        if (AddDirIfNot(f)) continue;
        const char* why = g_platform.GetError ? g_platform.GetError() : "";
        Log_Warn("Folders    could not create %s: %s", f,
                 why && *why ? why : "the name is taken by something that is not a folder");
    }
    // Temporary files of writes that were cut short (a killed save) go.
    char bugs[256];
    // The "bugs" folder is swept but not created here. The sweep also leaves out folders[1], the
    // shoot path.
    GetSavePath(bugs, "bugs");
    int removed = 0;
    for (const char* f : {(const char*)folders[0], (const char*)folders[2], (const char*)folders[3], (const char*)bugs})
        removed += RemoveStaleAtomicTemps(f);
    if (removed) Log_Info("Folders    removed %d unfinished temporary file%s", removed, removed == 1 ? "" : "s");
}

// Must run before choose_languages, which turns speech off while SamplesEnable is 0. With the
// driver disabled a missing samples.hqr goes unnoticed; with it enabled the run ends there.
void open_samples() {
    if (!Sample_Driver_Enabled) return;
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "samples.hqr");
    HQR_Samples = HQR_Init_Ressource(path, SampleMem, SampleMem / 5000);
    if (!HQR_Samples) TheEndCheckFile(path);
    SamplesEnable = 1;
}

// The configured name of a language key; def when the key is absent.
const char* configured(const char* key, const char* def) {
    // The text handed back is the reader's own DefString, not a copy. A caller should be done with
    // one value before it looks up the next key, as choose_languages is.
    return ReadBufferString(key) ? DefString : def;
}

void choose_languages() {
    const char* value = configured("Language", "English");
    Language = Boot_LanguageIndex(value);
    // Slot 0 belongs to Language and slot 1 to LanguageCD. Both are reset first, and a slot
    // receives the configured text again only when that text matched no known name.
    Config_KeepUnrecognisedLanguage(0, nullptr, 0);
    Config_KeepUnrecognisedLanguage(1, nullptr, 0);
    // An unknown name falls back to index 0 and is kept in slot 0 together with that index. An
    // empty value takes the same path but gives no warning.
    if (Language < 0) {
        if (*value) Log_Warn("Language   '%s' not recognised, using %s", value, "English");
        Language = 0;
        Config_KeepUnrecognisedLanguage(0, value, Language);
    }

    value = configured("LanguageCD", "English");
    int cd = Boot_LanguageIndex(value);
    // Unlike the text language, an unknown speech language has no fallback: speech goes off and
    // LanguageCD keeps the value it had.
    FlagSpeak = cd >= 0;
    if (cd >= 0) LanguageCD = cd;
    else {
        if (*value) Log_Warn("LanguageCD '%s' not recognised, no speech", value);
        Config_KeepUnrecognisedLanguage(1, value, LanguageCD);
    }
    if (!SamplesEnable) FlagSpeak = 0;

    // A missing key counts as ON. Any value other than "ON" in some mix of case, "1" included,
    // switches the flag off.
    FlagKeepVoice = !strcasecmp(configured("FlagKeepVoice", "ON"), "ON");
    // Without speech the text is forced on, or dialogue would reach the player in neither form.
    // The test has to follow the SamplesEnable check above, which can still clear FlagSpeak.
    if (!FlagSpeak) FlagDisplayText = 1;

    // StoredLanguage takes the configured choice before --language replaces Language, so an
    // override for this run does not reach it.
    StoredLanguage = Language;
    if (s_have_language) {
        Language = s_language;
        if (s_verbose) fprintf(stderr, "[control] --language: %s (index %d)\n", LanguageName(Language), Language);
    }
    Log_Info("Language   %s", LanguageName(Language));
}

// Loads three palettes from entries 0, 10 and 9 of ress.hqr. A missing one ends the run, so
// ChoicePalette and SetBlackPal run with all three pointers set.
void load_palettes(const char* ress) {
    PtrPalNormal = (u8*)LoadMalloc_HQR(ress, 0);
    if (!PtrPalNormal) TheEndCheckFile(ress);
    PtrPalEclair = (u8*)LoadMalloc_HQR(ress, 10);
    if (!PtrPalEclair) TheEndCheckFile(ress);
    PtrPalBlack = (u8*)LoadMalloc_HQR(ress, 9);
    if (!PtrPalBlack) TheEndCheckFile(ress);
    ChoicePalette();
    SetBlackPal();
}

// The bank is checked against LoadMallocFileSize, which describes the latest load, so no other
// load may come between the two. PtrFont is set last and therefore never points at a refused bank.
void load_font(const char* ress) {
    ZrnFont = (u8*)LoadMalloc_HQR(ress, 1);
    if (!ZrnFont) TheEndCheckFile(ress);
    // Every text on screen is drawn with this bank: a damaged one is refused
    // here rather than read past its end later.
    if (!Mask_BankValid(ZrnFont, LoadMallocFileSize)) {
        Log_Error("damaged required asset: %s (entry 1, the game font)", shippedName("ress.hqr"));
        NormFree(ZrnFont);
        ZrnFont = nullptr;
        TheEndDamagedFile(ress);
    }
    InterLeave = 2;
    InterSpace = 8;
    ColMask = 14;
    PtrFont = ZrnFont;
}

// Only the presence of the movie archive is tested here; PathVmf keeps its path. The movie list is
// a separate entry of ress.hqr, and EndListVmf points one past its last byte, so it must be
// computed before another load changes LoadMallocFileSize.
void open_movie_bank(const char* ress) {
    DiscoverEndingAndAppend(PathVmf, directoriesResDir, "video/video.hqr");
    if (!ExistsFileOrDir(PathVmf)) TheEndCheckFile(PathVmf);
    ListVmf = (u8*)LoadMalloc_HQR(ress, 48);
    if (!ListVmf) TheEndCheckFile(ress);
    EndListVmf = ListVmf + LoadMallocFileSize;
}

// The save a plain argument names, tried as given, in the save folder, then
// with the save extension; true when one exists (GamePathname holds it).
bool find_named_save() {
    const char* arg = Boot_SaveArgument(ArgC, ArgV);
    if (!arg) return false;
    LogPrintf("\nTry to load %s\n", arg);
    // A size of 0 counts as no save, so an empty file is passed over like a missing one. For "foo"
    // the order is foo, then foo in the save folder, then foo.zrn there.
    if (FileSize(arg) != 0) {
        snprintf(GamePathname, sizeof GamePathname, "%s", arg);
    } else {
        GetSavePath(arg);
        if (FileSize(GamePathname) == 0) {
            char name[300];
            snprintf(name, sizeof name, "%s.zrn", arg);
            GetSavePath(name);
        }
    }
    // One last check covers all the ways to this point. On failure GamePathname is emptied, so no
    // path of a missing save stays behind.
    if (!GamePathname[0] || FileSize(GamePathname) == 0) {
        GamePathname[0] = 0;
        return false;
    }
    if (PtrPal) SetVideoPalette(PtrPal);
    return true;
}

void say(const char* fmt, const char* path) {
    LogPrintf(fmt, path);
}

// Progress goes to standard output and is flushed after each stage, so a load that dies midway
// still shows the last stage it reached. The path replaces whatever find_named_save left in
// GamePathname.
void run_save_load_test() {
    if (!SaveLoadTestPath[0] || FileSize(SaveLoadTestPath) == 0) {
        say("SAVE_LOAD_TEST: stage=open path=%s status=missing\n", SaveLoadTestPath);
        printf("SAVE_LOAD_TEST: stage=open path=%s status=missing\n", SaveLoadTestPath);
        fflush(stdout);
        return;
    }
    snprintf(GamePathname, sizeof GamePathname, "%s", SaveLoadTestPath);
    g_saveLoadTestReport = 1;
    printf("SAVE_LOAD_TEST: stage=start path=%s\n", GamePathname);
    fflush(stdout);
    InitGame(-1);
    printf("SAVE_LOAD_TEST: stage=after_initgame newcube=%d\n", NewCube);
    fflush(stdout);
    ChangeCube();
    TakeLoadPause();
    RestoreTimer();
    printf("SAVE_LOAD_TEST: stage=done numcube=%d nb_objets=%d nb_patches=%d\n", NumCube, NbObjets, NbPatches);
    fflush(stdout);
}

void run_automated() {
    if (!Control_Begin()) TheEnd(END_CONTROL_FAILURE, "control: setup failed");
    MainGameMenu(0, 1);
    // A game that left for the menu after the recording's last tick has
    // replayed all of it: the replay ends there with its verdict.
    if (s_replaying && !s_replay_stream_done && s_left_for_menu) Record_ReplayEndsIfNoTickLeft();
    Control_End();
    // The stream is still not done after the check above, so ticks of the recording were left when
    // the game went to the menu. That counts as a failed run.
    if (s_replaying && !s_replay_stream_done && s_left_for_menu) {
        Record_ReplayEndsAtMenu();
        TheEnd(END_CONTROL_FAILURE, "control: the replay did not reach the end of its recording");
    }
    Control_EndOnRunFailures();
}

}  // namespace

const char* Boot_SaveArgument(int argc, char* const* argv) {
    // The step over a flag includes its values: one with a valueCount of 1 moves i by 2. An
    // unknown flag moves it by 1, so a value written after it is taken for the save name.
    for (int i = 1; i < argc && argv[i];) {
        const char* a = argv[i];
        if (a[0] != '-') return a;
        const T_CLI_FLAG* row = FindFlag(a);
        i += 1 + (row ? row->valueCount : 0);
    }
    return nullptr;
}

int Boot_LanguageIndex(const char* name) {
    for (int i = 0; i < 6; i++)
        if (EqualsIgnoringCaseAndEncoding(name, TabLanguage[i])) return i;
    return -1;
}

void Boot_ReleaseLine(char* out, size_t size, int detected, int declared, int version) {
    const char* dataName = detected == 1   ? "ZARN"
                           : detected == 2 ? "Kestrava"
                           : detected == 3 ? "the demo"
                                           : "unrecognised";
    const char* name = Distrib_Name(version);
    bool known = detected >= 1 && detected <= 3;
    if (declared) {
        // Data 1 goes with versions 0 and 3, data 2 with the others. Declared version 3 over data
        // 1 prints "data agrees", over data 2 "data is Kestrava". The demo, data 3, agrees with no
        // version.
        bool agrees = (detected == 1 && (version == 0 || version == 3)) ||
                      (detected == 2 && version != 0 && version != 3);
        if (detected == 0) snprintf(out, size, "Release    %s (%d) from the config", name, version);
        else if (agrees) snprintf(out, size, "Release    %s (%d) from the config, data agrees", name, version);
        else snprintf(out, size, "Release    %s (%d) from the config, data is %s", name, version, dataName);
        return;
    }
    // Nothing was declared, so a version other than 0 is reported as coming from the data, and 0
    // as the default.
    if (version != 0) snprintf(out, size, "Release    %s (%d) from the data", name, version);
    else if (detected == 0) snprintf(out, size, "Release    default (%d)", 0);
    else snprintf(out, size, "Release    default (%d), data is %s", 0, known ? dataName : "unrecognised");
}

// The order matters: the configuration is read before the languages are chosen, and the samples
// are opened before that choice. The baseline is taken once the languages are settled.
void Boot_Run(u64 startTick, u64 readyTick) {
    InitVoiceFile();
    ReadConfigFile();
    allocate_buffers();
    log_display();
    if (AssetPreflight() != 0) TheEnd(END_FILE_NOT_FOUND, "required game data is missing (see the log)");
    create_user_folders();
    Control_TakeReplayStart();
    open_samples();
    choose_languages();
    g_ownedConfigRead = true;
    Config_TakeBaseline();

    char line[256];
    Boot_ReleaseLine(line, sizeof line, distribMaster, distribDeclared, DistribVersion);
    Log_Info("%s", line);
    Log_Raw("%s", "");
    // The ticks are milliseconds: a difference of 2350 prints as 2.35s. Both were taken by the
    // caller, so the work done in this function is not counted.
    Log_Banner("======== Ready in %.2fs ========", (u32)(readyTick - startTick) / 1000.0);

    // Automated runs and the save-and-load test are quiet. The flag goes to the splash and the
    // logos, and it also skips the early input poll.
    const bool quiet = s_active || SaveLoadTestMode;
    char ress[256];
    DiscoverEndingAndAppend(ress, directoriesResDir, "ress.hqr");

    BufText = long_lived(40512, "BufText");
    BufOrder = long_lived(1536, "BufOrder");
    Boot_LoadTexts();
    load_palettes(ress);
    // A session armed on the command line begins at the first input poll. In
    // a run that goes through the front end that poll comes here, before the
    // splash and the logos read the clock: their waits then run on the clock
    // the recording carries, and a replay sees each of them end after the
    // same polls as when it was recorded.
    if (!quiet && Record_Busy()) MyGetInput();
    Boot_ShowSplash(quiet);
    BufMemoSeek = long_lived(2048, "BufMemoSeek");
    BufferAnim = long_lived(5000, "Buffer Anim");
    load_font(ress);
    open_movie_bank(ress);
    Boot_ShowLogos(quiet);
    Boot_LoadEngineData();
    PtrPolySea = NormMalloc(100000);
    // This buffer is optional. Without it the limit drops to 0 and the run goes on, where the
    // long_lived buffers would end it.
    if (!PtrPolySea) MaxPolySea = 0;
    FadeToBlack();

    // The search runs in all three modes, but only the menu uses its result. The self-test is
    // chosen before an automated run when both are set.
    bool load = find_named_save();
    if (SaveLoadTestMode) run_save_load_test();
    else if (s_active) run_automated();
    else {
        MainGameMenu(load ? 1 : 0, 0);
        Record_GameQuitDuringReplay();
    }
    TheEnd(END_NORMAL, "");
}
