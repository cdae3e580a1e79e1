/*
 * Tests spans of pixels against a depth buffer and writes colours, masks, pass bits or depths for
 * them. The kernels exist in scalar, AVX2 and AVX-512 forms, gathered in tables of function
 * pointers, and Depth picks the table for the current CPU tier. The inline loops define the
 * result; the vector forms compute the same in steps of 16, 32 or 64 and hand short spans or
 * remainders to those loops or to lane masks. Depths are stepped with their fraction bits kept and
 * cut to 16 bits only for comparing and storing. A caller can draw at once, or test first and
 * later apply the kept bits with select32 and writeCells32.
 */
#include "render/fill_depth.h"
#include "render/fill_wide.h"

#include "platform/cpu_tier.h"

namespace fill {

namespace {

// Branch-free so that the compiler can vectorise them. Each is compiled
// twice: for the baseline CPU and for AVX2 (see ZARN_DEPTH_FORMS).
[[gnu::always_inline]] inline void FlatLoop(bool write, u8* __restrict px, u16* __restrict cell, u32 d, u32 dx, u32 n,
                                            u8 colour) {
    // Failing pixels get their old colour and cell stored back, which keeps the loop free of
    // branches but means the whole span is written even when nothing passes. Equal depths pass: d
    // = 0x1280 gives depth 0x12, which passes over a cell of 0x12.
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        px[k] = pass ? colour : px[k];
    }
}

[[gnu::always_inline]] inline void TintLoop(bool write, u8* __restrict px, u16* __restrict cell, u32 d, u32 dx, u32 n,
                                            u8 bank) {
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        // The bank is ORed in whole, so its low nibble must be 0: pixel 0x37 with bank 0x50
        // becomes 0x57.
        px[k] = pass ? static_cast<u8>((px[k] & 0x0F) | bank) : px[k];
    }
}

[[gnu::always_inline]] inline void MaskLoop(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n,
                                            u8* __restrict mask) {
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        // Failing pixels are set to 0 as well, so the mask needs no clearing beforehand.
        mask[k] = pass ? 0xFF : 0;
    }
}

// Bit 0 is the first pixel. More than 32 pixels would shift past the width of bits.
[[gnu::always_inline]] inline u32 Test32Loop(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n) {
    u32 bits = 0;
    for (u32 k = 0; k < n; k++, d += dx) {
        const u16 v = DepthOf(d), c = cell[k];
        const bool pass = c >= v;
        cell[k] = pass && write ? v : c;
        bits |= u32(pass) << k;
    }
    return bits;
}

[[gnu::always_inline]] inline void TestRunsLoop(bool write, u16* __restrict cell, u32 d, u32 dx, u32 n,
                                                u32* __restrict bits) {
    // Fills one word per started run of 32, so bits needs n / 32 rounded up: 70 pixels give runs
    // of 32, 32 and 6. The start d + k * dx equals stepping k times, even when the depth wraps.
    for (u32 k = 0, i = 0; k < n; k += 32, i++)
        bits[i] = Test32Loop(write, cell + k, d + k * dx, dx, n - k < 32 ? n - k : 32);
}

[[gnu::always_inline]] inline void TestRunsFromLoop(bool write, u16* __restrict cell, const u32* __restrict starts,
                                                    u32 dx, u32 n, u32* __restrict bits) {
    // Only the start of each run comes from starts; inside a run the depth still steps by dx.
    for (u32 k = 0, i = 0; k < n; k += 32, i++)
        bits[i] = Test32Loop(write, cell + k, starts[i], dx, n - k < 32 ? n - k : 32);
}

[[gnu::always_inline]] inline void Select32Loop(u8* __restrict px, const u8* __restrict colours, u32 bits, u32 n) {
    // Bits at n and above are ignored, and colours is read for pixels that passed only.
    for (u32 k = 0; k < n; k++) px[k] = (bits >> k) & 1 ? colours[k] : px[k];
}

[[gnu::always_inline]] inline void WriteCells32Loop(u16* cell, u32 d, u32 dx, u32 bits, u32 n) {
    // No depth test is made here: the caller's bits decide, and d must be the depth used for the
    // test that produced them.
    for (u32 k = 0; k < n; k++, d += dx) cell[k] = (bits >> k) & 1 ? DepthOf(d) : cell[k];
}

[[gnu::always_inline]] inline bool ReachesLoop(const u16* cell, u32 n, u16 limit) {
    // Collects over all cells instead of leaving at the first hit, which lets the compiler
    // vectorise the loop. An empty span gives false.
    u32 reached = 0;
    for (u32 x = 0; x < n; x++) reached |= cell[x] >= limit;
    return reached;
}

// One entry per kernel that the compiler vectorises well from its loop,
// under the target ATTR.
#define ZARN_DEPTH_FORMS(ATTR, Suffix)                                                                             \
    ATTR void Select32##Suffix(u8* px, const u8* colours, u32 bits, u32 n) { Select32Loop(px, colours, bits, n); } \
    ATTR void WriteCells32##Suffix(u16* cell, u32 d, u32 dx, u32 bits, u32 n) {                                    \
        WriteCells32Loop(cell, d, dx, bits, n);                                                                    \
    }                                                                                                              \
    ATTR bool Reaches##Suffix(const u16* cell, u32 n, u16 limit) { return ReachesLoop(cell, n, limit); }

// The empty ATTR compiles these three kernels for the baseline CPU; the other scalar kernels are
// spelled out below.
ZARN_DEPTH_FORMS(, Scalar)

u32 Test32Scalar(bool write, u16* cell, u32 d, u32 dx, u32 n) { return Test32Loop(write, cell, d, dx, n); }
void TestRunsScalar(bool write, u16* cell, u32 d, u32 dx, u32 n, u32* bits) {
    TestRunsLoop(write, cell, d, dx, n, bits);
}
void TestRunsFromScalar(bool write, u16* cell, const u32* starts, u32 dx, u32 n, u32* bits) {
    TestRunsFromLoop(write, cell, starts, dx, n, bits);
}

// Also the path FlatWide takes for short spans, so both must give the same pixels and cells.
void FlatScalar(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 colour) {
    FlatLoop(write, px, cell, d, dx, n, colour);
}
void TintScalar(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 bank) {
    TintLoop(write, px, cell, d, dx, n, bank);
}
void MaskScalar(bool write, u16* cell, u32 d, u32 dx, u32 n, u8* mask) { MaskLoop(write, cell, d, dx, n, mask); }

#ifdef ZARN_HAVE_WIDE
// The same loops again under the AVX2 target; these may run only where the CPU has AVX2.
ZARN_DEPTH_FORMS(ZARN_AVX2, Avx2)

// The pixel-writing kernels, whose loops the compiler leaves scalar, written
// out for AVX2: 16 pixels a step, the rest through the loop.
struct Depth16 {
    // Unshifted depths of pixels 0..7 and 8..15 and the step of 16 * dx. The fraction bits stay
    // in, since they carry into the depth as the steps add up.
    __m256i lo, hi, stride;
};

ZARN_AVX2 inline Depth16 Start16(u32 d, u32 dx) {
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    Depth16 s;
    // With d = 100 and dx = 3, lo holds 100, 103 .. 121, hi holds 124 .. 145 and stride is 48.
    // Lanes wrap at 32 bits just as the scalar sum does.
    s.lo = _mm256_add_epi32(_mm256_set1_epi32(int(d)), _mm256_mullo_epi32(iota, _mm256_set1_epi32(int(dx))));
    s.hi = _mm256_add_epi32(s.lo, _mm256_set1_epi32(int(dx * 8)));
    s.stride = _mm256_set1_epi32(int(dx * 16));
    return s;
}

// Tests (and with write, updates) the next 16 cells; 0xFF per passing pixel.
ZARN_AVX2 inline __m128i Test16(bool write, u16* cell, Depth16& s) {
    // Does the cut to 16 bits that DepthOf gets from its cast. Without it the pack would saturate:
    // 0x01234567 shifts to 0x12345, which must become 0x2345 and not 0xFFFF.
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i a = _mm256_and_si256(_mm256_srli_epi32(s.lo, 8), low);
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(s.hi, 8), low);
    // The pack works within each 128-bit half: the permute puts the depths in order.
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    __m256i* at = reinterpret_cast<__m256i*>(cell);
    const __m256i c = _mm256_loadu_si256(at);
    // AVX2 has no unsigned 16-bit >= compare, so c >= v is tested as max(c, v) == c.
    const __m256i pass = _mm256_cmpeq_epi16(_mm256_max_epu16(c, v), c);
    if (write) _mm256_storeu_si256(at, _mm256_blendv_epi8(c, v, pass));
    // Moves on to the next 16 pixels, so successive calls must be given consecutive cells.
    s.lo = _mm256_add_epi32(s.lo, s.stride);
    s.hi = _mm256_add_epi32(s.hi, s.stride);
    // The signed pack turns 0xFFFF, that is -1, into 0xFF and keeps 0. It works per 128-bit half
    // and repeats each half's 8 bytes, so the low 8 bytes of both halves are joined to restore
    // pixel order.
    const __m256i bytes = _mm256_packs_epi16(pass, pass);
    return _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
}

// The pass bits of a run of n <= 32 pixels whose depths s holds.
ZARN_AVX2 inline u32 Run32(bool write, u16* cell, u32 d, u32 dx, u32 n, Depth16& s) {
    u32 bits = 0, k = 0;
    // Only whole groups of 16 advance s. A run of 32 leaves it at the next run, while a shorter
    // one leaves it behind, so a short run must be the last to use s.
    for (; k + 16 <= n; k += 16) bits |= u32(_mm_movemask_epi8(Test16(write, cell + k, s))) << k;
    // The remainder takes its depth from d rather than s. The check also avoids a shift by 32 when
    // the run is full, which would be undefined.
    if (k < n) bits |= Test32Loop(write, cell + k, d + k * dx, dx, n - k) << k;
    return bits;
}

ZARN_AVX2 u32 Test32Avx2(bool write, u16* cell, u32 d, u32 dx, u32 n) {
    Depth16 s = Start16(d, dx);
    return Run32(write, cell, d, dx, n, s);
}

ZARN_AVX2 void TestRunsAvx2(bool write, u16* cell, u32 d, u32 dx, u32 n, u32* bits) {
    // One state serves the whole span: every run but the last has 32 pixels and so moves s exactly
    // to the next start.
    Depth16 s = Start16(d, dx);
    for (u32 k = 0, i = 0; k < n; k += 32, i++)
        bits[i] = Run32(write, cell + k, d + k * dx, dx, n - k < 32 ? n - k : 32, s);
}

ZARN_AVX2 void TestRunsFromAvx2(bool write, u16* cell, const u32* starts, u32 dx, u32 n, u32* bits) {
    // The lane offsets are the same for every run: only the start changes.
    const Depth16 offsets = Start16(0, dx);
    Depth16 s;
    s.stride = offsets.stride;
    for (u32 k = 0, i = 0; k < n; k += 32, i++) {
        // Adding the run's start to the offsets gives what Start16(starts[i], dx) would, without
        // the multiplication for each run.
        const __m256i d = _mm256_set1_epi32(int(starts[i]));
        s.lo = _mm256_add_epi32(d, offsets.lo);
        s.hi = _mm256_add_epi32(d, offsets.hi);
        bits[i] = Run32(write, cell + k, starts[i], dx, n - k < 32 ? n - k : 32, s);
    }
}

ZARN_AVX2 void FlatAvx2(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 colour) {
    const __m128i c = _mm_set1_epi8(char(colour));
    Depth16 s = Start16(d, dx);
    u32 k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i pass = Test16(write, cell + k, s);
        __m128i* p = reinterpret_cast<__m128i*>(px + k);
        _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), c, pass));
    }
    // Up to 15 pixels remain, or none. Their start d + k * dx matches the depth the vector steps
    // reached.
    FlatLoop(write, px + k, cell + k, d + k * dx, dx, n - k, colour);
}

ZARN_AVX2 void TintAvx2(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 bank) {
    const __m128i low = _mm_set1_epi8(0x0F), b = _mm_set1_epi8(char(bank));
    Depth16 s = Start16(d, dx);
    u32 k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i pass = Test16(write, cell + k, s);
        __m128i* p = reinterpret_cast<__m128i*>(px + k);
        const __m128i old = _mm_loadu_si128(p);
        // Failing pixels take the old byte from the blend, so the store of 16 bytes changes only
        // those that passed.
        _mm_storeu_si128(p, _mm_blendv_epi8(old, _mm_or_si128(_mm_and_si128(old, low), b), pass));
    }
    TintLoop(write, px + k, cell + k, d + k * dx, dx, n - k, bank);
}

ZARN_AVX2 void MaskAvx2(bool write, u16* cell, u32 d, u32 dx, u32 n, u8* mask) {
    Depth16 s = Start16(d, dx);
    u32 k = 0;
    // Test16 already returns 0xFF or 0 per pixel, so its result is stored as the mask directly.
    for (; k + 16 <= n; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + k), Test16(write, cell + k, s));
    MaskLoop(write, cell + k, d + k * dx, dx, n - k, mask + k);
}
#endif

#ifdef ZARN_HAVE_WIDE

// Below this many pixels setting up the vectors costs more than it saves.
constexpr u32 kWideMin = 24;

ZARN_WIDE void FlatWide(bool write, u8* px, u16* cell, u32 d, u32 dx, u32 n, u8 colour) {
    if (n < kWideMin) return FlatScalar(write, px, cell, d, dx, n, colour);
    const __m256i c = _mm256_set1_epi8(char(colour));
    Depth32 s = Start(d, dx);
    for (u32 k = 0; k < n; k += 32) {
        // InMask(n - k) confines the last step to the pixels left: a span of 70 takes steps of 32,
        // 32 and 6.
        const __mmask32 pass = Test(write, cell + k, s, InMask(n - k));
        // When all 32 pixels pass, a plain store gives the same result as the masked one.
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
        // The masked load reads no bytes beyond the span, so a span may end right at the end of
        // the buffer.
        const __m256i p = _mm256_maskz_loadu_epi8(in, px + k);
        _mm256_mask_storeu_epi8(px + k, pass, _mm256_or_si256(_mm256_and_si256(p, low), b));
    }
}

ZARN_WIDE void MaskWide(bool write, u16* cell, u32 d, u32 dx, u32 n, u8* mask) {
    if (n < kWideMin) return MaskScalar(write, cell, d, dx, n, mask);
    Depth32 s = Start(d, dx);
    for (u32 k = 0; k < n; k += 32) {
        const __mmask32 in = InMask(n - k);
        // Stores under the span mask and not the pass mask, because failing pixels must be written
        // as 0.
        _mm256_mask_storeu_epi8(mask + k, in, _mm256_movm_epi8(Test(write, cell + k, s, in)));
    }
}

ZARN_WIDE u32 Test32Wide(bool write, u16* cell, u32 d, u32 dx, u32 n) {
    Depth32 s = Start(d, dx);
    // Handles one step only, so n must not exceed 32.
    return Test(write, cell, s, InMask(n));
}

ZARN_WIDE void TestRunsWide(bool write, u16* cell, u32 d, u32 dx, u32 n, u32* bits) {
    Depth32 s = Start(d, dx);
    // Test moves s forward by a step on each call, so the runs must be taken in order.
    for (u32 k = 0, i = 0; k < n; k += 32, i++) bits[i] = Test(write, cell + k, s, InMask(n - k));
}

ZARN_WIDE void TestRunsFromWide(bool write, u16* cell, const u32* starts, u32 dx, u32 n, u32* bits) {
    // The lane offsets are the same for every run: only the start changes.
    const Depth32 offsets = Start(0, dx);
    Depth32 s;
    s.stride = offsets.stride;
    for (u32 k = 0, i = 0; k < n; k += 32, i++) {
        const __m512i d = _mm512_set1_epi32(int(starts[i]));
        // s is set afresh for each run, which discards the advance Test made in the run before.
        s.lo = _mm512_add_epi32(d, offsets.lo);
        s.hi = _mm512_add_epi32(d, offsets.hi);
        bits[i] = Test(write, cell + k, s, InMask(n - k));
    }
}

ZARN_WIDE void Select32Wide(u8* px, const u8* colours, u32 bits, u32 n) {
    // Bits at n and above are masked off, as the scalar loop ignores them by stopping at n.
    _mm256_mask_storeu_epi8(px, bits & InMask(n), _mm256_maskz_loadu_epi8(InMask(n), colours));
}

ZARN_WIDE void WriteCells32Wide(u16* cell, u32 d, u32 dx, u32 bits, u32 n) {
    // Builds the depths of the whole run from d and stores just the chosen cells, leaving the rest
    // untouched.
    _mm512_mask_storeu_epi16(cell, bits & InMask(n), CellValues(Start(d, dx)));
}

ZARN_WIDE bool ReachesWide(const u16* cell, u32 n, u16 limit) {
    // The cast only fits the intrinsic's signed parameter; the compares below are unsigned, so
    // limits of 0x8000 and above work.
    const __m512i lim = _mm512_set1_epi16(s16(limit));
    u32 x = 0;
    // Leaves at the first block of 64 with a hit. The second loop takes what remains under a mask:
    // 100 cells go as 64, then 32, then 4.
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

// The entries are matched to the fields of DepthKernels by position. FlatScalar and TintScalar
// have the same signature, so swapping them would still compile.
const DepthKernels kDepthScalar = {FlatScalar,         TintScalar,     MaskScalar,         Test32Scalar, TestRunsScalar,
                                   TestRunsFromScalar, Select32Scalar, WriteCells32Scalar, ReachesScalar};

#ifdef ZARN_HAVE_WIDE
const DepthKernels kDepthWide = {FlatWide,         TintWide,     MaskWide,         Test32Wide, TestRunsWide,
                                 TestRunsFromWide, Select32Wide, WriteCells32Wide, ReachesWide};
const DepthKernels kDepthAvx2 = {FlatAvx2,         TintAvx2,     MaskAvx2,         Test32Avx2, TestRunsAvx2,
                                 TestRunsFromAvx2, Select32Avx2, WriteCells32Avx2, ReachesAvx2};

// Tiers compare in order, so the AVX2 forms count as available at the Avx512 tier too.
bool DepthWideAvailable() { return CpuTier_Current() >= CpuTier::Avx512; }
bool DepthAvx2Available() { return CpuTier_Current() >= CpuTier::Avx2; }
#else
// Builds without the vector code still define all three tables, so users of the names need no
// conditional code.
const DepthKernels kDepthWide = kDepthScalar;
const DepthKernels kDepthAvx2 = kDepthScalar;
bool DepthWideAvailable() { return false; }
bool DepthAvx2Available() { return false; }
#endif

// Reads the tier on each call, so a reference kept from earlier does not follow a later change of
// tier. Tiers other than the two named use the scalar table.
const DepthKernels& Depth() {
    switch (CpuTier_Current()) {
        case CpuTier::Avx512:
            return kDepthWide;
        case CpuTier::Avx2:
            return kDepthAvx2;
        default:
            return kDepthScalar;
    }
}

}  // namespace fill
