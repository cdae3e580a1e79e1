// The holomap plan: the 640x480 picture of one island with arrows over its
// visited places, the hero's figure where he stands and the second vehicle
// where it waits. The direction keys move the selection from place to place;
// the action key goes back to the globe, Escape leaves the holomap.
#include "ui/holomap_internal.h"
#include "ui/ui.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/savefile.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "world/frame.h"
#include "world/rain.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/palette.h"
#include "render/poly.h"
#include "render/screenshot.h"

namespace {

// Runs the plan as a modal loop. InitHoloPlan builds the still picture, loads the bodies and sets
// the camera, which must come before HoloPlanFirstSelection because choosing and moving a
// selection rely on projected points. Each frame then reads the keys, gathers places, hero and
// vehicles in s_sort, draws them by depth, presents the result and puts the picture back. The
// selection is shared through NumObjectif and its screen position through XpObjectif and
// YpObjectif, which must change together.
constexpr int kPicW = 640, kPicH = 480;
constexpr u32 kEscapeKey = 41;
constexpr int kScreenshotKey = 66;
constexpr int kNearHero = 5120;          // a place this near carries the hero

// Where the second vehicle waits, by game variable 94 (1..4): island, x, y, z, angle.
constexpr s32 TabDynoPos[4][5] = {
    {0, 272928, 2000, 342320, 1024},
    {0, 212722, 7250, 288617, 3072},
    {2, 238610, 850, 269379, 3072},
    {2, 349883, 4791, 374039, 431},
};

// The view entry as InitHoloPlan uses it: 0 and 1 are the camera's cell in x and z, 2 and 3 the
// offsets inside that cell, 4 and 5 the camera angles, 6 the follow value and 7 and 8 the light
// angles.
s32 s_view[9];
T_HOLO_SORT s_sort[kHoloSortMax];
int s_nbSort;

int ScreenW() { return (int)ModeDesiredX; }
int ScreenH() { return (int)ModeDesiredY; }
// Centres the picture: an 800 x 600 screen gives 80 and 60. On a screen smaller than the picture
// the origin is negative, so users must cut to the screen.
int PlanX0() { return (ScreenW() - kPicW) / 2; }
int PlanY0() { return (ScreenH() - kPicH) / 2; }

// Starts at the scene records, which keeps the globe's own arrows, 0 to 49, off the plan.
bool IsPlace(int rec, int island) {
    return rec >= kHoloSceneRecord0 && rec < kHoloRecords && (ArrowStatus(rec) & kArrowShown) &&
           ArrowLink(rec) == island;
}

void PointOf(int sel, int* x, int* y, int* z) {
    if (sel == kHoloSelfSelected) RecupCoorJorvel(x, y, z);
    else *x = ArrowX(sel), *y = ArrowY(sel), *z = ArrowZ(sel);
}

// Queues the rectangle of the last body drawn, cut to the clip window, so it must follow its
// display call before another one changes the extent. An empty extent queues nothing.
void QueueDrawn() {
    if (ScreenXMin > ScreenXMax || ScreenYMin > ScreenYMax) return;
    const int x0 = std::max(ScreenXMin, ClipXMin), y0 = std::max(ScreenYMin, ClipYMin);
    const int x1 = std::min(ScreenXMax, ClipXMax), y1 = std::min(ScreenYMax, ClipYMax);
    if (x0 <= x1 && y0 <= y1) BoxMovingAdd(x0, y0, x1, y1);
}

// Ends one row above the message window, so that figures do not draw over the text.
void ClipAboveMessage() { SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, Dial_Y0 - 1); }

void AddSort(int x, int y, int z, int kind, int num) {
    if (s_nbSort >= kHoloSortMax) return;
    WorldRotateFloat(x, y, z);
    // The rotation leaves its result in X0, Y0 and Z0. Depth is taken from Z0 relative to the
    // camera, while x, y and z stay in world units for the later drawing.
    s_sort[s_nbSort++] = {Z0 - CameraZr, x, y, z, 0, 0, kind, num};
}

s32 BuggyField(int at) {
    const u8* b = g_saveKept.ListBuggy + at;
    // Put together from single bytes, low byte first, so neither alignment nor the machine's byte
    // order matters. The top byte is made unsigned before its shift because it can reach the sign
    // bit.
    return (s32)(b[0] | b[1] << 8 | b[2] << 16 | (u32)b[3] << 24);
}

}  // namespace

bool HoloPlanBuggy(int island, s32* x, s32* y, s32* z, s32* beta) {
    if (island != 2 || NumBuggy == 0 || (ListObjet[0].WorkFlags & WF_VEHICLE)) return false;
    const s32 scene = BuggyField(12);
    if (scene < 55 || scene > 73) return false;
    // Scenes are numbered along a grid five wide whose cells are 32768 units across. Scene 62
    // gives n = 8, so x moves by 8 cells (262144) and z by 10 (327680).
    const s32 n = scene - 54;
    *x = BuggyField(0) + (n / 5 + 7) * 32768;
    *y = BuggyField(4);
    *z = BuggyField(8) + (n % 5 + 7) * 32768;
    *beta = BuggyField(16);
    return true;
}

bool HoloPlanDyno(int island, s32* x, s32* y, s32* z) {
    const int v = ListVarGame[94];
    // Variable values count from 1 and rows from 0: value 3 reads row 2, which is on island 2. The
    // outputs are left untouched on false.
    if (v < 1 || v > 4 || TabDynoPos[v - 1][0] != island) return false;
    *x = TabDynoPos[v - 1][1], *y = TabDynoPos[v - 1][2], *z = TabDynoPos[v - 1][3];
    return true;
}

namespace {

void DrawPlanEntry(T_HOLO_SORT* e, u32 now) {
    ClipAboveMessage();
    switch (e->Kind) {
    case 0:
        DrawJorvelPlan(e);
        break;
    case 1:
    case 2: {
        const u8* body = e->Kind == 2 ? PtrLowArrowBody : PtrArrowBody;
        // The sine runs from -16384 to 16384, so the arrow floats between 0 and 4096 units above
        // its place and does not sink below it.
        const int bob = 2048 + SinTab[HoloBobAngle(e->Num, now, e->Num == NumObjectif)] / 8;
        if (BodyDrawable(body) && BodyDisplay(e->X, e->Y + bob, e->Z, 0, 0, 0, body)) QueueDrawn();
        if (e->Kind == 2 && BodyDrawable(body)) {
            // A copy is raised, so the sorted entry keeps its own height. The hero gets the
            // arrow's bob plus a height from its box and 1000 more, and so rides up and down with
            // it.
            T_HOLO_SORT hero = *e;
            hero.Y += bob + BodyRead32(body, BODY_BOX + 12) + 1000;
            DrawJorvelPlan(&hero);
        }
        break;
    }
    case 3:
        // A small jolt: the buggy's engine is running.
        if (BodyDrawable(PtrBuggyBody) &&
            BodyDisplay(e->X, e->Y + (int)(TimerRefHR & 0xFF), e->Z, e->Alpha, e->Beta, 0, PtrBuggyBody))
            QueueDrawn();
        break;
    case 4:
        // The offset grows by one every 256 ticks and falls back to 0 after 15, a much slower
        // movement than the buggy's.
        if (BodyDrawable(PtrDynoBody) && BodyDisplay(e->X, e->Y + (int)((TimerRefHR >> 8) & 15), e->Z, 0, 0, 0, PtrDynoBody))
            QueueDrawn();
        break;
    default:
        break;
    }
}

}  // namespace

void HoloPlanZoomRect(s32 ms, int x0, int y0, int* l, int* t, int* r, int* b) {
    // Each edge moves linearly, with the division rounding toward zero. At 500 ms, relative to x0
    // and y0, the rectangle runs from 156 to 483 across and from 106 to 353 down.
    ms = std::clamp(ms, 0, 1000);
    *l = x0 + 312 - 312 * ms / 1000, *t = y0 + 212 - 212 * ms / 1000;
    *r = x0 + 328 + 311 * ms / 1000, *b = y0 + 228 + 251 * ms / 1000;
}

namespace {

// The zoom from the globe: the finished picture grows from the centre to the
// whole plan over one second, then the message window opens.
void ZoomFromGlobe() {
    const int w = ScreenW(), h = ScreenH();
    const size_t bytes = (size_t)TabOffLine[h - 1] + (size_t)w;
    if (!BufSpeak) return;
    // The finished frame is kept here because Log is cleared and redrawn at every step of the
    // zoom.
    memcpy(BufSpeak, Log, bytes);
    const int x0 = PlanX0(), y0 = PlanY0();
    SaveTimer();
    const u32 start = TimerRefHR;
    for (;;) {
        ManageTime();
        // The clamp makes the last step exactly 1000, so the full-size picture is shown before the
        // loop ends, even if a slow frame jumps past it.
        const s32 t = std::clamp((s32)(TimerRefHR - start), 0, 1000);
        int l, tp, r, b;
        HoloPlanZoomRect(t, x0, y0, &l, &tp, &r, &b);
        memset(Log, 0, bytes);
        // Source pixels per screen pixel in 16.16 fixed point: about 37.6 for the first 17-pixel
        // width and exactly 1 at 640. The rectangle is at least 17 wide, so the divisor cannot be
        // 0.
        const u32 stepX = (u32)(((u64)kPicW << 16) / (u32)(r - l + 1));
        const u32 stepY = (u32)(((u64)kPicH << 16) / (u32)(b - tp + 1));
        u32 sy = 0;
        // The source position advances in the loop header, so rows skipped by continue still count
        // and the picture stays in place when it is partly off the screen.
        for (int y = tp; y <= b; y++, sy += stepY) {
            const int srcY = y0 + (int)(sy >> 16);
            if (y < 0 || y >= h || srcY < 0 || srcY >= h) continue;
            u32 sx = 0;
            for (int x = l; x <= r; x++, sx += stepX) {
                const int srcX = x0 + (int)(sx >> 16);
                if (x < 0 || x >= w || srcX < 0 || srcX >= w) continue;
                Log[TabOffLine[y] + x] = BufSpeak[TabOffLine[srcY] + srcX];
            }
        }
        AffUpperLeft(l, tp);
        AffUpperRight(r, tp);
        AffLowerLeft(l, b);
        AffLowerRight(r, b);
        BoxStaticAdd(0, 0, w - 1, h - 1);
        BoxBlit();
        if (t >= 1000) break;
    }
    memcpy(Log, BufSpeak, bytes);
    HoloInitDialWindow();
    BoxStaticFullflip();
    // The picture put back holds this frame's arrows and hero, whose boxes the
    // full present dropped: the area above the message goes back to the plan
    // at the frame's end, so that they leave no copy once they move.
    if (Dial_Y0 > 0) BoxMovingAdd(0, 0, w - 1, std::min(Dial_Y0, h) - 1);
    // From the next frame on the plan answers to the keys, which HoloPlan ignores while this flag
    // is set.
    FlagMap = 0;
    RestoreTimer();
}

}  // namespace

int HoloPlanPictureEntry(int island) {
    if (island == 0 && ListVarGame[253] > 1 && !FlagRain) return 42;
    if (island == 5 && ListVarGame[79] != 0) return 44;
    // Pictures and views alternate: island 3 has picture 24 and view 25. The twelve islands use 18
    // to 41, which leaves 42 and 44 for the two special pictures above.
    return 18 + 2 * island;
}

// Relies on the camera and projection set by InitHoloPlan. The outputs keep their old values when
// it returns false.
bool HoloPlanProject(int x, int y, int z, int* xp, int* yp) {
    WorldRotateFloat(x, y, z);
    if (!LongProjectPoint3D(X0, Y0, Z0)) return false;
    *xp = Xp, *yp = Yp;
    return true;
}

void InitHoloPlan() {
    // Rewinds the scratch memory, so bodies loaded earlier must not be used again; the four needed
    // here are loaded anew below.
    HoloScratchReset();
    const int island = std::clamp(ZoomedIsland, 0, 11);
    const int pic = HoloPlanPictureEntry(island);
    const char* path = HoloArchivePath();
    const int w = ScreenW(), h = ScreenH();
    const int x0 = PlanX0(), y0 = PlanY0();
    memset(Log, 0, (size_t)TabOffLine[h - 1] + (size_t)w);
    const u32 size = HQF_Init(path, pic);
    if (size == (u32)(kPicW * kPicH) && ImageStaging && HQF_LoadClose(ImageStaging, 307712) == size) {
        // The columns that fall on the screen. With a negative x0 the copy starts at column 0 and
        // skips the first -x0 pixels of each picture row.
        const int xa = std::max(x0, 0), xb = std::min(x0 + kPicW, w);
        for (int r = 0; r < kPicH && xa < xb; r++) {
            const int y = y0 + r;
            if (y < 0 || y >= h) continue;
            memcpy(Log + TabOffLine[y] + xa, ImageStaging + (size_t)r * kPicW + (xa - x0), (size_t)(xb - xa));
        }
    } else {
        if (size) HQF_LoadClose(nullptr, 0);
        Log_Warn("holomap.hqr entry %d: no plan picture for island %d", pic, island);
    }
    memset(s_view, 0, sizeof s_view);
    // A view that is not complete is zeroed as a whole, so that the camera is not set from
    // half-read values.
    if (Load_HQR(path, s_view, sizeof s_view, pic + 1) != sizeof s_view) memset(s_view, 0, sizeof s_view);

    MemoClip();
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    AffUpperLeft(x0, y0);
    AffLowerLeft(x0, y0 + kPicH - 1);
    AffUpperRight(x0 + kPicW - 1, y0);
    AffLowerRight(x0 + kPicW - 1, y0 + kPicH - 1);
    RestoreClip();
    // Screen receives the picture with its corner marks before any arrow is drawn. It is the clean
    // background for the moving boxes, so anything added to Log before this line stays visible for
    // good.
    CopyBlock(0, 0, w - 1, h - 1, Log, 0, 0, Screen);
    // When coming from the globe, the window is opened at the end of ZoomFromGlobe instead.
    if (!FlagMap) HoloInitDialWindow();

    u32 n = 0;
    // Each body is converted from little-endian right after loading, before the scaling below
    // reads its fields. A missing body ends the run, unlike a missing picture.
    PtrArrowBody = HoloLoadEntry(10, &n);
    if (!PtrArrowBody) TheEndCheckFile(path);
    ObjectBodyFromLE(PtrArrowBody, n);
    PtrLowArrowBody = HoloLoadEntry(11, &n);
    if (!PtrLowArrowBody) TheEndCheckFile(path);
    ObjectBodyFromLE(PtrLowArrowBody, n);
    PtrBuggyBody = HoloLoadEntry(13, &n);
    if (!PtrBuggyBody) TheEndCheckFile(path);
    ObjectBodyFromLE(PtrBuggyBody, n);
    PtrDynoBody = HoloLoadEntry(14, &n);
    if (!PtrDynoBody) TheEndCheckFile(path);
    ObjectBodyFromLE(PtrDynoBody, n);
    // Scales in 1/256: the buggy grows 4 times and the second vehicle 5 times, while arrows follow
    // the island. Scaling works in place, so it must be done once for each load.
    const struct {
        u8* body;
        int scale;
    } scaled[4] = {{PtrArrowBody, ArrowFactorScale[island]},
                   {PtrLowArrowBody, ArrowFactorScale[island]},
                   {PtrBuggyBody, 1024},
                   {PtrDynoBody, 1280}};
    for (const auto& s : scaled)
        if (BodyDrawable(s.body)) ScaleRotBody3D(s.body, s.scale, 0);

    SetProjection(x0 + 320, y0 + 240, 1024, 700, 700);
    SetPosCamera(s_view[0] * 32768 + s_view[2], 0, s_view[1] * 32768 + s_view[3]);
    SetAngleCamera(s_view[4], s_view[5], 0);
    SetFollowCamera(s_view[6]);
    SetLightVector(s_view[7], s_view[8]);

    // The hero's copies must hold his data before ObjectInitAnim below starts the animation on
    // them.
    HoloCopyHero(BodyFactorScale[island], 0);
    ObjJorvel = {};
    ObjJorvel.Body = ObjJorvel.NextBody = ObjJorvel.Anim = -1;
    ObjJorvel.Texture = ObjJorvel.NextTexture = -1;
    ObjJorvel.Status = OBJ_STATUS_FORCE;
    ObjectInitAnim(&ObjJorvel, 0);
    NumOldMess = -1;
}

void HoloPlanFirstSelection() {
    const int island = ZoomedIsland;
    NumObjectif = -1;
    JorvelLinkArrow = -1;
    if (island == Island) {
        int hx, hy, hz;
        // A result of 1 gives a position that can be measured against the places; otherwise the
        // record of the hero's current scene is tried.
        if (RecupCoorJorvel(&hx, &hy, &hz) == 1) {
            int best = -1, bestD = INT_MAX;
            for (int rec = kHoloSceneRecord0; rec < kHoloRecords; rec++) {
                if (!IsPlace(rec, island)) continue;
                const int d = Distance3D(hx, hy, hz, ArrowX(rec), ArrowY(rec), ArrowZ(rec));
                // The nearest place within 5120 units wins, and on equal distances the lower
                // record. With places at 3000 and 4500 the first one is linked.
                if (d <= kNearHero && d < bestD) best = rec, bestD = d;
            }
            NumObjectif = best >= 0 ? best : kHoloSelfSelected;
            // Stays -1 when no place is near, and the hero is then drawn and selected on his own.
            JorvelLinkArrow = best;
        } else {
            // Scene 12 has record 62. If that record is not shown, the hero himself becomes the
            // selection.
            const int e = NumCube + kHoloSceneRecord0;
            if (e >= kHoloSceneRecord0 && e < kHoloRecords && (ArrowStatus(e) & kArrowShown)) {
                NumObjectif = JorvelLinkArrow = e;
            } else {
                NumObjectif = kHoloSelfSelected;
            }
        }
    } else {
        // On another island the first visited place is taken. With none the selection stays -1 and
        // HoloPlanMove refuses to move.
        for (int rec = kHoloSceneRecord0; rec < kHoloRecords && NumObjectif == -1; rec++)
            if (IsPlace(rec, island)) NumObjectif = rec;
    }
    if (NumObjectif != -1) {
        int x, y, z;
        PointOf(NumObjectif, &x, &y, &z);
        // HoloPlanMove measures from this point, so it must hold a defined value even when the
        // projection fails.
        if (!HoloPlanProject(x, y, z, &XpObjectif, &YpObjectif)) XpObjectif = YpObjectif = 0;
    }
}

bool HoloPlanMove(u32 input) {
    if (!(input & kHoloDirections) || NumObjectif == -1) return false;
    const int cx = XpObjectif, cy = YpObjectif;
    // Each held direction rules out the opposite half of the screen, so two of them leave a
    // quarter. Points level with the selection pass: with left held, a place straight above still
    // counts.
    auto onSide = [&](int x, int y) {
        if ((input & kHoloLeft) && x > cx) return false;
        if ((input & kHoloRight) && x < cx) return false;
        if ((input & kHoloUp) && y > cy) return false;
        if ((input & kHoloDown) && y < cy) return false;
        return true;
    };
    int best = -1, bestD = INT_MAX, bx = 0, by = 0;
    for (int rec = kHoloSceneRecord0; rec < kHoloRecords; rec++) {
        if (rec == NumObjectif || !IsPlace(rec, ZoomedIsland)) continue;
        int x, y;
        if (!HoloPlanProject(ArrowX(rec), ArrowY(rec), ArrowZ(rec), &x, &y) || !onSide(x, y)) continue;
        const int d = Distance2D(x, y, cx, cy);
        if (d < bestD) best = rec, bestD = d, bx = x, by = y;
    }
    // The hero is a candidate of his own only when no arrow carries him; otherwise that arrow
    // already stands for him. He must be strictly nearer than the best place.
    if (ZoomedIsland == Island && NumObjectif != kHoloSelfSelected && JorvelLinkArrow == -1) {
        int hx, hy, hz, x, y;
        RecupCoorJorvel(&hx, &hy, &hz);
        if (HoloPlanProject(hx, hy, hz, &x, &y) && onSide(x, y) && Distance2D(x, y, cx, cy) < bestD)
            best = kHoloSelfSelected, bx = x, by = y;
    }
    // Returning here leaves the selection and its screen position as they were.
    if (best == -1) return false;
    NumObjectif = best;
    XpObjectif = bx, YpObjectif = by;
    return true;
}

void DrawJorvelPlan(T_HOLO_SORT* e) {
    ObjJorvel.X = e->X, ObjJorvel.Y = e->Y, ObjJorvel.Z = e->Z;
    ObjJorvel.Alpha = 0;
    // The hero faces as he does in the game, while his other two angles are held at 0. Without
    // objects the heading is 0.
    ObjJorvel.Beta = NbObjets > 0 ? ListObjet[0].Obj.Beta : 0;
    ObjJorvel.Gamma = 0;
    ClipAboveMessage();
    if (ObjectDisplay(&ObjJorvel)) QueueDrawn();
}

void HoloPlan(int island) {
    // Refused before any state changes, because the island indexes the twelve-entry scale tables.
    if (island < 0 || island > 11) {
        Log_Warn("[holomap] no plan for island %d", island);
        return;
    }
    if (s_verbose) fprintf(stderr, "[control] modal: HoloPlan -- plan of island %d\n", island);
    SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
    ZoomedIsland = island;
    HoloMode = 1;
    InitHoloPlan();
    NumObjectif = -1;
    // Differs from every selection, so the first frame treats the first one as new and starts its
    // arrow.
    OldObjectif = -2;
    JorvelLinkArrow = -1;
    HoloPlanFirstSelection();
    SizeRet = 16;
    // 0xC00 marks an arrow whose own clock has not started.
    for (int& d : DecalTimerRef) d = 0xC00;
    // Without a zoom nothing else has presented the new picture yet, so the whole screen is queued
    // for the first BoxBlit.
    if (!FlagMap) BoxStaticAdd(0, 0, ScreenW() - 1, ScreenH() - 1);

    // Keys still down from the globe do nothing until all of these bits are released together;
    // otherwise the press that opened the plan could close it at once. Escape is tested before
    // this and works immediately.
    u32 heldMask = 0x2F0;
    bool waitDirs = false;
    while (!FlagHoloEnd) {
        ManageTime();
        MyGetInput();
        if (MyKey == kEscapeKey || (Input & 0xC00)) {
            FlagHoloEnd = 1;
            break;
        }
        // With nobody left to look at the plan it ends: back to the globe
        // when the globe's picture is still to be taken, else the holomap.
        if (Console_SkipModals() && !s_holoplan_capture_path[0]) {
            if (!s_holo_capture_path[0]) FlagHoloEnd = 1;
            break;
        }
        if (heldMask && !(Input & heldMask)) heldMask = 0;
        if (waitDirs && !(Input & kHoloDirections)) waitDirs = false;
        if (!heldMask && !waitDirs && !FlagMap) {
            // Leaves with FlagHoloEnd still clear, which is what separates going back to the globe
            // from ending the holomap.
            if (Input & 0x280) break;
            // After a move the direction must be let go; one that found no
            // place on its side keeps looking while it is held.
            if ((Input & kHoloDirections) && HoloPlanMove(Input)) waitDirs = true;
        }
        ObjectSetInterDep(&ObjJorvel);

        const u32 now = TimerRefHR;
        // Starts the clock of a newly selected arrow once. Adding 2 * now back gives 0xC00 at this
        // moment and two more for each later tick: at 1000 the stored value is 1072, and at 1100
        // the sum is 3272. The hero's own number, 1000, lies outside the table and is skipped.
        if (NumObjectif != OldObjectif && NumObjectif >= 0 && NumObjectif < kHoloRecords &&
            DecalTimerRef[NumObjectif] == 0xC00)
            DecalTimerRef[NumObjectif] = (int)(0xC00 - 2 * now);

        s_nbSort = 0;
        for (int rec = kHoloSceneRecord0; rec < kHoloRecords; rec++)
            if (IsPlace(rec, island)) AddSort(ArrowX(rec), ArrowY(rec), ArrowZ(rec), rec == JorvelLinkArrow ? 2 : 1, rec);
        // Drawn separately only when no arrow carries him, or he would appear twice.
        if (island == Island && JorvelLinkArrow == -1) {
            int x, y, z;
            RecupCoorJorvel(&x, &y, &z);
            AddSort(x, y, z, 0, kHoloSelfSelected);
        }
        s32 bx, by, bz, bbeta;
        // AddSort drops an entry silently when the list is full, so the room is checked first;
        // otherwise the heading would be written into someone else's entry.
        if (HoloPlanBuggy(island, &bx, &by, &bz, &bbeta) && s_nbSort < kHoloSortMax) {
            AddSort(bx, by, bz, 3, 0);
            s_sort[s_nbSort - 1].Beta = bbeta;
        }
        s32 dx, dy, dz;
        if (HoloPlanDyno(island, &dx, &dy, &dz)) AddSort(dx, dy, dz, 4, 0);
        // Ascending depth: entries with a larger value are drawn later and cover the others.
        qsort(s_sort, (size_t)s_nbSort, sizeof(T_HOLO_SORT), z_sort32);
        for (int i = 0; i < s_nbSort; i++) DrawPlanEntry(&s_sort[i], now);

        if (FlagMap) {
            // The frame just drawn becomes the picture that grows, so this must follow the drawing
            // of the entries. Keys pressed during the zoom must then be released before they
            // count.
            ZoomFromGlobe();
            heldMask = 0x2F0;
        }

        // Drawing the entries left the clip ending above the message, so the full window is
        // restored for the reticule and the text.
        SetClip(ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax);
        AffReticule();
        AffHoloMess();
        if (Input_CodeDown(kScreenshotKey)) HoloScreenshot();
        BoxBlit();
        // A capture takes the frame as presented, arrows and reticule included.
        if (HoloCaptureStep(s_holoplan_capture_path, &s_holoplan_capture_countdown)) break;
        // The bobbing arrows, the hero and the reticule are drawn afresh each
        // frame: the plan picture goes back under them.
        BoxCleanMoving();
        // Updated last, so that the whole frame can still tell whether the selection is new.
        OldObjectif = NumObjectif;
        if (FlagFade) {
            // The fade takes place after the first frame is presented, and its duration is kept
            // out of game time.
            SaveTimer();
            FadeToPal(PtrPal);
            RestoreTimer();
            FlagFade = 0;
        }
    }
    GetInput(0xEF0);
}
