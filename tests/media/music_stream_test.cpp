#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <cstring>
#include "media/media.h"
#include "media/music_resolver.h"
#include "media/music_stream.h"
#include "tests/music_helpers.h"

using namespace musictest;

namespace {

// 16-bit stereo at 44100 Hz: `total` bytes in pieces of 4096, then the end or an error.
class FakeSource : public MusicSource {
public:
    FakeSource(u32 total, bool failAtEnd) : total_(total), failAtEnd_(failAtEnd) {
        spec = {SDL_AUDIO_S16LE, 2, 44100};
        memset(piece_, 0x11, sizeof piece_);
    }
    int Read(const unsigned char** data, unsigned int* bytes) override {
        *data = piece_;
        *bytes = 0;
        if (done_ >= total_) {
            if (!failAtEnd_) return 0;
            SDL_SetError("fake source broke");
            return -1;
        }
        *bytes = std::min<u32>(sizeof piece_, total_ - done_);
        done_ += *bytes;
        return 1;
    }
private:
    u32 total_, done_ = 0;
    bool failAtEnd_;
    u8 piece_[4096];
};

class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        OpenStream();
        streamVolume = 127;
    }
    void TearDown() override {
        StopStreamInternal();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // Waits for cond, up to a ceiling against a hang (the audio threads run
    // late on a loaded machine).
    template <class Cond>
    bool WaitFor(Cond cond, int ms) {
        for (int i = 0; i < ms / 5; i++) {
            if (cond()) return true;
            SDL_Delay(5);
        }
        return cond();
    }
    // The bytes the device took from the stream so far.
    static s64 Played() { return (s64)(u32)SDL_GetAtomicInt(&streamPushedBytes) - SDL_GetAudioStreamQueued(stream); }
    // The producer has filled the queue as far as it goes.
    static bool QueueFull() { return SDL_GetAudioStreamQueued(stream) > (int)(kMusicQueueLimit - kMusicPushMax); }
    isotest::TempDir dir_;
};

}  // namespace

TEST(MusicVolume, GainRule) {
    const struct {
        int vol;
        float gain;
    } cases[] = {{-3, 0.0f}, {0, 0.0f}, {1, 1.0f / 127}, {64, 64.0f / 127}, {127, 1.0f}, {200, 1.0f}};
    for (auto c : cases) EXPECT_FLOAT_EQ(MusicGain(c.vol), c.gain) << c.vol;
}

// The stream's gain follows the volume at 0, 64 and 127, and a volume set while
// nothing plays is applied when the next music starts.
TEST_F(MusicStreamTest, VolumeReachesTheStream) {
    ChangeVolumeStream(64);
    ASSERT_TRUE(StartProducer(new FakeSource(200000, false), 0, "fake", 0));
    FinishStream("/x/music/FAKE.WAV");
    EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(stream), 64.0f / 127);
    for (int v : {0, 64, 127}) {
        ChangeVolumeStream(v);
        EXPECT_EQ(streamVolume, v);
        EXPECT_FLOAT_EQ(SDL_GetAudioStreamGain(stream), v / 127.0f) << v;
    }
}

// Start-up of the producer: a first chunk is queued before the thread runs; an
// empty track is refused unless it was entered past its end; the source's error
// text survives a refusal.
TEST_F(MusicStreamTest, StartProducerOutcomes) {
    EXPECT_FALSE(StartProducer(new FakeSource(0, false), 0, "empty", 0));
    EXPECT_STREQ(SDL_GetError(), "Music track has no playable frames");
    EXPECT_EQ(stream, nullptr);
    EXPECT_TRUE(StartProducer(new FakeSource(0, false), 500, "parked past the end", 0));
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(IsStreamPlaying());
    EXPECT_FALSE(StartProducer(new FakeSource(0, true), 0, "broken", 0));
    EXPECT_STREQ(SDL_GetError(), "fake source broke");

    ASSERT_TRUE(StartProducer(new FakeSource(1 << 20, false), 0, "long", 0));
    EXPECT_EQ(streamBytesPerFrame, 4u);
    EXPECT_GT((u32)SDL_GetAtomicInt(&streamPushedBytes), 0u);
    EXPECT_EQ(SDL_GetAtomicInt(&decodeActive), 1);
    // The device is still paused: the producer fills the queue to its limit and
    // waits (a while more, for a producer that would go past the limit).
    EXPECT_TRUE(WaitFor(QueueFull, 60000));
    SDL_Delay(100);
    const int q = SDL_GetAudioStreamQueued(stream);
    EXPECT_LE(q, (int)kMusicQueueLimit);
    EXPECT_GT(q, (int)(kMusicQueueLimit - kMusicPushMax));
    StopStreamInternal();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(decodeThread, nullptr);
    EXPECT_EQ(SDL_GetAtomicInt(&decodeActive), 0);
}

// A source error ends the producer; what was queued still plays and the music
// then counts as finished.
TEST_F(MusicStreamTest, SourceErrorEndsTheTrackAfterItsQueue) {
    LogCapture log(dir_ / "log.txt");
    ASSERT_TRUE(StartProducer(new FakeSource(20000, true), 0, "breaks", 0));
    FinishStream("/x/music/BREAKS.WAV");
    EXPECT_TRUE(WaitFor([] { return SDL_GetAtomicInt(&decodeActive) == 0; }, 60000));
    EXPECT_TRUE(WaitFor([] { return !IsStreamPlaying(); }, 60000));
    EXPECT_EQ(stream, nullptr);
    EXPECT_STREQ(streamPathName, "");
    EXPECT_TRUE(log.Has("SDL AIL: music streaming failed: fake source broke"));
    EXPECT_TRUE(log.Has("SDL AIL: music producer stopped after an error"));
}

// Park and resume: the parked frame is the base frame plus what has been
// played; resuming the same stream unpauses it, and once the stream was
// replaced the parked music restarts from that frame.
TEST_F(MusicStreamTest, ParkAndResumeContinueAtThePlayedPosition) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string music = dir_ / "music/";
    std::filesystem::create_directories(music);
    const std::string a = music + "TADPCM3.WAV", b = music + "TADPCM4.WAV";
    ASSERT_TRUE(MakeSine(a, 22050, 2, 5.0));
    ASSERT_TRUE(MakeSine(b, 22050, 1, 1.0, 880));

    PlayStreamInternal(a.c_str(), 1000);
    ASSERT_STREQ(streamPathName, a.c_str());
    EXPECT_EQ(streamBaseFrame, 1000u);
    EXPECT_TRUE(WaitFor([] { return Played() > 0; }, 60000));
    PauseStream();
    ASSERT_TRUE(hasRemembered);
    EXPECT_TRUE(streamPaused);
    EXPECT_FALSE(IsStreamPlaying());
    EXPECT_TRUE(WaitFor(QueueFull, 60000));  // the producer fills the queue and waits; nothing more is played
    EXPECT_EQ(rememberedFrame, 1000 + Played() / 4);
    EXPECT_GT(rememberedFrame, 1000);
    const int parked = rememberedFrame;

    PauseStream();  // already parked: nothing changes
    EXPECT_EQ(rememberedFrame, parked);
    ResumeStream();  // the same stream: unpaused in place
    EXPECT_FALSE(streamPaused);
    EXPECT_FALSE(hasRemembered);
    EXPECT_EQ(streamBaseFrame, 1000u);
    ResumeStream();  // nothing parked: nothing happens
    EXPECT_STREQ(streamPathName, a.c_str());

    // Parked, then another music plays (a menu's), then the parked one comes back.
    EXPECT_TRUE(WaitFor([&] { return 1000 + Played() / 4 > parked; }, 60000));
    PauseStream();
    const int parked2 = rememberedFrame;
    EXPECT_GT(parked2, parked);
    PlayStreamInternal(b.c_str(), 0);
    EXPECT_STREQ(streamPathName, b.c_str());
    ResumeStream();
    EXPECT_STREQ(streamPathName, a.c_str());
    EXPECT_EQ(streamBaseFrame, (u32)parked2);
    EXPECT_FALSE(streamPaused);

    // Stopped while parked: the parked state survives the stop.
    PauseStream();
    StopStreamInternal();
    EXPECT_TRUE(hasRemembered);
    ResumeStream();
    EXPECT_STREQ(streamPathName, a.c_str());

    // With no stream a pause keeps an older parked state; a restart past the end
    // counts as started, with nothing playing and no path recorded.
    StopStreamInternal();
    hasRemembered = true;
    PauseStream();
    EXPECT_TRUE(hasRemembered);
    rememberedFrame = 22050 * 10;
    ResumeStream();
    EXPECT_EQ(stream, nullptr);
    EXPECT_STREQ(streamPathName, "");
}

// Starting and stopping music many times leaves no thread, stream or leak behind.
TEST_F(MusicStreamTest, StartAndStopTwoHundredTimes) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    const std::string path = dir_ / "music/TADPCM2.WAV";
    std::filesystem::create_directories(dir_ / "music");
    ASSERT_TRUE(Shell("sox -n -r 22050 -c 2 -e ima-adpcm '" + path + "' synth 3 sine 300"));
    for (int i = 0; i < 200; i++) {
        PlayStreamInternal(path.c_str(), (i % 7) * 1000);
        ASSERT_NE(stream, nullptr) << i;
        if (i % 3 == 0) SDL_Delay(1);
        if (i % 5 == 0) PauseStream();
        StopStreamInternal();
        ASSERT_EQ(decodeThread, nullptr);
        ASSERT_EQ(stream, nullptr);
    }
}

// Without the audio subsystem a request does nothing, not even stop the music.
TEST(MusicStreamNoAudio, RequestWithoutAudioChangesNothing) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    strcpy(streamPathName, "/x/music/TADPCM1.WAV");
    PlayStreamInternal("/x/music/TADPCM2.WAV", 0);
    EXPECT_STREQ(streamPathName, "/x/music/TADPCM1.WAV");
    streamPathName[0] = 0;
}
