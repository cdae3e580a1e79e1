// Each CPU tier the machine runs against the others, in one loop: every
// iteration draws (or converts) once per tier, so that a busy machine weighs
// on all tiers alike. The counters are each tier's mean time and its ratio to
// the best tier's (AVX-512 where the CPU has it). Each row is labelled with
// the processor, so that figures from different machines can be told apart.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "game/loop.h"
#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"
#include "platform/frame_convert.h"
#include "platform/platform_fake.h"
#include "render/poly.h"
#include "tests/exterior_env.h"
#include "world/world.h"

namespace {

double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<CpuTier> Tiers() {
    std::vector<CpuTier> tiers;
    for (CpuTier t : {CpuTier::Baseline, CpuTier::Avx2, CpuTier::Avx512})
        if (t <= CpuTier_Supported()) tiers.push_back(t);
    return tiers;
}

// Runs `once` under each tier per iteration; `once` returns the seconds it
// timed. Reports <tier>_ms and <tier>_over_<best>.
void PerTier(benchmark::State& state, const std::function<double()>& once) {
    const std::vector<CpuTier> tiers = Tiers();
    std::vector<double> total(tiers.size(), 0);
    for (auto _ : state)
        for (size_t i = 0; i < tiers.size(); i++) {
            CpuTier_Set(tiers[i]);
            total[i] += once();
        }
    CpuTier_Set(CpuTier_Supported());
    state.SetLabel(CpuTier_Processor());
    const double n = double(state.iterations());
    const std::string best = CpuTier_Name(tiers.back());
    for (size_t i = 0; i < tiers.size(); i++) {
        const std::string name = CpuTier_Name(tiers[i]);
        state.counters[name + "_ms"] = total[i] * 1e3 / n;
        if (i + 1 < tiers.size() && total.back() > 0) state.counters[name + "_over_" + best] = total[i] / total.back();
    }
}

// The generated island's exterior frame (terrain, decors, sea and sky).
void BM_TierExteriorFrame(benchmark::State& state) {
    ExteriorEnv env(1920, 1080);
    if (!env.ok) {
        state.SkipWithError("generated game data not written");
        return;
    }
    NbObjets = 0;
    PerTier(state, [&] {
        const double t0 = ThreadSeconds();
        AffScene(3);
        benchmark::DoNotOptimize(env.screen.log.data());
        return ThreadSeconds() - t0;
    });
}
BENCHMARK(BM_TierExteriorFrame)->Unit(benchmark::kMillisecond);

// The generated room fully redrawn, presented through the fake backend.
void BM_TierInteriorFrame(benchmark::State& state) {
    TestScreen screen(1920, 1080);
    GameWorld world;
    std::string err;
    if (!world.Start(1920, 1080, &err, "", false)) {
        state.SkipWithError(err.c_str());
        return;
    }
    PlatformFake_State().convertPresents = true;
    InitGame(1);
    ChangeCube();
    // No boot palette here: the scene's fade-in has nothing to fade from.
    FlagChgCube = FlagFade = FlagPal = 0;
    AffScene(1);
    PerTier(state, [&] {
        const double t0 = ThreadSeconds();
        AffScene(1);
        return ThreadSeconds() - t0;
    });
    NbObjets = 0;
    world.Stop();
}
BENCHMARK(BM_TierInteriorFrame)->Unit(benchmark::kMillisecond);

// The 1080p frame conversion over a memcpy of the 32-bit frame, per tier, and
// each of the two AVX2 forms (the tier runs the one it timed faster).
void BM_TierConvertOverMemcpy(benchmark::State& state) {
    constexpr u32 kW = 1920, kH = 1080;
    std::vector<u8> indexed(size_t(kW) * kH), palette(768);
    std::vector<u32> src32(size_t(kW) * kH), dst(size_t(kW) * kH);
    u32 x = 12345;
    for (auto& p : indexed) p = u8((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < 768; i++) palette[i] = u8(i * 37);
    const std::vector<CpuTier> tiers = Tiers();
    struct Form {
        std::string name;
        CpuTier tier;
        ConvertRowsFn fn;  // null: the tier's choice
    };
    std::vector<Form> forms;
    for (CpuTier t : tiers) forms.push_back({CpuTier_Name(t), t, nullptr});
    if (CpuTier_Supported() >= CpuTier::Avx2) {
        forms.push_back({"avx2_gathers", CpuTier::Avx2, ConvertIndexedRowsGather});
        forms.push_back({"avx2_lookups", CpuTier::Avx2, ConvertIndexedRowsLookup});
    }
    std::vector<double> conv(forms.size(), 0), copy(forms.size(), 0);
    for (auto _ : state)
        for (size_t i = 0; i < forms.size(); i++) {
            CpuTier_Set(forms[i].tier);
            const ConvertRowsFn fn = forms[i].fn ? forms[i].fn : ConvertIndexedRowsBest();
            const double t0 = ThreadSeconds();
            fn(indexed.data(), kW, reinterpret_cast<u8*>(dst.data()), kW * 4, kW, kH, palette.data());
            benchmark::ClobberMemory();
            const double t1 = ThreadSeconds();
            std::memcpy(dst.data(), src32.data(), size_t(kW) * kH * 4);
            benchmark::ClobberMemory();
            conv[i] += t1 - t0;
            copy[i] += ThreadSeconds() - t1;
        }
    std::string label = CpuTier_Processor();
    for (CpuTier t : tiers) {
        CpuTier_Set(t);
        label += std::string("; ") + CpuTier_Name(t) + " by " + ConvertFormName(ConvertIndexedRowsBest());
    }
    CpuTier_Set(CpuTier_Supported());
    state.SetLabel(label);
    for (size_t i = 0; i < forms.size(); i++)
        state.counters[forms[i].name + "_over_memcpy"] = copy[i] > 0 ? conv[i] / copy[i] : 0;
}
BENCHMARK(BM_TierConvertOverMemcpy)->Unit(benchmark::kMillisecond);

}  // namespace
