// The wide forms (of each CPU tier above the baseline: AVX2 and AVX-512) of
// the frame conversion and of the depth-tested span kernels against their
// scalar forms, on random inputs, and the scalar forms against hand-worked values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"
#include "platform/frame_convert.h"
#include "render/fill_depth.h"
#include "render/fill_persp.h"
#include "render/fill_texel.h"
#include "render/math3d.h"
#include "render/poly_fill.h"

namespace {

struct Lcg {
    u32 s;
    u32 Next() { return s = s * 1664525u + 1013904223u; }
    u32 Below(u32 n) { return (Next() >> 8) % n; }
};

// One run per tier above the baseline; a tier the CPU lacks is skipped.
class WideTier : public ::testing::TestWithParam<CpuTier> {
protected:
    void SetUp() override {
        if (CpuTier_Supported() < GetParam()) GTEST_SKIP() << "this CPU has no " << CpuTier_Name(GetParam());
    }
    const fill::DepthKernels& Depth() const {
        return GetParam() == CpuTier::Avx512 ? fill::kDepthWide : fill::kDepthAvx2;
    }
    // The AVX-512 forms that look bytes up in registers need the byte permutes too.
    void NeedBytePermutes() const {
        if (GetParam() == CpuTier::Avx512 && !HasBytePermutes()) GTEST_SKIP() << "this CPU has no AVX-512 VBMI";
    }
    static bool HasBytePermutes() {
        const CpuTier was = CpuTier_Current();
        CpuTier_Set(CpuTier::Avx512);
        const bool has = CpuTier_BytePermutes();
        CpuTier_Set(was);
        return has;
    }
    const fill::TexelKernels& Texel() const {
        return GetParam() == CpuTier::Avx512 ? fill::kTexelWide : fill::kTexelAvx2;
    }
    // Every form of the tier: AVX2 has two, whichever this CPU runs faster.
    std::vector<ConvertRowsFn> Converts() const {
        if (GetParam() == CpuTier::Avx512) return {ConvertIndexedRowsWide};
        return {ConvertIndexedRowsGather, ConvertIndexedRowsLookup};
    }
};
class FrameConvertTier : public WideTier {
protected:
    void SetUp() override {
        WideTier::SetUp();
        if (!IsSkipped()) NeedBytePermutes();
    }
};
class TexelKernelsTier : public WideTier {
protected:
    void SetUp() override {
        WideTier::SetUp();
        if (!IsSkipped()) NeedBytePermutes();
    }
};
using DepthKernelsTier = WideTier;

std::string TierName(const ::testing::TestParamInfo<CpuTier>& info) { return CpuTier_Name(info.param); }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Tiers, FrameConvertTier, ::testing::Values(CpuTier::Avx2, CpuTier::Avx512), TierName);
INSTANTIATE_TEST_SUITE_P(Tiers, TexelKernelsTier, ::testing::Values(CpuTier::Avx2, CpuTier::Avx512), TierName);
INSTANTIATE_TEST_SUITE_P(Tiers, DepthKernelsTier, ::testing::Values(CpuTier::Avx2, CpuTier::Avx512), TierName);

TEST(FrameConvert, ScalarFormWritesAlphaRedGreenBlueFromMemoryOrderBlueGreenRedAlpha) {
    std::vector<u8> pal(768, 0);
    pal[3 * 200] = 0x12, pal[3 * 200 + 1] = 0x34, pal[3 * 200 + 2] = 0x56;
    pal[3 * 1] = 0xFE, pal[3 * 1 + 1] = 0x01, pal[3 * 1 + 2] = 0x80;
    const u8 src[3] = {200, 1, 0};
    u8 dst[12];
    ConvertIndexedRowsScalar(src, 3, dst, 12, 3, 1, pal.data());
    const u8 want[12] = {0x56, 0x34, 0x12, 0xFF, 0x80, 0x01, 0xFE, 0xFF, 0, 0, 0, 0xFF};
    for (int i = 0; i < 12; i++) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST_P(FrameConvertTier, WideFormMatchesScalarOnRandomFramesAndWidths) {
    Lcg rng{7};
    // Widths around the 64-pixel step, odd pitches, rectangles inside a frame.
    const u32 widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 200, 333, 640};
    for (ConvertRowsFn convert : Converts())
    for (u32 w : widths) {
        const u32 h = 1 + rng.Below(5), srcPitch = w + rng.Below(9), dstPitch = 4 * (w + rng.Below(5));
        std::vector<u8> pal(768), src(size_t(srcPitch) * h);
        for (u8& b : pal) b = u8(rng.Next() >> 24);
        for (u8& b : src) b = u8(rng.Next() >> 24);
        std::vector<u8> a(size_t(dstPitch) * h, 0xA5), b(a);
        ConvertIndexedRowsScalar(src.data(), srcPitch, a.data(), dstPitch, w, h, pal.data());
        convert(src.data(), srcPitch, b.data(), dstPitch, w, h, pal.data());
        ASSERT_EQ(a, b) << ConvertFormName(convert) << ", width " << w;  // the row padding untouched by both
    }
}

TEST(DepthKernels, ScalarFormsTestAndWriteAsTheDepthBufferRuleSays) {
    // Depths 0x100, 0x180, 0x200, 0x280 (d >> 8) against cells; a pixel passes
    // when its cell holds at least its depth.
    const u16 cells[4] = {0x100, 0x17F, 0xFFFF, 0x280};
    struct Case {
        bool write;
        u16 cellsAfter[4];
    } cases[] = {{true, {0x100, 0x17F, 0x200, 0x280}}, {false, {0x100, 0x17F, 0xFFFF, 0x280}}};
    for (const Case& c : cases) {
        u16 z[4] = {cells[0], cells[1], cells[2], cells[3]};
        u8 px[4] = {0x21, 0x32, 0x43, 0x54};
        fill::kDepthScalar.flat(c.write, px, z, 0x10000, 0x8000, 4, 0x99);
        const u8 flat[4] = {0x99, 0x32, 0x99, 0x99};
        for (int k = 0; k < 4; k++) EXPECT_EQ(px[k], flat[k]) << k;
        for (int k = 0; k < 4; k++) EXPECT_EQ(z[k], c.cellsAfter[k]) << k;

        u16 z2[4] = {cells[0], cells[1], cells[2], cells[3]};
        u8 tint[4] = {0x21, 0x32, 0x43, 0x54};
        fill::kDepthScalar.tint(c.write, tint, z2, 0x10000, 0x8000, 4, 0xB0);
        const u8 tinted[4] = {0xB1, 0x32, 0xB3, 0xB4};
        for (int k = 0; k < 4; k++) EXPECT_EQ(tint[k], tinted[k]) << k;

        u16 z3[4] = {cells[0], cells[1], cells[2], cells[3]};
        u8 mask[4];
        fill::kDepthScalar.mask(c.write, z3, 0x10000, 0x8000, 4, mask);
        const u8 passes[4] = {0xFF, 0, 0xFF, 0xFF};
        for (int k = 0; k < 4; k++) EXPECT_EQ(mask[k], passes[k]) << k;
        for (int k = 0; k < 4; k++) EXPECT_EQ(z3[k], c.cellsAfter[k]) << k;
    }
}

TEST_P(TexelKernelsTier, WideLandscapeRunsMatchScalar) {
    Lcg rng{7};
    // A texture page in an allocation of its own size (so that a read past
    // it shows under the address sanitizer), and a fog row of 256 entries.
    std::vector<u8> page(65536), fogRow(256);
    for (u8& b : page) b = static_cast<u8>(rng.Next());
    for (u8& b : fogRow) b = static_cast<u8>(rng.Next());
    for (int t = 0; t < 400; t++) {
        // Coordinates and steps of either sign, some wrapping past 32 bits;
        // the page seen from each alignment (a map may start anywhere in it).
        // A quarter of the runs stay within one texture row (a step of less
        // than a row over the run), which narrow textures serve from the row.
        const u32 u = rng.Next(), v = rng.Next(), du = rng.Next() >> rng.Below(24);
        const u32 dv = t % 4 == 3 ? rng.Below(8) * (rng.Below(2) ? 1u : ~0u) : rng.Next() >> rng.Below(24);
        const u32 mask = t % 3 == 0 ? 0x7FFF : t % 3 == 1 ? 0x7F7F : rng.Next() & 0x7FFF, n = 1 + rng.Below(32);
        const u8* map = page.data() + (t & 3) + (t % 5 == 0 ? 32768 - 4 : 0);
        u8 a[33], b[33];
        for (u32 k = 0; k < 33; k++) a[k] = b[k] = 0xA5;
        const fill::FogRun run{u, v, du, dv, fogRow.data()};
        fill::kTexelScalar.landscapeSpan(map, mask, &run, nullptr, n, a);
        Texel().landscapeSpan(map, mask, &run, nullptr, n, b);
        for (u32 k = 0; k < 33; k++) {
            const u8 want = k < n ? fogRow[map[fill::TexelIndex88(u + k * du, v + k * dv, mask)]] : 0xA5;
            ASSERT_EQ(a[k], want) << "case " << t << " pixel " << k;
            ASSERT_EQ(b[k], want) << "case " << t << " pixel " << k;
        }
    }
    // Whole spans: runs passing whole, in part or not at all, and a last run
    // of every length; the pixels beside the span and those that fail keep
    // what they held.
    for (int t = 0; t < 200; t++) {
        const u32 w = 1 + rng.Below(200), count = (w + 31) / 32;
        const u8* map = page.data() + (t & 3);
        fill::FogRun runs[7];
        u32 pass[7];
        for (u32 i = 0; i < count; i++) {
            const u32 dv = rng.Below(3) == 0 ? rng.Below(8) : rng.Next() >> rng.Below(24);
            runs[i] = {rng.Next(), rng.Next(), rng.Next() >> rng.Below(24), dv, fogRow.data()};
            pass[i] = rng.Below(3) == 0 ? ~0u : rng.Below(4) == 0 ? 0u : rng.Next();
        }
        const u32 mask = t % 2 ? 0x7F7F : 0x7FFF;
        std::vector<u8> a(w + 64, 0xA5), b(w + 64, 0xA5);
        const u32* bits = t % 5 == 0 ? nullptr : pass;
        fill::kTexelScalar.landscapeSpan(map, mask, runs, bits, w, a.data() + 32);
        Texel().landscapeSpan(map, mask, runs, bits, w, b.data() + 32);
        for (u32 k = 0; k < w + 64; k++) {
            const u32 i = (k - 32) / 32, j = (k - 32) % 32;
            const fill::FogRun& r = runs[k >= 32 && k < w + 32 ? i : 0];
            const bool drawn = k >= 32 && k < w + 32 && (!bits || (bits[i] >> j & 1));
            const u8 want = drawn ? fogRow[map[fill::TexelIndex88(r.u + j * r.du, r.v + j * r.dv, mask)]] : 0xA5;
            ASSERT_EQ(a[k], want) << "span " << t << " pixel " << k;
            ASSERT_EQ(b[k], want) << "span " << t << " pixel " << k;
        }
    }
}

TEST_P(DepthKernelsTier, WideFormsMatchScalarOnRandomSpans) {
    Lcg rng{99};
    for (int t = 0; t < 400; t++) {
        const u32 n = 1 + rng.Below(t < 100 ? 70 : 700);
        const bool write = rng.Below(2);
        // Starts and slopes of either sign, some wrapping past 32 bits.
        const u32 d = rng.Next(), dx = rng.Below(3) == 0 ? rng.Next() : rng.Next() >> rng.Below(20);
        std::vector<u16> z(n + 40);
        std::vector<u8> px(n + 40);
        for (u16& c : z) c = u16(rng.Next() >> 16);
        for (u8& p : px) p = u8(rng.Next() >> 24);
        const u8 value = u8(rng.Next() >> 24);
        for (int kernel = 0; kernel < 8; kernel++) {
            std::vector<u16> za(z), zb(z);
            std::vector<u8> pa(px), pb(px);
            if (kernel == 0) {
                fill::kDepthScalar.flat(write, pa.data(), za.data(), d, dx, n, value);
                Depth().flat(write, pb.data(), zb.data(), d, dx, n, value);
            } else if (kernel == 1) {
                fill::kDepthScalar.tint(write, pa.data(), za.data(), d, dx, n, value & 0xF0);
                Depth().tint(write, pb.data(), zb.data(), d, dx, n, value & 0xF0);
            } else if (kernel == 2) {
                fill::kDepthScalar.mask(write, za.data(), d, dx, n, pa.data());
                Depth().mask(write, zb.data(), d, dx, n, pb.data());
            } else if (kernel == 3) {
                // A run of at most 32: its pass bits agree with the mask kernel's bytes.
                const u32 m = n < 32 ? n : 32;
                std::vector<u16> zm(z);
                u8 bytes[32];
                fill::kDepthScalar.mask(write, zm.data(), d, dx, m, bytes);
                const u32 bits = fill::kDepthScalar.test32(write, za.data(), d, dx, m);
                ASSERT_EQ(bits, Depth().test32(write, zb.data(), d, dx, m)) << "span " << t;
                for (u32 k = 0; k < m; k++) ASSERT_EQ((bits >> k) & 1, bytes[k] ? 1u : 0u) << k;
                ASSERT_EQ(za, zm);
            } else if (kernel == 5) {
                // A whole span tested a run at a time: the bits of the runs
                // agree with the mask kernel's bytes over the span.
                const u32 runs = (n + 31) / 32;
                std::vector<u32> ba(runs), bb(runs);
                std::vector<u16> zm(z);
                std::vector<u8> bytes(n);
                fill::kDepthScalar.mask(write, zm.data(), d, dx, n, bytes.data());
                fill::kDepthScalar.testRuns(write, za.data(), d, dx, n, ba.data());
                Depth().testRuns(write, zb.data(), d, dx, n, bb.data());
                ASSERT_EQ(ba, bb) << "kernel " << kernel << " span " << t;
                for (u32 k = 0; k < n; k++) ASSERT_EQ((ba[k / 32] >> (k % 32)) & 1, bytes[k] ? 1u : 0u) << k;
                ASSERT_EQ(za, zm);
            } else if (kernel == 6) {
                // Runs with starts of their own: each run's bits are what
                // test32 gives for that run alone.
                const u32 runs = (n + 31) / 32;
                std::vector<u32> starts(runs), ba(runs), bb(runs);
                for (u32& st : starts) st = rng.Below(4) == 0 ? d : rng.Next();
                std::vector<u16> zm(z);
                for (u32 i = 0; i < runs; i++) {
                    const u32 m = n - 32 * i < 32 ? n - 32 * i : 32;
                    ba[i] = fill::kDepthScalar.test32(write, zm.data() + 32 * i, starts[i], dx, m);
                }
                fill::kDepthScalar.testRunsFrom(write, za.data(), starts.data(), dx, n, bb.data());
                ASSERT_EQ(ba, bb) << "span " << t;
                ASSERT_EQ(za, zm);
                Depth().testRunsFrom(write, zb.data(), starts.data(), dx, n, bb.data());
                ASSERT_EQ(ba, bb) << "span " << t;
            } else if (kernel == 7) {
                // The kept cells of a run take their depths, the rest stay.
                const u32 m = n < 32 ? n : 32, bits = rng.Next();
                fill::kDepthScalar.writeCells32(za.data(), d, dx, bits, m);
                Depth().writeCells32(zb.data(), d, dx, bits, m);
                for (u32 k = 0; k < n + 40; k++)
                    ASSERT_EQ(za[k], k < m && (bits >> k) & 1 ? fill::DepthOf(d + k * dx) : z[k]) << k;
            } else {
                const u32 m = n < 32 ? n : 32, bits = rng.Next();
                fill::kDepthScalar.select32(pa.data(), pa.data() + 40, bits, m);
                Depth().select32(pb.data(), pb.data() + 40, bits, m);
                for (u32 k = 0; k < n + 40; k++)
                    ASSERT_EQ(pa[k], k < m && (bits >> k) & 1 ? px[k + 40] : px[k]) << k;
            }
            ASSERT_EQ(za, zb) << "kernel " << kernel << " span " << t;
            ASSERT_EQ(pa, pb) << "kernel " << kernel << " span " << t;
        }
    }
}

// Both forms of the reach test against the plain rule, at every length around
// the wide form's steps, with the limit at, above and below the cells.
TEST(DepthKernels, ReachesFormsAgree) {
    std::mt19937 rng(5);
    std::vector<u16> cell(260);
    for (u32 len = 1; len <= 200; len++)
        for (int round = 0; round < 6; round++) {
            for (u16& c : cell) c = u16(900 + rng() % 100);
            const u16 limit = round == 5 ? 0xFFFF : u16(990 + round * 3);
            if (round == 4) cell[2 + rng() % len] = 0xFFFF;
            bool want = false;
            for (u32 k = 0; k < len; k++) want |= cell[2 + k] >= limit;
            EXPECT_EQ(fill::kDepthScalar.reaches(cell.data() + 2, len, limit), want) << len;
            if (CpuTier_Supported() >= CpuTier::Avx2) {
                EXPECT_EQ(fill::kDepthAvx2.reaches(cell.data() + 2, len, limit), want) << len;
            }
            if (CpuTier_Supported() >= CpuTier::Avx512) {
                EXPECT_EQ(fill::kDepthWide.reaches(cell.data() + 2, len, limit), want) << len;
            }
        }
}

// Conversions while round-toward-zero holds truncate, and give INT32_MIN (the
// x87's integer indefinite) out of range or for a value that is not a number,
// as TruncToS32 does.
TEST(RoundTowardZero, ConversionsTruncateAndGiveTheIndefiniteOutOfRange) {
    RoundTowardZero rounding;
    const struct {
        long double v;
        s32 want;
    } cases[] = {
        {1.75L, 1},
        {-1.75L, -1},
        {2147483647.999L, INT32_MAX},
        {-2147483648.999L, INT32_MIN},
        {2147483648.0L, INT32_MIN},
        {-2147483649.0L, INT32_MIN},
        {1e30L, INT32_MIN},
        {-1e30L, INT32_MIN},
        {std::numeric_limits<long double>::quiet_NaN(), INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncInZeroMode(c.v), c.want) << static_cast<double>(c.v);
        EXPECT_EQ(TruncToS32(c.v), c.want) << static_cast<double>(c.v);
    }
}

// The landscape's run ends under round-toward-zero: the x87 form against
// hand-worked quotients, then the wide forms (AVX2 and AVX-512) against the
// x87 form. The random
// cases draw weights and values of every magnitude and sign; the built ones
// make the quotients exact, with weights that are and are not powers of two.
TEST(PerspKernels, RunEndsAreTheTruncatedQuotientsOfTheX87) {
    RoundTowardZero rounding;
    auto ends = [](const fill::PerspKernels& k, s32 W, s32 x) {
        s32 u[8], v[8], z[8];
        k.runEnds(fill::RunEndArgs{1, W, x, -x, x, 0, 0, 0, 0}, u, v, z);
        return std::array<s32, 3>{u[0], v[0], z[0]};
    };
    struct Case {
        s32 W, x, u, z;
    };
    const Case cases[] = {
        {3, 4, 341, 87381},           // 1024 / 3, 262144 / 3
        {3, 3, 255, 65535},           // exact, but 256 / 3 is not: one short
        {4, 4, 256, 65536},           // exact, and 256 / 4 is too
        {-3, 3, -255, -65535},        // toward zero on both sides
        {-8, 5, -160, -40960},
        {2, 1 << 30, INT32_MIN, INT32_MIN},  // beyond 32 bits
        {7, 0, 0, 0},
    };
    const bool wide = CpuTier_Supported() >= CpuTier::Avx512, avx2 = CpuTier_Supported() >= CpuTier::Avx2;
    const fill::PerspKernels* const forms[] = {avx2 ? &fill::kPerspAvx2 : nullptr, wide ? &fill::kPerspWide : nullptr};
    for (const fill::PerspKernels* k : {&fill::kPerspScalar, forms[0], forms[1]}) {
        if (!k) continue;
        for (const Case& c : cases) {
            const auto got = ends(*k, c.W, c.x);
            EXPECT_EQ(got[0], c.u) << c.W << " " << c.x;
            EXPECT_EQ(got[1], c.u == INT32_MIN ? INT32_MIN : -c.u) << c.W << " " << c.x;
            EXPECT_EQ(got[2], c.z) << c.W << " " << c.x;
        }
    }
    for (const Case& c : cases) EXPECT_EQ(fill::RunEndDepthInZeroMode(c.W, c.x), c.z) << c.W << " " << c.x;
    if (!avx2) GTEST_SKIP() << "no AVX2 on this CPU";
    std::mt19937 rng(11);
    auto any = [&](int bits) { return s32(rng() >> (32 - bits)) * (rng() & 1 ? 1 : -1); };
    for (int round = 0; round < 20000; round++) {
        const int wb = 2 + rng() % 30, xb = 1 + rng() % 31;
        s32 w0 = any(wb);
        switch (rng() % 6) {
            case 0: w0 = s32(1u << (rng() % 31)) * (rng() & 1 ? 1 : -1); break;
            case 1: w0 = s32((1u << (1 + rng() % 30)) + 1); break;
            case 2: w0 = INT32_MIN + s32(rng() % 2); break;
            default: break;
        }
        w0 = fill::SafeW(w0);
        // Weight steps of every size, some that pass through -1 .. 1.
        u32 runW = u32(any(wb));
        if (round % 7 == 1) runW = u32(s32(-s64(w0) / (1 + s32(rng() % 40))));
        fill::RunEndArgs a{u32(1 + rng() % 64), w0, any(xb), any(xb), any(xb), runW,
                           rng() % 4 ? u32(any(xb)) : 0u, u32(any(xb)), u32(rng())};
        if (round % 3 == 0) {
            // Quotients made exact: values that are multiples of the weight
            // (or of its odd part, for the depth's 65536).
            const s32 odd = w0 >> __builtin_ctz(u32(w0));
            const s32 j = any(1 + rng() % 8);
            a.n = 1, a.uw = s32(u32(w0) * u32(j)), a.vw = s32(u32(j) * 256u), a.zw = s32(u32(odd) * u32(j));
        }
        alignas(64) s32 u[2][72], v[2][72], z[2][72];
        fill::kPerspScalar.runEnds(a, u[0], v[0], z[0]);
        ASSERT_EQ(fill::RunEndDepthInZeroMode(w0, a.zw), z[0][0]) << "round " << round;
        for (const fill::PerspKernels* k : forms) {
            if (!k) continue;
            const char* name = k == &fill::kPerspWide ? "avx512" : "avx2";
            k->runEnds(a, u[1], v[1], z[1]);
            for (u32 i = 0; i < a.n; i++) {
                ASSERT_EQ(u[0][i], u[1][i]) << name << " round " << round << " end " << i;
                ASSERT_EQ(v[0][i], v[1][i]) << name << " round " << round << " end " << i;
                ASSERT_EQ(z[0][i], z[1][i]) << name << " round " << round << " end " << i;
            }
        }
    }
}
