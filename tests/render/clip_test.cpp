/*
 * Checks the global clip rectangles and the fill and copy routines that obey them, on small
 * in-memory screens. Two rectangles nest: the window is held inside the screen, and the clip
 * inside the window. Tests that clip or draw build a TestScreen first, because the outer limits
 * come from its size, then set the clip and call one routine. Expected pixels are worked out
 * separately from coordinates and compared with the screen's log or a plain destination buffer.
 * The byte copy at the end needs no screen.
 */
#include <gtest/gtest.h>
#include "tests/draw2d_screen.h"
#include "tools/fixture/images.h"

// Edges are inclusive, so a full 640 x 480 screen is {0, 0, 639, 479}.
struct ClipRect {
    int x0, y0, x1, y1;
    bool operator==(const ClipRect&) const = default;
};
static ClipRect Clip() { return {ClipXMin, ClipYMin, ClipXMax, ClipYMax}; }
static ClipRect Window() { return {ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax}; }

TEST(Clip, WindowsAndClips) {
    TestScreen s(640, 480, false);
    SetClipWindow(-10, -10, 5000, 5000);
    EXPECT_EQ(Window(), (ClipRect{0, 0, 639, 479}));
    // Edges one past the screen land on its last column and row; the last
    // column and row themselves stay.
    SetClipWindow(0, 0, 640, 480);
    EXPECT_EQ(Window(), (ClipRect{0, 0, 639, 479}));
    SetClipWindow(0, 0, 639, 479);
    EXPECT_EQ(Window(), (ClipRect{0, 0, 639, 479}));
    SetClipWindow(100, 50, 300, 200);
    EXPECT_EQ(Clip(), (ClipRect{100, 50, 300, 200}));
    SetClip(0, 0, 1000, 1000);
    // SetClip is limited by the window, not by the screen, so it cannot reach past 300, 200.
    EXPECT_EQ(Clip(), (ClipRect{100, 50, 300, 200}));
    SetClip(150, 60, 160, 70);
    EXPECT_EQ(Clip(), (ClipRect{150, 60, 160, 70}));
    UnsetClip();
    EXPECT_EQ(Clip(), Window());
    // A negative right edge compares as a huge unsigned value.
    SetClipWindow(0, 0, -1, 100);
    EXPECT_EQ(Window(), (ClipRect{0, 0, 639, 100}));

    // The usual save, draw outside, restore pattern; the restore never widens the clip.
    SetClipWindow(50, 50, 150, 150);
    // The bottom edge of 100 comes from the previous window, which had already cut the clip from
    // 200 to 100; a later, taller window does not give those rows back.
    EXPECT_EQ(Clip(), (ClipRect{100, 50, 150, 100}));  // the old clip, cut to the new window
    UnsetClip();
    MemoClipWindow();
    MemoClip();
    UnsetClipWindow();
    EXPECT_EQ(Clip(), (ClipRect{0, 0, 639, 479}));
    SetClip(100, 100, 200, 200);
    RestoreClipWindow();
    EXPECT_EQ(Window(), (ClipRect{50, 50, 150, 150}));
    // Restoring the window alone keeps the current clip and cuts it: 100..200 becomes 100..150.
    // The saved clip returns only with RestoreClip.
    EXPECT_EQ(Clip(), (ClipRect{100, 100, 150, 150}));
    RestoreClip();
    EXPECT_EQ(Clip(), (ClipRect{50, 50, 150, 150}));
}

TEST(Clip, BoxFillsOnlyInsideTheClip) {
    TestScreen s(64, 48, false);
    Box(-5, -5, 5, 5, 3);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) ASSERT_EQ(s.L(x, y), x <= 5 && y <= 5 ? 3 : 0) << x << "," << y;
    SetClip(10, 10, 20, 20);
    Box(30, 30, 40, 40, 4);  // wholly outside
    Box(15, 0, 15, 100, 4);
    int n = 0;
    // Counts over the whole log, so a stray pixel from the outside box would show too. The
    // one-pixel-wide column is cut to rows 10..20, which makes 11.
    for (u8 v : s.log) n += v == 4;
    EXPECT_EQ(n, 11);
}

// Source filled with distinct values so every copied pixel shows where it came from.
static std::vector<u8> Pattern(u32 w, u32 h) {
    std::vector<u8> v(w * h + 512);
    // Values run from 1 to 251 and are never 0, so a 0 in a destination means nothing was written
    // there.
    for (u32 i = 0; i < w * h; i++) v[i] = (u8)(1 + (i % 251));
    return v;
}

TEST(Clip, CopyBlockCases) {
    struct Case {
        const char* name;
        ClipRect clip;
        int x0, y0, x1, y1, xd, yd;
        // Expected: destination rectangle (inclusive) and the source point of its top-left.
        bool copies;
        int dx0, dy0, dx1, dy1, sx, sy;
    };
    // The clip cuts the source rectangle as well as the destination, and a cut at the source's
    // left or top shifts the destination equally. With the clip starting at 10, source columns
    // 6..15 lose four, so the copy lands at 30 + 4 = 34 and ends at 39.
    const Case cases[] = {
        {"plain", {0, 0, 63, 47}, 2, 3, 5, 6, 20, 30, true, 20, 30, 23, 33, 2, 3},
        {"left edge before the clip", {10, 0, 63, 47}, 6, 0, 15, 3, 30, 10, true, 34, 10, 39, 13, 10, 0},
        {"top edge before the clip", {0, 10, 63, 47}, 0, 8, 3, 12, 30, 20, true, 30, 22, 33, 24, 0, 10},
        {"destination on the last column", {0, 0, 63, 47}, 0, 0, 9, 2, 63, 5, true, 63, 5, 63, 7, 0, 0},
        {"destination cut at the bottom", {0, 0, 63, 47}, 0, 0, 3, 9, 10, 45, true, 10, 45, 13, 47, 0, 0},
        {"source right of the clip", {0, 0, 31, 47}, 32, 0, 40, 5, 0, 0, false, 0, 0, 0, 0, 0, 0},
        {"destination outside the clip", {0, 0, 31, 47}, 0, 0, 4, 4, 40, 0, false, 0, 0, 0, 0, 0, 0},
        {"empty block", {0, 0, 63, 47}, 5, 5, 4, 9, 0, 0, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TestScreen s(64, 48, false);
        auto src = Pattern(64, 48);
        std::vector<u8> dst(64 * 48 + 512, 0);
        SetClip(c.clip.x0, c.clip.y0, c.clip.x1, c.clip.y1);
        CopyBlock(c.x0, c.y0, c.x1, c.y1, src.data(), c.xd, c.yd, dst.data());
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                bool in = c.copies && x >= c.dx0 && x <= c.dx1 && y >= c.dy0 && y <= c.dy1;
                // Both buffers use the screen width as row pitch. In the plain case, pixel (21,
                // 31) comes from (3, 4), index 4 * 64 + 3 = 259, value 1 + 259 % 251 = 9.
                u8 want = in ? src[(c.sy + y - c.dy0) * 64 + c.sx + x - c.dx0] : 0;
                ASSERT_EQ(dst[y * 64 + x], want) << c.name << " at " << x << "," << y;
            }
    }
}

TEST(Clip, CopyBlockIncrustKeepsDestinationUnderZeros) {
    TestScreen s(32, 16, false);
    std::vector<u8> src(32 * 16 + 512, 0), dst(32 * 16 + 512, 9);
    src[0] = 5, src[2] = 6;  // (1, 0) stays 0
    // Three pixels go to (10, 4)..(12, 4). The destination starts at 9, so a skipped pixel can be
    // told from a copied 0.
    CopyBlockIncrust(0, 0, 2, 0, src.data(), 10, 4, dst.data());
    EXPECT_EQ(dst[4 * 32 + 10], 5);
    EXPECT_EQ(dst[4 * 32 + 11], 9);
    EXPECT_EQ(dst[4 * 32 + 12], 6);
}

TEST(Clip, CopyMaskCopiesUnderFillRunsOnly) {
    TestScreen s(32, 16, false);
    auto src = Pattern(32, 16);
    // Mask 6 x 3 at offset (2, 1): row 0 ..##.., row 1 ######, row 2 #....#
    fixture::MaskImage m;
    m.w = 6, m.h = 3, m.dx = 2, m.dy = 1;
    // The two literals join into one string of 18 cells, with row j, column k at j * 6 + k.
    const char* rows = "..##..######" "#....#";
    for (int i = 0; i < 18; i++) m.cells.push_back(rows[i] == '#');
    auto bank = fixture::MaskBank({m});
    // A left edge of 7 falls inside the run of row 1, which covers x = 5..10, and exactly on the
    // start of the run in row 0.
    for (int clipLeft : {0, 7}) {
        // Without clearing, pixels at x = 5 and 6 from the first pass would fail the second.
        std::fill(s.log.begin(), s.log.end(), 0);
        SetClip(clipLeft, 0, 31, 2);  // the mask's last row (y = 3) is cut
        // The position adds to the mask's own offset: 3 + 2 = 5 across and 0 + 1 = 1 down. Source
        // pixels are read at the same screen position they are written to.
        CopyMask(0, 3, 0, bank.data(), src.data());
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 6; k++) {
                int x = 5 + k, y = 1 + j;
                bool want = rows[j * 6 + k] == '#' && x >= clipLeft && y <= 2;
                ASSERT_EQ(s.L(x, y), want ? src[y * 32 + x] : 0) << clipLeft << ":" << x << "," << y;
            }
    }
}

TEST(Clip, FastCopyCopiesEveryByte) {
    // Lengths sit on both sides of 8, plus zero and a long odd one.
    for (u32 len : {0u, 1u, 7u, 8u, 9u, 4099u}) {
        // The extra byte guards the end: src holds 0 there, so copying one byte too many would
        // replace 0xEE.
        std::vector<u8> src(len + 1), dst(len + 1, 0xEE);
        for (u32 i = 0; i < len; i++) src[i] = (u8)(i * 13 + 1);
        FastCopy(dst.data(), src.data(), len);
        for (u32 i = 0; i < len; i++) ASSERT_EQ(dst[i], src[i]) << len;
        EXPECT_EQ(dst[len], 0xEE) << len;
    }
}
