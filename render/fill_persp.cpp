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

// The same work for AVX2, four ends at a time: without unsigned conversions
// and lane masks, the magnitudes are converted as signed and lifted by 2^32
// where they wrapped, and the masks are whole lanes.
ZARN_AVX2 inline __m256d Unsigned(__m128i x) {
    const __m256d d = _mm256_cvtepi32_pd(x);
    return _mm256_add_pd(
        d, _mm256_and_pd(_mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_LT_OQ), _mm256_set1_pd(4294967296.0)));
}

ZARN_AVX2 inline __m128i DivideLanes4(__m128i x, double scale, __m128i w, __m256d b, __m256d rb, __m256d pow2) {
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    const __m256d a = _mm256_mul_pd(Unsigned(_mm_abs_epi32(x)), _mm256_set1_pd(scale));
    __m256d t = _mm256_round_pd(_mm256_mul_pd(a, rb), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd(t, b, a);
    const __m256d short1 = _mm256_cmp_pd(r, b, _CMP_GE_OQ);
    t = _mm256_add_pd(t, _mm256_and_pd(short1, one));
    r = _mm256_sub_pd(r, _mm256_and_pd(short1, b));
    const __m256d exact =
        _mm256_andnot_pd(pow2, _mm256_and_pd(_mm256_cmp_pd(r, zero, _CMP_EQ_OQ), _mm256_cmp_pd(t, zero, _CMP_NEQ_OQ)));
    t = _mm256_sub_pd(t, _mm256_and_pd(exact, one));
    const __m256d negative =
        _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmplt_epi32(_mm_xor_si128(x, w), _mm_setzero_si128())));
    t = _mm256_blendv_pd(t, _mm256_sub_pd(zero, t), negative);
    return _mm256_cvttpd_epi32(t);
}

ZARN_AVX2 inline __m128i Lanes4(__m128i i, s32 x0, u32 step) {
    return _mm_add_epi32(_mm_set1_epi32(x0), _mm_mullo_epi32(i, _mm_set1_epi32(int(step))));
}

ZARN_AVX2 void RunEndsAvx2(const RunEndArgs& a, s32* u, s32* v, s32* z) {
    const __m128i iota = _mm_setr_epi32(0, 1, 2, 3);
    for (u32 i0 = 0; i0 < a.n; i0 += 4) {
        const u32 left = a.n - i0;
        const __m128i in = _mm_cmpgt_epi32(_mm_set1_epi32(int(left < 4 ? left : 4)), iota);
        const __m128i i = _mm_add_epi32(_mm_set1_epi32(int(i0)), iota);
        const __m128i w = Lanes4(i, a.w0, a.runW);
        // A weight of -1, 0 or 1 (w + 1 at most 2, unsigned): see RunEndsWide.
        const __m128i w1 = _mm_add_epi32(w, _mm_set1_epi32(1));
        const __m128i small =
            _mm_and_si128(in, _mm_cmpeq_epi32(_mm_max_epu32(w1, _mm_set1_epi32(2)), _mm_set1_epi32(2)));
        if (!_mm_testz_si128(small, small)) return RunEndsScalar(a, u, v, z);
        const __m128i absW = _mm_abs_epi32(w);
        const __m256d b = Unsigned(absW);
        const __m256d rb = _mm256_div_pd(_mm256_set1_pd(1.0), b);
        const __m256d pow2 = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(
            _mm_cmpeq_epi32(_mm_and_si128(absW, _mm_sub_epi32(absW, _mm_set1_epi32(1))), _mm_setzero_si128())));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i0),
                         DivideLanes4(Lanes4(i, a.uw, a.runU), 256.0, w, b, rb, pow2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i0),
                         DivideLanes4(Lanes4(i, a.vw, a.runV), 256.0, w, b, rb, pow2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(z + i0),
                         DivideLanes4(Lanes4(i, a.zw, a.runZ), 65536.0, w, b, rb, pow2));
    }
}

#endif

}  // namespace

const PerspKernels kPerspScalar = {RunEndsScalar};

#ifdef ZARN_HAVE_WIDE
const PerspKernels kPerspWide = {RunEndsWide};
const PerspKernels kPerspAvx2 = {RunEndsAvx2};
#else
const PerspKernels kPerspWide = kPerspScalar;
const PerspKernels kPerspAvx2 = kPerspScalar;
#endif

const PerspKernels& Persp() {
    if (DepthWideAvailable()) return kPerspWide;
    return DepthAvx2Available() ? kPerspAvx2 : kPerspScalar;
}

}  // namespace fill
