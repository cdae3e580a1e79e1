// The CPU tier switch: what ZARN_CPU caps, what the kernels choose under each
// tier, and the start-up line that names the tier in force.
#include <gtest/gtest.h>

#include <string>

#include "platform/cpu_tier.h"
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
        const fill::TexelKernels* texel = now == CpuTier::Avx512 ? &fill::kTexelWide
                                          : now == CpuTier::Avx2 ? &fill::kTexelAvx2
                                                                 : &fill::kTexelScalar;
        EXPECT_EQ(&fill::Texel(), texel) << CpuTier_Name(now);
        const ConvertRowsFn convert = now == CpuTier::Avx512 ? ConvertIndexedRowsWide
                                      : now == CpuTier::Avx2 ? ConvertIndexedRowsAvx2
                                                             : ConvertIndexedRowsScalar;
        EXPECT_EQ(ConvertIndexedRowsBest(), convert) << CpuTier_Name(now);
        EXPECT_EQ(fill::DepthWideAvailable(), now == CpuTier::Avx512);
        EXPECT_EQ(ConvertWideAvailable(), now == CpuTier::Avx512);
    }
}

// The start-up log names the tier: the CPU's best without ZARN_CPU, the cap
// with it (never above the CPU's), and an unknown value warns and is ignored.
TEST(CpuTierBlackBox, StartUpLogsTheTierInForce) {
    blackbox::Sandbox box;
    box.MakeGameData("game");
    const std::string best = CpuTier_Name(CpuTier_Supported());
    const std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--exit"};
    struct Case {
        const char* env;
        std::string line;
    } cases[] = {
        {"ZARN_CPU=", "[INFO] CPU        " + best + " kernels"},
        {"ZARN_CPU=baseline", CpuTier_Supported() == CpuTier::Baseline
                                  ? "[INFO] CPU        baseline kernels"
                                  : "[INFO] CPU        baseline kernels (capped by ZARN_CPU; the CPU has " + best + ")"},
        {"ZARN_CPU=avx512", "[INFO] CPU        " + best + " kernels"},
        {"ZARN_CPU=sse9", "[INFO] CPU        " + best + " kernels"},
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
