// Game over: the game-over model rushes at the viewer over the frozen scene,
// its sound plays, and after a few seconds the screen fades to black for the
// menu. With game variable 160 set the flood video plays first and the scene
// is redrawn behind the model.
#include <algorithm>

#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/palette.h"
#include "ui/ui.h"
#include "world/scene_palette.h"
#include "world/world.h"

namespace {

constexpr u32 kKeyEscape = 41;
constexpr u32 kActionMenus = 0x400;
constexpr int kModelEntry = 7;
constexpr int kSound = 15;
constexpr u32 kApproachMs = 1000, kShowMs = 3000;
constexpr int kFarDistance = 5000, kNearDistance = 200;

bool Skipped() { return MyKey == kKeyEscape || (Input & kActionMenus) || Console_SkipModals(); }

void Step() {
    if (FixedDtActive && FixedDtTicking) FixedDtStep();
    ManageTime();
    MyGetInput();
}

int Distance(u32 elapsed) {
    if (elapsed >= kApproachMs) return kNearDistance;
    return kFarDistance - (kFarDistance - kNearDistance) * (int)elapsed / (int)kApproachMs;
}

// Draws the model with the camera that far back; queues what it covered.
void DrawModel(const u8* body, int distance, bool moving) {
    UnsetClip();
    SetPosCamera(0, 0, 0);
    SetAngleCamera(0, 0, 0);
    SetFollowCamera(distance);
    SetLightVector(0, 0);
    if (!BodyDisplay(0, 0, 0, 0, 0, 0, body)) return;
    const int x0 = std::max(ScreenXMin, ClipWindowXMin), y0 = std::max(ScreenYMin, ClipWindowYMin);
    const int x1 = std::min(ScreenXMax, ClipWindowXMax), y1 = std::min(ScreenYMax, ClipWindowYMax);
    if (x0 > x1 || y0 > y1) return;
    if (moving) BoxMovingAdd(x0, y0, x1 + 1, y1 + 1);
    else BoxStaticAdd(x0, y0, x1 + 1, y1 + 1);
    BoxBlit();
}

void SceneBehind() {
    const u32 n = ModeDesiredX * ModeDesiredY;
    if (ListVarGame[160] < 1) {
        FastCopy(Screen, ScreenAux, n);
        FastCopy(Log, Screen, n);
        BoxReset();
        return;
    }
    SaveTimer();
    if (!FlagBlackPal && PtrPal) FadeToBlack(PtrPal);
    PlayVmf("DELUGE");
    if (CubeMode == 0 && NumCube >= 0) InitGrille(NumCube);
    ClearPartFlows();   // the flood washed them away
    ChoicePalette();
    RestoreTimer();
    FlagFade = 1;
    AffScene(3);
    // As in the plain variant the model comes over the scene's background
    // alone, without the lost hero and the other actors.
    FastCopy(Log, Screen, n);
    BoxStaticFullflip();
    BoxReset();
}

}  // namespace

void GameOver() {
    HQ_StopSample();
    SceneBehind();
    SetVideoPalette(PtrPal);

    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "ress.hqr");
    u8* body = (u8*)LoadMalloc_HQR(path, kModelEntry);
    if (!body) {
        Log_Warn("game over: no model in %s entry %d", path, kModelEntry);
        return;
    }
    char why[128];
    if (!ObjectBodyCheck(body, LoadMallocFileSize, why, sizeof why)) {
        Log_Warn("game over: model refused (%s)", why);
        NormFree(body);
        return;
    }

    SetProjection((int)ModeDesiredX / 2, (int)ModeDesiredY / 2, 128, 200, 200);
    ManageTime();
    const u32 t0 = TimerRefHR;
    // The sound is fetched now, so that loading it does not stall the frame
    // where the model arrives; an eviction asks for the ambiance to restart.
    // A sound that cannot be read is no reason to end the game: as everywhere
    // a sample plays, the failure hook is off around the look-up, and the
    // game over goes on without it.
    if (SamplesEnable && HQR_Samples) {
        const HQR_HookFn failure = HQRGetErrorFunc;
        HQRGetErrorFunc = nullptr;
        HQRGetDelFunc = DelBlocHQRSample;
        u32 size = 0;
        if (!HQR_Get(HQR_Samples, kSound, &size)) Log_Warn("game over: sample %d cannot be read; no sound", kSound);
        HQRGetDelFunc = nullptr;
        HQRGetErrorFunc = failure;
    }
    MyGetInput();
    int distance = kFarDistance;
    while (!Skipped()) {
        Step();
        const u32 elapsed = TimerRefHR - t0;
        distance = Distance(elapsed);
        DrawModel(body, distance, true);
        if (elapsed >= kApproachMs) break;
    }

    HQ_MixSample(kSound, 4096, 2000, 1, 64, 127);
    DrawModel(body, distance, false);

    while (!Skipped() && TimerRefHR - t0 < kShowMs) Step();

    UnsetClip();
    NormFree(body);
    PtrInit3DView();
    if (PtrPal) FadeToBlack(PtrPal);
    PtrPal = PtrPalNormal;
    FadeMenu = 1;
}
