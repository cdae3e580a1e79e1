// The generated test room run step by step: every actor's track and life
// programs, written with the fixture's assembler, run through the
// interpreters and leave the effects their instructions promise.
#include "tests/game_fixture.h"

#include "devtools/devtools.h"
#include "game/life.h"
#include "game/scene_file.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"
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
