// Keep-or-revert dialog after a resolution change made from the console: a
// framed box over the darkened scene with a 15-second countdown on its Revert
// row. Keeping writes the configuration; reverting or letting the time run
// out switches back to the previous size.
#include <cstdio>
#include <cstring>
#include "ui/ui.h"
#include "devtools/devtools.h"
#include "world/world.h"
#include "data/settings_vars.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/directories.h"
#include "data/files.h"
#include "game/game.h"
#include "game/savefile.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/display_sizes.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "world/frame.h"
#include "world/scene_palette.h"

namespace {

constexpr u32 kRevertMs = 15000;
constexpr int kDialogMaxChars = 127;
// Armed by Res_BeginRevertCountdown and cleared by Res_CancelPendingRevert, which the dialog
// itself calls on entry, so one resolution change opens it at most once.
bool s_revertPending;
u32 s_revertPrevW, s_revertPrevH, s_revertNewW, s_revertNewH;

const char* Label(int id) {
    // A Language outside 0 to 5 falls back to column 1, so a bad setting cannot index past the
    // last column used here. The id is not checked.
    int column = (Language >= 0 && Language <= 5) ? Language : 1;
    return LocalizedMenuLabels[id].text[column];
}

void DrawFrame(u32 start, int selection) {
    const int w = (int)ModeDesiredX, h = (int)ModeDesiredY, o = w / 2, p = h / 2;
    // Adding 999 to the time left rounds it up: at the start 15999 / 1000 shows 15, after 1000 ms
    // 14999 / 1000 shows 14, and the last millisecond still shows 1.
    const u32 seconds = (start + 15999u - TimerRefHR) / 1000u;
    // Screen keeps the unshaded scene, so each frame starts from it; shading Log again without
    // this copy would darken it further on every pass.
    memcpy(Log, Screen, (size_t)w * h);
    ShadeBoxBlk(0, 0, w - 1, h - 1, 7);
    ShadeBoxBlk(o - 290, p - 126, o + 289, p + 125, 7);
    DrawCadre(o - 290, p - 126, o + 289, p + 125, CADRE_PIXEL_CORNERS);
    char line[128];
    RevertDialog_DrawCenteredText(o, p - 91, Label(16));
    // The label is itself the format string, so each language's text must carry matching
    // conversions: two unsigned values for label 17, one int for label 20.
    snprintf(line, sizeof line, Label(17), s_revertNewW, s_revertNewH);
    RevertDialog_DrawCenteredText(o, p - 58, line);
    RevertDialog_DrawCenteredText(o, p - 26, Label(18));
    char row[64];
    snprintf(line, sizeof line, Label(20), (int)seconds);
    CopyUtf8ToCp850(row, line, sizeof row);
    DrawOneString(o, p + 24, row, selection == 0 ? 1 : 0);
    snprintf(line, sizeof line, "%s", Label(19));
    CopyUtf8ToCp850(row, line, sizeof row);
    DrawOneString(o, p + 84, row, selection == 1 ? 1 : 0);
    // The frame plus one pixel on each side, cut to the screen. x1 and y1 are exclusive but
    // BoxStaticAdd takes inclusive corners: with w = 640, x0 is 29 and x1 is 611, so columns 29 to
    // 610 are queued.
    int x0 = o - 291 > 0 ? o - 291 : 0, y0 = p - 127 > 0 ? p - 127 : 0;
    int x1 = o + 291 < w ? o + 291 : w, y1 = p + 127 < h ? p + 127 : h;
    if (x0 < x1 && y0 < y1) BoxStaticAdd(x0, y0, x1 - 1, y1 - 1);
    BoxStaticFullflip();
}

}  // namespace

// Null gives an empty string. Longer text is cut at 127 characters, so out must hold
// kDialogMaxChars + 1 bytes; the count returned leaves out the terminator.
int RevertDialog_ToCodePage(const char* utf8, char* out) {
    const u8* p = reinterpret_cast<const u8*>(utf8 ? utf8 : "");
    int n = 0;
    while (*p && n < kDialogMaxChars) {
        u32 cp;
        int len;
        if (p[0] < 0x80) {
            cp = p[0];
            len = 1;
        } else if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            // Bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, one output character. A terminator fails the
            // continuation test, so a sequence cut short never reads past the end.
            cp = (u32)(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            len = 2;
        } else if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            cp = (u32)(p[0] & 0x0F) << 12 | (u32)(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            len = 3;
        } else {
            out[n++] = (char)p[0];   // not a sequence this font knows: the byte as it is
            p++;
            continue;
        }
        out[n++] = (char)(cp >= 0x80 ? UnicodeToCp850(cp) : (u8)cp);
        p += len;
    }
    out[n] = 0;
    return n;
}

void RevertDialog_DrawCenteredText(int x, int y, const char* text) {
    char line[kDialogMaxChars + 1];
    // Converted before it is measured, so that SizeFont sees the same bytes Font draws.
    RevertDialog_ToCodePage(text, line);
    x -= SizeFont(line) / 2;
    ColMask = 0;
    Font(x + 4, y - 14, line);
    ColMask = 15;
    Font(x, y - 18, line);
}

void Res_BeginRevertCountdown(unsigned prevW, unsigned prevH) {
    s_revertPending = true;
    s_revertPrevW = prevW;
    s_revertPrevH = prevH;
    // The size the player chose, not the one an interior renders at.
    s_revertNewW = g_baseW ? g_baseW : ModeDesiredX;
    s_revertNewH = g_baseH ? g_baseH : ModeDesiredY;
}

bool Res_HasPendingRevert() { return s_revertPending; }

void Res_CancelPendingRevert() { s_revertPending = false; }

void Res_RunRevertDialogIfPending() {
    if (!s_revertPending) return;
    Res_CancelPendingRevert();
    SaveTimer();

    // View and light are copied here and put back after RestoreScreen, so nothing the redraw does
    // to them outlives the dialog.
    const s32 cam[7] = {VueOffsetX, VueOffsetY, VueOffsetZ, AlphaCam, BetaCam, GammaCam, VueDistance};
    const int alphaLight = AlphaLight, betaLight = BetaLight;
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    SetVideoPalette(PtrPal);

    const size_t size = (size_t)ModeDesiredX * ModeDesiredY;
    BoxReset();
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
    AffScene(1);
    // ScreenAux must take the old picture before the fresh scene in Log replaces it in Screen,
    // where DrawFrame then finds its background.
    memcpy(ScreenAux, Screen, size);
    memcpy(Screen, Log, size);
    BoxReset();
    InitPlasmaMenu();

    ManageTime();
    const u32 start = TimerRefHR, deadline = start + kRevertMs;
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(0x7F3);
    MenuInput_Suppress();
    int selection = 0;
    bool keep = false;
    // With no one to answer, the new resolution goes back as if the time ran out.
    if ((s32)(TimerRefHR - deadline) < 0 && !Console_SkipModals()) {
        for (;;) {
            Timer_FixedDtPump();
            ManageTime();
            MyGetInput();
            MyKey = (u32)MenuKey_NumpadToNav((int)MyKey);
            // Row 1 keeps and row 0 reverts. The selection starts on 0, so confirming without
            // moving reverts.
            if (s_input & 2) selection = 1;
            else if (s_input & 1) selection = 0;
            if ((Input & 0x2F0) || MyKey == 40 || MyKey == 44) {
                keep = selection == 1;
                break;
            }
            if (Input & 0x400) break;
            // These keys keep at once, whichever row is highlighted; the pair tested next reverts
            // in the same way.
            if (MyKey == 13 || MyKey == 18 || MyKey == 22 || MyKey == 28) {
                keep = true;
                break;
            }
            if (MyKey == 17 || MyKey == 41) break;
            DrawFrame(start, selection);
            // The signed difference stays right when the 32-bit timer wraps: now 0xFFFFFFF0
            // against deadline 0x10 gives -32, still running. Running out leaves keep false.
            if ((s32)(TimerRefHR - deadline) >= 0) break;
        }
    }

    LogPrintf("Res_Switch: revert dialog -> %s (target was %ux%u)\n", keep ? "KEEP" : "REVERT", s_revertNewW,
              s_revertNewH);
    RestoreScreen();
    VueOffsetX = cam[0], VueOffsetY = cam[1], VueOffsetZ = cam[2];
    AlphaCam = cam[3], BetaCam = cam[4], GammaCam = cam[5];
    VueDistance = cam[6];
    AlphaLight = alphaLight, BetaLight = betaLight;

    // Waits until the press that answered is let go, so the game does not receive it. This
    // SaveTimer has its own RestoreTimer; the next one closes the pair opened on entry.
    if (s_held) {
        SaveTimer();
        do MyGetInput();
        while (s_held);
        RestoreTimer();
    }
    RestoreTimer();

    if (keep) {
        WriteOwnedConfig();
        if (OrgPtrDef) {
            char path[256];
            DiscoverEndingAndAppend(path, directoriesResDir, "zarn.cfg");
            DefFileBufferAppendFile(path);
        }
    } else {
        Res_SwitchForRun(s_revertPrevW, s_revertPrevH);
    }
}
