// Collisions between actors through their boxes: standing on carriers,
// pushing, being pushed out, landing on heads, blows and their sparks, and
// placing one actor beside another.
#include <algorithm>

#include "game/game.h"
#include "game/checks.h"
#include "world/shadow.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "world/collision_ext.h"
#include "world/island.h"
#include "world/world.h"

namespace {

// Axis-aligned world box, lower corner first; it doesn't turn with the actor's Beta.
struct Box {
    s32 x0, y0, z0, x1, y1, z1;
};

// The position is passed apart from the actor so that a candidate place (Nxw, Nyw, Nzw) can be
// tested before it is written to Obj.
Box BoxAt(const T_OBJET* o, s32 x, s32 y, s32 z) {
    return {x + o->XMin, y + o->YMin, z + o->ZMin, x + o->XMax, y + o->YMax, z + o->ZMax};
}
Box BoxOf(const T_OBJET* o) { return BoxAt(o, o->Obj.X, o->Obj.Y, o->Obj.Z); }

// The comparisons are strict, so boxes that merely touch don't overlap. PushOut relies on this: it
// moves by the exact depth and leaves the faces touching.
bool Overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 && a.x1 > b.x0 && a.y0 < b.y1 && a.y1 > b.y0 && a.z0 < b.z1 && a.z1 > b.z0;
}

// True when beta lies within a quarter turn of dir, with 4096 units to the circle. The fold
// handles the wrap: beta 4000 and dir 100 differ by 3900, which becomes 196.
bool Faces(s32 beta, s32 dir) {
    s32 d = (beta - dir) & 0xFFF;
    if (d > 2048) d = 4096 - d;
    return d <= 1024;
}

// The frame-0 actions of the victim's animation run again.
void ReplayStart(T_OBJET* v, s32 n) {
    // Frame is 0 just for the call and then put back, so the animation under way keeps its place.
    const s32 frame = v->Obj.Frame;
    v->Obj.Frame = 0;
    GereAnimAction(v, n);
    v->Obj.Frame = frame;
}

bool Valid(s32 n) { return n >= 0 && n < NbObjets && n < kMaxObjets; }

// Moves the candidate out of o's box; with retry, tries the four sides in
// turn from the shallow one until the ground at the moved candidate is free.
bool PushOut(const T_OBJET* self, const T_OBJET* o, bool retry) {
    const Box n = BoxAt(self, Nxw, Nyw, Nzw), b = BoxOf(o);
    // The smaller of the two ways out on this axis. With o spanning 0 to 100 and the candidate 80
    // to 140, dx is min(20, 140) = 20, and a push to +X brings the candidate to 100.
    const s32 dx = std::min(b.x1 - n.x0, n.x1 - b.x0);
    const s32 dz = std::min(b.z1 - n.z0, n.z1 - b.z0);
    // Sides: 0 -X, 1 +X, 2 -Z, 3 +Z.
    int side;
    if (dx < dz) side = (b.x0 <= n.x0 && o->Obj.X < Nxw) ? 1 : 0;
    else side = (n.z0 < b.z0 || Nzw <= o->Obj.Z) ? 2 : 3;
    // Without retry the move is made blindly on the one side, and the false returned doesn't mean
    // that nothing moved.
    if (!retry) {
        switch (side) {
        case 0: Nxw -= dx; break;
        case 1: Nxw += dx; break;
        case 2: Nzw -= dz; break;
        default: Nzw += dz; break;
        }
        return false;
    }
    // Each side is tried from the same unmoved candidate, wrapping from 3 to 0. If all four are
    // blocked, Nxw and Nzw stay as they were.
    for (int k = 0; k < 4; k++, side = (side + 1) & 3) {
        const s32 depthX0 = n.x1 - b.x0, depthX1 = b.x1 - n.x0;
        const s32 depthZ0 = n.z1 - b.z0, depthZ1 = b.z1 - n.z0;
        s32 x = Nxw, z = Nzw;
        switch (side) {
        case 0: x -= depthX0; break;
        case 1: x += depthX1; break;
        case 2: z -= depthZ0; break;
        default: z += depthZ1; break;
        }
        if (PtrWorldColBrick(x, Nyw, z) == 0) {
            Nxw = x, Nzw = z;
            return true;
        }
    }
    return false;
}

}  // namespace

// Works on the candidate position in Nxw, Nyw, Nzw and corrects it in place; self's Obj position
// is not written. ObjCol ends as the last actor met, or -1. The blows come after the obstacle loop
// so that they start from the corrected candidate.
void CheckObjCol(s32 n) {
    if (!Valid(n)) return;
    T_OBJET* self = &ListObjet[n];
    self->ObjCol = -1;
    for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
        if (i == n) continue;
        T_OBJET* o = &ListObjet[i];
        // An invisible actor is no obstacle: it neither stops, carries nor is pushed.
        if (o->Obj.Body == -1 || (o->Flags & OBJ_NO_COL) || o->CarryBy == n || (o->WorkFlags & WF_DEAD)) continue;
        bool again = true;
        // A second pass is made just after a successful PushOut, to test the same actor again at
        // the new place; the guard bounds the passes at four.
        for (int guard = 0; again && guard < 4; guard++) {
            again = false;
            if (!Overlap(BoxAt(self, Nxw, Nyw, Nzw), BoxOf(o))) break;
            self->ObjCol = (s8)i;
            // This leaves the whole function: the remaining actors and both blow tests below are
            // skipped.
            if (self->Move == 8 && !(o->Flags & OBJ_SPRITE)) return;
            const s32 top = o->Obj.Y + o->YMax, bottom = Nyw + self->YMin;
            // A bottom no more than 255 under the carrier's top counts as coming from above. With
            // the top at 1000, a bottom at 745 is lifted onto it, while 744 is treated as a side
            // contact.
            if ((o->Flags & OBJ_CARRIER) && bottom >= top - 255) {
                Nyw = top + 1 - self->YMin;
                // On boarding, the rider's place is kept in polar form: its angle relative to the
                // carrier's Beta, and its distance. A rider already on this carrier keeps the
                // values it has.
                if (self->CarryBy != i && self->Move != 8) {
                    self->OldBeta = GetAngleVector2D(Nxw - o->Obj.X, Nzw - o->Obj.Z) - o->Obj.Beta;
                    self->CarryDist = Distance2D(o->Obj.X, o->Obj.Z, Nxw, Nzw);
                    self->CarryBy = (s16)i;
                }
                break;
            }
            // Pushing.
            if ((o->Flags & OBJ_PUSHABLE) && !(self->Flags & OBJ_PUSHABLE) &&
                !(n == 0 && i == (NumBuggy & 0x7F))) {
                const s32 a = GetAngleVector2D(o->Obj.X - Nxw, o->Obj.Z - Nzw);
                if (n == 0 && Faces(self->Obj.Beta, a)) Pushing = i;
                // Anim3DS, Anim3DSFirst and Anim3DSLast carry the push on X, Y and Z. There is no
                // break afterwards: the pusher is still moved out of the box below.
                o->Anim3DSFirst = 0;
                if (!(o->Flags & OBJ_MINI_ZV)) {
                    o->Anim3DS = Nxw - self->OldX;
                    o->Anim3DSLast = Nzw - self->OldZ;
                } else {
                    // Steps of 64 along the axis of the push, when the pusher faces that way.
                    const s32 qa = ((a + 512) & 0xFFF) >> 10, qb = ((self->Obj.Beta + 512) & 0xFFF) >> 10;
                    // Adding 512 rounds each angle to the nearest quarter turn. An angle of 900
                    // gives 1412 >> 10 = 1, a push to +X; 3700 wraps to 116 and gives 0, a push to
                    // +Z.
                    if (qa == qb) {
                        switch (qa) {
                        case 1: o->Anim3DS = 64; break;
                        case 2: o->Anim3DSLast = -64; break;
                        case 3: o->Anim3DS = -64; break;
                        default: o->Anim3DSLast = 64; break;
                        }
                    }
                }
            }
            // Landing on a head. Animations 5, 6 and 22 are those HitObj starts, so an actor still
            // parrying or reeling isn't hit again by the one above; it falls to the plain push.
            if (!(o->Flags & OBJ_CARRIER) && !(o->Flags & OBJ_SPRITE) && bottom >= top - 255 && o->GenAnim != 5 &&
                o->GenAnim != 6 && o->GenAnim != 22) {
                // Angle -1 tells HitObj not to turn the victim.
                HitObj(n, i, 1, -1);
                if (self->Flags & OBJ_CARRIER) {
                    Nxw = OldX, Nyw = OldY, Nzw = OldZ;
                } else if (PushOut(self, o, true)) {
                    again = true;
                }
            } else {
                PushOut(self, o, false);
            }
        }
        // Tested even without an overlap, since Pushing may date from an earlier call: it is
        // dropped once actor 0 turns away.
        if (n == 0 && Pushing == i && !Faces(self->Obj.Beta, GetAngleVector2D(o->Obj.X - Nxw, o->Obj.Z - Nzw)))
            Pushing = 1000;
    }

    if (self->WorkFlags & WF_HIT) {
        // LongRotate leaves its result in X0 and Z0, so the blow is the actor's own box moved 200
        // units along its heading.
        LongRotate(0, 200, self->Obj.Beta);
        const Box blow = BoxAt(self, Nxw + X0, Nyw, Nzw + Z0);
        for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
            T_OBJET* o = &ListObjet[i];
            if (i == n || o->Obj.Body == -1 || (o->Flags & OBJ_NO_COL) || o->CarryBy == n) continue;
            if (!Overlap(blow, BoxOf(o))) continue;
            // Half a turn from the hitter's heading makes the victim face it. The flag falls at
            // the first contact, whatever HitObj decides, but the loop goes on, so one blow can
            // reach several actors; with no contact it stays set for the next call.
            HitObj(n, i, self->HitForce, self->Obj.Beta + 2048);
            self->WorkFlags &= ~WF_HIT;
        }
    }
    if (self->WorkFlags & WF_HIT_SPHERE) {
        // The Anim3DS fields hold the centre here and SpriteFrame the radius; the test uses the
        // enclosing cube.
        const s32 r = self->SpriteFrame;
        const Box sphere = {self->Anim3DS - r,     self->Anim3DSFirst - r, self->Anim3DSLast - r,
                            self->Anim3DS + r,     self->Anim3DSFirst + r, self->Anim3DSLast + r};
        for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
            T_OBJET* o = &ListObjet[i];
            if (i == n || o->Obj.Body == -1 || (o->Flags & OBJ_NO_COL) || o->CarryBy == n) continue;
            if (!Overlap(sphere, BoxOf(o))) continue;
            HitObj(n, i, self->HitForce, self->Obj.Beta + 2048);
            self->WorkFlags = (self->WorkFlags & ~WF_HIT_SPHERE) | WF_SPHERE_STRUCK;
        }
    }
}

// Tests the candidate without moving or hitting anything. Unlike CheckObjCol, it counts actors
// flagged WF_DEAD.
s32 IsObjCol(s32 n) {
    if (!Valid(n)) return 0;
    const T_OBJET* self = &ListObjet[n];
    const Box me = BoxAt(self, Nxw, Nyw, Nzw);
    for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
        const T_OBJET* o = &ListObjet[i];
        if (i == n || o->Obj.Body == -1 || (o->Flags & OBJ_NO_COL) || o->CarryBy == n) continue;
        if (Overlap(me, BoxOf(o))) return 1;
    }
    return 0;
}

void HitObj(s32 hitter, s32 victim, s32 force, s32 angle) {
    if (!Valid(victim)) return;
    T_OBJET* v = &ListObjet[victim];
    if ((v->Flags & OBJ_NO_HIT) || v->Life <= 0 || (v->WorkFlags & WF_NOT_HIT)) return;
    if (victim == 0) {
        if (GodMode) return;
        if (hitter == 0 && v->Move == 0) return;
    } else if (hitter == 0 && OnePunch) {
        v->HitBy = 0;
        v->Life = 0;
        return;
    }
    // Recorded before the parry test, so a parried blow also names its hitter.
    v->HitBy = (u8)hitter;
    // Parried when the armour is above 50 or above the force.
    if (v->Armure > 50 || v->Armure > force) {
        if (v->GenAnim == 5) ReplayStart(v, victim);
        else InitAnim(5, 2, victim);
        return;
    }
    // Can't be negative, as a larger armour was parried above. Force equal to armour gives 0: the
    // hit animation plays, but no sparks appear and no life is lost.
    const s32 damage = force - v->Armure;
    if (v->GenAnim == 6 || v->GenAnim == 22) {
        ReplayStart(v, victim);
    } else {
        // -1 must be tested before the mask, which would turn it into the valid angle 4095.
        if (angle != -1 && !(v->WorkFlags & WF_NO_TURN_ON_HIT)) {
            v->Obj.Beta = angle & 0xFFF;
            v->BoundAngle = {0, 500, (s32)TimerRefHR, angle & 0xFFF, angle & 0xFFF};
        }
        InitAnim((Rnd_Next() & 1) ? 22 : 6, 2, victim);
    }
    InitHitExtraPof(v->Obj.X, v->Obj.Y + v->YMax + 1, v->Obj.Z, damage);
    if (victim == 0) LastJoyFlag = 1;
    v->Life = (s16)(v->Life > damage ? v->Life - damage : 0);
}

void InitHitExtraPof(s32 x, s32 y, s32 z, s32 s) {
    if (s <= 0) return;
    // One spark per 5 points, rounded up and capped at 5: damage 1 gives one, 6 gives two, 21 or
    // more gives five.
    s32 sparks = (s + 4) / 5;
    if (sparks > 5) sparks = 5;
    for (s32 k = 0; k < sparks; k++) {
        T_EXTRA* e = nullptr;
        for (T_EXTRA& x2 : ListExtra)
            if (x2.Sprite == -1) {
                e = &x2;
                break;
            }
        if (!e) continue;
        e->X = e->OrgX = x;
        e->Y = e->OrgY = y;
        e->Z = e->OrgZ = z;
        e->Sprite = (s16)0x8000;
        e->BodyNum = 0;
        e->Rotation = 2500;
        e->ExtraAngle = 2500;
        e->Info = 2500;
        e->PtrBody = nullptr;
        e->Quantity = 1000;
        const s32 h = Rnd_Next() & 0xFFF;
        // Pitch from 512 to 1535, centred on a quarter turn, so the vertical part of the speed is
        // at least as large as the horizontal one.
        const s32 p = (Rnd_Next() & 0x3FF) + 512;
        LongRotate(0, 50, p);
        // Both parts must be copied before the next LongRotate overwrites X0 and Z0.
        const s32 vy = X0, v = Z0;
        LongRotate(0, v, h);
        e->Vx = (s16)X0, e->Vy = (s16)vy, e->Vz = (s16)Z0;
        e->Weight = 20;
        e->HitForce = 0;
        e->Flags = 2147483659u;
        e->TimerStart = TimerRefHR;
        e->TimeOut = 2000;
    }
}

namespace {

// Outside: no solid decor in the box (its bottom one unit lower), and where
// no decor stands under it, ground that may be walked on and does nothing.
bool ExteriorGroundFree(const T_OBJET* a, s32 x, s32 y, s32 z) {
    const s32 x0 = x + a->XMin, x1 = x + a->XMax, z0 = z + a->ZMin, z1 = z + a->ZMax;
    for (s32 i = 0; ListDecors && i < NbObjDecors; i++) {
        const T_DECORS& d = ListDecors[i];
        if ((d.Flags & DECOR_HIDDEN) || i == NumDecorsCol) continue;
        // Bounds are inclusive here, unlike Overlap: touching a decor is enough to refuse.
        if (x0 <= d.XMax && d.XMin <= x1 && z0 <= d.ZMax && d.ZMin <= z1 && y + a->YMin - 1 <= d.YMax &&
            d.YMin <= y + a->YMax)
            return false;
    }
    const s32 g = CalculAltitudeObjet(x, z, -1);
    // A height other than the ground's means a decor carries the actor, so the terrain below
    // doesn't matter.
    if (ReajustPosDecors(x0, z0, x1, z1, g, y) != g) return true;
    const s32 tri = GroundTriangleIndex(x, z);
    if (tri < 0 || !MapPolyGround) return true;
    s32 kind = MapPolyGround[4 * tri + 1] >> 4;
    if (kind == 12) kind = 0;
    return !(GroundTriBits(tri) & kTriSteep) && kind == 0;
}

}  // namespace

// Judges the position already in Obj, not the candidate. The actor given as other is left out of
// the box test.
s32 CheckValidObjPos(s32 n, s32 other) {
    if (!Valid(n)) return 0;
    const T_OBJET* a = &ListObjet[n];
    const s32 x = a->Obj.X, y = a->Obj.Y, z = a->Obj.Z;
    if (x < 256 || x > 32511 || z < 256 || z > 32511) return 0;
    const s32 pts[5][2] = {{x, z}, {x + a->XMin, z + a->ZMin}, {x + a->XMax, z + a->ZMin},
                           {x + a->XMax, z + a->ZMax}, {x + a->XMin, z + a->ZMax}};
    if (CubeMode == 1) {
        for (int k = 0; k < 5; k++)
            if (WorldColBrickExt(pts[k][0], k ? y + a->YMin : y, pts[k][1]) == 1) return 0;
        if (!ExteriorGroundFree(a, x, y, z)) return 0;
    } else {
        // Indoors any non-zero result refuses the place, where outside just 1 does. Index 0 is the
        // centre, tested at y; the corners are tested at the box's bottom.
        for (int k = 0; k < 5; k++)
            if (WorldColBrickFull(pts[k][0], k ? y + a->YMin : y, pts[k][1], a->YMax) != 0) return 0;
    }
    const Box me = BoxOf(a);
    for (s32 i = 0; i < NbObjets && i < kMaxObjets; i++) {
        const T_OBJET* o = &ListObjet[i];
        if (i == n || i == other || o->Obj.Body == -1 || (o->Flags & OBJ_NO_COL) || o->CarryBy == n) continue;
        if (Overlap(me, BoxOf(o))) return 0;
    }
    PtrGetShadow(x, y, z);
    const u8 kind = PtrWorldCodeBrick(x, ShadowY - 1, z) >> 4;
    // The mask refuses kinds 1, 2, 8, 9, 11, 13 and 14: kind 9 finds its bit set, kind 3 doesn't.
    if ((0x6B06 >> kind) & 1) return 0;
    if (ShadowY - y > 256) return 0;
    for (s32 k = 0; k < NbZones && k < kMaxZones; k++) {
        const T_ZONE& zn = ListZone[k];
        if (zn.Type != ZONE_TYPE_HIT && !(n == 0 && zn.Type == ZONE_TYPE_CUBE)) continue;
        if (x >= zn.XMin && x < zn.XMax && z >= zn.ZMin && z < zn.ZMax && y >= zn.YMin && y <= zn.YMax) return 0;
    }
    return 1;
}

// Tries 32 places on a circle around ref, 128 units apart, from a quarter turn off its heading. If
// none is valid, n stays at the last one tried. It ends facing away from ref.
void PosObjetAroundAnother(s32 ref, s32 n) {
    if (!Valid(ref) || !Valid(n)) return;
    const T_OBJET* r = &ListObjet[ref];
    T_OBJET* a = &ListObjet[n];
    // Set before the search because CheckValidObjPos reads it.
    a->Obj.Y = r->Obj.Y;
    auto radius = [](const T_OBJET* o) {
        s32 m = o->XMin;
        for (s32 v : {(s32)o->XMax, (s32)o->ZMin, (s32)o->ZMax}) m = std::max(m, v);
        return m;
    };
    const s32 r1 = radius(r), r2 = radius(a);
    // One and a half times both radii: 300 and 200 give 450 + 300 = 750.
    const s32 d = r1 + r1 / 2 + r2 + r2 / 2;
    s32 angle = (r->Obj.Beta + 1024) & 0xFFF;
    for (int k = 0; k < 32; k++, angle = (angle + 128) & 0xFFF) {
        LongRotate(0, d, angle);
        a->Obj.X = r->Obj.X + X0;
        a->Obj.Z = r->Obj.Z + Z0;
        if (CheckValidObjPos(n, ref)) break;
    }
    a->Obj.Beta = GetAngleVector2D(a->Obj.X - r->Obj.X, a->Obj.Z - r->Obj.Z);
}

// Returns 1 if a box of size s, its lower corner sliding from point 0 to point 1, touches the
// static box anywhere on the way. Touching counts.
s32 IntersectZV(s32 x0, s32 y0, s32 z0, s32 sx, s32 sy, s32 sz, s32 bx, s32 by, s32 bz, s32 bsx, s32 bsy, s32 bsz,
                s32 x1, s32 y1, s32 z1) {
    // Quick rejections per axis: the static box must reach the swept range.
    const s32 p0[3] = {x0, y0, z0}, p1[3] = {x1, y1, z1}, s[3] = {sx, sy, sz};
    const s32 b[3] = {bx, by, bz}, bs[3] = {bsx, bsy, bsz};
    for (int k = 0; k < 3; k++) {
        if (b[k] + bs[k] < std::min(p0[k], p1[k])) return 0;
        if (p0[k] + s[k] < b[k] && p1[k] + s[k] < b[k]) return 0;
    }
    // t runs backwards: 0 is the end of the path, 4096 its start. The 64-bit product keeps long
    // paths from overflowing.
    auto meets = [&](s32 t) {
        for (int k = 0; k < 3; k++) {
            const s32 c = p1[k] + (s32)(((s64)(p0[k] - p1[k]) * t) >> 12);
            if (c > b[k] + bs[k] || c + s[k] < b[k]) return false;
        }
        return true;
    };
    if (meets(0) || meets(4096)) return 1;
    for (int k = 0; k < 3; k++) {
        if (p0[k] == p1[k]) continue;
        // A contact in mid-path begins where a face is reached on some axis, so testing those
        // moments is enough. From 0 to 1000 with size 100 and the static box at 500, the face is
        // 400, t is 2457, and the corner comes back as 400.
        for (s32 face : {b[k] - s[k], b[k] + bs[k]}) {
            const s32 t = (s32)(((s64)(face - p1[k]) * 4096) / (p0[k] - p1[k]));
            if (t >= 0 && t <= 4096 && meets(t)) return 1;
        }
    }
    return 0;
}
