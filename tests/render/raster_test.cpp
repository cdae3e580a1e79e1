/*
 * Checks the polygon rasteriser from its clipping and edge set-up to its depth modes and entry
 * points. Most tests put points through DrawPoly and compare the screen or depth cells, while
 * DrawWithSpy puts in a filler of its own to see the numbers the edge walk hands over. Nearly all
 * of the rasteriser's state is global: render mode, clip rectangle, projected points, lights and
 * the floating-point rounding mode. Tests that change values the later ones depend on therefore
 * save them first and put them back at the end.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "tests/raster_fixture.h"
#include "render/poly_fill.h"

namespace {

// Records the walk state at each filler call and draws nothing.
struct FillSpy {
    // The three lists grow together, so one index means the same filler call in each.
    static inline std::vector<s32> leftSlopes, rightSlopes, ns;
    static void Reset() { leftSlopes.clear(), rightSlopes.clear(), ns.clear(); }
    static void Filler(s32 n, u32 xl, u32 xr) {
        leftSlopes.push_back(Fill_LeftSlope);
        rightSlopes.push_back(Fill_RightSlope);
        ns.push_back(n);
        // The rows are still walked, with a row function that does nothing, so the edges move on
        // as they would under a filler that draws.
        fill::WalkRows<0>(n, xl, xr, [](u8*, u32, u32, const fill::EdgeValues&) {});
    }
};

// Sets the material, clip mask and filler by hand and enters at Fill_PolyClip, because the
// material's dispatch would install its own filler over the spy. 0x01 is the mask a solid polygon
// gets in normal mode. The points are taken by value since Fill_PolyClip gets a pointer it may
// write through.
void DrawWithSpy(std::vector<Struc_Point> pts) {
    FillSpy::Reset();
    Fill_Type = FILL_SOLID;
    Fill_ClipFlag = 0x01;
    Fill_Filler = FillSpy::Filler;
    Fill_PolyClip(int(pts.size()), pts.data());
}

// A deterministic stream of triangles.
struct Lcg {
    u32 s;
    // Returns 0 to n - 1; n must be positive. The low eight bits are dropped because in a
    // generator modulo a power of two they repeat after short periods.
    int Next(int n) {
        s = s * 1664525u + 1013904223u;
        return int((s >> 8) % u32(n));
    }
};

}  // namespace

// The right edge is exclusive and the bottom one inclusive: a quad from x 20 to 41 fills columns
// 20 to 40, and one from y 12 to 20 fills row 20 too. A vertex at ClipXMax + 1 thus needs no
// clipping, and clipping it would lose column 40.
TEST(Raster, RightAndBottomVerticesOnTheClipEdgeAreNotClipped) {
    RasterScreen scr;
    RasterScreen::SetClipRect(10, 10, 40, 20);
    // Rightmost vertex on ClipXMax + 1, lowest on ClipYMax.
    DrawPoly(FILL_SOLID, {Pt(20, 12), Pt(20, 20), Pt(41, 20), Pt(41, 12)}, 9);
    for (int y = 0; y < scr.H(); y++)
        for (int x = 0; x < scr.W(); x++) {
            const bool inside = x >= 20 && x <= 40 && y >= 12 && y <= 20;
            ASSERT_EQ(scr.At(x, y), inside ? 9 : 0) << x << "," << y;
        }
}

TEST(Raster, QuadCrossingTwoBoundariesFillsExactlyTheClippedPart) {
    struct Case {
        int x0, y0, x1, y1;  // quad corners (exclusive right, inclusive bottom)
    } cases[] = {{0, 0, 30, 25}, {-50, -40, 30, 25}, {20, 15, 90, 70}, {-10, -10, 80, 80}};
    for (const Case& c : cases) {
        RasterScreen scr;
        RasterScreen::SetClipRect(10, 10, 40, 30);
        DrawPoly(FILL_SOLID, {Pt(c.x0, c.y0), Pt(c.x0, c.y1), Pt(c.x1, c.y1), Pt(c.x1, c.y0)}, 5);
        // The expected area is the quad cut by the clip rectangle, with the right corner made
        // inclusive. For the second case this gives x from max(-50, 10) = 10 to min(29, 40) = 29
        // and y from 10 to 25.
        const int xa = std::max(c.x0, 10), xb = std::min(c.x1 - 1, 40);
        const int ya = std::max(c.y0, 10), yb = std::min(c.y1, 30);
        for (int y = 0; y < scr.H(); y++)
            for (int x = 0; x < scr.W(); x++) {
                const bool inside = x >= xa && x <= xb && y >= ya && y <= yb;
                ASSERT_EQ(scr.At(x, y), inside ? 5 : 0) << c.x0 << ": " << x << "," << y;
            }
    }
}

TEST(Raster, PolygonsThatDrawNothing) {
    const std::vector<std::vector<Struc_Point>> cases = {
        {Pt(5, 10), Pt(30, 10), Pt(50, 10)},               // all on one row
        {Pt(5, 10), Pt(30, 10), Pt(50, 10), Pt(7, 10)},    // a flat quad
        {Pt(5, 5), Pt(30, 5), Pt(20, 30)},                 // the order TestVisible rejects
        {Pt(5, 5), Pt(10, 10), Pt(15, 15)},                // zero determinant
        {Pt(-20, 5), Pt(-20, 30), Pt(-1, 30)},             // wholly left of the clip
        {Pt(5, 5), Pt(5, 30)},                             // too few points
    };
    for (size_t i = 0; i < cases.size(); i++) {
        RasterScreen scr;
        DrawPoly(FILL_SOLID, cases[i], 3);
        EXPECT_EQ(scr.Count(3), 0) << i;
    }
}

// With two vertices on the top row the later point becomes the start, and the differences follow
// the points on from there. For rows 5, 9, 5 the start is point 2, the next is point 0 on the same
// row (0), and the one after is point 1, four rows down (4).
TEST(Raster, TopVertexTiesGoToTheLaterPoint) {
    RasterScreen scr;
    struct Case {
        int y0, y1, y2;
        double yb, yc;  // row differences measured from the chosen top vertex
    } cases[] = {{5, 5, 9, 4, 0}, {5, 9, 5, 0, 4}, {9, 5, 5, 4, 0}};
    for (const Case& c : cases) {
        DrawWithSpy({Pt(0, c.y0), Pt(10, c.y1), Pt(20, c.y2)});
        EXPECT_EQ(YB_YA, c.yb) << c.y0 << c.y1 << c.y2;
        EXPECT_EQ(YC_YA, c.yc) << c.y0 << c.y1 << c.y2;
    }
}

TEST(Raster, EdgeStepsCarryOneSixtyFifthThousandth) {
    RasterScreen scr;
    struct Case {
        std::vector<Struc_Point> pts;
        // Steps are in 65536ths of a pixel per row, cut to an integer and raised by 1. In the
        // second case the right edge moves 9 pixels in 3 rows; as 1/3 is rounded toward zero
        // first, the product falls just short of 196608, is cut to 196607, and the added 1 gives
        // 196608. An exact 1/4 in the third case gives 16384 + 1.
        s32 left, right;
    } cases[] = {
        {{Pt(0, 0), Pt(1, 3), Pt(10, 3)}, 21846, 218454},   // 65536/3 + 1, 655360/3 + 1
        {{Pt(1, 0), Pt(0, 3), Pt(10, 3)}, -21844, 196608},  // 1/3 rounded toward zero first
        {{Pt(5, 0), Pt(5, 4), Pt(6, 4)}, 1, 16385},
    };
    for (const Case& c : cases) {
        DrawWithSpy(c.pts);
        ASSERT_EQ(FillSpy::leftSlopes.size(), 1u);
        EXPECT_EQ(FillSpy::leftSlopes[0], c.left);
        EXPECT_EQ(FillSpy::rightSlopes[0], c.right);
        // The filler is handed the row difference between top and bottom vertex: 3 in the first
        // two cases, 4 in the last.
        EXPECT_EQ(FillSpy::ns[0], c.pts[1].Y - c.pts[0].Y);
    }
}

// The rasteriser changes the rounding mode while it computes. A path that returned early without
// putting it back would alter floating-point results in the whole thread from then on, so the
// paths that draw nothing are tried as well.
TEST(Raster, RoundingModeIsRestoredOnEveryPath) {
    RasterScreen scr;
    const std::vector<std::vector<Struc_Point>> cases = {
        {Pt(0, 0), Pt(0, 20), Pt(30, 20)},  // drawn
        {Pt(5, 5), Pt(10, 10), Pt(15, 15)},  // zero determinant
        {Pt(5, 5), Pt(30, 5), Pt(20, 30)},   // empty rows
    };
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
        for (const auto& pts : cases) {
            // Set again for each polygon, so that one failing case does not carry a wrong mode
            // into the next.
            ASSERT_EQ(std::fesetround(mode), 0);
            DrawPoly(FILL_SOLID, pts, 1);
            EXPECT_EQ(std::fegetround(), mode);
            EXPECT_EQ(RoundType, 0);
        }
        STRUC_CLIPVERTEX a{10, 0, 100, 0, 0, 0}, b{0, 0, 0, 0, 0, 0}, out{};
        // The near-plane clip changes the mode by itself, so it is checked apart from the polygon
        // path.
        Clipping_ZFPU(&a, &b, &out, 50);
        EXPECT_EQ(std::fegetround(), mode);
    }
    std::fesetround(FE_TONEAREST);
}

// The plane at 50 lies halfway between z 100 and z 0, so each interpolated value is half of a's:
// 21 becomes 10, the packed 11 and 31 become 5 and 15, and light 101 becomes 50. The two halves of
// uv are interpolated separately, with no carry between them. The field extra is not interpolated;
// it comes from the first vertex, 7 here and not the 8 between 7 and 9.
TEST(Raster, NearPlaneClipTruncatesTheMidpoint) {
    STRUC_CLIPVERTEX a{10, 21, 100, 11u | (31u << 16), 101, 7};
    STRUC_CLIPVERTEX b{0, 0, 0, 0, 0, 9};
    STRUC_CLIPVERTEX out{};
    Clipping_ZFPU(&a, &b, &out, 50);
    EXPECT_EQ(out.x, 5);
    EXPECT_EQ(out.y, 10);
    EXPECT_EQ(out.z, 50);
    EXPECT_EQ(out.uv & 0xFFFF, 5u);
    EXPECT_EQ(out.uv >> 16, 15u);
    EXPECT_EQ(out.light, 50);
    EXPECT_EQ(out.extra, 7);
    STRUC_CLIPVERTEX neg{-10, -21, 100, 0, 0, 1};
    Clipping_ZFPU(&neg, &b, &out, 50);
    EXPECT_EQ(out.x, -5);  // toward zero, not down
    EXPECT_EQ(out.y, -10);
}

TEST(Raster, DitherMaterialsClampTheirLightsInPlace) {
    RasterScreen scr;
    for (int material : {FILL_DITHER, FILL_DITHER_TABLE, FILL_DITHER_TEXTURE}) {
        std::vector<Struc_Point> pts = {Pt(0, 0, 0, 0x50), Pt(0, 20, 0, 0x800), Pt(30, 20, 0, 0xF00)};
        Fill_Type = material;
        // Called through the table with the test's own points, since the clamp to 0x100..0xDFF is
        // written back into the caller's array: 0x50 rises to 0x100, 0xF00 drops to 0xDFF, and
        // 0x800 stays.
        Fill_Saut_Normal[material](3, pts.data(), 0);
        EXPECT_EQ(pts[0].Light, 0x100) << material;
        EXPECT_EQ(pts[1].Light, 0x800) << material;
        EXPECT_EQ(pts[2].Light, 0xDFF) << material;
    }
    std::vector<Struc_Point> pts = {Pt(0, 0, 0, 0x50), Pt(0, 20, 0, 0x800), Pt(30, 20, 0, 0xF00, 0, 0, 1000)};
    // All three points get the same W, so the triangle has no change in perspective.
    pts[0].W = pts[1].W = 1000;
    DrawPoly(FILL_TEXTUREZ_DITHER, pts, 0);
    EXPECT_EQ(pts[0].Light, 0x50);  // the perspective dither is not clamped
}

TEST(Raster, FogModeRemapsOnlyTheMaterialsWithAFogForm) {
    u8 savedPalette[256];
    std::memcpy(savedPalette, Fill_Logical_Palette, 256);
    // A reversed palette makes the fog remap easy to see: colour 7 turns into 248.
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(255 - i);
    const std::vector<Struc_Point> tri = {Pt(2, 2), Pt(2, 30), Pt(40, 30)};
    struct Case {
        int material;
        u16 colour;
        u8 background;
    } cases[] = {{FILL_SOLID, 7, 0}, {FILL_FLAT, 7, 0}, {FILL_TRAME, 7, 0}, {FILL_TRANSPARENT, 0x35, 0x8A}};
    for (const Case& c : cases) {
        RasterScreen plain(64, 48, c.background);
        DrawPoly(c.material, tri, c.colour);
        const std::vector<u8> normal = plain.Pixels();
        plain.Clear(c.background);
        Switch_Fog();
        DrawPoly(c.material, tri, c.colour);
        const std::vector<u8> fog = plain.Pixels();
        for (size_t i = 0; i < normal.size(); i++) {
            // Only pixels the polygon drew go through the palette; the background stays. The
            // transparent material has no fog form, so its picture must be the same in both modes.
            const u8 expect = (c.material == FILL_TRANSPARENT || normal[i] == c.background)
                                  ? normal[i]
                                  : Fill_Logical_Palette[normal[i]];
            ASSERT_EQ(fog[i], expect) << c.material << " at " << i;
        }
    }
    std::memcpy(Fill_Logical_Palette, savedPalette, 256);
}

TEST(Raster, DepthModesWithEveryTestPassingDrawWhatNormalDraws) {
    Lcg rng{12345};
    for (int material : {FILL_SOLID, FILL_TRANSPARENT, FILL_TRAME}) {
        for (int t = 0; t < 60; t++) {
            std::vector<Struc_Point> tri;
            // Corners range from -20 to 79 across and -15 to 64 down on a 64 x 48 screen, so many
            // triangles cross its borders. Those facing the wrong way draw nothing, which must
            // hold in all three modes alike.
            for (int k = 0; k < 3; k++)
                tri.push_back(Pt(rng.Next(100) - 20, rng.Next(80) - 15, u16(rng.Next(65536))));
            const u16 colour = u16(rng.Next(256));
            std::vector<u8> ref;
            for (void (*mode)() : {Switch_Normal, Switch_ZBuffer, Switch_NZW}) {
                // A new screen for each mode, so that the depths written in the z-buffer mode
                // cannot make the test-only mode reject pixels.
                RasterScreen scr(64, 48, 0x47);
                mode();
                DrawPoly(material, tri, colour);
                // The normal mode comes first in the list and supplies the reference for the other
                // two.
                if (ref.empty())
                    ref = scr.Pixels();
                else
                    ASSERT_EQ(scr.Pixels(), ref) << material << " triangle " << t;
            }
        }
    }
}

// The records hold three vertex indices as low and high byte, the colour at byte 8 and, for the
// flat material, the light index at byte 10. The entry points fetch everything else from the
// global point and light lists, which is why these are filled by hand first.
TEST(Raster, BodyEntryPointsReadTheirRecords) {
    RasterScreen scr;
    const TYPE_PT savedPts[3] = {Obj_ListProjectedPoints[0], Obj_ListProjectedPoints[1], Obj_ListProjectedPoints[2]};
    const TYPE_VT16 savedRot[3] = {Obj_ListRotatedPoints[0], Obj_ListRotatedPoints[1], Obj_ListRotatedPoints[2]};
    const u16 savedLight = ListLights[5];
    const s32 savedPos = PosZWr;
    const u32 savedFactor = Fill_ZBuffer_Factor;
    // Depths come from the camera only in the perspective projection; a test
    // run before this one may leave the isometric one set.
    const int savedProj = TypeProj;
    TypeProj = 0;
    Obj_ListProjectedPoints[0] = {4, 4};
    Obj_ListProjectedPoints[1] = {4, 30};
    Obj_ListProjectedPoints[2] = {40, 30};
    for (int i = 0; i < 3; i++) Obj_ListRotatedPoints[i] = {0, 0, -600, 0};
    PosZWr = -400;
    Fill_ZBuffer_Factor = 89478;
    ListLights[5] = 0x0A00;  // shade step 10

    // Flat: record colour 250 plus shade 10 wraps to 4.
    const u8 flat[12] = {0, 0, 1, 0, 2, 0, 0, 0, 250, 0, 5, 0};
    // The table has four entries per material, and the record starts at its vertex indices.
    Poly_Jump[FILL_FLAT * 4](FILL_FLAT * 4, flat);
    EXPECT_GT(scr.Count(4), 100);
    // The shaded colour is the only one drawn: 250 + 10 = 260, kept to a byte, is 4.
    EXPECT_EQ(scr.Count(4), int(scr.Drawn().size()));

    // Solid in a depth mode: every vertex at camera depth 1000.
    scr.Clear(0);
    Switch_ZBuffer();
    const u8 solid[12] = {0, 0, 1, 0, 2, 0, 0, 0, 77, 0, 0, 0};
    // Entry 2 of the material's four is used for the depth mode.
    Poly_Jump[FILL_SOLID * 4 + 2](FILL_SOLID * 4 + 2, solid);
    EXPECT_EQ(scr.At(10, 25), 77);
    // The point's -600 and PosZWr's -400 add up to a camera depth of 1000; scaled, 1000 * 89478 /
    // 65536 leaves 1365 in the cell.
    EXPECT_EQ(scr.Z(10, 25), (1000u * 89478u) >> 16);

    // A vertex index beyond any body draws nothing.
    scr.Clear(0);
    // The third index is 0x0230 = 560. It must be refused before the point lists are read at that
    // place.
    const u8 bad[12] = {0, 0, 1, 0, 0x30, 0x02, 0, 0, 77, 0, 0, 0};
    Poly_Jump[FILL_SOLID * 4](FILL_SOLID * 4, bad);
    EXPECT_EQ(scr.Count(77), 0);

    // Later tests and the body code use the same lists, so the borrowed entries go back.
    for (int i = 0; i < 3; i++) Obj_ListProjectedPoints[i] = savedPts[i], Obj_ListRotatedPoints[i] = savedRot[i];
    ListLights[5] = savedLight;
    PosZWr = savedPos;
    Fill_ZBuffer_Factor = savedFactor;
    TypeProj = savedProj;
}

// A larger depth is farther away. The triangle lies at 500: cells at 400 hide it, while equal
// cells at 500 let it through, so an equal depth counts as visible. One cell is enough to make the
// whole polygon visible: (10, 25) is inside the triangle, and its 600 lies behind it. The answer
// must be the same in normal mode, where other materials ignore depth.
TEST(Raster, OcclusionProbeDrawsNothingAndReportsVisibility) {
    RasterScreen scr(64, 48, 0x11);
    const std::vector<Struc_Point> tri = {Pt(2, 2, 500), Pt(2, 30, 500), Pt(40, 30, 500)};
    struct Case {
        u16 stored;
        bool poke;  // one cell in front of the polygon lets one pixel through
        s32 hidden;
    } cases[] = {{400, false, 1}, {400, true, 0}, {500, false, 0}, {0xFFFF, false, 0}};
    for (void (*mode)() : {Switch_Normal, Switch_ZBuffer, Switch_NZW, Switch_FogZBuffer}) {
        for (const Case& c : cases) {
            scr.ClearDepth(c.stored);
            if (c.poke) scr.Z(10, 25) = 600;
            mode();
            const std::vector<u16> depthBefore = scr.Depths();
            DrawPoly(FILL_FLAG_ZBUFFER, tri, 0);
            EXPECT_EQ(IsPolygonHidden, c.hidden) << c.stored << c.poke;
            // Neither the picture nor the depths may change, in the modes that write depth as
            // well.
            EXPECT_EQ(scr.Count(0x11), scr.W() * scr.H());
            EXPECT_EQ(scr.Depths(), depthBefore);
        }
    }
}

// The winding decides: with y pointing down, (0,0), (0,10), (10,10) has the cross product 0 * 10 -
// 10 * 10 = -100 and is visible, while the reversed order gives +100 and is not. Zero still counts
// as visible. A vertex with both coordinates at -32768 is marked as not projected and hides the
// polygon in whichever place it stands.
TEST(Raster, TestVisible) {
    const TYPE_PT saved[3] = {Obj_ListProjectedPoints[0], Obj_ListProjectedPoints[1], Obj_ListProjectedPoints[2]};
    struct Case {
        TYPE_PT a, b, c;
        bool visible;
    } cases[] = {
        {{0, 0}, {0, 10}, {10, 10}, true},            // drawn order
        {{0, 0}, {10, 10}, {0, 10}, false},           // reversed
        {{0, 0}, {5, 5}, {10, 10}, true},             // degenerate counts as visible
        {{-32768, -32768}, {0, 10}, {10, 10}, false}, // unprojectable vertex
        {{0, 0}, {0, 10}, {-32768, -32768}, false},
        {{-32768, 0}, {-32768, 10}, {10, 10}, true},  // one coordinate alone is ordinary
    };
    for (const Case& c : cases) {
        Obj_ListProjectedPoints[0] = c.a;
        Obj_ListProjectedPoints[1] = c.b;
        Obj_ListProjectedPoints[2] = c.c;
        EXPECT_EQ(TestVisible(0, 1, 2), c.visible) << c.a.X << "," << c.b.X << "," << c.c.X;
    }
    // An index past the point list makes the polygon invisible, so its entry is never used.
    EXPECT_FALSE(TestVisible(0, 1, 600));
    for (int i = 0; i < 3; i++) Obj_ListProjectedPoints[i] = saved[i];
}

// The second pointer names the last element itself, not the place after it. The keys 0x7FFF0000
// and -0x70000000 are farther apart than 32 signed bits can hold, so a comparison by subtraction
// would order them wrongly.
TEST(Raster, QuickSortOrdersInclusiveRanges) {
    struct Case {
        std::vector<s32> keys;
    } cases[] = {{{5}}, {{3, 1, 2}}, {{2, 2, 1, 2, 0}}, {{-5, 7, 0x7FFF0000, -0x70000000, 3, 3, 9, 1}}};
    for (const Case& c : cases) {
        std::vector<s32> up = c.keys, down = c.keys;
        QuickSort(up.data(), up.data() + up.size() - 1);
        QuickSortInv(down.data(), down.data() + down.size() - 1);
        std::vector<s32> want = c.keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(up, want);
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(down, want);
    }
    s32 two[2] = {9, 1};
    QuickSort(&two[1], &two[0]);  // last before first: nothing
    EXPECT_EQ(two[0], 9);
    // A range of one element is legal and leaves its neighbour alone.
    QuickSort(&two[0], &two[0]);
    EXPECT_EQ(two[1], 1);
}

// Each switch has to set the dispatch table and all three flags, also those that become 0;
// otherwise the mode set before would shine through. The test-only modes set the z flag together
// with the nzw flag, as they still compare depths.
TEST(Raster, RenderModeSwitchesSetTheirFlags) {
    struct Case {
        void (*sw)();
        const PolyDispatchFn* table;
        u8 z, nzw, fog;
    } cases[] = {{Switch_Normal, Fill_N_Table_Jumps, 0, 0, 0},      {Switch_Fog, Fill_Fog_Table_Jumps, 0, 0, 1},
                 {Switch_ZBuffer, Fill_ZBuf_Table_Jumps, 1, 0, 0},  {Switch_FogZBuffer, Fill_FogZBuf_Table_Jumps, 1, 0, 1},
                 {Switch_NZW, Fill_NZW_Table_Jumps, 1, 1, 0},       {Switch_FogNZW, Fill_FogNZW_Table_Jumps, 1, 1, 1}};
    for (const Case& c : cases) {
        c.sw();
        EXPECT_EQ(Fill_Saut_Normal, c.table);
        EXPECT_EQ(Fill_Flag_ZBuffer, c.z);
        EXPECT_EQ(Fill_Flag_NZW, c.nzw);
        EXPECT_EQ(Fill_Flag_Fog, c.fog);
    }
    // Clip masks: depth bit in the depth modes, always for materials 24 and 25.
    RasterScreen scr;
    // W is 1 in every point, because the list below includes perspective materials that use it.
    const std::vector<Struc_Point> tri = {Pt(1, 1, 0, 0, 0, 0, 1), Pt(1, 9, 0, 0, 0, 0, 1), Pt(9, 9, 0, 0, 0, 0, 1)};
    struct Mask {
        void (*sw)();
        int material;
        u8 mask;
    } masks[] = {{Switch_Normal, FILL_SOLID, 0x01},       {Switch_ZBuffer, FILL_SOLID, 0x11},
                 {Switch_Fog, FILL_GOURAUD, 0x03},        {Switch_NZW, FILL_GOURAUD_TEXTURE, 0x17},
                 {Switch_Normal, FILL_TEXTUREZ_GOURAUD, 0x0B}, {Switch_Normal, FILL_TEXTUREZ_FOG_SMOOTH, 0x19},
                 {Switch_Fog, FILL_FLAG_ZBUFFER, 0x11}};
    for (const Mask& m : masks) {
        m.sw();
        DrawPoly(m.material, tri, 0);
        // The mask stays readable after drawing. Bit 0x10 is the one for depth: solid has 0x01 in
        // normal mode and 0x11 in the z-buffer mode, and FILL_FLAG_ZBUFFER carries it even in
        // plain fog.
        EXPECT_EQ(Fill_ClipFlag, m.mask) << m.material;
    }
    // The last switch left a fog mode on, and the mode is global.
    Switch_Normal();
}
