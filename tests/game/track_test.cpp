// The track interpreter on hand-made byte code: waits that resume at their own
// opcode, state kept in operand bytes, label search, and the life
// instructions that move or stop a track.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/game.h"
#include "game/life.h"
#include "game/savefile.h"
#include "game/track.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "render/mover.h"
#include "tools/fixture/script_asm.h"
#include "world/world.h"

namespace {

struct TrackRig {
    std::vector<u8> scene = std::vector<u8>(4096, 0);
    u32 savedTime = TimerRefHR;
    TrackRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 3;
        for (int i = 0; i < NbObjets; i++) ListObjet[i].Life = 50;
        std::memset(ListVarGame, 0, sizeof ListVarGame);
        NbZones = 0;
        NbBrickTrack = 3;
        ListBrickTrack = SceneTracks;
        SceneTracks[0] = {1000, 0, 1000};
        SceneTracks[1] = {1000, 256, 1600};   // 600 from point 0
        SceneTracks[2] = {1000, 0, 1500};     // 500 from point 0
        PtrScene = scene.data();
        PtrSceneMem = scene.size();
        TimerRefHR = 10000;
    }
    ~TrackRig() {
        for (auto& o : ListObjet) ClearObjet(&o);
        NbObjets = 0;
        NbBrickTrack = 0;
        PtrScene = nullptr;
        PtrSceneMem = 0;
        TimerRefHR = savedTime;
    }
    T_OBJET& Load(int n, int at, std::vector<u8> code) {
        std::memcpy(scene.data() + at, code.data(), code.size());
        T_OBJET& o = ListObjet[n];
        o.PtrTrack = scene.data() + at;
        o.OffsetTrack = 0;
        return o;
    }
};

TEST(Track, GotoPointWaitsUntilWithin500AndAimsTheTurn) {
    TrackRig rig;
    // GOTO_POINT 1; LABEL 5; STOP
    T_OBJET& o = rig.Load(1, 0, {4, 1, 9, 5, 11});
    o.Obj.X = 1000, o.Obj.Z = 1000;
    o.SRot = 300;
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);                // 600 away: runs again next step
    EXPECT_EQ(o.BoundAngle.End, 0);             // point straight ahead along +Z
    EXPECT_EQ(X0, 1000);
    EXPECT_EQ(Z0, 1600);
    o.Obj.Z = 1100;                             // now 500 away: goes on in the same step
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, -1);
    EXPECT_EQ(o.LabelTrack, 5);
    EXPECT_EQ(o.OffsetLabelTrack, 2);

    // Walking backwards aims the other way; the turn takes the shorter side.
    T_OBJET& b = rig.Load(2, 100, {12, 1, 11});
    b.Obj.X = 1000, b.Obj.Z = 0;
    b.SRot = 300;
    b.BoundAngle.Cur = 1024;
    b.BoundAngle.TimeRef = (s32)TimerRefHR - 1000;   // the mover last stepped a second ago
    DoTrack(2);
    EXPECT_EQ(b.BoundAngle.End, 2048);
    EXPECT_EQ(b.BoundAngle.Speed, 300);
    // The turn starts at the instruction: none of the past second counts.
    EXPECT_EQ(GetBoundAngleMove(&b.BoundAngle), 1024);
    TimerRefHR += 100;
    EXPECT_EQ(GetBoundAngleMove(&b.BoundAngle), 1054);
}

TEST(Track, LoopJumpsBackTwiceForCountThreeAndRefills) {
    TrackRig rig;
    // [0] WAIT_ANIM; [1] LOOP 3 3 -> 0; [6] LABEL 7; [8] STOP
    T_OBJET& o = rig.Load(1, 0, {5, 6, 3, 3, 0, 0, 9, 7, 11});
    o.WorkFlags = WF_ANIM_END;
    int passes = 0;
    for (int step = 0; step < 10 && o.OffsetTrack != -1; step++) {
        DoTrack(1);
        passes++;
    }
    EXPECT_EQ(passes, 4);                 // the first wait, then two jumps back and the fall-through
    EXPECT_EQ(o.LabelTrack, 7);
    EXPECT_EQ(rig.scene[3], 3);           // the counter is full again
}

TEST(Track, TimedWaitsKeepTheirDeadlineInTheOperand) {
    TrackRig rig;
    // WAIT_NB_SECOND 2 (deadline 0); STOP
    T_OBJET& o = rig.Load(1, 0, {18, 2, 0, 0, 0, 0, 11});
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    const u32 deadline = rig.scene[2] | rig.scene[3] << 8 | rig.scene[4] << 16 | (u32)rig.scene[5] << 24;
    EXPECT_EQ(deadline, 12000u);
    TimerRefHR = 11999;
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    TimerRefHR = 12000;
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, -1);
    EXPECT_EQ(rig.scene[2] | rig.scene[3] | rig.scene[4] | rig.scene[5], 0);

    // Tenths, and the random waits with n = 0 do not wait at all.
    T_OBJET& t = rig.Load(2, 100, {36, 3, 0, 0, 0, 0, 39, 0, 0, 0, 0, 0, 49, 0, 0, 0, 0, 0, 11});
    DoTrack(2);
    EXPECT_EQ(t.OffsetTrack, 0);
    TimerRefHR = 12300;
    DoTrack(2);
    EXPECT_EQ(t.OffsetTrack, -1);
}

TEST(Track, SpeedSetsTheTurningSpeed) {
    TrackRig rig;
    const struct {
        s16 v;
        u32 flags;
        u8 move;
        s16 srot;
    } cases[] = {
        {1, 0, 0, 25600}, {2, 0, 0, 25600}, {4, 0, 0, 12800}, {0, 0, 0, 0},
        {5, 0, 8, 5},                       // a wagon keeps v and restarts its rail
        {7, OBJ_SPRITE, 0, 7},              // a sprite moves at v
    };
    for (const auto& c : cases) {
        T_OBJET& o = rig.Load(1, 0, {16, (u8)c.v, (u8)(c.v >> 8), 11});
        o.Flags = c.flags;
        o.Move = c.move;
        o.Info1 = 0;
        DoTrack(1);
        EXPECT_EQ(o.SRot, c.srot) << c.v;
        if (c.move == 8) {
            EXPECT_EQ(o.Info1, 1);
        }
        if (c.flags) {
            EXPECT_EQ(o.BoundAngle.Speed, c.v);
        }
    }
}

TEST(Track, AngleTurnMarksItsOperandAndCleanTrackUnmarks) {
    TrackRig rig;
    // ANGLE 1024; STOP
    T_OBJET& o = rig.Load(1, 0, {7, 0x00, 0x04, 11});
    o.SRot = 500;
    o.Obj.Beta = 0;
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    EXPECT_EQ(rig.scene[2], 0x84);                 // bit 15: the turn has started
    EXPECT_EQ(o.BoundAngle.End, 1024);
    EXPECT_EQ(o.BoundAngle.Speed, 500);
    EXPECT_TRUE(o.WorkFlags & WF_NO_TURN_ON_HIT);
    CleanTrack(&o);
    EXPECT_EQ(rig.scene[2], 0x04);
    EXPECT_FALSE(o.WorkFlags & WF_NO_TURN_ON_HIT);
    DoTrack(1);
    o.Obj.Beta = 1024;                             // the movement step got there
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, -1);
    EXPECT_EQ(rig.scene[2], 0x04);

    // A random turn with range 0 keeps the angle and goes straight on.
    T_OBJET& r = rig.Load(2, 100, {34, 0, 0, 0xFF, 0xFF, 11});
    r.Obj.Beta = 300;
    DoTrack(2);
    EXPECT_EQ(r.OffsetTrack, -1);
    EXPECT_EQ(r.BoundAngle.End, 300);
    EXPECT_EQ(r.BoundAngle.Speed, 0);
    EXPECT_EQ(rig.scene[103], 0xFF);
    // A sprite ignores turns but consumes their operands.
    T_OBJET& s = rig.Load(2, 200, {33, 0xFF, 0xFF, 7, 0, 4, 11});
    s.Flags = OBJ_SPRITE;
    DoTrack(2);
    EXPECT_EQ(s.OffsetTrack, -1);
    EXPECT_EQ(rig.scene[202], 0xFF);
    EXPECT_EQ(rig.scene[205], 4);
}

// A turn of half a circle or more goes the other way round: rows on both
// sides of the reversal, from either side of 0.
TEST(Track, TheTurnTakesTheShorterSideUpToTheReversal) {
    TrackRig rig;
    const struct {
        s32 beta, target, speed;
    } cases[] = {
        {0, 1024, 500},    {0, 2047, 500},    {0, 2048, -500},  {0, 3072, -500},
        {1024, 0, -500},   {2047, 0, -500},   {2048, 0, 500},   {3072, 0, 500},
        {4000, 100, 500},  {100, 4000, -500}, {300, 300, 0},
    };
    for (const auto& c : cases) {
        // ANGLE target; STOP
        T_OBJET& o = rig.Load(1, 0, {7, (u8)c.target, (u8)(c.target >> 8), 11});
        o.SRot = 500;
        o.Obj.Beta = c.beta;
        DoTrack(1);
        EXPECT_EQ(o.BoundAngle.Speed, c.speed) << c.beta << " -> " << c.target;
        EXPECT_EQ(o.BoundAngle.Cur, c.beta);
        EXPECT_EQ(o.BoundAngle.End, c.target);
    }
}

// Moving a track away from an instruction that keeps its progress in its
// operands puts the operands back as a fresh start reads them.
TEST(Track, CleanTrackResetsEachInstructionsProgress) {
    TrackRig rig;
    const struct {
        const char* what;
        std::vector<u8> before, after;
    } cases[] = {
        {"loop refilled", {6, 3, 1, 0, 0}, {6, 3, 3, 0, 0}},
        {"turn unmarked", {7, 0x00, 0x84}, {7, 0x00, 0x04}},
        {"animation count cleared", {13, 2, 1}, {13, 2, 0}},
        {"seconds deadline cleared", {18, 2, 1, 2, 3, 4}, {18, 2, 0, 0, 0, 0}},
        {"tenths deadline cleared", {36, 2, 1, 2, 3, 4}, {36, 2, 0, 0, 0, 0}},
        {"random seconds deadline cleared", {39, 2, 1, 2, 3, 4}, {39, 2, 0, 0, 0, 0}},
        {"random tenths deadline cleared", {49, 2, 1, 2, 3, 4}, {49, 2, 0, 0, 0, 0}},
        {"facing the hero forgotten", {33, 0x10, 0x02}, {33, 0xFF, 0xFF}},
        {"random turn forgotten, its range kept", {34, 0x00, 0x02, 0x10, 0x01}, {34, 0x00, 0x02, 0xFF, 0xFF}},
        {"a label untouched", {9, 4, 0x11}, {9, 4, 0x11}},
    };
    for (const auto& c : cases) {
        std::memset(rig.scene.data(), 0x11, 16);
        T_OBJET& o = rig.Load(1, 0, c.before);
        o.WorkFlags = WF_NO_TURN_ON_HIT;
        CleanTrack(&o);
        EXPECT_EQ(std::vector<u8>(rig.scene.begin(), rig.scene.begin() + c.after.size()), c.after) << c.what;
        EXPECT_FALSE(o.WorkFlags & WF_NO_TURN_ON_HIT) << c.what;
    }
    // A stopped track has nothing to clean.
    T_OBJET& o = rig.Load(1, 0, {7, 0x00, 0x84});
    o.OffsetTrack = -1;
    o.WorkFlags = WF_NO_TURN_ON_HIT;
    CleanTrack(&o);
    EXPECT_EQ(rig.scene[2], 0x84);
    EXPECT_TRUE(o.WorkFlags & WF_NO_TURN_ON_HIT);
}

// The state a track instruction leaves on its actor, one row per case; actor
// 1 runs the program, the hero stands 1000 to its east.
TEST(Track, InstructionsLeaveTheirState) {
    struct Case {
        const char* what;
        std::vector<u8> code;
        std::function<void(T_OBJET&)> setup;
        std::function<void(T_OBJET&, const std::vector<u8>&)> check;
    } cases[] = {
        {"facing the hero turns toward him", {33, 0xFF, 0xFF, 11}, [](T_OBJET&) {},
         [](T_OBJET& o, const std::vector<u8>& p) {
             EXPECT_EQ(o.BoundAngle.End, 1024);
             EXPECT_EQ(o.BoundAngle.Speed, 500);
             EXPECT_EQ(p[1] | p[2] << 8, 1024);
             EXPECT_EQ(o.OffsetTrack, 0);
         }},
        {"facing the hero, once faced, forgets the heading", {33, 0x00, 0x04, 11},
         [](T_OBJET& o) { o.Obj.Beta = 1024, o.WorkFlags = WF_NO_TURN_ON_HIT; },
         [](T_OBJET& o, const std::vector<u8>& p) {
             EXPECT_EQ(p[1] | p[2] << 8, 0xFFFF);   // the next pass aims at the hero afresh
             EXPECT_EQ(o.OffsetTrack, -1);
             EXPECT_FALSE(o.WorkFlags & WF_NO_TURN_ON_HIT);
         }},
        {"a heading set stops the turn there", {20, 0xBC, 0x02, 11},
         [](T_OBJET& o) { o.BoundAngle = {300, 0, 0, 100, 2000}; },
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_EQ(o.Obj.Beta, 700);
             EXPECT_EQ(o.BoundAngle.Speed, 0);
             EXPECT_EQ(o.BoundAngle.Cur, 700);
             EXPECT_EQ(o.BoundAngle.End, 700);
         }},
        {"the end of an animation stops the turn", {5, 11},
         [](T_OBJET& o) {
             o.WorkFlags = WF_ANIM_END;
             o.Obj.Beta = 900;
             o.BoundAngle = {300, 0, 0, 100, 2000};
         },
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_EQ(o.BoundAngle.Speed, 0);
             EXPECT_EQ(o.BoundAngle.Cur, 900);
             EXPECT_EQ(o.BoundAngle.End, 900);
             EXPECT_EQ(o.OffsetTrack, 1);
         }},
        {"a drawn actor going to the background asks for the view again", {17, 1, 11},
         [](T_OBJET& o) { o.WorkFlags = WF_WAS_DRAWN; },
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_TRUE(o.Flags & OBJ_BACKGROUND);
             EXPECT_EQ(FirstTime, 1);
         }},
        {"an actor never drawn does not", {17, 1, 11}, [](T_OBJET&) {},
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_TRUE(o.Flags & OBJ_BACKGROUND);
             EXPECT_EQ(FirstTime, 0);
         }},
        {"a flying sprite 50 from its point is there", {15, 0, 11},
         [](T_OBJET& o) { o.Flags = OBJ_SPRITE, o.Obj.Y = 50; },
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_EQ(o.OffsetTrack, -1);
             EXPECT_EQ(o.Obj.Y, 0);
             EXPECT_EQ(o.Obj.Alpha, 0);
         }},
        {"a flying sprite 51 from its point flies on", {15, 0, 11},
         [](T_OBJET& o) { o.Flags = OBJ_SPRITE, o.Obj.Y = 51; },
         [](T_OBJET& o, const std::vector<u8>&) {
             EXPECT_EQ(o.OffsetTrack, 0);
             EXPECT_EQ(o.Obj.Y, 51);
         }},
        {"stopping a 3DS animation stops it", {46, 11},
         [](T_OBJET& o) { o.Flags = OBJ_SPRITE | OBJ_ANIM_3DS, o.SpriteFrame = 7; },
         [](T_OBJET& o, const std::vector<u8>&) { EXPECT_EQ(o.SpriteFrame, 0); }},
        {"stopping a 3DS animation leaves another sprite's frame", {46, 11},
         [](T_OBJET& o) { o.Flags = OBJ_SPRITE, o.SpriteFrame = 7; },
         [](T_OBJET& o, const std::vector<u8>&) { EXPECT_EQ(o.SpriteFrame, 7); }},
        {"a repeat count holds for the next simple sample", {31, 3, 0, 11}, [](T_OBJET&) { BigSampleRepeat = 1; },
         [](T_OBJET&, const std::vector<u8>&) { EXPECT_EQ(BigSampleRepeat, 3); }},
        {"and for that one only", {31, 3, 0, 32, 5, 0, 11}, [](T_OBJET&) { BigSampleRepeat = 1; },
         [](T_OBJET&, const std::vector<u8>&) { EXPECT_EQ(BigSampleRepeat, 1); }},
        {"a carrier set on a point drops its passengers", {8, 0, 11},
         [](T_OBJET& o) {
             o.Flags = OBJ_CARRIER;
             ListObjet[2].CarryBy = 1;
         },
         [](T_OBJET&, const std::vector<u8>&) { EXPECT_EQ(ListObjet[2].CarryBy, -1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRig rig;
        ListObjet[0].Obj.X = 2000, ListObjet[0].Obj.Z = 1000;
        T_OBJET& o = rig.Load(1, 0, c.code);
        o.Obj.X = 1000, o.Obj.Z = 1000;
        o.SRot = 500;
        FirstTime = 0;
        c.setup(o);
        DoTrack(1);
        c.check(o, std::vector<u8>(rig.scene.begin(), rig.scene.begin() + c.code.size()));
    }
    FirstTime = 0;
    BigSampleRepeat = 1;
}

// A random turn goes either way, never further than its range.
TEST(Track, ARandomTurnGoesEitherWayWithinItsRange) {
    TrackRig rig;
    int left = 0, right = 0;
    for (int k = 0; k < 40; k++) {
        T_OBJET& o = rig.Load(1, 0, {34, 0xE8, 0x03, 0xFF, 0xFF, 11});   // ANGLE_RND 1000
        o.Obj.Beta = 2000;
        o.SRot = 500;
        DoTrack(1);
        const s32 d = o.BoundAngle.End - 2000;
        EXPECT_LT(d, 1000);
        EXPECT_GT(d, -1000);
        left += d < 0;
        right += d > 0;
    }
    EXPECT_GT(left, 5);
    EXPECT_GT(right, 5);
}

// The movement modes a script sets: carried actors that start to follow or
// copy another are set down; the buggy is boarded only from foot.
TEST(Track, MovementModesSetUpWhatTheyNeed) {
    struct Case {
        const char* what;
        int actor;
        u8 from;
        std::vector<u8> life;
        s16 carry;
        s16 carryAfter;
        bool boarded, vehicle;
    } cases[] = {
        {"following drops the carrier", 1, 0, {27, 6, 0, 11}, 2, -1, false, false},
        {"copying drops the carrier", 1, 0, {27, 11, 0, 11}, 2, -1, false, false},
        {"a decor under the feet stays", 1, 0, {27, 6, 0, 11}, 0x400 | 3, 0x400 | 3, false, false},
        {"the parked buggy boarded from foot", 0, 1, {27, 12, 11}, -1, -1, true, false},
        {"the parked buggy from driving", 0, 13, {27, 12, 11}, -1, -1, false, false},
        {"driving from foot", 0, 1, {27, 13, 11}, -1, -1, true, true},
        {"driving from the parked buggy", 0, 12, {27, 13, 11}, -1, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackRig rig;
        std::memset(&g_saveKept, 0, sizeof g_saveKept);
        NumBuggy = 0x80 | 2;
        T_OBJET& o = ListObjet[c.actor];
        o.Move = c.from;
        o.CarryBy = c.carry;
        std::memcpy(rig.scene.data() + 300, c.life.data(), c.life.size());
        o.PtrLife = rig.scene.data() + 300;
        o.OffsetLife = 0;
        DoLife(c.actor);
        s32 board;
        std::memcpy(&board, g_saveKept.ListBuggy + 100, 4);
        EXPECT_EQ(o.CarryBy, c.carryAfter);
        EXPECT_EQ(board == 0x400, c.boarded);
        EXPECT_EQ((o.WorkFlags & WF_VEHICLE) != 0, c.vehicle);
    }
    NumBuggy = 0;
    SetComportement(0);
    std::memset(&g_saveKept, 0, sizeof g_saveKept);
}

TEST(Track, SlidingDoorsOnlyForSpriteClipActors) {
    TrackRig rig;
    // OPEN_LEFT 700; WAIT_DOOR; CLOSE; STOP
    const std::vector<u8> prog{21, 0xBC, 0x02, 26, 25, 11};
    T_OBJET& plain = rig.Load(1, 0, prog);
    plain.Flags = OBJ_SPRITE;
    DoTrack(1);
    EXPECT_EQ(plain.OffsetTrack, -1);              // operands consumed, nothing opened
    EXPECT_EQ(plain.DoorWidth, 0);
    EXPECT_EQ(plain.SRot, 0);

    T_OBJET& door = rig.Load(2, 100, prog);
    door.Flags = OBJ_SPRITE | OBJ_SPRITE_CLIP;
    DoTrack(2);
    EXPECT_EQ(door.Obj.Beta, 3072);
    EXPECT_EQ(door.DoorWidth, 700);
    EXPECT_EQ(door.SRot, 1000);
    EXPECT_TRUE(door.WorkFlags & WF_DOOR_MOVING);
    EXPECT_EQ(door.OffsetTrack, 3);                // waits for the door
    door.SRot = 0;                                 // the animation step: arrived
    DoTrack(2);
    EXPECT_EQ(door.SRot, -1000);
    EXPECT_EQ(door.BoundAngle.Speed, -1000);
    EXPECT_EQ(door.OffsetTrack, -1);
}

TEST(Track, SearchOffsetTrackStepsOverTextAndStops) {
    TrackRig rig;
    // PLAY_VMF "ab"; STOP; LABEL 3; WAIT_NB_SECOND 0 ...; LABEL 4; END; LABEL 9
    T_OBJET& o = rig.Load(1, 0, {30, 'a', 9, 0, 11, 9, 3, 18, 0, 9, 4, 0, 0, 9, 4, 0, 9, 9});
    EXPECT_EQ(SearchOffsetTrack(&o, 3), 5);
    EXPECT_EQ(o.LabelTrack, 3);
    EXPECT_EQ(o.OffsetLabelTrack, 5);
    EXPECT_EQ(SearchOffsetTrack(&o, 4), 13);       // the 9 inside the wait's deadline is no label
    EXPECT_EQ(SearchOffsetTrack(&o, 9), -1);       // behind TM_END
    // A program without TM_END stops at the end of the buffer.
    std::memset(rig.scene.data(), 1, rig.scene.size());
    o.PtrTrack = rig.scene.data() + 4000;
    EXPECT_EQ(SearchOffsetTrack(&o, 2), -1);
}

TEST(Track, EndlessJumpsHitTheBoundAndBadPointsDoNothing) {
    TrackRig rig;
    T_OBJET& o = rig.Load(1, 0, {10, 0, 0});       // GOTO 0
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    // GOTO_POINT 200 and POS_POINT 9 name no point: skipped with their operands.
    T_OBJET& b = rig.Load(2, 100, {4, 200, 8, 9, 9, 6, 11});
    b.Obj.X = 77;
    DoTrack(2);
    EXPECT_EQ(b.OffsetTrack, -1);
    EXPECT_EQ(b.LabelTrack, 6);
    EXPECT_EQ(b.Obj.X, 77);
}

TEST(Track, WaitCountsAnimationsAndPositionsOnPoints) {
    TrackRig rig;
    // WAIT_NB_ANIM 2 0; POS_POINT 2; STOP
    T_OBJET& o = rig.Load(1, 0, {13, 2, 0, 8, 2, 11});
    DoTrack(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    EXPECT_EQ(rig.scene[2], 0);
    o.WorkFlags = WF_ANIM_END;
    DoTrack(1);
    EXPECT_EQ(rig.scene[2], 1);
    EXPECT_EQ(o.OffsetTrack, 0);
    o.CarryBy = 2;
    DoTrack(1);
    EXPECT_EQ(rig.scene[2], 0);
    EXPECT_EQ(o.OffsetTrack, -1);
    EXPECT_EQ(o.Obj.Z, 1500);
    EXPECT_EQ(o.CarryBy, -1);
    EXPECT_EQ(Value, 2);
}

TEST(Track, Anim3DSFramesComeFromTheTable) {
    TrackRig rig;
    u8 table[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 13, 0};   // entry 1: sprites 10..13
    u8* savedList = ListAnim3DS;
    u32 savedSize = SizeOfListAnim3DS;
    ListAnim3DS = table;
    SizeOfListAnim3DS = sizeof table;
    // SET_START_3DS 1; SET_END_3DS 9 (beyond: the last); START_ANIM_3DS 12; WAIT_ANIM_3DS
    T_OBJET& o = rig.Load(1, 0, {43, 1, 44, 9, 45, 12, 47, 46, 11});
    o.Flags = OBJ_SPRITE | OBJ_ANIM_3DS;
    o.Anim3DS = 1;
    o.Sprite = 11;
    o.Obj.Body = 11;   // InitSprite of the first sprite then keeps the body
    DoTrack(1);
    EXPECT_EQ(o.Anim3DSFirst, 11);
    EXPECT_EQ(o.Anim3DSLast, 13);
    EXPECT_EQ(o.SpriteFrame, 12);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(o.PtrFile3D), 10000u);
    EXPECT_EQ(o.OffsetTrack, 6);                   // waits for the last sprite
    o.Sprite = 13;
    DoTrack(1);
    EXPECT_EQ(o.SpriteFrame, 0);
    EXPECT_EQ(o.OffsetTrack, -1);
    o.PtrFile3D = nullptr;
    ListAnim3DS = savedList;
    SizeOfListAnim3DS = savedSize;
}

TEST(Track, LifeMovesTracksThroughLabels) {
    TrackRig rig;
    const std::string track = R"(
        TM_LABEL 0
        TM_WAIT_NB_SECOND 5 0
        TM_STOP
    two:
        TM_LABEL 2
        TM_STOP
    )";
    T_OBJET& o = rig.Load(1, 0, fixture::Assembled(track));
    ListObjet[1].OffsetLife = 0;
    ListObjet[1].PtrLife = rig.scene.data() + 200;
    // VAR_GAME_TO_TRACK 10 with var 10 = 2: the label's offset.
    ListVarGame[10] = 2;
    std::memcpy(rig.scene.data() + 200, std::vector<u8>{102, 10, 11}.data(), 3);
    DoLife(1);
    EXPECT_EQ(o.OffsetTrack, fixture::LabelOffset(track, "two"));
    EXPECT_EQ(o.LabelTrack, 2);
    // An absent label falls back to label 0, and a half-done wait is cleaned
    // when the life script moves the track away.
    o.OffsetTrack = 2;
    DoTrack(1);
    EXPECT_NE(rig.scene[4] | rig.scene[5], 0);
    ListVarGame[10] = 7;
    ListObjet[1].OffsetLife = 0;
    DoLife(1);
    EXPECT_EQ(o.OffsetTrack, 0);
    EXPECT_EQ(rig.scene[4] | rig.scene[5] | rig.scene[6] | rig.scene[7], 0);
}

TEST(Track, SetMoveReadsTheModeParameterThroughAdjustDirObject) {
    TrackRig rig;
    ListObjet[1].Obj.X = 1000;
    ListObjet[1].Obj.Z = 2000;
    // SET_MOVE 9 point 0; SET_MOVE_OBJ 1 2 actor 2 (self is obj 1); STOP
    std::memcpy(rig.scene.data() + 300, std::vector<u8>{27, 9, 0, 28, 2, 2, 1, 36, 3, 5, 0, 11}.data(), 12);
    ListObjet[1].PtrLife = rig.scene.data() + 300;
    ListObjet[1].OffsetLife = 0;
    DoLife(1);
    EXPECT_EQ(ListObjet[1].Move, 9);
    EXPECT_EQ(ListObjet[1].Info3, 0);
    EXPECT_EQ(ListObjet[1].Info0, 1000);     // distance from point 0
    EXPECT_EQ(ListObjet[1].Info1, 0);        // the actor lies along +Z of the point
    EXPECT_EQ(ListObjet[2].Move, 2);
    EXPECT_EQ(ListObjet[2].Info3, 1);
    EXPECT_EQ(ListVarGame[3], 5);            // the operands were all consumed
}

}  // namespace
