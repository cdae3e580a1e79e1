#include "render/fill_texel.h"

#include <cstdint>

#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"
#include "render/fill_wide.h"

namespace fill {

namespace {

[[gnu::always_inline]] inline void LandscapeRunScalar(const u8* map, u32 mask, u32 u, u32 v, u32 du, u32 dv,
                                                      const u8* fogRow, u32 n, u8* out) {
    for (u32 k = 0; k < n; k++) out[k] = fogRow[map[TexelIndex88(u + k * du, v + k * dv, mask)]];
}

[[gnu::always_inline]] inline void LandscapeSpanLoop(const u8* map, u32 mask, const FogRun* runs, const u32* pass,
                                                     u32 w, u8* px) {
    for (u32 i = 0, k0 = 0; k0 < w; i++, k0 += 32) {
        const u32 run = w - k0 < 32 ? w - k0 : 32;
        const u32 bits = pass ? pass[i] : ~0u;
        if (!bits) continue;
        u8 colours[32];
        const FogRun& r = runs[i];
        LandscapeRunScalar(map, mask, r.u, r.v, r.du, r.dv, r.fogRow, run, colours);
        for (u32 k = 0; k < run; k++)
            if (bits >> k & 1) px[k0 + k] = colours[k];
    }
}

void LandscapeSpanScalar(const u8* map, u32 mask, const FogRun* runs, const u32* pass, u32 w, u8* px) {
    LandscapeSpanLoop(map, mask, runs, pass, w, px);
}

#ifdef ZARN_HAVE_WIDE

// The same loop compiled for AVX2.
ZARN_AVX2 void LandscapeSpanAvx2(const u8* map, u32 mask, const FogRun* runs, const u32* pass, u32 w, u8* px) {
    LandscapeSpanLoop(map, mask, runs, pass, w, px);
}

#define ZARN_TEXEL_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// The texels of 16 pixels, as the low byte of each lane. Each is read as the
// aligned 4-byte word that holds it: such a word never crosses a page, so the
// bytes read beside a texel are harmless and dropped.
ZARN_TEXEL_WIDE inline __m512i Texels16(const u8* base, u32 misalign, __m512i U, __m512i V, __m512i mask,
                                        __mmask16 in) {
    const __m512i index =
        _mm512_and_si512(_mm512_or_si512(_mm512_and_si512(V, _mm512_set1_epi32(0xFF00)),
                                         _mm512_and_si512(_mm512_srli_epi32(U, 8), _mm512_set1_epi32(0xFF))),
                         mask);
    const __m512i at = _mm512_add_epi32(index, _mm512_set1_epi32(int(misalign)));
    const __m512i word =
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), in, _mm512_andnot_si512(_mm512_set1_epi32(3), at), base, 1);
    return _mm512_srlv_epi32(word, _mm512_slli_epi32(_mm512_and_si512(at, _mm512_set1_epi32(3)), 3));
}

ZARN_TEXEL_WIDE inline __m512i GatheredTexels(const u8* map, u32 mask, __m512i U0, __m512i V0, __m512i U1, __m512i V1,
                                              __mmask32 in) {
    const u32 misalign = static_cast<u32>(reinterpret_cast<uintptr_t>(map) & 3);
    const u8* const base = map - misalign;
    const __m512i m = _mm512_set1_epi32(int(mask));
    const __m512i t0 = Texels16(base, misalign, U0, V0, m, __mmask16(in));
    const __m512i t1 = Texels16(base, misalign, U1, V1, m, __mmask16(in >> 16));
    return _mm512_castsi256_si512(_mm256_set_m128i(_mm512_cvtepi32_epi8(t1), _mm512_cvtepi32_epi8(t0)));
}

// Whether the pixels of `in` all take their texels from the texture row of
// the first, in a texture at most 128 texels wide: those texels then fit two
// registers.
ZARN_TEXEL_WIDE inline bool OneRow(u32 mask, u32 v, __m512i V0, __m512i V1, __mmask32 in) {
    if (mask & 0x80) return false;
    const __m512i rows = _mm512_set1_epi32(int(mask & 0xFF00)), first = _mm512_set1_epi32(int(v & mask & 0xFF00));
    const __mmask16 lo = _mm512_cmpeq_epi32_mask(_mm512_and_si512(V0, rows), first);
    const __mmask16 hi = _mm512_cmpeq_epi32_mask(_mm512_and_si512(V1, rows), first);
    return (in & ~(u32(lo) | u32(hi) << 16)) == 0;
}

// The texels of a run within one texture row (see OneRow), picked from the
// row by one byte permute. Only the row's texels that the mask can reach are
// loaded.
ZARN_TEXEL_WIDE inline __m512i RowTexels(const u8* map, u32 mask, u32 v, __m512i U0, __m512i U1) {
    const u8* const row = map + (v & mask & 0xFF00);
    const u32 n = (mask & 0xFF) + 1;
    auto first = [](u32 k) { return k >= 64 ? ~__mmask64(0) : (__mmask64(1) << k) - 1; };
    const __m512i lo = _mm512_maskz_loadu_epi8(first(n), row);
    const __m512i hi = _mm512_maskz_loadu_epi8(first(n > 64 ? n - 64 : 0), row + 64);
    const __m512i columns = _mm512_set1_epi32(int(mask & 0xFF));
    const __m512i c0 = _mm512_and_si512(_mm512_srli_epi32(U0, 8), columns);
    const __m512i c1 = _mm512_and_si512(_mm512_srli_epi32(U1, 8), columns);
    const __m512i index = _mm512_castsi256_si512(_mm256_set_m128i(_mm512_cvtepi32_epi8(c1), _mm512_cvtepi32_epi8(c0)));
    return _mm512_permutex2var_epi8(lo, index, hi);
}

// The colours of the first n of 32 pixels (the others are left 0).
ZARN_TEXEL_WIDE inline __m256i RunColours(const u8* map, u32 mask, u32 u, u32 v, u32 du, u32 dv, const u8* fogRow,
                                          __mmask32 in) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i U0 =
        _mm512_add_epi32(_mm512_set1_epi32(int(u)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(du))));
    const __m512i V0 =
        _mm512_add_epi32(_mm512_set1_epi32(int(v)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(dv))));
    const __m512i U1 = _mm512_add_epi32(U0, _mm512_set1_epi32(int(du * 16)));
    const __m512i V1 = _mm512_add_epi32(V0, _mm512_set1_epi32(int(dv * 16)));
    const __m512i texels =
        OneRow(mask, v, V0, V1, in) ? RowTexels(map, mask, v, U0, U1) : GatheredTexels(map, mask, U0, V0, U1, V1, in);
    // The fog row in four registers: the low seven bits of a texel pick a
    // byte from a pair of them, the top bit picks the pair.
    const __m512i low = _mm512_permutex2var_epi8(_mm512_loadu_si512(fogRow), texels, _mm512_loadu_si512(fogRow + 64));
    const __m512i high =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(fogRow + 128), texels, _mm512_loadu_si512(fogRow + 192));
    return _mm512_castsi512_si256(_mm512_mask_blend_epi8(_mm512_movepi8_mask(texels), low, high));
}

// One call for the whole span, so that the runs' gathers overlap.
ZARN_TEXEL_WIDE void LandscapeSpanWide(const u8* map, u32 mask, const FogRun* runs, const u32* pass, u32 w, u8* px) {
    for (u32 i = 0, k0 = 0; k0 < w; i++, k0 += 32) {
        const __mmask32 keep = InMask(w - k0) & (pass ? pass[i] : ~0u);
        if (!keep) continue;
        const FogRun& r = runs[i];
        const __m256i c = RunColours(map, mask, r.u, r.v, r.du, r.dv, r.fogRow, keep);
        if (keep == ~__mmask32(0)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k0), c);
        else _mm256_mask_storeu_epi8(px + k0, keep, c);
    }
}

#endif

}  // namespace

const TexelKernels kTexelScalar = {LandscapeSpanScalar};

#ifdef ZARN_HAVE_WIDE
const TexelKernels kTexelWide = {LandscapeSpanWide};
const TexelKernels kTexelAvx2 = {LandscapeSpanAvx2};

// An AVX-512 CPU without the byte permutes (VBMI) takes the AVX2 form.
bool TexelWideAvailable() { return CpuTier_BytePermutes(); }
#else
const TexelKernels kTexelWide = kTexelScalar;
const TexelKernels kTexelAvx2 = kTexelScalar;
bool TexelWideAvailable() { return false; }
#endif

const TexelKernels& Texel() {
    if (TexelWideAvailable()) return kTexelWide;
    return DepthAvx2Available() ? kTexelAvx2 : kTexelScalar;
}

}  // namespace fill
