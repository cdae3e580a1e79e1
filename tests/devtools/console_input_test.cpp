// The clocks of the console's input requests: mouse and stick holds count
// keyboard polls, object use counts game-loop passes.
#include <gtest/gtest.h>
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/events.h"
#include "platform/input_links.h"
#include "platform/joystick.h"

namespace {

struct InputRequests : testing::Test {
    // The verbs must be registered before the first Console_Execute. The two "off" commands then
    // drop any hold that an earlier test left running.
    void SetUp() override {
        Console_EnsureRegistered();
        Console_Execute("mouse off");
        Console_Execute("stick off");
        Click = 0;
    }
    // An injection still pending would reach the next test that runs a game-loop pass, so its item
    // and count are cleared along with the holds.
    void TearDown() override {
        Console_Execute("mouse off");
        Console_Execute("stick off");
        DbgUseItemInject = -1;
        DbgUseItemInjectN = 0;
        InventoryAction = -1;
    }
};

TEST_F(InputRequests, MouseMovesAndHoldsOnlyForItsPolls) {
    // Holds are timed against this counter, and each Control_KeyHold advances it by one, so a
    // known start gives the polls below their numbers.
    s_key_poll = 100;
    Console_Execute("mouse 3 -2");
    Control_KeyHold();   // poll 101
    EXPECT_EQ(LibMouseXDep, 3);
    EXPECT_EQ(LibMouseYDep, -2);
    EXPECT_EQ(Click, 2) << "the right button by default";
    Control_KeyHold();   // poll 102 ends it
    EXPECT_EQ(LibMouseXDep, 0);
    EXPECT_EQ(Click, 0);

    // Movement adds up over the hold: one unit on each of two polls makes the 2 expected below.
    Console_Execute("mouse 1 1 2 0");   // two polls, no button
    Control_KeyHold();
    Control_KeyHold();
    EXPECT_EQ(LibMouseXDep, 2);
    EXPECT_EQ(Click, 0);
    Console_Execute("MOUSE 1 1");        // verbs are case-sensitive: nothing changes
    // The argument, unlike the verb, is accepted in capitals, and it clears the movement at once
    // without waiting for a poll.
    Console_Execute("mouse OFF");
    EXPECT_EQ(LibMouseXDep, 0);
}

TEST_F(InputRequests, StickHoldsTheVirtualPadForItsPolls) {
    Console_Execute("stick -32767 32767 2");
    Control_KeyHold();
    EXPECT_EQ(s_virtualPad, 1);
    EXPECT_EQ(s_rstickX, -32767);
    EXPECT_EQ(s_rstickY, 32767);
    Control_KeyHold();
    EXPECT_EQ(s_virtualPad, 1);
    // The third poll is the first one past the two-poll hold, and it releases the pad.
    Control_KeyHold();
    EXPECT_EQ(s_virtualPad, 0);
}

TEST_F(InputRequests, UseItemWaitsThenInjectsOnConsecutivePasses) {
    // Item 7 for 2 passes after a delay of 3: passes 0 to 2 leave the action at -1, passes 3 and 4
    // set 7, and 5 and 6 leave it alone again.
    Console_Execute("useitem 7 2 3");
    std::vector<s32> seen;
    for (int pass = 0; pass < 7; pass++) {
        // Reset before every pass, so that a 7 can only come from that pass and not linger from
        // the one before.
        InventoryAction = -1;
        Console_UseItemPass();
        seen.push_back(InventoryAction);
    }
    EXPECT_EQ(seen, (std::vector<s32>{-1, -1, -1, 7, 7, -1, -1}));
    Console_Execute("useitem 7 0");
    InventoryAction = -1;
    Console_UseItemPass();
    EXPECT_EQ(InventoryAction, 7) << "0 passes means one";
    InventoryAction = -1;
    Console_UseItemPass();
    EXPECT_EQ(InventoryAction, -1);
}

}  // namespace
