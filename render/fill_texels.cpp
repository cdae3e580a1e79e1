/*
 * Draws short texture runs in two interchangeable ways, one pixel at a time or in 16-lane halves,
 * behind one function pointer. Either way the coordinates become a texel index, the texel becomes
 * a colour, and the mask and key then decide which bytes are stored. Texels() picks the kernel
 * set, and the wide draw picks a template instance by colour form. Both paths must return the same
 * bits and write the same bytes, so a change to the index, clamp or key rule belongs in both.
 */
#include "render/fill_texels.h"

#include <cstdint>

#include "render/fill_depth.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the placeholders of its own intrinsics as (maybe) uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#define ZARN_HAVE_WIDE_TEXELS 1
#endif

namespace fill {

namespace {

u32 DrawScalar(u8* px, u32 bits, u32 n, const TexelRun& r) {
    u32 u = r.u, v = r.v, g = r.g, drawn = 0;
    const u32 s = r.shift;
    for (u32 k = 0; k < n; k++) {
        const u8 texel = r.map[((((v >> s) & 0xFF00) | ((u >> (s + 8)) & 0xFF)) & r.mask)];
        u8 c = texel;
        if (r.colour == TexelColour::Row) c = r.table[texel];
        else if (r.colour == TexelColour::Shade) {
            // The byte is taken before the clamp: g = 0x120000 gives 18, hence row 15, and a g
            // just below zero wraps to 255 and also lands on row 15.
            const u32 row = (g >> 16) & 0xFF;
            c = r.table[((row > 15 ? 15 : row) << 8) | texel];
        }
        if ((bits >> k) & 1 && !(r.key && texel == 0)) {
            px[k] = c;
            drawn |= 1u << k;
        }
        u += r.du;
        v += r.dv;
        g += r.dg;
    }
    return drawn;
}

#ifdef ZARN_HAVE_WIDE_TEXELS

#define ZARN_WIDE __attribute__((target("avx512f,avx512bw,avx512vl")))

// The bytes base[index] of 16 lanes. Each is read as the aligned 4-byte word
// that holds it: such a word never reaches into another memory page, so the
// gather touches no page the byte itself is not on.
ZARN_WIDE inline __m512i GatherBytes(const u8* base, __m512i index) {
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
    const u8* const aligned = reinterpret_cast<const u8*>(b & ~std::uintptr_t(3));
    // With base 2 bytes past a word boundary and index 3, off is 5: the word at offset 4 is loaded
    // and shifted right by 8 bits, leaving base[3].
    const __m512i off = _mm512_add_epi32(index, _mm512_set1_epi32(int(b & 3)));
    const __m512i words = _mm512_i32gather_epi32(_mm512_andnot_si512(_mm512_set1_epi32(3), off), aligned, 1);
    const __m512i shift = _mm512_slli_epi32(_mm512_and_si512(off, _mm512_set1_epi32(3)), 3);
    return _mm512_and_si512(_mm512_srlv_epi32(words, shift), _mm512_set1_epi32(0xFF));
}

template <TexelColour C>
ZARN_WIDE inline __m128i Colours16(const TexelRun& r, __m512i u, __m512i v, __m512i g, __mmask16* nonzero) {
    const __m128i s = _mm_cvtsi32_si128(int(r.shift)), s8 = _mm_cvtsi32_si128(int(r.shift + 8));
    const __m512i index =
        _mm512_and_si512(_mm512_or_si512(_mm512_and_si512(_mm512_srl_epi32(v, s), _mm512_set1_epi32(0xFF00)),
                                         _mm512_and_si512(_mm512_srl_epi32(u, s8), _mm512_set1_epi32(0xFF))),
                         _mm512_set1_epi32(int(r.mask)));
    // All 16 lanes are loaded, even those past n or cleared in bits; the key test below uses the
    // texel, since a nonzero texel may map to colour 0.
    const __m512i texel = GatherBytes(r.map, index);
    *nonzero = _mm512_test_epi32_mask(texel, texel);
    __m512i c = texel;
    if constexpr (C == TexelColour::Row) {
        c = GatherBytes(r.table, texel);
    } else if constexpr (C == TexelColour::Shade) {
        const __m512i row = _mm512_min_epu32(_mm512_and_si512(_mm512_srli_epi32(g, 16), _mm512_set1_epi32(0xFF)),
                                             _mm512_set1_epi32(15));
        c = GatherBytes(r.table, _mm512_or_si512(_mm512_slli_epi32(row, 8), texel));
    }
    return _mm512_cvtepi32_epi8(c);
}

template <TexelColour C>
ZARN_WIDE u32 DrawWideAs(u8* px, u32 bits, u32 n, const TexelRun& r) {
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // Lane k starts at u + k * du modulo 2^32, which equals the scalar loop's repeated sum even
    // when it wraps.
    const __m512i u0 =
        _mm512_add_epi32(_mm512_set1_epi32(int(r.u)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(r.du))));
    const __m512i v0 =
        _mm512_add_epi32(_mm512_set1_epi32(int(r.v)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(r.dv))));
    __m512i g0 = _mm512_setzero_si512(), g1 = g0;
    if constexpr (C == TexelColour::Shade) {
        g0 = _mm512_add_epi32(_mm512_set1_epi32(int(r.g)), _mm512_mullo_epi32(iota, _mm512_set1_epi32(int(r.dg))));
        g1 = _mm512_add_epi32(g0, _mm512_set1_epi32(int(r.dg * 16)));
    }
    __mmask16 nz0, nz1 = 0;
    const __m128i lo = Colours16<C>(r, u0, v0, g0, &nz0);
    __m128i hi = _mm_setzero_si128();
    // Runs of 16 or fewer skip the second set of gathers.
    if (n > 16) {
        const __m512i u1 = _mm512_add_epi32(u0, _mm512_set1_epi32(int(r.du * 16)));
        const __m512i v1 = _mm512_add_epi32(v0, _mm512_set1_epi32(int(r.dv * 16)));
        hi = Colours16<C>(r, u1, v1, g1, &nz1);
    }
    // A full run needs its own case because shifting a 32-bit value by 32 is undefined; n = 20
    // gives 0xFFFFF.
    u32 keep = bits & (n >= 32 ? ~0u : (1u << n) - 1);
    if (r.key) keep &= u32(nz0) | (u32(nz1) << 16);
    // The masked store leaves unselected bytes untouched, so a short run near a buffer's end
    // writes nothing beyond it.
    _mm256_mask_storeu_epi8(px, keep, _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1));
    return keep;
}

ZARN_WIDE u32 DrawWide(u8* px, u32 bits, u32 n, const TexelRun& r) {
    switch (r.colour) {
        case TexelColour::Plain:
            return DrawWideAs<TexelColour::Plain>(px, bits, n, r);
        case TexelColour::Row:
            return DrawWideAs<TexelColour::Row>(px, bits, n, r);
        default:
            return DrawWideAs<TexelColour::Shade>(px, bits, n, r);
    }
}

#endif

}  // namespace

const TexelKernels kTexelScalar = {DrawScalar};

#ifdef ZARN_HAVE_WIDE_TEXELS
const TexelKernels kTexelWide = {DrawWide};
#else
const TexelKernels kTexelWide = kTexelScalar;
#endif

const TexelKernels& Texels() {
    // The choice is made on the first call and kept.
    static const TexelKernels& s_kernels = DepthWideAvailable() ? kTexelWide : kTexelScalar;
    return s_kernels;
}

}  // namespace fill
