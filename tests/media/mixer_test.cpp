// The sample mixer driven directly: MixVoices on the test's thread, no stream.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "media/media.h"
#include "media/mixer.h"
#include "media/sample_format.h"
#include "platform/timer.h"
#include "tools/fixture/sounds.h"

namespace {

// Time as the fades see it: tests move it by hand, so a fade's progress never depends on how fast
// the machine runs.
u64 g_now;
u64 fake_clock() { return g_now; }

// The mixer's state is global, so SetUp puts back what an earlier test may have left: running
// voices, a fade, master volume, swapped sides. Setting the driver flag by hand lets PlaySample
// accept sounds although no device is opened here.
struct MixerTest : ::testing::Test {
    void SetUp() override {
        Sample_Driver_Enabled = 1;
        StopSamples();
        FadeInSamples(0);
        SetMasterVolumeSample(127);
        inverseStereo = 0;
        SimAudioClock = 0;
        Sample_SetFadeClock(fake_clock);
        g_now = 1000;
    }
    void TearDown() override {
        StopSamples();
        FadeInSamples(0);
        Sample_ClearVoices();
        // Takes the test's clock out again, so that later tests in the process do not run their
        // fades on a frozen time.
        Sample_SetFadeClock(nullptr);
        Sample_Driver_Enabled = 0;
    }
    // The defaults give an endless sound at its own speed, full volume and centre pan. Callers
    // often pass a temporary vector that is gone before MixVoices runs, so these tests also depend
    // on the mixer not reading the caller's bytes after PlaySample returns.
    static u32 play(const std::vector<u8>& bytes, int pitch = 4096, int repeat = 0, int vol = 127, int pan = 64,
                    u32 sample = 1) {
        return PlaySample(bytes.data(), (s32)bytes.size(), sample, pitch, repeat, vol, pan);
    }
    // A handle packs three things: the generation in the top byte, the sample number in the middle
    // sixteen bits and the index into voices in the low byte.
    static int voice_of(u32 handle) { return (int)(handle & 0xFF); }
};

// A constant 16-bit level, 44100 Hz mono.
std::vector<u8> level(s16 value, int count = 4096) {
    return fixture::WavPcm16(std::vector<s16>((size_t)count, value), 44100, 1);
}

TEST_F(MixerTest, SineAtOwnSpeedAndAnOctaveUp) {
    const std::vector<s16> sine = fixture::Sine(8192, 100, 10000);
    const std::vector<u8> wav = fixture::WavPcm16(sine, 44100, 1);
    for (int pitch : {4096, 8192}) {
        SCOPED_TRACE(pitch);
        StopSamples();
        ASSERT_NE(play(wav, pitch), 0xFFFFFFFFu);
        const int stride = pitch / 4096;
        // The second chunk proves that the read position carries over between MixVoices calls. At
        // pitch 8192, frame 5 of chunk 1 must be value (1024 + 5) x 2 = 2058 of the sine.
        for (int chunk = 0; chunk < 2; chunk++) {
            MixVoices(1024);
            for (int f = 0; f < 1024; f++) {
                s16 want = sine[(size_t)((chunk * 1024 + f) * stride)];
                ASSERT_EQ(mixChunkBuf[2 * f], want) << "frame " << f;
                ASSERT_EQ(mixChunkBuf[2 * f + 1], want) << "frame " << f;
            }
        }
    }
    // A 22050 Hz sound an octave up reads one value per frame.
    StopSamples();
    // Half the output rate times twice the pitch: 22050 / 44100 x 8192 / 4096 = 1.
    u32 h = play(fixture::WavPcm16(sine, 22050, 1), 8192);
    EXPECT_FLOAT_EQ(voices[voice_of(h)].step, 1.0f);
}

TEST_F(MixerTest, PanVolumeAndMasterGains) {
    // Moving the pan off centre lowers the far side only: pan 32 gives right 16000 x 32 / 64 =
    // 8000, pan 96 gives left 16000 x 31 / 63 = 7873. Volume and master fit volume x (master + 1)
    // / 16129, capped at 1: volume 64 gives 16000 x 64 x 128 / 16129 = 8126, master 64 gives 16000
    // x 127 x 65 / 16129 = 8188. A master of 0 is plain silence.
    struct Case {
        int pan, volume, master, reverse;
        s16 left, right;
    } cases[] = {
        {64, 127, 127, 0, 16000, 16000}, {0, 127, 127, 0, 16000, 0},    {127, 127, 127, 0, 0, 16000},
        {32, 127, 127, 0, 16000, 8000},  {96, 127, 127, 0, 7873, 16000}, {0, 127, 127, 1, 0, 16000},
        {64, 0, 127, 0, 0, 0},           {64, 127, 0, 0, 0, 0},          {64, 127, 126, 0, 16000, 16000},
        {64, 64, 127, 0, 8126, 8126},    {64, 200, 127, 0, 16000, 16000},
        {64, 127, 64, 0, 8188, 8188},    {64, 200, 64, 0, 8188, 8188},   // past 127 counts as 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " vol " << c.volume << " master " << c.master);
        // The sounds are endless, so without this the previous case's voice would be added to this
        // one's output.
        StopSamples();
        SetMasterVolumeSample(c.master);
        inverseStereo = c.reverse;
        play(level(16000), 4096, 0, c.volume, c.pan);
        MixVoices(64);
        EXPECT_EQ(mixChunkBuf[2 * 10], c.left);
        EXPECT_EQ(mixChunkBuf[2 * 10 + 1], c.right);
    }
    // Two loud voices clip instead of wrapping.
    StopSamples();
    // The last case left the master at 64, where two voices of 30000 add up to about 30708 and
    // would not clip; at full volume they reach 60000.
    SetMasterVolumeSample(127);
    inverseStereo = 0;
    play(level(30000));
    play(level(30000));
    MixVoices(8);
    EXPECT_EQ(mixChunkBuf[0], 32767);
}

TEST_F(MixerTest, ThirteenthSoundStealsTheRightVoice) {
    const std::vector<u8> snd = level(1000);
    // A repeat count of 1 is a one-shot, a higher one a counted sound, 0 an endless one. Among
    // equals the oldest goes: in the second case voices 5 and 11 are both one-shots and 5 is
    // taken, although the counted sound in voice 2 is older.
    struct Case {
        std::vector<int> repeats;  // of the twelve running sounds, oldest first
        int stolen;
    } cases[] = {
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {{0, 0, 3, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 5},  // one-shots first
        {{0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 4, 0}, 3},  // then counted sounds
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},  // then the oldest of all
    };
    for (const Case& c : cases) {
        StopSamples();
        std::vector<u32> handles;
        // After StopSamples the voices fill from index 0 upward, so a position in repeats is also
        // a voice number, which is what stolen is compared with.
        for (size_t i = 0; i < c.repeats.size(); i++) handles.push_back(play(snd, 4096, c.repeats[i], 127, 64, 100 + (u32)i));
        u32 fresh = play(snd, 4096, 1, 127, 64, 7);
        EXPECT_EQ(voice_of(fresh), c.stolen);
        // The old handle names nothing now; stopping it leaves the new sound.
        EXPECT_EQ(IsSamplePlaying(handles[(size_t)c.stolen]), 0u);
        StopOneSample(handles[(size_t)c.stolen]);
        EXPECT_NE(IsSamplePlaying(fresh), 0u);
    }
    // After the generation wraps from 255 to 1 the newest handle is the smallest.
    StopSamples();
    // Puts the generation byte at its last value. The one after it is 1, not 0, which keeps
    // handles above 0xFFFFFF and so apart from plain sample numbers.
    nextHandle = 0xFF000000;
    u32 last = play(snd, 4096, 1);
    EXPECT_EQ(last >> 24, 0xFFu);
    EXPECT_EQ(play(snd, 4096, 1) >> 24, 1u);
}

TEST_F(MixerTest, HandlesOfEndedOrReusedVoicesMatchNothing) {
    u32 h = play(level(1000, 100), 4096, 1, 127, 64, 0x42);
    EXPECT_GT(h, 0xFFFFFFu);
    EXPECT_EQ((h >> 8) & 0xFFFF, 0x42u);
    EXPECT_NE(IsSamplePlaying(h), 0u);
    // A bare sample number is accepted as well as a handle.
    EXPECT_NE(IsSamplePlaying(0x42), 0u);
    // Mixing 200 frames of a 100-value one-shot runs past its end, which must free both the voice
    // and its buffer.
    MixVoices(200);
    EXPECT_EQ(IsSamplePlaying(h), 0u);
    EXPECT_EQ(voices[0].active, 0);
    EXPECT_EQ(voices[0].owned, nullptr);
    // Same voice and same sample number as before: only the generation tells the two handles
    // apart, so the stale one must neither report playing nor change the volume.
    u32 again = play(level(1000), 4096, 0, 127, 64, 0x42);
    EXPECT_EQ(voice_of(again), 0);
    EXPECT_EQ(IsSamplePlaying(h), 0u);
    ChangeVolumePanSample(h, 0, 0);
    EXPECT_EQ(voices[0].volume, 127);
    // A sample number acts on the lowest voice playing it, one at a time.
    u32 second = play(level(1000), 4096, 0, 127, 64, 0x42);
    StopOneSample(0x42);
    EXPECT_EQ(IsSamplePlaying(again), 0u);
    EXPECT_NE(IsSamplePlaying(second), 0u);
    // A bad low byte never indexes past the table.
    EXPECT_EQ(IsSamplePlaying(0x010042FFu), 0u);
}

TEST_F(MixerTest, CountedSoundsRampEachPassEndlessOnesLoopClean) {
    const std::vector<u8> snd = level(16000, 128);
    play(snd, 4096, 3);
    // Each call mixes exactly one pass of 128 values. Full level at frame 0 shows that the ramp
    // starts afresh with the pass, and at frame 64 there are still 64 values left, so it has not
    // begun.
    for (int pass = 0; pass < 3; pass++) {
        MixVoices(128);
        EXPECT_EQ(mixChunkBuf[2 * 0], 16000) << pass;
        EXPECT_EQ(mixChunkBuf[2 * 64], 16000 * 64 / 64 - 16000 / 64 * 0) << pass;
        EXPECT_EQ(mixChunkBuf[2 * 127], 16000 / 64) << pass;  // one value left: 1/64
    }
    MixVoices(16);
    EXPECT_EQ(mixChunkBuf[0], 0);
    EXPECT_EQ(voices[0].active, 0);

    StopSamples();
    play(snd, 4096, 0);
    // Two passes in one call, so frame 127 sits right before the loop point and would show a ramp
    // if endless sounds had one.
    MixVoices(256);
    EXPECT_EQ(mixChunkBuf[2 * 127], 16000);
    EXPECT_EQ(mixChunkBuf[2 * 255], 16000);
}

TEST_F(MixerTest, FadesFollowTheirClockForTwoHundredMilliseconds) {
    u32 h = play(level(1000), 4096, 0, 127);
    const int v = voice_of(h);
    // The first call starts the fade and later calls advance it. Fading out returns the time left,
    // fading in the time elapsed. Halfway through, 127 x 100 / 200 = 63.5 is stored as 64.
    EXPECT_EQ(FadeOutSamples(200), 200);
    g_now += 100;
    EXPECT_EQ(FadeOutSamples(200), 100);
    EXPECT_EQ(voices[v].volume, 64);
    g_now += 100;
    EXPECT_EQ(FadeOutSamples(200), 0);
    EXPECT_EQ(voices[v].volume, 0);
    // A sound started while faded is silent until the fade-in.
    u32 quiet = play(level(1000), 4096, 0, 100);
    EXPECT_EQ(voices[voice_of(quiet)].volume, 0);
    EXPECT_EQ(FadeInSamples(200), 0);
    g_now += 50;
    EXPECT_EQ(FadeInSamples(200), 50);
    // Far beyond the end of the fade: the answer stays at 200 and each voice stops at the volume
    // it was asked for, 127 and 100.
    g_now += 500;
    EXPECT_EQ(FadeInSamples(200), 200);
    EXPECT_EQ(voices[v].volume, 127);
    EXPECT_EQ(voices[voice_of(quiet)].volume, 100);
    // Cancelling restores the asked-for volumes at once.
    FadeOutSamples(200);
    g_now += 150;
    FadeOutSamples(200);
    FadeInSamples(0);
    EXPECT_EQ(samplesFade, 0);
    EXPECT_EQ(voices[v].volume, 127);
}

TEST_F(MixerTest, PauseDepthNests) {
    PauseSamples();
    PauseSamples();
    EXPECT_EQ(GetSamplesPausedCount(), 2);
    ResumeSamples();
    EXPECT_EQ(GetSamplesPausedCount(), 1);
    ResumeSamples();
    // One resume more than there were pauses: the depth stops at zero, so the next pause still
    // counts as one. StopSamples clears the depth too.
    ResumeSamples();
    EXPECT_EQ(GetSamplesPausedCount(), 0);
    PauseSamples();
    StopSamples();
    EXPECT_EQ(GetSamplesPausedCount(), 0);
}

TEST_F(MixerTest, SimulatedClockAnswersFromEndTimes) {
    TimerSystemHR = 5000;
    u32 h = play(level(1000, 44100), 4096, 1);  // one second
    EXPECT_EQ(voices[voice_of(h)].endTime, 6000u);
    EXPECT_EQ(voices[voice_of(h)].startTime, 5000u);
    // With the simulated clock, the answer comes from comparing TimerSystemHR with the voice's end
    // time, not from its active flag. At 6000, exactly the end time, the sound already counts as
    // over.
    SimAudioClock = 1;
    voices[voice_of(h)].active = 0;  // as if the device had played it already
    EXPECT_EQ(IsSamplePlaying(h), 5000u);
    TimerSystemHR = 6000;
    EXPECT_EQ(IsSamplePlaying(h), 0u);
    TimerSystemHR = 5500;
    StopOneSample(h);
    EXPECT_EQ(IsSamplePlaying(h), 0u);
    u32 endless = play(level(1000), 4096, 0);
    EXPECT_EQ(voices[voice_of(endless)].endTime, 0xFFFFFFFFu);
    EXPECT_EQ(IsSamplePlaying(endless), 5500u);
    SimAudioClock = 0;
    // SetUp does not reset this timer, so a test that moves it has to put it back.
    TimerSystemHR = 0;
}

TEST_F(MixerTest, RefusedStartsLeaveTheVoicesAlone) {
    const u8 some[4] = {1, 2, 3, 4};
    EXPECT_EQ(PlaySample(nullptr, 10, 1, 4096, 1, 127, 64), 0xFFFFFFFFu);
    EXPECT_EQ(PlaySample(some, 0, 1, 4096, 1, 127, 64), 0xFFFFFFFFu);
    Sample_Driver_Enabled = 0;
    EXPECT_EQ(PlaySample(some, 4, 1, 4096, 1, 127, 64), 0xFFFFFFFFu);
    Sample_Driver_Enabled = 1;
    // IMA ADPCM whose block align is below 8, or longer than the data.
    std::vector<u8> ima = fixture::WavImaMono(fixture::Sine(100, 10, 1000), 22050, 64);
    std::vector<u8> bad = ima;
    // Bytes 32 and 33 of the WAV header hold the block align, low byte first: 4, 0 is 4 and 0, 2
    // is 512.
    bad[32] = 4;  // block align
    bad[33] = 0;
    EXPECT_EQ(play(bad), 0xFFFFFFFFu);
    bad = ima;
    bad[32] = 0;
    bad[33] = 2;  // 512 > data
    EXPECT_EQ(play(bad), 0xFFFFFFFFu);
    for (const SampleVoice& v : voices) EXPECT_EQ(v.active, 0);
    // Pitch 0 is the sound's own speed.
    EXPECT_FLOAT_EQ(voices[voice_of(play(level(1), 0))].step, 1.0f);
}

TEST_F(MixerTest, StereoSoundReadsEverySecondValue) {
    std::vector<s16> lr;
    // Left counts up in fours and right is a constant -1, so reading the wrong channel shows at
    // once. Frame 25 must give 100.
    for (int i = 0; i < 2048; i++) lr.insert(lr.end(), {(s16)(i * 4), (s16)-1});
    u32 h = play(fixture::WavPcm16(lr, 44100, 2));
    EXPECT_FLOAT_EQ(voices[voice_of(h)].step, 2.0f);
    MixVoices(100);
    for (int f = 0; f < 100; f++) ASSERT_EQ(mixChunkBuf[2 * f], f * 4);
}

// Each pass of a counted sound fades its last 63 values down by 1/64 a step.
TEST_F(MixerTest, CountedSoundsFadeOverTheirLastSixtyThreeValues) {
    // The factor is the number of values left over 64: frame 65 has 63 left, 16000 x 63 / 64 =
    // 15750, and frame 96 has 32 left, which gives 8000.
    struct Case { int frame; s16 value; } cases[] = {
        {0, 16000}, {64, 16000}, {65, 15750}, {80, 12000}, {96, 8000}, {100, 7000}, {126, 500}, {127, 250},
    };
    // With a count of 2 the mixed pass is not the last one, and it must fade all the same.
    for (int repeat : {1, 2}) {
        StopSamples();
        play(level(16000, 128), 4096, repeat);
        MixVoices(128);
        for (const Case& c : cases) EXPECT_EQ(mixChunkBuf[2 * c.frame], c.value) << "repeat " << repeat << " frame " << c.frame;
    }
    // An endless sound never fades.
    StopSamples();
    play(level(16000, 128), 4096, 0);
    MixVoices(128);
    for (const Case& c : cases) EXPECT_EQ(mixChunkBuf[2 * c.frame], 16000) << "endless, frame " << c.frame;
}

// A counted sound's end time covers all its passes at its own speed.
TEST_F(MixerTest, EndTimeCoversEveryPass) {
    // The length is count / rate x 4096 / pitch x repeat. In the last case 4410 values last 100
    // ms, half speed makes that 200, and five passes make 1000.
    struct Case { int count, rate, pitch, repeat; u32 ms; } cases[] = {
        {44100, 44100, 4096, 1, 1000}, {44100, 44100, 4096, 3, 3000}, {22050, 22050, 4096, 2, 2000},
        {44100, 44100, 8192, 2, 1000}, {4410, 44100, 2048, 5, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.rate << " pitch " << c.pitch << " x" << c.repeat);
        StopSamples();
        TimerSystemHR = 5000;
        u32 h = play(fixture::WavPcm16(std::vector<s16>((size_t)c.count, 100), c.rate, 1), c.pitch, c.repeat);
        EXPECT_EQ(voices[voice_of(h)].endTime, 5000u + c.ms);
    }
    TimerSystemHR = 0;
}

// 8-bit values are unsigned around 128; pans beyond the range stick to its ends.
TEST_F(MixerTest, EightBitLevelsAndPansOutOfRange) {
    // A value becomes (value - 128) x 256: 192 gives 16384, 255 gives 32512, 0 gives -32768. Pan
    // 200 acts as 127 and pan -50 as 0.
    struct Case { u8 value; int pan; s16 left, right; } cases[] = {
        {128, 64, 0, 0},     {192, 64, 16384, 16384}, {64, 64, -16384, -16384}, {255, 64, 32512, 32512},
        {0, 64, -32768, -32768}, {192, 200, 0, 16384},  {192, -50, 16384, 0},      {192, 127, 0, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << (int)c.value << " pan " << c.pan);
        StopSamples();
        play(fixture::WavPcm8(std::vector<u8>(256, c.value), 44100), 4096, 0, 127, c.pan);
        MixVoices(16);
        EXPECT_EQ(mixChunkBuf[2 * 8], c.left);
        EXPECT_EQ(mixChunkBuf[2 * 8 + 1], c.right);
    }
}

}  // namespace
