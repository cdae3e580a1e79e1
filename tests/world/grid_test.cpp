// Interior grid build: the background archive laid out byte by byte, what the
// build makes of it, and the damaged archives it must refuse.
#include <gtest/gtest.h>
#include <functional>
#include <optional>
#include "data/files.h"
#include "data/hqr.h"
#include "game/game.h"
#include "platform/theend.h"
#include "tests/test_capture.h"
#include "tests/world_env.h"
#include "world/collision.h"
#include "world/grid.h"

namespace {

using Bytes = std::vector<u8>;
using Entries = std::vector<fixture::HqrEntry>;

void Put16(Bytes& b, size_t at, u16 v) { b[at] = (u8)v, b[at + 1] = (u8)(v >> 8); }
u32 U32At(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

// Header: grids from 1, overlays from 2, the library 3, three bricks 4..6,
// the never-drawn brick is brick 3; the scene table is entry 7.
Bytes Header() {
    return {1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 2, 0,   //
            0x28, 0x23, 0, 0, 100, 0, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0};
}

// Grid: library 0, overlay 0, blocks 1 and 2 used; every column empty but
// (2, 3): literal {1,0}, then {2,1} twice, then 22 empty; and (63, 63): 24
// empty, then a cell without block holding collision code 1.
Bytes Grid() {
    Bytes g(34 + 8192, 0);
    g[2] = 0x60;
    for (int i = 0; i < 4096; i++) Put16(g, 34 + 2 * i, 8192);
    Put16(g, 34 + 2 * (3 * 64 + 2), 8194);
    Put16(g, 34 + 2 * 4095, 8202);
    Bytes cols = {0x01, 0x18,                                        // 8192: one run of 25 empty
                  0x03, 0x40, 0x01, 0x00, 0x81, 0x02, 0x01, 0x15,    // 8194
                  0x02, 0x17, 0x40, 0x00, 0x01};                     // 8202
    g.insert(g.end(), cols.begin(), cols.end());
    return g;
}

// Library: block 1 (1x1x1) {solid, ground 0x70, brick 3}; block 2 (1x2x1)
// {solid, 0x15, brick 2}, {code 2, 0x25, brick 3}.
Bytes Library() { return {8, 0, 0, 0, 15, 0, 0, 0, 1, 1, 1, 1, 0x70, 3, 0, 1, 2, 1, 1, 0x15, 2, 0, 2, 0x25, 3, 0}; }

const Bytes kBrick1 = {1, 1, 0, 0, 1, 0x80, 9};
// 3 x 2: row 0 one skipped pixel then a fill of 2; row 1 a literal pixel then a fill pixel.
const Bytes kBrick2 = {3, 2, 0, 0, 2, 0x00, 0x81, 7, 2, 0x40, 5, 0x80, 6};
const Bytes kBrick3 = {2, 1, 0, 0, 1, 0x41, 4, 4};

Bytes Overlay() { return {1, 2, 1, 1, 0, 2, 0}; }

Bytes Table() {
    Bytes t(512, 0);
    return t;
}

Entries Archive() {
    return {{Header(), 0}, {Grid(), 1}, {Overlay(), 0}, {Library(), 0},
            {kBrick1, 0},  {kBrick2, 1}, {kBrick3, 0},  {Table(), 0}};
}

Bytes Cell(int x, int y, int z) { return {GridCell(x, y, z)[0], GridCell(x, y, z)[1]}; }

bool GridEmpty() {
    for (u32 i = 0; i < kGridCells * 2; i++)
        if (BufCube[i]) return false;
    return true;
}

TEST(Grid, BuildsTheSceneFromTheArchiveBytes) {
    WorldEnv env(Archive());
    ASSERT_TRUE(Grid_Build(5));
    // Cells at z * 3200 + x * 50 + y * 2, filled bottom-up.
    EXPECT_EQ(Cell(2, 0, 3), (Bytes{1, 0}));
    EXPECT_EQ(Cell(2, 1, 3), (Bytes{2, 1}));
    EXPECT_EQ(Cell(2, 2, 3), (Bytes{2, 1}));
    EXPECT_EQ(Cell(2, 3, 3), (Bytes{0, 0}));
    EXPECT_EQ(BufCube[3 * 3200 + 2 * 50 + 2], 2);
    EXPECT_EQ(Cell(63, 24, 63), (Bytes{0, 1}));
    EXPECT_EQ(Cell(0, 0, 0), (Bytes{0, 0}));
    // Bricks 2 and 3 only, in archive order, as compact bricks 1 and 2.
    Bytes bricks = {12, 0, 0, 0, 25, 0, 0, 0, 33, 0, 0, 0};
    bricks.insert(bricks.end(), kBrick2.begin(), kBrick2.end());
    bricks.insert(bricks.end(), kBrick3.begin(), kBrick3.end());
    EXPECT_EQ(Bytes(BufferBrick, BufferBrick + bricks.size()), bricks);
    EXPECT_EQ(Grid_BrickCount(), 2);
    // Masks: runs alternate transparent, opaque; fill and literal runs merge.
    Bytes masks = {12, 0, 0, 0, 22, 0, 0, 0, 29, 0, 0, 0,  //
                   3,  2, 0, 0, 2,  1, 2, 2, 0, 2,          //
                   2,  1, 0, 0, 2,  0, 2};
    EXPECT_EQ(Bytes(BufferMaskBrick, BufferMaskBrick + masks.size()), masks);
    // Records now name compact bricks; the never-drawn brick 3 is compact 2.
    EXPECT_EQ(Bytes(TabBlock + 8, TabBlock + 26),
              (Bytes{1, 1, 1, 1, 0x70, 2, 0, 1, 2, 1, 1, 0x15, 1, 0, 2, 0x25, 2, 0}));
    EXPECT_EQ(ForbidenBrick, 2);
    EXPECT_EQ(GriHeader, BufMap);
    // Collision codes read through the cells.
    EXPECT_EQ(WorldColBrick(2 * 512, 0, 3 * 512), 1);
    EXPECT_EQ(WorldColBrick(2 * 512 + 511, 256, 3 * 512), 2);
    EXPECT_EQ(WorldColBrick(63 * 512, 24 * 256, 63 * 512), 1);
    EXPECT_EQ(WorldColBrickVisible(63 * 512, 24 * 256, 63 * 512, 63 * 512, 24 * 256, 63 * 512), 0);
    EXPECT_EQ(WorldCodeBrick(2 * 512, 256, 3 * 512), 0x15);   // the block's first record, whatever the cell's
}

TEST(Grid, NoUsedBlockLoadsNoBrickButStillExpandsTheColumns) {
    Entries e = Archive();
    e[1].data[2] = 0;
    WorldEnv env(e);
    ASSERT_TRUE(Grid_Build(5));
    EXPECT_EQ(U32At(BufferBrick), 4u);
    EXPECT_EQ(U32At(BufferMaskBrick), 4u);
    EXPECT_EQ(ForbidenBrick, 0);
    EXPECT_EQ(Cell(2, 1, 3), (Bytes{2, 1}));
}

TEST(Grid, OverlaysAreLaidAndTakenAway) {
    WorldEnv env(Archive());
    ASSERT_TRUE(Grid_Build(5));
    T_ZONE zone{};
    zone.Type = ZONE_TYPE_GRID;
    zone.XMin = 2 * 512 + 100, zone.YMin = 3 * 256, zone.ZMin = 3 * 512;
    zone.XMax = 2 * 512 + 511, zone.YMax = 4 * 256 + 255, zone.ZMax = 3 * 512 + 511;
    FirstTime = 0;
    IncrustGrm(&zone);
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(Cell(2, 3, 3), (Bytes{1, 0}));
    EXPECT_EQ(Cell(2, 4, 3), (Bytes{2, 0}));
    EXPECT_EQ(Cell(2, 2, 3), (Bytes{2, 1}));
    FirstTime = 0;
    DesIncrustGrm(&zone);
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(Cell(2, 3, 3), (Bytes{0, 0}));
    EXPECT_EQ(Cell(2, 4, 3), (Bytes{0, 0}));
    EXPECT_EQ(Cell(2, 2, 3), (Bytes{2, 1}));

    // An overlay reaching past the top of the grid is not laid at all.
    zone.YMin = 24 * 256;
    StderrCapture err;
    IncrustGrm(&zone);
    EXPECT_NE(err.Finish().find("[grid]"), std::string::npos);
    EXPECT_EQ(Cell(2, 24, 3), (Bytes{0, 0}));
}

TEST(Grid, EmptyOverlayStillAsksForARedraw) {
    Entries e = Archive();
    e[2].data = {0, 2, 1};
    WorldEnv env(e);
    ASSERT_TRUE(Grid_Build(5));
    T_ZONE zone{};
    FirstTime = 0;
    IncrustGrm(&zone);
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(Cell(0, 0, 0), (Bytes{0, 0}));
}

// Each damage is applied after a good scene was built, so that a refused
// scene is seen not to leave the previous one behind.
TEST(Grid, DamagedArchivesAreRefusedWithoutAStaleGrid) {
    struct Case {
        const char* name;
        std::function<void(Entries&)> damage;
    };
    const Case cases[] = {
        {"column of 24 cells", [](Entries& e) { e[1].data[34 + 8192 + 1] = 0x17; }},
        {"column of 26 cells", [](Entries& e) { e[1].data[34 + 8192 + 9] = 0x16; }},
        {"column offset past the entry", [](Entries& e) { Put16(e[1].data, 34 + 2 * 7, 0xFFF0); }},
        {"literal run past the entry", [](Entries& e) { e[1].data.back() = 0; e[1].data[34 + 8202 + 2] = 0x45; }},
        {"used block absent from the library", [](Entries& e) { e[1].data[2] |= 0x10; }},
        {"block records past the library", [](Entries& e) { e[3].data[16] = 200; }},
        {"brick number past the bricks", [](Entries& e) { e[3].data[13] = 4; }},
        {"brick entry absent", [](Entries& e) { e[5].absent = true; }},
        {"brick rows past the picture", [](Entries& e) { e[5].data[1] = 200; }},
        {"brick run past the picture", [](Entries& e) { e[6].data[5] = 0x45; }},
        {"grid entry short", [](Entries& e) { e[1].data.resize(4000); }},
        {"library absent", [](Entries& e) { e[3].absent = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldEnv env(Archive());
        ASSERT_TRUE(Grid_Build(5));
        Entries e = Archive();
        c.damage(e);
        env.Write(e);
        StderrCapture err;
        EXPECT_FALSE(Grid_Build(5));
        EXPECT_NE(err.Finish().find("[grid] zrn_bkg.hqr:"), std::string::npos);
        EXPECT_FALSE(Grid_Ready());
        EXPECT_TRUE(GridEmpty());
        EXPECT_EQ(Grid_BrickCount(), 0);
        EXPECT_EQ(Grid_Block(1), nullptr);
        EXPECT_EQ(WorldColBrick(2 * 512, 0, 3 * 512), 0);
    }
}

TEST(Grid, SceneTableNamingAnotherRangeIsRefused) {
    WorldEnv env(Archive());
    TabAllCube[2 * 5 + 1] = 1;   // grid entry 2 is the first overlay
    StderrCapture err;
    EXPECT_FALSE(Grid_Build(5));
    err.Finish();
}

TEST(GridDeathTest, InitGrilleEndsTheRunOnADamagedArchive) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Entries e = Archive();
    e[1].data[34 + 8192 + 1] = 0x17;
    WorldEnv env(e);
    EXPECT_EXIT(InitGrille(5), testing::ExitedWithCode(1), "");
}

void PrintEndReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }

// The end names the failure that ended the build: an entry past the table met
// before (which the game got past) does not make a grid without room damaged
// game data.
TEST(GridDeathTest, InitGrilleWithoutRoomIsALackOfMemoryAfterAnEarlierDamage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WorldEnv env(Archive());
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "zrn_bkg.hqr");
    EXPECT_EXIT(
        {
            atexit(PrintEndReason);
            if (HQF_Init(path, 100000)) fprintf(stderr, "entry 100000 is there\n");
            BufMap = nullptr;
            InitGrille(5);
        },
        testing::ExitedWithCode(1), "reason=1 text=.*zrn_bkg.hqr");
}

TEST(Grid, RoomFromTheGeneratorLoadsOnlyTheUsedBricks) {
    WorldEnv env(fixture::BuildBackground(fixture::RoomArchive()));
    ASSERT_TRUE(Grid_Build(0));
    EXPECT_EQ(Grid_BrickCount(), 7);   // bricks 8 and 9 are named by no used block
    EXPECT_EQ(ForbidenBrick, 7);
    ASSERT_TRUE(Grid_Build(255));      // the empty grid
    EXPECT_EQ(Grid_BrickCount(), 0);
    EXPECT_TRUE(GridEmpty());
}

}  // namespace

namespace {

TEST(Grid, InitGrilleLaysTheOverlaysOfTheZonesThatAreOn) {
    using namespace fixture::room;
    WorldEnv env(fixture::BuildBackground(fixture::RoomArchive()));
    T_ZONE* savedList = ListZone;
    s32 savedCount = NbZones;
    T_ZONE zones[3] = {};
    zones[0].Type = ZONE_TYPE_GRID, zones[0].Info0 = 0, zones[0].Info2 = 0;   // off
    zones[1].Type = ZONE_TYPE_CUBE, zones[1].Info2 = 1;                       // not a grid zone
    zones[2].Type = ZONE_TYPE_GRID, zones[2].Info0 = 0, zones[2].Info2 = 1;   // closes the door
    zones[2].XMin = 0, zones[2].YMin = 256, zones[2].ZMin = kDoorZ0 * 512;
    ListZone = zones, NbZones = 3;
    InitGrille(0);
    EXPECT_EQ(Cell(0, 1, kDoorZ0), (Bytes{kWall, 0}));
    EXPECT_EQ(Cell(0, 2, kDoorZ1), (Bytes{kWall, 0}));
    zones[2].Info2 = 0;
    InitGrille(0);
    EXPECT_EQ(Cell(0, 1, kDoorZ0), (Bytes{0, 0}));
    ListZone = savedList, NbZones = savedCount;
}

}  // namespace

namespace {

// A column's 25 cells from its coded bytes, or nothing when they are refused.
std::optional<Bytes> Column(const Bytes& coded) {
    Bytes cells(kGridY * 2, 0xEE);
    if (!DecompColonne(coded.data(), coded.data() + coded.size(), cells.data())) return std::nullopt;
    return cells;
}

// n cells of {block, record}.
Bytes Cells(int n, u8 block, u8 record) {
    Bytes b;
    for (int i = 0; i < n; i++) b.push_back(block), b.push_back(record);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// Coded columns written by hand from the layout: a run byte R covers
// (R & 63) + 1 cells; bit 6 makes it a run of literal cells whatever bit 7
// says, bit 7 alone one cell repeated, neither empty cells. The runs must fill
// the 25 cells exactly and their bytes must be there.
TEST(Grid, ColumnRunsByTheirFlagBits) {
    const struct {
        const char* what;
        Bytes coded;
        std::optional<Bytes> cells;
    } cases[] = {
        {"literal with bit 7 set, repeat, empty", {3, 0xC1, 3, 1, 4, 2, 0x82, 5, 0, 0x13},
         Cat({{3, 1, 4, 2}, Cells(3, 5, 0), Cells(20, 0, 0)})},
        {"25 literal cells with bit 7 set", Cat({{1, 0xD8}, Cells(12, 7, 1), Cells(13, 8, 2)}),
         Cat({Cells(12, 7, 1), Cells(13, 8, 2)})},
        {"25 literal cells, bit 6 alone", Cat({{1, 0x58}, Cells(25, 9, 3)}), Cells(25, 9, 3)},
        {"one cell repeated 25 times", {1, 0x98, 6, 4}, Cells(25, 6, 4)},
        {"25 empty cells", {1, 0x18}, Cells(25, 0, 0)},
        {"empty, then a literal with bit 7 set on top", {2, 0x17, 0xC0, 2, 7}, Cat({Cells(24, 0, 0), {2, 7}})},
        {"a literal with bit 7 set short of its cells' bytes", {1, 0xD8, 7, 1}, std::nullopt},
        {"a literal with bit 7 set past the 25th cell", Cat({{2, 0x17, 0xC1}, {2, 7}}), std::nullopt},
        {"24 cells", {1, 0x17}, std::nullopt},
        {"26 cells", {2, 0x18, 0x00}, std::nullopt},
        {"a run past the end", {2, 0x17}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Column(c.coded), c.cells);
    }
}

// The rooms of the story (the house, scene 0, and the hall, scene 1): every
// cell the hero collides with is a block whose brick is drawn, so that
// nothing stops him that a player does not see.
TEST(Grid, EverySolidCellOfTheStorysRoomsIsDrawn) {
    WorldEnv env(fixture::BuildBackground(fixture::RoomArchive()));
    for (const u32 cube : {0u, 1u}) {
        ASSERT_TRUE(Grid_Build(cube));
        int solid = 0;
        for (u32 z = 0; z < kGridZ; z++)
            for (u32 x = 0; x < kGridX; x++)
                for (u32 y = 0; y < kGridY; y++) {
                    if (!WorldColBrick((s32)x * 512 + 256, (s32)y * 256 + 128, (s32)z * 512 + 256)) continue;
                    solid++;
                    const u8* cell = GridCell(x, y, z);
                    const u8* rec = cell[0] ? Grid_Record(cell[0], cell[1]) : nullptr;
                    const int brick = rec ? rec[2] | rec[3] << 8 : 0;
                    EXPECT_TRUE(brick != 0 && brick != ForbidenBrick && brick <= Grid_BrickCount())
                        << "scene " << cube << ": cell (" << x << ", " << y << ", " << z << ") stops the hero and "
                        << (cell[0] ? "its brick is never drawn" : "has no block");
                }
        EXPECT_GT(solid, 16 * 16) << "scene " << cube << ": the floor at least";
    }
}

