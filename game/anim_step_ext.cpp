// The exterior animation step: the interior step's order with the island's
// terrain in place of bricks, skating on ice, the driven buggy, and the edge
// of the cube, where the hero walks on into the neighbouring sea cube.
#include <cstdlib>

#include "game/anim_step.h"
#include "game/game.h"
#include "game/loop.h"
#include "data/buffers.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "world/collision_ext.h"
#include "world/island.h"
#include "world/world.h"

s32 FlagHeroOutX, FlagHeroOutZ;
u32 TimerSkating;
u8 GenAnimSkate;

namespace {

constexpr s32 kSeaCube = 94;

bool OnActor(const T_OBJET* o) { return o->CarryBy != -1 && !(o->CarryBy & 0x400); }

// Ground one unit below the candidate's box corners is solid for a sprite.
bool SpriteCornerInside(const T_OBJET* o) {
    const s32 corners[4][2] = {{o->XMin, o->ZMin}, {o->XMax, o->ZMin}, {o->XMax, o->ZMax}, {o->XMin, o->ZMax}};
    for (const auto& c : corners)
        if (WorldColBrickExt(Nxw + c[0], Nyw - 1, Nzw + c[1]) == 1) return true;
    return false;
}

void AboveGround(T_OBJET* o, s32 n, bool metActor, u32 startWork, s32* valid) {
    if (!(o->Flags & OBJ_FALLABLE) || o->CarryBy != -1) return;
    if (const u8 below = WorldColBrickExt(Nxw, Nyw - 1, Nzw)) {
        if (o->WorkFlags & WF_FALLING) ReceptionObj();
        ReajustPosExt(below);
        o->WorkFlags &= ~WF_FALLING;
        return;
    }
    *valid = 0;
    if (!(o->WorkFlags & WF_CLIMB) && !(o->WorkFlags & WF_FALLING)) {
        Nyw -= 128;
        CheckObjCol(n);
        if (o->ObjCol != -1) return;
        Nyw += 128;
    } else if ((o->WorkFlags & WF_FALLING) && metActor) {
        ReceptionObj();
        return;
    }
    if (o->Flags & OBJ_SPRITE) {
        if (!SpriteCornerInside(o)) o->WorkFlags |= WF_FALLING;
        return;
    }
    const bool deep = WorldColBrickExt(Nxw, Nyw - 128, Nzw) == 0;
    const bool mayFall = IsIceUnder(Nxw, Nzw) || o->CarryBy != -1 || (o->WorkFlags & 0x880100u) ||
                         (startWork & WF_CLIMB);
    if (deep && !(o->WorkFlags & WF_SKATING) && (o->CodeJeu >> 4) == 0 && mayFall) {
        if (!(o->WorkFlags & WF_FALLING)) AnimStep_StartFalling(o, n);
        return;
    }
    // Any non-zero code settles the actor; 0 would leave it hanging in the air.
    ReajustPosExt(3);
    CheckObjCol(n);
}

void InsideSomething(T_OBJET* o, s32* valid, bool* write) {
    if (o->WorkFlags & WF_FALLING) {
        ReceptionObj();
        ReajustPosExt(1);
    } else if (((o->WorkFlags & WF_CLIMB) && !(o->WorkFlags & WF_PROTOPACK)) || o->CarryBy != -1) {
        // stays
    } else if (WorldColBrickExt(Nxw, Nyw, OldZ) == 0) {
        Nzw = OldZ;
    } else if (WorldColBrickExt(OldX, Nyw, Nzw) == 0) {
        Nxw = OldX;
    } else if (o->WorkFlags & WF_CLIMB) {
        ReajustPosExt(1);
    } else {
        *valid = 0;
        *write = false;
    }
    o->WorkFlags &= ~WF_FALLING;
}

// Ground a walking actor may not enter (the same triangles a landing hero skates on).
bool Forbidden(s32 x, s32 z) { return IsIceUnder(x, z); }

// A solid decor other than skip that the candidate's box overlaps, bounds
// included on every axis; -1 for none.
s32 SolidDecorAt(const T_OBJET* o, s32 skip) {
    if (!ListDecors) return -1;
    for (s32 i = 0; i < NbObjDecors; i++) {
        const T_DECORS& d = ListDecors[i];
        if ((d.Flags & DECOR_HIDDEN) || i == skip) continue;
        if (Nxw + o->XMin <= d.XMax && d.XMin <= Nxw + o->XMax && Nyw + o->YMin <= d.YMax &&
            d.YMin <= Nyw + o->YMax && Nzw + o->ZMin <= d.ZMax && d.ZMin <= Nzw + o->ZMax)
            return i;
    }
    return -1;
}

// Corner tests against the decors; true when they corrected the candidate.
// A box still caught after a second pass goes back to where it stood.
bool DecorCorners(const T_OBJET* o) {
    NumDecorsCol = -1;
    if (!DoCornerReajustDecors()) return false;
    if (DoCornerReajustDecors()) {
        const s32 d = SolidDecorAt(o, NumDecorsCol);
        if (d != -1) {
            Nxw = OldX, Nzw = OldZ;
            NumDecorsCol = s16(d);
        }
    }
    return true;
}

// Inside the old cell the move is replaced by its projection on the cell's
// diagonal, so that an actor slides along the edge of forbidden ground.
void SlideAlongDiagonal() {
    const s32 tri = GroundTriangleIndex(OldX, OldZ);
    if (tri < 0) {
        Nxw = OldX, Nzw = OldZ;
        return;
    }
    const bool split = GroundTriBits(tri & ~1) & kTriSplit;
    const s32 a = GetAngleVector2D(Nxw - OldX, Nzw - OldZ);
    const s64 d = Distance2D(OldX, OldZ, Nxw, Nzw);
    // d * sin(a + 45 degrees) / sqrt 2, with the sine in 2.14: 2^31 / sqrt 2 = 1518500250.
    const s64 p = (s64)SinTab[(a + (split ? 1536 : 512)) & 4095] * 65536 * d / 1518500250;
    const s32 vx = s32(split ? -p : p), vz = s32(p);
    if (!Forbidden(OldX + vx, OldZ + vz)) {
        Nxw = OldX + vx, Nzw = OldZ + vz;
    } else if (!Forbidden(Nxw - vx, Nzw - vz)) {
        Nxw -= vx, Nzw -= vz;
    } else {
        Nxw = OldX, Nzw = OldZ;
    }
}

// v held 1 unit inside the cell of old when it left it.
s32 HoldInCell(s32 v, s32 old) {
    const s32 cell = old >> 9;
    if ((v >> 9) == cell) return v;
    return cell * 512 + (v < old ? 1 : 511);
}

// Forbidden ground under the candidate of an actor that is not carried.
void ForbiddenGround(T_OBJET* o, bool decorCorrected) {
    if (o->CarryBy != -1) return;
    const u32 wf = o->WorkFlags;
    if ((wf & (WF_CLIMB | WF_SKATING)) && !(wf & WF_PROTOPACK)) return;
    if (!Forbidden(Nxw, Nzw)) return;
    if (decorCorrected && !(wf & WF_CLIMB)) {
        Nxw = OldX, Nzw = OldZ;
        return;
    }
    // A decor standing over the forbidden ground is walked on.
    const s32 g = CalculAltitudeObjet(Nxw, Nzw, o->CodeJeu >> 4);
    if (ReajustPosDecors(Nxw + o->XMin, Nzw + o->ZMin, Nxw + o->XMax, Nzw + o->ZMax, g, Nyw) != g) return;
    if ((Nxw >> 9) == (OldX >> 9) && (Nzw >> 9) == (OldZ >> 9)) {
        SlideAlongDiagonal();
        return;
    }
    s32 hx = HoldInCell(Nxw, OldX), hz = HoldInCell(Nzw, OldZ);
    if (hx != Nxw && hz != Nzw) {
        if (!Forbidden(Nxw, hz)) hx = Nxw;
        else if (!Forbidden(hx, Nzw)) hz = Nzw;
    }
    Nxw = hx, Nzw = hz;
    if (SolidDecorAt(o, NumDecorsCol) != -1 || Forbidden(Nxw, Nzw)) Nxw = OldX, Nzw = OldZ;
}

s32 Hold(s32 v, s32 lo, s32 hi, bool* held) {
    if (v < lo) return *held = true, lo;
    if (v > hi) return *held = true, hi;
    return v;
}

// The edge of the cube, on the candidate.
s32 CubeEdge(T_OBJET* o, s32 n, s32 valid) {
    if (n != 0) {
        bool held = false;
        Nxw = Hold(Nxw, 256, 32512, &held);
        Nzw = Hold(Nzw, 256, 32512, &held);
        PhantomX = PhantomY = 0;
        return valid & GereCodesJeu(n);
    }
    const bool inner = o->GenAnim == 5 || o->GenAnim == 6 || o->GenAnim == 22;
    const s32 lo = inner ? 266 : 256, hi = inner ? 32502 : 32512;
    PhantomX = Nxw < lo ? -1 : Nxw > hi ? 1 : 0;
    PhantomY = Nzw < lo ? -1 : Nzw > hi ? 1 : 0;
    const s32 rawX = Nxw, rawZ = Nzw;
    bool heldX = false, heldZ = false;
    Nxw = Hold(Nxw, lo, hi, &heldX);
    Nzw = Hold(Nzw, lo, hi, &heldZ);
    if (!inner) {
        if (heldX) FlagHeroOutX = 1;
        if (heldZ) FlagHeroOutZ = 1;
    }
    valid &= GereCodesJeu(n);
    if ((PhantomX || PhantomY) && !OnActor(o) && !((Comportement == 4 || Comportement == 8) && o->GenAnim == 1)) {
        const s32 mx = CurrentCubeX + PhantomX, my = CurrentCubeY + PhantomY;
        const bool onMap = mx >= 0 && mx < 16 && my >= 0 && my < 16;
        // Off the island's map counts as no cube there.
        const bool cube = onMap && IsleMapIndex && (IsleMapIndex[my * 16 + mx] & 0x7F);
        if (!cube) {
            NewCube = kSeaCube;
            FlagChgCube = 1;
            NewPosX = PhantomX < 0 ? 32000 : PhantomX > 0 ? 768 : rawX;
            NewPosZ = PhantomY < 0 ? 32000 : PhantomY > 0 ? 768 : rawZ;
            NewPosY = Nyw;
            PhantomIsland = Island;
            PhantomX = mx;
            PhantomY = my;
            FlagReajustPosJorvel = 1;
            valid = 0;
        }
    }
    return valid;
}

}  // namespace

void DoAnimExt(u8 n) {
    if (n >= NbObjets || n >= kMaxObjets) return;
    T_OBJET* o = &ListObjet[n];
    AnimNumObj = n;
    APtObj = o;
    if (o->Obj.Body == -1) return;
    const u32 startWork = o->WorkFlags;

    OldX = o->OldX, OldY = o->OldY, OldZ = o->OldZ;
    s32 valid = 0;
    if (n == 0) {
        LastValidePos = ValidePos;
        ValidePos = 1;
        valid = 1;
    }

    if (!(o->Flags & OBJ_SPRITE)) {
        GereObjAnim(n);
        if (n == 0 && o->Move == 13) DoAnimBuggy(o);
    } else {
        AnimStep_SpriteCandidate(o, n, false);
    }
    if ((o->Flags & OBJ_PUSHABLE) && !(o->WorkFlags & WF_FALLING)) {
        Nxw += o->Anim3DS, Nyw += o->Anim3DSFirst, Nzw += o->Anim3DSLast;
        o->Anim3DS = o->Anim3DSFirst = o->Anim3DSLast = 0;
    }

    valid &= CheckCarryBy(n);
    if (o->WorkFlags & WF_FALLING) {
        Nxw = OldX, Nyw = OldY + StepFalling, Nzw = OldZ;
        valid = 0;
    }

    if (!(o->WorkFlags & WF_SKATING)) {
        if (n == 0 && IsIceUnder(Nxw, Nzw)) valid = 0;
    } else if (!IsIceUnder(Nxw, Nzw)) {
        InitAnim(0, 0, n);
        o->WorkFlags &= ~WF_SKATING;
    } else {
        Movement_AimAt(o, (GetSkateBeta(Nxw, Nzw) + (GenAnimSkate == 34 ? 2048 : 0)) & 0xFFF);
        InitAnim(GenAnimSkate, 0, n);
        Nyw = CalculAltitudeObjet(Nxw, Nzw, o->CodeJeu >> 4);
        valid = 0;
    }

    bool write = true;
    if (!(o->Flags & OBJ_COL_BRICK)) {
        // Without world collision the candidate is taken as it is: no cube
        // edge holds it and no ground code applies. Everything that reads a
        // position against the island checks its own bounds.
        if (o->Flags & OBJ_COL_OBJ) CheckObjCol(n);
    } else {
        YMap = 0;
        if (o->CarryBy == -1) {
            const u8 c0 = WorldColBrickExt(OldX, OldY, OldZ);
            if (c0 != 0) ReajustPosExt(c0);
        }
        bool metActor = false;
        if (o->Flags & OBJ_COL_OBJ) {
            CheckObjCol(n);
            metActor = o->ObjCol != -1;
            if ((o->WorkFlags & WF_FALLING) && o->CarryBy != -1) ReceptionObj();
        }
        Col1 = 0;
        SaveNxw = Nxw, SaveNzw = Nzw;
        const s32 beforeY = Nyw;
        const bool decorCorrected = DecorCorners(o);
        ForbiddenGround(o, decorCorrected);
        if ((Nxw != SaveNxw || Nyw != beforeY || Nzw != SaveNzw) && IsObjCol(n)) Nxw = OldX, Nyw = OldY, Nzw = OldZ;
        const u8 c = WorldColBrickExt(Nxw, Nyw, Nzw);
        o->FloorCode = (s8)c;
        if (c == 0) {
            AboveGround(o, n, metActor, startWork, &valid);
        } else if (c == 1) {
            InsideSomething(o, &valid, &write);
        } else {
            if (o->WorkFlags & WF_FALLING) ReceptionObj();
            if (o->CarryBy == -1) ReajustPosExt(c);
            o->WorkFlags &= ~WF_FALLING;
        }
        valid = CubeEdge(o, n, valid);
    }

    if (write) {
        if (Col1) o->FloorCode = (s8)(o->FloorCode | 0x80);
        if (o->WorkFlags & WF_SKATING) {
            const bool still = std::abs(Nxw - OldX) < 10 && std::abs(Nyw - OldY) < 10 && std::abs(Nzw - OldZ) < 10;
            if (!still) {
                TimerSkating = TimerRefHR + 500;
            } else if (TimerRefHR >= TimerSkating) {
                InitAnim(0, 0, n);
                o->WorkFlags &= ~WF_SKATING;
            }
        }
        o->Obj.X = Nxw, o->Obj.Y = Nyw, o->Obj.Z = Nzw;
    }
    if (n != 0) FlagHeroOutX = FlagHeroOutZ = 0;
    if (n == 0) AnimStep_Checkpoint(o, valid);
}
