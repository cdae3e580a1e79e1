#include "platform/frame_convert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the placeholders of its own intrinsics as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define ZARN_HAVE_WIDE_CONVERT 1
#endif

namespace {

void BuildTable(const u8* pal, u32* table) {
    for (int i = 0; i < 256; i++)
        table[i] = 0xFF000000u | u32(pal[3 * i]) << 16 | u32(pal[3 * i + 1]) << 8 | u32(pal[3 * i + 2]);
}

}  // namespace

void ConvertIndexedRowsScalar(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* pal) {
    u32 table[256];
    BuildTable(pal, table);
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
#define ZARN_AVX2 __attribute__((target("avx2")))

// Eight pixels per gather from the 32-bit colour table: the fewest
// instructions, but gathers are slow on some processors (and microcode
// mitigations made them slower on others).
ZARN_AVX2 void ConvertIndexedRowsGather(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                                        const u8* pal) {
    alignas(32) u32 table[256];
    BuildTable(pal, table);
    const int* base = reinterpret_cast<const int*>(table);
    for (u32 y = 0; y < height; y++, src += srcPitch, dst += dstPitch) {
        u32* out = reinterpret_cast<u32*>(dst);
        u32 x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
            const __m256i i0 = _mm256_cvtepu8_epi32(lo), i1 = _mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8));
            const __m256i i2 = _mm256_cvtepu8_epi32(hi), i3 = _mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8));
            __m256i* o = reinterpret_cast<__m256i*>(out + x);
            _mm256_storeu_si256(o, _mm256_i32gather_epi32(base, i0, 4));
            _mm256_storeu_si256(o + 1, _mm256_i32gather_epi32(base, i1, 4));
            _mm256_storeu_si256(o + 2, _mm256_i32gather_epi32(base, i2, 4));
            _mm256_storeu_si256(o + 3, _mm256_i32gather_epi32(base, i3, 4));
        }
        for (; x < width; x++) out[x] = table[src[x]];
    }
}

namespace {

// Four table entries, picked by the four bytes of `bytes` from the lowest.
ZARN_AVX2 inline __m128i Four(const u32* table, u32 bytes) {
    __m128i v = _mm_cvtsi32_si128(int(table[bytes & 0xFF]));
    v = _mm_insert_epi32(v, int(table[(bytes >> 8) & 0xFF]), 1);
    v = _mm_insert_epi32(v, int(table[(bytes >> 16) & 0xFF]), 2);
    return _mm_insert_epi32(v, int(table[bytes >> 24]), 3);
}

}  // namespace

// One plain table look-up per pixel, eight bytes read at a time and the
// entries packed into whole 32-byte stores: the loads keep both load ports
// busy on every processor, where the gathers do on some only.
ZARN_AVX2 void ConvertIndexedRowsLookup(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                                        const u8* pal) {
    alignas(32) u32 table[256];
    BuildTable(pal, table);
    for (u32 y = 0; y < height; y++, src += srcPitch, dst += dstPitch) {
        u32* out = reinterpret_cast<u32*>(dst);
        u32 x = 0;
        for (; x + 16 <= width; x += 16) {
            u32 b[4];
            std::memcpy(b, src + x, 16);
            __m256i* o = reinterpret_cast<__m256i*>(out + x);
            _mm256_storeu_si256(o, _mm256_set_m128i(Four(table, b[1]), Four(table, b[0])));
            _mm256_storeu_si256(o + 1, _mm256_set_m128i(Four(table, b[3]), Four(table, b[2])));
        }
        for (; x < width; x++) out[x] = table[src[x]];
    }
}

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

bool ConvertWideAvailable() { return CpuTier_BytePermutes(); }
bool ConvertAvx2Available() { return CpuTier_Current() >= CpuTier::Avx2; }

#else

void ConvertIndexedRowsWide(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                            const u8* pal) {
    ConvertIndexedRowsScalar(src, srcPitch, dst, dstPitch, width, height, pal);
}

void ConvertIndexedRowsGather(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* pal) {
    ConvertIndexedRowsScalar(src, srcPitch, dst, dstPitch, width, height, pal);
}

void ConvertIndexedRowsLookup(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* pal) {
    ConvertIndexedRowsScalar(src, srcPitch, dst, dstPitch, width, height, pal);
}

bool ConvertWideAvailable() { return false; }
bool ConvertAvx2Available() { return false; }

#endif

namespace {

// The faster of the two AVX2 forms here: each converts a band of a 1080p
// frame three times in turn and keeps its best time, a fraction of a
// millisecond in all. Both give the same pixels, so the choice shows only in
// the time.
ConvertRowsFn MeasureAvx2() {
    constexpr u32 kW = 1920, kH = 48;
    std::vector<u8> src(size_t(kW) * kH), pal(768);
    std::vector<u32> dst(size_t(kW) * kH);
    u32 x = 1;
    for (u8& p : src) p = u8((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < 768; i++) pal[size_t(i)] = u8(i * 37);
    const ConvertRowsFn forms[2] = {ConvertIndexedRowsLookup, ConvertIndexedRowsGather};
    double best[2] = {1e30, 1e30};
    for (int round = 0; round < 3; round++)
        for (int f = 0; f < 2; f++) {
            const auto t0 = std::chrono::steady_clock::now();
            forms[f](src.data(), kW, reinterpret_cast<u8*>(dst.data()), kW * 4, kW, kH, pal.data());
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best[f] = std::min(best[f], t);
        }
    return best[1] < best[0] ? forms[1] : forms[0];
}

}  // namespace

ConvertRowsFn ConvertIndexedRowsAvx2() {
    static const ConvertRowsFn s_chosen = MeasureAvx2();
    return s_chosen;
}

ConvertRowsFn ConvertIndexedRowsBest() {
    if (ConvertWideAvailable()) return ConvertIndexedRowsWide;
    return ConvertAvx2Available() ? ConvertIndexedRowsAvx2() : ConvertIndexedRowsScalar;
}

const char* ConvertFormName(ConvertRowsFn form) {
    if (form == ConvertIndexedRowsWide) return "byte permutes";
    if (form == ConvertIndexedRowsGather && form != ConvertIndexedRowsScalar) return "gathers";
    if (form == ConvertIndexedRowsLookup && form != ConvertIndexedRowsScalar) return "table look-ups";
    return "scalar";
}
