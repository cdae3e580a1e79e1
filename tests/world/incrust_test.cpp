// Overlays over the scene: where InitIncrustDisp puts each kind, how long each
// lives, what the counters and the lightning show over time, and what a
// frame draws, queues and restores for them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "tests/game_fixture.h"
#include "data/settings_vars.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "render/math3d.h"
#include "ui/ui.h"
#include "world/frame.h"
#include "world/world.h"

namespace {

constexpr u32 kT0 = 50000;

struct Overlays : testing::Test {
    TestScreen screen{640, 480};
    void SetUp() override {
        ClearIncrustDisp();
        TimerRefHR = kT0;
        FlagAnimWhoSpeak = 0;
        memset(TabInv, 0, sizeof TabInv);
    }
    void TearDown() override {
        ClearIncrustDisp();
        FlagAnimWhoSpeak = 0;
        FlagRain = 0;
    }
    static s32 Used() {
        s32 n = 0;
        for (const T_INCRUST_DISP& d : ListIncrustDisp) n += d.Num != -1;
        return n;
    }
};

// Slots are taken in order; the same thing shown again refreshes its slot
// and keeps its place; object frames line up 70 pixels apart; a full table
// refuses.
TEST_F(Overlays, SlotsAndPlacement) {
    EXPECT_EQ(InitIncrustDisp(INCRUST_NUM, 7, 100, 200, 15, 0, 2), 0);
    EXPECT_EQ(InitIncrustDisp(INCRUST_NUM, 7, 300, 400, 15, 0, 5), 0);   // same number, same kind
    EXPECT_EQ(ListIncrustDisp[0].X, 100);
    EXPECT_EQ(ListIncrustDisp[0].TimerEnd, kT0 + 5000);
    EXPECT_EQ(InitIncrustDisp(INCRUST_NUM | 0x100, 7, 300, 400, 15, 0, 5), 1);   // other kind word
    const struct {
        s16 num;
        s32 slot, x;
    } frames[] = {{40, 2, 10}, {41, 3, 80}, {42, 4, 150}};
    for (const auto& f : frames) {
        EXPECT_EQ(InitIncrustDisp(INCRUST_OBJ, f.num, 999, 999, 0, 0, 3), f.slot);
        EXPECT_EQ(ListIncrustDisp[f.slot].X, f.x);
        EXPECT_EQ(ListIncrustDisp[f.slot].Y, 10);
    }
    // A counter is relative to the clip window's top and shows its start value.
    const s32 c = InitIncrustDisp(INCRUST_CMPT, 30, 50, 60, 90, 0, 10);
    EXPECT_EQ(ListIncrustDisp[c].Type, INCRUST_CMPT);
    EXPECT_EQ(ListIncrustDisp[c].TypeFlags, 1);
    EXPECT_EQ(ListIncrustDisp[c].Y, 30);
    EXPECT_EQ(ListIncrustDisp[c].X, 50);
    for (s16 n = 0; Used() < kMaxIncrustDisp; ++n) ASSERT_NE(InitIncrustDisp(INCRUST_SYSTEXT, n, 0, 0, 15, 0, 1), -1);
    EXPECT_EQ(InitIncrustDisp(INCRUST_NUM, 99, 0, 0, 15, 0, 1), -1);
}

// An inventory object shows the byte of its record chosen by its holding
// state; object numbers and holding states outside the record are refused.
TEST_F(Overlays, InventoryObjectPicture) {
    u8* rec = reinterpret_cast<u8*>(&TabInv[4]);
    rec[16] = 2, rec[17] = 0;   // holding state 2
    rec[20] = 77;               // byte 18 + 2
    EXPECT_EQ(InitIncrustDisp(INCRUST_INVOBJ, 4, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(ListIncrustDisp[0].Num, 77);
    rec[16] = 6;
    const struct {
        s16 object;
    } refused[] = {{4}, {-1}, {kNbInvObjs}};
    for (const auto& r : refused) EXPECT_EQ(InitIncrustDisp(INCRUST_INVOBJ, r.object, 0, 0, 0, 0, 1), -1) << r.object;
}

// Each kind with a fixed place lives until its end time has passed; a
// following display lives as long; a count-down is never freed and counts
// once a second; while someone speaks with animation nothing ages.
TEST_F(Overlays, Lifetimes) {
    const struct {
        u8 kind;
        u16 move;
    } kinds[] = {{INCRUST_SPRITE, 0}, {INCRUST_NUM, 0}, {INCRUST_CMPT, 0}, {INCRUST_SYSTEXT, 0},
                 {INCRUST_ECLAIR, 0}, {INCRUST_RAIN_END, 0}, {INCRUST_NUM, 1}};
    static u8 pal[768];
    PtrPalEclair = PtrPal = pal;
    for (const auto& k : kinds) {
        SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " move " << k.move);
        ClearIncrustDisp();
        TimerRefHR = kT0;
        const s32 slot = InitIncrustDisp(k.kind, 1, 0, 0, 0, s16(k.move), 2);
        ASSERT_EQ(slot, 0);
        for (u32 t : {0u, 1000u, 2000u}) {
            TimerRefHR = kT0 + t;
            AffIncrustDisp();
            EXPECT_NE(ListIncrustDisp[0].Num, -1) << t;
        }
        FlagAnimWhoSpeak = 1;
        TimerRefHR = kT0 + 60000;
        AffIncrustDisp();
        EXPECT_NE(ListIncrustDisp[0].Num, -1) << "aged while someone speaks";
        FlagAnimWhoSpeak = 0;
        TimerRefHR = kT0 + 2001;
        AffIncrustDisp();
        EXPECT_EQ(ListIncrustDisp[0].Num, -1);
    }
    ClearIncrustDisp();
    TimerRefHR = kT0;
    InitIncrustDisp(INCRUST_NUM, 5, 0, 0, 15, 2, 1);   // move 2, actor 0
    const struct {
        u32 t;
        s16 num;
    } countdown[] = {{999, 5}, {1000, 4}, {1999, 4}, {2000, 3}, {30000, 2}};
    for (const auto& c : countdown) {
        TimerRefHR = kT0 + c.t;
        AffIncrustDisp();
        EXPECT_EQ(ListIncrustDisp[0].Num, c.num) << c.t;
    }
}

// A counter started for 10 s shows its start value for 7 s, slides to its
// end value over 2 s and shows the end value in the last second.
TEST_F(Overlays, CounterSlidesInItsLastSeconds) {
    ASSERT_EQ(InitIncrustDisp(INCRUST_CMPT, 100, 20, 0, 0, 0, 10), 0);
    const struct {
        u32 t;
        s16 shown;
    } steps[] = {{0, 100}, {7000, 100}, {7500, 75}, {8000, 50}, {8999, 0}, {9000, 0}, {10000, 0}};
    for (const auto& s : steps) {
        TimerRefHR = kT0 + s.t;
        AffIncrustDisp();
        EXPECT_EQ(ListIncrustDisp[0].Y, s.shown) << s.t;
    }
}

// Lightning flips between the flash and the scene palette in frames whose
// clock low byte is above 100; ending while the flash shows brings the scene
// palette back in the same frame.
TEST_F(Overlays, LightningAndTheEndOfRain) {
    static u8 flash[768], scene[768];
    PtrPalEclair = flash, PtrPal = scene;
    ASSERT_EQ(InitIncrustDisp(INCRUST_ECLAIR, 1, 0, 0, 0, 0, 1), 0);
    const struct {
        u32 t;
        const u8* palette;
    } frames[] = {{0x10, nullptr}, {0x80, flash}, {0x90, scene}, {0x164, nullptr}, {0x1FF, flash}};
    for (const auto& f : frames) {
        TimerRefHR = kT0 - (kT0 & 255) + f.t;
        EXPECT_EQ(AffIncrustDisp(), f.palette) << f.t;
    }
    TimerRefHR = kT0 + 5000;
    EXPECT_EQ(AffIncrustDisp(), scene);
    EXPECT_EQ(ListIncrustDisp[0].Num, -1);

    FlagRain = 1;
    ASSERT_EQ(InitIncrustDisp(INCRUST_RAIN_END, 0, 0, 0, 0, 0, 1), 0);
    AffIncrustDisp();
    EXPECT_EQ(FlagRain, 1);
    TimerRefHR += 1001;
    EXPECT_EQ(AffIncrustDisp(), nullptr);
    EXPECT_EQ(FlagRain, 0);
}

// A full redraw moves only plain numbers with the world origin.
TEST_F(Overlays, PlainNumbersFollowTheOrigin) {
    InitIncrustDisp(INCRUST_NUM, 1, 100, 100, 15, 0, 5);
    InitIncrustDisp(INCRUST_NUM | 0x100, 2, 100, 100, 15, 0, 5);
    InitIncrustDisp(INCRUST_SYSTEXT, 3, 100, 100, 15, 0, 5);
    Incrust_FollowOrigin(-30, 12);
    EXPECT_EQ(ListIncrustDisp[0].X, 70);
    EXPECT_EQ(ListIncrustDisp[0].Y, 112);
    for (int i : {1, 2}) EXPECT_EQ(ListIncrustDisp[i].X, 100) << i;
}

// In the generated room: a number over the scene is drawn by the frame,
// presented, and cleaned away again by the frames after its end.
struct OverlayFrame : GeneratedGame {
    u8* font = nullptr;
    void SetUp() override {
        GeneratedGame::SetUp();
        font = static_cast<u8*>(LoadMalloc_HQR((dir + "/ress.hqr").c_str(), 1));
        ASSERT_NE(font, nullptr);
        PtrFont = font, InterLeave = 2, InterSpace = 8;
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        FlagChgCube = FlagFade = FlagPal = 0;
        NbObjets = 0;   // the overlay alone moves
    }
    void TearDown() override {
        ClearIncrustDisp();
        PtrFont = nullptr;
        NormFree(font);
        NewCube = -1;
        GeneratedGame::TearDown();
    }
};

TEST_F(OverlayFrame, NumberIsDrawnPresentedAndCleaned) {
    AffScene(1);
    AffScene(0);
    const std::vector<u8> background(Screen, Screen + ModeDesiredX * ModeDesiredY);
    ASSERT_EQ(std::vector<u8>(Log, Log + ModeDesiredX * ModeDesiredY), background);
    const u32 start = TimerRefHR;
    ASSERT_EQ(InitIncrustDisp(INCRUST_NUM, 1234, 320, 240, 15, 0, 1), 0);
    PlatformFake_State().presents.clear();
    AffScene(0);
    ASSERT_EQ(PlatformFake_State().presents.size(), 1u);
    const auto& shown = PlatformFake_State().presents[0].pixels;
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    for (u32 y = 0; y < ModeDesiredY; ++y)
        for (u32 x = 0; x < ModeDesiredX; ++x)
            if (Log[TabOffLine[y] + x] != background[y * ModeDesiredX + x]) {
                EXPECT_EQ(shown[y * ModeDesiredX + x], Log[TabOffLine[y] + x]) << "not presented at " << x << "," << y;
                l = std::min(l, int(x)), r = std::max(r, int(x)), t = std::min(t, int(y)), b = std::max(b, int(y));
            }
    ASSERT_GE(r, 0) << "nothing drawn";
    // Centred on x 320, within the 48-row box starting 24 rows above y 240.
    EXPECT_NEAR((l + r) / 2, 320, 4);
    EXPECT_GE(t, 216);
    EXPECT_LE(b, 264);

    TimerRefHR = start + 1001;
    AffScene(0);
    PlatformFake_State().presents.clear();
    AffScene(0);
    EXPECT_EQ(ListIncrustDisp[0].Num, -1);
    EXPECT_EQ(std::vector<u8>(Log, Log + ModeDesiredX * ModeDesiredY), background);
}

// The box of the pixels of Log in one colour (r < 0 when there is none).
struct Bounds {
    int l = 1 << 30, t = 1 << 30, r = -1, b = -1;
    bool operator==(const Bounds&) const = default;
};
Bounds BoundsOf(u8 colour) {
    Bounds k;
    for (int y = 0; y < int(ModeDesiredY); ++y)
        for (int x = 0; x < int(ModeDesiredX); ++x)
            if (Log[TabOffLine[y] + x] == colour)
                k.l = std::min(k.l, x), k.r = std::max(k.r, x), k.t = std::min(k.t, y), k.b = std::max(k.b, y);
    return k;
}

// The floating texts (a dialogue's and the system's) drawn alone over a plain
// background, with a text of the test's own.
struct FloatingText : OverlayFrame {
    static constexpr u8 kPaper = 77;
    IncrustTextHooks savedHooks = g_incrustTextHooks;
    int savedDisplay = FlagDisplayText;
    char savedSys[sizeof DefSysText[0]] = {};
    void SetUp() override {
        OverlayFrame::SetUp();
        memcpy(savedSys, DefSysText[0], sizeof savedSys);
        snprintf(DefSysText[0], sizeof DefSysText[0], "Zarnholt");
        g_incrustTextHooks.getMultiText = [](int, char* dst) {
            strcpy(dst, "Zarnholt");
            return dst;
        };
        FlagDisplayText = 1;
    }
    void TearDown() override {
        UnsetClipWindow();
        memcpy(DefSysText[0], savedSys, sizeof savedSys);
        g_incrustTextHooks = savedHooks;
        FlagDisplayText = savedDisplay;
        OverlayFrame::TearDown();
    }
    // Shows the one overlay on a clean page and gives the box of its colour.
    Bounds Show(s16 kind, s32 x, s32 y, s16 info, u8 colour) {
        ClearIncrustDisp();
        for (u32 row = 0; row < ModeDesiredY; ++row) memset(Log + TabOffLine[row], kPaper, ModeDesiredX);
        EXPECT_EQ(InitIncrustDisp(kind, 0, x, y, info, 0, 5), 0);
        AffIncrustDisp();
        return BoundsOf(colour);
    }
};

// The text's shadow (colour 0) is the same text two pixels right and four
// down: its right and bottom edges stick out past the text's by that much.
TEST_F(FloatingText, TheShadowFallsTwoRightAndFourDown) {
    struct Case {
        const char* name;
        s16 kind, info;
        u8 colour;
    } cases[] = {
        {"system text", INCRUST_SYSTEXT, 15, 15},
        {"dialogue", INCRUST_TEXT, 0x300, 3 * 16 + 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds text = Show(c.kind, 200, 200, c.info, c.colour);
        ASSERT_GE(text.r, 0) << "no text drawn";
        const Bounds shadow = BoundsOf(0);
        ASSERT_GE(shadow.r, 0) << "no shadow drawn";
        EXPECT_EQ(shadow.r, text.r + 2);
        EXPECT_EQ(shadow.b, text.b + 4);
    }
}

// A dialogue placed too near the clip window's top (or above it) is pushed
// down to start on the window's first row, whole, never cut off.
TEST_F(FloatingText, ADialogueStartsNoHigherThanTheClipWindow) {
    constexpr u8 kInk = 3 * 16 + 14;
    SetClipWindow(0, 40, int(ModeDesiredX) - 1, int(ModeDesiredY) - 1);
    const Bounds whole = Show(INCRUST_TEXT, 320, 40 + 24, 0x300, kInk);   // exactly on the window's top
    ASSERT_GE(whole.r, 0) << "no text drawn";
    EXPECT_GE(whole.t, 40);
    const Bounds lower = Show(INCRUST_TEXT, 320, 40 + 24 + 10, 0x300, kInk);
    EXPECT_EQ(lower.t, whole.t + 10) << "below the window's top it is not moved";
    for (s32 y : {40 + 23, 50, 40, 0, -300}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(Show(INCRUST_TEXT, 320, y, 0x300, kInk), whole);
    }
}

// The turning object's frame in the top-left corner: everything it drew, its
// border's last row and column included, is given back after its end. Dirty
// boxes are widened to the box alignment, which hides a missing last column
// unless that column is the first of an aligned block: a frame at x 5 (as a
// loaded save may put it) ends at x 64.
TEST_F(OverlayFrame, ObjectFrameIsCleanedWhole) {
    AffScene(1);
    AffScene(0);
    const std::vector<u8> background(Screen, Screen + ModeDesiredX * ModeDesiredY);
    for (s16 frameX : {s16(10), s16(5)}) {
        SCOPED_TRACE(frameX);
        const u32 start = TimerRefHR;
        ASSERT_EQ(InitIncrustDisp(INCRUST_OBJ, 1, 0, 0, 0, 0, 1), 0);
        EXPECT_EQ(ListIncrustDisp[0].X, 10) << "the first frame's place";
        ListIncrustDisp[0].X = frameX;
        AffScene(0);
        int drawnBottom = -1, drawnRight = -1;
        for (u32 y = 0; y < ModeDesiredY; ++y)
            for (u32 x = 0; x < ModeDesiredX; ++x)
                if (Log[TabOffLine[y] + x] != background[y * ModeDesiredX + x])
                    drawnBottom = std::max(drawnBottom, int(y)), drawnRight = std::max(drawnRight, int(x));
        EXPECT_EQ(drawnBottom, 10 + 59) << "the frame's border row";
        EXPECT_EQ(drawnRight, frameX + 59) << "the frame's border column";

        TimerRefHR = start + 1001;
        AffScene(0);
        AffScene(0);
        EXPECT_EQ(ListIncrustDisp[0].Num, -1);
        for (u32 y = 0; y < ModeDesiredY; ++y)
            for (u32 x = 0; x < ModeDesiredX; ++x)
                ASSERT_EQ(Log[TabOffLine[y] + x], background[y * ModeDesiredX + x]) << "left at " << x << "," << y;
    }
}

}  // namespace
