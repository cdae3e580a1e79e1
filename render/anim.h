#pragma once
// Animations: key frames that give each group of a body a rotation or a
// translation and the whole object a step of motion.
//
// Layout (little-endian): header {u16 key frames, u16 groups, u16 loop frame,
// u16 unused}; key frame k at 8 + k * (groups + 1) * 8: a frame record {u16
// time in ms from the previous key frame (< 32768), s16 step x, y, z in the
// object's own axes}, the master record {u16 flags (bit 0: the object also
// turns), s16 turn alpha, beta, gamma (low 12 bits, signed)}, then one record
// per group 1.. {u16 type (0 rotation, 1 translation), s16 a, b, c}.
#include "platform/types.h"

constexpr int kAnimMaxGroups = 30;
constexpr u32 kAnimHeaderSize = 8;
constexpr u32 kAnimMaxTime = 32767;

inline u16 AnimRead16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u16 AnimNbFrames(const u8* anim) { return AnimRead16(anim); }
inline u16 AnimNbGroups(const u8* anim) { return AnimRead16(anim + 2); }
inline u16 AnimLoopFrame(const u8* anim) { return AnimRead16(anim + 4); }
// Byte offset of key frame k (its frame record).
inline u32 AnimFrameOffset(int groups, int k) { return kAnimHeaderSize + u32(k) * u32(groups + 1) * 8; }

// Checks the counts against the size and the engine's limits (1..30 groups,
// loop frame inside the animation, times below 32768). False with a reason.
bool AnimCheck(const u8* anim, u32 size, char* why, u32 whySize);

// Fix-up of the animation cache: the data is little-endian already; an
// animation that fails AnimCheck is refused (logged with the archive and
// entry) by setting its key-frame count to 0, which the engine never plays.
void AnimFromLE(void* data, u32 size);

// Whether the engine may play this animation (checked and not refused).
inline bool AnimPlayable(const u8* anim) {
    return anim && AnimNbFrames(anim) >= 1 && AnimNbGroups(anim) >= 1 && AnimNbGroups(anim) <= kAnimMaxGroups &&
           AnimLoopFrame(anim) < AnimNbFrames(anim);
}
