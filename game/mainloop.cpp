// The game loop: one frame after another until the player leaves for the
// menu, the game ends, or the hero dies without a clover.
#include "game/loop.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "world/frame.h"
#include "world/view.h"
#include "platform/timer.h"

u32 EscTimer;
s32 FirstSave, KeepImpactRain, RestartRainSample, RestartMusic;
u8 SavingEnable;

namespace {

constexpr u32 kKeyEscape = 41;

// One of the hooks the loop calls at a fixed point of its pass, when set.
void Call(void (*hook)()) {
    if (hook) hook();
}
constexpr u32 kDemoWatchdogMs = 120000;
s32 s_lastWatchdogCube = -1;
u32 s_watchdogEntryTime;

void Enter() {
    FirstTime = 1;
    FlagLoadGame = 0;
    WaitNoKey = 1;
    MyKey = 0;
    ClearNoRepeatInput();
    // Actions still held from the menu act only once released.
    GetInput(0x3806F0);
    if (EscTimer) {
        SetTimerHR(EscTimer);
        ResumeMusic(0);
    }
    EscTimer = 0;
    ResetStepMovers();
    FirstSave = 1;
}

// Leaving for the menu keeps the moment, so that coming back restores the clock.
int LeaveForMenu() {
    EscTimer = TimerRefHR;
    // The protopack must not restart its sound the moment the game resumes.
    if ((Comportement == 4 || Comportement == 8) && ListObjet[0].GenAnim == 1) TimerProto = TimerRefHR + 500;
    StopSpeak();
    PauseMusic(0);
    const T_OBJET& hero = ListObjet[0];
    SavingEnable = hero.Life > 0 && hero.Obj.Body != -1 && NumCube != 94 && !(hero.Flags & OBJ_NO_COL) && !DemoSlide &&
                   ListVarGame[157] <= 0;
    return LOOP_TO_MENU;
}

// The demo ends on any key, or after two minutes of game time in one scene
// when nobody drives it.
int Demo() {
    if (!(g_gameRunHooks.automated && g_gameRunHooks.automated())) {
        if (NumCube == s_lastWatchdogCube) {
            if (TimerRefHR - s_watchdogEntryTime > kDemoWatchdogMs) {
                HQ_StopSample();
                SavingEnable = 0;
                s_lastWatchdogCube = -1;
                return LOOP_TO_MENU;
            }
        } else {
            s_lastWatchdogCube = NumCube;
            s_watchdogEntryTime = TimerRefHR;
        }
    }
    if (MyKey) {
        HQ_StopSample();
        SavingEnable = 0;
        return MyKey == kKeyEscape ? LOOP_TO_MENU : LOOP_GAME_END;
    }
    return STEP_DONE;
}

}  // namespace

int MainLoop() {
    Call(g_gameRunHooks.loopEntered);
    SetDetailLevel();
    // The watchdog counts this run's time in a scene: a demo stopped earlier in
    // the same scene, at another game time, must not shorten or end this one.
    s_lastWatchdogCube = -1;
    Enter();
    for (;;) {
        Call(g_gameFrameTraceHooks.frameBegin);
        KeepImpactRain = 0;
        Call(g_gameMenuHooks.pendingRevert);
        if (NewCube != -1) {
            ChangeCube();
            // A load asked for in the game (the console's, a replay's) goes
            // on from the saved time: its pause ends here.
            if (TakeLoadPause()) RestoreTimer();
            FirstLoop = 1;
            FlagReajustPosJorvel = 1;
            // The way into a scene is its first checkpoint: a hero killed
            // there before he ever left safe ground comes back where he came in.
            FirstSave = 1;
            const T_OBJET& hero = ListObjet[0];
            Log_Info("[cube] scene %d, the hero at (%d, %d, %d)", (int)NumCube, hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
        }
        Call(g_gameRunHooks.frameTick);
        RestartSceneLoops();
        LastInput = (s32)Input;
        MyGetGameplayInput();
        Call(g_gameRunHooks.inputRead);
        ManageTime();
        if (DemoSlide) {
            const int r = Demo();
            if (r != STEP_DONE) return r;
        }
        DoScreenshotKey();
        InventoryAction = -1;
        Call(g_gameRunHooks.itemPass);
        if (!FlagFade) {
            const int h = GereHotKeys();
            if (h == LOOP_TO_MENU) return LeaveForMenu();
            if (h == HOTKEY_LOAD_FAILED) {
                // Resuming must reload "current.zrn": the world is gone.
                SavingEnable = 0;
                Call(g_gameMenuHooks.gameLost);
                return LOOP_TO_MENU;
            }
            if (h == HOTKEY_RESTART) {
                Enter();
                continue;
            }
        }

        const int r = RunSimulationSteps();
        if (r == STEP_NEW_FRAME) continue;
        if (r != STEP_DONE) return r;

        IsoView_Frame();
        Call(g_gameFrameTraceHooks.sceneBegin);
        AffScene(FirstTime);
        Call(g_gameFrameTraceHooks.sceneEnd);
        if ((FirstLoop || RestartMusic) && ListVarGame[157] <= 0) {
            if (CubeJingle != 255) {
                NextMusic = -1;
                if (CubeJingle != -1) PlayMusic(CubeJingle, 0);
            }
            RestartMusic = 0;
        }
        FirstTime = 0;
        KeepImpactRain = 0;
        FirstLoop = 0;
        CmptFrame++;
        Call(g_gameFrameTraceHooks.frameEnd);
    }
}
