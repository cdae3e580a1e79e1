// The triangle set-up's slopes for perspective textures, against values worked
// out by hand from the set-up formulas (not taken from a run of the engine).
#include <gtest/gtest.h>

#include "render/bodydisplay.h"
#include "render/poly_fill.h"
#include "tests/raster_fixture.h"
#include "tests/setup_reference.h"

namespace {

struct Vertex {
    s16 x, y;
    u16 u, v;
    s32 w;
};

struct SlopeCase {
    const char* name;
    Vertex p[3];
    // Per pixel: U x W, V x W (x k), W (x k x 256); per row on the left edge.
    s32 uX, vX, wX, uLeft, vLeft, wLeft, left, right;
};

// With A the top vertex, B and C the next ones, YB = B.Y - A.Y, YC = C.Y - A.Y,
// det = (C.X - A.X) YB - (B.X - A.X) YC and plane(q) = (qC - qA) YB - (qB - qA) YC:
//   uX = trunc(plane(U W) x 256 / det x k), wX = trunc(plane(W) x 256 / det x k x 256),
//   k = 2^-16 (1 + 6 x 2^-23);
// the left edge runs A -> B: uLeft = trunc((UB WB - UA WA) / dY / 256),
// wLeft = trunc((WB - WA) / dY), left = trunc(dX 65536 / dY + 1); the right
// slope is that of the last right edge read, the same way.
const SlopeCase kCases[] = {
    // det 64: plane(U W) = 2^31 -> 2^33 / 2^16 = 131072 (+0.09, truncated);
    // plane(V W) = -2^30 -> -65536; plane(W) = 2^19 -> 2^21 x 2^-8 = 8192.
    // Left edge (0,0) -> (0,8): V rises by 2048 x 65536 / 8 / 256 = 65536 a
    // row, x by trunc(0 + 1) = 1. Right edge (0,0) -> (8,8): 65536 + 1.
    {"right angle, W doubling", {{0, 0, 0, 0, 65536}, {0, 8, 0, 2048, 65536}, {8, 8, 2048, 0, 131072}},
     131072, -65536, 8192, 0, 65536, 0, 1, 65537},
    // det = 8 x 6 - 2 x 4 = 40, 256 / det = 6.4. U W at A, B, C: 10.24M,
    // 115.2M, 38.4M: plane = 28.16M x 6 - 104.96M x 4 = -250.88M, x 6.4 / 65536
    // = -24500 (x k: -24500.02, truncated). V W: 20.48M, 38.4M, 122.88M: plane
    // = 542.72M -> 53000. W: -10000 x 6 - 10000 x 4 = -100000 -> -640000 / 256
    // = -2500. Left edge A -> B over 6 rows: U W by 104.96M / 6 / 256 = 68333.3,
    // V W by 17.92M / 1536 = 11666.7, W by 10000 / 6, x by 2 x 65536 / 6 + 1.
    // The last right edge read is C -> B: -6 x 65536 / 2 + 1.
    {"scalene", {{0, 0, 0x100, 0x200, 40000}, {2, 6, 0x900, 0x300, 50000}, {8, 4, 0x500, 0x1000, 30000}},
     -24500, 53000, -2500, 68333, 11666, 1666, 21846, -196607},
};

TEST(TriangleSetup, PerspectiveSlopesMatchTheFormulas) {
    for (const SlopeCase& c : kCases) {
        RasterScreen screen(64, 48, 0xEE);
        Struc_Point pts[4] = {};
        for (int i = 0; i < 3; i++) {
            pts[i].X = c.p[i].x, pts[i].Y = c.p[i].y;
            pts[i].MapU = c.p[i].u, pts[i].MapV = c.p[i].v;
            pts[i].W = c.p[i].w;
        }
        Fill_Poly(FILL_TEXTUREZ, 0, pts);
        EXPECT_EQ(Fill_MapU_XSlope, c.uX) << c.name;
        EXPECT_EQ(Fill_MapV_XSlope, c.vX) << c.name;
        EXPECT_EQ(Fill_W_XSlope, c.wX) << c.name;
        EXPECT_EQ(Fill_MapU_LeftSlope, c.uLeft) << c.name;
        EXPECT_EQ(Fill_MapV_LeftSlope, c.vLeft) << c.name;
        EXPECT_EQ(Fill_W_LeftSlope, c.wLeft) << c.name;
        EXPECT_EQ(Fill_LeftSlope, c.left) << c.name;
        EXPECT_EQ(Fill_RightSlope, c.right) << c.name;
        EXPECT_FALSE(screen.Drawn(0xEE).empty()) << c.name;
    }
}

// Today's set-up against the set-up as it was before its speed-up (kept as
// the yardstick of the set-up benchmark): the same random triangles, from
// slivers to screen-wide, with random depths over a random depth buffer, give
// the same pixels and depth cells in every depth mode. Edge rows of up to
// 1024 and more cross the bound of the reciprocal table.
TEST(TriangleSetup, SameFrameAsTheSetUpBeforeItsSpeedUp) {
    struct Mode {
        const char* name;
        void (*set)();
        FillerFn filler;
    };
    const Mode kModes[] = {{"normal", Switch_Normal, Filler_Flat},
                           {"z-buffer", Switch_ZBuffer, Filler_FlatZBuf},
                           {"test only", Switch_NZW, Filler_FlatNZW}};
    const int w = 640, h = 1080;
    u32 seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % u32(n));
    };
    for (const Mode& m : kModes) {
        std::vector<std::vector<Struc_Point>> tris;
        for (int i = 0; i < 3000; i++) {
            const int span = i % 50 == 0 ? h : i % 2 ? 40 : 6;
            const int x = rnd(w - std::min(span, w) + 1), y = rnd(h - span + 1);
            std::vector<Struc_Point> t;
            for (int k = 0; k < 3; k++)
                t.push_back(Pt(x + rnd(std::min(span, w)), y + rnd(span), u16(rnd(0x10000))));
            tris.push_back(t);
        }
        std::vector<u16> depths(size_t(w) * h);
        for (u16& d : depths) d = u16(rnd(0x10000));
        std::vector<u8> pictures[2];
        std::vector<u16> cells[2];
        for (int side = 0; side < 2; side++) {
            RasterScreen screen(w, h, 0);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) screen.Z(x, y) = depths[size_t(y) * w + x];
            m.set();
            for (size_t i = 0; i < tris.size(); i++) {
                const u16 colour = u16(1 + i % 250);
                if (side == 0) {
                    DrawPoly(FILL_SOLID, tris[i], colour);
                } else {
                    Struc_Point copy[3] = {tris[i][0], tris[i][1], tris[i][2]};
                    setup_reference::DrawSolid(copy, colour, m.filler);
                }
            }
            pictures[side] = screen.Pixels();
            cells[side] = screen.Depths();
        }
        EXPECT_TRUE(pictures[0] == pictures[1]) << m.name;
        EXPECT_TRUE(cells[0] == cells[1]) << m.name;
        EXPECT_GT(std::count(pictures[0].begin(), pictures[0].end(), 0), 0) << m.name;
    }
}

}  // namespace
