// Simulation ticks per second of a new game in the generated scene 0, headless.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "game/loop.h"
#include "tests/draw2d_screen.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "tools/fixture/fixture.h"

namespace {

void SimulationTicks(benchmark::State& state) {
    char tmpl[] = "/tmp/zarn_bench_game_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::string err;
    if (!fixture::WriteGameData(dir, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    TestScreen screen(640, 480);   // the fake platform, screens and box pool
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
    AdjustHQRMem();
    std::vector<u8> scene(1 << 20), file3d(1 << 20);
    PtrScene = scene.data(), PtrSceneMem = scene.size();
    BufferFile3D = file3d.data(), BufferFile3DMem = file3d.size();
    LoadActorResources();
    FlagBlackPal = 1;
    InitGame(1);
    ChangeCube();

    for (auto _ : state) {
        TimerRefHR += 16;
        benchmark::DoNotOptimize(DoSimulationStep());
    }
    state.counters["ticks/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    PtrScene = BufferFile3D = nullptr;
    std::filesystem::remove_all(dir);
}
BENCHMARK(SimulationTicks);

}  // namespace
