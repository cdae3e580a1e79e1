/*
 * Plays key-frame animations on an object by working through one interval at a time, from a start
 * pose to the key frame approached. Starting an animation or jumping to a frame sets up that
 * interval; ObjectSetInterDep then places the clock in it, moves and turns the object, and leaves
 * its verdict in Status. ObjectSetInterFrame reads that Status and blends the group poses when it
 * says the interval is still running, so it has to come second. Blends start from a copy of the
 * current pose kept in a shared ring buffer.
 */
#include "render/obj3d.h"

#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/timer.h"
#include "render/anim.h"
#include "render/math3d.h"

ObjDataHookFn TransFctBody = nullptr;
ObjDataHookFn TransFctAnim = nullptr;
u8* Lib3DBufferAnim = nullptr;
u8* PtrLib3DBufferAnim = nullptr;
u8* EndLib3DBufferAnim = nullptr;
u8* MallocBuffer = nullptr;

namespace {

constexpr u32 kDefaultBlendSize = 5000;
bool s_exitRegistered = false;

// The end mark sits kBlendCopyMax bytes before the real end, so a copy begun at or before it fits.
// A size below kBlendCopyMax would put the mark ahead of the buffer, hence the checks in
// InitObjects.
void UseBuffer(u8* buffer, u32 size) {
    Lib3DBufferAnim = PtrLib3DBufferAnim = buffer;
    EndLib3DBufferAnim = buffer + size - kBlendCopyMax;
}

inline s16 Rd16s(const u8* p) { return static_cast<s16>(AnimRead16(p)); }
// 12-bit signed: only the low 12 bits count.
inline int Angle12(int v) { return ((v & 0xFFF) ^ 0x800) - 0x800; }

// Records of key frame at offset ofs: frame record, master record, groups.
inline const u8* FrameRec(const u8* anim, intptr_t ofs) { return anim + ofs; }
inline const u8* MasterRec(const u8* anim, intptr_t ofs) { return anim + ofs + 8; }
// Group 0's slot is the master record, so group 1 starts 16 bytes into the frame.
inline const u8* GroupRec(const u8* frame, u32 g) { return frame + 8 + 8 * g; }  // g >= 1

void TakeNext(T_OBJ_3D* o) {
    o->Body = o->NextBody;
    o->Texture = o->NextTexture;
}

void PoseFromFrame(T_OBJ_3D* o, const u8* frame, u32 groups) {
    for (u32 g = 1; g < groups; g++) {
        const u8* r = GroupRec(frame, g);
        o->Groups[g - 1] = {AnimRead16(r), Rd16s(r + 2), Rd16s(r + 4), Rd16s(r + 6)};
    }
}

// The steps record what the current interval has already added to the object. They must be zero
// when a new interval begins, or its first update would subtract the previous interval's movement.
void ClearSteps(T_OBJ_3D* o) {
    o->StepX = o->StepY = o->StepZ = 0;
    o->StepAlpha = o->StepBeta = o->StepGamma = 0;
}

// Makes key frame k the one being approached, from now.
void Approach(T_OBJ_3D* o, const u8* anim, u32 k, u32 now) {
    // NbGroups must already be set, since the frame's offset depends on it. The frame record's
    // first word is the time needed to reach that frame.
    o->NextFrame = static_cast<s32>(k);
    o->NextFrameOfs = AnimFrameOffset(static_cast<int>(o->NbGroups), static_cast<int>(k));
    o->NextTime = now + AnimRead16(FrameRec(anim, o->NextFrameOfs));
    o->MasterFlags = AnimRead16(MasterRec(anim, o->NextFrameOfs));
}

// The animation data still matches what the object was started with.
bool Consistent(const T_OBJ_3D* o, const u8* anim) {
    // The cast turns a negative NextFrame into a huge value, so one comparison rejects both ends
    // of the range.
    return AnimPlayable(anim) && AnimNbGroups(anim) == o->NbGroups && AnimNbFrames(anim) >= o->NbFrames &&
           o->NbFrames >= 1 && static_cast<u32>(o->NextFrame) < o->NbFrames;
}

}  // namespace

void InitObjects(u8* buffer, u32 size, ObjDataHookFn bodyHook, ObjDataHookFn animHook) {
    TransFctBody = bodyHook;
    TransFctAnim = animHook;
    if (buffer && size < kBlendCopyMax) {
        Log_Error("[obj] blend buffer of %u bytes refused: it must hold %u", size, kBlendCopyMax);
        buffer = nullptr;
    }
    if (buffer) {
        UseBuffer(buffer, size);
        return;
    }
    // Also reached after a refused buffer: the hooks are already replaced, but the blend buffer in
    // use stays.
    if (Lib3DBufferAnim) return;
    if (size < kBlendCopyMax) size = kBlendCopyMax;
    MallocBuffer = static_cast<u8*>(std::malloc(size));
    if (!MallocBuffer) {
        Log_Error("[obj] no memory for a blend buffer of %u bytes", size);
        return;
    }
    UseBuffer(MallocBuffer, size);
    if (!s_exitRegistered) {
        s_exitRegistered = true;
        std::atexit(ClearObjects);
    }
}

void ClearObjects() {
    if (!MallocBuffer) return;
    // The block may no longer be the blend buffer if a caller supplied another one later; the
    // pointers are reset only when they refer to the block being freed.
    if (Lib3DBufferAnim == MallocBuffer) Lib3DBufferAnim = PtrLib3DBufferAnim = EndLib3DBufferAnim = nullptr;
    std::free(MallocBuffer);
    MallocBuffer = nullptr;
}

u8* ObjectBodyData(const T_OBJ_3D* o) {
    return TransFctBody ? TransFctBody(static_cast<int>(o->Body)) : reinterpret_cast<u8*>(o->Body);
}

u8* ObjectAnimData(const T_OBJ_3D* o) {
    return TransFctAnim ? TransFctAnim(static_cast<int>(o->Anim)) : reinterpret_cast<u8*>(o->Anim);
}

void ObjectInitAnim(T_OBJ_3D* o, intptr_t animRef) {
    TakeNext(o);
    if (animRef == o->Anim) return;
    if (animRef == -1) return;  // "no animation": nothing to read, even without a translator
    const u8* anim = TransFctAnim ? TransFctAnim(static_cast<int>(animRef)) : reinterpret_cast<const u8*>(animRef);
    if (!AnimPlayable(anim)) return;

    // A zero StartFrame marks an object that has no start pose yet, so there is nothing to blend
    // from.
    const bool blend = o->StartFrame != 0;
    // The current hooks are passed back in because InitObjects overwrites both.
    if (blend && !Lib3DBufferAnim) InitObjects(nullptr, kDefaultBlendSize, TransFctBody, TransFctAnim);
    // Giving up here, before any animation field changes, leaves the previous animation intact.
    if (blend && !Lib3DBufferAnim) return;

    o->Anim = animRef;
    const u32 b = AnimNbGroups(anim);
    o->NbFrames = AnimNbFrames(anim);
    o->NbGroups = b;
    o->LoopFrame = AnimLoopFrame(anim);
    o->LoopFrameOfs = AnimFrameOffset(static_cast<int>(b), static_cast<int>(o->LoopFrame));
    o->Ratio = 0;
    ClearSteps(o);
    const u32 now = TimerRefHR;
    o->StartTime = o->LastTime = now;
    const u8* frame0 = FrameRec(anim, kAnimHeaderSize);

    if (!blend) {
        o->StartNbGroups = o->PoseNbGroups = b;
        o->Status = OBJ_STATUS_POSE_SET;
        o->StartIsCopy = 0;
        o->Frame = 0;
        o->StartFrame = kAnimHeaderSize;
        PoseFromFrame(o, frame0, b);
        // A single-frame animation approaches its own frame 0 again.
        Approach(o, anim, o->NbFrames == 1 ? 0 : 1, now);
        return;
    }

    Approach(o, anim, 0, now);
    o->Status = OBJ_STATUS_NONE;
    o->StartNbGroups = b;
    o->StartIsCopy = 1;
    o->Frame = -1;
    // The count includes group 0, so at least 1 is needed: starting the second loop below at 0
    // would copy a master record as a group.
    u32 e = o->PoseNbGroups;
    if (e < 1) e = 1;
    o->PoseNbGroups = b;

    // The start pose: an empty frame and master record, the groups the
    // current pose has, then the new animation's first key frame for the rest.
    u8* copy = PtrLib3DBufferAnim;
    // The zeroed 16 bytes stand for the frame and master records, so GroupRec addresses the copy
    // like a real key frame. With 5 groups in the old pose and 8 in the new animation, groups 1 to
    // 4 come from the object and 5 to 7 from frame 0, 72 bytes in all.
    std::memset(copy, 0, 16);
    u8* out = copy + 16;
    const u32 kept = e < b ? e : b;
    for (u32 g = 1; g < kept; g++, out += 8) std::memcpy(out, &o->Groups[g - 1], 8);
    for (u32 g = e; g < b; g++, out += 8) std::memcpy(out, GroupRec(frame0, g), 8);
    o->StartFrame = reinterpret_cast<intptr_t>(copy);
    PtrLib3DBufferAnim = out;
    if (PtrLib3DBufferAnim > EndLib3DBufferAnim) PtrLib3DBufferAnim = Lib3DBufferAnim;
}

void ObjectSetFrame(T_OBJ_3D* o, int frame) {
    if (frame < 0 || static_cast<u32>(frame) >= o->NbFrames) return;
    const u8* anim = ObjectAnimData(o);
    // All checks come before TakeNext, so a refused jump leaves even the body and texture
    // unchanged.
    if (!AnimPlayable(anim) || AnimNbGroups(anim) != o->NbGroups || AnimNbFrames(anim) < o->NbFrames) return;
    TakeNext(o);
    o->Ratio = 0;
    ClearSteps(o);
    o->Frame = frame;
    o->StartIsCopy = 0;
    o->StartNbGroups = o->PoseNbGroups = o->NbGroups;
    const u32 now = TimerRefHR;
    o->StartTime = o->LastTime = now;
    o->Status = OBJ_STATUS_POSE_SET;
    o->StartFrame = AnimFrameOffset(static_cast<int>(o->NbGroups), frame);
    PoseFromFrame(o, FrameRec(anim, o->StartFrame), o->NbGroups);
    const u32 next = static_cast<u32>(frame) + 1 < o->NbFrames ? static_cast<u32>(frame) + 1 : 0;
    Approach(o, anim, next, now);
}

int ObjectSetInterDep(T_OBJ_3D* o) {
    TakeNext(o);
    const u32 now = TimerRefHR;
    const u8* anim = o->NbFrames ? ObjectAnimData(o) : nullptr;
    if (!anim || !Consistent(o, anim)) {
        o->Status = OBJ_STATUS_NONE;
        return 0;
    }
    if (now == o->LastTime && !(o->Status & OBJ_STATUS_FORCE)) {
        o->Status = OBJ_STATUS_NONE;
        return 0;
    }
    if (now < o->LastTime) {
        // The clock went back: the interval moves with it.
        const u32 back = now - o->LastTime;
        // back is a negative amount in wrapping 32-bit form. If the clock drops from 1000 to 400,
        // a NextTime of 1200 becomes 600 and the 200 still to run are kept.
        o->NextTime += back;
        o->StartTime += back;
        o->LastTime = now;
        o->Status = OBJ_STATUS_NONE;
        return 0;
    }
    o->LastTime = now;

    s32 status, r;
    if (now >= o->NextTime) {
        status = OBJ_STATUS_FRAME_REACHED;
        r = 65536;
    } else {
        status = OBJ_STATUS_INTERPOLATING;
        const u32 d = o->NextTime - o->StartTime;
        // StartTime <= now < NextTime makes d non-zero, and a 16-bit duration keeps the product
        // within 32 bits. The ratio is rounded to nearest: 100 elapsed out of 300 gives 21845.
        r = static_cast<s32>(((now - o->StartTime) * 65536u + (d + 1) / 2) / d);
        o->Ratio = r;
    }
    o->Status = status;

    const u8* master = MasterRec(anim, o->NextFrameOfs);
    if (o->MasterFlags & 1) {
        s32* angle[3] = {&o->Alpha, &o->Beta, &o->Gamma};
        s32* step[3] = {&o->StepAlpha, &o->StepBeta, &o->StepGamma};
        for (int i = 0; i < 3; i++) {
            // p is the whole turn due so far, and only its excess over the part already applied is
            // added, so rounding does not build up. A turn of 100 adds 50 at half way and the
            // other 50 at the end.
            const s32 p = (r * Angle12(Rd16s(master + 2 + 2 * i))) >> 16;
            *angle[i] = (*angle[i] + p - *step[i]) & 0xFFF;
            *step[i] = p;
        }
    }

    const u8* rec = FrameRec(anim, o->NextFrameOfs);
    // Built after the turn above, so each piece of movement follows the orientation just reached.
    InitMatrixStdF(&MatrixLib2, o->Alpha, o->Beta, o->Gamma);
    s32* step[3] = {&o->StepX, &o->StepY, &o->StepZ};
    s32 delta[3];
    for (int i = 0; i < 3; i++) {
        const s32 p = static_cast<s32>((s64(r) * Rd16s(rec + 2 + 2 * i)) >> 16);
        delta[i] = p - *step[i];
        *step[i] = p;
    }
    LongRotatePointF(&MatrixLib2, delta[0], delta[1], delta[2]);
    o->X += X0;
    o->Y += Y0;
    o->Z += Z0;

    if (status == OBJ_STATUS_INTERPOLATING) return status;

    // Key frame reached: it becomes the start pose of the next interval.
    o->Ratio = 0;
    o->StartIsCopy = 0;
    o->Frame = o->NextFrame;
    o->StartFrame = o->NextFrameOfs;
    o->StartNbGroups = o->PoseNbGroups = o->NbGroups;
    ClearSteps(o);
    // rec still points at the frame just reached; Approach below changes NextFrameOfs but not this
    // pointer.
    PoseFromFrame(o, rec, o->NbGroups);
    u32 next = static_cast<u32>(o->NextFrame) + 1;
    if (next >= o->NbFrames) {
        next = o->LoopFrame;
        status = OBJ_STATUS_LOOPED;
    }
    // The new interval starts from now, not from the missed NextTime: a late update passes a
    // single key frame and its delay is not made up.
    o->StartTime = now;
    Approach(o, anim, next, now);
    o->Status = status;
    return status;
}

void ObjectSetInterFrame(T_OBJ_3D* o) {
    // FRAME_REACHED (5) and LOOPED (7) contain the interpolating bit too; the POSE_SET bit
    // excludes them, as their pose is already in place.
    if ((o->Status & OBJ_STATUS_INTERPOLATING) && !(o->Status & OBJ_STATUS_POSE_SET)) {
        const u8* anim = o->NbFrames ? ObjectAnimData(o) : nullptr;
        if (anim && Consistent(o, anim)) {
            const u8* start = o->StartIsCopy ? reinterpret_cast<const u8*>(o->StartFrame) : anim + o->StartFrame;
            const u8* next = FrameRec(anim, o->NextFrameOfs);
            const s64 ratio = o->Ratio;
            for (u32 g = 1; g < o->PoseNbGroups; g++) {
                const u8* s = GroupRec(start, g);
                const u8* n = GroupRec(next, g);
                T_GROUP_POSE& pose = o->Groups[g - 1];
                pose.Type = AnimRead16(n);
                s16* out[3] = {&pose.A, &pose.B, &pose.C};
                for (int i = 0; i < 3; i++) {
                    const s32 a = Rd16s(s + 2 + 2 * i), b = Rd16s(n + 2 + 2 * i);
                    if (pose.Type & 1) {
                        *out[i] = static_cast<s16>(a + static_cast<s32>((s64(b - a) * ratio) >> 16));
                    } else {
                        // Angles take the shorter way round: from 4000 to 100 the difference is
                        // 196, so half way gives 4098, masked to 2. An exact half turn counts as
                        // -2048.
                        const s32 d = Angle12(b - a);
                        *out[i] = static_cast<s16>(d == 0 ? a : (a + static_cast<s32>((d * ratio) >> 16)) & 0xFFF);
                    }
                }
            }
        }
    }
    o->Status = OBJ_STATUS_NONE;
}

namespace {
// Whether ofs is the offset of one of the animation's first frames key frames.
bool IsFrameOffset(intptr_t ofs, u32 groups, u32 frames) {
    const intptr_t first = AnimFrameOffset(static_cast<int>(groups), 0);
    // A frame holds its own record, the master record and groups - 1 group records: 48 bytes for 5
    // groups.
    const intptr_t step = static_cast<intptr_t>(groups + 1) * 8;
    return ofs >= first && (ofs - first) % step == 0 && static_cast<u32>((ofs - first) / step) < frames;
}
}  // namespace

void ObjectRebuildPose(T_OBJ_3D* o) {
    if (o->StartIsCopy || !o->NbFrames) return;
    const u8* anim = ObjectAnimData(o);
    if (!anim || !Consistent(o, anim)) return;
    if (!IsFrameOffset(o->StartFrame, o->NbGroups, o->NbFrames) ||
        !IsFrameOffset(o->NextFrameOfs, o->NbGroups, o->NbFrames))
        return;
    // Group 0 is not stored, so the limit is one more than the array's length.
    if (o->PoseNbGroups > o->NbGroups || o->PoseNbGroups > sizeof(o->Groups) / sizeof(o->Groups[0]) + 1) return;
    PoseFromFrame(o, FrameRec(anim, o->StartFrame), o->PoseNbGroups);
    // At ratio 0 the start key frame is itself the pose.
    if (o->Ratio <= 0 || (o->Status & OBJ_STATUS_POSE_SET)) return;
    const s32 status = o->Status;
    // ObjectSetInterFrame works only in this state and clears Status when done, so the caller's
    // value is put back afterwards.
    o->Status = OBJ_STATUS_INTERPOLATING;
    ObjectSetInterFrame(o);
    o->Status = status;
}
