// One full exterior frame (terrain, horizon cube, decors, sea and sky redrawn)
// of the generated island, at two render sizes.
#include <benchmark/benchmark.h>

#include "tests/exterior_env.h"

namespace {

void ExteriorFrameBench(benchmark::State& state) {
    ExteriorEnv env(u32(state.range(0)), u32(state.range(1)));
    if (!env.ok) {
        state.SkipWithError("generated game data not written");
        return;
    }
    NbObjets = 0;
    for (auto _ : state) {
        AffScene(3);
        benchmark::DoNotOptimize(env.screen.log.data());
    }
    state.counters["decors"] = NbObjScreen;
}

BENCHMARK(ExteriorFrameBench)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace
