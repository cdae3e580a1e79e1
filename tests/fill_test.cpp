#include <gtest/gtest.h>

#include <vector>

#include "raster_fixture.h"
#include "render/poly_fill.h"

namespace {

// Starts a triangle at row y and makes one filler call covering rows y and
// y + 1 with the same span (both edges vertical).
void TwoRows(FillerFn f, int y, u32 xl, u32 xr, u32 z = 0, s32 zStep = 0) {
    Fill_CurOffLine = Log + TabOffLine[y];
    Fill_CurY = y;
    Fill_Patch = 1;
    Fill_LeftSlope = Fill_RightSlope = 0;
    Fill_CurZBufMin = s32(z);
    Fill_ZBuf_LeftSlope = 0;
    Fill_ZBuf_XSlope = zStep;
    f(1, xl, xr);
}

u32 Fx(double x) { return u32(x * 65536.0); }

struct FlatFiller {
    const char* name;
    FillerFn fn;
    bool screenDoor;
    bool depth;
};
const FlatFiller kFlatFillers[] = {
    {"Flat", Filler_Flat, false, false},           {"FlatZBuf", Filler_FlatZBuf, false, true},
    {"FlatNZW", Filler_FlatNZW, false, true},      {"Transparent", Filler_Transparent, false, false},
    {"TransparentZBuf", Filler_TransparentZBuf, false, true},
    {"TransparentNZW", Filler_TransparentNZW, false, true},
    {"Trame", Filler_Trame, true, false},          {"TrameZBuf", Filler_TrameZBuf, true, true},
    {"TrameNZW", Filler_TrameNZW, true, true},
};

}  // namespace

TEST(FlatFillers, SpanCoversLeftUpToButExcludingRight) {
    struct Case {
        double xl, xr;
        int flat;    // pixels drawn by the flat and transparent fills
        int trame;   // pixels drawn by the screen door
    } cases[] = {
        {10.5, 10.9, 0, 0},  // R = L
        {10.5, 11.5, 1, 0},  // R = L + 1
        {10.0, 12.0, 2, 1},
        {10.5, 13.2, 3, 1},
        {10.5, 20.5, 10, 5},
        {12.0, 10.0, 0, 0},  // right of left: empty
    };
    for (const FlatFiller& f : kFlatFillers) {
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0x8A);
            Fill_Color = 0x3535;
            Fill_Trame_Parity = 0;
            TwoRows(f.fn, 2, Fx(c.xl), Fx(c.xr));
            int changed = 0;
            for (int x = 0; x < scr.W(); x++) {
                if (scr.At(x, 2) != 0x8A) {
                    changed++;
                    EXPECT_GE(x, int(c.xl));
                    EXPECT_LT(x, int(c.xr));
                }
            }
            EXPECT_EQ(changed, f.screenDoor ? c.trame : c.flat) << f.name << " " << c.xl << ".." << c.xr;
        }
    }
}

TEST(FlatFillers, PixelValues) {
    RasterScreen scr(64, 8, 0x8A);
    Fill_Color = 0x35;  // the transparent form keeps only the bank
    Fill_Color &= 0xF0;
    TwoRows(Filler_Transparent, 0, Fx(0), Fx(8));
    EXPECT_EQ(scr.At(3, 0), 0x3A);
    Fill_Color = 0x4747;
    TwoRows(Filler_Flat, 2, Fx(0), Fx(8));
    EXPECT_EQ(scr.At(3, 2), 0x47);
}

TEST(FlatFillers, DepthTestPassesOnEqualAndWritesOnlyInZBufForms) {
    for (const FlatFiller& f : kFlatFillers) {
        if (!f.depth) continue;
        const bool writes = std::string(f.name).find("ZBuf") != std::string::npos;
        struct Case {
            u16 stored, depth;
            bool drawn;
        } cases[] = {{1000, 1000, true}, {1000, 1001, false}, {1000, 999, true}, {0xFFFF, 0xFFFF, true}, {0, 1, false}};
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0x8A);
            scr.ClearDepth(c.stored);
            Fill_Color = 0x3535;
            Fill_Trame_Parity = 0;
            TwoRows(f.fn, 2, Fx(4), Fx(12), u32(c.depth) << 8);
            int drawn = 0;
            for (int x = 4; x < 12; x++) {
                if (scr.At(x, 2) != 0x8A) {
                    drawn++;
                    EXPECT_EQ(scr.Z(x, 2), writes ? c.depth : c.stored) << f.name;
                } else {
                    EXPECT_EQ(scr.Z(x, 2), c.stored) << f.name;
                }
            }
            EXPECT_EQ(drawn > 0, c.drawn) << f.name << " stored " << c.stored << " depth " << c.depth;
        }
    }
}

TEST(FlatFillers, DepthRunsAlongTheSpan) {
    // Depth 100 at the left edge growing by 1.5 per pixel; cells hold 103:
    // pixels 0..2 (depths 100, 101.5, 103) pass, the rest fail.
    for (FillerFn f : {Filler_FlatZBuf, Filler_FlatNZW}) {
        RasterScreen scr(64, 8, 0);
        scr.ClearDepth(103);
        Fill_Color = 0x0909;
        TwoRows(f, 1, Fx(20), Fx(30), 100u << 8, 0x180);
        for (int x = 20; x < 30; x++) EXPECT_EQ(scr.At(x, 1), x <= 22 ? 9 : 0) << x;
    }
    // Screen door: the drawn pixels are two apart, so the depth steps by two slopes.
    RasterScreen scr(64, 8, 0);
    scr.ClearDepth(0xFFFF);
    Fill_Color = 9;
    Fill_Trame_Parity = 0;
    TwoRows(Filler_TrameZBuf, 1, Fx(21), Fx(29), 100u << 8, 0x100);
    // Row 1 (offset parity = x parity + 64): Q = 1, L = 21 odd -> 21, 23, 25, 27.
    for (int x : {21, 23, 25, 27}) EXPECT_EQ(scr.Z(x, 1), 100 + (x - 21)) << x;
}

TEST(FlatFillers, NzwDrawnTwiceLeavesDepthUnchanged) {
    RasterScreen scr(64, 48, 0);
    scr.ClearDepth(0x8000);
    const std::vector<Struc_Point> tri = {Pt(2, 2, 100), Pt(2, 30, 200), Pt(40, 30, 300)};
    Switch_NZW();
    for (u16 colour : {5, 6}) {
        DrawPoly(FILL_SOLID, tri, colour);
        EXPECT_GT(scr.Count(u8(colour)), 300);
        for (u16 z : scr.Depths()) ASSERT_EQ(z, 0x8000);
    }
}

TEST(FlatFillers, ScreenDoorPhase) {
    struct Case {
        int xl, xr;
        s32 parity;
        std::vector<int> drawn;  // columns of row 0
    } cases[] = {
        {10, 12, 0, {11}},          // wrong parity at L: only L + 1
        {11, 13, 0, {11}},
        {10, 12, 1, {10}},
        {10, 15, 0, {11, 13}},      // width 5 draws 2
        {10, 13, 0, {11}},          // width 3 draws 1
    };
    for (const Case& c : cases) {
        RasterScreen scr(64, 8, 0);
        Fill_Color = 7;
        Fill_Trame_Parity = c.parity;
        TwoRows(Filler_Trame, 0, Fx(c.xl), Fx(c.xr));
        std::vector<int> got;
        for (int x = 0; x < scr.W(); x++)
            if (scr.At(x, 0) == 7) got.push_back(x);
        EXPECT_EQ(got, c.drawn) << c.xl << ".." << c.xr << " parity " << c.parity;
        // The next drawn row takes the other phase.
        for (int x : c.drawn) EXPECT_EQ(scr.At(x, 1), 0) << x;
    }
}

TEST(FlatFillers, CallsContinueOneRowBelowAndWriteBack) {
    RasterScreen scr(64, 16, 0);
    Fill_Color = 0x0303;
    Fill_CurOffLine = Log + TabOffLine[4];
    Fill_CurY = 4;
    Fill_Patch = 1;
    Fill_LeftSlope = 0x10000;   // left edge moves one pixel right per row
    Fill_RightSlope = 0x20000;  // right edge two
    Filler_Flat(2, Fx(10), Fx(12));
    EXPECT_EQ(Fill_Patch, 0);
    EXPECT_EQ(Fill_CurY, 7);
    EXPECT_EQ(Fill_CurOffLine, Log + TabOffLine[6]);
    EXPECT_EQ(Fill_CurXMin, Fx(12));
    EXPECT_EQ(Fill_CurXMax, Fx(16));
    Filler_Flat(1, Fill_CurXMin, Fill_CurXMax);  // rows 7 and 8
    EXPECT_EQ(Fill_CurY, 9);
    const int rows[][2] = {{4, 10}, {5, 11}, {6, 12}, {7, 13}, {8, 14}};
    for (const auto& r : rows) {
        EXPECT_EQ(scr.At(r[1] - 1, r[0]), 0) << r[0];
        EXPECT_EQ(scr.At(r[1], r[0]), 3) << r[0];
    }
    EXPECT_EQ(scr.Count(3), 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(scr.At(10, 3), 0);
    EXPECT_EQ(scr.At(14, 9), 0);
}
