// The generated test room run step by step: every actor's track and life
// programs, written with the fixture's assembler, run through the
// interpreters and leave the effects their instructions promise.
#include "tests/game_fixture.h"

#include <algorithm>

#include "devtools/devtools.h"
#include "game/life.h"
#include "game/scene_file.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "tools/fixture/test_room.h"

namespace {

using TestRoom = GeneratedGame;

void Step() {
    for (s32 n = 0; n < NbObjets; n++) {
        T_OBJET& o = ListObjet[n];
        if (o.WorkFlags & WF_DEAD) continue;
        if (o.OffsetTrack != -1) DoTrack(n);
        if (o.OffsetLife != -1) DoLife(n);
    }
}

TEST_F(TestRoom, EveryProgramRunsAndTheDirectorLeaves) {
    const u32 savedTime = TimerRefHR;
    std::memset(ListVarGame, 0, sizeof ListVarGame);
    std::memset(ListVarCube, 0, sizeof ListVarCube);
    NumCube = 4;
    LoadScene(4);
    ASSERT_EQ(NbObjets, 9);
    for (int n = 1; n < NbObjets; n++) StartInitObj(n);
    NewCube = -1;
    TimerRefHR = 50000;
    // The room's talking instructions open modal dialogues and pictures:
    // nobody answers here, and their fades need a clock that moves.
    const s32 gold = NbGoldPieces;
    const s16 boxes = NbCloverBox;
    TabInv[12].Holding = 0;
    TabInv[3].Value1 = 0;
    DbgSkipModals = 1;
    PlatformFake_State().tickStep = 5;
    for (int i = 0; i < 3; i++) Step();
    DbgSkipModals = 0;
    PlatformFake_State().tickStep = 0;

    // The state-changing pass ran once to its end, and the condition pass
    // counted every condition as true.
    EXPECT_EQ(ListVarCube[1], 1);
    EXPECT_EQ(ListVarCube[3], 5);
    EXPECT_EQ(ListVarGame[203], 12);
    EXPECT_EQ(ListVarCube[5], 1);
    EXPECT_EQ(ListVarCube[2], 46);
    EXPECT_EQ(ListVarCube[4], 4);
    // What the state-changing pass left, instruction by instruction where a
    // later one does not undo it.
    const T_OBJET& states = ListObjet[fixture::kRoomStates];
    EXPECT_EQ(ListVarGame[253], 1);                        // LM_INC_CHAPTER
    EXPECT_EQ(NbGoldPieces, gold + 15);                    // LM_ADD_MONEY 20, LM_SUB_MONEY 5
    EXPECT_EQ(NbCloverBox, std::min<s16>(boxes + 1, 10));  // LM_INC_CLOVER_BOX
    EXPECT_EQ(MagicLevel, 2);                              // LM_SET_MAGIC_LEVEL 2
    EXPECT_EQ(MagicPoint, 40);                             // LM_FULL_LIFE after LM_SUB_MAGIC_POINT
    EXPECT_EQ(ListObjet[0].Life, 255);
    EXPECT_EQ(TabInv[12].Holding, 1);                      // LM_STATE_INVENTORY 12 1
    EXPECT_EQ(TabInv[3].Value1 & 1, 1);                    // LM_SET_USED_INVENTORY 3
    EXPECT_EQ(states.Armure, 3);                           // LM_SET_ARMURE 3
    EXPECT_EQ(ListObjet[1].Armure, 2);                     // LM_SET_ARMURE_OBJ 1 2
    EXPECT_FALSE(ListObjet[1].WorkFlags & WF_DEAD);        // killed, then given life again
    EXPECT_GT(ListObjet[1].Life, 0);
    EXPECT_TRUE(states.Flags & OBJ_COL_OBJ);               // LM_SET_OBJ_COLLISION 1
    EXPECT_TRUE(states.Flags & OBJ_COL_BRICK);             // LM_SET_BRICK_COLLISION 1
    EXPECT_FALSE(states.Flags & (OBJ_NO_COL | OBJ_NO_HIT | OBJ_BACKGROUND | OBJ_NO_SHADOW));
    EXPECT_EQ(states.Obj.Beta, 3072);                      // LM_SET_BETA 1024, LM_INVERSE_BETA
    EXPECT_EQ(states.Obj.X, 2560);                         // LM_SET_POS 1
    EXPECT_EQ(states.Obj.Z, 2048);
    EXPECT_EQ(ListObjet[1].Obj.Y, states.Obj.Y);           // LM_POS_OBJ_AROUND 1 6
    EXPECT_GT(Distance2D(ListObjet[1].Obj.X, ListObjet[1].Obj.Z, states.Obj.X, states.Obj.Z), 0);
    EXPECT_EQ(Bulle, 1);
    EXPECT_EQ(ActionNormal, 1);
    EXPECT_EQ(TabArrow[51].Status & 3, 2);                 // LM_SET_HOLO_POS 1, LM_CLR_HOLO_POS 1
    // The room's zones are numbered by kind.
    EXPECT_TRUE(ListZone[ZONE_TYPE_CAMERA].Flags & ZONE_ON);
    EXPECT_TRUE(ListZone[ZONE_TYPE_CUBE].Flags & ZONE_ON);
    EXPECT_EQ(ListZone[ZONE_TYPE_ESCALATOR].Info1, 1);
    EXPECT_EQ(ListZone[ZONE_TYPE_LADDER].Info1, 1);
    EXPECT_EQ(ListZone[ZONE_TYPE_HIT].Info1, 0);
    EXPECT_EQ(ListZone[ZONE_TYPE_RAIL].Info1, 1);
    EXPECT_EQ(ListZone[ZONE_TYPE_GRID].Info2, 0);          // LM_SET_GRID_PATCH 1 0
    // The modal actor's gate stayed shut: it ended itself instead.
    EXPECT_TRUE(ListObjet[fixture::kRoomModal].WorkFlags & WF_DEAD);
    EXPECT_EQ(FlagTheEnd, -1);
    // The walker stands on point 0 and waits for its turn.
    const T_OBJET& walker = ListObjet[fixture::kRoomWalker];
    EXPECT_EQ(walker.Obj.X, 2048);
    EXPECT_EQ(walker.Obj.Z, 2048);
    EXPECT_EQ(walker.LabelTrack, 2);
    // The door is open and waits for the animation step to finish sliding.
    EXPECT_TRUE(ListObjet[fixture::kRoomDoor].WorkFlags & WF_DOOR_MOVING);
    EXPECT_EQ(ListObjet[fixture::kRoomDoor].Obj.Beta, 3072);
    EXPECT_EQ(ListObjet[fixture::kRoomFlame].SpriteFrame, 10);

    // The director waits 300 ms on its track, then sets the variable and leaves.
    EXPECT_EQ(NewCube, -1);
    EXPECT_EQ(ListVarGame[fixture::kTestRoomVar], 0);
    TimerRefHR += 300;
    Step();
    EXPECT_EQ(ListVarGame[fixture::kTestRoomVar], fixture::kTestRoomValue);
    EXPECT_EQ(NewCube, 1);
    NewCube = -1;
    TimerRefHR = savedTime;
}

}  // namespace
