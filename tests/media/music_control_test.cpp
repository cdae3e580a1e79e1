#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <cstring>
#include "data/directories.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "media/music_stream.h"
#include "platform/timer.h"
#include "tests/music_helpers.h"

using namespace musictest;

TEST(MusicControl, GetNumJingle) {
    const struct {
        const char* path;
        int jingle;
    } cases[] = {
        {"/g/music/TADPCM1.WAV", 2},       {"C:\\G\\MUSIC\\tadpcm3.wav", 4}, {"/g/music/LOGADPCM", 26},
        {"/g/music\\JADPCM18.ogg", 25},    {"TADPCM1.WAV", 0},               {"/g/music/TADPCM.WAV", 0},
        {"/g/music/JADPCM01.x.WAV", 0},    {"/g/music/", 0},                 {"/g/TADPCM6.WAV.bak", 0},
        {"/g/JADPCM01.WAV", 7},
    };
    for (auto c : cases) EXPECT_EQ(GetNumJingle(c.path), c.jingle) << c.path;
}

namespace {

// A game folder whose music folder holds short jingles, with the virtual clock
// running so that game time moves only when the test says so.
class MusicControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        FixedDtActive = 1;
        FixedDtTicking = 1;
        FixedDtPaced = 0;
        FixedDt = 16;
        FixedDtNow = LastTime = 5000;
        TimerRefHR = 1000;
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", dir_.path().c_str());
        std::filesystem::create_directories(dir_ / "Music");
        // Music 0..2 are jingles 2..4; music 1 is short enough to end during a test.
        ASSERT_TRUE(MakeSine(dir_ / "Music/TADPCM1.WAV", 22050, 2, 3.0));
        ASSERT_TRUE(MakeSine(dir_ / "Music/tadpcm2.wav", 22050, 1, 0.2));
        ASSERT_TRUE(MakeSine(dir_ / "Music/TADPCM3.WAV", 11025, 1, 3.0));
        MasterVolume = 127;
        JingleVolume = 127;
        CDVolume = 127;
        Music_ResetAtBoot();
    }
    void TearDown() override {
        StopMusic();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FixedDtActive = 0;
    }
    void Advance(u32 ms) {
        FixedDtNow += ms;
        ManageTime();
    }
    std::string Current() const { return streamPathName; }
    std::string Music(const char* file) const { return dir_ / ("Music/" + std::string(file)); }
    isotest::TempDir dir_;
};

}  // namespace

// Replace, queue or leave alone: the request rules, the 2-second wait of a
// queued music and the forced mark.
TEST_F(MusicControlTest, RequestsReplaceQueueOrLeaveAlone) {
    PlayMusic(0, 0);  // nothing current: replaces
    EXPECT_EQ(Current(), Music("TADPCM1.WAV"));
    EXPECT_EQ(NextMusic, -1);
    EXPECT_EQ(NextMusicTimer, TimerRefHR + 2000);
    SDL_AudioStream* first = stream;

    Advance(500);
    PlayMusic(0, 0);  // the same jingle: left alone, only the timer moves
    EXPECT_EQ(stream, first);
    EXPECT_EQ(NextMusicTimer, TimerRefHR + 2000);

    PlayMusic(2, 0);  // another jingle plays: queued
    EXPECT_EQ(NextMusic, 2);
    EXPECT_EQ(stream, first);
    PlayMusic(-1, 0);  // only clears the queue
    EXPECT_EQ(NextMusic, -1);
    EXPECT_EQ(stream, first);

    PlayMusic(1, 1);  // forced: replaces at once and marks
    EXPECT_EQ(Current(), Music("tadpcm2.wav"));
    EXPECT_EQ(StopLastMusic, 1);
    SDL_AudioStream* forced = stream;
    PlayMusic(1, 1);  // forced twice: not restarted
    EXPECT_EQ(stream, forced);
    PlayMusic(1, 0);  // the next unforced request replaces even the same music
    EXPECT_EQ(StopLastMusic, 0);
    EXPECT_EQ(Current(), Music("tadpcm2.wav"));

    PlayMusic(2, 0);  // queued behind the short jingle
    EXPECT_EQ(NextMusic, 2);
    CheckNextMusic();  // too early
    EXPECT_EQ(Current(), Music("tadpcm2.wav"));
    Advance(2001);
    for (int i = 0; i < 6000 && IsStreamPlaying(); i++) SDL_Delay(10);  // the short jingle plays out
    CheckNextMusic();
    EXPECT_EQ(Current(), Music("TADPCM3.WAV"));
    EXPECT_EQ(NextMusic, -1);

    for (int bad : {25, -2, 1000}) {
        PlayMusic(bad, 1);  // outside the table: nothing changes
        EXPECT_EQ(Current(), Music("TADPCM3.WAV"));
    }

    JingleVolume = 0;  // a replacing request stops the music and starts nothing
    PlayMusic(0, 1);
    EXPECT_EQ(Current(), "");
    EXPECT_EQ(stream, nullptr);
}

// Pause and resume around a menu that plays its own music; the fades take
// 100 ms of game time and leave the game clock where it was.
TEST_F(MusicControlTest, PauseResumeAndFades) {
    PlayMusic(0, 0);
    SDL_Delay(200);
    PauseMusic(0);
    EXPECT_TRUE(hasRemembered);
    const int parked = rememberedFrame;
    PlayJingle(4);  // the menu's preview
    EXPECT_EQ(Current(), Music("TADPCM3.WAV"));
    ResumeMusic(0);
    EXPECT_EQ(Current(), Music("TADPCM1.WAV"));
    EXPECT_EQ(streamBaseFrame, (u32)parked);

    const u32 before = TimerRefHR;
    const u32 clockBefore = FixedDtNow;
    FadeOutVolumeMusic();
    EXPECT_EQ(streamVolume, 0);
    EXPECT_EQ(cdVolume, 0);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(stream), 0.0f);
    EXPECT_EQ(TimerRefHR, before);
    EXPECT_GE(FixedDtNow - clockBefore, 100u);
    EXPECT_LT(FixedDtNow - clockBefore, 100u + 2 * FixedDt);

    const u32 clockAfter = FixedDtNow;
    FadeOutVolumeMusic();  // both already 0: returns at once
    EXPECT_EQ(FixedDtNow, clockAfter);

    MasterVolume = 100;
    JingleVolume = 64;
    FadeInVolumeMusic();
    EXPECT_EQ(streamVolume, 100 * 64 / 127);
    EXPECT_EQ(cdVolume, 100 * 127 / 127);
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(stream), (100 * 64 / 127) / 127.0f);
    EXPECT_EQ(TimerRefHR, before);

    PauseMusic(1);  // with a fade: the volumes come back while the music is parked
    EXPECT_TRUE(streamPaused);
    EXPECT_EQ(streamVolume, 100 * 64 / 127);
    ResumeMusic(1);
    EXPECT_FALSE(streamPaused);
    EXPECT_EQ(streamVolume, 100 * 64 / 127);
    EXPECT_EQ(StopLastMusic, 0);
}

// A machine so loaded that every step of a fade takes 150 ms of
// real time: a log line that sleeps stands for it. The fades are paced by the
// virtual clock, so both still take their 100 ms of it, step by step, however
// much real time passes meanwhile; and a virtual clock that does not tick
// cannot hold a fade: it ends with the volumes set.
void SlowLine(const char* text, LogSeverity, LogLineKind) {
    if (strstr(text, "ChangeVolumeStream")) SDL_Delay(150);
}

TEST_F(MusicControlTest, FadesFollowTheVirtualClockHoweverSlowTheMachine) {
    PlayMusic(0, 0);
    ASSERT_NE(stream, nullptr);
    Log_Init();
    Log_SetLevel(LOG_DEBUG);
    Log_AddSink(Log_MakeCallbackSink(SlowLine));
    MusicLogEnable(1);
    FixedDt = 10;   // 10 steps a fade: 1.5 s of real time at this pace
    const u32 start = FixedDtNow;
    FadeOutVolumeMusic();
    EXPECT_GE(FixedDtNow - start, 100u) << "the fade-out ran its 100 ms of virtual time";
    EXPECT_EQ(streamVolume, 0);
    const u32 mid = FixedDtNow;
    FadeInVolumeMusic();
    EXPECT_GE(FixedDtNow - mid, 100u) << "the fade-in ran its 100 ms of virtual time";
    EXPECT_EQ(streamVolume, MasterVolume * JingleVolume / 127);
    MusicLogEnable(0);
    Log_Shutdown();

    FixedDtTicking = 0;   // before the first tick of an automated run
    const u32 held = FixedDtNow;
    FadeOutVolumeMusic();
    EXPECT_EQ(streamVolume, 0);
    FadeInVolumeMusic();
    EXPECT_EQ(streamVolume, MasterVolume * JingleVolume / 127);
    EXPECT_EQ(FixedDtNow, held);
    FixedDtTicking = 1;
}

// Volumes logged after the line "marker", for the lines that begin with what.
std::vector<int> LoggedVolumes(const std::string& log, const std::string& marker, const std::string& what) {
    std::vector<int> out;
    size_t at = log.find(marker);
    while (at != std::string::npos && (at = log.find(what, at)) != std::string::npos) {
        at += what.size();
        out.push_back(atoi(log.c_str() + at));
    }
    return out;
}

// Speech halves the music while a passage is spoken, at the master volume; the
// fade that brings it back rises from what is heard to the full heard level,
// every step at or above the one before, whatever the master volume.
TEST_F(MusicControlTest, FadeInAfterSpeechRisesFromWhatIsHeard) {
    for (int master : {64, 127, 100}) {
        LogCapture log(dir_ / ("music" + std::to_string(master) + ".log"));
        MusicLogEnable(1);
        MasterVolume = master;
        Music_ResetAtBoot();
        PlayMusic(0, 0);
        ASSERT_NE(stream, nullptr);
        // What speech does when a passage starts.
        ChangeVolumeCD(((CDVolume / 2) * MasterVolume) / 127);
        ChangeVolumeStream(((JingleVolume / 2) * MasterVolume) / 127);
        const int heardS = streamVolume, heardC = cdVolume;
        const int goal = master * 127 / 127;
        Log_Info("fade starts");
        FadeInVolumeMusic();
        MusicLogEnable(0);
        EXPECT_EQ(streamVolume, goal);
        EXPECT_EQ(cdVolume, goal);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(stream), goal / 127.0f);
        const std::string text = log.Text();
        struct { const char* what; int from; } kinds[] = {{"ChangeVolumeStream vol=", heardS},
                                                          {"ChangeVolumeCD vol=", heardC}};
        for (const auto& k : kinds) {
            const std::vector<int> steps = LoggedVolumes(text, "fade starts", k.what);
            ASSERT_GE(steps.size(), 3u) << k.what << master << "\n" << text;   // a fade, not a jump
            int prev = k.from;
            for (int v : steps) {
                EXPECT_GE(v, prev) << k.what << " at master " << master << "\n" << text;
                prev = v;
            }
            EXPECT_EQ(steps.back(), goal) << k.what << master;
        }
        StopMusic();
    }
}

namespace {

// SDL's audio started again on its "disk" driver, which writes what the
// device plays to the file out.
void AudioToDisk(const std::string& out) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_SetHintWithPriority(SDL_HINT_AUDIO_DRIVER, "disk", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority("SDL_AUDIO_DISK_OUTPUT_FILE", out.c_str(), SDL_HINT_OVERRIDE);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
}

}  // namespace

// Through SDL's real audio path: a jingle requested by number is heard in the
// output the "disk" driver writes.
TEST(MusicEndToEnd, JingleRequestedByNumberReachesTheOutput) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    isotest::TempDir dir;
    const std::string out = dir / "audio.raw";
    ASSERT_NO_FATAL_FAILURE(AudioToDisk(out));

    FixedDtActive = 1;
    FixedDtNow = LastTime = 0;
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s", dir.path().c_str());
    std::filesystem::create_directories(dir / "music");
    // Music 5 is jingle 7, "JADPCM01": a 1 kHz tone, in IMA ADPCM as the game ships it.
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -e ima-adpcm '" + (dir / "music/JADPCM01.WAV") + "' synth 0.6 sine 1000"));
    MasterVolume = JingleVolume = 127;
    Music_ResetAtBoot();
    PlayMusic(5, 1);
    ASSERT_NE(stream, nullptr);
    SDL_AudioSpec dev{};
    ASSERT_TRUE(SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(stream), &dev, nullptr));
    for (int i = 0; i < 6000 && IsStreamPlaying(); i++) SDL_Delay(10);   // a ceiling against a hang
    SDL_Delay(100);
    StopMusic();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    SDL_ResetHint("SDL_AUDIO_DISK_OUTPUT_FILE");
    FixedDtActive = 0;

    // The written device output, as 16-bit samples of the first channel.
    std::vector<u8> bytes = isotest::ReadFileBytes(out);
    std::vector<s16> samples;
    SDL_AudioSpec mono16 = {SDL_AUDIO_S16LE, dev.channels, dev.freq};
    Uint8* conv = nullptr;
    int len = 0;
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_TRUE(SDL_ConvertAudioSamples(&dev, bytes.data(), (int)bytes.size(), &mono16, &conv, &len));
    for (int i = 0; i + 1 < len / 2; i += dev.channels) samples.push_back(((s16*)conv)[i]);
    SDL_free(conv);
    // The tone is there, loud, and for as long as the jingle lasts: 0.6 s of
    // 1 kHz crosses zero about 1200 times.
    int peak = 0, crossings = 0;
    for (size_t i = 1; i < samples.size(); i++) {
        peak = std::max(peak, std::abs((int)samples[i]));
        if ((samples[i - 1] < 0) != (samples[i] < 0) && std::abs(samples[i] - samples[i - 1]) > 1000) crossings++;
    }
    EXPECT_GT(peak, 16000);
    EXPECT_GT(crossings, 1100);
    EXPECT_LT(crossings, 1300);
}

// A sample stream the device refused takes only the effects and the speech
// with it: the music asked for afterwards opens a stream of its own once the
// device can be had (here the folder the "disk" driver writes into appears
// in between), and is heard.
TEST(MusicEndToEnd, AFailedSampleStreamLeavesTheMusicItsDevice) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    if (sampleStream) GTEST_SKIP() << "a sample stream is already open in this process";
    isotest::TempDir dir;
    const std::string out = dir / "later/audio.raw";
    ASSERT_NO_FATAL_FAILURE(AudioToDisk(out));
    InitAIL(0);
    EXPECT_EQ(sampleStream, nullptr);
    EXPECT_EQ(Sample_Driver_Enabled, 0);
    std::filesystem::create_directories(dir / "later");

    FixedDtActive = 1;
    FixedDtNow = LastTime = 0;
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s", dir.path().c_str());
    std::filesystem::create_directories(dir / "music");
    ASSERT_TRUE(MakeSine(dir / "music/JADPCM01.WAV", 44100, 2, 0.4, 1000));
    MasterVolume = JingleVolume = 127;
    Music_ResetAtBoot();
    PlayMusic(5, 1);
    const bool opened = stream != nullptr;
    SDL_AudioSpec dev{};
    const bool known = opened && SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(stream), &dev, nullptr);
    for (int i = 0; i < 6000 && opened && IsStreamPlaying(); i++) SDL_Delay(10);   // a ceiling against a hang
    SDL_Delay(100);
    StopMusic();
    for (int i = 0; i < 16 && SDL_WasInit(SDL_INIT_AUDIO); ++i) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_ResetHint(SDL_HINT_AUDIO_DRIVER);
    SDL_ResetHint("SDL_AUDIO_DISK_OUTPUT_FILE");
    FixedDtActive = 0;
    ASSERT_TRUE(opened) << "the music found no audio";
    ASSERT_TRUE(known);

    // The tone reached the device, loud.
    std::vector<u8> bytes = isotest::ReadFileBytes(out);
    ASSERT_GT(bytes.size(), 0u);
    SDL_AudioSpec wide = {SDL_AUDIO_S16LE, dev.channels, dev.freq};
    Uint8* conv = nullptr;
    int len = 0;
    ASSERT_TRUE(SDL_ConvertAudioSamples(&dev, bytes.data(), (int)bytes.size(), &wide, &conv, &len));
    int peak = 0;
    for (int i = 0; i < len / 2; i++) peak = std::max(peak, std::abs((int)((s16*)conv)[i]));
    SDL_free(conv);
    EXPECT_GT(peak, 8000);
}
