// The track interpreter: byte code that walks an actor along points, turns
// it, waits, plays samples and animations and works sliding doors. Programs
// run in place inside the loaded scene file and keep their run-time state
// (counters, deadlines, turn marks) in their own operand bytes.
#include "game/track.h"

#include <algorithm>
#include <cstring>

#include "game/life.h"
#include "media/media.h"
#include "platform/log.h"
#include "data/settings_vars.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "render/obj3d.h"
#include "world/world.h"

// Runs an actor's track program from OffsetTrack, one instruction after another, until one has to
// wait, the program ends or the step bound is reached. DoTrack moves OffsetTrack past an
// instruction before carrying it out; a wait puts it back, so the same instruction is tried again
// in the next simulation step. Turns are handed to the actor's BoundAngle mover, and the waiting
// instruction compares Obj.Beta with its target. CleanTrack clears the marks of the wait at
// OffsetTrack, and SearchOffsetTrack finds labels by the same instruction lengths that DoTrack
// uses.
s32 BigSampleRepeat = 1;

namespace {

// The order is the numbering of the byte code and also the index into kLength, so an opcode and
// its length have to be added at the same place. TM_35, TM_37 and TM_40 do nothing: DoTrack steps
// over them as over TM_NOP.
enum : u8 {
    TM_END = 0, TM_NOP, TM_BODY, TM_ANIM, TM_GOTO_POINT, TM_WAIT_ANIM, TM_LOOP, TM_ANGLE, TM_POS_POINT,
    TM_LABEL, TM_GOTO, TM_STOP, TM_GOTO_POINT_BACK, TM_WAIT_NB_ANIM, TM_SAMPLE, TM_GOTO_POINT_3D, TM_SPEED,
    TM_BACKGROUND, TM_WAIT_NB_SECOND, TM_NO_BODY, TM_BETA, TM_OPEN_LEFT, TM_OPEN_RIGHT, TM_OPEN_UP,
    TM_OPEN_DOWN, TM_CLOSE, TM_WAIT_DOOR, TM_SAMPLE_RND, TM_SAMPLE_ALWAYS, TM_SAMPLE_STOP, TM_PLAY_VMF,
    TM_REPEAT_SAMPLE, TM_SIMPLE_SAMPLE, TM_FACE_HERO, TM_ANGLE_RND, TM_35, TM_WAIT_NB_TENTHS, TM_37,
    TM_SPRITE, TM_WAIT_NB_SECOND_RND, TM_40, TM_SET_FRAME, TM_SET_FRAME_3DS, TM_SET_START_3DS,
    TM_SET_END_3DS, TM_START_ANIM_3DS, TM_STOP_ANIM_3DS, TM_WAIT_ANIM_3DS, TM_WAIT_FRAME_3DS,
    TM_WAIT_NB_TENTHS_RND, TM_DETUNE, TM_FREQUENCY, TM_VOLUME, TM_LAST = TM_VOLUME,
};

// Total bytes of each instruction; 0 marks the one with a text operand.
constexpr u8 kLength[TM_LAST + 1] = {
    1, 1, 2, 3, 2, 1, 5, 3, 2, 2, 3, 1, 2, 3, 3, 2, 3, 2, 6, 1, 3, 3, 3, 3, 3, 1, 1,
    3, 3, 3, 0, 3, 3, 3, 5, 1, 6, 1, 3, 6, 1, 2, 2, 2, 2, 2, 1, 1, 2, 6, 3, 3, 2,
};

// The program being run and the buffer it lives in: reads outside the buffer
// give 0 (TM_END), writes there are dropped.
struct Prg {
    // Offsets count from the start of the actor's program and may be negative, since jump operands
    // are signed; begin and end bound the whole scene buffer.
    u8* base;
    const u8* begin;
    const u8* end;
    u8* At(s32 off) const {
        u8* p = base + off;
        return (p >= begin && p < end) ? p : nullptr;
    }
    u8 B(s32 off) const {
        const u8* p = At(off);
        return p ? *p : 0;
    }
    // Operands are stored low byte first and read bytewise, so they need no alignment. The cast
    // gives the sign back: bytes 0xFF 0xFF read as -1, the "not started" mark of TM_FACE_HERO and
    // TM_ANGLE_RND.
    s16 W(s32 off) const { return (s16)(B(off) | (B(off + 1) << 8)); }
    u32 D(s32 off) const { return (u32)B(off) | ((u32)B(off + 1) << 8) | ((u32)B(off + 2) << 16) | ((u32)B(off + 3) << 24); }
    void PutB(s32 off, u8 v) const {
        if (u8* p = At(off)) *p = v;
    }
    void PutW(s32 off, s32 v) const {
        PutB(off, (u8)v);
        PutB(off + 1, (u8)(v >> 8));
    }
    void PutD(s32 off, u32 v) const {
        for (int i = 0; i < 4; i++) PutB(off + i, (u8)(v >> (8 * i)));
    }
};

// The actor's program inside the scene buffer; false when it has none there.
bool ProgramOf(T_OBJET* o, Prg* p) {
    // PtrTrack has to point into the scene now loaded; a pointer left from another buffer fails
    // here before it is read.
    if (!o->PtrTrack || !PtrScene || o->PtrTrack < PtrScene || o->PtrTrack >= PtrScene + PtrSceneMem) return false;
    *p = {o->PtrTrack, PtrScene, PtrScene + PtrSceneMem};
    return true;
}

bool IsSprite(const T_OBJET* o) { return (o->Flags & OBJ_SPRITE) != 0; }
bool IsSlidingDoor(const T_OBJET* o) { return (o->Flags & (OBJ_SPRITE | OBJ_SPRITE_CLIP)) == (OBJ_SPRITE | OBJ_SPRITE_CLIP); }

// Angle of the ground vector (dx, dz), with the axis rule when dx is 0.
s32 AngleOf(s32 dx, s32 dz) {
    // A vector along the Z axis never reaches GetAngleVector2D. Two equal points give (0, 0) and
    // so angle 0. A full circle is 4096, with 0 toward +Z.
    if (dx == 0) return dz < 0 ? 2048 : 0;
    return GetAngleVector2D(dx, dz);
}

// Turning speed from angle c toward a: the shorter way round at SRot.
s32 TurnSpeed(const T_OBJET* o, s32 a, s32 c) {
    // The sign of the difference gives the direction, and half a turn or more reverses it. From c
    // = 4000 to a = 100 the difference is -3900, so the speed becomes +SRot and the turn passes
    // through 4096 instead of going back the long way.
    const s32 d = a - c;
    if (d == 0) return 0;
    s32 s = d > 0 ? o->SRot : -o->SRot;
    if (d >= 2048 || d <= -2048) s = -s;
    return s;
}

// Brings a mover's accumulator up to date at its present speed.
void CatchUp(T_BOUND_ANGLE_MOVE* m) {
    // Has to run before Speed is changed: the time since TimeRef is charged at the old speed, and
    // the new speed counts from now on. The unsigned arithmetic lets both the clock difference and
    // the product wrap.
    const u32 now = TimerRefHR;
    const u32 dt = now - (u32)m->TimeRef;
    if (m->Speed == 0 && dt == 0) return;
    m->Acc = (s32)((u32)m->Acc + (u32)m->Speed * dt);
    m->TimeRef = (s32)now;
}

// Starts a turn from Beta toward `target` (the mover's Cur restarts at Beta).
void StartTurn(T_OBJET* o, s32 target) {
    const s32 c = o->Obj.Beta & 4095;
    // Unlike CatchUp this throws away what the accumulator held, so a turn begins with no time
    // owed from an earlier movement. Equal angles give Speed 0.
    o->BoundAngle.Acc = 500;
    o->BoundAngle.TimeRef = (s32)TimerRefHR;
    o->BoundAngle.Speed = TurnSpeed(o, target, c);
    o->BoundAngle.Cur = c;
    o->BoundAngle.End = target;
}

// Leaves the mover at rest on the angle: with Cur equal to End and Speed 0 no earlier turn can
// carry on.
void ResetTurnOn(T_OBJET* o, s32 angle) {
    o->BoundAngle.Speed = 0;
    o->BoundAngle.Acc = 500;
    o->BoundAngle.TimeRef = (s32)TimerRefHR;
    o->BoundAngle.Cur = o->BoundAngle.End = angle;
}

// Checks both the scene's own count and the size of the array. DoTrack takes null as "skip this
// instruction": OffsetTrack is already past it, so the program goes on.
const T_TRACK_POINT* Point(s32 n, u8 p) {
    if (p < NbBrickTrack && p < kMaxBrickTracks) return &ListBrickTrack[p];
    Log_Info("[track] obj=%d track point %d outside the scene's %d", n, p, NbBrickTrack);
    return nullptr;
}

// First and last sprites of the actor's 3DS animation; false when the entry
// lies outside the table.
bool Anim3DSRange(const T_OBJET* o, s32* first, s32* last) {
    // An entry is 8 bytes, with the first sprite in bytes 4-5 and the last in bytes 6-7. The
    // product is taken in 64 bits so that a large index cannot wrap around and pass the size test.
    if (!ListAnim3DS || o->Anim3DS < 0 || (u64)o->Anim3DS * 8 + 8 > SizeOfListAnim3DS) return false;
    const u8* e = ListAnim3DS + o->Anim3DS * 8;
    *first = (s16)(e[4] | (e[5] << 8));
    *last = (s16)(e[6] | (e[7] << 8));
    return true;
}

// Turns a frame number counted from the animation's first sprite into a sprite number, held at the
// last one. With first 10 and last 14, frame 2 gives 12 and frame 9 gives 14. On false *s is not
// set.
bool Sprite3DS(const T_OBJET* o, u8 f, s32* s) {
    s32 first, last;
    if (!(o->Flags & OBJ_ANIM_3DS) || !Anim3DSRange(o, &first, &last)) return false;
    *s = f <= last - first ? first + f : last;
    return true;
}

// Deadline of a timed wait started now.
u32 Deadline(u8 code, u8 n) {
    // The random forms take a remainder by n, so n itself is not reached: 5 in
    // TM_WAIT_NB_SECOND_RND adds at most 4 whole seconds. The test for n == 0 keeps the remainder
    // from dividing by zero and makes the wait end at once.
    const u32 now = TimerRefHR;
    switch (code) {
    case TM_WAIT_NB_SECOND: return now + n * 1000u;
    case TM_WAIT_NB_TENTHS: return now + n * 100u;
    case TM_WAIT_NB_SECOND_RND: return n == 0 ? now : now + (u32)(Rnd_Next() % n) * 1000u;
    default: return n == 0 ? now : now + (u32)(Rnd_Next() % n) * 100u;
    }
}

}  // namespace

// A code above TM_LAST counts as one byte, just as DoTrack skips it, so that both walk the program
// in the same way. TM_PLAY_VMF is measured up to and including its closing zero: two letters make
// 4 bytes with the opcode. A text with no zero before end gives 0.
int Track_InstrLength(const u8* p, const u8* end) {
    if (p >= end) return 0;
    const u8 code = *p;
    if (code > TM_LAST) return 1;
    if (code != TM_PLAY_VMF) return p + kLength[code] <= end ? kLength[code] : 0;
    for (const u8* q = p + 1; q < end; q++)
        if (*q == 0) return (int)(q - p) + 1;
    return 0;
}

void SampleAlwaysObj(T_OBJET* o, s32 s) {
    if (o->SampleHandle != 0) {
        // Bits 8 to 23 of the handle carry the sample number, which is how a voice is known to be
        // playing s.
        if ((((u32)o->SampleHandle >> 8) & 0xFFFF) == (u32)(s & 0xFFFF)) {
            if (IsSamplePlaying((u32)o->SampleHandle)) {
                HQ_3D_ChangePanSample((u32)o->SampleHandle, o->Obj.X, o->Obj.Y, o->Obj.Z);
                return;
            }
        } else {
            StopOneSample((u32)o->SampleHandle);
            o->SampleHandle = 0;
        }
    }
    // Reached with no voice, with another sample just stopped, or with the same sample run out.
    // The volume in force is noted on the actor before the new voice starts.
    o->SampleVolume = (u8)ParmSampleVolume;
    o->SampleHandle = (s32)HQ_3D_MixSample(s, 4096, 0, 0, o->Obj.X, o->Obj.Y, o->Obj.Z);
}

void SampleStopObj(T_OBJET* o, s32 s) {
    if (o->SampleHandle != 0 && (((u32)o->SampleHandle >> 8) & 0xFFFF) == (u32)(s & 0xFFFF)) {
        StopOneSample((u32)o->SampleHandle);
        o->SampleHandle = 0;
    } else {
        // The actor's handle belongs to another sample here, or is 0, so it is left alone and the
        // bare number is passed instead.
        StopOneSample((u32)s);
    }
}

// Has to be called while OffsetTrack still points at the interrupted instruction. A mark left
// behind would make the next visit carry on an old wait: a kept deadline, for example, would
// already have passed and the wait would end at once.
void CleanTrack(T_OBJET* o) {
    if (o->OffsetTrack == -1) return;
    o->WorkFlags &= ~WF_NO_TURN_ON_HIT;
    Prg p;
    if (!ProgramOf(o, &p)) return;
    const s32 at = o->OffsetTrack;
    switch (p.B(at)) {
    // Reloads the remaining passes from the loop's count.
    case TM_LOOP: p.PutB(at + 2, p.B(at + 1)); break;
    // Bit 15 says that the turn has been started; without it TM_ANGLE starts the turn afresh.
    case TM_ANGLE: p.PutW(at + 1, p.W(at + 1) & 0x7FFF); break;
    case TM_WAIT_NB_ANIM: p.PutB(at + 2, 0); break;
    case TM_WAIT_NB_SECOND: case TM_WAIT_NB_TENTHS: case TM_WAIT_NB_SECOND_RND: case TM_WAIT_NB_TENTHS_RND:
        p.PutD(at + 2, 0);
        break;
    case TM_FACE_HERO: p.PutW(at + 1, -1); break;
    case TM_ANGLE_RND: p.PutW(at + 3, -1); break;
    default: break;
    }
}

// Walks from the start of the program and returns the offset of the label instruction, or -1. The
// search ends at the first TM_END, so labels behind one are not found. OffsetLabelTrack and
// LabelTrack are set on success, but OffsetTrack is left to the caller.
s32 SearchOffsetTrack(T_OBJET* o, u8 label) {
    Prg p;
    if (!ProgramOf(o, &p)) return -1;
    const u8* end = p.end;
    for (s32 off = 0;;) {
        const u8* at = p.base + off;
        // Offsets are kept in s16 fields, so a label beyond 32767 could not be stored.
        if (at >= end || off > 32767) return -1;
        const u8 code = *at;
        if (code == TM_END) return -1;
        const int len = Track_InstrLength(at, end);
        if (len == 0) return -1;
        // Reading at[1] is within bounds because the length test above has already covered the
        // whole instruction.
        if (code == TM_LABEL && at[1] == label) {
            o->OffsetLabelTrack = (s16)off;
            o->LabelTrack = label;
            return off;
        }
        off += len;
    }
}

// Sets up the fields a new Move needs. Modes 2, 6, 9, 10 and 11 take one operand through Life_Byte
// and the others take none, so changing a case changes how many bytes of the life program are
// used.
void AdjustDirObject(T_OBJET* o, int oldMove) {
    switch (o->Move) {
    case 2: o->Info3 = Life_Byte(); break;
    case 6: case 11:
        if (o->CarryBy != -1 && !(o->CarryBy & 0x400)) o->CarryBy = -1;
        o->Info3 = Life_Byte();
        break;
    case 9: case 10: {
        // The operand is taken before the range test, so it is used up even when the point is
        // refused.
        const u8 pt = Life_Byte();
        o->Info3 = pt;
        if (pt >= NbBrickTrack || pt >= kMaxBrickTracks) {
            Log_Info("[life] movement around track point %d outside the scene's %d", pt, NbBrickTrack);
            break;
        }
        const T_TRACK_POINT& q = ListBrickTrack[pt];
        // Info0 keeps the distance to the point, Info1 the angle from the point to the actor and
        // Info2 the starting time, so the movement begins where the actor stands.
        o->Info0 = Distance2D(q.X, q.Z, o->Obj.X, o->Obj.Z);
        o->Info1 = AngleOf(o->Obj.X - q.X, o->Obj.Z - q.Z);
        o->Info2 = (s32)TimerRefHR;
        break;
    }
    case 8: o->WorkFlags |= WF_VEHICLE; break;
    case 12:
        // Going from 13 to 12 or back does not board again. The flag is changed after TakeBuggy
        // because TakeBuggy sets WF_VEHICLE on the hero, which mode 12 must end without.
        if (oldMove != 13) TakeBuggy();
        o->WorkFlags &= ~WF_VEHICLE;
        break;
    case 13:
        if (oldMove != 12) TakeBuggy();
        o->WorkFlags |= WF_VEHICLE;
        break;
    default: break;
    }
}

// Called once per step for an actor whose OffsetTrack is not -1, before its animation and its life
// program.
void DoTrack(s32 n) {
    if (n < 0 || n >= NbObjets || n >= kMaxObjets) return;
    T_OBJET* o = &ListObjet[n];
    if (o->OffsetTrack == -1) return;
    Prg p;
    if (!ProgramOf(o, &p)) {
        Log_Info("[track] obj=%d has no track program in the scene", n);
        // Ends the track, so the message does not come back in each later step.
        o->OffsetTrack = -1;
        return;
    }
    const bool sprite = IsSprite(o);
    for (int count = 0;; count++) {
        // OffsetTrack stays where the run was cut, and the next step goes on from there.
        if (count >= kTrackStepBound) {
            Log_Info("[track] obj=%d ran %d instructions in one step: stopped at offset %d", n, kTrackStepBound,
                     o->OffsetTrack);
            return;
        }
        const s32 at = o->OffsetTrack;
        const u8 code = p.B(at);
        o->OffsetTrack = (s16)(at + 1);
        const s32 op = at + 1;   // first operand
        auto wait = [&] { o->OffsetTrack = (s16)at; };
        auto next = [&](int len) { o->OffsetTrack = (s16)(at + len); };
        if (code > TM_LAST) continue;
        // The advance comes before the switch so that a jump or wait() can overwrite it.
        // TM_PLAY_VMF has no fixed length and moves on in its own case.
        if (code != TM_PLAY_VMF) next(kLength[code]);

        switch (code) {
        case TM_END: case TM_STOP:
            o->OffsetTrack = -1;
            return;
        case TM_NOP: case TM_35: case TM_37: case TM_40:
            break;
        case TM_BODY: InitBody(p.B(op), n); break;
        case TM_ANIM:
            // An animation that is refused now is asked for again in the next step.
            if (!InitAnim((u16)p.W(op), 0, n)) {
                wait();
                return;
            }
            break;
        case TM_GOTO_POINT: case TM_GOTO_POINT_BACK: {
            const T_TRACK_POINT* q = Point(n, p.B(op));
            if (!q) break;
            Value = p.B(op);
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            // The aim is taken anew in each step of the wait. With the actor at (1000, 1000) and
            // the point at (1000, 3000) the angle is 0, or 2048 for TM_GOTO_POINT_BACK, which
            // keeps the actor's back to the point. The distance of 2000 is above 500, so the track
            // waits.
            s32 a = AngleOf(q->X - o->Obj.X, q->Z - o->Obj.Z);
            if (code == TM_GOTO_POINT_BACK) a += 2048;
            const s32 dist = Distance2D(o->Obj.X, o->Obj.Z, q->X, q->Z);
            if (!sprite) {
                // The turn is only steered here, so its accumulated time has to survive the change
                // of speed; a sprite takes the heading at once.
                CatchUp(&o->BoundAngle);
                o->BoundAngle.Speed = TurnSpeed(o, a & 4095, o->BoundAngle.Cur & 4095);
                o->BoundAngle.End = a & 4095;
            } else {
                o->Obj.Beta = a;
            }
            if (dist > 500) {
                wait();
                return;
            }
            break;
        }
        case TM_WAIT_ANIM:
            if (!(o->WorkFlags & WF_ANIM_END)) {
                wait();
                return;
            }
            // The return comes after OffsetTrack has moved on, so the next instruction runs in the
            // following step. A second wait right behind this one cannot pass on the same end of
            // animation.
            ResetTurnOn(o, o->Obj.Beta & 4095);
            return;
        case TM_LOOP: {
            // The operands are the count, the passes left and the jump target. With a count of 3
            // the loop jumps back at 2 and at 1; at 0 it reloads 3 for a later visit and falls
            // through, so the body has run three times.
            u8 left = (u8)(p.B(op + 1) - 1);
            if (left == 0) {
                p.PutB(op + 1, p.B(op));
            } else {
                p.PutB(op + 1, left);
                o->OffsetTrack = p.W(op + 2);
            }
            break;
        }
        case TM_ANGLE: {
            if (sprite) break;
            s32 w = (u16)p.W(op);
            // The first visit starts the turn and marks the operand: 1024 (0x0400) becomes 0x8400.
            // Later visits just compare Beta, and arrival writes 0x0400 back so that the
            // instruction can be used again.
            if (!(w & 0x8000)) {
                StartTurn(o, w & 4095);
                w |= 0x8000;
                p.PutW(op, w);
            }
            const s32 a = w & 0x7FFF;
            if (o->Obj.Beta != a) {
                o->WorkFlags |= WF_NO_TURN_ON_HIT;
                wait();
                return;
            }
            o->WorkFlags &= ~WF_NO_TURN_ON_HIT;
            p.PutW(op, a);
            break;
        }
        case TM_POS_POINT: {
            const u8 pt = p.B(op);
            const T_TRACK_POINT* q = Point(n, pt);
            if (!q) break;
            Value = pt;
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            o->Obj.X = q->X, o->Obj.Y = q->Y, o->Obj.Z = q->Z;
            if (sprite) o->SRot = 0;
            // The actor has jumped, so the zones are checked at the new place at once. The links
            // to whatever it carried and, unless bit 0x400 is set, to its own carrier are cut, as
            // they no longer stand together.
            CheckZoneSce(o, n);
            if (o->Flags & OBJ_CARRIER)
                for (s32 k = 0; k < NbObjets && k < kMaxObjets; k++)
                    if (ListObjet[k].CarryBy == n) ListObjet[k].CarryBy = -1;
            if (o->CarryBy != -1 && !(o->CarryBy & 0x400)) o->CarryBy = -1;
            if (n == 0) StartYFalling = 0;
            break;
        }
        case TM_LABEL:
            o->LabelTrack = p.B(op);
            // Stores the offset of the label instruction itself, the same value SearchOffsetTrack
            // gives.
            o->OffsetLabelTrack = (s16)at;
            break;
        case TM_GOTO: o->OffsetTrack = p.W(op); break;
        case TM_WAIT_NB_ANIM: {
            if (!(o->WorkFlags & WF_ANIM_END)) {
                wait();
                return;
            }
            // Counts the steps that find WF_ANIM_END set. With an operand of 2 the first stores 1
            // and waits, and the second clears the counter and goes on within the same step.
            const u8 done = (u8)(p.B(op + 1) + 1);
            if (done >= p.B(op)) {
                p.PutB(op + 1, 0);
                break;
            }
            p.PutB(op + 1, done);
            wait();
            return;
        }
        case TM_SAMPLE: HQ_3D_MixSample(p.W(op), 4096, 0, 1, o->Obj.X, o->Obj.Y, o->Obj.Z); break;
        case TM_GOTO_POINT_3D: {
            if (!sprite) break;
            const T_TRACK_POINT* q = Point(n, p.B(op));
            if (!q) break;
            Value = p.B(op);
            X0 = q->X, Y0 = q->Y, Z0 = q->Z;
            o->Obj.Beta = AngleOf(q->X - o->Obj.X, q->Z - o->Obj.Z);
            const s32 h = Distance2D(o->Obj.X, o->Obj.Z, q->X, q->Z);
            o->Obj.Alpha = q->Y == o->Obj.Y ? 0 : GetAngleVector2D(q->Y - o->Obj.Y, h);
            // The height difference and the ground distance h together give the distance in space:
            // 30 up and 40 across make 50, which counts as arrived. The sprite is then put exactly
            // on the point and levelled.
            if (Distance2D(o->Obj.Y, 0, q->Y, h) > 50) {
                wait();
                return;
            }
            o->Obj.X = q->X, o->Obj.Y = q->Y, o->Obj.Z = q->Z;
            o->Obj.Alpha = 0;
            break;
        }
        case TM_SPEED: {
            const s16 v = p.W(op);
            o->SRot = v;
            if (!sprite) {
                // With Info0 at 0 and Info1 not 0, DoAnimWagon reloads its straight mover from
                // SRot, so the new speed takes effect.
                if (o->Move == 8) {
                    o->Info0 = 0;
                    o->Info1 = 1;
                } else if (v != 0) {
                    // The operand is inverted: 4 gives 12800 and 8 gives 6400, so a larger one is
                    // slower. 51200 does not fit in 16 bits, which is why 1 is set to 25600 and
                    // the rest is clamped; 0 stays 0.
                    o->SRot = (s16)std::clamp(v == 1 ? 25600 : 51200 / v, -32768, 32767);
                }
            } else {
                CatchUp(&o->BoundAngle);
                o->BoundAngle.Speed = v;
            }
            break;
        }
        case TM_BACKGROUND: {
            const u32 before = o->Flags;
            o->Flags = p.B(op) ? (o->Flags | OBJ_BACKGROUND) : (o->Flags & ~OBJ_BACKGROUND);
            // The picture is redone just when the flag really changes on an actor that was drawn.
            if (before != o->Flags && (o->WorkFlags & WF_WAS_DRAWN)) FirstTime = 1;
            break;
        }
        case TM_WAIT_NB_SECOND: case TM_WAIT_NB_TENTHS: case TM_WAIT_NB_SECOND_RND: case TM_WAIT_NB_TENTHS_RND: {
            // A deadline of 0 means the wait has not started. At clock 20000 an operand of 3
            // seconds stores 23000, and the wait ends once the clock is there. A random wait is
            // drawn once, as later visits read the stored value.
            u32 deadline = p.D(op + 1);
            if (deadline == 0) {
                deadline = Deadline(code, p.B(op));
                p.PutD(op + 1, deadline);
            }
            if (TimerRefHR < deadline) {
                wait();
                return;
            }
            p.PutD(op + 1, 0);
            break;
        }
        case TM_NO_BODY: InitBody(255, n); break;
        case TM_BETA: {
            const s16 a = p.W(op);
            o->Obj.Beta = a;
            if (!sprite) ResetTurnOn(o, a & 4095);
            break;
        }
        case TM_OPEN_LEFT: case TM_OPEN_RIGHT: case TM_OPEN_UP: case TM_OPEN_DOWN: {
            if (!IsSlidingDoor(o)) break;
            // Indexed from TM_OPEN_LEFT, so the order follows the opcodes: left, right, up, down.
            static const s32 kDir[4] = {3072, 1024, 2048, 0};
            o->Obj.Beta = kDir[code - TM_OPEN_LEFT];
            o->WorkFlags |= WF_DOOR_MOVING;
            o->DoorWidth = p.W(op);
            o->SRot = 1000;
            o->BoundAngle.Acc = 500;
            o->BoundAngle.TimeRef = (s32)TimerRefHR;
            o->BoundAngle.Speed = 1000;
            break;
        }
        // Beta is kept from the opening, so the negative speed takes the door back along the same
        // line.
        case TM_CLOSE:
            if (!IsSlidingDoor(o)) break;
            o->WorkFlags |= WF_DOOR_MOVING;
            o->DoorWidth = 0;
            o->SRot = -1000;
            o->BoundAngle.Acc = 500;
            o->BoundAngle.TimeRef = (s32)TimerRefHR;
            o->BoundAngle.Speed = -1000;
            break;
        case TM_WAIT_DOOR:
            // TM_OPEN_* and TM_CLOSE set SRot to 1000 or -1000; the wait ends when it has gone
            // back to 0.
            if (IsSlidingDoor(o) && o->SRot != 0) {
                wait();
                return;
            }
            break;
        case TM_SAMPLE_RND: HQ_3D_MixSample(p.W(op), 2048, 4096, 1, o->Obj.X, o->Obj.Y, o->Obj.Z); break;
        case TM_SAMPLE_ALWAYS: SampleAlwaysObj(o, p.W(op)); break;
        case TM_SAMPLE_STOP: SampleStopObj(o, p.W(op)); break;
        case TM_PLAY_VMF: {
            const int len = Track_InstrLength(p.base + at, p.end);
            if (len == 0) {
                o->OffsetTrack = -1;
                return;
            }
            // The name is copied out first: the video may reload the scene's grid.
            char name[256];
            // The length counts the opcode and the closing zero, hence the 2; longer names are cut
            // to 255 characters.
            const int nameLen = std::min(len - 2, (int)sizeof name - 1);
            std::memcpy(name, p.base + at + 1, (size_t)nameLen);
            name[nameLen] = 0;
            next(len);
            Life_PlayVmf(name);   // a track carries on after the video, skipped or not
            break;
        }
        case TM_REPEAT_SAMPLE: BigSampleRepeat = p.W(op); break;
        case TM_SIMPLE_SAMPLE:
            HQ_MixSample(p.W(op), 4096, 0, BigSampleRepeat, 64, 127);
            // The count serves one sample and then falls back to 1. It is one global for the
            // actors together, not part of the program.
            BigSampleRepeat = 1;
            break;
        case TM_FACE_HERO: {
            if (sprite) break;
            s16 st = p.W(op);
            // The hero's place is read once, when the turn starts; if he walks on, the actor still
            // turns to where he was.
            if (st == -1) {
                const T_OBJET& h = ListObjet[0];
                const s32 a = AngleOf(h.Obj.X - o->Obj.X, h.Obj.Z - o->Obj.Z);
                StartTurn(o, a);
                st = (s16)a;
                p.PutW(op, st);
            }
            if (o->Obj.Beta != st) {
                o->WorkFlags |= WF_NO_TURN_ON_HIT;
                wait();
                return;
            }
            o->WorkFlags &= ~WF_NO_TURN_ON_HIT;
            p.PutW(op, -1);
            break;
        }
        case TM_ANGLE_RND: {
            if (sprite) break;
            s16 st = p.W(op + 2);
            if (st == -1) {
                const s32 r = (u16)p.W(op);
                const bool right = Rnd_Next() & 1;
                const s32 beta = o->Obj.Beta & 4095;
                s32 target = beta;
                if (r != 0) {
                    const s32 x = Rnd_Next() % r;
                    // Turns by less than r to one side, wrapped into the circle: from 4000, 200 to
                    // the right gives 4200 & 4095 = 104. The target goes into the second operand
                    // so that later visits do not draw again.
                    target = (right ? o->Obj.Beta + x : o->Obj.Beta - x) & 4095;
                }
                StartTurn(o, target);
                if (r == 0) o->BoundAngle.Speed = 0;
                st = (s16)target;
                p.PutW(op + 2, st);
            }
            if (o->Obj.Beta != st) {
                o->WorkFlags |= WF_NO_TURN_ON_HIT;
                wait();
                return;
            }
            o->WorkFlags &= ~WF_NO_TURN_ON_HIT;
            p.PutW(op + 2, -1);
            break;
        }
        case TM_SPRITE:
            if (sprite) InitSprite(p.W(op), n);
            break;
        case TM_SET_FRAME:
            if (!sprite) ObjectSetFrame(&o->Obj, p.B(op));
            break;
        case TM_SET_FRAME_3DS: case TM_SET_START_3DS: case TM_SET_END_3DS: {
            s32 s;
            if (!Sprite3DS(o, p.B(op), &s)) break;
            if (code == TM_SET_FRAME_3DS) InitSprite(s & 255, n);
            else if (code == TM_SET_START_3DS) o->Anim3DSFirst = s & 255;
            else o->Anim3DSLast = s & 255;
            break;
        }
        case TM_START_ANIM_3DS:
            if (!(o->Flags & OBJ_ANIM_3DS)) break;
            InitSprite(o->Anim3DSFirst, n);
            o->SpriteFrame = p.B(op);
            // For an actor with a 3DS animation this pointer field holds the starting time and not
            // an address, so it must not be followed.
            o->PtrFile3D = reinterpret_cast<u8*>(static_cast<uintptr_t>(TimerRefHR));
            break;
        case TM_STOP_ANIM_3DS:
            if (o->Flags & OBJ_ANIM_3DS) o->SpriteFrame = 0;
            break;
        case TM_WAIT_ANIM_3DS:
            // A SpriteFrame of 0 means the animation is stopped; without that test the wait could
            // last for good.
            if ((o->Flags & OBJ_ANIM_3DS) && o->Sprite != o->Anim3DSLast && o->SpriteFrame != 0) {
                wait();
                return;
            }
            break;
        case TM_WAIT_FRAME_3DS: {
            s32 s;
            if (Sprite3DS(o, p.B(op), &s) && o->Sprite != (s & 255)) {
                wait();
                return;
            }
            break;
        }
        // These sound settings are globals and stay in force for later samples until something
        // sets them again.
        case TM_DETUNE: ParmSampleDecalage = p.W(op); break;
        case TM_FREQUENCY: ParmSampleFrequence = p.W(op); break;
        case TM_VOLUME: ParmSampleVolume = p.B(op); break;
        default: break;
        }
    }
}
