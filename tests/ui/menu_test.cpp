// The menu engine, the options tables, the controls menus and the
// keep-or-revert dialog, driven by scripted polls of the fake keyboard and
// pointer on the generated game data.
#include <gtest/gtest.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "tests/config_test_util.h"
#include "tests/test_capture.h"
#include "data/memory.h"
#include "render/body.h"
#include "render/box.h"
#include "render/frame.h"
#include "render/palette.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/settings_vars.h"
#include "devtools/devtools.h"
#include "game/savefile.h"
#include "game/scene_file.h"
#include "game/savenames.h"
#include "tests/game_fixture.h"
#include "tests/music_helpers.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "app/resolution.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "tools/fixture/screens.h"
#include "ui/ui.h"
#include "data/hqr.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/sprite.h"
#include <algorithm>

namespace {

constexpr u32 kUp = 82, kDown = 81, kLeft = 80, kRight = 79, kReturn = 40, kEscape = 41, kF13 = 104;

// One poll of the scripted input: keys held, and optionally the pointer.
struct Poll {
    std::vector<u32> keys;
    int x = -1, y = -1, click = -1, wheel = 0, active = -1;
    bool motion = false;
    std::function<void()> at = nullptr;   // looks at the screen before this poll's keys
};

std::deque<Poll> s_script;
int s_polls;
u8 s_keyboard[512];

// Each poll takes the next scripted state; once the script is used up, the
// menu is cancelled (Escape pressed on every other poll) so that a test that
// expected a choice fails instead of hanging.
const u8* ScriptedKeyboard() {
    s_polls++;
    memset(s_keyboard, 0, sizeof s_keyboard);
    if (!s_script.empty()) {
        const Poll p = s_script.front();
        s_script.pop_front();
        if (p.at) p.at();
        for (u32 k : p.keys) s_keyboard[k] = 1;
        if (p.x >= 0) MouseX = p.x, MouseY = p.y;
        if (p.click >= 0) Click = p.click;
        if (p.motion) s_mouseMotionFlag = 1;
        if (p.wheel) MouseWheelYAccum = p.wheel;
        if (p.active >= 0) AppActive = (u8)p.active;
    } else if (s_polls & 1) {
        s_keyboard[kEscape] = 1;
    }
    return s_keyboard;
}

struct MenuTest : GeneratedGame {
    std::string cfgDir;
    void SetUp() override {
        GeneratedGame::SetUp();
        Events_Reset();
        Input_Reset();
        InitInput();
        PlatformFake_State().tickStep = 10;
        g_platform.KeyboardState = ScriptedKeyboard;
        s_script.clear();
        s_polls = 0;
        FlagMenuMouse = 0;
        s_menuMouseRefCount = 0;
        s_pressRow = -1;
        s_prevClick = 0;
        s_prevAppActive = true;
        AppActive = 1;
        SamplesEnable = 0;
        Language = 0;
        LanguageCD = 0;
        LastFileInit = -1;
        InitDial(0);
        FlagShadeMenu = 0;
        s_menuMarkRow = -1;
    }
    void TearDown() override {
        Input_Reset();
        Events_Reset();
        Language = 0;
        LanguageCD = 0;
        GeneratedGame::TearDown();
    }
    // Polls that let the entry latch and the first full redraw pass.
    static void Settle() {
        for (int i = 0; i < 3; i++) s_script.push_back({});
    }
    // A key pressed for one poll, then released.
    static void Press(std::vector<u32> keys) {
        s_script.push_back({keys});
        s_script.push_back({});
    }
    // A press of a key that the menu consumes at once (one more poll read).
    static void PressConsumed(u32 key) {
        s_script.push_back({{key}});
        s_script.push_back({});
        s_script.push_back({});
    }
    // The language menu opened on row, the keys pressed, then left.
    static void PlayLanguageMenu(int row, const std::vector<u32>& keys) {
        LanguageMenu[0] = (u16)row;
        s_script.clear();
        Settle();
        for (u32 k : keys) PressConsumed(k);
        Press({kEscape});
        EXPECT_EQ(DoGameMenu(LanguageMenu), kMenuCancel);
    }
    static void Hold(u32 key, int polls) {
        for (int i = 0; i < polls; i++) s_script.push_back({{key}});
        s_script.push_back({});
    }
};

// Three plain buttons centred on y 240.
std::vector<u16> Buttons(u16 sel = 0) { return {sel, 3, 240, 0, 0, 500, 0, 501, 0, 502}; }

TEST_F(MenuTest, KeysMoveWrapChooseAndCancel) {
    struct Case {
        const char* name;
        std::vector<std::vector<u32>> presses;
        int result;
        int selection;
    } cases[] = {
        {"return chooses the first row", {{kReturn}}, 500, 0},
        {"down then return", {{kDown}, {kReturn}}, 501, 1},
        {"down past the last row wraps to the first", {{kDown}, {kDown}, {kDown}, {kReturn}}, 500, 0},
        {"up on the first row wraps to the last", {{kUp}, {kReturn}}, 502, 2},
        {"up and down together do not move", {{kUp, kDown}, {kReturn}}, 500, 0},
        {"keypad enter chooses", {{kDown}, {88}}, 501, 1},
        {"escape cancels", {{kDown}, {kEscape}}, kMenuCancel, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> menu = Buttons();
        s_script.clear();
        Settle();
        for (auto& p : c.presses) Press(p);
        EXPECT_EQ(DoGameMenu(menu.data()), c.result);
        EXPECT_EQ(menu[0], c.selection);
    }
}

// A menu with nobody to answer it (an automated run, a replay that ended while
// it showed) backs out: a menu over the game at once, before it reads a key,
// so that keys a script holds for later are left to the game; a menu whose
// answerer goes while it shows backs out at the next poll, whatever keys come
// after. The main menu of a run no script drives still waits for its player.
TEST_F(MenuTest, AMenuWithNobodyToAnswerItBacksOut) {
    u16 keep[sizeof GameMainMenu / sizeof GameMainMenu[0]];
    memcpy(keep, GameMainMenu, sizeof keep);
    const std::vector<u16> rows = Buttons();
    auto nobody = [] { DbgSkipModals = 1; };
    struct Case {
        const char* what;
        bool mainMenu;
        bool nobodyFromTheStart;
        int result, selection;
        bool readKeys;
    } cases[] = {
        {"a menu over the game, nobody from the start", false, true, kMenuCancel, 0, false},
        {"a menu over the game, its answerer gone after a move", false, false, kMenuCancel, 1, true},
        {"the main menu, its answerer gone after a move", true, false, 502, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u16> menu = Buttons();
        u16* shown = menu.data();
        if (c.mainMenu) {
            memset(GameMainMenu, 0, sizeof GameMainMenu);
            std::copy(rows.begin(), rows.end(), GameMainMenu);
            shown = GameMainMenu;
        }
        s_script.clear();
        Settle();
        Press({kDown});
        s_script.push_back({{}, -1, -1, -1, 0, -1, false, nobody});
        Press({kDown});
        Press({kReturn});
        DbgSkipModals = c.nobodyFromTheStart ? 1 : 0;
        s_polls = 0;
        const int r = DoGameMenu(shown);
        DbgSkipModals = 0;
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(shown[0], c.selection);
        EXPECT_EQ(s_polls > 0, c.readKeys);
    }
    memcpy(GameMainMenu, keep, sizeof keep);
}

// The main menu says once, when its picture is first on screen, that it is
// shown (whoever drives a real window waits for the line); the other menus
// say nothing.
TEST_F(MenuTest, OnlyTheMainMenuSaysOnceThatItIsShown) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zarn_menu_log_" + std::to_string(getpid()) + ".txt")).string();
    for (const bool main : {true, false}) {
        SCOPED_TRACE(main ? "main menu" : "another menu");
        std::filesystem::remove(path);
        size_t lines = 0;
        {
            musictest::LogCapture log(path);
            std::vector<u16> buttons = Buttons();
            u16* menu = buttons.data();
            if (main) menu = static_cast<u16*>(memcpy(GameMainMenu, buttons.data(), buttons.size() * sizeof(u16)));
            s_script.clear();
            Settle();
            Press({kDown});
            Press({kReturn});
            EXPECT_EQ(DoGameMenu(menu), 501);
            const std::string text = log.Text();
            for (size_t at = text.find("[menu] main menu shown"); at != std::string::npos;
                 at = text.find("[menu] main menu shown", at + 1))
                lines++;
        }
        EXPECT_EQ(lines, main ? 1u : 0u);
    }
    std::filesystem::remove(path);
    GameMainMenu[1] = 0;
}

TEST_F(MenuTest, HoldingADirectionMovesOneRowOnly) {
    std::vector<u16> menu = Buttons();
    Settle();
    Hold(kDown, 12);
    Press({kReturn});
    EXPECT_EQ(DoGameMenu(menu.data()), 501);
}

TEST_F(MenuTest, SelectionIsKeptBetweenCalls) {
    std::vector<u16> menu = Buttons(2);
    Settle();
    Press({kReturn});
    EXPECT_EQ(DoGameMenu(menu.data()), 502);
}

TEST_F(MenuTest, SlidersStepWhileHeldAndStayInRange) {
    struct Case {
        int start;
        u32 key;
        int polls;
        int low, high;
    } cases[] = {
        {100, kRight, 8, 101, 108},
        {100, kLeft, 8, 92, 99},
        {127, kRight, 8, 127, 127},
        {0, kLeft, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.key == kRight ? " right" : " left"));
        SampleVolume = c.start;
        VolumeMenuNoVoice[0] = 1;   // the sound-effect slider
        s_script.clear();
        Settle();
        Hold(c.key, c.polls);
        Press({kEscape});
        EXPECT_EQ(DoGameMenu(VolumeMenuNoVoice), kMenuCancel);
        EXPECT_GE(SampleVolume, c.low);
        EXPECT_LE(SampleVolume, c.high);
    }
    VolumeMenuNoVoice[0] = 0;
    SampleVolume = 127;
}

TEST_F(MenuTest, DetailLevelStepsOncePerPress) {
    DetailLevel = 1;
    AdvancedOptionMenu[0] = 2;
    Settle();
    Hold(kRight, 10);
    Hold(kRight, 3);
    Hold(kRight, 3);   // already at 3
    Press({kEscape});
    EXPECT_EQ(DoGameMenu(AdvancedOptionMenu), kMenuCancel);
    EXPECT_EQ(DetailLevel, 3);
    AdvancedOptionMenu[0] = 0;
}

TEST_F(MenuTest, LanguageRowsCycle) {
    struct Case {
        int row;
        int start;
        std::vector<u32> keys;
        int end;
    } cases[] = {
        {1, 0, {kRight}, 1},
        {1, 0, {kLeft}, 5},
        {1, 5, {kRight}, 0},
        {1, 2, {kRight, kRight, kLeft}, 3},
        {2, 0, {kRight}, 1},
        {2, 2, {kRight}, 0},
        {2, 0, {kLeft}, 2},
        {2, 4, {kRight}, 1},
        {2, 4, {kLeft}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " from " + std::to_string(c.start));
        Language = c.row == 1 ? c.start : 0;
        LanguageCD = c.row == 2 ? c.start : 0;
        PlayLanguageMenu(c.row, c.keys);
        EXPECT_EQ(c.row == 1 ? Language : LanguageCD, c.end);
    }
    // The text row reloads bank 0 in the new language.
    EXPECT_EQ(LastFileInit, 0);
    LanguageMenu[0] = 0;
}

// A language text the file held but no language of the list names is
// written back as it was while the player leaves it alone; once the player
// picks a language in the options, that pick is written, even where it is the
// index the unrecognised text stood in for.
TEST_F(MenuTest, APickedLanguageReplacesTheKeptUnrecognisedText) {
    cfgDir = cfgtest::MakeTempDir();
    snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", cfgDir.c_str());
    struct Case {
        int row;
        std::vector<u32> keys;
        const char* language;
        const char* speech;
    } cases[] = {
        {1, {}, "Language: Klingon\r\n", "LanguageCD: None\r\n"},
        {1, {kRight, kLeft}, "Language: English\r\n", "LanguageCD: None\r\n"},
        {2, {kRight, kLeft}, "Language: Klingon\r\n", "LanguageCD: English\r\n"},
        {2, {kRight}, "Language: Klingon\r\n", "LanguageCD: Fran"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", " + std::to_string(c.keys.size()) + " key(s)");
        cfgtest::WriteFile(PathConfigFile, "Language: Klingon\r\nLanguageCD: None\r\n");
        ASSERT_TRUE(DefFileBufferInit(PathConfigFile, ConfigIO_Buffer(), kConfigBufferCapacity));
        Language = 0;
        LanguageCD = 0;
        Config_KeepUnrecognisedLanguage(0, "Klingon", Language);
        Config_KeepUnrecognisedLanguage(1, "None", LanguageCD);
        PlayLanguageMenu(c.row, c.keys);
        ASSERT_TRUE(WriteOwnedConfig());
        const std::string text = cfgtest::ReadFile(PathConfigFile);
        EXPECT_NE(text.find(c.language), std::string::npos) << text;
        EXPECT_NE(text.find(c.speech), std::string::npos) << text;
    }
    Config_KeepUnrecognisedLanguage(0, nullptr, 0);
    Config_KeepUnrecognisedLanguage(1, nullptr, 0);
    Language = LanguageCD = 0;
    LanguageMenu[0] = 0;
    PathConfigFile[0] = 0;
    cfgtest::RemoveTree(cfgDir);
}

TEST_F(MenuTest, MouseClicksOnlyOnThePressedRow) {
    FlagMenuMouse = 1;
    s_menuMouseRefCount = 1;
    // Rows of a 3-row table centred on 240 sit at y 159, 215 and 271.
    struct Case {
        const char* name;
        std::vector<Poll> polls;
        int result;
        int selection;
    } cases[] = {
        {"press and release on a row choose it",
         {{{}, 320, 271, 1}, {{}, 320, 271, 0}}, 502, 2},
        {"a click on the middle row",
         {{{}, 320, 215, 1}, {{}, 320, 215, 0}}, 501, 1},
        {"release on another row chooses nothing",
         {{{}, 320, 215, 1}, {{}, 320, 271, 1}, {{}, 320, 271, 0}, {{kEscape}}}, kMenuCancel, 1},
        {"a focus loss forgets the press",
         {{{}, 320, 215, 1}, {{}, 320, 215, 1, 0, 0}, {{}, 320, 215, 1, 0, 0}, {{}, 320, 215, 0, 0, 1}, {{kEscape}}},
         kMenuCancel, 1},
        {"hovering selects after a motion",
         {{{}, 320, 271, 0, 0, -1, true}, {}, {{kReturn}}}, 502, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> menu = Buttons();
        s_script.clear();
        Click = 0;
        s_prevClick = 0;
        s_pressRow = -1;
        Settle();
        for (const Poll& p : c.polls) s_script.push_back(p);
        EXPECT_EQ(DoGameMenu(menu.data()), c.result);
        EXPECT_EQ(menu[0], c.selection);
    }
}

// A pointer that moved before the menu showed and rests over a row picks
// nothing: the top row stays lit until the pointer moves over the menu.
TEST_F(MenuTest, AMotionFromBeforeTheMenuPicksNoRow) {
    FlagMenuMouse = 1;
    s_menuMouseRefCount = 1;
    const struct {
        const char* name;
        std::vector<Poll> polls;
        int result;
    } cases[] = {
        {"Return chooses the top row", {{{kReturn}}}, 500},
        {"Down steps from the top row", {{{kDown}}, {}, {{kReturn}}}, 501},
        {"a motion over the menu still picks the row under it", {{{}, 320, 271, 0, 0, -1, true}, {}, {{kReturn}}}, 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> menu = Buttons();
        s_script.clear();
        Click = 0, s_prevClick = 0, s_pressRow = -1;
        MouseX = 320, MouseY = 271;   // over the third row
        s_mouseMotionFlag = 1;        // the window opened under the pointer
        Settle();
        for (const Poll& p : c.polls) s_script.push_back(p);
        EXPECT_EQ(DoGameMenu(menu.data()), c.result);
    }
    FlagMenuMouse = 0;
    s_menuMouseRefCount = 0;
}

// Leaving the last menu gives the pointer the whole screen back, up to its
// last column and row and not one past: a pointer held at the window's right
// or bottom edge, or beyond it, stands on the last column or row.
TEST_F(MenuTest, LeavingTheMenusKeepsThePointerOnTheScreensLastColumnAndRow) {
    const int w = (int)ModeDesiredX, h = (int)ModeDesiredY;
    const struct {
        const char* what;
        int x, y, endX, endY;
    } cases[] = {
        {"at the right edge", w - 1, h / 2, w - 1, h / 2},
        {"past the right edge", w + 40, h / 2, w - 1, h / 2},
        {"at the bottom edge", w / 2, h - 1, w / 2, h - 1},
        {"past the bottom right corner", w, h, w - 1, h - 1},
        {"inside", 10, 20, 10, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlagMenuMouse = 1;
        s_menuMouseRefCount = 0;
        MenuMouseTake();
        MenuMouseTake();   // a menu opened from a menu
        MouseBoxX0 = MouseBoxY0 = 0, MouseBoxX1 = w + 100, MouseBoxY1 = h + 100;
        MouseX = c.x, MouseY = c.y;
        MenuMouseRelease();
        EXPECT_EQ(MouseX, c.x) << "the outer menu still holds the pointer";
        MenuMouseRelease();
        EXPECT_EQ(MouseBoxX1, w - 1);
        EXPECT_EQ(MouseBoxY1, h - 1);
        EXPECT_EQ(MouseX, c.endX);
        EXPECT_EQ(MouseY, c.endY);
    }
    FlagMenuMouse = 0;
}

TEST_F(MenuTest, AClickChoosesASliderRowToo) {
    FlagMenuMouse = 1;
    s_menuMouseRefCount = 1;
    // Four rows centred on 240: 131, 187, 243, 299.
    Settle();
    s_script.push_back({{}, 320, 187, 1});
    s_script.push_back({{}, 320, 187, 0});
    EXPECT_EQ(DoGameMenu(VolumeMenuNoVoice), 19);
    EXPECT_EQ(VolumeMenuNoVoice[0], 1);
    VolumeMenuNoVoice[0] = 0;
    MenuMouseRelease();
    EXPECT_EQ(s_menuMouseRefCount, 0);
    EXPECT_EQ(s_pressRow, -1);
}

TEST_F(MenuTest, WheelStepsSlidersAndIgnoresButtons) {
    FlagMenuMouse = 1;
    s_menuMouseRefCount = 1;
    SampleVolume = 50;
    VolumeMenuNoVoice[0] = 1;
    Settle();
    Poll up;
    up.wheel = 1;
    s_script.push_back(up);
    s_script.push_back({});
    Press({kEscape});
    EXPECT_EQ(DoGameMenu(VolumeMenuNoVoice), kMenuCancel);
    EXPECT_EQ(SampleVolume, 51);
    VolumeMenuNoVoice[0] = 0;

    std::vector<u16> menu = Buttons();
    s_script.clear();
    Settle();
    Poll down;
    down.wheel = -1;
    s_script.push_back(down);
    Press({kReturn});
    EXPECT_EQ(DoGameMenu(menu.data()), 500);
    EXPECT_EQ(MouseWheelYAccum, 0);
}

// The build's shared generated game, read only: the main menu's backdrop
// (picture 2 of screen.hqr, shown in the game's palette) is a picture, not
// the chart of colour bands crossed by a frame and a diagonal that the other
// generated screens are.
TEST(MenuPicture, TheGeneratedBackdropIsAPictureNotAChart) {
    const std::string dir = ZARN_GAMEDATA;
    std::vector<u8> px(640 * 480 + 512), pal(768 + 512);
    ASSERT_EQ(Load_HQR((dir + "/screen.hqr").c_str(), px.data(), px.size(), 4), 640u * 480u);
    ASSERT_EQ(Load_HQR((dir + "/ress.hqr").c_str(), pal.data(), pal.size(), 0), 768u);
    size_t chart = 0, light = 0;
    std::vector<bool> used(256);
    std::vector<size_t> levels(256);   // pixels per brightness (brightest channel)
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            const u8 c = px[y * 640 + x];
            const bool edge = x == 0 || y == 0 || x == 639 || y == 479 || x == y;
            chart += c == (edge ? 255 : (u8)(((y / 30) * 16 + 2 * 3 + x / 80) & 0xFF));
            const u8 level = std::max({pal[3 * c], pal[3 * c + 1], pal[3 * c + 2]});
            light += level >= 96;
            levels[level]++;
            used[c] = true;
        }
    EXPECT_LT(chart, 640u * 480u / 10) << "the chart of colour bands";
    int diagonal = 0;
    for (int k = 1; k < 480; k++) diagonal += px[k * 640 + k] != px[0];
    EXPECT_GT(diagonal, 0) << "a diagonal of one colour";
    EXPECT_GE(std::count(used.begin(), used.end(), true), 16) << "a picture has shades";
    EXPECT_GT(light, 640u * 480u / 10) << "a picture a player can see";
    // Light and shade: the brightest twentieth of the picture well above the
    // darkest twentieth, not a flat page.
    auto percentile = [&](size_t share) {
        size_t seen = 0;
        for (int l = 0; l < 256; l++)
            if ((seen += levels[l]) * 100 >= share * 640u * 480u) return l;
        return 255;
    };
    EXPECT_GE(percentile(95) - percentile(5), 48) << percentile(5) << " to " << percentile(95);
}

TEST(MenuGeometry, HitTestFollowsTheRowBoxes) {
    TestScreen screen{640, 480};
    u16 menu[] = {0, 3, 240, 0, 0, 1, 0, 2, 0, 3};
    u16 empty[] = {0, 0, 240, 0};
    struct Case {
        int x, y, row;
    } cases[] = {
        {320, 159, 0}, {45, 134, 0}, {595, 184, 0}, {44, 159, -1}, {596, 159, -1},
        {320, 133, -1}, {320, 185, -1}, {320, 190, 1}, {320, 296, 2}, {320, 297, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GameMenuHitTestRow(menu, c.x, c.y), c.row) << c.x << "," << c.y;
    EXPECT_EQ(GameMenuHitTestRow(empty, 320, 240), -1);
    // Block at the top, and shifted down on a taller screen.
    EXPECT_EQ(MenuRowY0(3, 0), 35);
    EXPECT_EQ(MenuRowY0(3, 240), 159);
}

TEST(MenuGeometry, TallScreensShiftTheBlock) {
    TestScreen screen{1280, 720};
    EXPECT_EQ(MenuRowY0(3, 240), 279);
    EXPECT_EQ(MenuRowY0(3, 0), 155);
    u16 menu[] = {0, 3, 240, 0, 0, 1, 0, 2, 0, 3};
    EXPECT_EQ(GameMenuHitTestRow(menu, 640, 279), 0);
    EXPECT_EQ(GameMenuHitTestRow(menu, 640 - 276, 279), -1);
}

TEST(MenuKeys, KeypadMapsToNavigation) {
    const int pairs[][2] = {{88, 40}, {89, 77}, {90, 81}, {91, 78}, {92, 80}, {93, 93}, {94, 79},
                            {95, 74}, {96, 82}, {97, 75}, {98, 73}, {99, 76}, {220, 76}, {40, 40}};
    for (auto& p : pairs) EXPECT_EQ(MenuKey_NumpadToNav(p[0]), p[1]) << p[0];
}

TEST(MenuLabels, LanguageColumnAndCodePage) {
    const int saved = Language, savedCD = LanguageCD;
    char buf[256];
    struct Case {
        int language, id;
        const char* text;
    } cases[] = {
        {0, 20, "Revert (%d)"},
        {1, 20, "Annuler (%d)"},
        {6, 20, "Annuler (%d)"},   // above 5: the French column
        {2, 17, "L\x84uft jetzt mit %ux%u."},
        {1, 16, "R\x82solution modifi\x82" "e"},
        {0, 39, "Load failed"},
        {0, 40, ""},
    };
    for (const Case& c : cases) {
        Language = c.language;
        GetMenuLabel(c.id, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.language << " " << c.id;
    }
    Language = 1;
    MenuRowText(2103, buf);
    EXPECT_STREQ(buf, "Textes : Fran\x87" "ais");
    Language = 7;
    LanguageCD = 9;
    MenuRowText(2104, buf);
    EXPECT_STREQ(buf, "Voix : English");
    Language = saved, LanguageCD = savedCD;
}

TEST(GetKeyTextNames, CodesOfEveryKind) {
    char buf[50];
    GetKeyText(buf, 0);
    EXPECT_STREQ(buf, "..............");
    GetKeyText(buf, 1024);
    EXPECT_STREQ(buf, "Action Down");
    GetKeyText(buf, 1048);
    EXPECT_STREQ(buf, "RT");
    GetKeyText(buf, 1042);
    EXPECT_STREQ(buf, "L-Axis Right");
    GetKeyText(buf, 4 * 64 + 2);   // joystick 1, button 3
    EXPECT_STREQ(buf, "Joy 1 Btn 3");
    PlatformFake_Install();
    g_platform.ScancodeName = [](u32) -> const char* { return "AVeryLongKeyName"; };
    GetKeyText(buf, 30);
    EXPECT_STREQ(buf, "AVeryLongKeyN");   // cut at 13
    PlatformFake_Restore();
}

TEST_F(MenuTest, KeyboardRebindingIsWrittenToTheConfigurationAndReadBack) {
    cfgDir = cfgtest::MakeTempDir();
    Input_ConnectConfig();
    snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", cfgDir.c_str());
    cfgtest::WriteFile(PathConfigFile, "WinMode: 1\r\n");
    ASSERT_TRUE(DefFileBufferInit(PathConfigFile, ConfigIO_Buffer(), kConfigBufferCapacity));
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    for (const T_DEF_KEY& k : DefKeys) ASSERT_TRUE(k.key1 != (int)kF13 && k.key2 != (int)kF13);
    const int otherKey = DefKeys[1].key1;
    SelectConfig = 0;
    SelectKey = 0;
    memset(KeyStrings, 0, sizeof KeyStrings);
    for (int i = 0; i < 4; i++) s_script.push_back({});
    Press({kReturn});                 // pick the cell of action 0, column 0
    s_script.push_back({});
    s_script.push_back({{kF13}});      // the new key
    s_script.push_back({});
    s_script.push_back({});
    Press({kDown});                   // action 1: try a key bound elsewhere
    Press({kReturn});
    s_script.push_back({});
    s_script.push_back({{(u32)DefKeys[0].key2}});
    s_script.push_back({});
    s_script.push_back({});
    Press({kEscape});                 // to "done"
    Press({kReturn});                 // leave, keeping the bindings
    MenuConfig();
    EXPECT_EQ(DefKeys[0].key1, (int)kF13);
    EXPECT_EQ(DefKeys[1].key1, otherKey) << "a code bound elsewhere is refused";
    EXPECT_EQ(SelectConfig, kConfigRows - 1);

    ASSERT_TRUE(WriteOwnedConfig());
    const std::string text = cfgtest::ReadFile(PathConfigFile);
    EXPECT_NE(text.find("Input0_1: 104\r\n"), std::string::npos) << text;
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    ASSERT_TRUE(DefFileBufferInit(PathConfigFile, ConfigIO_Buffer(), kConfigBufferCapacity));
    ReadConfigFile();
    EXPECT_EQ(DefKeys[0].key1, (int)kF13);
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    InitInput();
    PathConfigFile[0] = 0;
    cfgtest::RemoveTree(cfgDir);
}

TEST_F(MenuTest, EscapeTwiceRestoresTheBindingsOfEntry) {
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    SelectConfig = 3;
    SelectKey = 1;
    for (int i = 0; i < 4; i++) s_script.push_back({});
    Press({76});                      // Delete clears the cell
    Press({kEscape});                 // to "done"
    Press({kEscape});                 // the repeat filter ignores a held Escape, a new press acts
    MenuConfig();
    EXPECT_EQ(DefKeys[3].key2, DefKeysDefault95[3].key2);
    EXPECT_EQ(SelectConfig, kConfigRows - 1);
    InitInput();
}

// The controls screen draws over the whole screen whatever clip it finds: a
// letterboxed game view, or a window cut to another size (the menu over a
// game kept the game's, of the size before a resolution change). It puts the
// clip window and rectangle it found back when it leaves.
int s_clipPolls, s_clipWhole;
const u8* ClipWatchingKeyboard() {
    s_clipPolls++;
    const int x1 = (int)ModeResX - 1, y1 = (int)ModeResY - 1;
    s_clipWhole += ClipWindowXMin == 0 && ClipWindowYMin == 0 && ClipWindowXMax == x1 && ClipWindowYMax == y1 &&
                   ClipXMin == 0 && ClipYMin == 0 && ClipXMax == x1 && ClipYMax == y1;
    return ScriptedKeyboard();
}
TEST_F(MenuTest, TheControlsScreenDrawsOverTheWholeScreenWhateverClipItFinds) {
    struct Case {
        const char* what;
        int x0, y0, x1, y1;       // the clip window
        int cx0, cy0, cx1, cy1;   // the clip rectangle inside it
    } cases[] = {
        {"the whole screen", 0, 0, 639, 479, 0, 0, 639, 479},
        {"a letterboxed view", 0, 40, 639, 439, 0, 40, 639, 439},
        {"cut on the right", 0, 0, 319, 479, 0, 0, 319, 479},
        {"cut at the bottom", 0, 0, 639, 239, 0, 0, 639, 239},
        {"cut on the left", 8, 0, 639, 479, 8, 0, 639, 479},
        {"a clip rectangle inside the whole window", 0, 0, 639, 479, 100, 50, 539, 429},
    };
    g_platform.KeyboardState = ClipWatchingKeyboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetClipWindow(c.x0, c.y0, c.x1, c.y1);
        UnsetClip();
        SetClip(c.cx0, c.cy0, c.cx1, c.cy1);
        SelectConfig = kConfigRows - 1;
        s_script.clear();
        for (int i = 0; i < 4; i++) s_script.push_back({});
        Press({kEscape});   // on "done": leave
        s_clipPolls = s_clipWhole = 0;
        MenuConfig();
        EXPECT_GT(s_clipPolls, 0);
        EXPECT_EQ(s_clipWhole, s_clipPolls) << "every poll of the screen saw the whole screen as its clip";
        EXPECT_EQ(ClipWindowXMin, c.x0);
        EXPECT_EQ(ClipWindowYMin, c.y0);
        EXPECT_EQ(ClipWindowXMax, c.x1);
        EXPECT_EQ(ClipWindowYMax, c.y1);
        EXPECT_EQ(ClipXMin, c.cx0);
        EXPECT_EQ(ClipYMin, c.cy0);
        EXPECT_EQ(ClipXMax, c.cx1);
        EXPECT_EQ(ClipYMax, c.cy1);
    }
    UnsetClipWindow();
    InitInput();
}

// The gamepad menu's own delete, select and back rows answer to either of
// their two codes, also when the first one is bound but not held.
// The main menu over a game the player left: a first launch starts a new
// game, Escape leaves it for the menu, and the menu quits. While the game ran
// the menu's plasma did not animate; behind the menu Screen holds the last
// frame as it was and Log shows it darkened once.
int s_mainPolls, s_menuPolls, s_plasmaDroppedInGame = -1, s_shadedOnce = -1;
u8 s_mainKeyboard[512];
const u8* MainMenuKeyboard() {
    memset(s_mainKeyboard, 0, sizeof s_mainKeyboard);
    s_mainPolls++;
    if (GameMainMenu[1] == 0) {
        // In the game: Escape on every other poll.
        s_plasmaDroppedInGame = NbTexEffects <= PlasmaMenuIndex;
        if (s_mainPolls & 1) s_mainKeyboard[kEscape] = 1;
        return s_mainKeyboard;
    }
    if (s_menuPolls++ == 0 && PtrCLUTGouraud) {
        // Before the menu draws its rows.
        const u8* row = PtrCLUTGouraud + 256 * (15 - kMenuShadeLevel);
        bool once = true, differs = false;
        for (size_t p = 0; p < (size_t)ModeDesiredX * ModeDesiredY; p++) {
            once = once && Log[p] == row[Screen[p]];
            differs = differs || Log[p] != Screen[p];
        }
        s_shadedOnce = once && differs;
    }
    // Up from the first row wraps to quit, then Return.
    if (s_menuPolls == 4) s_mainKeyboard[kUp] = 1;
    if (s_menuPolls == 7) s_mainKeyboard[kReturn] = 1;
    if (s_menuPolls > 200) s_mainKeyboard[kEscape] = s_menuPolls & 1;
    return s_mainKeyboard;
}

// The main menu left alone for a minute, or Shift+D, runs the idle demo and
// asks to be called again on the same row; anything less does not.
TEST_F(MenuTest, TheIdleDemoWaitsAMinuteOrShiftD) {
    constexpr u32 kD = 7, kLeftShift = 225, kRightShift = 229;
    struct Case {
        const char* name;
        u64 idleMs;             // the clock jumps by this while the menu waits
        std::vector<u32> keys;  // then held for one poll
        int result;
    } cases[] = {
        {"fifty seconds", 50000, {}, kMenuCancel},
        {"just under a minute", 59000, {}, kMenuCancel},
        {"a minute and a second", 61000, {}, kMenuAgain},
        {"left shift and D", 0, {kLeftShift, kD}, kMenuAgain},
        {"right shift and D", 0, {kRightShift, kD}, kMenuAgain},
        {"D alone", 0, {kD}, kMenuCancel},
        {"shift alone", 0, {kLeftShift}, kMenuCancel},
    };
    u16 keep[sizeof GameMainMenu / sizeof GameMainMenu[0]];
    memcpy(keep, GameMainMenu, sizeof keep);
    const std::vector<u16> rows = Buttons();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(GameMainMenu, 0, sizeof GameMainMenu);
        std::copy(rows.begin(), rows.end(), GameMainMenu);
        s_script.clear();
        Settle();
        Press({kDown});
        s_script.push_back({{}, -1, -1, -1, 0, -1, false, [&] { PlatformFake_State().ticks += c.idleMs; }});
        s_script.push_back({});
        if (!c.keys.empty()) Press(c.keys);
        Press({kEscape});
        EXPECT_EQ(DoGameMenu(GameMainMenu), c.result);
        EXPECT_EQ(GameMainMenu[0], 1) << "the row chosen before stays";
        EXPECT_EQ(DemoSlide, 0);
    }
    memcpy(GameMainMenu, keep, sizeof keep);
}

TEST_F(MenuTest, TheMenuOverALeftGameShowsItDarkenedOnce) {
    std::vector<u8> palette = fixture::ScreenPalette(1);
    PtrPal = PtrPalNormal = palette.data();
    HQR_ObjFix = MakeCache("objfix.hqr", 200000, 200, ObjectBodyFromLE);
    PlatformFake_State().dropPresents = true;
    const int savedFirst = FirstGame;
    FirstGame = 1;
    GameMainMenu[1] = 0;
    s_mainPolls = s_menuPolls = 0;
    s_plasmaDroppedInGame = s_shadedOnce = -1;
    g_platform.KeyboardState = MainMenuKeyboard;
    MainGameMenu(0, 0);
    g_platform.KeyboardState = ScriptedKeyboard;
    FirstGame = savedFirst;
    HQR_Free_Ressource(HQR_ObjFix);
    HQR_ObjFix = nullptr;
    PtrPal = PtrPalNormal = nullptr;
    EXPECT_GT(s_menuPolls, 0) << "the menu showed";
    EXPECT_EQ(s_plasmaDroppedInGame, 1) << "the menu plasma is not among the game's texture effects";
    EXPECT_EQ(s_shadedOnce, 1) << "Log is Screen darkened once";
    EXPECT_LT(s_menuPolls, 200) << "the quit row ended the menu";
    GameMainMenu[1] = 0;
    NbObjets = 0;
    NewCube = -1;
}

// The main menu run as the start runs it when asked to load a save first,
// over the game in GamePathname, its keys those of MainMenuKeyboard; the
// scripted keyboard again after.
void RunTheMenuAtTheStart() {
    GameMainMenu[1] = 0;
    s_mainPolls = s_menuPolls = 0;
    g_platform.KeyboardState = MainMenuKeyboard;
    MainGameMenu(1, 0);
    g_platform.KeyboardState = ScriptedKeyboard;
}

// A user folder of its own with a save folder, and a new game entered in
// scene 3 over the menu's palette and bodies; the destructor gives back the
// user folder and what the game set.
struct GameInAUserFolder {
    std::string root;
    char keptUserDir[sizeof directoriesUserDir];
    std::vector<u8> palette;
    explicit GameInAUserFolder(const char* pattern) {
        std::string tmpl = pattern;
        if (!mkdtemp(tmpl.data())) return;
        root = tmpl + "/";
        std::filesystem::create_directories(root + "save");
        memcpy(keptUserDir, directoriesUserDir, sizeof keptUserDir);
        Directories_Forget();
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", root.c_str());
    }
    // true once the game stands in scene 3.
    bool EnterScene3() {
        palette = fixture::ScreenPalette(1);
        PtrPal = PtrPalNormal = palette.data();
        HQR_ObjFix = MakeCache("objfix.hqr", 200000, 200, ObjectBodyFromLE);
        PlatformFake_State().dropPresents = true;
        if (InitGame(1) != 1) return false;
        NewCube = 3;
        ChangeCube();
        return NumCube == 3;
    }
    ~GameInAUserFolder() {
        if (root.empty()) return;
        HQR_Free_Ressource(HQR_ObjFix);
        HQR_ObjFix = nullptr;
        PtrPal = PtrPalNormal = nullptr;
        GameMainMenu[1] = 0;
        NbObjets = 0;
        NewCube = -1;
        memcpy(directoriesUserDir, keptUserDir, sizeof keptUserDir);
        Directories_Forget();
        std::filesystem::remove_all(root);
    }
    GameInAUserFolder(const GameInAUserFolder&) = delete;
    GameInAUserFolder& operator=(const GameInAUserFolder&) = delete;
};

// A save named on the command line is the one played, even with an automatic
// save in the save folder that the first-launch test lists (and would name).
TEST_F(MenuTest, TheSaveNamedOnTheCommandLineIsTheOnePlayed) {
    GameInAUserFolder folder("/tmp/zarn_named_XXXXXX");
    ASSERT_FALSE(folder.root.empty());
    const std::string& root = folder.root;
    {
        // Newer than the named save, and no game to load.
        std::ofstream f(root + "save/autosave.zrn", std::ios::binary);
        f.write("\x24\0\0\0\0AUTOSAVE", 14);
    }
    ASSERT_TRUE(folder.EnterScene3());
    const std::string mine = root + "mine.zrn";
    snprintf(GamePathname, sizeof GamePathname, "%s", mine.c_str());
    snprintf(PlayerName, sizeof PlayerName, "Mine");
    ASSERT_EQ(SaveGame(1), 1);
    NbObjets = 0;
    NumCube = -1;
    const int savedFirst = FirstGame;
    FirstGame = 0;
    RunTheMenuAtTheStart();
    EXPECT_EQ(NumCube, 3) << "the game played is not the named save";
    EXPECT_EQ(std::string(GamePathname), mine);
    FirstGame = savedFirst;
}

// A save the menu is asked to load and refuses (here one named on the command
// line, its actor count damaged) leaves the menu up. Over a running game that
// the refusal gives back, that game is still there to resume, and no scene
// change comes of the refused save's header, which named its own scene; over
// no game, nothing is left to resume but "current.zrn": the game is marked as
// needing that load, so that "Resume" never plays on in a world that is gone.
TEST_F(MenuTest, AMenuLoadThatIsRefusedLeavesTheGameBeforeIt) {
    GameInAUserFolder folder("/tmp/zarn_menurefused_XXXXXX");
    ASSERT_FALSE(folder.root.empty());
    ASSERT_TRUE(folder.EnterScene3());
    const std::string bad = folder.root + "save/bad.zrn";
    snprintf(GamePathname, sizeof GamePathname, "%s", bad.c_str());
    snprintf(PlayerName, sizeof PlayerName, "Bad");
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    {
        std::fstream f(bad, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp((std::streamoff)(6 + 3 + kSavePictureSize + 1478));
        f.put((char)101);   // 101 actors: refused once the scene is loaded
    }
    const int savedFirst = FirstGame;
    FirstGame = 0;
    // The game entered above still runs for the first case.
    const struct {
        const char* what;
        bool running;
        int inProgress;   // GameInProgress after
    } cases[] = {
        {"over a running game", true, 0},
        {"with no game before it", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.running) {
            NbObjets = 0;
            NumCube = -1;
        }
        NewCube = -1;
        GameInProgress = 0;
        snprintf(GamePathname, sizeof GamePathname, "%s", bad.c_str());
        RunTheMenuAtTheStart();
        EXPECT_GT(s_menuPolls, 0) << "the menu showed";
        EXPECT_EQ(GameInProgress, c.inProgress);
        if (c.running) {
            EXPECT_EQ(NumCube, 3);
            EXPECT_EQ(NewCube, -1);
        }
    }
    FirstGame = savedFirst;
    GameInProgress = 0;
}

// The main menu's Load row over a game in memory, its list holding one save
// of another scene that is refused. The list's thumbnail read the save's
// header, which names that scene as the one to go to; yet the refusal gives
// the game back in its own scene, with its own actors and no scene change
// asked for, and nothing marks it as needing a reload: whether the save is
// refused before anything is replaced (its scene is not in the game data) or
// only once its scene is loaded (the game replaced meanwhile, and put back).
// After the refusal's message the menu is left by its Quit row.
u8 s_listKeyboard[512];
int s_listPolls;
const u8* LoadRowThenQuitKeyboard() {
    memset(s_listKeyboard, 0, sizeof s_listKeyboard);
    s_polls++;
    if (!s_script.empty()) return ScriptedKeyboard();
    // Past the script: a key every other poll (it ends the refusal's
    // message), Down until the main menu stands on its last row, Quit, then
    // Return there.
    if (s_listPolls++ & 1) return s_listKeyboard;
    const bool onQuit = GameMainMenu[1] != 0 && GameMainMenu[0] == GameMainMenu[1] - 1;
    s_listKeyboard[onQuit ? kReturn : kDown] = 1;
    return s_listKeyboard;
}

TEST_F(MenuTest, ALoadFromTheListThatIsRefusedKeepsTheGamesOwnScene) {
    GameInAUserFolder folder("/tmp/zarn_menulistrefused_XXXXXX");
    ASSERT_FALSE(folder.root.empty());
    ASSERT_TRUE(folder.EnterScene3());
    const std::string bad = folder.root + "save/bad.zrn";
    const struct {
        const char* what;
        bool beforeReplacing;   // refused at once, else once its scene is loaded
    } cases[] = {
        {"refused before anything is replaced", true},
        {"refused once its scene is loaded", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A save made in scene 0: either its header names a scene the game
        // data lacks, or its actor 2 has its track cursor past the scene's end.
        NewCube = 0;
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        ASSERT_GE(NbObjets, 3);
        ASSERT_NE(ListObjet[2].PtrTrack, nullptr);
        if (!c.beforeReplacing)
            ListObjet[2].OffsetTrack = (s16)((s64)SizeOfScene - (ListObjet[2].PtrTrack - PtrScene));
        snprintf(GamePathname, sizeof GamePathname, "%s", bad.c_str());
        snprintf(PlayerName, sizeof PlayerName, "Bad");
        NumVersion = 0x24;
        ASSERT_EQ(SaveGame(1), 1);
        if (c.beforeReplacing) {
            std::fstream f(bad, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(1);
            f.put((char)150);   // the save's scene, bytes 1 to 4
        }
        // The player's game, in scene 3, no scene change asked for.
        NewCube = 3;
        ChangeCube();
        ASSERT_EQ(NumCube, 3);
        NewCube = -1;
        const s32 actors = NbObjets;
        GamePathname[0] = PlayerName[0] = 0;
        const int savedFirst = FirstGame;
        FirstGame = 0;
        GameInProgress = 0;
        // Rows: New game, Load, Options, Quit. Down to Load, Return; the list
        // opens on its one save, Return chooses it.
        s_script.clear();
        Settle();
        Press({kDown});
        Press({kReturn});
        for (int i = 0; i < 6; i++) s_script.push_back({});
        Press({kReturn});
        s_listPolls = 0;
        GameMainMenu[1] = 0;
        g_platform.KeyboardState = LoadRowThenQuitKeyboard;
        MainGameMenu(0, 0);
        g_platform.KeyboardState = ScriptedKeyboard;
        FirstGame = savedFirst;
        EXPECT_EQ(NumCube, 3) << "the game is in its own scene";
        EXPECT_EQ(NbObjets, actors) << "the game's own actors are back";
        EXPECT_EQ(NewCube, -1) << "no change to the refused save's scene is asked for";
        EXPECT_EQ(GameInProgress, 0);
        GameInProgress = 0;
    }
}

// The game loaded from the menu goes on from the game time it was saved at,
// with no pause of the clock left open: also when the game left for the menu
// with a scene change still asked for (a script that changes the scene and
// quits to the menu, a death on the way through a door), whose own pause the
// load's scene change opens. Seen at the game's first input poll.
u32 s_clockInGame;
int s_depthInGame;
const u8* ClockWatchingKeyboard() {
    if (GameMainMenu[1] == 0 && s_depthInGame < 0) s_clockInGame = TimerRefHR, s_depthInGame = CmptMemoTimerRef;
    return MainMenuKeyboard();
}

TEST_F(MenuTest, TheGameLoadedFromTheMenuGoesOnFromTheSavedTime) {
    constexpr u32 kSaved = 300000, kBefore = 5300000;
    GameInAUserFolder folder("/tmp/zarn_menuclock_XXXXXX");
    ASSERT_FALSE(folder.root.empty());
    const std::string& root = folder.root;
    ASSERT_TRUE(folder.EnterScene3());
    const std::string mine = root + "save/mine.zrn";
    snprintf(GamePathname, sizeof GamePathname, "%s", mine.c_str());
    snprintf(PlayerName, sizeof PlayerName, "Mine");
    SetTimerHR(kSaved);
    ASSERT_EQ(SaveGame(1), 1);
    const int savedFirst = FirstGame;
    FirstGame = 0;
    for (s32 pending : {0, 1}) {
        SCOPED_TRACE(pending ? "a scene change pending" : "none pending");
        SetTimerHR(kBefore);
        FlagChgCube = pending ? 2 : 0;
        snprintf(GamePathname, sizeof GamePathname, "%s", mine.c_str());
        GameMainMenu[1] = 0;
        s_mainPolls = s_menuPolls = 0;
        s_depthInGame = -1;
        g_platform.KeyboardState = ClockWatchingKeyboard;
        MainGameMenu(1, 0);
        g_platform.KeyboardState = ScriptedKeyboard;
        FlagChgCube = 0;
        EXPECT_EQ(NumCube, 3);
        ASSERT_EQ(s_depthInGame, 0) << "the game's first poll never came, or came in a pause";
        EXPECT_GE(s_clockInGame, kSaved);
        EXPECT_LT(s_clockInGame - kSaved, 2000u);
        EXPECT_EQ(CmptMemoTimerRef, 0);
    }
    FirstGame = savedFirst;
}

// Leaving the volume menu over paused samples pauses them again once, with
// one diagnostic line for the one pause.
// Letters typed in a menu are watched for the cheat codes: a code that ends
// a longer run of letters counts, keys that are not letters are skipped, and
// the effect and its message come at once.
TEST_F(MenuTest, CheatCodesTypedInAMenuTakeEffect) {
    auto letters = [](const char* word) {
        std::vector<u32> codes;
        for (const char* c = word; *c; c++) codes.push_back(*c == '1' ? 30u : (u32)(*c - 'a' + 4));
        return codes;
    };
    struct Case {
        const char* typed;
        int demo;
        int life;
        const char* message;
    } cases[] = {
        {"vraq", 0, 255, "Life Found"},
        {"xxvraq", 0, 255, "Life Found"},
        {"vr1aq", 0, 255, "Life Found"},
        {"vrxaq", 0, 10, nullptr},
        {"vraq", 1, 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ListObjet[0].Life = 10;
        DemoSlide = c.demo;
        memset(BufferCheatCode, 0, sizeof BufferCheatCode);
        NbKeyInBuffer = 0;
        std::vector<u16> menu = Buttons();
        s_script.clear();
        Settle();
        for (u32 k : letters(c.typed)) Press({k});
        DoGameMenu(menu.data());
        DemoSlide = 0;
        EXPECT_EQ(ListObjet[0].Life, c.life);
        if (c.message) EXPECT_STREQ(MenuIncrustText, c.message);
        else EXPECT_EQ(MenuIncrustText, nullptr);
    }
    // The toggles show their state.
    const int god = GodMode;
    s_script.clear();
    Settle();
    for (u32 k : letters("zuf")) Press({k});
    std::vector<u16> menu = Buttons();
    DoGameMenu(menu.data());
    EXPECT_EQ(GodMode, !god);
    EXPECT_STREQ(MenuIncrustText, god ? "God Mode Off" : "God Mode On");
    GodMode = god;
}

// The message blinks in the top left corner with its sprite for two seconds
// of game time, then the corner gets its background back.
TEST_F(MenuTest, TheCheatMessageBlinksThenGoes) {
    ListObjet[0].Life = 10;
    memset(Screen, 3, (size_t)ModeDesiredX * ModeDesiredY);
    memset(Log, 3, (size_t)ModeDesiredX * ModeDesiredY);
    int shown = 0, hidden = 0, shownAfter = 0;
    bool gone = false;
    auto corner = [&] {
        bool ink = false;
        for (int y = 0; y <= 19 && !ink; y++)
            for (int x = 0; x <= 150 && !ink; x++) ink = Log[y * ModeDesiredX + x] != 3;
        if (!MenuIncrustText) {
            if (ink) shownAfter++;
            gone = gone || MenuIncrustTimer != 0;
            return;
        }
        (ink ? shown : hidden)++;
    };
    MenuIncrustTimer = 0;
    Settle();
    for (u32 k : {25u, 21u, 4u, 20u}) Press({k});   // v r a q
    for (int i = 0; i < 300; i++) s_script.push_back({{}, -1, -1, -1, 0, -1, false, corner});
    std::vector<u16> menu = Buttons();
    DoGameMenu(menu.data());
    EXPECT_GT(shown, 0) << "the message shows";
    EXPECT_GT(hidden, 0) << "and blinks";
    EXPECT_TRUE(gone) << "until its time is up";
    EXPECT_EQ(shownAfter, 0) << "the corner is restored after it";
    EXPECT_EQ(MenuIncrustText, nullptr);
}

// Over a game, Screen keeps the undarkened frame and the menus show it
// darkened once: on entry, behind every sub-menu, after a sub-menu returns
// and when the options hand back to the main menu.
TEST_F(MenuTest, TheOptionsDarkenTheGameOnce) {
    std::vector<u8> halve(4096);
    for (size_t i = 0; i < halve.size(); i++) halve[i] = (u8)((i & 255) / 2);
    u8* savedClut = PtrCLUTGouraud;
    PtrCLUTGouraud = halve.data();
    const size_t n = (size_t)ModeDesiredX * ModeDesiredY;
    memset(Screen, 200, n);
    memset(Log, 200, n);   // the main menu's copy of Screen before the options
    FlagShadeMenu = 1;
    const size_t corner = 5 * ModeDesiredX + 5;   // outside every row
    std::vector<int> seen;
    auto look = [&] { seen.push_back(Log[corner]); };
    auto idle = [&](int polls) {
        for (int i = 0; i < polls; i++) s_script.push_back({{}, -1, -1, -1, 0, -1, false, look});
    };
    GameOptionMenu[0] = 2;   // volume
    idle(3);
    Press({kReturn});
    idle(4);
    Press({kEscape});        // back to the options
    idle(4);
    Press({kEscape});        // back to the main menu
    OptionsMenu(1);
    PtrCLUTGouraud = savedClut;
    FlagShadeMenu = 0;
    GameOptionMenu[0] = 0;
    ASSERT_FALSE(seen.empty());
    for (size_t i = 0; i < seen.size(); i++) EXPECT_EQ(seen[i], 100) << "poll " << i;
    EXPECT_EQ(Log[corner], 100) << "the main menu's background";
    EXPECT_EQ(Screen[corner], 200) << "Screen stays undarkened";
}

// The name being edited: a short one is centred with the cursor where the
// entry put it; one too wide for the row ends at the cursor, which stands at
// the row's right end.
TEST_F(MenuTest, AnEditedNameTooWideForItsRowEndsAtTheCursor) {
    T_HQR_HEADER* const gameSprites = HQRPtrSprite;
    HQRPtrSprite = MakeCache("sprites.hqr", 1 << 20, 200, Sprite_BankFixup);
    struct Restore {
        T_HQR_HEADER* keep;
        ~Restore() {
            HQR_Free_Ressource(HQRPtrSprite);
            HQRPtrSprite = keep;
        }
    } restore{gameSprites};
    // The game font, as the menus have it.
    std::vector<u8> font(65536);
    ASSERT_GT(Load_HQR((dir + "/ress.hqr").c_str(), font.data(), font.size(), 1), 0u);
    const u8* const gameFont = PtrFont;
    PtrFont = font.data();
    const int keepLeave = InterLeave, keepSpace = InterSpace;
    InterLeave = 2, InterSpace = 7;
    struct RestoreFont {
        const u8* keep;
        int leave, space;
        ~RestoreFont() { PtrFont = keep, InterLeave = leave, InterSpace = space; }
    } restoreFont{gameFont, keepLeave, keepSpace};
    const u8* bank = HQRPtrSprite ? (const u8*)HQR_Get(HQRPtrSprite, 9, nullptr) : nullptr;
    ASSERT_NE(bank, nullptr);
    ASSERT_GT(SizeFont("M"), 0);
    const int cw = Bank_Entry(bank, 0)[0];
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    UnsetClipWindow();
    UnsetClip();
    // The cursor's own pixels, drawn alone.
    struct Px {
        int dx, dy;
        u8 v;
    };
    std::vector<Px> cursor;
    memset(Log, 0, n);
    AffGraph(0, 100, 100, bank);
    for (int y = 0; y < (int)ModeDesiredY; y++)
        for (int x = 0; x < (int)ModeDesiredX; x++)
            if (u8 v = Log[TabOffLine[y] + x]) cursor.push_back({x - 100, y - 100, v});
    ASSERT_FALSE(cursor.empty());

    const int x = (int)ModeDesiredX / 2, y = 240;
    std::string wide;
    while (SizeFont(wide.c_str()) / 2 + cw <= 271 + 30) wide += 'M';
    struct Case {
        const char* name;
        std::string text;
        int cursorX;      // where the cursor lands
        int textRight;    // no text pixel at or right of this column
    };
    const Case cases[] = {
        {"short, centred", "Hero", x + 20 + 4, x + SizeFont("Hero") / 2 + 1},
        {"too wide, right-aligned", wide, x + 271 - cw, x + 271 - cw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memset(Log, 0, n);
        memset(Screen, 0, n);
        NameFieldEditing = 1, CursorActif = 1;
        CursorX = x + 20, CursorY = y + 2;
        std::vector<char> text(c.text.begin(), c.text.end());
        text.push_back(0);
        DrawOneString(x, y, text.data(), 1);
        NameFieldEditing = 0, CursorActif = 0;
        for (const Px& p : cursor)
            EXPECT_EQ(Log[TabOffLine[CursorY + p.dy] + c.cursorX + p.dx], p.v) << p.dx << ", " << p.dy;
        for (int yy = y - 18; yy < y + 25; yy++)
            for (int xx = c.textRight; xx <= x + 275; xx++) {
                const bool underCursor = std::any_of(cursor.begin(), cursor.end(), [&](const Px& p) {
                    return c.cursorX + p.dx == xx && CursorY + p.dy == yy;
                });
                if (!underCursor) {
                    ASSERT_NE(Log[TabOffLine[yy] + xx], 15) << xx << ", " << yy;
                }
            }
    }
}

// Leaving the options applies the detail level chosen there: shadows, rain
// and horizon follow it at once.
TEST_F(MenuTest, LeavingTheOptionsAppliesTheDetailLevel) {
    const int keep[5] = {DetailLevel, Shadow, RainEnable, FlagDrawHorizon, MaxPolySea};
    const int keepFirst = FirstTime;
    Shadow = 3, RainEnable = 1, FlagDrawHorizon = 1, MaxPolySea = 0;
    DetailLevel = 0;   // as a detail row left it
    Press({kEscape});
    OptionsMenu(1);
    EXPECT_EQ(Shadow, 1);
    EXPECT_EQ(RainEnable, 0);
    EXPECT_EQ(FlagDrawHorizon, 0);
    EXPECT_EQ(FirstTime, 1) << "the horizon changed: the next frame is a full redraw";
    DetailLevel = keep[0], Shadow = keep[1], RainEnable = (u8)keep[2], FlagDrawHorizon = (u8)keep[3];
    MaxPolySea = keep[4];
    FirstTime = keepFirst;
}

// Each row of the camera and display sub-menus changes its own setting: a
// flag flips, a renderer row steps to its next value and wraps after its last.
TEST_F(MenuTest, OptionRowsChangeTheirOwnSetting) {
    struct Case {
        const char* name;
        u16* menu;        // the sub-menu the row is in
        int optionRow;    // its row in the options
        int advancedRow;  // its row in the advanced options, -1 when not under them
        int row;
        int* setting;
        int start, expect;
        int* other;       // a setting of a neighbouring row, left alone
    };
    const Case cases[] = {
        {"follow camera", CameraMenu, 4, 4, 1, &FollowCamera, 0, 1, &FollowCamInterior},
        {"follow camera indoors", CameraMenu, 4, 4, 2, &FollowCamInterior, 0, 1, &FollowCamera},
        {"vsync", DisplayMenu, 1, -1, 2, &DisplayVSync, 0, 1, &PolyTexFilter},
        {"texture filter steps", DisplayMenu, 1, -1, 3, &PolyTexFilter, 0, 1, &GfxDitherShading},
        {"texture filter wraps", DisplayMenu, 1, -1, 3, &PolyTexFilter, 2, 0, &GfxDitherShading},
        {"dither wraps", DisplayMenu, 1, -1, 4, &GfxDitherShading, 1, 0, &PolyTexFilter},
    };
    const int keep[5] = {FollowCamera, FollowCamInterior, DisplayVSync, PolyTexFilter, GfxDitherShading};
    for (const Case& c : cases) {
        FollowCamera = FollowCamInterior = DisplayVSync = PolyTexFilter = GfxDitherShading = 0;
        *c.setting = c.start;
        const int other = *c.other;
        GameOptionMenu[0] = (u16)c.optionRow;
        if (c.advancedRow >= 0) AdvancedOptionMenu[0] = (u16)c.advancedRow;
        c.menu[0] = (u16)c.row;
        s_script.clear();
        Settle();
        Press({kReturn});
        if (c.advancedRow >= 0) {
            Settle();
            Press({kReturn});
        }
        Settle();
        Press({kReturn});   // then the used-up script cancels every menu
        OptionsMenu(1);
        EXPECT_EQ(*c.setting, c.expect) << c.name;
        EXPECT_EQ(*c.other, other) << c.name;
        GameOptionMenu[0] = AdvancedOptionMenu[0] = c.menu[0] = 0;
    }
    FollowCamera = keep[0], FollowCamInterior = keep[1], DisplayVSync = keep[2], PolyTexFilter = keep[3];
    GfxDitherShading = keep[4];
}

TEST_F(MenuTest, TheVolumeMenuPausesTheSamplesAgainOnce) {
    const int savedLog = sfxLogEnabled.load();
    samplesPaused = 0;
    sfxLogEnabled = 1;
    GameOptionMenu[0] = 2;   // the volume row
    // The options stop every sample on entry; something paused them since.
    s_script.push_back({{}, -1, -1, -1, 0, -1, false, [] {
                            if (samplesPaused.load() == 0) PauseSamples();
                        }});
    Settle();
    Press({kReturn});        // then the used-up script cancels both menus
    StderrCapture err;
    OptionsMenu(1);
    const std::string text = err.Finish();
    sfxLogEnabled = savedLog;
    // After the volume menu resumed them for its previews: one pause, one line.
    const size_t resumed = text.find("ResumeSamples");
    ASSERT_NE(resumed, std::string::npos) << text;
    size_t lines = 0;
    for (size_t at = text.find("PauseSamples", resumed); at != std::string::npos; at = text.find("PauseSamples", at + 1))
        lines++;
    EXPECT_EQ(lines, 1u) << text;
    samplesPaused = 0;
    GameOptionMenu[0] = 0;
}

TEST_F(MenuTest, GamepadMenuRowsAnswerToTheirSecondCode) {
    constexpr u32 kFirst = 30, kSecond = 31;   // two keys that the menu does not translate
    struct Case {
        const char* name;
        int key1, key2;
        u32 pressed;
        bool deletes;
    } cases[] = {
        {"first code held", (int)kFirst, (int)kSecond, kFirst, true},
        {"second code held, first bound", (int)kFirst, (int)kSecond, kSecond, true},
        {"second code held, first unbound", 0, (int)kSecond, kSecond, true},
        {"neither code held", (int)kFirst, 0, kSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
        GamepadKeys[7] = {c.key1, c.key2};
        GamepadKeys[3].key1 = 1029;
        const int before = GamepadKeys[3].key1;
        SelectConfig = 3;
        s_script.clear();
        for (int i = 0; i < 4; i++) s_script.push_back({});
        Press({c.pressed});               // row 7: delete the selected cell
        Press({kEscape});                 // to "done"
        Press({kReturn});                 // leave, keeping the bindings
        MenuGamepadConfig();
        EXPECT_EQ(GamepadKeys[3].key1, c.deletes ? 0 : before);
    }
    memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
    InitInput();
}

// The gamepad menu's delete row acts only on the pass its code becomes held.
// Held first together with Down (which the menu translates and acts on), it
// is still held on the next pass alone: that pass deletes nothing.
TEST_F(MenuTest, AGamepadRowHeldOnAPassAnotherKeyTookDoesNotActLater) {
    constexpr u32 kBound = 200;   // a code the menu does not translate, above Down's
    struct Case {
        const char* name;
        std::vector<u32> first;   // the pass on which the delete row becomes held
        bool deletes;             // the cell of the row reached is deleted
    } cases[] = {
        {"held alone: it acts at once", {kBound}, true},
        {"held with Down: Down acts, the row never does", {kDown, kBound}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
        GamepadKeys[7] = {(int)kBound, 0};
        GamepadKeys[3].key1 = GamepadKeys[4].key1 = 1029;
        const bool down = c.first.size() > 1;
        SelectConfig = down ? 3 : 4;
        s_script.clear();
        for (int i = 0; i < 4; i++) s_script.push_back({});
        s_script.push_back({c.first});
        for (int i = 0; i < 3; i++) s_script.push_back({{kBound}});
        s_script.push_back({});
        Press({kEscape});   // to "done"
        Press({kReturn});   // leave, keeping the bindings
        MenuGamepadConfig();
        EXPECT_EQ(GamepadKeys[4].key1, c.deletes ? 0 : 1029);
        EXPECT_EQ(GamepadKeys[3].key1, 1029);
    }
    memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
    InitInput();
}

TEST_F(MenuTest, ConfigRowsWrapButPagesStop) {
    struct Case {
        int start;
        u32 key;
        int end;
    } cases[] = {
        {0, kUp, 38}, {38, kDown, 0}, {5, 75, 0}, {33, 78, 38}, {12, 74, 0}, {12, 77, 38}, {12, 78, 22}, {12, 97, 2},
    };
    const std::string shots = cfgtest::MakeTempDir(), png = shots + "/config.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " key " + std::to_string(c.key));
        SelectConfig = c.start;
        s_script.clear();
        s_script.push_back({});       // the wait at entry
        s_script.push_back({});       // pass 1
        s_script.push_back({{c.key}});  // pass 2 moves; pass 3 takes the capture and leaves
        snprintf(s_config_capture_path, sizeof s_config_capture_path, "%s", png.c_str());
        s_config_capture_countdown = 3;
        MenuConfig();
        EXPECT_EQ(SelectConfig, c.end);
        EXPECT_EQ(s_config_capture_path[0], 0);
        EXPECT_TRUE(std::filesystem::exists(png));
        std::filesystem::remove(png);
    }
    cfgtest::RemoveTree(shots);
}

// While the controls screen waits for a new key, the status line and the
// cell alternate between two prompts on the game clock's 256 ms cycle: each
// lasts 128 ms of game time. One pass of the wait is one step of the clock
// in charge, so under the virtual clock of a scripted run at 16 ms a step,
// and under the frame clock of a recording or a replay (16 ms a wait step),
// each prompt stays for 8 passes.
std::string s_capturePrompts;   // the cell's first character at each poll
const u8* PromptWatchingKeyboard() {
    const char c = KeyStrings[0][0][0];
    if (c == ' ' || c == '.') s_capturePrompts += c;
    return ScriptedKeyboard();
}
TEST_F(MenuTest, TheKeyPromptsAlternateEveryEightPassesOfASixteenMillisecondClock) {
    struct Case {
        const char* clock;
        int virtualClock, frameClock;
    } cases[] = {
        {"virtual clock of a scripted run", 1, 0},
        {"frame clock of a recording or a replay", 0, 1},
    };
    g_platform.KeyboardState = PromptWatchingKeyboard;
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        PlatformFake_State().tickStep = 0;
        FixedDtActive = FixedDtTicking = c.virtualClock;
        FixedDt = 16, FixedDtPaced = FixedDtSkipPresent = FixedDtOverlayPresent = 0;
        FixedDtNow = (u32)PlatformFake_State().ticks;
        s_frameClockValid = c.frameClock;
        s_frameClock = (u32)PlatformFake_State().ticks;
        s_waitSteps = 0;
        ManageTime();
        memset(KeyStrings, 0, sizeof KeyStrings);
        SelectConfig = 0;
        SelectKey = 0;
        s_script.clear();
        for (int i = 0; i < 4; i++) s_script.push_back({});
        Press({kReturn});   // wait for a new key for the cell of action 0
        for (int i = 0; i < 80; i++) s_script.push_back({});
        Press({kEscape});   // no new key after all; then Escape, Escape leave
        s_capturePrompts.clear();
        MenuConfig();
        EXPECT_EQ(DefKeys[0].key1, DefKeysDefault95[0].key1) << "Escape gave the cell its key back";
        // The runs of one prompt; the first and the last are cut by the
        // start and the end of the wait.
        std::vector<int> runs;
        for (size_t i = 0; i < s_capturePrompts.size(); i++) {
            if (i == 0 || s_capturePrompts[i] != s_capturePrompts[i - 1]) runs.push_back(0);
            runs.back()++;
        }
        ASSERT_GE(runs.size(), 6u) << s_capturePrompts;
        for (size_t i = 1; i + 1 < runs.size(); i++)
            EXPECT_TRUE(runs[i] >= 7 && runs[i] <= 9) << "run " << i << " of " << runs[i] << " passes: " << s_capturePrompts;
    }
    FixedDtActive = FixedDtTicking = 0;
    s_frameClockValid = 0;
    PlatformFake_State().tickStep = 10;
    InitInput();
}


// The dialog runs over a scene; the previous size it reverts to is one that
// the switch refuses, so that the answer shows without rebuilding the test
// screens.
struct RevertTest : MenuTest {
    std::string cfg;
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        cfgDir = cfgtest::MakeTempDir();
        cfg = cfgDir + "/zarn.cfg";
        snprintf(PathConfigFile, sizeof PathConfigFile, "%s", cfg.c_str());
        OrgPtrDef = nullptr;
    }
    void TearDown() override {
        PathConfigFile[0] = 0;
        cfgtest::RemoveTree(cfgDir);
        NewCube = -1;
        NbObjets = 0;
        MenuTest::TearDown();
        // The scene's palette and shade tables lived in the freed main buffer.
        PtrCLUTGouraud = nullptr;
        PtrPal = nullptr;
    }
    std::string Run() {
        Res_BeginRevertCountdown(100, 100);
        EXPECT_TRUE(Res_HasPendingRevert());
        StderrCapture err;
        Res_RunRevertDialogIfPending();
        EXPECT_FALSE(Res_HasPendingRevert());
        return err.Finish();
    }
};

TEST_F(RevertTest, AnswersByKeyAndSelection) {
    struct Case {
        const char* name;
        std::vector<std::vector<u32>> presses;
        bool keep;
    } cases[] = {
        {"return at once: the revert row is selected first", {{kReturn}}, false},
        {"space at once", {{44}}, false},
        {"down then return", {{kDown}, {kReturn}}, true},
        {"down, up, return", {{kDown}, {kUp}, {kReturn}}, false},
        {"keypad 2 then keypad enter", {{90}, {88}}, true},
        {"Y", {{28}}, true}, {"J", {{13}}, true}, {"O", {{18}}, true}, {"S", {{22}}, true},
        {"N after moving to keep", {{kDown}, {17}}, false},
        {"escape", {{kEscape}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_script.clear();
        s_script.push_back({});   // the latch at entry
        s_script.push_back({});   // a pass that releases the suppressed directions
        for (auto& p : c.presses) Press(p);
        std::remove(cfg.c_str());
        const std::string out = Run();
        const std::string line = std::string("Res_Switch: revert dialog -> ") + (c.keep ? "KEEP" : "REVERT") +
                                 " (target was 640x480)\n";
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // Keeping writes the configuration; reverting switches back instead.
        EXPECT_EQ(std::filesystem::exists(cfg), c.keep);
        EXPECT_EQ(out.find("Res_Switch: invalid target 100x100") != std::string::npos, !c.keep) << out;
    }
}

TEST_F(RevertTest, CountdownRevertsAndGameTimeStands) {
    PlatformFake_State().tickStep = 250;
    // No key at all: every poll of the script is empty, then the fallback
    // would press Escape, so give more empty polls than the countdown needs.
    for (int i = 0; i < 400; i++) s_script.push_back({});
    ManageTime();
    const u32 before = TimerRefHR;
    PlatformFake_State().presents.clear();
    const std::string out = Run();
    EXPECT_NE(out.find("Res_Switch: revert dialog -> REVERT (target was 640x480)\n"), std::string::npos) << out;
    EXPECT_GT(s_script.size(), 0u) << "the dialog ended by its countdown";
    EXPECT_LT(TimerRefHR - before, 2000u) << "the dialog's time does not count";
    EXPECT_FALSE(std::filesystem::exists(cfg));
    EXPECT_GT(PlatformFake_State().presents.size(), 5u);
}

// The resolution list over real screens built at 640 x 480.
struct ResMenuTest : testing::Test {
    std::string dir;
    std::deque<Poll> saved;
    void SetUp() override {
        PlatformFake_Install();
        PlatformFake_State().displayW = 1920;
        PlatformFake_State().displayH = 1080;
        PlatformFake_State().tickStep = 10;
        dir = cfgtest::MakeTempDir();
        snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", dir.c_str());
        OrgPtrDef = nullptr;
        g_baseW = g_baseH = 0;
        NumCube = -1;
        SetMainBufferScreenRows(640, 480);
        InitMainBuffer();
        ASSERT_TRUE(InitGraphics(640, 480, false));
        BoxInit();
        Events_Reset();
        Input_Reset();
        InitInput();
        g_platform.KeyboardState = ScriptedKeyboard;
        s_script.clear();
        s_polls = 0;
        FlagMenuMouse = 0;
        FlagShadeMenu = 0;
        s_menuMarkRow = -1;
    }
    void TearDown() override {
        BoxClear();
        FreeMainBuffer();
        NormFree(Log);
        std::free(Phys);
        Log = Screen = Phys = nullptr;
        ModeDesiredX = ModeResX = 640;
        ModeDesiredY = ModeResY = 480;
        g_baseW = g_baseH = 0;
        g_resShouldPersist = 0;
        g_resSavedW = g_resSavedH = 0;
        PathConfigFile[0] = 0;
        Input_Reset();
        Events_Reset();
        PlatformFake_Restore();
        cfgtest::RemoveTree(dir);
    }
};

TEST_F(ResMenuTest, ListMarksTheCurrentSizeAndSwitches) {
    BuildResolutionMenu();
    ASSERT_EQ(s_resMenuCount, 4);
    EXPECT_EQ(ResolutionMenu[1], 5);
    EXPECT_EQ(ResolutionMenu[5], kMenuBackText);
    EXPECT_EQ(ResolutionMenu[7], 2200);
    EXPECT_EQ(s_menuMarkRow, 1);
    EXPECT_EQ(ResolutionMenu[0], 1);
    char text[256];
    MenuRowText(2202, text);
    EXPECT_STREQ(text, "1280x720");

    // The entry of the current size changes nothing and writes nothing.
    ApplyResolutionChoice(640, 480);
    EXPECT_EQ(ModeDesiredX, 640u);
    EXPECT_FALSE(std::filesystem::exists(PathConfigFile));

    // Down twice to 1280x720, choose it; the list stays open, then back.
    s_script.clear();
    for (int i = 0; i < 4; i++) s_script.push_back({});
    s_script.push_back({{kDown}});
    s_script.push_back({});
    s_script.push_back({{kDown}});
    s_script.push_back({});
    s_script.push_back({{kReturn}});
    s_script.push_back({});
    s_script.push_back({});
    s_script.push_back({});
    s_script.push_back({{kEscape}});
    s_script.push_back({});
    ResolutionMenuRun();
    EXPECT_EQ(ModeDesiredX, 1280u);
    EXPECT_EQ(ModeDesiredY, 720u);
    EXPECT_EQ(ResolutionMenu[0], 3) << "the selection stays on the chosen row";
    EXPECT_TRUE(std::filesystem::exists(PathConfigFile));
    EXPECT_EQ(s_menuMarkRow, -1) << "leaving clears the mark";
    EXPECT_EQ(s_resMenuCount, 0);
}

}  // namespace
