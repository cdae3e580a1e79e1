#pragma once
// Condensed game state for recordings: the state digest, world and view hashes,
// the 24 probe values and the telemetry vector, all FNV-1a 64 over 32-bit
// little-endian values. Main thread only.
#include "platform/types.h"

constexpr u64 kFnvBasis = 0xCBF29CE484222325ull;
constexpr u64 kFnvPrime = 0x100000001B3ull;
constexpr int kDigestSetLatest = 2;
constexpr int kProbeCount = 24;
constexpr int kTeleMax = 1700;

// Folds one value as its four little-endian bytes.
inline u64 Fnv64Fold(u64 h, u32 v) {
    for (int i = 0; i < 4; i++) {
        h ^= (u8)(v >> (8 * i));
        h *= kFnvPrime;
    }
    return h;
}
inline u32 Digest_To32(u64 h) { return (u32)(h >> 32) ^ (u32)h; }

struct ProbeField {
    const char* label;
    int kind;   // 1 carried by saves, 2 a global no save carries; 3 and 4 not in the digest
};
extern const ProbeField s_kfNames[kProbeCount];

// Results of the last Digest_Compute.
extern u64 s_h, s_hw, s_hv;
extern u32 s_tele[kTeleMax];
extern const char* s_teleName[kTeleMax];
extern u8 s_teleClass[kTeleMax];
extern s16 s_teleIdx[kTeleMax];
extern int s_teleN, s_teleDropped;

// Computes the three digests and refills the telemetry vector with digest set 1 or 2.
void Digest_Compute(int set);
// The probe values of the running game, in s_kfNames order.
void Digest_Probe(s32 out[kProbeCount]);
// FNV-1a 64 of the keyboard and gamepad bindings.
u64 Digest_Bindings();
