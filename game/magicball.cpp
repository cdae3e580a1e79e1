// The magic ball: the throw, its bounces, the key fetch, the return to the
// hero, and the three sparks that trail the fire ball.
#include "game/extras_internal.h"
#include "media/media.h"
#include "platform/timer.h"
#include "render/mover.h"

// Runs the magic ball as entries of ListExtra, with MagicBall holding the current ball's slot or a
// negative number. ThrowMagicBall sends it along a thrown path, or straight at an extra with
// sprite 6 when one exists. MagicBallWorldHit and MagicBallFetch return true while the ball goes
// on; otherwise they start a separate homing ball and retire the old entry by setting Sprite to
// -1. At the highest level, MagicBallFollower moves three sparks along the ball's path, taking
// over each bounce in turn through NewMagicBallRebond.
const u8 MagicBallHitForce[5] = {10, 10, 20, 30, 40};
const u8 MagicBallSprite[5] = {8, 8, 9, 10, 11};

namespace {


// A ball homing on the hero from where `from` is.
void ReturningBall(const T_EXTRA& from, s16 sprite) {
    // The callers retire the old ball only after this returns, so `from` is still intact and the
    // new ball is not placed in a slot about to be cleared.
    const s32 i = FreeExtraSlot();
    if (i < 0) {
        MagicBall = -1;
        return;
    }
    T_EXTRA& b = ListExtra[i];
    b.X = from.X, b.Y = from.Y, b.Z = from.Z;
    b.Sprite = sprite;
    b.Rotation = -1;
    b.Quantity = 0;
    b.Flags = EXF_HOME_OBJ | EXF_KIND_BALL;
    b.TimerStart = 0;
    b.OrgX = 10000, b.Vz = 10000;
    b.OrgY = 500;
    // For a homing extra this field holds the game time, not a coordinate, so OrgX, OrgY and OrgZ
    // must not be read as a starting point.
    b.OrgZ = (s32)TimerRefHR;
    b.HitForce = 0;
    b.Owner = 255;
    b.BodyNum = -1;
    MagicBall = i;
    InitMagicBall = 1;
}

void BrickMark(s32 x, s32 y, s32 z) {
    if (!ModeLabyrinthe) return;
    const s32 i = FreeExtraSlot();
    if (i < 0) return;
    T_EXTRA& b = ListExtra[i];
    b.X = x, b.Y = y, b.Z = z;
    b.Sprite = BRICK_SPRITE_EXTRA;
    b.Rotation = -1;
    b.Flags = EXF_TIMEOUT;
    b.TimeOut = 1000;
    b.TimerStart = TimerRefHR;
    b.HitForce = 0;
    b.BodyNum = -1;
}

bool BoxesMeet(const s32 a[6], s32 ax, s32 ay, s32 az, const s32 b[6], s32 bx, s32 by, s32 bz) {
    // Boxes are minimum and maximum pairs for X, Y and Z, relative to a position. The comparisons
    // are strict: spans 0..10 and 10..20 only touch and do not meet.
    return ax + a[0] < bx + b[1] && ax + a[1] > bx + b[0] && ay + a[2] < by + b[3] && ay + a[3] > by + b[2] &&
           az + a[4] < bz + b[5] && az + a[5] > bz + b[4];
}

}  // namespace

s32 MagicBallReturnSprite(s16 sprite) { return sprite == 9 ? 13 : sprite == 10 ? 14 : 12; }

void ThrowMagicBall(s32 x, s32 y, s32 z, s32 alpha, s32 beta, s32 speed, u8 weight) {
    const s32 level = MagicTableLevel();
    // Leaves before anything is spent; the level also indexes both five-entry tables.
    if (level < 0) return;
    const u8 force = MagicBallHitForce[level];
    const s16 sprite = MagicBallSprite[level];
    // Groups points by twenties: 45 gives 44 / 20 + 1 = 3. Later lines reduce this, so a throw
    // ends as type 0 without points, 1 with points, or 5 when fetching.
    const s32 c = MagicPoint == 0 ? 0 : (MagicPoint - 1) / 20 + 1;
    MagicBallType = (u8)c;
    s32 key = -1;
    for (s32 k = 0; k < kMaxExtras && key < 0; k++)
        if (ListExtra[k].Sprite == 6) key = k;
    if (key >= 0) {
        MagicBallType = 5;
        const s32 i = FreeExtraSlot();
        MagicBall = i;
        if (i >= 0) {
            T_EXTRA& b = ListExtra[i];
            b.X = x, b.Y = y, b.Z = z;
            b.Sprite = sprite;
            b.Rotation = -1;
            b.Flags = EXF_HOME_EXTRA;
            // Holds the target's slot instead of a time. MagicBallFetch reads it back from the low
            // byte, so slots must stay below 256.
            b.TimerStart = (u32)key;
            b.OrgX = 4000, b.Vz = 4000;
            b.OrgY = 500;
            b.OrgZ = (s32)TimerRefHR;
            b.Quantity = 0;
            b.HitForce = 0;
            b.Owner = 0;
            b.BodyNum = -1;
        }
    } else {
        if (c >= 1) {
            MagicBallType = 1;
            // Allows four bounces; the fifth hit finds the count at 0 and sends the ball back.
            MagicBallCount = 4;
        }
        MagicBall = ThrowExtra(0, x, y, z, sprite, alpha, beta, speed, weight, force);
    }
    if (MagicBall >= 0) {
        T_EXTRA& b = ListExtra[MagicBall];
        if (level == 4) {
            b.Flags |= EXF_KIND_BALL | EXF_TRANSLUCENT;
            for (s32 n = 0; n < 3; n++) {
                const s32 s = ThrowExtra(0, x, y, z, (s16)(15 + n), alpha, beta, speed, weight, force);
                // Without a free slot this spark is dropped and the ball flies on with fewer.
                if (s < 0) continue;
                T_EXTRA& f = ListExtra[s];
                f.Flags = EXF_TRANSLUCENT | EXF_FOLLOWER | EXF_WAITING;
                f.Rotation = 75 + 15 * n;
                // BodyNum carries the spark's number, from which MagicBallFollower derives its
                // delay and its turn after a bounce.
                f.BodyNum = (s16)n;
                f.TimerStart = TimerRefHR + (u32)(20 * n);
            }
        } else {
            b.Flags |= EXF_KIND_BALL;
        }
    }
    // The point is spent even when no slot was free for the ball; the check keeps the count from
    // going below zero.
    if (MagicPoint) MagicPoint--;
}

void InitBackMagicBall(T_EXTRA* ball, s16 sprite, s32 mode) {
    if (mode & 0x2) HQ_3D_MixSample(8, 4096, 300, 1, ball->X, ball->Y, ball->Z);
    // Y is moved to the next multiple of 256 above it: 700 gives 768, and 512 also gives 768.
    if (mode) CreateParticleFlow(0, ball->X, (ball->Y / 256) * 256 + 256, ball->Z, GetAngleVector2D(ball->Vx, ball->Vz), 0);
    ReturningBall(*ball, sprite);
}

void MagicBallTurnBack(s32 slot, T_EXTRA& e, s32 mode) {
    (void)slot;
    // The old extra stays in place, so the caller has to retire it.
    InitBackMagicBall(&e, (s16)MagicBallReturnSprite(e.Sprite), mode);
}

bool MagicBallWorldHit(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now) {
    if (MagicBallType == 1) {
        const u8 before = MagicBallCount;
        MagicBallCount = (u8)(MagicBallCount - 1);
        if (before != 0) {
            HQ_3D_MixSample(7, 4096, 300, 1, e.X, e.Y, e.Z);
            // Each probe takes the new coordinate on one axis and the old ones on the other two. A
            // brick found there means that axis was blocked, and only its speed is reversed.
            if (PtrWorldColBrick(oldX, e.Y, oldZ)) e.Vy = (s16)-e.Vy;
            if (PtrWorldColBrick(e.X, oldY, oldZ)) e.Vx = (s16)-e.Vx;
            if (PtrWorldColBrick(oldX, oldY, e.Z)) e.Vz = (s16)-e.Vz;
            // The path restarts from the last position before the hit, and its clock with it;
            // otherwise the reversed speed would be applied to time already flown.
            e.X = e.OrgX = oldX, e.Y = e.OrgY = oldY, e.Z = e.OrgZ = oldZ;
            e.TimerStart = now;
            BrickMark(oldX, oldY, oldZ);
            NewMagicBallRebond = 3;
            return true;
        }
    }
    MagicBallTurnBack(slot, e, 3);
    BrickMark(e.X, e.Y, e.Z);
    e.Sprite = -1;
    return false;
}

bool MagicBallFetch(s32 slot, T_EXTRA& e, s32 oldX, s32 oldY, s32 oldZ, u32 now) {
    const s32 k = (s32)(e.TimerStart & 0xFF);
    if (k >= kMaxExtras) {
        e.Sprite = -1;
        MagicBall = -1;
        return false;
    }
    const T_EXTRA& key = ListExtra[k];
    s32 kb[6];
    ExtraBox(key, kb);
    // Aims at the middle of the target's box, not its origin: a span of -100..300 adds 100.
    HomingMove(e, key.X + kb[0] + (kb[1] - kb[0]) / 2, key.Y + kb[2] + (kb[3] - kb[2]) / 2,
               key.Z + kb[4] + (kb[5] - kb[4]) / 2, now);
    s32 box[6];
    ExtraBox(e, box);
    s32 met = -1;
    for (s32 j = 0; j < kMaxExtras && met < 0; j++) {
        if (j == MagicBall || j == slot || ListExtra[j].Sprite == -1) continue;
        const T_EXTRA& o = ListExtra[j];
        s32 ob[6];
        ExtraBox(o, ob);
        // The second test sweeps the box from the old position to the new one, so a fast ball
        // cannot jump over an extra between two steps.
        if (BoxesMeet(box, e.X, e.Y, e.Z, ob, o.X, o.Y, o.Z) ||
            IntersectZV(oldX + box[0], oldY + box[2], oldZ + box[4], box[1] - box[0], box[3] - box[2], box[5] - box[4],
                        o.X + ob[0], o.Y + ob[2], o.Z + ob[4], ob[1] - ob[0], ob[3] - ob[2], ob[5] - ob[4],
                        e.X + box[0], e.Y + box[2], e.Z + box[4]))
            met = j;
    }
    if (met < 0) return true;
    if (met == k) {
        T_EXTRA& got = ListExtra[k];
        HQ_3D_MixSample(2, 4096, 0, 1, oldX, oldY, oldZ);
        if (got.Quantity > 1) ShowNumberAt(oldX, oldY, oldZ, got.Quantity);
        InitIncrustDisp(0, 6, 12, 30, 0, 0, 2);
        NbLittleKeys = (u8)(NbLittleKeys + got.Quantity);
        got.Sprite = -1;
        // The ball flies home with sprite 6, the one the collected extra had.
        ReturningBall(e, 6);
    } else if (ListExtra[k].Sprite == -1) {
        // The target vanished before it was reached, so the ball turns back on touching something
        // else. While the target exists, other extras are ignored.
        ReturningBall(e, (s16)MagicBallReturnSprite(e.Sprite));
    } else {
        return true;
    }
    e.Sprite = -1;
    return false;
}

bool MagicBallFollower(T_EXTRA& e, u32 now) {
    // A ball homing on the hero keeps other data in its path fields, so the sparks end here
    // instead of copying them.
    if (MagicBall < 0 || MagicBall >= kMaxExtras || (ListExtra[MagicBall].Flags & EXF_HOME_OBJ)) {
        e.Sprite = -1;
        return false;
    }
    const T_EXTRA& ball = ListExtra[MagicBall];
    const s32 n = e.BodyNum;
    // The value counts down from 3 as the sparks take the new path in order: spark 0 acts on 3,
    // spark 1 on 2, spark 2 on 1. At 0 all have it.
    if (NewMagicBallRebond == 3 - n && (s64)now > (s64)ball.TimerStart + n) {
        NewMagicBallRebond = 2 - n;
        e.Vx = ball.Vx, e.Vy = ball.Vy, e.Vz = ball.Vz;
        e.OrgX = ball.OrgX, e.OrgY = ball.OrgY, e.OrgZ = ball.OrgZ;
        e.TimerStart = ball.TimerStart;
    }
    // A fetching ball keeps its target's slot in TimerStart: its sparks run
    // on their own time, that of the throw.
    const bool fetching = (ball.Flags & EXF_HOME_EXTRA) != 0;
    const u32 from = NewMagicBallRebond == 0 && !fetching ? ball.TimerStart : e.TimerStart;
    // Before its delay has passed the spark sits where its path starts.
    const u32 since = now - from, delay = (u32)(20 * n + 20);
    // Time runs in units of 20 after the delay: spark 1 waits 40, so 100 after the start t is (100
    // - 40) / 20 = 3. The signed check holds back a spark whose start is still ahead, where the
    // unsigned difference would be huge.
    const u32 t = since >= delay && (s32)since >= 0 ? (since - delay) / 20 : 0;
    e.X = (s32)((u32)(s32)e.Vx * t + (u32)e.OrgX);
    e.Z = (s32)((u32)(s32)e.Vz * t + (u32)e.OrgZ);
    // Weight pulls the spark down with the square of time: weight 4 at t = 8 lowers it by 4 * 64 /
    // 16 = 16. Unsigned arithmetic makes an overflow wrap instead of being undefined.
    e.Y = (s32)((u32)(s32)e.Vy * t + (u32)e.OrgY - (u32)((u64)e.Weight * t * t / 16));
    return true;
}
