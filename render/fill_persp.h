#pragma once
// The perspective divisions of the landscape spans: U, V and the depth at the
// start of a span and at the end of each of its runs of 32 pixels. The x87
// form divides in extended precision and truncates; under round-toward-zero
// its results are those of an exact integer division, except that an exact
// quotient comes out one nearer zero when 256 / W is inexact (W not a power
// of two). The wide form works that out in double precision, eight ends at a
// time, with the remainder checked exactly; it is used only where the CPU has
// AVX-512 (its AVX2 form, four at a time, where the CPU has AVX2).
#include "platform/types.h"

namespace fill {

// The values at one end of a run (inv is 256 / W there).
struct RunEnd {
    s32 u, v, z;
};

template <typename TruncFn>
inline s32 RunEndDepth(long double inv, s32 zOverW, TruncFn trunc) {
    return trunc(inv * zOverW * 256.0L);
}

// RunEndDepth(256 / W, zOverW) under round-toward-zero, in integers: the
// exact quotient truncated, one nearer zero when it is exact and W is not a
// power of two (see above); W is at least 2 in magnitude.
inline s32 RunEndDepthInZeroMode(s32 W, s32 zOverW) {
    const s64 num = s64(zOverW) * 65536;
    s64 q = num / W;
    const u64 mag = W < 0 ? u64(-s64(W)) : u64(W);
    if (num % W == 0 && q != 0 && (mag & (mag - 1)) != 0) q += q > 0 ? -1 : 1;
    return q < INT32_MIN || q > INT32_MAX ? INT32_MIN : static_cast<s32>(q);
}

template <typename TruncFn>
inline RunEnd DivideRunEnd(long double inv, s32 uOverW, s32 vOverW, s32 zOverW, TruncFn trunc) {
    return {trunc(inv * uOverW), trunc(inv * vOverW), RunEndDepth(inv, zOverW, trunc)};
}

// Ends 0 .. n - 1 of a span: end i has the weight W_i and the values over W
// uw + i * runU, vw + i * runV and zw + i * runZ (wrapping); u, v and z
// receive them divided by W_i. W_0 = w0, at least 2 in magnitude, and each
// next weight is the last plus runW, with -1, 0 and 1 taken as 2. The output
// arrays have room for n rounded up to a multiple of 8.
struct RunEndArgs {
    u32 n;
    s32 w0, uw, vw, zw;
    u32 runW, runU, runV, runZ;
};

// A weight of -1, 0 or 1 would make the divisions meaningless or divide by 0.
inline s32 SafeW(s32 w) { return (w >= -1 && w <= 1) ? 2 : w; }

template <typename TruncFn>
void RunEndsX87(const RunEndArgs& a, s32* u, s32* v, s32* z, TruncFn trunc) {
    u32 uw = static_cast<u32>(a.uw), vw = static_cast<u32>(a.vw), zw = static_cast<u32>(a.zw);
    s32 w = a.w0;
    for (u32 i = 0; i < a.n; i++, uw += a.runU, vw += a.runV, zw += a.runZ) {
        if (i) w = SafeW(static_cast<s32>(static_cast<u32>(w) + a.runW));
        const RunEnd e =
            DivideRunEnd(256.0L / w, static_cast<s32>(uw), static_cast<s32>(vw), static_cast<s32>(zw), trunc);
        u[i] = e.u, v[i] = e.v, z[i] = e.z;
    }
}

struct PerspKernels {
    // RunEndsX87 under round-toward-zero: callers hold that mode.
    void (*runEnds)(const RunEndArgs& a, s32* u, s32* v, s32* z);
};

extern const PerspKernels kPerspScalar;
extern const PerspKernels kPerspWide;
// The wide form's work for AVX2, four ends at a time.
extern const PerspKernels kPerspAvx2;
// The kernels the fillers use: those of the CPU tier in force.
const PerspKernels& Persp();

}  // namespace fill
