// One full interior frame of the generated room at 1920 x 1080: every brick,
// 20 actors with their shadows, the present with its 8-to-32-bit conversion
// through the fake backend.
#include <benchmark/benchmark.h>
#include "data/settings_vars.h"
#include "game/loop.h"
#include "platform/platform_fake.h"
#include "tests/draw2d_screen.h"
#include "tests/game_world.h"

namespace {

void FullInteriorFrame(benchmark::State& state) {
    TestScreen screen(1920, 1080);
    GameWorld world;
    std::string err;
    if (!world.Start(1920, 1080, &err, "", false)) {
        state.SkipWithError(err.c_str());
        return;
    }
    InitGame(1);
    ChangeCube();
    Shadow = 1;
    // Twenty actors: the scene's own, then copies of its 3D ones spread over the floor.
    const int own = NbObjets;
    for (int n = own, k = 0; n < 20; ++n, ++k) {
        int from = 1 + k % (own - 1);
        ListObjet[n] = ListObjet[from];
        ListObjet[n].Obj.X = 1024 + (k % 5) * 1200;
        ListObjet[n].Obj.Z = 1024 + (k / 5) * 1200;
        ListObjet[n].Obj.Y = 256;
    }
    NbObjets = 20;

    for (auto _ : state) {
        AffScene(1);
        PlatformFake_State().presents.clear();
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    NbObjets = 0;
    world.Stop();
}
BENCHMARK(FullInteriorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
