// Game-side samples: the archive, one-shot parameters, detune, the 100 ms
// rule, positional sounds, settings and focus hooks.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "media/music_stream.h"
#include "media/mixer.h"
#include "game/loop.h"
#include "render/palette.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "tools/fixture/sounds.h"

namespace {

int g_px, g_py;
// Stands in for the 3D projection: whatever point is passed, the sound lands at the screen
// position a test put in g_px and g_py.
int stub_project(int, int, int) {
    Xp = g_px;
    Yp = g_py;
    return 1;
}

// Gives each test a fresh sample archive, enabled samples, known volumes, a hand-driven clock and
// a fixed projection. The code under test works on globals, so TearDown puts back the screen size
// and the projection function and switches the rest off.
struct SamplesTest : ::testing::Test {
    std::string dir;
    u32 savedW = 0, savedH = 0;
    ProjectPointFn savedProject = nullptr;
    void SetUp() override {
        char tmpl[] = "/tmp/zarn_samples_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr(dir + "/samples.hqr", fixture::SampleArchive(), &err)) << err;
        HQR_Samples = HQR_Init_Ressource((dir + "/samples.hqr").c_str(), 1 << 20, 40);
        ASSERT_NE(HQR_Samples, nullptr);
        Sample_Driver_Enabled = 1;
        SamplesEnable = 1;
        StopSamples();
        SetMasterVolumeSample(127);
        SampleVolume = 97;
        // The clock now moves only when a test sets FixedDtNow and calls ManageTime, which is what
        // at() does. This makes limits of a single millisecond testable.
        FixedDtActive = 1;
        FixedDtNow = 10000;
        ManageTime();
        savedW = ModeDesiredX;
        savedH = ModeDesiredY;
        // With 640 x 480 the screen centre is 320, 240, which the pan and distance figures below
        // depend on.
        ModeDesiredX = 640;
        ModeDesiredY = 480;
        savedProject = LongProjectPoint;
        LongProjectPoint = stub_project;
        CubeMode = 0;
        CameraX = CameraY = CameraZ = 0;
    }
    void TearDown() override {
        // Voices are stopped and cleared before the archive is freed, so none is left when its
        // samples go.
        StopSamples();
        Sample_ClearVoices();
        HQR_Free_Ressource(HQR_Samples);
        HQR_Samples = nullptr;
        SamplesEnable = Sample_Driver_Enabled = 0;
        FixedDtActive = 0;
        ModeDesiredX = savedW;
        ModeDesiredY = savedH;
        LongProjectPoint = savedProject;
        CubeMode = 0;
        std::filesystem::remove_all(dir);
    }
    static void at(u32 ms) {
        FixedDtNow = ms;
        ManageTime();
    }
    // The low byte of a handle is the voice slot, bits 8 to 23 hold the sample number, and the
    // bits above tell successive voices apart. The reference is to the live slot, so a later call
    // may change what it shows.
    static const SampleVoice& voice(u32 h) { return voices[h & 0xFF]; }
};

// The clock starts at 10000, so 10099 is 99 ms later and still refused with 0, while 10100 is
// exactly 100 ms later and accepted. Passing a handle in place of a number counts as the same
// sample, so it cannot be used to get round the limit.
TEST_F(SamplesTest, SameSoundNeverStartsTwiceWithinAHundredMilliseconds) {
    u32 h = HQ_MixSample(0, 4096, 0, 0, 64, 127);
    ASSERT_GT(h, 0xFFFFFFu);
    at(10099);
    EXPECT_EQ(HQ_MixSample(0, 4096, 0, 0, 64, 127), 0u);
    EXPECT_EQ(HQ_MixSample((int)h, 4096, 0, 0, 64, 127), 0u);  // a handle: its sample again
    at(10100);
    u32 again = HQ_MixSample((int)h, 4096, 0, 0, 64, 127);
    EXPECT_GT(again, 0xFFFFFFu);
    EXPECT_EQ((again >> 8) & 0xFFFF, 0u);
    EXPECT_NE(again, h);
}

// The one-shot volume belongs to the next call alone: it returns to 127 after a call that plays,
// after one that finds no entry and after one made while samples are off. Otherwise a failed sound
// would change the volume of an unrelated later one.
TEST_F(SamplesTest, OneShotParametersApplyOnceAndFailuresReport) {
    ParmSampleVolume = 64;
    u32 h = HQ_MixSample(1, 4096, 0, 1, 64, 127);
    EXPECT_EQ(voice(h).baseVolume, 48);  // 97 x (64 x 127 / 127) / 127
    EXPECT_EQ(ParmSampleVolume, 127);
    h = HQ_MixSample(2, 4096, 0, 1, 64, 127);
    EXPECT_EQ(voice(h).baseVolume, 97);
    ParmSampleVolume = 100;
    h = HQ_MixSample(4, 4096, 0, 1, 64, 127);
    EXPECT_EQ(voice(h).baseVolume, 76);  // 97 x (100 x 127 / 127) / 127

    // 4096 is the normal pitch, so 8192 doubles it. A 22050 Hz sample normally advances 0.5 per
    // output frame and now advances 1.0.
    ParmSampleFrequence = 8192;
    h = HQ_MixSample(3, 4096, 0, 1, 64, 127);
    EXPECT_FLOAT_EQ(voice(h).step, 1.0f);  // 22050 Hz an octave up

    ParmSampleVolume = 10;
    EXPECT_EQ(HQ_MixSample(40, 4096, 0, 1, 64, 127), 0xFFFFFFFFu);  // no such entry
    EXPECT_EQ(ParmSampleVolume, 127);
    // The callback used while loading must not stay set after a failed load, or later loads from
    // other archives would run it.
    EXPECT_EQ(HQRGetDelFunc, nullptr);
    EXPECT_EQ(HQ_MixSample(-1, 4096, 0, 1, 64, 127), 0xFFFFFFFFu);
    SamplesEnable = 0;
    ParmSampleVolume = 10;
    EXPECT_EQ(HQ_MixSample(1, 4096, 0, 1, 64, 127), 0xFFFFFFFFu);
    EXPECT_EQ(ParmSampleVolume, 127);
}

TEST_F(SamplesTest, EvictingAnEntryAsksForTheLoopsToRestart) {
    HQR_Free_Ressource(HQR_Samples);
    // Reopens the same archive with a cache of 7000 bytes in place of 1 MiB, small enough that the
    // third sample cannot fit beside the first two. TearDown frees this one.
    HQR_Samples = HQR_Init_Ressource((dir + "/samples.hqr").c_str(), 7000, 8);
    ASSERT_NE(HQR_Samples, nullptr);
    RestartRainSample = 0;
    HQ_MixSample(0, 4096, 0, 1, 64, 127);
    HQ_MixSample(1, 4096, 0, 1, 64, 127);
    EXPECT_EQ(RestartRainSample, 0);
    HQ_MixSample(6, 4096, 0, 1, 64, 127);  // no room left: the oldest entry goes
    EXPECT_EQ(RestartRainSample, 1);
    EXPECT_EQ(HQRGetDelFunc, nullptr);
    RestartRainSample = 0;
}

TEST_F(SamplesTest, DetuneDrawsOnceAndStaysInItsRange) {
    Rnd_Next();  // the stream's lazy warm-up out of the way
    u32 draws = Rnd_Draws();
    HQ_MixSample(0, 4096, 0, 0, 64, 127);
    // A detune of 0 must not touch the random stream, since each extra draw would shift the
    // numbers that later code gets.
    EXPECT_EQ(Rnd_Draws(), draws);
    for (int i = 0; i < 40; i++) {
        // The clock stands still in this loop, so without stopping the earlier voice the 100 ms
        // rule would refuse the next start.
        StopSamples();
        u32 h = HQ_MixSample(0, 4096, 300, 0, 64, 127);
        EXPECT_EQ(Rnd_Draws(), ++draws);
        float pitch = voice(h).step * 8192.0f;  // 22050 Hz: step x 8192 is the pitch
        // A detune of 300 spans 4096 - 150 = 3946 to 4096 + 149 = 4245. The extra 0.01 on each
        // side absorbs float rounding.
        EXPECT_GE(pitch, 3945.99f);
        EXPECT_LE(pitch, 4245.01f);
    }
}

TEST_F(SamplesTest, GiveBalancePansAndFades) {
    struct Case {
        int cube, x, y, dist, result;
        u32 pan;
        int volume;
    } cases[] = {
        {0, 0, 240, 0, 1, 21, 127},      {0, 320, 240, 350, 1, 64, 64},   {0, 639, 240, 700, 1, 106, 0},
        {0, 960, 240, 0, 0, 999, 999},   {0, -320, 240, 0, 1, 0, 127},    {0, -321, 240, 0, 0, 999, 999},
        {0, 320, 961, 0, 0, 999, 999},   {0, 320, -481, 0, 0, 999, 999},  {0, 320, 960, -5, 1, 64, 127},
        {1, 320, 240, 5000, 1, 64, 127}, {1, 320, 240, 17500, 1, 64, 64}, {1, 320, 240, 30000, 1, 64, 0},
        {1, 480, 240, 30001, 0, 96, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cube " << c.cube << " x " << c.x << " y " << c.y << " d " << c.dist);
        CubeMode = c.cube;
        u32 pan = 999;
        int vol = 999;
        EXPECT_EQ(GiveBalance(c.x, c.y, c.dist, &pan, &vol), c.result);
        EXPECT_EQ(pan, c.pan);
        EXPECT_EQ(vol, c.volume);
    }
}

TEST_F(SamplesTest, PositionalSoundsFollowTheScreen) {
    // Interior, at the centre: full volume, centred.
    g_px = 320;
    g_py = 240;
    u32 h = HQ_3D_MixSample(0, 0, 0, 0, 0, 0);
    ASSERT_GT(h, 0xFFFFFFu);
    EXPECT_EQ(voice(h).pan, 64);
    EXPECT_EQ(voice(h).baseVolume, 97);
    // Moving to the right quarter pans it, 700 pixels away stops it.
    g_px = 639;
    HQ_3D_ChangePanSample(h, 0, 0, 0);
    EXPECT_EQ(voice(h).pan, 106);
    g_px = 320;
    // 940 is 700 pixels below the centre, the distance at which the volume reaches 0.
    g_py = 940;
    HQ_3D_ChangePanSample(h, 0, 0, 0);
    EXPECT_EQ(IsSamplePlaying(h), 0u);
    // Starting there gives a silent voice rather than none.
    at(10200);
    u32 quiet = HQ_3D_MixSample(1, 0, 1, 0, 0, 0);
    ASSERT_GT(quiet, 0xFFFFFFu);
    EXPECT_EQ(voice(quiet).baseVolume, 0);
    // Off the screen: the pseudo-handle of a loop, 0 for a one-shot.
    g_px = 2000;
    // A pseudo-handle is the sample number in bits 8 to 23 with nothing above, here 512. It lets a
    // caller keep track of a loop that is not sounding yet, while a missed one-shot has nothing to
    // come back to.
    EXPECT_EQ(HQ_3D_MixSample(2, 0, 0, 0, 0, 0), 2u << 8);
    EXPECT_EQ(HQ_3D_MixSample(2, 0, 1, 0, 0, 0), 0u);
    // Exterior: the distance to the camera decides.
    CubeMode = 1;
    g_px = 320;
    g_py = 240;
    CameraX = 30001;
    EXPECT_EQ(HQ_3D_MixSample(5, 0, 0, 0, 0, 0), 5u << 8);
    // 17500 is halfway between 5000 and 30000, so the distance volume is 64 and the voice gets 97
    // x 64 / 127 = 48.
    CameraX = 17500;
    u32 far = HQ_3D_MixSample(5, 0, 0, 0, 0, 0);
    ASSERT_GT(far, 0xFFFFFFu);
    EXPECT_EQ(voice(far).baseVolume, 97 * 64 / 127);
    // An endless sound skipped by the 100 ms rule keeps its pseudo-handle.
    EXPECT_EQ(HQ_3D_MixSample(5, 0, 0, 0, 0, 0), 5u << 8);
    SamplesEnable = 0;
    EXPECT_EQ(HQ_3D_MixSample(7, 0, 0, 0, 0, 0), 7u << 8);
}

TEST_F(SamplesTest, SettingsHooksAndFocus) {
    MasterVolume = 100;
    JingleVolume = 127;
    CDVolume = 66;
    ApplyMasterVolume(100);
    EXPECT_EQ(sampleVolume, 101);
    EXPECT_EQ(streamVolume, 100);
    // 66 x 100 / 127 = 51. The jingle volume set next scales by the same master: 64 x 100 / 127 =
    // 50.
    EXPECT_EQ(cdVolume, 51);
    ApplyJingleVolume(64);
    EXPECT_EQ(streamVolume, 50);
    ApplyMasterVolume(0);
    EXPECT_EQ(sampleVolume, 0);
    MasterVolume = 127;
    ApplyMasterVolume(127);
    // Any nonzero setting must be stored as plain 1, shown here with 3.
    ApplyReverseStereo(3);
    EXPECT_EQ(inverseStereo.load(), 1);
    ApplyReverseStereo(0);
    EXPECT_EQ(inverseStereo.load(), 0);

    FocusLoseAudio();
    EXPECT_EQ(GetSamplesPausedCount(), 1);
    FocusGainAudio();
    EXPECT_EQ(GetSamplesPausedCount(), 0);
}

// Clearing a scene ends the rain's sound; other sounds play on.
TEST_F(SamplesTest, ClearingASceneEndsTheRain) {
    HQ_MixSample(13, 4096, 300, 0, 64, 70);
    const u32 fx = HQ_MixSample(0, 4096, 0, 0, 64, 127);
    // Empties the ambience slots, so the rain's own sample 13 is the only scene sound the clearing
    // can end.
    for (s16& a : SampleAmbiance) a = -1;
    ClearScene();
    EXPECT_EQ(IsSamplePlaying(13), 0u);
    EXPECT_NE(IsSamplePlaying(fx), 0u);
}

TEST_F(SamplesTest, StopAndFadeToBlackKeepTheirRules) {
    HQ_MixSample(13, 4096, 300, 0, 64, 70);
    u32 fx = HQ_MixSample(0, 4096, 0, 0, 64, 127);
    // On a black screen the fade is skipped, the rain stops indoors, sounds pause.
    int savedBlack = FlagBlackPal;
    FlagBlackPal = 1;
    static u8 pal[768];
    FadeToBlackAndSamples(pal);
    EXPECT_EQ(IsSamplePlaying(13), 0u);
    // A paused voice still counts as playing, so the effect can resume later.
    EXPECT_NE(IsSamplePlaying(fx), 0u);
    EXPECT_EQ(GetSamplesPausedCount(), 1);
    FlagBlackPal = savedBlack;

    FadeOutSamples(200);
    // A full stop has to undo the pause and the running fade as well as the voices; a leftover
    // pause count would keep later sounds silent. Handles start again from 0x01000000, the first
    // value above the pseudo-handles.
    HQ_StopSample();
    EXPECT_EQ(GetSamplesPausedCount(), 0);
    EXPECT_EQ(samplesFade, 0);
    EXPECT_EQ(IsSamplePlaying(fx), 0u);
    EXPECT_EQ(nextHandle, 0x01000000u);
}

}  // namespace

// The scene's four ambience slots: the endless ones are the game loop's to
// keep going, the counted ones the step's to play at random moments, one a
// round each. Samples 6 to 9 of the archive stand for the scene's sounds.
TEST_F(SamplesTest, SceneAmbienceKeepsItsLoopsAndPlaysEachCountedSlotOnceARound) {
    struct Case {
        const char* name;
        s16 sample[4], repeat[4];
        s32 secondMin, secondEcart;
        bool samplesOn;
        int loops;            // endless voices after the loop's restarts
        int minStarts[4];     // counted starts per slot over 20 passes due every second
        int maxSpread;        // most that two counted slots' starts may differ
    };
    const Case cases[] = {
        {"an endless slot starts once and is kept; counted slots take turns",
         {6, 7, 8, 9}, {0, 1, 2, 1}, 1, 0, true, 1, {0, 4, 4, 4}, 1},
        {"empty slots are skipped", {-1, 7, -1, -1}, {1, 1, 1, 1}, 1, 0, true, 0, {0, 8, 0, 0}, 0},
        {"a negative minimum wait: no random sound ever", {6, 7, 8, 9}, {0, 1, 1, 1}, -1, 0, true, 1, {0, 0, 0, 0}, 0},
        {"samples off: nothing at all", {6, 7, 8, 9}, {0, 1, 1, 1}, 1, 0, false, 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        StopSamples();
        for (int s = 0; s < 4; s++) {
            SampleAmbiance[s] = c.sample[s], SampleRepeat[s] = c.repeat[s];
            SampleRnd[s] = 0, SampleFreq[s] = 4096, SampleVol[s] = 100;
        }
        // With a minimum of 1 and no spread, the wait is one second, the same as the distance
        // between two passes.
        SecondMin = c.secondMin, SecondEcart = c.secondEcart;
        SamplePlayed = 14;   // as a scene change leaves them
        // Each case starts its clock at 20000 again, earlier than where the previous one ended. A
        // time left over from that case would hold back the first passes.
        TimerNextAmbiance = 0;
        SamplesEnable = c.samplesOn;
        // A fixed seed makes the random choices the same on each run. The draw count is taken
        // after it, so only draws made by the passes show up.
        Rnd_Seed(77);
        const u32 draws = Rnd_Draws();

        std::vector<u32> seen;
        int starts[4] = {}, loops = 0;
        // Counts a voice the first time its handle is seen, so one that lasts over several passes
        // adds a single start, and a slot used again counts anew through its new handle. An empty
        // slot's -1 becomes 0xFFFFFFFF, which no 16-bit sample number matches.
        auto collect = [&] {
            for (const SampleVoice& v : voices) {
                if (!v.active || std::find(seen.begin(), seen.end(), v.handle) != seen.end()) continue;
                seen.push_back(v.handle);
                if (v.loops == 0) loops++;
                for (int s = 0; s < 4; s++)
                    if (c.repeat[s] && (u32)c.sample[s] == ((v.handle >> 8) & 0xFFFF)) starts[s]++;
            }
        };
        for (int pass = 0; pass < 20; pass++) {
            at(20000 + 1000 * (u32)pass);
            // Asks for a restart on each pass. The flag must be cleared even with samples off, and
            // a loop that is still playing must not be started a second time, which would raise
            // the loops count above 1.
            RestartRainSample = 1;
            RestartSceneLoops();
            EXPECT_EQ(RestartRainSample, 0) << c.name;
            GereAmbiance();
            collect();
            if (c.secondMin < 0 && c.samplesOn) {
                EXPECT_EQ(TimerNextAmbiance, TimerRefHR + 200000) << c.name;
            }
        }
        EXPECT_EQ(loops, c.loops) << c.name;
        int lo = 1 << 30, hi = 0;
        for (int s = 0; s < 4; s++) {
            EXPECT_GE(starts[s], c.minStarts[s]) << c.name << " slot " << s;
            if (c.repeat[s] && c.sample[s] != -1) lo = std::min(lo, starts[s]), hi = std::max(hi, starts[s]);
        }
        // Without a counted slot, lo keeps its huge starting value and the spread is not checked.
        if (hi >= lo) {
            EXPECT_LE(hi - lo, c.maxSpread) << c.name;
        }
        if (!c.samplesOn) {
            EXPECT_EQ(Rnd_Draws(), draws) << c.name << ": a random number was drawn";
        }
    }
    SamplesEnable = 1;
    for (s16& s : SampleAmbiance) s = -1;
}
