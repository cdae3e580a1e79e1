/*
 * Draws frames, boxes, shaded blocks, a plasma and a centred image into small buffers and compares
 * single bytes with worked-out values. In most tests a TestScreen supplies the pixels: s.L(x, y)
 * reads one and s.log is the raw buffer behind it. The shading table and the image staging buffer
 * are reached through global pointers, so the tests that need them point these at local vectors
 * and put the old pointers back before the vectors go away.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "tests/draw2d_screen.h"
#include "render/frame.h"

TEST(Frame, CadreWithoutCornersIsAClosedBevel) {
    TestScreen s(64, 48, false);
    // The lit colour owns both shared corners, so the shaded right edge starts one row down at
    // (30, 6) and the shaded bottom edge one column in at (11, 20).
    DrawCadre(10, 5, 30, 20, 0);
    EXPECT_EQ(s.L(10, 5), 175);
    EXPECT_EQ(s.L(30, 5), 175);   // top-right lit
    EXPECT_EQ(s.L(10, 20), 175);  // bottom-left lit
    EXPECT_EQ(s.L(30, 20), 169);  // bottom-right shaded
    EXPECT_EQ(s.L(30, 6), 169);
    EXPECT_EQ(s.L(11, 20), 169);
    EXPECT_EQ(s.L(20, 12), 0);
}

TEST(Frame, AlternateColoursLastOneFrame) {
    TestScreen s(64, 48, false);
    // With 0x10000 the colours are 79 and 73 and the top edge leaves out its first five pixels: 2
    // + 5 = 7 is the first drawn column. The later call with 0 must find the usual pair in the
    // globals again.
    DrawCadre(2, 2, 40, 30, 0x10000);
    EXPECT_EQ(s.L(20, 2), 79);   // top edge, between the cut corners
    EXPECT_EQ(s.L(40, 20), 73);
    EXPECT_EQ(s.L(2, 2), 0);     // corners are cut
    EXPECT_EQ(s.L(6, 2), 0);
    EXPECT_EQ(s.L(7, 2), 79);
    EXPECT_EQ(CadreCoulUp, 175);
    EXPECT_EQ(CadreCoulDown, 169);
    DrawCadre(2, 35, 40, 45, 0);
    EXPECT_EQ(s.L(20, 35), 175);
    EXPECT_EQ(s.L(20, 45), 169);
}

TEST(Frame, PixelCornersAndKeptTriangles) {
    TestScreen s(64, 48, false);
    // The background runs through 1 to 13, so no old pixel can pass for the frame colours 175 and
    // 169.
    for (int i = 0; i < 64 * 48; i++) s.log[i] = (u8)(i % 13 + 1);
    std::vector<u8> before(s.log);
    DrawAngles(10, 10, 40, 30, 0x10F);
    // The 48 triangle pixels are back as they were; the diagonal pixels outside them are drawn.
    const int tri[12][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}, {0, 4}};
    // Each offset is added to the corner (10, 10) and subtracted from (40, 30): {2, 1} checks (12,
    // 11) and (38, 29).
    for (auto& t : tri) {
        EXPECT_EQ(s.L(10 + t[0], 10 + t[1]), before[(10 + t[1]) * 64 + 10 + t[0]]);
        EXPECT_EQ(s.L(40 - t[0], 30 - t[1]), before[(30 - t[1]) * 64 + 40 - t[0]]);
    }
    EXPECT_EQ(s.L(15, 10), 175);  // top-left (5,0)
    EXPECT_EQ(s.L(10, 15), 175);  // top-left (0,5)
    EXPECT_EQ(s.L(35, 30), 169);  // bottom-right (-5,0)
    EXPECT_EQ(s.L(40, 15), 169);  // top-right (0,5)
    EXPECT_EQ(s.L(13, 29), 169);  // bottom-left (3,-1)
    EXPECT_EQ(s.L(12, 28), 175);  // bottom-left (2,-2)

    // Without 0x100 the same corner pixels are drawn, only inside the clip.
    std::fill(s.log.begin(), s.log.end(), 0);
    // Row 12 is the last one inside the clip, so (12, 12) is still drawn and (11, 13), one row
    // lower, is not.
    SetClip(0, 0, 63, 12);
    DrawAngles(10, 10, 40, 30, 0x01);
    EXPECT_EQ(s.L(15, 10), 175);
    EXPECT_EQ(s.L(12, 12), 175);
    EXPECT_EQ(s.L(11, 13), 0);
}

TEST(Frame, BackupAnglesRefusesRectanglesOffTheScreen) {
    TestScreen s(64, 48, false);
    // The saved pixels start one screen size into aux and take 48 bytes, 12 for each of the four
    // corners. The 0xAA mark shows that a refused call wrote nothing, so the refused rectangles
    // must come before the accepted one, which overwrites it.
    u8* save = s.aux.data() + 64 * 48;
    memset(save, 0xAA, 48);
    s.FillLog(3);
    // In turn: right edge one past column 63, left edge before column 0, too narrow for the corner
    // triangles, bottom edge one past row 47.
    for (auto r : {std::array{0, 0, 64, 20}, std::array{-1, 0, 20, 20}, std::array{0, 0, 3, 20}, std::array{0, 0, 20, 48}}) {
        BackupAngles(r[0], r[1], r[2], r[3]);
        EXPECT_EQ(save[0], 0xAA) << r[2];
    }
    BackupAngles(0, 0, 63, 47);
    for (int i = 0; i < 48; i++) EXPECT_EQ(save[i], 3);
}

TEST(Frame, CadreBoxShape) {
    TestScreen s(64, 48, false);
    DrawCadreBox(0, 0, 20, 20, 6);
    struct Row {
        int y, x0, x1;
    };
    // A span of 99 to -1 matches no x, which makes rows 0 and 20 empty. The others narrow towards
    // the top and bottom to round the corners, and x runs on to 21 to catch pixels right of the
    // box.
    for (Row r : {Row{0, 99, -1}, Row{1, 5, 15}, Row{2, 3, 17}, Row{3, 2, 18}, Row{4, 2, 18}, Row{5, 1, 19},
                  Row{15, 1, 19}, Row{16, 2, 18}, Row{17, 2, 18}, Row{18, 3, 17}, Row{19, 5, 15}, Row{20, 99, -1}})
        for (int x = 0; x < 22; x++) EXPECT_EQ(s.L(x, r.y), x >= r.x0 && x <= r.x1 ? 6 : 0) << x << "," << r.y;
}

TEST(Frame, ShadeAndShadedCopy) {
    TestScreen s(64, 48, false);
    std::vector<u8> clut(16 * 256);
    // Each entry names its origin: the high four bits are the table row, the low four come from
    // the source colour.
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 256; c++) clut[r * 256 + c] = (u8)(r * 16 + (c & 15));
    u8* savedClut = PtrCLUTGouraud;
    PtrCLUTGouraud = clut.data();
    s.FillLog(0x57);
    SetClip(0, 0, 9, 9);
    // Level n reads row 15 - n: level 15 turns 0x57 into 0x07, level 8 reads row 7 and gives 0x77.
    ShadeBoxBlk(5, 5, 20, 20, 15);  // row 0, clipped at 9
    EXPECT_EQ(s.L(5, 5), 0x07);
    EXPECT_EQ(s.L(9, 9), 0x07);
    EXPECT_EQ(s.L(10, 9), 0x57);
    ShadeBoxBlk(0, 0, 0, 0, 8);
    EXPECT_EQ(s.L(0, 0), 0x77);
    ShadeBoxBlk(1, 0, 1, 0, 99);  // beyond the table: the last level
    EXPECT_EQ(s.L(1, 0), 0x07);
    PtrCLUTGouraud = savedClut;
    UnsetClip();

    // The 512 bytes after the last screen row are there to catch writes that run past the bottom.
    std::vector<u8> src(64 * 48 + 512, 0x35), dst(64 * 48 + 512, 0);
    src[0] = 0x32;
    // The shade is taken off the low four bits and stops at 0: with 3, 0x35 becomes 0x32 and 0x32
    // becomes 0x30, never 0x2F.
    CopyBlockShade(0, 0, 3, 2, src.data(), 10, 10, dst.data(), 3);
    EXPECT_EQ(dst[10 * 64 + 10], 0x30);
    EXPECT_EQ(dst[10 * 64 + 11], 0x32);
    EXPECT_EQ(dst[13 * 64 + 13], 0x32);  // rows y0 .. y1 + 1
    EXPECT_EQ(dst[14 * 64 + 10], 0);
    EXPECT_EQ(dst[10 * 64 + 14], 0);
    // Refused and cut blocks: nothing is written outside the screen.
    std::vector<u8> d2(64 * 48 + 512, 0);
    // The first block ends left of where it starts and the second reaches down to row 480; both
    // must leave d2 untouched.
    CopyBlockShade(5, 0, 4, 3, src.data(), 0, 0, d2.data(), 1);
    CopyBlockShade(0, 0, 10, 480, src.data(), 0, 0, d2.data(), 1);
    for (u8 v : d2) ASSERT_EQ(v, 0);
    // At (60, 45) just columns 60 to 63 and rows 45 to 47 of the block fit on the screen.
    CopyBlockShade(0, 0, 20, 20, src.data(), 60, 45, d2.data(), 1);
    CopyBlockShade(-5, -5, 2, 2, src.data(), 0, 0, d2.data(), 1);
    EXPECT_EQ(d2[47 * 64 + 63], 0x34);
    EXPECT_EQ(d2[5 * 64 + 5], 0x31);  // source (0, 0): the cut moves the destination with it
    EXPECT_EQ(d2[2 * 64 + 2], 0);
    for (size_t i = 64 * 48; i < d2.size(); i++) ASSERT_EQ(d2[i], 0);
}

TEST(Frame, PlasmaInterpolatesAndWraps) {
    // n = 2, shift = 1: grid 2 rows x 4 values; control columns 0 and 2.
    u16 grid[8] = {0x0000, 0, 0x0200, 0, 0x0000, 0, 0x0200, 0};
    u8 colours[256];
    for (int i = 0; i < 256; i++) colours[i] = (u8)(i + 100);
    std::vector<u8> out(4 * 256, 0xEE);
    T_PLASMA p{grid, colours, out.data(), 1, 2};
    Do_Plasma(&p);
    // Column 1 lies halfway from 0x0000 to 0x0200. Column 3 lies between column 2 and column 0,
    // because a row wraps round: 0x0200 - 0xFF = 0x0101. The colour index is the high byte, so
    // both give colour 101.
    EXPECT_EQ(grid[1], 0x0100);
    EXPECT_EQ(grid[3], 0x0101);  // falling interval steps by 0xFF
    EXPECT_EQ(Nb_Pts_Control, 2);
    EXPECT_EQ(Nb_Pts_Inter, 2);
    // Output is transposed: row x holds grid column x; rows are equal, so each
    // column is its value's colour.
    EXPECT_EQ(out[0 * 256 + 0], 100 + 0x00);
    EXPECT_EQ(out[1 * 256 + 0], 100 + 0x01);
    EXPECT_EQ(out[2 * 256 + 3], 100 + 0x02);
    EXPECT_EQ(out[3 * 256 + 1], 100 + 0x01);
    EXPECT_EQ(out[0 * 256 + 4], 0xEE);
    // The two counts are set even when there is no control point to work on: 1 << 3 = 8.
    T_PLASMA none{grid, colours, out.data(), 3, 0};
    Do_Plasma(&none);
    EXPECT_EQ(Nb_Pts_Control, 0);
    EXPECT_EQ(Nb_Pts_Inter, 8);
}

// An archive with one stored entry, written byte by byte.
static std::string WriteImageArchive(const std::string& dir, u32 size, u8 fill) {
    std::vector<u8> f = {8, 0, 0, 0, 0, 0, 0, 0};  // entry 0 at 8, entry 1 absent
    // The size is written twice, low byte first, with the same value because the entry is not
    // packed; two zero bytes then end its 10-byte header.
    for (int i = 0; i < 4; i++) f.push_back((u8)(size >> (8 * i)));
    for (int i = 0; i < 4; i++) f.push_back((u8)(size >> (8 * i)));
    f.push_back(0), f.push_back(0);
    // The first byte differs from the rest so that a test can see where the image's top-left pixel
    // lands.
    for (u32 i = 0; i < size; i++) f.push_back(i == 0 ? 1 : fill);
    std::string path = dir + "/img" + std::to_string(size) + ".hqr";
    std::ofstream(path, std::ios::binary).write((const char*)f.data(), (std::streamsize)f.size());
    return path;
}

TEST(Frame, ImageLoadCentered) {
    auto dir = std::filesystem::temp_directory_path() / ("zarn_frame_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string good = WriteImageArchive(dir.string(), 640 * 480, 9);
    std::string big = WriteImageArchive(dir.string(), 640 * 480 + 1, 9);
    std::vector<u8> staging(kImageStagingSize, 0);
    u8* savedStaging = ImageStaging;
    ImageStaging = staging.data();
    {
        TestScreen s(800, 600, false);
        EXPECT_EQ(Image_LoadCentered(good.c_str(), s.log.data(), 0), 640u * 480);
        // The margins are (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60, so the last pixel is at
        // (719, 539).
        EXPECT_EQ(s.L(80, 60), 1);
        EXPECT_EQ(s.L(81, 60), 9);
        EXPECT_EQ(s.L(79, 60), 0);
        EXPECT_EQ(s.L(719, 539), 9);
        EXPECT_EQ(s.L(720, 539), 0);
        EXPECT_EQ(s.L(80, 540), 0);
        // Cleared first, so that any write by the three failing loads shows: one byte too many, an
        // absent entry, a missing file.
        std::fill(s.log.begin(), s.log.end(), 0);
        EXPECT_EQ(Image_LoadCentered(big.c_str(), s.log.data(), 0), 0u);
        EXPECT_EQ(Image_LoadCentered(good.c_str(), s.log.data(), 1), 0u);
        EXPECT_EQ(Image_LoadCentered((dir / "missing.hqr").c_str(), s.log.data(), 0), 0u);
        for (u8 v : s.log) ASSERT_EQ(v, 0);
    }
    {
        // Smaller than the image: the middle part, nothing outside the buffer.
        TestScreen s(320, 200, false);
        EXPECT_EQ(Image_LoadCentered(good.c_str(), s.log.data(), 0), 640u * 480);
        // A 9 and not the 1 of the image's first pixel: the crop starts inside the image, not at
        // its corner.
        EXPECT_EQ(s.L(0, 0), 9);
        for (size_t i = 320 * 200; i < s.log.size(); i++) ASSERT_EQ(s.log[i], 0);
    }
    ImageStaging = savedStaging;
    std::filesystem::remove_all(dir);
}
