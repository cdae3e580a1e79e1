// Full-motion video: name lookup, seen marks, placement and scaling, the
// sound mix and pre-roll, and whole movies of the generated bank played on
// the fake platform: every frame shown at the movie's rate on the real and
// the virtual clock, Escape, the console freeze, the frame capture, and a
// damaged frame ending the movie early.
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <stb_image.h>
#include <filesystem>
#include <string>
#include <vector>
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "tests/draw2d_screen.h"
#include "game/game.h"
#include "game/life.h"
#include "world/camera.h"
#include "world/frame.h"
#include "media/media.h"
#include "media/mixer.h"
#include "media/video.h"
#include "tests/music_helpers.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "tools/fixture/smacker.h"

namespace {

namespace fs = std::filesystem;

std::vector<u8> s_list;
void SetList(const std::string& text) {
    s_list.assign(text.begin(), text.end());
    ListVmf = s_list.data();
    EndListVmf = s_list.data() + s_list.size();
}

TEST(VideoNames, LookupFollowsTheListRules) {
    const std::string tooLong(23, 'L');
    SetList(" intro\tEnding.smk\x1A" + tooLong + " FOG.X CAVE\r\nLAST");
    struct Case {
        const char* name;
        int want;
    } cases[] = {
        {"INTRO", 0},       {"intro.smk", 0}, {"ENDING", 1},      {"ending.vmf", 1}, {"END", -1},
        {"ENDINGS", -1},    {"FOG", 3},       {"fog.whatever", 3}, {"CAVE", 4},      {"LAST", -1},
        {tooLong.c_str(), -1}, {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetNumVmf(c.name), c.want) << c.name;
    // Exactly 22 characters still match.
    SetList("A " + std::string(22, 'M') + " ");
    EXPECT_EQ(GetNumVmf(std::string(22, 'M').c_str()), 1);
    ListVmf = EndListVmf = nullptr;
    EXPECT_EQ(GetNumVmf("INTRO"), -1);
}

TEST(VideoPlacement, FitsTheRenderSize) {
    struct Case {
        u32 w, h;
        int full;
        VideoPlacement want;
    } cases[] = {
        {1920, 1080, 1, {96, 0, 1728, 1080}},
        {640, 480, 1, {0, 40, 640, 400}},
        {640, 480, 0, {0, 40, 640, 400}},
        {320, 200, 0, {0, 0, 320, 200}},   // twice the movie, clipped
        {1024, 768, 1, {0, 64, 1024, 640}},
        {800, 600, 0, {80, 100, 640, 400}},
        {1001, 1000, 1, {0, 187, 1001, 626}},   // 625.6 lines round to the nearer
        {2000, 1001, 1, {199, 0, 1602, 1001}},  // 1601.6 columns too
    };
    for (const Case& c : cases) {
        VideoPlacement p = Video_Placement(c.w, c.h, c.full);
        EXPECT_EQ(p.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.top, c.want.top) << c.w << "x" << c.h;
        EXPECT_EQ(p.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_EQ(p.height, c.want.height) << c.w << "x" << c.h;
    }
}

TEST(VideoPlacement, ScalingPicksTheNearestSourcePixel) {
    TestScreen s(1920, 1080);
    std::vector<u8> frame(320 * 200);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) frame[y * 320 + x] = (u8)(x * 7 + y * 13);
    const VideoPlacement at = Video_Placement(1920, 1080, 1);
    Video_ScaleFrame(frame.data(), at);
    for (int y = 0; y < at.height; y += 7)
        for (int x = 0; x < at.width; x += 5)
            ASSERT_EQ(s.L(at.left + x, at.top + y), frame[(y * 200 / at.height) * 320 + x * 320 / at.width])
                << x << "," << y;
    EXPECT_EQ(s.L(at.left - 1, 500), 0);
    EXPECT_EQ(s.L(at.left + at.width, 500), 0);
}

TEST(VideoSound, PrerollDependsOnTheFrameCount) {
    const std::pair<unsigned long, unsigned long> cases[] = {{0, 0},   {8, 0},   {9, 4},   {15, 7},   {16, 15},
                                                             {20, 15}, {30, 15}, {31, 25}, {60, 25}, {61, 30}};
    for (auto [frames, want] : cases) EXPECT_EQ(Video_PrerollFrames(frames), want) << frames;
}

std::vector<u8> S16(std::initializer_list<int> values) {
    std::vector<u8> out;
    for (int v : values) out.insert(out.end(), {(u8)v, (u8)(v >> 8)});
    return out;
}
std::vector<int> AsS16(const u8* p, u32 bytes) {
    std::vector<int> out;
    for (u32 i = 0; i + 1 < bytes; i += 2) out.push_back((s16)(p[i] | p[i + 1] << 8));
    return out;
}

TEST(VideoSound, MixAddsClampsAveragesAndStretches) {
    static u8 out[kVideoMixBytes];
    const double us = 40000;   // 40 ms
    // Scene and German narration, both 16-bit 11025 Hz mono: halved, halves away from zero.
    std::vector<u8> scene = S16({100, -100, 32000, 3, -3, 7}), voice = S16({1, 1, 32000, 0, 0});
    VideoTrackSound two[] = {{0, scene.data(), (u32)scene.size(), 11025, 1, 16},
                             {2, voice.data(), (u32)voice.size(), 11025, 1, 16}};
    u32 n = Video_MixFrameSound(two, 2, us, out);
    ASSERT_EQ(n, 12u);
    EXPECT_EQ(AsS16(out, n), (std::vector<int>{51, -50, 16384, 2, -2, 4}));   // 32767 clamped, then halved

    // No sound this frame: the frame's length of silence.
    VideoTrackSound silent[] = {{0, nullptr, 0, 11025, 1, 16}};
    n = Video_MixFrameSound(silent, 1, us, out);
    EXPECT_EQ(n, 882u);
    EXPECT_EQ(AsS16(out, n), std::vector<int>(441, 0));
    VideoTrackSound silent8[] = {{0, nullptr, 0, 11025, 2, 8}};
    n = Video_MixFrameSound(silent8, 1, 0, out);   // no frame time: 1/30 s
    EXPECT_EQ(n, 734u);
    EXPECT_EQ(out[0], 0x80);

    // A slower track is stretched by linear interpolation over the output.
    std::vector<u8> fast = S16({0, 0, 0, 0, 0, 0, 0, 0}), slow = S16({0, 100, 200, 300});
    VideoTrackSound stretch[] = {{0, fast.data(), (u32)fast.size(), 22050, 1, 16},
                                 {1, slow.data(), (u32)slow.size(), 11025, 1, 16}};
    n = Video_MixFrameSound(stretch, 2, us, out);
    ASSERT_EQ(n, 16u);
    EXPECT_EQ(AsS16(out, n), (std::vector<int>{0, 25, 50, 75, 100, 125, 150, 150}));   // sum / 2

    // 8-bit values mix around 128.
    std::vector<u8> a = {128, 200, 10}, b = {128, 200, 20};
    VideoTrackSound eight[] = {{0, a.data(), 3, 11025, 1, 8}, {3, b.data(), 3, 11025, 1, 8}};
    n = Video_MixFrameSound(eight, 2, us, out);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(out[1], 128 + 64);          // 72 + 72 clamped to 127, halved (rounded up)
    EXPECT_EQ(out[2], 128 - 64);          // -118 + -108 clamped to -128, halved

    // A mono 22050 Hz voice under a 22050 Hz scene counts as 11025 Hz.
    std::vector<u8> voice22 = S16({10, 20});
    VideoTrackSound special[] = {{0, nullptr, 0, 22050, 1, 16}, {3, voice22.data(), 4, 22050, 1, 16}};
    n = Video_MixFrameSound(special, 2, us, out);
    ASSERT_EQ(n, 8u);
    EXPECT_EQ(AsS16(out, n), (std::vector<int>{10, 15, 20, 20}));
}

TEST(VideoSeen, MarksSetTheBitOfTheMovie) {
    std::string list;
    for (int i = 0; i < 340; i++) list += "M" + std::to_string(i) + " ";
    SetList(list);
    char savedPath[256];
    memcpy(savedPath, PathVmf, sizeof savedPath);
    PathVmf[0] = 0;   // no bank: the mark is set, nothing plays
    memset(ListVarGame, 0, sizeof ListVarGame);
    EXPECT_EQ(PlayVmf("M17"), 0);
    EXPECT_EQ(ListVarGame[236], 2);
    EXPECT_EQ(PlayVmf("M0"), 0);
    EXPECT_EQ(ListVarGame[235], 1);
    EXPECT_EQ(PlayVmf("M335"), 0);   // the last variable's top bit
    EXPECT_EQ((u16)ListVarGame[255], 0x8000);
    EXPECT_EQ(PlayVmf("M336"), 0);   // past the variables: no mark anywhere
    EXPECT_EQ(PlayVmf("unknown"), 0);
    for (int v = 0; v < 235; v++) ASSERT_EQ(ListVarGame[v], 0) << v;
    memset(ListVarGame, 0, sizeof ListVarGame);
    memcpy(PathVmf, savedPath, sizeof savedPath);
    ListVmf = EndListVmf = nullptr;
}

// Every present: the clock values at that moment. Each present costs the
// fake clock 1 ms, so that the timed fades, which only read the clock, end.
struct PresentTime {
    u64 ticks;
    u32 virt;
    u32 frameClock;
};
std::vector<PresentTime> s_times;
void (*s_onPresent)(size_t index) = nullptr;
void NotePresent(u32*, u32, u32, u32, const u8*) {
    s_times.push_back({PlatformFake_State().ticks, FixedDtNow, s_frameClock});
    PlatformFake_State().ticks += 1;
    if (s_onPresent) s_onPresent(s_times.size() - 1);
}
u64 FakeFadeClock() { return PlatformFake_State().ticks; }

struct PlayTest : testing::Test {
    TestScreen screen{640, 480};
    fs::path dir;
    char savedPath[256];
    int savedFull = VideoFullScreen, savedSpeak = FlagSpeak, savedLang = LanguageCD;
    fixture::SmackerMovie intro = fixture::IntroMovie(), ending = fixture::EndingMovie();

    void SetUp() override {
        char tmpl[] = "/tmp/zarn_video_XXXXXX";
        dir = mkdtemp(tmpl);
        memcpy(savedPath, PathVmf, sizeof savedPath);
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr((dir / "video.hqr").string(), fixture::MovieBankArchive(), &err)) << err;
        snprintf(PathVmf, sizeof PathVmf, "%s", (dir / "video.hqr").c_str());
        SetList("INTRO ENDING\x1A");
        SetPrePresentCallback(NotePresent);
        s_times.clear();
        s_onPresent = nullptr;
        Sample_SetFadeClock(FakeFadeClock);
        PlatformFake_State().ticks = 1000;
        VideoFullScreen = 1;
        AppActive = 1;
        memset(ListVarGame, 0, sizeof ListVarGame);
    }
    void TearDown() override {
        Sample_SetFadeClock(nullptr);
        s_onPresent = nullptr;
        s_console_open = 0;
        AppActive = 1;
        FixedDtActive = FixedDtTicking = 0;
        s_frameClockValid = 0;
        s_waitSteps = 0;
        PlatformFake_State().tickStep = 0;
        VideoFullScreen = savedFull, FlagSpeak = savedSpeak, LanguageCD = savedLang;
        memcpy(PathVmf, savedPath, sizeof savedPath);
        ListVmf = EndListVmf = nullptr;
        s_video_capture_path[0] = 0;
        videoLogEnabled = 0;
        memset(ListVarGame, 0, sizeof ListVarGame);
        fs::remove_all(dir);
    }

    // Which movie frame a present shows (at 640 x 480: twice the size, 40
    // rows down, with the frame's palette), -1 for anything else.
    static int FrameOf(const PlatformFakePresent& p, const fixture::SmackerMovie& m) {
        if (p.palette.size() != 768 || p.pixels.size() != 640u * 480u) return -1;
        auto rowMatches = [&](size_t f, int y) {
            for (int x = 0; x < 640; x++) {
                u8 want = y < 40 || y >= 440 ? 0 : m.frames[f][(y - 40) / 2 * 320 + x / 2];
                if (p.pixels[(size_t)y * 640 + x] != want) return false;
            }
            return true;
        };
        int pal = -1;
        for (size_t f = 0; f < m.frames.size(); f++) {
            if (m.palettes[f].size() == 768) pal = (int)f;
            bool same = true;
            for (int i = 0; i < 768 && same; i++) same = p.palette[i] == fixture::SmackerColour(m.palettes[pal][i]);
            // The moving square's rows first: they tell the frames apart.
            same = same && rowMatches(f, 200) && rowMatches(f, 250);
            for (int y = 0; y < 480 && same; y++) same = rowMatches(f, y);
            if (same) return (int)f;
        }
        return -1;
    }
    // The movie frames presented, in order, with the index of each present.
    std::vector<std::pair<int, size_t>> Shown(const fixture::SmackerMovie& m) {
        std::vector<std::pair<int, size_t>> out;
        const auto& presents = PlatformFake_State().presents;
        EXPECT_EQ(presents.size(), s_times.size());
        for (size_t i = 0; i < presents.size(); i++) {
            int f = FrameOf(presents[i], m);
            if (f >= 0 && (out.empty() || out.back().first != f)) out.push_back({f, i});
        }
        return out;
    }
};

TEST_F(PlayTest, EveryFrameShowsAtTheMoviesRateOnTheClock) {
    videoLogEnabled = 1;
    musictest::LogCapture log((dir / "log.txt").string());
    EXPECT_EQ(PlayVmf("ending"), 0);
    auto shown = Shown(ending);
    ASSERT_EQ(shown.size(), 8u);
    // Deadlines count from the clock after frame 0's present (1 ms later).
    const u64 t0 = s_times[shown[0].second].ticks + 1;
    for (size_t i = 0; i < shown.size(); i++) {
        EXPECT_EQ(shown[i].first, (int)i);
        if (i > 0) {
            EXPECT_EQ(s_times[shown[i].second].ticks, t0 + 40 * i) << i;
        }
    }
    EXPECT_EQ(ListVarGame[235], 2);   // movie 1 seen
    // Closed with a fade: the last present is black.
    const auto& last = PlatformFake_State().presents.back();
    EXPECT_EQ(std::count(last.palette.begin(), last.palette.end(), 0), 768);
    EXPECT_EQ(FlagBlackPal, 1);
    EXPECT_TRUE(log.Has("[VIDEO] PlayVmf: playing 'ending' index 1 from " + std::string(PathVmf)));
}

TEST_F(PlayTest, VirtualClockPacesTheFrames) {
    FixedDtActive = FixedDtTicking = 1;
    FixedDt = 16;
    FixedDtPaced = 0;
    FixedDtNow = 5000;
    EXPECT_EQ(PlayVmf("INTRO"), 0);
    auto shown = Shown(intro);
    ASSERT_EQ(shown.size(), 30u);
    const u32 t0 = s_times[shown[0].second].virt;
    for (size_t i = 1; i < shown.size(); i++) {
        const u32 at = s_times[shown[i].second].virt;
        EXPECT_GE(at, t0 + 40 * i) << i;
        EXPECT_LT(at, t0 + 40 * i + 16 + 16) << i;
    }
}

// While a recording or a replay drives the frame clock, the movie waits on
// that clock, one 16 ms wait step a pass: how fast the machine's own clock
// runs changes nothing, so a replay takes as many passes (and polls) per
// frame as its recording did.
TEST_F(PlayTest, TheRecordersFrameClockPacesTheFramesWhateverTheWallClockDoes) {
    std::vector<std::vector<u32>> runs;
    for (u64 wallStep : {0ull, 1ull, 250ull}) {
        SCOPED_TRACE("the wall clock moves " + std::to_string(wallStep) + " ms a reading");
        PlatformFake_State().presents.clear();
        s_times.clear();
        PlatformFake_State().tickStep = wallStep;
        s_frameClockValid = 1;
        s_frameClock = 7000;
        s_waitSteps = 0;
        EXPECT_EQ(PlayVmf("INTRO"), 0);
        PlatformFake_State().tickStep = 0;
        auto shown = Shown(intro);
        ASSERT_EQ(shown.size(), 30u);
        const u32 t0 = s_times[shown[0].second].frameClock;
        std::vector<u32> at;
        for (size_t i = 1; i < shown.size(); i++) {
            at.push_back(s_times[shown[i].second].frameClock - t0);
            EXPECT_GE(at.back(), 40 * i) << i;
            EXPECT_LT(at.back(), 40 * i + 16) << i;
        }
        runs.push_back(at);
        s_frameClockValid = 0;
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST_F(PlayTest, EscapeEndsTheMovieAtOnceOtherKeysDoNot) {
    // A letter held from frame 2, Escape from frame 4.
    s_onPresent = [](size_t) {
        static int movieFrames = 0;
        if (s_times.size() == 1) movieFrames = 0;
        if (++movieFrames == 3) PlatformFake_State().keyboard[4] = 1;
        if (movieFrames == 5) {   // Escape alone: the lowest key held is the one seen
            PlatformFake_State().keyboard[4] = 0;
            PlatformFake_State().keyboard[41] = 1;
        }
    };
    const int key = PlayVmf("Intro");
    PlatformFake_State().keyboard[4] = PlatformFake_State().keyboard[41] = 0;
    EXPECT_EQ(key, 41);
    auto shown = Shown(intro);
    EXPECT_EQ(shown.size(), 4u);   // Escape came after frame 3
    EXPECT_EQ(shown.back().first, (int)shown.size() - 1);
    // Ended at once: the fade starts right after the last frame shown.
    EXPECT_LT(s_times.back().ticks - s_times[shown.back().second].ticks, 40u + 400u);
}

// A script's video skipped with Escape in a cinema mode above 1: the game
// jumps to the scene the mode names. The screen went black before the video
// and the video ends on black, so the skip neither fades nor pauses the
// sounds again: what follows the movie is exactly what a movie played alone
// leaves.
TEST_F(PlayTest, AScriptsVideoSkippedInACinemaModeJumpsWithoutASecondFade) {
    s_onPresent = [](size_t) {
        static int movieFrames = 0;
        if (s_times.size() == 1) movieFrames = 0;
        if (++movieFrames == 4) PlatformFake_State().keyboard[41] = 1;
    };
    const int pausedBefore = GetSamplesPausedCount();
    const size_t alone = [] {
        const size_t before = PlatformFake_State().presents.size();
        EXPECT_EQ(PlayVmf("Intro"), 41);
        PlatformFake_State().keyboard[41] = 0;
        return PlatformFake_State().presents.size() - before;
    }();
    ASSERT_EQ(GetSamplesPausedCount(), pausedBefore);
    s_times.clear();

    const u8 savedCinema = CinemaMode;
    const s32 savedCube = NumCube, savedNew = NewCube;
    const s16 saved249 = ListVarGame[249];
    CinemaMode = 7;
    NumCube = 3;
    NewCube = -1;
    FlagFade = 1;       // the scene was already black: no fade before the video
    FirstTime = 0;
    const size_t before = PlatformFake_State().presents.size();
    EXPECT_TRUE(Life_PlayVmf("Intro"));
    PlatformFake_State().keyboard[41] = 0;
    EXPECT_EQ(PlatformFake_State().presents.size() - before, alone);
    EXPECT_EQ(GetSamplesPausedCount(), pausedBefore);
    EXPECT_EQ(FlagBlackPal, 1);
    EXPECT_EQ(NewCube, 7);
    EXPECT_EQ(CinemaMode, 0);
    EXPECT_EQ(NumCube, -1);
    EXPECT_EQ(ListVarGame[249], 1);
    EXPECT_EQ(FlagFade, 1);
    EXPECT_EQ(FirstTime, 1);
    CinemaMode = savedCinema, NumCube = savedCube, NewCube = savedNew, ListVarGame[249] = saved249;
    FirstTime = 0;
}

TEST_F(PlayTest, ConsoleFreezesPictureAndClockAndPlaybackResumes) {
    videoLogEnabled = 1;
    musictest::LogCapture log((dir / "log.txt").string());
    static size_t s_openedAt;
    s_openedAt = 0;
    s_onPresent = [](size_t index) {
        if (index == 4) {
            s_console_open = 1;
            s_openedAt = index;
        }
        if (s_openedAt && index == s_openedAt + 400) s_console_open = 0;
    };
    PlayVmf("ENDING");
    auto shown = Shown(ending);
    ASSERT_EQ(shown.size(), 8u);   // nothing dropped
    for (size_t i = 0; i < shown.size(); i++) EXPECT_EQ(shown[i].first, (int)i);
    // The frame after the freeze waited 40 ms plus the frozen time; the others 40.
    u64 longest = 0;
    for (size_t i = 1; i < shown.size(); i++) {
        u64 gap = s_times[shown[i].second].ticks - s_times[shown[i - 1].second].ticks;
        if (gap > 41) longest = gap;
        EXPECT_TRUE(gap == 40 || (i == 1 && gap == 41) || gap >= 150) << i << ": " << gap;
    }
    EXPECT_GE(longest, 150u);
    EXPECT_TRUE(log.Has("[VIDEO] frozen (console open or unfocused)"));
    EXPECT_TRUE(log.Has("[VIDEO] resumed (rebased +"));
}

TEST_F(PlayTest, UnfocusedFromTheStartIsNotFrozen) {
    AppActive = 0;
    PlayVmf("ENDING");
    auto shown = Shown(ending);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(s_times[shown[7].second].ticks - s_times[shown[0].second].ticks, 7u * 40 + 1);
}

TEST_F(PlayTest, CaptureWritesFrame25AndEndsTheMovie) {
    const std::string png = (dir / "movie.png").string();
    Video_RequestCapture(png.c_str());
    PlayVmf("ENDING");   // 8 frames: too short, the request waits
    EXPECT_EQ(std::string(s_video_capture_path), png);
    EXPECT_FALSE(fs::exists(png));
    s_times.clear();
    PlatformFake_State().presents.clear();
    PlayVmf("INTRO");
    EXPECT_EQ(s_video_capture_path[0], 0);
    auto shown = Shown(intro);
    // Frames 0 to 24 played; frame 25, captured, is only seen as the fade starts.
    ASSERT_EQ(shown.size(), 26u);
    int w = 0, h = 0, comp = 0;
    u8* img = stbi_load(png.c_str(), &w, &h, &comp, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Inside the moving square of frame 25 (second palette, from frame 15).
    const int x = 2 * (8 * 25 + 16 + 5), y = 40 + 2 * (80 + 7);
    const u8 index = intro.frames[25][(80 + 7) * 320 + 8 * 25 + 16 + 5];
    for (int c = 0; c < 3; c++) EXPECT_EQ(img[(y * 640 + x) * 3 + c], fixture::SmackerColour(intro.palettes[15][3 * index + c]));
    stbi_image_free(img);
}

// The intro carries the scene's sound and French, German and English
// narration (tracks 1 to 3): with voices on, the voice language picks one of
// them; with voices off, and for any other movie, only the scene's sound plays.
TEST_F(PlayTest, IntroNarrationFollowsTheVoiceLanguage) {
    const bool hadAudio = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!hadAudio) {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    }
    struct Case {
        const char* movie;
        int speak, language;
        const char* line;   // what follows "from <bank>"
    } cases[] = {
        {"INTRO", 1, 1, " (LanguageCD=1, voice=FR track 1)"},
        {"Intro", 1, 2, " (LanguageCD=2, voice=DE track 2)"},
        {"INTRO", 1, 0, " (LanguageCD=0, voice=EN track 3)"},
        {"INTRO", 1, 5, " (LanguageCD=5, voice=EN track 3)"},
        {"INTRO", 0, 2, " (LanguageCD=2, voice=off)"},
        {"ENDING", 1, 2, ""},
    };
    videoLogEnabled = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " speak " + std::to_string(c.speak) + " language " +
                     std::to_string(c.language));
        FlagSpeak = c.speak;
        LanguageCD = c.language;
        const std::string logPath = (dir / "log.txt").string();
        fs::remove(logPath);
        {
            musictest::LogCapture log(logPath);
            PlayVmf(c.movie);
            const std::string index = std::string(c.movie) == "ENDING" ? "1" : "0";
            const std::string want = "[VIDEO] PlayVmf: playing '" + std::string(c.movie) + "' index " + index +
                                     " from " + std::string(PathVmf) + c.line + "\n";
            EXPECT_TRUE(log.Has(want)) << log.Text();
        }
        EXPECT_EQ(videoStream, nullptr);   // destroyed before the fade
    }
    if (!hadAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// A header whose frame time is beyond a second (or a negative count of 10 us
// units that far) is damage: the movie ends at once as a damaged one does,
// with a log line, instead of holding the game a minute or hours per frame.
// A second exactly still plays.
TEST_F(PlayTest, FrameTimeBeyondASecondEndsTheMovieAsDamaged) {
    struct Case {
        s32 rate;
        const char* us;   // the frame time the log line names; null: the movie plays
    };
    const Case cases[] = {{60000, "60000000"}, {1001, "1001000"}, {-100001, "1000010"}, {1000, nullptr},
                          {-100000, nullptr}, {-2000000000, "20000000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        fixture::SmackerMovie m = ending;
        m.frameRate = c.rate;
        m.frames.resize(2);
        m.palettes.resize(2);
        m.tracks.clear();
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr(PathVmf, {{fixture::WriteSmacker(m), 0}, {fixture::WriteSmacker(m), 0}}, &err));
        PlatformFake_State().presents.clear();
        s_times.clear();
        musictest::LogCapture log((dir / "log.txt").string());
        const u64 start = PlatformFake_State().ticks;
        PlayVmf("ENDING");
        const auto shown = Shown(m);
        if (!c.us) {
            EXPECT_EQ(shown.size(), 2u);
            EXPECT_GE(PlatformFake_State().ticks - start, 1000u);
            continue;
        }
        EXPECT_TRUE(shown.empty());
        EXPECT_LT(PlatformFake_State().ticks - start, 1000u);
        EXPECT_TRUE(log.Has("Video 'ENDING': frame time of " + std::string(c.us) + " us is out of range"));
        EXPECT_TRUE(log.Has("Video 'ENDING': unable to read initial frames"));
        EXPECT_EQ(FlagBlackPal, 1);
    }
}

// A movie whose sound track claims a rate beyond what the mixer takes plays
// its pictures silent, with a log line; at the mixer's ceiling it has sound.
bool s_streamSeen;
TEST_F(PlayTest, SoundTrackRateBeyondTheMixerPlaysSilent) {
    const bool hadAudio = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    if (!hadAudio) {
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
    }
    s_onPresent = [](size_t) { s_streamSeen = s_streamSeen || videoStream != nullptr; };
    for (u32 rate : {16777215u, 192001u, 192000u}) {
        SCOPED_TRACE(rate);
        fixture::SmackerMovie m = ending;
        for (fixture::SmackerTrack& t : m.tracks) t.rate = rate;
        std::string err;
        ASSERT_TRUE(fixture::WriteHqr(PathVmf, {{fixture::WriteSmacker(m), 0}, {fixture::WriteSmacker(m), 0}}, &err));
        PlatformFake_State().presents.clear();
        s_times.clear();
        s_streamSeen = false;
        const std::string logPath = (dir / "log.txt").string();
        fs::remove(logPath);
        musictest::LogCapture log(logPath);
        PlayVmf("ENDING");
        EXPECT_EQ(Shown(m).size(), m.frames.size());
        const bool refused = rate > 192000;
        EXPECT_EQ(s_streamSeen, !refused);
        EXPECT_EQ(log.Has("Video 'ENDING': sound track 0 at " + std::to_string(rate) +
                          " Hz is beyond the 192000 Hz the mixer takes; playing it silent"),
                  refused);
    }
    if (!hadAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST_F(PlayTest, DamagedFrameEndsTheMovieEarly) {
    // INTRO packed, its stream cut short: the first 64 KiB window holds the
    // header and the frame table, so the movie opens; a later frame fails.
    fixture::PackedEntry packed = fixture::PackEntry(fixture::WriteSmacker(intro), 1);
    ASSERT_EQ(packed.method, 1);
    ASSERT_GT(packed.size, 65536u + 2000u);
    packed.payload.resize(packed.payload.size() - 2000);
    std::vector<u8> bank = {4, 0, 0, 0};
    for (u32 v : {packed.size, (u32)packed.payload.size()})
        for (int i = 0; i < 4; i++) bank.push_back((u8)(v >> (8 * i)));
    bank.insert(bank.end(), {1, 0});
    bank.insert(bank.end(), packed.payload.begin(), packed.payload.end());
    std::string err;
    ASSERT_TRUE(fixture::WriteFileBytes(PathVmf, bank, &err)) << err;

    musictest::LogCapture log((dir / "log.txt").string());
    PlayVmf("INTRO");
    auto shown = Shown(intro);
    EXPECT_LT(shown.size(), 30u);
    EXPECT_TRUE(log.Has("Video " + std::string(PathVmf) + " entry 0: truncated compressed data"));
    EXPECT_TRUE(log.Has("Video 'INTRO': unable to read frame " + std::to_string(shown.size())) ||
                log.Has("Video 'INTRO': unable to read initial frames"));
    EXPECT_EQ(FlagBlackPal, 1);
}

}  // namespace
