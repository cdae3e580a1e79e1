// Camera centring on the followed actor, the standard exterior camera's
// search for a clear eye position, the screen-edge rule and the camera
// bookkeeping at the end of each simulation step.
#include "world/camera.h"
#include "world/frame.h"
#include "world/world.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/loop.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <algorithm>
#include <cmath>

// Keeps the view variables in step with the followed actor, indoors and out. CameraStep runs once
// per simulation step and, outside camera zones and cinema mode, ends in CameraScreenEdge, which
// picks a new start cell and hands it to CameraCenter. CameraCenter turns that cell, or the
// actor's heading, into a look-at point, angles and distance, then places the interior view or
// searches for a clear exterior eye. The functions talk through globals, so the start cell and
// AlphaCam must be set before CameraCenter(0) reads them.
s32 VueCamera;
// Both tables are indexed by Preset(), so distance and pitch change together; a VueCamera other
// than 1 selects entry 0.
const s32 DefVueDistance[2] = {10500, 17000};
const s32 DefAlphaCam[2] = {300, 530};
// Scratch of the search: overwritten at each distance tried, and used by ExteriorSearch only when
// the search returns 1.
s32 CamPosX, CamPosY, CamPosZ;

namespace {

s32 Preset() { return VueCamera == 1 ? 1 : 0; }

void PlaceInterior() {
    FollowCamIsoPlaceView();
    SetPosCamera(StartXCube * 512, StartYCube * 256, StartZCube * 512);
    if (FlagWater != 0) {
        const T_OBJET& hero = ListObjet[0];
        LongProjectPoint(hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
        FlagWater = Yp;
    }
}

// With the follow camera's own obstruction handling on, the search is skipped, and a mode other
// than 0 asks that handling to snap.
void ExteriorSearch(s32 mode) {
    if (FollowCamObstruct && FollowCamera && CubeMode == 1 && !CinemaMode) {
        if (mode != 0) FollowCamObstructSnap = 1;
        return;
    }
    const T_OBJET& a = CameraFollowed();
    if (SearchCameraPos(a.Obj.X, a.Obj.Y, a.Obj.Z, a.Obj.Beta)) {
        // The search has changed AlphaCam; this flag makes CameraScreenEdge put the preset back at
        // its next move.
        FlagCameraForcee = 1;
        SetPosCamera(CamPosX, CamPosY, CamPosZ);
        SetTargetCamera(VueOffsetX, VueOffsetY, VueOffsetZ, 0);
    }
}

bool InBox(s32 x, s32 y, s32 z, s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
}

// While the follow camera blends between two views every frame is redrawn
// in full: the view moves although nothing in the scene asked for it.
void RedrawWhileBlending() {
    if (!FollowCamBlendOn) return;
    FirstTime = 1;
    KeepImpactRain = 1;
}

}  // namespace

T_OBJET& CameraFollowed() { return ListObjet[NumObjFollow < kMaxObjets ? NumObjFollow : 0]; }

void CameraLookAhead(s32 angle) {
    const T_OBJET& a = CameraFollowed();
    LongRotate(0, 2500, angle & 4095);
    VueOffsetX = a.Obj.X + X0;
    VueOffsetY = a.Obj.Y;
    VueOffsetZ = a.Obj.Z + Z0;
    StartXCube = VueOffsetX / 512;
    StartYCube = VueOffsetY / 256;
    StartZCube = VueOffsetZ / 512;
}

// Mode 0 keeps the current angles and takes the start cell as given. Mode 1 resets the view behind
// the actor, mode 2 does so but keeps the AddBetaCam offset, and mode 3 places the view again
// without a search.
void CameraCenter(s32 mode) {
    if (mode == 0) {
        VueOffsetX = StartXCube * 512;
        VueOffsetY = StartYCube * 256;
        VueOffsetZ = StartZCube * 512;
    } else {
        IsoView_Reset();
    }
    if (mode == 1 || mode == 2) {
        ManualCameraClear();
        FollowCamResetFrame();
        FollowCamLoan = 0;
        VueDistance = DefVueDistance[Preset()];
        AlphaCam = DefAlphaCam[Preset()];
        FollowCamOwnAlpha = AlphaCam;
        const T_OBJET& a = CameraFollowed();
        const s32 b = a.Obj.Beta;
        s32 look = b;
        if (mode == 1) {
            AddBetaCam = 0;
            GammaCam = 0;
            // BetaCam runs opposite to the actor's heading: heading 3072 gives -1024, which the
            // mask turns into 3072.
            BetaCam = (2048 - b) & 4095;
        } else {
            look = b + AddBetaCam;
            BetaCam = (2048 - (look & 4095)) & 4095;
        }
        CameraLookAhead(look);
    }
    if (CubeMode == 0) {
        PlaceInterior();
    } else {
        FollowCamSetView();
        if (!CameraZone && mode != 3) ExteriorSearch(mode);
    }
    SampleAlwaysMove.Acc = 1000;
}

// Walks away from the actor in steps of 512 and lifts the eye wherever ground, scenery or an
// object covers it. Returns 1 when some step needed a lift; AlphaCam and the look-at point are
// then changed too.
s32 SearchCameraPos(s32 x, s32 y, s32 z, s32) {
    if (VueDistance <= 1000) return 0;
    const s32 yaw = (2048 - BetaCam) & 4095;
    const s32 base = y + 512;
    s32 found = 0;
    // Read once before the loop, because AlphaCam is rewritten inside it and later steps must stay
    // on the original line. With AlphaCam 300, d = 1000 gives h = 896 and v = 444.
    const double pitch = (AlphaCam & 4095) * 6.283185307179586 / 4096.0;
    for (s32 d = 1000; d == 1000 || d < VueDistance; d += 512) {
        const s32 h = (s32)std::lround(d * std::cos(pitch));
        const s32 v = (s32)std::lround(d * std::sin(pitch));
        CamPosY = base + v;
        LongRotate(0, -h, yaw);
        CamPosX = x + X0;
        CamPosZ = z + Z0;
        if (CamPosX < 0 || CamPosX > 32768 || CamPosZ < 0 || CamPosZ > 32768) break;
        const s32 before = CamPosY;
        const s32 g = CalculAltitudeObjet(CamPosX, CamPosZ, 0);
        if (CamPosY < g) CamPosY = g + 200;
        // Boxes are tested at the height reached so far, so an eye lifted out of one is checked
        // against the following ones from its new place.
        for (s32 i = 0; ListDecors && i < NbObjDecors; i++) {
            const T_DECORS& dec = ListDecors[i];
            if (DecorHidden(dec)) continue;
            if (InBox(CamPosX, CamPosY, CamPosZ, dec.XMin, dec.YMin, dec.ZMin, dec.XMax, dec.YMax, dec.ZMax))
                CamPosY = dec.YMax + 200;
        }
        if (!CameraZone && !CinemaMode) {
            for (s32 n = 0; n < NbObjets && n < kMaxObjets; n++) {
                const T_OBJET& o = ListObjet[n];
                if (o.Obj.Body == -1 || (o.Flags & 0x200)) continue;
                if (InBox(CamPosX, CamPosY, CamPosZ, o.Obj.X + o.XMin, o.Obj.Y + o.YMin, o.Obj.Z + o.ZMin,
                          o.Obj.X + o.XMax, o.Obj.Y + o.YMax, o.Obj.Z + o.ZMax))
                    CamPosY = o.Obj.Y + o.YMax + 200;
            }
        }
        if (CamPosY != before) {
            const s32 dy = CamPosY - base;
            const s32 hd = Distance2D(x, z, CamPosX, CamPosZ);
            // The vector's angle is measured from the vertical, hence the subtraction from a
            // quarter turn: an eye straight above the actor gives 1024.
            AlphaCam = 1024 - (hd == 0 ? (dy < 0 ? 2048 : 0) : GetAngleVector2D(hd, dy));
            found = 1;
        }
    }
    if (found) {
        // Linear in the sine, so a steeper view looks nearer the actor: a table value of 7276
        // gives 2500 units ahead, 16384 gives 0.
        const s32 oz = (SinTab[AlphaCam & 4095] - 7276) * -2500 / 9108 + 2500;
        LongRotate(0, oz, yaw);
        VueOffsetX = x + X0;
        VueOffsetY = y;
        VueOffsetZ = z + Z0;
    }
    return found;
}

// Must reach RestoreTimer on each path, so leave no early return between it and SaveTimer.
void CameraScreenEdge() {
    const T_OBJET& a = CameraFollowed();
    SaveTimer();
    PtrProjectPoint(a.Obj.X, a.Obj.Y, a.Obj.Z);
    const s32 cx = a.Obj.X / 512, cz = a.Obj.Z / 512;
    bool move = false;
    if (FollowCamInterior && CubeMode == 0 && !CameraZone && !ModeLabyrinthe) {
        if (cx != StartXCube || cz != StartZCube) {
            // Closes half the gap per step; a gap of one moves whole, since 1 / 2 is 0 and the
            // camera would stop a cell short. From cell 10 to 15 it goes 12, 13, 14, 15.
            auto half = [](s32 d) { return (d == 1 || d == -1) ? d : d / 2; };
            StartXCube += half(cx - StartXCube);
            StartZCube += half(cz - StartZCube);
            move = true;
        }
    } else if ((Xp <= ClipWindowXMin + 79 || Xp >= ClipWindowXMax - 99 || Yp <= ClipWindowYMin + 79 ||
                Yp >= ClipWindowYMax - 49) &&
               (CubeMode == 0 || !FollowCamera)) {
        if (CubeMode == 0) {
            // Overshoots by half the gap to leave room ahead: start 10 and actor 16 give 19.
            StartXCube = cx + (cx - StartXCube) / 2;
            StartZCube = cz + (cz - StartZCube) / 2;
        } else {
            LongRotate(0, 2500, a.Obj.Beta & 4095);
            StartXCube = (a.Obj.X + X0) / 512;
            StartZCube = (a.Obj.Z + Z0) / 512;
        }
        move = true;
    }
    if (move) {
        StartYCube = a.Obj.Y / 256;
        StartXCube = std::min(StartXCube, 63);
        StartZCube = std::min(StartZCube, 63);
        // Has to precede CameraCenter(0), which keeps the pitch and distance it finds and starts
        // its search from them.
        if (FlagCameraForcee) {
            FlagCameraForcee = 0;
            AlphaCam = DefAlphaCam[Preset()];
            GammaCam = 0;
            VueDistance = DefVueDistance[Preset()];
        }
        CameraCenter(0);
        FirstTime = 1;
    }
    RestoreTimer();
}

void CameraStep() {
    const bool exterior = CubeMode == 1;
    if (!CameraZone && !CinemaMode) {
        if (exterior && !FollowCamera) ManualCameraClear();
        if (exterior && FollowCamWasIndoors) {
            FollowCamWasIndoors = 0;
            // A lent yaw is anchored again to the actor's present heading, as the old anchor dates
            // from before the interior.
            if (FollowCamLoan & 1) {
                FollowCamLentPan = 0;
                FollowCamLentHeroBeta = CameraFollowed().Obj.Beta & 4095;
            }
        }
        if (!exterior) {
            FollowCamWasIndoors = 1;
            ManualCameraClear();
        }
        if (FollowCamWasCinema) {
            if (FollowCamLoan & 1) {
                FollowCamLentPan = 0;
                FollowCamLentHeroBeta = CameraFollowed().Obj.Beta & 4095;
            }
            FollowCamWasCinema = 0;
        }
        FollowCamFrame++;
        // Cleared before UpdateFollowCameraExt, so that values from the previous step do not carry
        // over.
        FollowCamCutThisStep = 0;
        FollowCamEaseDt = 0;
        if (!FollowCamera) {
            FollowCamResetFrame();
            if (exterior && Input) GereExtKeys(Input);
        } else if (exterior) {
            GereExtKeys(Input);
            UpdateFollowCameraExt();
        }
        CameraQuarterTurn();
        // Skipped while a full redraw is already pending.
        if (!FirstTime) CameraScreenEdge();
        FollowCamTrace();
        RedrawWhileBlending();
        return;
    }
    // Zone and cinema shots own the view: no follow update, quarter turn or screen-edge move
    // happens here, and cinema also drops the loan.
    ManualCameraClear();
    if (!exterior) FollowCamWasIndoors = 1;
    if (CinemaMode) {
        FollowCamWasCinema = 1;
        FollowCamFrame++;
        FollowCamEaseDt = 0;
        FollowCamResetFrame();
        FollowCamLoan = 0;
    } else {
        FollowCamFrame++;
        FollowCamCutThisStep = 0;
        FollowCamEaseDt = 0;
        if (!FollowCamera) {
            FollowCamResetFrame();
            if (exterior && Input) GereExtKeys(Input);
        }
    }
    FollowCamTrace();
    // A camera zone's shot blends in over several frames: each is drawn anew,
    // or an exterior would keep showing the blend's first frame.
    RedrawWhileBlending();
}
