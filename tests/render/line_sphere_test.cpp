/*
 * Draws lines and discs on a RasterScreen and compares the pixels, and in the depth modes the
 * depth cells, with expected values. The direct entries take coordinates; Line, Sphere and
 * Sphere_Transp take an 8-byte record whose vertex numbers refer to the global projected and
 * rotated point lists. Tests therefore fill those lists and the projection globals first, with
 * BodyState and FogPalette putting them back at scope end. A drawing mode is chosen after the
 * screen is created and before the draw call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "tests/raster_fixture.h"
#include "render/line.h"
#include "render/sphere.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Orders by row, then column, so that lists compare equal whatever order the pixels were drawn in.
Pixels Sorted(Pixels p) {
    std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return p;
}

// Body display state for one line or sphere at vertices 0 and 1.
struct BodyState {
    // The member initialisers take the copy, so the object must be declared before a test changes
    // these globals. Just vertices 0 and 1 are covered; a test that uses further ones has to
    // restore them itself.
    TYPE_PT pts[2] = {Obj_ListProjectedPoints[0], Obj_ListProjectedPoints[1]};
    TYPE_VT16 rot[2] = {Obj_ListRotatedPoints[0], Obj_ListRotatedPoints[1]};
    s32 pos = PosZWr;
    int tp = TypeProj, lfx = LFactorX;
    int box[4] = {ScreenXMin, ScreenYMin, ScreenXMax, ScreenYMax};
    // Runs at scope end even when a failed ASSERT leaves the test early.
    ~BodyState() {
        for (int i = 0; i < 2; i++) Obj_ListProjectedPoints[i] = pts[i], Obj_ListRotatedPoints[i] = rot[i];
        PosZWr = pos;
        TypeProj = tp;
        LFactorX = lfx;
        ScreenXMin = box[0], ScreenYMin = box[1], ScreenXMax = box[2], ScreenYMax = box[3];
    }
};

struct FogPalette {
    u8 saved[256];
    // The copy must be taken before the loop overwrites the table. Afterwards colour 7 is drawn as
    // 107, which tells a fogged pixel from a plain one.
    FogPalette() {
        std::memcpy(saved, Fill_Logical_Palette, 256);
        for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i + 100);
    }
    ~FogPalette() { std::memcpy(Fill_Logical_Palette, saved, 256); }
};

}  // namespace

TEST(Lines, PixelLists) {
    struct Case {
        int x0, y0, x1, y1;
        int clip[4];
        Pixels want;
    } cases[] = {
        {0, 0, 5, 2, {0, 0, 63, 47}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 2, 2, {0, 0, 63, 47}, {{0, 0}, {1, 1}, {2, 2}}},
        {0, 0, 1, 3, {0, 0, 63, 47}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {7, 7, 7, 7, {0, 0, 63, 47}, {{7, 7}}},
        {3, 5, 3, 2, {0, 0, 63, 47}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {-10, 4, 10, 4, {0, 0, 63, 47}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4},
                                         {9, 4}, {10, 4}}},
        {-10, 0, -2, 40, {0, 0, 63, 47}, {}},          // both ends left of the clip
        {5, 1, 5, 1, {6, 0, 63, 47}, {}},              // a single pixel outside
        {20, 3, 26, 3, {22, 0, 24, 47}, {{22, 3}, {23, 3}, {24, 3}}},
        {0, 0, 40, 20, {10, 0, 20, 47}, {}},           // filled below from the clipped ends
    };
    // Both ends and the clip borders are inclusive. The minor coordinate is rounded to the
    // nearest: from (0, 0) to (5, 2), column 2 has y = 0.8 and takes row 1, column 3 has 1.2 and
    // also takes row 1.
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        RasterScreen scr;
        RasterScreen::SetClipRect(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        // The colour is wider than a byte on purpose: 0x1F3 must arrive as 0xF3.
        Line_Entry(c.x0, c.y0, c.x1, c.y1, 0x1F3);
        const Pixels got = Sorted(scr.Drawn());
        // The last case has no pixel list; it is checked by columns, and the continue keeps its
        // empty list from being compared.
        if (i == std::size(cases) - 1) {
            // Clipped at columns 10 and 20: an x-major line keeps one pixel per column.
            ASSERT_EQ(got.size(), 11u);
            for (size_t k = 0; k < got.size(); k++) EXPECT_EQ(got[k].first, int(10 + k));
            continue;
        }
        EXPECT_EQ(got, Sorted(c.want)) << "case " << i;
        for (auto p : got) EXPECT_EQ(scr.At(p.first, p.second), 0xF3);
    }
}

TEST(Lines, FogModesRemapTheColour) {
    FogPalette fog;
    RasterScreen scr;
    Switch_Fog();
    Line_Entry(1, 1, 9, 1, 7);
    EXPECT_EQ(scr.Count(107), 9);
}

TEST(Lines, BodyLinesTestDepthTheSameWayInBothDirections) {
    BodyState keep;
    FogPalette fog;
    TypeProj = 0;
    PosZWr = 0;
    // BodyState does not cover this factor, so it is put back by hand in the last line. An ASSERT
    // added to this test could return before that and leave the factor changed.
    const u32 savedFactor = Fill_ZBuffer_Factor;
    Fill_ZBuffer_Factor = 65536;  // camera depth = buffer depth
    Obj_ListProjectedPoints[0] = {2, 5};
    // Ten columns span depths 0 to 100 (Z = -100 with PosZWr 0), so depth grows by 10 per column.
    Obj_ListProjectedPoints[1] = {12, 5};
    Obj_ListRotatedPoints[0] = {0, 0, 0, 0};
    Obj_ListRotatedPoints[1] = {0, 0, -100, 0};
    struct Case {
        void (*mode)();
        bool writes;
    } cases[] = {{Switch_ZBuffer, true}, {Switch_NZW, false}, {Switch_FogZBuffer, true}};
    for (const Case& c : cases) {
        Pixels drawn[2];
        for (int dir = 0; dir < 2; dir++) {
            RasterScreen scr;
            scr.ClearDepth(45);  // pixels of depth up to 45 pass: x 2..6 (depths 0, 10, .., 40)
            c.mode();
            // Byte 2 is the colour; bytes 4 to 5 and 6 to 7 are the two vertex numbers, low byte
            // first. dir swaps them, so the same line is drawn from its other end.
            const u8 rec[8] = {0, 0, 9, 0, u8(dir), 0, u8(1 - dir), 0};
            Line(96, rec);
            drawn[dir] = Sorted(scr.Drawn());
            for (int x = 2; x <= 12; x++) {
                // Column 6 has depth 40 and passes against 45, column 7 has 50 and fails. Failed
                // pixels, and any pixel under Switch_NZW, leave the cell at 45.
                const u16 want = (x <= 6 && c.writes) ? u16((x - 2) * 10) : 45;
                EXPECT_EQ(scr.Z(x, 5), want) << x << " dir " << dir;
            }
        }
        EXPECT_EQ(drawn[0], drawn[1]);
        EXPECT_EQ(drawn[0].size(), 5u);
    }
    // Without a depth mode the line is a plain one; an unprojectable end draws nothing.
    RasterScreen scr;
    // The count of 9s shows that neither fog nor depth from the loop above still applies: fog
    // would give 109, and the line keeps all 11 columns from 2 to 12.
    const u8 rec[8] = {0, 0, 9, 0, 0, 0, 1, 0};
    Line(96, rec);
    EXPECT_EQ(scr.Count(9), 11);
    scr.Clear(0);
    Obj_ListProjectedPoints[1] = {kUnprojectable, kUnprojectable};
    Line(96, rec);
    EXPECT_EQ(scr.Count(9), 0);
    // A vertex number past the list (550 and up) draws nothing, at either end.
    Obj_ListProjectedPoints[1] = {12, 5};
    // The good projected point is put back first, so that the vertex number alone can keep the
    // line away: 550 is 0x0226, stored as 0x26, 0x02.
    for (int end = 0; end < 2; end++) {
        scr.Clear(0);
        u8 far[8] = {0, 0, 9, 0, 0, 0, 1, 0};
        far[4 + 2 * end] = u8(550 & 0xFF), far[5 + 2 * end] = u8(550 >> 8);
        Line(96, far);
        EXPECT_EQ(scr.Count(9), 0) << "end " << end;
    }
    // A pixel as deep as the buffer's cell is drawn: with cells of 40 the
    // line's pixels of depth 0 to 40 pass.
    RasterScreen level;
    level.ClearDepth(40);
    Switch_ZBuffer();
    Line(96, rec);
    EXPECT_EQ(level.Drawn().size(), 5u);
    EXPECT_EQ(level.At(6, 5), 9);
    Fill_ZBuffer_Factor = savedFactor;
}

TEST(Spheres, SmallDiscs) {
    struct Case {
        int r;
        Pixels want;
    } cases[] = {
        {0, {}},
        {1, {{9, 9}, {10, 9}, {9, 10}, {10, 10}, {9, 11}, {10, 11}}},
        {-3, {}},
    };
    // A disc is an even number of columns wide and an odd number of rows tall: radius 1 at (10,
    // 10) covers columns 9 and 10, rows 9 to 11. Zero and negative radii draw nothing.
    for (const Case& c : cases) {
        RasterScreen scr;
        Fill_Sphere(0, 5, 10, 10, c.r, 0);
        EXPECT_EQ(Sorted(scr.Drawn()), Sorted(c.want)) << c.r;
    }
    // A larger disc is symmetric about its centre column boundary and row.
    RasterScreen scr;
    // The axis runs between columns 29 and 30, hence the pairing of 30 + d with 29 - d. On the
    // centre row radius 9 covers 30 - 9 = 21 to 30 + 9 - 1 = 38.
    Fill_Sphere(0, 5, 30, 20, 9, 0);
    for (int y = 0; y < scr.H(); y++)
        for (int d = 0; d < 20; d++) EXPECT_EQ(scr.At(30 + d, y), scr.At(29 - d, y)) << d << "," << y;
    for (int d = 0; d < 12; d++)
        for (int x = 0; x < scr.W(); x++) EXPECT_EQ(scr.At(x, 20 + d), scr.At(x, 20 - d));
    EXPECT_EQ(scr.At(38, 20), 5);
    EXPECT_EQ(scr.At(39, 20), 0);
    EXPECT_EQ(scr.At(21, 20), 5);
    EXPECT_EQ(scr.At(20, 20), 0);
}

TEST(Spheres, TransparentAndDepthForms) {
    {
        RasterScreen scr(64, 48, 0x37);
        // Type 2 takes the high four bits from the colour and keeps the low four of the screen:
        // 0x52 over 0x37 gives 0x57.
        Fill_Sphere(2, 0x52, 20, 20, 5, 0);
        EXPECT_EQ(scr.At(20, 20), 0x57);
        EXPECT_EQ(scr.At(40, 20), 0x37);
    }
    // Depth modes: an opaque disc is tested against the buffer, a transparent
    // one ignores it.
    struct Case {
        void (*mode)();
        int type;
        u16 stored;
        bool drawn, written;
    } cases[] = {
        {Switch_ZBuffer, 0, 1000, true, true},  {Switch_ZBuffer, 0, 999, false, false},
        {Switch_NZW, 0, 1000, true, false},     {Switch_ZBuffer, 2, 10, true, false},
        {Switch_NZW, 2, 10, true, false},
    };
    // The disc's depth is 1000: a stored 1000 lets it through, 999 does not. The transparent form
    // draws even over a stored 10 and leaves that value in place.
    for (const Case& c : cases) {
        RasterScreen scr(64, 48, 0x37);
        scr.ClearDepth(c.stored);
        c.mode();
        Fill_Sphere(c.type, 0x52, 20, 20, 5, 1000);
        EXPECT_EQ(scr.At(20, 20) != 0x37, c.drawn) << c.type << " " << c.stored;
        EXPECT_EQ(scr.Z(20, 20), c.written ? 1000 : c.stored);
    }
    FogPalette fog;
    RasterScreen scr;
    Switch_Fog();
    Fill_Sphere(0, 7, 20, 20, 3, 0);
    EXPECT_EQ(scr.At(20, 20), 107);
}

TEST(Spheres, ClippedDiscsStopBeforeClipXMax) {
    struct Case {
        int cx, cy, r;
    } cases[] = {{32, 24, 200}, {32, 24, 40}, {0, 0, 100}, {60, 45, 90}};
    // Each disc is large enough to contain the whole clip rectangle, so the expected shape is the
    // rectangle itself. Its right column, 50, stays empty while its bottom row, 40, is filled;
    // lines do draw their last clip column.
    for (const Case& c : cases) {
        RasterScreen scr;
        RasterScreen::SetClipRect(10, 5, 50, 40);
        Fill_Sphere(0, 6, c.cx, c.cy, c.r, 0);
        for (int y = 0; y < scr.H(); y++)
            for (int x = 0; x < scr.W(); x++) {
                const bool inside = x >= 10 && x <= 49 && y >= 5 && y <= 40;
                ASSERT_EQ(scr.At(x, y), inside ? 6 : 0) << c.cx << "," << c.cy << " r " << c.r << " at " << x << "," << y;
            }
    }
}

TEST(Spheres, BodySpheresProjectTheirRadius) {
    BodyState keep;
    Obj_ListProjectedPoints[0] = {20, 20};
    Obj_ListRotatedPoints[0] = {0, 0, -1000, 0};
    PosZWr = 0;
    struct Case {
        int typeProj;
        int factor;
        u16 radius;
        int want;  // screen radius, seen in the widened box
    } cases[] = {{1, 0, 512, 34}, {0, 300, 100, 30}, {0, 300, 0, 0}};
    // The perspective radius is radius * LFactorX / depth: 100 * 300 / 1000 = 30. With TypeProj 1
    // neither the factor, here 0, nor a division by depth is needed: 512 gives 34.
    for (const Case& c : cases) {
        RasterScreen scr;
        TypeProj = c.typeProj;
        LFactorX = c.factor;
        // An inverted box, so the first sphere sets its sides whatever they were before.
        ScreenXMin = ScreenYMin = INT_MAX;
        ScreenXMax = ScreenYMax = INT_MIN;
        const u8 rec[8] = {0, 0, 5, 0, 0, 0, u8(c.radius), u8(c.radius >> 8)};
        Sphere(97, rec);
        EXPECT_EQ(ScreenXMax, 20 + c.want);
        EXPECT_EQ(ScreenYMin, 20 - c.want);
    }
    // A centre on the camera plane draws nothing; a huge projected radius is
    // cut to the clip reach and still covers the clip rectangle.
    RasterScreen scr;
    TypeProj = 0;
    LFactorX = 300;
    Obj_ListRotatedPoints[0].Z = 0;
    const u8 rec[8] = {1, 0, 5, 0, 0, 0, 0xFF, 0xFF};
    Sphere_Transp(98, rec);
    EXPECT_TRUE(scr.Drawn().empty());
    // At depth 1 the product 0xFFFF * 0x7FFFFFFF is far beyond 32 bits. The count uses W - 1
    // because discs leave out the last clip column, and the box must be widened by the cut radius
    // too.
    Obj_ListRotatedPoints[0].Z = -1;
    LFactorX = 0x7FFFFFFF;
    Sphere(97, rec);
    EXPECT_EQ(scr.Count(5), (scr.W() - 1) * scr.H());
    EXPECT_LT(ScreenXMax, 1000);
}
