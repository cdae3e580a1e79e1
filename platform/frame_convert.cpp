#include "platform/frame_convert.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the placeholders of its own intrinsics as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define ZARN_HAVE_WIDE_CONVERT 1
#endif

void ConvertIndexedRowsScalar(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* pal) {
    u32 table[256];
    for (int i = 0; i < 256; i++)
        table[i] = 0xFF000000u | u32(pal[3 * i]) << 16 | u32(pal[3 * i + 1]) << 8 | u32(pal[3 * i + 2]);
    for (u32 y = 0; y < height; y++, src += srcPitch, dst += dstPitch) {
        u32* out = reinterpret_cast<u32*>(dst);
        u32 x = 0;
        for (; x + 4 <= width; x += 4) {
            out[x] = table[src[x]];
            out[x + 1] = table[src[x + 1]];
            out[x + 2] = table[src[x + 2]];
            out[x + 3] = table[src[x + 3]];
        }
        for (; x < width; x++) out[x] = table[src[x]];
    }
}

#ifdef ZARN_HAVE_WIDE_CONVERT

#define ZARN_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

// One channel of 64 pixels: the low seven bits pick from the two lower
// quarters or the two upper quarters of the plane, bit 7 chooses between them.
ZARN_WIDE inline __m512i Channel(const __m512i plane[4], __m512i idx, __mmask64 high) {
    const __m512i lo = _mm512_permutex2var_epi8(plane[0], idx, plane[1]);
    const __m512i hi = _mm512_permutex2var_epi8(plane[2], idx, plane[3]);
    return _mm512_mask_blend_epi8(high, lo, hi);
}

// Byte order that makes the in-lane unpacks below come out as pixels 0..63
// in order: position 16L + 4q + j takes pixel 16q + 4L + j.
ZARN_WIDE inline __m512i UnpackOrder() {
    alignas(64) u8 order[64];
    for (int L = 0; L < 4; L++)
        for (int q = 0; q < 4; q++)
            for (int j = 0; j < 4; j++) order[16 * L + 4 * q + j] = u8(16 * q + 4 * L + j);
    return _mm512_load_si512(order);
}

// Converts n (1..64) pixels.
ZARN_WIDE inline void Convert64(const u8* src, u32* out, u32 n, const __m512i r[4], const __m512i g[4],
                                const __m512i b[4], __m512i order) {
    const __mmask64 in = n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
    __m512i idx = _mm512_maskz_loadu_epi8(in, src);
    idx = _mm512_permutexvar_epi8(order, idx);
    const __mmask64 high = _mm512_movepi8_mask(idx);
    const __m512i R = Channel(r, idx, high), G = Channel(g, idx, high), B = Channel(b, idx, high);
    const __m512i A = _mm512_set1_epi8(char(0xFF));
    const __m512i bgLo = _mm512_unpacklo_epi8(B, G), bgHi = _mm512_unpackhi_epi8(B, G);
    const __m512i raLo = _mm512_unpacklo_epi8(R, A), raHi = _mm512_unpackhi_epi8(R, A);
    const __m512i px[4] = {_mm512_unpacklo_epi16(bgLo, raLo), _mm512_unpackhi_epi16(bgLo, raLo),
                           _mm512_unpacklo_epi16(bgHi, raHi), _mm512_unpackhi_epi16(bgHi, raHi)};
    if (n >= 64) {
        for (int k = 0; k < 4; k++) _mm512_storeu_si512(out + 16 * k, px[k]);
        return;
    }
    for (u32 k = 0; k < 4 && 16 * k < n; k++) {
        const u32 left = n - 16 * k;
        const __mmask16 m = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
        _mm512_mask_storeu_epi32(out + 16 * k, m, px[k]);
    }
}

}  // namespace

ZARN_WIDE void ConvertIndexedRowsWide(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                                      const u8* pal) {
    alignas(64) u8 planes[3][256];
    for (int i = 0; i < 256; i++) {
        planes[0][i] = pal[3 * i];
        planes[1][i] = pal[3 * i + 1];
        planes[2][i] = pal[3 * i + 2];
    }
    __m512i r[4], g[4], b[4];
    for (int q = 0; q < 4; q++) {
        r[q] = _mm512_load_si512(planes[0] + 64 * q);
        g[q] = _mm512_load_si512(planes[1] + 64 * q);
        b[q] = _mm512_load_si512(planes[2] + 64 * q);
    }
    const __m512i order = UnpackOrder();
    for (u32 y = 0; y < height; y++, src += srcPitch, dst += dstPitch) {
        u32* out = reinterpret_cast<u32*>(dst);
        for (u32 x = 0; x < width; x += 64) Convert64(src + x, out + x, width - x, r, g, b, order);
    }
}

bool ConvertWideAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

#else

void ConvertIndexedRowsWide(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                            const u8* pal) {
    ConvertIndexedRowsScalar(src, srcPitch, dst, dstPitch, width, height, pal);
}

bool ConvertWideAvailable() { return false; }

#endif

ConvertRowsFn ConvertIndexedRowsBest() {
    static const ConvertRowsFn s_best = ConvertWideAvailable() ? ConvertIndexedRowsWide : ConvertIndexedRowsScalar;
    return s_best;
}
