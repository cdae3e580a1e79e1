#include "world/frame.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "media/media.h"
#include <algorithm>
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "render/palette.h"
#include "render/poly.h"
#include "render/bodydisplay.h"
#include "render/sprite.h"
#include "data/config_io.h"
#include "render/services.h"
#include "world/scene_palette.h"
#include "world/terrain.h"
#include "world/bricks.h"
#include "world/shadow.h"
#include "world/sort.h"
#include "world/view.h"
#include "world/world.h"
#include "world/extra_display.h"
#include "game/loop.h"
#include "game/savefile.h"

s32 FlagFlip;
s32 FlagPal;
s32 FlagFade;
s32 FlagWater;
s32 TestNumObjFollow = 1;
int FlagAnimWhoSpeak;
bool (*g_autosaveRefused)();

namespace {
constexpr s32 kSceneNoAutosave = 94;
constexpr int kVarNoAutosave = 157;
constexpr int kVarChapter = 253;
constexpr int kSampleBlink = 99;
constexpr int kBlinkAwayUpTo = 84;   // game-clock low byte up to which the blinking hero is away

// Darts of this scene that lie in it; in labyrinths also the bricks around them.
void InsertDarts() {
    for (int i = 0; i < kNbDarts; ++i) {
        const T_DART d = GetDart(i);
        if (d.NumCube != NumCube || (d.Flags & 1)) continue;
        if (!PtrProjectPoint(d.X, d.Y, d.Z)) continue;
        const s32 x = d.X, y = d.Y, z = d.Z;
        TreeInsert(s16(SORT_DART | i), x, y, z, x + d.XMin, y + d.YMin, z + d.ZMin, x + d.XMax, y + d.YMax,
                   z + d.ZMax);
        if (ModeLabyrinthe)
            TreeInsert(s16(SORT_BRICK | i), x, y, z, x - 1024, y - 768, z - 1024, x + 1024, y, z + 1024);
    }
}

// Running particle flows, sorted at their origin; the box reaches half the
// flow's height.
void InsertFlows() {
    for (int i = 0; i < kMaxPartFlows; ++i) {
        const S_PART_FLOW f = GetPartFlow(i);
        if (!f.NbDots || !PtrProjectPoint(f.OrgX, f.OrgY, f.OrgZ)) continue;
        const s32 x = f.OrgX, y = f.OrgY, z = f.OrgZ;
        TreeInsert(s16(SORT_FLOW | i), x, y, z, x + f.XMin, y + f.YMin, z + f.ZMin, x + f.XMax, y + f.YMax / 2,
                   z + f.ZMax);
    }
}

// The demo logo in the top right corner, over the whole screen whatever the
// clip window, kept as a static box so that it stays.
void DrawDemoLogo() {
    if (!DemoSlide) return;
    const bool edition = DistribVersion == 1 || DistribVersion == 2 || DistribVersion == 4 || DistribVersion == 5;
    const bool outdoors = CubeMode != 0 && !(ListVarGame[kVarChapter] > 1 && !FlagRain);
    const s32 sprite = edition ? (outdoors ? 17 : 16) : (outdoors ? 12 : 11);
    const u8* bank = World_Entry(HQRPtrSprite, sprite);
    if (!bank) return;
    const int keep[4] = {ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax};
    SetClipWindow(0, 0, s32(ModeDesiredX) - 1, s32(ModeDesiredY) - 1);
    UnsetClip();
    ScreenXMin = ScreenYMin = 32000;
    ScreenXMax = ScreenYMax = -32000;
    AffGraph(0, s32(ModeDesiredX) - (edition ? 111 : 104), 11, bank);
    const s32 x0 = std::max(ScreenXMin, 0), y0 = std::max(ScreenYMin, 0);
    const s32 x1 = std::min(ScreenXMax, s32(ModeDesiredX) - 1), y1 = std::min(ScreenYMax, s32(ModeDesiredY) - 1);
    if (x0 <= x1 && y0 <= y1) BoxStaticAdd(x0, y0, x1, y1);
    SetClipWindow(keep[0], keep[1], keep[2], keep[3]);
    UnsetClip();
}

// The boxes of the last frame's moving things take the background back, but
// only inside the clip window: what lies outside it (the dialogue window while
// a speaker talks, under boxes of the frame before it opened) is not the
// scene's to clean.
void RestoreMovingBoxes() {
    if (pBoxOptList) return;
    for (T_BOX* b = pBoxMovingList; b; b = b->Next) {
        T_BOX in = *b;
        in.Left = s16(std::max<s32>(in.Left, ClipWindowXMin));
        in.Top = s16(std::max<s32>(in.Top, ClipWindowYMin));
        in.Right = s16(std::min<s32>(in.Right, ClipWindowXMax + 1));
        in.Bottom = s16(std::min<s32>(in.Bottom, ClipWindowYMax + 1));
        if (in.Left < in.Right && in.Top < in.Bottom) BoxOneClean(&in);
    }
    pBoxOptList = pBoxMovingList;
    pBoxMovingList = nullptr;
}

// While the cinema bars slide out, and once after they are gone, the rows
// they covered take the background again: the bars painted them black in Log
// and an incremental frame restores only what moved.
void RestoreCinemaBands() {
    if (FlagAnimWhoSpeak || CinemaMode) return;
    if (ClipWindowYMin <= 0 && ClipWindowYMin == LastYCinema) return;
    const s32 w = s32(ModeDesiredX), h = s32(ModeDesiredY);
    const s32 top = std::max(ClipWindowYMin, 0), topEnd = std::min(39, h - 1);
    if (top <= topEnd) CopyBlock(0, top, w - 1, topEnd, Screen, 0, top, Log);
    const s32 bottom = std::max(h - 41, 0), bottomEnd = std::min(ClipWindowYMax, h - 1);
    if (bottom <= bottomEnd) CopyBlock(0, bottom, w - 1, bottomEnd, Screen, 0, bottom, Log);
}

// Speech halves the music (or parks it); it comes back one frame after nobody
// speaks any more.
void RestoreMusicAfterSpeech() {
    if (FlagAnimWhoSpeak) return;
    switch (FlagRestoreCD) {
    case 2:
        ResumeMusic(1);
        FlagRestoreCD = 0;
        break;
    case 1:
        FadeInVolumeMusic();
        FlagRestoreCD = 0;
        break;
    case 3:
    case 4: FlagRestoreCD -= 2; break;
    default: break;
    }
}

void FullBackground(s32 mode, s32 orgX, s32 orgY) {
    ManageTime();
    ++TimerLock;
    BoxReset();
    if (CubeMode == 0) {
        BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax);
        int l = 0, t = 0, r = 0, b = 0;
        BoxClsArea(BoxClipXMin, BoxClipYMin, BoxClipXMax, BoxClipYMax, &l, &t, &r, &b);
        iso_view_apply_pan();
        if (CubeMode == 0) AffGrilleCleared(l, t, r, b);
        FastCopy(Screen, Log, ModeDesiredX * ModeDesiredY);
    } else {
        // The exterior pass clears the same box in the fog colour and leaves
        // Screen a copy of Log itself.
        AffGrilleExt();
    }
    // The move wraps as the 16-bit overlay positions do: a scene's wild
    // camera can put either origin anywhere in 32 bits.
    Incrust_FollowOrigin((s32)((u32)XpOrgw - (u32)orgX), (s32)((u32)YpOrgw - (u32)orgY));
    if (mode == 1 && !CinemaMode && MemoClipWindowYMin > 0) {
        RestoreClipWindow();
        UnsetClip();
    }
}

void EndTimerLock() {
    if (TimerLock > 0) {
        ManageTime();
        --TimerLock;
    }
}

void AutoSaveIfEntered() {
    if (!FlagChgCube) return;
    if (NumCube != kSceneNoAutosave && !(g_autosaveRefused && g_autosaveRefused()) && !DemoSlide && ListVarGame[kVarNoAutosave] <= 0)
        SaveAutosave();
    FlagChgCube = 0;
}
}  // namespace

void Frame_InsertActor(s32 n, s32 mode) {
    T_OBJET& o = ListObjet[n];
    o.WorkFlags &= ~u32(WF_WAS_DRAWN);
    if ((mode == 0 || mode == 2) && (o.Flags & OBJ_BACKGROUND)) {
        if (PtrProjectPoint(o.Obj.X, o.Obj.Y, o.Obj.Z) && Xp >= -49 && Xp <= s32(ModeDesiredX) + 39 && Yp >= -29 &&
            Yp <= s32(ModeDesiredY) + 99)
            o.WorkFlags |= WF_WAS_DRAWN;
        return;
    }
    if (o.Obj.Body == -1 || (o.Flags & OBJ_NO_COL)) return;
    if ((o.Flags & OBJ_CHECK_CODE_JEU) && o.Obj.Y > 256 && ModeLabyrinthe) {
        // The kept-out bricks of the block row it stands on are drawn again around it.
        const s32 xc = o.Obj.X / 512 * 512, zc = o.Obj.Z / 512 * 512, yb = o.Obj.Y & ~255;
        TreeInsert(s16(SORT_BRICK | n), o.Obj.X, o.Obj.Y, o.Obj.Z, xc - 512, yb - 1, zc - 512, xc + 1024, yb,
                   zc + 1024);
    }
    if (n == 0 && PersoFlashTimer) {
        if ((TimerRefHR & 255) <= kBlinkAwayUpTo) return;   // away, shadow and all
        if (!IsSamplePlaying(kSampleBlink)) HQ_MixSample(kSampleBlink, 4096, 0, 1, 64, 127);
    }
    if (!PtrProjectPoint(o.Obj.X, o.Obj.Y, o.Obj.Z)) return;
    s32 x = o.Obj.X, y = o.Obj.Y, z = o.Obj.Z;
    s32 kind = SORT_ACTOR;
    if (o.Flags & OBJ_SPRITE) kind = (o.Flags & OBJ_ANIM_3DS) ? SORT_SPRITE_3DS : SORT_SPRITE;
    s32 off = (o.Flags & OBJ_DRAW_OFFSCREEN) ? SORT_OFFSCREEN : 0;
    TreeInsert(s16(kind | off | n), x, y, z, x + o.XMin, y + o.YMin, z + o.ZMin, x + o.XMax, y + o.YMax, z + o.ZMax);
    if (!Shadow || (o.Flags & OBJ_NO_SHADOW)) return;
    if (o.CarryBy == -1 && (o.CodeJeu >> 4) != 12) {
        PtrGetShadow(x, y, z);
        if (n == 0) ShadowYHero = ShadowY;
        if (ShadowX != x || ShadowY != y || ShadowZ != z) {
            s32 code = SORT_SHADOW | ((o.Obj.Beta >> 2) & SORT_INDEX_MASK) | off;
            TreeInsert(s16(code), ShadowX, ShadowY, ShadowZ, x + o.XMin, ShadowY, z + o.ZMin, x + o.XMax, ShadowY,
                       z + o.ZMax);
            return;
        }
    }
    o.WorkFlags |= WF_SHADOW_WITH;
}

void AffScene(s32 mode) {
    BuildBlendTables();
    for (;;) {
        const s32 orgX = XpOrgw, orgY = YpOrgw;
        UnsetClip();
        FlagFlip = mode;
        if (mode == 0 || mode == 2) {
            RestoreMovingBoxes();
            RestoreCinemaBands();
            if (CubeMode != 0) RefreshSea();
        } else if (mode == 1 || mode == 3) {
            if (mode == 1) {
                // A speaker's frame keeps the clip window its caller saved,
                // unless the window must be widened for the redraw.
                const bool widen = !CinemaMode && ClipWindowYMin > 0;
                if (!FlagAnimWhoSpeak || widen) MemoClipWindow();
                if (widen) {
                    SetClipWindow(0, 0, s32(ModeResX) - 1, s32(ModeResY) - 1);
                    UnsetClip();
                }
                if (!KeepImpactRain) ReplaceImpactRain();
            }
            FullBackground(mode, orgX, orgY);
        }
        // Textures animate in the scene while asked for, and under the protection spell.
        if (g_saveKept.AnimateTexture || g_saveKept.ProtectActif) DoTextureAnimation();
        Sort_Reset();
        if (CubeMode != 0) {
            Switch_Fog();
            PtrCLUTGouraud = PtrCLUTFog;
        }
        for (s32 i = 0; i < std::min<s32>(NbObjets, kMaxObjets); ++i) Frame_InsertActor(i, mode);
        Frame_InsertExtras();
        InsertDarts();
        InsertFlows();
        // Bodies without a page of their own take the object page; a body
        // with its own page, or the terrain, must not leave theirs to the
        // next frame's actors.
        ObjPtrMap = PtrMap = BufferTexture;
        RepMask = 0xFFFF;
        s32 r = Sort_DrawAll(AffOneObject);
        if (!r) break;
        if (mode == 1 || mode == 3) EndTimerLock();
        mode = r;
    }
    if (CubeMode != 0) {
        if (ItRains() && RainEnable) AffRain();
        SetCLUT(PalLevel);
        Switch_Normal();
    }
    UnsetClip();
    const u8* overlayPalette = AffIncrustDisp();
    UnsetClip();
    DrawDemoLogo();
    switch (mode) {
    case 1:
        FixeCinemaMode(CinemaBarsMove() ? 1 : 0);
        if (DebugFps) AffNbFps();
        BoxBlit();
        EndTimerLock();
        break;
    case 3:
        if (DebugFps) AffNbFps();
        EndTimerLock();
        break;
    case 0:
        if (!FlagAnimWhoSpeak) FixeCinemaMode(1);
        if (DebugFps) AffNbFps();
        BoxBlit();
        break;
    default: break;
    }
    AutoSaveIfEntered();
    if (overlayPalette) SetVideoPalette(overlayPalette);
    if (FlagPal) {
        SetVideoPalette(PtrPal);
        FlagPal = 0;
    }
    if (FlagFade) {
        FadeToPalAndSamples(PtrPal);
        FlagFade = 0;
    } else if (FlagLoadGame) {
        SetVideoPaletteSync(PtrPal);   // a loaded game comes in at once, not faded
    }
    RestoreMusicAfterSpeech();
}
