/*
 * Checks how stick positions, pad buttons and triggers become codes in the key table TabKeys,
 * using a fake platform whose pads are plain data. The ApplyStickDirection tests call it directly
 * and read the result back through StickCodes; the UpdateJoystick tests change the fake pad, poll
 * once and look at the table and the s_ variables. New presses are found against the poll before,
 * so the order of changes and polls within a test matters. Pad input is seen only once
 * OpenFirstAvailableGamepad has opened a pad.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/input_env.h"
#include "platform/keyboard_keys.h"

namespace {

// The codes of both sticks currently set in the key table.
std::vector<u32> StickCodes() {
    std::vector<u32> out;
    // Goes up through the codes, so the list comes out in code order: a row expecting up and right
    // must say {U, R}, not {R, U}.
    for (u32 c = K_PAD_LAXIS_UP; c <= K_PAD_RAXIS_RIGHT; c++)
        if (CodeDown(c)) out.push_back(c);
    return out;
}

// One stick position, where negative y is up and prev is the direction held before the call.
// Directions count anticlockwise from the right: 1 right, 2 up-right, 3 up, and so on to 8
// down-right, with 0 for none.
struct StickCase {
    const char* what;
    int x, y;
    int prev;
    int dir;
    std::vector<u32> codes;
};

TEST(ApplyStickDirection, DirectionsDeadZoneAndHysteresis) {
    InputEnv env;
    const u32 U = K_PAD_LAXIS_UP, D = K_PAD_LAXIS_DOWN, L = K_PAD_LAXIS_LEFT, R = K_PAD_LAXIS_RIGHT;
    // A fresh direction turns diagonal 25 degrees off an axis, while a held one keeps 5 degrees
    // more. At (20000, -10190), 27 degrees, prev 0 gives 2 but prev 1 stays 1; at 30 degrees it
    // gives way. Likewise a held 2 lasts past 65 degrees and ends at 70. The dead zone goes by
    // length, not by axis: (5000, 6000) has length 7810 and is inside, (6000, 6000) has 8485 and
    // is outside.
    const StickCase cases[] = {
        {"45 degrees: right and up", 20000, -20000, 0, 2, {U, R}},
        {"inside the dead zone", 5000, 6000, 0, 0, {}},
        {"just outside, pushed down-right", 6000, 6000, 0, 8, {D, R}},
        {"straight up", 0, -20000, 0, 3, {U}},
        {"left and up", -20000, -20000, 0, 4, {U, L}},
        {"left", -20000, 0, 0, 5, {L}},
        {"left and down", -20000, 20000, 0, 6, {D, L}},
        {"down", 0, 20000, 0, 7, {D}},
        {"27 degrees held from right stays right", 20000, -10190, 1, 1, {R}},
        {"27 degrees fresh is the diagonal", 20000, -10190, 0, 2, {U, R}},
        {"30 degrees is past the held window", 20000, -11547, 1, 2, {U, R}},
        {"just under 25 degrees is right", 30000, -13989, 0, 1, {R}},
        {"just over 25 degrees is the diagonal", 30000, -13990, 0, 2, {U, R}},
        {"65 degrees exactly: the diagonal keeps its edge", 4069, -8726, 0, 2, {U, R}},
        {"65 degrees held from up stays up", 4069, -8726, 3, 3, {U}},
        {"69 degrees held diagonal stays", 10000, -26000, 2, 2, {U, R}},
        {"70 degrees held diagonal lets go", 10000, -27475, 2, 3, {U}},
        {"335 degrees wraps to right", 20000, 9326, 0, 1, {R}},
        {"350 degrees held right across zero", 20000, 3527, 1, 1, {R}},
        {"dead zone forgets the held direction", 100, 100, 4, 0, {}},
    };
    for (const StickCase& c : cases) {
        // Without this the codes set by the row before would be counted in this one.
        memset(TabKeys, 0, sizeof TabKeys);
        int prev = c.prev;
        ApplyStickDirection(c.x, c.y, L, R, U, D, &prev);
        EXPECT_EQ(prev, c.dir) << c.what;
        EXPECT_EQ(StickCodes(), c.codes) << c.what;
    }
}

// The same point, (5000, 6000), is inside the default dead zone in the table above; with the
// setting at 2000 it counts as down-right.
TEST(ApplyStickDirection, DeadZoneFollowsTheSetting) {
    InputEnv env;
    int prev = 0;
    JoystickDeadzone = 2000;
    ApplyStickDirection(5000, 6000, K_PAD_LAXIS_LEFT, K_PAD_LAXIS_RIGHT, K_PAD_LAXIS_UP, K_PAD_LAXIS_DOWN, &prev);
    EXPECT_EQ(prev, 8);
}

TEST(UpdateJoystick, ButtonsSticksTriggersAndTheFirstNewPress) {
    InputEnv env;
    env.AddPad(7, "Pad");
    ASSERT_TRUE(OpenFirstAvailableGamepad());
    EXPECT_EQ(s_gamepadId, 7u);
    PlatformFakePad& pad = env.st().pads[0];

    // South button and right trigger together: the south button is the lower code.
    pad.buttons[0] = true;
    // Axis 5 is the right trigger and axis 4, further down, the left one.
    pad.axes[5] = 20000;
    UpdateJoystick();
    EXPECT_TRUE(CodeDown(K_PAD_SOUTH));
    EXPECT_TRUE(CodeDown(K_PAD_RT));
    EXPECT_EQ(s_firstPressedThisFrame, (u32)K_PAD_SOUTH);

    // Held: nothing new. Then the left trigger alone rises.
    UpdateJoystick();
    EXPECT_EQ(s_firstPressedThisFrame, 0u);
    // The right trigger is still held from the first poll, so only the left one counts as new.
    pad.axes[4] = 8001;
    UpdateJoystick();
    EXPECT_EQ(s_firstPressedThisFrame, (u32)K_PAD_LT);
    pad.axes[4] = 8000;   // at the dead zone: not pressed
    UpdateJoystick();
    EXPECT_FALSE(CodeDown(K_PAD_LT));

    // Every button maps to its code.
    pad = PlatformFakePad{pad.id, pad.name, {}, {}, true};
    for (int b = 0; b < 15; b++) {
        pad.buttons[b] = true;
        UpdateJoystick();
        // Looking at all fifteen button codes catches a stray extra code as well as a missing one.
        for (u32 c = K_PAD_SOUTH; c <= K_PAD_DPAD_RIGHT; c++)
            EXPECT_EQ(CodeDown(c), c == K_GAMEPAD_BASE + (u32)b) << "button " << b << " code " << c;
        // Released before the next turn, or two codes would be down at once.
        pad.buttons[b] = false;
    }

    // Sticks: left up, right stick left; raw right values kept.
    pad.axes[1] = -30000;
    pad.axes[2] = -30000;
    UpdateJoystick();
    EXPECT_TRUE(CodeDown(K_PAD_LAXIS_UP));
    EXPECT_TRUE(CodeDown(K_PAD_RAXIS_LEFT));
    EXPECT_EQ(s_rstickX, -30000);
    EXPECT_EQ(s_prevLeftDir, 3);
    EXPECT_EQ(s_prevRightDir, 5);

    // The analog camera takes the right stick in an exterior scene.
    FollowCamera = 1;
    // FollowCamera alone does not take the stick: with CubeMode back at 0 below, the same stick
    // position gives its code again.
    CubeMode = 1;
    UpdateJoystick();
    EXPECT_FALSE(CodeDown(K_PAD_RAXIS_LEFT));
    // The held direction is dropped while the camera has the stick, but the raw value stays
    // available to it.
    EXPECT_EQ(s_prevRightDir, 0);
    EXPECT_EQ(s_rstickX, -30000);
    CubeMode = 0;
    UpdateJoystick();
    EXPECT_TRUE(CodeDown(K_PAD_RAXIS_LEFT));
}

TEST(UpdateJoystick, WithoutAPadEveryPadCodeIsUp) {
    InputEnv env;
    // Fills the pad's part of the table with stale presses, so the codes read as up only if the
    // poll itself clears them.
    memset(TabKeys + kPadBytesStart, 0xFF, 4);
    s_rstickX = 5;
    UpdateJoystick();
    for (u32 c = K_GAMEPAD_BASE; c <= K_PAD_LAST; c++) EXPECT_FALSE(CodeDown(c)) << c;
    EXPECT_EQ(s_rstickX, 0);
    EXPECT_EQ(s_firstPressedThisFrame, 0u);
}

TEST(OpenFirstAvailableGamepad, OpensTheFirstThatOpensAndReleasesTheList) {
    InputEnv env;
    EXPECT_FALSE(OpenFirstAvailableGamepad());   // none connected
    env.AddPad(3, "A");
    env.AddPad(9, "B");
    env.st().fail[PSLOT_OPEN_GAMEPAD] = true;
    // The list has to be released when no pad opens too, so the failing call must add exactly one
    // free.
    int freesBefore = env.st().calls[PSLOT_FREE];
    EXPECT_FALSE(OpenFirstAvailableGamepad());
    EXPECT_EQ(s_gamepad, nullptr);
    EXPECT_EQ(env.st().calls[PSLOT_FREE], freesBefore + 1);
    env.st().fail[PSLOT_OPEN_GAMEPAD] = false;
    EXPECT_TRUE(OpenFirstAvailableGamepad());
    EXPECT_EQ(s_gamepadId, 3u);
    EXPECT_EQ(s_gamepad, &env.st().pads[0]);
}

}  // namespace
