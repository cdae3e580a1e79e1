// One full interior frame of the generated room at 1920 x 1080: every brick,
// 20 actors with their shadows, the present with its 8-to-32-bit conversion
// through the fake backend.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/loop.h"
#include "platform/platform_fake.h"
#include "tests/draw2d_screen.h"
#include "render/palette.h"
#include "tools/fixture/fixture.h"
#include "world/world.h"

namespace {

void FullInteriorFrame(benchmark::State& state) {
    char tmpl[] = "/tmp/zarn_bench_frame_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::string err;
    if (!fixture::WriteGameData(dir, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    TestScreen screen(1920, 1080);
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
    AdjustHQRMem();
    SetMainBufferScreenRows(1920, 1080);
    InitMainBuffer();
    std::vector<u8> scene(1 << 20), file3d(1 << 20);
    PtrScene = scene.data(), PtrSceneMem = scene.size();
    BufferFile3D = file3d.data(), BufferFile3DMem = file3d.size();
    LoadActorResources();
    FlagBlackPal = 1;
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
    PtrScene = BufferFile3D = nullptr;
    Grid_Clear();
    FreeMainBuffer();
    std::filesystem::remove_all(dir);
}
BENCHMARK(FullInteriorFrame)->Unit(benchmark::kMillisecond);

}  // namespace
