#pragma once
// Depth-tested span kernels. A span of n pixels starts at px, its depth cells
// at cell; the depth of pixel k is DepthOf(d + k * dx) (32-bit wrap-around). A
// pixel passes when its cell holds a value >= its depth; with `write` the
// passing cells take the pixel's depth (z-buffer form), without it they stay
// (test-only form). The wide forms use AVX-512 and run only where the CPU has
// it; the scalar forms are the reference they are checked against.
#include "platform/types.h"

namespace fill {

// The depth-buffer value of an 8-bit-fraction depth.
inline u16 DepthOf(u32 d) { return static_cast<u16>(d >> 8); }

struct DepthKernels {
    // Sets the passing pixels to colour.
    void (*flat)(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 colour);
    // Keeps the low nibble of the passing pixels and sets the high one to bank.
    void (*tint)(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 bank);
    // mask[k] = 0xFF when pixel k passes, else 0.
    void (*mask)(bool write, u16* cell, u32 d, u32 dx, u32 n, u8* mask);
    // For a run of n <= 32 pixels: bit k set when pixel k passes.
    u32 (*test32)(bool write, u16* cell, u32 d, u32 dx, u32 n);
    // test32 over a whole span, a run of 32 at a time: bits[i] for pixels
    // 32i .. 32i + 31. Testing ahead lets the loads of the cells overlap.
    void (*testRuns)(bool write, u16* cell, u32 d, u32 dx, u32 n, u32* bits);
    // testRuns where each run of 32 starts at its own depth: the depth of
    // pixel 32i + k is DepthOf(starts[i] + k * dx).
    void (*testRunsFrom)(bool write, u16* cell, const u32* starts, u32 dx, u32 n, u32* bits);
    // px[k] = colours[k] for each bit k set in bits (n <= 32).
    void (*select32)(u8* px, const u8* colours, u32 bits, u32 n);
    // cell[k] = DepthOf(d + k * dx) for each bit k set in bits (n <= 32): the
    // cells of pixels kept after a test that did not write them.
    void (*writeCells32)(u16* cell, u32 d, u32 dx, u32 bits, u32 n);
    // Whether any of the n cells holds limit or more: when none does, every
    // pixel there whose depth is limit or more fails.
    bool (*reaches)(const u16* cell, u32 n, u16 limit);
};

extern const DepthKernels kDepthScalar;
extern const DepthKernels kDepthWide;
// The scalar loops compiled for AVX2.
extern const DepthKernels kDepthAvx2;
// Whether the AVX-512 forms the wide kernels use run at the CPU tier in
// force; the texel kernels and the depth-buffer row kernels of world/ ask it too.
bool DepthWideAvailable();
// Whether the AVX2 forms run at the CPU tier in force.
bool DepthAvx2Available();
// The kernels the fillers use: those of the CPU tier in force.
const DepthKernels& Depth();

}  // namespace fill
