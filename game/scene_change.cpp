// Scene change: the scene requested in NewCube replaces the current one.
#include "game/loop.h"
#include "game/scene_file.h"
#include "game/savefile.h"
#include "world/world.h"
#include "media/media.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "platform/events.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "render/palette.h"
#include "ui/ui.h"
#include "world/scene_palette.h"
#include "world/shadow.h"
#include "world/world.h"
#include "devtools/devtools.h"
#include "platform/random.h"
#include "platform/resolution.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/camera.h"
#include <cstdlib>
#include <cstring>

namespace {

void Pump() {
    ManageEvents();
    ManageTime();
}

void PutHero(s32 x, s32 y, s32 z) {
    T_OBJET& hero = ListObjet[0];
    hero.Obj.X = x;
    hero.Obj.Y = y;
    hero.Obj.Z = z;
}

// The hero at every scene entry: walking, the scene's hero flags, no script running.
void ResetHero() {
    T_OBJET& hero = ListObjet[0];
    hero.Move = 1;
    if (!FlagReinit) hero.WorkFlags = 0;
    hero.Flags = kHeroFlags;
    hero.OffsetLife = 0;
    hero.OffsetTrack = -1;
    hero.Armure = 0;
    hero.Obj.StartFrame = 0;
    hero.GenAnim = 255;
    hero.Obj.Anim = 255;
    hero.BoundAngle.Acc = 500;
    hero.BoundAngle.TimeRef = (s32)TimerRefHR;
    hero.BoundAngle.Speed = 0;
    hero.ZoneSce = -1;
    hero.LabelTrack = -1;
    if (SaveComportement <= 13) SetComportement(SaveComportement);
    hero.NextGenAnim = 0;
    hero.SpeakGenAnim = 28;
    if (MemoMove == 12 || MemoMove == 13) {
        hero.Move = (u8)MemoMove;
        SetComportement(12);
        if (MemoMove == 13) hero.WorkFlags |= WF_VEHICLE;
    } else {
        hero.SampleHandle = 0;
    }
    hero.CarryBy = -1;
}

// Slot 1 is the mechanical penguin's: ready and out of play.
void ResetPenguin() {
    T_OBJET& p = ListObjet[1];
    p.WorkFlags |= WF_DEAD;
    p.Flags |= OBJ_CHECK_CODE_JEU;
    PingouinActif = 0;
    p.Obj.Body = -1;
    p.ZoneSce = -1;
    p.Info0 = (s32)(TimerRefHR + 30000);
    p.Life = 0;
    p.XMin = p.ZMin = -143;
    p.XMax = p.ZMax = 143;
    p.YMin = 0;
    p.YMax = 537;
}

// Actors of a fully applied save: descriptions, bodies and animations found
// again from the numbers the save kept.
void InitLoadedGame() {
    T_OBJET& hero = ListObjet[0];
    if (hero.GenBody == 255) {
        InitBody(255, 0);
    } else if (Comportement <= 13) {
        SetComportement(Comportement);
    }
    if (Comportement < kNbComportements) {
        PtrComportement = &ListComportement[Comportement];
        hero.PtrFile3D = PtrComportement->PtrFile3D;
    }
    for (int n = 0; n < NbObjets; n++) {
        T_OBJET& o = ListObjet[n];
        if (o.CarryBy != -1 && !(o.CarryBy & 0x400) && o.CarryBy < NbObjets) {
            const T_OBJET& c = ListObjet[o.CarryBy];
            o.CarryDist = Distance2D(o.Obj.X, o.Obj.Z, c.Obj.X, c.Obj.Z);
        }
        if (n == 0) continue;
        if (o.Flags & OBJ_SPRITE) continue;
        o.PtrFile3D = File3DEntry(o.File3D);
        // A body number is rebuilt through the caches, never trusted as an address.
        o.PtrAnimAction = nullptr;
    }
}

// Actors of a save whose scene part was not applied: a fresh start of the scene's actors.
void LoadFile3dObjects() {
    T_OBJET& hero = ListObjet[0];
    hero.Obj.Body = -1;
    InitBody(1, 0);
    hero.GenAnim = 0;
    if (Comportement <= 13) SetComportement(Comportement);
    for (int n = 1; n < NbObjets; n++) StartInitObj(n);
    ResetPenguin();
}

}  // namespace

void ClearScene() {
    ClearExtras();
    // A lightning flash leaves the scene palette behind it.
    for (const T_INCRUST_DISP& d : ListIncrustDisp)
        if (d.Num != -1 && d.Type == INCRUST_ECLAIR && PtrPal) SetVideoPalette(PtrPal);
    ClearIncrustDisp();
    FlagRain = 0;
    memset(ListVarCube, 0, sizeof ListVarCube);
    for (int i = 0; i < 4; i++)
        if (SampleAmbiance[i] != -1) StopOneSample(SampleAmbiance[i]);
}

void RebuildHeroAt(s32 x, s32 y, s32 z, s32 beta) {
    T_OBJET& hero = ListObjet[0];
    const u8 body = hero.GenBody;
    hero.GenAnim = 255;
    hero.GenBody = 255;
    hero.FlagAnim = 0;
    memset(&hero.Obj, 0, sizeof hero.Obj);
    hero.Obj.Body = hero.Obj.NextBody = hero.Obj.Anim = -1;
    hero.Obj.Texture = hero.Obj.NextTexture = -1;
    InitBody(body, 0);
    InitAnim(0, 0, 0);
    hero.Obj.X = x, hero.Obj.Y = y, hero.Obj.Z = z, hero.Obj.Beta = beta;
}

void UseOneClover() {
    // Revival in place; the return to the last checkpoint comes with the save file.
    T_OBJET& hero = ListObjet[0];
    ListVarGame[251]--;
    hero.Life = 255;
    MagicPoint = (u8)(MagicLevel * 20);
    FlagWater = 0;   // a drowning's water line must not clip the revived hero
    RebuildHeroAt(hero.Obj.X, hero.Obj.Y, hero.Obj.Z, hero.Obj.Beta);
    if (Comportement <= 13) SetComportement(Comportement);
    MagicBall = -1;
    StartYFalling = 0;
}

void ChangeCube() {
    // Nothing requested (a load that could not start leaves NewCube at -1).
    if (NewCube < 0) return;
    T_OBJET& hero = ListObjet[0];
    APtObj = &hero;
    MemoMove = hero.Move;
    LastCubeMode = CubeMode;
    const s32 oldCube = NumCube;
    NumCube = NewCube;
    if (DbgCubeTrace)
        Log_Info("[cube] island %d: %d -> %d%s", Island, oldCube, NewCube, FlagLoadGame ? " (load)" : "");
    u32 seed = DemoSlide ? (u32)NewCube : TimerRefHR;
    Record_SeedHook(&seed);   // an armed replay starts from the recorded seed
    Rnd_Seed(seed);

    if (FlagChgCube) {
        SaveTimer();
        FlagReinit = FlagChgCube;
        MemoAnim = (s16)hero.GenAnim;
        MemoFlagAnim = hero.FlagAnim;
        const u32 frame = (u32)hero.Obj.Frame;
        MemoFrame = frame < hero.Obj.NbFrames - 2 ? (s32)frame + 1 : (s32)frame;
        if ((u32)MemoFrame >= hero.Obj.NbFrames - 1) MemoFrame = (s32)hero.Obj.LoopFrame;
    } else {
        FlagReinit = 0;
    }

    ClearScene();
    hero.OffsetLife = 0;
    hero.Move = 1;
    hero.ZoneSce = -1;
    hero.LabelTrack = -1;
    Pump();
    LoadScene(NewCube);
    Pump();
    Res_ApplySceneRenderSize();
    InitDial(Island + 3);   // the island's dialogues, loaded when not held
    PtrInitGrille(NewCube);
    Pump();

    if (!FlagLoadGame) {
        if (FlagChgCube == 1) {
            SceneStartX = NewPosX, SceneStartY = NewPosY, SceneStartZ = NewPosZ;
        } else if (FlagChgCube == 0 || FlagChgCube == 2) {
            SceneStartX = CubeStartX, SceneStartY = CubeStartY, SceneStartZ = CubeStartZ;
        }
        if (FlagChgCube != 3) PutHero(SceneStartX, SceneStartY, SceneStartZ);
        StartYFalling = 0;
        FlagClimbing = 0;
        PtrZoneClimb = nullptr;
    }
    SetLightVector(AlphaLight, BetaLight);
    SaveComportement = Comportement;

    if (!FlagReajustPosJorvel || (hero.WorkFlags & WF_CLIMB) || (hero.CarryBy != -1 && (hero.CarryBy & 0x400))) {
        PutHero(SceneStartX, SceneStartY, SceneStartZ);
    } else {
        // The ground under the entry point, then onto its surface.
        ShadowX = SceneStartX, ShadowY = SceneStartY, ShadowZ = SceneStartZ;
        PtrGetShadow(SceneStartX, SceneStartY, SceneStartZ);
        Nxw = ShadowX, Nyw = ShadowY, Nzw = ShadowZ;
        PtrReajustPos(PtrWorldColBrick(Nxw, Nyw, Nzw));
        PutHero(Nxw, Nyw, Nzw);
    }
    ResetHero();

    if (!FlagLoadGame) {
        for (int n = 1; n < NbObjets; n++) StartInitObj(n);
        ResetPenguin();
        if (!(FlagDrawHorizon && CubeMode + LastCubeMode == 2)) FlagFade = 1;
    }
    Pump();
    LastJoyFlag = 1;
    NewCube = -1;
    NbLittleKeys = 0;
    SamplePlayed = 14;
    MagicBall = -1;
    TimerNextAmbiance = 0;
    FirstTime = 1;
    CameraZone = 0;
    IsoView_Reset();
    if (FlagChgCube == 0 || FlagChgCube == 2) {
        if (!FollowCamCarryIntoScene()) CameraCenter(1);
    } else {
        const T_OBJET& f = ListObjet[NumObjFollow < kMaxObjets ? NumObjFollow : 0];
        StartXCube = f.Obj.X / 512;
        StartYCube = (f.Obj.Y + 256) / 256;
        StartZCube = f.Obj.Z / 512;
        if (LastCubeMode == 1 || !FollowCamCarryIntoScene()) CameraCenter(0);
    }
    SetLightVector(AlphaLight, BetaLight);
    if (CubeJingle == 255) NextMusic = -1;
    NumBuggy &= 0x7F;
    ClearPartFlows();
    if (!FlagLoadGame) {
        RestoreTimer();
        // The spell's sparks were cleared with the extras: cast it again here.
        if (ProtectActif()) {
            ProtectActif() = 0;
            ToggleSortProtection();
        }
    } else {
        HQ_StopSample();
        const int r = LoadGameContext();
        if (r == 0) InitLoadedGame();
        else LoadFile3dObjects();   // also a refused save: the scene stays playable
        RestartMusic = 1;
        ChoicePalette();
    }

    if (MemoMove == 12 || MemoMove == 13) {
        hero.Move = (u8)MemoMove;
        if (MemoMove == 13) hero.WorkFlags |= WF_VEHICLE;
    }
    Pump();
    ValidePos = 0;
    LastValidePos = 0;
    hero.CarryBy = -1;
    FlagReinit = 0;
}
