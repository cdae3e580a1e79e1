// A sample played by the game code through SDL's real audio path, with the
// "disk" driver writing what the device was given into a file.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "tools/fixture/sounds.h"

namespace {

TEST(AudioDisk, GameSampleReachesTheDeviceAtItsLevelAndPan) {
    char tmpl[] = "/tmp/zarn_disk_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string out = dir + "/out.raw";
    std::string err;
    // Two seconds of a constant level, so any stretch of the output can be read.
    ASSERT_TRUE(fixture::WriteHqr(dir + "/samples.hqr",
                                  {{fixture::WavPcm16(std::vector<s16>(88200, 8000), 44100, 1), 0}}, &err))
        << err;

    // The driver is chosen when the audio subsystem starts: where an earlier
    // test of the same process left it open (with its streams), the disk
    // driver cannot be had without pulling the device from under them.
    if (SDL_WasInit(SDL_INIT_AUDIO) || sampleStream) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "the audio subsystem is already open in this process";
    }
    // SDL reads its environment once, into a copy of its own: the driver is
    // chosen by a hint that overrides it, and reset afterwards.
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, out.c_str());
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    InitAIL(0);
    ASSERT_EQ(Sample_Driver_Enabled, 1);
    HQ_StopSample();   // no pause or fade-out left by whatever ran before
    HQR_Samples = HQR_Init_Ressource((dir + "/samples.hqr").c_str(), 1 << 20, 8);
    SamplesEnable = 1;
    SampleVolume = 97;
    SetMasterVolumeSample(127);
    u32 h = HQ_MixSample(0, 4096, 0, 0, 127, 127);
    EXPECT_GT(h, 0xFFFFFFu);
    // Half a second of output written (the device runs late on a loaded machine).
    std::error_code ec;
    for (int i = 0; i < 6000 && std::filesystem::file_size(out, ec) < 4u * 22050; i++) SDL_Delay(10);
    EXPECT_NE(IsSamplePlaying(h), 0u);

    SDL_DestroyAudioStream(sampleStream);
    sampleStream = nullptr;
    Sample_Driver_Enabled = 0;
    SamplesEnable = 0;
    // Closed as it was found: whatever opened it on the disk driver during
    // the test, no later test may inherit that device.
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Sample_ClearVoices();
    HQR_Free_Ressource(HQR_Samples);
    HQR_Samples = nullptr;
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);

    std::ifstream in(out, std::ios::binary);
    std::vector<u8> bytes(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove_all(dir);
    ASSERT_GT(bytes.size(), 4u * 4410) << "less than 0.1 s written";
    // Pan 127: right only; 8000 x 97 x 128 / 16129 = 6158.
    int loud = 0, wrong = 0;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        s16 l = (s16)(bytes[i] | bytes[i + 1] << 8), r = (s16)(bytes[i + 2] | bytes[i + 3] << 8);
        if (r == 0 && l == 0) continue;  // before the sound started
        if (std::abs(r - 6158) <= 2 && std::abs(l) <= 1) loud++;
        else wrong++;
    }
    EXPECT_GT(loud, 4410);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
