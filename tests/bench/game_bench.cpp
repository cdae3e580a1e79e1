// Simulation ticks per second of a new game in the generated scene 0, headless.
#include <benchmark/benchmark.h>
#include "game/loop.h"
#include "platform/timer.h"
#include "tests/draw2d_screen.h"
#include "tests/game_world.h"

namespace {

void SimulationTicks(benchmark::State& state) {
    TestScreen screen(640, 480);   // the fake platform, screens and box pool
    GameWorld world;
    std::string err;
    if (!world.Start(640, 480, &err, "", false)) {
        state.SkipWithError(err.c_str());
        return;
    }
    InitGame(1);
    ChangeCube();

    for (auto _ : state) {
        TimerRefHR += 16;
        benchmark::DoNotOptimize(DoSimulationStep());
    }
    state.counters["ticks/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    world.Stop();
}
BENCHMARK(SimulationTicks);

}  // namespace
