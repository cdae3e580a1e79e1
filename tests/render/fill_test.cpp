/*
 * Draws single spans and whole triangles with the polygon fillers on small screens and checks
 * pixels, depth cells and written-back state against values worked out by hand or taken from
 * another mode. The span helpers load the global edge values and slopes and then call one filler
 * directly, while other tests pick a mode with a Switch_ function and go through DrawPoly. A
 * RasterScreen has to exist before either route, since the addresses come from Log and TabOffLine.
 * Tests that change the fog row, the blend tables or the fog range put the old contents back at
 * their end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/raster_fixture.h"
#include "render/poly_fill.h"

namespace {

// Starts a triangle at row y and makes one filler call covering rows y and
// y + 1 with the same span (both edges vertical).
void TwoRows(FillerFn f, int y, u32 xl, u32 xr, u32 z = 0, s32 zStep = 0) {
    // The line address and the row number are separate globals and must name the same row.
    Fill_CurOffLine = Log + TabOffLine[y];
    Fill_CurY = y;
    // Marks the first call of a triangle, which draws the current row before it steps. With 0 the
    // filler would begin one row lower.
    Fill_Patch = 1;
    Fill_LeftSlope = Fill_RightSlope = 0;
    Fill_CurZBufMin = s32(z);
    Fill_ZBuf_LeftSlope = 0;
    Fill_ZBuf_XSlope = zStep;
    // The count is the number of rows after the first, so 1 draws two.
    f(1, xl, xr);
}

// Converts a column to 16.16, cutting off what does not fit: 10.5 becomes 0xA8000. The argument
// must not be negative.
u32 Fx(double x) { return u32(x * 65536.0); }

// Indexed as y * 4 + x for the top left 4 by 4 pixels of the screen, where row and column are the
// matrix position itself.
constexpr u8 kBayerForTest[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};

// A small generator with a fixed sequence, so a failing triangle can be reproduced from the seed.
struct Lcg {
    u32 s;
    int Next(int n) {
        // The state wraps modulo 2 to the 32, which is well defined because it is unsigned.
        s = s * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat after a short period in a generator of this kind. The
        // result lies in 0 to n - 1, and n must be greater than 0.
        return int((s >> 8) % u32(n));
    }
};

struct FlatFiller {
    const char* name;
    FillerFn fn;
    bool screenDoor;
    bool depth;
};
// The names are more than labels: the depth test below looks for ZBuf in them to tell which
// fillers write depth, so a new entry has to follow the same naming.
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
                // A pixel counts as drawn when it differs from the background, so the same check
                // serves the solid, transparent and screen-door fills.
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
    // The low four bits have to be clear, because the transparent fill merges this value with the
    // low bits of the pixel: 0x30 over 0x8A gives 0x3A.
    Fill_Color &= 0xF0;
    TwoRows(Filler_Transparent, 0, Fx(0), Fx(8));
    EXPECT_EQ(scr.At(3, 0), 0x3A);
    // The flat fill takes the colour index in both bytes of the low word, here 0x47 twice. It
    // starts at row 2 because the first call covered rows 0 and 1.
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
            // Smaller depths are nearer, and a pixel passes when its depth is at most the stored
            // one. The case 999 against 1000 is the one that tells a writing form from a testing
            // one, since on equality both leave 1000 behind.
            bool drawn;
        } cases[] = {{1000, 1000, true}, {1000, 1001, false}, {1000, 999, true}, {0xFFFF, 0xFFFF, true}, {0, 1, false}};
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0x8A);
            scr.ClearDepth(c.stored);
            Fill_Color = 0x3535;
            Fill_Trame_Parity = 0;
            // Depth is handed to the filler with 8 fraction bits, hence the shift; the cells hold
            // the whole part.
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
            // Compares drawn or not drawn rather than a count, because the screen-door forms fill
            // only half of the eight pixels even when all of them pass.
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
        // The slope 0x180 is 1.5 with 8 fraction bits. Column 23 has depth 104.5, whose whole part
        // 104 is beyond 103, so column 22 is the last one drawn.
        for (int x = 20; x < 30; x++) EXPECT_EQ(scr.At(x, 1), x <= 22 ? 9 : 0) << x;
    }
    // Screen door: the drawn pixels are two apart, so the depth steps by two slopes.
    RasterScreen scr(64, 8, 0);
    scr.ClearDepth(0xFFFF);
    Fill_Color = 9;
    Fill_Trame_Parity = 0;
    // With a slope of 1.0 the cells read 100, 102, 104 and 106. Stepping one slope per drawn pixel
    // would give 100, 101, 102 and 103 instead.
    TwoRows(Filler_TrameZBuf, 1, Fx(21), Fx(29), 100u << 8, 0x100);
    // Row 1 (offset parity = x parity + 64): Q = 1, L = 21 odd -> 21, 23, 25, 27.
    for (int x : {21, 23, 25, 27}) EXPECT_EQ(scr.Z(x, 1), 100 + (x - 21)) << x;
}

TEST(FlatFillers, NzwDrawnTwiceLeavesDepthUnchanged) {
    RasterScreen scr(64, 48, 0);
    scr.ClearDepth(0x8000);
    // All three depths are nearer than 0x8000, so the whole triangle passes both times. It covers
    // about 530 pixels, well above the 300 asked for.
    const std::vector<Struc_Point> tri = {Pt(2, 2, 100), Pt(2, 30, 200), Pt(40, 30, 300)};
    Switch_NZW();
    for (u16 colour : {5, 6}) {
        DrawPoly(FILL_SOLID, tri, colour);
        EXPECT_GT(scr.Count(u8(colour)), 300);
        // Every cell of the screen is looked at, inside the triangle and out, after each of the
        // two draws.
        for (u16 z : scr.Depths()) ASSERT_EQ(z, 0x8000);
    }
}

TEST(FlatFillers, ScreenDoorPhase) {
    struct Case {
        int xl, xr;
        s32 parity;
        // With parity 0 the odd columns of row 0 are drawn and with parity 1 the even ones. A span
        // that starts on a column of the wrong phase begins one pixel later.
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
    // Draws three rows, 4 to 6, with left edges 10, 11 and 12.
    Filler_Flat(2, Fx(10), Fx(12));
    EXPECT_EQ(Fill_Patch, 0);
    // The row number ends one past the last row drawn, while the line address and the two edges
    // stay on that last row: 10 + 2 * 1 = 12 on the left and 12 + 2 * 2 = 16 on the right. The
    // next call relies on this split.
    EXPECT_EQ(Fill_CurY, 7);
    EXPECT_EQ(Fill_CurOffLine, Log + TabOffLine[6]);
    EXPECT_EQ(Fill_CurXMin, Fx(12));
    EXPECT_EQ(Fill_CurXMax, Fx(16));
    // Passing the written-back edges continues the triangle. Since Fill_Patch is now 0 the filler
    // steps first, so row 7 starts at column 13 and row 6 is not drawn twice.
    Filler_Flat(1, Fill_CurXMin, Fill_CurXMax);  // rows 7 and 8
    EXPECT_EQ(Fill_CurY, 9);
    // Each entry is a row and the first column drawn in it; the column just left of it must still
    // be empty.
    const int rows[][2] = {{4, 10}, {5, 11}, {6, 12}, {7, 13}, {8, 14}};
    for (const auto& r : rows) {
        EXPECT_EQ(scr.At(r[1] - 1, r[0]), 0) << r[0];
        EXPECT_EQ(scr.At(r[1], r[0]), 3) << r[0];
    }
    // The right edge gains one pixel on the left edge per row, so the widths run from 2 to 6
    // across the two calls. A repeated or skipped row would break the sum.
    EXPECT_EQ(scr.Count(3), 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(scr.At(10, 3), 0);
    EXPECT_EQ(scr.At(14, 9), 0);
}

// ---------------------------------------------------------------------------
// Shaded and textured fillers

namespace {

// One filler call over rows y .. y + rows - 1 with vertical edges and the
// given left-edge values and per-pixel steps.
struct Span {
    int y = 1;
    double xl = 0, xr = 0;
    // Shade in 16.16: 0x58000 is 5.5.
    s32 g = 0, dg = 0;
    // Texture coordinates, 16.16 for the affine fillers. The perspective ones take them as values
    // over W and multiply by 256 / W, so with w at 0x10000 the same numbers pick the same columns.
    s32 u = 0, v = 0, du = 0, dv = 0;
    // Left at 0, a perspective filler works with a weight of 2.
    s32 w = 0, dw = 0;
    // Depth with 8 fraction bits, so a cell value is shifted up by 8.
    u32 z = 0;
    s32 dz = 0;
    // At least 1, since the filler is called with one less.
    int rows = 2;
};

void RunSpan(FillerFn f, const Span& s) {
    Fill_CurOffLine = Log + TabOffLine[s.y];
    Fill_CurY = s.y;
    Fill_Patch = 1;
    // With every left slope at 0 the rows are copies of each other, so a test can read any one of
    // them.
    Fill_LeftSlope = Fill_RightSlope = 0;
    Fill_CurGouraudMin = s.g, Fill_Gouraud_XSlope = s.dg, Fill_Gouraud_LeftSlope = 0;
    Fill_CurMapUMin = s.u, Fill_CurMapVMin = s.v, Fill_MapU_XSlope = s.du, Fill_MapV_XSlope = s.dv;
    Fill_MapU_LeftSlope = Fill_MapV_LeftSlope = 0;
    Fill_CurWMin = s.w, Fill_W_XSlope = s.dw, Fill_W_LeftSlope = 0;
    Fill_CurZBufMin = s32(s.z), Fill_ZBuf_XSlope = s.dz, Fill_ZBuf_LeftSlope = 0;
    f(s.rows - 1, Fx(s.xl), Fx(s.xr));
}

std::vector<u8> Row(RasterScreen& scr, int y, int x0, int x1) {
    std::vector<u8> out;
    for (int x = x0; x < x1; x++) out.push_back(scr.At(x, y));
    return out;
}

// While an object of this type lives, the fog row maps each index to itself, so fog forms can be
// checked against the same numbers as the plain ones. The destructor puts the row back even when
// an ASSERT leaves the test early.
struct IdentityFog {
    u8 saved[256];
    IdentityFog() {
        std::memcpy(saved, Fill_Logical_Palette, 256);
        for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i);
    }
    ~IdentityFog() { std::memcpy(Fill_Logical_Palette, saved, 256); }
};

}  // namespace

TEST(ShadedFillers, WideSpansStartAtTheFirstPixelCentre) {
    struct Case {
        const char* name;
        FillerFn fn;
        bool texture;
    } cases[] = {{"Gouraud", Filler_Gouraud, false}, {"GouraudZBuf", Filler_GouraudZBuf, false},
                 {"Texture", Filler_Texture, true},  {"TextureGouraudNZW", Filler_TextureGouraudNZW, true}};
    for (const Case& c : cases) {
        // 16 and 17 are the two sides of the limit at which the start correction sets in.
        for (int width : {16, 17}) {
            RasterScreen scr(64, 8, 0);
            for (int u = 0; u < 256; u++) scr.Texel(u, 0) = u8(u);
            Span s;
            // At width 17 the correction is (0xFFFF * 0x20000) >> 16 = 0x1FFFE, so shade 0x100000
            // becomes 0x11FFFE, index 17, and U becomes 0xBFFFE, column 11. At width 16 the first
            // pixel keeps 16 and 10.
            s.xl = 4;  // no fraction: the correction is (0xFFFF * slope) >> 16
            s.xr = 4 + width;
            s.g = 0x100000, s.dg = 0x20000;  // shade 16, 2 per pixel
            s.u = 0xA0000, s.du = 0x20000;   // column 10, 2 per pixel
            RunSpan(c.fn, s);
            const int first = scr.At(4, 1);
            const int want = c.texture ? (width == 16 ? 10 : 11) : (width == 16 ? 16 : 17);
            if (c.fn == Filler_TextureGouraudNZW)
                EXPECT_EQ(first, (want & 0xF0) | 15) << c.name << " " << width;  // shade 16 clamps to row 15
            else
                EXPECT_EQ(first, want) << c.name << " " << width;
        }
    }
}

TEST(ShadedFillers, ConstantLightFillsOneIndex) {
    // Light 0x0A80 with colour 0x40: 0x40 + 10.5, rounded up by the set-up's half.
    for (void (*mode)() : {Switch_Normal, Switch_ZBuffer, Switch_NZW}) {
        RasterScreen scr(64, 48, 0);
        mode();
        // The light 0x0A80 is 10.5; half a step more makes it 11, and 0x40 + 11 is 0x4B.
        DrawPoly(FILL_GOURAUD, {Pt(2, 2, 9, 0xA80), Pt(2, 40, 9, 0xA80), Pt(50, 40, 9, 0xA80)}, 0x40);
        EXPECT_GT(scr.Count(0x4B), 500);
        // Every pixel that changed has this one index, so neither the edges nor the depth forms
        // let the shade drift.
        EXPECT_EQ(scr.Count(0x4B), int(scr.Drawn().size()));
    }
}

TEST(ShadedFillers, LeftEdgeShadeIsWrittenBackUncorrected) {
    RasterScreen scr(64, 16, 0);
    // The table fillers in the list read Fill_Color as the address of their shade rows.
    Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud);
    for (FillerFn f : {Filler_GouraudTable, Filler_GouraudTableZBuf, Filler_DitherTableNZW, Filler_TextureGouraud}) {
        Span s;
        s.xl = 3.3, s.xr = 60;  // wide: the spans start corrected
        s.g = 0x38000, s.dg = 0x1234;
        s.rows = 5;
        // This call serves to load the span's steps and edge values; what is checked is the call
        // made below.
        RunSpan(f, s);
        // Run() set the left slope to 0; use a real one.
        Fill_Gouraud_LeftSlope = 0x777;
        // The first call left the shade and line address changed and Fill_Patch cleared, so they
        // are set up again for a fresh start.
        Fill_CurGouraudMin = 0x38000;
        Fill_CurOffLine = Log + TabOffLine[1];
        Fill_Patch = 1;
        f(4, Fx(3.3), Fx(60));
        // Five rows take four steps down the edge, giving 0x38000 + 0x1DDC. Had the corrected
        // start of a row been stored, a part of the 0x1234 step along the row would be in the
        // result and would grow with each row.
        EXPECT_EQ(Fill_CurGouraudMin, 0x38000 + 4 * 0x777);
    }
}

TEST(ShadedFillers, DitherOfASinglePixelRoundsByItsOwnFraction) {
    IdentityFog fog;
    struct Filler {
        FillerFn fn;
        bool table;
    } fillers[] = {{Filler_Dither, false},        {Filler_DitherZBuf, false},     {Filler_DitherNZW, false},
                   {Filler_DitherFog, false},     {Filler_DitherFogZBuf, false},  {Filler_DitherFogNZW, false},
                   {Filler_DitherTable, true},    {Filler_DitherTableZBuf, true}, {Filler_DitherTableNZW, true}};
    struct Case {
        s32 g;
        int shade;
    } cases[] = {{0x58000, 6}, {0x54000, 5}, {0x57F00, 5}, {0x5FF00, 6}};
    for (const Filler& f : fillers) {
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0xEE);
            // In this column the table entry equals the row number, so table forms and direct
            // forms can share one expected value.
            Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud);  // column 0: the row number
            Span s;
            // Column 7 alone is covered; column 8 is checked to stay at the background.
            s.xl = 7.5, s.xr = 8.5;
            s.g = c.g;
            RunSpan(f.fn, s);
            EXPECT_EQ(scr.At(7, 1), c.shade) << std::hex << c.g;
            EXPECT_EQ(scr.At(8, 1), 0xEE);
        }
    }
}

TEST(ShadedFillers, DitherOfAHalfShadeMixesOnlyItsTwoNeighbours) {
    IdentityFog fog;
    const FillerFn fillers[] = {Filler_Dither,     Filler_DitherZBuf,      Filler_DitherNZW,
                                Filler_DitherFog,  Filler_DitherFogZBuf,   Filler_DitherFogNZW,
                                Filler_DitherTable, Filler_DitherTableZBuf, Filler_DitherTableNZW};
    for (FillerFn f : fillers) {
        int seen[16] = {};
        // Both odd and even widths come up, so spans that end in the middle of any pairing of
        // pixels are covered. Together they make 861 pixels per filler.
        for (int width = 1; width <= 41; width++) {
            RasterScreen scr(64, 8, 0xEE);
            Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud);
            Span s;
            s.xl = 2, s.xr = 2 + width;
            s.g = 0x58000;  // 5.5 everywhere
            RunSpan(f, s);
            for (u8 p : Row(scr, 1, 2, 2 + width)) {
                // Must stop the test here, because the value is the index into seen; an untouched
                // background pixel, 0xEE, would also be caught.
                ASSERT_LT(p, 16);
                seen[p]++;
            }
        }
        for (int shade = 0; shade < 16; shade++) {
            // The even split of 5.5 should use both rows often, and the carry of one pixel must
            // never push a shade to 4 or 7.
            if (shade == 5 || shade == 6)
                EXPECT_GT(seen[shade], 100) << shade;
            else
                EXPECT_EQ(seen[shade], 0) << shade;
        }
    }
}

TEST(ShadedFillers, FogFormsWriteOnlyRemappedValues) {
    u8 saved[256];
    std::memcpy(saved, Fill_Logical_Palette, 256);
    // Every entry lies in 0xA0 to 0xAF, apart from the background 0x01, so a pixel written without
    // the fog row shows up unless its raw index happens to fall in that range.
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(0xA0 | (i & 0x0F));
    Lcg rng{77};
    for (void (*mode)() : {Switch_Fog, Switch_FogZBuffer, Switch_FogNZW}) {
        for (int material : {FILL_SOLID, FILL_TRAME, FILL_GOURAUD, FILL_DITHER, FILL_TEXTURE, FILL_TEXTURE_CK,
                             FILL_TEXTUREZ, FILL_TEXTUREZ_CK}) {
            RasterScreen scr(64, 48, 0x01);
            for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8(rng.Next(256));
            mode();
            for (int t = 0; t < 10; t++) {
                std::vector<Struc_Point> tri;
                for (int k = 0; k < 3; k++)
                    tri.push_back(Pt(rng.Next(80) - 8, rng.Next(60) - 6, u16(rng.Next(65536)), u16(rng.Next(0x1000)),
                                     u16(rng.Next(65536)), u16(rng.Next(65536)), 0x10000 + rng.Next(0x100000)));
                DrawPoly(material, tri, u16(rng.Next(256)));
            }
            // Checked after all ten triangles, so pixels drawn over earlier ones are held to the
            // same rule.
            for (u8 p : scr.Pixels()) ASSERT_TRUE(p == 0x01 || (p & 0xF0) == 0xA0) << material << " " << int(p);
        }
    }
    std::memcpy(Fill_Logical_Palette, saved, 256);
}

TEST(TextureFillers, RepeatMaskWrapsColumnsAndRows) {
    RasterScreen scr(64, 8, 0);
    scr.Texel(63, 5) = 7;
    scr.Texel(0, 5) = 9;
    scr.Texel(0, 6) = 11;
    // Keeps six bits of the column and six of the row, which makes a 64 by 64 texture repeat.
    RepMask = 0x3F3F;
    Span s;
    s.xl = 10, s.xr = 12;
    // Half a texel before the wrap: the first pixel reads column 63, the second column 64, which
    // the mask turns into 0.
    s.u = 0x3F8000, s.du = 0x10000;  // 63.5 then 64.5
    s.v = 0x450000;                  // row 69 -> row 5
    RunSpan(Filler_Texture, s);
    EXPECT_EQ(Row(scr, 1, 10, 12), (std::vector<u8>{7, 9}));
    // A V slope of 1.0 moves one row per pixel; 1.0 in U one column.
    scr.Clear(0);
    // Column 64 wraps to 0 and stays there while the row goes from 5 to 6, which gives the texels
    // 9 and 11.
    s.u = 0x400000, s.du = 0, s.v = 0x050000, s.dv = 0x10000;
    RunSpan(Filler_Texture, s);
    EXPECT_EQ(Row(scr, 1, 10, 12), (std::vector<u8>{9, 11}));
}

TEST(TextureFillers, SeeThroughTexelsLeavePixelAndDepthAlone) {
    const FillerFn fillers[] = {
        Filler_TextureChromaKey,          Filler_TextureFlatChromaKey,       Filler_TextureChromaKeyFog,
        Filler_TextureChromaKeyZBuf,      Filler_TextureFlatChromaKeyZBuf,   Filler_TextureChromaKeyFogZBuf,
        Filler_TextureChromaKeyNZW,       Filler_TextureFlatChromaKeyNZW,    Filler_TextureChromaKeyFogNZW,
        Filler_TextureGouraudChromaKey,   Filler_TextureDitherChromaKey,     Filler_TextureGouraudChromaKeyZBuf,
        Filler_TextureGouraudChromaKeyNZW, Filler_TextureZChromaKey,         Filler_TextureZFlatChromaKey,
        Filler_TextureZChromaKeyFog,      Filler_TextureZChromaKeyZBuf,      Filler_TextureZFlatChromaKeyZBuf,
        Filler_TextureZChromaKeyFogZBuf,  Filler_TextureZChromaKeyNZW,       Filler_TextureZFlatChromaKeyNZW,
        Filler_TextureZChromaKeyFogNZW,   Filler_TextureZGouraudChromaKey,   Filler_TextureZGouraudChromaKeyZBuf,
        Filler_TextureZGouraudChromaKeyNZW};
    for (FillerFn f : fillers) {
        // With filter 2 a drawn pixel may blend in its see-through neighbours, but whether it is
        // drawn at all still depends on its own texel.
        for (int filter : {0, 2}) {
            RasterScreen scr(64, 8, 0x33);
            for (int u = 0; u < 256; u++) scr.Texel(u, 3) = (u % 3) ? 0 : 0x45;  // every third texel opaque
            // Farther than the span's depth of 100, so each pixel passes the depth test and the
            // texel alone decides. 500 is also what a skipped pixel's cell must still hold.
            scr.ClearDepth(500);
            PolyTexFilter = filter;
            // The flat-lit affine form without depth takes a row offset, the
            // others the row's address.
            Fill_Color = f == Filler_TextureFlatChromaKey ? 0 : reinterpret_cast<uintptr_t>(PtrCLUTGouraud);
            Span s;
            // At 30 pixels wide the affine forms correct their start, but only by 0xFFFF, which
            // still lies in column 0. Pixel x therefore reads column x - 5.
            s.xl = 5, s.xr = 35;
            s.u = 0, s.du = 0x10000, s.v = 0x30000;  // affine: one column per pixel
            // With W constant, a step of 0x10000 times 256 / 0x10000 is 256, one column in the
            // 8-bit fraction the perspective runs use.
            s.w = 0x10000;                          // perspective: U' = U * 256
            s.u = 0, s.du = 0x10000;
            s.z = 100 << 8;
            RunSpan(f, s);
            for (int x = 5; x < 35; x++) {
                const bool opaque = (x - 5) % 3 == 0;
                if (!opaque) {
                    EXPECT_EQ(scr.At(x, 1), 0x33) << x;
                    // Holds for the forms that write depth as well: a see-through pixel passed the
                    // test and still must not store 100.
                    EXPECT_EQ(scr.Z(x, 1), 500) << x;
                } else {
                    EXPECT_NE(scr.At(x, 1), 0x33) << x;
                }
            }
        }
    }
}

TEST(TextureFillers, OrderedDitherFollowsTheMatrix) {
    struct Case {
        s32 g;
        int low, high;  // rows used where the matrix value is at or above / below the fraction
    } cases[] = {{0x58000, 5, 6}, {0xFE666, 15, 15}, {0x50000, 5, 5}};
    for (FillerFn f : {Filler_TextureGouraudZBuf, Filler_TextureGouraudNZW, Filler_TextureGouraudChromaKeyZBuf}) {
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0);
            // The shade table keeps the upper four bits of this texel and puts the row number in
            // the lower four, so the row used can be read from the pixel.
            for (int u = 0; u < 256; u++) scr.Texel(u, 0) = 0x20;
            GfxDitherShading = 1;
            Span s;
            // Four rows of four pixels from the screen's corner cover each cell of the matrix
            // once.
            s.y = 0, s.rows = 4;
            s.xl = 0, s.xr = 4;
            s.g = c.g;
            RunSpan(f, s);
            int upper = 0;
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) {
                    const int row = scr.At(x, y) & 0x0F;
                    EXPECT_EQ(scr.At(x, y) & 0xF0, 0x20);
                    const bool below = kBayerForTest[y * 4 + x] < ((c.g >> 8) & 0xFF);
                    EXPECT_EQ(row, below ? c.high : c.low) << x << "," << y;
                    upper += row == c.high && c.high != c.low;
                }
            // Eight of the sixteen matrix values are below 0x80, so a shade of 5.5 is half row 5
            // and half row 6.
            if (c.g == 0x58000) {
                EXPECT_EQ(upper, 8);
            }
            // The same span again with the dither switched off must use the whole part of the
            // shade everywhere.
            GfxDitherShading = 0;
            scr.Clear(0);
            RunSpan(f, s);
            EXPECT_EQ(scr.At(1, 0) & 0x0F, (c.g >> 16) & 0x0F);  // off: the plain row
        }
    }
}

TEST(TextureFillers, FilterBlendsNeighboursByTheFraction) {
    IdentityFog fog;
    // The blend tables are shared by all tests, so the whole array is copied out before the
    // markers go in.
    std::vector<u8> savedLut(PolyBlendLUT, PolyBlendLUT + sizeof PolyBlendLUT);
    // Blend table t maps (a, b) to a marker that names all three.
    for (u32 t = 0; t < 3; t++)
        for (u32 a = 0; a < 256; a++)
            for (u32 b = 0; b < 256; b++) PolyBlendLUT[(t << 16) | (a << 8) | b] = u8(0x80 + t * 16 + ((a + b) & 15));
    // The same formula as the table contents, so expected values can be nested the way the filler
    // nests its lookups. It gives blend(1, 1, 2) = 0x93 and blend(1, 3, 4) = 0x97, and blending
    // those two with table 1 gives 0x9A.
    auto blend = [](int t, int a, int b) { return 0x80 + t * 16 + ((a + b) & 15); };
    struct Case {
        int filter;
        // The top two bits of each fraction choose the table: 0 means no blend, 0x4000 uses table
        // 0 and 0x8000 table 1.
        u32 ufrac, vfrac;
        // The texels to the right, below, and diagonally below right of the one being drawn, which
        // is always 1.
        u8 t10, t01, t11;
        int plain, key;  // expected pixel without and with see-through texels
    } cases[] = {
        {1, 0x0000, 0, 2, 3, 4, 1, 1},                                  // fu 0: the texel itself
        {1, 0x8000, 0, 2, 3, 4, blend(1, 1, 2), blend(1, 1, 2)},        // fu 2: Blend(1, T00, T10)
        {1, 0x4000, 0xC000, 2, 3, 4, blend(0, 1, 2), blend(0, 1, 2)},   // filter 1 ignores fv
        {2, 0x0000, 0x4000, 2, 3, 4, blend(0, 1, 3), blend(0, 1, 3)},   // Blend(0, T00, T01)
        {2, 0x8000, 0x8000, 2, 3, 4, blend(1, blend(1, 1, 2), blend(1, 3, 4)),
         blend(1, blend(1, 1, 2), blend(1, 3, 4))},
        // A see-through right neighbour keeps T00 as the top; a see-through
        // lower neighbour stops the vertical blend.
        {2, 0x8000, 0x8000, 0, 3, 4, blend(1, blend(1, 1, 0), blend(1, 3, 4)), blend(1, 1, blend(1, 3, 4))},
        {2, 0x8000, 0x8000, 2, 0, 4, blend(1, blend(1, 1, 2), blend(1, 0, 4)), blend(1, 1, 2)},
        {2, 0x8000, 0x8000, 2, 3, 0, blend(1, blend(1, 1, 2), blend(1, 3, 0)), blend(1, 1, 2)},
    };
    for (const Case& c : cases) {
        for (bool key : {false, true}) {
            RasterScreen scr(64, 8, 0);
            scr.Texel(10, 20) = 1;
            scr.Texel(11, 20) = c.t10;
            scr.Texel(10, 21) = c.t01;
            scr.Texel(11, 21) = c.t11;
            PolyTexFilter = c.filter;
            Span s;
            // A single pixel takes U and V exactly as given, with no start correction to disturb
            // the fractions.
            s.xl = 4, s.xr = 5;
            s.u = s32((10u << 16) | c.ufrac), s.v = s32((20u << 16) | c.vfrac);
            // Two fillers that differ in the colour key, both through the fog row, which is the
            // identity here and leaves the markers readable.
            RunSpan(key ? Filler_TextureChromaKeyFogZBuf : Filler_TextureFogZBuf, s);
            EXPECT_EQ(scr.At(4, 1), key ? c.key : c.plain)
                << c.filter << " " << c.ufrac << " " << c.vfrac << " key " << key;
        }
    }
    std::copy(savedLut.begin(), savedLut.end(), PolyBlendLUT);
}

TEST(TextureFillers, FlatRowFormsAgreeWithAndWithoutDepth) {
    // Without depth the colour word is an offset into the shade rows, with
    // depth it is the row's address; the pixels are the same.
    for (int shade : {0, 7, 15}) {
        std::vector<u8> ref;
        // The first mode supplies the reference image for the other three.
        for (void (*mode)() : {Switch_Normal, Switch_ZBuffer, Switch_NZW, Switch_Fog}) {
            RasterScreen scr(64, 48, 0);
            for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8(i * 7);
            mode();
            DrawPoly(FILL_TEXTURE_FLAT, {Pt(2, 2, 0, 0, 0, 0), Pt(2, 40, 0, 0, 0, 0x3000), Pt(50, 40, 0, 0, 0x3000, 0x3000)},
                     u16(shade));
            if (ref.empty()) ref = scr.Pixels();
            // Also run for the first mode, where it compares the image with itself.
            EXPECT_EQ(scr.Pixels(), ref) << shade;
            // This pixel lies well inside the triangle, and the low four bits of a shaded texel
            // are its row, so the agreement is also tied to the shade that was asked for.
            EXPECT_EQ(scr.At(3, 38) & 0x0F, shade);
        }
    }
}

TEST(PerspectiveFillers, RunsOfSixteen) {
    struct Case {
        int width;
        // The width divided by 16 and rounded up, because a run cut short still needs its end
        // weight.
        u32 runs;
    } cases[] = {{1, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}};
    for (const Case& c : cases) {
        RasterScreen scr(64, 8, 0);
        for (int u = 0; u < 256; u++) scr.Texel(u, 0) = u8(u);
        Span s;
        s.xl = 2, s.xr = 2 + c.width;
        s.w = 0x10000;                 // constant W: perspective equals affine
        s.u = 3 << 16, s.du = 0x10000;  // U' = U * 256: column 3, one per pixel
        RunSpan(Filler_TextureZ, s);
        // The stack still holds what the last span put in it, so the count can be read after the
        // call.
        EXPECT_EQ(PerspectiveWStack.Count, c.runs) << c.width;
        std::vector<u8> want;
        for (int k = 0; k < c.width; k++) want.push_back(u8(3 + k));
        // Reading columns 3, 4, 5 and so on without a jump shows that the runs join up at pixels
        // 16 and 32.
        EXPECT_EQ(Row(scr, 1, 2, 2 + c.width), want) << c.width;
        EXPECT_EQ(scr.At(2 + c.width, 1), 0);
    }
}

TEST(PerspectiveFillers, WeightsNearZeroCountAsTwo) {
    Fill_Cur_W = 0;
    Fill_W_XSlope = 0;
    // The arguments are U and V over W and the width. W itself is taken from the two globals set
    // above.
    Fill_Init_Perspective_Impl(1000, -1000, 20);
    EXPECT_EQ(Fill_Cur_MapU, 128000);  // 256 / 2 * U'
    EXPECT_EQ(Fill_Cur_MapV, -128000);
    EXPECT_EQ(PerspectiveWStack.Count, 2u);
    EXPECT_EQ(PerspectiveWStack.W[0], 2);
    EXPECT_EQ(PerspectiveWStack.W[1], 2);
    // Entries are replaced as they come, and the walk goes on from the 2.
    struct Case {
        s32 w0, slope;
        std::vector<s32> entries;
    } cases[] = {{10, -1, {-6, -22, -38}}, {17, -1, {1 + 1, -14, -30}}, {33, -2, {1 + 1, -30, -62}}, {-1, 0, {2, 2, 2}}};
    // A run steps W by 16 slopes. From 17 with slope -1 the first entry would be 1 and becomes 2;
    // the next is 2 - 16 = -14, not 1 - 16 = -15. From 10 the walk passes zero in one step, to -6,
    // and nothing is replaced.
    for (const Case& c : cases) {
        Fill_Cur_W = c.w0;
        Fill_W_XSlope = c.slope;
        Fill_Init_Perspective_Impl(0, 0, 48);
        ASSERT_EQ(PerspectiveWStack.Count, 3u);
        EXPECT_EQ(std::vector<s32>(PerspectiveWStack.W, PerspectiveWStack.W + 3), c.entries) << c.w0;
    }
    // A whole span drawn from a zero weight still reads texels.
    RasterScreen scr(64, 8, 0);
    for (int u = 0; u < 256; u++) scr.Texel(u, 0) = u8(u + 1);
    Span s;
    s.xl = 2, s.xr = 30;
    // The span leaves w, u and v at 0, so the weight becomes 2 and the first texel is that of
    // column 0, value 1.
    RunSpan(Filler_TextureZ, s);
    EXPECT_EQ(scr.At(2, 1), 1);
}

TEST(PerspectiveFillers, RunsWrapWithTheRepeatMask) {
    RasterScreen scr(64, 8, 0);
    for (int u = 0; u < 64; u++) scr.Texel(u, 0) = u8(u + 1);
    RepMask = 0x3F3F;
    Span s;
    s.xl = 0, s.xr = 10;
    s.w = 0x10000;
    // Starts four columns before the edge of the 64 wide texture, so the wrap falls inside the
    // first run of 16. Column 64 has not been filled in and would read differently from column 0.
    s.u = 60 << 16, s.du = 0x10000;
    RunSpan(Filler_TextureZ, s);
    EXPECT_EQ(Row(scr, 1, 0, 8), (std::vector<u8>{61, 62, 63, 64, 1, 2, 3, 4}));
}

TEST(PerspectiveFillers, FogSmoothBankFollowsDepth) {
    const s32 near = Fill_ScaledFogNear, factor = Fill_Fog_Factor;
    Fill_ScaledFogNear = 0x3FFF;
    Fill_Fog_Factor = 341;
    struct Case {
        u32 depth;
        int bank;
    } cases[] = {{0xFFFF, 15}, {0x1000, 0}, {0x3FFF, 0}, {0x4000 + 0xC00, 0}, {0x7FFF, 5}};
    for (FillerFn f : {Filler_TextureZFogSmooth, Filler_TextureZFogSmoothZBuf, Filler_TextureZFogSmoothNZW}) {
        for (const Case& c : cases) {
            RasterScreen scr(64, 8, 0);
            // One texel value everywhere, so the only thing that can change a pixel is its fog
            // bank. The bank ends up in the upper four bits and 9 stays in the lower.
            for (int u = 0; u < 256; u++) scr.Texel(u, 0) = 0x09;
            Span s;
            s.xl = 1, s.xr = 40;  // two runs of 32
            s.w = 0x10000;        // Z' = depth * W / 256
            s.z = c.depth << 8;
            RunSpan(f, s);
            // For depth 0xFFFF the distance is 0xC000; times 341 and shifted down by 8 it is
            // 0xFFC0, bank 15. Below 0x3FFF the unsigned subtraction wraps, so the next line uses
            // bank 0 there instead.
            const int want = ((((c.depth - 0x3FFF) * 341) >> 8) & 0xF000) >> 12;
            EXPECT_EQ(scr.At(1, 1), (c.depth < 0x3FFF ? 0 : want) << 4 | 9) << std::hex << c.depth;
            // Column 39 is in the second run, which works out its bank anew from its own start
            // depth; with constant depth and W it must come to the same one.
            EXPECT_EQ(scr.At(39, 1), scr.At(1, 1));
            if (c.depth == 0xFFFF) {
                EXPECT_EQ(want, 15);
            }
        }
    }
    Fill_ScaledFogNear = near;
    Fill_Fog_Factor = factor;
}

TEST(PerspectiveFillers, DepthFormsWithEveryTestPassingDrawWhatNormalDraws) {
    // One material with the mode that draws it without depth and the depth modes that must match
    // it. Fog modes are compared with fog and plain ones with plain, since the fog row changes the
    // colours.
    struct Set {
        int material;
        void (*plain)();
        std::vector<void (*)()> depth;
    } sets[] = {
        {FILL_GOURAUD, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_DITHER, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_GOURAUD_TABLE, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTURE, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTURE_FLAT, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_GOURAUD_TEXTURE, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTURE_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTURE_FLAT_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_GOURAUD_TEXTURE_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_FLAT, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_GOURAUD, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_FLAT_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_GOURAUD_CK, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_TEXTUREZ_FOG_SMOOTH, Switch_Normal, {Switch_ZBuffer, Switch_NZW}},
        {FILL_GOURAUD, Switch_Fog, {Switch_FogZBuffer, Switch_FogNZW}},
        {FILL_TEXTURE, Switch_Fog, {Switch_FogZBuffer, Switch_FogNZW}},
        {FILL_TEXTURE_CK, Switch_Fog, {Switch_FogZBuffer, Switch_FogNZW}},
        {FILL_TEXTUREZ, Switch_Fog, {Switch_FogZBuffer, Switch_FogNZW}},
        {FILL_TEXTUREZ_CK, Switch_Fog, {Switch_FogZBuffer, Switch_FogNZW}},
    };
    u8 saved[256];
    std::memcpy(saved, Fill_Logical_Palette, 256);
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i * 5 + 1);
    Lcg rng{4242};
    for (const Set& set : sets) {
        int drawn = 0;
        for (int t = 0; t < 25; t++) {
            std::vector<Struc_Point> tri;
            for (int k = 0; k < 3; k++)
                tri.push_back(Pt(rng.Next(90) - 12, rng.Next(70) - 10, u16(rng.Next(65536)), u16(rng.Next(0x1000)),
                                 u16(rng.Next(65536)), u16(rng.Next(65536)), 0x4000 + rng.Next(0x40000)));
            const u16 colour = u16(rng.Next(16));
            std::vector<u8> ref;
            std::vector<void (*)()> modes = {set.plain};
            // The mode without depth has to stay first, because the first image drawn becomes the
            // reference.
            modes.insert(modes.end(), set.depth.begin(), set.depth.end());
            for (void (*mode)() : modes) {
                // Each mode gets a new screen, so depth written by one cannot hide pixels from the
                // next.
                RasterScreen scr(64, 48, 0x5A);
                for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8((i * 2654435761u) >> 24);
                mode();
                DrawPoly(set.material, tri, colour);
                if (ref.empty()) {
                    ref = scr.Pixels();
                    // Counted for the reference alone, once per triangle, to make sure the
                    // triangles were not mostly off screen.
                    drawn += int(scr.Drawn(0x5A).size());
                } else {
                    ASSERT_EQ(scr.Pixels(), ref) << set.material << " triangle " << t;
                }
            }
        }
        EXPECT_GT(drawn, 2000) << set.material;
    }
    std::memcpy(Fill_Logical_Palette, saved, 256);
}

TEST(PerspectiveFillers, BodyPolygonsOnTheCameraPlaneAreNotDrawn) {
    const TYPE_PT savedPts[3] = {Obj_ListProjectedPoints[0], Obj_ListProjectedPoints[1], Obj_ListProjectedPoints[2]};
    const TYPE_VT16 savedRot[3] = {Obj_ListRotatedPoints[0], Obj_ListRotatedPoints[1], Obj_ListRotatedPoints[2]};
    u32* const savedTex = PtrTextures;
    u8* const savedMap = ObjPtrMap;
    const s32 savedPos = PosZWr;
    const int savedProj = TypeProj;
    RasterScreen scr(64, 48, 0);
    for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = 0x44;
    // The second texture's mask 0x7F7F added to its start 0x9000 is 0x10F7F, beyond the last byte
    // of a 64K page at 0xFFFF, which is why that case expects nothing to be drawn.
    u32 textures[2] = {0xFFFF0000u, 0x7F7F9000u};  // whole page; a 128 x 128 texture reaching past it
    PtrTextures = textures;
    ObjPtrMap = PtrMap;
    // Puts the camera plane at 0, so a point with z = 0 lies on it and one at -500 is in front.
    PosZWr = 0;
    TypeProj = 1;
    Obj_ListProjectedPoints[0] = {2, 2};
    Obj_ListProjectedPoints[1] = {2, 40};
    Obj_ListProjectedPoints[2] = {50, 40};
    struct Case {
        s16 z;
        u8 texture;
        bool drawn;
    } cases[] = {{-500, 0, true}, {0, 0, false}, {-500, 1, false}};
    for (const Case& c : cases) {
        scr.Clear(0);
        // One vertex alone takes the case's depth. A single point on the plane must be enough to
        // drop the polygon.
        for (int i = 0; i < 3; i++) Obj_ListRotatedPoints[i] = {0, 0, s16(i == 1 ? c.z : -500), 0};
        // The record starts with the three point numbers 0, 1 and 2 as 16-bit values, low byte
        // first, and then the texture's index.
        u8 rec[24] = {0, 0, 1, 0, 2, 0, c.texture, 0, 0, 0, 0, 0};
        Poly_Jump[FILL_TEXTUREZ * 4](FILL_TEXTUREZ * 4, rec);
        EXPECT_EQ(scr.Count(0x44) > 0, c.drawn) << c.z << " texture " << int(c.texture);
    }
    // The point lists and texture pointers are shared with the object code, so all of them are put
    // back.
    for (int i = 0; i < 3; i++) Obj_ListProjectedPoints[i] = savedPts[i], Obj_ListRotatedPoints[i] = savedRot[i];
    PtrTextures = savedTex;
    ObjPtrMap = savedMap;
    PosZWr = savedPos;
    TypeProj = savedProj;
}

// The transparent forms keep the low four bits of the pixel under them and
// put the polygon's bank over the rest, whatever the upper bits were.
TEST(FlatFillers, TransparentKeepsTheLowNibbleUnderIt) {
    struct Case {
        // The backgrounds differ in their upper bits, which must vanish: 0xFF under bank 0 becomes
        // 0x0F, and 0x70 under 0x10 becomes 0x10 with none of the 7 left over.
        u8 under, bank, want;
    } cases[] = {{0x8A, 0x30, 0x3A}, {0x9A, 0x20, 0x2A}, {0xFF, 0x00, 0x0F}, {0x15, 0xE0, 0xE5}, {0x70, 0x10, 0x10}};
    for (FillerFn f : {Filler_Transparent, Filler_TransparentZBuf, Filler_TransparentNZW}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << int(c.under) << " under bank " << int(c.bank));
            RasterScreen scr(64, 8, c.under);
            scr.ClearDepth(0xFFFF);
            Fill_Color = c.bank;
            TwoRows(f, 2, Fx(4), Fx(12), 1000u << 8);
            for (int x = 4; x < 12; x++) EXPECT_EQ(scr.At(x, 2), c.want) << x;
            // The columns on either side of the span must stay as they were, which matters for a
            // fill that reads pixels back before writing them.
            EXPECT_EQ(scr.At(3, 2), c.under);
            EXPECT_EQ(scr.At(12, 2), c.under);
        }
    }
}

// The fog forms of the shaded fillers write the fog row's entry for the whole
// shade index, high indices as well as low.
TEST(ShadedFillers, FogFormsLookUpEveryShadeIndex) {
    u8 saved[256];
    std::memcpy(saved, Fill_Logical_Palette, 256);
    // Reversing the row gives each index its own value, far from the index itself for most of
    // them, so a skipped lookup or one that uses part of the index is seen.
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(255 - i);
    for (FillerFn f : {Filler_GouraudFog, Filler_GouraudFogZBuf, Filler_GouraudFogNZW}) {
        // The values lie on both sides of 0x80, where an index treated as signed would reach in
        // front of the row. 0xC3 must come out as 0x3C.
        for (int shade : {0x10, 0x7F, 0x80, 0xC3, 0xFF}) {
            SCOPED_TRACE(shade);
            RasterScreen scr(64, 8, 0);
            scr.ClearDepth(0xFFFF);
            Span s;
            s.xl = 4, s.xr = 12;
            // A constant shade with a zero step, so all eight pixels look up the same entry.
            s.g = shade << 16;
            s.z = 1000u << 8;
            RunSpan(f, s);
            for (int x = 4; x < 12; x++) EXPECT_EQ(scr.At(x, 1), 255 - shade) << x;
        }
    }
    std::memcpy(Fill_Logical_Palette, saved, 256);
}
