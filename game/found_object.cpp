// The geometry and turn of the found-object sequence. The sequence itself is
// a screen over the frozen scene: ui/ runs it through g_gameScreenHooks.
#include "game/found_object.h"

#include "game/game.h"
#include "render/math3d.h"
#include "world/camera.h"

// Computes the window, scale and hero turn for the found-object sequence, and hands the sequence
// itself to a screen hook, doing nothing when none is set. The window grows from a point to full
// size and later shrinks into the top left corner, as a pure function of elapsed time.
char s_found_capture_path[256];
s32 s_found_capture_countdown;

namespace {

struct Rect {
    s32 x0, y0, x1, y1;
};

Rect FullFrame(s32 w, s32 h) {
    const s32 x0 = (w - 128) / 2;
    // Both formulas give 48 to 178 at height 480, so the window does not jump there.
    if (h <= 480) return {x0, 48, x0 + 128, 178};
    return {x0, h / 2 - 192, x0 + 128, h / 2 - 62};
}

// A rectangle of no size at the full window's centre: 113 is midway between 48 and 178.
Rect StartPoint(s32 w, s32 h) {
    const s32 y = h > 480 ? h / 2 - 127 : 113;
    return {w / 2, y, w / 2, y};
}

s32 Lerp(s32 a, s32 b, s32 t, s32 dur) { return a + (b - a) * t / dur; }

Rect LerpRect(const Rect& a, const Rect& b, s32 t, s32 dur) {
    return {Lerp(a.x0, b.x0, t, dur), Lerp(a.y0, b.y0, t, dur), Lerp(a.x1, b.x1, t, dur), Lerp(a.y1, b.y1, t, dur)};
}

}  // namespace

FoundObjFrame FoundObj_Frame(int phase, s32 t, s32 w, s32 h) {
    const Rect full = FullFrame(w, h);
    Rect r;
    s32 s;
    if (phase == 0) {
        const Rect start = StartPoint(w, h);
        if (t < 1) r = start, s = 1;
        else if (t < 400) r = LerpRect(start, full, t, 400), s = t * 199 / 400 + 1;
        else r = full, s = 200;
    } else {
        const Rect end{16, 16, 16, 16};
        if (t < 1) r = full, s = 200;
        else if (t < 300) r = LerpRect(full, end, t, 300), s = 200 - t * 199 / 300;
        else r = end, s = 1;
    }
    return {r.x0, r.y0, r.x1, r.y1, s};
}

// The target may lie outside 0..4095 so that plain counting from b0 goes the shorter way:
// outdoors, b0 100 and a 4000 give -96 with animation 4, while b0 4000 and a 100 give 4196 with
// animation 3.
void FoundObj_TurnTarget(s32 b0, bool exterior, s32 a, s32* target, s32* genAnim) {
    if (!exterior) {
        if (b0 <= 2560) {
            *target = 512;
            *genAnim = b0 > 512 ? 4 : 3;
        } else {
            *target = 512 + 4096;
            *genAnim = 3;
        }
        return;
    }
    if (((b0 - a) & 4095) <= 2048) {
        *genAnim = 4;
        *target = a > b0 ? a - 4096 : a;
    } else {
        *genAnim = 3;
        *target = b0 > a ? a + 4096 : a;
    }
}

s32 FoundObj_ViewerAngle(const T_OBJET& hero) {
    const s32 dx = CameraX - hero.Obj.X, dz = CameraZ - hero.Obj.Z;
    if (dx == 0) return dz < 0 ? 2048 : 0;
    return GetAngleVector2D(dx, dz);
}

s32 FoundObj_ObjectOf(int item) {
    if (item < 0 || item >= kNbInvObjs) return -1;
    const s32 state = TabInv[item].Holding;
    if (state < 0 || state > 5) return -1;
    // Holding ends at byte 18 of the 24-byte record, so states 0 to 5 pick bytes 18 to 23.
    return reinterpret_cast<const u8*>(&TabInv[item])[18 + state];
}

void DoFoundObj(int item) {
    if (g_gameScreenHooks.foundObject) g_gameScreenHooks.foundObject(item);
}
