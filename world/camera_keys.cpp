// The player's hold on the exterior camera: pitch and distance keys, the
// bracket keys' orbit, the mouse, the right stick, the console's nudges and the
// glide after an orbit; the centre and quarter-turn actions. Every manual
// orbit, pitch or zoom of the follow camera goes through one nudge.
#include "world/camera.h"
#include "world/world.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include <algorithm>
#include <cstdlib>

// Turns held keys, mouse, right stick, console values and the remaining glide into changes of
// AddBetaCam, AlphaCam and FollowCamBaseDist. GereExtKeys reads the inputs in that order; the keys
// write the values directly, while mouse movement, stick, console and glide pass through
// ApplyManualCameraNudge, which limits pitch and distance and restarts the manual hold.
// ManualCameraOrbitActive and its previous value carry the state of an orbit from one call to the
// next. Angles count 4096 to a full turn, hence the 4095 masks.
s32 ManualCameraOrbitPrev, ManualCameraGlideBeta;
s32 MouseXDep, MouseYDep;
int s_presentsSinceOrbit = 2;
s32 DbgCamNudgeBeta, DbgCamNudgeAlpha, DbgCamNudgeFrames;

namespace {

constexpr u32 kActionCentre = 1u << 9, kActionQuarter = 1u << 22, kActionPitchUp = 1u << 23,
              kActionPitchDown = 1u << 24;

// Giving the pitch back to the player: the loan keeps its yaw part only.
void DropPitchLoan() {
    FollowCamLoan &= ~2;
    // Without the yaw bit no loan remains, so the other bits go too: 3 becomes 1, while 2 becomes
    // 0.
    if (!(FollowCamLoan & 1)) FollowCamLoan = 0;
}

void DropYawLoan() { FollowCamLoan = (FollowCamLoan & 2) ? (FollowCamLoan & ~1) : 0; }

// Speed grows linearly from zero at the deadzone edge, so there is no jump there, and sens counts
// in tenths: full deflection with ceiling 40 and sens 15 gives 60.
s32 StickSpeed(s32 s, s32 ceiling, s32 sens) {
    const s32 z = JoystickDeadzone;
    const s32 mag = std::abs(s);
    if (mag <= z) return 0;
    // Keeps the divisor positive when the deadzone covers the whole travel.
    const s32 range = z >= 32767 ? 1 : 32767 - z;
    const s32 speed = (mag - z) * ceiling / range * sens / 10;
    return s < 0 ? -speed : speed;
}

}  // namespace

void ApplyManualCameraNudge(s32 dBeta, s32 dAlpha, s32 dDist) {
    if (!dBeta && !dAlpha && !dDist) return;
    if (dBeta) {
        ManualCameraGlideBeta = dBeta;
        // The first yaw nudge of an orbit solves BetaCam = 2048 - AddBetaCam - Beta for
        // AddBetaCam, so turning starts from the present angle: BetaCam 500 and Beta 1000 give
        // 548.
        if (!ManualCameraOrbitActive && !ManualCameraOrbitPrev && CubeMode == 1 && !CameraZone && !CinemaMode) {
            const s32 b = CameraFollowed().Obj.Beta;
            FollowCamAnchorHeroBeta = b & 4095;
            AddBetaCam = (2048 - BetaCam - b) & 4095;
        }
        ManualCameraOrbitActive = 1;
        AddBetaCam = (AddBetaCam - dBeta) & 4095;
        DropYawLoan();
        FirstTime = 1;
    }
    if (dAlpha) {
        AlphaCam = std::clamp(AlphaCam + dAlpha, 150, 600);
        FollowCamOwnAlpha = AlphaCam;
        FollowCamLoan &= ~2;
        // A yaw loan outlives a pitch nudge, but not one that turns as well.
        if (!((FollowCamLoan & 1) && !dBeta)) FollowCamLoan = 0;
        FirstTime = 1;
    }
    if (dBeta) FollowCamReengageDelay = FollowCamReengageFrames;
    if (dDist) {
        FollowCamBaseDist = std::clamp(FollowCamBaseDist - dDist, 7000, 20000);
        FirstTime = 1;
    }
    FollowCamManualHold = FollowCamManualHoldFrames;
}

void GereExtKeys(u32) {
    SaveTimer();
    if (Input & kActionPitchDown) {
        if (FollowCamera) {
            if (AlphaCam > 150) AlphaCam -= 5;
            FollowCamOwnAlpha = AlphaCam;
            DropPitchLoan();
            FirstTime = 1;
        } else {
            if (VueCamera > 0) {
                VueCamera--;
                FirstTime = 1;
                CameraCenter(2);
            }
            GetInput(kActionPitchDown);
        }
    }
    if (Input & kActionPitchUp) {
        if (FollowCamera) {
            if (AlphaCam < 600) AlphaCam += 5;
            FollowCamOwnAlpha = AlphaCam;
            DropPitchLoan();
            FirstTime = 1;
        } else {
            if (VueCamera < 1) {
                VueCamera++;
                FirstTime = 1;
                CameraCenter(2);
            }
            GetInput(kActionPitchUp);
        }
    }
    if (!FollowCamera) {
        RestoreTimer();
        return;
    }
    // The copy must precede the reset further down, and the reset must precede the nudges;
    // otherwise each call would look like the start of an orbit and take a new anchor.
    ManualCameraOrbitPrev = ManualCameraOrbitActive;
    if (Input_CodeDown(47)) {
        AddBetaCam = (AddBetaCam - 30) & 4095;
        DropYawLoan();
        FirstTime = 1;
    }
    if (Input_CodeDown(48)) {
        AddBetaCam = (AddBetaCam + 30) & 4095;
        DropYawLoan();
        FirstTime = 1;
    }
    if (Input_CodeDown(84)) {
        FollowCamBaseDist = std::max(FollowCamBaseDist - 200, 7000);
        FirstTime = 1;
    }
    if (Input_CodeDown(85)) {
        FollowCamBaseDist = std::min(FollowCamBaseDist + 200, 20000);
        FirstTime = 1;
    }
    ManualCameraOrbitActive = 0;

    if (FlagMouseCamera && CubeMode == 1) {
        MouseXDep = LibMouseXDep;
        MouseYDep = LibMouseYDep;
        // Movement is consumed even while the drag button is up, so it cannot pile up and swing
        // the camera once the button goes down.
        LibMouseXDep = LibMouseYDep = 0;
        if (!FlagMouseCameraDrag || (Click & 2)) {
            const s32 dx = (MouseXDep >= -1 && MouseXDep <= 1) ? 0 : MouseXDep;
            const s32 dy = (MouseYDep >= -1 && MouseYDep <= 1) ? 0 : MouseYDep;
            const s32 div = std::max(MouseCameraDivisor, 1);
            s32 pitch = dy * MouseCameraSensY / div;
            if (MouseCameraInvertY) pitch = -pitch;
            if (dx || dy) s_presentsSinceOrbit = 0;
            ApplyManualCameraNudge(dx * MouseCameraSensX / div, pitch, 0);
        }
        if (MouseWheelYAccum != 0) {
            // The wheel bypasses the nudge and has to start the hold itself; a count of 3 brings
            // the camera 600 nearer.
            const s32 n = MouseWheelYAccum;
            MouseWheelYAccum = 0;
            FollowCamBaseDist = std::clamp(FollowCamBaseDist - 200 * n, 7000, 20000);
            FirstTime = 1;
            FollowCamManualHold = FollowCamManualHoldFrames;
        }
        if (Click & 4) {
            CameraCenter(1);
            FirstTime = 1;
        }
    }
    if (GamepadCameraAnalog && (s_gamepad || s_virtualPad)) {
        const s32 x = StickSpeed(s_rstickX, GamepadCamMaxBeta, GamepadCameraSensX);
        s32 y = StickSpeed(s_rstickY, GamepadCamMaxAlpha, GamepadCameraSensY);
        if (GamepadCameraInvertY) y = -y;
        if (x || y) ApplyManualCameraNudge(x, y, 0);
    }
    if (DbgCamNudgeFrames > 0) {
        ApplyManualCameraNudge(DbgCamNudgeBeta, DbgCamNudgeAlpha, 0);
        DbgCamNudgeFrames--;
    }
    // With no yaw nudge in this call, the last one fades by a percentage and is applied again,
    // which stores the smaller value for the next call. At 80 percent, 40 runs through 32, 25, 20
    // and 16, and is dropped once within one unit of zero.
    if (!ManualCameraOrbitActive && ManualCameraGlideBeta != 0) {
        ManualCameraGlideBeta = ManualCameraGlideBeta * FollowCamOrbitGlide / 100;
        if (ManualCameraGlideBeta >= -1 && ManualCameraGlideBeta <= 1) ManualCameraGlideBeta = 0;
        else ApplyManualCameraNudge(ManualCameraGlideBeta, 0, 0);
    }
    RestoreTimer();
}

void CameraCentreAction() {
    if (!(Input & kActionCentre) || CameraZone || CinemaMode) return;
    SaveTimer();
    const T_OBJET& a = CameraFollowed();
    LongRotate(0, 2500, a.Obj.Beta & 4095);
    // X0 and Z0 hold the rotated offset, 2500 along the actor's heading; the added 256 picks the
    // layer above, so Y 1000 gives layer 4, not 3.
    StartXCube = (a.Obj.X + X0) / 512;
    StartYCube = (a.Obj.Y + 256) / 256;
    StartZCube = (a.Obj.Z + Z0) / 512;
    CameraCenter(1);
    if (FollowCamera) {
        FollowCamBaseDist = FollowCamEffectiveDist = 13750;
        FollowCamSyncTarget();
        FollowCamPrevBaseDist = 13750;
        FollowCamReengageDelay = 0;
        FollowCamPrevAlphaCam = AlphaCam;
        FollowCamEyeLift = 0;
        FollowCamGroundSettling = 0;
        FollowCamObstructExtra = FollowCamObstructTarget = FollowCamObstructFloor = 0;
        if (FollowCamObstruct) FollowCamObstructSnap = 1;
    }
    GetInput(kActionCentre);
    FirstTime = 1;
    RestoreTimer();
}

void CameraQuarterTurn() {
    if (!(Input & kActionQuarter) || CameraZone || CinemaMode) return;
    SaveTimer();
    AddBetaCam = (AddBetaCam + 1024) & 4095;
    DropYawLoan();
    if (FollowCamera && CubeMode == 1) {
        const s32 ang = AddBetaCam + CameraFollowed().Obj.Beta;
        CameraLookAhead(ang);
        // The same relation as in the orbit anchor, so the camera takes its new angle at once:
        // AddBetaCam 1024 and Beta 512 give 512.
        BetaCam = (2048 - (ang & 4095)) & 4095;
        FollowCamSyncTarget();
        CameraCenter(3);
    } else {
        CameraCenter(2);
    }
    GetInput(kActionQuarter);
    FirstTime = 1;
    RestoreTimer();
}
