#pragma GCC optimize("rounding-math")

#include "render/fill_persp.h"

#include "render/fill_depth.h"
#include "render/fill_wide.h"
#include "render/poly_fill.h"

namespace fill {

namespace {

// Through a lambda, so that the conversion is inlined rather than called.
void RunEndsScalar(const RunEndArgs& a, s32* u, s32* v, s32* z) {
    RunEndsX87(a, u, v, z, [](long double x) { return TruncInZeroMode(x); });
}

#ifdef ZARN_HAVE_WIDE

#define ZARN_PERSP_WIDE __attribute__((target("avx512f,avx512vl")))

// trunc(scale * x / W) for eight lanes as the x87 gives it under
// round-toward-zero (see the header), with b = |W| and rb about 1 / b.
// |scale * x| < 2^47, so the products below are exact in double precision,
// and the estimate a * rb is within 2^-52 of the quotient in relative terms:
// its integer part is the quotient's, or one short when the quotient is an
// integer or just above one.
ZARN_PERSP_WIDE inline __m256i DivideLanes(__m256i x, double scale, __m256i w, __m512d b, __m512d rb, __mmask8 pow2) {
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d a = _mm512_mul_pd(_mm512_cvtepu32_pd(_mm256_abs_epi32(x)), _mm512_set1_pd(scale));
    __m512d t = _mm512_roundscale_pd(_mm512_mul_pd(a, rb), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m512d r = _mm512_fnmadd_pd(t, b, a);
    const __mmask8 short1 = _mm512_cmp_pd_mask(r, b, _CMP_GE_OQ);
    t = _mm512_mask_add_pd(t, short1, t, one);
    r = _mm512_mask_sub_pd(r, short1, r, b);
    // An exact quotient: 256 / W rounded toward zero leaves the product just
    // short of it, unless W is a power of two.
    const __mmask8 exact = _mm512_cmp_pd_mask(r, _mm512_setzero_pd(), _CMP_EQ_OQ) &
                           _mm512_cmp_pd_mask(t, _mm512_setzero_pd(), _CMP_NEQ_OQ) & __mmask8(~pow2);
    t = _mm512_mask_sub_pd(t, exact, t, one);
    const __mmask8 negative = _mm256_cmplt_epi32_mask(_mm256_xor_si256(x, w), _mm256_setzero_si256());
    t = _mm512_mask_sub_pd(t, negative, _mm512_setzero_pd(), t);
    // Beyond the 32-bit range the conversion gives the integer indefinite,
    // as the x87's does.
    return _mm512_cvttpd_epi32(t);
}

// x0 + i * step in each lane (wrapping).
ZARN_PERSP_WIDE inline __m256i Lanes(__m256i i, s32 x0, u32 step) {
    return _mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_mullo_epi32(i, _mm256_set1_epi32(int(step))));
}

ZARN_PERSP_WIDE void RunEndsWide(const RunEndArgs& a, s32* u, s32* v, s32* z) {
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (u32 i0 = 0; i0 < a.n; i0 += 8) {
        const __mmask8 in = a.n - i0 >= 8 ? __mmask8(0xFF) : __mmask8((1u << (a.n - i0)) - 1);
        const __m256i i = _mm256_add_epi32(_mm256_set1_epi32(int(i0)), iota);
        const __m256i w = Lanes(i, a.w0, a.runW);
        // A weight that comes to -1, 0 or 1 changes every weight after it:
        // rare enough to leave to the x87 form.
        if (_mm256_mask_cmple_epu32_mask(in, _mm256_add_epi32(w, _mm256_set1_epi32(1)), _mm256_set1_epi32(2)))
            return RunEndsScalar(a, u, v, z);
        const __m256i absW = _mm256_abs_epi32(w);
        const __m512d b = _mm512_cvtepu32_pd(absW);
        const __m512d rb = _mm512_div_pd(_mm512_set1_pd(1.0), b);
        const __mmask8 pow2 = _mm256_cmpeq_epi32_mask(
            _mm256_and_si256(absW, _mm256_sub_epi32(absW, _mm256_set1_epi32(1))), _mm256_setzero_si256());
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i0),
                            DivideLanes(Lanes(i, a.uw, a.runU), 256.0, w, b, rb, pow2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i0),
                            DivideLanes(Lanes(i, a.vw, a.runV), 256.0, w, b, rb, pow2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + i0),
                            DivideLanes(Lanes(i, a.zw, a.runZ), 65536.0, w, b, rb, pow2));
    }
}

#endif

}  // namespace

const PerspKernels kPerspScalar = {RunEndsScalar};

#ifdef ZARN_HAVE_WIDE
const PerspKernels kPerspWide = {RunEndsWide};
#else
const PerspKernels kPerspWide = kPerspScalar;
#endif

const PerspKernels& Persp() { return DepthWideAvailable() ? kPerspWide : kPerspScalar; }

}  // namespace fill
