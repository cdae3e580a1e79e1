// Scene frames at 1920 x 1080, presented through the fake backend converting
// as a real backend does (changed rectangles into one persistent frame): the generated room with 20 actors and their
// shadows, fully redrawn and incrementally (every actor moving), and the
// exterior scene 2 with its rain, fully redrawn and incrementally.
#include <benchmark/benchmark.h>
#include "data/settings_vars.h"
#include "game/loop.h"
#include "platform/platform_fake.h"
#include "tests/draw2d_screen.h"
#include "tests/game_world.h"
#include "world/world.h"
#include "platform/timer.h"

namespace {

void FullInteriorFrame(benchmark::State& state) {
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

    const int mode = int(state.range(0));
    AffScene(1);
    s32 step = 16;
    for (auto _ : state) {
        if (mode == 0)
            for (int n = 1; n < NbObjets; ++n) ListObjet[n].Obj.X += step;
        step = -step;
        AffScene(mode);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);

    NbObjets = 0;
    world.Stop();
}
BENCHMARK(FullInteriorFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void ExteriorRainFrame(benchmark::State& state) {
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
    NewCube = 2;
    ChangeCube();
    FlagChgCube = FlagFade = FlagPal = 0;
    FlagRain = 1;
    RainEnable = 1;
    InitRain();
    const int mode = int(state.range(0));
    AffScene(1);
    for (auto _ : state) {
        TimerRefHR += 16;
        DeltaRain();
        AffScene(mode);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    FlagRain = 0;
    NbObjets = 0;
    Exterior_FreeCaches();
    world.Stop();
}
BENCHMARK(ExteriorRainFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
