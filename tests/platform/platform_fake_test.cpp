/*
 * Exercises the fake platform table through g_platform. Install swaps the table in, the state
 * object scripts the clock and failures and collects calls and presents, and Restore puts the
 * earlier table back, so each test keeps its work between the two. Presents are checked in two
 * modes: normally they are recorded in a list, while convertPresents maintains one 32-bit frame
 * and leaves the list empty.
 */
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include "platform/platform.h"
#include "platform/platform_fake.h"

namespace {

// The pitch counts bytes, so it is divided by 4 to step over 32-bit pixels. The XOR flips the
// colours and leaves alpha alone; a second pass over the same pixels would undo the first.
void InvertOverlay(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8*) {
    for (u32 y = 0; y < height; y++)
        for (u32 x = 0; x < width; x++) argb[y * (pitchBytes / 4) + x] ^= 0x00FFFFFF;
}

}  // namespace

TEST(PlatformFake, InstallAndRestoreSwapTheWholeTable) {
    PlatformApi before = g_platform;
    PlatformFake_Install();
    EXPECT_STREQ(g_platform.name, "fake");
    EXPECT_EQ(g_platform.supportsWindowed, 1);
    EXPECT_EQ(g_platform.hasTouchScreen, 0);
    // Every slot is filled.
    void* slots[63];
    // The copy below needs Init to the table's end to be exactly 63 pointers. Adding a slot stops
    // the build here until the array is enlarged, and the loop's count must follow.
    static_assert(sizeof slots == sizeof(PlatformApi) - offsetof(PlatformApi, Init));
    memcpy(slots, &g_platform.Init, sizeof slots);
    for (int i = 0; i < 63; i++) EXPECT_NE(slots[i], nullptr) << PlatformFake_SlotName(i + 2);
    PlatformFake_Restore();
    EXPECT_EQ(memcmp(&before, &g_platform, sizeof before), 0);
}

TEST(PlatformFake, ScriptedEventsClockAndFailures) {
    PlatformFake_Install();
    PlatformFakeState& st = PlatformFake_State();

    PlatformFake_PushKey(PEV_KEY_DOWN, 41, 0, 1);
    PlatformFake_PushText("é");
    PlatformFake_PushSimple(PEV_QUIT);
    PlatformEvent ev;
    // A null event pointer must not consume anything: the key pushed first is still the next event
    // delivered.
    EXPECT_FALSE(g_platform.PollEvent(nullptr));
    ASSERT_TRUE(g_platform.PollEvent(&ev));
    EXPECT_EQ(ev.type, (u32)PEV_KEY_DOWN);
    EXPECT_EQ(ev.key.scancode, 41u);
    EXPECT_EQ(ev.key.repeat, 1);
    ASSERT_TRUE(g_platform.PollEvent(&ev));
    EXPECT_EQ(ev.type, (u32)PEV_TEXT);
    EXPECT_STREQ(ev.text.text, "é");
    ASSERT_TRUE(g_platform.PollEvent(&ev));
    EXPECT_EQ(ev.type, (u32)PEV_QUIT);
    EXPECT_FALSE(g_platform.PollEvent(&ev));

    // Ticks returns the clock and then advances it by tickStep: 1000 is read and 1005 left, the
    // delay of 250 makes it 1255, and the next read returns that.
    st.ticks = 1000;
    st.tickStep = 5;
    EXPECT_EQ(g_platform.Ticks(), 1000u);
    g_platform.Delay(250);
    EXPECT_EQ(g_platform.Ticks(), 1255u);
    EXPECT_EQ(st.delayed, 250u);

    struct Case { int slot; bool (*call)(); };
    const Case cases[] = {
        {PSLOT_INIT, [] { return g_platform.Init(); }},
        {PSLOT_INIT_EVENTS, [] { return g_platform.InitEvents(); }},
        {PSLOT_INIT_WINDOW, [] { return g_platform.InitWindow("ZARN"); }},
        {PSLOT_CREATE_WINDOW, [] { return g_platform.CreateWindow(640, 480, false); }},
        {PSLOT_DISPLAY_SIZE, [] { int w, h; return g_platform.DisplaySize(&w, &h); }},
        {PSLOT_GET_PREF_PATH, [] {
             char* p = g_platform.GetPrefPath("o", "a");
             // The path goes back through the table's own Free, which receives null in the failing
             // round.
             g_platform.Free(p);
             return p != nullptr;
         }},
    };
    // One call succeeds and one fails for each slot, and the count of 2 shows that failed calls
    // are counted too.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.call()) << PlatformFake_SlotName(c.slot);
        st.fail[c.slot] = true;
        EXPECT_FALSE(c.call()) << PlatformFake_SlotName(c.slot);
        EXPECT_EQ(std::string(g_platform.GetError()), std::string("fake failure: ") + PlatformFake_SlotName(c.slot));
        EXPECT_EQ(st.calls[c.slot], 2);
        // Cleared so that the DisplaySize failure further down comes from the zero width and not
        // from this flag.
        st.fail[c.slot] = false;
    }
    st.displayW = 0;   // an unknown display size
    int w = -1, h = -1;
    EXPECT_FALSE(g_platform.DisplaySize(&w, &h));
    PlatformFake_Restore();
}

TEST(PlatformFake, PresentsAreRecordedAfterTheOverlay) {
    PlatformFake_Install();
    ASSERT_TRUE(g_platform.CreateWindow(4, 2, false));
    u8 pixels[2 * 8] = {0, 1, 2, 3, 9, 9, 9, 9, 3, 2, 1, 0, 9, 9, 9, 9};   // pitch 8, width 4
    u8 palette[768] = {};
    // Entry i is red i * 10, green 0, blue 1. Pixel 1 thus converts to 0xFF0A0001, and the overlay
    // turns it into 0xFFF5FFFE.
    for (int i = 0; i < 4; i++) palette[i * 3] = (u8)(i * 10), palette[i * 3 + 2] = 1;
    PresentFrameDesc frame = {pixels, 4, 2, 8, palette, InvertOverlay};
    ASSERT_TRUE(g_platform.Present(&frame));
    const auto& presents = PlatformFake_State().presents;
    ASSERT_EQ(presents.size(), 1u);
    EXPECT_EQ(presents[0].pixels, (std::vector<u8>{0, 1, 2, 3, 3, 2, 1, 0}));
    EXPECT_TRUE(presents[0].hadOverlay);
    EXPECT_EQ(presents[0].argb[1], (0xFF000000u | (10u << 16) | 1u) ^ 0x00FFFFFFu);
    int fx, fy;
    g_platform.SurfaceCoords(1000, -5, &fx, &fy);   // clamped into the frame
    EXPECT_EQ(fx, 3);
    EXPECT_EQ(fy, 0);
    // Later presents without an overlay: only the last keeps its 32-bit frame,
    // and the one the overlay drew keeps its own.
    frame.overlay = nullptr;
    ASSERT_TRUE(g_platform.Present(&frame));
    ASSERT_TRUE(g_platform.Present(&frame));
    ASSERT_EQ(presents.size(), 3u);
    ASSERT_EQ(presents[0].argb.size(), 8u);
    EXPECT_EQ(presents[0].argb[1], (0xFF000000u | (10u << 16) | 1u) ^ 0x00FFFFFFu);
    EXPECT_TRUE(presents[1].argb.empty());
    ASSERT_EQ(presents[2].argb.size(), 8u);
    // Element 4 starts the second row, as the stored frame has no padding; its index 3 gives red
    // 30, not inverted.
    EXPECT_EQ(presents[2].argb[4], 0xFF000000u | (30u << 16) | 1u);
    EXPECT_EQ(presents[2].pixels, presents[0].pixels);
    PlatformFake_Restore();
}

// The backend-like mode: the persistent frame always equals a full conversion
// of the last present, whether it converted all of it or only the changed
// rectangles; a changed palette or an overlay forces the whole frame.
TEST(PlatformFake, ConvertingPresentsKeepOneFrameUpToDate) {
    PlatformFake_Install();
    PlatformFakeState& st = PlatformFake_State();
    st.convertPresents = true;
    const u32 w = 40, h = 6, pitch = 48;
    std::vector<u8> pixels(pitch * h);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (u8)(i * 7);
    u8 palette[768];
    for (int i = 0; i < 768; i++) palette[i] = (u8)(i * 5 + 1);
    // Captures by reference, so each call converts the pixels and palette as they are at that
    // moment.
    auto expected = [&](bool inverted) {
        std::vector<u32> out(w * h);
        for (u32 y = 0; y < h; y++)
            for (u32 x = 0; x < w; x++) {
                const u8* c = palette + pixels[y * pitch + x] * 3;
                out[y * w + x] = (0xFF000000u | (u32)c[0] << 16 | (u32)c[1] << 8 | c[2]) ^ (inverted ? 0xFFFFFFu : 0);
            }
        return out;
    };
    PresentFrameDesc frame = {pixels.data(), w, h, pitch, palette, nullptr};
    ASSERT_TRUE(g_platform.Present(&frame));
    EXPECT_EQ(st.frame, expected(false));

    // The rectangle is x, y, width, height: columns 3 to 35 of rows 1 and 2, the same pixels the
    // loops alter.
    const PresentRect rect = {3, 1, 33, 2};   // only these pixels change
    for (u32 y = 1; y < 3; y++)
        for (u32 x = 3; x < 36; x++) pixels[y * pitch + x] ^= 0x55;
    frame.changed = &rect;
    frame.changedCount = 1;
    ASSERT_TRUE(g_platform.Present(&frame));
    EXPECT_EQ(st.frame, expected(false));

    // Pixel 0 lies outside the rectangle still set in the frame, so converting only that rectangle
    // would leave its old colour behind.
    palette[pixels[0] * 3] ^= 0x80;   // same pixels, new palette: all converted again
    ASSERT_TRUE(g_platform.Present(&frame));
    EXPECT_EQ(st.frame, expected(false));

    frame.overlay = InvertOverlay;
    ASSERT_TRUE(g_platform.Present(&frame));
    EXPECT_EQ(st.frame, expected(true));
    frame.overlay = nullptr;   // the overlay's pixels are not the buffer's
    ASSERT_TRUE(g_platform.Present(&frame));
    EXPECT_EQ(st.frame, expected(false));
    EXPECT_TRUE(st.presents.empty());
    PlatformFake_Restore();
}
