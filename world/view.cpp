// Interior isometric view. The camera sits at the corner of a brick cell; the
// follow view pans the projection centre so that the followed actor stays in
// the middle, and moves the camera cell only when he gets far from it. A
// change of owner of the view (follow view, fixed cell, camera zone) blends
// the view point instead of jumping, once a frame of the scene was shown.
#include "world/view.h"
#include "world/world.h"
#include "data/settings_vars.h"
#include "render/projcapture.h"
#include "game/game.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/math3d.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>

// Turns a world view point into a shift of the isometric projection centre and selects that
// projection. IsoView_Frame or FollowCamIsoPlaceView stores the view point, iso_view_pan_wanted
// converts its distance from the camera cell's corner into pixels, and iso_view_take_pan applies
// and records the result. The recorded Shown point is where the next blend starts, so
// iso_view_note_owner has to run before a new pan is taken. The state lives in these globals, with
// the centre kept apart from its pan.
s32 FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ, FollowCamIsoViewSet;
s32 FollowCamIsoCentreX, FollowCamIsoCentreY;
s32 FollowCamIsoPanAppliedX, FollowCamIsoPanAppliedY;
// No cell from 0 up equals -1, so the first interior call of FollowCamIsoCentre takes a new pan.
s32 FollowCamIsoPanTileX = -1, FollowCamIsoPanTileY = -1, FollowCamIsoPanTileZ = -1;
s32 FollowCamIsoShownX, FollowCamIsoShownY, FollowCamIsoShownZ, FollowCamIsoShownSet, FollowCamIsoShownCube = -1;
s32 FollowCamIsoBlendOn, FollowCamIsoBlendFromX, FollowCamIsoBlendFromY, FollowCamIsoBlendFromZ;
s32 FollowCamIsoBlendStart, FollowCamIsoBlendDur, FollowCamIsoBlendDurPending;
s32 FollowCamIsoOwnerFresh = 1, FollowCamIsoWasOwned, FollowCamIsoDrawnSinceCut;

namespace {

bool Interior() { return CubeMode == 0; }
bool Active() { return FollowCamInterior && Interior() && !CameraZone && !ModeLabyrinthe; }

s32 CornerX() { return StartXCube * 512; }
s32 CornerY() { return StartYCube * 256; }
s32 CornerZ() { return StartZCube * 512; }

// The limit is two cells in X and Z and four in Y, tested per axis. With the corner at X 5120,
// 6144 is still near and 6145 is far.
bool Far(s32 x, s32 y, s32 z) {
    return std::abs((s64)x - CornerX()) > 1024 || std::abs((s64)y - CornerY()) > 1024 ||
           std::abs((s64)z - CornerZ()) > 1024;
}

// The isometric screen offset of a world vector.
s32 IsoX(s32 dx, s32 dz) { return (s32)((((s64)dz - dx) * 3) >> 6); }
// One cell along X gives -12 here (512 * -6 >> 8) and -24 in IsoX; one cell up gives 15. The shift
// rounds down, so dy = -1 gives -1, not 0.
s32 IsoY(s32 dx, s32 dy, s32 dz) { return (s32)(((s64)dy * 15 + ((s64)dz + dx) * -6) >> 8); }

// An index of kMaxObjets or above falls back to object 0, which keeps the read inside the list.
const T_OBJET& Followed() { return ListObjet[NumObjFollow < kMaxObjets ? NumObjFollow : 0]; }

void SelectIso(s32 xc, s32 yc) {
    XCentre = xc;
    YCentre = yc;
    TypeProj = 1;
    LongProjectPoint = LongProjectPointIso;
    ProjectList = ProjectListIso;
}

void EmitIso(s32 xc, s32 yc) {
    if (ProjCapture_Active()) ProjCapture_Emit("SETISO seq=%ld xc=%ld yc=%ld\n", ProjCapture_NextSeq(), (long)xc, (long)yc);
}

}  // namespace

// The unsigned difference survives a wrap of the timer. A start in the future, a finished blend
// and a dur of 0 all give 1000, which callers read as "over"; this test also keeps the division
// below away from 0. Halfway, w = 500 gives 500; at a quarter, w = 250 gives 156.
s32 IsoView_Smoothstep(u32 t, u32 start, s32 dur) {
    s64 e = (s32)(t - start);
    if (e < 0 || e >= dur) return 1000;
    if (e == 0) return 0;
    s64 w = e * 1000 / dur;
    return (s32)((1500 - w) * w * w / 500000);
}

// Callers preset both pans to 0, because the far case returns without writing them. The view point
// is read as the target and written back as the point really used.
void iso_view_pan_wanted(s32* panX, s32* panY, s32* vx, s32* vy, s32* vz) {
    bool blending = false;
    if (FollowCamIsoBlendOn) {
        // The length depends on the distance to the target, which is known only here, on the first
        // call after the blend began. It is then kept, even if the target moves.
        if (FollowCamIsoBlendDurPending) {
            FollowCamIsoBlendDur = 0;
            if (FollowCamShotBlendMs > 0) {
                s32 sx = IsoX(*vx - FollowCamIsoBlendFromX, *vz - FollowCamIsoBlendFromZ);
                s32 sy = IsoY(*vx - FollowCamIsoBlendFromX, *vy - FollowCamIsoBlendFromY, *vz - FollowCamIsoBlendFromZ);
                // The floating-point root is corrected by the two loops to the exact whole-number
                // floor.
                s64 dist = (s64)std::sqrt((double)((s64)sx * sx + (s64)sy * sy));
                while (dist * dist > (s64)sx * sx + (s64)sy * sy) dist--;
                while ((dist + 1) * (dist + 1) <= (s64)sx * sx + (s64)sy * sy) dist++;
                // Six timer units per pixel, at most 1500, but never below the setting: with a
                // setting of 300, 20 pixels give 300, 100 give 600 and 400 give 1500.
                FollowCamIsoBlendDur = (s32)std::max<s64>(FollowCamShotBlendMs, std::min<s64>(1500, 6 * dist));
            }
            FollowCamIsoBlendDurPending = 0;
        }
        s32 f = IsoView_Smoothstep(TimerRefHR, (u32)FollowCamIsoBlendStart, FollowCamIsoBlendDur);
        if (f >= 1000) {
            FollowCamIsoBlendOn = 0;
        } else {
            *vx = FollowCamIsoBlendFromX + (s32)((s64)(*vx - FollowCamIsoBlendFromX) * f / 1000);
            *vy = FollowCamIsoBlendFromY + (s32)((s64)(*vy - FollowCamIsoBlendFromY) * f / 1000);
            *vz = FollowCamIsoBlendFromZ + (s32)((s64)(*vz - FollowCamIsoBlendFromZ) * f / 1000);
            blending = true;
        }
    }
    // A blend may start far from the new cell's corner, so the distance test waits until it is
    // over; otherwise the view would jump to the corner.
    if (!blending && Far(*vx, *vy, *vz)) {
        *vx = CornerX(), *vy = CornerY(), *vz = CornerZ();
        return;
    }
    s32 dx = *vx - CornerX(), dy = *vy - CornerY(), dz = *vz - CornerZ();
    *panX = IsoX(dx, dz);
    *panY = IsoY(dx, dy, dz);
}

// Records the point after blending or falling back to the corner, so a blend that interrupts
// another starts from what is on screen. Recording the cell lets FollowCamIsoCentre keep this pan
// until the cell changes.
void iso_view_take_pan(s32 xc, s32 yc) {
    s32 panX = 0, panY = 0;
    s32 vx = CornerX(), vy = CornerY(), vz = CornerZ();
    if (FollowCamIsoViewSet && Interior()) {
        vx = FollowCamIsoViewX, vy = FollowCamIsoViewY, vz = FollowCamIsoViewZ;
        iso_view_pan_wanted(&panX, &panY, &vx, &vy, &vz);
    }
    FollowCamIsoShownSet = Interior();
    FollowCamIsoShownCube = NumCube;
    FollowCamIsoPanTileX = StartXCube, FollowCamIsoPanTileY = StartYCube, FollowCamIsoPanTileZ = StartZCube;
    FollowCamIsoCentreX = xc, FollowCamIsoCentreY = yc;
    FollowCamIsoPanAppliedX = panX, FollowCamIsoPanAppliedY = panY;
    FollowCamIsoShownX = vx, FollowCamIsoShownY = vy, FollowCamIsoShownZ = vz;
    EmitIso(xc + panX, yc + panY);
    SelectIso(xc + panX, yc + panY);
}

// Takes the centre without pan. In an unchanged cell the applied pan is kept; an interior cell
// change makes it stale, so it is computed again.
void FollowCamIsoCentre(s32 xc, s32 yc) {
    bool sameTile = StartXCube == FollowCamIsoPanTileX && StartYCube == FollowCamIsoPanTileY &&
                    StartZCube == FollowCamIsoPanTileZ;
    if (Interior() && !sameTile) {
        iso_view_take_pan(xc, yc);
        return;
    }
    if (!Interior()) FollowCamIsoPanAppliedX = FollowCamIsoPanAppliedY = 0;
    FollowCamIsoCentreX = xc, FollowCamIsoCentreY = yc;
    EmitIso(xc + FollowCamIsoPanAppliedX, yc + FollowCamIsoPanAppliedY);
    SelectIso(xc + FollowCamIsoPanAppliedX, yc + FollowCamIsoPanAppliedY);
}

s32 iso_view_apply_pan() {
    // Leaving the interior drops the blend and the shown point, so the next interior does not
    // blend from an old place.
    if (!Interior()) {
        FollowCamIsoPanAppliedX = FollowCamIsoPanAppliedY = 0;
        FollowCamIsoBlendOn = 0;
        FollowCamIsoShownSet = 0;
        FollowCamIsoOwnerFresh = 1;
        FollowCamIsoDrawnSinceCut = 0;
        return 0;
    }
    s32 panX = 0, panY = 0;
    if (FollowCamIsoViewSet) {
        s32 vx = FollowCamIsoViewX, vy = FollowCamIsoViewY, vz = FollowCamIsoViewZ;
        iso_view_pan_wanted(&panX, &panY, &vx, &vy, &vz);
    }
    // Compared before iso_view_take_pan overwrites the applied pan. The view point was passed as
    // copies, so the second computation starts from the same target.
    s32 changed = panX != FollowCamIsoPanAppliedX || panY != FollowCamIsoPanAppliedY;
    s32 oldY = FollowCamIsoPanAppliedY;
    iso_view_take_pan(FollowCamIsoCentreX, FollowCamIsoCentreY);
    if (FlagWater) FlagWater += FollowCamIsoPanAppliedY - oldY;
    return changed;
}

// Returns 1 only if the cell changed. X and Z from 32768 up are held to cell 63; X = 1300 gives
// cell 2. Only the cell is written, so the caller must refresh the pan and camera.
s32 iso_view_snap_tile() {
    if (!Active()) return 0;
    const T_OBJET& o = Followed();
    s32 x = o.Obj.X >= 32768 ? 63 : o.Obj.X / 512;
    s32 y = o.Obj.Y / 256;
    s32 z = o.Obj.Z >= 32768 ? 63 : o.Obj.Z / 512;
    if (x == StartXCube && y == StartYCube && z == StartZCube) return 0;
    StartXCube = x, StartYCube = y, StartZCube = z;
    return 1;
}

s32 iso_view_owned_cut() {
    if (!Active()) return 0;
    return !FollowCamIsoViewSet || Far(FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ);
}

void iso_view_note_owner() {
    s32 owner = Active() ? 1 : 0;
    bool wanted = FollowCamInterior && Interior() && owner != FollowCamIsoWasOwned && FollowCamShotBlendMs > 0;
    if (FollowCamIsoShownSet && FollowCamIsoShownCube == NumCube) {
        // The first note after a reset only clears the flag: there is no earlier owner to blend
        // from.
        if (FollowCamIsoOwnerFresh)
            FollowCamIsoOwnerFresh = 0;
        else if (wanted)
            iso_view_blend_from_shown();
    } else {
        FollowCamIsoOwnerFresh = 0;
    }
    FollowCamIsoWasOwned = owner;
}

void iso_view_blend_from_shown() {
    if (!FollowCamInterior || FollowCamShotBlendMs <= 0 || FollowCamIsoOwnerFresh || !Interior() ||
        !FollowCamIsoShownSet || FollowCamIsoShownCube != NumCube || !FollowCamIsoDrawnSinceCut)
        return;
    FollowCamIsoBlendDur = FollowCamShotBlendMs;
    // The length set above is provisional; iso_view_pan_wanted replaces it once it has the target.
    FollowCamIsoBlendDurPending = 1;
    FollowCamIsoBlendFromX = FollowCamIsoShownX;
    FollowCamIsoBlendFromY = FollowCamIsoShownY;
    FollowCamIsoBlendFromZ = FollowCamIsoShownZ;
    FollowCamIsoBlendStart = (s32)TimerRefHR;
    FollowCamIsoBlendOn = 1;
}

void FollowCamIsoPlaceView() {
    iso_view_note_owner();
    if (!FollowCamInterior || CameraZone) {
        FollowCamIsoViewX = CornerX(), FollowCamIsoViewY = CornerY(), FollowCamIsoViewZ = CornerZ();
        FollowCamIsoViewSet = 1;
        if (Interior()) FollowCamIsoCentre(FollowCamIsoCentreX, FollowCamIsoCentreY);
        return;
    }
    if (!Interior()) {
        FollowCamIsoViewX = CornerX(), FollowCamIsoViewY = CornerY(), FollowCamIsoViewZ = CornerZ();
        FollowCamIsoViewSet = 1;
        return;
    }
    s32 cx, cy, cz;
    if (!ModeLabyrinthe) {
        if (!FollowCamIsoViewSet || Far(FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ)) iso_view_snap_tile();
        const T_OBJET& o = Followed();
        cx = o.Obj.X, cy = o.Obj.Y, cz = o.Obj.Z;
    } else {
        cx = CornerX(), cy = CornerY(), cz = CornerZ();
    }
    // A view point still within reach is left alone here; IsoView_Frame moves it to the actor.
    if (ModeLabyrinthe || !FollowCamIsoViewSet || Far(FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ)) {
        FollowCamIsoViewX = cx, FollowCamIsoViewY = cy, FollowCamIsoViewZ = cz;
        FollowCamIsoViewSet = 1;
        FollowCamIsoCentre(FollowCamIsoCentreX, FollowCamIsoCentreY);
    }
}

void Init3DView() {
    FollowCamIsoCentre((s32)ModeDesiredX / 2 - 9, (s32)ModeDesiredY / 2);
    CameraX = CameraY = CameraZ = 0;
    CameraXI = CameraYI = CameraZI = 0;
    CameraXr = CameraYr = CameraZr = 0;
    CameraXrI = CameraYrI = CameraZrI = 0;
    CameraZrClip = 0;
    NearClip = 0;
    SetAngleCamera(0, 0, 0);
    SetLightVector(AlphaLight & 4095, BetaLight & 4095);
}

// With no view point set, iso_view_owned_cut reports a cut, so the next follow frame may snap the
// cell at once.
void IsoView_Reset() {
    FollowCamIsoViewSet = 0;
    FollowCamIsoBlendOn = 0;
    FollowCamIsoShownSet = 0;
    FollowCamIsoDrawnSinceCut = 0;
    FollowCamIsoOwnerFresh = 1;
}

void IsoView_Frame() {
    if (!Interior()) {
        iso_view_apply_pan();
        return;
    }
    iso_view_note_owner();
    const T_OBJET& o = Followed();
    bool cut = false, changed = false;
    auto toActor = [&] {
        FollowCamIsoViewX = o.Obj.X, FollowCamIsoViewY = o.Obj.Y, FollowCamIsoViewZ = o.Obj.Z;
        FollowCamIsoViewSet = 1;
    };
    if (Active()) {
        if (FollowCamIsoViewSet && !Far(FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ)) {
            toActor();
            // With the corner at 5120, an actor at X 6145 snaps to cell 12, whose corner is 6144.
            // If the cell cannot change, the pan is applied instead.
            if (Far(o.Obj.X, o.Obj.Y, o.Obj.Z) && iso_view_snap_tile())
                cut = true;
            else
                changed = iso_view_apply_pan();
        } else if (iso_view_owned_cut() && iso_view_snap_tile()) {
            toActor();
            cut = true;
        } else {
            toActor();
            changed = iso_view_apply_pan();
        }
    } else {
        FollowCamIsoViewX = CornerX(), FollowCamIsoViewY = CornerY(), FollowCamIsoViewZ = CornerZ();
        FollowCamIsoViewSet = 1;
        changed = iso_view_apply_pan();
    }
    if (cut) {
        // The centre and the camera must both be in place before the hero is projected below,
        // since the water line is taken from that projection.
        iso_view_take_pan(FollowCamIsoCentreX, FollowCamIsoCentreY);
        SetPosCamera(CornerX(), CornerY(), CornerZ());
        if (FlagWater) {
            const T_OBJET& hero = ListObjet[0];
            LongProjectPoint(hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
            FlagWater = Yp;
        }
    }
    if (cut || changed) FirstTime = 1;
    // Set last, so that a blend can start only after an interior frame has passed through here.
    FollowCamIsoDrawnSinceCut = 1;
}
