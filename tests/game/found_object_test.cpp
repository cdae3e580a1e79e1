// The found-object sequence's window, scale, hero turn and object choice.
#include <gtest/gtest.h>

#include <cstring>

#include "game/found_object.h"
#include "game/game.h"
#include "render/math3d.h"

namespace {

// Checks the pure calculations behind the found-object sequence against tables of worked values:
// the window's rectangle and scale over time, the hero's turn, and the object an item shows. The
// first two tests pass everything in as arguments. The last two set up camera or inventory globals
// first and put them back afterwards, so later tests in the same process see them unchanged.
TEST(FoundObject, WindowOpensFromTheMiddleAndFliesToTheCorner) {
    const struct {
        int phase;
        s32 t, w, h;
        FoundObjFrame f;
    } cases[] = {
        {0, 0, 640, 480, {320, 113, 320, 113, 1}},
        {0, 200, 640, 480, {288, 81, 352, 145, 100}},   // edges truncate toward zero
        {0, 400, 640, 480, {256, 48, 384, 178, 200}},
        {0, 400, 800, 600, {336, 108, 464, 238, 200}},   // taller screens centre it
        {0, 0, 800, 600, {400, 173, 400, 173, 1}},
        {1, 0, 640, 480, {256, 48, 384, 178, 200}},
        {1, 150, 640, 480, {136, 32, 200, 97, 101}},
        {1, 300, 640, 480, {16, 16, 16, 16, 1}},
    };
    // Offsets are cut, not the final edges: halfway through opening, 65 / 2 gives 32, so y runs
    // from 113 - 32 = 81 to 113 + 32 = 145. Halfway through closing, the scale is 200 - 99 = 101.
    for (const auto& c : cases) {
        const FoundObjFrame f = FoundObj_Frame(c.phase, c.t, c.w, c.h);
        EXPECT_EQ(f.x0, c.f.x0) << c.phase << " " << c.t;
        EXPECT_EQ(f.y0, c.f.y0) << c.phase << " " << c.t;
        EXPECT_EQ(f.x1, c.f.x1) << c.phase << " " << c.t;
        EXPECT_EQ(f.y1, c.f.y1) << c.phase << " " << c.t;
        EXPECT_EQ(f.scale, c.f.scale) << c.phase << " " << c.t;
    }
}

TEST(FoundObject, HeroTurnsTheShorterWayToTheViewer) {
    // Angles run 4096 to the turn, and the target is left unwrapped so that it lies within half a
    // turn of b0: from 100 towards 4000 the short way is down, to 4000 - 4096 = -96. Anim 3 goes
    // with a rising angle, 4 with a falling one.
    const struct {
        s32 b0;
        bool exterior;
        s32 cam, target, anim;
    } cases[] = {
        {3000, false, 0, 4608, 3},   // through 4095 to 512
        {1000, false, 0, 512, 4},
        {300, false, 0, 512, 3},
        {500, true, 1000, 1000, 3},
        {1500, true, 1000, 1000, 4},
        {100, true, 4000, -96, 4},
        {4000, true, 100, 4196, 3},
    };
    for (const auto& c : cases) {
        s32 target = 0, anim = 0;
        FoundObj_TurnTarget(c.b0, c.exterior, c.cam, &target, &anim);
        EXPECT_EQ(target, c.target) << c.b0 << " " << c.cam;
        EXPECT_EQ(anim, c.anim) << c.b0 << " " << c.cam;
    }
}

// Outside, the hero turns to the camera's eye, wherever on the island he stands.
TEST(FoundObject, ExteriorHeroTurnsToTheCamerasEye) {
    const s32 keep[2] = {CameraX, CameraZ};
    T_OBJET hero{};
    // Away from the origin, so an angle taken from the camera's absolute position would fail.
    hero.Obj.X = 20000, hero.Obj.Z = 9000;
    const struct {
        s32 dx, dz, angle;
    } cases[] = {
        {0, 5000, 0},       // straight along z
        {0, -5000, 2048},   // the x are equal: the other way along z
        {0, 0, 0},
        {5000, 0, 1024},
        {-5000, 0, 3072},
    };
    for (const auto& c : cases) {
        CameraX = hero.Obj.X + c.dx, CameraZ = hero.Obj.Z + c.dz;
        EXPECT_EQ(FoundObj_ViewerAngle(hero), c.angle) << c.dx << " " << c.dz;
    }
    CameraX = keep[0], CameraZ = keep[1];
}

TEST(FoundObject, ObjectComesFromTheItemsRecordByHoldingState) {
    T_INV_OBJ saved[kNbInvObjs];
    std::memcpy(saved, TabInv, sizeof saved);
    u8 rec[24] = {};
    // Bytes 18 to 23 hold one object per state, and byte 16 selects among them: state 2 reads byte
    // 20, which is 32.
    for (int i = 0; i < 6; i++) rec[18 + i] = (u8)(30 + i);
    for (int s : {0, 2, 5}) {
        rec[16] = (u8)s;
        std::memcpy(&TabInv[7], rec, sizeof rec);
        EXPECT_EQ(FoundObj_ObjectOf(7), 30 + s);
    }
    // Six is the first state past the six object bytes.
    rec[16] = 6;
    std::memcpy(&TabInv[7], rec, sizeof rec);
    EXPECT_EQ(FoundObj_ObjectOf(7), -1);
    EXPECT_EQ(FoundObj_ObjectOf(40), -1);
    EXPECT_EQ(FoundObj_ObjectOf(-1), -1);
    std::memcpy(TabInv, saved, sizeof saved);
}

}  // namespace
