// The CPU tier switch: what ZARN_CPU caps, what the kernels choose under each
// tier, and the start-up line that names the tier in force.
#include <gtest/gtest.h>

#include <string>

#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"
#include "platform/frame_convert.h"
#include "render/fill_depth.h"
#include "render/fill_texel.h"
#include "tests/blackbox.h"

namespace {

// Puts back the tier in force when the test ends.
struct KeepTier {
    CpuTier was = CpuTier_Current();
    ~KeepTier() { CpuTier_Set(was); }
};

}  // namespace

TEST(CpuTier, SetCapsAtWhatTheCpuHasAndTheKernelsFollow) {
    KeepTier keep;
    for (CpuTier t : {CpuTier::Baseline, CpuTier::Avx2, CpuTier::Avx512}) {
        const CpuTier now = CpuTier_Set(t);
        EXPECT_EQ(now, t <= CpuTier_Supported() ? t : CpuTier_Supported()) << CpuTier_Name(t);
        EXPECT_EQ(CpuTier_Current(), now);
        const fill::DepthKernels* want = now == CpuTier::Avx512 ? &fill::kDepthWide
                                         : now == CpuTier::Avx2 ? &fill::kDepthAvx2
                                                                : &fill::kDepthScalar;
        EXPECT_EQ(&fill::Depth(), want) << CpuTier_Name(now);
        // The byte-permute kernels need VBMI besides the AVX-512 tier; without
        // it the AVX-512 tier takes their AVX2 forms.
        const bool permutes = CpuTier_BytePermutes();
        if (now < CpuTier::Avx512) {
            EXPECT_FALSE(permutes);
        }
        const fill::TexelKernels* texel = permutes                ? &fill::kTexelWide
                                          : now >= CpuTier::Avx2 ? &fill::kTexelAvx2
                                                                 : &fill::kTexelScalar;
        EXPECT_EQ(&fill::Texel(), texel) << CpuTier_Name(now);
        const ConvertRowsFn convert = permutes                ? ConvertIndexedRowsWide
                                      : now >= CpuTier::Avx2 ? ConvertIndexedRowsAvx2()
                                                             : ConvertIndexedRowsScalar;
        EXPECT_EQ(ConvertIndexedRowsBest(), convert) << CpuTier_Name(now);
        if (now >= CpuTier::Avx2 && !permutes) {
            EXPECT_TRUE(convert == ConvertIndexedRowsGather || convert == ConvertIndexedRowsLookup);
        }
        EXPECT_EQ(fill::DepthWideAvailable(), now == CpuTier::Avx512);
        EXPECT_EQ(ConvertWideAvailable(), permutes);
    }
}

// The tiers ask only for what their kernels use: AVX-512 for F, BW and VL
// (the byte permutes, VBMI, only choose among forms inside the tier), AVX2
// for AVX2, FMA and BMI2.
TEST(CpuTier, SupportedTierFollowsTheFeaturesTheKernelsUse) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl");
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
    const CpuTier want = avx2 && avx512 ? CpuTier::Avx512 : avx2 ? CpuTier::Avx2 : CpuTier::Baseline;
    EXPECT_EQ(CpuTier_Name(CpuTier_Supported()), std::string(CpuTier_Name(want))) << CpuTier_Processor();
    KeepTier keep;
    CpuTier_Set(CpuTier::Avx512);
    EXPECT_EQ(CpuTier_BytePermutes(), avx2 && avx512 && __builtin_cpu_supports("avx512vbmi"));
#else
    EXPECT_EQ(CpuTier_Supported(), CpuTier::Baseline);
#endif
}

// The start-up log names the tier: the CPU's best without ZARN_CPU, the cap
// with it (never above the CPU's), and an unknown value warns and is ignored.
TEST(CpuTierBlackBox, StartUpLogsTheTierInForce) {
    blackbox::Sandbox box;
    box.MakeGameData("game");
    const std::string best = CpuTier_Name(CpuTier_Supported());
    // The processor is named beside the tier: model string and family.
    const std::string cpu = CpuTier_Processor();
    EXPECT_NE(cpu.find(" family "), std::string::npos) << cpu;
    EXPECT_NE(cpu.find(" model "), std::string::npos) << cpu;
    const std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--exit"};
    struct Case {
        const char* env;
        std::string line;
    } cases[] = {
        {"ZARN_CPU=", "[INFO] CPU        " + best + " kernels on " + cpu},
        {"ZARN_CPU=baseline", CpuTier_Supported() == CpuTier::Baseline
                                  ? "[INFO] CPU        baseline kernels on " + cpu
                                  : "[INFO] CPU        baseline kernels on " + cpu + " (capped by ZARN_CPU; the CPU has " +
                                        best + ")"},
        {"ZARN_CPU=avx512", "[INFO] CPU        " + best + " kernels on " + cpu},
        {"ZARN_CPU=sse9", "[INFO] CPU        " + best + " kernels on " + cpu},
    };
    for (const Case& c : cases) {
        const blackbox::Result r = box.Run(args, {c.env});
        EXPECT_EQ(r.status, 0) << c.env << "\n" << r.err;
        EXPECT_TRUE(blackbox::HasLine(r.err, c.line)) << c.env << "\n" << r.err;
        EXPECT_EQ(blackbox::Count(r.err, "CPU        "), std::string(c.env) == "ZARN_CPU=sse9" ? 2u : 1u) << r.err;
    }
    const blackbox::Result bad = box.Run(args, {"ZARN_CPU=sse9"});
    EXPECT_TRUE(blackbox::HasLine(bad.err, "[WARN] CPU        ZARN_CPU=sse9 unknown (baseline, avx2 or avx512)"))
        << bad.err;
}
