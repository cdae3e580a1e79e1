#include "render/fill_depth.h"
#include "render/fill_wide.h"

namespace fill {

namespace {

// Branch-free so that the compiler can vectorise them.
void FlatScalar(bool write, u8* __restrict px, u16* __restrict cell, u32 d, u32 dx, u32 n, u8 colour) {
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        px[k] = pass ? colour : px[k];
    }
}

void TintScalar(bool write, u8* __restrict px, u16* __restrict cell, u32 d, u32 dx, u32 n, u8 bank) {
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        px[k] = pass ? static_cast<u8>((px[k] & 0x0F) | bank) : px[k];
    }
}

void MaskScalar(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n, u8* __restrict mask) {
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        mask[k] = pass ? 0xFF : 0;
    }
}

u32 Test32Scalar(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n) {
    u32 bits = 0;
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        bits |= u32(pass) << k;
    }
    return bits;
}

void TestRunsScalar(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n, u32* __restrict bits) {
    for (u32 k = 0, i = 0; k < n; k += 32, i++)
        bits[i] = Test32Scalar(write, cell + k, d + k * dx, dx, n - k < 32 ? n - k : 32);
}

void TestRunsFromScalar(bool write, u16* __restrict cell, const u32* __restrict starts, u32 dx, u32 n,
                        u32* __restrict bits) {
    for (u32 k = 0, i = 0; k < n; k += 32, i++)
        bits[i] = Test32Scalar(write, cell + k, starts[i], dx, n - k < 32 ? n - k : 32);
}

void Select32Scalar(u8* __restrict px, const u8* __restrict colours, u32 bits, u32 n) {
    for (u32 k = 0; k < n; k++) px[k] = (bits >> k) & 1 ? colours[k] : px[k];
}

void WriteCells32Scalar(u16* cell, u32 d, u32 dx, u32 bits, u32 n) {
    for (u32 k = 0; k < n; k++, d += dx) cell[k] = (bits >> k) & 1 ? DepthOf(d) : cell[k];
}

bool ReachesScalar(const u16* cell, u32 n, u16 limit) {
    u32 reached = 0;
    for (u32 x = 0; x < n; x++) reached |= cell[x] >= limit;
    return reached;
}

#ifdef ZARN_HAVE_WIDE

// Below this many pixels setting up the vectors costs more than it saves.
constexpr u32 kWideMin = 24;

ZARN_WIDE void FlatWide(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 colour) {
    if (n < kWideMin) return FlatScalar(write, px, cell, d, dx, n, colour);
    const __m256i c = _mm256_set1_epi8(char(colour));
    Depth32 s = Start(d, dx);
    for (u32 k = 0; k < n; k += 32) {
        const __mmask32 pass = Test(write, cell + k, s, InMask(n - k));
        if (pass == ~__mmask32(0)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k), c);
        else _mm256_mask_storeu_epi8(px + k, pass, c);
    }
}

ZARN_WIDE void TintWide(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 bank) {
    if (n < kWideMin) return TintScalar(write, px, cell, d, dx, n, bank);
    const __m256i low = _mm256_set1_epi8(0x0F), b = _mm256_set1_epi8(char(bank));
    Depth32 s = Start(d, dx);
    for (u32 k = 0; k < n; k += 32) {
        const __mmask32 in = InMask(n - k);
        const __mmask32 pass = Test(write, cell + k, s, in);
        const __m256i p = _mm256_maskz_loadu_epi8(in, px + k);
        _mm256_mask_storeu_epi8(px + k, pass, _mm256_or_si256(_mm256_and_si256(p, low), b));
    }
}

ZARN_WIDE void MaskWide(bool write, u16* cell, u32 d, u32 dx, u32 n, u8* mask) {
    if (n < kWideMin) return MaskScalar(write, cell, d, dx, n, mask);
    Depth32 s = Start(d, dx);
    for (u32 k = 0; k < n; k += 32) {
        const __mmask32 in = InMask(n - k);
        _mm256_mask_storeu_epi8(mask + k, in, _mm256_movm_epi8(Test(write, cell + k, s, in)));
    }
}

ZARN_WIDE u32 Test32Wide(bool write, u16* cell, u32 d, u32 dx, u32 n) {
    Depth32 s = Start(d, dx);
    return Test(write, cell, s, InMask(n));
}

ZARN_WIDE void TestRunsWide(bool write, u16* cell, u32 d, u32 dx, u32 n, u32* bits) {
    Depth32 s = Start(d, dx);
    for (u32 k = 0, i = 0; k < n; k += 32, i++) bits[i] = Test(write, cell + k, s, InMask(n - k));
}

ZARN_WIDE void TestRunsFromWide(bool write, u16* cell, const u32* starts, u32 dx, u32 n, u32* bits) {
    // The lane offsets are the same for every run: only the start changes.
    const Depth32 offsets = Start(0, dx);
    Depth32 s;
    s.stride = offsets.stride;
    for (u32 k = 0, i = 0; k < n; k += 32, i++) {
        const __m512i d = _mm512_set1_epi32(int(starts[i]));
        s.lo = _mm512_add_epi32(d, offsets.lo);
        s.hi = _mm512_add_epi32(d, offsets.hi);
        bits[i] = Test(write, cell + k, s, InMask(n - k));
    }
}

ZARN_WIDE void Select32Wide(u8* px, const u8* colours, u32 bits, u32 n) {
    _mm256_mask_storeu_epi8(px, bits & InMask(n), _mm256_maskz_loadu_epi8(InMask(n), colours));
}

ZARN_WIDE void WriteCells32Wide(u16* cell, u32 d, u32 dx, u32 bits, u32 n) {
    _mm512_mask_storeu_epi16(cell, bits & InMask(n), CellValues(Start(d, dx)));
}

ZARN_WIDE bool ReachesWide(const u16* cell, u32 n, u16 limit) {
    const __m512i lim = _mm512_set1_epi16(s16(limit));
    u32 x = 0;
    for (; x + 64 <= n; x += 64) {
        const __mmask32 lo = _mm512_cmpge_epu16_mask(_mm512_loadu_si512(cell + x), lim);
        const __mmask32 hi = _mm512_cmpge_epu16_mask(_mm512_loadu_si512(cell + x + 32), lim);
        if (lo | hi) return true;
    }
    for (; x < n; x += 32) {
        const __mmask32 in = InMask(n - x);
        if (_mm512_mask_cmpge_epu16_mask(in, _mm512_maskz_loadu_epi16(in, cell + x), lim)) return true;
    }
    return false;
}

#endif

}  // namespace

const DepthKernels kDepthScalar = {FlatScalar,         TintScalar,     MaskScalar,         Test32Scalar, TestRunsScalar,
                                   TestRunsFromScalar, Select32Scalar, WriteCells32Scalar, ReachesScalar};

#ifdef ZARN_HAVE_WIDE
const DepthKernels kDepthWide = {FlatWide,         TintWide,     MaskWide,         Test32Wide, TestRunsWide,
                                 TestRunsFromWide, Select32Wide, WriteCells32Wide, ReachesWide};

bool DepthWideAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}
#else
const DepthKernels kDepthWide = kDepthScalar;
bool DepthWideAvailable() { return false; }
#endif

const DepthKernels& Depth() {
    static const DepthKernels& s_kernels = DepthWideAvailable() ? kDepthWide : kDepthScalar;
    return s_kernels;
}

}  // namespace fill
