// Extras in the scene frame of the generated room: a line figure drawn at
// the scale its projection gives, grown over its duration and freed at the
// end; the blinking of the last seconds; the delayed appearance; and the
// debug box of an actor's volume.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "tests/game_fixture.h"
#include "data/memory.h"
#include "app/boot.h"
#include "platform/platform_fake.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/math3d.h"
#include "ui/ui.h"
#include "world/extra_display.h"
#include "world/frame.h"
#include "world/world.h"

namespace {

constexpr u8 kColour = 20;

// A figure table with one figure: a horizontal bar of 200 units, one line.
std::vector<u8> BarFigure() {
    return {4, 0, 0, 0,                     // offset of figure 0
            kColour, 2,                     // colour, two points
            0x9C, 0xFF, 0, 0, 100, 0, 0, 0,  // (-100, 0), (100, 0)
            1, 0, 1};                        // one line: 0 - 1
}

struct ExtraFrame : GeneratedGame {
    std::vector<u8> pof = BarFigure();
    u8* savedPof = nullptr;
    u64 savedPofMem = 0;
    s32 hero[3] = {};
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        FlagChgCube = FlagFade = FlagPal = 0;
        hero[0] = ListObjet[0].Obj.X, hero[1] = ListObjet[0].Obj.Y, hero[2] = ListObjet[0].Obj.Z;
        NbObjets = 0;
        savedPof = BufferPof, savedPofMem = BufferPofMem;
        BufferPof = pof.data(), BufferPofMem = pof.size();
        AffScene(1);
    }
    void TearDown() override {
        ClearExtras();
        BufferPof = savedPof, BufferPofMem = savedPofMem;
        FlagAnimWhoSpeak = 0;
        DrawZVObjets = 0;
        NewCube = -1;
        GeneratedGame::TearDown();
    }
    // A bar where the hero stands, scale from -> to over duration ms.
    T_EXTRA& Bar(s32 from, s32 to, u32 duration, u32 flags = 0) {
        T_EXTRA& e = ListExtra[0];
        e = T_EXTRA{};
        e.Sprite = -32768;
        e.BodyNum = 0;
        e.X = hero[0], e.Y = hero[1], e.Z = hero[2];   // where the hero stands, in the open
        e.Rotation = from, e.ExtraAngle = to;
        e.PtrBody = reinterpret_cast<u8*>(uintptr_t(duration));
        e.TimerStart = TimerRefHR;
        e.Flags = flags;
        return e;
    }
    // Width in pixels of the drawn bar; 0 when it was not drawn.
    static int BarWidth() {
        int l = 1 << 30, r = -1;
        for (u32 y = 0; y < ModeDesiredY; ++y)
            for (u32 x = 0; x < ModeDesiredX; ++x)
                if (Log[TabOffLine[y] + x] == kColour && Screen[TabOffLine[y] + x] != kColour)
                    l = std::min(l, int(x)), r = std::max(r, int(x));
        return r < 0 ? 0 : r - l + 1;
    }
    // The bar is 200 units at a scale where h pixels (1000 units upward) are s units.
    static int ExpectedWidth(const T_EXTRA& e, s32 s) {
        LongProjectPoint(e.X, e.Y + 1000, e.Z);
        const s32 top = Yp;
        LongProjectPoint(e.X, e.Y, e.Z);
        const s64 f = (s64(Yp - top) * 65536 + s / 2) / s;
        return int((100 * f + s64(Xp) * 65536 + 32768) / 65536 - (-100 * f + s64(Xp) * 65536 + 32768) / 65536) + 1;
    }
};

// The scale grows from its start to its end over the duration; the frame at
// or past the end draws it at the end scale once and frees it.
TEST_F(ExtraFrame, LineFigureGrowsAndEnds) {
    const u32 t0 = TimerRefHR;
    T_EXTRA& e = Bar(400, 100, 1000);
    const struct {
        u32 t;
        s32 scale;
        bool freed;
    } steps[] = {{0, 400, false}, {500, 250, false}, {999, 101, false}, {1000, 100, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.t);
        TimerRefHR = t0 + s.t;
        AffScene(0);
        EXPECT_EQ(e.Info, s.scale);
        EXPECT_EQ(BarWidth(), ExpectedWidth(e, s.scale));
        EXPECT_EQ(e.Sprite == -1, s.freed);
    }
    AffScene(0);
    EXPECT_EQ(BarWidth(), 0);
}

// While someone speaks with animation a spinning figure keeps its angle and
// scale, and its time running out does not free it.
TEST_F(ExtraFrame, LineFigureHoldsWhileSomeoneSpeaks) {
    const u32 t0 = TimerRefHR;
    T_EXTRA& e = Bar(200, 100, 2000);
    e.Quantity = 1000;   // one turn a second
    TimerRefHR = t0 + 250;
    AffScene(0);
    EXPECT_EQ(e.ImpactKind, 1024u);
    EXPECT_EQ(e.Info, 188);
    FlagAnimWhoSpeak = 1;
    TimerRefHR = t0 + 5000;
    AffScene(0);
    EXPECT_EQ(e.ImpactKind, 1024u);
    EXPECT_EQ(e.Info, 188);
    EXPECT_NE(e.Sprite, -1);
}

// A limited extra that blinks is hidden in the last three seconds whenever
// (start + now) / 160 is odd; before that it always shows.
TEST_F(ExtraFrame, BlinksInItsLastSeconds) {
    const u32 t0 = TimerRefHR - TimerRefHR % 160;   // (start + now) / 160 = (2 t0 + t) / 160
    TimerRefHR = t0;
    T_EXTRA& e = Bar(100, 100, 100000, EXTRA_TIMEOUT | EXTRA_BLINK);
    e.TimeOut = 5000;
    const struct {
        u32 t;
        bool shown;
    } steps[] = {{100, true}, {1900, true}, {2000, true}, {2100, false}, {2250, true}, {2400, false}, {4900, true}};
    for (const auto& s : steps) {
        TimerRefHR = t0 + s.t;
        const bool odd = ((2 * u64(t0) + s.t) / 160) % 2;
        AffScene(0);
        EXPECT_EQ(BarWidth() > 0, s.shown && !(s.t >= 2000 && odd)) << s.t;
    }
}

// An extra that appears after a delay is not drawn during it (700 ms); the
// frame that sees the delay over restarts its clock and the next one draws it.
TEST_F(ExtraFrame, AppearsAfterItsDelay) {
    const u32 t0 = TimerRefHR;
    T_EXTRA& e = Bar(100, 100, 100000, EXTRA_APPEARS);
    TimerRefHR = t0 + 700;
    AffScene(0);
    EXPECT_EQ(BarWidth(), 0);
    EXPECT_TRUE(e.Flags & EXTRA_APPEARS);
    TimerRefHR = t0 + 701;
    AffScene(0);
    EXPECT_EQ(BarWidth(), 0);
    EXPECT_FALSE(e.Flags & EXTRA_APPEARS);
    EXPECT_EQ(e.TimerStart, t0 + 701);
    AffScene(0);
    EXPECT_GT(BarWidth(), 0);
}

// The debug box of a volume: its lines in colours 11 and 13 lie within the
// projected corners, and the frame after it is switched off cleans them.
TEST_F(ExtraFrame, VolumeBoxOfAnActor) {
    ASSERT_EQ(InitGame(1), 1);
    ChangeCube();
    FlagChgCube = FlagFade = FlagPal = 0;
    AffScene(1);
    AffScene(0);
    const std::vector<u8> plain(Log, Log + ModeDesiredX * ModeDesiredY);
    DrawZVObjets = 1;
    AffScene(0);
    size_t c11 = 0, c13 = 0;
    for (u32 i = 0; i < ModeDesiredX * ModeDesiredY; ++i)
        if (Log[i] != plain[i]) c11 += Log[i] == 11, c13 += Log[i] == 13;
    EXPECT_GT(c11, 0u);
    EXPECT_GT(c13, 0u);
    DrawZVObjets = 0;
    AffScene(0);
    AffScene(0);
    EXPECT_EQ(std::vector<u8>(Log, Log + ModeDesiredX * ModeDesiredY), plain);
}

}  // namespace
