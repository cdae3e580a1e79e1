// The interior animation step: the animation (or a sprite's own speed) gives a
// candidate position, carriers and ground codes change it, the brick world and
// the other actors correct it, falling actors land, and the accepted position
// is written. The hero's respawn checkpoint follows the step's validity.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/checks.h"
#include "game/anim_step.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "world/island.h"
#include "world/world.h"

T_OBJET* APtObj;
s32 AnimNumObj;
s32 Nxw, Nyw, Nzw;
s32 OldX, OldY, OldZ;
s32 Col1;

namespace {

bool CarriedByActor(const T_OBJET* o) {
    return o->CarryBy >= 0 && !(o->CarryBy & 0x400) && o->CarryBy < NbObjets && o->CarryBy < kMaxObjets;
}

// Candidate of a sprite actor: its linear mover along its angles, doors that
// stop at their ends, a pending push, and the frames of an animated sprite.
void SpriteCandidate(T_OBJET* o, s32 n, bool interior) {
    if (o->HitForce) o->WorkFlags |= WF_HIT;
    Nxw = o->Obj.X, Nyw = o->Obj.Y, Nzw = o->Obj.Z;
    if (!(o->WorkFlags & WF_FALLING)) {
        if (o->SRot != 0) {
            const s32 d = GetDeltaMove(&o->BoundAngle);
            LongRotate(0, d, o->Obj.Alpha);
            const s32 dy = X0, h = Z0;
            LongRotate(0, h, o->Obj.Beta);
            Nxw += X0, Nyw += dy, Nzw += Z0;
            if (interior && (o->WorkFlags & WF_DOOR_MOVING)) {
                const s32 sx = o->Obj.StepX, sz = o->Obj.StepZ;
                bool stop = false;
                if (o->DoorWidth == 0 && (o->Obj.Beta == 0 || o->Obj.Beta == 1024 || o->Obj.Beta == 2048 ||
                                          o->Obj.Beta == 3072)) {
                    const bool back = o->Obj.Beta == 0      ? Nzw <= sz
                                      : o->Obj.Beta == 1024 ? Nxw <= sx
                                      : o->Obj.Beta == 2048 ? Nzw >= sz
                                                            : Nxw >= sx;
                    if (back) Nxw = sx, Nzw = sz, stop = true;
                } else if (Distance2D(sx, sz, Nxw, Nzw) >= o->DoorWidth) {
                    Nxw = sx, Nzw = sz;
                    switch (o->Obj.Beta) {
                    case 0: Nzw += o->DoorWidth; break;
                    case 1024: Nxw += o->DoorWidth; break;
                    case 2048: Nzw -= o->DoorWidth; break;
                    case 3072: Nxw -= o->DoorWidth; break;
                    default: LongRotate(0, o->DoorWidth, o->Obj.Beta), Nxw += X0, Nzw += Z0; break;
                    }
                    stop = true;
                }
                if (stop) {
                    o->SRot = 0;
                    o->WorkFlags &= ~WF_DOOR_MOVING;
                }
            }
        }
        if (interior && (o->Flags & OBJ_PUSHABLE)) {
            Nxw += o->Anim3DS, Nyw += o->Anim3DSFirst, Nzw += o->Anim3DSLast;
            o->Anim3DS = o->Anim3DSFirst = o->Anim3DSLast = 0;
        }
    }
    if (interior && (o->Flags & OBJ_ANIM_3DS) && o->SpriteFrame > 0) {
        const s32 first = o->Anim3DSFirst, last = o->Anim3DSLast;
        u32 start = (u32)(uintptr_t)o->PtrFile3D;
        const s32 t = (s32)(TimerRefHR - start);
        if (t > 0) {
            const s32 span = last >= first ? last - first + 1 : first - last + 1;
            const s32 p = span * 1000 / o->SpriteFrame;
            s32 sprite = first;
            bool restart = p <= t || p <= 0;
            if (!restart) {
                sprite = last >= first ? first + (last - first + 1) * t / p : first + (last - first - 1) * t / p;
                if (last >= first ? sprite > last : sprite < last) restart = true;
            }
            if (restart) {
                start = TimerRefHR;
                sprite = first;
                o->PtrFile3D = (u8*)(uintptr_t)start;
            }
            if (sprite != o->Sprite) InitSprite(sprite, n);
        }
    }
}

// Corner tests of the four bottom corners; valid loses a refused corner.
void CornerTests(T_OBJET* o, s32 n, s32* valid) {
    const s32 corners[4][2] = {{o->XMin, o->ZMin}, {o->XMax, o->ZMin}, {o->XMax, o->ZMax}, {o->XMin, o->ZMax}};
    const s32 bx = Nxw, by = Nyw, bz = Nzw;
    SaveNxw = Nxw, SaveNyw = Nyw, SaveNzw = Nzw;
    Col1 = 0;
    if (n == 0 && !(o->Flags & OBJ_NO_CORNER_HERO)) {
        for (const auto& c : corners) *valid &= DoCornerReajustJorvel(c[0], o->YMin, c[1]);
    } else if (n != 0 && !(o->Flags & OBJ_NO_CORNER)) {
        for (const auto& c : corners) DoCornerReajust(c[0], o->YMin, c[1]);
    }
    if ((Nxw != bx || Nyw != by || Nzw != bz) && IsObjCol(n)) Nxw = OldX, Nyw = OldY, Nzw = OldZ;
}

bool SpriteCornerOnFull(const T_OBJET* o) {
    const s32 corners[4][2] = {{o->XMin, o->ZMin}, {o->XMax, o->ZMin}, {o->XMax, o->ZMax}, {o->XMin, o->ZMax}};
    for (const auto& c : corners)
        if (WorldColBrick(Nxw + c[0], Nyw - 1, Nzw + c[1]) == 1) return true;
    return false;
}

void StartFalling(T_OBJET* o, s32 n) {
    // The protopack's descent (animation 32) is no fall: tested before the
    // fall animation replaces it.
    const bool descending = o->GenAnim == 32;
    InitAnim(7, 3, n);
    o->WorkFlags |= WF_FALLING;
    PtrZoneClimb = nullptr;
    if (n == 0 && !FlagClimbing && !descending && StartYFalling == 0) StartYFalling = Nyw;
}

// Air under the candidate (FloorCode 0).
void InAir(T_OBJET* o, s32 n, bool metActor, s32* valid) {
    if (!(o->Flags & OBJ_FALLABLE) || o->CarryBy != -1) return;
    const u8 below = WorldColBrick(Nxw, Nyw - 1, Nzw);
    if (below != 0) {
        if (o->WorkFlags & WF_FALLING) ReceptionObj();
        ReajustPos(below);
        o->WorkFlags &= ~WF_FALLING;
        return;
    }
    *valid = 0;
    if (o->WorkFlags & WF_CLIMB) return;
    if (!(o->WorkFlags & WF_FALLING)) {
        // Something to stand on a little lower?
        Nyw -= 128;
        CheckObjCol(n);
        if (o->ObjCol != -1) return;
        Nyw += 128;
    } else if (metActor) {
        ReceptionObj();
        return;
    }
    if (o->Move == 8) {
        // A wagon on a straight that lost its ground falls. In a curve it
        // keeps its rails' height: the quarter circle may pass over a cell
        // with no floor.
        if (o->Info0 == 0) o->WorkFlags |= WF_FALLING;
    } else if (!(o->Flags & OBJ_SPRITE)) {
        if (WorldColBrick(Nxw, Nyw - 128, Nzw) != 0) {
            Nyw = ((s32)YMap + 1) * 256;
            CheckObjCol(n);
        } else if (!(o->WorkFlags & WF_FALLING)) {
            StartFalling(o, n);
        }
    } else if (!SpriteCornerOnFull(o)) {
        o->WorkFlags |= WF_FALLING;
    }
}

// Inside a full brick (FloorCode 1): land on it, slide along it, climb it or stop.
// Returns false when the actor does not move this step.
bool InFullBrick(T_OBJET* o, s32* valid) {
    const s32 top = ((s32)YMap + 1) * 256;
    if (o->WorkFlags & WF_FALLING) {
        ReceptionObj();
        Nyw = top;
    } else if (WorldColBrick(Nxw, Nyw, OldZ) == 0) {
        Nzw = OldZ;
    } else if (WorldColBrick(OldX, Nyw, Nzw) == 0) {
        Nxw = OldX;
    } else if (o->WorkFlags & WF_CLIMB) {
        Nyw = top;
    } else {
        *valid = 0;
        return false;
    }
    o->WorkFlags &= ~WF_FALLING;
    return true;
}

// The hero's checkpoint. A save asked for (FirstSave) waits for the first
// valid step: a scene whose first steps are no safe place (a corner in a
// solid cell, a fall) would otherwise never get a checkpoint while the hero
// walks on ordinary floor, and a clover would find nothing to go back to.
void Checkpoint(T_OBJET* o, s32 valid) {
    if (o->Life < 1 || (Comportement == 4 && o->GenAnim == 1)) valid = 0;
    if (valid) {
        ValideHero = *o;
        ValideHero.Obj.X = OldX, ValideHero.Obj.Y = OldY, ValideHero.Obj.Z = OldZ;
        if (FirstSave) SaveValidePos();
        FirstSave = 0;
    } else {
        if (LastValidePos && !FirstSave && !FlagChgCube) {
            ValidePos = 0;
            SaveValidePos();
        }
        ValidePos = 0;
    }
}

}  // namespace

void AnimStep_SpriteCandidate(T_OBJET* o, s32 n, bool interior) { SpriteCandidate(o, n, interior); }
void AnimStep_StartFalling(T_OBJET* o, s32 n) { StartFalling(o, n); }
void AnimStep_Checkpoint(T_OBJET* o, s32 valid) { Checkpoint(o, valid); }

void GereObjAnim(s32 n) {
    T_OBJET* o = APtObj;
    if (o->Obj.Anim == -1) {
        Nxw = o->Obj.X, Nyw = o->Obj.Y, Nzw = o->Obj.Z;
        return;
    }
    const s32 r = ObjectSetInterDep(&o->Obj);
    Nxw = o->Obj.X, Nyw = o->Obj.Y, Nzw = o->Obj.Z;
    o->Obj.X = OldX, o->Obj.Y = OldY, o->Obj.Z = OldZ;
    o->WorkFlags = (o->WorkFlags & ~(WF_FRAME_TURNS | WF_CLIMB | WF_ANIM_END | WF_NEW_FRAME)) |
                   ((o->Obj.MasterFlags & 1) ? (u32)WF_FRAME_TURNS : 0u) | ((o->Obj.MasterFlags & 2) ? (u32)WF_CLIMB : 0u);
    if (n == 0 && PtrZoneClimb && o->GenAnim == 13 && Nyw > o->Info3) Nyw = o->Info3;
    if (!(r & 1)) return;
    o->WorkFlags = (o->WorkFlags | WF_NEW_FRAME) & ~WF_NOT_HIT;
    if (o->PtrAnimAction) GereAnimAction(o, n);
    if (!(r & 2)) return;
    o->WorkFlags &= ~0x3C202u;
    if (o->FlagAnim == 0) {
        // A looping animation wrapped: tracks waiting on it count the loop.
        o->WorkFlags |= WF_ANIM_END;
        return;
    }
    // A one-shot animation ended: back to the one it interrupted.
    if (n == 0) Jumping = 0;
    ResumeNextAnim(n);
    o->WorkFlags |= WF_ANIM_END;
}

s32 CheckCarryBy(s32 n) {
    T_OBJET* o = APtObj;
    if (o->CarryBy == -1) return 1;
    if (o->CarryBy & 0x400) {
        // A decor of the island holds the actor while it is solid and under its box.
        const s32 i = o->CarryBy & ~0x400;
        const T_DECORS* d = CubeMode == 1 && ListDecors && i < NbObjDecors ? &ListDecors[i] : nullptr;
        if (!d || (d->Flags & DECOR_HIDDEN) || Nxw + o->XMin > d->XMax || Nxw + o->XMax < d->XMin ||
            Nzw + o->ZMin > d->ZMax || Nzw + o->ZMax < d->ZMin || d->YMin >= Nyw + o->YMax || Nyw + o->YMin - 2 > d->YMax)
            o->CarryBy = -1;
        return 1;
    }
    if (!CarriedByActor(o) || o->CarryBy == n) {
        GameBadIndex(BAD_MOVE, "[obj] actor %d carried by actor %d, which does not exist", n, o->CarryBy);
        o->CarryBy = -1;
        return 1;
    }
    const T_OBJET* c = &ListObjet[o->CarryBy];
    const s32 res = (c->Flags & OBJ_NO_CHECKPOINT) ? 0 : 1;
    if (CubeMode == 1 && c->Obj.Y + c->YMax < CalculAltitudeObjet(Nxw, Nzw, o->CodeJeu >> 4)) {
        o->CarryBy = -1;
        return 1;
    }
    if ((o->Obj.X != Nxw || o->Obj.Z != Nzw) && o->Move != 8) {
        o->OldBeta = GetAngleVector2D(Nxw - c->Obj.X, Nzw - c->Obj.Z) - c->Obj.Beta;
        o->CarryDist = Distance2D(c->Obj.X, c->Obj.Z, Nxw, Nzw);
    }
    Nxw -= c->OldX, Nyw -= c->OldY, Nzw -= c->OldZ;
    s32 turn = ((c->Obj.Beta - c->OldBeta) & 0xFFF);
    if (turn > 2048) turn -= 4096;
    if (!(c->Flags & OBJ_SPRITE) && turn != 0 && turn >= -1024 && turn <= 1024) {
        LongRotate(0, (s32)o->CarryDist, (o->OldBeta + c->Obj.Beta) & 0xFFF);
        Nxw = c->Obj.X + X0, Nzw = c->Obj.Z + Z0;
        o->Obj.Beta = (o->Obj.Beta + turn) & 0xFFF;
        if (o->Move != 1 && o->Move != 8)
            o->BoundAngle = {0, 500, (s32)TimerRefHR, o->Obj.Beta, o->Obj.Beta};
        // Held one unit inside the carrier's box.
        const s32 cx0 = c->Obj.X + c->XMin, cx1 = c->Obj.X + c->XMax;
        const s32 cz0 = c->Obj.Z + c->ZMin, cz1 = c->Obj.Z + c->ZMax;
        if (Nxw + o->XMax < cx0 + 1) Nxw = cx0 + 1 - o->XMax;
        if (Nxw + o->XMin > cx1 - 1) Nxw = cx1 - 1 - o->XMin;
        if (Nzw + o->ZMax < cz0 + 1) Nzw = cz0 + 1 - o->ZMax;
        if (Nzw + o->ZMin > cz1 - 1) Nzw = cz1 - 1 - o->ZMin;
        Nyw += c->Obj.Y;
        return res;
    }
    Nxw += c->Obj.X, Nyw += c->Obj.Y, Nzw += c->Obj.Z;
    const s32 top = c->Obj.Y + c->YMax, bottom = Nyw + o->YMin;
    if (Nxw + o->XMin < c->Obj.X + c->XMax && Nxw + o->XMax > c->Obj.X + c->XMin &&
        Nzw + o->ZMin < c->Obj.Z + c->ZMax && Nzw + o->ZMax > c->Obj.Z + c->ZMin && bottom >= top - 255 &&
        bottom <= top + 1 && c->Obj.Y + c->YMin < Nyw + o->YMax)
        return res;
    o->CarryBy = -1;
    return 1;
}

void ReceptionObj() {
    T_OBJET* o = APtObj;
    if (AnimNumObj != 0) {
        InitAnim(8, 2, AnimNumObj);
        o->WorkFlags &= ~WF_FALLING;
        return;
    }
    if (o->WorkFlags & WF_SKATING) return;
    if (CubeMode == 1 && o->CarryBy == -1 && IsIceUnder(Nxw, Nzw)) {
        InitSkating();
        StartYFalling = 0;
        o->WorkFlags &= ~WF_FALLING;
        return;
    }
    const s32 f = StartYFalling - Nyw;
    if (f >= 4096) {
        InitHitExtraPof(o->Obj.X, o->Obj.Y + o->YMax + 1, o->Obj.Z, o->Life);
        o->Life = 0;
        InitAnim(9, 2, 0);
    } else if (f >= 2048) {
        InitHitExtraPof(o->Obj.X, o->Obj.Y + o->YMax + 1, o->Obj.Z, 5);
        o->Life = (s16)(o->Life - 5);
        InitAnim(9, 2, 0);
    } else if (f >= 2) {
        InitAnim(8, 2, 0);
    } else {
        InitAnim(0, 0, 0);
    }
    StartYFalling = 0;
    o->WorkFlags &= ~WF_FALLING;
}

void SaveValidePos() {
    T_OBJET* hero = &ListObjet[0];
    if (hero->Life <= 0) return;
    if (!BufferValidePos) {
        GameBadIndex(BAD_MOVE, "[obj] no checkpoint buffer: checkpoint not written");
        return;
    }
    const T_OBJET keep = *hero;
    *hero = ValideHero;
    std::vector<u8> image;
    SaveContexteTo(image, TimerRefHR);
    *hero = keep;
    if (image.size() > kValidePosSize) {
        GameBadIndex(BAD_MOVE, "[obj] checkpoint of %zu bytes does not fit: not written", image.size());
        return;
    }
    // The scene goes with the image: a refused image leaves the last checkpoint whole.
    ValideCube = NumCube;
    memcpy(BufferValidePos, image.data(), image.size());
    SizeOfBufferValidePos = (u32)image.size();
    ValidePosAbi = 1;
}

void DoAnim(u8 n) {
    if (n >= NbObjets || n >= kMaxObjets) return;
    T_OBJET* o = &ListObjet[n];
    AnimNumObj = n;
    APtObj = o;
    if (o->Obj.Body == -1) return;

    OldX = o->OldX, OldY = o->OldY, OldZ = o->OldZ;
    s32 valid = 0;
    if (n == 0) {
        LastValidePos = ValidePos;
        ValidePos = 1;
        valid = 1;
    }

    if (!(o->Flags & OBJ_SPRITE)) GereObjAnim(n);
    else SpriteCandidate(o, n, true);

    if (o->Move == 8) DoAnimWagon(o);
    const bool wagonCurve = o->Move == 8 && o->Info0 != 0;

    valid &= CheckCarryBy(n);
    if (o->WorkFlags & WF_FALLING) {
        Nxw = OldX, Nyw = OldY + StepFalling, Nzw = OldZ;
        valid = 0;
    }
    valid &= GereCodesJeu(n);

    bool write = true;
    if (!(o->Flags & OBJ_COL_BRICK)) {
        if (o->Flags & OBJ_COL_OBJ) CheckObjCol(n);
    } else {
        YMap = 0;
        const u8 c0 = WorldColBrick(OldX, OldY, OldZ);
        if (c0 == 1) {
            Nyw = (Nyw / 256) * 256 + 256;
            o->Obj.Y = Nyw;
        } else if (c0 != 0 && !wagonCurve) {
            ReajustPos(c0);
        }

        bool metActor = false;
        if (o->Flags & OBJ_COL_OBJ) {
            CheckObjCol(n);
            metActor = o->ObjCol != -1;
            if ((o->WorkFlags & WF_FALLING) && o->CarryBy != -1) ReceptionObj();
        }

        CornerTests(o, n, &valid);

        const u8 c = WorldColBrick(Nxw, Nyw, Nzw);
        o->FloorCode = (s8)c;
        if (c == 0) {
            InAir(o, n, metActor, &valid);
        } else if (c == 1) {
            write = InFullBrick(o, &valid);
        } else {
            if (o->WorkFlags & WF_FALLING) ReceptionObj();
            if (o->CarryBy == -1 && !wagonCurve) ReajustPos(c);
            o->WorkFlags &= ~WF_FALLING;
        }
        if (Nyw < 0 && !(o->Flags & OBJ_BELOW_ZERO)) {
            // Below the grid: nothing there to stand on, ever.
            valid = 0;
            o->Life = 0;
        }
    }

    if (write) {
        if (Col1) o->FloorCode = (s8)(o->FloorCode | 0x80);
        if (Nxw < 256) Nxw = 256;
        if (Nxw > 32512) Nxw = 32512;
        if (Nzw < 256) Nzw = 256;
        if (Nzw > 32512) Nzw = 32512;
        if (Nyw < 0 && !(o->Flags & OBJ_BELOW_ZERO)) Nyw = 0;
        o->Obj.X = Nxw, o->Obj.Y = Nyw, o->Obj.Z = Nzw;
    }

    if (n == 0) Checkpoint(o, valid);
}
