// Movement on the generated movement scene (scene 3): whole simulation steps
// through the world hooks. The hero's walk animation steps 64 units per key
// frame of 200 ms; the room's floor top is at Y 256, the step's at 512, the
// tower's at 2304, and every position below is reasoned from those bricks.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "tools/fixture/background.h"
#include "tools/fixture/game_scenes.h"
#include "world/grid.h"

namespace {

using namespace fixture::moveroom;
namespace room = fixture::room;
using fixture::kMoveChest;
using fixture::kMoveCrate;

struct Movement : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        NewCube = 3;
        FlagChgCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 3);
        FirstLoop = 0;
        Input = 0;
        LastInput = LastMyJoy = LastMyFire = LastJoyFlag = 0;
        Jumping = Pushing = 0;
        ResetStepMovers();
        // The generated hero body's box is centred on its origin; a walking
        // actor's box stands on its feet.
        T_OBJET& h = ListObjet[0];
        h.XMin = h.ZMin = -100, h.XMax = h.ZMax = 100, h.YMin = 0, h.YMax = 600;
    }
    void TearDown() override {
        Input = 0;
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
    T_OBJET& Hero() { return ListObjet[0]; }
    void Place(T_OBJET& o, s32 x, s32 y, s32 z, s32 beta) {
        o.Obj.X = o.OldX = x, o.Obj.Y = o.OldY = y, o.Obj.Z = o.OldZ = z;
        o.Obj.Beta = beta;
        o.BoundAngle = {0, 500, (s32)TimerRefHR, beta, beta};
    }
    // The hero meeting the generated pillar through their boxes: what the
    // pillar's flags gain and lose beside its data's, and where the hero's
    // candidate lies from the pillar, heading -X.
    struct Meeting {
        const char* what;
        u32 set, clear;
        s32 dx, y;
    };
    static std::vector<Meeting> PillarMeetings(const T_OBJET& ghost) {
        const s32 top = ghost.Obj.Y + ghost.YMax;
        return {
            {"in the way", 0, 0, ghost.XMax + 50, 256},
            {"carries", 0, 0, 50, top - 100},
            {"pushed", OBJ_PUSHABLE, 0, ghost.XMax + 50, 256},
            {"landed on", 0, OBJ_CARRIER, 50, top - 100},
        };
    }
    // The pillar at rest and whole at (gx, 256, gz); the hero moved 20 toward
    // it onto the meeting's candidate, carried by nobody, pushing nothing.
    void SetUpMeeting(T_OBJET& ghost, const Meeting& c, s32 gx, s32 gz) {
        Place(ghost, gx, 256, gz, 0);
        ghost.Life = 50;
        ghost.Anim3DS = ghost.Anim3DSFirst = ghost.Anim3DSLast = 0;
        ghost.GenAnim = 0;
        Place(Hero(), gx + c.dx + 20, c.y, gz, 3072);
        Hero().CarryBy = -1;
        Pushing = 0;
        Nxw = gx + c.dx, Nyw = c.y, Nzw = gz;
    }
    // The hero's candidate checked against the pillar, which is there or
    // hidden (then met as nothing): the overlap query, what the hero ran
    // into, who carries him, whom he pushes, and the pillar's hurt from a
    // landing. Whether the pillar carries him.
    bool ExpectTheMeeting(const T_OBJET& ghost, const Meeting& c, bool hidden) {
        const T_OBJET& hero = Hero();
        EXPECT_EQ(IsObjCol(0), hidden ? 0 : 1);
        CheckObjCol(0);
        EXPECT_EQ(hero.ObjCol, hidden ? -1 : fixture::kMoveGhost);
        const bool carried = !hidden && (ghost.Flags & OBJ_CARRIER) && c.y > 256;
        EXPECT_EQ(hero.CarryBy, carried ? fixture::kMoveGhost : -1);
        const bool pushed = !hidden && (c.set & OBJ_PUSHABLE);
        EXPECT_EQ(Pushing, pushed ? fixture::kMoveGhost : 0);
        EXPECT_EQ(ghost.Anim3DS, pushed ? -20 : 0);
        const bool struck = !hidden && !(ghost.Flags & OBJ_CARRIER) && c.y > 256;
        EXPECT_EQ(ghost.Life, struck ? 49 : 50);
        return carried;
    }
    // Steps of 20 ms of game time with the given action bits held.
    void Run(u32 input, int steps) {
        for (int k = 0; k < steps; k++) {
            TimerRefHR += 20;
            Input = input;
            DoSimulationStep();
            LastInput = (s32)input;
        }
        Input = 0;
    }
};

TEST_F(Movement, WalkingIntoAWallStopsAtTheWall) {
    // Facing -Z towards the wall along z = 0 (cells z = 0, layers 1..4).
    Place(Hero(), 2304, 256, 1536, 2048);
    Run(1, 300);
    EXPECT_EQ(Hero().GenAnim, 1);
    EXPECT_EQ(Hero().Obj.Z, 512 - Hero().ZMin);   // the box's front touches the wall's face
    EXPECT_EQ(Hero().Obj.X, 2304);
    EXPECT_EQ(Hero().Obj.Y, 256);
}

TEST_F(Movement, WalkingOffTheStepFallsAndLands) {
    // On top of the step, heading +X: beyond it the floor lies 256 lower.
    Place(Hero(), room::kStepX * 512 + 256, 512, room::kStepZ * 512 + 256, 1024);
    const s16 life = Hero().Life;
    bool fell = false;
    for (int k = 0; k < 200; k++) {
        Run(1, 1);
        fell |= (Hero().WorkFlags & WF_FALLING) != 0;
    }
    EXPECT_TRUE(fell);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_GT(Hero().Obj.X, (room::kStepX + 1) * 512);
    EXPECT_EQ(Hero().Life, life);   // 256 units cost nothing
    EXPECT_FALSE(Hero().WorkFlags & WF_FALLING);
    EXPECT_EQ(StartYFalling, 0);
}

TEST_F(Movement, AFallOf2048CostsFivePoints) {
    Place(Hero(), kTowerX * 512 + 256, (kTowerTop + 1) * 256, kTowerZ * 512 + 256, 1024);
    const s16 life = Hero().Life;
    Run(1, 400);
    EXPECT_EQ(Hero().Obj.Y, 256);
    EXPECT_EQ(Hero().Life, life - 5);   // from 2304 down to 256
}

TEST_F(Movement, TheSlopeRaisesTheHeroByItsHeight) {
    // Heading +X from the floor up the slope (code 2, rising along X) onto the step.
    Place(Hero(), (room::kSlopeX - 1) * 512 + 256, 256, room::kSlopeZ * 512 + 256, 1024);
    int onSlope = 0;
    for (int k = 0; k < 150; k++) {   // about 960 units: into the step's cell, not beyond it
        Run(1, 1);
        const s32 dx = Hero().Obj.X - room::kSlopeX * 512;
        if (dx > 0 && dx < 512 && Hero().Obj.Y > 256) {
            EXPECT_EQ(Hero().Obj.Y, 256 + dx / 2) << "at dx " << dx;
            onSlope++;
        }
    }
    EXPECT_GT(onSlope, 5);
    EXPECT_EQ(Hero().Obj.Y, 512);   // on the step
    EXPECT_GE(Hero().Obj.X, room::kStepX * 512);
}

TEST_F(Movement, APushedCrateMoves) {
    T_OBJET& crate = ListObjet[fixture::kMoveCrate];
    ASSERT_TRUE(crate.Flags & OBJ_PUSHABLE);
    Place(Hero(), 3072, 256, 3072, 0);   // the crate stands at Z 4096, straight ahead
    const s32 crateZ = crate.Obj.Z;
    Run(1, 300);
    EXPECT_EQ(Pushing, fixture::kMoveCrate);
    EXPECT_GT(crate.Obj.Z, crateZ + 300);
    EXPECT_EQ(crate.Obj.X, 3072);
    // The hero stays in front of the crate, never inside it.
    EXPECT_LE(Hero().Obj.Z + Hero().ZMax, crate.Obj.Z + crate.ZMin);
}

TEST_F(Movement, ACarriedHeroMovesWithItsCarrier) {
    T_OBJET& chest = ListObjet[fixture::kMoveChest];
    const s32 top = chest.Obj.Y + chest.YMax;
    Place(Hero(), chest.Obj.X, top + 1 - Hero().YMin, chest.Obj.Z, 0);
    Run(0, 2);
    ASSERT_EQ(Hero().CarryBy, fixture::kMoveChest);
    const s32 x = Hero().Obj.X, z = Hero().Obj.Z, y = Hero().Obj.Y;
    EXPECT_EQ(y, top + 1 - Hero().YMin);
    for (int k = 0; k < 5; k++) {
        chest.Obj.X += 40;   // the carrier moves, as its track would move it
        Run(0, 1);
    }
    EXPECT_EQ(Hero().CarryBy, fixture::kMoveChest);
    EXPECT_EQ(Hero().Obj.X, x + 200);
    EXPECT_EQ(Hero().Obj.Z, z);
    EXPECT_EQ(Hero().Obj.Y, y);
}

TEST_F(Movement, HarmfulGroundCostsOnePointPerStep) {
    Place(Hero(), kHarmX * 512 + 256, 256, kHarmZ * 512 + 256, 0);
    Hero().Life = 50;
    Run(0, 1);
    EXPECT_EQ(Hero().Life, 49);
    EXPECT_EQ(Hero().CodeJeu, kHarmGround);
    EXPECT_EQ(ValidePos, 0);   // no checkpoint on harmful ground
}

TEST_F(Movement, TheConveyorCarriesAStandingActor) {
    Place(Hero(), kConvX * 512 + 100, 256, kConvZ * 512 + 256, 0);
    const s32 x = Hero().Obj.X;
    Run(0, 10);   // 200 ms at 640 units per second
    EXPECT_EQ(Hero().Obj.X, x + 128);
    EXPECT_EQ(Hero().Obj.Z, kConvZ * 512 + 256);
}

TEST_F(Movement, DeadlyGroundKillsTheHero) {
    Place(Hero(), kDeadX * 512 + 256, 256, kDeadZ * 512 + 256, 0);
    FlagWater = 0;
    Run(0, 1);
    EXPECT_EQ(Hero().Life, -1);
    EXPECT_EQ(Hero().Move, 0);
    EXPECT_EQ(Hero().GenAnim, 21);
    EXPECT_EQ(Hero().FlagAnim, 4);
    FlagWater = 0;
}

TEST_F(Movement, TheWagonFollowsItsRail) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    ASSERT_EQ(wagon.Move, 8);
    wagon.SRot = 512;
    wagon.BoundAngle = {512, 500, (s32)TimerRefHR, 0, 0};
    const s32 x = wagon.Obj.X;
    Run(0, 50);   // one second at 512 units per second
    EXPECT_EQ(wagon.SpriteFrame, kRailX);
    EXPECT_EQ(wagon.Obj.Z, kRailZ * 512 + 257);   // snapped onto the rail's line
    EXPECT_NEAR(wagon.Obj.X, x + 512, 12);
    EXPECT_EQ(wagon.Obj.Y, 256);
}

// The curve piece that ends the line turns a wagon heading +X a quarter
// circle round to -Z, over the cell beside it that has no floor: in a curve
// a wagon keeps its rails' height and never starts to fall. Every step of the
// turn lies on the circle of radius 768 round (ix cell + 1, iz cell - 513),
// and the turn ends due +X of that centre. The curve leads onto no rail: the
// wagon keeps its turn and starts the next quarter round the same centre.
TEST_F(Movement, AWagonInACurveRollsOnOverACellWithoutFloor) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    ASSERT_EQ(WorldColBrick(kCurveGapX * 512 + 256, 128, kCurveGapZ * 512 + 256), 0) << "the gap has a floor";
    Place(wagon, (kCurveX - 1) * 512 + 300, 256, kRailZ * 512 + 257, 1024);
    // The generated wagon's box is centred on its origin; a wagon's box stands
    // on its wheels, above the floor its rails lie on.
    wagon.YMin = 0, wagon.YMax = 320;
    wagon.SRot = 512;
    wagon.BoundAngle = {512, 500, (s32)TimerRefHR, 0, 0};
    const s32 cx = kCurveX * 512 + 1, cz = kRailZ * 512 - 513;
    bool turning = false, overGap = false;
    for (int k = 0; k < 500 && !(turning && wagon.Info1 == -1); k++) {
        Run(0, 1);
        turning |= wagon.Info1 == 1;
        overGap |= wagon.Obj.X >> 9 == kCurveGapX && wagon.Obj.Z >> 9 == kCurveGapZ;
        ASSERT_EQ(wagon.Obj.Y, 256) << "step " << k << " at " << wagon.Obj.X << ", " << wagon.Obj.Z;
        ASSERT_FALSE(wagon.WorkFlags & WF_FALLING) << "step " << k;
        if (wagon.Info1 != 0) {
            const double r = std::hypot(double(wagon.Obj.X - cx), double(wagon.Obj.Z - cz));
            ASSERT_NEAR(r, 768, 2) << "step " << k << " at " << wagon.Obj.X << ", " << wagon.Obj.Z;
        }
    }
    EXPECT_TRUE(overGap);
    ASSERT_EQ(wagon.Info1, -1) << "the turn never ended";
    EXPECT_EQ(wagon.Obj.Beta, 2048);
    EXPECT_EQ(wagon.Obj.X, cx + 768);
    EXPECT_EQ(wagon.Obj.Z, cz);
    EXPECT_GT(wagon.Life, 0);
    Run(0, 1);
    EXPECT_EQ(wagon.SpriteFrame, 0) << "a rail after the curve";
    EXPECT_EQ(wagon.Info0, 1);
    EXPECT_EQ(wagon.Info1, 1);
    EXPECT_EQ(wagon.BoundAngle.End, 3072);
}

// The gap beside the curve has no floor down to the bottom of the grid. The
// hero over it dies in the step whose last brick query reads the layer just
// under the grid (heights -256..-1), whatever his flags; the snap test looks
// 128 below the candidate, so that is from 127 up. Higher he only starts to
// fall; far below he is lifted to Y 0 and lives this step.
TEST_F(Movement, TheHeroDiesWhenHisStepReadsTheLayerUnderTheGrid) {
    const s32 x = kCurveGapX * 512 + 256, z = kCurveGapZ * 512 + 256;
    ASSERT_EQ(WorldColBrick(x, 0, z), 0) << "the gap has a floor";
    struct Case {
        const char* what;
        s32 y;
        u32 flags;
        bool dies;
        s32 endY;   // when he lives
    };
    const Case cases[] = {
        {"300 up: the snap test reads layer 0", 300, 0, false, 300},
        {"128 up: the snap test reads layer 0", 128, 0, false, 128},
        {"far under the grid", -1000, 0, false, 0},
        {"127 up: the snap test reads under the grid", 127, 0, true, 0},
        {"just under 0, allowed below zero", -10, OBJ_BELOW_ZERO, true, 0},
    };
    T_OBJET& h = Hero();
    const u32 flags = h.Flags;
    // The dying cases come last: a death changes more of the hero than this resets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.Flags = flags | c.flags;
        h.Life = 255;
        h.WorkFlags &= ~WF_FALLING;
        InitAnim(0, 0, 0);
        Place(h, x, c.y, z, 0);
        Run(0, 1);
        if (c.dies) {
            EXPECT_LE(h.Life, 0);
            continue;
        }
        EXPECT_GT(h.Life, 0);
        EXPECT_EQ(h.Obj.Y, c.endY);
        EXPECT_TRUE(h.WorkFlags & WF_FALLING);
    }
    h.Flags = flags;
}

TEST_F(Movement, CurvePiecesChooseTheirTurnByHeading) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    APtObj = &wagon;
    const s32 ix = kCurveX, iz = kRailZ;
    struct Case {
        s32 beta, turn, cx, cz;
    };
    const Case cases[] = {{1024, 1, ix * 512 + 1, iz * 512 - 513}, {0, -1, ix * 512 - 513, iz * 512 + 1},
                          {1500, 1, ix * 512 + 1, iz * 512 - 513}};   // 1500 rounds down to 1024
    for (const Case& c : cases) {
        wagon.Obj.X = ix * 512 + 100, wagon.Obj.Y = 256, wagon.Obj.Z = iz * 512 + 300;
        wagon.Obj.Beta = c.beta;
        wagon.Info1 = 0;
        DoDir(fixture::kMoveWagon);
        EXPECT_EQ(wagon.SpriteFrame, kCurve) << c.beta;
        EXPECT_EQ(wagon.Info0, c.turn) << c.beta;
        EXPECT_EQ(wagon.Info2, c.cx) << c.beta;
        EXPECT_EQ(wagon.Info3, c.cz) << c.beta;
    }
    // Outside the grid there is no rail.
    wagon.Obj.X = -5;
    DoDir(fixture::kMoveWagon);
    EXPECT_EQ(wagon.SpriteFrame, 0);
    // The switched-rail table.
    const u8 table[][2] = {{64, 64}, {59, 64}, {15, 55}, {68, 56}, {53, 67}, {0, 0}, {200, 200}};
    for (const auto& t : table) EXPECT_EQ(GetNumBrickWagon(t[0]), t[1]) << (int)t[0];
}

// The four curve pieces are one piece turned a quarter at a time: each is
// entered from two sides, and a wagon entering it turns toward its other
// side round a centre 768 from its rail's line, level with where it came in.
// Laid in the line's end cell, each piece gives a wagon entering on either of
// its sides the turn and centre of the piece before it, turned a quarter.
TEST_F(Movement, EveryCurvePieceTurnsAWagonFromBothItsSides) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    APtObj = &wagon;
    const s32 ix = kCurveX, iz = kRailZ;
    u8* cell = GridCell(ix, 0, iz);
    const u8 laid = cell[0];
    ASSERT_EQ(laid, kCurve);
    struct Case {
        u8 piece;
        s32 beta, turn, cx, cz;   // the centre from the cell's corner (ix * 512, iz * 512)
    };
    const Case cases[] = {
        {53, 1024, 1, 1, -513},   {53, 0, -1, -513, 1},      // the generated line's own piece
        {50, 0, 1, 1024, 1},      {50, 3072, -1, 511, -513},
        {52, 3072, 1, 511, 1024}, {52, 2048, -1, 1024, 511},
        {51, 2048, 1, -513, 511}, {51, 1024, -1, 1, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("piece " + std::to_string(c.piece) + " entered heading " + std::to_string(c.beta));
        cell[0] = c.piece;
        wagon.Obj.X = ix * 512 + 256, wagon.Obj.Y = 256, wagon.Obj.Z = iz * 512 + 256;
        wagon.Obj.Beta = c.beta;
        wagon.Info0 = wagon.Info1 = 0;
        DoDir(fixture::kMoveWagon);
        EXPECT_EQ(wagon.SpriteFrame, c.piece);
        EXPECT_EQ(wagon.Info0, c.turn);
        EXPECT_EQ(wagon.Info2, ix * 512 + c.cx);
        EXPECT_EQ(wagon.Info3, iz * 512 + c.cz);
        // The centre lies square to the heading, on the turn's side, about
        // 768 from the rail's line through the cell's middle.
        const s32 dx = wagon.Info2 - (ix * 512 + 256), dz = wagon.Info3 - (iz * 512 + 256);
        const bool alongX = c.beta == 1024 || c.beta == 3072;
        EXPECT_NEAR(std::abs(alongX ? dz : dx), 768, 2);
        // Heading +X (1024) a left turn (+1) has its centre toward -Z, and so on round.
        const s32 hx = c.beta == 1024 ? 1 : c.beta == 3072 ? -1 : 0, hz = c.beta == 0 ? 1 : c.beta == 2048 ? -1 : 0;
        const s64 side = (s64)hx * dz - (s64)hz * dx;
        EXPECT_EQ(side < 0, c.turn > 0) << dx << ", " << dz;
    }
    cell[0] = laid;
}

// The rear axle against the rail ramps. The wagon stands at (10340, y, 10340);
// its rear probe lies 400 behind it: heading 0 at (10340, 9940), 1024 at
// (9940, 10340), 2048 at (10340, 10740), 3072 at (10740, 10340).
TEST_F(Movement, TheRearAxleFollowsTheRailRamps) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    APtObj = &wagon;
    ListVarGame[254] = 0;
    struct Case {
        s32 c, beta, y;
        u8 block;
        bool low;          // the block lies one layer under the probe's, the probe's is empty
        s16 lastBefore;    // Anim3DSLast before
        s16 want;          // the group's value
        s16 lastAfter;
    };
    // At y 1000 the ramps' layer base is 768, one layer lower 512; y & 255 is 232.
    const Case cases[] = {
        {64, 1024, 1000, 64, false, 0, -24, -24},   // rail 768 + 256 - 50
        {64, 0, 1000, 64, false, 0, 30, 30},
        {64, 2048, 1000, 64, false, 0, -176, -176},
        {64, 2048, 1000, 64, true, 0, -432, -432},  // lower base: 512 + 256 - 250
        {64, 2048, 1000, 0, false, 0, -232, -232},
        {64, 1024, 1000, 65, false, 0, 30, 30},     // another ramp than c
        {65, 1024, 1000, 65, false, 0, 30, 30},
        {65, 0, 1000, 65, false, 0, -24, -24},      // rising with x: gx 100
        {65, 3072, 1000, 0, false, 0, -232, -232},
        {65, 0, 1000, 0, false, 0, 30, 30},
        {66, 2048, 1000, 66, false, 0, 30, 30},
        {66, 0, 1000, 66, false, 0, -76, -76},      // 768 + 212 / 2
        {66, 0, 1000, 0, false, 0, -232, -232},
        {66, 2048, 1000, 0, false, 0, 30, 30},
        {67, 3072, 1000, 67, false, 0, 30, 30},
        {67, 0, 1000, 67, false, 0, -132, -132},    // 768 + 100 / 2
        {67, 1024, 1000, 0, false, 0, -232, -232},
        {67, 0, 1000, 0, false, 0, 30, 30},
        // Not on a ramp: a ramp under the probe keeps a resting axle as it is,
        // a raised one follows the ramp from the layer below.
        {10, 0, 1000, 66, false, 5, 17, 17},
        {10, 0, 1000, 66, false, -1, -332, -332},
        {10, 0, 1000, 0, false, -1, 0, 0},
        // Above the grid's top layer the ramp one layer lower counts as found.
        {64, 1024, 6500, 64, true, 0, -100, -100},   // 6144 + 256 - 50
    };
    for (const Case& t : cases) {
        wagon.Obj.X = 10340, wagon.Obj.Y = t.y, wagon.Obj.Z = 10340;
        wagon.Obj.Beta = t.beta;
        LongRotate(0, -400, t.beta);
        const u32 cx = (u32)((10340 + X0) >> 9), cz = (u32)((10340 + Z0) >> 9);
        const u32 layer = (u32)(t.y >> 8), under = layer - 1;
        u8 saved[2] = {GridCell(cx, under, cz)[0], 0};
        if (layer < (u32)kGridY) saved[1] = GridCell(cx, layer, cz)[0];
        GridCell(cx, under, cz)[0] = t.low ? t.block : 0;
        if (layer < (u32)kGridY) GridCell(cx, layer, cz)[0] = t.low ? 0 : t.block;
        wagon.Obj.Groups[1] = {};
        wagon.Obj.Groups[1].B = 17;
        wagon.Anim3DSLast = t.lastBefore;
        AdjustEssieuWagonArriere(t.c);
        GridCell(cx, under, cz)[0] = saved[0];
        if (layer < (u32)kGridY) GridCell(cx, layer, cz)[0] = saved[1];
        const std::string name = "c " + std::to_string(t.c) + " heading " + std::to_string(t.beta) + " y " +
                                 std::to_string(t.y) + " block " + std::to_string(t.block) + (t.low ? " low" : "");
        EXPECT_EQ(wagon.Obj.Groups[1].B, t.want) << name;
        EXPECT_EQ(wagon.Anim3DSLast, t.lastAfter) << name;
        EXPECT_EQ(wagon.Obj.Groups[1].Type, t.lastBefore >= 0 && t.c == 10 && t.block ? 0 : 1) << name;
    }
}

// The front axle against the rail ramps. The wagon stands at (10340, y, 10340);
// its front probe lies 400 ahead of it: heading 0 at (10340, 10740), 1024 at
// (10740, 10340), 2048 at (10340, 9940), 3072 at (9940, 10340), so that the
// probe's place in its cell is 100, 212 or 500 along each axis.
TEST_F(Movement, TheFrontAxleFollowsTheRailRamps) {
    T_OBJET& wagon = ListObjet[fixture::kMoveWagon];
    APtObj = &wagon;
    struct Case {
        s32 c, beta, y;
        u8 block;
        bool low;           // the block lies one layer under the probe's, the probe's is empty
        s32 switched;       // game variable 254: the rails are switched
        s16 before;         // Anim3DS before
        s16 want;           // the group's value, and Anim3DS after
    };
    // At y 1000 the probe's layer is 3: base 768, one layer lower 512; y & 255 is 232.
    const Case cases[] = {
        {64, 2048, 1000, 64, false, 0, 0, 30},     // the heading at which the ramp holds it
        {64, 0, 1000, 64, false, 0, 0, -176},      // 768 + 256 - 500 / 2, + 50 - 1000
        {64, 0, 1000, 64, true, 0, 0, -432},       // lower base: 512 + 256 - 250 + 50 - 1000
        {10, 0, 1000, 64, false, 0, 0, -432},      // the wagon on another piece: the lower base too
        {65, 3072, 1000, 65, false, 0, 0, 30},
        {51, 0, 1000, 65, false, 0, 0, 30},        // off a curve onto the falling ramp
        {65, 0, 1000, 65, false, 0, 0, -24},       // falling with x: gx 100
        {66, 0, 1000, 66, false, 0, 0, 30},
        {66, 1024, 1000, 66, false, 0, 0, -132},   // rising with z: 768 + 100 / 2
        {66, 2048, 1000, 66, false, 0, 0, -76},    // gz 212
        {67, 1024, 1000, 67, false, 0, 0, 30},
        {67, 0, 1000, 67, false, 0, 0, -132},      // rising with x: gx 100
        {67, 3072, 1000, 67, false, 0, 0, -76},    // gx 212
        // Off the ramps: a raised axle drops by the wagon's height in its layer.
        {10, 0, 1000, 0, false, 0, -5, -232},
        {10, 0, 1000, 0, false, 0, 7, 0},
        {10, 0, 1000, 12, false, 0, 0, 0},
        // On a layer's boundary the probe looks one unit below the wheels.
        {64, 0, 768, 64, false, 0, 0, -56},        // layer 2, base 768: 774 + 50 - 768
        // Above the grid's top layer the ramp one layer lower counts as found.
        {64, 0, 6500, 64, true, 0, 0, -300},       // 6144 + 256 - 250 + 50 - 6500
        // Switched rails: block 59 reads as the falling ramp 64.
        {64, 0, 1000, 59, false, 1, 0, -176},
        {64, 0, 1000, 59, false, 0, 0, 0},
    };
    for (const Case& t : cases) {
        ListVarGame[254] = (s16)t.switched;
        wagon.Obj.X = 10340, wagon.Obj.Y = t.y, wagon.Obj.Z = 10340;
        wagon.Obj.Beta = t.beta;
        LongRotate(0, 400, t.beta);
        const u32 cx = (u32)((10340 + X0) >> 9), cz = (u32)((10340 + Z0) >> 9);
        const u32 layer = (u32)((t.y - 1) >> 8), under = layer - 1;
        u8 saved[2] = {GridCell(cx, under, cz)[0], 0};
        if (layer < (u32)kGridY) saved[1] = GridCell(cx, layer, cz)[0];
        GridCell(cx, under, cz)[0] = t.low ? t.block : 0;
        if (layer < (u32)kGridY) GridCell(cx, layer, cz)[0] = t.low ? 0 : t.block;
        wagon.Obj.Groups[0] = {};
        wagon.Obj.Groups[0].B = 17;
        wagon.Anim3DS = t.before;
        AdjustEssieuWagonAvant(t.c);
        GridCell(cx, under, cz)[0] = saved[0];
        if (layer < (u32)kGridY) GridCell(cx, layer, cz)[0] = saved[1];
        const std::string name = "c " + std::to_string(t.c) + " heading " + std::to_string(t.beta) + " y " +
                                 std::to_string(t.y) + " block " + std::to_string(t.block) + (t.low ? " low" : "") +
                                 (t.switched ? " switched" : "");
        EXPECT_EQ(wagon.Obj.Groups[0].Type, 1) << name;
        EXPECT_EQ(wagon.Obj.Groups[0].B, t.want) << name;
        EXPECT_EQ(wagon.Anim3DS, t.want) << name;
    }
    ListVarGame[254] = 0;
}

// The hero's action bits by behaviour, from a standing hero.
TEST_F(Movement, ActionBitsByBehaviour) {
    struct Case {
        const char* name;
        u8 behaviour;
        u32 input;
        u16 anim;
        s32 jumping;
    };
    const Case cases[] = {
        {"normal up walks", 0, 0x01, 1, 0},
        {"normal down backs", 0, 0x02, 2, 0},
        {"normal left turns", 0, 0x04, 3, 0},
        {"normal right turns", 0, 0x08, 4, 0},
        {"left wins over right", 0, 0x0C, 3, 0},
        {"sportif action jumps", 1, 0x80, 14, 1},
        {"discreet action", 3, 0x80, 16, 0},
        {"esquive left", 0, 0x2004, 41, 0},
        {"esquive up", 0, 0x2001, 42, 0},
        {"normal action stands", 0, 0x80, 0, 0},
    };
    for (const Case& c : cases) {
        SetComportement(c.behaviour);   // (the box does not matter here)
        Hero().FlagAnim = 0;
        InitAnim(0, 0, 0);
        Place(Hero(), 3072, 256, 3072, 0);
        Jumping = Pushing = 0;
        LastJoyFlag = LastMyJoy = LastMyFire = LastInput = 0;
        Input = c.input;
        DoDir(0);
        EXPECT_EQ(Hero().GenAnim, c.anim) << c.name;
        EXPECT_EQ(Jumping, c.jumping) << c.name;
    }
    // Aggressive: one blow per press.
    SetComportement(2);
    LastInput = 0;
    Input = 0x80;
    DoDir(0);
    const u16 blow = Hero().GenAnim;
    EXPECT_TRUE(blow >= 17 && blow <= 19);
    SetComportement(0);
    EXPECT_EQ(Comportement, 0);
    SetComportement(14);
    EXPECT_EQ(Comportement, 0);
}

// A behaviour whose description is missing leaves the hero as he was: his
// body, its number and his description.
TEST_F(Movement, ABehaviourWithoutDescriptionLeavesTheHerosBody) {
    T_OBJET& h = Hero();
    const u8 genBody = h.GenBody;
    const intptr_t body = h.Obj.Body;
    u8* const file = h.PtrFile3D;
    ASSERT_NE(genBody, 255);
    ASSERT_NE(body, -1);
    u8* const desc = ListComportement[5].PtrFile3D;
    ListComportement[5].PtrFile3D = nullptr;
    SetComportement(5);
    ListComportement[5].PtrFile3D = desc;
    EXPECT_EQ(h.GenBody, genBody);
    EXPECT_EQ(h.Obj.Body, body);
    EXPECT_EQ(h.PtrFile3D, file);
}

TEST_F(Movement, BlowsRemoveLifeAsArmourAllows) {
    struct Case {
        u8 armour;
        s32 force;
        s32 lifeLost;
        u16 anim;
        int sparks;
    };
    const Case cases[] = {
        {0, 11, 11, 6, 3}, {3, 10, 7, 6, 2}, {0, 30, 30, 6, 5}, {0, 40, 40, 6, 5},
        {51, 100, 0, 5, 0}, {20, 10, 0, 5, 0},
        {10, 10, 0, 6, 0},   // armour equal to the force: hit animation, no damage, no spark
    };
    T_OBJET& v = Hero();   // its description has the hit and parry animations
    for (const Case& c : cases) {
        ClearExtras();
        v.Armure = c.armour;
        v.Life = 100;
        v.GenAnim = 0;
        v.FlagAnim = 0;
        v.WorkFlags &= ~WF_NOT_HIT;
        HitObj(fixture::kMoveChest, 0, c.force, 1024);
        EXPECT_EQ(100 - v.Life, c.lifeLost) << "armour " << (int)c.armour << " force " << c.force;
        const bool hitAnim = v.GenAnim == 6 || v.GenAnim == 22;
        EXPECT_EQ(c.anim == 6 ? hitAnim : v.GenAnim == 5, true) << "armour " << (int)c.armour;
        int sparks = 0;
        for (const T_EXTRA& e : ListExtra) sparks += e.Sprite == (s16)0x8000;
        EXPECT_EQ(sparks, c.sparks) << "force " << c.force;
        EXPECT_EQ(v.HitBy, fixture::kMoveChest);
    }
}

// The ground's codes as an actor meets them (read from the actor, as on an
// escalator, so that every kind can be put under any actor).
TEST_F(Movement, EachGroundKindActsOnTheActorsItShould) {
    struct Case {
        const char* what;
        int actor;
        u8 kind;
        u32 flags;      // besides the ground check
        s16 carry;
        u16 anim;
        u8 behaviour;
        s32 y;
        s32 dx, dz, beta, lifeLost, result;
    } cases[] = {
        {"conveyor west", kMoveCrate, 3, OBJ_SPRITE, -1, 0, 0, 256, -10, 0, 3072, 0, 1},
        {"conveyor east", kMoveCrate, 4, OBJ_SPRITE, -1, 0, 0, 256, 10, 0, 1024, 0, 1},
        {"conveyor north", kMoveCrate, 5, OBJ_SPRITE, -1, 0, 0, 256, 0, -10, 2048, 0, 1},
        {"conveyor south", kMoveCrate, 6, OBJ_SPRITE, -1, 0, 0, 256, 0, 10, 0, 0, 1},
        {"a conveyor keeps a body's heading", kMoveCrate, 3, 0, -1, 0, 0, 256, -10, 0, 500, 0, 1},
        {"harmful ground hurts an actor", kMoveCrate, 2, 0, -1, 0, 0, 256, 0, 0, 500, 1, 1},
        {"harmful ground spares a carried actor", kMoveCrate, 2, 0, kMoveChest, 0, 0, 256, 0, 0, 500, 0, 1},
        {"harmful ground hurts the hero", 0, 2, 0, -1, 0, 0, 256, 0, 0, 500, 1, 0},
        {"harmful ground spares a jumping hero", 0, 2, 0, -1, 14, 0, 256, 0, 0, 500, 0, 0},
        {"harmful ground spares a hero being hit", 0, 2, 0, -1, 6, 0, 256, 0, 0, 500, 0, 0},
        {"harmful ground spares a carried hero", 0, 2, 0, kMoveChest, 0, 0, 256, 0, 0, 500, 0, 1},
        {"a hero walking in the protopack is above the ground", 0, 2, 0, -1, 1, 4, 256, 0, 0, 500, 0, 1},
        {"a hero standing in the protopack is on it", 0, 2, 0, -1, 0, 4, 256, 0, 0, 500, 1, 0},
        {"ground only the carried hero may stand on", 0, 8, 0, -1, 0, 0, 256, 0, 0, 500, 0, 0},
        {"the carried hero may stand on it", 0, 8, 0, kMoveChest, 0, 0, 256, 0, 0, 500, 0, 1},
        {"other actors may stand on it", kMoveCrate, 8, 0, -1, 0, 0, 256, 0, 0, 500, 0, 1},
        {"deadly ground kills an actor", kMoveCrate, 1, 0, -1, 0, 0, 256, 0, 0, 500, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        T_OBJET& o = ListObjet[c.actor];
        o.Flags = OBJ_CHECK_CODE_JEU | c.flags;
        o.WorkFlags = WF_ESCALATOR;
        o.CodeJeu = (u8)(c.kind << 4);
        o.CarryBy = c.carry;
        o.GenAnim = c.anim;
        o.FlagAnim = 0;
        o.Move = 1;
        o.Armure = 0;
        o.Life = 50;
        o.Obj.Beta = 500;
        Comportement = c.behaviour;
        Nxw = 5000, Nyw = c.y, Nzw = 6000;
        StepShifting = 10;
        EXPECT_EQ(GereCodesJeu(c.actor), c.result);
        EXPECT_EQ(Nxw, 5000 + c.dx);
        EXPECT_EQ(Nzw, 6000 + c.dz);
        EXPECT_EQ(o.Obj.Beta, c.beta);
        EXPECT_EQ(50 - o.Life, c.lifeLost);
    }
    Comportement = 0;
    // Water deeper than 10 below the ground's level.
    T_OBJET& o = ListObjet[kMoveCrate];
    o.CodeJeu = 12 << 4;
    for (s32 y : {-10, -11}) {
        o.Flags = OBJ_CHECK_CODE_JEU;
        Nyw = y;
        GereCodesJeu(kMoveCrate);
        EXPECT_EQ((o.Flags & OBJ_DEEP_WATER) != 0, y < -10) << y;
    }
}

TEST_F(Movement, AnActorKilledByTheGroundGivesItsBonusUnlessGiven) {
    for (u32 given : {0u, 1u}) {
        ClearExtras();
        T_OBJET& o = ListObjet[kMoveCrate];
        o.Flags = OBJ_CHECK_CODE_JEU;
        o.WorkFlags = WF_ESCALATOR;
        o.CodeJeu = 1 << 4;
        o.Life = 50;
        o.OptionFlags = 0x10 | given;   // money
        o.NbBonus = 1;
        Nxw = 5000, Nyw = 256, Nzw = 6000;
        GereCodesJeu(kMoveCrate);
        int live = 0;
        for (const T_EXTRA& e : ListExtra) live += e.Sprite != -1;
        EXPECT_EQ(live, given ? 0 : 1) << given;
        EXPECT_EQ(o.Life, 0);
    }
    ClearExtras();
}

// A blow reaches 200 in front of the striker, lands once, and turns the
// struck actor to face back along it. A blow at a point (a sphere) lands
// once on what it touches.
TEST_F(Movement, ABlowLandsOnceInFrontAndTurnsTheStruck) {
    struct Case {
        const char* what;
        u32 blow;         // WF_HIT or WF_HIT_SPHERE
        s32 dx, dz;       // where the struck actor's small box stands from the striker
        s32 beta;         // the striker's heading
        u32 victimWork;
        s32 lifeLost;
        s32 facing;       // the struck actor's heading after
    } cases[] = {
        {"straight ahead", WF_HIT, 0, 200, 0, 0, 7, 2048},
        {"ahead to the east", WF_HIT, 200, 0, 1024, 0, 7, 3072},
        {"beyond the reach", WF_HIT, 0, 360, 0, 0, 0, 700},
        {"behind", WF_HIT, 0, -200, 0, 0, 0, 700},
        {"in the middle of a scripted turn", WF_HIT, 0, 200, 0, WF_NO_TURN_ON_HIT, 7, 700},
        {"a sphere on the struck", WF_HIT_SPHERE, 0, 400, 1024, 0, 7, 3072},
        {"a sphere beside the struck", WF_HIT_SPHERE, 0, 600, 1024, 0, 0, 700},
    };
    T_OBJET& hero = Hero();
    T_OBJET& v = ListObjet[kMoveChest];
    const s16 body = v.Obj.Body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearExtras();
        v.Obj.Body = body;
        Place(hero, 4352, 256, 4352, c.beta);
        hero.WorkFlags = c.blow;
        hero.HitForce = 7;
        // The sphere: 100 around the point 400 ahead along Z.
        hero.Anim3DS = 4352, hero.Anim3DSFirst = 300, hero.Anim3DSLast = 4352 + 400;
        hero.SpriteFrame = 100;
        Place(v, 4352 + c.dx, 256, 4352 + c.dz, 700);
        v.XMin = v.ZMin = -50, v.XMax = v.ZMax = 50;
        v.Flags = 0;
        v.WorkFlags = c.victimWork;
        v.Armure = 0;
        v.Life = 50;
        v.GenAnim = 0;
        v.FlagAnim = 0;
        Nxw = hero.Obj.X, Nyw = hero.Obj.Y, Nzw = hero.Obj.Z;
        CheckObjCol(0);
        EXPECT_EQ(50 - v.Life, c.lifeLost);
        EXPECT_EQ(v.Obj.Beta, c.facing);
        EXPECT_EQ(v.BoundAngle.End, c.facing);
        EXPECT_EQ((hero.WorkFlags & c.blow) != 0, c.lifeLost == 0);
        // The blow is spent: the next step strikes nothing more.
        Nxw = hero.Obj.X, Nyw = hero.Obj.Y, Nzw = hero.Obj.Z;
        CheckObjCol(0);
        EXPECT_EQ(50 - v.Life, c.lifeLost);
    }
    hero.WorkFlags = 0;
    ClearExtras();
}

TEST_F(Movement, WhoABlowReachesAndHowTheStruckTurns) {
    struct Case {
        const char* what;
        int hitter, victim;
        s32 angle;
        u8 move;
        int god, onePunch;
        s32 life, beta;
    } cases[] = {
        {"turned to face the blow", kMoveChest, kMoveCrate, 1024, 1, 0, 0, 45, 1024},
        {"the angle taken within a turn", kMoveChest, kMoveCrate, 5000, 1, 0, 0, 45, 904},
        {"a fall gives no heading", kMoveChest, kMoveCrate, -1, 1, 0, 0, 45, 300},
        {"the hero's own harm while moving", 0, 0, 1024, 1, 0, 0, 45, 1024},
        {"the hero's own harm while standing", 0, 0, 1024, 0, 0, 0, 50, 300},
        {"the hero in god mode", kMoveChest, 0, 1024, 1, 1, 0, 50, 300},
        {"the hero's one punch", 0, kMoveCrate, 1024, 1, 0, 1, 0, 300},
        {"one punch is the hero's alone", kMoveChest, kMoveCrate, 1024, 1, 0, 1, 45, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearExtras();
        T_OBJET& v = ListObjet[c.victim];
        v.Move = c.move;
        v.Armure = 0;
        v.Life = 50;
        v.Flags &= ~(u32)OBJ_NO_HIT;
        v.WorkFlags &= ~(u32)(WF_NOT_HIT | WF_NO_TURN_ON_HIT);
        v.GenAnim = 0;
        v.FlagAnim = 0;
        v.Obj.Beta = 300;
        GodMode = c.god;
        OnePunch = c.onePunch;
        HitObj(c.hitter, c.victim, 5, c.angle);
        EXPECT_EQ(v.Life, c.life);
        EXPECT_EQ(v.Obj.Beta, c.beta);
    }
    GodMode = 0;
    OnePunch = 0;
    ClearExtras();
}

// Coming down on an actor: a carrier takes the actor on its top, another
// actor is struck on the head; a little lower it is only a side to be
// pushed out of.
TEST_F(Movement, ComingDownOnAnActorsHead) {
    struct Case {
        const char* what;
        u32 flags;
        s32 above;      // the falling hero's feet from the actor's top
        bool carried, struck;
    } cases[] = {
        {"onto a carrier", OBJ_CARRIER, -255, true, false},
        {"beside a carrier", OBJ_CARRIER, -256, false, false},
        {"onto a head", 0, -255, false, true},
        {"beside a head", 0, -256, false, false},
    };
    T_OBJET& hero = Hero();
    T_OBJET& o = ListObjet[kMoveChest];
    const s16 body = o.Obj.Body;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearExtras();
        o.Obj.Body = body;
        Place(o, 4352, 256, 4352, 700);
        o.XMin = o.ZMin = -200, o.XMax = o.ZMax = 200, o.YMin = 0, o.YMax = 600;
        o.Flags = c.flags;
        o.Life = 50;
        o.Armure = 0;
        o.GenAnim = 0;
        o.FlagAnim = 0;
        o.WorkFlags = 0;
        const s32 top = o.Obj.Y + o.YMax;
        Place(hero, 4352 + 150, top + c.above, 4352, 0);
        hero.CarryBy = -1;
        Nxw = hero.Obj.X, Nyw = hero.Obj.Y, Nzw = hero.Obj.Z;
        CheckObjCol(0);
        EXPECT_EQ(hero.CarryBy, c.carried ? kMoveChest : -1);
        if (c.carried) {
            EXPECT_EQ(Nyw, top + 1);
        }
        EXPECT_EQ(50 - o.Life, c.struck ? 1 : 0);
        EXPECT_EQ(o.Obj.Beta, 700);   // a blow from above turns nobody
    }
    ClearExtras();
}

// A carrier rising under its passenger lifts it without meeting it; an actor
// it does not carry is in its way.
TEST_F(Movement, ACarrierMeetsNothingItCarries) {
    T_OBJET& hero = Hero();
    T_OBJET& chest = ListObjet[kMoveChest];
    for (bool carried : {true, false}) {
        SCOPED_TRACE(carried ? "its passenger" : "not carried");
        Place(chest, 4352, 256, 4352, 0);
        chest.XMin = chest.ZMin = -200, chest.XMax = chest.ZMax = 200, chest.YMin = 0, chest.YMax = 600;
        chest.Flags |= OBJ_CARRIER;
        chest.Life = 255;
        Place(hero, 4352 + 50, chest.Obj.Y + chest.YMax + 1, 4352, 0);
        hero.CarryBy = carried ? (s16)kMoveChest : (s16)-1;
        hero.Life = 50;
        Nxw = chest.Obj.X, Nyw = chest.Obj.Y + 50, Nzw = chest.Obj.Z;
        CheckObjCol(kMoveChest);
        EXPECT_EQ(chest.ObjCol, carried ? -1 : 0);
        if (carried) {
            EXPECT_EQ(Nxw, chest.Obj.X);
            EXPECT_EQ(Nzw, chest.Obj.Z);
        }
        EXPECT_EQ(Nyw, chest.Obj.Y + 50);
        EXPECT_EQ(hero.Life, 50);
    }
    hero.CarryBy = -1;
}

// The hero pushes what he faces, stops pushing when he turns away, never
// pushes his own buggy, and a small crate moves in steps along his axis.
TEST_F(Movement, PushingFollowsWhereTheHeroFaces) {
    struct Case {
        const char* what;
        s32 dx, dz;       // the crate from the hero
        s32 beta;
        s32 before;       // Pushing before the step
        u32 flags;
        u8 buggy;
        s32 pushing, stepX, stepZ;
    } cases[] = {
        {"facing it", 0, 250, 0, 0, OBJ_PUSHABLE, 0, kMoveCrate, 0, 0},
        {"a quarter turn off still faces it", 0, 250, 1024, 0, OBJ_PUSHABLE, 0, kMoveCrate, 0, 0},
        {"turned away", 0, 250, 1025, kMoveCrate, OBJ_PUSHABLE, 0, 1000, 0, 0},
        {"turned round", 0, 250, 2048, kMoveCrate, OBJ_PUSHABLE, 0, 1000, 0, 0},
        {"his buggy", 0, 250, 0, 0, OBJ_PUSHABLE, 0x80 | kMoveCrate, 0, 0, 0},
        {"a small crate north", 0, 250, 0, 0, OBJ_PUSHABLE | OBJ_MINI_ZV, 0, kMoveCrate, 0, 64},
        {"a small crate east", 250, 0, 1024, 0, OBJ_PUSHABLE | OBJ_MINI_ZV, 0, kMoveCrate, 64, 0},
        {"a small crate south", 0, -250, 2048, 0, OBJ_PUSHABLE | OBJ_MINI_ZV, 0, kMoveCrate, 0, -64},
        {"a small crate west", -250, 0, 3072, 0, OBJ_PUSHABLE | OBJ_MINI_ZV, 0, kMoveCrate, -64, 0},
        {"a small crate off the hero's axis", 250, 0, 0, 0, OBJ_PUSHABLE | OBJ_MINI_ZV, 0, kMoveCrate, 0, 0},
    };
    T_OBJET& hero = Hero();
    T_OBJET& o = ListObjet[kMoveCrate];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(hero, 4352, 256, 4352, c.beta);
        Place(o, 4352 + c.dx, 256, 4352 + c.dz, 0);
        o.XMin = o.ZMin = -200, o.XMax = o.ZMax = 200, o.YMin = 0, o.YMax = 600;
        o.Flags = c.flags;
        o.Anim3DS = o.Anim3DSLast = 0;
        NumBuggy = c.buggy;
        Pushing = c.before;
        Nxw = hero.Obj.X, Nyw = hero.Obj.Y, Nzw = hero.Obj.Z;
        CheckObjCol(0);
        EXPECT_EQ(Pushing, c.pushing);
        if (c.flags & OBJ_MINI_ZV) {
            EXPECT_EQ(o.Anim3DS, c.stepX);
            EXPECT_EQ(o.Anim3DSLast, c.stepZ);
        }
    }
    NumBuggy = 0;
    Pushing = 0;
}

// The pillar west of the start turns itself invisible at its first step:
// the hero then walks through it to the wall behind.
TEST_F(Movement, TheHeroWalksThroughTheInvisiblePillar) {
    const T_OBJET& ghost = ListObjet[fixture::kMoveGhost];
    ASSERT_NE(ghost.Obj.Body, -1);
    ASSERT_EQ(ghost.Obj.Z, fixture::kMoveGhostZ);
    Place(Hero(), 3072, 256, fixture::kMoveGhostZ, 3072);   // heading -X, the pillar straight ahead
    ASSERT_FALSE(ghost.Flags & OBJ_NO_COL);
    bool through = false;
    for (int k = 0; k < 600 && Hero().Obj.X != 512 - Hero().XMin; k++) {
        Run(1, 1);
        through |= Hero().Obj.X < fixture::kMoveGhostX;
    }
    EXPECT_TRUE(ghost.Flags & OBJ_NO_COL);
    EXPECT_TRUE(through);
    EXPECT_EQ(Hero().Obj.X, 512 - Hero().XMin);   // stopped by the wall alone
    EXPECT_EQ(ghost.Obj.X, fixture::kMoveGhostX);
    EXPECT_EQ(ghost.Life, 50);
}

// Everything actors do to each other through their boxes, with the pillar
// seen and invisible: an invisible actor stops nobody, carries nobody, is
// pushed by nobody and hurt by no landing, and the overlap query ignores it.
TEST_F(Movement, AnInvisibleActorMeetsNoActor) {
    Run(0, 1);   // the pillar's script runs once
    T_OBJET& ghost = ListObjet[fixture::kMoveGhost];
    ASSERT_TRUE(ghost.Flags & OBJ_NO_COL);
    const u32 dataFlags = ghost.Flags & ~(u32)OBJ_NO_COL;
    const s32 gx = ghost.Obj.X, gz = ghost.Obj.Z, top = ghost.Obj.Y + ghost.YMax;
    T_OBJET& hero = Hero();
    for (const Meeting& c : PillarMeetings(ghost)) {
        for (bool invisible : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (invisible ? ", invisible" : ", seen"));
            ghost.Flags = ((dataFlags | c.set) & ~c.clear) | (invisible ? (u32)OBJ_NO_COL : 0);
            SetUpMeeting(ghost, c, gx, gz);
            const bool carried = ExpectTheMeeting(ghost, c, invisible);
            EXPECT_EQ(Nyw, carried ? top + 1 : c.y);
            if (invisible) {
                EXPECT_EQ(Nxw, gx + c.dx);   // nothing pushed the hero out
            } else if (!carried) {
                EXPECT_NE(Nxw, gx + c.dx);
            }
        }
    }
    hero.CarryBy = -1;
    Pushing = 0;
    ClearExtras();
}

// An actor without a body (one a script has not shown yet, or has hidden by
// taking its body away) is not there for the others either: it stops nobody,
// carries nobody, is pushed by nobody, is hurt by no landing and by no blow,
// and the overlap query ignores it; given its body back, it is met again.
TEST_F(Movement, AnActorWithoutABodyMeetsNoActor) {
    Run(0, 1);   // the pillar's script runs once
    T_OBJET& ghost = ListObjet[fixture::kMoveGhost];
    const u32 dataFlags = ghost.Flags & ~(u32)OBJ_NO_COL;
    const s16 body = ghost.Obj.Body;
    ASSERT_NE(body, -1);
    const s32 gx = ghost.Obj.X, gz = ghost.Obj.Z;
    T_OBJET& hero = Hero();
    for (const Meeting& c : PillarMeetings(ghost)) {
        for (bool bodiless : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bodiless ? ", without a body" : ", with its body"));
            ghost.Flags = (dataFlags | c.set) & ~c.clear;
            ghost.Obj.Body = bodiless ? -1 : body;
            SetUpMeeting(ghost, c, gx, gz);
            ExpectTheMeeting(ghost, c, bodiless);
            if (bodiless) EXPECT_EQ(Nxw, gx + c.dx);   // nothing pushed the hero out
        }
    }
    // A blow and a struck sphere reach it only with its body.
    const struct {
        const char* what;
        u32 blow;
    } blows[] = {{"a blow", WF_HIT}, {"a sphere", WF_HIT_SPHERE}};
    for (const auto& b : blows) {
        for (bool bodiless : {false, true}) {
            SCOPED_TRACE(std::string(b.what) + (bodiless ? ", without a body" : ", with its body"));
            ghost.Flags = dataFlags & ~(u32)OBJ_CARRIER;
            ghost.Obj.Body = bodiless ? -1 : body;
            ghost.Life = 50;
            ghost.Armure = 0;
            ghost.WorkFlags = 0;
            ghost.GenAnim = 0;
            ghost.FlagAnim = 0;
            Place(ghost, gx, 256, gz, 700);
            // The hero 200 east of the pillar facing it; the sphere on the pillar.
            Place(hero, gx + 200 + ghost.XMax, 256, gz, 3072);
            hero.WorkFlags = b.blow;
            hero.HitForce = 7;
            hero.Anim3DS = gx, hero.Anim3DSFirst = 300, hero.Anim3DSLast = gz;
            hero.SpriteFrame = 100;
            Nxw = hero.Obj.X, Nyw = hero.Obj.Y, Nzw = hero.Obj.Z;
            CheckObjCol(0);
            EXPECT_EQ(ghost.Life, bodiless ? 50 : 43);
            EXPECT_EQ((hero.WorkFlags & b.blow) != 0, bodiless);
        }
    }
    hero.WorkFlags = 0;
    ghost.Obj.Body = body;
    ghost.Flags = dataFlags;
    hero.CarryBy = -1;
    Pushing = 0;
    ClearExtras();
}

// Going invisible takes an actor out of the others' way, not the others out
// of its own: moving, the invisible pillar still meets the hero as a seen one
// does, is pushed back out of him and hurts him when it lands on his head.
TEST_F(Movement, AnInvisibleActorStillMeetsTheSeenOnes) {
    Run(0, 1);   // the pillar's script runs once
    T_OBJET& ghost = ListObjet[fixture::kMoveGhost];
    ASSERT_TRUE(ghost.Flags & OBJ_NO_COL);
    const u32 dataFlags = (ghost.Flags & ~(u32)(OBJ_NO_COL | OBJ_CARRIER)) | OBJ_COL_OBJ;
    T_OBJET& hero = Hero();
    const s32 hx = fixture::kMoveGhostX + 1024, hz = fixture::kMoveGhostZ, top = 256 + hero.YMax;
    const struct {
        const char* what;
        s32 y;         // the pillar's candidate height
        bool landed;   // it comes down on the hero's head
    } cases[] = {
        {"beside him", 256, false},
        {"on his head", top - 100 - ghost.YMin, true},
    };
    for (const auto& c : cases) {
        for (bool invisible : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (invisible ? ", invisible" : ", seen"));
            ghost.Flags = dataFlags | (invisible ? (u32)OBJ_NO_COL : 0);
            ghost.CarryBy = -1;
            Place(hero, hx, 256, hz, 0);
            hero.Life = 50;
            hero.HitBy = 255;
            hero.GenAnim = 0;   // not still playing the blow of the case before
            hero.WorkFlags &= ~(u32)WF_NOT_HIT;
            // The pillar comes from +X and overlaps the hero by 50 on X.
            const s32 touching = hx + hero.XMax - ghost.XMin;
            Place(ghost, touching - 30, c.y, hz, 3072);
            Nxw = touching - 50, Nyw = c.y, Nzw = hz;
            EXPECT_EQ(IsObjCol(fixture::kMoveGhost), 1);
            CheckObjCol(fixture::kMoveGhost);
            EXPECT_EQ(ghost.ObjCol, 0);
            EXPECT_EQ(Nxw, touching) << "pushed back out of the hero";
            EXPECT_EQ(hero.HitBy, c.landed ? fixture::kMoveGhost : 255);
        }
    }
    hero.Life = 50;
    hero.HitBy = 255;
    ClearExtras();
}

}  // namespace
