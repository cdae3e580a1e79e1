// Display sizes and resolution switching, against the fake platform backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/config_test_util.h"
#include "data/config.h"
#include "data/directories.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "platform/log.h"
#include "game/game.h"
#include "ui/ui.h"
#include "world/scene_palette.h"
#include "platform/events.h"
#include "platform/platform_fake.h"
#include "app/resolution.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/math3d.h"
#include "render/palette.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// What the rebuild hooks saw, in call order.
std::vector<std::string> g_calls;
// Palette index seen at the moment the palette hook runs. It has to be copied there, because a
// test can look only after the whole switch has returned.
int g_lastIdxAtChoice;
u8 g_scenePalette[768];

// The width is recorded as it stands during the call, so an expected "grille 7 1280" shows that
// the new size was already in force when the grid was rebuilt.
void HookGrille(int cube) { g_calls.push_back("grille " + std::to_string(cube) + " " + std::to_string(ModeDesiredX)); }
void HookChoicePalette() {
    g_lastIdxAtChoice = LastIdxPalette;
    g_calls.push_back("palette");
    // Pointing PtrPal at a known pattern lets the tests compare paletteRgb with it afterwards and
    // see that the palette chosen here was really applied.
    PtrPal = g_scenePalette;
}
void HookView() { g_calls.push_back("view " + std::to_string(ModeDesiredX) + "x" + std::to_string(ModeDesiredY)); }
void HookCamera() { g_calls.push_back("camera"); }
void HookFlows() {
    // The flows' dot buffers live in the main buffer: it must exist again.
    g_calls.push_back(ListFlowDots ? "flows" : "flows without buffer");
}

// Frame allocation that refuses one size (the injected failure).
size_t g_refuseFrameBytes;
int g_frameAllocs;
// Refuses one exact byte count rather than every call, so a switch can fail at the new size while
// the revert, which asks for a different count, still gets its frame. A refused size of 0 lets all
// real sizes through.
void* RefusingFrameAlloc(size_t bytes) {
    g_frameAllocs++;
    if (bytes == g_refuseFrameBytes) return nullptr;
    return std::calloc(bytes, 1);
}

// A window resize that fails once.
int g_resizeFailures;
// Must hold the platform's own function before FailingResize is installed, because FailingResize
// calls it once the failures are used up.
bool (*g_realResize)(u32, u32, bool);
// Counts its failures down, so the number set beforehand picks the call that succeeds: 1 fails the
// switch and lets the revert pass, 2 fails both.
bool FailingResize(u32 w, u32 h, bool keep) {
    if (g_resizeFailures > 0) {
        g_resizeFailures--;
        return false;
    }
    return g_realResize(w, h, keep);
}

// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 17 gives 32, while 16
// gives 31 and then 16 again.
u64 Rounded16(u64 n) { return (n + 15) & ~(u64)15; }

// Fixture that resets the engine's globals around each test. SetUp builds no screen: tests that
// switch sizes call Boot first, while those that only read settings or build lists work without
// it.
class Resolution : public testing::Test {
protected:
    std::string dir_;

    void SetUp() override {
        PlatformFake_Install();
        dir_ = cfgtest::MakeTempDir();
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir_.c_str());
        // An empty path stands for a player without a configuration file; WriteConfig fills it in.
        PathConfigFile[0] = 0;
        // Cleared so that a value in the shell that runs the tests cannot change the render sizes.
        unsetenv("ZARN_ISO_DIV");
        s_have_resolution = s_res_x = s_res_y = 0;
        g_baseW = g_baseH = 0;
        // 0 means the divisor has not been read yet. Once read it is kept, so a value left by an
        // earlier test would hide the environment variable.
        g_isoDiv = 0;
        g_resShouldPersist = 0;
        g_resSavedW = g_resSavedH = 0;
        g_bootDimSource = "default";
        CubeMode = 0;
        // An arbitrary cube number that comes back in the "grille 7 ..." entries; -1 means no cube
        // is loaded.
        NumCube = 7;
        PtrInitGrille = HookGrille;
        PtrInit3DView = HookView;
        PtrPal = nullptr;
        // Anything but -1 will do here: the tests expect the hook to see -1, which proves that the
        // switch reset the index itself.
        LastIdxPalette = 3;
        // The three hooks are given by position. The view hook is not among them, since it hangs
        // on PtrInit3DView; in the recorded order it falls between the palette and the camera.
        g_resRebuildHooks = {HookChoicePalette, HookCamera, HookFlows};
        g_resAllocFrame = RefusingFrameAlloc;
        g_refuseFrameBytes = 0;
        g_frameAllocs = 0;
        g_resizeFailures = 0;
        FirstTime = 0;
        g_calls.clear();
        // A pattern that is not all zero, so it cannot match a cleared paletteRgb by chance. The
        // cast wraps the product: entry 37 is 259, stored as 3.
        for (int i = 0; i < 768; i++) g_scenePalette[i] = (u8)(i * 7);
        // Forgets any configuration buffer of an earlier test, which may have been a local array
        // or a region that is gone by now.
        OrgPtrDef = nullptr;
    }
    void TearDown() override {
        FreeMainBuffer();
        NormFree(Log);
        NormFree(Screen);
        std::free(Phys);
        // Boot frees Log and Phys before it builds anew, so stale pointers left here would be
        // freed a second time in the next test.
        Log = Screen = Phys = nullptr;
        ModeDesiredX = ModeResX = 640;
        ModeDesiredY = ModeResY = 480;
        PtrInitGrille = nullptr;
        PtrInit3DView = nullptr;
        PtrPal = nullptr;
        NumCube = -1;
        g_resRebuildHooks = {};
        // Puts a plain zeroing allocator back in place of the refusing one; a lambda without
        // captures converts to the function pointer needed here.
        g_resAllocFrame = [](size_t bytes) { return std::calloc(bytes, 1); };
        g_baseW = g_baseH = 0;
        g_isoDiv = 0;
        g_resShouldPersist = 0;
        g_resSavedW = g_resSavedH = 0;
        OrgPtrDef = nullptr;
        unsetenv("ZARN_ISO_DIV");
        directoriesResDir[0] = 0;
        PathConfigFile[0] = 0;
        PlatformFake_Restore();
        // The directory goes last, after the paths that pointed into it have been emptied.
        cfgtest::RemoveTree(dir_);
    }

    // The engine as start-up leaves it: main buffer, window and screens.
    void Boot(u32 w, u32 h) {
        FreeMainBuffer();   // Screen is one of its regions
        NormFree(Log);
        std::free(Phys);
        Log = Screen = Phys = nullptr;
        // The size has to be given before InitMainBuffer, because the screen regions of the main
        // buffer are sized from it.
        SetMainBufferScreenRows(w, h);
        InitMainBuffer();
        // A fatal assertion in a helper returns from the helper alone: the calling test carries
        // on, without the counters below having been reset.
        ASSERT_TRUE(InitGraphics(w, h, false));
        // Start-up may resize the window too, so the count restarts here and later checks see just
        // the resizes made by the switch under test.
        PlatformFake_State().calls[PSLOT_RESIZE_WINDOW] = 0;
        g_calls.clear();
    }
    void WriteConfig(const std::string& text) {
        snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", dir_.c_str());
        cfgtest::WriteFile(PathConfigFile, text);
    }
    // Everything that follows the size is at w x h.
    void ExpectBuiltAt(u32 w, u32 h) {
        const PlatformFakeState& fake = PlatformFake_State();
        EXPECT_EQ(ModeDesiredX, w);
        EXPECT_EQ(ModeDesiredY, h);
        EXPECT_EQ(ModeResX, w);
        EXPECT_EQ(ModeResY, h);
        EXPECT_EQ(fake.frameW, w);
        EXPECT_EQ(fake.frameH, h);
        EXPECT_NE(Phys, nullptr);
        EXPECT_NE(Log, nullptr);
        // Fatal, unlike the checks around it, because the region addresses and sizes below mean
        // nothing without a main buffer.
        ASSERT_NE(MainBuffer, nullptr);
        // With this variable set the regions need not lie next to each other, so the exact address
        // is left unchecked and the test for null below is what remains.
        if (!getenv("ZARN_DBG_ISOLATE")) {
            EXPECT_EQ(Screen, BufSpeak + ListMem[2].Size) << "Screen is a main-buffer region";
        }
        EXPECT_NE(Screen, nullptr);
        // A screen region holds one byte per pixel plus 512, rounded up to 16: 640 x 480 gives
        // 307200 + 512 = 307712, already a multiple of 16.
        EXPECT_EQ(ListMem[2].Size, Rounded16((u64)w * h + 512));
        // The last row is the most telling one: at 640 x 480 it starts at 479 * 640 = 306560, and
        // a table still built for another width would be far off there.
        EXPECT_EQ(TabOffLine[h - 1], (h - 1) * w);
        EXPECT_EQ(TabOffPhysLine[h - 1], (h - 1) * w);
        EXPECT_EQ(ClipXMax, (int)w - 1);
        EXPECT_EQ(ClipWindowYMax, (int)h - 1);
        // The clip limits above are the last pixel inside, while the box limits lie one past the
        // edge: at 480 rows ClipWindowYMax is 479 and BoxClipYMax is 480. The width is also
        // rounded to the box grid.
        EXPECT_EQ(BoxClipXMax, (int)((w + BoxAlign) & BoxMask));
        EXPECT_EQ(BoxClipYMax, (int)h);
    }
};

// ---- Boot size --------------------------------------------------------------

TEST_F(Resolution, BootSizeFromCommandLineConfigurationOrDisplay) {
    // With no usable setting the expected width is 480 times the display's aspect, cut to a
    // multiple of 8: 1920x1080 gives 853 and so 848, 3840x1080 gives 1706 and so 1704. 7680x1080
    // would give 3413, over the limit of 1920, and 5:4 would give 600, under 640, so both get
    // 640x480. The hexadecimal values 3C0H and 21CH are 960 and 540.
    struct Case {
        const char* name;
        int primaryW, primaryH;
        const char* cfg;        // null: no file
        int cliW, cliH;         // 0: not given
        u32 w, h;
        const char* source;
        int persist;            // g_resShouldPersist after (it starts at 5 to see it left alone)
        bool invalidLine;
    } cases[] = {
        {"wide display", 1920, 1080, nullptr, 0, 0, 848, 480, "auto", 0, false},
        {"4:3 display", 1600, 1200, nullptr, 0, 0, 640, 480, "default", 0, false},
        {"5:4 display", 1280, 1024, nullptr, 0, 0, 640, 480, "default", 0, false},
        {"display unknown", 0, 0, nullptr, 0, 0, 640, 480, "default", 0, false},
        {"ultra-wide", 3840, 1080, nullptr, 0, 0, 1704, 480, "auto", 0, false},
        {"too wide for the limit", 7680, 1080, nullptr, 0, 0, 640, 480, "default", 0, false},
        {"configured", 1920, 1080, "ResolutionX: 1000\r\nResolutionY: 600\r\n", 0, 0, 1000, 600, "cfg", 1, false},
        {"configured in hexadecimal", 0, 0, "ResolutionX: 3C0H\nResolutionY: 21CH\n", 0, 0, 960, 540, "cfg", 1, false},
        {"configured at the limit", 0, 0, "ResolutionX: 1920\nResolutionY: 1080\n", 0, 0, 1920, 1080, "cfg", 1, false},
        {"width not a multiple of 8", 1920, 1080, "ResolutionX: 1001\nResolutionY: 600\n", 0, 0, 848, 480, "auto", 0,
         true},
        {"height over the limit", 0, 0, "ResolutionX: 1920\nResolutionY: 1081\n", 0, 0, 640, 480, "default", 0, true},
        {"only a width", 0, 0, "ResolutionX: 1024\n", 0, 0, 640, 480, "default", 0, true},
        {"keys absent", 1920, 1080, "Language: EN\n", 0, 0, 848, 480, "auto", 0, false},
        {"command line wins", 1920, 1080, "ResolutionX: 1000\nResolutionY: 600\n", 800, 600, 800, 600, "CLI", 5,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathConfigFile[0] = 0;
        if (c.cfg) WriteConfig(c.cfg);
        PlatformFake_State().primaryW = c.primaryW;
        PlatformFake_State().primaryH = c.primaryH;
        // The command line's size arrives through these globals, and the flag decides whether they
        // count.
        s_have_resolution = c.cliW != 0;
        s_res_x = c.cliW;
        s_res_y = c.cliH;
        g_resShouldPersist = 5;
        u32 w = 0, h = 0;
        CaptureStderr();
        Res_LoadBootDimensions(&w, &h);
        std::string err = GetCapturedStderr();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_STREQ(g_bootDimSource, c.source);
        EXPECT_EQ(g_resShouldPersist, c.persist);
        // Compared in both directions: the message must appear for a bad pair and stay away for
        // all other cases, including a file without the two keys.
        EXPECT_EQ(err.find("Res_LoadBootDimensions: ignoring invalid cfg") != std::string::npos, c.invalidLine) << err;
    }
}

TEST_F(Resolution, InvalidConfiguredSizeIsNamedInTheLog) {
    WriteConfig("ResolutionX: 1001\nResolutionY: 600\n");
    u32 w, h;
    CaptureStderr();
    Res_LoadBootDimensions(&w, &h);
    // The whole output is compared, so a second message would fail the test as well.
    EXPECT_EQ(GetCapturedStderr(),
              "Res_LoadBootDimensions: ignoring invalid cfg ResolutionX=1001 ResolutionY=600 (need W%8==0, range "
              "320x200 - 1920x1080); falling back to 640x480.\n");
}

TEST_F(Resolution, BootReadsLeaveTheCurrentConfigurationBuffer) {
    // Static because OrgPtrDef still points at it when the test body ends, and TearDown runs after
    // the body's locals are gone.
    static char main[256];
    std::string mainPath = dir_ + "/main.cfg";
    cfgtest::WriteFile(mainPath, "Marker: 42\n");
    ASSERT_TRUE(DefFileBufferInit(mainPath.c_str(), main, sizeof main));
    // The same key with another value: if a boot read left its own buffer current, the last check
    // would find 7 instead of 42.
    WriteConfig("ResolutionX: 1000\nResolutionY: 600\nDisplayFullScreen: 0\nMarker: 7\n");
    u32 w, h;
    Res_LoadBootDimensions(&w, &h);
    EXPECT_FALSE(Res_LoadBootFullscreen());
    EXPECT_EQ(OrgPtrDef, main);
    EXPECT_EQ(BufferSize, (s32)sizeof main);
    EXPECT_STREQ(FileName, mainPath.c_str());
    EXPECT_EQ(DefFileBufferReadValue("Marker"), 42);
}

TEST_F(Resolution, BootFullscreenFromTheUsersFile) {
    // A key that is absent or has no value counts as full screen. Once a value is there it must be
    // 1, so 2 gives a window just as 0 does.
    struct Case {
        const char* cfg;   // null: no file
        bool full;
    } cases[] = {
        {nullptr, true},
        {"Language: EN\n", true},
        {"DisplayFullScreen: 1\n", true},
        {"DisplayFullScreen: 0\n", false},
        {"DisplayFullScreen: 2\n", false},
        {"DisplayFullScreen:\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg ? c.cfg : "no file");
        PathConfigFile[0] = 0;
        if (c.cfg) WriteConfig(c.cfg);
        EXPECT_EQ(Res_LoadBootFullscreen(), c.full);
    }
    // A path whose file is missing counts as no file.
    snprintf(PathConfigFile, sizeof PathConfigFile, "%s/absent.cfg", dir_.c_str());
    EXPECT_TRUE(Res_LoadBootFullscreen());
}

// A configuration larger than the private buffer: the keys in the part that
// fits are used, a line cut by the buffer's end is not, the rest is ignored.
TEST_F(Resolution, OversizedConfigurationUsesTheKeysThatFit) {
    // Each filler line is 2 + 96 + 2 = 100 bytes, so the loop stops at 70000, past the 65536 bytes
    // that are read. Keys placed after it are out of reach.
    std::string filler;
    while (filler.size() < 70000) filler += "; " + std::string(96, 'x') + "\r\n";
    // In the first case the size is found but DisplayFullScreen lies behind the filler, so its 0
    // is not seen and full screen stays on.
    struct Case {
        const char* name;
        std::string text;
        u32 w, h;
        const char* source;
        bool full;
    } cases[] = {
        {"keys first", "ResolutionX: 1024\r\nResolutionY: 600\r\n" + filler + "DisplayFullScreen: 0\r\n", 1024, 600,
         "cfg", true},
        {"keys last", filler + "ResolutionX: 1024\r\nResolutionY: 600\r\nDisplayFullScreen: 0\r\n", 640, 480,
         "default", true},
    };
    // With the display unknown, an unread size must end as 640x480 "default" and not as a size
    // derived from the display.
    PlatformFake_State().primaryW = PlatformFake_State().primaryH = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.text);
        u32 w, h;
        CaptureStderr();
        Res_LoadBootDimensions(&w, &h);
        bool full = Res_LoadBootFullscreen();
        std::string err = GetCapturedStderr();
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_STREQ(g_bootDimSource, c.source);
        EXPECT_EQ(full, c.full);
        // Counts the messages in the log. The two loads above both read the same oversized file,
        // yet the player is to be told once, not twice.
        EXPECT_EQ([&] { size_t k = 0; for (size_t at = err.find("is longer than the 65536 bytes read for the window settings"); at != std::string::npos; at = err.find("is longer than the 65536", at + 1)) k++; return k; }(), 1u) << err;
    }
}

TEST_F(Resolution, HeadReadKeepsWholeLinesOnly) {
    // Capacity 32: at most 29 bytes are read and 28 kept.
    struct Case {
        // The fourth text is 6 + 7 + 12 + 6 = 31 bytes: it would fit the 32-byte array but is over
        // the 29 that are read, so it counts as cut. A and B end at byte 13 and survive.
        const char* text;
        bool cut;
        s32 a, b;   // -1: missing
    } cases[] = {
        {"A: 1\nB: 2\n", false, 1, 2},
        {"A: 1\nB: 2\n; comment to the end.....\n", true, 1, 2},
        {"A: 1\nB: 123456789012345678901234567890\n", true, 1, -1},   // B's line runs past the end
        {"A: 1\r\nB: 22\r\nC: 3333333\r\nD: 4\r\n", true, 1, 22},
        {"A: 123456789012345678901234567890\n", true, -1, -1},           // no line end inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir_ + "/head.cfg";
        cfgtest::WriteFile(path, c.text);
        char buffer[32];
        // Filled with a byte other than 0, so a missing terminator cannot pass unnoticed on memory
        // that happens to be clear.
        memset(buffer, 0x55, sizeof buffer);
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // really writes the flag.
        bool cut = !c.cut;
        ASSERT_TRUE(DefFileBufferInitHead(path.c_str(), buffer, sizeof buffer, &cut));
        EXPECT_EQ(cut, c.cut);
        // A key that is not found leaves its variable alone, so -1 surviving means missing.
        s32 a = -1, b = -1;
        DefFileBufferReadValue2("A", &a);
        DefFileBufferReadValue2("B", &b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        // At least three bytes of the buffer must remain from the end pointer on.
        EXPECT_LE(EndPtrDef + 3, buffer + sizeof buffer);
    }
    // The buffer was local to the loop, so the pointer into it is dropped.
    OrgPtrDef = nullptr;
}

// ---- Menus and console lists ------------------------------------------------

TEST_F(Resolution, DisplayMenuEntries) {
    // Beyond the classic entry the rows follow the display's aspect at heights 480, 720 and 1080,
    // cut to a multiple of 8. 1366x768 gives 853 and 1280, hence 848x480 and 1280x720, and 1080
    // rows do not fit. On 1024x768 the 480 row would be 640x480 again, so 960x720 follows the
    // classic one directly. On 5120x1440 the 720 row would be 2560 wide, over the limit.
    struct Case {
        int dw, dh;
        std::vector<std::string> texts;
    } cases[] = {
        {1920, 1080, {"640x480 (Classic)", "848x480", "1280x720", "1920x1080"}},
        {1024, 768, {"640x480 (Classic)", "960x720"}},
        {0, 0, {"640x480 (Classic)"}},
        {1366, 768, {"640x480 (Classic)", "848x480", "1280x720"}},
        {3840, 2160, {"640x480 (Classic)", "848x480", "1280x720", "1920x1080"}},
        {5120, 1440, {"640x480 (Classic)", "1704x480"}},
        {640, 480, {"640x480 (Classic)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
        PlatformFake_State().displayW = c.dw;
        PlatformFake_State().displayH = c.dh;
        DisplayEntry entries[4];
        memset(entries, 0, sizeof entries);
        int n = Display_BuildEntries(entries);
        // Fatal, because the loop below indexes both lists up to this count.
        ASSERT_EQ(n, (int)c.texts.size());
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(entries[i].text, c.texts[i]);
            // The numbers must agree with the text. The text is cut at its first space to drop
            // "(Classic)"; without a space find gives npos and the whole string is kept.
            EXPECT_EQ(std::to_string(entries[i].width) + "x" + std::to_string(entries[i].height),
                      c.texts[i].substr(0, c.texts[i].find(' ')));
        }
    }
}

TEST_F(Resolution, ConsoleCatalog) {
    auto row = [](const ResPreset& r) {
        return std::to_string(r.width) + "x" + std::to_string(r.height) + " " + r.label;
    };
    // The native row is the display size with its width cut to a multiple of 8, so 1366 becomes
    // 1360. On 1024x768 three presets fit and the native row makes four. On 3440x900 the 1080-row
    // preset does not fit and the native width is capped at 1920, which gives five. An unknown
    // display filters nothing out and adds no native row.
    struct Case {
        int dw, dh;
        bool advanced;
        int count;
        std::vector<std::string> first;   // the first rows, in order
        std::string last;
    } cases[] = {
        {1366, 768, false, 5,
         {"640x480 classic", "768x480 recommended", "1024x480 recommended", "1280x720 experimental",
          "1360x768 native"},
         "1360x768 native"},
        {0, 0, false, 5, {"640x480 classic", "768x480 recommended"}, "1920x1080 experimental"},
        {1920, 1080, false, 5, {"640x480 classic"}, "1920x1080 experimental"},   // native already listed
        {1024, 768, false, 4, {"640x480 classic", "768x480 recommended", "1024x480 recommended"}, "1024x768 native"},
        {800, 600, false, 3, {"640x480 classic", "768x480 recommended"}, "800x600 native"},
        {3440, 900, false, 5, {"640x480 classic"}, "1920x900 native"},   // native capped at the limits
        {0, 0, true, 23, {"640x480 classic"}, "1680x1024 advanced"},
        {1920, 1080, true, 23, {"640x480 classic"}, "1680x1024 advanced"},
        {1366, 768, true, 15, {"640x480 classic"}, "1152x648 advanced"},   // 1360x768 advanced is the native row
        {640, 480, true, 5, {"640x480 classic"}, "512x384 advanced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh) + (c.advanced ? " advanced" : ""));
        PlatformFake_State().displayW = c.dw;
        PlatformFake_State().displayH = c.dh;
        ResPreset rows[kResCatalogMax];
        int n = Res_BuildCatalog(rows, c.advanced);
        ASSERT_EQ(n, c.count);
        for (size_t i = 0; i < c.first.size(); i++) EXPECT_EQ(row(rows[i]), c.first[i]);
        EXPECT_EQ(row(rows[n - 1]), c.last);
        // Compares each row with those before it, by size alone, since the same size under two
        // labels would still be a duplicate choice.
        for (int i = 0; i < n; i++)
            for (int j = 0; j < i; j++)
                EXPECT_FALSE(rows[i].width == rows[j].width && rows[i].height == rows[j].height) << row(rows[i]);
    }
}

// ---- Switching --------------------------------------------------------------

TEST_F(Resolution, SwitchRefusesSizesOutsideTheLimits) {
    Boot(640, 480);
    // Most refused sizes break one rule by the smallest step: 1081 and 199 miss the height by one
    // row, while 1928 and 312 are multiples of 8 just outside the width limits. 1366 is in range
    // but not a multiple of 8.
    struct Case {
        u32 w, h;
        bool ok;
    } cases[] = {
        {1366, 768, false}, {1920, 1080, true}, {1920, 1081, false}, {1928, 1080, false}, {320, 200, true},
        {320, 199, false},  {312, 200, false},  {0, 0, false},       {1024, 600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Taken afresh for each case, because every accepted size stays in force for the cases
        // after it.
        u32 beforeW = ModeDesiredX, beforeBase = g_baseW;
        int resizes = PlatformFake_State().calls[PSLOT_RESIZE_WINDOW];
        CaptureStderr();
        EXPECT_EQ(Res_Switch(c.w, c.h), c.ok);
        std::string err = GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(ModeDesiredX, c.w);
            EXPECT_EQ(ModeDesiredY, c.h);
            EXPECT_EQ(g_baseW, c.w);
        } else {
            EXPECT_EQ(err, "Res_Switch: invalid target " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                               " (need 320..1920x200..1080, W%8==0)\n");
            EXPECT_EQ(ModeDesiredX, beforeW);
            EXPECT_EQ(g_baseW, beforeBase);
            // A refusal must come before the window is touched, so the resize count stands still.
            EXPECT_EQ(PlatformFake_State().calls[PSLOT_RESIZE_WINDOW], resizes);
        }
    }
}

TEST_F(Resolution, SwitchRebuildsMainBufferScreensAndSceneState) {
    Boot(640, 480);
    std::string cfgPath = dir_ + "/c.cfg";
    cfgtest::WriteFile(cfgPath, "A: 1\n");
    // Makes the configuration reader point into ScreenAux, a region the switch frees. The size is
    // that of a 640x480 screen region, 307200 + 512.
    ASSERT_TRUE(DefFileBufferInit(cfgPath.c_str(), ScreenAux, 307712));   // the configuration buffer
    PlatformFake_State().fullscreenRequested = true;

    ASSERT_TRUE(Res_Switch(1280, 720));
    ExpectBuiltAt(1280, 720);
    EXPECT_EQ(PlatformFake_State().windowW, 1280) << "a player's switch resizes the window";
    EXPECT_EQ(g_baseW, 1280u);
    EXPECT_EQ(g_baseH, 720u);
    EXPECT_EQ(g_resShouldPersist, 1);
    EXPECT_EQ(FirstTime, 1);
    EXPECT_EQ(g_lastIdxAtChoice, -1) << "the palette is reloaded, not kept";
    EXPECT_EQ(memcmp(paletteRgb, g_scenePalette, 768), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"grille 7 1280", "palette", "view 1280x720", "camera", "flows"}));
    EXPECT_EQ(OrgPtrDef, nullptr) << "no pointer into the freed spare screen is kept";

    // Exterior: no camera re-centring; no grid without a cube.
    CubeMode = 1;
    NumCube = -1;
    g_calls.clear();
    // The third argument says whether the size is the player's choice: false leaves the window and
    // the saved setting alone.
    ASSERT_TRUE(Res_SwitchEx(800, 600, false));
    ExpectBuiltAt(800, 600);
    EXPECT_EQ(PlatformFake_State().windowW, 1280) << "a switch that does not persist keeps the window size";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"palette", "view 800x600", "flows"}));
}

// A screen that kept the clip window it found (the menu over a game keeps
// the game's) and puts it back after a resolution change puts back the new
// whole screen, not a rectangle of the old size.
TEST_F(Resolution, ASwitchLeavesNoKeptClipWindowOfTheOldSize) {
    Boot(640, 480);
    std::string cfgPath = dir_ + "/c.cfg";
    cfgtest::WriteFile(cfgPath, "A: 1\n");
    ASSERT_TRUE(DefFileBufferInit(cfgPath.c_str(), ScreenAux, 307712));
    struct Kept {
        const char* what;
        int x0, y0, x1, y1;
    } kept[] = {{"the whole old screen", 0, 0, 639, 479}, {"a letterboxed view", 0, 40, 639, 439}};
    // Both rounds need a size other than the current one, since a switch to the same size rebuilds
    // nothing. 896 and then 960 are also multiples of 8.
    u32 w = 896;
    for (const Kept& k : kept) {
        SCOPED_TRACE(k.what);
        SetClipWindow(k.x0, k.y0, k.x1, k.y1);
        MemoClipWindow();
        ASSERT_TRUE(Res_Switch(w, 720));
        RestoreClipWindow();
        EXPECT_EQ(ClipWindowXMin, 0);
        EXPECT_EQ(ClipWindowYMin, 0);
        EXPECT_EQ(ClipWindowXMax, (int)w - 1);
        EXPECT_EQ(ClipWindowYMax, 719);
        w += 64;
    }
}

TEST_F(Resolution, SwitchToTheCurrentSizeOnlyMarksItForSaving) {
    Boot(640, 480);
    // If the buffer keeps its address, it was not freed and built again.
    u8* before = MainBuffer;
    ASSERT_TRUE(Res_SwitchEx(640, 480, false));
    // The first call does not persist and so leaves the flag at 0; the second sets it although no
    // size changes, because the player has confirmed this one.
    EXPECT_EQ(g_resShouldPersist, 0);
    ASSERT_TRUE(Res_Switch(640, 480));
    EXPECT_EQ(g_resShouldPersist, 1);
    EXPECT_EQ(MainBuffer, before);
    EXPECT_EQ(PlatformFake_State().calls[PSLOT_RESIZE_WINDOW], 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Resolution, InteriorDivisorFromTheEnvironment) {
    // The size is divided and the width cut to a multiple of 8: 1280x720 by 2 is 640x360,
    // 1920x1080 by 4 is 480x270. If the result is under 320x200, the size asked for is used while
    // the divisor stays as read. Values over 4 become 4; 0, negative numbers and text become 1.
    // Outside an interior the divisor is kept but not applied.
    struct Case {
        const char* env;   // null: unset
        int cubeMode;
        u32 w, h;          // asked
        int div;
        u32 rw, rh;        // rendered
    } cases[] = {
        {"2", 0, 1280, 720, 2, 640, 360},   {"3", 0, 640, 480, 3, 640, 480},   // 208x160: too small
        {"9", 0, 1920, 1080, 4, 480, 270},  {"4", 0, 1280, 800, 4, 320, 200},
        {"2", 1, 1280, 720, 2, 1280, 720},  {nullptr, 0, 1280, 720, 1, 1280, 720},
        {"0", 0, 1280, 720, 1, 1280, 720},  {"-3", 0, 1280, 720, 1, 1280, 720},
        {"x", 0, 1280, 720, 1, 1280, 720},  {"3", 0, 1920, 1080, 3, 640, 360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "unset") + " " + std::to_string(c.w));
        Boot(640, 480);
        if (c.env)
            setenv("ZARN_ISO_DIV", c.env, 1);
        else
            unsetenv("ZARN_ISO_DIV");
        // Forces a new read of the variable for this case; otherwise the first case's divisor
        // would be used throughout.
        g_isoDiv = 0;
        CubeMode = c.cubeMode;
        ASSERT_TRUE(Res_Switch(c.w, c.h));
        EXPECT_EQ(g_isoDiv, c.div);
        EXPECT_EQ(ModeDesiredX, c.rw);
        EXPECT_EQ(ModeDesiredY, c.rh);
        // The base keeps the size asked for, even when the rendered one is smaller, so that a
        // later scene can return to it.
        EXPECT_EQ(g_baseW, c.w);
        EXPECT_EQ(g_baseH, c.h);
        // Read once: a later change of the variable is not seen.
        setenv("ZARN_ISO_DIV", "1", 1);
        EXPECT_EQ(Res_IsoDiv(), c.div);
    }
}

TEST_F(Resolution, SceneChangeAppliesTheDivisorToTheBaseSize) {
    Boot(1280, 720);
    setenv("ZARN_ISO_DIV", "2", 1);
    CubeMode = 0;
    // No switch has happened since SetUp, so the base is still 0 and is filled in from the size
    // Boot built.
    Res_ApplySceneRenderSize();
    EXPECT_EQ(g_baseW, 1280u) << "the base is taken from the render size";
    EXPECT_EQ(ModeDesiredX, 640u);
    EXPECT_EQ(ModeDesiredY, 360u);
    EXPECT_EQ(PlatformFake_State().windowW, 1280) << "the window keeps its size";
    EXPECT_EQ(g_resShouldPersist, 0);

    // Going outside must start from the recorded base. Taking the current render size again would
    // leave the exterior at 640x360.
    CubeMode = 1;
    Res_ApplySceneRenderSize();
    EXPECT_EQ(ModeDesiredX, 1280u);
    EXPECT_EQ(ModeDesiredY, 720u);

    g_baseW = 1000;   // a base no switch would accept
    g_baseH = 1081;
    // The width of 1000 is a valid multiple of 8, so it is the height of 1081 that makes the
    // switch refuse; the scene stays at its old size.
    CaptureStderr();
    Res_ApplySceneRenderSize();
    EXPECT_EQ(GetCapturedStderr(), "Res_Switch: invalid target 1000x1081 (need 320..1920x200..1080, W%8==0)\n");
    EXPECT_EQ(ModeDesiredX, 1280u);

    // Divisor 1: nothing happens, not even the base is recorded.
    g_isoDiv = 1;
    g_baseW = g_baseH = 0;
    Res_ApplySceneRenderSize();
    EXPECT_EQ(g_baseW, 0u);
}

// A rebuild that fails at the new size puts back everything at the old size.
TEST_F(Resolution, FailedSwitchRebuildsMainBufferAndSceneAtTheOldSize) {
    enum Inject { FRAME_ALLOCATION, WINDOW_RESIZE };
    for (Inject inject : {FRAME_ALLOCATION, WINDOW_RESIZE}) {
        SCOPED_TRACE(inject == FRAME_ALLOCATION ? "frame allocation" : "window resize");
        // The round before ended at 1280x720, so the starting size is built again, along with the
        // globals a switch changes.
        Boot(640, 480);
        g_baseW = 640;
        g_baseH = 480;
        g_resShouldPersist = 0;
        FirstTime = 0;
        // Cleared together with paletteRgb, so that a match at the end can only come from the
        // revert and not from the previous round.
        PtrPal = nullptr;
        memset(paletteRgb, 0, sizeof paletteRgb);
        if (inject == FRAME_ALLOCATION) {
            // 921600 bytes are refused, while the 307200 of the revert to 640x480 go through.
            g_refuseFrameBytes = (size_t)1280 * 720;
        } else {
            g_realResize = g_platform.ResizeWindow;
            g_platform.ResizeWindow = FailingResize;
            // One failure: the resize for the new size is refused and the one made by the revert
            // succeeds.
            g_resizeFailures = 1;
        }

        CaptureStderr();
        EXPECT_FALSE(Res_Switch(1280, 720));
        std::string err = GetCapturedStderr();

        EXPECT_NE(err.find("Res_Switch: rebuild at 1280x720 failed, reverting to 640x480\n"), std::string::npos) << err;
        ExpectBuiltAt(640, 480);
        EXPECT_EQ(g_baseW, 640u);
        EXPECT_EQ(g_baseH, 480u);
        EXPECT_EQ(g_resShouldPersist, 0) << "a failed switch is not saved";
        // The list holds the old size alone: the failed rebuild stopped before any hook ran, and
        // the revert then ran the full sequence once.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"grille 7 640", "palette", "view 640x480", "camera", "flows"}));
        EXPECT_EQ(g_lastIdxAtChoice, -1);
        EXPECT_EQ(memcmp(paletteRgb, g_scenePalette, 768), 0) << "the scene palette is shown again";
        EXPECT_EQ(FirstTime, 1);

        // Both injections are lifted before the second attempt, which has to succeed at the very
        // size that was refused.
        g_refuseFrameBytes = 0;
        if (inject == WINDOW_RESIZE) g_platform.ResizeWindow = g_realResize;
        g_calls.clear();
        ASSERT_TRUE(Res_Switch(1280, 720)) << "the engine switches normally afterwards";
        ExpectBuiltAt(1280, 720);
    }
}

// Registered with atexit, so it runs as the process ends and puts the reason on stderr, where the
// death test looks for it.
void PrintEndReason() { fprintf(stderr, "end %d: %s\n", End_Num, End_Error ? End_Error : ""); }

TEST_F(Resolution, FailedRevertEndsTheRun) {
    // This style starts the test program afresh for the child, which runs SetUp again and then the
    // statement. What it changes, the resize function included, stays in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two failures use up both the switch and its revert. With no size left to run at, the engine
    // ends the process with code 1 instead of returning.
    EXPECT_EXIT(
        {
            Boot(640, 480);
            g_realResize = g_platform.ResizeWindow;
            g_platform.ResizeWindow = FailingResize;
            g_resizeFailures = 2;
            atexit(PrintEndReason);
            Res_Switch(1280, 720);
        },
        testing::ExitedWithCode(1), "end 1: Res_Switch revert");
}

TEST_F(Resolution, SizeToPersist) {
    // Checks the order of preference from the bottom up: the render size while nothing else is
    // known, then the base size, then the saved size. Nothing is booted, as the function reads
    // these globals alone.
    ModeDesiredX = 800;
    ModeDesiredY = 600;
    u32 w = 1, h = 1;
    g_resShouldPersist = 0;
    EXPECT_FALSE(Res_ResolutionToPersist(&w, &h));
    g_resShouldPersist = 1;
    ASSERT_TRUE(Res_ResolutionToPersist(&w, &h));
    EXPECT_EQ(w, 800u) << "before any switch: the render size";
    EXPECT_EQ(h, 600u);
    g_baseW = 1280;
    g_baseH = 720;
    ModeDesiredX = 640;   // divided for an interior: the base size is what the player chose
    ModeDesiredY = 360;
    ASSERT_TRUE(Res_ResolutionToPersist(&w, &h));
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(h, 720u);
    g_resSavedW = 1000;   // the configured boot size or the player's kept choice wins
    g_resSavedH = 600;
    ASSERT_TRUE(Res_ResolutionToPersist(&w, &h));
    EXPECT_EQ(w, 1000u);
    EXPECT_EQ(h, 600u);
}

// A switch for this run (the console's, its revert, the automation's) changes
// the size but not the one the configuration keeps; the player's choice does.
TEST_F(Resolution, SwitchForTheRunLeavesTheSavedSize) {
    Boot(640, 480);
    u32 w = 0, h = 0;
    ASSERT_TRUE(Res_SwitchForRun(800, 600));
    ExpectBuiltAt(800, 600);
    EXPECT_EQ(g_baseW, 800u);
    EXPECT_EQ(g_resShouldPersist, 0);
    // Nothing has been chosen for keeping yet, so there is nothing to save and the two outputs do
    // not count.
    EXPECT_FALSE(Res_ResolutionToPersist(&w, &h));
    ASSERT_TRUE(Res_Switch(1024, 768));
    EXPECT_EQ(g_resShouldPersist, 1);
    // A later switch for the run must neither clear the flag nor replace the kept size, so
    // 1024x768 is still what gets saved.
    ASSERT_TRUE(Res_SwitchForRun(800, 600));
    ExpectBuiltAt(800, 600);
    ASSERT_TRUE(Res_ResolutionToPersist(&w, &h));
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 768u);
}

// ---- The dialog's text line ---------------------------------------------------

TEST_F(Resolution, DialogTextIsConvertedFromUtf8) {
    auto cp = [](u32 c) { return std::string(1, (char)UnicodeToCp850(c)); };
    // A sequence that is complete is decoded even if longer than needed: C1 81 is 1 * 64 + 1 = 65,
    // an A. One that is cut short is copied byte by byte. The literals are split after C3 because
    // the A that follows would otherwise be read as another hexadecimal digit.
    struct Case {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"ascii", "Keep 1280x720?", "Keep 1280x720?"},
        {"two bytes", "R\xC3\xA9solution", "R" + cp(0xE9) + "solution"},
        {"three bytes", "10 \xE2\x82\xAC", "10 " + cp(0x20AC)},
        {"overlong ascii", "\xC1\x81", "A"},
        {"lead at the end", "ab\xC3", "ab\xC3"},
        {"lead without continuation", "\xC3" "A", "\xC3" "A"},
        {"three-byte lead cut short", "\xE2\x82" "Z", "\xE2\x82" "Z"},
        {"four bytes kept as they are", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"stray continuation", "\x80x", "\x80x"},
        {"longer than 127", std::string(200, 'a'), std::string(127, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for 127 characters and the terminator, which is where the long case is cut.
        char out[128];
        int n = RevertDialog_ToCodePage(c.in.c_str(), out);
        EXPECT_EQ(std::string(out, (size_t)n), c.out);
        // The returned length leaves out the terminator, and it must agree with where the
        // terminator stands.
        EXPECT_EQ(strlen(out), (size_t)n);
    }
}

// A mask bank of 256 glyphs (code page 850 letters included): glyph b is (b % 3) + 3 pixels wide and 2 rows of solid fill.
std::vector<u8> MakeFont() {
    // The offset table comes first: 256 * 4 = 1024 bytes, so the first offset is 1024 and dividing
    // it by 4 gives the entry count.
    std::vector<u8> bank(256 * 4);
    for (int b = 0; b < 256; b++) {
        u32 at = (u32)bank.size();
        // The slot is looked up again on every turn, since push_back may move the vector's
        // storage.
        memcpy(&bank[b * 4], &at, 4);
        u8 w = (u8)(b % 3 + 3);
        // Ten bytes per glyph: width, height 2 and no offsets, then two rows of two counts each,
        // skip 0 and fill the width. For A, 65 % 3 + 3 = 5, so the bytes are 5 2 0 0, 2 0 5, 2 0
        // 5.
        for (u8 v : {w, (u8)2, (u8)0, (u8)0, (u8)2, (u8)0, w, (u8)2, (u8)0, w}) bank.push_back(v);
    }
    return bank;
}

TEST_F(Resolution, DialogLineIsCentredOverItsShadow) {
    Boot(640, 480);
    std::vector<u8> font = MakeFont();
    // The font built here is local, so the old pointer is put back before the vector goes away.
    const u8* savedFont = PtrFont;
    PtrFont = font.data();
    InterLeave = 1;
    InterSpace = 10;
    // Each letter counts its width plus InterLeave, the last one too, and a space counts
    // InterSpace. "AB A" is 6 + 4 + 10 + 6 = 26, so it starts 13 left of the centre, at 307.
    struct Case {
        const char* text;
        int left;   // x - width / 2
    } cases[] = {
        {"A", 320 - (3 + 2 + 1) / 2},                                  // 'A' = 65: 5 wide
        {"AB A", 320 - (6 + 4 + 10 + 6) / 2},                          // 'B' = 66: 3 wide
        {"\xC3\xA9", 320 - (UnicodeToCp850(0xE9) % 3 + 3 + 1) / 2},   // measured after the conversion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A background different from both the white 15 and the black 0, so untouched pixels can
        // be told from drawn ones.
        memset(Log, 0x55, 640 * 480);
        RevertDialog_DrawCenteredText(320, 100, c.text);
        auto at = [](int x, int y) { return Log[y * 640 + x]; };
        EXPECT_EQ(at(c.left, 82), 15) << "white text, top at y - 18";
        EXPECT_EQ(at(c.left, 83), 15);
        EXPECT_EQ(at(c.left - 1, 82), 0x55);
        EXPECT_EQ(at(c.left, 81), 0x55);
        EXPECT_EQ(at(c.left + 4, 86), 0) << "black shadow 4 right and 4 below";
        EXPECT_EQ(at(c.left + 4, 87), 0);
        // The text covers rows 82 and 83, so row 86 holds nothing but shadow and its left edge can
        // be checked exactly.
        EXPECT_EQ(at(c.left + 3, 86), 0x55);
    }
    PtrFont = savedFont;
}

}  // namespace

namespace {

// The pointer moved to the window's last pixel, as the event pump sees it.
void PointerToWindowCorner() {
    const PlatformFakeState& fake = PlatformFake_State();
    PlatformEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.type = PEV_MOUSE_MOTION;
    // The position is in window pixels, not screen pixels: when the window is larger than the
    // frame, the event code has to scale it down.
    ev.motion.x = (float)(fake.windowW - 1);
    ev.motion.y = (float)(fake.windowH - 1);
    PlatformFake_PushEvent(ev);
    ManageEvents();
}

}  // namespace

// After a switch the pointer ranges over the whole new screen: at the window's
// last pixel it is on the new last column and row, whether the window grew
// with the frame or kept its size; a switch to a smaller size brings a
// pointer that lay beyond the new screen back onto its edge.
TEST_F(Resolution, ThePointerRangesOverTheWholeScreenAfterASwitch) {
    Boot(640, 480);
    std::string cfgPath = dir_ + "/c.cfg";
    cfgtest::WriteFile(cfgPath, "A: 1\n");
    ASSERT_TRUE(DefFileBufferInit(cfgPath.c_str(), ScreenAux, 307712));
    MouseBoxX0 = MouseBoxY0 = 0, MouseBoxX1 = 639, MouseBoxY1 = 479;   // as start-up leaves it
    MouseX = MouseY = 0;
    PointerToWindowCorner();
    ASSERT_EQ(MouseX, 639);
    ASSERT_EQ(MouseY, 479);
    // The order matters, as each case starts with the pointer where the last one left it. In the
    // second it lies at 1279, 719 and is pulled to 799, 599 by the switch; the window is still
    // 1280 wide, so its last pixel must map to column 799. In the third it is pulled from 799, 599
    // to 639, 479.
    const struct {
        const char* what;
        u32 w, h;
        bool persist;   // a player's switch resizes the window, one for the scene does not
        int x, y;       // the pointer at once after the switch, then at the window's corner
        int cornerX, cornerY;
    } cases[] = {
        {"a player's switch to a larger size", 1280, 720, true, 639, 479, 1279, 719},
        {"the frame alone to a smaller size", 800, 600, false, 799, 599, 799, 599},
        {"a player's switch back to the boot size", 640, 480, true, 639, 479, 639, 479},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.persist ? Res_Switch(c.w, c.h) : Res_SwitchEx(c.w, c.h, false));
        EXPECT_EQ(MouseBoxX1, (int)c.w - 1);
        EXPECT_EQ(MouseBoxY1, (int)c.h - 1);
        EXPECT_EQ(MouseX, c.x);
        EXPECT_EQ(MouseY, c.y);
        PointerToWindowCorner();
        EXPECT_EQ(MouseX, c.cornerX);
        EXPECT_EQ(MouseY, c.cornerY);
    }
}
