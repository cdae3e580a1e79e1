/*
 * Checks how the screen buffers, row tables, palette and clip bounds are set up, with the window
 * call replaced by a recorder so that no real window is needed. The buffers and mode values are
 * globals, so the fixture frees and nulls the buffers around each test and puts the platform table
 * back at the end. InitGraphics is followed from the window request to the finished state and
 * through its refusals; buffer reuse and palette updates are tested directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/screen.h"
#include "data/memory.h"
#include "render/clip.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct WindowCall {
    u32 w, h;
    bool full;
};
std::vector<WindowCall> g_windowCalls;
// What the fake window call returns; SetUp sets it back to true so that one test's failure does
// not reach the next.
bool g_windowResult = true;

bool FakeCreateWindow(u32 w, u32 h, bool full) {
    g_windowCalls.push_back({w, h, full});
    return g_windowResult;
}

class ScreenMemory : public testing::Test {
protected:
    // Copied when the fixture is constructed, before SetUp replaces CreateWindow, so it holds the
    // original function.
    PlatformApi saved_ = g_platform;

    // Log and Screen go back through NormFree but Phys through std::free, and the two must not be
    // mixed. Nulling the pointers prevents a second free and makes the next setup allocate instead
    // of reusing.
    static void FreeScreens() {
        NormFree(Log);
        NormFree(Screen);
        std::free(Phys);
        Log = Screen = Phys = nullptr;
    }
    void SetUp() override {
        FreeScreens();
        g_windowCalls.clear();
        g_windowResult = true;
        g_platform.CreateWindow = FakeCreateWindow;
    }
    void TearDown() override {
        FreeScreens();
        g_platform = saved_;
    }
};

bool AllBytes(const u8* p, size_t n, u8 v) {
    for (size_t i = 0; i < n; i++)
        if (p[i] != v) return false;
    return true;
}

TEST_F(ScreenMemory, InitGraphicsSetsUpWindowScreensTablesPaletteAndClip) {
    struct { u32 w, h; bool full; } cases[] = {{320, 200, false}, {1920, 1080, true}, {648, 483, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Existing buffers are reused whatever their size, so without this the 64000 pixels of the
        // first case would have to hold 1920x1080.
        FreeScreens();
        // Filled with values that no correct result has, so the checks below pass only if
        // InitGraphics wrote them itself.
        memset(paletteRgb, 0x11, sizeof paletteRgb);
        ClipXMin = ClipYMin = ClipWindowXMin = ClipWindowYMin = 7;
        ASSERT_TRUE(InitGraphics(c.w, c.h, c.full));
        ASSERT_FALSE(g_windowCalls.empty());
        EXPECT_EQ(g_windowCalls.back().w, c.w);
        EXPECT_EQ(g_windowCalls.back().h, c.h);
        EXPECT_EQ(g_windowCalls.back().full, c.full);

        const size_t size = (size_t)c.w * c.h;
        ASSERT_NE(Phys, nullptr);
        ASSERT_NE(Log, nullptr);
        ASSERT_NE(Screen, nullptr);
        EXPECT_EQ((uintptr_t)Log % 32, 0u);
        EXPECT_EQ((uintptr_t)Screen % 32, 0u);
        EXPECT_TRUE(AllBytes(Phys, size, 0));
        EXPECT_TRUE(AllBytes(Log, size + 512, 0)) << "the slack is cleared too";
        EXPECT_TRUE(AllBytes(Screen, size + 512, 0));
        EXPECT_TRUE(AllBytes(paletteRgb, 768, 0xFF)) << "white until the first real palette";

        EXPECT_EQ(ModeDesiredX, c.w);
        EXPECT_EQ(ModeDesiredY, c.h);
        EXPECT_EQ(ModeResX, c.w);
        EXPECT_EQ(ModeResY, c.h);
        EXPECT_EQ(ScreenPitch, c.w);
        EXPECT_EQ(PTR_TabOffLine, TabOffLine);
        // Row 1079 is checked even for a height of 200: the tables are filled to their full 1080
        // rows, here up to 1079 * 320 = 345280.
        for (u32 i : {0u, 1u, c.h - 1, 1079u}) {
            EXPECT_EQ(TabOffLine[i], i * c.w) << i;
            EXPECT_EQ(TabOffPhysLine[i], i * c.w) << i;
        }
        EXPECT_EQ(ClipXMin, 0);
        EXPECT_EQ(ClipYMin, 0);
        // The clip bounds are inclusive, so a width of 320 ends at 319.
        EXPECT_EQ(ClipXMax, (int)c.w - 1);
        EXPECT_EQ(ClipYMax, (int)c.h - 1);
        EXPECT_EQ(ClipWindowXMin, 0);
        EXPECT_EQ(ClipWindowYMin, 0);
        EXPECT_EQ(ClipWindowXMax, (int)c.w - 1);
        EXPECT_EQ(ClipWindowYMax, (int)c.h - 1);
        // Every byte is writable (ASan checks the bounds).
        memset(Log, 3, size + 512);
        memset(Phys, 3, size);
    }
}

TEST_F(ScreenMemory, InitGraphicsRefusesTallerThan1080BeforeAnyWindow) {
    EXPECT_FALSE(InitGraphics(640, 1081, false));
    EXPECT_TRUE(g_windowCalls.empty());
    EXPECT_EQ(Phys, nullptr);
    EXPECT_EQ(Log, nullptr);
}

TEST_F(ScreenMemory, InitGraphicsFailsWhenTheWindowCannotBeMade) {
    g_windowResult = false;
    // A marker value: it must survive, since a failed window call has to end the setup before the
    // mode or the buffers change.
    ModeResX = 111;
    EXPECT_FALSE(InitGraphics(640, 480, false));
    EXPECT_EQ(g_windowCalls.size(), 1u);
    EXPECT_EQ(Phys, nullptr);
    EXPECT_EQ(ModeResX, 111u);
}

TEST_F(ScreenMemory, CreateScreenMemoryReusesAndClearsExistingBuffers) {
    ASSERT_TRUE(CreateScreenMemory(640, 480));
    u8* log = Log;
    u8* screen = Screen;
    memset(Log, 0x55, 640 * 480 + 512);
    memset(Screen, 0x66, 640 * 480 + 512);
    ASSERT_TRUE(CreateScreenMemory(320, 200));  // smaller: callers free first only when growing
    EXPECT_EQ(Log, log);
    EXPECT_EQ(Screen, screen);
    EXPECT_TRUE(AllBytes(Log, 320 * 200 + 512, 0));
    EXPECT_TRUE(AllBytes(Screen, 320 * 200 + 512, 0));
    // This is byte 64512, just past the cleared part but still inside the larger first allocation
    // of 307712 bytes.
    EXPECT_EQ(Log[320 * 200 + 512], 0x55) << "only the new size is cleared";
    EXPECT_EQ(ModeDesiredX, 320u);
    EXPECT_EQ(TabOffLine[1079], 1079u * 320);
    EXPECT_EQ(ScreenPitch, 320u);

    // The row tables end at 1080: taller screens are refused before allocating.
    NormFree(Log);
    // With the pointer null, an allocation made before the height check would show.
    Log = nullptr;
    EXPECT_FALSE(CreateScreenMemory(320, 1081));
    EXPECT_EQ(Log, nullptr);
}

TEST_F(ScreenMemory, PaletteUpdatesCopyWholePalettesAndIgnoreNull) {
    std::vector<u8> pal(768);
    for (int i = 0; i < 768; i++) pal[i] = (u8)(i * 13);
    SetVideoPalette(pal.data());
    EXPECT_EQ(memcmp(paletteRgb, pal.data(), 768), 0);

    CaptureStderr();
    SetVideoPalette(nullptr);
    const std::string log = GetCapturedStderr();
    EXPECT_EQ(memcmp(paletteRgb, pal.data(), 768), 0) << "a null palette changes nothing";
    EXPECT_NE(log.find("Invalid palette update: start=0 count=256"), std::string::npos) << log;
    // The second search starts one character after the first hit, so a repeated warning would be
    // found. The check above is needed with it, because this one also passes when there is no
    // warning at all.
    EXPECT_EQ(log.find("Invalid palette update", log.find("Invalid palette update") + 1), std::string::npos)
        << "one warning";

    std::vector<u8> other(768, 0x42);
    SetVideoPaletteSync(other.data());
    EXPECT_TRUE(AllBytes(paletteRgb, 768, 0x42));
    SetVideoPaletteSync(paletteRgb);  // the present palette itself as the source
    EXPECT_TRUE(AllBytes(paletteRgb, 768, 0x42));
}

}  // namespace
