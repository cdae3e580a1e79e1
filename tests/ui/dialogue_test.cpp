// The dialogue's letter engine reasoned from the font's glyph widths (wrap,
// justification, pages, the letter clock), the speaker's talking animation,
// the question screen answered by scripted keys, and the picture screens at
// render sizes smaller and larger than the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "devtools/commands.h"
#include "game/game.h"
#include "tests/game_fixture.h"
#include "platform/events.h"
#include "platform/input.h"
#include "app/boot.h"
#include "platform/input_links.h"
#include "data/settings_vars.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/font.h"
#include "tools/fixture/game_font.h"
#include "tools/fixture/game_scenes.h"
#include "tools/fixture/images.h"
#include "tools/fixture/screens.h"
#include "ui/ui.h"
#include "world/camera.h"
#include "world/incrust.h"
#include "world/world.h"

namespace {

// Glyph widths: 'a' 10, 'b' 20, 'c' 1, '*' 4, '!' 3, '"' 6, and the code page
// 850 letters e-acute (0x82) 12 and c-cedilla (0x87) 8. The layout adds the 2
// pixels between letters to each.
std::vector<u8> DialFont() {
    using fixture::SolidGlyph;
    return fixture::FontBank({{'a', SolidGlyph(10, 4)},
                              {'b', SolidGlyph(20, 4)},
                              {'c', SolidGlyph(1, 4)},
                              {'*', SolidGlyph(4, 4)},
                              {'!', SolidGlyph(3, 4)},
                              {'"', SolidGlyph(6, 4)},
                              {0x82, SolidGlyph(12, 4)},
                              {0x87, SolidGlyph(8, 4)}});
}

struct Letter {
    int x, y;
    char c;
};
struct Page {
    std::vector<Letter> letters;
    std::string Line(int y) const {
        std::string s;
        for (const Letter& l : letters)
            if (l.y == y) s += l.c;
        return s;
    }
    std::vector<int> Xs(int y, char c) const {
        std::vector<int> xs;
        for (const Letter& l : letters)
            if (l.y == y && l.c == c) xs.push_back(l.x);
        return xs;
    }
};

struct DialLayout : testing::Test {
    TestScreen screen{640, 480};
    std::vector<u8> font = DialFont();
    std::vector<u8> text;
    u8* savedFont = ZrnFont;
    u32 savedTimer = TimerRefHR;
    int savedFlag = FlagDial;

    void SetUp() override {
        ZrnFont = font.data();
        FlagSpeedMessage = 0;
        FlagDial = 1;
        Dial_Letterbox = 0;
        NormalWinDial();
    }
    void TearDown() override {
        ZrnFont = savedFont;
        PtrFont = nullptr;
        TimerRefHR = savedTimer;
        FlagDial = savedFlag;
        InterLeave = 1, InterSpace = 10;
    }
    void Start(const std::string& s) {
        text.assign(s.begin(), s.end());
        text.push_back(0);
        PtText = text.data();
        InitDialText();
    }
    // Runs the text one letter step per call, 20 ms of game time apart, and
    // returns the letters placed, page by page.
    std::vector<Page> Run(const std::string& s, int* pageEnds = nullptr, bool start = true) {
        if (start) Start(s);
        std::vector<Page> pages(1);
        u32 t = 1000;
        for (int guard = 0; guard < 100000; guard++, t += 20) {
            TimerRefHR = t;
            const char* before = PtLine;
            int r = NextDialCar();
            // A letter was placed when the line moved on by one, or when a
            // new line was laid out and its first byte placed in that step.
            const bool placed = PtLine == before + 1 || (PtLine == BufLine + 1 && before != BufLine);
            if (placed && PtLine[-1] != ' ' && PtLine[-1] != '*') {
                const T_STACKCAR& l = StackCar[NbCar - 1];
                pages.back().letters.push_back({l.x, l.y, (char)l.car});
            }
            if (r == 0) return pages;
            if (r == 2) {
                if (pageEnds) ++*pageEnds;
                pages.emplace_back();
            }
        }
        ADD_FAILURE() << "the text never ended";
        return pages;
    }
};

constexpr int kLine1 = 342 + 8, kLine2 = kLine1 + 38, kLine3 = kLine2 + 38;

TEST_F(DialLayout, NormalWindowAt640x480) {
    EXPECT_EQ(Dial_X0, 8);
    EXPECT_EQ(Dial_Y0, 342);
    EXPECT_EQ(Dial_X1, 631);
    EXPECT_EQ(Dial_Y1, 471);
    EXPECT_EQ(DialMaxSize, 607);
    EXPECT_EQ(MaxLineDial, 3);
}

TEST_F(DialLayout, FullLinesAreJustifiedAndTheLastIsNot) {
    // Words of three e-acute: 3 x 14 = 42 pixels, 49 with the gap before them.
    // Twelve fit 607 pixels (588), a thirteenth would not (637). The 19 spare
    // pixels spread over the 11 gaps: 8 each, the first 8 gaps one more.
    std::string word = "\x82\x82\x82", s;
    for (int i = 0; i < 14; i++) s += (i ? " " : "") + word;
    auto pages = Run(s);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<int> xs = pages[0].Xs(kLine1, '\x82');
    ASSERT_EQ(xs.size(), 36u);
    for (int w = 0; w < 12; w++) {
        int gaps = w * 8 + std::min(w, 8);
        EXPECT_EQ(xs[3 * w], 16 + w * 42 + gaps) << "word " << w;
        EXPECT_EQ(xs[3 * w + 1] - xs[3 * w], 14);
    }
    // The last line is left as it is: gaps of 7.
    std::vector<int> last = pages[0].Xs(kLine2, '\x82');
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[0], 16);
    EXPECT_EQ(last[3], 16 + 42 + 7);

    // A window of exactly 588 pixels still takes the twelfth word, which
    // ends on its edge: no spare pixels, gaps of 7.
    Start(s);
    DialMaxSize = 588;
    pages = Run(s, nullptr, false);
    ASSERT_EQ(pages.size(), 1u);
    xs = pages[0].Xs(kLine1, '\x82');
    ASSERT_EQ(xs.size(), 36u);
    EXPECT_EQ(xs[33], 16 + 11 * 49);
}

TEST_F(DialLayout, PunctuationAndQuotesStayWithTheirWords) {
    DialMaxSize = 100;
    // "aaaa !" is one word of 48 + 6 + 5 pixels: after "aaa" (43) it no longer
    // fits, so the mark moves down with its word instead of starting a line.
    // The opening quote sticks to "a" (8 + 6 + 12 = 26, 99 in all), the closing
    // one to "bb" (44 + 6 + 8), which then starts the third line.
    auto pages = Run("aaa aaaa ! \" a bb \"");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Line(kLine1), "aaa");
    EXPECT_EQ(pages[0].Line(kLine2), "aaaa!\"a");
    EXPECT_EQ(pages[0].Line(kLine3), "bb\"");
    // The non-breaking space is measured (4 + 2) but never drawn.
    std::vector<int> a = pages[0].Xs(kLine2, 'a');
    std::vector<int> bang = pages[0].Xs(kLine2, '!');
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(bang.size(), 1u);
    EXPECT_EQ(bang[0], a[3] + 12 + 6);
    // Every closing mark sticks the same way: "aaaa" alone would still fit
    // after "aaa" (43 + 7 + 48 = 98), with its mark it does not.
    for (char mark : {'!', '?', ')', ';', ':'}) {
        pages = Run(std::string("aaa aaaa ") + mark);
        ASSERT_EQ(pages.size(), 1u) << mark;
        EXPECT_EQ(pages[0].Line(kLine1), "aaa") << mark;
        EXPECT_EQ(pages[0].Line(kLine2), std::string("aaaa") + mark) << mark;
    }
}

TEST_F(DialLayout, WordsWiderThanTheWindowAreCutAcrossLines) {
    struct Case {
        const char* name;
        std::string text;
        int maxSize;
        std::vector<size_t> perLine;   // letters on lines 1..3 of the first page
    };
    // 'b' is 22 wide: 7 + 27 x 22 = 601 fits 607, 28 do not, and still fit
    // a window of exactly 601. 'c' is 3 wide: a word of 300 is read as 255
    // and then 45, the first cut after 200.
    const Case cases[] = {
        {"b60 then a", std::string(60, 'b') + " a", 607, {27, 27, 7}},
        {"b60 in a window of 601", std::string(60, 'b'), 601, {27, 27, 6}},
        {"c300", std::string(300, 'c'), 607, {200, 100, 0}},
    };
    for (const Case& c : cases) {
        Start(c.text);
        DialMaxSize = c.maxSize;
        auto pages = Run(c.text, nullptr, false);
        ASSERT_FALSE(pages.empty()) << c.name;
        EXPECT_EQ(pages[0].Line(kLine1).size(), c.perLine[0]) << c.name;
        EXPECT_EQ(pages[0].Line(kLine2).size(), c.perLine[1]) << c.name;
        EXPECT_EQ(pages[0].Line(kLine3).size(), c.perLine[2]) << c.name;
    }
}

TEST_F(DialLayout, PageBreaksBlankLinesAndParagraphs) {
    struct Case {
        const char* name;
        std::string text;
        int pageEnds;
        std::vector<std::vector<std::string>> pages;   // lines 1..3 of each page
    };
    const Case cases[] = {
        {"@P ends the page after its line", "a @P b", 1, {{"a", "", ""}, {"b", "", ""}}},
        {"@ alone is a blank line", "a @ @ b", 0, {{"a", "", "b"}}},
        {"paragraph mark", "aa\x01" "b", 0, {{"aa", "b", ""}}},
        {"four lines make two pages", "a @ b @ c @ aa", 1, {{"a", "b", "c"}, {"aa", "", ""}}},
        {"exactly three lines: no page end", "a @ b @ c", 0, {{"a", "b", "c"}}},
    };
    for (const Case& c : cases) {
        int ends = 0;
        auto pages = Run(c.text, &ends);
        EXPECT_EQ(ends, c.pageEnds) << c.name;
        ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
        for (size_t p = 0; p < pages.size(); p++) {
            EXPECT_EQ(pages[p].Line(kLine1), c.pages[p][0]) << c.name << " page " << p;
            EXPECT_EQ(pages[p].Line(kLine2), c.pages[p][1]) << c.name << " page " << p;
            EXPECT_EQ(pages[p].Line(kLine3), c.pages[p][2]) << c.name << " page " << p;
        }
    }
}

// With the radio icon in the window's top-right corner, the first three lines
// of each page leave it room: 623 - 8 - 148 = 467 pixels instead of 607. A
// paragraph of k words takes 7 + width per word: the lines below are exactly
// 467 (or 607) wide and fit, or one pixel wider and lose their last word.
TEST_F(DialLayout, TheRadioIconNarrowsTheFirstThreeLinesOfAPage) {
    // k - 1 words "aaaa" (48 each), then the last word.
    auto para = [](int k, const std::string& last) {
        std::string s;
        for (int i = 1; i < k; i++) s += "aaaa ";
        return s + last + " \x01";
    };
    const std::string p467 = para(8, "aaaaaac"), p468 = para(9, "accc");   // 56 + 336 + 75, 63 + 384 + 21
    const std::string p607 = para(10, "aaaaaaaaccc"), p608 = para(11, "aaaac");   // 70 + 432 + 105, 77 + 480 + 51
    const std::string a28(28, 'a'), a32(32, 'a'), a36(36, 'a'), a40(40, 'a');
    struct Case {
        const char* what;
        int flags;
        std::string text;
        std::vector<std::vector<std::string>> pages;   // the first lines of each page
    };
    const Case cases[] = {
        {"first line, 467 fits", 0x22, p467, {{a28 + "aaaaaac", ""}}},
        {"first line, 468 does not", 0x22, p468, {{a32, "accc"}}},
        {"third line, 467 fits", 0x22, "@ @ " + p467, {{"", "", a28 + "aaaaaac", ""}}},
        {"third line, 468 does not", 0x22, "@ @ " + p468, {{"", "", a32, "accc"}}},
        {"fourth line, 607 fits", 0x22, "@ @ @ " + p607, {{"", "", "", a36 + "aaaaaaaaccc", ""}}},
        {"fourth line, 608 does not", 0x22, "@ @ @ " + p608, {{"", "", "", a40, "aaaac"}}},
        {"no radio: 607 fits the first line", 0x02, p607, {{a36 + "aaaaaaaaccc", ""}}},
        {"no radio: 608 does not", 0x02, p608, {{a40, "aaaac"}}},
        {"the normal window: every line", 0x21, p468, {{a32, "accc"}}},
        {"the next page narrows again", 0x21, "@ @ @ " + p468, {{"", "", ""}, {a32, "accc"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FlagDial = c.flags;
        EXPECT_EQ(GereFlagDial(0), 0);
        auto pages = Run(c.text);
        ASSERT_GE(pages.size(), c.pages.size());
        for (size_t p = 0; p < c.pages.size(); p++)
            for (size_t l = 0; l < c.pages[p].size(); l++)
                EXPECT_EQ(pages[p].Line(Dial_Y0 + 8 + 38 * (int)l), c.pages[p][l]) << "page " << p << " line " << l;
    }
    FlagDial = 1;
    NormalWinDial();
}

TEST_F(DialLayout, OneLetterEvery20MsOfGameTimeThenA280MsPause) {
    Start("abc");
    TimerRefHR = 5000;
    EXPECT_EQ(NextDialCar(), 1);   // the first step lays the line out and places its first letter at once
    ASSERT_EQ(NbCar, 1);
    EXPECT_EQ(StackCar[0].car, 'a');
    TimerRefHR = 5019;
    NextDialCar();
    EXPECT_EQ(NbCar, 1);
    TimerRefHR = 5020;
    NextDialCar();
    ASSERT_EQ(NbCar, 2);
    EXPECT_EQ(StackCar[1].car, 'b');
    // 80 ms after the first, four more steps are due: 'c', the space after
    // the word and the end of the line, which starts the pause (the fourth
    // step goes with it).
    TimerRefHR = 5100;
    NextDialCar();
    EXPECT_EQ(NbCar, 4);
    EXPECT_EQ(FlagEndDial, 1);
    // 14 invisible letters follow, one per 20 ms from 5120; the text ends at 5400.
    for (u32 t = 5120; t < 5400; t += 20) {
        TimerRefHR = t;
        EXPECT_EQ(NextDialCar(), 1) << t;
    }
    TimerRefHR = 5400;
    EXPECT_EQ(NextDialCar(), 0);
    EXPECT_EQ(FlagRunningDial, 0);
}

TEST_F(DialLayout, SpeedMessageWritesAPageInOneCallAndStillWaits) {
    FlagSpeedMessage = 1;
    Start("a @ b @ c @ d");
    TimerRefHR = 100;
    // One call writes the three lines; the next one ends the page.
    EXPECT_EQ(NextDialCar(), 1);
    EXPECT_EQ(NbCar, 6);   // a, b, c and their spaces
    EXPECT_EQ(FlagEndPage, 1);
    EXPECT_EQ(NextDialCar(), 2);
    FlagSpeedMessage = 0;
}

TEST_F(DialLayout, LettersFadeDownTheSpeakersRampAndOnly13AreKept) {
    MinDegrade = 48, MaxDegrade = 60;
    FlagSpeedMessage = 1;
    Start("aaaaaaaaaaaaaaaaaaaa");
    screen.FillLog(200);
    NextDialCar();
    FlagSpeedMessage = 0;
    EXPECT_EQ(NbCar, 13);
    // The newest entry, the space after the word, takes the ramp's first
    // colour; the letter before it the second, the 13th newest the last. The
    // shadow is colour 0, 2 right and 4 down.
    EXPECT_EQ(StackCar[12].car, ' ');
    const T_STACKCAR& newest = StackCar[11];
    const T_STACKCAR& oldest = StackCar[0];
    EXPECT_EQ(screen.L(newest.x, newest.y), 49);
    EXPECT_EQ(screen.L(oldest.x, oldest.y), 60);
    EXPECT_EQ(screen.L(newest.x + 2 + 9, newest.y + 4 + 3), 0);
    EXPECT_EQ(screen.L(newest.x + 11, newest.y), 200);
    // The letters redrawn before the 13 were kept, further down the ramp
    // than its end, keep its last colour: the first 'a' at the pen's start.
    EXPECT_EQ(screen.L(Dial_X0 + 8, Dial_Y0 + 8), 60);
}

TEST_F(DialLayout, FlagByteChoosesTheWindow) {
    struct Case {
        int flags;
        int x0, y0, x1, y1, lines, shade;
    };
    // Big window: rows 8..471, (471 - 8) / 42 = 11 lines.
    const Case cases[] = {
        {0x01, 8, 342, 631, 471, 3, 1},
        {0x02, 8, 8, 631, 471, 11, 1},
        {0x04, 8, 8, 631, 471, 11, 0},
        {0x40, 16, 105, 623, 413, 7, 0},
        {0x41, 16, 105, 623, 413, 7, 0},
    };
    for (const Case& c : cases) {
        FlagDial = c.flags;
        EXPECT_EQ(GereFlagDial(0), 0);
        EXPECT_EQ(Dial_X0, c.x0) << c.flags;
        EXPECT_EQ(Dial_Y0, c.y0) << c.flags;
        EXPECT_EQ(Dial_X1, c.x1) << c.flags;
        EXPECT_EQ(Dial_Y1, c.y1) << c.flags;
        EXPECT_EQ(MaxLineDial, c.lines) << c.flags;
        EXPECT_EQ(FlagMessageShade, c.shade) << c.flags;
    }
    NormalWinDial();
}

// ---- With the generated game ------------------------------------------------------

struct DialGame : GeneratedGame {
    std::vector<u8> text = std::vector<u8>(40512), order = std::vector<u8>(1536);
    u8 *savedText = BufText, *savedOrder = BufOrder;
    void SetUp() override {
        BufText = text.data(), BufOrder = order.data();
        LastFileInit = NumMultiText = FileMultiText = -1;
        GeneratedGame::SetUp();
        PlatformFake_State().tickStep = 5;
        FadeMenu = 0;
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
    }
    void TearDown() override {
        const char* off[] = {"key", "off"};
        cmd_key(2, off);
        Input_Reset();
        GameNbChoices = 0;
        FlagDisplayText = 1;
        NbObjets = 0;
        NewCube = -1;
        GeneratedGame::TearDown();
        BufText = savedText, BufOrder = savedOrder;
        LastFileInit = NumMultiText = FileMultiText = -1;
        MaxText = 0;
    }
    void Hold(const char* name, int polls, int delay) {
        std::string p = std::to_string(polls), d = std::to_string(delay);
        const char* argv[] = {"key", name, p.c_str(), d.c_str()};
        cmd_key(4, argv);
    }
};

TEST_F(DialGame, TheSpeakerTalksInPlaceAndGetsItsAnimationBack) {
    const int guard = 2;
    T_OBJET& o = ListObjet[guard];
    const intptr_t anim = o.Obj.Anim;
    const s32 x = o.Obj.X, beta = o.Obj.Beta;
    FlagDisplayText = 0;   // the window's position does not hide the speaker
    FlagDial = 1;
    InitWhoSpeak(guard);
    ASSERT_EQ(FlagAnimWhoSpeak, 1);
    // No talking animation 28 in its description: its animation 0 plays, which
    // for the guard's standing figure is the figures' idle archive.
    EXPECT_EQ(o.Obj.Anim, fixture::kAnimFigureIdle);
    EXPECT_NE(o.Obj.Anim, anim);
    o.Obj.X += 300;   // the animation steps forward; talking stays in place
    o.Obj.Beta += 100;
    SpeakAnimation();
    EXPECT_EQ(o.Obj.X, x);
    EndWhoSpeak();
    EXPECT_EQ(FlagAnimWhoSpeak, 0);
    EXPECT_EQ(o.Obj.Anim, anim);
    EXPECT_EQ(o.Obj.Beta, beta);

    // A sprite actor never talks.
    ListObjet[4].Flags |= OBJ_SPRITE;
    InitWhoSpeak(4);
    EXPECT_EQ(FlagAnimWhoSpeak, 0);
}

TEST_F(DialGame, DialogueRunsOnTheGameClockAndEndsOnAKey) {
    InitDial(3);
    NumObjDial = 0;
    const u32 before = TimerRefHR;
    // Enter, pressed and released on alternate polls once the text is written,
    // ends the final wait.
    static int s_polls;
    static void (*s_pump)();
    s_polls = 0;
    s_pump = g_platform.PumpEvents;
    g_platform.PumpEvents = [] {
        if (s_pump) s_pump();
        PlatformFake_State().keyboard[40] = !FlagRunningDial && (++s_polls & 1);
    };
    Dial(0, 1);
    g_platform.PumpEvents = s_pump;
    PlatformFake_State().keyboard[40] = 0;
    EXPECT_GT(s_polls, 0) << "the text was written to its end";
    EXPECT_LT(TimerRefHR - before, 100u) << "game time was frozen";
    EXPECT_EQ(WaitNoKey, 1);

    // Escape while the letters run ends at once.
    Hold("esc", 2, 2);
    Dial(0, 1);
    EXPECT_EQ(FlagRunningDial, 0);
    EXPECT_GT(SizeText, 5);
}

// A dialogue over a scene in cinema mode gives the scene back with its bars
// drawn where they stand: the restored picture under them is the room's.
TEST_F(DialGame, TheEndOfADialogueDrawsTheCinemaBarsAsTheyStand) {
    SetCinemaMode(1);
    for (int k = 0; k < 40; k++) {
        TimerRefHR += 20;
        AffScene(FirstTime ? 1 : 0);
        FirstTime = 0;
    }
    ASSERT_EQ(ClipWindowYMin, 40);
    InitDial(3);
    NumObjDial = 0;
    Hold("esc", 2, 2);
    Dial(0, 1);
    const char* off[] = {"key", "off"};
    cmd_key(2, off);
    Input_Reset();
    for (s32 y = 0; y < 40; y++)
        for (u32 x = 0; x < ModeDesiredX; x++) ASSERT_EQ(Log[TabOffLine[y] + x], 0) << x << ", " << y;
    SetCinemaMode(0);
}

// A dialogue captured on black shows the window and no scene, also while the
// speaker talks.
TEST_F(DialGame, ACaptureOnBlackKeepsTheSceneOut) {
    InitDial(3);
    NumObjDial = 0;
    const u8 bulle = Bulle;
    Bulle = 0;
    FlagDisplayText = 1;
    const std::string png = Scratch() + "/dialog.png";
    snprintf(s_dial_capture_path, sizeof s_dial_capture_path, "%s", png.c_str());
    s_dial_capture_countdown = 6;
    s_capture_black_bg = 1;
    bool animated = false;
    static bool* s_animated;
    static void (*s_pump)();
    s_animated = &animated;
    s_pump = g_platform.PumpEvents;
    g_platform.PumpEvents = [] {
        if (s_pump) s_pump();
        *s_animated = *s_animated || FlagAnimWhoSpeak;
    };
    Dial(0, 0);
    g_platform.PumpEvents = s_pump;
    s_capture_black_bg = 0;
    Bulle = bulle;
    ASSERT_TRUE(animated) << "the speaker never talked";
    EXPECT_TRUE(std::filesystem::exists(png));
    for (s32 y = 0; y < Dial_Y0; y++)
        for (u32 x = 0; x < ModeDesiredX; x++) ASSERT_EQ(Log[TabOffLine[y] + x], 0) << x << ", " << y;
}

TEST_F(DialGame, AQuestionReturnsTheRowChosenByScriptedKeys) {
    InitDial(3);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> keys;   // key, delay in polls
        int row;
    };
    const Case cases[] = {
        {"second row", {{"esc", 3}, {"down", 12}, {"enter", 24}}, 1},
        {"wraps to the last", {{"esc", 3}, {"up", 12}, {"enter", 24}}, 2},
        {"escape answers the first", {{"esc", 3}, {"esc", 16}}, 0},
    };
    for (const Case& c : cases) {
        GameListChoice[0] = 11, GameListChoice[1] = 12, GameListChoice[2] = 13;
        GameNbChoices = 3;
        for (auto& k : c.keys) Hold(k.first, 2, k.second);
        NumObjDial = 0;
        GameAskChoice(11);
        EXPECT_EQ(GameChoice, GameListChoice[c.row]) << c.name;
        const char* off[] = {"key", "off"};
        cmd_key(2, off);
        Input_Reset();
    }
}

// A question asked while a dialogue capture on black is pending draws no
// scene behind its window and answers; the plain question does.
TEST_F(DialGame, AQuestionCapturedOnBlackShowsNoScene) {
    InitDial(3);
    for (int black : {0, 1}) {
        SCOPED_TRACE(black);
        snprintf(s_dial_capture_path, sizeof s_dial_capture_path, "%s", (Scratch() + "/question.png").c_str());
        s_dial_capture_countdown = 1000;
        s_capture_black_bg = black;
        GameListChoice[0] = 11;
        GameNbChoices = 1;
        NumObjDial = 0;
        Hold("esc", 2, 3);
        Hold("esc", 2, 16);
        GameAskChoice(11);
        s_capture_black_bg = 0;
        s_dial_capture_path[0] = 0;
        const char* off[] = {"key", "off"};
        cmd_key(2, off);
        Input_Reset();
        // The background kept behind the answers, right of the middle: the room
        // fills it in the plain question.
        int lit = 0;
        for (s32 y = 60; y < 300; y++)
            for (int x = 560; x < 640; x++) lit += Screen[TabOffLine[y] + x] != 0;
        if (black) EXPECT_EQ(lit, 0);
        else EXPECT_GT(lit, 0) << "the scene is behind the plain question";
    }
}

// A floating text opens no window: it becomes an overlay beside its speaker
// for two seconds, in the speaker's colours, and its text waits in the label
// cache for the overlay.
TEST_F(DialGame, AFloatingTextBecomesAnOverlayBesideItsSpeaker) {
    InitDial(3);
    ClearIncrustDisp();
    NumObjDial = 2;
    ListObjet[2].DialColor = 5;
    Dial_ForceFlag = 0x08;
    ManageTime();
    const u32 before = TimerRefHR;
    Dial(0, 1);
    Dial_ForceFlag = 0;
    int found = 0;
    for (const T_INCRUST_DISP& d : ListIncrustDisp) {
        if (d.Num < 0 || d.Type != INCRUST_TEXT) continue;
        found++;
        EXPECT_EQ(d.Num, 0);
        EXPECT_EQ(d.Info, 5 * 256 + 2);
        EXPECT_EQ(d.Move, 1);
        EXPECT_GE((s32)(d.TimerEnd - before), 2000);
        EXPECT_LE((s32)(d.TimerEnd - before), 2100);
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(NumMultiText, 0);
    EXPECT_GT(strlen(BufferMultiText), 0u);
    ClearIncrustDisp();
}

// A conversation or a question covers behaviour names and floating texts:
// they are freed first.
TEST_F(DialGame, DialoguesAndQuestionsFreeTheOverlaysTheyCover) {
    InitDial(3);
    for (int question = 0; question < 2; question++) {
        ClearIncrustDisp();
        InitIncrustDisp(INCRUST_SYSTEXT, 3, 10, 400, 15, 0, 1);
        InitIncrustDisp(INCRUST_TEXT, 1, 0, 0, 2, 1, 2);
        NumObjDial = 0;
        Hold("esc", 2, 3);
        if (question) {
            GameListChoice[0] = 11;
            GameNbChoices = 1;
            Hold("esc", 2, 16);
            GameAskChoice(11);
        } else {
            Dial(0, 1);
        }
        const char* off[] = {"key", "off"};
        cmd_key(2, off);
        Input_Reset();
        int kinds[9] = {};
        for (const T_INCRUST_DISP& d : ListIncrustDisp)
            if (d.Num >= 0 && d.Type < 9) kinds[d.Type]++;
        EXPECT_EQ(kinds[INCRUST_SYSTEXT], 0) << (question ? "question" : "dialogue");
        EXPECT_EQ(kinds[INCRUST_TEXT], 0) << (question ? "question" : "dialogue");
    }
    ClearIncrustDisp();
}

// The answers are a menu of the menu engine: the pointer chooses one, and
// the selected row is not the plain box of a list of its own.
const u8* (*s_realKeyboard)();
int s_menuPolls;
const u8* KeyboardWithAClick() {
    const u8* keys = s_realKeyboard();
    if (s_menuMouseRefCount > 0) {
        // Over the second row (centre y 35 + 56): press, then release.
        s_menuPolls++;
        if (s_menuPolls == 6) MouseX = 320, MouseY = 91, Click = 1, s_mouseMotionFlag = 1;
        if (s_menuPolls == 8) Click = 0;
    }
    return keys;
}

TEST_F(DialGame, TheAnswersAreAGameMenu) {
    InitDial(3);
    GameListChoice[0] = 11, GameListChoice[1] = 12, GameListChoice[2] = 13;
    GameNbChoices = 3;
    Hold("esc", 2, 3);   // the question is written at once
    NumObjDial = 0;
    const int savedMouse = FlagMenuMouse;
    FlagMenuMouse = 1;
    s_menuPolls = 0;
    Click = 0;
    s_realKeyboard = g_platform.KeyboardState;
    g_platform.KeyboardState = KeyboardWithAClick;
    GameAskChoice(11);
    g_platform.KeyboardState = s_realKeyboard;
    FlagMenuMouse = savedMouse;
    EXPECT_EQ(GameChoice, 12) << "the clicked row";
    EXPECT_EQ(s_menuMouseRefCount, 0) << "the mouse is given back";
    EXPECT_NE(screen.L(60, 95), 91) << "the selected row is no plain box";
    EXPECT_EQ(GameChoiceMenu[1], 3);
    EXPECT_EQ(GameChoiceMenu[5], 11);
    EXPECT_EQ(GameChoiceMenu[7], 12);
}

// While an inventory object's description is written, the zoomed object
// keeps being drawn on every frame of the dialogue.
// The letters of a page stay whole while the speaker talks, whatever moved
// on the screen just before the window opened and whatever moves behind it
// while it is shown: an actor walking across the window's rows (in front of
// and behind it) leaves the same letter pixels as no actor at all. A letter
// is a pixel of the window that differs from its empty background (Screen).
TEST_F(DialGame, ActorsAroundTheWindowLeaveThePagesLettersWhole) {
    const int walker = 2;
    ASSERT_GT(NbObjets, walker);
    T_OBJET& w = ListObjet[walker];
    const T_OBJET& hero = ListObjet[0];
    const s32 body = w.Obj.Body;
    const s32 keep[3] = {w.Obj.X, w.Obj.Y, w.Obj.Z};
    std::vector<u8> font = fixture::GameFont();
    u8* const savedFont = ZrnFont;
    ZrnFont = font.data();
    InitDial(3);
    NormalWinDial();
    // A floor point the camera shows across the window's top rows.
    AffScene(1);
    s32 spot[3] = {0, hero.Obj.Y, 0};
    bool found = false;
    for (s32 z = 0; z < 32768 && !found; z += 64)
        for (s32 x = 0; x < 32768 && !found; x += 64) {
            if (!LongProjectPoint(x, hero.Obj.Y, z)) continue;
            if (Yp >= Dial_Y0 + 40 && Yp <= Dial_Y0 + 80 && Xp >= 60 && Xp <= 120) {
                spot[0] = x, spot[2] = z;
                found = true;
            }
        }
    ASSERT_TRUE(found) << "no floor point under the window's top";
    struct Letters {
        std::vector<u8> log;        // Log as the page ends
        std::vector<bool> letter;   // the window's pixels that differ from its background
    };
    static T_OBJET* s_walker;
    static bool s_taken, s_moving, s_typing;
    static Letters* s_letters;
    static void (*s_pump)();
    auto page = [&](bool actor) {
        Letters out;
        w.Obj.Body = actor ? body : -1;
        w.Obj.X = spot[0] - 512, w.Obj.Y = spot[1], w.Obj.Z = spot[2];
        FirstTime = 1;
        AffScene(1);
        FirstTime = 0;
        for (int k = 0; k < 4; k++) {   // walking across the rows before the window opens
            w.Obj.X += 128;
            AffScene(0);
        }
        bool below = false;   // the actor's last box reaches into the window's rows
        for (const T_BOX* b = pBoxMovingList; b; b = b->Next) below = below || b->Bottom > Dial_Y0 + 20;
        EXPECT_EQ(below, actor);
        s_walker = &w, s_taken = s_typing = false, s_moving = actor, s_letters = &out;
        s_pump = g_platform.PumpEvents;
        g_platform.PumpEvents = [] {
            if (s_pump) s_pump();
            if (s_moving) s_walker->Obj.X += 16;   // and on behind the window while the page types
            s_typing = s_typing || (FlagRunningDial && !FlagEndPage);
            if (s_typing && !s_taken && (FlagEndPage || !FlagRunningDial)) {
                s_taken = true;
                Letters& l = *s_letters;
                const size_t n = (size_t)ModeDesiredX * ModeDesiredY;
                l.log.assign(Log, Log + n);
                l.letter.assign(n, false);
                for (int y = Dial_Y0 + 1; y < Dial_Y1; y++)
                    for (int x = Dial_X0 + 1; x < Dial_X1; x++) {
                        const size_t at = TabOffLine[y] + x;
                        l.letter[at] = Log[at] != Screen[at];
                    }
            }
            PlatformFake_State().keyboard[41] = s_taken;   // Escape once the page is written
        };
        NumObjDial = 0;
        FlagDisplayText = 1;
        Dial(0, 0);
        g_platform.PumpEvents = s_pump;
        PlatformFake_State().keyboard[41] = 0;
        Input_Reset();
        EXPECT_TRUE(s_taken) << "the page was never written";
        return out;
    };
    // Typed a letter at a time, and written a page at once (the option).
    for (int atOnce : {0, 1}) {
        FlagSpeedMessage = atOnce;
        const Letters alone = page(false);
        const Letters crossed = page(true);
        ASSERT_FALSE(alone.log.empty() || crossed.log.empty());
        // Every letter pixel of the page without the actor shows the same
        // colour with it (the background under the letters may differ).
        size_t letters = 0, lost = 0;
        for (size_t i = 0; i < alone.letter.size(); i++)
            if (alone.letter[i]) ++letters, lost += crossed.log[i] != alone.log[i];
        EXPECT_GT(letters, 1000u) << "the page has letters; at once " << atOnce;
        EXPECT_EQ(lost, 0u) << "letter pixels lost or overdrawn where the actor walked; at once " << atOnce;
    }
    FlagSpeedMessage = 0;
    w.Obj.Body = body;
    w.Obj.X = keep[0], w.Obj.Y = keep[1], w.Obj.Z = keep[2];
    ZrnFont = savedFont;
    PtrFont = nullptr;
}

TEST_F(DialGame, AZoomedObjectIsRedrawnOnEveryDialogueFrame) {
    FlagAnimWhoSpeak = 0;
    for (int zoomed : {0, 5}) {
        FlagZoomed = zoomed;
        InvSelect = 0;
        const size_t n = (size_t)ModeDesiredX * ModeDesiredY;
        memset(Log, 0, n);
        memset(Screen, 0, n);
        PlatformFake_State().presents.clear();
        SpeakAnimation();
        // The zoomed object is presented, then its place is cleaned for the next frame.
        size_t changed = 0;
        for (const PlatformFakePresent& p : PlatformFake_State().presents)
            for (u8 c : p.pixels) changed += c != 0;
        if (zoomed) EXPECT_GT(changed, 0u) << "the selected slot is drawn";
        else EXPECT_EQ(changed, 0u) << "nothing zoomed, nothing drawn";
    }
    FlagZoomed = 0;
}

// A picture number a script names and the archive does not hold (the first
// one past its pictures, and the last a byte can name) shows nothing, alone
// or with a message, with a log line; the run goes on.
TEST_F(DialGame, APictureTheArchiveDoesNotHoldShowsNothing) {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "screen.hqr");
    const u32 entries = HQR_EntryCount(path);
    ASSERT_GT(entries, 2u);
    ASSERT_LT(entries, 2u * 255 + 1);
    for (const int picture : {(int)(entries / 2), 255}) {
        SCOPED_TRACE(picture);
        const std::string line = "holds no picture " + std::to_string(picture) + ": nothing shown";
        EXPECT_EXIT(
            {
                EffectPcx((u8)picture, Screen, 0, 1);
                EffectPcxMess((u8)picture, Screen, 1, 0);
                fprintf(stderr, "went on\n");
                exit(42);
            },
            ::testing::ExitedWithCode(42), line + "(.|\n)*" + line + "(.|\n)*went on");
    }
    // The last picture the archive holds still shows, with its palette.
    const u8 last = (u8)((entries - 2) / 2);
    const std::vector<u8> palette = fixture::ScreenPalette(last);
    EXPECT_EXIT(
        {
            FlagFade = 1;
            EffectPcx(last, Screen, 0, 0);
            exit(memcmp(PalettePcx, palette.data(), 768) == 0 ? 42 : 3);
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(DialGame, APictureIsCopiedInsideScreensOfAnySize) {
    const std::vector<u8> pic = fixture::ScreenPicture(4);
    struct Case {
        u32 w, h;
    };
    for (const Case c : {Case{320, 200}, Case{1920, 1080}, Case{600, 480}}) {
        for (u8 effect : {0, 1}) {
            TestScreen s(c.w, c.h);
            PlatformFake_State().tickStep = 20;   // the fade moves on
            NormalWinDial();
            FlagFade = 1;   // no scene fade first
            EffectPcx(4, Screen, effect, 0);
            const int x0 = ((int)c.w - 640) / 2, y0 = ((int)c.h - 480) / 2;
            for (int y : {0, 137, 479}) {
                for (int x : {0, 301, 639}) {
                    const int sx = x0 + x, sy = y0 + y;
                    if (sx < 0 || sy < 0 || sx >= (int)c.w || sy >= (int)c.h) continue;
                    EXPECT_EQ(s.L(sx, sy), pic[(size_t)y * 640 + x])
                        << c.w << "x" << c.h << " effect " << (int)effect << " at " << x << "," << y;
                }
            }
            EXPECT_EQ(memcmp(PalettePcx, fixture::ScreenPalette(4).data(), 768), 0);
            FlagFade = 0;
        }
    }
}

}  // namespace
