// The scene frame over the generated room with its actors: the picture of a
// full redraw, what each mode presents, and the dirty rectangles of a move.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "tests/game_fixture.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "render/box.h"
#include "data/memory.h"
#include "render/screenshot.h"
#include "world/bricks.h"
#include "world/frame.h"
#include "world/shadow.h"
#include "world/sort.h"

namespace {

u32 Fnv(const u8* p, size_t n) {
    u32 h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

// A new game started in scene 0, nothing presented yet.
struct NewGameFrame : GeneratedGame {
    explicit NewGameFrame(u32 w = 640, u32 h = 480) : GeneratedGame(w, h) {}
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        FlagChgCube = 0;
        FlagFade = FlagPal = 0;
        PlatformFake_State().presents.clear();
    }
    void TearDown() override {
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
};

struct SceneFrame : NewGameFrame {
    size_t Presents() const { return PlatformFake_State().presents.size(); }
    // Bounding rectangle of the pixels where Log differs from Screen.
    bool Moving(int* l, int* t, int* r, int* b) const {
        *l = *t = 1 << 30, *r = *b = -1;
        for (u32 y = 0; y < ModeDesiredY; ++y)
            for (u32 x = 0; x < ModeDesiredX; ++x)
                if (Log[TabOffLine[y] + x] != Screen[TabOffLine[y] + x]) {
                    *l = std::min(*l, int(x)), *r = std::max(*r, int(x));
                    *t = std::min(*t, int(y)), *b = std::max(*b, int(y));
                }
        return *r >= 0;
    }
};

// A full redraw: the bricks go to Screen and Log, the actors and their shadows
// to Log only; the picture was checked by eye (ZARN_DUMP_FRAME=path writes it).
TEST_F(SceneFrame, FullRedrawOfTheRoomWithItsActors) {
    AffScene(1);
    if (const char* out = getenv("ZARN_DUMP_FRAME")) SavePNG(out, Log, ModeDesiredX, ModeDesiredY, PtrPal);
    int l, t, r, b;
    ASSERT_TRUE(Moving(&l, &t, &r, &b)) << "no actor was drawn over the background";
    EXPECT_TRUE(ListObjet[2].WorkFlags & WF_WAS_DRAWN);   // the guard
    EXPECT_EQ(Presents(), 1u);
    // With the talking actor and the hero, facing north, in the body of his
    // behaviour, the chest standing on the floor north of him, the small
    // bird circling above the floor before it, and the low wall along the
    // door's east end; the camera cell lies 2500 units ahead of the hero.
    EXPECT_EQ(Fnv(Log, size_t(ModeDesiredX) * ModeDesiredY), 3495329315u);

    // Asked whole again from the same place (a modal screen closed over the
    // scene), the frame puts the background back rather than drawing every
    // brick: the same picture, in Log and in Screen.
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    const u32 screen = Fnv(Screen, n);
    memset(Log, 9, n);
    memset(Screen, 9, n);
    const u32 reuses = AffGrille_Reuses();
    AffScene(1);
    EXPECT_EQ(AffGrille_Reuses() - reuses, 1u);
    EXPECT_EQ(Fnv(Log, n), 3495329315u);
    EXPECT_EQ(Fnv(Screen, n), screen);
}

// Modes 0 and 1 present, 2 and 3 do not; a mode 0 frame after a mode 2 frame
// presents what the mode 2 frame drew; nothing moved means nothing presented.
TEST_F(SceneFrame, ModesPresentAsTheyShould) {
    const struct {
        s32 mode;
        size_t presents;
    } steps[] = {{3, 0}, {1, 1}, {2, 0}, {0, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.mode);
        PlatformFake_State().presents.clear();
        AffScene(s.mode);
        EXPECT_EQ(Presents(), s.presents);
        EXPECT_EQ(FlagFlip, s.mode);
    }
}

// An actor that moves: the next incremental frame presents a region covering
// both its old and its new place; a second frame with nothing moving presents
// what the first one cleaned, and the picture stays put.
TEST_F(SceneFrame, DirtyRectanglesFollowAMovingActor) {
    AffScene(1);
    int l0, t0, r0, b0;
    ASSERT_TRUE(Moving(&l0, &t0, &r0, &b0));
    std::vector<u8> before(Log, Log + ModeDesiredX * ModeDesiredY);
    for (int n = 0; n < NbObjets; ++n) ListObjet[n].Obj.X += 512;
    PlatformFake_State().presents.clear();
    AffScene(0);
    int l1, t1, r1, b1;
    ASSERT_TRUE(Moving(&l1, &t1, &r1, &b1));
    ASSERT_EQ(Presents(), 1u);
    const auto& p = PlatformFake_State().presents[0];
    // Every pixel that changed between the two frames was presented.
    for (u32 y = 0; y < ModeDesiredY; ++y)
        for (u32 x = 0; x < ModeDesiredX; ++x)
            if (before[y * ModeDesiredX + x] != Log[TabOffLine[y] + x]) {
                ASSERT_EQ(p.pixels[y * ModeDesiredX + x], Log[TabOffLine[y] + x]) << x << "," << y;
            }
    std::vector<u8> after(Log, Log + ModeDesiredX * ModeDesiredY);
    AffScene(0);
    AffScene(0);
    EXPECT_EQ(std::vector<u8>(Log, Log + ModeDesiredX * ModeDesiredY), after);

    // With nothing left to draw, the first frame presents the cleaned places
    // and the next one presents nothing at all.
    NbObjets = 0;
    AffScene(0);
    PlatformFake_State().presents.clear();
    AffScene(0);
    EXPECT_EQ(Presents(), 0u);
    EXPECT_EQ(std::vector<u8>(Log, Log + ModeDesiredX * ModeDesiredY),
              std::vector<u8>(Screen, Screen + ModeDesiredX * ModeDesiredY));
}

// Entering a scene asks for one autosave, except in scene 94 or when
// autosaves are off; the request is consumed either way.
TEST_F(SceneFrame, AutosaveRequestIsConsumed) {
    for (s32 cube : {0, 94}) {
        FlagChgCube = 1;
        NumCube = cube;
        AffScene(2);
        EXPECT_EQ(FlagChgCube, 0);
    }
    NumCube = 0;
}

}  // namespace

// Screens smaller than the 640 x 480 design: with every main-buffer region in
// a block of its own, a full redraw and a frame of a moving actor write
// nothing outside their buffers (AddressSanitizer watches).
struct SmallSceneFrame : NewGameFrame, testing::WithParamInterface<std::pair<u32, u32>> {
    SmallSceneFrame() : NewGameFrame(GetParam().first, GetParam().second) {}
};

TEST_P(SmallSceneFrame, FramesStayInsideTheScreen) {
    AffScene(1);
    ListObjet[2].Obj.X += 300;
    AffScene(0);
    EXPECT_EQ(PlatformFake_State().presents.size(), 2u);
    EXPECT_EQ(screen.log.size(), size_t(screen.w) * screen.h + 512);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallSceneFrame,
                         testing::Values(std::make_pair(320u, 200u), std::make_pair(600u, 480u)),
                         [](const testing::TestParamInfo<std::pair<u32, u32>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The generated room at 1920 x 1080: the picture of a full redraw, checked by
// eye once (ZARN_DUMP_FRAME=path writes it) and held by its digest.
struct BigSceneFrame : NewGameFrame {
    BigSceneFrame() : NewGameFrame(1920, 1080) {}
};

TEST_F(BigSceneFrame, FullRedrawGolden) {
    AffScene(1);
    if (const char* out = getenv("ZARN_DUMP_FRAME")) SavePNG(out, Log, ModeDesiredX, ModeDesiredY, PtrPal);
    EXPECT_TRUE(ListObjet[2].WorkFlags & WF_WAS_DRAWN);
    EXPECT_EQ(Fnv(Log, size_t(ModeDesiredX) * ModeDesiredY), 1890925856u);
}
