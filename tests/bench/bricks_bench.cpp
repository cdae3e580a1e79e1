// The bricks' share of an interior frame over the generated room: the full
// background redraw (every brick drawn and recorded, then kept as Screen),
// and the per-frame restore of the bricks in front of 20 actors.
#include <benchmark/benchmark.h>
#include <cstring>
#include "data/settings_vars.h"
#include "game/game.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/math3d.h"
#include "tests/world_env.h"

namespace {

struct BenchRoom {
    WorldEnv env;
    BenchRoom(u32 w, u32 h) : env(fixture::BuildBackground(fixture::RoomArchive()), w, h) {
        CubeMode = 0, ModeLabyrinthe = 0, CameraZone = 0;
        FollowCamInterior = 0;
        IsoView_Reset();
        StartXCube = 8, StartYCube = 0, StartZCube = 8;
        FollowCamIsoPanTileX = -1;
        if (!Grid_Build(0)) abort();
        Init3DView();
        SetPosCamera(StartXCube * 512, StartYCube * 256, StartZCube * 512);
        UnsetClip();
    }
};

void BM_InteriorRedraw(benchmark::State& state) {
    u32 w = (u32)state.range(0), h = (u32)state.range(1);
    BenchRoom room(w, h);
    for (auto _ : state) {
        memset(Log, 0, (size_t)w * h);
        AffGrille();
        FastCopy(Screen, Log, w * h);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InteriorRedraw)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void BM_InteriorRestore20Actors(benchmark::State& state) {
    u32 w = (u32)state.range(0), h = (u32)state.range(1);
    BenchRoom room(w, h);
    AffGrille();
    FastCopy(Screen, Log, w * h);
    for (auto _ : state) {
        for (int a = 0; a < 20; a++) {
            s32 x = (2 + (a % 5) * 3) * 512 + 256, z = (2 + (a / 5) * 3) * 512 + 256, y = 256;
            SetPosCamera(StartXCube * 512, StartYCube * 256, StartZCube * 512);
            LongProjectPoint(x, y, z);
            SetClip(Xp - 30, Yp - 90, Xp + 30, Yp + 10);   // an actor's picture
            DrawRecover3(x, y, z, 1200, 200);
        }
        UnsetClip();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InteriorRestore20Actors)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
