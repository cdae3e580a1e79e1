// The main menu: how a run opens (a first launch goes straight into a new
// game after the intro movie, a save named on the command line is played,
// otherwise the menu shows),
// the table for the front end or for a game the player left, the six choices,
// and the screen shown each time the game loop returns.
#include <cstdio>
#include <cstring>
#include <vector>
#include "ui/ui.h"
#include "world/world.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "devtools/control_run.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/palette.h"
#include "world/frame.h"
#include "world/scene_palette.h"

u16 GameMainMenu[4 + 2 * 6];
int GameInProgress;
int FlagPlayVmf;

namespace {

constexpr int kTextResume = 70, kTextNewGame = 71, kTextLoad = 72, kTextSave = 73, kTextOptions = 74,
              kTextQuit = 75;
constexpr int kTitleLoad = 41, kTitleSave = 42;
constexpr int kThumbYList = 50, kThumbYResume = 10;

size_t ScreenBytes() { return (size_t)ModeDesiredX * ModeDesiredY; }
void QueueWholeScreen() { BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1); }

// The player name and save path, put back when it goes out of scope.
struct KeptSaveNames {
    char name[sizeof PlayerName], path[sizeof GamePathname];
    KeptSaveNames() {
        memcpy(name, PlayerName, sizeof name);
        memcpy(path, GamePathname, sizeof path);
    }
    ~KeptSaveNames() {
        memcpy(PlayerName, name, sizeof name);
        memcpy(GamePathname, path, sizeof path);
    }
    KeptSaveNames(const KeptSaveNames&) = delete;
    KeptSaveNames& operator=(const KeptSaveNames&) = delete;
};

// The first-launch test lists the saves, which names the newest one: a save
// named on the command line must stay the one loaded.
bool FirstLaunchKeepingNames() {
    const KeptSaveNames kept;
    return IsFirstGameLaunched();
}

bool CurrentSaveExists() {
    char path[256];
    GetSavePath(path, "current.zrn");
    return ExistsFileOrDir(path);
}

// The number of saves the load screen would list (the autosave included).
int SaveCount() {
    constexpr size_t kListed = 2819, kNameBytes = 101;
    static std::vector<char*> names(kListed);
    static std::vector<char> text(kListed * kNameBytes);
    return PlayerGameList(names.data(), text.data(), 0);
}

void MakePlasmaAvailable() { InitPlasmaMenu(); }

void ShowMenuPicture() {
    LoadMenuPicture(Screen);
    memcpy(Log, Screen, ScreenBytes());
}

// The game loop itself; a return to the menu is noted for the automation.
int PlayGameLoop() {
    Console_NoteMainMenuShows(false);
    const int result = MainLoop();
    if (result == LOOP_TO_MENU) Control_NoteLeftForMenu();
    return result;
}

int RunGameLoop() {
    FlagShadeMenu = 1;
    GameInProgress = 0;
    DemoSlide = 0;
    // The menu's plasma stops animating while the game runs; the scene's own
    // texture effects below it stay.
    if (NbTexEffects > PlasmaMenuIndex) NbTexEffects = PlasmaMenuIndex;
    MenuMouseRelease();
    return PlayGameLoop();
}

// Under automation the menu shows after the game loop only when the player
// left the game for it; any other end of the game ends the run, without the
// screens of an interactive run (credits, the menu after a game over). A
// replay of a session the player drove goes on as that session did, into the
// menu after every return of its game. The menu then waits as in an
// interactive run when somebody answers it (a player at the window, the
// replayed keys, a key the script is yet to press; the key that left the
// game, still held, answers nothing); with nobody, the run ends where the
// menu opened, before the game behind it is kept as "current.zrn".
bool AutomatedMenuFollows() {
    if (!s_left_for_menu && !(Record_IsReplaying() && !Record_ReplaySkipsModals())) return false;
    Console_NoteMainMenuShows(true);
    return !Console_NoNewKeyComes();
}

// The main menu of an automated run is no longer up once MainGameMenu returns.
struct MainMenuNoteCleared {
    MainMenuNoteCleared() = default;
    ~MainMenuNoteCleared() { Console_NoteMainMenuShows(false); }
    MainMenuNoteCleared(const MainMenuNoteCleared&) = delete;
    MainMenuNoteCleared& operator=(const MainMenuNoteCleared&) = delete;
};

void FinishSampleFadeIn() {
    ResumeSamples();
    FadeInSamples(0);   // the fade ends at once: every voice at its own volume
}

bool StartNewGame() {
    PlayerName[0] = 0;
    PtrPal = PtrPalNormal;
    StopMusic();
    if (!InitGame(1)) return false;
    if (s_verbose) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", "INTRO");
    if (!videoStream) PlayVmf("INTRO");
    FlagPlayVmf = 0;
    HQ_StopSample();
    FinishSampleFadeIn();
    EscTimer = 0;
    FlagFade = 1;
    return true;
}

void ShowMenuAgain();

// Loads the save at path and gets it ready to play; the loaded scene grows
// out of the save's thumbnail at (W/2 - 80, y in the 480-line space). A
// refused save says why and leaves the game that ran before it as it was.
// The scene its header named (the list's thumbnails read it into NewCube)
// asks for nothing: the main menu's next picture clears NewCube before the
// game can run again.
bool LoadAndPrepare(const char* path, int thumbY) {
    // The save comes from the folder: a recording notes which one it read.
    Record_NoteSaveRead(path);
    DemoSlide = 0;
    StopMusic();
    const int r = LoadSavedGame(path);
    if (r <= 0) {
        // With nothing to give back the world is gone: resuming must reload,
        // and "current.zrn" is left as it was for that.
        if (r < 0) GameInProgress = 1;
        PtrPal = PtrPalNormal;
        SetVideoPalette(PtrPalNormal);
        ShowSaveConfirmation(kLabelLoadFailed);
        ShowMenuAgain();
        return false;
    }
    memcpy(ScreenAux, Log, ScreenBytes());
    RestoreTimer();
    SaveTimer();
    AffScene(3);
    FixeCinemaMode(0);
    memcpy(Screen, Log, ScreenBytes());
    CurrentSaveGame();
    BoxReset();
    const int h = (int)ModeDesiredY;
    ZoomSavedGame((int)ModeDesiredX / 2 - 80, h > 480 ? thumbY + h / 2 - 240 : thumbY);
    FinishSampleFadeIn();
    RestoreTimer();
    EscTimer = 0;
    FlagFade = 0;
    return true;
}

void ShowMenuAgain() { Menu_BackgroundFromScreen(); }

// The save row of a game the player left: the list, the name, the file and the message.
void SaveFromMenu() {
    const s32 keptNewCube = NewCube;
    if (ChoosePlayerName(kTitleSave, 1)) {
        NumVersion = kSaveVersion | kSavePacked;
        memcpy(Log, Screen, ScreenBytes());   // the thumbnail shows the game, not the menu
        const int ok = SaveGame(1);
        FinishSaveRename(ok);
        FinishSampleFadeIn();
        SetClipWindow(0, 0, (int)ModeResX - 1, (int)ModeResY - 1);
        SetClip(0, 0, (int)ModeResX - 1, (int)ModeResY - 1);
        ShowSaveConfirmation(ok ? 13 : 15);
    }
    memcpy(Log, Screen, ScreenBytes());
    ShadeBoxBlk(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, kMenuShadeLevel);
    NewCube = keptNewCube;
    QueueWholeScreen();
    RestoreTimer();
}

// The background of the menu after the game loop returned: the last frame,
// darkened in Log. Screen keeps it as it was, so that every screen that
// restores its background from Screen darkens it once.
void ShowGameBehindMenu() {
    memcpy(Screen, Log, ScreenBytes());
    BoxReset();
    MemoClipWindow();
    SetClipWindow(0, 0, (int)ModeResX - 1, (int)ModeResY - 1);
    SetClip(0, 0, (int)ModeResX - 1, (int)ModeResY - 1);
    ShadeBoxBlk(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, kMenuShadeLevel);
    BoxStaticFullflip();
    if (!FadeMenu) SetVideoPalette(PtrPalNormal);
    HQ_PauseSamples();
    FlagShadeMenu = 1;
    MakePlasmaAvailable();
    MenuMouseTake();
}

// The end of the game: the credits, then the closing movie.
void PlayTheEnd() {
    Credits(1);
    if (s_verbose) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", "BABY");
    if (!videoStream) PlayVmf("BABY");
}

// The state the menu shows in after the game loop returned with result r.
int AfterGame(int r) {
    memcpy(ScreenAux, Screen, ScreenBytes());
    int state = MENU_STATE_IN_GAME;
    if (r == LOOP_GAME_END) {
        PlayTheEnd();
        ShowMenuPicture();
        PtrPal = PtrPalNormal;
        FadeToPal(PtrPalNormal);
        EscTimer = 0;
    } else if (r == LOOP_GAME_OVER) {
        EscTimer = 0;
        state = MENU_STATE_FRONT_END;
    }
    // The game left for the menu is kept as "current.zrn"; a keep that fails
    // says so over the menu's background, as the save key's does, so that a
    // player who quits now knows the game was not kept.
    const bool keepFailed = r != LOOP_GAME_END && r != LOOP_GAME_OVER && SavingEnable && CurrentSaveGame() == 0;
    ShowGameBehindMenu();
    if (keepFailed) {
        ShowSaveConfirmation(kLabelSaveFailed);
        memcpy(Log, Screen, ScreenBytes());
        ShadeBoxBlk(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, kMenuShadeLevel);
        QueueWholeScreen();
    }
    return state;
}

// The screens and menus the running game opens: this menu runs the game, so
// they are in place whenever it can run.
void HolomapOnGlobe() { HoloMode = 0; }
const bool s_gameScreensHooked =
    (g_gameScreenHooks = {MenuInventory, MenuComportement, HoloMap, HolomapOnGlobe, GereArdoise, EffectPcx,
                          FoundObjectScreen, GameOver},
     true);

constexpr int kTextOptionsResume = 15;
// Over a running game the options' back row reads "resume".
void OptionsOverGame() {
    GameOptionMenu[5] = kTextOptionsResume;
    OptionsMenu(0);
    GameOptionMenu[5] = kMenuBackText;
}
void GameLost() { GameInProgress = 1; }
void CheatMessage(const char* text, int sprite) {
    MenuIncrustText = text;
    MenuIncrustSprite = sprite;
    MenuIncrustTimer = TimerRefHR + 2000;
}
const bool s_gameMenusHooked =
    (g_gameMenuHooks = {ChoosePlayerName, ShowSaveConfirmation, ZoomSavedGame, MenuConfig, OptionsOverGame,
                        Res_RunRevertDialogIfPending, GameLost, CheatMessage, LinkBuggyRow},
     true);

}  // namespace

void BuildGameMainMenu(int state) {
    const KeptSaveNames kept;   // listing the saves names the newest one
    // The rows follow from the save folder: a recording notes it.
    Record_NoteSaveFolder(0);
    int n = 0;
    auto add = [&](int text) {
        GameMainMenu[4 + 2 * n] = 0;
        GameMainMenu[5 + 2 * n] = (u16)text;
        n++;
    };
    GameMainMenu[0] = 0;
    GameMainMenu[3] = 0;
    if (CurrentSaveExists()) {
        GameMainMenu[2] = 335;
        add(kTextResume);
    } else {
        GameMainMenu[2] = 275;
    }
    add(kTextNewGame);
    if (SaveCount() != 0) add(kTextLoad);
    if (state == MENU_STATE_IN_GAME && SavingEnable) add(kTextSave);
    add(kTextOptions);
    add(kTextQuit);
    if (state == MENU_STATE_FRONT_END_ESC) GameMainMenu[0] = (u16)(n - 1);
    GameMainMenu[1] = (u16)n;
}

void MainGameMenu(int loadGiven, int automated) {
    int state = MENU_STATE_FRONT_END;
    const MainMenuNoteCleared cleared;
    if (automated) {
        // The automated begin prepared the game (a demo stays one): it runs
        // as it is. When it ends without the player leaving for the menu the
        // run ends, and the driver's end takes its capture of the game as the
        // loop left it, so the end of the game rolls no credits first.
        const int r = PlayGameLoop();
        if (!AutomatedMenuFollows()) {
            MenuMouseRelease();
            return;
        }
        state = AfterGame(r);
    } else {
        HQ_StopSample();
        StopMusic();
        MakePlasmaAvailable();
        FlagShadeMenu = 0;
        bool play = false;
        if (FirstLaunchKeepingNames()) {
            FlagPlayVmf = 1;
            play = StartNewGame();
        } else if (loadGiven) {
            char path[sizeof GamePathname];
            memcpy(path, GamePathname, sizeof path);
            play = LoadAndPrepare(path, kThumbYList);
        }
        if (play) {
            state = AfterGame(RunGameLoop());
        } else {
            ShowMenuPicture();
            BoxStaticFullflip();
            FadeToPal(PtrPalNormal);
            PtrPal = PtrPalNormal;
            memcpy(ScreenAux, Screen, ScreenBytes());
            MenuMouseTake();
        }
    }

    for (;;) {
        BuildGameMainMenu(state);
        InitDial(0);
        PlayMusic(6, 1);
        HQ_StopSample();
        int r = DoGameMenu(GameMainMenu);
        // A headless scripted run has no one to answer the menu (nor has one
        // whose replay ended in it): the run ends where the menu opened.
        if (automated && Console_SkipModals()) {
            MenuMouseRelease();
            return;
        }
        if (r == kMenuCancel) {
            if (state == MENU_STATE_IN_GAME) r = kTextResume;
            else {
                state = MENU_STATE_FRONT_END_ESC;
                continue;
            }
        }
        bool play = false;
        switch (r) {
        case kTextResume:
            if (state == MENU_STATE_IN_GAME && !GameInProgress && !DemoSlide) {
                ChoicePalette();
                FlagPal = 1;
                InitDial(Island + 3);
                FinishSampleFadeIn();
                StopMusic();
                RestoreClipWindow();
                FlagFade = 0;
                RestoreTimer();
                play = true;
            } else if (CurrentSaveExists()) {
                const KeptSaveNames kept;
                char path[256];
                GetSavePath(path, "current.zrn");
                play = LoadAndPrepare(path, kThumbYResume);
                RestartRainSample = 1;
                EscTimer = 0;
            }
            break;
        case kTextNewGame: play = StartNewGame(); break;
        case kTextLoad: {
            // The list names the chosen save in these; a refused load keeps
            // the player's own.
            char name[sizeof PlayerName], path[sizeof GamePathname], chosen[sizeof GamePathname];
            const u8 version = NumVersion;
            memcpy(name, PlayerName, sizeof name);
            memcpy(path, GamePathname, sizeof path);
            if (ChoosePlayerName(kTitleLoad, 0)) {
                memcpy(chosen, GamePathname, sizeof chosen);
                memcpy(PlayerName, name, sizeof PlayerName);
                memcpy(GamePathname, path, sizeof GamePathname);
                NumVersion = version;
                play = LoadAndPrepare(chosen, kThumbYList);
            } else {
                ShowMenuAgain();
            }
            break;
        }
        case kTextSave:
            if (state != MENU_STATE_IN_GAME) break;
            SaveFromMenu();
            state = MENU_STATE_IN_GAME;
            break;
        case kTextOptions:
            memcpy(Log, Screen, ScreenBytes());
            QueueWholeScreen();
            OptionsMenu(1);
            break;
        case kTextQuit:
            FadeToBlack(PtrPalNormal);
            BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
            BoxUpdate();
            MenuMouseRelease();
            // A replay that came into the menu quits where its session did:
            // it ends there with its verdict.
            if (automated) Record_GameQuitDuringReplay();
            return;
        default: break;
        }
        if (!play) continue;
        const int result = RunGameLoop();
        if (automated && !AutomatedMenuFollows()) {
            MenuMouseRelease();
            return;
        }
        state = AfterGame(result);
    }
}

void Menu_MainCapture(const char* path) {
    HQ_StopSample();
    StopMusic();
    MakePlasmaAvailable();
    FlagShadeMenu = 0;
    ShowMenuPicture();
    BoxStaticFullflip();
    PtrPal = PtrPalNormal;
    SetVideoPalette(PtrPalNormal);
    BuildGameMainMenu(MENU_STATE_FRONT_END);
    InitDial(0);
    if (!path || !path[0]) {
        s_menu_capture_path[0] = 0;
        s_menu_capture_countdown = 0;
    } else {
        snprintf(s_menu_capture_path, sizeof s_menu_capture_path, "%.255s", path);
        s_menu_capture_countdown = 60;
        s_menu_capture_matches_presented = 0;
    }
    DoGameMenu(GameMainMenu);
    s_menu_capture_path[0] = 0;
    s_menu_capture_countdown = 0;
}
