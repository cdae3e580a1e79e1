// The faster span fillers against the straightforward pixel-by-pixel forms
// they replaced, kept here as the reference: random triangles over a depth
// buffer that passes whole runs, fails whole runs and mixes, with every depth
// mode and texture filter. Pixels and depth cells must come out identical.
#pragma GCC optimize("rounding-math")

#include <gtest/gtest.h>

#include "platform/cpu_tier.h"
#include "render/poly_fill.h"
#include "tests/raster_fixture.h"

using namespace fill;

namespace {

// ---- the landscape filler as it was: a depth test per pixel ---------------

s32 RefSafeW(s32 w) { return (w >= -1 && w <= 1) ? 2 : w; }
// Subtracting as unsigned makes a difference that leaves the 32-bit range wrap instead of
// overflowing a signed value. The result is signed again because the caller divides it by 32 with
// an arithmetic shift.
s32 RefDiff(s32 a, s32 b) { return static_cast<s32>(u32(a) - u32(b)); }
// U and V carry 8 fraction bits here. The row stays in bits 8 to 15 and the column moves down to
// bits 0 to 7, so U = 0x0312 and V = 0x0540 give 0x0503, column 3 of row 5. The mask then wraps
// both at once.
u32 RefTexel(u32 U, u32 V, u32 mask) { return ((V & 0xFF00) | ((U >> 8) & 0xFF)) & mask; }

// Prepares one span for RefLoop: W at the end of each run of 32 pixels goes into the stack, and U,
// V and depth at the first pixel come from 256 / W. Fill_Cur_W and Fill_CurZBufMin must already
// hold the span's start values, and width must be at least 1, because entry 0 is read whatever the
// count is.
void RefInit(s32 uOverW, s32 vOverW, u32 width) {
    const s32 w0 = RefSafeW(Fill_Cur_W);
    const long double inv0 = 256.0L / w0;
    Fill_Cur_MapUOverW = uOverW;
    Fill_Cur_MapVOverW = vOverW;
    s32 w = w0;
    // A run cut short by the span's end still gets an entry: width 32 gives 1 run, 33 gives 2, and
    // the widest span of 2048 gives 64. The step is 32 slopes, shifted as unsigned so that a
    // negative slope is well defined.
    const u32 runs = (width + 31) >> 5, step = static_cast<u32>(Fill_W_XSlope) << 5;
    // The replaced value is carried forward, not just stored. From W = 17 with a step of -16 the
    // first entry is 1, which becomes 2, and the next is -14 rather than -15.
    for (u32 i = 0; i < runs; i++) POLYTZF_WStack.W[i] = w = RefSafeW(static_cast<s32>(static_cast<u32>(w) + step));
    POLYTZF_WStack.Count = runs;
    // Entry 0 is consumed right here, for Fill_Cur_W and for the first reciprocal, so RefLoop goes
    // on from entry 1.
    POLYTZF_WStack.Index = 1;
    Fill_Cur_W = POLYTZF_WStack.W[0];
    Fill_Cur_MapU = TruncToS32(inv0 * uOverW);
    Fill_Cur_MapV = TruncToS32(inv0 * vOverW);
    POLYTZF_Cur_ZBufOverW = Fill_CurZBufMin;
    Fill_CurZBuf = TruncToS32(inv0 * Fill_CurZBufMin * 256.0L);
    // This is the reciprocal at the end of the first run, not at its start: RefLoop multiplies by
    // it to get the values 32 pixels on. The start used inv0.
    POLYTZF_PerspInvW = 256.0L / POLYTZF_WStack.W[0];
}

// Works out U, V and depth at the end of the current run by stepping the over-W values 32 slopes
// and multiplying by the reciprocal waiting in POLYTZF_PerspInvW. The step is 32 pixels even when
// fewer remain, so a short last run is interpolated as part of a full one.
void RefLoop(u32 remaining) {
    Fill_Next_MapUOverW = static_cast<s32>(u32(Fill_Cur_MapUOverW) + (u32(Fill_MapU_XSlope) << 5));
    Fill_Next_MapVOverW = static_cast<s32>(u32(Fill_Cur_MapVOverW) + (u32(Fill_MapV_XSlope) << 5));
    POLYTZF_Next_ZBufOverW = static_cast<s32>(u32(POLYTZF_Cur_ZBufOverW) + (u32(Fill_ZBuf_XSlope) << 5));
    Fill_Next_MapU = TruncToS32(POLYTZF_PerspInvW * Fill_Next_MapUOverW);
    Fill_Next_MapV = TruncToS32(POLYTZF_PerspInvW * Fill_Next_MapVOverW);
    Fill_Next_ZBuf = TruncToS32(POLYTZF_PerspInvW * POLYTZF_Next_ZBufOverW * 256.0L);
    // Fetches the reciprocal for the following run, after the current one has been used above;
    // swapping the two would shift every W by one run. A span of 33 pixels takes entry 1 in its
    // first call and nothing in its second, where 1 pixel remains.
    if (remaining > 32 && POLYTZF_WStack.Index < POLYTZF_WStack.Count) {
        Fill_Next_W = POLYTZF_WStack.W[POLYTZF_WStack.Index++];
        POLYTZF_PerspInvW = 256.0L / Fill_Next_W;
    }
}

// Draws the rows of one filler call pixel by pixel, in runs of 32 that are perspective-correct at
// their ends and linear between. RefInit prepares each span and RefLoop supplies each run's end. Z
// chooses the depth test; Filter decides whether PolyTexFilter is looked at or taken as 0.
template <DepthMode Z, bool Filter>
void RefFogSmooth(s32 n, u32 xl, u32 xr) {
    const u8* const map = PtrMap;
    const u32 mask = RepMask;
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    const int filter = Filter ? PolyTexFilter : 0;
    WalkRows<kUseUV | kUseW | kUseZ>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        // The edges are 16.16 and the span covers columns L up to but not including R, so edges
        // within the same column draw nothing. The unsigned width below relies on this check.
        if (L >= R) return;
        u32 w = R - L;
        // The cut comes before RefInit, which bounds the W stack to 64 entries.
        if (w > 2048) w = 2048;
        s32 uw = e.u, vw = e.v;
        Fill_Cur_W = e.w;
        // From 33 pixels on, W, U and V are moved from the left edge to the span's first pixel,
        // while spans of 32 and fewer use the edge values as they stand. Depth goes in uncorrected
        // at every width.
        if (w >= 33) {
            Fill_Cur_W = StartCorrect(e.w, a, Fill_W_XSlope);
            uw = StartCorrect(e.u, a, Fill_MapU_XSlope);
            vw = StartCorrect(e.v, a, Fill_MapV_XSlope);
        }
        // RefInit takes its depth from this global, as it takes W from Fill_Cur_W, so both are set
        // ahead of the call.
        Fill_CurZBufMin = static_cast<s32>(e.z);
        RefInit(uw, vw, w);
        u8* px = line + L;
        u16* cell = Z == kNoDepth ? nullptr : ZRow(line) + L;
        for (u32 remaining = w;;) {
            RefLoop(remaining);
            // The fog distance comes from the depth at the start of the run, so one bank serves up
            // to 32 pixels and the fog can change only at run boundaries.
            const s32 dist = (Fill_CurZBuf >> 8) - Fill_ScaledFogNear;
            // Anything nearer than the fog start gets bank 0. Otherwise, with near 0x3FFF, factor
            // 341 and depth 0x7FFF, the distance 0x4000 times 341, shifted down by 8, is 0x5540,
            // and the mask leaves 0x5000, bank 5. The mask also holds the bank within 0 to 15.
            const u32 bank = dist < 0 ? 0 : ((static_cast<u32>(dist) * static_cast<u32>(Fill_Fog_Factor)) >> 8) & 0xF000;
            // A bank is 4096 bytes, 16 rows of 256 colours, and row 12 of it is the one used. The
            // texel then indexes that row directly.
            const u8* const fogRow = PtrCLUTFog + bank + 12 * 256;
            u32 U = static_cast<u32>(Fill_Cur_MapU), V = static_cast<u32>(Fill_Cur_MapV);
            // One thirty-second of the run's change, rounded down by the arithmetic shift. What
            // the rounding loses does not build up along the span, because the next run starts
            // from the exact end values.
            const u32 du = static_cast<u32>(RefDiff(Fill_Next_MapU, Fill_Cur_MapU) >> 5);
            const u32 dv = static_cast<u32>(RefDiff(Fill_Next_MapV, Fill_Cur_MapV) >> 5);
            u32 d = static_cast<u32>(Fill_CurZBuf);
            for (u32 k = remaining < 32 ? remaining : 32; k; --k) {
                // The texture is read for passing pixels alone, but the stepping below runs for
                // every pixel, so a hidden one still moves U, V and depth along.
                if (DepthPass<Z>(cell, d)) {
                    const u8 texel = map[RefTexel(U, V, mask)];
                    auto colour = [fogRow](u8 t) { return fogRow[t]; };
                    *px = filter ? Filtered<false>(map, mask, (U >> 8) & 0xFF, (V >> 8) & 0xFF, (U >> 6) & 3,
                                                   (V >> 6) & 3, texel, filter, colour)
                                 : colour(texel);
                }
                ++px;
                // Without depth the cell pointer is null and must not be moved.
                if constexpr (Z != kNoDepth) ++cell;
                d += dz;
                U += du;
                V += dv;
            }
            // Leaving before the copies matters: on the last run RefLoop has fetched no further W,
            // so Fill_Next_W does not belong to a following run.
            if (remaining <= 32) break;
            remaining -= 32;
            // The end of this run becomes the start of the next, for the over-W values that
            // RefLoop steps as well as for the divided ones the pixels use.
            Fill_Cur_MapUOverW = Fill_Next_MapUOverW;
            Fill_Cur_MapVOverW = Fill_Next_MapVOverW;
            POLYTZF_Cur_ZBufOverW = POLYTZF_Next_ZBufOverW;
            Fill_Cur_MapU = Fill_Next_MapU;
            Fill_Cur_MapV = Fill_Next_MapV;
            Fill_CurZBuf = Fill_Next_ZBuf;
            Fill_Cur_W = Fill_Next_W;
        }
    });
}

// Fills the depth buffer in blocks that pass everything, fail everything, or
// hold random depths.
void ScatterDepth(RasterScreen& scr, Rng& rng) {
    for (int y = 0; y < scr.H(); y++)
        for (int x = 0; x < scr.W(); x++) {
            // The generator's state takes part in choosing the kind, and cells of the fixed kinds
            // do not advance it. A passing or failing stretch therefore lasts until x / 29
            // changes, while random cells keep changing the choice. The depths depend on that
            // state, so two passes match only if they start from the same one.
            const int kind = (x / 29 + y / 3 + int(rng.s >> 28)) % 3;
            scr.Z(x, y) = kind == 0 ? 0xFFFF : kind == 1 ? 0 : u16(rng.Next(65536));
        }
}

// The screens the comparisons draw on: a small one, and one as wide as the
// widest span the fillers take, a few rows high, where the triangles (spread
// over a little more than the screen) give the widest spans.
struct Shape {
    // w and h are the screen's size. xRange and yRange are the exclusive bounds of the random
    // vertex coordinates before the offset is taken off: 300 less 20 gives x from -20 to 279 on a
    // 256 wide screen, so clipping at both sides is exercised.
    int w, h, xRange, yRange;
} const kShapes[] = {{256, 96, 300, 110}, {2048, 12, 2400, 20}};

}  // namespace

TEST(FillerReference, LandscapeFillerDrawsWhatThePerPixelFormDrew) {
    struct Form {
        FillerFn fast, reference;
        int filter;
    } forms[] = {
        {Filler_TextureZFogSmooth, RefFogSmooth<kNoDepth, false>, 0},
        {Filler_TextureZFogSmoothNZW, RefFogSmooth<kNZW, false>, 0},
        {Filler_TextureZFogSmoothZBuf, RefFogSmooth<kZBuf, true>, 0},
        {Filler_TextureZFogSmoothZBuf, RefFogSmooth<kZBuf, true>, 1},
        {Filler_TextureZFogSmoothZBuf, RefFogSmooth<kZBuf, true>, 2},
    };
    // The test overwrites both fog globals for each triangle, so their values are kept for
    // restoring at the end.
    const s32 near = Fill_ScaledFogNear, factor = Fill_Fog_Factor;
    Rng rng{77};
    for (const Shape& shape : kShapes)
    for (const Form& form : forms) {
        // Counts the pixels the reference changes. Without it two blank screens would compare
        // equal and a form that draws nothing would pass.
        int drawn = 0;
        for (int t = 0; t < 60; t++) {
            std::vector<Struc_Point> tri;
            for (int k = 0; k < 3; k++)
                tri.push_back(Pt(int(rng.Next(shape.xRange)) - 20, int(rng.Next(shape.yRange)) - 10, u16(rng.Next(65536)), 0,
                                 u16(rng.Next(65536)), u16(rng.Next(65536)), s32(0x4000 + rng.Next(0x40000))));
            Fill_ScaledFogNear = s32(rng.Next(0x8000));
            Fill_Fog_Factor = s32(rng.Next(1024));
            // Taken after the vertices and fog settings are drawn, so that each pass replays the
            // same random depths from here.
            const Rng start = rng;
            std::vector<u8> pixels[2];
            std::vector<u16> depths[2];
            for (int pass = 0; pass < 2; pass++) {
                RasterScreen scr(shape.w, shape.h, 0x5A);
                // Multiplying by a large odd constant and keeping the top byte scatters the
                // texels, so reading a neighbouring column or row by mistake is likely to show.
                for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8((i * 2654435761u) >> 24);
                PolyTexFilter = form.filter;
                rng = start;
                ScatterDepth(scr, rng);
                // Each pass draws from its own copy, so nothing the clipper does to the points in
                // pass 0 can reach pass 1.
                std::vector<Struc_Point> pts = tri;
                ScreenPitch = TabOffLine[1];
                Fill_Type = FILL_TEXTUREZ_FOG_SMOOTH;
                // The filler is put in place by hand and both passes go through the same
                // Fill_PolyClip, so edges, slopes and clipping are shared and a difference can
                // come only from the span code.
                Fill_Filler = pass == 0 ? form.fast : form.reference;
                Fill_ClipFlag = 0x19;
                Fill_PolyClip(int(pts.size()), pts.data());
                pixels[pass] = scr.Pixels();
                depths[pass] = scr.Depths();
                if (pass == 1) drawn += int(scr.Drawn(0x5A).size());
            }
            ASSERT_EQ(pixels[0], pixels[1]) << "width " << shape.w << " form " << (&form - forms) << " triangle " << t;
            ASSERT_EQ(depths[0], depths[1]) << "width " << shape.w << " form " << (&form - forms) << " triangle " << t;
        }
        EXPECT_GT(drawn, 10000) << "width " << shape.w << " form " << (&form - forms);
    }
    Fill_ScaledFogNear = near;
    Fill_Fog_Factor = factor;
}

// Spans the landscape filler leaves out whole, without dividing for every
// run, must be those no pixel passes: each row's cells are set just around
// the nearest depth the row's pixels have (a cell equal to it lets that pixel
// through), then the filler and the per-pixel form draw over them.
TEST(FillerReference, LandscapeSpansLeftOutWholeOnlyWhenNoPixelPasses) {
    Rng rng{91};
    // These count the rows in which the two situations really arose, so the test cannot pass by
    // never meeting them.
    int hiddenRows = 0, openRows = 0;
    for (int t = 0; t < 150; t++) {
        std::vector<Struc_Point> tri;
        const bool steep = t % 3 == 0;  // depth changing fast along the rows
        for (int k = 0; k < 3; k++)
            tri.push_back(Pt(int(rng.Next(300)) - 20, int(rng.Next(110)) - 10,
                             u16(rng.Next(steep ? 65536 : 4096) + 20000), 0, u16(rng.Next(65536)), u16(rng.Next(65536)),
                             s32(0x4000 + rng.Next(steep ? 0x40000 : 0x400))));
        // Draws on the screen installed at the time.
        auto draw = [&](FillerFn filler) {
            std::vector<Struc_Point> pts = tri;
            ScreenPitch = TabOffLine[1];
            Fill_Type = FILL_TEXTUREZ_FOG_SMOOTH;
            Fill_Filler = filler;
            Fill_ClipFlag = 0x19;
            Fill_PolyClip(int(pts.size()), pts.data());
        };
        // The depth of every pixel, from the per-pixel form over far cells.
        std::vector<u16> reach(96, 0xFFFF);
        {
            // The screen lives in this block alone and is gone before the comparison screens are
            // set up.
            RasterScreen scr(256, 96, 0x5A);
            draw(RefFogSmooth<kZBuf, false>);
            // The reference writes the depth of each pixel it draws, so the row's minimum is its
            // nearest depth. A row the triangle misses stays at 0xFFFF, which the code below reads
            // as untouched.
            for (int y = 0; y < 96; y++)
                for (int x = 0; x < 256; x++) reach[size_t(y)] = std::min(reach[size_t(y)], scr.Z(x, y));
        }
        // With a nearest depth of 20000 the cells become 20001, 20000, 19999 and 19998. The first
        // two let the nearest pixel through and the last two hide the whole row, so the decision
        // to skip a span is tried on both sides of its limit.
        for (int delta : {-1, 0, 1, 2}) {
            std::vector<u8> pixels[2];
            std::vector<u16> depths[2];
            for (int pass = 0; pass < 2; pass++) {
                RasterScreen scr(256, 96, 0x5A);
                // Untouched rows keep the farthest depth, and the lower bound of 0 stops a nearest
                // depth of 0 from wrapping round to a far cell.
                for (int y = 0; y < 96; y++)
                    for (int x = 0; x < 256; x++)
                        scr.Z(x, y) = reach[size_t(y)] == 0xFFFF ? 0xFFFF : u16(std::max(0, reach[size_t(y)] - delta));
                draw(pass == 0 ? Filler_TextureZFogSmoothZBuf : RefFogSmooth<kZBuf, true>);
                pixels[pass] = scr.Pixels();
                depths[pass] = scr.Depths();
                // Two of the deltas hide the row and one leaves it just open, so each touched row
                // adds 2 to hiddenRows and 1 to openRows. That is why the limits at the end differ
                // by a factor of two.
                if (pass == 1 && delta > 0)
                    for (int y = 0; y < 96; y++) hiddenRows += reach[size_t(y)] != 0xFFFF;
                if (pass == 1 && delta == 0)
                    for (int y = 0; y < 96; y++) openRows += reach[size_t(y)] != 0xFFFF;
            }
            ASSERT_EQ(pixels[0], pixels[1]) << "triangle " << t << " delta " << delta;
            ASSERT_EQ(depths[0], depths[1]) << "triangle " << t << " delta " << delta;
        }
    }
    EXPECT_GT(hiddenRows, 1000);
    EXPECT_GT(openRows, 500);
}

namespace {

// ---- the affine texture fillers as they were: colours of a whole chunk -----

enum class Form { Plain, FlatRow, Fog, Gouraud, Dither };
// Four rows of four thresholds, compared with the 8-bit fraction of the shade. A fraction of 0x80
// is above 8 of the 16 values, so half the pixels take the next shade row.
constexpr u8 kRefBayer[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};

// Draws affine spans in chunks: the depth test of a chunk is done first, then the colours of all
// its pixels, and MergeChunk puts the two together. Without depth, pixels are written straight
// away. Ordered allows the matrix dither, which still needs GfxDitherShading to be 1.
template <Form F, bool Key, DepthMode Z, bool Filter, bool Ordered>
void RefTextureSpans(s32 n, u32 xl, u32 xr) {
    constexpr bool shaded = F == Form::Gouraud || F == Form::Dither;
    // WalkRows is asked for the shade only in the two shaded forms and for depth only when there
    // is a depth mode.
    constexpr unsigned uses = kUseUV | (shaded ? kUseG : 0u) | (Z == kNoDepth ? 0u : kUseZ);
    const u8* const map = PtrMap;
    const u32 mask = RepMask;
    const s32 du = Fill_MapU_XSlope, dv = Fill_MapV_XSlope, dg = Fill_Gouraud_XSlope;
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    const int filter = Filter ? PolyTexFilter : 0;
    const bool ordered = Ordered && GfxDitherShading == 1;
    const u8* const shades = PtrCLUTGouraud;
    const u8* const fog = Fill_Logical_Palette;
    const u8* flatRow = nullptr;
    // Fill_Color means two things: an offset into the shade rows without depth, and the address of
    // the row itself with it.
    if constexpr (F == Form::FlatRow)
        flatRow = Z == kNoDepth ? shades + Fill_Color : reinterpret_cast<const u8*>(Fill_Color);
    const u32 pitch = ScreenPitch;
    WalkRows<uses>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        const u32 w = R - L;
        u32 U = static_cast<u32>(e.u), V = static_cast<u32>(e.v), g = static_cast<u32>(e.g);
        // From 17 pixels on, U, V and the Gouraud shade are moved to the span's first pixel. The
        // Dither form keeps the edge's shade at every width, and depth is not moved either.
        if (w >= 17) {
            U = static_cast<u32>(StartCorrect(e.u, a, du));
            V = static_cast<u32>(StartCorrect(e.v, a, dv));
            if constexpr (F == Form::Gouraud) g = static_cast<u32>(StartCorrect(e.g, a, dg));
        }
        const u8* bayerRow = kRefBayer;
        u32 bx = 0;
        if (ordered) {
            // The matrix position comes from the pixel's offset in the frame buffer, so the
            // pattern is fixed to the screen and does not move with the polygon or restart at the
            // span's left edge.
            const u32 off = static_cast<u32>(line - Log) + L;
            bayerRow = kRefBayer + ((off / pitch) & 3) * 4;
            bx = (off % pitch) & 3;
        }
        u32 v = static_cast<u32>(e.g >> 8), acc = 0;
        const u32 sv = static_cast<u32>(dg >> 8);
        u8* const px = line + L;
        u16* const cell = Z == kNoDepth ? nullptr : ZRow(line) + L;
        // With the colour key and kZBuf a see-through texel must leave its depth cell alone, which
        // is known only once the texels are read. SpanDepth is therefore told not to write, and
        // the writing is left to MergeChunk, which gets the texels.
        constexpr bool ownWrites = Key && Z == kZBuf;
        SpanDepth<Z> depth(cell, e.z, dz, w, Z == kZBuf && !ownWrites);
        u8 colours[SpanDepth<Z>::kChunk], texels[SpanDepth<Z>::kChunk];
        for (u32 k0 = 0; k0 < w; k0 += SpanDepth<Z>::kChunk) {
            const u32 m = depth.Fill(k0);
            for (u32 k = 0; k < m; k++) {
                // U and V are 16.16 here. U = 0x3F8000 gives column 63, V = 0x450000 gives row 69,
                // and a mask of 0x3F3F turns index 0x453F into 0x053F, row 5.
                const u8 texel = map[(((V >> 8) & 0xFF00) | ((U >> 16) & 0xFF)) & mask];
                const u8* row = nullptr;
                if constexpr (F == Form::Gouraud) {
                    u32 r = TableRow((g >> 16) & 0xFF);
                    // The step up is refused at row 15, so the dither cannot run past the last
                    // shade row.
                    if (ordered && r <= 14 && bayerRow[bx] < ((g >> 8) & 0xFF)) r++;
                    row = shades + (r << 8);
                } else if constexpr (F == Form::Dither) {
                    // The fraction left over from one pixel is added to the next. A steady shade
                    // of 0x580 (5.5) gives row 5 and carries 0x80, then 0x600 gives row 6 and
                    // carries 0, so the two rows alternate. The carry must be taken before v is
                    // stepped.
                    row = shades + (TableRow(((v + acc) >> 8) & 0xFF) << 8);
                    acc = (acc + (v & 0xFF)) & 0xFF;
                    v += sv;
                } else if constexpr (F == Form::FlatRow) {
                    row = flatRow;
                } else if constexpr (F == Form::Fog) {
                    row = fog;
                }
                // In the Plain form row stays null, and this branch keeps it from being read.
                auto colour = [row](u8 t) -> u8 {
                    if constexpr (F == Form::Plain) return t;
                    else return row[t];
                };
                if (Z == kNoDepth && !(Key && texel == 0)) {
                    px[k0 + k] = filter ? Filtered<Key>(map, mask, (U >> 16) & 0xFF, (V >> 16) & 0xFF, (U >> 14) & 3,
                                                        (V >> 14) & 3, texel, filter, colour)
                                        : colour(texel);
                } else if constexpr (Z != kNoDepth) {
                    // With depth, colours are computed for hidden and see-through pixels too; the
                    // mask and the texels decide in MergeChunk which of them are stored.
                    colours[k] = filter ? Filtered<Key>(map, mask, (U >> 16) & 0xFF, (V >> 16) & 0xFF, (U >> 14) & 3,
                                                        (V >> 14) & 3, texel, filter, colour)
                                        : colour(texel);
                    texels[k] = texel;
                }
                U += static_cast<u32>(du);
                V += static_cast<u32>(dv);
                if constexpr (F == Form::Gouraud) g += static_cast<u32>(dg);
                bx = (bx + 1) & 3;
            }
            // The depth passed is that of the chunk's first pixel, k0 slopes from the left edge.
            if constexpr (Z != kNoDepth)
                MergeChunk<Key, ownWrites>(px + k0, cell + k0, colours, texels, depth.Mask(), m, e.z + k0 * dz, dz);
        }
    });
}

// Uses the variant with filter and dither code only while one of those settings is in force.
// Otherwise the plain variant runs, in which both are fixed off at compile time.
template <Form F, bool Key, DepthMode Z, bool Filter, bool Ordered>
void RefTexture(s32 n, u32 l, u32 r) {
    if ((Filter && PolyTexFilter != 0) || (Ordered && GfxDitherShading == 1))
        RefTextureSpans<F, Key, Z, Filter, Ordered>(n, l, r);
    else
        RefTextureSpans<F, Key, Z, false, false>(n, l, r);
}

// The test looks a pair up by its fast pointer, so a filler belongs in the table once.
struct FillerPair {
    FillerFn fast, reference;
};

#define REF(name, form, key, z, filter, ordered) {name, RefTexture<Form::form, key, z, filter, ordered>},
// The filter and ordered flags differ by row: a row must allow the filter or dither exactly where
// its filler obeys the setting, since the test draws with random values of both.
const FillerPair kTexturePairs[] = {
    REF(Filler_Texture, Plain, false, kNoDepth, false, false)
    REF(Filler_TextureChromaKey, Plain, true, kNoDepth, false, false)
    REF(Filler_TextureFlat, FlatRow, false, kNoDepth, false, false)
    REF(Filler_TextureFlatChromaKey, FlatRow, true, kNoDepth, false, false)
    REF(Filler_TextureFog, Fog, false, kNoDepth, false, false)
    REF(Filler_TextureChromaKeyFog, Fog, true, kNoDepth, false, false)
    REF(Filler_TextureZBuf, Plain, false, kZBuf, false, false)
    REF(Filler_TextureChromaKeyZBuf, Plain, true, kZBuf, false, false)
    REF(Filler_TextureFlatZBuf, FlatRow, false, kZBuf, false, false)
    REF(Filler_TextureFlatChromaKeyZBuf, FlatRow, true, kZBuf, false, false)
    REF(Filler_TextureFogZBuf, Fog, false, kZBuf, true, false)
    REF(Filler_TextureChromaKeyFogZBuf, Fog, true, kZBuf, true, false)
    REF(Filler_TextureNZW, Plain, false, kNZW, false, false)
    REF(Filler_TextureChromaKeyNZW, Plain, true, kNZW, false, false)
    REF(Filler_TextureFlatNZW, FlatRow, false, kNZW, false, false)
    REF(Filler_TextureFlatChromaKeyNZW, FlatRow, true, kNZW, false, false)
    REF(Filler_TextureFogNZW, Fog, false, kNZW, false, false)
    REF(Filler_TextureChromaKeyFogNZW, Fog, true, kNZW, false, false)
    REF(Filler_TextureGouraud, Gouraud, false, kNoDepth, false, false)
    REF(Filler_TextureGouraudChromaKey, Gouraud, true, kNoDepth, false, false)
    REF(Filler_TextureDither, Dither, false, kNoDepth, false, false)
    REF(Filler_TextureDitherChromaKey, Dither, true, kNoDepth, false, false)
    REF(Filler_TextureGouraudZBuf, Gouraud, false, kZBuf, true, true)
    REF(Filler_TextureGouraudChromaKeyZBuf, Gouraud, true, kZBuf, true, true)
    REF(Filler_TextureGouraudNZW, Gouraud, false, kNZW, false, true)
    REF(Filler_TextureGouraudChromaKeyNZW, Gouraud, true, kNZW, false, true)
};
#undef REF

}  // namespace

// Every affine texture filler the dispatch tables reach, drawn by the current
// code and by the reference on the same screen, depth buffer and texture.
TEST(FillerReference, TextureFillersDrawWhatTheChunkFormDrew) {
    void (*const modes[])() = {Switch_Normal, Switch_Fog, Switch_ZBuffer, Switch_FogZBuffer, Switch_NZW, Switch_FogNZW};
    const int materials[] = {FILL_TEXTURE,    FILL_TEXTURE_FLAT,    FILL_GOURAUD_TEXTURE,    FILL_DITHER_TEXTURE,
                             FILL_TEXTURE_CK, FILL_TEXTURE_FLAT_CK, FILL_GOURAUD_TEXTURE_CK, FILL_DITHER_TEXTURE_CK};
    // Collects each distinct filler the dispatch picked, to be checked against the size of the
    // pair table at the end. Several of the 48 mode and material pairs share a filler.
    std::vector<FillerFn> covered;
    Rng rng{4321};
    for (const Shape& shape : kShapes)
    for (void (*mode)() : modes)
        for (int material : materials)
            for (int t = 0; t < 16; t++) {
                std::vector<Struc_Point> tri;
                // The light runs up to 0x11FF, beyond shade 15, so the clamping of the shade row
                // is exercised too.
                for (int k = 0; k < 3; k++)
                    tri.push_back(Pt(int(rng.Next(shape.xRange)) - 20, int(rng.Next(shape.yRange)) - 10, u16(rng.Next(65536)),
                                     u16(rng.Next(0x1200)), u16(rng.Next(65536)), u16(rng.Next(65536))));
                const u16 colour = u16(rng.Next(20));
                const int filter = int(rng.Next(3)), dither = int(rng.Next(2));
                const Rng start = rng;
                std::vector<u8> pixels[2];
                std::vector<u16> depths[2];
                FillerFn fast = nullptr;
                u8 clipFlag = 0;
                uintptr_t fillColour = 0;
                bool shadeRelative = false;
                for (int pass = 0; pass < 2; pass++) {
                    RasterScreen scr(shape.w, shape.h, 0x5A);
                    // Every seventh texel is forced to 0, which gives the colour-key forms
                    // see-through texels scattered over the whole texture.
                    for (int i = 0; i < 65536; i++) scr.Texel(i & 0xFF, i >> 8) = u8(((i * 2654435761u) >> 24) & (i % 7 ? 0xFF : 0));
                    // Multiplying by 5, an odd number, maps the 256 indices to 256 different
                    // values, so a wrong index into the fog row shows as a wrong pixel.
                    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i * 5 + 1);
                    PolyTexFilter = filter;
                    GfxDitherShading = dither;
                    rng = start;
                    ScatterDepth(scr, rng);
                    mode();
                    if (pass == 0) {
                        DrawPoly(material, tri, colour);
                        // Pass 0 goes through the real dispatch. The filler, clip flag and colour
                        // it leaves in the globals are what pass 1 needs to repeat the call with
                        // the reference, so pass 0 has to come first.
                        fast = Fill_Filler;
                        clipFlag = Fill_ClipFlag;
                        fillColour = Fill_Color;
                        // A shade-row address points into this screen's tables: keep it relative.
                        shadeRelative = Fill_Color >= uintptr_t(PtrCLUTGouraud) &&
                                        Fill_Color < uintptr_t(PtrCLUTGouraud) + 16 * 256;
                        // The address of row 7 is kept as 0x700, and pass 1 adds the start of its
                        // own table.
                        if (shadeRelative) fillColour -= uintptr_t(PtrCLUTGouraud);
                    } else {
                        // What the dispatcher does, with the reference filler.
                        FillerFn reference = nullptr;
                        for (const FillerPair& p : kTexturePairs)
                            if (p.fast == fast) reference = p.reference;
                        // Fails when the dispatch reaches a filler with no entry in the pair
                        // table, as a newly added one would be.
                        ASSERT_NE(reference, nullptr) << "material " << material;
                        std::vector<Struc_Point> pts = tri;
                        ScreenPitch = TabOffLine[1];
                        Fill_Type = material;
                        Fill_Filler = reference;
                        Fill_ClipFlag = clipFlag;
                        Fill_Color = shadeRelative ? uintptr_t(PtrCLUTGouraud) + fillColour : fillColour;
                        Fill_PolyClip(int(pts.size()), pts.data());
                    }
                    pixels[pass] = scr.Pixels();
                    depths[pass] = scr.Depths();
                }
                if (std::find(covered.begin(), covered.end(), fast) == covered.end()) covered.push_back(fast);
                ASSERT_EQ(pixels[0], pixels[1]) << "width " << shape.w << " material " << material << " triangle " << t;
                ASSERT_EQ(depths[0], depths[1]) << "width " << shape.w << " material " << material << " triangle " << t;
            }
    // Catches the opposite case, a pair in the table that no mode and material led to.
    EXPECT_EQ(covered.size(), std::size(kTexturePairs));
}

// The depth-tested row kernels of each CPU tier above the baseline (flat,
// shade-table and affine texture rows, with and without the colour key)
// against the baseline's, on screens from a few dozen pixels wide, where
// short rows end at the line's end, to the widest.
TEST(FillerReference, DepthTestedRowsOfEachTierDrawWhatTheBaselineDraws) {
    const int materials[] = {FILL_SOLID,      FILL_GOURAUD_TABLE,  FILL_TEXTURE, FILL_TEXTURE_FLAT,
                             FILL_TEXTURE_CK, FILL_GOURAUD_TEXTURE, FILL_GOURAUD_TEXTURE_CK};
    const Shape shapes[] = {{40, 24, 70, 30}, kShapes[0], kShapes[1]};
    const CpuTier was = CpuTier_Current();
    for (CpuTier tier : {CpuTier::Avx2, CpuTier::Avx512}) {
        // The tiers are compared by their order in the enum. A machine that supports neither tier
        // skips both and compares nothing.
        if (CpuTier_Supported() < tier) continue;
        // Seeded again for each tier, so that both tiers draw the same scenes.
        Rng rng{977};
        for (const Shape& shape : shapes)
        for (void (*mode)() : {Switch_ZBuffer, Switch_FogZBuffer})
            for (int material : materials)
                for (int t = 0; t < 16; t++) {
                    std::vector<Struc_Point> tri;
                    for (int k = 0; k < 3; k++)
                        tri.push_back(Pt(int(rng.Next(shape.xRange)) - 20, int(rng.Next(shape.yRange)) - 4,
                                         u16(rng.Next(65536)), u16(rng.Next(0x1200)), u16(rng.Next(65536)),
                                         u16(rng.Next(65536))));
                    const u16 colour = u16(rng.Next(20));
                    const Rng start = rng;
                    std::vector<u8> pixels[2];
                    std::vector<u16> depths[2];
                    for (int pass = 0; pass < 2; pass++) {
                        // The tier is set ahead of the mode switch and the drawing, so both run
                        // under the tier being compared.
                        CpuTier_Set(pass == 0 ? CpuTier::Baseline : tier);
                        RasterScreen scr(shape.w, shape.h, 0x5A);
                        for (int i = 0; i < 65536; i++)
                            scr.Texel(i & 0xFF, i >> 8) = u8(((i * 2654435761u) >> 24) & (i % 7 ? 0xFF : 0));
                        PolyTexFilter = 0;
                        GfxDitherShading = 0;
                        rng = start;
                        ScatterDepth(scr, rng);
                        mode();
                        DrawPoly(material, tri, colour);
                        pixels[pass] = scr.Pixels();
                        depths[pass] = scr.Depths();
                    }
                    // Restored before the comparisons because a failing ASSERT returns from the
                    // test at once and would leave the other tier set for the tests after it.
                    CpuTier_Set(was);
                    ASSERT_EQ(pixels[0], pixels[1]) << CpuTier_Name(tier) << " width " << shape.w << " material "
                                                    << material << " triangle " << t;
                    ASSERT_EQ(depths[0], depths[1]) << CpuTier_Name(tier) << " width " << shape.w << " material "
                                                    << material << " triangle " << t;
                }
    }
    CpuTier_Set(was);
}
