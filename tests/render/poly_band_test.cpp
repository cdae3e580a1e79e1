// Banded drawing against drawing at once: random scenes of every material in
// every render mode, with clip rectangles, textures, repeat masks and fog
// rows changing between polygons, and lines, spheres, screen-door polygons
// and occlusion probes among them. Pixels, depth cells, the copy handed on
// per band and the probes' answers must come out identical.
#pragma GCC optimize("rounding-math")

#include <gtest/gtest.h>

#include <vector>

#include "render/bodydisplay.h"
#include "render/line.h"
#include "render/poly_fill.h"
#include "render/sphere.h"
#include "tests/raster_fixture.h"

namespace {

// Differs from the 0x11 the scenes' screen starts with, so a row that was never prepared shows up
// in the pixels.
constexpr u8 kClearColour = 0x37;
std::vector<u8> s_copy;
// Half-open row ranges in the order the callbacks ran. Scenes add to them too, so a test that
// reads them has to clear them first.
std::vector<std::pair<s32, s32>> s_prepared, s_handedOn;

// Prepares rows y0 up to but not including y1, in pixels and in depth. A depth of 0xFFFF is the
// farthest a cell can hold, so the first polygon over it passes the depth test.
void ClearRows(s32 y0, s32 y1) {
    s_prepared.emplace_back(y0, y1);
    const size_t w = ModeDesiredX;
    std::fill(Log + size_t(y0) * w, Log + size_t(y1) * w, kClearColour);
    u16* z = reinterpret_cast<u16*>(PtrZBuffer);
    std::fill(z + size_t(y0) * w, z + size_t(y1) * w, u16(0xFFFF));
}

// Takes the rows as they are at the moment of the call. Anything drawn into them afterwards is
// missing from s_copy and shows as a difference from the direct run.
void CopyRows(s32 y0, s32 y1) {
    s_handedOn.emplace_back(y0, y1);
    const size_t w = ModeDesiredX;
    std::copy(Log + size_t(y0) * w, Log + size_t(y1) * w, s_copy.begin() + std::ptrdiff_t(size_t(y0) * w));
}

struct Result {
    std::vector<u8> pixels, copy;
    std::vector<u16> depths;
    std::vector<s32> probes;
};

// One random scene; `banded` draws it between PolyBand_Begin and PolyBand_End.
Result DrawScene(u32 seed, int w, int h, bool banded) {
    RasterScreen scr(w, h, 0x11);
    scr.ClearDepth(0x1234);
    // Every seventh texel is forced to 0, so that index 0 turns up all over the texture.
    for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8(((i * 2654435761u) >> 24) & (i % 7 ? 0xFF : 0));
    std::vector<u8> second(65536);
    for (int i = 0; i < 65536; i++) second[size_t(i)] = u8(i * 31 + 7);
    u8* const first = PtrMap;
    PtrTruePal = nullptr;
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i * 5 + 1);
    // Sized before drawing starts, because CopyRows writes into it without growing it.
    s_copy.assign(size_t(w) * h, 0);
    Result out;
    // Both runs must draw the same numbers from this stream, so nothing that depends on `banded`
    // may call it. C++ leaves the order of argument evaluation open, so the scene of a seed may
    // vary between builds; that is why two runs are compared here and no recorded picture is used.
    Rng rng{seed};
    if (banded) {
        PolyBand_Begin(ClearRows, CopyRows);
    } else {
        ClearRows(0, h);
    }
    void (*const modes[])() = {Switch_Normal, Switch_Fog, Switch_ZBuffer, Switch_FogZBuffer, Switch_NZW, Switch_FogNZW};
    // Mode, clip, texture, mask and fog row stay in force until changed, so a banded polygon has
    // to be drawn with the values of its own moment and not with the last ones set.
    for (int k = 0; k < 400; k++) {
        modes[rng.Next(6)]();
        // The window's left and top lie in the first half and its right and bottom in the second,
        // so it is never empty.
        if (rng.Next(8) == 0) {
            RasterScreen::SetClipRect(int(rng.Next(u32(w / 2))), int(rng.Next(u32(h / 2))),
                                      w / 2 + int(rng.Next(u32(w / 2))), h / 2 + int(rng.Next(u32(h / 2))));
        } else if (rng.Next(8) == 0) {
            RasterScreen::SetClipRect(0, 0, w - 1, h - 1);
        }
        if (rng.Next(6) == 0) SetCLUT(int(rng.Next(256)));
        PtrMap = rng.Next(2) ? first : second.data();
        RepMask = rng.Next(3) ? 0xFFFF : 0x7F7F;
        Fill_ScaledFogNear = s32(rng.Next(0x8000));
        const int kind = int(rng.Next(20));
        if (kind == 0) {
            Line_Entry(int(rng.Next(u32(w + 40))) - 20, int(rng.Next(u32(h + 40))) - 20,
                       int(rng.Next(u32(w + 40))) - 20, int(rng.Next(u32(h + 40))) - 20, int(rng.Next(256)));
            continue;
        }
        if (kind == 1) {
            Fill_Sphere(int(rng.Next(3)), int(rng.Next(256)), int(rng.Next(u32(w))), int(rng.Next(u32(h))),
                        int(rng.Next(40)), int(rng.Next(65536)));
            continue;
        }
        int material = int(rng.Next(26));
        if (kind == 2) material = FILL_TRAME;
        if (kind == 3) material = FILL_FLAG_ZBUFFER;
        const int count = 3 + int(rng.Next(3));
        const int cx = int(rng.Next(u32(w + 40))) - 20, cy = int(rng.Next(u32(h + 40))) - 20;
        // One polygon in four may be up to 203 pixels across, the others up to 43, so that both
        // small ones and ones covering much of the picture occur.
        const int size = 4 + int(rng.Next(rng.Next(4) == 0 ? 200u : 40u));
        std::vector<Struc_Point> pts;
        for (int i = 0; i < count; i++)
            pts.push_back(Pt(cx + int(rng.Next(u32(size))) - size / 2, cy + int(rng.Next(u32(size))) - size / 2,
                             u16(rng.Next(65536)), u16(rng.Next(0x1200)), u16(rng.Next(65536)), u16(rng.Next(65536)),
                             s32(0x4000 + rng.Next(0x40000))));
        // 7 is neither of the probe's answers, 0 and 1, so a probe that reports nothing is
        // noticed.
        IsPolygonHidden = 7;
        DrawPoly(material, pts, u16(rng.Next(256)));
        // Read straight after the call: even while banding, a probe must answer at once and count
        // what was drawn before it.
        if (material == FILL_FLAG_ZBUFFER) out.probes.push_back(IsPolygonHidden);
    }
    if (banded) {
        // Must come before the screen is read, since until then bands may still be waiting to be
        // drawn.
        PolyBand_End();
    } else {
        CopyRows(0, h);
    }
    out.pixels = scr.Pixels();
    out.depths = scr.Depths();
    out.copy = s_copy;
    return out;
}

}  // namespace

TEST(PolyBand, ScenesComeOutAsDrawnAtOnce) {
    struct Size {
        int w, h;
    } const sizes[] = {{160, 120}, {97, 64}, {300, 33}};
    for (const Size& size : sizes)
        for (u32 seed = 1; seed <= 6; seed++) {
            const Result direct = DrawScene(seed, size.w, size.h, false);
            const Result banded = DrawScene(seed, size.w, size.h, true);
            ASSERT_EQ(direct.pixels, banded.pixels) << size.w << "x" << size.h << " seed " << seed;
            ASSERT_EQ(direct.depths, banded.depths) << size.w << "x" << size.h << " seed " << seed;
            ASSERT_EQ(direct.copy, banded.copy) << size.w << "x" << size.h << " seed " << seed;
            ASSERT_EQ(direct.probes, banded.probes) << size.w << "x" << size.h << " seed " << seed;
            EXPECT_FALSE(g_polyBanding);
        }
}

// Every row is prepared once before anything is drawn in it and handed on
// once after, bands in order from the top; nothing kept: the same.
TEST(PolyBand, EveryRowIsPreparedAndHandedOnOnce) {
    // One row, the heights around 32, and one of several times that, so that short last bands
    // occur.
    for (int h : {1, 31, 32, 33, 100}) {
        RasterScreen scr(40, h);
        s_copy.assign(size_t(40) * h, 0);
        s_prepared.clear();
        s_handedOn.clear();
        PolyBand_Begin(ClearRows, CopyRows);
        PolyBand_End();
        // Compares the order as well as the ranges.
        ASSERT_EQ(s_prepared, s_handedOn) << h;
        s32 next = 0;
        // Each range starts where the one before ended and is not empty; with the start at 0 and
        // the end at h this leaves neither gap nor overlap.
        for (auto [y0, y1] : s_prepared) {
            EXPECT_EQ(y0, next) << h;
            EXPECT_GT(y1, y0) << h;
            next = y1;
        }
        EXPECT_EQ(next, h);
        EXPECT_EQ(scr.Count(kClearColour), 40 * h);
    }
}
