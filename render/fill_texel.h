#pragma once
// Texel kernel of the landscape spans: the colours of a span's runs of up to
// 32 pixels, each the fog row's entry for the texel under it. The wide form
// gathers the texels (or, for a run within one row of a narrow texture,
// picks them from the row) and looks the colours up in registers (AVX-512
// with the byte permutes); it is used only where the CPU has them.
#include "platform/types.h"

namespace fill {

// The texel of (U, V) in 8.8 coordinates, in a 256-texel row, masked by the
// texture's mask.
inline u32 TexelIndex88(u32 u, u32 v, u32 mask) { return ((v & 0xFF00) | ((u >> 8) & 0xFF)) & mask; }

// A run of 32 pixels of a landscape span: the texture coordinates of its
// first pixel, their steps, and the fog row (256 entries) of its colours.
struct FogRun {
    u32 u, v, du, dv;
    const u8* fogRow;
};

struct TexelKernels {
    // The runs of a span of w pixels from px, run i covering pixels 32 i ..
    // min(32 i + 32, w) - 1 with runs[i]: pixel 32 i + k, when its bit k is
    // set in pass[i] (or pass is null), takes
    // fogRow[map[TexelIndex88(u + k * du, v + k * dv, mask)]].
    void (*landscapeSpan)(const u8* map, u32 mask, const FogRun* runs, const u32* pass, u32 w, u8* px);
};

extern const TexelKernels kTexelScalar;
extern const TexelKernels kTexelWide;
// The scalar loop compiled for AVX2.
extern const TexelKernels kTexelAvx2;
// Whether the CPU runs kTexelWide.
bool TexelWideAvailable();
// The kernels the fillers use: the wide ones where the CPU has them.
const TexelKernels& Texel();

}  // namespace fill
