// Drawing of one sorted entry: actors through the object engine, their
// shadows, and the brick boxes of labyrinths; then the scenery in front of
// what was drawn is put back over it.
#include "game/game.h"
#include "platform/screen.h"
#include "render/bodydisplay.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "world/bricks.h"
#include "world/frame.h"
#include "world/shadow.h"
#include "world/camera.h"
#include "world/sort.h"
#include "world/world.h"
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

s32 DrawActor(T_SORT* e, s32 n) {
    if (n >= std::min<s32>(NbObjets, kMaxObjets)) return 0;
    T_OBJET& o = ListObjet[n];
    s32 restart = 0;
    if (o.WorkFlags & WF_SHADOW_WITH) {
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
    return restart;
}
}  // namespace

s32 AffOneObject(T_SORT* e) {
    s32 index = e->Num & SORT_INDEX_MASK, r = 0;
    switch (e->Num & SORT_KIND_MASK) {
    case SORT_ACTOR: r = DrawActor(e, index); break;
    case SORT_SHADOW: DrawShadow(e, index << 2); break;
    case SORT_BRICK: AffOneBrick(s16(e->X), s16(e->Y), s16(e->Z)); break;
    default: break;
    }
    UnsetClip();
    return r;
}
