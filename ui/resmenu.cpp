// The resolution list of the display menu: the display's sizes as a menu
// table, the current size marked; choosing one switches at once, writes the
// configuration and rebuilds the background at the new size.
#include <cstring>
#include "ui/ui.h"
#include "world/world.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "platform/input.h"
#include "data/config.h"
#include "platform/display_sizes.h"
#include "platform/screen.h"
#include "render/box.h"
#include "render/frame.h"
#include "world/frame.h"

// Nonzero only while the list is open: ResolutionMenuRun clears it on leaving, after which
// ResMenu_Entry returns null for every index.
int s_resMenuCount;
// Four header words, the back row and at most 8 sizes.
u16 ResolutionMenu[4 + 2 * (1 + 8)];

namespace {

DisplayEntry s_resMenuEntries[8];
int s_resMenuBuilt;   // entries filled by the last build, kept while the list shows ids

// The base size counts when it is set; a zero width or height falls back to ModeDesiredX or
// ModeDesiredY.
void CurrentSize(u32* w, u32* h) {
    *w = g_baseW ? g_baseW : ModeDesiredX;
    *h = g_baseH ? g_baseH : ModeDesiredY;
}

// Gives a menu row, not an entry index: row 0 is the back row, so entry 2 is row 3. A size not in
// the list gives -1.
int MarkOfCurrent() {
    u32 w, h;
    CurrentSize(&w, &h);
    for (int i = 0; i < s_resMenuCount; i++)
        if (s_resMenuEntries[i].width == w && s_resMenuEntries[i].height == h) return i + 1;
    return -1;
}

}  // namespace

// The pointer leads into the static array, whose contents the next build overwrites.
const DisplayEntry* ResMenu_Entry(int index) {
    return index >= 0 && index < s_resMenuCount ? &s_resMenuEntries[index] : nullptr;
}

void BuildResolutionMenu() {
    int n = Display_BuildEntries(s_resMenuEntries);
    if (n < 0) n = 0;
    if (n > 8) n = 8;
    s_resMenuBuilt = n;
    ResolutionMenu[1] = (u16)(n + 1);
    ResolutionMenu[2] = 260;
    ResolutionMenu[3] = 0;
    ResolutionMenu[4] = 0;
    ResolutionMenu[5] = kMenuBackText;
    // Text id 2200 + i stands for entry i: 3 sizes make 4 rows, with the ids 2200 to 2202.
    for (int i = 0; i < n; i++) {
        ResolutionMenu[6 + 2 * i] = 0;
        ResolutionMenu[7 + 2 * i] = (u16)(2200 + i);
    }
    // Must be set before MarkOfCurrent, which searches only this many entries.
    s_resMenuCount = n;
    int mark = MarkOfCurrent();
    // Without a match the selection falls on the back row, while the mark stays -1.
    ResolutionMenu[0] = (u16)(mark > 0 ? mark : 0);
    s_menuMarkRow = mark;
}

void ApplyResolutionChoice(u32 width, u32 height) {
    u32 w, h;
    CurrentSize(&w, &h);
    if (width == w && height == h) return;
    // A failed switch leaves the configuration and the buffers as they were.
    if (!Res_Switch(width, height)) return;
    WriteOwnedConfig();
    if (OrgPtrDef) {
        char path[256];
        DiscoverEndingAndAppend(path, directoriesResDir, "zarn.cfg");
        DefFileBufferAppendFile(path);
    }
    // Taken after the switch, so that the copies below cover the new size.
    const size_t size = (size_t)ModeDesiredX * ModeDesiredY;
    BoxReset();
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
    if (!FlagShadeMenu) {
        LoadMenuPicture(Screen);
        memcpy(Log, Screen, size);
    } else {
        AffScene(1);
    }
    memcpy(ScreenAux, Screen, size);
    memcpy(Screen, Log, size);
    BoxReset();
    InitPlasmaMenu();
    if (FlagShadeMenu) ShadeBoxBlk(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, kMenuShadeLevel);
    BoxStaticFullflip();
}

void ResolutionMenuRun() {
    BuildResolutionMenu();
    Menu_BackgroundFromScreen();
    for (;;) {
        int r = DoGameMenu(ResolutionMenu);
        if (r == kMenuBackText || r == kMenuCancel) {
            s_menuMarkRow = -1;
            s_resMenuCount = 0;
            Menu_BackgroundFromScreen();
            WaitNoInput();
            return;
        }
        if (r >= 2200 && r < 2200 + s_resMenuCount) {
            const DisplayEntry& e = s_resMenuEntries[r - 2200];
            ApplyResolutionChoice(e.width, e.height);
            // Searched again rather than taken from the choice, so a failed switch keeps the mark
            // on the size still in use.
            s_menuMarkRow = MarkOfCurrent();
        }
    }
}
