/*
 * Runs palette fades against a fake platform that keeps a copy of each present and whose clock
 * moves on by a fixed step whenever it is sampled. The step therefore decides how many presents a
 * fade makes, and a test can predict their number and the colours in them. The fades also leave
 * traces in globals: FlagBlackPal says whether the screen is black, paletteRgb holds the palette
 * last set, and TimerRefHR is the game time that a fade must hold still.
 */
#include <gtest/gtest.h>
#include "tests/draw2d_screen.h"
#include "render/palette.h"
#include "tools/fixture/images.h"

// A screen with the fake clock at 1000 ms stepping by step on every sample.
struct FadeScreen : TestScreen {
    // The clock is set before ManageTime so that game time starts from the fake 1000 ms and not
    // from what an earlier test left.
    explicit FadeScreen(u64 step) : TestScreen(32, 16) {
        PlatformFake_State().ticks = 1000;
        PlatformFake_State().tickStep = step;
        FlagBlackPal = 0;
        ManageTime();
    }
    std::vector<PlatformFakePresent>& Presents() { return PlatformFake_State().presents; }
};

TEST(Palette, FadePalLevels) {
    FadeScreen s(0);
    auto pal = fixture::FlatPalette(255, 100, 1);
    struct Case {
        int level;
        u8 r, g, b;
    };
    // Levels run from 0 to 200 and fractions are dropped: at level 100, 255 * 100 / 200 gives 127
    // and 1 gives 0; at level 1 only 255 is large enough to leave anything.
    for (Case c : {Case{200, 255, 100, 1}, Case{0, 0, 0, 0}, Case{100, 127, 50, 0}, Case{1, 1, 0, 0}}) {
        size_t before = s.Presents().size();
        FadePal(pal.data(), c.level);
        ASSERT_EQ(s.Presents().size(), before + 1) << c.level;
        const auto& p = s.Presents().back().palette;
        for (int i = 0; i < 256; i++) {
            ASSERT_EQ(p[3 * i], c.r) << c.level;
            ASSERT_EQ(p[3 * i + 1], c.g) << c.level;
            ASSERT_EQ(p[3 * i + 2], c.b) << c.level;
        }
        EXPECT_EQ(memcmp(paletteRgb, p.data(), 768), 0);
    }
}

TEST(Palette, FadeToBlackWhenAlreadyBlackDoesNothing) {
    FadeScreen s(10);
    auto pal = fixture::TestPalette();
    FlagBlackPal = 1;
    u32 ref = TimerRefHR;
    // The count of clock samples shows that the call returns before it even reads the time.
    int ticks = PlatformFake_State().calls[PSLOT_TICKS];
    FadeToBlack(pal.data());
    EXPECT_TRUE(s.Presents().empty());
    EXPECT_EQ(TimerRefHR, ref);
    EXPECT_EQ(PlatformFake_State().calls[PSLOT_TICKS], ticks);
}

TEST(Palette, ClockJumpPresentsOneStepWithTheTarget) {
    // One step of 300 ms is longer than the whole 200 ms fade, so the first present must already
    // be the end state and not overshoot it.
    FadeScreen s(300);
    auto pal = fixture::TestPalette();
    FadeToBlack(pal.data());
    ASSERT_EQ(s.Presents().size(), 1u);
    for (u8 v : s.Presents()[0].palette) ASSERT_EQ(v, 0);
    EXPECT_EQ(FlagBlackPal, 1);
    FadeToPal(pal.data());
    ASSERT_EQ(s.Presents().size(), 2u);
    EXPECT_EQ(s.Presents()[1].palette, pal);
    EXPECT_EQ(FlagBlackPal, 0);
}

TEST(Palette, FadesHoldGameTime) {
    FadeScreen s(7);
    auto pal = fixture::TestPalette();
    u32 before = TimerRefHR;
    FadeToBlack(pal.data());
    // Steps at 7, 14, ... 203 ms: 29 presents, levels falling to black.
    ASSERT_EQ(s.Presents().size(), 29u);
    for (size_t i = 1; i < s.Presents().size(); i++)
        ASSERT_LE(s.Presents()[i].palette[3 * 255], s.Presents()[i - 1].palette[3 * 255]);
    for (u8 v : s.Presents().back().palette) ASSERT_EQ(v, 0);
    // Game time stands where the fade's first sample left it.
    EXPECT_EQ(TimerRefHR, before + 7);
    // The next sample adds a single step of 7, so the time spent fading is not caught up later.
    ManageTime();
    EXPECT_EQ(TimerRefHR, before + 14);

    // Inside an outer hold the outer level decides.
    SaveTimer();
    u32 held = TimerRefHR;
    FadeToPal(pal.data());
    // The fade's own hold does not restore the time here; only the outer RestoreTimer brings it
    // back to the held value.
    EXPECT_NE(TimerRefHR, held);
    RestoreTimer();
    EXPECT_EQ(TimerRefHR, held);
}

TEST(Palette, CrossFadeStepsAndEnds) {
    FadeScreen s(1);
    auto from = fixture::FlatPalette(255, 0, 10);
    auto to = fixture::FlatPalette(0, 255, 10);
    FlagBlackPal = 1;
    FadePalToPal(from.data(), to.data());
    // With 1 ms a step, each of the 200 levels is presented. The first moves a channel by 255 /
    // 200 = 1.275, which shows as a change of 1, and equal channels stay at 10.
    ASSERT_EQ(s.Presents().size(), 200u);
    EXPECT_EQ(s.Presents()[0].palette[0], 254);
    EXPECT_EQ(s.Presents()[0].palette[1], 1);
    EXPECT_EQ(s.Presents()[0].palette[2], 10);
    EXPECT_EQ(s.Presents().back().palette, to);
    // The cross fade leaves the flag as it found it.
    EXPECT_EQ(FlagBlackPal, 1);
}

TEST(Palette, SetBlackPalThenFadeIn) {
    FadeScreen s(50);
    auto pal = fixture::TestPalette();
    // Filled with a value other than zero, so that the zeros checked below must come from
    // SetBlackPal.
    memset(paletteRgb, 0x33, 768);
    SetBlackPal();
    EXPECT_TRUE(s.Presents().empty());
    EXPECT_EQ(FlagBlackPal, 1);
    for (u8 v : paletteRgb) ASSERT_EQ(v, 0);
    FadeToPal(pal.data());
    ASSERT_EQ(s.Presents().size(), 4u);
    EXPECT_EQ(s.Presents()[0].palette[3 * 200], 50);  // level 50 of 200
    EXPECT_EQ(s.Presents().back().palette, pal);
    EXPECT_EQ(FlagBlackPal, 0);
    // The variant without an argument fades from the last image's palette.
    memcpy(PalettePcx, pal.data(), 768);
    FadeToBlack();
    // Present 4 is the first of this second fade: 50 ms in, the level is 150 of 200, and entry 200
    // has red 200.
    EXPECT_EQ(s.Presents()[4].palette[3 * 200], 150);
    EXPECT_EQ(FlagBlackPal, 1);
    // The flag is global, and left at 1 it would turn a later FadeToBlack into a call that does
    // nothing.
    FlagBlackPal = 0;
}
