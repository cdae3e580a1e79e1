// Cost of turning one 1920x1080 8-bit frame into 32-bit colour for the present,
// beside a plain copy of an already 32-bit frame of the same size.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <vector>

#include "platform/frame_convert.h"
#include "platform/sdl3_video.h"

namespace {

// CPU time of this thread: the machine may be busy with other work, and time
// spent switched out would count against whichever side it fell in.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

constexpr u32 kW = 1920, kH = 1080;

struct Frames {
    std::vector<u8> indexed = std::vector<u8>(kW * kH);
    std::vector<u8> palette = std::vector<u8>(768);
    std::vector<u32> src32 = std::vector<u32>(kW * kH);
    std::vector<u32> dst = std::vector<u32>(kW * kH);
    Frames() {
        u32 x = 12345;
        for (auto& p : indexed) p = (u8)((x = x * 1103515245u + 12345u) >> 16);
        for (int i = 0; i < 768; i++) palette[i] = (u8)(i * 37);
        for (size_t i = 0; i < src32.size(); i++) src32[i] = 0xFF000000u | (u32)i;
    }
    PresentFrameDesc Desc() const { return {indexed.data(), kW, kH, kW, palette.data(), nullptr}; }
};

void SetFrameCounters(benchmark::State& state) {
    state.counters["Mpix_per_s"] = benchmark::Counter(kW * kH / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed((int64_t)state.iterations() * kW * kH * 4);
}

void BM_ConvertIndexedFrame1080p(benchmark::State& state) {
    Frames f;
    const PresentFrameDesc desc = f.Desc();
    for (auto _ : state) {
        Platform_ConvertIndexedFrame(&desc, f.dst.data(), kW * 4);
        benchmark::DoNotOptimize(f.dst.data());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state);
}
BENCHMARK(BM_ConvertIndexedFrame1080p)->Unit(benchmark::kMillisecond);

void BM_Memcpy32Frame1080p(benchmark::State& state) {
    Frames f;
    for (auto _ : state) {
        memcpy(f.dst.data(), f.src32.data(), kW * kH * 4);
        benchmark::DoNotOptimize(f.dst.data());
        benchmark::ClobberMemory();
    }
    SetFrameCounters(state);
}
BENCHMARK(BM_Memcpy32Frame1080p)->Unit(benchmark::kMillisecond);

// Conversion and copy in one loop, so the ratio compares like with like on the
// same machine state; for the form this CPU uses and for the scalar form.
void ConvertOverMemcpy(benchmark::State& state, ConvertRowsFn convert) {
    Frames f;
    double conv = 0, copy = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        convert(f.indexed.data(), kW, reinterpret_cast<u8*>(f.dst.data()), kW * 4, kW, kH, f.palette.data());
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        memcpy(f.dst.data(), f.src32.data(), kW * kH * 4);
        benchmark::ClobberMemory();
        const double t2 = ThreadSeconds();
        conv += t1 - t0;
        copy += t2 - t1;
    }
    const double n = (double)state.iterations();
    state.counters["convert_ms"] = conv * 1e3 / n;
    state.counters["memcpy_ms"] = copy * 1e3 / n;
    state.counters["ratio"] = copy > 0 ? conv / copy : 0;
}
void BM_ConvertOverMemcpyRatio1080p(benchmark::State& state) { ConvertOverMemcpy(state, ConvertIndexedRowsBest()); }
BENCHMARK(BM_ConvertOverMemcpyRatio1080p)->Unit(benchmark::kMillisecond);
void BM_ConvertScalarOverMemcpyRatio1080p(benchmark::State& state) {
    ConvertOverMemcpy(state, ConvertIndexedRowsScalar);
}
BENCHMARK(BM_ConvertScalarOverMemcpyRatio1080p)->Unit(benchmark::kMillisecond);
void BM_ConvertAvx2OverMemcpyRatio1080p(benchmark::State& state) {
    if (!ConvertAvx2Available()) {
        state.SkipWithError("no AVX2 on this CPU");
        return;
    }
    ConvertOverMemcpy(state, ConvertIndexedRowsAvx2());
}
BENCHMARK(BM_ConvertAvx2OverMemcpyRatio1080p)->Unit(benchmark::kMillisecond);

}  // namespace
