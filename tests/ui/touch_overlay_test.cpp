// The touch overlay's drawing: button rectangles and rounded corners at the
// frame's size, the two looks and their greys worked out from the blend, the
// timing of the looks after the last finger, clipping, and fingers on the fake
// platform's touch screen pressing buttons that then draw pressed.
#include <gtest/gtest.h>

#include <vector>

#include "tests/input_env.h"
#include "ui/ui.h"

namespace {

PlatformEvent Finger(u32 type, u64 id, int row) {
    PlatformEvent ev{};
    ev.type = type;
    ev.finger = {id, kButtons[row].cx, kButtons[row].cy, 0};
    return ev;
}

void Pump(const PlatformEvent& e) {
    PlatformFake_PushEvent(e);
    ManageEvents();
}

struct Frame {
    u32 w, h;
    std::vector<u32> px;
    Frame(u32 width, u32 height) : w(width), h(height), px((size_t)width * height, 0xFF000000u) {}
    void Render() { TouchOverlay_Render(px.data(), w * 4, w, h); }
    u32 At(u32 x, u32 y) const { return px[(size_t)y * w + x]; }
    int Changed() const {
        int n = 0;
        for (u32 p : px) n += p != 0xFF000000u;
        return n;
    }
};

u32 Grey(u32 g) { return 0xFF000000u | g << 16 | g << 8 | g; }

constexpr int ESC = 0;

// Shows the overlay as after a touch that ended ms milliseconds ago.
void TouchedAgo(InputEnv& env, u32 ms) {
    s_lastTouchMs = 10000;
    LastInputWasTouch = 1;
    env.st().ticks = 10000 + ms;
    env.st().tickStep = 0;
}

TEST(TouchOverlayDraw, EscButtonRectangleAndCornersAt640x480) {
    InputEnv env(true);
    TouchedAgo(env, 0);
    Frame f(640, 480);
    f.Render();
    // (0.065 - 0.055) * 640 = 6.4, (0.065 + 0.055) * 640 = 76.8; 0.007 * 480 = 3.36, 0.083 * 480 = 39.84.
    EXPECT_EQ(f.At(15, 30), Grey(83));
    EXPECT_EQ(f.At(76, 30), Grey(83));
    EXPECT_EQ(f.At(77, 30), 0xFF000000u);
    EXPECT_EQ(f.At(5, 30), 0xFF000000u);
    EXPECT_EQ(f.At(40, 39), Grey(83));
    EXPECT_EQ(f.At(40, 40), 0xFF000000u);
    EXPECT_EQ(f.At(40, 2), 0xFF000000u);
    // Corner of radius 6 centred on (11, 8): (6, 3) lies 5, 5 away (50 > 36).
    EXPECT_EQ(f.At(6, 3), 0xFF000000u);
    EXPECT_EQ(f.At(11, 3), Grey(83));     // 0, 5 away
    EXPECT_EQ(f.At(6, 8), Grey(83));      // 5, 0 away
    EXPECT_EQ(f.At(8, 4), Grey(83));      // 3, 4 away: 25
    EXPECT_EQ(f.At(7, 4), Grey(83));      // 4, 4 away: 32
    EXPECT_EQ(f.At(7, 3), 0xFF000000u);   // 4, 5 away: 41
}

TEST(TouchOverlayDraw, LooksGiveTheirGreysOnBlack) {
    // Tint (c (255 - a) + a g) / 255, then wash c (255 - b) / 255 + b.
    const struct {
        u32 ago;
        bool pressed;
        u32 grey;
    } cases[] = {
        {0, false, 83},    // 31, then 23 + 60
        {0, true, 167},    // 141, then 107 + 60
        {2000, false, 25}, // 9, then 8 + 17
        {2000, true, 55},  // 41, then 38 + 17
    };
    for (const auto& c : cases) {
        InputEnv env(true);
        TouchedAgo(env, c.ago);
        s_pressed[ESC] = c.pressed;
        Frame f(640, 480);
        f.Render();
        EXPECT_EQ(f.At(15, 30), Grey(c.grey)) << c.ago << " " << c.pressed;
        // The label's set bits are lifted again: brighter than the body.
        bool label = false;
        for (u32 x = 29; x < 53; x++)
            for (u32 y = 17; y < 25; y++) label |= (f.At(x, y) & 0xFF) > c.grey;
        EXPECT_TRUE(label) << c.ago;
    }
}

TEST(TouchOverlayDraw, LookFollowsTheTimeSinceTheLastFinger) {
    const struct {
        u32 ago;
        u32 grey;   // 0: nothing drawn
    } cases[] = {{0, 83}, {1499, 83}, {1500, 25}, {5999, 25}, {6000, 0}, {60000, 0}};
    for (const auto& c : cases) {
        InputEnv env(true);
        TouchedAgo(env, c.ago);
        Frame f(640, 480);
        f.Render();
        if (c.grey) EXPECT_EQ(f.At(15, 30), Grey(c.grey)) << c.ago;
        else EXPECT_EQ(f.Changed(), 0) << c.ago;
    }
}

TEST(TouchOverlayDraw, NothingWithoutTouchScreenOrWhenHidden) {
    {
        InputEnv env(false);   // the SDL3 layer reports no touch screen
        Frame f(640, 480);
        f.Render();
        EXPECT_EQ(f.Changed(), 0);
    }
    {
        InputEnv env(true);
        Frame f(640, 480);
        f.Render();   // before any touch: faint
        EXPECT_EQ(f.At(15, 30), Grey(25));
        s_virtualPad = 1;
        Frame g(640, 480);
        g.Render();
        EXPECT_EQ(g.Changed(), 0) << "a held virtual stick hides the faint overlay";
        s_virtualPad = 0;
        s_dismissed = 1;
        Frame d(640, 480);
        d.Render();
        EXPECT_EQ(d.Changed(), 0);
        TouchOverlay_Render(nullptr, 640 * 4, 640, 480);   // no frame: nothing to do
        TouchOverlay_Render(d.px.data(), 640 * 4, 0, 480);
    }
}

TEST(TouchOverlayDraw, TinyFramesClipButtonsAndLabels) {
    InputEnv env(true);
    TouchedAgo(env, 0);
    // 20 x 10: ESC spans x 1..2, y 0; labels spill past the edges and are cut.
    Frame f(20, 10);
    f.Render();
    EXPECT_GT(f.Changed(), 0);
    // A wider pitch than the frame: the padding words stay untouched.
    std::vector<u32> padded(32 * 10, 0xFF000000u);
    TouchOverlay_Render(padded.data(), 32 * 4, 20, 10);
    for (u32 y = 0; y < 10; y++)
        for (u32 x = 20; x < 32; x++) EXPECT_EQ(padded[y * 32 + x], 0xFF000000u) << x << "," << y;
}

TEST(TouchOverlayDraw, FingerOnTheFakeTouchScreenDrawsItsButtonPressed) {
    InputEnv env(true);
    env.st().ticks = 5000;
    env.st().tickStep = 0;
    Pump(Finger(PEV_FINGER_DOWN, 1, ESC));   // the first touch only shows the overlay
    Pump(Finger(PEV_FINGER_UP, 1, ESC));
    Pump(Finger(PEV_FINGER_DOWN, 2, ESC));
    ASSERT_EQ(s_pressed[ESC], 1);
    env.st().ticks = 100000;   // a finger is down: active whatever the time
    Frame f(640, 480);
    f.Render();
    EXPECT_EQ(f.At(15, 30), Grey(167));
    EXPECT_EQ(f.At(600, 10), Grey(83)) << "CAM, released";
    Pump(Finger(PEV_FINGER_UP, 2, ESC));
    env.st().ticks = 100000 + 1500;
    Frame g(640, 480);
    g.Render();
    EXPECT_EQ(g.At(15, 30), Grey(25));
}

}  // namespace
