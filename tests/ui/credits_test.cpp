// The credits blob's checks on hand-made and generated blobs, the credits run
// on the generated data (a golden frame, its natural end and what it gives
// back), the slide show's order and timing on the game clock, and the logos
// that start-up shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/config_io.h"
#include "data/hqr.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "game/savenames.h"
#include "tests/game_fixture.h"
#include "media/media.h"
#include "media/mixer.h"
#include "app/boot.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/timer.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/obj3d.h"
#include "render/screenshot.h"
#include "tools/fixture/credits.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/screens.h"
#include "ui/ui.h"

namespace {

void Put32(std::vector<u8>& b, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) b[at + i] = (u8)(v >> (8 * i));
}
u32 Get32(const std::vector<u8>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (u32)b[at + 3] << 24;
}

// A blob written byte by byte: no figures, the text at 12, then a scene header
// whose palette and tables hold only 'A' (no zero byte, no '.').
std::vector<u8> HandBlob(const std::string& text) {
    std::vector<u8> b(12, 0);
    b.insert(b.end(), text.begin(), text.end());
    while (b.size() % 4) b.push_back(0);
    const u32 s = (u32)b.size();
    std::vector<u8> hdr(36, 0);
    Put32(hdr, 4, 36);                  // palette
    Put32(hdr, 12, 36 + 768);           // shade rows
    Put32(hdr, 16, 36 + 768 + 65536);   // translucency
    Put32(hdr, 24, 0);                  // unfogged row
    Put32(hdr, 32, 0x1F);               // fog colour
    b.insert(b.end(), hdr.begin(), hdr.end());
    b.insert(b.end(), 768 + 2 * 65536, 'A');
    Put32(b, 0, 0);
    Put32(b, 4, 12);
    Put32(b, 8, s);
    return b;
}

std::vector<u8> GameBlob(fixture::CreditsLayout* l) {
    std::vector<u8> pal(768);
    for (int i = 0; i < 768; i++) pal[i] = (u8)(i / 3);
    return fixture::CreditsBlob(pal, l);
}

size_t Tail(int record) { return 12 + 420 * (size_t)record + 408; }

TEST(CreditsBlob, EveryOffsetItReadsIsChecked) {
    fixture::CreditsLayout l;
    const std::vector<u8> game = GameBlob(&l);
    const u32 n = fixture::kCreditsFigures;
    struct Case {
        const char* name;
        std::function<void(std::vector<u8>&)> edit;
        int mode;
        int expected;
        bool hand = false;
        std::string text = "";
    };
    const u32 size = (u32)game.size();
    const Case cases[] = {
        {"generated, mode 0", [](std::vector<u8>&) {}, 0, 0},
        {"generated, mode 1", [](std::vector<u8>&) {}, 1, 0},
        {"hand-made, control bytes between lines", [](std::vector<u8>&) {}, 0, 0, true,
         std::string("> A\0\r\n\x01+ B's\0  \0. \0", 17)},
        {"hand-made, empty kinds then end", [](std::vector<u8>&) {}, 0, 0, true, std::string("\0\0. \0", 5)},
        {"11 bytes", [](std::vector<u8>& b) { b.resize(11); }, 0, kCreditsTooShort},
        {"65 figures", [](std::vector<u8>& b) { Put32(b, 0, 65); }, 0, kCreditsTooManyFigures},
        {"text offset one record short", [&](std::vector<u8>& b) { Put32(b, 4, 12 + 420 * (n - 1)); }, 0,
         kCreditsBadTextOffset},
        {"text offset off by 4", [&](std::vector<u8>& b) { Put32(b, 4, l.textOffset + 4); }, 0,
         kCreditsBadTextOffset},
        {"text offset past the end", [&](std::vector<u8>& b) { b.resize(l.textOffset - 1); }, 0,
         kCreditsTextPastEnd},
        {"scene header past the end", [&](std::vector<u8>& b) { Put32(b, 8, size - 20); }, 0, kCreditsBadScene},
        {"scene header before the start", [&](std::vector<u8>& b) { Put32(b, 8, (u32)-8); }, 0, kCreditsBadScene},
        {"palette past the end", [&](std::vector<u8>& b) { Put32(b, l.sceneOffset + 4, size - l.sceneOffset - 767); },
         0, kCreditsBadScene},
        {"shade rows cut short",
         [&](std::vector<u8>& b) { Put32(b, l.sceneOffset + 12, size - l.sceneOffset - 65535); }, 0,
         kCreditsBadScene},
        {"translucency cut short",
         [&](std::vector<u8>& b) { Put32(b, l.sceneOffset + 16, size - l.sceneOffset - 100); }, 0,
         kCreditsBadScene},
        {"shade rows before the blob", [&](std::vector<u8>& b) { Put32(b, l.sceneOffset + 12, (u32)-(s32)l.sceneOffset - 4); },
         0, kCreditsBadScene},
        {"body past the end", [&](std::vector<u8>& b) { Put32(b, Tail(3), size + 16); }, 0, kCreditsBadFigure},
        {"body off its alignment", [&](std::vector<u8>& b) { Put32(b, Tail(2), l.bodyOffset[0] + 2); }, 0,
         kCreditsBadFigure},
        {"body on the text", [&](std::vector<u8>& b) { Put32(b, Tail(5), l.textOffset); }, 0, kCreditsBadFigure},
        {"negative body", [&](std::vector<u8>& b) { Put32(b, Tail(0), (u32)-16); }, 0, kCreditsBadFigure},
        {"walk past the end", [&](std::vector<u8>& b) { Put32(b, Tail(1) + 4, size); }, 0, kCreditsBadFigure},
        {"walk on the palette", [&](std::vector<u8>& b) { Put32(b, Tail(4) + 4, l.sceneOffset + 40); }, 0,
         kCreditsBadFigure},
        {"arrival on the text", [&](std::vector<u8>& b) { Put32(b, Tail(n - 1) + 8, l.textOffset); }, 0,
         kCreditsBadFigure},
        {"end line missing", [](std::vector<u8>&) {}, 0, kCreditsNoEndLine, true, std::string("> A\0- B\0", 8)},
        {"end line cut by the blob's end", [](std::vector<u8>& b) { b.insert(b.end(), {0, '.', ' '}); }, 0,
         kCreditsNoEndLine, true, std::string("> A\0  \0", 7)},
        {"end line just inside the blob", [](std::vector<u8>& b) { b.insert(b.end(), {0, '.', ' ', 0}); }, 0, 0,
         true, std::string("> A\0  \0", 7)},
        {"mode 1 without two figures", [](std::vector<u8>&) {}, 1, kCreditsTooFewFigures, true,
         std::string("> A\0. \0", 7)},
    };
    for (const Case& c : cases) {
        std::vector<u8> b = c.hand ? HandBlob(c.text) : game;
        c.edit(b);
        EXPECT_EQ(ParseCreditsBlob(b.data(), (u32)b.size(), c.mode), c.expected) << c.name;
    }
    EXPECT_EQ(ParseCreditsBlob(nullptr, 100, 0), kCreditsNoBuffer);
    // The generated layout is the one the format gives.
    EXPECT_EQ(Get32(game, 4), 12 + 420 * n);
    EXPECT_EQ(Get32(game, Tail(0)), l.bodyOffset[0]);
    EXPECT_EQ(game[l.endLineOffset], '.');
}

u64 Fnv(const std::vector<u8>& a, const std::vector<u8>& b) {
    u64 h = 0xcbf29ce484222325ull;
    for (const std::vector<u8>* v : {&a, &b})
        for (u8 c : *v) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// Keeps the fake platform's frames from piling up and hands each present to
// the test: its index, the game time and the frame the present before it showed.
std::function<void(const PlatformFakePresent*)> s_onPresent;
u32 s_presents = 0;   // presents since the fixture started
void OnPresent(u32*, u32, u32, u32, const u8*) {
    s_presents++;
    auto& p = PlatformFake_State().presents;
    if (s_onPresent) s_onPresent(p.empty() ? nullptr : &p.back());
    p.clear();
}

// The fake platform's clock, read without moving it. The sample fades follow
// it here, as they follow the one wall clock in a real run: the credits' wait
// for the 200 ms fade-out then takes 200 one-millisecond sleeps of the fake
// clock. On real time it took as many passes as the machine managed in 200 ms,
// and each pass moved the fake clock: a loaded machine started the credits at
// another game time and drew other frames.
u64 FakePlatformNow() { return PlatformFake_State().ticks; }

struct ScreensRun : GeneratedGame {
    std::vector<u8> font;
    u32 savedTimer = TimerRefHR;
    int savedFixed = FixedTimestep;

    ScreensRun() { ownCopy = true; }   // some runs damage or remove archives

    void SetUp() override {
        GeneratedGame::SetUp();
        font.assign(65536, 0);
        ASSERT_GT(Load_HQR((dir + "/ress.hqr").c_str(), font.data(), font.size(), 1), 0u);
        PtrFont = font.data();
        InterLeave = 2;
        InterSpace = 8;
        PlatformFake_State().tickStep = 10;
        FixedTimestep = 0;
        Rnd_Seed(7);
        ManageTime();        // the clock's last sample is this test's
        TimerRefHR = 1000;
        s_presents = 0;
        SetPrePresentCallback(OnPresent);
        HQ_StopSample();   // no fade left from an earlier test, timed on another clock
        Sample_SetFadeClock(FakePlatformNow);
    }
    void TearDown() override {
        SetPrePresentCallback(nullptr);
        Sample_SetFadeClock(nullptr);
        s_onPresent = nullptr;
        PtrFont = nullptr;
        PtrPal = nullptr;
        FixedTimestep = savedFixed;
        TimerRefHR = savedTimer;
        HQ_StopSample();   // the credits leave the samples faded out and paused, as the menu expects
        GeneratedGame::TearDown();
    }
};

using CreditsRun = ScreensRun;

TEST_F(CreditsRun, EndGameCreditsDrawTheGoldenFrameEndOnTheirOwnAndGiveEverythingBack) {
    constexpr u32 kGoldenFrame = 200;   // presents since the start
    constexpr u64 kGolden = 0x4892914b611c6c7eull;
    std::vector<u8> zbuf(ListMem[0].Size);
    for (size_t i = 0; i < zbuf.size(); i++) zbuf[i] = (u8)(i * 13);
    memcpy(PtrZBuffer, zbuf.data(), zbuf.size());
    AlphaCam = 111, BetaCam = 222, GammaCam = 33, VueDistance = 4444;
    VueOffsetX = 5, VueOffsetY = 6, VueOffsetZ = 7;
    SetLightVector(300, 700);
    GameInProgress = 0, FadeMenu = 0, FlagFade = 0, FirstTime = 0;
    const u32 before = TimerRefHR;
    PlatformFakePresent golden;
    bool grab = false, have = false;
    u32 goldenTime = 0;
    s_onPresent = [&](const PlatformFakePresent* last) {
        if (grab && last) golden = *last, have = true, grab = false;
        if (!have && !grab && s_presents >= kGoldenFrame) grab = true, goldenTime = TimerRefHR;
    };
    Credits(1);

    ASSERT_TRUE(have) << "the credits ended after " << s_presents << " presents";
    const u64 h = Fnv(golden.pixels, golden.palette);
    if (h != kGolden) {
        const std::string png = testing::TempDir() + "credits_frame.png";
        SavePNG(png.c_str(), golden.pixels.data(), golden.width, golden.height, golden.palette.data());
        ADD_FAILURE() << "frame " << kGoldenFrame << " at game time " << goldenTime - before << " hashes 0x"
                      << std::hex << h << "; written to " << png;
    }
    // The text needs (480 + 40) * 20 ms for its first line to leave and 800 ms
    // for each further one; the "." line (19th) is drawn once the 7th is on top.
    EXPECT_GT(s_presents, kGoldenFrame + 100);
    EXPECT_LT(TimerRefHR - before, 50u);   // only the clock sample that froze it
    EXPECT_EQ(memcmp(PtrZBuffer, zbuf.data(), zbuf.size()), 0);
    EXPECT_EQ(AlphaCam, 111);
    EXPECT_EQ(VueDistance, 4444);
    EXPECT_EQ(VueOffsetZ, 7);
    EXPECT_EQ(AlphaLight, 300);
    EXPECT_EQ(BetaLight, 700);
    EXPECT_EQ(TransFctBody, &GivePtrBody);
    EXPECT_EQ(TransFctAnim, &GivePtrAnim);
    EXPECT_EQ(GameInProgress, 1);
    EXPECT_EQ(FadeMenu, 1);
    EXPECT_EQ(FlagFade, 1);
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(FlagBlackPal, 1);
    EXPECT_EQ(s_slide_show_active, 0);
}

// A key ends the credits at once, and they still give everything back.
TEST_F(CreditsRun, AKeyEndsTheCredits) {
    GameInProgress = 0, FadeMenu = 0;
    constexpr u32 kPressAt = 40;
    s_onPresent = [&](const PlatformFakePresent*) {
        // Space, held for two frames.
        PlatformFake_State().keyboard[44] = s_presents >= kPressAt && s_presents < kPressAt + 2;
    };
    Credits(1);
    PlatformFake_State().keyboard[44] = 0;
    EXPECT_GE(s_presents, kPressAt);
    EXPECT_LT(s_presents, kPressAt + 40) << "ended within a few frames of the key";
    EXPECT_EQ(GameInProgress, 1);
    EXPECT_EQ(FadeMenu, 1);
    EXPECT_EQ(TransFctBody, &GivePtrBody);
}

TEST_F(CreditsRun, DamagedBlobIsRefusedAndTheMenuPictureComesBack) {
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(dir + "/ZARN.HQR", {{HandBlob(std::string("> A\0- B\0", 8)), 0}}, &err)) << err;
    const u32 before = TimerRefHR;
    testing::internal::CaptureStderr();
    Credits(0);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[credits] aborting: ParseCreditsBlob rc=-8\n"), std::string::npos) << out;
    EXPECT_LT(TimerRefHR - before, 50u);
    const std::vector<u8> menu = fixture::ScreenPicture(2);   // entry 4
    EXPECT_EQ(memcmp(Screen, menu.data(), menu.size()), 0);
    EXPECT_EQ(memcmp(Log, menu.data(), menu.size()), 0);
    EXPECT_EQ(GameInProgress, 1);
    EXPECT_EQ(FadeMenu, 1);
}

// ---- slide show ------------------------------------------------------------------

struct Shown {
    int picture;   // screen picture number of the frame, -1 none
    bool full;     // the slide's own palette at full brightness
    u32 time;
};

int PictureOf(const PlatformFakePresent& p) {
    // Row 100, column 200 of screen picture n holds 50 + 3n.
    const u8 c = p.pixels[100 * (size_t)p.width + 200];
    for (int n = 20; n < 20 + fixture::kSlides; n++)
        if (c == 50 + 3 * n) return n;
    return -1;
}

// A key that goes down once the game time reaches s_keyAt: the slide show's
// wait presents nothing, so the key comes in through the event poll.
bool (*s_realPoll)(PlatformEvent*) = nullptr;
u32 s_keyAt = 0, s_key = 0;
bool PollWithTimedKey(PlatformEvent* out) {
    if (s_key && TimerRefHR >= s_keyAt) {
        PlatformFake_PushKey(PEV_KEY_DOWN, s_key);
        PlatformFake_State().keyboard[s_key] = 1;   // held from now on
        s_key = 0;
    }
    return s_realPoll(out);
}

struct SlideShowRun : ScreensRun {
    void SetUp() override {
        ScreensRun::SetUp();
        s_realPoll = g_platform.PollEvent;
        g_platform.PollEvent = PollWithTimedKey;
    }
    void TearDown() override {
        g_platform.PollEvent = s_realPoll;
        s_key = 0;
        ScreensRun::TearDown();
    }
};

TEST_F(SlideShowRun, SlidesComeInOrderForFourSecondsOfGameTimeEach) {
    std::vector<int> order;
    std::vector<u8> expectPal[fixture::kSlides];
    for (int k = 0; k < fixture::kSlides; k++) {
        expectPal[k] = fixture::ScreenPalette(20 + k);
        expectPal[k][36] = expectPal[k][37] = expectPal[k][38] = 255;   // entry 12 white
    }
    bool allFull = true;
    s_onPresent = [&](const PlatformFakePresent* last) {
        if (!last) return;
        const int pic = PictureOf(*last);
        if (pic < 0) return;
        if (order.empty() || order.back() != pic) {
            order.push_back(pic);
            allFull = allFull && last->palette != expectPal[pic - 20];   // fades in from black
        }
    };
    PtrPal = PtrPalNormal;
    const int letterbox = Dial_Letterbox;
    ManageTime();
    const u32 before = TimerRefHR;
    EXPECT_EQ(SlideShow(), 1);
    const u32 spent = TimerRefHR - before;   // the fades hold game time
    s_onPresent = nullptr;
    EXPECT_EQ(order, (std::vector<int>{20, 21, 22}));   // the spare last entry is never shown
    EXPECT_TRUE(allFull);
    EXPECT_TRUE(spent >= 3 * 4000 && spent < 3 * 4000 + 300) << spent;
    EXPECT_EQ(PtrPal, PtrPalNormal);
    EXPECT_EQ(GameInProgress, 1);
    EXPECT_EQ(s_slide_show_active, 0);
    EXPECT_EQ(Dial_Letterbox, letterbox);
}

// Escape or the menus action during a slide ends the show without the
// credits; D skips the remaining slides to the credits.
TEST_F(SlideShowRun, KeysEndTheShowOrSkipToTheCredits) {
    struct Case {
        const char* name;
        u32 key;
        int result;
    } cases[] = {{"escape", 41, 0}, {"d", 7, 1}};
    for (const Case& c : cases) {
        std::vector<int> order;
        s_onPresent = [&](const PlatformFakePresent* last) {
            if (!last) return;
            const int pic = PictureOf(*last);
            if (pic >= 0 && (order.empty() || order.back() != pic)) order.push_back(pic);
        };
        PtrPal = PtrPalNormal;
        ManageTime();
        const u32 before = TimerRefHR;
        s_key = c.key;
        s_keyAt = before + 1000;   // during the first slide's four seconds
        EXPECT_EQ(SlideShow(), c.result) << c.name;
        const u32 spent = TimerRefHR - before;
        s_onPresent = nullptr;
        PlatformFake_State().keyboard[c.key] = 0;
        Input_Reset();
        EXPECT_EQ(order, std::vector<int>{20}) << c.name;
        EXPECT_LT(spent, 1300u) << c.name;
        EXPECT_EQ(s_slide_show_active, 0) << c.name;
        EXPECT_EQ(PtrPal, PtrPalNormal) << c.name;
    }
}

TEST_F(SlideShowRun, WithoutTwoEntriesTheCreditsFollowAtOnce) {
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(dir + "/scrshot.hqr", {{fixture::ScreenPalette(1), 0}}, &err)) << err;
    GameInProgress = 0;
    EXPECT_EQ(SlideShow(), 1);
    EXPECT_EQ(GameInProgress, 1);
    std::remove((dir + "/scrshot.hqr").c_str());
    GameInProgress = 0;
    EXPECT_EQ(SlideShow(), 1);
    EXPECT_EQ(GameInProgress, 0);
}

// ---- logos -----------------------------------------------------------------------

using LogoRun = ScreensRun;

// The screen pictures presented, each once: the game time of the first frame
// in the picture's own palette, and of the last frame showing it (the fade-out).
struct PicturesSeen {
    std::vector<int> pictures;
    std::vector<u32> fullFrom, fullTo;
    void Watch() {
        s_onPresent = [this](const PlatformFakePresent* last) {
            if (!last) return;
            for (int n : {0, 36, 37, 38}) {
                const std::vector<u8> pic = fixture::ScreenPicture(n);
                if (memcmp(last->pixels.data(), pic.data(), pic.size())) continue;
                const bool full = last->palette == fixture::ScreenPalette(n);
                if (!full && (pictures.empty() || pictures.back() != n)) continue;
                if (pictures.empty() || pictures.back() != n) {
                    pictures.push_back(n);
                    fullFrom.push_back(TimerRefHR);
                }
                fullTo.resize(pictures.size());
                fullTo.back() = TimerRefHR;
            }
        };
    }
};

TEST_F(LogoRun, TheEditionPicksTheSplash) {
    struct Case {
        int show, version;
        std::vector<int> pictures;
    };
    const Case cases[] = {
        {1, 1, {36}}, {1, 2, {36}}, {1, 3, {37}}, {1, 4, {38}}, {1, 5, {38}},
        {1, 0, {}},   {1, 6, {}},   {0, 3, {}},
    };
    const int savedShow = distribShowSplash, savedVersion = DistribVersion;
    for (const Case& c : cases) {
        distribShowSplash = c.show;
        DistribVersion = c.version;
        PicturesSeen seen;
        seen.Watch();
        ManageTime();
        const u32 before = TimerRefHR;
        DistribLogo();
        const u32 spent = TimerRefHR - before;   // the fades hold game time
        EXPECT_EQ(seen.pictures, c.pictures) << "version " << c.version << " show " << c.show;
        if (!c.pictures.empty()) EXPECT_TRUE(spent >= 2000 && spent < 2100) << spent;
        else EXPECT_LT(spent, 100u);
    }
    distribShowSplash = savedShow;
    DistribVersion = savedVersion;
}

// The start-up splash: picture 30 of "screen.hqr" faded in on the game's own
// palette, then out to black; an automated run shows nothing.
TEST_F(LogoRun, StartUpSplashFadesInOnTheGamePaletteAndOutToBlack) {
    const std::vector<u8> game = fixture::ScreenPalette(1);   // any palette but the picture's own
    u8* savedNormal = PtrPalNormal;
    PtrPalNormal = const_cast<u8*>(game.data());
    const std::vector<u8> picture = fixture::ScreenPicture(30);
    for (int automated : {0, 1}) {
        SCOPED_TRACE(automated);
        int shownFull = 0, shownAtAll = 0;
        s_onPresent = [&](const PlatformFakePresent* last) {   // the present before the current one
            if (!last) return;
            if (memcmp(last->pixels.data(), picture.data(), picture.size())) return;
            shownAtAll++;
            if (last->palette == game) shownFull++;
        };
        SetBlackPal();
        Boot_ShowSplash(automated);
        s_onPresent = nullptr;
        if (automated) {
            EXPECT_EQ(shownAtAll, 0);
            continue;
        }
        EXPECT_GT(shownFull, 0) << "the splash reaches the game palette";
        const auto& presents = PlatformFake_State().presents;
        ASSERT_FALSE(presents.empty());
        EXPECT_EQ(presents.back().palette, std::vector<u8>(768, 0)) << "and ends faded to black";
        EXPECT_EQ(FlagBlackPal, 1);
    }
    PtrPalNormal = savedNormal;
}

// Start-up shows the distributor's logo, then the makers' logo unless this is
// the first launch; an automated run only clears the screen.
TEST_F(LogoRun, TheMakersLogoStaysThreeSecondsAndStartUpShowsItUnlessAutomated) {
    PicturesSeen seen;
    seen.Watch();
    ManageTime();
    const u32 before = TimerRefHR;
    BrellinLogo();
    // A second before it shows, three seconds shown, a second after its fade.
    const u32 spent = TimerRefHR - before;
    EXPECT_TRUE(spent >= 5000 && spent < 5200) << spent;
    EXPECT_EQ(seen.pictures, std::vector<int>{0});
    EXPECT_EQ(PtrPal, PalettePcx);

    // Automated: one cleared screen, no logo.
    PicturesSeen automated;
    automated.Watch();
    memset(Screen, 7, 640 * 480);
    memset(Log, 7, 640 * 480);
    Boot_ShowLogos(1);
    EXPECT_TRUE(automated.pictures.empty());
    EXPECT_EQ(Log[640 * 240 + 320], 0);

    // A first launch shows the distributor's logo but not the makers'.
    const int savedFirst = FirstGame, savedShow = distribShowSplash, savedVersion = DistribVersion;
    FirstGame = 1;
    distribShowSplash = 1;
    DistribVersion = 3;
    PicturesSeen first;
    first.Watch();
    Boot_ShowLogos(0);
    EXPECT_EQ(first.pictures, std::vector<int>{37});
    FirstGame = savedFirst;
    distribShowSplash = savedShow;
    DistribVersion = savedVersion;
}

}  // namespace
