#pragma once
// Texture-run kernels: the colours of up to 32 texture-mapped pixels, written
// to the pixels a bit mask selects. Pixel k of a run samples the texel at
// index ((((v + k * dv) >> shift) & 0xFF00) | (((u + k * du) >> (shift + 8)) & 0xFF)) & mask
// of map (shift 0 for 8.8 coordinates, 8 for 16.16), then colours it as the
// form says. The wide forms use AVX-512 gathers and run only where the CPU has
// it; the scalar forms are the reference they are checked against.
#include "platform/types.h"

namespace fill {

enum class TexelColour : u8 {
    Plain,  // the texel itself
    Row,    // table[texel]
    Shade,  // table[(min((g >> 16) & 0xFF, 15) << 8) | texel], g += dg per pixel
};

struct TexelRun {
    const u8* map;
    u32 mask, shift;
    u32 u, v, du, dv;
    const u8* table;
    u32 g, dg;
    TexelColour colour;
    // A texel of 0 leaves its pixel alone.
    bool key;
};

struct TexelKernels {
    // Writes pixel k < n <= 32 of px when bit k of bits is set (and, with the
    // key, its texel is not 0); returns the bits of the pixels written.
    u32 (*draw)(u8* px, u32 bits, u32 n, const TexelRun& run);
};

extern const TexelKernels kTexelScalar;
extern const TexelKernels kTexelWide;
// The kernels the fillers use: the wide ones where the CPU has them.
const TexelKernels& Texels();

}  // namespace fill
