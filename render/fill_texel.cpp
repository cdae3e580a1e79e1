#include "render/fill_texel.h"

#include "render/fill_depth.h"

namespace fill {

namespace {

// The loop itself, inlined into each form so that the compiler vectorises it
// for that form's instruction set.
inline __attribute__((always_inline)) void LandscapeIndexLoop(u32 u, u32 v, u32 du, u32 dv, u32 mask, u32 n,
                                                              u32* __restrict index) {
    for (u32 k = 0; k < n; k++) index[k] = TexelIndex88(u + k * du, v + k * dv, mask);
}

void LandscapeIndexScalar(u32 u, u32 v, u32 du, u32 dv, u32 mask, u32 n, u32* index) {
    LandscapeIndexLoop(u, v, du, dv, mask, n, index);
}

#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
#define ZARN_TEXEL_WIDE __attribute__((target("avx512f,avx512bw,avx512vl")))
#else
#define ZARN_TEXEL_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,prefer-vector-width=512")))
#endif
ZARN_TEXEL_WIDE void LandscapeIndexWide(u32 u, u32 v, u32 du, u32 dv, u32 mask, u32 n, u32* index) {
    LandscapeIndexLoop(u, v, du, dv, mask, n, index);
}
#endif

}  // namespace

const TexelKernels kTexelScalar = {LandscapeIndexScalar};

#if defined(__x86_64__) || defined(__i386__)
const TexelKernels kTexelWide = {LandscapeIndexWide};
#else
const TexelKernels kTexelWide = kTexelScalar;
#endif

const TexelKernels& Texel() {
    static const TexelKernels& s_kernels = DepthWideAvailable() ? kTexelWide : kTexelScalar;
    return s_kernels;
}

}  // namespace fill
