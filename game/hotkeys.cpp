// The player's hotkeys, offered once per frame between the input poll and the
// simulation steps: the screenshot key, the screens that freeze the game
// (controls, options, save, load, pause, inventory, behaviour menu, holomap),
// the direct behaviour, weapon and object keys, and the camera recentre key.
#include "game/loop.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "data/directories.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "world/scene_palette.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/math3d.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "render/sprite.h"
#include "world/world.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

u8 WaitNoKey32, WaitNoKey33, WaitNoKey34, WaitNoKey35;

namespace {

constexpr u32 kKeyEscape = 41, kKeyF9 = 66, kKeyF10Code = 10;
constexpr u32 kActBehaviourMenu = 0x20, kActInventory = 0x40, kActMenu = 0x400,
              kActHolomap = 0x800, kActPause = 0x1000, kActControls = 0x40000, kActSave = 0x80000,
              kActLoad = 0x100000, kActOptions = 0x200000;
constexpr u32 kFirstFrameScreens = 0x3C1C60;
constexpr int kSampleRefused = 11;

// Bit 0 the direct behaviour keys, bit 1 objects and weapons, bit 5 the holomap.
u32 Abilities() { return (u32)Comportement < (u32)kNbComportements ? kComportementAbilities[Comportement] : 0; }

size_t ScreenBytes() { return (size_t)ModeDesiredX * ModeDesiredY; }

void PlayRefusal() {
    if (!IsSamplePlaying(kSampleRefused)) HQ_MixSample(kSampleRefused, 4096, 0, 1, 64, 127);
}

void SamplesBack() { HQ_ResumeSamples(); }

bool HeroControllable(bool buggyToo) {
    const T_OBJET& hero = ListObjet[0];
    return hero.Obj.Body != -1 && !(hero.WorkFlags & WF_SKATING) && (hero.Move == 1 || (buggyToo && hero.Move == 13));
}

// Back to the first behaviours when a weapon is taken in another one, then
// the hero's body for the weapon.
void BehaviourReset() {
    if (Comportement > 3) SetComportement(0);
    InitBody(1, 0);
}

void ToggleProtopack() {
    const u8 b = TabInv[12].Holding == 1 ? 8 : 4;
    SetComportement(Comportement == b ? 0 : b);
}

void ToggleBehaviour6() { SetComportement(Comportement == 6 ? 0 : 6); }

// The end shared by the save and load screens when they leave the game as it was.
void LeaveSaveScreen(s32 keptNewCube) {
    NbTexEffects = PlasmaMenuIndex;
    RestoreClipWindow();
    RestoreScreen();
    NewCube = keptNewCube;
    GameText_LoadBank(Island + 3);
    SamplesBack();
    SetVideoPaletteSync(PtrPal);
    RestoreTimer();
}

// Keys still held after a screen are waited out, so that nothing below acts on them.
bool WaitReleaseAfterScreen() {
    if (!Input && !MyKey) return false;
    while (Input || MyKey) {
        MyGetInput();
        if (Game_SkipModal()) break;
    }
    return true;
}

void OpenSaveScreenCommon() {
    GameText_LoadBank(0);
    SaveTimer();
    MemoClipWindow();
    UnsetClipWindow();
    StopSpeak();
    BackupScreen();
    HQ_PauseSamples();
    InitPlasmaMenu();
}

// Returns true when the rest of this frame's checks must see no action.
bool SaveKey() {
    const T_OBJET& hero = ListObjet[0];
    if (hero.Life <= 0 || hero.Obj.Body == -1 || (hero.Flags & OBJ_NO_COL) || NumCube == 94 || ListVarGame[157] > 0) {
        PlayRefusal();
        return false;
    }
    const s32 keptNewCube = NewCube;
    OpenSaveScreenCommon();
    if (g_gameMenuHooks.saveList && g_gameMenuHooks.saveList(42, 1)) {
        NumVersion = kSaveVersion | kSavePacked;
        memcpy(Log, Screen, ScreenBytes());   // the thumbnail shows the game, not the screen
        const int ok = SaveGame(1);
        FinishSaveRename(ok);
        SamplesBack();
        if (g_gameMenuHooks.saveConfirmation) g_gameMenuHooks.saveConfirmation(ok ? 13 : 15);
    }
    LeaveSaveScreen(keptNewCube);
    return WaitReleaseAfterScreen();
}

enum LoadResult { LOAD_NONE, LOAD_QUIET, LOAD_RESTART, LOAD_FAILED };

LoadResult LoadKey() {
    const s32 keptNewCube = NewCube;
    // The load screen names the chosen save in these; a refused load gives
    // the player's own back.
    static char keptName[sizeof PlayerName], keptPath[sizeof GamePathname];
    memcpy(keptName, PlayerName, sizeof keptName);
    memcpy(keptPath, GamePathname, sizeof keptPath);
    const u8 keptVersion = NumVersion;
    OpenSaveScreenCommon();
    if (!(g_gameMenuHooks.saveList && g_gameMenuHooks.saveList(41, 0))) {
        LeaveSaveScreen(keptNewCube);
        return WaitReleaseAfterScreen() ? LOAD_QUIET : LOAD_NONE;
    }
    RestoreTimer();
    StopMusic();
    // The save's path stays named for the load; the game kept for a refusal
    // carries the player's own name, path and version.
    char chosen[sizeof GamePathname];
    memcpy(chosen, GamePathname, sizeof chosen);
    memcpy(PlayerName, keptName, sizeof PlayerName);
    NumVersion = keptVersion;
    memcpy(GamePathname, keptPath, sizeof GamePathname);
    const int r = LoadSavedGame(chosen);
    const bool loaded = r > 0;
    if (r == 0) NewCube = keptNewCube;   // the list's thumbnails named the save's scene
    if (r < 0) {
        // Nothing left to go back to but the menu; "current.zrn" still holds
        // the game as it was when it was last left.
        NbTexEffects = PlasmaMenuIndex;
        RestoreClipWindow();
        SamplesBack();
        if (g_gameMenuHooks.saveConfirmation) g_gameMenuHooks.saveConfirmation(39);   // "Load failed", and why
        return LOAD_FAILED;
    }
    memcpy(ScreenAux, Log, ScreenBytes());
    // A load left the clock paused at the saved time: it goes on from there,
    // paused anew over the load's own screens.
    if (loaded) RestoreTimer();
    SaveTimer();
    AffScene(3);
    FixeCinemaMode(0);
    memcpy(Screen, Log, ScreenBytes());
    if (loaded) {
        if (!(g_autosaveRefused && g_autosaveRefused())) CurrentSaveGame();
        BoxReset();
        if (g_gameMenuHooks.zoomSavedGame)
            g_gameMenuHooks.zoomSavedGame((int)ModeDesiredX / 2 - 80,
                                          ModeDesiredY <= 480 ? 10 : (int)ModeDesiredY / 2 - 230);
    } else {
        SetVideoPaletteSync(PtrPal);
        if (g_gameMenuHooks.saveConfirmation) g_gameMenuHooks.saveConfirmation(39);   // "Load failed", and why
        BoxReset();
    }
    FlagFade = 0;
    RestartRainSample = 1;
    SamplesBack();
    NbTexEffects = PlasmaMenuIndex;
    RestoreTimer();
    return LOAD_RESTART;
}

void ControlsScreen() {
    SaveTimer();
    StopSpeak();
    BackupScreen();
    GameText_LoadBank(0);
    HQ_StopSample();
    RestartRainSample = 1;
    InitPlasmaMenu();
    PauseMusic(1);
    if (g_gameMenuHooks.controls) g_gameMenuHooks.controls();
    NbTexEffects = PlasmaMenuIndex;
    GameText_LoadBank(Island + 3);
    SetVideoPalette(PtrPal);
    RestoreScreen();
    ResumeMusic(1);
    RestoreTimer();
}

void OptionsScreen() {
    SaveTimer();
    MemoClipWindow();
    UnsetClipWindow();
    StopSpeak();
    GameText_LoadBank(0);
    InitPlasmaMenu();
    PauseMusic(0);
    if (g_gameMenuHooks.options) g_gameMenuHooks.options();
    GameText_LoadBank(Island + 3);
    NbTexEffects = PlasmaMenuIndex;
    SetVideoPalette(PtrPal);
    ResumeMusic(0);
    RestoreTimer();
}

void PauseScreen() {
    SaveTimer();
    if ((Comportement == 4 || Comportement == 8) && ListObjet[0].GenAnim == 1) TimerProto = TimerRefHR + 500;
    StopSpeak();
    HQ_PauseSamples();
    PauseMusic(0);
    ColMask = 15;
    Font(5, ClipWindowYMax - 33, "Pause");
    BoxMovingAdd(5, ClipWindowYMax - 33, 100, ClipWindowYMax);
    BoxBlit();
    GetInput(0xFFFFFFFF);
    WaitNoKey = 1;
    MyKey = 0;
    MyGetInput();
    FlagAnimWhoSpeak = 1;
    while (!MyKey && !Input && !Game_SkipModal()) {
        ManageTime();
        Timer_FixedDtPump();
        MyGetInput();
    }
    FlagAnimWhoSpeak = 0;
    PersoFlashTimer = 0;
    NoRepeatInput = 0;
    ResumeMusic(0);
    SamplesBack();
    RestoreTimer();
}

// Whether bit (i mod 16) of game variable 235 + i / 16 says the i-th movie was seen.
bool MovieSeen(int i) {
    const int var = 235 + i / 16;
    return var < kNbVarGame && (ListVarGame[var] >> (i % 16) & 1);
}

void InventoryUse(int action) {
    const u32 abilities = Abilities();
    switch (action) {
    case 0:
        if ((abilities & 0x20) && g_gameScreenHooks.holomap) g_gameScreenHooks.holomap();
        break;
    case 1: case 2: case 9: case 11: case 23:
        Weapon = (u8)action;
        BehaviourReset();
        break;
    case 10:
        Weapon = 10;
        BehaviourReset();
        InitAnim(24, 1, 0);
        break;
    case 12: ToggleProtopack(); break;
    case 14: ThrowMecaPingouin(); break;
    case 19:
        BehaviourReset();
        InitAnim(39, 2, 0);
        break;
    case 22: ToggleBehaviour6(); break;
    case 24: PlayAllVmf(); break;
    case 28:
        if (g_gameScreenHooks.slate) g_gameScreenHooks.slate();
        break;
    case 38:
        if (FirstTime != 1) RestoreScreen();
        InitIncrustDisp(261, 38, 0, 0, 0, 0, 3);
        GameText_LoadBank(2);
        NumObjSpeak = 0;
        if (g_gameDialogueHooks.dial) g_gameDialogueHooks.dial(0, 800, 1);
        GameText_LoadBank(Island + 3);
        break;
    case 39: ToggleSortProtection(); break;
    default: break;
    }
}

void InventoryKey() {
    SaveTimer();
    StopSpeak();
    BackupScreen();
    if (g_gameScreenHooks.inventory) g_gameScreenHooks.inventory(0);   // ends the freeze itself
    const int action = InventoryAction;
    InventoryUse(action);
    if (FirstTime != 1 && action != 24) RestoreScreen();   // freezes the clock again for the redraw
    RestoreTimer();
}

// Weapon and object keys 1 to 7 (actions 25 to 31): each acts once per press.
void WeaponKeys() {
    struct Key {
        u32 bit;
        int var;
        int weapon;   // -1: behaviour 6 toggle
    };
    static const Key kKeys[] = {{0x2000000, 1, 1},   {0x4000000, 2, 2},   {0x8000000, 23, 23}, {0x10000000, 22, -1},
                                {0x20000000, 11, 11}, {0x40000000, 9, 9}, {0x80000000, 10, 10}};
    for (const Key& k : kKeys) {
        if (!(Input & k.bit)) continue;
        bool may = ListVarGame[k.var] != 0;
        if (k.weapon == 9) may = may && TabInv[9].Holding == 2;
        if (may) {
            if (k.weapon < 0) {
                ToggleBehaviour6();
            } else {
                const u8 was = Weapon;
                Weapon = (u8)k.weapon;
                BehaviourReset();
                if (k.weapon == 10 && was != 10) InitAnim(24, 1, 0);
            }
        }
        GetInput(k.bit);
    }
}

// Actions 32 to 35 lie beyond Input: each acts on the first check it is held.
void SpellKeys() {
    auto pressed = [](int action, u8& wait) {
        const bool down = SpellKeyDown(action) != 0;
        const bool rise = down && !wait;
        wait = down;
        return rise;
    };
    if (pressed(33, WaitNoKey33) && ListVarGame[12] != 0) ToggleProtopack();
    if (pressed(32, WaitNoKey32) && ListVarGame[14] > 0) {
        SaveTimer();
        InventoryAction = 14;
        ThrowMecaPingouin();
        RestoreTimer();
    }
    if (pressed(34, WaitNoKey34) && ListVarGame[39] > 0 && MagicPoint != 0) {
        SaveTimer();
        InventoryAction = 39;
        ToggleSortProtection();
        RestoreTimer();
    }
    if (pressed(35, WaitNoKey35) && ListVarGame[19] > 0 && MagicPoint >= 20 * MagicLevel) {
        SaveTimer();
        InventoryAction = 19;
        BehaviourReset();
        InitAnim(39, 2, 0);
        RestoreTimer();
    }
}

void DirectBehaviourKeys() {
    int chosen = -1;
    switch (Comportement) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 8:
        if (Input & 0x4000) chosen = 0;
        else if (Input & 0x8000) chosen = 1;
        else if (Input & 0x10000) chosen = 2;
        else if (Input & 0x20000) chosen = 3;
        break;
    case 7: if (Input & 0x8000) chosen = 9; break;
    case 9: if (Input & 0x4000) chosen = 7; break;
    case 10: if (Input & 0x8000) chosen = 11; break;
    case 11: if (Input & 0x4000) chosen = 10; break;
    default: break;
    }
    if (chosen < 0) return;
    SaveTimer();
    SetComportement(chosen);
    if (g_gameDialogueHooks.behaviourName) g_gameDialogueHooks.behaviourName(Comportement);
    RestoreTimer();
}


}  // namespace

int SpellKeyDown(int action) {
    if (action < 0 || action >= kActionCount) return 0;
    const int codes[4] = {DefKeys[action].key1, DefKeys[action].key2, GamepadKeys[action].key1,
                          GamepadKeys[action].key2};
    for (int code : codes) {
        if (code <= 0) continue;
        if (code < 256) {
            if (TabKeys[code] & 0x80) return 1;
        } else {
            const int byte = 0xE0 + code / 8;
            if (byte < kTabKeysSize && (TabKeys[byte] >> (code & 7) & 1)) return 1;
        }
    }
    return 0;
}

static u32 s_shotMessageUntil = 0;   // game time the "Saving Screen" line goes at; 0 when none is shown
static constexpr u32 kShotMessageMs = 2000;

void DoScreenshotKey() {
    if (Key != kKeyF9) {
        // The line was drawn over the scene only: the next frame redraws all of it.
        if (s_shotMessageUntil && TimerRefHR >= s_shotMessageUntil) {
            s_shotMessageUntil = 0;
            FirstTime = 1;
        }
        return;
    }
    SaveTimer();
    MemoClipWindow();
    UnsetClipWindow();
    memcpy(ScreenAux, Screen, ScreenBytes());
    memcpy(Screen, Log, ScreenBytes());
    // With no number left the picture is refused (the log says why): a
    // number capped onto a taken name would replace an earlier picture.
    const bool numbered = GetNumPcxSave();
    char name[32];
    snprintf(name, sizeof name, "ZRN%05d.PCX", NumPcxSave);
    if (numbered) GetScreenshotPath(NamePcxSave, sizeof NamePcxSave, name);
    else NamePcxSave[0] = 0;
    PrintScreenshotMessage(1);
    if (numbered) SavePCX(Screen, ModeDesiredX, ModeDesiredY, PtrPal);
    WaitNoInput();
    memcpy(Screen, ScreenAux, ScreenBytes());
    memcpy(Log, ScreenAux, ScreenBytes());
    RestoreTimer();

    SaveTimer();
    const s32 fade = FlagFade;
    FlagFade = 0;
    RestoreClipWindow();
    BoxReset();
    if (ModeDesiredX > 0 && ModeDesiredY > 0) NewBox(&pBoxStaticList, 0, 0, (int)ModeDesiredX, (int)ModeDesiredY);
    AffScene(2);
    FixeCinemaMode(0);
    FlagFade = fade;
    PrintScreenshotMessage(0);
    BoxBlit();
    RestoreTimer();
    s_shotMessageUntil = std::max(TimerRefHR + kShotMessageMs, 1u);
}

void PlayAllVmf() {
    if (ListVmf && EndListVmf > ListVmf) {
        FadeOutVolumeMusic();
        bool first = true;
        PtrVmf = ListVmf;
        for (int i = 0; PtrVmf < EndListVmf && *PtrVmf != 0x1A; i++) {
            while (PtrVmf < EndListVmf && *PtrVmf != 0x1A && *PtrVmf <= 32) PtrVmf++;
            if (PtrVmf >= EndListVmf || *PtrVmf == 0x1A) break;
            char name[64];
            size_t len = 0;
            while (PtrVmf < EndListVmf && *PtrVmf > 32 && *PtrVmf != 0x1A) {
                if (len + 1 < sizeof name) name[len++] = (char)*PtrVmf;
                PtrVmf++;
            }
            name[len] = 0;
            if (!MovieSeen(i) || !strncasecmp(name, "INTRO", 5)) continue;
            if (!FlagFade) {
                if (first) FadeToBlackAndSamples(PtrPal);
                else FadeToBlack(PtrPal);
                FlagFade = 1;
            }
            first = false;
            if (Game_Verbose()) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", name);
            PlayVmf(name);
        }
        FadeInVolumeMusic();
        FirstTime = 1;
    }
    if (CubeMode == 0 && NumCube >= 0) InitGrille(NumCube);
    // The videos ran outside the game: no flow goes on behind them.
    for (auto& flow : g_saveKept.Flow) memset(flow + 12, 0, 4);
    ChoicePalette();
    FirstTime = 1;
}

int GereHotKeys() {
    if (FirstTime == 1 && ((Input & kFirstFrameScreens) || MyKey == kKeyF10Code || MyKey == kKeyEscape)) {
        AffScene(1);
        if (FlagFade) return STEP_DONE;
    }
    if (Input & kActControls) ControlsScreen();

    if (MyKey == kKeyEscape || (Input & kActMenu)) {
        if (CinemaMode <= 1) return LOOP_TO_MENU;
        // A skippable cutscene jumps to the scene it names instead.
        const s32 target = CinemaMode;
        CinemaMode = 0;
        ListVarGame[249] = 1;
        NewCube = target;
        NumCube = -1;
        if (!FlagFade) FadeToBlackAndSamples(PtrPal);
        FlagFade = 1;
    }

    if (Input & kActOptions) OptionsScreen();
    if ((Input & kActSave) && SaveKey()) return STEP_DONE;
    if (Input & kActLoad) {
        switch (LoadKey()) {
        case LOAD_NONE: break;
        case LOAD_QUIET: return STEP_DONE;
        case LOAD_RESTART: return HOTKEY_RESTART;
        case LOAD_FAILED: return HOTKEY_LOAD_FAILED;
        }
    }
    if (Input & kActPause) PauseScreen();

    const u32 abilities = Abilities();
    if ((Input & kActInventory) && (abilities & 0x2) && HeroControllable(false)) InventoryKey();
    if ((Input & kActBehaviourMenu) && HeroControllable(true) && g_gameScreenHooks.behaviourMenu)
        g_gameScreenHooks.behaviourMenu(0);
    if ((abilities & 0x2) && HeroControllable(false)) {
        WeaponKeys();
        SpellKeys();
    }
    if ((Input & 0x3C000) && (abilities & 0x1) && HeroControllable(false)) DirectBehaviourKeys();
    if ((Input & kActHolomap) && (abilities & 0x22) && ListVarGame[0] == 1 && HeroControllable(true) && CinemaMode == 0) {
        SaveTimer();
        StopSpeak();
        GetInput(0xF80);
        WaitNoKey = 1;
        MyKey = 0;
        if (g_gameScreenHooks.holomap) g_gameScreenHooks.holomap();
        RestoreTimer();
    }
    CameraCentreAction();
    return STEP_DONE;
}
