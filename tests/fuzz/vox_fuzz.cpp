// Speech: a voice file (".VOX": a table of offsets, then HQR-style entries,
// stored or LZSS-packed, each a sample) opened as a text bank's voices and
// every line of it played through the mixer, as speech plays it.
// Input: the ".VOX" file's bytes.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include "data/files.h"
#include "media/media.h"
#include "app/boot.h"
#include "tools/fixture/sounds.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    fuzz::StartGame();
    // The voice table start-up gives the engine (the test world skips that step).
    static u8 s_seekTable[2048];
    if (!BufMemoSeek) BufMemoSeek = s_seekTable;
    const std::string path = fuzz::WriteScratch("EN_DEMO.VOX", data, size);
    Sample_Driver_Enabled = 1;
    Sample_ClearVoices();
    InitFileNar(path.c_str());
    for (int i = 0; FdNar && i < MaxVoice && i < 64; i++) {
        const u8* p = BufMemoSeek + 4 * i;
        const u32 offset = (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
        if (offset == 0) continue;
        Seek(FdNar, offset > 0x7FFFFFFF ? -1 : (s32)offset, SEEK_SET);
        PlaySpeakVoc(FdNar);
        MixVoices(1024);
    }
    for (int i = 0; i < 8; i++) MixVoices(1024);
    StopSamples();
    Voice_CloseAtExit();
    Sample_ClearVoices();
    Sample_Driver_Enabled = 0;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    const std::vector<s16> tone = fixture::Sine(2000, 30, 9000);
    seeds.push_back(fixture::VoiceFile({{fixture::VocFile(fixture::ToUnsigned8(tone), 165)},
                                        {fixture::WavPcm16(tone, 11025, 1), fixture::WavImaMono(tone, 22050, 256)}}));
    return seeds;
}
