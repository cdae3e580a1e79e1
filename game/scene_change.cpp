// Scene change: the scene requested in NewCube replaces the current one.
#include "game/loop.h"
#include "game/scene_file.h"
#include "game/savefile.h"
#include "world/world.h"
#include "media/media.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "render/palette.h"
#include "world/scene_palette.h"
#include "world/rain.h"
#include "world/shadow.h"
#include "world/world.h"
#include "world/island.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/services.h"
#include "data/hqr.h"
#include "world/frame.h"
#include "world/sort.h"
#include <cstdio>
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
    // A vehicle the hero drives goes with him into the next scene; a loaded
    // game brings its own way of moving, also when its scene part is not
    // applied and the hero is rebuilt from the scene.
    if (!FlagLoadGame && (MemoMove == 12 || MemoMove == 13)) {
        hero.Move = (u8)MemoMove;
        SetComportement(12);
        if (MemoMove == 13) hero.WorkFlags |= WF_VEHICLE;
    } else {
        hero.SampleHandle = 0;
    }
    // Nothing of the last scene's pushing, water line or protopack hold
    // follows the hero in.
    Pushing = 0;
    hero.CarryBy = -1;
    FlagWater = 0;
    TimerProto = 0;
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

// A start pose copied into the blend buffer is an address of the run that
// saved it: the pose starts again from the key frame being approached.
void DropCopiedStartPose(T_OBJ_3D& obj) {
    if (!obj.StartIsCopy) return;
    obj.StartIsCopy = 0;
    obj.Frame = obj.NextFrame;
    obj.StartFrame = obj.NextFrameOfs;
}

// The action list of the animation an actor plays, found again in its
// description (that of its generic animation 0 when its own is missing).
void FindAnimActions(T_OBJET& o, s32 n) {
    o.PtrAnimAction = nullptr;
    if (o.Obj.Body == -1) return;
    if (o.GenAnim == 0xFFFF || SearchAnimObj(o.GenAnim, n) == -1) SearchAnimObj(0, n);
    o.PtrAnimAction = SearchPtrAnimAction;
}

// Actors of a fully applied save or checkpoint. The save keeps the numbers of
// bodies, animations and sprites and the animation state; what it cannot keep
// is found again: the descriptions, the action list of the animation playing
// (without it an actor mid-animation would strike, throw and sound no more
// until its next animation) and a start pose copied into the blend buffer.
void InitLoadedGame(bool fromCheckpoint) {
    T_OBJET& hero = ListObjet[0];
    const s32 savedFrame = hero.Obj.Frame;
    DropCopiedStartPose(hero.Obj);
    if (hero.GenBody == 255) {
        InitBody(255, 0);
    } else if (!fromCheckpoint) {
        // A saved game holds the hero's body, box and animation as they were:
        // rebuilding them would restart his animation, so a save made right
        // after the load would differ from the one loaded.
        KeepComportement(Comportement);
    } else if (Comportement <= 13) {
        // Back at the checkpoint the hero stands again in his behaviour's
        // body, at the key frame he was at (the first one past the start
        // while he was blending in).
        SetComportement(Comportement);
        ObjectSetFrame(&hero.Obj, savedFrame == -1 ? 1 : savedFrame);
    }
    if (Comportement < kNbComportements) {
        PtrComportement = &ListComportement[Comportement];
        hero.PtrFile3D = PtrComportement->PtrFile3D;
    }
    FindAnimActions(hero, 0);
    for (int n = 0; n < NbObjets; n++) {
        T_OBJET& o = ListObjet[n];
        if (o.CarryBy >= 0 && !(o.CarryBy & 0x400) && o.CarryBy < NbObjets) {
            const T_OBJET& c = ListObjet[o.CarryBy];
            o.CarryDist = Distance2D(o.Obj.X, o.Obj.Z, c.Obj.X, c.Obj.Z);
        }
        if (n == 0) continue;
        DropCopiedStartPose(o.Obj);
        if (o.Flags & OBJ_SPRITE) continue;
        o.PtrFile3D = File3DEntry(o.File3D);
        FindAnimActions(o, n);
    }
    // The save holds the animation state but not the pose it had computed:
    // without it a figure would show its rest pose (or another game's) until
    // its next animation step, not the picture of the game that was saved.
    for (int n = 0; n < NbObjets; n++)
        if (!(ListObjet[n].Flags & OBJ_SPRITE) && ListObjet[n].Obj.Body != -1) ObjectRebuildPose(&ListObjet[n].Obj);
    // A hero in a vehicle takes his seat at once.
    if ((hero.Move == 12 || hero.Move == 13) && PtrDoAnim) PtrDoAnim(0);
}

// Actors of a save whose scene part was not applied: each actor is bound to
// its description here, since reading the scene for a load leaves them
// unbound, and started afresh; the hero stands in the body of his saved
// behaviour.
void LoadFile3dObjects() {
    T_OBJET& hero = ListObjet[0];
    hero.Obj.Body = -1;
    InitBody(1, 0);
    hero.GenAnim = 0;
    if (Comportement <= 13) SetComportement(Comportement);
    for (int n = 1; n < NbObjets; n++) {
        T_OBJET& o = ListObjet[n];
        if (!(o.Flags & OBJ_SPRITE)) o.PtrFile3D = File3DEntry(o.File3D);
        StartInitObj(n);
    }
    ResetPenguin();
}

// Between interiors and exteriors (or when game variable 157 asks) the caches
// that are mostly full are emptied, so the new kind of scene finds room.
void PurgeCachesForSceneKind() {
    if (LastCubeMode == CubeMode && ListVarGame[157] <= 0) return;
    for (T_HQR_HEADER* c : {HQR_Anims, HQR_Bodys, HQR_ObjFix, HQRPtrAnim3DS, HQRPtrSprite, HQRPtrSpriteRaw})
        if (c && c->FreeSize < c->SizeBuffer / 3) HQR_Reset_Ressource(c);
    if (Sample_Driver_Enabled && HQR_Samples &&
        (HQR_Samples->FreeSize < HQR_Samples->SizeBuffer / 2 || ListVarGame[157] > 0)) {
        HQ_StopSample();
        HQR_Reset_Ressource(HQR_Samples);
    }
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
    if (IsSamplePlaying(kRainSample)) StopOneSample(kRainSample);   // the rain's sound ends with its scene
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

namespace {

// The checkpoint image read back into the current scene: 0 full, 1 game part
// only, -1 refused; *time is the checkpoint's game time.
// With time null, only checks it, applying nothing.
int LoadCheckpoint(u32* time) {
    if (!BufferValidePos || SizeOfBufferValidePos == 0 || SizeOfBufferValidePos > kValidePosSize) {
        Log_Warn("[obj] clover: no checkpoint to return to");
        return -1;
    }
    PtrSave = BufferValidePos;
    g_save_read_limit = BufferValidePos + SizeOfBufferValidePos;
    g_saveForceLayout = ValidePosAbi == 0 || ValidePosAbi == 1 ? ValidePosAbi : -1;
    const int r = time ? LoadContexte(time) : CheckContexte();
    g_saveForceLayout = -1;
    g_save_read_limit = nullptr;
    if (r < 0) Log_Warn("[obj] clover: checkpoint refused (%s)", g_saveWhy[0] ? g_saveWhy : "damaged");
    return r;
}

// Kind of a ground triangle for the revival: 12 (water) counts as plain.
s32 TriangleKind(const u8* t) {
    const s32 k = t[1] >> 4;
    return k == 12 ? 0 : k;
}

// The revived hero goes to a safe point: on its carrier, on the decor it
// stood on, or at a safe point of its 512 x 512 cell.
void PlaceRevivedHero(T_OBJET& hero) {
    APtObj = &hero;
    AnimNumObj = 0;
    OldX = hero.Obj.X, OldY = hero.Obj.Y, OldZ = hero.Obj.Z;
    const s32 carry = hero.CarryBy;
    if (carry != -1 && (carry & 0x400)) {
        const s32 i = carry & ~0x400;
        if (CubeMode == 1 && ListDecors && i < NbObjDecors) {
            const T_DECORS& d = ListDecors[i];
            if (hero.Obj.X + hero.XMin < d.XMin) hero.Obj.X = d.XMin - hero.XMin;
            if (hero.Obj.X + hero.XMax > d.XMax) hero.Obj.X = d.XMax - hero.XMax;
            if (hero.Obj.Z + hero.ZMin < d.ZMin) hero.Obj.Z = d.ZMin - hero.ZMin;
            if (hero.Obj.Z + hero.ZMax > d.ZMax) hero.Obj.Z = d.ZMax - hero.ZMax;
            hero.Obj.Y = d.YMax + 1;
            return;
        }
        hero.CarryBy = -1;
    } else if (carry != -1) {
        if (carry > 0 && carry < NbObjets && carry < kMaxObjets) {
            hero.Obj.X = ListObjet[carry].Obj.X, hero.Obj.Z = ListObjet[carry].Obj.Z;
            return;
        }
        hero.CarryBy = -1;
    }
    const s32 x0 = hero.Obj.X / 512 * 512, z0 = hero.Obj.Z / 512 * 512;
    s32 x = x0 + 256, y = hero.Obj.Y, z = z0 + 256;
    if (CubeMode == 0) {
        PtrGetShadow(x, y, z);
        y = ShadowY;
        hero.FloorCode = (s8)WorldColBrick(x, y, z);
    } else {
        const s32 tri = GroundTriangleIndex(x0, z0);
        if (tri >= 0 && MapPolyGround) {
            const u8* first = MapPolyGround + 4 * (tri & ~1);
            const u8* second = first + 4;
            const bool plain1 = TriangleKind(first) == 0 && !(first[2] & kTriSteep);
            const bool plain2 = TriangleKind(second) == 0 && !(second[2] & kTriSteep);
            if (!(plain1 && plain2)) {
                // The half of the cell on the better triangle.
                if (!(first[2] & kTriSplit)) x = x0 + (plain1 ? 128 : 384), z = z0 + (plain1 ? 384 : 128);
                else x = x0 + (plain1 ? 128 : 384), z = z0 + (plain1 ? 128 : 384);
            }
        }
        y = CalculAltitudeObjet(x, z, -1);
    }
    Nxw = x, Nyw = y, Nzw = z;
    PtrReajustPos(PtrWorldColBrick(Nxw, Nyw, Nzw));
    hero.Obj.X = Nxw, hero.Obj.Y = Nyw, hero.Obj.Z = Nzw;
}

// A time-driven mover caught up with the clock after a wait that was no game time.
void CatchUpMover(T_BOUND_ANGLE_MOVE& m) {
    const s32 now = (s32)TimerRefHR, dt = now - m.TimeRef;
    if (dt == 0 && m.Speed == 0) return;
    m.Acc += dt * m.Speed;
    m.TimeRef = now;
    if (m.Acc >= 1000 || m.Acc <= -1000) m.Acc %= 1000;
}

constexpr s16 kCloverOverlayKind = 0x103, kCloverOverlayBody = 60;
constexpr u32 kCloverWaitMs = 5000;

}  // namespace

void UseOneClover() {
    T_OBJET& hero = ListObjet[0];
    SaveTimer();
    HQ_StopSample();
    RestartRainSample = 1;
    const s16 clovers = ListVarGame[251];
    // A load the player asked for waits for the next frame's scene change:
    // the revival's own scene change must not take it (it would load the save
    // into the checkpoint's scene and lay the checkpoint over it), nor drop it
    // half-way. The revival runs whole, then the load replaces it whole.
    const T_PENDING_LOAD pending = SetPendingLoadAside();

    int checkpoint = -1;
    // A checkpoint in another scene must name one of the game data's; one in
    // this scene is checked whole before the scene is touched. One in another
    // scene can only be checked there: the game is kept to be put back.
    const bool elsewhere = ValidePos == 0 && ValideCube != NumCube && ValideCube >= 0;
    bool usable = ValidePos == 0;
    if (usable && elsewhere && !SceneExists(ValideCube)) {
        Log_Warn("[obj] clover: checkpoint scene %d is not in the game data", ValideCube);
        usable = false;
    }
    if (usable && !elsewhere) usable = LoadCheckpoint(nullptr) >= 0;
    if (usable) {
        // Back to the last safe place, as the checkpoint image holds it.
        T_KEPT_GAME kept;
        if (elsewhere) KeepRunningGame(kept);
        ClearScene();
        if (elsewhere) {
            NewCube = ValideCube;
            ChangeCube();
        }
        u32 time = TimerRefHR;
        const int r = checkpoint = LoadCheckpoint(&time);
        if (r < 0 && elsewhere) PutBackKeptGame(kept);
        if (r >= 0) {
            if (r == 0) InitLoadedGame(true);
            else LoadFile3dObjects();
            NewCube = -1;
            ChoicePalette();
            CameraCenter(0);
            RestoreTimer();
            SetTimerHR(time);
            SaveTimer();
        }
    }
    if (checkpoint < 0) {
        // Revival in place; also when there is no checkpoint to go back to,
        // so that a hero killed by the ground does not stay dead on his feet.
        if (ValidePos == 0) {
            hero.Move = 1;
            hero.Flags &= ~OBJ_NO_SHADOW;
        }
        for (T_INCRUST_DISP& d : ListIncrustDisp)
            if (d.Num != -1 && d.Type == INCRUST_ECLAIR) {
                d.Num = -1;
                if (PtrPal) SetVideoPalette(PtrPal);
            }
        RebuildHeroAt(hero.Obj.X, hero.Obj.Y, hero.Obj.Z, hero.Obj.Beta);
        if (Comportement <= 13) SetComportement(Comportement);
    }

    ListVarGame[251] = (s16)(clovers - 1);
    hero.Life = 255;
    MagicPoint = (u8)(MagicLevel * 20);
    TimerProto = 0;
    FlagWater = 0;

    PlaceRevivedHero(hero);
    s32 zero = 0;
    memcpy(g_saveKept.ListBuggy + 104, &zero, 4);   // the buggy stands still
    MagicBall = -1;
    StartYFalling = 0;
    AffScene(1);

    // The clover turns over the revived hero, who flashes, until a key or 5 seconds.
    SaveTimer();
    const s32 overlay = InitIncrustDisp(kCloverOverlayKind, kCloverOverlayBody, 0, 0, 0, 0, 3);
    PersoFlashTimer = TimerRefHR;
    GetInput(0);
    WaitNoKey = 1;
    MyKey = 0;
    MyGetInput();
    FlagAnimWhoSpeak = 1;
    ManageTime();
    const u32 start = TimerRefHR;
    while (!Game_SkipModal()) {
        if (FixedDtActive && FixedDtTicking) FixedDtStep();
        ManageTime();
        if (TimerRefHR - start >= kCloverWaitMs) break;
        if (overlay >= 0) ListIncrustDisp[overlay].TimerEnd = TimerRefHR + 3000;
        AffScene(2);
        BoxBlit();
        MyGetInput();
        if (MyKey != 0 || Input != 0) break;
    }
    FlagAnimWhoSpeak = 0;
    RestoreTimer();
    if (overlay >= 0 && ListIncrustDisp[overlay].Num != -1) ListIncrustDisp[overlay].TimerEnd = TimerRefHR + 1000;
    PersoFlashTimer = 0;
    ClearNoRepeatInput();
    RestoreTimer();
    CatchUpMover(RealFalling);
    CatchUpMover(RealShifting);
    CatchUpMover(SampleAlwaysMove);
    PutPendingLoadBack(pending);
}

namespace {

int s_loadPause;   // the last scene change loaded a game and left its clock pause open

// A loaded game runs on the clock it was saved with: the clock is set to the
// saved time and paused there (the caller ends the pause). The hero's
// animation, when it was started on the clock before the load (the save's
// scene part not applied), moves with the clock, so that it neither jumps to
// its end nor stands still.
void TakeSavedClock(u32 time, bool heroOnOldClock) {
    const u32 before = TimerRefHR;
    SetTimerHR(time);
    T_OBJ_3D& hero = ListObjet[0].Obj;
    if (heroOnOldClock && TimerRefHR != before) {
        const u32 moved = TimerRefHR - before;
        hero.NextTime += moved;
        hero.LastTime += moved;
        hero.StartTime = TimerRefHR;
    }
    SaveTimer();
    s_loadPause = 1;
}

void ChangeScene() {
    s_loadPause = 0;
    // Nothing requested (a load that could not start leaves NewCube at -1).
    if (NewCube < 0) return;
    T_OBJET& hero = ListObjet[0];
    APtObj = &hero;
    MemoMove = hero.Move;
    LastCubeMode = CubeMode;
    const s32 oldCube = NumCube;
    NumCube = NewCube;
    if (g_gameSwitchHooks.cubeTrace && g_gameSwitchHooks.cubeTrace())
        Log_Info("[cube] island %d: %d -> %d%s", Island, oldCube, NewCube, FlagLoadGame ? " (load)" : "");
    u32 seed = DemoSlide ? (u32)NewCube : TimerRefHR;
    if (g_gameRunHooks.seed) g_gameRunHooks.seed(&seed);   // an armed replay starts from the recorded seed
    Rnd_Seed(seed);

    const bool paused = FlagChgCube != 0;
    if (paused) {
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
    Sort_NewScene();   // a display list that fills up says so once in each scene
    hero.OffsetLife = 0;
    hero.Move = 1;
    hero.ZoneSce = -1;
    hero.LabelTrack = -1;
    Pump();
    LoadScene(NewCube);
    Pump();
    if (g_sceneRenderSizeHook) g_sceneRenderSizeHook();
    PurgeCachesForSceneKind();
    GameText_LoadBank(Island + 3);   // the island's dialogues, read unless already loaded
    Pump();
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
        // The ground under the entry point (outside, the terrain's height at
        // its X and Z; inside, the floor below it), then onto its surface.
        if (CubeMode == 1) {
            Nxw = SceneStartX, Nyw = CalculAltitudeObjet(SceneStartX, SceneStartZ, 0), Nzw = SceneStartZ;
        } else {
            ShadowX = SceneStartX, ShadowY = SceneStartY, ShadowZ = SceneStartZ;
            GetShadow(SceneStartX, SceneStartY, SceneStartZ);
            Nxw = ShadowX, Nyw = ShadowY, Nzw = ShadowZ;
        }
        PtrReajustPos(PtrWorldColBrick(Nxw, Nyw, Nzw));
        PutHero(Nxw, Nyw, Nzw);
    }
    ResetHero();

    if (!FlagLoadGame) {
        FreePenguinOverlay(ListObjet[1]);
        for (int n = 1; n < NbObjets; n++) StartInitObj(n);
        ResetPenguin();
        g_saveKept.AnimateTexture = 0;
        if (!(FlagDrawHorizon && CubeMode + LastCubeMode == 2)) FlagFade = 1;
        else if (FlagBlackPal && !FlagFade) FlagPal = 1;   // a black screen shows the scene at once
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
    if (StopLastMusic) StopMusic();   // a script's forced music ends with its scene
    if (CubeJingle == 255) NextMusic = -1;
    ClearPartFlows();
    TabInv[8].Holding = Island > 3 ? 1 : 0;
    NumBuggy &= 0x7F;
    if (!FlagLoadGame) {
        RestoreTimer();
        // The spell's sparks were cleared with the extras: cast it again here.
        if (ProtectActif()) {
            ProtectActif() = 0;
            ToggleSortProtection();
        }
    } else {
        // The change's own pause ends here: a load sets the clock itself, and
        // leaves exactly one pause open, at the saved time.
        if (paused) RestoreTimer();
        HQ_StopSample();
        u32 time = TimerRefHR;
        const int r = LoadGameContext(&time);
        if (g_saveLoadTestReport) {
            printf("SAVE_LOAD_TEST: stage=after_loadgame flagload=%d numcube=%d\n",
                   g_saveLastLoad == -1 ? 0 : g_saveLastLoad, NumCube);
            fflush(stdout);
        }
        RestartMusic = 1;
        ChoicePalette();
        CameraCenter(0);   // the camera cell came with the save
        if (r >= 0) TakeSavedClock(time, r == 1);
        if (r == 0) InitLoadedGame(false);
        else LoadFile3dObjects();   // also a refused save: the scene stays playable
    }

    // A vehicle stays under the hero across a scene change; a loaded game
    // brings its own way of moving and the vehicle it was left in.
    if (!FlagLoadGame && (MemoMove == 12 || MemoMove == 13)) {
        hero.Move = (u8)MemoMove;
        if (MemoMove == 13) hero.WorkFlags |= WF_VEHICLE;
    }
    Pump();
    ValidePos = 0;
    LastValidePos = 0;
    hero.CarryBy = -1;
    FlagReinit = 0;
    if (FlagLoadGame) {
        // The save is in: the next scene change is an ordinary one, whoever
        // started the load. The loaded scene shows at once on its first frame.
        FlagLoadGame = 0;
        if (!FlagFade) FlagPal = 1;
    }
}

}  // namespace

int TakeLoadPause() {
    const int open = s_loadPause;
    s_loadPause = 0;
    return open;
}

void ChangeCube() {
    // A load asked for inside the running game (the console's) replaces the
    // game only when the whole save reads: the game is kept until then.
    T_KEPT_GAME kept;
    const int asked = TakeRequestedLoad(kept);
    if (asked < 0) return;
    ChangeScene();
    if (asked == 1 && g_saveLastLoad < 0) PutBackAfterRefusedLoad(kept);
}
