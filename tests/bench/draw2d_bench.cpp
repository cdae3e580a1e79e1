// BoxBlit of a whole 1920 x 1080 frame through a Present that only counts, and
// sprite drawing throughput.
#include <benchmark/benchmark.h>
#include <vector>
#include "platform/screen.h"
#include "platform/platform_fake.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/sprite.h"
#include "tools/fixture/images.h"

namespace {

// Measures screen-copy and sprite-drawing speed on memory buffers, with no window. Each benchmark
// first builds a BenchScreen, which points the global screen pointers, line tables and clip window
// at its own vectors and hooks the present call. Those globals are shared, so one BenchScreen must
// live at a time and outlast the timed loop.
int s_presents;
bool CountingPresent(const PresentFrameDesc*) {
    s_presents++;
    return true;
}

struct BenchScreen {
    std::vector<u8> log, screen, phys;
    BenchScreen(u32 w, u32 h) : log(w * h + 512, 3), screen(w * h + 512, 0), phys(w * h, 0) {
        Log = log.data(), Screen = screen.data(), Phys = phys.data();
        ModeDesiredX = ModeResX = w;
        ModeDesiredY = ModeResY = h;
        for (u32 i = 0; i < 1080; i++) TabOffLine[i] = TabOffPhysLine[i] = i * w;
        UnsetClipWindow();
        PlatformFake_Install();
        // Set after the install, which could otherwise overwrite it.
        g_platform.Present = CountingPresent;
        BoxInit();
    }
    // The body runs before the vectors are freed, so BoxClear still sees valid buffers.
    ~BenchScreen() {
        BoxClear();
        PlatformFake_Restore();
        Log = Screen = Phys = nullptr;
    }
};

void BM_BoxBlitFullFrame1080p(benchmark::State& state) {
    BenchScreen s(1920, 1080);
    // The library may call this function several times with growing iteration counts; the reset
    // keeps the counter to the last run.
    s_presents = 0;
    for (auto _ : state) {
        // Corners are inclusive.
        BoxStaticAdd(0, 0, 1919, 1079);
        BoxBlit();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * 1920 * 1080);
    state.counters["presents"] = s_presents;
}
BENCHMARK(BM_BoxBlitFullFrame1080p);

fixture::SpriteImage Picture(int w, int h) {
    fixture::SpriteImage img;
    img.w = w, img.h = h;
    // On row 0, x = 0 gives -1, x = 1 gives 0 and x = 4 gives 17.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.pixels.push_back((x + y) % 11 == 0 ? -1 : (x / 4 + y) % 7 == 0 ? 0 : 16 + (x / 3 + y) % 5);
    return img;
}

// Run-length sprites 64 x 64, wholly inside (arg 0) or half clipped (arg 1).
void BM_AffGraph64(benchmark::State& state) {
    BenchScreen s(640, 480);
    auto bank = fixture::SpriteBank({Picture(64, 64)});
    int x = state.range(0) ? -32 : 100;
    for (auto _ : state) {
        AffGraph(0, x, 100, bank.data());
        benchmark::ClobberMemory();
    }
    // Counts all 4096 pixels per draw, even when half are clipped.
    state.SetItemsProcessed((int64_t)state.iterations() * 64 * 64);
}
BENCHMARK(BM_AffGraph64)->Arg(0)->Arg(1);

// Raw sprite 64 x 64 scaled by 16.16 factors.
void BM_ScaleSprite64(benchmark::State& state) {
    BenchScreen s(640, 480);
    auto bank = fixture::RawSpriteBank({Picture(64, 64)});
    int scale = (int)state.range(0);
    for (auto _ : state) {
        ScaleSprite(100, 100, scale, scale, bank.data());
        benchmark::ClobberMemory();
    }
    // Output area: 0x8000 gives 32 x 32, 0x20000 gives 128 x 128.
    state.SetItemsProcessed((int64_t)state.iterations() * (((s64)64 * scale) >> 16) * (((s64)64 * scale) >> 16));
}
BENCHMARK(BM_ScaleSprite64)->Arg(0x10000)->Arg(0x8000)->Arg(0x20000);

}  // namespace
