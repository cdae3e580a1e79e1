// The texture filter's blend tables: built from the scene palette at the start
// of a frame, only with the filter on and only when the palette changed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/poly.h"
#include "world/scene_palette.h"

namespace {

struct BlendTables : ::testing::Test {
    std::vector<u8> savedLut = std::vector<u8>(PolyBlendLUT, PolyBlendLUT + sizeof PolyBlendLUT);
    s32 savedFilter = PolyTexFilter;
    void SetUp() override {
        // Index 0 black, 1 white, 2 and 3 the same mid grey (ties go to 2),
        // 4 the quarter grey, 5 the three-quarter grey; the rest a far red.
        memset(s_palette, 0, sizeof s_palette);
        for (int i = 6; i < 256; i++) s_palette[3 * i] = 255;
        const u8 greys[6] = {0, 255, 127, 127, 63, 191};
        for (int i = 0; i < 6; i++) memset(s_palette + 3 * i, greys[i], 3);
        s_paletteValid = 1;
        s_tablesBuilt = 0;
        PolyTexFilter = 1;
    }
    void TearDown() override {
        memcpy(PolyBlendLUT, savedLut.data(), savedLut.size());
        PolyTexFilter = savedFilter;
        s_tablesBuilt = 0;
    }
    static u8 At(u32 t, u32 a, u32 b) { return PolyBlendLUT[(t << 16) | (a << 8) | b]; }
};

TEST_F(BlendTables, EntriesAreTheNearestColourOfTheMix) {
    BuildBlendTables();
    EXPECT_EQ(s_tablesBuilt, 1);
    // Black with white: table 0 gives 255/4 = 63, table 1 127, table 2 191.
    EXPECT_EQ(At(0, 0, 1), 4);
    EXPECT_EQ(At(1, 0, 1), 2);   // 2 and 3 tie: the lower index
    EXPECT_EQ(At(2, 0, 1), 5);
    // The other way round the weights swap.
    EXPECT_EQ(At(0, 1, 0), 5);
    EXPECT_EQ(At(2, 1, 0), 4);
    // Equal indices keep their own, even where another index has the colour.
    for (u32 t = 0; t < 3; t++) EXPECT_EQ(At(t, 3, 3), 3);
    // Two reds mix to red: the first red index.
    EXPECT_EQ(At(1, 200, 201), 6);
}

TEST_F(BlendTables, BuiltOnlyWithTheFilterOnAndAfterAPaletteChange) {
    PolyTexFilter = 0;
    memset(PolyBlendLUT, 0xEE, sizeof PolyBlendLUT);
    BuildBlendTables();
    EXPECT_EQ(At(1, 0, 1), 0xEE);
    PolyTexFilter = 2;
    BuildBlendTables();
    EXPECT_EQ(At(1, 0, 1), 2);
    // Built tables stay until the palette changes.
    PolyBlendLUT[(1 << 16) | 1] = 0xEE;
    BuildBlendTables();
    EXPECT_EQ(At(1, 0, 1), 0xEE);
    s_paletteValid = 0;
    s_tablesBuilt = 0;
    BuildBlendTables();
    EXPECT_EQ(At(1, 0, 1), 0xEE);
}

}  // namespace
