/*
 * Drives the dirty-rectangle queue that decides which parts of the work screen are copied and
 * shown. A rectangle goes through NewBox into the static or the moving list, using nodes from a
 * fixed pool. BoxBlit or BoxUpdate then copies the queued areas from Log to Phys and presents them
 * to a fake platform, whose recorded presents the tests read back. The lists, the pool and the
 * alignment are globals, so a test builds its TestScreen first and calls Align only after it. The
 * Add calls take inclusive corners, while the lists hold half-open rectangles.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include "tests/draw2d_screen.h"
#include "render/sprite.h"

// Lets gtest print the corners when two lists of rectangles differ.
static std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.l << "," << r.t << "," << r.r << "," << r.b << ")";
}

// Overrides the column alignment picked when the screen was set up. Only 8 and 4 give a matching
// pair: 8 sets mask -8 and addend 7, 4 sets mask -4 and addend 3. A left edge of 3 becomes 3 & -8
// = 0, and a right edge of 9 becomes (9 + 7) & -8 = 16, or (9 + 3) & -4 = 12.
static void Align(int a) {
    BoxMask = a == 8 ? -8 : -4;
    BoxAlign = a - 1;
}

// Expected lists are compared in order, so they also pin the sorting by top edge. In the last case
// the third box joins the first to span 0..16, which only then touches the box at 16..24; without
// another scan from the head two boxes would remain.
TEST(Box, NewBoxMergeTable) {
    struct Case {
        const char* name;
        int align;
        std::vector<Rect> queued;
        std::vector<Rect> expected;
    };
    const Case cases[] = {
        {"side by side merge", 8, {{0, 0, 8, 10}, {8, 0, 16, 10}}, {{0, 0, 16, 10}}},
        {"far apart stay two", 8, {{0, 0, 8, 8}, {16, 16, 24, 24}}, {{0, 0, 8, 8}, {16, 16, 24, 24}}},
        {"far apart, other order", 8, {{16, 16, 24, 24}, {0, 0, 8, 8}}, {{0, 0, 8, 8}, {16, 16, 24, 24}}},
        {"inside adds nothing", 8, {{0, 0, 32, 32}, {8, 8, 16, 16}}, {{0, 0, 32, 32}}},
        {"covering absorbs", 8, {{8, 8, 16, 16}, {0, 0, 32, 32}}, {{0, 0, 32, 32}}},
        {"8-pixel columns", 8, {{3, 0, 9, 5}}, {{0, 0, 16, 5}}},
        {"4-pixel columns", 4, {{3, 0, 9, 5}}, {{0, 0, 12, 5}}},
        {"sorted by top", 8, {{0, 20, 8, 24}, {40, 0, 48, 4}, {80, 10, 88, 14}},
         {{40, 0, 48, 4}, {80, 10, 88, 14}, {0, 20, 8, 24}}},
        {"merge rescans from the head", 8, {{0, 0, 8, 8}, {16, 0, 24, 8}, {8, 0, 16, 8}}, {{0, 0, 24, 8}}},
    };
    TestScreen s(640, 480);
    for (const Case& c : cases) {
        BoxReset();
        Align(c.align);
        T_BOX* list = nullptr;
        for (const Rect& r : c.queued) NewBox(&list, r.l, r.t, r.r, r.b);
        EXPECT_EQ(ListOf(list), c.expected) << c.name;
        // The list is local to the loop, so its nodes have to be pushed back by hand. A full count
        // afterwards shows that merging returned the nodes of absorbed boxes too.
        while (list) {  // give the nodes back
            T_BOX* n = list;
            list = n->Next;
            n->Next = pBoxFree;
            pBoxFree = n;
        }
        EXPECT_EQ(CountFree(), kBoxPoolSize) << c.name;
    }
}

// A rectangle wholly outside the screen queues nothing. A single pixel at (0,0) still becomes a
// box 8 wide and 1 high, because the inclusive corner gains 1 before rounding. In the moving list
// 630 rounds down to 624, and the far corner is cut to 640 x 480.
TEST(Box, StaticAddClampsAndDropsEmpty) {
    TestScreen s(640, 480);
    Align(8);
    BoxStaticAdd(-10, -10, -2, 5);
    EXPECT_EQ(pBoxStaticList, nullptr);
    BoxStaticAdd(0, 0, 0, 0);
    EXPECT_EQ(ListOf(pBoxStaticList), (std::vector<Rect>{{0, 0, 8, 1}}));
    BoxReset();
    BoxMovingAdd(630, 470, 700, 900);
    EXPECT_EQ(ListOf(pBoxMovingList), (std::vector<Rect>{{624, 470, 640, 480}}));
}

// 363 boxes 4 pixels wide, 16 apart, one row each on every other row: none merges.
static void FillPool(T_BOX** list) {
    // The 4-pixel alignment must be set before queuing: with 8-pixel columns the boxes would come
    // out 8 wide and the rectangles the tests look for would not exist.
    Align(4);
    // Forty boxes go in a row, so 363 make nine full rows and three boxes in a tenth at y = 18.
    for (int i = 0; i < kBoxPoolSize; i++) {
        int x = (i % 40) * 16, y = (i / 40) * 2;
        NewBox(list, x, y, x + 4, y + 1);
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(pBoxFree, nullptr);
    ASSERT_EQ(ListOf(*list).size(), (size_t)kBoxPoolSize);
}

TEST(Box, ExhaustedPoolMergesWithNearestBox) {
    TestScreen s(640, 480);
    FillPool(&pBoxStaticList);
    // Below the last row's first box: its union (0,18)-(4,22) is the smallest.
    NewBox(&pBoxStaticList, 0, 21, 4, 22);
    auto v = ListOf(pBoxStaticList);
    EXPECT_EQ(v.size(), (size_t)kBoxPoolSize);
    // The old box must have grown in place: the union is found, its former rectangle is gone and
    // the count has not changed.
    EXPECT_NE(std::find(v.begin(), v.end(), Rect{0, 18, 4, 22}), v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), Rect{0, 18, 4, 19}), v.end());
}

TEST(Box, ExhaustedPoolTieGoesToFirstInList) {
    TestScreen s(640, 480);
    FillPool(&pBoxStaticList);
    // Between (0,0)-(4,1) and (16,0)-(20,1): both unions are 12 x 1.
    auto before = ListOf(pBoxStaticList);
    auto left = std::find(before.begin(), before.end(), Rect{0, 0, 4, 1});
    auto right = std::find(before.begin(), before.end(), Rect{16, 0, 20, 1});
    ASSERT_TRUE(left != before.end() && right != before.end());
    // The neighbours share a top edge, so the test reads their order from the list taken before
    // the insertion instead of assuming it. The earlier one is expected to grow, to 0..12 or
    // 8..20.
    Rect expect = left < right ? Rect{0, 0, 12, 1} : Rect{8, 0, 20, 1};
    NewBox(&pBoxStaticList, 8, 0, 12, 1);
    auto v = ListOf(pBoxStaticList);
    EXPECT_EQ(v.size(), (size_t)kBoxPoolSize);
    EXPECT_NE(std::find(v.begin(), v.end(), expect), v.end());
}

// The moving list has no box of its own to merge with, so nodes must come from the other list. The
// static boxes shrink to their bounding box: right edge 39 * 16 + 4 = 628, bottom 18 + 1 = 19. Two
// nodes stay in use, one per list.
TEST(Box, ExhaustedPoolWithEmptyListCollapsesTheOthers) {
    TestScreen s(640, 480);
    FillPool(&pBoxStaticList);
    NewBox(&pBoxMovingList, 100, 300, 104, 310);
    EXPECT_EQ(ListOf(pBoxStaticList), (std::vector<Rect>{{0, 0, 628, 19}}));
    EXPECT_EQ(ListOf(pBoxMovingList), (std::vector<Rect>{{100, 300, 104, 310}}));
    EXPECT_EQ(CountFree(), kBoxPoolSize - 2);
}

// After BoxClear there are no nodes to take, so an added rectangle is ignored and the blit has
// nothing to present.
TEST(Box, WithoutPoolRectanglesAreDropped) {
    TestScreen s(640, 480);
    BoxClear();
    BoxStaticAdd(0, 0, 10, 10);
    EXPECT_EQ(pBoxStaticList, nullptr);
    BoxBlit();
    EXPECT_TRUE(PlatformFake_State().presents.empty());
}

// Shared by the hooks below, which are plain functions without a context argument. A test must
// zero the counters first; s_order has room for four calls.
static int s_begin, s_end, s_order[4], s_orderN;
static void HookBegin() { s_begin++; }
static void HookEnd() { s_end++; }
static void OverlayA(u32*, u32, u32, u32, const u8*) { s_order[s_orderN++] = 1; }
static void OverlayB(u32*, u32, u32, u32, const u8*) { s_order[s_orderN++] = 2; }

// The timing hooks bracket a present, so they must stay silent here, while events are still pumped
// once so that input keeps arriving.
TEST(Box, NothingQueuedPumpsEventsButDoesNotPresent) {
    TestScreen s(640, 480);
    s_begin = s_end = 0;
    SetPresentTimingCallbacks(HookBegin, HookEnd);
    int pumps = PlatformFake_State().calls[PSLOT_PUMP_EVENTS];
    BoxBlit();
    EXPECT_EQ(PlatformFake_State().calls[PSLOT_PUMP_EVENTS], pumps + 1);
    EXPECT_TRUE(PlatformFake_State().presents.empty());
    EXPECT_EQ(s_begin, 0);
    EXPECT_EQ(s_end, 0);
}

// The inclusive corners (8,4)-(15,5) cover columns 8..15 and rows 4..5 under either alignment.
// Phys changes there and nowhere else, and the general pre-present callback runs before the
// overlay one.
TEST(Box, BlitCopiesOnlyQueuedBoxesAndRunsHooksInOrder) {
    TestScreen s(64, 32);
    s.FillLog(9);
    s_begin = s_end = s_orderN = 0;
    SetPresentTimingCallbacks(HookBegin, HookEnd);
    SetPrePresentCallback(OverlayA);
    SetOverlayPrePresentCallback(OverlayB);
    paletteRgb[0] = 77;
    BoxStaticAdd(8, 4, 15, 5);
    BoxBlit();
    auto& pr = PlatformFake_State().presents;
    ASSERT_EQ(pr.size(), 1u);
    EXPECT_EQ(pr[0].width, 64u);
    EXPECT_EQ(pr[0].palette[0], 77);
    EXPECT_TRUE(pr[0].hadOverlay);
    EXPECT_EQ(s_begin, 1);
    EXPECT_EQ(s_end, 1);
    ASSERT_EQ(s_orderN, 2);
    EXPECT_EQ(s_order[0], 1);
    EXPECT_EQ(s_order[1], 2);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            bool inside = x >= 8 && x < 16 && y >= 4 && y < 6;
            ASSERT_EQ(s.P(x, y), inside ? 9 : 0) << x << "," << y;
        }
    EXPECT_EQ(pBoxStaticList, nullptr);
    EXPECT_EQ(pBoxOptList, nullptr);
    EXPECT_EQ(frameDirty, 0);
}

// The pointer hides once 3000 ms have passed since its last activity, so 2999 still shows it.
// Touch input, waiting for a first motion and a cleared FlagMouse each hide it on their own.
TEST(Box, PointerVisibility) {
    struct Case {
        const char* name;
        u32 sinceActivity;
        u8 finger, waitMotion, flag;
        bool shown;
    };
    const Case cases[] = {
        {"just moved", 0, 0, 0, 1, true},
        {"2999 ms", 2999, 0, 0, 1, true},
        {"3000 ms", 3000, 0, 0, 1, false},
        {"touch input", 0, 1, 0, 1, false},
        {"waits for first motion", 0, 0, 1, 1, false},
        {"pointer off", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        TestScreen s(64, 48);
        s.FillLog(7);
        PlatformFake_State().ticks = 100000;
        s_lastPointerActivityMs = 100000 - c.sinceActivity;
        s_pointerIsFinger = c.finger;
        s_showSpriteAfterFirstMotion = c.waitMotion;
        FlagMouse = c.flag;
        MouseX = 20, MouseY = 10;
        BoxStaticAdd(0, 0, 63, 47);
        BoxBlit();
        auto& pr = PlatformFake_State().presents;
        ASSERT_EQ(pr.size(), 1u) << c.name;
        // Arrow row 0 starts with outline at (MouseX - 1, MouseY - 1); row 1 has body at MouseX.
        EXPECT_EQ(pr[0].pixels[9 * 64 + 19], c.shown ? 16 : 7) << c.name;
        EXPECT_EQ(pr[0].pixels[10 * 64 + 20], c.shown ? 255 : 7) << c.name;
        // Log never keeps the pointer.
        for (size_t i = 0; i < 64 * 48; i++) ASSERT_EQ(s.log[i], 7) << c.name;
        // A drawn pointer queues its own area again, so the next blit covers it with clean pixels
        // from Log. Its left edge 19 rounds down to 16.
        if (c.shown) EXPECT_EQ(ListOf(pBoxStaticList), (std::vector<Rect>{{16, 9, 32, 25}})) << c.name;
        else EXPECT_EQ(pBoxStaticList, nullptr) << c.name;
        s_pointerIsFinger = 0;
        s_showSpriteAfterFirstMotion = 0;
        FlagMouse = 0;
    }
}

// Sizes on both sides of the limit: 47 x 47 = 2209 pixels is drawn, 48 x 48 = 2304 is not. A
// refused pointer does not stop the present; the frame goes out without it.
TEST(Box, PointerLargerThanItsSaveBufferIsRefused) {
    TestScreen s(128, 96);
    // Raw run-length bank: one sprite w x h of a single fill per row.
    auto bank = [](int w, int h) {
        std::vector<u8> b = {4, 0, 0, 0, (u8)w, (u8)h, 0, 0};
        for (int y = 0; y < h; y++) b.insert(b.end(), {1, (u8)(128 | (w - 1)), 5});
        return b;
    };
    for (int size : {47, 48}) {
        auto b = bank(size, size);
        s.FillLog(1);
        FlagMouse = 1;
        PlatformFake_State().ticks = 5000;
        s_lastPointerActivityMs = 5000;
        MouseSpriteGraphic = b.data();
        MouseX = 10, MouseY = 10;
        BoxStaticAdd(0, 0, 127, 95);
        BoxBlit();
        // Both sizes use the same screen and its presents pile up, so only the last one belongs to
        // this size.
        auto& pr = PlatformFake_State().presents;
        ASSERT_FALSE(pr.empty());
        EXPECT_EQ(pr.back().pixels[20 * 128 + 20], size == 47 ? 5 : 1) << size;
        EXPECT_EQ(s.L(20, 20), 1);
    }
    FlagMouse = 0;
    // The sprite data lived inside the loop, so the global must point at the built-in pointer
    // again before anything else draws.
    MouseSpriteGraphic = BinGphMouse;
}

// No box is queued, so a step does not depend on one. The overlay and skip flags each suppress a
// single step and are then cleared; with the clock inactive the skip flag stays set, as the last
// case shows.
TEST(Box, VirtualClockStepsOncePerPresentUnlessSkipped) {
    struct Case {
        int overlay, skip, active, ticking;
        u32 steps;
        int overlayAfter, skipAfter;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1, 0, 0},
        {1, 0, 1, 1, 0, 0, 0},
        {0, 1, 1, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 0, 0},
        {0, 1, 0, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TestScreen s(64, 32);
        FixedDt = 16;
        FixedDtNow = 1000;
        FixedDtOverlayPresent = c.overlay, FixedDtSkipPresent = c.skip;
        FixedDtActive = c.active, FixedDtTicking = c.ticking;
        BoxBlit();
        EXPECT_EQ(FixedDtNow, 1000 + 16 * c.steps);
        EXPECT_EQ(FixedDtOverlayPresent, c.overlayAfter);
        EXPECT_EQ(FixedDtSkipPresent, c.skipAfter);
        FixedDtActive = FixedDtTicking = FixedDtSkipPresent = 0;
    }
}

// Screen holds the clean background. The first update presents the object (8), then restores Log
// from Screen (3) and moves the box to pBoxOptList. The second presents that area again, which
// erases the object, and returns the node to the pool.
TEST(Box, UpdateCleansMovingBoxesAndPresentsThemAgain) {
    TestScreen s(64, 32);
    memset(s.screen.data(), 3, 64 * 32);
    s.FillLog(3);
    for (int y = 8; y < 12; y++)
        for (int x = 16; x < 24; x++) s.L(x, y) = 8;
    BoxMovingAdd(16, 8, 23, 11);
    BoxUpdate();
    auto& pr = PlatformFake_State().presents;
    ASSERT_EQ(pr.size(), 1u);
    EXPECT_EQ(pr[0].pixels[8 * 64 + 16], 8);
    EXPECT_EQ(s.L(16, 8), 3);  // cleaned back from Screen
    EXPECT_EQ(pBoxMovingList, nullptr);
    EXPECT_EQ(ListOf(pBoxOptList).size(), 1u);
    BoxUpdate();
    ASSERT_EQ(pr.size(), 2u);
    EXPECT_EQ(pr[1].pixels[8 * 64 + 16], 3);
    EXPECT_EQ(pBoxMovingList, nullptr);
    EXPECT_EQ(pBoxStaticList, nullptr);
    EXPECT_EQ(pBoxOptList, nullptr);
    EXPECT_EQ(CountFree(), kBoxPoolSize);
}

// Here the clip rounds inwards, unlike a queued box: left 3 goes up to 8 and right 45 down to 40,
// so partly covered columns count as border. Rows are not rounded. The request is spent after one
// blit.
TEST(Box, CleanClipFillsOutsideTheBoxClip) {
    TestScreen s(64, 32);
    memset(s.phys.data(), 1, s.phys.size());
    Align(8);
    BoxClipXMin = 3, BoxClipYMin = 2, BoxClipXMax = 45, BoxClipYMax = 30;
    BoxCleanClip = 1;
    ClearColor = 0x0909090909090909ull;
    BoxBlit();
    EXPECT_EQ(BoxCleanClip, 0);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            bool band = y < 2 || y >= 30 || x < 8 || x >= 40;
            ASSERT_EQ(s.P(x, y), band ? 9 : 1) << x << "," << y;
        }
}

TEST(Box, FullflipAndClsPresentTheWholeClip) {
    TestScreen s(64, 32);
    s.FillLog(4);
    BoxStaticFullflip();
    auto& pr = PlatformFake_State().presents;
    ASSERT_EQ(pr.size(), 1u);
    for (u8 p : pr[0].pixels) ASSERT_EQ(p, 4);
    ClearColor = 0x0202020202020202ull;
    Align(8);
    // Column 9 widens to 8..15 and row 1 stays one row high. BoxCls fills Log and queues the same
    // area, so the next blit will show it.
    BoxCls(9, 1, 9, 1);
    EXPECT_EQ(s.L(8, 1), 2);
    EXPECT_EQ(s.L(15, 1), 2);
    EXPECT_EQ(s.L(16, 1), 4);
    EXPECT_EQ(s.L(8, 2), 4);
    EXPECT_EQ(ListOf(pBoxStaticList), (std::vector<Rect>{{8, 1, 16, 2}}));
}

TEST(Box, InitChoosesAlignmentFromProcessorSignature) {
    u32 saved = ProcessorSignature;
    struct Case {
        u32 sig;
        int align;
    };
    // The last three values must fall back to 4; two of them differ from the first in a single hex
    // digit.
    for (Case c : {Case{0x00014540, 8}, Case{0x00000400, 4}, Case{0x00024540, 4}, Case{0x00014440, 4}}) {
        // Must be set before the screen is built, since the alignment is chosen during that setup.
        ProcessorSignature = c.sig;
        TestScreen s(64, 32);
        EXPECT_EQ(BoxAlign, c.align - 1) << std::hex << c.sig;
        EXPECT_EQ(CountFree(), kBoxPoolSize);
    }
    ProcessorSignature = saved;
}

// The present lists the rectangles of Phys written since the last present, or
// none when it cannot know them, so the platform converts only what changed.
TEST(Box, PresentListsTheRectanglesWrittenSinceTheLastPresent) {
    auto rectsOf = [](const PlatformFakePresent& p) {
        std::vector<Rect> out;
        for (const PresentRect& r : p.changed) out.push_back({(int)r.x, (int)r.y, (int)(r.x + r.w), (int)(r.y + r.h)});
        // Sorted by top edge, so the check does not depend on the order in which the platform
        // receives them.
        std::sort(out.begin(), out.end(), [](const Rect& a, const Rect& b) { return a.t < b.t; });
        return out;
    };
    // Inclusive (30,10)-(33,12) becomes 24..40 by 10..13 after rounding to 8-pixel columns.
    const std::vector<Rect> two = {{8, 4, 16, 6}, {24, 10, 40, 13}};
    enum class Then { Plain, CleanClip, OwnBlit, LockedFirst };
    for (Then then : {Then::Plain, Then::CleanClip, Then::OwnBlit, Then::LockedFirst}) {
        TestScreen s(64, 32);
        Align(8);
        s.FillLog(5);
        auto& pr = PlatformFake_State().presents;
        if (then == Then::CleanClip) BoxCleanClip = 1;
        // Copies exactly as the default does, but through another function pointer, and that alone
        // makes the changed areas unknown.
        if (then == Then::OwnBlit) BoxOneBlit = [](T_BOX* b) { DefaultBoxOneBlit(b); };
        if (then == Then::LockedFirst) {
            screenLockCount = 1;  // the first blit is not presented; its box waits for the next present
            BoxStaticAdd(8, 4, 15, 5);
            BoxBlit();
            EXPECT_TRUE(pr.empty());
            screenLockCount = 0;
        } else {
            BoxStaticAdd(8, 4, 15, 5);
        }
        BoxStaticAdd(30, 10, 33, 12);
        BoxBlit();
        // Restored ahead of the ASSERT, so a failure cannot leave the replacement installed for
        // later tests.
        BoxOneBlit = DefaultBoxOneBlit;
        ASSERT_EQ(pr.size(), 1u) << (int)then;
        const bool known = then == Then::Plain || then == Then::LockedFirst;
        EXPECT_EQ(pr[0].changedKnown, known) << (int)then;
        if (known) {
            EXPECT_EQ(rectsOf(pr[0]), two) << (int)then;
        }
        // The next present lists only its own box.
        BoxStaticAdd(0, 20, 3, 20);
        BoxBlit();
        ASSERT_EQ(pr.size(), 2u);
        // Not knowing lasts for one present only: the list is complete again even after the border
        // fill or the replaced blit.
        EXPECT_TRUE(pr[1].changedKnown);
        EXPECT_EQ(rectsOf(pr[1]), std::vector<Rect>({{0, 20, 8, 21}})) << (int)then;
    }
}
