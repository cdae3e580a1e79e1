// Rasteriser throughput: triangle set-up rate and span fill rates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/cpu_tier.h"
#include "platform/cpu_tier_detail.h"
#include "platform/screen.h"
#include "render/clip.h"
#include "render/poly.h"
#include "tests/setup_reference.h"

namespace {

// CPU time of this thread: the machine may be busy with other work, and time
// spent switched out would count against whichever side it fell in.
double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A work screen and depth buffer of the given size installed in the globals.
class BenchScreen {
public:
    BenchScreen(int w, int h) : m_pixels(size_t(w) * h + 512, 0x35), m_depth(size_t(w) * h + 512, 0xFFFF) {
        Log = m_pixels.data();
        for (int y = 0; y < 1080; y++) TabOffLine[y] = u32(y < h ? y * w : 0);
        ScreenPitch = u32(w);
        PTR_TabOffLine = TabOffLine;
        ModeDesiredX = u32(w);
        ModeDesiredY = u32(h);
        ClipXMin = 0, ClipYMin = 0, ClipXMax = w - 1, ClipYMax = h - 1;
        PtrZBuffer = reinterpret_cast<u8*>(m_depth.data());
        m_shades.resize(16 * 256 * 16);
        for (size_t i = 0; i < m_shades.size(); i++) m_shades[i] = u8(i * 7);
        PtrCLUTGouraud = m_shades.data();
        PtrCLUTFog = m_shades.data();
        m_texture.resize(256 * 256 + 256);
        for (size_t i = 0; i < m_texture.size(); i++) m_texture[i] = u8(1 + (i * 13) % 255);
        PtrMap = m_texture.data();
        RepMask = 0xFFFF;
        for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(255 - i);
    }
    ~BenchScreen() {
        Log = nullptr;
        PtrZBuffer = nullptr;
        PtrCLUTGouraud = PtrCLUTFog = nullptr;
        PtrMap = nullptr;
        Switch_Normal();
    }

private:
    std::vector<u8> m_pixels;
    std::vector<u16> m_depth;
    std::vector<u8> m_shades;
    std::vector<u8> m_texture;
};

Struc_Point P(int x, int y, u16 light, u16 u, u16 v, s32 w) {
    Struc_Point p{};
    p.X = s16(x);
    p.Y = s16(y);
    p.ZBuf = 1000;
    p.Light = light;
    p.MapU = u;
    p.MapV = v;
    p.W = w;
    return p;
}

// The points are copied (the clipper may write them) onto the stack, so that
// no allocation is timed with the set-up.
void Draw(int material, const std::vector<Struc_Point>& pts, u16 colour) {
    Struc_Point copy[8];
    const size_t n = std::min(pts.size(), std::size(copy));
    std::copy_n(pts.begin(), n, copy);
    Fill_Type = material;
    Fill_Saut_Normal[material](int(n), copy, colour);
}

// Whole-screen quad: fill rate of one material in one mode.
void BM_Fill(benchmark::State& state, int material, void (*mode)()) {
    const int w = int(state.range(0)), h = int(state.range(1));
    BenchScreen screen(w, h);
    mode();
    // Texture coordinates repeat the 256-texel page a few times; W varies to
    // give the perspective fillers real work.
    const std::vector<Struc_Point> quad = {
        P(0, 0, 0x200, 0, 0, 1 << 20),          P(0, h - 1, 0xA00, 0, 0xFF00, 1 << 21),
        P(w, h - 1, 0xC00, 0xFF00, 0xFF00, 1 << 21), P(w, 0, 0x400, 0xFF00, 0, 1 << 20)};
    for (auto _ : state) Draw(material, quad, 0x47);
    state.counters["pixels"] = benchmark::Counter(double(w) * h * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// Many small triangles: the cost of clipping, set-up and edge walk.
// 1024 triangles of a few pixels each, spread over a w x h screen.
std::vector<std::vector<Struc_Point>> SmallTriangles(int w, int h) {
    std::vector<std::vector<Struc_Point>> tris;
    u32 s = 1;
    auto rnd = [&](int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % u32(n));
    };
    for (int i = 0; i < 1024; i++) {
        const int x = rnd(w - 12), y = rnd(h - 12);
        tris.push_back({P(x, y, 0, 0, 0, 1), P(x + rnd(4), y + 6 + rnd(6), 0, 0, 0, 1),
                        P(x + 6 + rnd(6), y + 3 + rnd(9), 0, 0, 0, 1)});
    }
    return tris;
}
void BM_Setup(benchmark::State& state, void (*mode)()) {
    const int w = int(state.range(0)), h = int(state.range(1));
    BenchScreen screen(w, h);
    mode();
    const auto tris = SmallTriangles(w, h);
    size_t i = 0;
    for (auto _ : state) {
        Draw(FILL_SOLID, tris[i], 0x47);
        i = (i + 1) & 1023;
    }
    state.counters["triangles"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// A depth-tested fill beside its plain form, alternating in one loop: the
// ratio of their times at 1920x1080.
void BM_DepthOverNormal(benchmark::State& state, int material, void (*mode)()) {
    const int w = 1920, h = 1080;
    BenchScreen screen(w, h);
    const std::vector<Struc_Point> quad = {
        P(0, 0, 0x200, 0, 0, 1 << 20),          P(0, h - 1, 0xA00, 0, 0xFF00, 1 << 21),
        P(w, h - 1, 0xC00, 0xFF00, 0xFF00, 1 << 21), P(w, 0, 0x400, 0xFF00, 0, 1 << 20)};
    double plain = 0, depth = 0;
    for (auto _ : state) {
        Switch_Normal();
        const double t0 = ThreadSeconds();
        Draw(material, quad, 0x47);
        const double t1 = ThreadSeconds();
        mode();
        Draw(material, quad, 0x47);
        const double t2 = ThreadSeconds();
        plain += t1 - t0;
        depth += t2 - t1;
    }
    Switch_Normal();
    const double n = double(state.iterations());
    state.counters["normal_ms"] = plain * 1e3 / n;
    state.counters["depth_ms"] = depth * 1e3 / n;
    state.counters["ratio"] = plain > 0 ? depth / plain : 0;
}

// BM_DepthOverNormal once per CPU tier the machine runs, the tiers in turn in
// one loop: <tier>_ratio is the tier's depth-tested time over its plain one.
void BM_TierDepthOverNormal(benchmark::State& state, int material, void (*mode)()) {
    const int w = 1920, h = 1080;
    BenchScreen screen(w, h);
    const std::vector<Struc_Point> quad = {
        P(0, 0, 0x200, 0, 0, 1 << 20),          P(0, h - 1, 0xA00, 0, 0xFF00, 1 << 21),
        P(w, h - 1, 0xC00, 0xFF00, 0xFF00, 1 << 21), P(w, 0, 0x400, 0xFF00, 0, 1 << 20)};
    std::vector<CpuTier> tiers;
    for (CpuTier t : {CpuTier::Baseline, CpuTier::Avx2, CpuTier::Avx512})
        if (t <= CpuTier_Supported()) tiers.push_back(t);
    std::vector<double> plain(tiers.size(), 0), depth(tiers.size(), 0);
    for (auto _ : state)
        for (size_t i = 0; i < tiers.size(); i++) {
            CpuTier_Set(tiers[i]);
            Switch_Normal();
            const double t0 = ThreadSeconds();
            Draw(material, quad, 0x47);
            const double t1 = ThreadSeconds();
            mode();
            Draw(material, quad, 0x47);
            const double t2 = ThreadSeconds();
            plain[i] += t1 - t0;
            depth[i] += t2 - t1;
        }
    CpuTier_Set(CpuTier_Supported());
    Switch_Normal();
    state.SetLabel(CpuTier_Processor());
    const double n = double(state.iterations());
    for (size_t i = 0; i < tiers.size(); i++) {
        const std::string name = CpuTier_Name(tiers[i]);
        state.counters[name + "_depth_ms"] = depth[i] * 1e3 / n;
        state.counters[name + "_ratio"] = plain[i] > 0 ? depth[i] / plain[i] : 0;
    }
}

// A filler that draws nothing: with it only the set-up is timed (clipping
// test, gradients, edge walk), not the memory of the spans it would fill.
void NoFill(s32, u32, u32) {}

// Runs f with the stack moved down by `shift` bytes. The rates of both
// set-ups move with where the process's stack falls: up to threefold from one
// process to the next, steady with address-space randomisation off (likely as
// their stack temporaries sit beside 80-bit globals, and a load and an older
// store at the same offset in a 4 KB page make the CPU wait). Timing each
// side over a sweep of offsets averages that out.
__attribute__((noinline)) double WithStackShift(size_t shift, const std::function<double()>& f) {
    volatile char* pad = static_cast<volatile char*>(__builtin_alloca(shift));
    pad[0] = 0;
    return f();
}

// Today's set-up and the set-up as it was before its speed-up, 1024
// triangles of each in turn in one loop, so that a busy machine weighs on
// both alike: the ratio is today's rate over the old one. With `fill` the
// flat spans are drawn as well (the same filler on both sides), without it
// neither side draws: the depth fill of tiny spans waits on memory for as
// long as both set-ups take, and that wait swings from run to run.
void BM_SetupOverOldSetup(benchmark::State& state, bool depth, bool fill) {
    const int w = int(state.range(0)), h = int(state.range(1));
    BenchScreen screen(w, h);
    depth ? Switch_ZBuffer() : Switch_Normal();
    const FillerFn filler = !fill ? NoFill : depth ? Filler_FlatZBuf : Filler_Flat;
    const auto tris = SmallTriangles(w, h);
    const std::function<double()> timeNow = [&] {
        const double t0 = ThreadSeconds();
        for (const auto& t : tris) {
            if (fill) {
                Draw(FILL_SOLID, t, 0x47);
                continue;
            }
            // What the solid dispatch does, with the filler that draws nothing.
            Struc_Point copy[3] = {t[0], t[1], t[2]};
            Fill_Type = FILL_SOLID;
            Fill_Filler = NoFill;
            Fill_ClipFlag = depth ? 0x11 : 0x01;
            Fill_Color = 0x4747;
            Fill_PolyClip(3, copy);
        }
        return ThreadSeconds() - t0;
    };
    const std::function<double()> timeBefore = [&] {
        const double t0 = ThreadSeconds();
        for (const auto& t : tris) {
            Struc_Point copy[3] = {t[0], t[1], t[2]};
            setup_reference::DrawSolid(copy, 0x47, filler);
        }
        return ThreadSeconds() - t0;
    };
    // The side that goes first finds the caches as the other side left them:
    // the order alternates so that neither side always has it.
    double now = 0, before = 0;
    bool nowFirst = true;
    size_t shift = 16;
    for (auto _ : state) {
        if (nowFirst) {
            now += WithStackShift(shift, timeNow);
            before += WithStackShift(shift, timeBefore);
        } else {
            before += WithStackShift(shift, timeBefore);
            now += WithStackShift(shift, timeNow);
        }
        nowFirst = !nowFirst;
        shift = shift >= 4096 ? 16 : shift + 80;
    }
    const double n = double(state.iterations()) * double(tris.size());
    state.counters["now_Mtri_s"] = now > 0 ? n / now * 1e-6 : 0;
    state.counters["before_Mtri_s"] = before > 0 ? n / before * 1e-6 : 0;
    state.counters["ratio"] = now > 0 ? before / now : 0;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1920, 1080}); }
void FullHd(benchmark::internal::Benchmark* b) { b->Args({1920, 1080}); }

}  // namespace

BENCHMARK_CAPTURE(BM_Setup, Normal, Switch_Normal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Setup, ZBuffer, Switch_ZBuffer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Flat_Normal, FILL_SOLID, Switch_Normal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Flat_ZBuffer, FILL_SOLID, Switch_ZBuffer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Transparent_Normal, FILL_TRANSPARENT, Switch_Normal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Transparent_ZBuffer, FILL_TRANSPARENT, Switch_ZBuffer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Trame_Normal, FILL_TRAME, Switch_Normal)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Trame_ZBuffer, FILL_TRAME, Switch_ZBuffer)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Fill, Gouraud_Normal, FILL_GOURAUD, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, Gouraud_ZBuffer, FILL_GOURAUD, Switch_ZBuffer)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, Dither_Normal, FILL_DITHER, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, Dither_ZBuffer, FILL_DITHER, Switch_ZBuffer)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, GouraudTexture_Normal, FILL_GOURAUD_TEXTURE, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, Texture_Normal, FILL_TEXTURE, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, Texture_ZBuffer, FILL_TEXTURE, Switch_ZBuffer)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, TextureZ_Normal, FILL_TEXTUREZ, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, TextureZ_ZBuffer, FILL_TEXTUREZ, Switch_ZBuffer)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, TextureZGouraud_Normal, FILL_TEXTUREZ_GOURAUD, Switch_Normal)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_Fill, TextureZFogSmooth_ZBuffer, FILL_TEXTUREZ_FOG_SMOOTH, Switch_ZBuffer)->Apply(FullHd);
BENCHMARK_CAPTURE(BM_SetupOverOldSetup, Normal, false, true)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupOverOldSetup, ZBuffer, true, true)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupOverOldSetup, Normal_SetupOnly, false, false)->Apply(FullHd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupOverOldSetup, ZBuffer_SetupOnly, true, false)->Apply(FullHd)->Unit(benchmark::kMillisecond);

#define DEPTH_PAIR(name, material)                                                                              \
    BENCHMARK_CAPTURE(BM_DepthOverNormal, name##_ZBuf, material, Switch_ZBuffer)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_DepthOverNormal, name##_NZW, material, Switch_NZW)->Unit(benchmark::kMillisecond);
DEPTH_PAIR(Flat, FILL_SOLID)
DEPTH_PAIR(Transparent, FILL_TRANSPARENT)
DEPTH_PAIR(Trame, FILL_TRAME)
DEPTH_PAIR(Gouraud, FILL_GOURAUD)
DEPTH_PAIR(GouraudTable, FILL_GOURAUD_TABLE)
DEPTH_PAIR(Dither, FILL_DITHER)
DEPTH_PAIR(Texture, FILL_TEXTURE)
DEPTH_PAIR(TextureFlat, FILL_TEXTURE_FLAT)
DEPTH_PAIR(GouraudTexture, FILL_GOURAUD_TEXTURE)
DEPTH_PAIR(TextureZ, FILL_TEXTUREZ)
DEPTH_PAIR(TextureZGouraud, FILL_TEXTUREZ_GOURAUD)
#undef DEPTH_PAIR
BENCHMARK_CAPTURE(BM_TierDepthOverNormal, Flat_ZBuf, FILL_SOLID, Switch_ZBuffer)->Unit(benchmark::kMillisecond);
