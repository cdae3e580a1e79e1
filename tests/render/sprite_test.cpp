#include <gtest/gtest.h>
#include "tests/draw2d_screen.h"
#include "render/sprite.h"
#include "tools/fixture/images.h"

// One run-length sprite, 6 x 2, dx 1, dy -1, written by hand:
// row 0: skip 1, literal (0, 7, 8), fill 2 x 9   -> . 0 7 8 9 9
// row 1: fill 3 x 0, literal (1, 2, 3)           -> 0 0 0 1 2 3
static const std::vector<u8> kSprite = {0x04, 0x00, 0x00, 0x00, 0x06, 0x02, 0x01, 0xFF, 0x03, 0x00, 0x42, 0x00,
                                        0x07, 0x08, 0x81, 0x09, 0x02, 0x82, 0x00, 0x42, 0x01, 0x02, 0x03};
static const int kSpritePix[2][6] = {{-1, 0, 7, 8, 9, 9}, {0, 0, 0, 1, 2, 3}};

struct ScreenRect {
    int x0, y0, x1, y1;
    bool operator==(const ScreenRect&) const = default;
};
static ScreenRect Touched() { return {ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax}; }

TEST(Sprite, BuilderWritesTheByteLayout) {
    fixture::SpriteImage img;
    img.w = 6, img.h = 2, img.dx = 1, img.dy = -1;
    for (auto& row : kSpritePix) img.pixels.insert(img.pixels.end(), row, row + 6);
    EXPECT_EQ(fixture::SpriteBank({img}), kSprite);
    EXPECT_TRUE(Sprite_BankValid(kSprite.data(), (u32)kSprite.size()));
}

TEST(Sprite, WholeAndHalfClipped) {
    // Drawn at (10, 10) with its own offset dx: columns 10 + dx .. 15 + dx, rows 9..10.
    // A sprite that touches the clip's right and bottom edges is still wholly
    // inside (its zeros are written); one clipped on the left keeps its last
    // row on the clip's bottom edge.
    struct Case {
        const char* name;
        int dx, clipLeft, clipRight, clipBottom;
        bool zerosWritten;
    };
    for (Case c : {Case{"inside", 1, 0, 31, 15, true}, Case{"left half clipped", 1, 13, 31, 15, false},
                   Case{"touching the right and bottom edges", 1, 0, 16, 10, true},
                   Case{"clipped, last row on the bottom edge", 1, 13, 31, 10, false},
                   Case{"negative offset", -3, 0, 31, 15, true}}) {
        std::vector<u8> bank = kSprite;
        bank[6] = (u8)c.dx;
        TestScreen s(32, 16, false);
        s.FillLog(5);
        SetClip(c.clipLeft, 0, c.clipRight, c.clipBottom);
        AffGraph(0, 10, 10, bank.data());
        const int left = 10 + c.dx;
        EXPECT_EQ(Touched(), (ScreenRect{left, 9, left + 5, 10})) << c.name;
        for (int j = 0; j < 2; j++)
            for (int i = 0; i < 6; i++) {
                int x = left + i, v = kSpritePix[j][i];
                int want = 5;
                if (x >= c.clipLeft && v >= 0 && (v != 0 || c.zerosWritten)) want = v;
                EXPECT_EQ(s.L(x, 9 + j), want) << c.name << " at " << x << "," << 9 + j;
            }
        EXPECT_EQ(s.L(left - 1, 9), 5);
        EXPECT_EQ(s.L(left + 6, 10), 5);
    }
}

TEST(Sprite, OutsideDrawsNothingButSetsTheRectangle) {
    TestScreen s(32, 16, false);
    s.FillLog(5);
    for (auto [x, y] : {std::pair{-40, 5}, std::pair{5, 20}, std::pair{31, 5}}) {
        AffGraph(0, x, y, kSprite.data());
        EXPECT_EQ(Touched(), (ScreenRect{x + 1, y - 1, x + 6, y})) << x << "," << y;
    }
    for (size_t i = 0; i < 32 * 16; i++) ASSERT_EQ(s.log[i], 5);
}

TEST(Sprite, RunsPastTheWidthAndEntriesPastTheBankAreRefused) {
    // 4 x 1 sprite whose row claims a fill of 20 and a literal of 4.
    const std::vector<u8> bad = {0x04, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x02, 0x93, 0x06, 0x43, 1, 2, 3, 4};
    for (int clipLeft : {0, 11}) {
        TestScreen s(32, 8, false);
        s.FillLog(5);
        SetClip(clipLeft, 0, 31, 7);
        AffGraph(0, 10, 2, bad.data());
        for (int x = 0; x < 32; x++) EXPECT_EQ(s.L(x, 2), x >= 10 && x < 14 && x >= clipLeft ? 6 : 5) << x;
        ScreenRect before = Touched();
        AffGraph(1, 10, 2, bad.data());
        AffGraph(-1, 10, 2, bad.data());
        EXPECT_EQ(Touched(), before);
    }
    // Bank checks: offsets and rows must lie inside the bank.
    EXPECT_TRUE(Sprite_BankValid(bad.data(), (u32)bad.size()));
    EXPECT_FALSE(Sprite_BankValid(bad.data(), (u32)bad.size() - 1));
    std::vector<u8> far = kSprite;
    far[0] = 0x40;  // a table of 16 entries, longer than the bank
    EXPECT_FALSE(Sprite_BankValid(far.data(), (u32)far.size()));
    std::vector<u8> two = {0x08, 0, 0, 0, 0xF0, 0, 0, 0, 1, 1, 0, 0, 1, 0x80, 3};
    EXPECT_FALSE(Sprite_BankValid(two.data(), (u32)two.size()));
}

static std::vector<u8> RawBank(int w, int h, int dx = 0, int dy = 0) {
    fixture::SpriteImage img;
    img.w = w, img.h = h, img.dx = dx, img.dy = dy;
    for (int i = 0; i < w * h; i++) img.pixels.push_back(1 + i);
    return fixture::RawSpriteBank({img});
}

TEST(Sprite, RawBankLayout) {
    auto b = RawBank(2, 2, -1, 3);
    EXPECT_EQ(b, (std::vector<u8>{4, 0, 0, 0, 2, 2, 0xFF, 3, 1, 2, 3, 4}));
    EXPECT_TRUE(Raw_BankValid(b.data(), (u32)b.size()));
    EXPECT_FALSE(Raw_BankValid(b.data(), (u32)b.size() - 1));
}

TEST(Sprite, ScaleSpriteCases) {
    struct Case {
        const char* name;
        int scale, dx, clipLeft, clipRight;
        ScreenRect rect;  // right and bottom exclusive
        int pixel;        // screen pixels per source pixel (0: not checked)
    };
    const Case cases[] = {
        {"1:1", 0x10000, 0, 0, 63, {20, 10, 30, 20}, 1},
        {"half", 0x8000, 0, 0, 63, {20, 10, 25, 15}, 0},
        {"double", 0x20000, 0, 0, 63, {20, 10, 40, 30}, 2},
        {"double with offset", 0x20000, 2, 0, 63, {24, 10, 44, 30}, 2},
        {"double, clipped on the left", 0x20000, 0, 23, 63, {23, 10, 40, 30}, 2},
        {"1:1 with a negative offset", 0x10000, -3, 0, 63, {17, 10, 27, 20}, 1},
        {"1:1, clipped on the right", 0x10000, 0, 0, 25, {20, 10, 26, 20}, 1},
        {"double, clipped on the right", 0x20000, 0, 0, 33, {20, 10, 34, 30}, 2},
        {"zero", 0, 0, 0, 63, {32000, 32000, -32000, -32000}, 0},
    };
    for (const Case& c : cases) {
        TestScreen s(64, 48, false);
        auto bank = RawBank(10, 10, c.dx);
        SetClip(c.clipLeft, 0, c.clipRight, 47);
        ScaleSprite(20, 10, c.scale, c.scale, bank.data());
        EXPECT_EQ(Touched(), c.rect) << c.name;
        int drawn = 0;
        for (u8 v : s.log) drawn += v != 0;
        int area = c.rect.x1 > c.rect.x0 ? (c.rect.x1 - c.rect.x0) * (c.rect.y1 - c.rect.y0) : 0;
        EXPECT_EQ(drawn, area) << c.name;
        if (c.pixel) {
            int x0 = 20 + c.dx * c.pixel;
            for (int y = c.rect.y0; y < c.rect.y1; y++)
                for (int x = c.rect.x0; x < c.rect.x1; x++) {
                    int sx = (x - x0) / c.pixel, sy = (y - 10) / c.pixel;
                    ASSERT_EQ(s.L(x, y), 1 + sy * 10 + sx) << c.name << " at " << x << "," << y;
                }
        }
    }
    // Half size samples every other source pixel, centred: columns and rows 1, 3, 5, 7, 9.
    TestScreen s(64, 48, false);
    auto bank = RawBank(10, 10);
    ScaleSprite(20, 10, 0x8000, 0x8000, bank.data());
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) EXPECT_EQ(s.L(20 + i, 10 + j), 1 + (2 * j + 1) * 10 + 2 * i + 1);
}

TEST(Sprite, ScaleSpriteSkipsZeros) {
    TestScreen s(32, 16, false);
    s.FillLog(9);
    fixture::SpriteImage img;
    img.w = 2, img.h = 1;
    img.pixels = {0, 4};
    auto bank = fixture::RawSpriteBank({img});
    ScaleSprite(3, 3, 0x10000, 0x10000, bank.data());
    ScaleSprite(3, 5, 0x20000, 0x20000, bank.data());
    EXPECT_EQ(s.L(3, 3), 9);
    EXPECT_EQ(s.L(4, 3), 4);
    EXPECT_EQ(s.L(4, 5), 9);
    EXPECT_EQ(s.L(5, 6), 4);
}

// A see-through sprite blends each drawn pixel through the table at
// (sprite colour, screen colour); transparent pixels leave the screen alone,
// and without a table it draws plainly.
TEST(Sprite, ScaleSpriteTranspLooksUpSpriteThenScreen) {
    fixture::SpriteImage img;
    img.w = 3, img.h = 1;
    img.pixels = {0, 4, 7};
    auto bank = fixture::RawSpriteBank({img});
    std::vector<u8> table(256 * 256);
    for (int p = 0; p < 256; p++)
        for (int d = 0; d < 256; d++) table[p << 8 | d] = (u8)(p * 16 + d);
    struct Case {
        const char* name;
        const u8* table;
        int scale;
        u8 at[4];   // screen columns 3..6 of row 3 after the drawing; the screen was 2
    };
    const Case cases[] = {
        {"blended", table.data(), 0x10000, {2, 2, 4 * 16 + 2, 7 * 16 + 2}},
        {"blended, scaled", table.data(), 0x20000, {2, 2, 2, 4 * 16 + 2}},
        {"no table", nullptr, 0x10000, {2, 2, 4, 7}},
    };
    for (const Case& c : cases) {
        TestScreen s(32, 16, false);
        s.FillLog(2);
        ScaleSpriteTransp(4, 3, c.scale, c.scale, bank.data(), c.table);
        for (int i = 0; i < 4; i++) EXPECT_EQ(s.L(3 + i, 3), c.at[i]) << c.name << " column " << 3 + i;
    }
}

TEST(Sprite, MaskInsideClippedAndOutside) {
    // Hand-written mask 5 x 2 at offset (1, 2): row 0 #.###, row 1 .....; plus
    // the builder must give the same bytes.
    const std::vector<u8> bank = {4, 0, 0, 0, 5, 2, 1, 2, 4, 0, 1, 1, 3, 1, 5};
    fixture::MaskImage m;
    m.w = 5, m.h = 2, m.dx = 1, m.dy = 2;
    for (char ch : std::string("#.###.....")) m.cells.push_back(ch == '#');
    EXPECT_EQ(fixture::MaskBank({m}), bank);
    EXPECT_TRUE(Mask_BankValid(bank.data(), (u32)bank.size()));
    EXPECT_FALSE(Mask_BankValid(bank.data(), (u32)bank.size() - 1));

    TestScreen s(32, 16, false);
    ColMask = 6;
    AffMask(0, 10, 3, bank.data());  // columns 11..15, rows 5..6
    EXPECT_EQ(Touched(), (ScreenRect{11, 5, 15, 6}));
    const char* row = "#.###";
    for (int i = 0; i < 5; i++) EXPECT_EQ(s.L(11 + i, 5), row[i] == '#' ? 6 : 0);
    for (int i = 0; i < 5; i++) EXPECT_EQ(s.L(11 + i, 6), 0);

    std::fill(s.log.begin(), s.log.end(), 0);
    SetClip(13, 0, 14, 5);
    AffMask(0, 10, 3, bank.data());
    EXPECT_EQ(Touched(), (ScreenRect{13, 5, 14, 5}));
    int painted = 0;
    for (u8 v : s.log) painted += v == 6;
    EXPECT_EQ(painted, 2);

    AffMask(0, 20, 3, bank.data());  // wholly outside: rectangle unchanged
    EXPECT_EQ(Touched(), (ScreenRect{13, 5, 14, 5}));
}

TEST(Sprite, MaskCountsPastTheWidthAreCut) {
    // 3 x 1 mask whose row claims skip 1, fill 200.
    const std::vector<u8> bank = {4, 0, 0, 0, 3, 1, 0, 0, 2, 1, 200};
    TestScreen s(32, 4, false);
    ColMask = 2;
    AffMask(0, 4, 1, bank.data());
    for (int x = 0; x < 32; x++) EXPECT_EQ(s.L(x, 1), x == 5 || x == 6 ? 2 : 0) << x;
}

// A sprite whose first rows lie above the clip's top shows its lower rows:
// the rows above are stepped over run by run (a literal run's bytes, a fill's
// one colour byte, a skip's none), and a sprite whose last row is the clip's
// top row still draws that row. 4 x 3, no offset, written by hand:
// row 0: literal (1, 2, 3, 4)            -> 1 2 3 4
// row 1: fill 4 x 7                      -> 7 7 7 7
// row 2: skip 1, literal (5), fill 2 x 6 -> . 5 6 6
TEST(Sprite, RowsAboveTheClipTopAreSteppedOver) {
    static const std::vector<u8> kTall = {0x04, 0x00, 0x00, 0x00, 0x04, 0x03, 0x00, 0x00, 0x01, 0x43, 0x01,
                                          0x02, 0x03, 0x04, 0x01, 0x83, 0x07, 0x03, 0x00, 0x40, 0x05, 0x81, 0x06};
    static const int kTallPix[3][4] = {{1, 2, 3, 4}, {7, 7, 7, 7}, {-1, 5, 6, 6}};
    ASSERT_TRUE(Sprite_BankValid(kTall.data(), (u32)kTall.size()));
    struct Case {
        const char* name;
        int y, clipTop;   // the sprite's top row on the screen, the clip's top
    };
    for (Case c : {Case{"two rows above the screen", -2, 0}, Case{"one row above the screen", -1, 0},
                   Case{"two rows above the clip", 3, 5}, Case{"one row above the clip", 4, 5},
                   Case{"wholly inside", 5, 5}}) {
        TestScreen s(32, 16, false);
        s.FillLog(9);
        SetClip(0, c.clipTop, 31, 15);
        AffGraph(0, 10, c.y, kTall.data());
        EXPECT_EQ(Touched(), (ScreenRect{10, c.y, 13, c.y + 2})) << c.name;
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 4; i++) {
                const int y = c.y + j;
                if (y < 0) continue;
                const int want = y >= c.clipTop && kTallPix[j][i] >= 0 ? kTallPix[j][i] : 9;
                EXPECT_EQ(s.L(10 + i, y), want) << c.name << " at " << 10 + i << "," << y;
            }
        for (int y = 0; y < 16; y++) {
            EXPECT_EQ(s.L(9, y), 9) << c.name;
            EXPECT_EQ(s.L(14, y), 9) << c.name;
        }
    }
}

// In a picture (sprites and bricks alike) bit 7 of a run byte makes it a fill
// of one colour byte even with bit 6 set, unlike a grid column's runs. 5 x 1,
// written by hand: fill 2 x 7 (0xC1), literal (5), fill 2 x 6 (0xC1).
TEST(Sprite, ARunWithBits7And6IsAFill) {
    static const std::vector<u8> kRow = {0x04, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00,
                                         0x03, 0xC1, 0x07, 0x40, 0x05, 0xC1, 0x06};
    ASSERT_TRUE(Sprite_BankValid(kRow.data(), (u32)kRow.size()));
    for (int clipLeft : {0, 4}) {   // drawn whole, and through the clipped path without its first column
        SCOPED_TRACE(clipLeft);
        TestScreen s(16, 4, false);
        s.FillLog(9);
        SetClip(clipLeft, 0, 15, 3);
        AffGraph(0, 3, 1, kRow.data());
        int want[] = {9, 9, 9, 7, 7, 5, 6, 6, 9};
        if (clipLeft) want[3] = 9;
        for (int x = 0; x < 9; x++) EXPECT_EQ(s.L(x, 1), want[x]) << x;
    }
}
