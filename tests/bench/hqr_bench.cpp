// ExpandLZ throughput (bytes of output) and the cost of a resource-cache hit.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "data/lzss.h"
#include "tools/fixture/hqr_writer.h"

namespace {

using Bytes = std::vector<u8>;

// Picture-like data: flat shapes, gradients and a sprinkling of noise, the
// kind of content most archive entries hold. Packs to about a third.
Bytes RealisticData(size_t size) {
    Bytes b(size);
    u32 seed = 1;
    auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (size_t i = 0; i < size; i++) {
        size_t x = i % 256, y = i / 256;
        u8 v = (u8)((x / 16 + y / 8) * 5);
        if (((x - 128) * (x - 128) + (y % 64 - 32) * (y % 64 - 32)) < 400) v = (u8)(200 + (x & 3));
        if (rnd() % 10 == 0) v = (u8)rnd();
        b[i] = v;
    }
    return b;
}

Bytes CompressibleData(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = (u8)((i / 4096) & 0xFF);
    return b;
}

void ExpandBench(benchmark::State& state, const Bytes& data) {
    Bytes stream(data.size());
    u32 packed = Compress_LZSS(data.data(), stream.data(), (u32)data.size());
    if (packed >= data.size()) {
        state.SkipWithError("data did not compress");
        return;
    }
    Bytes out(data.size());
    for (auto _ : state) {
        bool ok = ExpandLZ(out.data(), stream.data(), (u32)data.size(), packed, 2);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    if (out != data) state.SkipWithError("expansion differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
    state.counters["ratio"] = (double)data.size() / packed;
}

void BM_ExpandLZ_Realistic(benchmark::State& state) { ExpandBench(state, RealisticData(1 << 20)); }
void BM_ExpandLZ_Compressible(benchmark::State& state) { ExpandBench(state, CompressibleData(1 << 20)); }
BENCHMARK(BM_ExpandLZ_Realistic);
BENCHMARK(BM_ExpandLZ_Compressible);

// A hit on a cache holding state.range(0) entries; the requested entry is the
// last in the table, the longest search.
void BM_HQR_Get_Hit(benchmark::State& state) {
    const int entries = (int)state.range(0);
    char tmpl[] = "/tmp/zarn_bench_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/bench.hqr";
    std::vector<fixture::HqrEntry> list;
    for (int i = 0; i < entries; i++) list.push_back({RealisticData(1024), 1});
    std::string err;
    if (!fixture::WriteHqr(path, list, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), (u32)entries * 1024, (u32)entries);
    for (int i = 0; i < entries; i++) HQR_Get(cache, i);
    for (auto _ : state) {
        TimerSystemHR++;
        benchmark::DoNotOptimize(HQR_Get(cache, entries - 1));
    }
    HQR_Free_Ressource(cache);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HQR_Get_Hit)->Arg(1)->Arg(16)->Arg(120);

}  // namespace
