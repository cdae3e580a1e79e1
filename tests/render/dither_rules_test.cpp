// The four noise rules of the dithered shading fillers, pixel by pixel, over
// spans of one to five pixels. The expected shades were worked out from the
// rules themselves (v_k = (g0 >> 8) + k (S >> 8), the noise e_k, t_k = v_k + e_k,
// shade = t_k >> 8), not taken from a run of the fillers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/poly_fill.h"
#include "tests/raster_fixture.h"

namespace {

struct RuleFillers {
    int rule;
    std::vector<FillerFn> fillers;
};

const RuleFillers kRules[] = {
    {1, {Filler_Dither, Filler_DitherFog, Filler_DitherZBuf, Filler_DitherNZW}},
    {2, {Filler_DitherTableZBuf, Filler_DitherFogZBuf, Filler_DitherFogNZW}},
    {3, {Filler_DitherTable}},
    {4, {Filler_DitherTableNZW}},
};

struct Sequence {
    s32 g0, slope;
    int rule;
    const char* shades[5];  // spans of 1 .. 5 pixels, one hex digit a pixel
};

const Sequence kSequences[] = {
    // Shade 5.41 rising by 0.21 a pixel.
    {0x56A00, 0x3700, 1, {"5", "56", "656", "5666", "65666"}},
    {0x56A00, 0x3700, 2, {"5", "56", "566", "5666", "55666"}},
    {0x56A00, 0x3700, 3, {"5", "65", "566", "6566", "56666"}},
    {0x56A00, 0x3700, 4, {"5", "55", "556", "5567", "55676"}},
    // Shade 9.77 falling by 0.32 a pixel.
    {0x9C400, -0x5300, 1, {"A", "A9", "A99", "A9A8", "9A998"}},
    {0x9C400, -0x5300, 2, {"A", "A9", "A99", "A9A9", "A9999"}},
    {0x9C400, -0x5300, 3, {"A", "9A", "9A9", "A999", "A9A89"}},
    {0x9C400, -0x5300, 4, {"A", "A9", "A99", "A998", "A9989"}},
};

TEST(DitherRules, SequencesOverShortSpans) {
    u8 savedFog[256];
    std::memcpy(savedFog, Fill_Logical_Palette, 256);
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i);
    for (const Sequence& seq : kSequences) {
        for (const RuleFillers& r : kRules) {
            if (r.rule != seq.rule) continue;
            for (FillerFn f : r.fillers) {
                for (int w = 1; w <= 5; w++) {
                    RasterScreen scr(16, 4, 0xEE);
                    // Column 0 of the shade bank: row r holds r, so every form
                    // writes the shade itself.
                    Fill_Color = reinterpret_cast<uintptr_t>(PtrCLUTGouraud);
                    Fill_CurOffLine = Log + TabOffLine[1];
                    Fill_CurY = 1;
                    Fill_Patch = 1;
                    Fill_LeftSlope = Fill_RightSlope = 0;
                    Fill_CurGouraudMin = seq.g0, Fill_Gouraud_XSlope = seq.slope, Fill_Gouraud_LeftSlope = 0;
                    Fill_CurZBufMin = 0, Fill_ZBuf_XSlope = 0, Fill_ZBuf_LeftSlope = 0;
                    f(1, (2u << 16) + 0x8000, (u32(2 + w) << 16) + 0x8000);
                    std::string got;
                    for (int x = 2; x < 2 + w; x++) got += "0123456789ABCDEF"[scr.At(x, 1) & 15];
                    EXPECT_EQ(got, seq.shades[w - 1]) << "rule " << seq.rule << " filler " << reinterpret_cast<uintptr_t>(f) << " g0 "
                                                      << std::hex << seq.g0;
                    EXPECT_EQ(scr.At(2 + w, 1), 0xEE);
                }
            }
        }
    }
    std::memcpy(Fill_Logical_Palette, savedFog, 256);
}

}  // namespace
