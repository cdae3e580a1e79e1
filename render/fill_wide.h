#pragma once
// What the AVX-512 span kernels share: the target they are compiled for, the
// mask of the first n of 32 lanes, and the depth test of 32 pixels. x86 only
// (ZARN_HAVE_WIDE); callers run these only where DepthWideAvailable().
#include "render/fill_depth.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the placeholders of its own intrinsics as (maybe) uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define ZARN_HAVE_WIDE 1

#define ZARN_WIDE __attribute__((target("avx512f,avx512bw,avx512vl")))
// The AVX2 tier: the plain loops compiled for it.
#define ZARN_AVX2 __attribute__((target("avx2,fma,bmi2")))

namespace fill {

// The depths of the next 32 pixels as 32-bit lanes, advanced 32 pixels per test.
struct Depth32 {
    __m512i lo, hi, stride;
};

ZARN_WIDE inline Depth32 Start(u32 d, u32 dx) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Depth32 s;
    s.lo = _mm512_add_epi32(_mm512_set1_epi32(int(d)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(dx))));
    s.hi = _mm512_add_epi32(s.lo, _mm512_set1_epi32(int(dx * 16)));
    s.stride = _mm512_set1_epi32(int(dx * 32));
    return s;
}

ZARN_WIDE inline __mmask32 InMask(u32 left) { return left >= 32 ? ~__mmask32(0) : (__mmask32(1) << left) - 1; }

// The 16-bit cell values of the 32 depths.
ZARN_WIDE inline __m512i CellValues(const Depth32& s) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(_mm512_srli_epi32(s.lo, 8))),
                              _mm512_cvtepi32_epi16(_mm512_srli_epi32(s.hi, 8)), 1);
}

// Tests (and with write, updates) the cells of `in` among the next 32.
ZARN_WIDE inline __mmask32 Test(bool write, u16* cell, Depth32& s, __mmask32 in) {
    const __m512i v = CellValues(s);
    const __m512i c = in == ~__mmask32(0) ? _mm512_loadu_si512(cell) : _mm512_maskz_loadu_epi16(in, cell);
    const __mmask32 pass = _mm512_mask_cmpge_epu16_mask(in, c, v);
    if (write) {
        // A whole run that passes is stored plainly: masked stores are slower.
        if (pass == ~__mmask32(0)) _mm512_storeu_si512(cell, v);
        else _mm512_mask_storeu_epi16(cell, pass, v);
    }
    s.lo = _mm512_add_epi32(s.lo, s.stride);
    s.hi = _mm512_add_epi32(s.hi, s.stride);
    return pass;
}

}  // namespace fill

#endif
