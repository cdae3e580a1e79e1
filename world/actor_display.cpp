// Drawing of one sorted entry: actors through the object engine, sprite
// actors, extras, shadows and the brick boxes of labyrinths; then the
// scenery in front of what was drawn is put back over it.
#include "game/game.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "render/body.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "world/bricks.h"
#include "world/frame.h"
#include "world/extra_display.h"
#include "world/scene_palette.h"
#include "world/shadow.h"
#include "world/camera.h"
#include "world/sort.h"
#include "world/world.h"
#include "world/terrain.h"
#include "data/hqr.h"
#include "render/services.h"
#include "render/sprite.h"
#include "render/obj3d.h"
#include "render/poly.h"
#include <algorithm>
#include <iterator>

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

// Outdoors each entry takes the shade row of its distance, so that it fades
// into the fog as the terrain behind it does.
void SetEntryFog(const T_SORT* e) {
    if (CubeMode != 0) SetCLUT(FogLevel(e->Depth) + PalLevel);
}

void DrawShadow(T_SORT* e, s32 angle) {
    if (PtrProjectShadow(e, angle) && ClipXMin <= ClipXMax && ClipYMin <= ClipYMax) AfficheShadow(e);
    UnsetClip();
}

void DrawShadowWith(T_SORT* e, T_OBJET& o) {
    if (!(o.WorkFlags & WF_SHADOW_WITH)) return;
    s32 y = e->Y, ymax = e->YMax;
    e->YMax = e->Y;
    if (o.CarryBy >= 0 && !(o.CarryBy & 0x400) && o.CarryBy < std::min<s32>(NbObjets, kMaxObjets)) {
        const T_OBJET& c = ListObjet[o.CarryBy];
        e->Y = c.Obj.Y + c.YMax;
    }
    DrawShadow(e, o.Obj.Beta);
    o.WorkFlags &= ~u32(WF_SHADOW_WITH);
    e->Y = y, e->YMax = ymax;
}

// An extra held at a body point (a thrown object still in the hand) takes the
// point's place in the pose just drawn.
void PlaceHeldExtra(T_OBJET& o) {
    if (!(o.WorkFlags & WF_HOLDS_EXTRA)) return;
    o.WorkFlags &= ~u32(WF_HOLDS_EXTRA);
    const s32 i = o.Anim3DS;
    if (i < 0) return;
    if (i >= kMaxExtras) {
        Log_Debug("Actor holds extra %d, which does not exist", i);
        return;
    }
    T_EXTRA& x = ListExtra[i];
    const s32 point = x.X;
    const s32 points = BodyDrawable(lBody) ? std::min<s32>(BodyRead32(lBody, BODY_NB_POINTS), s32(std::size(Obj_ListRotatedPoints))) : 0;
    if (point < 0 || point >= points) {
        Log_Debug("Extra %d is held at point %d, which the body does not have", i, point);
        return;
    }
    const TYPE_VT16& p = Obj_ListRotatedPoints[point];
    LongInverseRotatePointF(&MatriceWorld, p.X, p.Y, p.Z);
    x.X = x.OrgX = o.Obj.X + X0;
    x.Y = x.OrgY = o.Obj.Y + Y0;
    x.Z = x.OrgZ = o.Obj.Z + Z0;
}

// In interiors a thing standing on a raised brick shape is redrawn from the
// row above it.
s32 RecoverY(s32 x, s32 y, s32 z, s32 atY) {
    return (CubeMode == 0 && PtrWorldColBrick(x, atY, z) > 1) ? y + 256 : y;
}

s32 DrawDart(s32 i) {
    if (i >= kNbDarts) return 0;
    const T_DART d = GetDart(i);
    const u8* body = World_Entry(HQR_ObjFix, d.Body);
    if (!body) return 0;
    if (!BodyDisplay_AlphaBeta(d.X, d.Y, d.Z, d.Alpha, d.Beta, body) || !ClipToDrawing()) return 0;
    const s32 bias = std::max((d.XMax - d.XMin) / 2, (d.ZMax - d.ZMin) / 2);
    DrawRecover(d.X + d.XMax, RecoverY(d.X, d.Y, d.Z, d.Y), d.Z + d.ZMax, d.YMax, bias);
    return 0;
}

// The moving dots of a flow, 2 x 2 each; a dot must start inside the clip
// rectangle, its right and bottom edges exclusive.
s32 DrawFlow(T_SORT* e, s32 i) {
    if (i >= kMaxPartFlows) return 0;
    const S_PART_FLOW f = GetPartFlow(i);
    s32 l = 32000, t = 32000, r = -32000, b = -32000;
    bool any = false;
    const s32 count = std::min<s32>(f.NbDots, kMaxFlowDots);
    for (s32 k = 0; k < count; ++k) {
        const S_FLOW_DOT dot = GetFlowDot(i, k);
        if (dot.State != 1 || !PtrProjectPoint(dot.X, dot.Y, dot.Z)) continue;
        any = true;
        const s32 x = Xp, y = Yp;
        if (x >= ClipXMin && x < ClipXMax && y >= ClipYMin && y < ClipYMax) {
            u8* top = Log + TabOffLine[y] + x;
            u8* below = Log + TabOffLine[y + 1] + x;
            top[0] = top[1] = below[0] = below[1] = u8(dot.Color);
        }
        l = std::min(l, x), t = std::min(t, y), r = std::max(r, x + 1), b = std::max(b, y + 1);
    }
    if (!any) return 0;
    ScreenXMin = l, ScreenYMin = t, ScreenXMax = r, ScreenYMax = b;
    if (!ClipToDrawing()) return 0;
    const s32 bias = std::max((f.XMax - f.XMin) / 2, (f.ZMax - f.ZMin) / 2);
    if (CubeMode == 0) {
        const s32 y = f.OrgY + f.YMin;
        DrawRecover(f.OrgX + f.XMax, RecoverY(e->X, y, e->Z, y), f.OrgZ + f.ZMax, f.YMax, bias);
    } else {
        DrawRecover(f.OrgX, f.OrgY, f.OrgZ, f.YMax, bias);
    }
    return 0;
}

s32 DrawActorBody(T_SORT* e, s32 n) {
    T_OBJET& o = ListObjet[n];
    s32 restart = 0;
    DrawShadowWith(e, o);
    // Between two key frames the limbs take the pose of the moment; vehicles
    // pose themselves.
    if (!(o.WorkFlags & WF_VEHICLE) && (o.Obj.Status & OBJ_STATUS_INTERPOLATING) &&
        !(o.Obj.Status & OBJ_STATUS_POSE_SET))
        ObjectSetInterFrame(&o.Obj);
    if (n == 0 && CubeMode == 0 && !ModeLabyrinthe && FlagWater) {
        ClipXMin = std::max(ClipWindowXMin, 0);
        ClipYMin = std::max(ClipWindowYMin, 0);
        ClipXMax = std::min(ClipWindowXMax, s32(ModeDesiredX) - 1);
        ClipYMax = std::min(ClipWindowYMax, FlagWater);
    }
    const int drew = ObjectDisplay(&o.Obj);
    // The held extra follows the pose even when the body is off screen.
    PlaceHeldExtra(o);
    if (!drew || !ClipToDrawing()) return 0;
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

s32 DrawActor(T_SORT* e, s32 n) {
    if (n >= std::min<s32>(NbObjets, kMaxObjets)) return 0;
    const T_OBJET& o = ListObjet[n];
    // Actors sunk under the ground or in deep water are tested against the
    // depth buffer without writing it: the surface they are under hides them
    // and stays the depth that later drawing meets.
    const bool sunk = CubeMode != 0 && (o.Flags & (OBJ_BELOW_ZERO | OBJ_DEEP_WATER));
    if (sunk) Switch_FogNZW();
    SetEntryFog(e);
    const s32 r = DrawActorBody(e, n);
    if (sunk) Switch_Fog();
    return r;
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
    SetEntryFog(e);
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
    case SORT_SHADOW:
        SetEntryFog(e);
        DrawShadow(e, index << 2);
        break;
    case SORT_EXTRA: r = AffExtra(e); break;
    case SORT_SPRITE: r = DrawSpriteActor(e, index, false); break;
    case SORT_SPRITE_3DS: r = DrawSpriteActor(e, index, true); break;
    case SORT_DART: r = DrawDart(index); break;
    case SORT_FLOW: r = DrawFlow(e, index); break;
    case SORT_BRICK: AffOneBrick(s16(e->X), s16(e->Y), s16(e->Z)); break;
    default: break;
    }
    UnsetClip();
    return r;
}
