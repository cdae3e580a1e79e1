// Key names and the two controls menus: one row per game action with the names
// of its two bound codes, three menu rows (restore defaults, undo, done) and a
// status line. A picked cell waits for a new key or button; a code bound
// elsewhere is refused with a sound.
#include <cstdio>
#include <cstring>
#include "ui/ui.h"
#include "data/settings_vars.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "devtools/devtools.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/palette.h"
#include "render/screenshot.h"

// Edits two tables of codes, DefKeys and GamepadKeys, through one shared loop. RunConfig sets
// s_gamepadMenu, and Table, CellCode and RebuildNames then work on the table it selects. Each pass
// draws the selected row, reduces the input to one of a few navigation keys, holds back repeats
// and acts on the result; Return on an action row hands over to Capture. The action rows show
// KeyStrings and not the codes themselves, so whatever changes a code must refresh its string too.
// Cells are repainted from the background in Screen onto Log.
char KeyStrings[36][2][50];
// The selected row and, on action rows, the selected column, 0 or 1. Both are shared by the two
// menus and outlive a run, so RunConfig checks the row on entry.
int SelectConfig, SelectKey;
// When set, the keyboard menu saves its picture there and leaves. The countdown is in passes of
// the loop: 3 saves on the third pass, 1 or less on the first.
char s_config_capture_path[256];
int s_config_capture_countdown;

namespace {

constexpr u32 kReturn = 40, kEscape = 41, kBackspace = 42, kTab = 43, kSpace = 44, kHome = 74, kPageUp = 75,
              kDelete = 76, kEnd = 77, kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82;
// The row that leaves the menu. Escape elsewhere only moves here.
constexpr int kLastRow = kConfigRows - 1;
constexpr char kDots[] = "..............";
constexpr char kBlanks[] = "              ";

// Names for codes 1024 to 1048 in order: code 1030 is entry 6, "Start".
const char* const kNames[25] = {
    "Action Down", "Action Right", "Action Left", "Action Up", "Back", "Guide", "Start", "L-Axis Btn",
    "R-Axis Btn", "LB", "RB", "D-Up", "D-Down", "D-Left", "D-Right", "L-Axis Up", "L-Axis Down",
    "L-Axis Left", "L-Axis Right", "R-Axis Up", "R-Axis Down", "R-Axis Left", "R-Axis Right", "LT", "RT"};

// The keyboard menu's undo copy; the gamepad menu keeps its own inside RunConfig.
T_DEF_KEY MemoDefKeys[kActionCount];
int s_ConfigGamepadTripleFooter;
bool s_gamepadMenu;          // the menu running edits GamepadKeys
bool s_clipSaved;
int s_clipKept[8];   // the clip window and rectangle found on entry, put back on leaving

// Follows s_gamepadMenu, so outside a gamepad run it means the keyboard table.
T_DEF_KEY* Table() { return s_gamepadMenu ? GamepadKeys : DefKeys; }
int Cx() { return (int)ModeDesiredX / 2; }

void Text(int x, int y, u8 ink, const char* text) {
    TextInk = ink;
    TextPaper = 255;
    GraphPrintf(0, (u32)x, (u32)y, "%s", text);
}

// Counts 8 pixels a character: ten characters start 40 pixels left of the middle.
void Centred(int y, u8 ink, const char* text) { Text(Cx() - 4 * (int)strlen(text), y, ink, text); }

void Framed(int x0, int y0, int x1, int y1) {
    BackupAngles(x0, y0, x1, y1);
    ShadeBoxBlk(x0, y0, x1, y1, 11);
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
}

// Copies the background back before shading. Rows are redrawn on every pass, and without the copy
// the shade would build up and old text would stay.
void Cell(int x0, int y0, int x1, int y1) {
    CopyBlock(x0, y0, x1, y1, Screen, x0, y0, Log);
    ShadeBoxBlk(x0, y0, x1, y1, 11);
}

void DrawConfigFire(int x0, int y0, int x1, int y1) {
    BackupAngles(x0, y0, x1, y1);
    DrawFireBar(x0, y0, x1, y1, 0);
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
}

// The caller adds the area with BoxStaticAdd once its text is in.
void DrawCadreConfig(int x0, int x1) {
    Cell(x0, 455, x1, 475);
    Framed(x0, 455, x1, 475);
}

void StatusText(int text, u8 ink) {
    const int cx = Cx();
    DrawCadreConfig(cx - 310, cx + 310);
    char buf[256];
    if (GetMultiText(text, buf)) Centred(462, ink, buf);
    BoxStaticAdd(cx - 310, 455, cx + 310, 475);
}

void DrawStatusConfig() {
    const int cx = Cx();
    if (!s_ConfigGamepadTripleFooter) {
        StatusText(150, 45);
        return;
    }
    DrawCadreConfig(cx - 310, cx + 310);
    char names[3][50];
    // The rows that GamepadMenuKey reads as Escape, Return and Delete, in that order, so the line
    // names the buttons that work at this moment. Each shows its first code, or its second if the
    // first is empty, or dashes if both are.
    const int rows[3] = {9, 8, 7};
    for (int i = 0; i < 3; i++) {
        int code = GamepadKeys[rows[i]].key1 ? GamepadKeys[rows[i]].key1 : GamepadKeys[rows[i]].key2;
        if (code) GetKeyText(names[i], (unsigned)code);
        else snprintf(names[i], sizeof names[i], "---");
    }
    // A language outside 0 to 5 uses column 1.
    int column = (Language >= 0 && Language <= 5) ? Language : 1;
    char line[220];
    FormatUtf8ToCp850(line, sizeof line, LocalizedMenuLabels[27].text[column], names[0], names[1], names[2]);
    Centred(461, 45, line);
    BoxStaticAdd(cx - 310, 455, cx + 310, 475);
}

void DrawOneConfig(int n) {
    // Rows are 10 pixels high: row 0 covers 38 to 48 and row 35 covers 388 to 398, inside the
    // frame that ends at 405.
    const int cx = Cx(), y0 = 38 + 10 * n, y1 = 48 + 10 * n;
    const bool sel = SelectConfig == n;
    Cell(cx - 305, y0, cx + 46, y1);
    Cell(cx + 56, y0, cx + 176, y1);
    Cell(cx + 186, y0, cx + 305, y1);
    if (sel) {
        if (SelectKey == 0) DrawConfigFire(cx + 56, y0, cx + 176, y1);
        else DrawConfigFire(cx + 186, y0, cx + 305, y1);
    }
    char name[256];
    u8 ink = sel ? 255 : 203;
    if (GetMultiText(100 + n, name)) Text(sel ? cx - 295 : cx - 290, 40 + 10 * n, ink, name);
    Text(cx + 61, 40 + 10 * n, ink, KeyStrings[n][0]);
    Text(cx + 191, 40 + 10 * n, ink, KeyStrings[n][1]);
    BoxStaticAdd(cx - 305, y0, cx + 305, y1);
}

// Takes rows from 36 on. The cell is as wide as its text plus 10 pixels on each side, and the
// first of these rows lies at 415.
void DrawOneConfigMenu(int row) {
    const int k = row - 36, cx = Cx();
    char text[256];
    GetMultiText(163 + k, text);
    const int l = (int)strlen(text), x0 = cx - 10 - 4 * l, x1 = cx + 10 + 4 * l;
    const int y0 = 415 + 10 * k, y1 = 425 + 10 * k;
    Cell(x0, y0, x1, y1);
    const bool sel = SelectConfig == row;
    if (sel) DrawConfigFire(x0, y0, x1, y1);
    Centred(417 + 10 * k, sel ? 255 : 174, text);
    BoxStaticAdd(x0, y0, x1, y1);
}

void DrawRow(int row) {
    if (row < 36) DrawOneConfig(row);
    else DrawOneConfigMenu(row);
}

// Redraws everything from the background. The footer flag is stored first because DrawStatusConfig
// picks its text by it.
void DrawScreenConfig(int gamepad) {
    s_ConfigGamepadTripleFooter = gamepad;
    const int cx = Cx();
    memcpy(Log, Screen, (size_t)ModeDesiredX * ModeDesiredY);
    const int xs[3][2] = {{cx - 310, cx + 50}, {cx + 52, cx + 180}, {cx + 182, cx + 310}};
    for (auto& r : xs) Framed(r[0], 10, r[1], 30);
    for (auto& r : xs) Framed(r[0], 32, r[1], 405);
    Framed(cx - 310, 410, cx + 310, 450);
    char buf[256];
    if (GetMultiText(160, buf)) Text(cx - 290, 17, 45, buf);
    if (GetMultiText(161, buf)) Text(cx + 61, 17, 45, buf);
    if (GetMultiText(162, buf)) Text(cx + 191, 17, 45, buf);
    DrawStatusConfig();
    for (int r = 0; r < kConfigRows; r++) DrawRow(r);
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
}

// Brings several codes for the same move down to one navigation key, so that RunConfig handles a
// single set: Backspace acts as Delete, Tab as Right and Space as Return. A 0 means the key has no
// use here, and RunConfig then looks at held directions and buttons.
u32 Translate(u32 key) {
    switch (key) {
    case kReturn: case kEscape: case kHome: case kPageUp: case kDelete: case kEnd: case kPageDown:
    case kRight: case kLeft: case kDown: case kUp: return key;
    case kBackspace: case 99: case 220: return kDelete;
    case kTab: case 94: return kRight;
    case kSpace: case 88: return kReturn;
    case 89: return kEnd;
    case 90: return kDown;
    case 91: return kPageDown;
    case 92: return kLeft;
    case 95: return kHome;
    case 96: return kUp;
    case 97: return kPageUp;
    default: return 0;
    }
}

// Gives one direction even when several are held; up comes first, then down, left and right.
u32 HeldDirection() {
    if (s_held & 1) return kUp;
    if (s_held & 2) return kDown;
    if (s_held & 4) return kLeft;
    if (s_held & 8) return kRight;
    return 0;
}

// A row is held when either of its two codes is held.
bool RowHeld(int row) {
    const T_DEF_KEY& k = GamepadKeys[row];
    return (k.key1 && Input_CodeDown((u32)k.key1)) || (k.key2 && Input_CodeDown((u32)k.key2));
}

// The gamepad menu's keys, each acting on the pass it becomes held.
u32 GamepadMenuKey(u32* prevHeld) {
    // Codes 1030 and 1028 ("Start" and "Back") are fixed beside the three bound rows, so the menu
    // can still be worked after those rows have been cleared.
    const bool held[5] = {RowHeld(7), RowHeld(8), RowHeld(9), Input_CodeDown(1030), Input_CodeDown(1028)};
    const u32 keys[5] = {kDelete, kReturn, kEscape, kReturn, kEscape};
    u32 now = 0, result = 0;
    for (int i = 0; i < 5; i++) {
        if (held[i]) now |= 1u << i;
        // Only the first newly held entry gives a key. If two go down on one pass, the other is
        // still noted as held and does nothing until it is pressed again.
        if (!result && held[i] && !(*prevHeld & (1u << i))) result = keys[i];
    }
    *prevHeld = now;
    // Directions are passed on for as long as they are held; RunConfig does the repeat timing.
    return result ? result : HeldDirection();
}

// Searches both columns of the current table. Capture empties the cell being edited beforehand, so
// giving a cell the code it already had is not refused as a duplicate.
bool CodeBound(u32 code) {
    const T_DEF_KEY* t = Table();
    for (int i = 0; i < kActionCount; i++)
        if ((u32)t[i].key1 == code || (u32)t[i].key2 == code) return true;
    return false;
}

// Returns a reference into the live table, so writing to it changes the binding at once. The row
// must be an action row.
int& CellCode(int row, int column) { return column == 0 ? Table()[row].key1 : Table()[row].key2; }

void RebuildNames() {
    if (s_gamepadMenu) InitGamepadKeyStrings();
    else InitKeyStrings();
}

// Waits for a new code for the selected cell.
void Capture() {
    int& cell = CellCode(SelectConfig, SelectKey);
    const int old = cell;
    // Waits for the key that opened the cell to be let go, or it would be taken as the new code.
    WaitNoInput();
    cell = 0;
    KeyDown();
    MyKey = 0;
    const int cx = Cx();
    u32 code = 0;
    for (;;) {
        code = KeyDown();
        if (s_gamepadMenu) {
            // The gamepad menu takes codes 1024 to 1048 except 1029 ("Guide"); the keyboard menu
            // takes those below 1024. Escape passes in both, as it cancels the wait and so can't
            // be bound itself.
            if (code != kEscape && (code < 1024 || code > 1048 || code == 1029)) code = 0;
        } else if (code >= 1024) {
            code = 0;
        }
        // A scripted run with no key left to come has nobody to press one:
        // the wait ends as Escape ends it, the cell keeping its code.
        if (!code && Console_SkipModals()) code = kEscape;
        if (code) break;
        ManageTime();
        // Splits each 256 ms of the clock in two: 0 to 126 shows text 153 with a blank cell, 127
        // to 255 text 151 with dots.
        bool first = (TimerRefHR & 255) <= 126;
        DrawCadreConfig(cx - 310, cx + 310);
        char buf[256];
        if (GetMultiText(first ? 153 : 151, buf)) Centred(462, 45, buf);
        BoxStaticAdd(cx - 310, 455, cx + 310, 475);
        snprintf(KeyStrings[SelectConfig][SelectKey], 50, "%s", first ? kBlanks : kDots);
        DrawRow(SelectConfig);
        // The present is this pass's one step of game time under every
        // clock: the virtual clock steps there, and the frame clock of a
        // recording or a replay moved at the poll above (or the present takes
        // its wait step), so the prompts alternate every 128 ms of it.
        BoxBlit();
    }
    if (code == kEscape) {
        cell = old;
        DrawStatusConfig();
    } else if (CodeBound(code)) {
        // Sound 11 is not started again while it still plays. The cell gets its old code back and
        // the refusal stays in the status line until that line is drawn again.
        if (!IsSamplePlaying(11)) HQ_MixSample11();
        cell = old;
        StatusText(152, 74);
    } else {
        cell = (int)code;
        DrawStatusConfig();
    }
    // The cell's string still holds blanks or dots from the prompt, so its name is made again
    // whichever way the wait ended.
    GetKeyText(KeyStrings[SelectConfig][SelectKey], (unsigned)cell);
    // The new key must be released first, or the menu would act on it.
    WaitNoInput();
}

// The old row is drawn after SelectConfig has changed, so it loses its highlight; the new one is
// drawn at the start of the next pass.
void MoveTo(int row) {
    int old = SelectConfig;
    SelectConfig = row;
    DrawRow(old);
}

// One run of either menu.
void RunConfig(bool gamepad) {
    s_gamepadMenu = gamepad;
    s_clipSaved = false;
    // The screen is drawn whole: a clip that leaves any of it out (a
    // letterboxed game view, or a window of another size) is kept and put
    // back. Kept here, not in the shared memo, which a screen below may hold.
    const int lastX = (int)ModeResX - 1, lastY = (int)ModeResY - 1;
    if (ClipWindowXMin > 0 || ClipWindowYMin > 0 || ClipWindowXMax < lastX || ClipWindowYMax < lastY ||
        ClipXMin > 0 || ClipYMin > 0 || ClipXMax < lastX || ClipYMax < lastY) {
        s_clipKept[0] = ClipWindowXMin, s_clipKept[1] = ClipWindowYMin;
        s_clipKept[2] = ClipWindowXMax, s_clipKept[3] = ClipWindowYMax;
        s_clipKept[4] = ClipXMin, s_clipKept[5] = ClipYMin, s_clipKept[6] = ClipXMax, s_clipKept[7] = ClipYMax;
        SetClipWindow(0, 0, lastX, lastY);
        UnsetClip();
        s_clipSaved = true;
    }
    if (gamepad) {
        SelectKey = 0;
        InitGamepadKeyStrings();
    } else if (!KeyStrings[0][0][0]) {
        InitKeyStrings();
    }
    if (SelectConfig < 0 || SelectConfig > kLastRow) SelectConfig = 0;
    SetVideoPalette(PtrPalNormal);
    DrawScreenConfig(gamepad ? 1 : 0);
    WaitNoInput();
    T_DEF_KEY undo[kActionCount];
    T_DEF_KEY* memo = gamepad ? undo : MemoDefKeys;
    // Both undo and Escape on the last row return to this copy. Restoring the defaults replaces
    // it.
    memcpy(memo, Table(), sizeof undo);
    MyKey = 0;
    ManageTime();
    u32 lastKeyTime = TimerRefHR, prevKey = 0, repeatAt = 0, prevPadHeld = 0;

    for (;;) {
        DrawRow(SelectConfig);
        BoxBlit();
        if (!gamepad && s_config_capture_path[0] && --s_config_capture_countdown <= 0) {
            SavePNG(s_config_capture_path, Log, ModeDesiredX, ModeDesiredY, PtrPal ? PtrPal : paletteRgb);
            s_config_capture_path[0] = 0;
            break;
        }
        // A scripted run leaves at once, but the keyboard menu first waits for a requested picture
        // to be saved.
        if (Console_SkipModals() && (gamepad || !s_config_capture_path[0])) break;
        Config_GamepadOpen();
        MyGetInput();
        u32 key = Translate(MyKey);
        // The gamepad menu's own keys act on the pass they become held: what
        // is held is noted on every pass, also on one a translated key takes.
        const u32 padKey = gamepad ? GamepadMenuKey(&prevPadHeld) : 0;
        if (!key) {
            if (!gamepad) {
                key = HeldDirection();
                // In the keyboard menu any action other than a direction counts as Return, as do
                // codes 1024 and 1030.
                if (!key && ((Input & ~15u) || Input_CodeDown(1024) || Input_CodeDown(1030))) key = kReturn;
            } else {
                key = padKey;
            }
        }
        ManageTime();
        // A held key acts when pressed, again after 400 ms and then every 40 ms: pressed at 1000,
        // it repeats from 1400, then 1440. The signed difference keeps the comparison right when
        // the clock wraps.
        if (key && key == prevKey) {
            // Escape never repeats. Holding it would otherwise move to the last row and then
            // leave, undoing the changes, in a single press.
            if (key == kEscape || TimerRefHR - lastKeyTime < 400) continue;
            if ((s32)(TimerRefHR - repeatAt) < 0) continue;
            repeatAt = TimerRefHR + 40;
        } else {
            prevKey = key;
            lastKeyTime = TimerRefHR;
            repeatAt = TimerRefHR + 400;
            if (!key) continue;
        }
        if (!key) continue;
        bool leave = false;
        switch (key) {
        case kUp: MoveTo(SelectConfig == 0 ? kLastRow : SelectConfig - 1); break;
        case kDown: MoveTo(SelectConfig == kLastRow ? 0 : SelectConfig + 1); break;
        case kHome: MoveTo(0); break;
        case kEnd: MoveTo(kLastRow); break;
        // Moves of ten rows stop at the ends, while single steps wrap round: from row 4 this goes
        // to row 0.
        case kPageUp: MoveTo(SelectConfig - 10 < 0 ? 0 : SelectConfig - 10); break;
        case kPageDown: MoveTo(SelectConfig + 10 > kLastRow ? kLastRow : SelectConfig + 10); break;
        case kEscape:
            if (SelectConfig == kLastRow) {
                // Leaving with Escape puts the codes back to the memo. The gamepad menu needs no
                // new names here, since the keyboard's are rebuilt on the way out.
                memcpy(Table(), memo, sizeof undo);
                if (!gamepad) InitKeyStrings();
                leave = true;
            } else {
                MoveTo(kLastRow);
            }
            break;
        case kReturn:
            if (SelectConfig < 36) {
                Capture();
            } else if (SelectConfig == 36) {
                // The current codes are kept before the defaults overwrite them, so the undo row
                // takes back the reset itself. The keyboard menu resets both tables, the gamepad
                // menu only its own.
                memcpy(memo, Table(), sizeof undo);
                if (!gamepad) memcpy(DefKeys, DefKeysDefault95, sizeof undo);
                memcpy(GamepadKeys, GamepadKeysDefault, sizeof undo);
                RebuildNames();
                DrawScreenConfig(gamepad ? 1 : 0);
            } else if (SelectConfig == 37) {
                memcpy(Table(), memo, sizeof undo);
                RebuildNames();
                DrawScreenConfig(gamepad ? 1 : 0);
            } else {
                leave = true;
            }
            break;
        case kLeft:
        case kRight:
            if (SelectConfig < 36) {
                // With two columns, left and right are the same move.
                SelectKey ^= 1;
            }
            break;
        case kDelete:
            if (SelectConfig < 36) {
                CellCode(SelectConfig, SelectKey) = 0;
                snprintf(KeyStrings[SelectConfig][SelectKey], 50, "%s", kDots);
                // The cleared row may be one of the three whose button names stand in the status
                // line.
                if (gamepad) DrawStatusConfig();
            }
            break;
        default: break;
        }
        if (leave) break;
    }

    memcpy(Log, Screen, (size_t)ModeDesiredX * ModeDesiredY);
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
    if (gamepad) {
        s_ConfigGamepadTripleFooter = 0;
        // KeyStrings holds gamepad names by now, and a later keyboard run would not rebuild
        // strings that are not empty.
        InitKeyStrings();
    }
    InitInput();
    GetInput(Input | 0x6F0);
    MenuInput_Suppress();
    WaitNoKey = 1;
    // Cleared so that the key that left this menu is not still there as the last key for the
    // screen below.
    MyKey = 0;
    if (s_clipSaved) {
        SetClipWindow(s_clipKept[0], s_clipKept[1], s_clipKept[2], s_clipKept[3]);
        // Written after SetClipWindow, so the kept rectangle stands whatever that call does to it.
        ClipXMin = s_clipKept[4], ClipYMin = s_clipKept[5], ClipXMax = s_clipKept[6], ClipYMax = s_clipKept[7];
    }
    s_gamepadMenu = false;
}

}  // namespace

// Writes the name of a code into a buffer that must hold at least 50 bytes. Code 0, an unbound
// cell, gives dots; names from the platform are cut to 13 characters, the others to 14.
void GetKeyText(char* buf, unsigned code) {
    if (code == 0) {
        snprintf(buf, 50, "%s", kDots);
    } else if (code >= 1024 && code <= 1048) {
        snprintf(buf, 50, "%.14s", kNames[code - 1024]);
    } else if (code < 256) {
        const char* name = g_platform.ScancodeName ? g_platform.ScancodeName(code) : "";
        snprintf(buf, 14, "%s", name ? name : "");
    } else {
        char line[128], word[256] = "";
        // The low six bits say which control, the rest which joystick: code 261 is 4 * 64 + 5,
        // giving 261 / 64 - 3 = 1 and button 5 + 1, so "Joy 1 Btn 6".
        int n = snprintf(line, sizeof line, "Joy %d ", (int)(code / 64) - 3);
        unsigned sub = code & 63;
        if (sub < 32) {
            snprintf(line + n, sizeof line - n, "Btn %u", sub + 1);
        } else if (sub <= 35) {
            GetMultiText(219 - (int)(sub - 32), word);
            snprintf(line + n, sizeof line - n, "%s", word);
        } else if (sub <= 43) {
            // Two codes for each axis, the even one with text 217 and the odd one with 216: 36 and
            // 37 are Z, 42 and 43 are V.
            const char* axis = sub <= 37 ? "Z " : sub <= 39 ? "R " : sub <= 41 ? "U " : "V ";
            GetMultiText(sub % 2 == 0 ? 217 : 216, word);
            snprintf(line + n, sizeof line - n, "%s%s", axis, word);
        } else {
            GetMultiText(219 - (int)(sub - 44), word);
            snprintf(line + n, sizeof line - n, "H %s", word);
        }
        snprintf(buf, 50, "%.14s", line);
    }
}

// Fills KeyStrings from the keyboard table, replacing any gamepad names. It has 36 rows, so
// kActionCount must not be greater.
void InitKeyStrings() {
    for (int i = 0; i < kActionCount; i++) {
        GetKeyText(KeyStrings[i][0], (unsigned)DefKeys[i].key1);
        GetKeyText(KeyStrings[i][1], (unsigned)DefKeys[i].key2);
    }
}

void InitGamepadKeyStrings() {
    for (int i = 0; i < kActionCount; i++) {
        GetKeyText(KeyStrings[i][0], (unsigned)GamepadKeys[i].key1);
        GetKeyText(KeyStrings[i][1], (unsigned)GamepadKeys[i].key2);
    }
}

void MenuConfig() { RunConfig(false); }

void MenuGamepadConfig() { RunConfig(true); }

// Leaves the same picture in Screen and Log. Screen must stay untouched while a controls menu
// runs, because its cells are repainted from there.
void Config_LoadMenuBackground() {
    if (LoadMenuPicture(Screen)) memcpy(Log, Screen, (size_t)ModeDesiredX * ModeDesiredY);
    else memcpy(Log, Screen, (size_t)ModeDesiredX * ModeDesiredY);
    PtrPal = PtrPalNormal;
    SetVideoPalette(PtrPalNormal);
}

// Called on every pass of the menus, so a gamepad connected while one is open gets picked up. The
// subsystem is started once; a failed start is logged and tried again at the next call.
void Config_GamepadOpen() {
    static bool s_started;
    if (!s_started) {
        if (g_platform.InitGamepads && g_platform.InitGamepads()) {
            s_started = true;
        } else {
            Log_Warn("Gamepad subsystem init failed: %s", g_platform.GetError ? g_platform.GetError() : "");
            return;
        }
    }
    if (!s_gamepad) OpenFirstAvailableGamepad();
}
