// The options screen and its sub-menus (volumes, languages, advanced options
// with the camera sub-menu, controls, display with the resolution list), the
// static menu tables they run, the text-language cycler and the renderer rows
// of the display menu.
#include <cstring>
#include "ui/ui.h"
#include "world/world.h"
#include "data/config_io.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/palette.h"
#include "world/scene_palette.h"

// {selection, rows, centre y, 0, then per row {type, text id}}
u16 GameOptionMenu[] = {0, 6, 260, 0, 0, 26, 0, 2114, 0, 2100, 0, 2101, 0, 2102, 0, 2112};
// The row count in element 1 has to match the pairs that follow: 4 here, 5 in the voice table,
// which adds the pair {3, 20}.
u16 VolumeMenuNoVoice[] = {0, 4, 240, 0, 0, 26, 2, 19, 4, 21, 6, 2110};
u16 VolumeMenuVoice[] = {0, 5, 240, 0, 0, 26, 2, 19, 3, 20, 4, 21, 6, 2110};
u16 AdvancedOptionMenu[] = {0, 8, 260, 0, 0, 26, 0, 2105, 7, 45, 0, 2106, 0, 2118, 0, 2107, 0, 2109, 0, 2117};
u16 CameraMenu[] = {0, 3, 260, 0, 0, 26, 0, 2111, 0, 2119};
u16 ControllerMenu[] = {0, 3, 260, 0, 0, 26, 0, 14, 0, 2113};
u16 LanguageMenu[] = {0, 3, 260, 0, 0, 26, 8, 2103, 9, 2104};
// The full-screen row 2108 has to stay last: DisplaySubMenu hides it by lowering the row count
// from 7 to 6.
u16 DisplayMenu[] = {0, 7, 260, 0, 0, 26, 0, 2115, 0, 2116, 0, 2120, 0, 2121, 0, 2122, 0, 2108};
u16 SavedConfirmMenu[] = {0, 2, 350, 0, 0, 24, 0, 48};
// Four header words and room for 14 rows. GameAskChoice rewrites the header and the rows for each
// question, so kMaxChoices must not exceed 14.
u16 GameChoiceMenu[4 + 2 * 14] = {0, 7, 0, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
u16* VolumeMenu = VolumeMenuNoVoice;

namespace {

// Settings behind the text ids 2120 to 2122, in that order; an entry is null when the
// configuration knows no such name.
const T_SETTING* s_renderRows[3];
// Set after the first lookup even if a name was not found, so each warning is logged once.
bool s_renderRowsResolved;

void QueueWholeScreen() { BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1); }

// The background before a sub-menu: Screen into Log, darkened over a game.
void RestoreBackground() { Menu_BackgroundFromScreen(); }

// Back in the parent menu, whose rows go over the same darkened background.
void AfterSubMenu() {
    Menu_BackgroundFromScreen();
    WaitNoInput();
}

// Looks the settings up on first use, then maps the id to its index: 2121 gives entry 1,
// "DitherShading". Other ids give null, so callers must test the result.
const T_SETTING* RenderRow(int rowId) {
    if (!s_renderRowsResolved) {
        static const char* const keys[3] = {"TextureFilter", "DitherShading", "PresentFilter"};
        for (int i = 0; i < 3; i++) {
            s_renderRows[i] = ConfigFile_Setting(keys[i]);
            if (!s_renderRows[i]) Log_Warn("Display menu: no setting named %s", keys[i]);
        }
        s_renderRowsResolved = true;
    }
    return rowId >= 2120 && rowId <= 2122 ? s_renderRows[rowId - 2120] : nullptr;
}

// Brings v into what the setting's kind allows. With a range of 0 to 2 and a default of 1, a 7
// becomes 1 for SETTING_DEFAULT_IF_OUT but 2 for the clamping kinds.
int NormalizeRow(const T_SETTING* row, int v) {
    switch (row->kind) {
    case SETTING_BOOL: return v != 0;
    case SETTING_DEFAULT_IF_OUT:
        if (v < row->minValue || v > row->maxValue) {
            v = row->defaultValue;
            // The default itself may lie outside the range, so it is clamped too.
            v = v < row->minValue ? row->minValue : v > row->maxValue ? row->maxValue : v;
        }
        return v;
    case SETTING_RAW: return v;
    default: return v < row->minValue ? row->minValue : v > row->maxValue ? row->maxValue : v;
    }
}

// Next value of a renderer row from `from`, normalised, stored and applied.
void AdvanceRenderRow(const T_SETTING* row, int from) {
    if (!row || !row->value || row->minValue > row->maxValue) return;
    // At or past the maximum the value wraps to the minimum: with a range of 0 to 2, 1 gives 2 and
    // 2 gives 0.
    int v = from >= row->maxValue ? row->minValue : from + 1;
    v = NormalizeRow(row, v);
    *row->value = v;
    if (row->source) *row->source = SETTING_SRC_CONSOLE;
    // The callback runs after the value and its source are stored, so it finds both up to date.
    if (row->apply) row->apply(v);
}

void VolumeSubMenu(int pausedCount) {
    // Paused samples run while the volumes are being set, and are paused again on leaving so that
    // the game behind the menu stays silent.
    if (pausedCount > 0) ResumeSamples();
    PlayMusic(6, 1);
    // Chosen on each entry, because the voice row is offered only while FlagSpeak is set.
    VolumeMenu = FlagSpeak ? VolumeMenuVoice : VolumeMenuNoVoice;
    for (;;) {
        int r = DoGameMenu(VolumeMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
    }
    // Scales the jingle volume by the master volume: at a master of 127 it passes unchanged, at 64
    // about half of it is left.
    ChangeVolumeStream(MasterVolume * JingleVolume / 127);
    if (pausedCount > 0) PauseSamples();
}

void LanguageSubMenu() {
    if (LanguageCD > 2) LanguageCD = 0;
    for (;;) {
        int r = DoGameMenu(LanguageMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
        if (r == 2103) {
            CycleTextLanguage(1);
        } else if (r == 2104) {
            CycleVoiceLanguage(1);
        }
    }
}

void CameraSubMenu() {
    for (;;) {
        int r = DoGameMenu(CameraMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
        if (r == 2111) FollowCamera = !FollowCamera;
        if (r == 2119) FollowCamInterior = !FollowCamInterior;
    }
    // AdvancedSubMenu does not renew the background after this call, so it is done here; the other
    // sub-menus leave that to OptionsMenu.
    AfterSubMenu();
}

void AdvancedSubMenu() {
    for (;;) {
        int r = DoGameMenu(AdvancedOptionMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
        switch (r) {
        case 2105:
            ReverseStereo = !ReverseStereo;
            inverseStereo = ReverseStereo != 0;
            break;
        case 2106: AllCameras = !AllCameras; break;
        case 2107: VideoFullScreen = !VideoFullScreen; break;
        // Without voices the text is forced on, so dialogue is not left with neither.
        case 2109: FlagDisplayText = FlagSpeak ? !FlagDisplayText : 1; break;
        case 2117:
            // From 0 the next value is 1 if both RetailFixOn entries are 1, giving the cycle 0, 1,
            // 0; otherwise it is 2, giving 0, 2, 1, 0.
            RetailFixes = RetailFixes == 0 ? ((RetailFixOn[0] == 1 && RetailFixOn[1] == 1) ? 1 : 2)
                        : RetailFixes == 2 ? 1 : 0;
            break;
        case 2118:
            RestoreBackground();
            CameraSubMenu();
            break;
        default: break;
        }
    }
}

void ControlsSubMenu() {
    for (;;) {
        int r = DoGameMenu(ControllerMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
        if (r == 14) MenuConfig();
        if (r == 2113) MenuGamepadConfig();
        if (r == 14 || r == 2113) RestoreBackground();
    }
}

void DisplaySubMenu() {
    DisplayMenu[1] = (u16)(6 + (g_platform.supportsWindowed ? 1 : 0));
    // The table keeps its selection between visits; a selection of 6 would point past the end once
    // only 6 rows are shown.
    if (DisplayMenu[0] >= DisplayMenu[1]) DisplayMenu[0] = 0;
    for (;;) {
        int r = DoGameMenu(DisplayMenu);
        if (r == kMenuBackText || r == kMenuCancel) break;
        switch (r) {
        case 2115:
            ResolutionMenuRun();
            break;
        case 2116:
            SourceVSync = SETTING_SRC_CONSOLE;
            DisplayVSync = !DisplayVSync;
            // The platform hook is optional: without it the setting still changes, but nothing is
            // switched here.
            if (g_platform.SetVSync) g_platform.SetVSync(DisplayVSync != 0);
            break;
        case 2108:
            DisplayFullScreen = !DisplayFullScreen;
            if (g_platform.SetFullscreen) g_platform.SetFullscreen(DisplayFullScreen != 0);
            break;
        case 2120:
        case 2121: {
            const T_SETTING* row = RenderRow(r);
            if (row && row->value) AdvanceRenderRow(row, *row->value);
            break;
        }
        case 2122: {
            const T_SETTING* row = RenderRow(r);
            if (!row || !row->value || row->minValue > row->maxValue) break;
            // Filters the platform refuses are skipped.
            int from = PresentFilterInUse;
            // Starts from the filter in use, not the stored one, and steps until the stored value
            // is the one really in use. The bound allows one full turn: with a range of 0 to 2 and
            // filter 0 in use, it tries 1, 2 and then 0.
            for (int i = 0; i <= row->maxValue - row->minValue; i++) {
                AdvanceRenderRow(row, from);
                if (ConfigFile_PresentFilterInUse() == *row->value) break;
                from = *row->value;
            }
            break;
        }
        default: break;
        }
    }
}

}  // namespace

// The value to show for a renderer row, 0 if the setting is not there. The present filter row
// reports the filter in use, which differs from the stored value when the platform refused it.
int RenderRowValue(int rowId) {
    const T_SETTING* row = RenderRow(rowId);
    if (!row || !row->value) return 0;
    if (rowId == 2122) return PresentFilterInUse;
    return *row->value;
}

// Steps through languages 0 to 5 and wraps at both ends: 5 plus 1 gives 0, 0 minus 1 gives 5. A
// larger step past an end also lands on the opposite end, not further in.
void CycleTextLanguage(int step) {
    Language += step;
    if (Language < 0) Language = 5;
    if (Language > 5) Language = 0;
    // The player's pick is a language of the list: a text kept from the file
    // because it named none is not written over it.
    Config_KeepUnrecognisedLanguage(0, nullptr, 0);
    ReloadTextLanguage(0);
}

// The records of what is loaded are reset before any text is fetched, so that nothing of the old
// language is reused. InitDial comes last, leaving the caller's bank selected.
void ReloadTextLanguage(int bank) {
    BufferMultiText[0] = 0;
    NumMultiText = FileMultiText = -1;
    NormalWinDial();
    LastFileInit = -1;
    // The texts fetched once at start-up are the new language's too.
    Boot_LoadTexts();
    InitDial(bank);
}

// Runs the options until the player goes back. A nonzero fromMenu means the main menu is the
// caller; with zero the game screen and its clip window are restored at the end.
void OptionsMenu(int fromMenu) {
    if (s_menu_capture_path[0] && !fromMenu) {
        StopSpeak();
        InitDial(0);
        InitPlasmaMenu();
        if (s_capture_black_bg) {
            memset(Log, 0, (size_t)ModeDesiredX * ModeDesiredY);
            memset(Screen, 0, (size_t)ModeDesiredX * ModeDesiredY);
        } else {
            AffScene(3);
        }
    }
    // Screen has to be saved in ScreenAux before Log is copied over it. The shading comes after
    // both copies, so Screen keeps an undarkened picture for rebuilding the background.
    memcpy(ScreenAux, Screen, (size_t)ModeDesiredX * ModeDesiredY);
    memcpy(Screen, Log, (size_t)ModeDesiredX * ModeDesiredY);
    BoxReset();
    if (FlagShadeMenu) {
        ShadeBoxBlk(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, kMenuShadeLevel);
        SetVideoPalette(PtrPalNormal);
    }
    QueueWholeScreen();
    HQ_StopSample();
    RestartRainSample = 1;
    PlayMusic(6, 1);
    GameOptionMenu[1] = 6;
    // Paired with MenuMouseRelease at the end; the loop must be left by break, not by return, to
    // keep the pair.
    MenuMouseTake();

    for (;;) {
        int r = DoGameMenu(GameOptionMenu);
        // Read after the menu returns and handed to VolumeSubMenu, which uses it to decide whether
        // to resume samples.
        int paused = GetSamplesPausedCount();
        if (r == kMenuBackText || r == kMenuCancel || r == 15) break;
        // Ids outside the sub-menu range go straight back to the menu without touching the
        // background.
        if (r < 2100 || r > 2114) continue;
        RestoreBackground();
        switch (r) {
        case 2100: VolumeSubMenu(paused); break;
        case 2101: LanguageSubMenu(); break;
        case 2102: AdvancedSubMenu(); break;
        case 2112: ControlsSubMenu(); break;
        case 2114: DisplaySubMenu(); break;
        default: break;
        }
        AfterSubMenu();
    }

    HQ_StopSample();
    SetDetailLevel();
    if (!fromMenu) {
        RestoreClipWindow();
        RestoreScreen();
    } else {
        Menu_BackgroundFromScreen();   // the main menu goes on over the same background
    }
    WaitNoInput();
    MenuMouseRelease();
}
