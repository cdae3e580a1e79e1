// Interior collision over the generated room: the point queries, the slope
// surfaces of every collision code, and the corner corrections.
#include <gtest/gtest.h>
#include <string>
#include "game/game.h"
#include "tests/world_env.h"

namespace {

using namespace fixture::room;

struct Room : ::testing::Test {
    WorldEnv env{fixture::BuildBackground(fixture::RoomArchive())};
    // Scene 4 (the test room) has the room grid whole; the house of scene 0
    // leaves out its cells that show nothing.
    void SetUp() override { ASSERT_TRUE(Grid_Build(4)); }
};

TEST_F(Room, PointQueries) {
    struct Case {
        const char* name;
        s32 x, y, z;
        u8 code;
    } cases[] = {
        {"floor", 3 * 512, 100, 3 * 512, 1},
        {"top of the grid", 0, 6400, 0, 0},
        {"layer 24", 0, 6399, 0, 0},
        {"negative x", -1, 256, 512, 0},
        {"beyond z", 512, 256, 32768, 0},
        {"wall", 0, 256, 2 * 512, 1},
        {"door opening", 100, 256, kDoorZ0 * 512 + 10, 0},
        {"lintel, second record", 100, 3 * 256, kDoorZ0 * 512, 1},
        {"slope", kSlopeX * 512 + 300, 256, kSlopeZ * 512, 2},
        {"block-less solid", kGhostX * 512, 256, kGhostZ * 512, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorldColBrick(c.x, c.y, c.z), c.code);
    }
    WorldColBrick(0, 6399, 0);
    EXPECT_EQ(YMap, 24u);
    WorldColBrick(kSlopeX * 512 + 300, 256 + 5, kSlopeZ * 512 + 511);
    EXPECT_EQ(XMap, (u32)kSlopeX);
    EXPECT_EQ(YMap, 1u);
    EXPECT_EQ(ZMap, (u32)kSlopeZ);
}

TEST_F(Room, BlocklessSolidIsSolidButNotVisible) {
    s32 x = kGhostX * 512 + 10, y = 256 + 10, z = kGhostZ * 512 + 10;
    EXPECT_EQ(WorldColBrickFull(x, y, z, 0), 1);
    EXPECT_EQ(FullWorldColBrick(x - 100, y, z, x, y, z), 1);
    EXPECT_EQ(WorldColBrickVisible(x - 2000, y, z, x, y, z), 0);
}

TEST_F(Room, VisibleLooksBackAlongTheSegment) {
    // End in the open room, halfway point inside the x = 0 wall: found.
    EXPECT_EQ(WorldColBrickVisible(-3000, 256 + 10, 2 * 512 + 10, 3000, 256 + 10, 2 * 512 + 10), 1);
    // Start and end in one cell: only the end is tested.
    EXPECT_EQ(WorldColBrickVisible(100, 256 + 10, 2 * 512 + 10, 600, 256 + 10, 2 * 512 + 10), 0);
    EXPECT_EQ(WorldColBrickVisible(600, 256 + 10, 2 * 512 + 10, 100, 256 + 10, 2 * 512 + 10), 1);
    // Falling 400 units from layer 1 to below the grid: the end is outside,
    // the halfway point (y 100) is in the floor. The vertical step is looked
    // back along while it is longer than one layer (256), not half a cell.
    EXPECT_EQ(WorldColBrickVisible(3 * 512 + 10, 300, 3 * 512 + 10, 3 * 512 + 10, -100, 3 * 512 + 10), 1);
    // Dropping 282 units from the wall over the doorway (layer 4) into its
    // opening (layer 2): the end is open, the halfway point is the lintel.
    EXPECT_EQ(WorldColBrickVisible(100, 4 * 256 + 10, kDoorZ0 * 512 + 10, 100, 2 * 256 + 240, kDoorZ0 * 512 + 10), 1);
}

TEST_F(Room, FullQueryLooksAboveAndBelow) {
    EXPECT_EQ(WorldColBrickFull(1000, -1, 99999, 0), 1);
    EXPECT_EQ(WorldColBrickFull(33000, -1, 0, 0), 0);
    // In the door opening (layers 1 and 2 empty, the lintel on layer 3): the
    // body's height decides whether the lintel counts.
    s32 x = 100, y = 256 + 10, z = kDoorZ0 * 512 + 10;
    EXPECT_EQ(WorldColBrickFull(x, y, z, 0), 0);
    EXPECT_EQ(WorldColBrickFull(x, y, z, 256), 0);
    EXPECT_EQ(WorldColBrickFull(x, y, z, 257), 1);
    EXPECT_EQ(WorldColBrickFull(x, 22 * 256, z, 5000), 0);   // never above layer 24
}

TEST_F(Room, GroundCodes) {
    EXPECT_EQ(WorldCodeBrick(3 * 512, -1, 3 * 512), 0);
    EXPECT_EQ(WorldCodeBrick(3 * 512, 6400, 3 * 512), 0);
    EXPECT_EQ(WorldCodeBrick(3 * 512, 10, 3 * 512), kFloorGround);
    EXPECT_EQ(WorldCodeBrick(kStepX * 512, 256, kStepZ * 512), kStepGround);
    EXPECT_EQ(WorldCodeBrick(kGhostX * 512, 256, kGhostZ * 512), 0);
    EXPECT_EQ(WorldCodeBrick(10, 3 * 256, kDoorZ0 * 512), kPairGround);   // cell names record 1
}

// Heights of every code at the corners, the centre and one inside point of a
// cell whose floor is at 512, worked out from the profiles by hand.
TEST(Slope, HeightOfEveryCode) {
    const s32 pts[6][2] = {{0, 0}, {511, 0}, {0, 511}, {511, 511}, {256, 256}, {100, 300}};
    const s32 want[14][6] = {
        {0, 0, 0, 0, 0, 0},              {0, 0, 0, 0, 0, 0},
        {0, 255, 0, 255, 128, 50},       {0, 0, 255, 255, 128, 150},
        {256, 256, 1, 1, 128, 106},      {256, 1, 256, 1, 128, 206},
        {0, 255, 255, 255, 128, 150},    {256, 256, 256, 1, 128, 206},
        {256, 256, 1, 255, 128, 106},    {256, 1, 256, 255, 128, 206},
        {0, 0, 0, 255, 128, 50},         {256, 1, 1, 1, 128, 106},
        {0, 255, 0, 1, 128, 50},         {0, 0, 255, 1, 128, 150},
    };
    for (int code = 0; code < 14; code++)
        for (int p = 0; p < 6; p++) {
            s32 h = SlopeHeight((u8)code, pts[p][0], pts[p][1], 512);
            EXPECT_EQ(h, code < 2 ? 0 : 512 + want[code][p]) << "code " << code << " at " << pts[p][0] << "," << pts[p][1];
        }
    // Beyond both ends of the cell the profiles hold their end heights.
    EXPECT_EQ(SlopeHeight(2, -40, 0, 512), 512);
    EXPECT_EQ(SlopeHeight(2, 700, 0, 512), 768);
    EXPECT_EQ(SlopeHeight(5, -40, 0, 512), 768);
    EXPECT_EQ(SlopeHeight(5, 512, 0, 512), 512);
    EXPECT_EQ(SlopeHeight(14, 256, 256, 512), 0);
}

TEST_F(Room, ReajustPutsTheCandidateOnTheSlope) {
    APtObj = &ListObjet[0];
    APtObj->WorkFlags = 0;
    s32 x = kSlopeX * 512 + 256, z = kSlopeZ * 512 + 100;
    struct Case {
        s32 y;
        u32 flags;
        s32 want;
    } cases[] = {{300, 0, 384}, {500, 0, 384}, {500, WF_CLIMB, 500}, {300, WF_CLIMB, 384}};
    for (const Case& c : cases) {
        APtObj->WorkFlags = c.flags;
        Nxw = x, Nyw = c.y, Nzw = z;
        ReajustPos(WorldColBrick(Nxw, Nyw, Nzw));
        EXPECT_EQ(Nyw, c.want) << c.y << " " << c.flags;
    }
    // On layer 0 a height of 0 changes nothing.
    Nxw = 0, Nyw = 77, Nzw = 0;
    WorldColBrick(0, 0, 0);
    ReajustPos(2);
    EXPECT_EQ(Nyw, 77);
    APtObj->WorkFlags = 0;
}

// A lookup outside the grid leaves map indices that name no cell (a point
// below the grid reads as layer 0xFFFFFF): the surface of such a cell is
// none, whatever code it is asked for, and the candidate stays.
TEST_F(Room, ReajustOutsideTheGridLeavesTheCandidateAlone) {
    APtObj = &ListObjet[0];
    APtObj->WorkFlags = 0;
    struct Case {
        const char* name;
        s32 x, y, z;
        u8 code;
    } cases[] = {
        {"just below the grid", 3 * 512, -1, 3 * 512, 0},
        {"far below the grid", 6000, -300000, 9000, 0},
        {"below, asked for a slope", 3 * 512, -1, 3 * 512, 2},
        {"negative x, asked for a slope", -700, 256, 512, 6},
        {"beyond z, asked for a slope", 512, 256, 40000, 13},
        {"above the grid, asked for a slope", 512, 7000, 512, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldColBrick(c.x, c.y, c.z);
        Nxw = c.x, Nyw = c.y, Nzw = c.z;
        ReajustPos(c.code);
        EXPECT_EQ(Nxw, c.x);
        EXPECT_EQ(Nyw, c.y);
        EXPECT_EQ(Nzw, c.z);
    }
}

// The hero's corner corrections on a candidate that fell below the floor.
TEST_F(Room, CornerTestsBelowTheGridKeepTheCandidate) {
    APtObj = &ListObjet[0];
    APtObj->WorkFlags = 0;
    APtObj->XMin = APtObj->ZMin = -100, APtObj->XMax = APtObj->ZMax = 100, APtObj->YMin = 0, APtObj->YMax = 600;
    OldX = 6000, OldY = 10, OldZ = 9000;
    for (s32 y : {-1, -257, -40000}) {
        SCOPED_TRACE(y);
        Nxw = SaveNxw = 6000, Nyw = SaveNyw = y, Nzw = SaveNzw = 9000;
        DoCornerReajustJorvel(-100, 0, -100);
        DoCornerReajust(100, 0, 100);
        EXPECT_EQ(Nxw, 6000);
        EXPECT_EQ(Nzw, 9000);
    }
}

TEST(Slope, ExtraSitsOnItsCellLessItsOffset) {
    T_EXTRA e{};
    s16 off = 10;
    e.X = 3 * 512 + 256, e.Y = 2 * 256 + 20, e.Z = 512;
    ReajustPosExtra(&e, 2, &off);
    EXPECT_EQ(e.Y, 512 + 128 - 10);
    e.Y = 2 * 256 + 20;
    ReajustPosExtra(&e, 1, &off);   // no surface: the top of the cell
    EXPECT_EQ(e.Y, 768 - 10);
    e.X = 3 * 512, e.Y = 20;        // rising at its low end on layer 0: height 0, nothing moves
    ReajustPosExtra(&e, 2, &off);
    EXPECT_EQ(e.Y, 20);
}

struct Corner : Room {
    void Place(s32 oldX, s32 oldZ, s32 nx, s32 nz) {
        APtObj = &ListObjet[0];
        APtObj->XMin = APtObj->ZMin = -100;
        APtObj->XMax = APtObj->ZMax = 100;
        APtObj->YMax = 1000;
        APtObj->WorkFlags = 0;
        OldX = oldX, OldY = 256, OldZ = oldZ;
        Nxw = SaveNxw = nx, Nyw = SaveNyw = 256, Nzw = SaveNzw = nz;
        Col1 = 0;
    }
};

TEST_F(Corner, SlidesAlongAWallFace) {
    // Moving toward the x = 0 wall: the left corner enters it, x alone is pushed back.
    Place(700, 2000, 560, 2000);
    DoCornerReajust(-100, 0, -100);
    EXPECT_EQ(Nxw, 512 + 100);
    EXPECT_EQ(Nzw, 2000);
    EXPECT_EQ(Col1, 1);
    Place(700, 2000, 560, 2000);
    EXPECT_EQ(DoCornerReajustJorvel(-100, 0, -100), 1);
    EXPECT_EQ(Nxw, 512 + 100);
    EXPECT_EQ(Col1, 1);
}

TEST_F(Corner, FreeOrOutsideCornersKeepTheCandidate) {
    Place(3000, 3000, 3100, 3000);
    DoCornerReajust(100, 0, 100);
    EXPECT_EQ(Nxw, 3100);
    EXPECT_EQ(Col1, 0);
    Place(300, 3000, 50, 3000);
    DoCornerReajust(-100, 0, 0);    // x below 0
    EXPECT_EQ(Nxw, 50);
    EXPECT_EQ(Col1, 0);
}

TEST_F(Corner, HeroAlreadyInsideASolidCellStays) {
    Place(300, 2000, 250, 1900);   // both inside the x = 0 wall
    EXPECT_EQ(DoCornerReajustJorvel(-100, 0, -100), 0);
    EXPECT_EQ(Nxw, 250);
    EXPECT_EQ(Nzw, 1900);
    EXPECT_EQ(Col1, 1);
}

// A corner that enters the block-less solid cell (5, 5) from any side pushes
// the candidate back along the axis it came in on, so that the body's box
// ends just outside the cell: its far side one unit short of the cell's near
// face, or its near side on the far face. The box is lopsided so that each
// axis must use its own extents.
TEST_F(Corner, PushedBackOutOfASolidCellOnEachSide) {
    constexpr s32 kLo = kGhostX * 512, kHi = kLo + 512, kMid = kLo + 256;
    static_assert(kGhostX == kGhostZ);
    struct Case {
        const char* name;
        s32 oldX, oldZ, nx, nz;
        s32 wantX, wantZ;
    };
    // Box: x from -100 to 100, z from -150 to 120.
    const Case cases[] = {
        {"from -x", kLo - 160, kMid, kLo - 90, kMid, kLo - 100 - 1, kMid},
        {"from +x", kHi + 140, kMid, kHi + 70, kMid, kHi + 100, kMid},
        {"from -z", kMid, kLo - 180, kMid, kLo - 110, kMid, kLo - 120 - 1},
        {"from +z", kMid, kHi + 200, kMid, kHi + 130, kMid, kHi + 150},
    };
    for (const Case& c : cases) {
        for (bool jorvel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (jorvel ? ", the hero's own test" : ""));
            Place(c.oldX, c.oldZ, c.nx, c.nz);
            APtObj->ZMin = -150, APtObj->ZMax = 120;
            const s32 dx = c.nx > c.oldX ? APtObj->XMax : APtObj->XMin;
            const s32 dz = c.nz > c.oldZ ? APtObj->ZMax : c.nz < c.oldZ ? APtObj->ZMin : 0;
            if (jorvel) {
                EXPECT_EQ(DoCornerReajustJorvel(dx, 0, dz), 1);
            } else {
                DoCornerReajust(dx, 0, dz);
            }
            EXPECT_EQ(Nxw, c.wantX);
            EXPECT_EQ(Nzw, c.wantZ);
            EXPECT_EQ(Col1, 1);
        }
    }
}

}  // namespace
