// Sound samples: the bytes of a sample entry (Creative Voice File, RIFF WAVE
// in PCM or IMA ADPCM, or raw) recognised, decoded and played through the
// mixer at several pitches and loop counts, as the game plays its samples.
// Input: the sample's bytes.
#include "tests/fuzz/fuzz.h"

#include "media/media.h"
#include "media/sample_format.h"
#include "tools/fixture/sounds.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const FuzzBytes bytes(data, data + size);   // exact size: reads past it are caught
    const SampleFormat f = Sample_Recognise(bytes.data(), (s32)bytes.size());
    if (f.offset < 0 || f.length < 0 || (u64)f.offset + (u64)f.length > bytes.size())
        fuzz::Fail("the recognised sound lies outside the data");
    if (f.kind == SAMPLE_IMA) {
        std::vector<s16> values;
        Sample_DecodeIma(bytes.data() + f.offset, f.length, f.blockAlign, f.channels, &values);
    }
    Sample_Driver_Enabled = 1;
    Sample_ClearVoices();
    const struct {
        s32 pitch, repeat;
    } plays[] = {{4096, 1}, {8192, 2}, {1000, 0}, {0, 3}};
    for (const auto& p : plays) PlaySample(bytes.data(), (s32)bytes.size(), 7, p.pitch, p.repeat, 100, 64);
    for (int i = 0; i < 16; i++) MixVoices(1024);
    StopSamples();
    Sample_ClearVoices();
    Sample_Driver_Enabled = 0;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (const fixture::HqrEntry& e : fixture::SampleArchive()) seeds.push_back(e.data);
    const std::vector<s16> tone = fixture::Sine(3000, 40, 12000);
    seeds.push_back(fixture::WavImaMono(tone, 22050, 256));
    seeds.push_back(fixture::WavPcm16(tone, 11025, 2));
    seeds.push_back(fixture::VocFile(fixture::ToUnsigned8(tone), 165));
    return seeds;
}
