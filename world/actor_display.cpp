// Drawing of one sorted entry: actors through the object engine, sprite
// actors, extras, shadows and the brick boxes of labyrinths; then the
// scenery in front of what was drawn is put back over it.
#include "game/game.h"
#include "platform/screen.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "world/bricks.h"
#include "world/frame.h"
#include "world/extra_display.h"
#include "platform/pending_links.h"
#include "world/shadow.h"
#include "world/camera.h"
#include "world/sort.h"
#include "world/world.h"
#include "world/terrain.h"
#include "data/hqr.h"
#include "render/services.h"
#include "render/sprite.h"
#include <algorithm>

namespace {
// Clip rectangle = what the last primitive drew, inside the clip window.
bool ClipToDrawing() {
    ClipXMin = std::max(ScreenXMin, ClipWindowXMin);
    ClipYMin = std::max(ScreenYMin, ClipWindowYMin);
    ClipXMax = std::min(ScreenXMax, ClipWindowXMax);
    ClipYMax = std::min(ScreenYMax, ClipWindowYMax);
    return ClipXMin <= ClipXMax && ClipYMin <= ClipYMax;
}

s32 DepthBias(const T_OBJET& o) { return std::max((o.XMax - o.XMin) / 2, (o.ZMax - o.ZMin) / 2); }

void DrawShadow(T_SORT* e, s32 angle) {
    if (PtrProjectShadow(e, angle) && ClipXMin <= ClipXMax && ClipYMin <= ClipYMax) AfficheShadow(e);
    UnsetClip();
}

void DrawShadowWith(T_SORT* e, T_OBJET& o) {
    if (!(o.WorkFlags & WF_SHADOW_WITH)) return;
    s32 y = e->Y, ymax = e->YMax;
    e->YMax = e->Y;
    if (o.CarryBy != -1 && !(o.CarryBy & 0x400) && o.CarryBy < std::min<s32>(NbObjets, kMaxObjets)) {
        const T_OBJET& c = ListObjet[o.CarryBy];
        e->Y = c.Obj.Y + c.YMax;
    }
    DrawShadow(e, o.Obj.Beta);
    o.WorkFlags &= ~u32(WF_SHADOW_WITH);
    e->Y = y, e->YMax = ymax;
}

s32 DrawActor(T_SORT* e, s32 n) {
    if (n >= std::min<s32>(NbObjets, kMaxObjets)) return 0;
    T_OBJET& o = ListObjet[n];
    s32 restart = 0;
    DrawShadowWith(e, o);
    if (n == 0 && CubeMode == 0 && !ModeLabyrinthe && FlagWater) {
        ClipXMin = std::max(ClipWindowXMin, 0);
        ClipYMin = std::max(ClipWindowYMin, 0);
        ClipXMax = std::min(ClipWindowXMax, s32(ModeDesiredX) - 1);
        ClipYMax = std::min(ClipWindowYMax, FlagWater);
    }
    if (!ObjectDisplay(&o.Obj) || !ClipToDrawing()) return 0;
    o.WorkFlags |= WF_WAS_DRAWN;
    if (!(o.Flags & (OBJ_BELOW_ZERO | OBJ_DEEP_WATER))) {
        int hidden = DrawRecover(o.Obj.X, o.Obj.Y, o.Obj.Z, o.YMax, DepthBias(o));
        if (n == NumObjFollow) {
            if (!hidden) TestNumObjFollow = 1;
            else if (FollowCamHiddenFollowed()) restart = 1;
        }
    } else {
        if (CubeMode == 0) DrawOverBrickCage((o.Obj.X + o.XMax) / 512, o.Obj.Y / 256, (o.Obj.Z + o.ZMax) / 512);
        BoxMovingAdd(std::max(ClipXMin, 0), std::max(ClipYMin, 0), std::min(ClipXMax, s32(ModeDesiredX) - 1),
                     std::min(ClipYMax, s32(ModeDesiredY) - 1));
    }
    if ((o.Flags & OBJ_BACKGROUND) && (FlagFlip == 1 || FlagFlip == 3))
        CopyBlock(ClipXMin, ClipYMin, ClipXMax, ClipYMax, Log, ClipXMin, ClipYMin, Screen);
    if (DrawZVObjets) DrawZV(&o);
    return restart;
}
bool ZoneOffsets(const u8* table, u32 size, s32 sprite, s32* dx, s32* dy) {
    if (!table || sprite < 0 || u64(sprite + 1) * 16 > size) return false;
    const u8* r = table + 16 * sprite;
    *dx = s16(r[0] | r[1] << 8), *dy = s16(r[2] | r[3] << 8);
    return true;
}

// Sprite actors (animated: from the 3DS bank, always 1:1); a sprite cut to a
// window (a door in its frame) is drawn only inside that window.
s32 DrawSpriteActor(T_SORT* e, s32 n, bool animated) {
    if (n >= std::min<s32>(NbObjets, kMaxObjets)) return 0;
    T_OBJET& o = ListObjet[n];
    DrawShadowWith(e, o);
    const s32 s = o.Obj.Body;
    if (!PtrProjectPoint(o.Obj.X, o.Obj.Y, o.Obj.Z)) return 0;
    const s32 px = Xp, py = Yp;
    const bool raw = !animated && s < 100;
    T_HQR_HEADER* cache = animated ? HQRPtrAnim3DS : (raw ? HQRPtrSpriteRaw : HQRPtrSprite);
    s32 dx = 0, dy = 0;
    const bool zone = animated ? ZoneOffsets(PtrZvAnim3DS, SizeOfZvAnim3DS, s, &dx, &dy)
                               : (raw ? ZoneOffsets(PtrZvExtraRaw, SizeOfZvExtraRaw, s, &dx, &dy)
                                      : ZoneOffsets(PtrZvExtra, SizeOfZvExtra, s, &dx, &dy));
    const u8* bank = World_Entry(cache, s);
    if (!bank || !zone) return 0;
    if (raw) CalculeScaleFactorSprite(o.Obj.X, o.Obj.Y, o.Obj.Z, -1);
    const bool cut = o.Flags & OBJ_SPRITE_CLIP;
    if (cut) {
        ClipXMin = std::max(XpOrgw + o.Info0, ClipWindowXMin);
        ClipYMin = std::max(YpOrgw + o.Info1, ClipWindowYMin);
        ClipXMax = std::min(XpOrgw + o.Info2, ClipWindowXMax);
        ClipYMax = std::min(YpOrgw + o.Info3, ClipWindowYMax);
        if (ClipXMin > ClipXMax || ClipYMin > ClipYMax) return 0;
    }
    ScreenXMin = ScreenYMin = 32000;
    ScreenXMax = ScreenYMax = -32000;
    if (raw) ScaleSprite(px + dx, py + dy, ScaleFactorSprite, ScaleFactorSprite, bank);
    else AffGraph(0, px + dx, py + dy, bank);
    if (!ClipToDrawing()) return 0;
    o.WorkFlags |= WF_WAS_DRAWN;
    if (cut) {
        DrawRecover3(o.Obj.StepX, o.Obj.StepY, o.Obj.StepZ, o.YMax, DepthBias(o));
    } else if (!animated && (o.Flags & (OBJ_BELOW_ZERO | OBJ_DEEP_WATER))) {
        if (CubeMode == 0) DrawOverBrickCage((o.Obj.X + o.XMax) / 512, o.Obj.Y / 256, (o.Obj.Z + o.ZMax) / 512);
        BoxMovingAdd(std::max(ClipXMin, 0), std::max(ClipYMin, 0), std::min(ClipXMax, s32(ModeDesiredX) - 1),
                     std::min(ClipYMax, s32(ModeDesiredY) - 1));
    } else {
        DrawRecover3(o.Obj.X + o.XMax, o.Obj.Y, o.Obj.Z + o.ZMax, o.YMax, DepthBias(o));
    }
    if ((o.Flags & OBJ_BACKGROUND) && (FlagFlip == 1 || FlagFlip == 3))
        CopyBlock(ClipXMin, ClipYMin, ClipXMax, ClipYMax, Log, ClipXMin, ClipYMin, Screen);
    if (DrawZVObjets) DrawZV(&o);
    return 0;
}
}  // namespace

s32 AffOneObject(T_SORT* e) {
    s32 index = e->Num & SORT_INDEX_MASK, r = 0;
    switch (e->Num & SORT_KIND_MASK) {
    case SORT_ACTOR: r = DrawActor(e, index); break;
    case SORT_SHADOW: DrawShadow(e, index << 2); break;
    case SORT_EXTRA: r = AffExtra(e); break;
    case SORT_SPRITE: r = DrawSpriteActor(e, index, false); break;
    case SORT_SPRITE_3DS: r = DrawSpriteActor(e, index, true); break;
    case SORT_BRICK: AffOneBrick(s16(e->X), s16(e->Y), s16(e->Z)); break;
    default: break;
    }
    UnsetClip();
    return r;
}
