#pragma once
// Texel kernel of the landscape spans: the colours of a run of up to 32
// pixels, each the fog row's entry for the texel under it. The wide form
// gathers the texels and looks the colours up in registers (AVX-512 with the
// byte permutes); it is used only where the CPU has them.
#include "platform/types.h"

namespace fill {

// The texel of (U, V) in 8.8 coordinates, in a 256-texel row, masked by the
// texture's mask.
inline u32 TexelIndex88(u32 u, u32 v, u32 mask) { return ((v & 0xFF00) | ((u >> 8) & 0xFF)) & mask; }

struct TexelKernels {
    // out[k] = fogRow[map[TexelIndex88(u + k * du, v + k * dv, mask)]] for
    // k < n <= 32; fogRow has 256 entries.
    void (*landscapeRun)(const u8* map, u32 mask, u32 u, u32 v, u32 du, u32 dv, const u8* fogRow, u32 n, u8* out);
};

extern const TexelKernels kTexelScalar;
extern const TexelKernels kTexelWide;
// Whether the CPU runs kTexelWide.
bool TexelWideAvailable();
// The kernels the fillers use: the wide ones where the CPU has them.
const TexelKernels& Texel();

}  // namespace fill
