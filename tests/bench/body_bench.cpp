// Displaying a generated 500-polygon textured body (material 8, affine
// texture) filling about half the screen height, at two render sizes.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/screen.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "render/clip.h"
#include "tools/fixture/bodies.h"

namespace {

void BodyDisplayBench(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<u8> pixels(size_t(w) * h + 512), page(256 * 256);
    // i * 7 repeats every 256 bytes, so alone it would make all rows of the page alike; the second
    // term shifts each row by 13.
    for (size_t i = 0; i < page.size(); i++) page[i] = static_cast<u8>(i * 7 + (i >> 8) * 13);
    u8* savedLog = Log;
    Log = pixels.data();
    // Rows below the picture point at row 0, so at 640x480 entries 480 to 1079 stay inside the
    // buffer.
    for (int y = 0; y < 1080; y++) TabOffLine[y] = u32(y < h ? y * w : 0);
    ScreenPitch = u32(w);
    PTR_TabOffLine = TabOffLine;
    ClipXMin = 0, ClipYMin = 0, ClipXMax = w - 1, ClipYMax = h - 1;
    Switch_Normal();
    SetProjection(w / 2, h / 2, 50, w * 3 / 4, w * 3 / 4);
    SetPosCamera(0, 0, 0);
    SetAngleCamera(200, 0, 0);
    SetFollowCamera(4000);
    SetLightVector(414, 136);

    const std::vector<u8> body = fixture::BuildBody(fixture::MeshBody(500, 8, 1000));
    T_OBJ_3D obj{};
    obj.Body = reinterpret_cast<intptr_t>(body.data());
    obj.Texture = reinterpret_cast<intptr_t>(page.data());
    int drawn = 0;
    for (auto _ : state) {
        // The mask keeps the angle within 0 to 4095. As 37 is odd, all 4096 angles come up before
        // one repeats.
        obj.Beta = (obj.Beta + 37) & 0xFFF;
        drawn += ObjectDisplay(&obj);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["polygons"] = static_cast<double>(Nb_Sort);
    state.counters["drawn"] = drawn;
    // pixels is freed on return, so Log must not be left pointing at it.
    Log = savedLog;
}

BENCHMARK(BodyDisplayBench)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
