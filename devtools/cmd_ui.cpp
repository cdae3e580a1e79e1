// The "ui" verb: opens one of the game's screens with a capture request armed,
// so that the screen photographs itself after a set number of its own passes
// and closes. The screens do the capture; this only arms the request, runs the
// screen and takes the request back afterwards.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/found_object.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "render/box.h"
#include "render/palette.h"
#include "ui/ui.h"
#include "world/texanim.h"

namespace {

void Usage() {
    static const char* const kLines[] = {
        "Usage: ui [--black-bg] inventory <path>",
        "       ui [--black-bg] holomap <path>",
        "       ui [--black-bg] holoplan <island> <path>",
        "       ui [--black-bg] video <name> <path>",
        "       ui [--black-bg] dialog <text-id> <path>",
        "       ui [--black-bg] menu-options <path>",
        "       ui [--black-bg] display <path>",
        "       ui [--black-bg] menu-advanced <path>",
        "       ui [--black-bg] resolution <path>",
        "       ui [--black-bg] menu-main <path>",
        "       ui [--black-bg] menu-main-options <path>",
        "       ui [--black-bg] slideshow <path>",
        "       ui [--black-bg] pcx-message <pcx-idx> <text-id> [<path>|-] [big|full|normal]",
        "       ui [--black-bg] config <path>",
        "       ui [--black-bg] found-object <object> <path>",
        "       ui askchoice [--press <key>] <question-id> <choice-id>...",
    };
    for (const char* l : kLines) Console_Print("%s", l);
}

// path must point to a buffer of at least 256 bytes, since the size is fixed here and not passed.
// Longer text is cut to 255 characters plus the terminator.
void Arm(char* path, int* countdown, const char* value, int passes) {
    snprintf(path, 256, "%.255s", value);
    *countdown = passes;
}

// Clears both halves of the request whether or not the screen used them, so it can follow a screen
// that ended early.
void Disarm(char* path, int* countdown) {
    path[0] = 0;
    *countdown = 0;
}

// What the option sub-menus expect to find when opened straight from a script:
// quiet samples, the plasma, the back buffer on screen, the menu palette and
// the menu texts.
void PrepareMenu() {
    // One byte per pixel: 640 x 480 gives 307200. The cast makes the product a size_t from the
    // start.
    const size_t bytes = (size_t)ModeDesiredX * ModeDesiredY;
    // Both buffers have to be cleared: Screen is copied over Log further down, so blacking Log
    // alone would be undone.
    if (s_capture_black_bg) {
        memset(Log, 0, bytes);
        memset(Screen, 0, bytes);
    }
    HQ_StopSample();
    // Registered only when the effects do not hold it yet: a script opening one
    // sub-menu after another would otherwise add a copy of it each time.
    if (NbTexEffects != PlasmaMenuIndex + 1 || !TexAnim_MenuPlasma()) InitPlasmaMenu();
    // Has to come before the flip, which then shows the copied background rather than whatever Log
    // held.
    memcpy(Log, Screen, bytes);
    BoxStaticFullflip();
    PtrPal = PtrPalNormal;
    SetVideoPalette(PtrPal);
    InitDial(0);
}

void MenuCapture(const char* path) {
    Arm(s_menu_capture_path, &s_menu_capture_countdown, path, 60);
    // Cleared for each capture, so the result printed afterwards cannot be left over from an
    // earlier one.
    s_menu_capture_matches_presented = 0;
}

// One of the option sub-menu tables, captured.
void SubMenu(const char* verb, u16* table, const char* path) {
    // Prepares the background, arms the request, runs the menu and disarms. Arming comes after the
    // preparation, right before the menu whose passes are to be counted.
    PrepareMenu();
    // The table's address tells which menu this is; only the resolution table is built at opening
    // and reset afterwards.
    const bool resolution = table == ResolutionMenu;
    if (resolution) {
        BuildResolutionMenu();
        ResolutionMenu[0] = 0;
    }
    MenuCapture(path);
    DoGameMenu(table);
    Disarm(s_menu_capture_path, &s_menu_capture_countdown);
    // Undoes what the resolution menu may leave in shared state, the marked row and the table's
    // second entry, before another menu is opened.
    if (resolution) {
        s_menuMarkRow = -1;
        ResolutionMenu[1] = 0;
    }
    Console_Print("ui %s -> %s (presented_matches_rendered=%d)", verb, path, s_menu_capture_matches_presented);
}

// Picture `image` of the picture message: entries 2 * (image / 2) and the
// palette after it in "screen.hqr".
bool PictureExists(int image) {
    // The half index is later passed to EffectPcxMess as a byte, so 511 is the highest image
    // accepted; 512 would give 256 and wrap to 0.
    if (image < 0 || image / 2 > 255) return false;
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
    // Images 6 and 7 both give entries 6 and 7, the picture and its palette; both must exist.
    for (int entry : {2 * (image / 2), 2 * (image / 2) + 1}) {
        const u32 size = HQF_Init(path, entry);
        // Closes the file without loading anything. This comes before the size test, so that
        // returning on an empty entry does not leave the file open.
        if (HQF_File) HQF_LoadClose(nullptr, 0);
        if (!size) return false;
    }
    return true;
}

// Reads an optional key, the question and its choices, puts them into the game's choice globals,
// runs the question and prints what was chosen along with the poll counts.
void AskChoice(int argc, const char** argv) {
    // argv[1] is "askchoice" here even after --black-bg, because cmd_ui has already shifted the
    // arguments.
    int i = 2;
    u32 press = 0;
    if (argc > i && !strcmp(argv[i], "--press")) {
        if (argc <= i + 1) return Usage();
        const int code = Console_ScancodeFromName(argv[i + 1]);
        // Zero means the name is unknown, which leaves 0 free to stand for "no key" in press.
        if (!code) {
            Console_Print("ui askchoice: unknown key '%s' (run `key` for the list)", argv[i + 1]);
            return;
        }
        press = (u32)code;
        i += 2;
    }
    if (argc - i < 2) {
        Console_Print("Usage: ui askchoice [--press <key>] <question-id> <choice-id>...");
        return;
    }
    const int question = Console_ParseDecimal(argv[i]);
    int n = 0;
    // Takes at most seven choices and ignores the rest: nine ids give choices=7 in the line
    // printed below.
    for (int k = i + 1; k < argc && n < 7; k++) GameListChoice[n++] = (u16)Console_ParseDecimal(argv[k]);
    GameNbChoices = (u16)n;
    Console_Print("ui askchoice: question=%d choices=%d press=%u", question, n, press);
    // NumObjDial is borrowed for the question and put back after it, so the value in force before
    // is kept.
    const u8 speaker = NumObjDial;
    NumObjDial = 0;
    s_askchoice_pick_key = 40;
    s_askchoice_press_key = press;
    // The counter is not reset, so the polls of this question are the difference between its
    // values after and before.
    const u32 before = s_key_poll;
    GameAskChoice(question);
    NumObjDial = speaker;
    // Emptied so that these choices do not remain for a later question.
    GameNbChoices = 0;
    Console_Print("ui askchoice done: chose=%d polls=%u linepolls=%u MyKey=%d Input=0x%X", GameChoice,
                  s_key_poll - before, s_askchoice_line_polls, (int)MyKey, Input);
}

}  // namespace

// Picks the form by its second word and by whether the arguments it needs are present; a known
// form with too few of them falls through to the usage text. Branches that borrow game state
// restore it themselves.
void cmd_ui(int argc, const char** argv) {
    if (argc >= 2 && !strcmp(argv[1], "--black-bg")) {
        if (argc < 3) return Usage();
        s_capture_black_bg = 1;
        // Drops the option by shifting, so the tests below find the form in argv[1] either way.
        argv++;
        argc--;
    }
    // Clears the flag on each way out from here on, including the early return of pcx-message. The
    // return above comes before the flag is set and needs no reset.
    struct Reset {
        ~Reset() { s_capture_black_bg = 0; }
    } reset;
    // An empty word matches no form, so a bare "ui" ends at the usage text.
    const char* sub = argc >= 2 ? argv[1] : "";
    const char* a = argc >= 3 ? argv[2] : nullptr;
    const char* b = argc >= 4 ? argv[3] : nullptr;
    // The capture path: the last argument of every form but pcx-message's.
    char outA[256], outB[256], out4[256];
    // Both candidates are worked out before the form is known; a branch uses only the one whose
    // argument it has tested.
    const char* pathA = Console_OutputPath(a, outA, sizeof outA);
    const char* pathB = Console_OutputPath(b, outB, sizeof outB);

    if (!strcmp(sub, "inventory") && a) {
        Arm(s_inv_capture_path, &s_inv_capture_countdown, pathA, 5);
        MenuInventory(500);
        Console_Print("ui inventory -> %s", a);
    } else if (!strcmp(sub, "holomap") && a) {
        Arm(s_holo_capture_path, &s_holo_capture_countdown, pathA, 40);
        HoloMap();
        // Left before its picture: the request does not wait for the next opening.
        Disarm(s_holo_capture_path, &s_holo_capture_countdown);
        Console_Print("ui holomap -> %s", a);
    } else if (!strcmp(sub, "holoplan") && b) {
        const int island = Console_ParseDecimal(a);
        // HoloMode and Island belong to the running game, so both are saved here and restored once
        // the map closes. Otherwise the game would go on with the requested island number.
        const int mode = HoloMode;
        const s32 oldIsland = Island;
        Arm(s_holoplan_capture_path, &s_holoplan_capture_countdown, pathB, 40);
        HoloMode = 1;
        Island = island;
        HoloMap();
        Disarm(s_holoplan_capture_path, &s_holoplan_capture_countdown);
        HoloMode = mode;
        Island = oldIsland;
        Console_Print("ui holoplan %d -> %s", island, b);
    } else if (!strcmp(sub, "video") && b) {
        Video_RequestCapture(pathB);
        if (s_verbose) fprintf(stderr, "[control] modal: PlayVmf '%s' -- cutscene, blocks --exit\n", a);
        PlayVmf(a);
        // A movie that did not play leaves no request for the next one.
        Video_RequestCapture("");
        Console_Print("ui video %s -> %s", a, b);
    } else if (!strcmp(sub, "dialog") && b) {
        const int text = Console_ParseDecimal(a);
        Arm(s_dial_capture_path, &s_dial_capture_countdown, pathB, 60);
        Dial(text, 1);
        Disarm(s_dial_capture_path, &s_dial_capture_countdown);
        Console_Print("ui dialog %d -> %s", text, b);
    } else if (!strcmp(sub, "menu-options") && a) {
        // Opens the options menu as it stands, without the preparation SubMenu does for its
        // tables.
        MenuCapture(pathA);
        OptionsMenu(0);
        Disarm(s_menu_capture_path, &s_menu_capture_countdown);
        Console_Print("ui menu-options -> %s (presented_matches_rendered=%d)", a, s_menu_capture_matches_presented);
    } else if (!strcmp(sub, "display") && a) {
        SubMenu(sub, DisplayMenu, pathA);
    } else if (!strcmp(sub, "menu-advanced") && a) {
        SubMenu(sub, AdvancedOptionMenu, pathA);
    } else if (!strcmp(sub, "menu-camera") && a) {
        SubMenu(sub, CameraMenu, pathA);
    } else if (!strcmp(sub, "resolution") && a) {
        SubMenu(sub, ResolutionMenu, pathA);
    } else if (!strcmp(sub, "menu-main") && a) {
        Menu_MainCapture(pathA);
        Console_Print("ui menu-main -> %s (presented_matches_rendered=%d)", a, s_menu_capture_matches_presented);
    } else if (!strcmp(sub, "menu-main-options") && a) {
        // The main menu runs first and leaves the picture that the options menu is then drawn
        // over.
        Menu_MainCapture(pathA);
        memcpy(Log, Screen, (size_t)ModeDesiredX * ModeDesiredY);
        // The corners are inclusive, hence the -1: a 640 x 480 screen is marked from (0,0) to
        // (639,479).
        BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
        // Armed only after the main menu has returned, so that its passes do not use up this
        // countdown.
        MenuCapture(pathA);
        OptionsMenu(1);
        Disarm(s_menu_capture_path, &s_menu_capture_countdown);
        Console_Print("ui menu-main-options -> %s (presented_matches_rendered=%d)", a,
                      s_menu_capture_matches_presented);
    } else if (!strcmp(sub, "slideshow") && a) {
        // The slide show shares the dialogue's capture request; this flag marks the request as its
        // own and must be lowered again after the show.
        s_slideshow_capture_active = 1;
        Arm(s_dial_capture_path, &s_dial_capture_countdown, pathA, 60);
        SlideShow();
        s_slideshow_capture_active = 0;
        Disarm(s_dial_capture_path, &s_dial_capture_countdown);
        Console_Print("ui slideshow -> %s", a);
    } else if (!strcmp(sub, "pcx-message") && b) {
        const int image = Console_ParseDecimal(a), text = Console_ParseDecimal(b);
        // Checked before any state is changed, so a refusal has nothing to undo here.
        if (!PictureExists(image)) {
            Console_Print("ui pcx-message: no picture %d in screen.hqr", image);
            return;
        }
        // The path is optional in this form: "-" skips the picture while still leaving room for a
        // mode after it.
        const char* path =
            argc >= 5 && strcmp(argv[4], "-") != 0 ? Console_OutputPath(argv[4], out4, sizeof out4) : nullptr;
        const char* mode = argc >= 6 ? argv[5] : nullptr;
        // Stays 0 for a missing or unknown mode, and the closing message then says "(default)".
        int flag = 0;
        if (mode && !strcmp(mode, "big")) flag = 2;
        else if (mode && !strcmp(mode, "full")) flag = 4;
        else if (mode && !strcmp(mode, "normal")) flag = 1;
        // Has to be set before the message runs and cleared right after, or it would carry over to
        // later dialogues.
        Dial_ForceFlag = flag;
        if (path) Arm(s_dial_capture_path, &s_dial_capture_countdown, path, 60);
        // PictureExists has limited image / 2 to 255, so the cast loses nothing.
        EffectPcxMess((u8)(image / 2), Screen, 0, text);
        Dial_ForceFlag = 0;
        Disarm(s_dial_capture_path, &s_dial_capture_countdown);
        Console_Print("ui pcx-message pcx=%d text=%d mode=%s -> %s", image, text, flag ? mode : "(default)",
                      path ? path : "(no path)");
    } else if (!strcmp(sub, "config") && a) {
        Config_LoadMenuBackground();
        Arm(s_config_capture_path, &s_config_capture_countdown, pathA, 60);
        MenuConfig();
        Disarm(s_config_capture_path, &s_config_capture_countdown);
        Console_Print("ui config -> %s", a);
    } else if (!strcmp(sub, "config-pad")) {
        // No request is armed, so this form takes no path.
        Config_LoadMenuBackground();
        MenuGamepadConfig();
        Console_Print("ui config-pad done");
    } else if (!strcmp(sub, "askchoice")) {
        AskChoice(argc, argv);
    } else if (!strcmp(sub, "found-object") && b) {
        const int object = Console_ParseDecimal(a);
        // Written out instead of calling Arm, so the copy is bounded by this array's own size.
        snprintf(s_found_capture_path, sizeof s_found_capture_path, "%.255s", pathB);
        s_found_capture_countdown = 60;
        // Unlike give, this sets no counter beforehand and does not check the game state.
        DoFoundObj(object);
        s_found_capture_path[0] = 0;
        s_found_capture_countdown = 0;
        Console_Print("ui found-object %d -> %s", object, b);
    } else {
        Usage();
    }
}
