// Shadows over the generated room: the ground under a point (bricks, slopes,
// actors standing there) and the filled patch.
#include <gtest/gtest.h>
#include <vector>
#include "game/game.h"
#include "render/clip.h"
#include "render/frame.h"
#include "render/poly.h"
#include "tests/world_env.h"
#include "world/shadow.h"
#include "world/sort.h"

namespace {

using namespace fixture::room;

struct Ground : ::testing::Test {
    WorldEnv env{fixture::BuildBackground(fixture::RoomArchive())};
    void SetUp() override {
        ASSERT_TRUE(Grid_Build(4));   // the test room: the room grid whole
        NbObjets = 0;
        FirstLoop = 0;
    }
    void TearDown() override { NbObjets = 0; }
};

TEST_F(Ground, GroundUnderAPoint) {
    const s32 mid = 256;
    const struct {
        const char* what;
        s32 x, y, z, ground;
    } cases[] = {
        {"open floor: layer 0 is never looked at", 4 * 512 + mid, 1000, 4 * 512 + mid, 256},
        {"in the lowest layer", 4 * 512 + mid, 100, 4 * 512 + mid, 256},
        {"on the step", kStepX * 512 + mid, 2000, kStepZ * 512 + mid, 512},
        {"above the top layer counts as layer 24", kStepX * 512 + mid, 9000, kStepZ * 512 + mid, 512},
        {"middle of the slope", kSlopeX * 512 + mid, 2000, kSlopeZ * 512 + mid, 256 + 128},
        {"x left of the grid takes column 0: the wall", -5000, 2000, 2 * 512 + mid, (kWallTop + 1) * 256},
        {"under the door's lintel from below", mid, 2 * 256 + 10, kDoorZ0 * 512 + mid, 256},
        {"above the lintel", mid, 1500, kDoorZ0 * 512 + mid, (kWallTop + 1) * 256},
        {"a cell with a code but no block is empty", kGhostX * 512 + mid, 1000, kGhostZ * 512 + mid, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GetShadow(c.x, c.y, c.z);
        EXPECT_EQ(ShadowY, c.ground);
        EXPECT_EQ(ShadowX, c.x);
        EXPECT_EQ(ShadowZ, c.z);
        EXPECT_EQ(ShadowTestObject, -1);
    }
}

// Actors drawn this frame (or all of them in a scene's first frame) whose box
// lies between the ground and the point raise the ground to their top; the
// last of them is remembered.
TEST_F(Ground, ActorsRaiseTheGround) {
    NbObjets = 3;
    for (int i = 0; i < 3; ++i) {
        T_OBJET& o = ListObjet[i];
        o.Obj.Body = 1;
        o.Flags = 0;
        o.WorkFlags = WF_WAS_DRAWN;
        o.Obj.X = 4 * 512, o.Obj.Z = 4 * 512;
        o.XMin = o.ZMin = -100, o.XMax = o.ZMax = 100;
        o.YMin = 0, o.YMax = 300;
    }
    ListObjet[0].Obj.Y = 256;   // on the floor: top 556
    ListObjet[1].Obj.Y = 556;   // on the first one: top 856
    ListObjet[2].Obj.Y = 2000;  // above the point: ignored
    GetShadow(4 * 512, 1000, 4 * 512);
    EXPECT_EQ(ShadowY, 856);
    EXPECT_EQ(ShadowTestObject, 1);

    ListObjet[1].WorkFlags = 0;   // not drawn
    GetShadow(4 * 512, 1000, 4 * 512);
    EXPECT_EQ(ShadowY, 556);
    EXPECT_EQ(ShadowTestObject, 0);
    FirstLoop = 1;                // but in the first frame everyone counts
    GetShadow(4 * 512, 1000, 4 * 512);
    EXPECT_EQ(ShadowY, 856);
    FirstLoop = 0;

    GetShadow(4 * 512 + 101, 1000, 4 * 512);   // just beside them
    EXPECT_EQ(ShadowY, 256);
    EXPECT_EQ(ShadowTestObject, -1);
}

TEST(ShadowCorners, MidpointsOfTheSidesTurned) {
    T_SORT e{0, SORT_SHADOW, 1000, 0, 2000, 900, 0, 1950, 1200, 0, 2050};
    s32 c[4][2];
    ShadowCorners(&e, 0, c);
    const s32 flat[4][2] = {{1050, 1950}, {900, 2000}, {1050, 2050}, {1200, 2000}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k][0], flat[k][0]);
        EXPECT_EQ(c[k][1], flat[k][1]);
    }
    ShadowCorners(&e, 1024 + 4096, c);   // a quarter turn: (u, v) -> (v, -u)
    const s32 turned[4][2] = {{1000 - 50, 2000 - 50}, {1000 + 0, 2000 + 100}, {1000 + 50, 2000 - 50},
                              {1000 + 0, 2000 - 200}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c[k][0], turned[k][0]);
        EXPECT_EQ(c[k][1], turned[k][1]);
    }
}

// The patch through four corners: a diamond fills a rounded shape inside the
// corners' box, a flat one fills nothing, and rows past the clip stay as they were.
TEST_F(Ground, PatchFillsInsideItsCorners) {
    std::vector<u8> shade(16 * 256);
    for (int r = 0; r < 16; ++r)
        for (int p = 0; p < 256; ++p) shade[r * 256 + p] = u8(r);
    u8* savedShade = PtrCLUTGouraud;
    PtrCLUTGouraud = shade.data();
    ShadowLevel = 5;   // row 10
    memset(NbBrickColon, 0, sizeof NbBrickColon);   // nothing in front to restore
    const struct {
        const char* what;
        s32 xs[4], ys[4];
        int clipBottom;
        bool fills;
    } cases[] = {
        {"diamond", {100, 60, 100, 140}, {60, 100, 140, 100}, 479, true},
        {"all corners equal", {100, 100, 100, 100}, {100, 100, 100, 100}, 479, false},
        {"clipped at row 90", {100, 60, 100, 140}, {60, 100, 140, 100}, 90, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memset(Log, 200, ModeDesiredX * ModeDesiredY);
        memset(Screen, 200, ModeDesiredX * ModeDesiredY);
        UnsetClip();
        ClipYMax = c.clipBottom;
        XS0 = c.xs[0], XS1 = c.xs[1], XS2 = c.xs[2], XS3 = c.xs[3];
        YS0 = c.ys[0], YS1 = c.ys[1], YS2 = c.ys[2], YS3 = c.ys[3];
        T_SORT e{0, SORT_SHADOW, 100, 0, 100, 100, 0, 100, 100, 0, 100};
        AfficheShadow(&e);
        int l = 1 << 30, t = 1 << 30, r = -1, b = -1, n = 0;
        for (u32 y = 0; y < ModeDesiredY; ++y)
            for (u32 x = 0; x < ModeDesiredX; ++x)
                if (Log[TabOffLine[y] + x] != 200) {
                    ASSERT_EQ(Log[TabOffLine[y] + x], 10);
                    l = std::min(l, int(x)), r = std::max(r, int(x)), t = std::min(t, int(y)), b = std::max(b, int(y));
                    ++n;
                }
        if (!c.fills) {
            EXPECT_EQ(n, 0);
            continue;
        }
        // The arcs pass through the sides' midpoints, inside the corners.
        EXPECT_GT(l, 60);
        EXPECT_LT(r, 140);
        EXPECT_GT(t, 60);
        EXPECT_LE(b, std::min(c.clipBottom, 140));
        EXPECT_LE(l, 81);   // reaches the midpoint of a side (80, 80)
        if (c.clipBottom == 90) {
            EXPECT_EQ(b, 90);
        }
    }
    PtrCLUTGouraud = savedShade;
}

}  // namespace
