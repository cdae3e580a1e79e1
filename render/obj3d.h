#pragma once
// The displayed object: where it stands, which body, animation and texture
// page it shows, and the interpolation state that turns an animation's key
// frames into a pose against the game clock TimerRefHR.
//
// Per frame a moving object gets ObjectSetInterDep, then ObjectSetInterFrame,
// then its display. ObjectInitAnim, ObjectSetFrame and ObjectSetInterDep first
// take over NextBody into Body and NextTexture into Texture. Main thread only:
// the hooks and the blend buffer are global.
#include <cstdint>

#include "platform/types.h"

// One group's pose: {u16 type (bit 0: translation), s16 a, b, c}: angles
// alpha, beta, gamma or an offset x, y, z from the group's origin point.
struct T_GROUP_POSE {
    u16 Type;
    s16 A, B, C;
};
static_assert(sizeof(T_GROUP_POSE) == 8);

struct T_OBJ_3D {
    s32 X, Y, Z;             // world position
    s32 Alpha, Beta, Gamma;  // orientation
    intptr_t Body;           // body number for TransFctBody, else its address
    intptr_t NextBody;
    intptr_t Anim;     // animation number for TransFctAnim, else its address
    intptr_t Texture;  // texture page; 0 and -1 keep the page in use
    intptr_t NextTexture;
    s32 StartIsCopy;      // 1: start pose is a copy in the blend buffer
    s32 Frame;            // last key frame reached; -1 while blending in
    intptr_t StartFrame;  // start pose: key-frame offset, or the copy's address
    u32 StartTime;
    u32 StartNbGroups;
    s32 NextFrame;          // key frame being approached
    intptr_t NextFrameOfs;  // its offset in the animation
    u32 NextTime;           // TimerRefHR at which it is reached
    u32 NbGroups;
    u32 LoopFrame;
    u32 LoopFrameOfs;
    u32 NbFrames;
    s32 StepX, StepY, StepZ;             // part of the interval's step already applied
    s32 StepAlpha, StepBeta, StepGamma;  // part of the interval's turn already applied
    s32 Ratio;                           // 0..65536 through the interval
    u32 LastTime;
    s32 Status;       // OBJ_STATUS_*; set 8 to force one update
    u32 MasterFlags;  // of the key frame being approached
    u32 PoseNbGroups;
    T_GROUP_POSE Groups[30];  // current pose of groups 1 and up
};

enum : s32 {
    OBJ_STATUS_NONE = 0,
    OBJ_STATUS_POSE_SET = 1,
    OBJ_STATUS_INTERPOLATING = 4,
    OBJ_STATUS_FRAME_REACHED = 5,
    OBJ_STATUS_LOOPED = 7,
    OBJ_STATUS_FORCE = 8,
};

using ObjDataHookFn = u8* (*)(int number);
extern ObjDataHookFn TransFctBody;  // null: Body holds an address
extern ObjDataHookFn TransFctAnim;  // null: Anim holds an address

// Blend buffer: start poses copied for blending are written one after the
// other; after each copy, once the next free byte has passed the end mark
// (start + size - 248, room for the largest copy), it goes back to the start.
constexpr u32 kBlendCopyMax = 248;
extern u8* Lib3DBufferAnim;
extern u8* PtrLib3DBufferAnim;
extern u8* EndLib3DBufferAnim;
extern u8* MallocBuffer;  // the block when the engine allocated it itself

// Sets the hooks. A buffer becomes the blend buffer (one smaller than 248
// bytes is refused with a log line); without one an existing buffer is kept,
// else a block of size bytes is allocated and freed at exit by ClearObjects.
void InitObjects(u8* buffer, u32 size, ObjDataHookFn bodyHook, ObjDataHookFn animHook);
void ClearObjects();

// The data behind the object's references (through the hooks when set).
u8* ObjectBodyData(const T_OBJ_3D* obj);
u8* ObjectAnimData(const T_OBJ_3D* obj);

// Starts an animation: the first one sets the pose from key frame 0, later
// ones blend in from the current pose. The animation already playing only
// takes over NextBody and NextTexture; a refused animation changes nothing more.
void ObjectInitAnim(T_OBJ_3D* obj, intptr_t anim);
// Jumps to a key frame of the current animation (ignored past the last).
void ObjectSetFrame(T_OBJ_3D* obj, int frame);
// Advances time, moves and turns the object by the animation's steps and
// steps to the next key frame when it is reached. Returns the new Status.
int ObjectSetInterDep(T_OBJ_3D* obj);
// During an interval (Status 4), computes the pose for Ratio; Status = 0.
void ObjectSetInterFrame(T_OBJ_3D* obj);
// Computes the pose of groups 1 and up again from the animation state alone
// (start key frame, key frame approached, Ratio), the times and Status left
// as they are: the state read back from a save holds no pose. A start pose
// copied into the blend buffer, or key-frame offsets that are not the
// animation's, leave the pose alone.
void ObjectRebuildPose(T_OBJ_3D* obj);
