// Mixing cost of twelve active voices. The counter "audio_x" is seconds of
// audio mixed per second of processor time; its inverse is the share of one
// core that real-time playback needs.
#include <benchmark/benchmark.h>
#include <vector>
#include "media/media.h"
#include "tools/fixture/sounds.h"

namespace {

void BM_MixTwelveVoices(benchmark::State& state) {
    Sample_Driver_Enabled = 1;
    SetMasterVolumeSample(127);
    const std::vector<u8> mono16 = fixture::WavPcm16(fixture::Sine(22050, 50, 9000), 22050, 1);
    const std::vector<u8> mono8 = fixture::WavPcm8(fixture::ToUnsigned8(fixture::Sine(11025, 30, 9000)), 11025);
    const std::vector<u8> stereo = fixture::WavPcm16(fixture::Sine(44100, 70, 9000), 44100, 2);
    for (int i = 0; i < 12; i++) {
        const std::vector<u8>& s = i % 3 == 0 ? mono16 : i % 3 == 1 ? mono8 : stereo;
        PlaySample(s.data(), (s32)s.size(), (u32)i, 4096 + 97 * i, 0, 100, 10 * i);
    }
    for (auto _ : state) {
        MixVoices(1024);
        benchmark::ClobberMemory();
    }
    state.counters["audio_x"] =
        benchmark::Counter((double)state.iterations() * 1024 / 44100.0, benchmark::Counter::kIsRate);
    StopSamples();
    Sample_Driver_Enabled = 0;
}
BENCHMARK(BM_MixTwelveVoices);

}  // namespace
