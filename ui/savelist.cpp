// The save list: the one screen through which a saved game is picked to load,
// or the save to write is picked and named. Five rows of names scroll under
// the selected save's thumbnail; saving adds a new-save row at the end; a
// save can be deleted behind a question; a keyboard choice types the name,
// a mouse or pad choice gets an automatic name instead.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>
#include "ui/ui.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "game/game.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/palette.h"
#include "render/services.h"
#include "render/sprite.h"

namespace {

// The new-save row is added to at most 2816 saves, so a list with it has 2817 entries and still
// fits.
constexpr int kMaxListed = 2818;          // names the list buffer holds
constexpr int kMaxSavesWithNewRow = 2816;
// The 99 characters that can be typed, the one more a file may hold, and the terminator.
constexpr int kNameBytes = 101;
constexpr int kRows = 5;
// Characters a typed name may hold (a save read from a file may hold one more).
constexpr size_t kTypedNameMax = 99;
constexpr u32 kRepeatMs = 150;
constexpr u32 kKeyReturn = 40, kKeyEscape = 41, kKeyPadEnter = 88, kKeyD = 7, kKeyBackspace = 42, kKeyHome = 74,
              kKeyPageUp = 75, kKeyDelete = 76, kKeyEnd = 77, kKeyPageDown = 78;
constexpr u32 kActChoose = 0x2F0, kActCancel = 0x400;
constexpr int kQuestionKeep = 24, kQuestionDelete = 48;

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }
// The layout is made for 480 lines and centred on taller screens: H() = 1080 gives 540 - 240 =
// 300, so the first row sits at 205 + 300 = 505.
int Dy() { return H() > 480 ? H() / 2 - 240 : 0; }
int RowY(int l) { return 205 + 60 * l + Dy(); }
void QueueWholeScreen() { BoxStaticAdd(0, 0, W() - 1, H() - 1); }

void QueueClipped(int x0, int y0, int x1, int y1) {   // x1, y1 exclusive
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > W()) x1 = W();
    if (y1 > H()) y1 = H();
    if (x0 < x1 && y0 < y1) NewBox(&pBoxStaticList, x0, y0, x1, y1);
}

void PlayRefusal() {
    // A refusal repeated while the sample still plays adds no second copy of it.
    if (!IsSamplePlaying(11)) HQ_MixSample(11, 4096, 0, 1, 64, 127);
}

void Background() {
    // Screen holds the unshaded picture for as long as the list runs; shading is applied to Log
    // alone, so any part can be restored from Screen.
    memcpy(Log, Screen, (size_t)W() * H());
    if (FlagShadeMenu) ShadeBoxBlk(0, 0, W() - 1, H() - 1, kMenuShadeLevel);
    QueueWholeScreen();
}

bool IsAutoOrCurrent(const char* name) { return !strcasecmp(name, "AUTOSAVE") || !strcasecmp(name, "CURRENT"); }

// The test runs at every position of the path and ignores case, so the folder in front does not
// matter, and a file called mycurrent.zrn counts too.
bool PathIsFixedFile(const char* path) {
    for (const char* p = path; *p; p++)
        if (!strncasecmp(p, "autosave.zrn", 12) || !strncasecmp(p, "current.zrn", 11)) return true;
    return false;
}

// The list and its state for one run of the screen.
struct SaveList {
    // The rows are pointers, so deleting one shifts pointers and leaves the characters alone.
    // While the list runs, sel stays within 0 to n - 1 and inside the five rows that start at top.
    std::vector<char*> names = std::vector<char*>(kMaxListed + 1);
    std::vector<char> text = std::vector<char>((size_t)kMaxListed * kNameBytes);
    int n = 0, sel = 0, top = 0;
    int mode = 0;               // 0 load, 1 save
    bool newRow = false;        // the last entry is the new-save row
    // Set whenever the selection or the background changes; the main loop then reads the file
    // once, on its next pass, instead of on every pass.
    bool thumbPending = true;
    u32 lastDraw = 0;
    int title = 0;

    // The flag is needed because without a new-save row the last entry is a real save.
    bool OnNewRow() const { return newRow && sel == n - 1; }
    // Clamps to the list, then scrolls no further than needed: with top = 0, Select(5) makes top 1
    // and shows the choice on the fifth row. Expects at least one entry.
    void Select(int s) {
        sel = s < 0 ? 0 : s >= n ? n - 1 : s;
        if (sel < top) top = sel;
        if (sel > top + kRows - 1) top = sel - (kRows - 1);
    }
};

void DrawTitle(const SaveList& l) {
    char title[256];
    // A text that cannot be fetched gives an empty title instead of whatever the buffer held.
    if (!GetMultiText(l.title, title)) title[0] = 0;
    const int tw = SizeFont(title);
    const int x = W() / 2 - tw / 2;
    ColMask = 0;
    Font(x + 4, 11 + Dy(), title);
    ColMask = 15;
    Font(x, 7 + Dy(), title);
    QueueClipped(x, Dy(), W() / 2 + tw / 2 + 2, 52 + Dy());
}

void DrawRows(SaveList& l) {
    Menu_ResetMarquee();
    for (int r = 0; r < kRows && l.top + r < l.n; r++)
        DrawOneString(W() / 2, RowY(r), l.names[l.top + r], l.top + r == l.sel ? 1 : 0);
    // Drawing uses up the pending input, so a caller that still needs it must copy it first.
    // Setting lastDraw also makes the next timed move wait a full kRepeatMs.
    MyKey = 0;
    Input = 0;
    l.lastDraw = TimerRefHR;
}

// The selected save's thumbnail, or the new-save picture; a thumbnail that
// cannot be read leaves the previous picture.
void UpdateThumbnail(SaveList& l) {
    // FindPlayerFile searches by PlayerName, so browsing the list overwrites that global;
    // ChoosePlayerName restores it when nothing is chosen.
    snprintf(PlayerName, sizeof PlayerName, "%s", l.names[l.sel]);
    if (l.OnNewRow()) {
        DrawCadreNewGame();
    } else if (FindPlayerFile()) {
        if (const u8* t = LoadGameScreen()) {
            DrawScreenSaveNoFlip(t, W() / 2 - 80, 50 + Dy());
            BoxBlit();
        }
    }
    // Cleared even when the file could not be read, or the loop would try it again on every pass.
    l.thumbPending = false;
}

void DrawWhole(SaveList& l) {
    DrawTitle(l);
    DrawRows(l);
    // The picture is only marked as due, because the main loop draws it on its next pass.
    l.thumbPending = true;
}

// The path of the selected save, found by its stored name; false when no
// file bears it (then nothing may be deleted or written over).
bool SelectedPath(const SaveList& l, char* out) {
    // Both PlayerName and GamePathname change as a side effect. The path is written only on
    // success, so callers must test the answer or start with an empty buffer, which must hold 256
    // bytes.
    snprintf(PlayerName, sizeof PlayerName, "%s", l.names[l.sel]);
    if (!FindPlayerFile()) return false;
    snprintf(out, 256, "%s", GamePathname);
    return true;
}

void ReleaseAfterQuestion() {
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(0x7FF);
    MenuMouseRelease();
}

// Returns false when the list became empty.
bool DeleteQuestion(SaveList& l) {
    char path[256];
    // The path is copied before the question is shown, and it is this copy that gets deleted.
    // Callers keep the new-save row away from here.
    const bool found = SelectedPath(l, path);
    Background();
    DrawOneString(W() / 2, 80 + Dy(), PlayerName, 2);
    if (found)
        if (const u8* t = LoadGameScreen()) DrawScreenSaveNoFlip(t, W() / 2 - 80, 130 + Dy());
    BoxBlit();
    SavedConfirmMenu[0] = 0;
    MenuMouseTake();
    int r;
    // Any result other than delete, keep or cancel shows the question again.
    do r = DoGameMenu(SavedConfirmMenu);
    while (r != kQuestionDelete && r != kQuestionKeep && r != kMenuCancel);
    ReleaseAfterQuestion();
    if (r == kQuestionDelete) {
        // The listed save's own file, never whatever GamePathname holds later.
        // A replay leaves it in place and goes on as the recorded deletion did.
        const bool kept = found && Directories_ReplayKeepsOut("deleting a save", path);
        // The row goes only when the file was really removed, or when a replay keeps the file and
        // must still show the same list as the recording.
        if (found && (kept || remove(path) == 0)) {
            if (!kept) Log_Info("Save       deleted %s", path);
            const bool last = l.sel == l.n - 1;
            // Closes the gap: with n = 5 and sel = 1, three pointers move down and sel now names
            // the save that followed. Deleting the last entry moves nothing, so sel steps back
            // instead.
            if (!last) memmove(&l.names[l.sel], &l.names[l.sel + 1], sizeof(char*) * (size_t)(l.n - l.sel - 1));
            l.n--;
            if (l.n == 0) return false;
            if (last) {
                l.sel = l.n - 1;
                // Needed only when the deleted save was alone in the window; otherwise top stays
                // and one row fewer is shown.
                if (l.top > l.sel) l.top = l.sel;
            }
        } else {
            Log_Warn("Save       could not delete %s", found ? path : l.names[l.sel]);
        }
    }
    Background();
    DrawWhole(l);
    return true;
}

void WaitChooseReleased() {
    // Holds until the choosing press is let go, so the same press cannot also confirm the name
    // about to be typed. Input is read at least once, and skipped modals end the wait.
    do MyGetInput();
    while (((Input & kActChoose) || MyKey == kKeyReturn || MyKey == kKeyPadEnter) &&
           !(DbgSkipModals || Console_SkipModals()));
}

// The new character of this pass, 0 when none.
u32 NextChar() { return GetAscii(); }

// Draws the row being edited (the highlighted row, the name, right-aligned
// before the cursor when too wide, and the blinking cursor); answers the right
// edge of the centred name.
int DrawNameRow(int y) {
    DrawOneString(W() / 2, y, PlayerName, 1);
    return PlayerName[0] ? W() / 2 + SizeFont(PlayerName) / 2 : W() / 2;
}

enum EntryEnd { ENTRY_ACCEPTED, ENTRY_ABANDONED };

// Three rules: a date-shaped name passes only if it is the one editing began with, an empty name
// is refused, and a name that already has a file passes only if it is that starting name.
bool NameAcceptable(const char* start) {
    if (IsDatetimeReservedShape(PlayerName) && strcmp(PlayerName, start)) return false;
    if (!PlayerName[0]) return false;
    char keep[sizeof GamePathname];
    // FindPlayerFile changes GamePathname, so the lookup is undone to keep a mere check from
    // redirecting the save.
    memcpy(keep, GamePathname, sizeof keep);
    const bool taken = FindPlayerFile() != 0;
    memcpy(GamePathname, keep, sizeof keep);
    return !taken || !strcmp(PlayerName, start);
}

EntryEnd NameEntry(SaveList& l) {
    // Throws away characters typed before the field opened, which would otherwise land in the
    // name.
    while (NextChar()) {
    }
    char start[sizeof PlayerName];
    memcpy(start, PlayerName, sizeof start);
    // Records the file the name came from only when it exists and is an ordinary save; automatic
    // and current saves leave OldGamePathname as it was.
    if (FindPlayerFile() && PlayerName[0] && !IsAutoOrCurrent(PlayerName) && GamePathname[0] &&
        !PathIsFixedFile(GamePathname))
        snprintf(OldGamePathname, sizeof OldGamePathname, "%s", GamePathname);
    // While this holds, the first typed character replaces the whole automatic name: typing B
    // leaves just "B". Erasing instead shortens the name and ends the state.
    bool autoName = IsDatetimeReservedShape(PlayerName);
    const int y = RowY(l.sel - l.top);
    CursorActif = 1;
    NameFieldEditing = 1;
    ManageTime();
    u32 phaseEnd = TimerRefHR + 400;
    int right = W() / 2 + SizeFont(PlayerName) / 2;
    CursorY = y + 2;
    CursorX = PlayerName[0] ? right - 4 : W() / 2 - 20;
    EntryEnd result = ENTRY_ABANDONED;
    for (bool done = false; !done;) {
        UpdateKeyboardState();
        ManageTime();
        if ((s32)(TimerRefHR - phaseEnd) >= 0) {
            CursorActif = !CursorActif;
            // The cursor shows for 400 ms and hides for 200 ms; its position is worked out again
            // each time it comes back.
            phaseEnd = TimerRefHR + (CursorActif ? 400 : 200);
            if (CursorActif) {
                CursorY = y + 2;
                CursorX = PlayerName[0] ? right - 4 : W() / 2 - 20;
            }
        }
        right = DrawNameRow(y);
        BoxBlit();
        // Leaves with ENTRY_ABANDONED, so nobody is needed to close the field.
        if (DbgSkipModals || Console_SkipModals()) break;
        while (u32 c = NextChar()) {
            bool validate = false, erase = false;
            if (c & 0x40000000) {
                // Of the codes with this high bit only two act: one erases, and 0x58, which is 88
                // or kKeyPadEnter, confirms. The rest are ignored.
                if (c == 0x40000050) erase = true;
                else if (c == 0x40000058) validate = true;
                else continue;
            } else if (c < 128 && strchr("<>:\"|\\/", (int)c) && c != 0) {
                // Characters that have a meaning in paths are dropped without a sound.
                continue;
            } else if (c == 27) {
                memcpy(PlayerName, start, sizeof start);
                done = true;
                break;
            } else if (c == 8) {
                erase = true;
            } else if (c == 13) {
                validate = true;
            } else if (c >= 32 && c <= 122) {
                // Accepts codes 32 to 122, up to z. The width test uses the edge before this
                // character: on a 640-pixel screen typing stops once the name reaches past column
                // 549, or at 99 characters.
                const size_t len = strlen(PlayerName);
                if (autoName) {
                    PlayerName[0] = (char)c;
                    PlayerName[1] = 0;
                } else if (right <= W() / 2 + 229 && len < kTypedNameMax) {
                    PlayerName[len] = (char)c;
                    PlayerName[len + 1] = 0;
                }
                autoName = false;
            } else {
                continue;
            }
            if (erase) {
                const size_t len = strlen(PlayerName);
                if (len) PlayerName[len - 1] = 0;
                autoName = false;
            }
            // Measured again after each character, as one pass may handle several and the width
            // limit relies on this value.
            right = W() / 2 + (PlayerName[0] ? SizeFont(PlayerName) / 2 : 0);
            if (validate) {
                if (NameAcceptable(start)) {
                    result = ENTRY_ACCEPTED;
                    done = true;
                    break;
                }
                // A refused name is replaced by the starting one and editing goes on, so autoName
                // has to be worked out again too.
                PlayRefusal();
                memcpy(PlayerName, start, sizeof start);
                autoName = IsDatetimeReservedShape(PlayerName);
                right = W() / 2 + (PlayerName[0] ? SizeFont(PlayerName) / 2 : 0);
            }
        }
    }
    // Every way out of the loop comes through here, so the input that ended the entry is let go
    // before the list reads again, and both editing flags are cleared.
    WaitNoInput();
    CursorActif = 0;
    NameFieldEditing = 0;
    return result;
}

int Leave(SaveList&, int result) {
    MenuMouseRelease();
    return result;
}

}  // namespace

void DrawCadreNewGame() {
    const int entry = DistribVersion != 0 && DistribVersion != 3 ? 16 : 11;
    const int y0 = 49 + Dy(), x = W() / 2;
    // Taken before the box is filled and restored after the frame is drawn, with the same
    // rectangle, so that the corners get back what was behind them.
    BackupAngles(x - 81, y0, x + 80, y0 + 121);
    Box(x - 80, y0 + 1, x + 79, y0 + 120, 0);
    DrawCadre(x - 81, y0, x + 80, y0 + 121, CADRE_PIXEL_CORNERS);
    RestoreAngles(x - 81, y0, x + 80, y0 + 121);
    QueueClipped(x - 81, y0, x + 82, y0 + 123);
    const u8* bank = HQRPtrSprite ? (const u8*)HQR_Get(HQRPtrSprite, entry, nullptr) : nullptr;
    // The first two bytes of the entry are halved to centre the picture at x and 110 + Dy(), the
    // middle of the frame. With no entry the frame stays empty.
    if (const u8* e = Bank_Entry(bank, 0)) AffGraph(0, x - e[0] / 2, 110 + Dy() - e[1] / 2, bank);
}

// Returns 0 when nothing was chosen, 1 when a save is to be loaded and 2 when one is to be
// written, with PlayerName and GamePathname set for that choice. On entry PlayerName tells which
// row to select first.
int ChoosePlayerName(int titleText, int mode) {
    // The list shows the save folder as it is: a recording notes what it
    // holds, so that a replay says where its own folder differs.
    Record_NoteSaveFolder(1);
    // The object outlives the call, so state left from the last run must be reset below before it
    // is used.
    static SaveList* s_list = new SaveList;   // the name buffers are large: made once
    SaveList& l = *s_list;
    l.title = titleText;
    l.mode = mode;
    l.newRow = false;
    l.thumbPending = true;

    // The thumbnails read other saves' headers, which name their own scene,
    // player, file and version: a screen left without a choice gives back
    // all of them, and none ever changes the running game's version.
    const s32 entryNewCube = NewCube;
    const u8 entryVersion = NumVersion;
    char entryName[sizeof PlayerName], entryPath[sizeof GamePathname];
    memcpy(entryName, PlayerName, sizeof entryName);
    memcpy(entryPath, GamePathname, sizeof entryPath);
    OldGamePathname[0] = 0;

    memcpy(Log, Screen, (size_t)W() * H());
    if (FlagShadeMenu) {
        ShadeBoxBlk(0, 0, W() - 1, H() - 1, kMenuShadeLevel);
        QueueWholeScreen();
        if (PtrPalNormal) SetVideoPalette(PtrPalNormal);
        else Log_Warn("Invalid palette update: start=%d count=%d", 0, 256);
    } else {
        QueueWholeScreen();
    }

    l.n = PlayerGameList(l.names.data(), l.text.data(), mode);
    // Building the list may have changed PlayerName, and the search for the starting row needs the
    // name the caller gave.
    memcpy(PlayerName, entryName, sizeof entryName);
    // Leaves directly, since the mouse has not been taken yet and there is nothing to release.
    if (mode == 0 && l.n == 0) return 0;
    if (mode == 1) {
        if (l.n <= kMaxSavesWithNewRow) {
            l.names[l.n++] = NewGameTxt;
            l.newRow = true;
        } else {
            l.mode = 0;   // a full list only writes over an existing save
        }
    }

    // The last entry is the default, which is why the search stops before it: an unknown name
    // lands on the new-save row if there is one. An empty name selects the first row.
    l.sel = l.n - 1;
    if (!PlayerName[0]) {
        l.sel = 0;
    } else {
        for (int i = 0; i < l.n - 1; i++)
            if (!strcasecmp(l.names[i], PlayerName)) {
                l.sel = i;
                break;
            }
    }
    // Puts a far selection on the fifth row: sel = 7 gives top = 3.
    l.top = l.sel > kRows - 1 ? l.sel - (kRows - 1) : 0;

    InitDial(0);
    WaitNoKey = 1;
    MyKey = 0;
    MenuInput_Suppress();
    MenuMouseTake();
    Menu_ResetMarquee();

    auto leave = [&](int result) {
        // Runs for each exit after the mouse is taken. The version always goes back; the path goes
        // back only when nothing was chosen. For a load, the name is set again from the list after
        // any restore and its file is looked up.
        if (Key == kKeyEscape || (Input & kActCancel) || result == 0) {
            NewCube = entryNewCube;
            memcpy(PlayerName, entryName, sizeof entryName);
        }
        if (result == 0) memcpy(GamePathname, entryPath, sizeof entryPath);
        NumVersion = entryVersion;
        if (result == 1) {
            snprintf(PlayerName, sizeof PlayerName, "%s", l.names[l.sel]);
            FindPlayerFile();
            // Before a load the other rows are wiped back to the background, leaving the chosen
            // one on screen.
            for (int r = 0; r < kRows && l.top + r < l.n; r++) {
                if (l.top + r == l.sel) continue;
                const int y = RowY(r);
                CopyBlock(W() / 2 - 275, y - 25, W() / 2 + 275, y + 25, Screen, W() / 2 - 275, y - 25, Log);
                if (FlagShadeMenu) ShadeBoxBlk(W() / 2 - 275, y - 25, W() / 2 + 275, y + 25, kMenuShadeLevel);
                QueueClipped(W() / 2 - 275, y - 25, W() / 2 + 276, y + 26);
            }
            BoxBlit();
        }
        return Leave(l, result);
    };

    if (Input & kActCancel) return leave(0);
    DrawWhole(l);

    // Index in the whole list, not on screen, of the row where the button went down; -1 while no
    // press is being followed.
    int pressRow = -1;
    // As in the menus: a motion from before the list showed picks no row.
    s_mouseMotionFlag = 0;
    for (;;) {
        if (l.thumbPending) UpdateThumbnail(l);
        DrawOneString(W() / 2, RowY(l.sel - l.top), l.names[l.sel], 1);
        BoxBlit();
        ManageTime();
        const bool mouse = FlagMenuMouse && s_menuMouseRefCount > 0;
        // Without a mouse, input is read only once this much time has passed. With one it is read
        // every pass, so the direction moves below test due again to keep their pace.
        const bool due = TimerRefHR - l.lastDraw > kRepeatMs;
        if (mouse || due) MyGetInput();
        if (DbgSkipModals || Console_SkipModals()) return leave(0);
        // Copied now because a redraw further down clears MyKey.
        const u32 key = (u32)MenuKey_NumpadToNav((int)MyKey);
        const int before = l.sel, beforeTop = l.top;
        bool mouseChoice = false;

        if (mouse) {
            // Losing the focus drops the press being followed and reports neither press nor
            // release, so coming back cannot choose a row.
            const bool focusLost = s_prevAppActive && !AppActive;
            const bool wasDown = focusLost ? false : (s_prevClick & 1);
            if (focusLost) pressRow = -1;
            s_prevAppActive = AppActive;
            const bool motion = s_mouseMotionFlag;
            s_mouseMotionFlag = 0;
            s_prevClick = (u32)Click;
            const bool down = Click & 1;
            const bool press = down && !wasDown && !focusLost, release = !down && wasDown && !focusLost;
            int row = -1;
            // Each row answers 25 pixels above and below its centre. At 480 lines the first covers
            // 180 to 230 and the second 240 to 290, so a pointer at 235 hits neither.
            for (int r = 0; r < kRows && l.top + r < l.n; r++)
                if (MouseX >= W() / 2 - 275 && MouseX <= W() / 2 + 275 && MouseY >= 180 + 60 * r + Dy() &&
                    MouseY <= 230 + 60 * r + Dy())
                    row = l.top + r;
            if (press) {
                if (row >= 0) pressRow = row, l.sel = row;
                else if (pressRow >= 0) l.sel = pressRow;
            } else if (down) {
                // While the button is held the pressed row stays selected, wherever the pointer
                // goes. With no button, only real motion selects, so a resting pointer does not
                // fight the keyboard.
                if (pressRow >= 0) l.sel = pressRow;
            } else if (pressRow < 0 && row >= 0 && motion) {
                l.sel = row;
            }
            if (release && pressRow >= 0) {
                // Letting go chooses only over the row that was pressed; moving off it first calls
                // the click off.
                mouseChoice = row == pressRow;
                pressRow = -1;
            }
            if (MouseWheelYAccum) {
                const int steps = MouseWheelYAccum;
                MouseWheelYAccum = 0;
                l.Select(l.sel + steps);
            }
        }

        switch (key) {
        case kKeyPageDown:
            // Moves selection and window together: from sel = 2, top = 0 in a list of 20 to sel =
            // 7, top = 5, still the third row. Near the end top stops at n - 5, or at 0 for a
            // short list.
            l.sel = l.sel + 5 < l.n - 1 ? l.sel + 5 : l.n - 1;
            if (l.sel > l.top + kRows - 1) {
                l.top += 5;
                if (l.top > l.n - 5) l.top = l.n - 5 > 0 ? l.n - 5 : 0;
                if (l.sel > l.top + kRows - 1) l.top = l.sel - (kRows - 1);
            }
            break;
        case kKeyPageUp:
            l.sel = l.sel - 5 > 0 ? l.sel - 5 : 0;
            if (l.sel < l.top) l.top = l.sel;
            break;
        case kKeyHome: l.sel = l.top = 0; break;
        case kKeyEnd:
            l.sel = l.n - 1;
            l.top = l.n - 5 > 0 ? l.n - 5 : 0;
            break;
        default: break;
        }
        // Both direction bits together move nothing, and the ends of the list do not wrap.
        if (due && (s_input & 3) == 2 && l.sel < l.n - 1) l.Select(l.sel + 1);
        if (due && (s_input & 3) == 1 && l.sel > 0) l.Select(l.sel - 1);
        if (l.sel != before || l.top != beforeTop) {
            if (l.top != beforeTop) {
                // Rows that scrolled away leave the background.
                for (int r = 0; r < kRows; r++) {
                    const int y = RowY(r);
                    CopyBlock(W() / 2 - 275, y - 25, W() / 2 + 275, y + 25, Screen, W() / 2 - 275, y - 25, Log);
                    if (FlagShadeMenu) ShadeBoxBlk(W() / 2 - 275, y - 25, W() / 2 + 275, y + 25, kMenuShadeLevel);
                }
            }
            // Clears Input, so a choose or cancel bit that arrived with a move is dropped, while
            // key and mouseChoice still count.
            DrawRows(l);
            l.thumbPending = true;
        }

        if ((key == kKeyD || key == kKeyBackspace || key == kKeyDelete) && !l.OnNewRow()) {
            // An emptied list has no row left to draw, so the screen closes as if nothing had been
            // chosen.
            if (!DeleteQuestion(l)) return leave(0);
            continue;
        }

        if ((Input & kActChoose) || mouseChoice || key == kKeyReturn || key == kKeyPadEnter) {
            // A choice can come in the same pass as a move; this brings the picture and PlayerName
            // up to the chosen row first.
            if (l.thumbPending) UpdateThumbnail(l);
            if (l.mode == 0) return leave(1);
            // Stays empty for the new-save row and for a name without a file; the branches below
            // take that to mean there is no existing save to replace.
            char remembered[256] = "";
            if (l.OnNewRow()) PlayerName[0] = 0;
            else SelectedPath(l, remembered);
            WaitChooseReleased();
            if (!LastInputWasKeyboard) {
                // If no automatic name can be made, control falls through to typing one.
                if (l.OnNewRow()) {
                    if (MakeAutoSaveName(PlayerName)) {
                        BuildSavePath(0, nullptr);
                        return leave(2);
                    }
                } else if (!remembered[0]) {
                    BuildSavePath(0, nullptr);
                    return leave(2);
                } else if (IsDatetimeReservedShape(PlayerName)) {
                    // A save with an automatic name gets a fresh one, while a save named by the
                    // player keeps its name and path and is written over.
                    RefreshAutoSaveName(remembered);
                    return leave(2);
                } else {
                    snprintf(GamePathname, sizeof GamePathname, "%s", remembered);
                    return leave(2);
                }
            }
            if (NameEntry(l) == ENTRY_ACCEPTED) {
                if (!remembered[0]) BuildSavePath(1, nullptr);
                else if (IsDatetimeReservedShape(PlayerName)) RefreshAutoSaveName(remembered);
                else BuildSavePath(1, remembered);
                return leave(2);
            }
            // Abandoning the entry must also forget the file NameEntry recorded, or a later choice
            // in this run could still refer to it.
            OldGamePathname[0] = 0;
            WaitChooseReleased();
            // The name was emptied for typing, so the row's own text is put back.
            if (l.OnNewRow()) snprintf(PlayerName, sizeof PlayerName, "%s", NewGameTxt);
            if (MyKey == kKeyEscape || (Input & kActCancel)) return leave(0);
            Background();
            DrawWhole(l);
            continue;
        }
        if (key == kKeyEscape || (Input & kActCancel)) return leave(0);
    }
}
