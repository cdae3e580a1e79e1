// Extras: launching, ballistic flight, world and actor tests, homing, and the
// per-step handler that hands each kind to its own stage.
#include "game/extras_internal.h"
#include "data/hqr.h"
#include "media/media.h"
#include "platform/log.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include <cstring>

// Launches extras into free slots of ListExtra and advances them step by step. The launchers fill
// a slot with a start point, a velocity and TimerStart; GereExtras later recomputes a flying
// extra's position from those values instead of adding to the last one. It then passes the extra
// through spells, homing, actor hits, world hits, landing and pick-up, in that order, and a stage
// that ends the extra skips the rest. Sprite -1 marks a free slot, and the Org fields and
// TimerStart change meaning for homing extras. InitMagicBall is read during the pass and cleared
// at its end.
s32 DbgHeroThrows;
s32 InitMagicBall;
s32 NewMagicBallRebond;

namespace {

constexpr u32 kWorldMax = 0x7E00;   // 63 bricks of 512

// Little-endian and signed: bytes FE FF give -2.
s32 Rd16(const u8* p) { return (s16)(p[0] | p[1] << 8); }

// The comparisons are strict, so boxes that only touch do not meet: an extra ending at X 100
// misses an actor starting at 100.
bool BoxesOverlap(const s32 a[6], s32 ax, s32 ay, s32 az, const T_OBJET& o) {
    return ax + a[0] < o.Obj.X + o.XMax && ax + a[1] > o.Obj.X + o.XMin && ay + a[2] < o.Obj.Y + o.YMax &&
           ay + a[3] > o.Obj.Y + o.YMin && az + a[4] < o.Obj.Z + o.ZMax && az + a[5] > o.Obj.Z + o.ZMin;
}

// The actor faces the extra: a blow from in front of it can be sent back.
bool Faces(const T_OBJET& o, const T_EXTRA& e) {
    const s32 a = GetAngleVector2D(e.X - o.Obj.X, e.Z - o.Obj.Z);
    // Adding 1024 turns a range of a quarter turn either side into 0..2048, which survives the
    // wrap at 4096. With Beta 100 and a 4000, the sum -2876 masks to 1220, so the actor faces the
    // extra.
    return ((o.Obj.Beta - a + 1024) & 0xFFF) <= 2048;
}

void Deflect(T_EXTRA& e, u8 by, bool homing) {
    e.Vx = (s16)-e.Vx;
    e.Vz = (s16)-e.Vz;
    // Ballistic counts from Org and TimerStart, so both must restart here; otherwise the reversed
    // velocity would be applied to the whole flight since launch.
    e.OrgX = e.X, e.OrgY = e.Y, e.OrgZ = e.Z;
    e.TimerStart = TimerRefHR;
    e.Owner = by;
    e.HitForce = e.MemoHitForce;
    e.Flags &= ~EXF_IMPACT;
    // Without homing, the rebound climbs 10 units per tick against weight 2: after 40 ticks it is
    // 400 - 200 = 200 up, and after 80 it is back at the height of the deflection.
    e.Vy = homing ? 0 : 10;
    e.Weight = homing ? 1 : 2;
}

// A blow of extra e on actor n, given by owner. False when it was deflected.
bool Strike(T_EXTRA& e, u8 owner, s32 n, bool homing) {
    T_OBJET& o = ListObjet[n];
    // An extra without force only leaves its owner's mark on the actor; this case comes first, so
    // such an extra is never deflected.
    if (e.HitForce == 0) {
        o.HitBy = owner;
    } else if ((e.Flags & EXF_DEFLECTABLE) && (o.WorkFlags & WF_DEFLECT) && Faces(o, e)) {
        Deflect(e, (u8)n, homing);
        return false;
    } else {
        HitObj(owner, n, e.HitForce, -1);
    }
    if ((e.Flags & EXF_KIND_MASK) == EXF_KIND_BALL && (o.Flags & OBJ_SPRITE))
        HQ_3D_MixSample(8, 4096, 300, 1, e.X, e.Y, e.Z);
    return true;
}

// Gives the position t ticks of 20 ms after launch, with a fall of Weight * t * t / 16. The sums
// are unsigned so that a long flight wraps instead of overflowing a signed value.
void Ballistic(const T_EXTRA& e, u32 t, s32* x, s32* y, s32* z) {
    *x = (s32)((u32)(s32)e.Vx * t + (u32)e.OrgX);
    *z = (s32)((u32)(s32)e.Vz * t + (u32)e.OrgZ);
    const u32 fall = (u32)((u64)e.Weight * t * t / 16);
    *y = (s32)((u32)(s32)e.Vy * t + (u32)e.OrgY - fall);
}

// Holds one step's movement to limit: from 1000 toward 1700 with limit 511 gives 1511. Since the
// path is computed from launch, an extra held back catches up in later steps.
s32 Clamp(s32 v, s32 from, s32 limit) {
    if (v - from > limit) return from + limit;
    if (from - v > limit) return from - limit;
    return v;
}

// The pitch of a 3D-body extra in flight.
void BodyPitch(T_EXTRA& e, u32 t) {
    // TimeOut is here the length of one full turn in 20 ms ticks: with TimeOut 50, tick 25 gives
    // 2048, half a turn.
    if (e.TimeOut > 0) {
        e.Rotation = (s32)(((u64)t * 4096 / (u32)e.TimeOut) & 0xFFF);
    } else if (e.TimeOut == 0) {
        e.Rotation = 0;
    } else {
        // Negative TimeOut makes the body point along its path. d is five times the downward
        // speed, whose growth per tick is Weight / 8, to match the factor 5 on Vx and Vz.
        const s32 d = (s32)((10 * (s64)e.Weight * t + 25) >> 4) - 5 * e.Vy;
        const s32 hz = Distance2D(0, 0, 5 * e.Vx, 5 * e.Vz);
        if (hz == 0) e.Rotation = d >= 0 ? 1024 : -1024;
        else e.Rotation = 1024 - GetAngleVector2D(hz, d);
    }
}

void DustPuff(s32 x, s32 y, s32 z) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return;
    T_EXTRA& p = ListExtra[i];
    p.X = p.OrgX = x, p.Y = p.OrgY = y, p.Z = p.OrgZ = z;
    p.Sprite = (s16)0x8000;
    p.BodyNum = 1;
    p.Rotation = 1000;
    p.Info = 1000;
    p.ExtraAngle = 4000;
    p.PtrBody = reinterpret_cast<u8*>(static_cast<uintptr_t>(100));   // duration in ms
    p.Vx = p.Vy = p.Vz = 0;
    p.Weight = 0, p.HitForce = 0, p.Quantity = 0;
    p.TimerStart = TimerRefHR;
    p.TimeOut = 100;
    // These bits are no shadow, stop at the world, fly and timeout; with no velocity or weight the
    // puff stays in place until its 100 ms are over.
    p.Flags = 0x8000000B;
}

// Homing on an actor, after the move. False when the extra is gone.
bool HomingOnActor(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now) {
    // For an extra homing on an actor, the low byte of TimerStart is the target's index, not a
    // time.
    const s32 target = (s32)(e.TimerStart & 0xFF);
    if (target >= NbObjets) {
        Log_Warn("[extra] homing target %d is not an actor", target);
        e.Sprite = -1;
        return false;
    }
    s32 cx, cy, cz;
    ObjCentre(ListObjet[target], &cx, &cy, &cz);
    HomingMove(e, cx, cy, cz, now);
    // A target without life counts as reached, so the extra ends without dealing a blow.
    bool arrived = ListObjet[target].Life <= 0;
    if (!arrived) {
        s32 box[6];
        ExtraBox(e, box);
        s32 met = -1;
        for (s32 n = 0; n < NbObjets && n < kMaxObjets; n++) {
            const T_OBJET& o = ListObjet[n];
            if (o.Obj.Body == -1 || (o.Flags & OBJ_NO_COL)) continue;
            const bool isOwner = n == e.Owner;
            if (isOwner && !(e.Flags & EXF_HIT_OWNER)) continue;
            bool hit = BoxesOverlap(box, e.X, e.Y, e.Z, o);
            // The swept test covers the path from the old position, so a fast extra cannot jump
            // over an actor between two steps.
            if (!hit)
                hit = IntersectZV(oldX + box[0], oldY + box[2], oldZ + box[4], box[1] - box[0], box[3] - box[2],
                                  box[5] - box[4], o.Obj.X + o.XMin, o.Obj.Y + o.YMin, o.Obj.Z + o.ZMin,
                                  o.XMax - o.XMin, o.YMax - o.YMin, o.ZMax - o.ZMin, e.X + box[0], e.Y + box[2],
                                  e.Z + box[4]) != 0;
            if (isOwner) {
                // An extra that starts inside its owner must first leave the owner's box; only
                // then does touching the owner count.
                if (hit && (e.Flags & EXF_IN_OWNER)) continue;
                if (!hit) e.Flags &= ~EXF_IN_OWNER;
            }
            if (hit) {
                met = n;
                break;
            }
        }
        if (met >= 0) {
            if (e.Owner != 255) Strike(e, e.Owner, met, true);
            // Another actor in the way takes the blow, but only meeting the target ends the
            // flight.
            if (met == target) arrived = true;
        }
    }
    if (!arrived) return true;
    const u32 kind = e.Flags & EXF_KIND_MASK;
    if (kind == EXF_KIND_BALL) {
        MagicBall = -1;
        e.Sprite = -1;
    } else if (kind == EXF_KIND_CONCH) {
        ConchArrival(e);
    } else {
        e.Sprite = -1;
    }
    (void)slot;
    return false;
}

s16 BoxBottom(const T_EXTRA& e) {
    s32 box[6] = {};
    if (e.BodyNum != -1) ObjFixBox(e.BodyNum, box);
    else ExtraBox(e, box);
    return (s16)box[2];
}

}  // namespace

// Finding a slot does not reserve it: until Sprite is written, a second call returns the same one.
s32 FreeExtraSlot() {
    for (s32 i = 0; i < kMaxExtras; i++)
        if (ListExtra[i].Sprite == -1) return i;
    return -1;
}

void ExtraVelocity(s32 alpha, s32 beta, s32 speed, s32* vx, s32* vy, s32* vz) {
    LongRotate(speed, 0, alpha & 0xFFF);
    *vy = -Z0;
    // LongRotate returns its result in X0 and Z0, so the horizontal part is kept before the second
    // rotation overwrites them.
    const s32 h = X0;
    LongRotate(0, h, beta & 0xFFF);
    *vx = X0;
    *vz = Z0;
}

bool ObjFixBox(s32 body, s32 box[6]) {
    std::memset(box, 0, 6 * sizeof(s32));
    if (!HQR_ObjFix || body < 0) return false;
    u32 size = 0;
    const u8* p = static_cast<const u8*>(HQR_Get(HQR_ObjFix, body, &size));
    // The box is six 32-bit values from byte 8, so an entry needs at least 8 + 24 = 32 bytes. On
    // failure the box stays all zero.
    if (!p || size < 0x20) return false;
    std::memcpy(box, p + 8, 6 * sizeof(s32));
    return true;
}

void ExtraBox(const T_EXTRA& e, s32 box[6]) {
    std::memset(box, 0, 6 * sizeof(s32));
    if (e.Sprite >= 0) {
        // Records are 16 bytes and the whole one must fit: sprite 2 takes bytes 32 to 47, its box
        // starting at 36.
        if (!PtrZvExtraRaw || (u64)(e.Sprite + 1) * 16 > SizeOfZvExtraRaw) return;
        const u8* r = PtrZvExtraRaw + 16 * e.Sprite + 4;
        for (int k = 0; k < 6; k++) box[k] = Rd16(r + 2 * k);
    } else if (e.Sprite == OBJECT_SPRITE_EXTRA) {
        s32 b[6];
        if (!ObjFixBox(e.BodyNum, b)) return;
        // Half the average of the X and Z widths gives a square base independent of heading:
        // widths 100 and 60 give 40 on each side.
        const s32 r = (b[1] - b[0] + b[5] - b[4]) / 4;
        box[0] = box[4] = -r;
        box[1] = box[5] = r;
        box[2] = b[2];
        box[3] = b[3];
    }
}

void ObjCentre(const T_OBJET& o, s32* x, s32* y, s32* z) {
    *x = o.Obj.X + o.XMin + (o.XMax - o.XMin) / 2;
    *y = o.Obj.Y + o.YMin + (o.YMax - o.YMin) / 2;
    *z = o.Obj.Z + o.ZMin + (o.ZMax - o.ZMin) / 2;
}

// While homing, OrgX is the speed, OrgY the thousandths of a unit left over and OrgZ the time of
// the last move. At speed 900 and 16 ms, 14400 gives a step of 14 and keeps 400; the next 16 ms
// start from that 400. Dropping the remainder would slow the extra, or stop it at short steps.
void HomingMove(T_EXTRA& e, s32 cx, s32 cy, s32 cz, u32 now) {
    const s32 beta = GetAngleVector2D(cx - e.X, cz - e.Z) & 0xFFF;
    const s32 dist = Distance2D(e.X, e.Z, cx, cz);
    const s32 alpha = GetAngleVector2D(cy - e.Y, dist) & 0xFFF;
    const s64 dt = (s32)(now - (u32)e.OrgZ);
    s32 step = 0;
    if (dt != 0 || e.OrgX != 0) {
        const s64 acc = dt * e.OrgX + e.OrgY;
        e.OrgZ = (s32)now;
        if (acc > -1000 && acc < 1000) {
            e.OrgY = (s32)acc;
        } else {
            step = (s32)(acc / 1000);
            e.OrgY = (s32)(acc % 1000);
        }
    }
    LongRotate(step, 0, alpha);
    e.Y -= Z0;
    LongRotate(0, X0, beta);
    e.X += X0;
    e.Z += Z0;
}

void ShowNumberAt(s32 x, s32 y, s32 z, s32 number) {
    // Exterior points go through the world matrix before projection; interior ones are projected
    // as they are.
    if (CubeMode == 1) {
        LongRotatePointF(&MatriceWorld, x, y, z);
        x = X0, y = Y0, z = Z0;
    }
    LongProjectPoint(x, y, z);
    InitIncrustDisp(1, (s16)number, Xp, Yp, 158, 0, 2);
}

s32 ThrowExtra(u8 owner, s32 x, s32 y, s32 z, s16 sprite, s32 alpha, s32 beta, s32 speed, u8 weight, u8 hitForce) {
    const s32 i = FreeExtraSlot();
    if (i < 0) return -1;
    if (owner == 0) DbgHeroThrows++;
    T_EXTRA& e = ListExtra[i];
    e.X = e.OrgX = x, e.Y = e.OrgY = y, e.Z = e.OrgZ = z;
    e.Rotation = -1;
    e.Sprite = sprite;
    // Flies, hits actors, stops at the world and leaves a trace there.
    e.Flags = 0x10E;
    s32 vx, vy, vz;
    ExtraVelocity(alpha, beta, speed, &vx, &vy, &vz);
    e.Vx = (s16)vx, e.Vy = (s16)vy, e.Vz = (s16)vz;
    e.Weight = weight, e.Owner = owner, e.HitForce = hitForce;
    e.PtrBody = nullptr;
    e.TimerStart = TimerRefHR;
    e.Quantity = 0;
    e.BodyNum = -1;
    return i;
}

s32 ThrowExtraObj(u8 owner, s32 x, s32 y, s32 z, s16 body, s32 alpha, s32 beta, s32 speed, s16 spinPeriod, u8 weight,
                  u8 hitForce) {
    const s32 saved = DbgHeroThrows;
    const s32 i = ThrowExtra(owner, x, y, z, OBJECT_SPRITE_EXTRA, alpha, beta, speed, weight, hitForce);
    // ThrowExtra counts hero throws, but those with a 3D body are kept out of the count.
    DbgHeroThrows = saved;
    if (i < 0) return -1;
    T_EXTRA& e = ListExtra[i];
    // The body is fetched from the cache by number whenever it is needed.
    e.BodyNum = body;
    e.Rotation = 0;
    e.ExtraAngle = (s16)(beta & 0xFFF);
    // A positive period goes from ms to ticks, 1000 becoming 50, and one below 20 becomes 0, no
    // spin. Zero and negative values pass unchanged to BodyPitch.
    e.TimeOut = spinPeriod > 0 ? (s16)((u16)spinPeriod / 20) : spinPeriod;
    return i;
}

// Launches an extra that already has a slot from where it is now; its other flags, owner and force
// are kept.
void InitFly(T_EXTRA* e, s32 alpha, s32 beta, s32 speed, u8 weight) {
    e->Flags |= EXF_FLY;
    e->OrgX = e->X, e->OrgY = e->Y, e->OrgZ = e->Z;
    s32 vx, vy, vz;
    ExtraVelocity(alpha, beta, speed, &vx, &vy, &vz);
    e->Vx = (s16)vx, e->Vy = (s16)vy, e->Vz = (s16)vz;
    e->Weight = weight;
    e->TimerStart = TimerRefHR;
}

// Stops at the first actor met in slot order. It also returns 255 after a deflection, so
// GereExtras lets the extra fly on; owner 255 means contact without a blow.
s32 ExtraCheckObjCol(T_EXTRA* e, u8 owner) {
    s32 box[6];
    ExtraBox(*e, box);
    for (s32 n = 0; n < NbObjets && n < kMaxObjets; n++) {
        const T_OBJET& o = ListObjet[n];
        if (o.Obj.Body == -1) continue;
        if ((e->Flags & EXF_THROUGH_GHOSTS) && (o.Flags & OBJ_NO_COL)) continue;
        const bool hit = BoxesOverlap(box, e->X, e->Y, e->Z, o);
        if (n == owner) {
            if (!(e->Flags & EXF_HIT_OWNER)) continue;
            if (hit && (e->Flags & EXF_IN_OWNER)) continue;
            if (!hit) e->Flags &= ~EXF_IN_OWNER;
        }
        if (!hit) continue;
        if (owner != 255 && !Strike(*e, owner, n, false)) return 255;
        return n;
    }
    return 255;
}

void GereExtras() {
    const u32 now = TimerRefHR;
    for (s32 i = 0; i < kMaxExtras; i++) {
        T_EXTRA& e = ListExtra[i];
        // 1. Free, just thrown, or held back by the scene frame.
        if (e.Sprite == -1) continue;
        // A ball put in its slot during this step is left alone until the next one.
        if (InitMagicBall && i == MagicBall) continue;
        if (e.Flags & (EXF_DELAYED | EXF_WAITING)) continue;
        // 2. Lifetime.
        if ((e.Flags & EXF_TIMEOUT) && (s64)now >= (s64)e.TimerStart + e.TimeOut) {
            e.Sprite = -1;
            continue;
        }
        // 3. Sparks trailing the magic ball.
        if (e.Flags & EXF_FOLLOWER) {
            MagicBallFollower(e, now);
            continue;
        }
        // 4.
        const s32 oldX = e.X, oldY = e.Y, oldZ = e.Z;
        const u32 kind = e.Flags & EXF_KIND_MASK;
        // 5. Ballistic flight.
        if (e.Flags & EXF_FLY) {
            const u32 t = (now - e.TimerStart) / 20;
            s32 x, y, z;
            Ballistic(e, t, &x, &y, &z);
            if (e.Sprite == OBJECT_SPRITE_EXTRA) BodyPitch(e, t);
            e.X = Clamp(x, oldX, 511);
            e.Y = Clamp(y, oldY, 255);
            e.Z = Clamp(z, oldZ, 511);
            // As unsigned values, negative X and Z become huge, so one comparison covers both
            // edges.
            const bool outside = e.Y < 0 || (u32)e.X > kWorldMax || (u32)e.Z > kWorldMax;
            const bool turned = kind == EXF_KIND_BALL && (outside || (MagicBallFlags & 0x4));
            if (turned) MagicBallTurnBack(i, e, 3);
            if (outside || turned) {
                // A bonus is stopped at the world's edge instead of being lost, and with the fly
                // bit gone it can reach the pick-up stage.
                if (e.Flags & EXF_TAKABLE) {
                    e.Flags &= ~(EXF_FLY | EXF_LAND | EXF_FALLING);
                    e.X = e.X < 0 ? 0 : e.X > (s32)kWorldMax ? (s32)kWorldMax : e.X;
                    e.Z = e.Z < 0 ? 0 : e.Z > (s32)kWorldMax ? (s32)kWorldMax : e.Z;
                    if (e.Y < 0) e.Y = 0;
                } else if (!(e.Sprite == (s16)0x8000 && e.Y >= 0)) {
                    e.Sprite = -1;
                    continue;
                }
            }
        }
        // 6, 7. Spells.
        if ((e.Flags & EXF_SPIRAL_ANY) && !SpiralStage(i, e, now)) continue;
        if ((e.Flags & EXF_ORBIT) && !OrbitStage(i, e, now)) continue;
        // 8, 9. Homing.
        if ((e.Flags & EXF_HOME_OBJ) && !HomingOnActor(i, e, oldX, oldY, oldZ, now)) continue;
        if ((e.Flags & EXF_HOME_EXTRA) && !MagicBallFetch(i, e, oldX, oldY, oldZ, now)) continue;
        // 10. Actors.
        if (e.Flags & EXF_HIT_OBJ) {
            const s32 h = ExtraCheckObjCol(&e, e.Owner);
            if (h != 255) {
                if (e.Flags & EXF_IMPACT) DoImpact((s32)e.ImpactKind, oldX, oldY, oldZ, e.Owner);
                if (kind == EXF_KIND_BALL) {
                    MagicBallTurnBack(i, e, 1);
                    e.Sprite = -1;
                    continue;
                }
                if (kind == EXF_KIND_DART) {
                    if (!(ListObjet[h].Flags & OBJ_NO_COL)) {
                        // The dart drops where it struck and can hit no further actor. Org must
                        // move too: with Vx and Vz at 0, the old origin would pull it back to the
                        // launch point.
                        e.Flags &= ~EXF_HIT_OBJ;
                        e.Vx = e.Vz = 0;
                        e.Weight = (u8)(e.Weight * 2);
                        e.TimerStart = now;
                        e.OrgX = e.X, e.OrgY = e.Y, e.OrgZ = e.Z;
                    }
                } else {
                    e.Sprite = -1;
                    continue;
                }
            }
        }
        // 11. Stopped by the world.
        if (e.Flags & EXF_STOP_WORLD) {
            const u8 c = PtrWorldColBrickVisible(oldX, oldY, oldZ, e.X, e.Y, e.Z);
            // An extra launched inside a brick ignores the world until one step meets nothing.
            if (c == 0) e.Flags &= ~EXF_START_INSIDE;
            if (c != 0 && !(e.Flags & EXF_START_INSIDE)) {
                if (e.Flags & EXF_TRACE) {
                    if (e.Flags & EXF_IMPACT) DoImpact((s32)e.ImpactKind, oldX, oldY, oldZ, e.Owner);
                    else DustPuff(oldX, oldY, oldZ);
                }
                if (kind == EXF_KIND_BALL) {
                    if (!MagicBallWorldHit(i, e, oldX, oldY, oldZ, now)) continue;
                } else if (kind == EXF_KIND_DART) {
                    if (!DartWorldHit(i, e, oldX, oldY, oldZ, now)) continue;
                } else {
                    e.Sprite = -1;
                    continue;
                }
            }
        }
        // 12. Landing.
        if (e.Flags & EXF_LAND) {
            const u8 c = PtrWorldColBrickVisible(oldX, oldY, oldZ, e.X, e.Y, e.Z);
            if (c == 0) e.Flags &= ~EXF_START_INSIDE;
            if (c != 0 && !(e.Flags & EXF_START_INSIDE)) {
                // Blocked 256 higher as well means a wall rather than a surface to land on, so the
                // extra drops straight down from its old position; the falling bit lets this
                // happen once.
                if (!(e.Flags & EXF_FALLING) &&
                    PtrWorldColBrickVisible(oldX, oldY + 256, oldZ, e.X, e.Y + 256, e.Z) != 0) {
                    e.Weight = (u8)(e.Weight * 2);
                    e.Vx = e.Vz = 0;
                    e.OrgX = oldX, e.OrgY = oldY, e.OrgZ = oldZ;
                    e.TimerStart = now;
                    e.Flags |= EXF_FALLING;
                    HQ_3D_MixSample(3, 6000, 500, 1, oldX, oldY, oldZ);
                    continue;
                }
                s16 bottom = BoxBottom(e);
                PtrReajustPosExtra(&e, c, &bottom);
                e.Flags &= ~(EXF_FLY | EXF_LAND | EXF_FALLING);
                continue;
            }
        }
        // 13. Lying and takeable.
        if ((e.Flags & (EXF_TAKABLE | EXF_FLY)) == EXF_TAKABLE) BonusPickUp(i, e);
    }
    // Cleared only after the loop, so the ball's slot is skipped wherever it lies in the table.
    InitMagicBall = 0;
}
