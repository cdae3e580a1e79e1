// The fixed simulation step: how many steps a frame's game time asks for,
// and one step over every actor in ListObjet order.
#include "game/loop.h"
#include "game/life.h"
#include "media/media.h"
#include "data/settings_vars.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "world/frame.h"
#include "world/rain.h"
#include "world/terrain.h"
#include "platform/timer.h"
#include "platform/screen.h"
#include "render/clip.h"
#include "world/camera.h"

u32 LastSimRefHR;
T_BOUND_ANGLE_MOVE RealFalling, RealShifting, SampleAlwaysMove;
s32 StepFalling, StepShifting, StepSampleRefresh;
s32 FlagTheEnd = -1;

int PlanSimSteps(s32 stepMs, u32 now, u32* last, bool forced, u32 times[kMaxSimSteps]) {
    if (stepMs <= 0) {
        times[0] = now;
        return 1;
    }
    const s32 d = (s32)(now - *last);
    if (d < 0 || d > 8 * stepMs || d < stepMs) {
        // The clock went back, a long stall, or less than a step: at most one
        // step at the frame's time, and only a late or forced one moves the base.
        const bool run = d > 8 * stepMs || forced;
        if (d < 0 || run) *last = now;
        times[0] = now;
        return run ? 1 : 0;
    }
    const int n = d / stepMs;
    for (int k = 0; k < n; k++) times[k] = *last + (u32)((k + 1) * stepMs);
    *last = now - (u32)(d % stepMs);
    return n;
}

namespace {

// The hero at the end of his life with a clover in hand comes back; the log
// tells where, for whoever plays the game and wonders.
void ReviveWithClover() {
    Log_Info("[obj] the hero fell: a clover brings him back (%d left)", ListVarGame[251] - 1);
    UseOneClover();
    const T_OBJET& hero = ListObjet[0];
    Log_Info("[obj] clover: back in scene %d at (%d, %d, %d)", (int)NumCube, hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
}

// An actor other than the hero at Life 0 at the start of its turn: its death
// sample and its bonus; the hero uses a clover or starts dying.
void LifeAtZero(T_OBJET* o, int n) {
    if (n == 0) {
        if (ListVarGame[251] > 0) {
            ReviveWithClover();
        } else {
            InitAnim(10, 4, 0);
            o->Move = 0;
        }
    } else if (n == 1) {
        ExplodeMecaPingouin(o);
    } else {
        HQ_3D_MixSample(14, 4096, 2000, 1, o->Obj.X, o->Obj.Y, o->Obj.Z);
        if ((o->OptionFlags & 0x1F0) && !(o->OptionFlags & 0x1)) GiveExtraBonus(o);
    }
}

}  // namespace

int DoSimulationStep() {
    StepFalling = GetDeltaMove(&RealFalling);
    StepShifting = GetDeltaMove(&RealShifting);
    StepSampleRefresh = GetDeltaMove(&SampleAlwaysMove);
    CameraZone = 0;
    FollowCamInShotBox = 0;
    GereAmbiance();
    CheckNextMusic();
    for (int n = 0; n < NbObjets && n < kMaxObjets; n++) ListObjet[n].HitBy = 255;
    GereExtras();
    AnimAllFlow();
    if (CubeMode != 0 && ItRains() && RainEnable) DeltaRain();
    if (CubeMode != 0) AnimateSea(TimerRefHR);

    // The count is read again after every actor: scripts may change it.
    for (u8 n = 0; n < NbObjets && n < kMaxObjets; n++) {
        T_OBJET* o = &ListObjet[n];
        if (o->WorkFlags & WF_DEAD) continue;
        if (o->Life == 0) LifeAtZero(o, n);
        if (o->CarryBy == -1) o->OldBeta = o->Obj.Beta;
        DoDir(n);
        o->OldX = o->Obj.X;
        o->OldY = o->Obj.Y;
        o->OldZ = o->Obj.Z;
        if (o->OffsetTrack != -1) DoTrack(n);
        if (!FirstLoop) PtrDoAnim(n);
        if (o->Flags & OBJ_CHECK_ZONE) CheckZoneSce(o, n);
        RefreshActorSample(o);
        if (n == 0) {
            o->WorkFlags &= ~(WF_PROTOPACK | 0x800000u);
            if (!(o->Flags & OBJ_NO_COL)) CheckDartCol(*o);
            if (o->Move == 13) CheckBuggyZoneGiver();
            if (DemoSlide) ActionNormal = 0;
        }
        if (o->OffsetLife != -1) DoLife(n);
        if (g_gameSwitchHooks.tracedActor && g_gameSwitchHooks.tracedActor() == n)
            Log_Info("[obj] t=%u obj=%d pos=%d,%d,%d rot=%d,%d,%d step=%d,%d,%d anim=%d frame=%d track=%d label=%d "
                     "comport=%d move=%d flags=%u",
                     TimerRefHR, n, o->Obj.X, o->Obj.Y, o->Obj.Z, o->Obj.Alpha, o->Obj.Beta, o->Obj.Gamma, o->Obj.StepX,
                     o->Obj.StepY, o->Obj.StepZ, (int)o->Obj.Anim, o->Obj.NextFrame, o->OffsetTrack, o->LabelTrack,
                     o->OffsetLifeMemo, o->Move, o->WorkFlags);
        if (FlagTheEnd != -1) return FlagTheEnd;
        if (o->Life <= 0) {
            if (n != 0) {
                if (o->Flags & OBJ_CARRIER)
                    for (int k = 0; k < NbObjets && k < kMaxObjets; k++)
                        if (ListObjet[k].CarryBy == n) ListObjet[k].CarryBy = -1;
                o->WorkFlags |= WF_DEAD;
                o->Obj.Body = -1;
                o->ZoneSce = -1;
            } else if (o->WorkFlags & WF_ANIM_END) {
                if (ListVarGame[251] <= 0) {
                    if (FirstTime == 1) AffScene(1);
                    // The game-over model comes over the scene's background,
                    // not over whatever a screen left in the spare buffer.
                    if (ScreenAux && Screen) FastCopy(ScreenAux, Screen, ModeDesiredX * ModeDesiredY);
                    if (g_gameScreenHooks.gameOver) g_gameScreenHooks.gameOver();
                    return LOOP_GAME_OVER;
                }
                ReviveWithClover();
                return STEP_NEW_FRAME;
            }
        }
        if (NewCube != -1) return STEP_NEW_FRAME;
    }
    CameraStep();
    return STEP_DONE;
}

int RunSimulationSteps() {
    const bool forced =
        InventoryAction >= 0 || FirstTime == 1 || ((LastInput ^ (s32)Input) & kStepForcingActions) != 0;
    const u32 frameTime = TimerRefHR;
    u32 times[kMaxSimSteps];
    const int n = PlanSimSteps(FixedTimestep, frameTime, &LastSimRefHR, forced, times);
    // How often a changed input waited for a later frame's step (the input
    // report of the console and the state dump).
    if (Input != (u32)LastInput) {
        InputFlow.frames_with_edge++;
        if (n == 0) InputFlow.frames_with_edge_skipped++;
    }
    if (g_gameRunHooks.stepsRan) g_gameRunHooks.stepsRan(n);
    if (n == 0) {
        // Frames faster than the step still present: a mouse that orbited
        // the camera a present ago stays captured until the next step.
        if (s_presentsSinceOrbit <= 1) s_presentsSinceOrbit = 0;
        return STEP_DONE;
    }

    const u32 frameInput = Input;
    const s32 frameLast = LastInput;
    int result = STEP_DONE;
    for (int k = 0; k < n && result == STEP_DONE; k++) {
        TimerRefHR = times[k];
        if (k > 0) {
            // A newly pressed action counts as new in the first step only.
            Input = frameInput;
            LastInput = (s32)Input;
        }
        result = DoSimulationStep();
    }
    TimerRefHR = frameTime;
    Input = frameInput;
    LastInput = frameLast;
    return result;
}

void ResetStepMovers() {
    const s32 now = (s32)TimerRefHR;
    RealFalling = {-2560, 500, now, 0, 0};
    RealShifting = {640, 500, now, 0, 0};
    SampleAlwaysMove = {2, 500, now, 0, 0};
}
