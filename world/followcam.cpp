// The exterior follow camera: swings behind the followed actor, trails a
// look-at point ahead of him, yields to the player's orbit and hands the view
// back after a pause, lends it to scripted shots, clears obstructions and the
// ground, and blends between shots. It only writes the view variables; the
// projection is the 3D maths'.
#include "world/camera.h"
#include "world/frame.h"
#include "world/world.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/loop.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <algorithm>
#include <cmath>

s32 VueOffsetX, VueOffsetY, VueOffsetZ;
s32 AlphaCam, BetaCam, GammaCam, VueDistance;
s32 AddBetaCam;
s32 FlagCameraForcee;
s32 FollowCamBaseDist;
s32 DbgCamTrace;
s32 FollowCamReengageDelay, FollowCamManualHold, FollowCamInShotBox, ManualCameraOrbitActive;
s32 SaveAlphaCam, SaveBetaCam, SaveGammaCam, SaveVueDistance;
s32 SaveVueOffsetX, SaveVueOffsetY, SaveVueOffsetZ, SaveAlphaLight, SaveBetaLight;

s32 FollowCamLoan;
s32 FollowCamLentPan, FollowCamLentHeroBeta, FollowCamLentAlpha, FollowCamShotBeta, FollowCamShotAimLift;
// FollowCamOwnAlpha counts as unset while negative: FollowCamCarryIntoScene and
// FollowCamHiddenFollowed restore it only when it is 0 or more.
s32 FollowCamShotHadView, FollowCamOwnAlpha = -1, FollowCamAnchorHeroBeta;
s32 FollowCamObstructExtra, FollowCamObstructTarget, FollowCamObstructFloor;
s32 FollowCamObstructFloorX, FollowCamObstructFloorZ, FollowCamObstructSnap, FollowCamObstructHurrying;
s32 FollowCamHiddenSeen, FollowCamEyeLift, FollowCamGroundSettling;
// An effective distance of 0 means the camera has not started yet. The first update then seeds it,
// the previous distance and pitch, and the target yaw from the current view.
s32 FollowCamEffectiveDist, FollowCamPrevBaseDist = -1, FollowCamPrevAlphaCam;
s32 FollowCamCutThisStep, FollowCamEaseDt, FollowCamFrame, FollowCamBlendOn;
T_FOLLOW_CAM_VIEW FollowCamShown;
s32 FollowCamShownCube = -1, FollowCamShownLive;
s32 FollowCamWasIndoors, FollowCamWasCinema;

namespace {

// These tell whether the previous frame also ran the update. Clearing s_easeClockRuns makes the
// next update start with no elapsed time and no lag.
s32 s_easeFrame, s_easeClock, s_easeClockRuns;
s32 s_prevHeroX, s_prevHeroY, s_prevHeroZ, s_prevHeroBeta, s_prevAddBeta;
// The carry holds the fraction of a yaw unit, in thousandths, that the last ease step could not
// apply.
s32 s_targetBeta, s_yawCarry;
s32 s_spotX, s_spotY, s_spotZ;
// The lag is the used look-at point minus the ideal one and is eased to zero. The carries hold its
// thousandths, and s_targetKnown says whether the stored spot can be compared with the new one.
s32 s_lagX, s_lagY, s_lagZ, s_carryX, s_carryY, s_carryZ, s_targetKnown;
s32 s_worldReturnCarry;
s32 s_heightLift, s_heightPitch, s_heightLiftCarry, s_heightPitchCarry, s_heightTime;
T_FOLLOW_CAM_VIEW s_blendFrom;
s32 s_blendStart, s_blendDur;
s32 s_loggedObj = -1, s_loggedCube = -1;
s32 s_ranThisFrame;
// Trace memory.
s32 s_traceBeta, s_traceBetaKnown, s_traceHeroX, s_traceHeroZ, s_traceLoggedObj = -1, s_traceLoggedAuto = -1;

constexpr double kTwoPi = 6.283185307179586;

bool Exterior() { return CubeMode == 1; }

// A full turn is 4096 units. The mask also folds negative angles into range, so callers can pass
// sums and differences unwrapped.
double SinA(s32 a) { return std::sin((a & 4095) * kTwoPi / 4096.0); }
double CosA(s32 a) { return std::cos((a & 4095) * kTwoPi / 4096.0); }

bool OnMap(s32 x, s32 z, s32 hi) { return x >= 0 && x <= hi && z >= 0 && z <= hi; }

// Indoors the ground counts as height 0. The altitude lookup has no range check here, so callers
// test OnMap first.
s32 Ground(s32 x, s32 z) { return Exterior() ? CalculAltitudeObjet(x, z, -1) : 0; }

// Moves v toward goal by step/div, at least least in magnitude, never past it.
s32 Approach(s32 v, s32 goal, s32 div, s32 least) {
    // With div 10 and least 4, a gap of 100 moves by 10, a gap of 25 by 4 instead of 2, and a gap
    // of 3 by exactly 3. The minimum keeps integer division from stalling short of the goal, and
    // the cap makes it land on the goal.
    const s32 d = goal - v;
    if (d == 0) return v;
    s32 step = d / std::max(div, 1);
    if (d > 0) step = std::min(std::max(step, least), d);
    else step = std::max(std::min(step, -least), d);
    return v + step;
}

// With the lag gone, the next update puts the look-at point straight on its ideal spot. The height
// carries and s_worldReturnCarry are not touched.
void ClearLags() {
    s_yawCarry = 0;
    s_lagX = s_lagY = s_lagZ = 0;
    s_carryX = s_carryY = s_carryZ = 0;
    s_targetKnown = 0;
}

// A cell is 512 by 256 by 512 units. Division truncates toward zero, so small negative coordinates
// also give cell 0.
void CellOf(s32 x, s32 y, s32 z) {
    StartXCube = x / 512;
    StartYCube = y / 256;
    StartZCube = z / 512;
}

bool ObstructionInCharge() { return FollowCamObstruct && FollowCamera && Exterior() && !CinemaMode; }

}  // namespace

// Gives the short way round for a difference of two angles: 4000 - 100 = 3900 becomes -196. It
// corrects by one turn at most, so the input must lie within 6144 of zero. Exactly half a turn
// keeps its sign, and with it its direction.
s32 WrapAngle(s32 d) {
    if (d > 2048) d -= 4096;
    else if (d < -2048) d += 4096;
    return d;
}

// Returns the part of the remaining distance d to cover after u elapsed units, which are
// milliseconds for most callers and distance walked for one. T sets how slow the ease is, and m is
// the least speed per 1000 units of u. For d 1000, u 20 and T 130, raw is 142857 thousandths, so
// the step is 142 and 857 is carried. Once u reaches 2T the whole of d is returned.
s32 FollowCamEaseStep(s32 d, s32 u, s32 T, s32 m, s32* carry) {
    if (d == 0) {
        *carry = 0;
        return 0;
    }
    // No time has passed, so the carry is kept for the next call.
    if (u <= 0) return 0;
    s64 raw = (s64)d * u * 2000 / ((s64)u + 2 * (s64)T);
    if (d > 0) {
        raw = std::max<s64>(raw, (s64)u * m);
        // A carry left from moving the other way is dropped, or it would hold back the new
        // direction.
        const s64 s = raw + std::max(*carry, 0);
        const s64 q = s / 1000;
        *carry = (s32)(s - 1000 * q);
        // The step never passes the goal, and the leftover fraction is cleared on arrival so that
        // it can't leak into the next move.
        if (q >= d) {
            *carry = 0;
            return d;
        }
        return (s32)q;
    }
    // Mirror of the positive case. Division truncates toward zero, so the carry stays negative
    // here.
    raw = std::min<s64>(raw, -(s64)u * m);
    const s64 s = raw + std::min(*carry, 0);
    const s64 q = s / 1000;
    *carry = (s32)(s - 1000 * q);
    if (q <= d) {
        *carry = 0;
        return d;
    }
    return (s32)q;
}

// Declares a cut: lags, blend and loan are dropped, and the next update gets an elapsed time of 0.
// The view variables themselves are left as they are.
void FollowCamResetFrame() {
    FollowCamCutThisStep = 1;
    s_easeClockRuns = 0;
    FollowCamLoan = 0;
    ClearLags();
    FollowCamBlendOn = 0;
    FollowCamShotHadView = 0;
}

void ManualCameraClear() {
    ManualCameraGlideBeta = 0;
    ManualCameraOrbitActive = 0;
    ManualCameraOrbitPrev = 0;
    DbgCamNudgeFrames = 0;
}

// Composes what the screen shows without writing to the view variables, so AlphaCam stays free of
// the height pitch and the obstruction raise. While a blend runs, its end point is the live view,
// which may itself be moving.
void FollowCamShownView(T_FOLLOW_CAM_VIEW* v) {
    v->OffsetX = VueOffsetX;
    v->OffsetY = VueOffsetY + s_heightLift;
    v->OffsetZ = VueOffsetZ;
    v->Alpha = AlphaCam + s_heightPitch;
    if (FollowCamObstruct && FollowCamera && Exterior() && !CinemaMode && !CameraZone) v->Alpha += FollowCamObstructExtra;
    v->Beta = BetaCam;
    v->Gamma = GammaCam;
    v->Distance = VueDistance;
    if (!FollowCamBlendOn) return;
    // The blend factor is in thousandths, hence the division by 1000 in both lambdas.
    const s64 f = IsoView_Smoothstep(TimerRefHR, (u32)s_blendStart, s_blendDur);
    const T_FOLLOW_CAM_VIEW& b = s_blendFrom;
    auto lin = [f](s32 from, s32 to) { return (s32)(from + f * ((s64)to - from) / 1000); };
    // Angles blend the short way round: from 4000 to 100 the difference is 196, so halfway gives
    // 4098, which wraps to 2.
    auto ang = [f](s32 from, s32 to) {
        return (s32)((from + f * WrapAngle((to & 4095) - (from & 4095)) / 1000) & 4095);
    };
    v->OffsetX = lin(b.OffsetX, v->OffsetX);
    v->OffsetY = lin(b.OffsetY, v->OffsetY);
    v->OffsetZ = lin(b.OffsetZ, v->OffsetZ);
    v->Alpha = lin(b.Alpha, v->Alpha);
    v->Distance = lin(b.Distance, v->Distance);
    v->Beta = ang(b.Beta, v->Beta);
    v->Gamma = ang(b.Gamma, v->Gamma);
}

// Starts a blend from the last view put on screen, so a blend begun during another one continues
// from the picture as it stands. Returns 0 and cancels any running blend when that view belongs to
// another cube, is not live, or a cut was declared.
s32 FollowCamBlendFromShown() {
    if (FollowCamShotBlendMs > 0 && FollowCamera && Exterior() && !CinemaMode && FollowCamShownLive &&
        FollowCamShownCube == NumCube && !FollowCamCutThisStep) {
        s_blendDur = FollowCamShotBlendMs;
        s_blendFrom = FollowCamShown;
        s_blendStart = (s32)TimerRefHR;
        FollowCamBlendOn = 1;
        return 1;
    }
    FollowCamBlendOn = 0;
    return 0;
}

// Accepts the current BetaCam as the settled yaw. Call it after BetaCam has been set, as
// FollowCamCarryIntoScene does, or the camera would turn toward a stale target.
void FollowCamSyncTarget() {
    s_easeClockRuns = 0;
    ClearLags();
    s_targetBeta = BetaCam;
    ReplaceImpactRain();
    FollowCamBlendOn = 0;
    FollowCamShotHadView = 0;
    FollowCamCutThisStep = 1;
}

namespace {

// The lift and pitch that keep a scripted shot's eye off the ground.
void ShotHeight(s32* outL, s32* outP) {
    *outL = *outP = 0;
    if (!(FollowCamZoneHeight && FollowCamLoan && !CameraZone)) return;
    const T_OBJET& a = CameraFollowed();
    s32 L = 0;
    const s32 obstruct = FollowCamObstruct ? FollowCamObstructExtra : 0;
    // The aim is lifted only inside the shot box, with the pitch on loan (bit 2) and not yet being
    // given back (bit 4).
    if (FollowCamInShotBox && (FollowCamLoan & 2) && !(FollowCamLoan & 4)) {
        const s32 p = AlphaCam + obstruct;
        // Height of the eye above the aim point, from which L is the lift that puts the eye 1500
        // above the ground under the actor.
        const double eyeUp = VueDistance * SinA(p);
        if (OnMap(a.Obj.X, a.Obj.Z, 32767))
            L = (s32)((CalculAltitudeObjet(a.Obj.X, a.Obj.Z, -1) + 1500) - (a.Obj.Y + eyeUp));
        else
            L = (s32)(1500 - eyeUp);
        // The lift never lowers the aim and never exceeds FollowCamShotAimLift.
        L = std::max(std::min(L, FollowCamShotAimLift), 0);
    }
    s32 P = 0;
    // The distance is a divisor below, so a zero or negative one leaves the pitch alone.
    if (VueDistance > 0) {
        const s32 p0 = AlphaCam + ((Exterior() && !CinemaMode && !CameraZone) ? obstruct : 0);
        const double ty = VueOffsetY + L;
        s32 p = p0;
        // A steeper pitch draws the eye in toward the aim and so over different ground, which is
        // why the test is repeated from the new position, up to four times.
        for (int round = 0; round < 4; round++) {
            const double h = VueDistance * CosA(p);
            const s32 gx = VueOffsetX + (s32)(-h * SinA(BetaCam));
            const s32 gz = VueOffsetZ + (s32)(h * CosA(BetaCam));
            double g0;
            // Beyond the map edge there is no ground to ask for, so the eye is held 1500 above the
            // unlifted aim point.
            if (OnMap(gx, gz, 32767)) g0 = Ground(gx, gz) + 1500;
            else g0 = VueOffsetY + 1500;
            // need is the sine of the pitch that brings the eye to the wanted height.
            double need = (g0 - ty) / VueDistance;
            for (s32 f : {40, 55, 70, 85}) {
                const s32 px = VueOffsetX + (gx - VueOffsetX) * f / 100;
                const s32 pz = VueOffsetZ + (gz - VueOffsetZ) * f / 100;
                if (!OnMap(px, pz, 32767)) continue;
                const double g = Ground(px, pz) + FollowCamGroundClearance;
                // A point f percent along the view line rises f percent of the eye's height, so
                // the sine is solved from there. Ground 1000 above the aim at 40 percent of a
                // distance of 10000 needs 1000 * 100 / (10000 * 40) = 0.25.
                need = std::max(need, ((g - ty) * 100) / ((double)VueDistance * f));
            }
            // The cap keeps asin in its domain and limits the forced pitch to 730 units, about 64
            // degrees.
            const double s = std::min(need, 0.9);
            if (SinA(p) >= s) break;
            // The added unit makes up for truncation, which would otherwise leave the sine just
            // short of s.
            p = (s32)(std::asin(s) * 4096 / kTwoPi) + 1;
        }
        P = std::max(p - p0, 0);
    }
    *outL = L;
    *outP = P;
}

}  // namespace

void FollowCamSetView() {
    // Without the exterior follow camera the view variables go out unmodified. Clearing
    // FollowCamShownLive makes the camera's return count as a cut, so the height correction snaps
    // and no blend starts from an old picture.
    if (!FollowCamera || !Exterior() || CinemaMode) {
        FollowCamBlendOn = 0;
        s_heightLift = s_heightPitch = 0;
        FollowCamShownLive = 0;
        SetPosCamera(VueOffsetX, VueOffsetY, VueOffsetZ);
        SetCameraIOnly(VueOffsetX, VueOffsetY, VueOffsetZ);
        SetAngleCamera(AlphaCam, BetaCam, GammaCam);
        if (TypeProj == 0) SetFollowCamera(VueDistance);
        return;
    }
    if (FollowCamBlendOn && IsoView_Smoothstep(TimerRefHR, (u32)s_blendStart, s_blendDur) >= 1000) FollowCamBlendOn = 0;
    // Must be read before the shown state is updated at the end of the function.
    const bool cut = !FollowCamShownLive || FollowCamShownCube != NumCube || FollowCamCutThisStep;
    const s32 e = (s32)(TimerRefHR - (u32)s_heightTime);
    s_heightTime = (s32)TimerRefHR;
    s32 L, P;
    ShotHeight(&L, &P);
    // After a cut or a gap of more than 250 ms the height correction jumps to its goal, as easing
    // would show the eye rising out of the ground. A second call within the same millisecond
    // changes nothing.
    if (cut || e > 250) {
        s_heightLift = L, s_heightPitch = P;
        s_heightLiftCarry = s_heightPitchCarry = 0;
    } else if (e >= 1) {
        s_heightLift += FollowCamEaseStep(L - s_heightLift, e, 130, 60, &s_heightLiftCarry);
        s_heightPitch += FollowCamEaseStep(P - s_heightPitch, e, 130, 60, &s_heightPitchCarry);
    }
    T_FOLLOW_CAM_VIEW v;
    FollowCamShownView(&v);
    SetPosCamera(v.OffsetX, v.OffsetY, v.OffsetZ);
    SetCameraIOnly(v.OffsetX, v.OffsetY, v.OffsetZ);
    SetAngleCamera(v.Alpha, v.Beta, v.Gamma);
    if (TypeProj == 0) SetFollowCamera(v.Distance);
    if (!FollowCamShownLive || FollowCamShownCube != NumCube) FollowCamCutThisStep = 1;
    // The stored view includes lift, pitch and blend, so a later blend starts exactly from what
    // was shown.
    FollowCamShown = v;
    FollowCamShownCube = NumCube;
    FollowCamShownLive = 1;
}

// Settles the yaw offset first, then returns early if nothing is left to move, and otherwise works
// out look-at point, yaw, distance, obstruction and ground clearance in that order. Each stage
// uses the results of those before it.
void UpdateFollowCameraExt() {
    s_ranThisFrame = 1;
    T_OBJET& A = CameraFollowed();
    const bool held = Input_CodeDown(47) || Input_CodeDown(48);
    const bool moved = A.Obj.X != s_prevHeroX || A.Obj.Z != s_prevHeroZ;
    const s32 hb = A.Obj.Beta & 4095;

    // 2. Ease clock: only a frame right after an updated one continues.
    s32 dt = 0;
    bool continues = false;
    // A skipped frame means the stored lags describe an old view, so they are dropped rather than
    // eased.
    if (s_easeClockRuns && FollowCamFrame - s_easeFrame == 1) {
        // Capped at 100 ms so that one slow frame does not make a large jump. The unsigned
        // subtraction stays right when the timer wraps.
        dt = (s32)std::min<u32>(TimerRefHR - (u32)s_easeClock, 100);
        continues = true;
    } else {
        ClearLags();
    }
    s_easeClock = (s32)TimerRefHR;
    s_easeFrame = FollowCamFrame;
    s_easeClockRuns = 1;
    FollowCamEaseDt = dt;

    // 3. Following someone other than the hero.
    if (NumObjFollow != 0) {
        // Logged once per object and cube, not on each frame.
        if (NumObjFollow != s_loggedObj || NumCube != s_loggedCube) {
            Log_Info("[cam] Auto camera follows object %d, not the hero, in cube %d (hero at %d %d)", NumObjFollow,
                     NumCube, ListObjet[0].Obj.X, ListObjet[0].Obj.Z);
            s_loggedObj = NumObjFollow;
            s_loggedCube = NumCube;
        }
    } else {
        s_loggedObj = -1;
    }

    if (FollowCamShotHadView) {
        FollowCamShotHadView = 0;
        FollowCamBlendFromShown();
    }
    if (FollowCamBaseDist == 0) FollowCamBaseDist = 13750;
    if (FollowCamEffectiveDist == 0) {
        FollowCamEffectiveDist = FollowCamPrevBaseDist = FollowCamBaseDist;
        FollowCamPrevAlphaCam = AlphaCam;
        s_targetBeta = BetaCam;
    }

    // 6. Yaw offset.
    const s32 div = std::max(FollowCamDriftDivisor, 1);
    // With neither return nor anchoring enabled, there is nothing for a loan to do.
    if (FollowCamLoan && !FollowCamZoneReturn && !FollowCamZoneAnchor) FollowCamLoan = 0;
    // The target yaw depends on the sum of actor heading and AddBetaCam, so taking the actor's
    // turn off the offset keeps the view fixed in the world. Heading 100 to 160 with offset 50
    // gives -10, stored as 4086, and the sum is still 150 modulo 4096.
    if (FollowCamWorldAnchor) {
        // After a gap the stored heading is stale, and subtracting its change would swing the
        // view.
        if (continues) AddBetaCam = (AddBetaCam - (hb - FollowCamAnchorHeroBeta)) & 4095;
        if (FollowCamLoan & 1) {
            // The offset to be given back is relative to the heading too, so it needs the same
            // correction.
            FollowCamLentPan = (FollowCamLentPan + FollowCamLentHeroBeta - hb) & 4095;
            FollowCamLentHeroBeta = hb;
        }
    }
    FollowCamAnchorHeroBeta = hb;
    // Loan bits: 1 means the yaw offset is lent, 2 the pitch, and 4 that the shot is over and both
    // are on their way back.
    if (FollowCamLoan) {
        if (FollowCamInShotBox && !(FollowCamLoan & 4)) {
            // Solves the target yaw formula for the offset, so that the target equals
            // FollowCamShotBeta whatever the actor's heading.
            if (FollowCamZoneAnchor && (FollowCamLoan & 1)) AddBetaCam = (2048 - FollowCamShotBeta - hb) & 4095;
        } else {
            if (!(FollowCamLoan & 4)) {
                if (!FollowCamZoneReturn) {
                    FollowCamLoan = 0;
                } else {
                    FollowCamLoan |= 4;
                    if (FollowCamLoan & 1) {
                        FollowCamAnchorHeroBeta = hb;
                        // On the first update outside the box, the current yaw is turned into an
                        // offset. The target then equals BetaCam and the return starts without a
                        // jump.
                        AddBetaCam = (2048 - BetaCam - hb) & 4095;
                        FollowCamReengageDelay = 0;
                    }
                }
            }
            if (FollowCamLoan & 4) {
                if (FollowCamLoan & 1) {
                    // The pan goes back the short way, at least 3 units per update, and its bit
                    // clears on arrival.
                    const s32 delta = WrapAngle((FollowCamLentPan & 4095) - (AddBetaCam & 4095));
                    if (delta == 0) {
                        FollowCamLoan &= ~1;
                    } else {
                        s32 step = delta / div;
                        if (delta > 0) step = std::min(std::max(step, 3), delta);
                        else step = std::max(std::min(step, -3), delta);
                        AddBetaCam = (AddBetaCam + step) & 4095;
                        if ((AddBetaCam & 4095) == (FollowCamLentPan & 4095)) FollowCamLoan &= ~1;
                    }
                }
                if (FollowCamLoan & 2) {
                    AlphaCam = Approach(AlphaCam, FollowCamLentAlpha, div, 1);
                    if (AlphaCam == FollowCamLentAlpha) FollowCamLoan &= ~2;
                }
                // Bit 4 goes once yaw and pitch are both back, which ends the loan.
                if (!(FollowCamLoan & 3)) FollowCamLoan = 0;
            }
        }
    }
    if (held) {
        FollowCamReengageDelay = FollowCamReengageFrames;
    } else if (moved) {
        // The delay runs down only while the actor moves in X or Z, so the player's angle is kept
        // for as long as he stands still.
        if (FollowCamReengageDelay > 0) {
            FollowCamReengageDelay--;
        } else if (!FollowCamWorldAnchor && !FollowCamHoldAngle && AddBetaCam != 0 && !(FollowCamLoan & 1)) {
            // Read as a signed angle, so that an offset of 4000 counts as -96 and heads for zero
            // the short way.
            const s32 a = AddBetaCam > 2048 ? AddBetaCam - 4096 : AddBetaCam;
            s32 step = a / div;
            if (step == 1 || step == 2) step = 3;
            if (step == -1 || step == -2) step = -3;
            AddBetaCam = (a >= -5 && a <= 5) ? 0 : (AddBetaCam - step) & 4095;
        }
    }
    if (FollowCamWorldAnchor && FollowCamWorldReturn > 0 && continues && FollowCamReengageDelay <= 0 &&
        !(FollowCamLoan & 1) && !FollowCamHoldAngle && AddBetaCam != 0) {
        const s32 dx = A.Obj.X - s_prevHeroX, dz = A.Obj.Z - s_prevHeroZ;
        // A move of more than 1024 on an axis in one update is not treated as walking and does not
        // turn the view.
        if (dx >= -1024 && dx <= 1024 && dz >= -1024 && dz <= 1024) {
            LongRotate(0, 1024, hb);
            // Dot product of the movement with the actor's facing. It is negative when he steps
            // backwards, and the view then stays where it is.
            const s64 forward = (s64)X0 * dx + (s64)Z0 * dz;
            const s32 w = Distance2D(0, 0, dx, dz);
            if (forward >= 0 && w > 0) {
                const s32 d = AddBetaCam > 2048 ? 4096 - AddBetaCam : -AddBetaCam;
                // The ease runs on distance walked instead of time, so the return is tied to
                // progress and not to frame rate. The offset moves toward zero the short way: 4000
                // gives a d of 96.
                AddBetaCam = (AddBetaCam +
                              FollowCamEaseStep(d, w, std::max(FollowCamWorldReturn, 1), 180, &s_worldReturnCarry)) &
                             4095;
            }
        }
    }

    // 7. Nothing changed: nothing to do.
    const s32 d0 = WrapAngle(s_targetBeta - BetaCam);
    // Yaw errors of up to 10 units pass the test below, so this keeps a timed ease running until
    // it is complete.
    const bool easePending = FollowCamEaseMs > 0 && d0 != 0 && !ManualCameraOrbitActive && FollowCamReengageDelay == 0;
    // Any motion still under way must appear in this test. A state left out would freeze partway
    // as soon as the actor stands still.
    if (A.Obj.X == s_prevHeroX && A.Obj.Y == s_prevHeroY && A.Obj.Z == s_prevHeroZ && A.Obj.Beta == s_prevHeroBeta &&
        AddBetaCam == s_prevAddBeta && d0 >= -10 && d0 <= 10 && !easePending &&
        FollowCamBaseDist == FollowCamPrevBaseDist && AlphaCam == FollowCamPrevAlphaCam && !FollowCamGroundSettling &&
        (!FollowCamObstruct || (FollowCamObstructExtra == FollowCamObstructTarget && !FollowCamObstructSnap)) &&
        FollowCamManualHold == 0 && s_lagX == 0 && s_lagY == 0 && s_lagZ == 0)
        return;

    // 8. Recompose for tall frames.
    s32 hd = 0;
    if (FollowCamHDRecompose) {
        // Percentage by which the frame is taller than 480 lines, never negative: 1080 gives 225 -
        // 100 = 125.
        hd = std::max<s32>((s32)ModeDesiredY * 100 / 480, 100) - 100;
        if (FollowCamHDExcessCap > 0) hd = std::min(hd, FollowCamHDExcessCap);
    }
    // 9. Assist yields to a recent manual nudge.
    if (FollowCamManualHold > 0) FollowCamManualHold--;
    s32 assist = 100;
    if (FollowCamManualHoldFrames > 0) {
        const s32 F = std::min(FollowCamManualHoldFrames, 600);
        // Falls to 0 right after a nudge and climbs back to 100 as the hold runs out: 30 left of
        // 60 gives 50. It scales the automatic pitch and the ground lift below.
        assist = 100 - 100 * std::min(FollowCamManualHold, F) / F;
    }
    // 10. Look-at spot ahead of the actor, along the current yaw.
    const s32 look = hd ? (100 - std::min(FollowCamHDLeanGain * hd / 100, 70)) * 25 : 2500;
    LongRotate(0, look, (2048 - BetaCam) & 4095);
    const s32 spX = A.Obj.X + X0, spY = A.Obj.Y, spZ = A.Obj.Z + Z0;
    // 11. Trailing of the look-at point.
    if (FollowCamTargetMs > 0) {
        // A spot that jumps more than 1024 on an axis adds nothing to the lag, so the view jumps
        // with it.
        if (s_targetKnown && std::abs(spX - s_spotX) <= 1024 && std::abs(spY - s_spotY) <= 1024 &&
            std::abs(spZ - s_spotZ) <= 1024) {
            // Taking off the spot's movement leaves the look-at point where it was, and the ease
            // then closes part of the gap. A 100 unit move with dt 20 and a time of 200 gives lag
            // -100, then a step of 9, so -91 remains.
            s_lagX -= spX - s_spotX;
            s_lagY -= spY - s_spotY;
            s_lagZ -= spZ - s_spotZ;
            s_lagX += FollowCamEaseStep(-s_lagX, dt, FollowCamTargetMs, 256, &s_carryX);
            s_lagY += FollowCamEaseStep(-s_lagY, dt, FollowCamTargetMs, 256, &s_carryY);
            s_lagZ += FollowCamEaseStep(-s_lagZ, dt, FollowCamTargetMs, 256, &s_carryZ);
        }
        s_spotX = spX, s_spotY = spY, s_spotZ = spZ;
        s_targetKnown = 1;
    } else {
        s_lagX = s_lagY = s_lagZ = 0;
        s_targetKnown = 0;
    }
    VueOffsetX = spX + s_lagX;
    VueOffsetY = spY + s_lagY;
    VueOffsetZ = spZ + s_lagZ;
    CellOf(VueOffsetX, VueOffsetY, VueOffsetZ);
    s_targetBeta = (2048 - (A.Obj.Beta + AddBetaCam)) & 4095;

    // 12. Turn toward the target yaw.
    const s32 d = WrapAngle(s_targetBeta - BetaCam);
    auto stepAtLeast3 = [d](s32 divisor) {
        // Within 10 units the rest is taken in one step. Farther off, the step is at least 3, so
        // the turn can't stall.
        if (d >= -10 && d <= 10) return d;
        s32 s = d / std::max(divisor, 1);
        if (d > 0) s = std::min(std::max(s, 3), d);
        else s = std::max(std::min(s, -3), d);
        return s;
    };
    // While either input is held, the yaw follows its target at once, without easing.
    if (held) {
        BetaCam = s_targetBeta;
    } else if (!ManualCameraOrbitActive && FollowCamReengageDelay != 0) {
        // holds where the player left it
    } else if (ManualCameraOrbitActive) {
        BetaCam += stepAtLeast3(ManualCameraSmoothing);
    } else if (FollowCamEaseMs > 0) {
        // A nearer camera turns faster, in proportion to its distance: half the base distance
        // halves the time, down to a third of FollowCamEaseMs.
        const s32 T = std::max(std::max(FollowCamEaseMs / 3, 1),
                               (s32)((s64)FollowCamEffectiveDist * FollowCamEaseMs / std::max(FollowCamBaseDist, 1)));
        BetaCam += FollowCamEaseStep(d, dt, T, 180, &s_yawCarry);
    } else {
        // The divisor is 36 at the base distance and shrinks with it, but not below 12.
        BetaCam += stepAtLeast3(std::max((s32)((s64)FollowCamEffectiveDist * 36 / std::max(FollowCamBaseDist, 1)), 12));
    }
    BetaCam &= 4095;

    // AlphaCam is borrowed twice below, for the obstruction search and for the composed pitch. It
    // must hold this value again afterwards, or the additions would pile up with each update.
    const s32 own = AlphaCam;
    if (CameraZone) {
        // 13. A camera zone owns the view.
        VueDistance = FollowCamEffectiveDist;
        CameraCenter(3);
        FollowCamGroundSettling = 0;
    } else {
        // 14. Distance and pitch.
        FollowCamEffectiveDist += std::clamp(FollowCamBaseDist - FollowCamEffectiveDist, -200, 200);
        s32 dist = FollowCamEffectiveDist;
        s32 pitch = AlphaCam;
        if (hd) {
            dist = (100 - std::min(FollowCamHDDistGain * hd / 100, 50)) * FollowCamEffectiveDist / 100;
            // The extra pitch for tall frames fades with assist, so it does not fight a recent
            // nudge, and the result is capped at 600.
            pitch = std::min(AlphaCam + (FollowCamHDPitchGain * hd / 100) * assist / 100, 600);
        }
        VueDistance = dist;

        // 15. Obstruction.
        if (FollowCamObstruct) {
            // The floor was needed where the actor was hidden, so it lapses once he is more than
            // 2048 away on either axis.
            if (FollowCamObstructSnap || std::abs(A.Obj.X - FollowCamObstructFloorX) > 2048 ||
                std::abs(A.Obj.Z - FollowCamObstructFloorZ) > 2048)
                FollowCamObstructFloor = 0;
            s32 need;
            if (!FollowCamInShotBox) {
                // Only the pitch that the search leaves in AlphaCam is wanted. The look-at point
                // and camera position are put back, or the trailing worked out above would be
                // lost.
                const s32 cx = CamPosX, cy = CamPosY, cz = CamPosZ;
                const s32 vx = VueOffsetX, vy = VueOffsetY, vz = VueOffsetZ;
                AlphaCam = own;
                SearchCameraPos(A.Obj.X, A.Obj.Y, A.Obj.Z, A.Obj.Beta);
                need = std::max(AlphaCam - own, FollowCamObstructFloor);
                AlphaCam = own;
                VueOffsetX = vx, VueOffsetY = vy, VueOffsetZ = vz;
                CamPosX = cx, CamPosY = cy, CamPosZ = cz;
            } else {
                need = FollowCamObstructFloor;
            }
            // Own pitch and raise together stay within 1000. If the own pitch is already higher,
            // need turns negative and becomes 0 below.
            if (own + need > 1000) need = 1000 - own;
            FollowCamObstructTarget = std::max(need, 0);
            if (FollowCamObstructSnap) {
                FollowCamObstructExtra = FollowCamObstructTarget;
            } else if (FollowCamObstructHurrying == 2) {
                // Climbs by 20 per update up to the target and never comes down in this mode.
                FollowCamObstructExtra = std::min(FollowCamObstructExtra + 20,
                                                  std::max(FollowCamObstructTarget, FollowCamObstructExtra));
            } else {
                const s32 hdiv = FollowCamObstructHurrying == 1 ? std::clamp(FollowCamObstructHurryDivisor, 1, 10) : 10;
                FollowCamObstructExtra = Approach(FollowCamObstructExtra, FollowCamObstructTarget, hdiv, 4);
            }
            // Both requests last for one update, so FollowCamHiddenFollowed has to ask again while
            // the actor stays hidden.
            FollowCamObstructSnap = 0;
            FollowCamObstructHurrying = 0;
        } else {
            FollowCamObstructExtra = FollowCamObstructTarget = FollowCamObstructFloor = 0;
            FollowCamObstructSnap = FollowCamObstructHurrying = 0;
        }

        // 16. Build the view with the composed pitch.
        AlphaCam = pitch;
        // The composed pitch is in AlphaCam just for this call, which must come before the ground
        // test because that reads CameraX, CameraY and CameraZ.
        CameraCenter(3);
        AlphaCam = own;

        // 17. Ground clearance of the eye.
        if (FollowCamGround && OnMap(CameraX, CameraZ, 32768)) {
            s32 req = CameraY;
            for (s32 f : {40, 55, 70, 85}) {
                const s32 px = A.Obj.X + (s32)((s64)(CameraX - A.Obj.X) * f / 100);
                const s32 pz = A.Obj.Z + (s32)((s64)(CameraZ - A.Obj.Z) * f / 100);
                if (!OnMap(px, pz, 32768)) continue;
                const s32 g = Ground(px, pz) + FollowCamGroundClearance;
                // Compares the ground with the sight line at f percent of the way from the actor.
                // Ground 1000 above him at 40 percent calls for an eye 2500 above him.
                if (g > A.Obj.Y + (s32)((s64)(CameraY - A.Obj.Y) * f / 100))
                    req = std::max(req, A.Obj.Y + (s32)((s64)(g - A.Obj.Y) * 100 / f));
            }
            const s32 ge = Ground(CameraX, CameraZ) + FollowCamGroundClearance;
            if (ge > CameraY) req = std::max(req, ge);
            const s32 lift = std::clamp(req - CameraY, 0, 8000);
            const s32 diff = lift - FollowCamEyeLift;
            // Closes an eighth of the gap per update, at least 40 units, and snaps within 40: a
            // gap of 800 moves by 100.
            if (std::abs(diff) <= 40) FollowCamEyeLift = lift;
            else FollowCamEyeLift += diff > 0 ? std::max(diff / 8, 40) : std::min(diff / 8, -40);
            // Keeps the early return above from stopping the lift before it is complete.
            FollowCamGroundSettling = FollowCamEyeLift != lift;
            const s32 raise = assist * FollowCamEyeLift;
            // raise is in hundredths, so less than one whole unit leaves the camera untouched.
            if (raise >= 100) {
                SetPosCamera(CameraX, CameraY + raise / 100, CameraZ);
                // The eye has moved, so it must be aimed at the look-at point again.
                SetTargetCamera(VueOffsetX, VueOffsetY, VueOffsetZ, GammaCam);
            }
        } else {
            FollowCamGroundSettling = 0;
        }
    }

    // 18. Remember.
    FollowCamPrevAlphaCam = AlphaCam;
    KeepImpactRain = 1;
    FirstTime = 1;
    s_prevHeroX = A.Obj.X, s_prevHeroY = A.Obj.Y, s_prevHeroZ = A.Obj.Z, s_prevHeroBeta = A.Obj.Beta;
    s_prevAddBeta = AddBetaCam;
    FollowCamPrevBaseDist = FollowCamBaseDist;
}

// Returns 1 when the follow camera has set up the view for the new scene, and 0 with nothing
// changed when it does not apply.
s32 FollowCamCarryIntoScene() {
    if (!FollowCamSceneCarry || !FollowCamera || !Exterior() || FlagLoadGame || CinemaMode) return 0;
    ManualCameraClear();
    FollowCamReengageDelay = 0;
    // Coming from a cube that was not an exterior, the old yaw offset is dropped and the camera
    // starts behind the actor.
    if (LastCubeMode != 1) AddBetaCam = 0;
    if (FollowCamOwnAlpha >= 0) AlphaCam = FollowCamOwnAlpha;
    const s32 a = CameraFollowed().Obj.Beta + AddBetaCam;
    CameraLookAhead(a);
    BetaCam = (2048 - a) & 4095;
    FollowCamSyncTarget();
    CameraCenter(3);
    // The first obstruction raise is applied at once, since easing it in would show the blocked
    // view first.
    if (FollowCamObstruct) FollowCamObstructSnap = 1;
    // Differs from any non-negative pitch, so the next update can't take the early return.
    FollowCamPrevAlphaCam = -1;
    return 1;
}

// Answers a hidden actor by raising the pitch in steps while there is room, and recentres the view
// when there is none. Returns 1 only when it has recentred. FollowCamHiddenSeen records how far it
// went: 1 hidden, 2 raise requested, 3 recentred.
s32 FollowCamHiddenFollowed() {
    FollowCamHiddenSeen = std::max(FollowCamHiddenSeen, 1);
    if (!TestNumObjFollow || CameraZone || FollowCamBlendOn) return 0;
    const bool available = ObstructionInCharge();
    const bool idle = FollowCamObstructExtra >= FollowCamObstructTarget;
    // Gives up once the last raise is complete and another 20 would pass the limit of 1000: pitch
    // 600 with a raise of 390 would make 1010.
    if (!available || (idle && AlphaCam + FollowCamObstructExtra + 20 > 1000)) {
        TestNumObjFollow = 0;
        FollowCamHiddenSeen = std::max(FollowCamHiddenSeen, 3);
        // The own pitch is saved around the recentring, so that a change made there does not
        // replace it.
        const s32 keep = FollowCamOwnAlpha;
        CameraCenter(1);
        if (keep >= 0) FollowCamOwnAlpha = keep;
        return 1;
    }
    if (!idle) {
        // The last raise is still on its way, so it is sped up instead of being increased.
        FollowCamObstructHurrying = 1;
    } else {
        // The floor matches the target so that the next search, which may find no obstruction,
        // does not undo the raise.
        FollowCamObstructTarget = FollowCamObstructFloor = FollowCamObstructExtra + 20;
        FollowCamObstructFloorX = CameraFollowed().Obj.X;
        FollowCamObstructFloorZ = CameraFollowed().Obj.Z;
        FollowCamObstructHurrying = 2;
    }
    FollowCamHiddenSeen = std::max(FollowCamHiddenSeen, 2);
    return 0;
}

void FollowCamTrace() {
    const T_OBJET& A = CameraFollowed();
    const bool ran = s_ranThisFrame;
    // Cleared even with the trace off, so the flag describes a single frame. The yaw and position
    // memory above and below is kept current for the same reason: switching the trace on shows no
    // false jump.
    s_ranThisFrame = 0;
    const s32 change = s_traceBetaKnown ? WrapAngle(BetaCam - s_traceBeta) : 0;
    s_traceBeta = BetaCam;
    s_traceBetaKnown = 1;
    const bool moving = A.Obj.X != s_traceHeroX || A.Obj.Z != s_traceHeroZ;
    s_traceHeroX = A.Obj.X, s_traceHeroZ = A.Obj.Z;
    if (!DbgCamTrace) return;
    s32 blendLeft = 0;
    // At least 1 while the blend flag is set, so a logged 0 means that no blend is running.
    if (FollowCamBlendOn) blendLeft = std::max<s32>(s_blendStart + s_blendDur - (s32)TimerRefHR, 1);
    s32 isoBlendLeft = 0;
    if (FollowCamIsoBlendOn) isoBlendLeft = std::max<s32>(FollowCamIsoBlendStart + FollowCamIsoBlendDur - (s32)TimerRefHR, 1);
    const bool interior = CubeMode == 0;
    const s32 cornerX = StartXCube * 512, cornerY = StartYCube * 256, cornerZ = StartZCube * 512;
    const bool atCorner = CameraX == cornerX && CameraY == cornerY && CameraZ == cornerZ;
    Log_Info("[cam] heroBeta %4d add %4d beta %4d target %4d step %5d delay %3d orbit %d moving %d zone %d forced %d "
             "cine %d follow %d ext %d vue %d alpha %4d dist %6d inshot %d loan %d obs %d hid %d dt %3d tlag %4d vx %6d "
             "vy %5d vz %6d blend %4d sbeta %4d salpha %4d sdist %6d sx %6d sy %5d sz %6d iso %d tx %d ty %d tz %d "
             "hx %d hz %d hxw %6d hzw %6d vxw %6d vzw %6d lagx %d lagy %d lagz %d panx %d pany %d camt %d ibl %d "
             "fobj %d auto %d hxh %6d hzh %6d",
             A.Obj.Beta, AddBetaCam, BetaCam, s_targetBeta, change, FollowCamReengageDelay, ManualCameraOrbitActive,
             moving ? 1 : 0, CameraZone, FlagCameraForcee, CinemaMode, FollowCamera, Exterior() ? 1 : 0, VueCamera,
             AlphaCam, VueDistance, FollowCamInShotBox, FollowCamLoan, FollowCamObstructExtra, FollowCamHiddenSeen,
             FollowCamEaseDt, ran ? Distance2D(0, 0, s_lagX, s_lagZ) : 0, VueOffsetX, VueOffsetY, VueOffsetZ,
             blendLeft, FollowCamShown.Beta, FollowCamShown.Alpha, FollowCamShown.Distance, FollowCamShown.OffsetX,
             FollowCamShown.OffsetY, FollowCamShown.OffsetZ, FollowCamInterior, StartXCube, StartYCube, StartZCube,
             A.Obj.X / 512, A.Obj.Z / 512, A.Obj.X, A.Obj.Z, FollowCamIsoViewX, FollowCamIsoViewZ,
             FollowCamIsoViewX - cornerX, FollowCamIsoViewY - cornerY, FollowCamIsoViewZ - cornerZ,
             interior ? FollowCamIsoPanAppliedX : 0, interior ? FollowCamIsoPanAppliedY : 0, atCorner ? 1 : 0,
             isoBlendLeft, NumObjFollow, ran ? 1 : 0, ListObjet[0].Obj.X, ListObjet[0].Obj.Z);
    FollowCamHiddenSeen = 0;
    const s32 autoRan = ran && NumObjFollow != 0;
    // A separate short line, written when the followed object changes or the automatic camera
    // starts or stops following something other than the hero.
    if (NumObjFollow != s_traceLoggedObj || autoRan != s_traceLoggedAuto) {
        Log_Info("[cam] follow obj %d cube %d auto %d cine %d zone %d", NumObjFollow, NumCube, ran ? 1 : 0, CinemaMode,
                 CameraZone);
        s_traceLoggedObj = NumObjFollow;
        s_traceLoggedAuto = autoRan;
    }
}
