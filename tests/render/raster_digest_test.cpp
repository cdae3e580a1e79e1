// Pixel-exact guard of the whole rasteriser: a fixed stream of random polygons
// of every material, drawn in every render mode and texture-filter setting
// over a random picture and depth buffer, must leave exactly the pictures,
// depth buffers and occlusion results recorded here. Any change to set-up,
// edge walk or fillers that moves one pixel shows as a changed digest.
//
// Run with ZARN_PRINT_RASTER_DIGESTS=1 to print the table after a deliberate
// change of the pictures.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/raster_fixture.h"

namespace {

struct Fnv {
    u64 h = 0xCBF29CE484222325ull;
    void Add(const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
    }
};

struct Lcg {
    u32 s;
    u32 Next() { return s = s * 1664525u + 1013904223u; }
    int Range(int lo, int hi) { return lo + int((Next() >> 8) % u32(hi - lo + 1)); }
};

constexpr int kMaterials = 26;  // 26 and 27 are unused slots
void (*const kModes[6])() = {Switch_Normal, Switch_Fog, Switch_ZBuffer, Switch_FogZBuffer, Switch_NZW, Switch_FogNZW};

// Draws the stream for one material in one mode and digests what it left.
u64 Digest(int mode, int material) {
    Lcg rng{u32(0x9E3779B9u * u32(mode * 32 + material + 1))};
    Fnv fnv;
    for (int config = 0; config < 6; config++) {
        RasterScreen scr(208, 120);
        for (int y = 0; y < scr.H(); y++)
            for (int x = 0; x < scr.W(); x++) {
                scr.At(x, y) = u8(rng.Next() >> 24);
                scr.Z(x, y) = u16(rng.Next() >> 16);
            }
        for (int v = 0; v < 256; v++)
            for (int u = 0; u < 256; u++) scr.Texel(u, v) = (rng.Next() >> 28) == 0 ? 0 : u8(rng.Next() >> 24);
        PolyTexFilter = config % 3;
        GfxDitherShading = config / 3;
        kModes[mode]();
        for (int t = 0; t < 24; t++) {
            std::vector<Struc_Point> pts(size_t(rng.Range(3, 5)));
            // Mostly large polygons so that wide spans (start correction,
            // several perspective runs) and clipping both occur.
            const int cx = rng.Range(-20, 228), cy = rng.Range(-20, 140), r = rng.Range(4, 150);
            const s32 w0 = rng.Range(1 << 14, 1 << 22);
            for (Struc_Point& p : pts) {
                p = Pt(cx + rng.Range(-r, r), cy + rng.Range(-r, r), u16(rng.Next() >> 16),
                       u16(rng.Range(0, 0x1100)), u16(rng.Next() >> 16), u16(rng.Next() >> 16),
                       w0 + rng.Range(0, 1 << 20));
            }
            const u16 colour = u16(rng.Next() >> 16);
            IsPolygonHidden = 7;
            DrawPoly(material, pts, colour);
            fnv.Add(&IsPolygonHidden, sizeof IsPolygonHidden);
        }
        const std::vector<u8> px = scr.Pixels();
        const std::vector<u16> z = scr.Depths();
        fnv.Add(px.data(), px.size());
        fnv.Add(z.data(), z.size() * sizeof(u16));
    }
    return fnv.h;
}

// Recorded from the rasteriser as first written; one row per render mode
// (normal, fog, z-buffer, fog z-buffer, test-only, fog test-only).
constexpr u64 kDigests[6][kMaterials] = {
#include "raster_digests.inc"
};

}  // namespace

TEST(RasterDigest, EveryMaterialInEveryModeDrawsTheRecordedPictures) {
    std::vector<u8> blend(sizeof PolyBlendLUT);
    std::memcpy(blend.data(), PolyBlendLUT, blend.size());
    for (size_t i = 0; i < sizeof PolyBlendLUT; i++) PolyBlendLUT[i] = u8((i * 2654435761u) >> 13);
    const s32 fogNear = Fill_ScaledFogNear, fogFactor = Fill_Fog_Factor;
    Fill_ScaledFogNear = 0x2000;
    Fill_Fog_Factor = 341;
    u8 palette[256];
    std::memcpy(palette, Fill_Logical_Palette, 256);
    for (int i = 0; i < 256; i++) Fill_Logical_Palette[i] = u8(i * 5 + 3);

    const bool print = std::getenv("ZARN_PRINT_RASTER_DIGESTS") != nullptr;
    for (int mode = 0; mode < 6; mode++) {
        if (print) std::printf("    {");
        for (int material = 0; material < kMaterials; material++) {
            const u64 d = Digest(mode, material);
            if (print) std::printf("0x%016" PRIx64 "ull,%s", d, material % 3 == 2 ? "\n     " : " ");
            if (!print) EXPECT_EQ(d, kDigests[mode][material]) << "mode " << mode << " material " << material;
        }
        if (print) std::printf("},\n");
    }

    std::memcpy(PolyBlendLUT, blend.data(), blend.size());
    Fill_ScaledFogNear = fogNear, Fill_Fog_Factor = fogFactor;
    std::memcpy(Fill_Logical_Palette, palette, 256);
}
