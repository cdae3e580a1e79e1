#pragma once
// Texel-index kernel of the landscape spans: the texel indices of a run of up
// to 32 pixels worked out before any texel is loaded. The wide form is the
// same loop compiled for AVX-512, used only where the CPU has it.
#include "platform/types.h"

namespace fill {

// The texel of (U, V) in 8.8 coordinates, in a 256-texel row, masked by the
// texture's mask.
inline u32 TexelIndex88(u32 u, u32 v, u32 mask) { return ((v & 0xFF00) | ((u >> 8) & 0xFF)) & mask; }

struct TexelKernels {
    // index[k] = TexelIndex88(u + k * du, v + k * dv, mask) for k < n <= 32.
    void (*landscapeIndex)(u32 u, u32 v, u32 du, u32 dv, u32 mask, u32 n, u32* index);
};

extern const TexelKernels kTexelScalar;
extern const TexelKernels kTexelWide;
// The kernels the fillers use: the wide ones where the CPU has them.
const TexelKernels& Texel();

}  // namespace fill
