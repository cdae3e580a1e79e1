// The inventory: the hero's objects as small turning models in a grid of 35
// slots over the frozen scene, the selected one's name below. A second on a
// usable object zooms it up; the describe action moves it to the top and
// shows its description; the use action hands it to the game loop.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "render/line.h"
#include "render/math3d.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "render/sprite.h"
#include "ui/screen_kit.h"
#include "ui/ui.h"
#include "world/world.h"

// Runs the inventory as a modal loop that works on three buffers: BufSpeak keeps the scene with
// the empty panels, Log is drawn in and presented, and Screen holds what must reappear when a
// moving box leaves. Each pass reads the input, moves the selection, steps FlagZoomed by the clock
// and redraws the selected slot; the other slots are redrawn only when the selection leaves them
// or a description ends. SlotBox turns the zoom state and its start time into a rectangle and
// focal factor. InitTabIndir has to fill the slot table before a slot is drawn.
u8 TabIndir[kInvSlots];
int InvCoul = 166;
// Zoom state of the selected slot: 0 at rest, 1 waiting out the second, 2 growing, 3 full size, 4
// moving to the describe place, 5 there, 6 going back, 7 arrived. The menu loop consumes 5 and 7
// in the pass that reaches them.
int FlagZoomed;
T_MEMO_TIMER_ZOOM MemoTimerZoom;
int MemoLFactor;
int XObj0, YObj0, XObj1, YObj1;
// The box the selected slot was last drawn in. It is the start of the move to the describe place,
// and the area to present again when a moving box has left it.
int OldX0, OldY0, OldX1, OldY1;
int S_X0, S_Y0, S_X1, S_Y1;
// When the selected model began to turn. The time since then is only added to the object's stored
// angle, Info1, when the selection leaves or a description ends.
u32 TimerRot;
char s_inv_capture_path[256];
int s_inv_capture_countdown;

namespace {

constexpr u32 kKeyEscape = 41;
constexpr u32 kActionMenus = 0x400;
constexpr u32 kActionUse = 0x200;
constexpr u32 kActionDescribe = 0x40000;
constexpr u32 kLeaveActions = 0x440;      // inventory, menus
// Takes in the use bit 0x200 but not the describe bit 0x40000, so holding describe does not keep
// the directions locked.
constexpr u32 kHeldActions = 0x2F0;       // actions 4 to 7 and 9
constexpr u32 kOpenLatch = 0x640;
constexpr int kLFGrid = 200, kLFZoom = 580;
constexpr int kAnimMs = 500;
constexpr u32 kFlagCount = 0x2, kFlagGauge = 0x4, kFlagGreyed = 0x10;
constexpr int kGaugeOutline = 15;
// The grid's own light, whatever the scene's.
constexpr int kInvAlphaLight = 896, kInvBetaLight = 950;

struct Rect {
    int x0, y0, x1, y1;
};

int W() { return (int)ModeDesiredX; }
int H() { return (int)ModeDesiredY; }
int InvX0() { return W() <= 640 ? 0 : W() / 2 - 320; }
int InvY0() { return H() <= 480 ? 0 : H() / 2 - 240; }

// Slots run down the columns, five to a column. At 640x480 slot 7 is column 1, row 2, so its
// corner is (16 + 87, 16 + 162) = (103, 178) and its box ends at (182, 251).
Rect SlotRect(int n) {
    const int x0 = InvX0() + 16 + 87 * (n / 5), y0 = InvY0() + 16 + 81 * (n % 5);
    return {x0, y0, x0 + 79, y0 + 73};
}
Rect ZoomRect() { return {W() / 2 - 123, InvY0() + 90, W() / 2 + 117, InvY0() + 330}; }
Rect DescribeRect() { return {InvX0() + 277, InvY0() + 16, InvX0() + 356, InvY0() + 89}; }
// The time is clamped, so a late frame lands exactly on b instead of beyond it. At 250 ms an edge
// going from 16 to 197 stands at 16 + 181 * 250 / 500 = 106.
Rect Lerp(const Rect& a, const Rect& b, int t) {
    t = std::clamp(t, 0, kAnimMs);
    auto l = [t](int u, int v) { return u + (v - u) * t / kAnimMs; };
    return {l(a.x0, b.x0), l(a.y0, b.y0), l(a.x1, b.x1), l(a.y1, b.y1)};
}
Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// 255 means both an empty slot and an index outside the grid, so test the result with Owned before
// using it as an index into TabInv.
int ObjectOf(int slot) { return slot >= 0 && slot < kInvSlots ? TabIndir[slot] : 255; }
bool Owned(int obj) { return obj >= 0 && obj < kNbInvObjs && ListVarGame[obj] != 0; }
bool Greyed(int obj) { return (TabInv[obj].Value1 & kFlagGreyed) != 0; }

// The picture of the object's current variant: its model, name and description.
int PictureOf(int obj) {
    // Holding picks one of six bytes starting at byte 18 of the entry, so this read depends on the
    // exact layout of the TabInv structure. A variant outside 0 to 5 gives -1, which callers treat
    // as nothing to draw or name.
    const s16 v = TabInv[obj].Holding;
    if (v < 0 || v > 5) return -1;
    return reinterpret_cast<const u8*>(&TabInv[obj])[18 + v];
}

// The unsigned difference stays right when the timer wraps around.
u32 Elapsed() { return TimerRefHR - (u32)MemoTimerZoom.Start; }

void StartZoomState(int state) {
    FlagZoomed = state;
    MemoTimerZoom.Start = (s32)TimerRefHR;
}

// The box the slot is drawn in and its focal factor in the current state.
Rect SlotBox(int slot, int* lf) {
    *lf = kLFGrid;
    if (slot != InvSelect) return SlotRect(slot);
    const int t = (int)Elapsed();
    // Both the box and the focal factor follow the same clock, so the model grows with its frame:
    // 250 ms into state 2 the factor is 200 + 380 * 250 / 500 = 390.
    switch (FlagZoomed) {
    case 2: *lf = kLFGrid + (kLFZoom - kLFGrid) * std::clamp(t, 0, kAnimMs) / kAnimMs; return Lerp(SlotRect(slot), ZoomRect(), t);
    case 3: *lf = kLFZoom; return ZoomRect();
    case 4:
        *lf = MemoLFactor + (kLFGrid - MemoLFactor) * std::clamp(t, 0, kAnimMs) / kAnimMs;
        // Starts from the saved box rather than the slot or the full zoom, because describe may be
        // pressed while the object is still growing.
        return Lerp({XObj0, YObj0, XObj1, YObj1}, DescribeRect(), t);
    case 5: return DescribeRect();
    case 6: return Lerp(DescribeRect(), SlotRect(slot), t);
    default: return SlotRect(slot);
    }
}

void AdvanceZoom() {
    const u32 t = Elapsed();
    if (FlagZoomed == 2 && t > 499) FlagZoomed = 3;
    else if (FlagZoomed == 4 && t > 500) FlagZoomed = 5;
    else if (FlagZoomed == 6 && t > 500) FlagZoomed = 7;
}

void DrawModel(int obj, const Rect& r, int lf, bool selected) {
    const int n = PictureOf(obj);
    if (n < 0 || !HQR_ObjFix) return;
    const u8* body = (const u8*)HQR_Get(HQR_ObjFix, n, nullptr);
    if (!body) return;
    // The projection centre is the middle of the box, which keeps the model centred while the box
    // moves. These calls change the shared camera, which MenuInventory saves beforehand and
    // restores on leaving.
    SetProjection((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, 128, lf, lf);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(240, 0, 0);
    SetFollowCamera(15000);
    SetLightVector(kInvAlphaLight, kInvBetaLight);
    // The selected model turns one unit per millisecond from its stored angle. The mask below
    // keeps the angle within 0 to 4095, so it is back where it began after 4096 ms.
    const int angle = TabInv[obj].Info1 + (selected ? (int)(TimerRefHR - TimerRot) : 0);
    BodyDisplay(0, 0, 0, 0, angle & 4095, 0, body);
}

void DrawCountAndGauge(int obj, const Rect& r) {
    const u32 flags = (u32)TabInv[obj].Value1;
    if (flags & kFlagCount) {
        char text[16];
        snprintf(text, sizeof text, "%d", ListVarGame[obj]);
        ColMask = 15;
        Font(r.x1 - SizeFont(text), r.y1 - 31, text);
    }
    if (flags & kFlagGauge) {
        const int dx = (r.x1 - r.x0) / 16, dy = (r.y1 - r.y0) / 16;
        const int gauge = std::clamp<int>(TabInv[obj].Value0, 0, 100);
        // In a slot 79 pixels wide dx is 4, so a gauge of 50 fills up to x0 + 4 + 71 * 50 / 100 =
        // x0 + 39. At 0 the fill equals the left edge and no bar is drawn.
        const int fill = r.x0 + dx + (r.x1 - r.x0 - 2 * dx) * gauge / 100;
        const int gx0 = r.x0 + dx, gy0 = r.y1 - 2 * dy, gx1 = r.x1 - dx, gy1 = r.y1 - dy;
        Line_Entry(gx0, gy0, gx1, gy0, kGaugeOutline);
        Line_Entry(gx0, gy1, gx1, gy1, kGaugeOutline);
        Line_Entry(gx0, gy0, gx0, gy1, kGaugeOutline);
        Line_Entry(gx1, gy0, gx1, gy1, kGaugeOutline);
        if (fill > r.x0 + dx) Box(r.x0 + dx + 1, r.y1 - 2 * dy + 1, fill, r.y1 - dy - 1, 73);
    }
    if (flags & kFlagGreyed) DrawSpriteEntry(13, (r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
}

void QueueAndPresent(const Rect& r) {
    BoxStaticAdd(r.x0, r.y0, r.x1 + 1, r.y1 + 1);
    BoxBlit();
}

void RestoreRect(const Rect& r, const u8* from, u8* to) { CopyBlock(r.x0, r.y0, r.x1, r.y1, from, r.x0, r.y0, to); }

void Latch(u32 mask) {
    GetInput(mask);
    WaitNoKey = 1;
    // The menu loop tests MyKey before it polls, so an Escape left over here would close the
    // window at once.
    MyKey = 0;
}

void SaveCapture() {
    SavePNG(s_inv_capture_path, Screen, ModeDesiredX, ModeDesiredY, PtrPal);
    // An empty path marks the capture as done; the menu loop tests it.
    s_inv_capture_path[0] = 0;
}

// The window opens from its top-left corner over 300 ms.
void GrowWindow() {
    const int x0 = InvX0() + 8, y0 = InvY0() + 8;
    const u32 start = TimerRefHR;
    for (;;) {
        // A clock that only a poll moves (a replay, the fixed step) moves here too.
        Timer_FixedDtPump();
        ManageTime();
        const int t = Console_SkipModals() ? 300 : std::min<int>((int)(TimerRefHR - start), 300);
        // At 300 ms this gives 24 + 607 = 631 and 24 + 397 = 421, the far corner of the upper
        // panel in DrawPanels. The time is capped and the exit test comes after the drawing, so
        // the full size is shown even if a frame is late.
        const int x1 = InvX0() + 24 + t * 607 / 300, y1 = InvY0() + 24 + t * 397 / 300;
        DrawCadre(x0, y0, x1, y1, 0);
        BoxMovingAdd(x0, y0, x1 + 1, y0 + 1);
        BoxMovingAdd(x0, y0, x0 + 1, y1 + 1);
        BoxMovingAdd(x1, y0, x1 + 1, y1 + 1);
        BoxMovingAdd(x0, y1, x1 + 1, y1 + 1);
        BoxBlit();
        if (t >= 300) break;
    }
}

void DrawPanels() {
    const int x0 = InvX0(), y0 = InvY0();
    const Rect panels[2] = {{x0 + 8, y0 + 8, x0 + 631, y0 + 421}, {x0 + 8, y0 + 429, x0 + 631, y0 + 471}};
    for (const Rect& r : panels) {
        BackupAngles(r.x0, r.y0, r.x1, r.y1);
        ShadeBoxBlk(r.x0, r.y0, r.x1, r.y1, 8);
        DrawCadre(r.x0, r.y0, r.x1, r.y1, CADRE_PIXEL_CORNERS);
        RestoreAngles(r.x0, r.y0, r.x1, r.y1);
    }
}

void CopyScreen(u8* dst, const u8* src) { FastCopy(dst, src, ModeDesiredX * ModeDesiredY); }

}  // namespace

// Brings the variants, counts and greyed flags up to date with the game variables first, then
// builds the slot table, since the money count written here decides whether object 8 gets a slot.
void InitTabIndir() {
    if (Planet <= 1) {
        // Object 8 is the money: the planet chooses its picture and which purse is counted. An
        // empty purse makes the count 0, and the object then disappears from the grid.
        TabInv[8].Holding = 1;
        ListVarGame[8] = (s16)NbZlitosPieces;
    } else {
        TabInv[8].Holding = 0;
        ListVarGame[8] = (s16)NbGoldPieces;
    }
    auto grey = [](int i, bool on) {
        if (on) TabInv[i].Value1 |= (s32)kFlagGreyed;
        else TabInv[i].Value1 &= ~(s32)kFlagGreyed;
    };
    if (MagicLevel == 0) {
        TabInv[1].Holding = TabInv[19].Holding = 0;
        grey(19, true);
        grey(39, true);
    } else {
        TabInv[1].Holding = TabInv[19].Holding = (s16)(MagicLevel - 1);
        // With a magic level of 3 the limit is 60 points: at 59 object 19 is greyed, while object
        // 39 stays usable until no point is left.
        const bool low = MagicPoint < 20 * MagicLevel;
        grey(19, low);
        grey(39, low && MagicPoint == 0);
    }
    grey(14, !PingouinActif);
    grey(9, TabInv[9].Holding != 2);
    // Every slot is emptied first, so an object lost since the last opening leaves no entry
    // behind.
    memset(TabIndir, 255, sizeof TabIndir);
    for (int i = 0; i < kNbInvObjs; i++) {
        if (ListVarGame[i] == 0) continue;
        const s32 slot = TabInv[i].Info0;
        if (slot < 0 || slot >= kInvSlots) {
            Log_Warn("[inv] item %d names slot %d outside the grid", i, slot);
            continue;
        }
        // If two objects name the same slot, the one with the higher index wins.
        TabIndir[slot] = (u8)i;
    }
}

// Draws one slot in Log and presents it. The model is clipped to the box, and only the selected
// slot can be away from its grid place. Outside a zoom the drawing stays in Log; during one it is
// erased again after being presented.
void DrawOneInventory(int slot) {
    if (slot < 0 || slot >= kInvSlots) return;
    const bool selected = slot == InvSelect;
    int lf;
    const Rect r = SlotBox(slot, &lf);
    const int obj = ObjectOf(slot);
    MemoClip();
    SetClip(r.x0, r.y0, r.x1, r.y1);
    DrawCadreBox(r.x0, r.y0, r.x1, r.y1, selected ? InvCoul : 0);
    if (Owned(obj)) {
        DrawModel(obj, r, lf, selected);
        if (FlagZoomed < 4 || !selected) DrawCountAndGauge(obj, r);
    }
    const bool weapon = Owned(obj) && obj == Weapon;
    DrawCadre(r.x0, r.y0, r.x1, r.y1, weapon ? 0x1010F : 0x10F);
    RestoreClip();
    Rect queued = r;
    // This frame reaches 3 pixels beyond the slot, so it is drawn after the clip is restored and
    // the presented area is widened to match.
    if (weapon && (!selected || FlagZoomed <= 1)) {
        // The weapon's slot gets a thicker frame in the alternate colours.
        for (int k = 1; k <= 3; k++) {
            DrawCadre(r.x0 - k, r.y0 - k, r.x1 + k, r.y1 + k, 0x1000F);
            DrawCadre(r.x0 - k, r.y0, r.x1 + k, r.y1, 0x1000F);
        }
        queued = {r.x0 - 3, r.y0 - 3, r.x1 + 3, r.y1 + 3};
    }
    const bool moving = selected && FlagZoomed >= 2;
    if (selected) {
        // The previous box is presented too, so the pixels a moving box has just left show the
        // background put back in the last pass.
        if (moving) queued = Union(queued, {OldX0, OldY0, OldX1, OldY1});
        OldX0 = r.x0, OldY0 = r.y0, OldX1 = r.x1, OldY1 = r.y1;
    }
    QueueAndPresent(queued);
    if (moving) {
        S_X0 = r.x0, S_Y0 = r.y0, S_X1 = r.x1, S_Y1 = r.y1;
        // Must come after the presentation: it takes the box out of Log again, so that the next
        // one, drawn elsewhere or in another size, leaves no trail.
        RestoreRect(r, Screen, Log);
    }
}

// Both buffers go back to the empty panels, which hides the other slots during a description.
// FlagZoomed must be set before the call because the selected slot is drawn in its current state.
// The last rectangle is only queued here and is left for a later presentation.
void RestoreInventoryScreen() {
    CopyScreen(Log, BufSpeak);
    CopyScreen(Screen, BufSpeak);
    DrawOneInventory(InvSelect);
    BoxStaticAdd(InvX0() + 8, InvY0() + 8, InvX0() + 632, InvY0() + 422);
}

// A slot of -1 just empties the panel. The text is centred: at 640 wide a name of 101 pixels
// starts at 319 - 50 = 269.
void AffObjName(int slot) {
    const Rect panel = {InvX0() + 8, InvY0() + 429, InvX0() + 631, InvY0() + 471};
    RestoreRect(panel, BufSpeak, Screen);
    RestoreRect(panel, BufSpeak, Log);
    const int obj = ObjectOf(slot);
    char name[256];
    if (slot >= 0 && Owned(obj) && PictureOf(obj) >= 0 && GetMultiText(100 + PictureOf(obj), name)) {
        const int x = (W() <= 640 ? 319 : W() / 2 - 1) - SizeFont(name) / 2;
        MemoClip();
        SetClip(panel.x0 + 1, panel.y0 + 1, panel.x1 - 1, panel.y1 - 1);
        // The shadow is drawn first, 2 pixels right and 4 down, so that the name covers it.
        ColMask = 0;
        Font(x + 2, InvY0() + 435, name);
        ColMask = 204;
        Font(x, InvY0() + 431, name);
        RestoreClip();
    }
    QueueAndPresent(panel);
}

// A tempo of 0 waits for the player; any other value closes the window after that many
// milliseconds. Unless a capture is pending, Screen must already hold the scene on entry, since
// the window is built over it.
void MenuInventory(unsigned tempo) {
    if (s_verbose)
        fprintf(stderr,
                "[control] modal: MenuInventory (tempo=%u, DemoSlide=%d) -- blocks the loop until dismissed/auto-advanced\n",
                tempo, (int)DemoSlide);
    SetVideoPalette(PtrPal);
    T_OBJET& hero = ListObjet[0];
    bool restartProto = false;
    if (Comportement == 4 || Comportement == 8) {
        StopOneSample(5);
        hero.SampleHandle = 0;
        restartProto = hero.GenAnim == 1;
    }
    InitTabIndir();
    if (InvSelect < 0 || InvSelect >= kInvSlots) InvSelect = 0;

    MemoClipWindow();
    UnsetClipWindow();
    const bool capture = s_inv_capture_path[0] != 0;
    // A short time limit is raised to a second while a capture is pending, which gives the
    // countdown passes to run in.
    if (capture && tempo && tempo < 1000) tempo = 1000;
    const u32 end = TimerRefHR + tempo;
    // Has to come before the camera and light are changed below, as the exit path restores them
    // from this copy.
    const ScreenCamera camera = ScreenCamera_Save();
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
    FlagZoomed = 0;
    MemoTimerZoom = {(s32)TimerRefHR, kLFGrid};
    AlphaLight = kInvAlphaLight, BetaLight = kInvBetaLight;
    InvCoul = 166;

    if (capture) {
        StopSpeak();
        if (s_capture_black_bg) {
            memset(Log, 0, (size_t)ModeDesiredX * ModeDesiredY);
            memset(Screen, 0, (size_t)ModeDesiredX * ModeDesiredY);
        } else {
            AffScene(3);
        }
    }
    GrowWindow();
    // Wipes the growing frames out of Log before the panels are drawn. BufSpeak then takes its
    // copy before any slot exists, which is what lets later code erase a slot or a name.
    CopyScreen(Log, Screen);
    DrawPanels();
    CopyScreen(Screen, Log);
    CopyScreen(BufSpeak, Log);
    BoxStaticFullflip();
    for (int n = 0; n < kInvSlots; n++) {
        TimerRot = TimerRefHR;
        DrawOneInventory(n);
    }
    CopyScreen(Screen, Log);

    NormalWinDial();
    if (LastFileInit != 2) InitDial(2);
    ColMask = 204;
    DoTextureAnimation();
    Latch(kOpenLatch);

    // Starting as held makes the player release the key that opened the window before a direction
    // or use counts. Starting as moved makes the first pass show the name and start the one-second
    // wait.
    bool held = true, moved = true;
    int oldSlot = InvSelect;
    for (;;) {
        // The signed difference keeps the time limit right when the timer wraps around.
        if (MyKey == kKeyEscape || (Input & kActionMenus) || (tempo && (s32)(TimerRefHR - end) > 0)) break;
        if (Console_SkipModals() && !s_inv_capture_path[0]) break;
        ManageTime();
        DoTextureAnimation();
        MyGetInput();
        const u32 dirs = s_held & 15;
        if (MyKey == kKeyEscape || (Input & kLeaveActions)) break;
        if (held && !(Input & kHeldActions) && !dirs) held = false;

        // The selection is locked while the box travels in states 4 and 6. A step of 1 follows the
        // column and runs on into the next, a step of 5 changes column and keeps the row: from
        // slot 32 it wraps to 2, and back from slot 3 it wraps to 33.
        if (!held && FlagZoomed != 4 && FlagZoomed != 6 && dirs) {
            int sel = InvSelect;
            if (dirs & 2) sel = sel == kInvSlots - 1 ? 0 : sel + 1;
            else if (dirs & 1) sel = sel == 0 ? kInvSlots - 1 : sel - 1;
            else if (dirs & 8) sel = sel + 5 >= kInvSlots ? sel % 5 : sel + 5;
            else if (dirs & 4) sel = sel - 5 < 0 ? sel % 5 + 30 : sel - 5;
            if (sel != InvSelect) {
                oldSlot = InvSelect;
                InvSelect = sel;
                moved = true;
            }
        }
        if ((Input & kActionDescribe) && FlagZoomed < 4) {
            GetInput(kActionDescribe);
            // Only ownership is asked for here, so a greyed object can still be described though
            // it cannot be used.
            if (Owned(ObjectOf(InvSelect))) {
                int lf;
                // Called just for the focal factor, and before StartZoomState restarts the clock
                // it is computed from.
                SlotBox(InvSelect, &lf);
                XObj0 = OldX0, YObj0 = OldY0, XObj1 = OldX1, YObj1 = OldY1;
                MemoLFactor = lf;
                StartZoomState(4);
                RestoreInventoryScreen();
            } else if (!IsSamplePlaying(11)) {
                HQ_MixSample(11, 4096, 0, 1, 64, 127);
            }
        }
        AdvanceZoom();
        if (FlagZoomed == 5) {
            const int obj = ObjectOf(InvSelect);
            AffObjName(InvSelect);
            CopyScreen(Screen, ScreenAux);
            NumObjDial = 0;
            BoxReset();
            const u8 bulle = Bulle;
            Bulle = 0;
            if (Owned(obj) && PictureOf(obj) >= 0) Dial(200 + PictureOf(obj), 0);
            Bulle = bulle;
            CopyScreen(Log, Screen);
            // The clock for the way back starts after the dialogue returns, so the time spent
            // reading is not counted in the movement.
            StartZoomState(6);
        }
        if (FlagZoomed == 7) {
            FlagZoomed = 0;
            const int obj = ObjectOf(InvSelect);
            // The turn so far goes into the stored angle before the clock restarts; otherwise the
            // model would jump back.
            if (Owned(obj)) TabInv[obj].Info1 += (s32)(TimerRefHR - TimerRot);
            TimerRot = TimerRefHR;
            BoxReset();
            RestoreInventoryScreen();
            const Rect s0 = SlotRect(0);
            OldX0 = s0.x0, OldY0 = s0.y0, OldX1 = s0.x1, OldY1 = s0.y1;
            for (int n = 0; n < kInvSlots; n++) DrawOneInventory(n);
            CopyScreen(Screen, Log);
            // Making both slots equal lets the pass below refresh the name and restart the wait
            // without treating this as a change of selection.
            oldSlot = InvSelect;
            moved = true;
        }
        if (moved) {
            moved = false;
            // A zoom in progress is dropped: what it covered is shown again.
            if (FlagZoomed >= 2) BoxStaticAdd(OldX0, OldY0, OldX1 + 1, OldY1 + 1);
            FlagZoomed = 0;
            const int cur = InvSelect;
            if (oldSlot != cur) {
                // The old slot is drawn back at its place, unselected.
                const int old = ObjectOf(oldSlot);
                if (Owned(old)) TabInv[old].Info1 += (s32)(TimerRefHR - TimerRot);
                DrawOneInventory(oldSlot);
                CopyScreen(Screen, Log);
            }
            const int obj = ObjectOf(cur);
            if (!Owned(obj)) {
                AffObjName(-1);
            } else {
                AffObjName(cur);
                // An empty or greyed slot stays in state 0 and so never zooms.
                if (!Greyed(obj)) StartZoomState(1);
            }
            TimerRot = TimerRefHR;
            oldSlot = cur;
        }
        if (FlagZoomed == 1 && Elapsed() > 1000) {
            Rect r = SlotRect(InvSelect);
            // The weapon's thicker frame lies 3 pixels outside the slot and has to be erased with
            // it. Both buffers are cleaned, or the small slot would show again behind the growing
            // box.
            if (ObjectOf(InvSelect) == Weapon) r = {r.x0 - 3, r.y0 - 3, r.x1 + 3, r.y1 + 3};
            RestoreRect(r, BufSpeak, Screen);
            RestoreRect(r, BufSpeak, Log);
            StartZoomState(2);
        }
        DrawOneInventory(InvSelect);
        if (!held && (Input & kActionUse)) {
            const int obj = ObjectOf(InvSelect);
            if (Owned(obj) && !Greyed(obj)) {
                InvCoul = 72;
                InventoryAction = obj;
                // Drawn once more so that the new background colour is seen before the window
                // closes.
                DrawOneInventory(InvSelect);
                break;
            }
            if (!IsSamplePlaying(11)) HQ_MixSample(11, 4096, 0, 1, 64, 127);
        }
        if (capture && s_inv_capture_path[0] && --s_inv_capture_countdown <= 0) {
            SaveCapture();
            break;
        }
        if ((Input & kHeldActions) || dirs) held = true;
    }

    FlagZoomed = 0;
    FlagRunningDial = 0;
    FlagEndDial = 1;
    // The interior view takes its light vector from these angles.
    AlphaLight = camera.alphaLight, BetaLight = camera.betaLight;
    PtrInit3DView();
    if (CubeMode == 0) CameraCenter(0);
    RestoreClipWindow();
    ScreenCamera_Restore(camera);
    RestoreTimer();
    NormalWinDial();
    if (LastFileInit != Island + 3) InitDial(Island + 3);
    // The second entry of the line that starts with 4 is offered only while the Holding of object
    // 12 is 1.
    for (T_MENU_COMP& line : ListMenuComp)
        if (line.Comp[0] == 4) line.Count = TabInv[12].Holding == 1 ? 2 : 1;
    if (restartProto) {
        hero.GenAnim = 255;
        InitAnim(1, 0, 0);
        ObjectSetFrame(&hero.Obj, 5);
        TimerProto = TimerRefHR + 500;
    }
    Latch(kOpenLatch);
    // The directions must be let go before the function returns, so that a key used to move in the
    // grid does not go on into the game.
    SaveTimer();
    while (s_held & 15) MyGetInput();
    RestoreTimer();
}
