// Depth sort of the scene frame: which of two boxes is drawn first, cycles,
// culling and a full list, with orders worked out by hand from the rules.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "platform/screen.h"
#include "render/camera.h"
#include "render/math3d.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "world/frame.h"
#include "world/sort.h"
#include "world/terrain.h"
#include "tests/exterior_env.h"

namespace {

struct Box6 {
    s32 x0, y0, z0, x1, y1, z1;
};

struct SortEnv {
    u32 mx = ModeDesiredX, my = ModeDesiredY;
    int cubeMode = CubeMode;
    SortEnv() {
        ModeDesiredX = 640, ModeDesiredY = 480;
        CubeMode = 0;
        CameraX = CameraY = CameraZ = 0;
        SetIsoProjection(320, 240);
        Sort_Reset();
        Sort_NewScene();
    }
    ~SortEnv() { ModeDesiredX = mx, ModeDesiredY = my, CubeMode = cubeMode; }
    static void Insert(s32 num, const Box6& b) {
        TreeInsert(s16(num), (b.x0 + b.x1) / 2, b.y0, (b.z0 + b.z1) / 2, b.x0, b.y0, b.z0, b.x1, b.y1, b.z1);
    }
    static std::vector<s32>& Drawn() {
        static std::vector<s32> v;
        return v;
    }
    static s32 Record(T_SORT* e) {
        Drawn().push_back(e->Num & SORT_INDEX_MASK);
        return 0;
    }
    static std::vector<s32> DrawAll() {
        Drawn().clear();
        EXPECT_EQ(Sort_DrawAll(Record), 0);
        return Drawn();
    }
};

// Interior: an entry whose box starts beyond the other's end on some axis lies
// in front of it (drawn later); boxes overlapping on every axis keep their
// insertion order.
TEST(Sort, InteriorOrderTable) {
    const Box6 column{1000, 0, 0, 1500, 2000, 500};
    const Box6 actorBehind{400, 256, 100, 600, 1500, 300};
    const Box6 stairTop{0, 512, 0, 200, 900, 200};
    const Box6 floorBelow{600, 256, 0, 800, 600, 200};
    const Box6 body{0, 0, 0, 400, 600, 400};
    const Box6 spriteNear{100, 0, 700, 300, 300, 900};
    const struct {
        const char* what;
        std::vector<std::pair<s32, Box6>> inserted;   // (code, box) in insertion order
        std::vector<s32> order;                      // indexes as drawn
    } cases[] = {
        {"equal boxes keep insertion order", {{SORT_ACTOR | 1, body}, {SORT_ACTOR | 2, body}}, {1, 2}},
        {"equal boxes, other insertion", {{SORT_ACTOR | 2, body}, {SORT_ACTOR | 1, body}}, {2, 1}},
        {"actor behind a column drawn first", {{SORT_ACTOR | 7, column}, {SORT_ACTOR | 3, actorBehind}}, {3, 7}},
        {"column inserted last still in front", {{SORT_ACTOR | 3, actorBehind}, {SORT_ACTOR | 7, column}}, {3, 7}},
        {"actor on the stair top before the one below in front",
         {{SORT_ACTOR | 5, floorBelow}, {SORT_ACTOR | 4, stairTop}}, {4, 5}},
        {"sprite nearer than a body is drawn after it", {{SORT_SPRITE | 9, spriteNear}, {SORT_ACTOR | 8, body}}, {8, 9}},
        {"a shadow under the body comes first",
         {{SORT_ACTOR | 1, body}, {SORT_SHADOW | 0, Box6{0, -10, 0, 400, -10, 400}}}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortEnv env;
        for (const auto& [code, box] : c.inserted) SortEnv::Insert(code | SORT_OFFSCREEN, box);
        EXPECT_EQ(SortEnv::DrawAll(), c.order);
    }
}

// a before b, b before c, c before a: the link between the two boxes that are
// furthest apart goes (the first such pair on ties); each is drawn once.
TEST(Sort, CycleDropsTheWidestLink) {
    const struct {
        const char* what;
        s32 bx0, cx0;
        std::vector<s32> order;
    } cases[] = {
        // separations a-c 200, c-b 600, b-a 900: "a before b" goes.
        {"widest", 1000, 300, {1, 2, 0}},
        // every pair 100 apart: the first pair met, "c before a", goes.
        {"tie", 200, 200, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortEnv env;
        NbTriObj = 3;
        const s32 x0[3] = {0, c.bx0, c.cx0};
        for (int i = 0; i < 3; ++i) {
            ListTri[i] = T_SORT{0, i, 0, 0, 0, x0[i], 0, 0, x0[i] + 100, 100, 100};
            SortLinks[i] = T_SORT_LINK{};
            SortLinks[i].Pending = 1;
        }
        if (c.bx0 == c.cx0) ListTri[2].ZMin = 200, ListTri[2].ZMax = 300, ListTri[2].XMin = 0, ListTri[2].XMax = 100;
        SortLinks[0].Front[0] |= 1u << 1;   // b in front of a
        SortLinks[1].Front[0] |= 1u << 2;   // c in front of b
        SortLinks[2].Front[0] |= 1u << 0;   // a in front of c
        EXPECT_EQ(SortEnv::DrawAll(), c.order);
    }
}

TEST(Sort, CullingAndFullList) {
    SortEnv env;
    const Box6 farLeft{0, 0, 20000, 100, 100, 20100};   // right edge at x < 0
    SortEnv::Insert(SORT_ACTOR | 1, farLeft);
    EXPECT_EQ(NbTriObj, 0);
    SortEnv::Insert(SORT_ACTOR | SORT_OFFSCREEN | 1, farLeft);
    ASSERT_EQ(NbTriObj, 1);
    EXPECT_EQ(ListTri[0].Num, 1) << "the off-screen bit is not stored";
    EXPECT_EQ(ListTri[0].Depth, 0);

    Sort_Reset();
    for (int i = 0; i < kMaxTri + 20; ++i) SortEnv::Insert(SORT_ACTOR | (i & SORT_INDEX_MASK), Box6{i * 10, 0, 0, i * 10 + 5, 5, 5});
    EXPECT_EQ(NbTriObj, kMaxTri);
    EXPECT_EQ(SortEnv::DrawAll().size(), size_t(kMaxTri));
}

// A restart asked for by the drawing stops the loop with its value.
TEST(Sort, DrawingStopsOnRestart) {
    SortEnv env;
    SortEnv::Insert(SORT_ACTOR | SORT_OFFSCREEN | 1, Box6{0, 0, 0, 10, 10, 10});
    SortEnv::Insert(SORT_ACTOR | SORT_OFFSCREEN | 2, Box6{100, 0, 0, 110, 10, 10});
    static int calls;
    calls = 0;
    EXPECT_EQ(Sort_DrawAll([](T_SORT*) -> s32 { return ++calls == 1 ? 1 : 0; }), 1);
    EXPECT_EQ(calls, 1);
}

// In a labyrinth an actor that checks its ground code and stands above the
// first block row gets a brick redraw entry around the 512 cell it is in,
// one block row high (rounding toward zero on negative coordinates).
TEST(Sort, LabyrinthActorGetsItsBrickRedrawBox) {
    SortEnv env;
    const s32 keptMaze = ModeLabyrinthe;
    const int keptShadow = Shadow;
    const T_OBJET kept = ListObjet[3];
    const struct {
        s32 maze, flags, y;
        bool redraw;
    } cases[] = {{1, OBJ_CHECK_CODE_JEU, 700, true}, {0, OBJ_CHECK_CODE_JEU, 700, false},
                 {1, 0, 700, false}, {1, OBJ_CHECK_CODE_JEU, 256, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maze << " " << c.flags << " " << c.y);
        Sort_Reset();
        ModeLabyrinthe = c.maze;
        Shadow = 0;
        T_OBJET& o = ListObjet[3];
        o = T_OBJET{};
        o.Flags = c.flags;
        o.Obj.Body = 0;
        o.Obj.X = 1300, o.Obj.Y = c.y, o.Obj.Z = -700;
        Frame_InsertActor(3, 1);
        const T_SORT* brick = nullptr;
        for (int i = 0; i < NbTriObj; i++)
            if (ListTri[i].Num == (SORT_BRICK | 3)) brick = &ListTri[i];
        ASSERT_EQ(brick != nullptr, c.redraw);
        if (!brick) continue;
        EXPECT_EQ(brick->X, 1300);
        EXPECT_EQ(brick->Z, -700);
        EXPECT_EQ(brick->XMin, 1024 - 512);
        EXPECT_EQ(brick->XMax, 1024 + 1024);
        EXPECT_EQ(brick->ZMin, -512 - 512);
        EXPECT_EQ(brick->ZMax, -512 + 1024);
        EXPECT_EQ(brick->YMin, 512 - 1);
        EXPECT_EQ(brick->YMax, 512);
    }
    ListObjet[3] = kept;
    ModeLabyrinthe = keptMaze, Shadow = keptShadow;
}

}  // namespace

// ---- Outdoors: the perspective branch -----------------------------------------------

namespace {

struct ExteriorSort : testing::Test {
    ExteriorEnv env{640, 480};
    void SetUp() override {
        ASSERT_TRUE(env.ok);
        Sort_Reset();
        Sort_NewScene();
    }
    // A cube of half-size 200 around (x, y, z), its reference point at its foot.
    static void Insert(s32 num, s32 x, s32 y, s32 z) {
        TreeInsert(s16(num), x, y, z, x - 200, y, z - 200, x + 200, y + 400, z + 200);
    }
};

// Outdoors an entry is kept when its circle on the screen touches the screen
// (or it is asked for off screen) and never when its centre lies behind the eye.
TEST_F(ExteriorSort, CullingByTheProjectedCircle) {
    const s32 cx = CameraX, cy = CameraY, cz = CameraZ;
    const struct {
        const char* what;
        s32 x, y, z;
        bool offscreen, kept;
    } cases[] = {
        {"at the look-at point", 16384, 1500, 16384, false, true},
        {"far to the side", 16384 + 60000, 1500, 16384, false, false},
        {"far to the side, asked for off screen", 16384 + 60000, 1500, 16384, true, true},
        {"far to the other side", 16384 - 60000, 1500, 16384, false, false},
        {"behind the eye, even asked for", 2 * cx - 16384, 2 * cy - 1500, 2 * cz - 16384, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sort_Reset();
        Insert(SORT_ACTOR | 1 | (c.offscreen ? SORT_OFFSCREEN : 0), c.x, c.y, c.z);
        EXPECT_EQ(NbTriObj, c.kept ? 1 : 0);
    }
}

// Depth is the distance along the view from the eye, the measure the fog of
// actors is read from: a point a quarter of the way nearer has that much less.
TEST_F(ExteriorSort, DepthGrowsAwayFromTheEye) {
    const s32 fx = 16384, fy = 1500, fz = 16384;
    const s32 nx = fx + (CameraX - fx) / 4, ny = fy + (CameraY - fy) / 4, nz = fz + (CameraZ - fz) / 4;
    Insert(SORT_ACTOR | 1 | SORT_OFFSCREEN, fx, fy, fz);
    Insert(SORT_ACTOR | 2 | SORT_OFFSCREEN, nx, ny, nz);
    ASSERT_EQ(NbTriObj, 2);
    const double quarter = std::sqrt(double(CameraX - fx) * (CameraX - fx) + double(CameraY - fy) * (CameraY - fy) +
                                     double(CameraZ - fz) * (CameraZ - fz)) / 4;
    EXPECT_NEAR(ListTri[0].Depth - ListTri[1].Depth, quarter, 8);
    EXPECT_GE(FogLevel(ListTri[0].Depth), FogLevel(ListTri[1].Depth));
}

// The order of two boxes outdoors: their centres compared along the camera's
// turned axes, the largest difference deciding; on equal sizes the height
// wins over the sideways axis and that over the depth axis; no difference at
// all keeps the insertion order.
TEST_F(ExteriorSort, OrderAlongTheCamerasAxesAndItsTies) {
    const struct {
        const char* what;
        s32 alpha, beta;
        s32 dx, dy, dz;          // the second box from the first
        std::vector<s32> order;  // 1 the first inserted, 2 the second
    } cases[] = {
        {"straight down: the higher drawn last", 1024, 0, 0, 8192, 0, {1, 2}},
        {"straight down: the lower drawn first", 1024, 0, 0, -8192, 0, {2, 1}},
        {"straight down: side by side keep their order", 1024, 0, 8192, 0, 0, {1, 2}},
        {"level, beta 512: sideways wins a tie over depth", 0, 512, 8192, 0, 8192, {2, 1}},
        {"level, beta 512: the other sign", 0, 512, -8192, 0, -8192, {1, 2}},
        {"alpha 512, beta 1024: height wins a tie over sideways", 512, 1024, 8192, 8192, 0, {1, 2}},
        {"alpha 512, beta 1024: the other sign", 512, 1024, -8192, -8192, 0, {2, 1}},
        {"level, beta 0: the depth axis alone", 0, 0, 100, 0, 2000, {1, 2}},
        {"the same box twice", 300, 700, 0, 0, 0, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sort_Reset();
        CameraAlpha = c.alpha, CameraBeta = c.beta;
        Insert(SORT_ACTOR | 1 | SORT_OFFSCREEN, 12384, 1500, 12384);
        Insert(SORT_ACTOR | 2 | SORT_OFFSCREEN, 12384 + c.dx, 1500 + c.dy, 12384 + c.dz);
        ASSERT_EQ(NbTriObj, 2);
        EXPECT_EQ(SortEnv::DrawAll(), c.order);
    }
}

}  // namespace

// Indoors an entry is kept while any part of its screen extent lies on the
// screen: a box whose top lies above the screen but whose lowest corner
// reaches row 0 is drawn, one that ends a row higher is not; likewise at
// the other three edges. The extent comes from the projected corners (left:
// xmin, ymin, zmax; top: xmin, ymax, zmin; right: xmax, ymin, zmin; bottom:
// xmax, ymin, zmax); each box is slid along one world axis until the edge
// in question lands exactly on the screen's border or one past it.
TEST(Sort, AnEntryPartlyOnScreenIsKept) {
    SortEnv env;
    enum Edge { kBottom, kTop, kRight, kLeft };
    // The screen coordinate of one edge of the box b.
    auto edge = [](Edge e, const Box6& b) {
        switch (e) {
        case kBottom: LongProjectPoint(b.x1, b.y0, b.z1); return Yp;
        case kTop: LongProjectPoint(b.x0, b.y1, b.z0); return Yp;
        case kRight: LongProjectPoint(b.x1, b.y0, b.z0); return Xp;
        default: LongProjectPoint(b.x0, b.y0, b.z1); return Xp;
        }
    };
    const struct {
        const char* what;
        Edge e;
        int axis;            // 0 slides along X, 1 along Y (up), 2 along Z
        s32 onEdge, past;    // the edge's value when just kept, when just dropped
    } cases[] = {
        {"lower part at the top edge", kBottom, 1, 0, -1},
        {"upper part at the bottom edge", kTop, 1, 479, 480},
        {"right part at the left edge", kRight, 2, 0, -1},
        {"left part at the right edge", kLeft, 0, 639, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool foundOn = false, foundPast = false;
        for (s32 d = -40000; d <= 40000 && !(foundOn && foundPast); d++) {
            Box6 b{1000, 0, 1000, 1400, 1200, 1400};
            s32* lo = c.axis == 0 ? &b.x0 : c.axis == 1 ? &b.y0 : &b.z0;
            s32* hi = c.axis == 0 ? &b.x1 : c.axis == 1 ? &b.y1 : &b.z1;
            *lo += d, *hi += d;
            const s32 v = edge(c.e, b);
            if (v != c.onEdge && v != c.past) continue;
            const bool kept = v == c.onEdge;
            if (kept ? foundOn : foundPast) continue;
            (kept ? foundOn : foundPast) = true;
            Sort_Reset();
            SortEnv::Insert(SORT_ACTOR | 1, b);
            EXPECT_EQ(NbTriObj, kept ? 1 : 0) << "edge at " << v << ", slid by " << d;
            if (c.e == kBottom) {
                EXPECT_LT(edge(kTop, b), 0) << "the box's top must lie above the screen";
            }
        }
        EXPECT_TRUE(foundOn && foundPast) << "no slide puts the edge on the border";
    }
}
