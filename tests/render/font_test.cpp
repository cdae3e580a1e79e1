#include <gtest/gtest.h>
#include <string>
#include "tests/draw2d_screen.h"
#include "render/font.h"
#include "render/sprite.h"
#include "tools/fixture/images.h"

// A font whose 'a' and 'b' are 8 wide, 'i' 2 wide, and nothing else drawn.
static std::vector<u8> TestFont() {
    return fixture::FontBank({{'a', fixture::SolidGlyph(8, 5)}, {'b', fixture::SolidGlyph(8, 7)},
                              {'i', fixture::SolidGlyph(2, 7)}});
}

struct FontGuard {
    const u8* font = PtrFont;
    int leave = InterLeave, space = InterSpace;
    u8 ink = TextInk, paper = TextPaper;
    ~FontGuard() {
        PtrFont = font, InterLeave = leave, InterSpace = space, TextInk = ink, TextPaper = paper;
    }
};

TEST(Font, SizeAndDrawWithTheProportionalFont) {
    FontGuard g;
    auto font = TestFont();
    ASSERT_TRUE(Mask_BankValid(font.data(), (u32)font.size()));
    PtrFont = font.data();
    InterLeave = 1, InterSpace = 10;
    EXPECT_EQ(SizeFont("a b"), 28);
    EXPECT_EQ(SizeFont("ii"), 6);
    EXPECT_EQ(SizeFont(""), 0);

    TestScreen s(64, 16, false);
    ColMask = 3;
    Font(2, 1, "ai b");
    // a: columns 2..9, i: 11..12, space to 24, b: 24..31.
    for (int x = 0; x < 64; x++) {
        bool painted = (x >= 2 && x <= 9) || (x >= 11 && x <= 12) || (x >= 24 && x <= 31);
        EXPECT_EQ(s.L(x, 1), painted ? 3 : 0) << x;
    }
    PtrFont = nullptr;
    Font(2, 10, "a");
    EXPECT_EQ(s.L(2, 10), 0);
}

TEST(Font, GlyphsPastTheBankDrawNothing) {
    FontGuard g;
    // A bank whose table stops after 'b' (99 entries would be needed for 'c').
    auto font = fixture::MaskBank({fixture::MaskImage{}, fixture::SolidGlyph(4, 4)});
    PtrFont = font.data();
    InterLeave = 1;
    EXPECT_EQ(SizeFont("\x01z\x01"), 10);
    TestScreen s(32, 8, false);
    ColMask = 7;
    Font(0, 0, "z\x01");
    EXPECT_EQ(s.L(0, 0), 7);
    EXPECT_EQ(s.L(3, 0), 7);
    EXPECT_EQ(s.L(4, 0), 0);
}

TEST(Font, Font8x8FollowsTheCodePageLayout) {
    for (int r = 0; r < 8; r++) EXPECT_EQ(Font8x8[8 * 219 + r], 0xFF) << "full block row " << r;
    for (int r = 0; r < 8; r++) EXPECT_EQ(Font8x8[8 * 32 + r], 0) << "space row " << r;
    auto ink = [](int c) {
        int n = 0;
        for (int r = 0; r < 8; r++) n += __builtin_popcount(Font8x8[8 * c + r]);
        return n;
    };
    EXPECT_GT(ink(1), 10);                 // a face
    EXPECT_GT(ink(2), ink(1));             // the filled face
    for (int c = 33; c < 127; c++) EXPECT_GT(ink(c), 0) << c;
    // Letters differ from one another and upper from lower case.
    for (int c = 'A'; c <= 'Z'; c++) {
        EXPECT_NE(memcmp(Font8x8 + 8 * c, Font8x8 + 8 * (c + 32), 8), 0) << (char)c;
        if (c < 'Z') {
            EXPECT_NE(memcmp(Font8x8 + 8 * c, Font8x8 + 8 * (c + 1), 8), 0) << (char)c;
        }
    }
    // Upper halves and lower halves of the half blocks.
    EXPECT_EQ(Font8x8[8 * 223], 0xFF);
    EXPECT_EQ(Font8x8[8 * 223 + 7], 0);
    EXPECT_EQ(Font8x8[8 * 220], 0);
    EXPECT_EQ(Font8x8[8 * 221], 0xF0);
    EXPECT_EQ(Font8x8[8 * 222], 0x0F);
}

TEST(Font, AffStringInkAndPaper) {
    FontGuard g;
    TestScreen s(32, 16, false);
    s.FillLog(9);
    TextInk = 4;
    TextPaper = 255;
    AffString(0, 0, "\xDB ");
    EXPECT_EQ(s.L(0, 0), 4);
    EXPECT_EQ(s.L(7, 7), 4);
    EXPECT_EQ(s.L(8, 0), 9);  // transparent paper
    TextPaper = 1;
    AffString(0, 8, " ");
    EXPECT_EQ(s.L(3, 12), 1);
    AffString(0, 0, nullptr);
    AffString(0, 0, "");
}

TEST(Font, GraphPrintfKeepsWholeCharacters) {
    struct Case {
        const char* name;
        int x, y, clipXMin;
        int len;   // characters of the 100-character line that appear
        int drawX; // where the first drawn character starts; -1 nothing
    };
    const Case cases[] = {
        {"cut on the right", 0, 0, 0, 80, 0},
        {"three columns left of the clip", 97, 0, 100, 67, 100},
        {"twelve columns left of the clip", 88, 0, 100, 67, 100},
        {"the lowest row that fits", 0, 472, 0, 80, 0},
        {"y one row too low", 0, 473, 0, 0, -1},
        {"negative x", -8, 0, 0, 0, -1},
        {"negative y", 0, -1, 0, 0, -1},
    };
    std::string line;
    for (int i = 0; i < 100; i++) line += (char)('A' + i % 26);
    // White on transparent, boxes on 4-pixel columns (start-up picks 4 or 8
    // from the processor; both start columns below are multiples of 4).
    FontGuard g;
    TextInk = 15, TextPaper = 255;
    const int savedMask = BoxMask, savedAlign = BoxAlign;
    for (const Case& c : cases) {
        TestScreen s(640, 480);
        BoxMask = -4, BoxAlign = 3;   // after the screen's box start-up
        SetClip(c.clipXMin, 0, 639, 479);
        TextXMin = TextYMin = TextXMax = TextYMax = -5;
        GraphPrintf(0, (u32)c.x, (u32)c.y, "%s", line.c_str());
        if (c.drawX < 0) {
            EXPECT_EQ(TextXMin, -5) << c.name;
            EXPECT_EQ(pBoxStaticList, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(TextXMin, c.drawX) << c.name;
        EXPECT_EQ(TextXMax, c.drawX + 8 * c.len - 1) << c.name;
        EXPECT_EQ(TextYMin, c.y) << c.name;
        EXPECT_EQ(TextYMax, c.y + 7) << c.name;
        EXPECT_LE(TextXMax, 639) << c.name;
        ASSERT_NE(pBoxStaticList, nullptr) << c.name;
        EXPECT_EQ(pBoxStaticList->Left, c.drawX) << c.name;
        // Each drawn cell shows the line's characters in order (first one kept at the clip edge).
        int skipped = c.x < c.clipXMin ? (c.clipXMin - c.x) / 8 : 0;
        for (int k = 0; k < c.len; k++) {
            u8 ch = (u8)line[skipped + k];
            for (int r = 0; r < 8; r++)
                for (int b = 0; b < 8; b++) {
                    bool on = Font8x8[8 * ch + r] & (0x80 >> b);
                    ASSERT_EQ(s.L(c.drawX + 8 * k + b, c.y + r), on ? 15 : 0) << c.name << " char " << k;
                }
        }
    }
    BoxMask = savedMask, BoxAlign = savedAlign;
}

TEST(Font, GraphPrintfUpdatePresents) {
    TestScreen s(64, 32);
    GraphPrintf(1, 8, 8, "%d", 42);
    EXPECT_EQ(PlatformFake_State().presents.size(), 1u);
    EXPECT_EQ(pBoxStaticList, nullptr);
    EXPECT_EQ(TextXMax, 8 + 16 - 1);
}
