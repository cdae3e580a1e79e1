// The in-game hotkeys and the save screens, driven by scripted polls of the
// fake keyboard on the generated game: save from the save key, the list, load
// back into the same state, rename, delete, pause, the screenshot key, and the
// screens at the smallest and a large render size.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>
#include "tests/game_fixture.h"
#include "data/atomicfile.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "game/savenames.h"
#include "media/media.h"
#include "media/mixer.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/timer.h"
#include "data/hqr.h"
#include "render/box.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/screenshot.h"
#include "render/sprite.h"
#include "ui/holomap_internal.h"
#include "ui/ui.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 kA = 4, kB = 5, kD = 7, kL = 15, kP = 19, kS = 22, kX = 27, kY = 28, kReturn = 40, kEscape = 41,
              kBackspace = 42, kDown = 81, kF9 = 66, kKey1 = 30, kQ = 20, kHome = 74, kPageUp = 75, kDelete = 76,
              kEnd = 77, kPageDown = 78;
// Not keys: the pointer on the first row of the list with the button down, or
// up; 10 more for each row further down.
constexpr u32 kRowDown = 1000, kRowUp = 1001;
// Not keys either: the wheel turned by n steps (negative: towards the start).
constexpr u32 kWheel0 = 3000;
constexpr u32 Wheel(int n) { return (u32)((int)kWheel0 + n); }

std::deque<std::vector<u32>> s_script;
int s_idle;
u8 s_keyboard[512];

// Each poll takes the next scripted set of held keys. Past the script no key
// is held; a screen that still waits long after gets Escape on every other
// poll, so that a test expecting an end fails instead of hanging.
const u8* ScriptedKeyboard() {
    memset(s_keyboard, 0, sizeof s_keyboard);
    if (!s_script.empty()) {
        for (u32 k : s_script.front()) {
            if (k >= kWheel0 - 100 && k <= kWheel0 + 100) {
                MouseWheelYAccum += (int)k - (int)kWheel0;
            } else if (k >= kRowDown) {
                MouseX = (s32)ModeDesiredX / 2, MouseY = 205 + 60 * (s32)((k - kRowDown) / 10);
                Click = (k - kRowDown) % 10 == 0;
                s_mouseMotionFlag = 1;
            } else {
                s_keyboard[k] = 1;
            }
        }
        s_script.pop_front();
    } else if (++s_idle > 4000 && (s_idle & 1)) {
        s_keyboard[kEscape] = 1;
    }
    return s_keyboard;
}

void Press(u32 key, int idleAfter = 1) {
    s_script.push_back({key});
    for (int i = 0; i < idleAfter; i++) s_script.push_back({});
}
void Idle(int polls) {
    for (int i = 0; i < polls; i++) s_script.push_back({});
}
void Type(std::initializer_list<u32> keys) {
    for (u32 k : keys) Press(k);
}

std::string StoredName(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string head(120, '\0');
    f.read(head.data(), (std::streamsize)head.size());
    return std::string(head.c_str() + 5);
}

struct SaveUi : GeneratedGame {
    std::string user;
    explicit SaveUi(u32 w = 640, u32 h = 480) : GeneratedGame(w, h) {}

    void SetUp() override {
        GeneratedGame::SetUp();
        char tmpl[] = "/tmp/zarn_saveui_XXXXXX";
        user = std::string(mkdtemp(tmpl)) + "/";
        fs::create_directories(user + "save/shoot");
        Directories_Forget();
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
        Events_Reset();
        Input_Reset();
        InitInput();
        PlatformFake_State().tickStep = 10;
        PlatformFake_State().dropPresents = true;
        g_platform.KeyboardState = ScriptedKeyboard;
        s_script.clear();
        s_idle = 0;
        FlagMenuMouse = 0;
        s_menuMouseRefCount = 0;
        SamplesEnable = 0;
        Language = 0;
        LastFileInit = -1;
        InitDial(0);
        FlagShadeMenu = 1;
        LastInputWasKeyboard = 1;
        PlayerName[0] = 0;
        memset(&g_saveKept, 0, sizeof g_saveKept);
        ClearIncrustDisp();
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        // The behaviour change that gives the hero a body is not here yet.
        if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
        ListObjet[0].Life = 50;
        FlagFade = 0;
        ClipWindowYMin = 0, ClipWindowYMax = (int)ModeDesiredY - 1;
        MemoClipWindow();
    }
    void TearDown() override {
        Input_Reset();
        Events_Reset();
        NewCube = -1;
        NbObjets = 0;
        FlagLoadGame = 0;
        NumVersion = 0xA4;
        CinemaMode = 0;
        directoriesUserDir[0] = GamePathname[0] = PlayerName[0] = 0;
        Directories_Forget();
        fs::remove_all(user);
        GeneratedGame::TearDown();
    }
    std::string Save(const std::string& file) const { return user + "save/" + file; }

    // One frame's input poll with the key held, then the hotkeys. The key is
    // still held at the next poll, as a key is while the hotkeys latch it.
    int HotKey(u32 key) {
        s_idle = 0;
        const std::vector<u32> held = key ? std::vector<u32>{key} : std::vector<u32>{};
        s_script.push_front(held);
        s_script.push_front(held);
        PollInput();
        return GereHotKeys();
    }
    // The screenshot key on the scene just drawn.
    void PressScreenshotKey() {
        s_script.clear();
        s_script.push_back({kF9});
        Idle(3);
        PollInput();
        ASSERT_EQ(Key, kF9);
        DoScreenshotKey();
    }
    // The save key, keyboard choice of the selected row, then the name typed.
    void SaveAs(std::initializer_list<u32> name, int downs = 0) {
        Idle(2);
        for (int i = 0; i < downs; i++) Press(kDown, 20);
        Press(kReturn, 2);
        Type(name);
        Press(kReturn, 3);
        EXPECT_EQ(HotKey(kS), STEP_DONE);
    }
};

TEST_F(SaveUi, SavedGameLoadsBackIntoTheSameState) {
    ListObjet[0].Obj.X += 333;
    ListVarGame[7] = -5;
    NbGoldPieces = 42;
    Weapon = 2;
    SaveAs({kA, kB});
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    EXPECT_EQ(StoredName(Save("ab.ZRN")), "ab");
    EXPECT_EQ(std::string(PlayerName), "ab");
    EXPECT_EQ(FlagFade, 0);

    const s32 heroX = ListObjet[0].Obj.X;
    ListObjet[0].Obj.X -= 1000;
    ListVarGame[7] = 0;
    NbGoldPieces = 0;
    Weapon = 1;
    Idle(2);
    Press(kReturn, 2);   // the only save is selected
    ASSERT_EQ(HotKey(kL), HOTKEY_RESTART);
    EXPECT_EQ(NumCube, 0);
    EXPECT_EQ(ListObjet[0].Obj.X, heroX);
    EXPECT_EQ(ListVarGame[7], -5);
    EXPECT_EQ(NbGoldPieces, 42);
    EXPECT_EQ(Weapon, 2);
    EXPECT_TRUE(fs::exists(Save("current.zrn")));   // the loaded game is the one to resume
}

// A load from the load key goes on from the game time the save was made at,
// with the hero's animation where it was against that clock, and leaves no
// pause of the clock open (the load's own pause is ended with the load
// screens'), so that a pause after it is still no game time.
TEST_F(SaveUi, ALoadFromTheLoadKeyGoesOnFromTheSavedTime) {
    constexpr u32 kSaved = 250000, kPlayedOn = 900000;
    T_OBJ_3D& hero = ListObjet[0].Obj;
    SetTimerHR(kSaved);
    ASSERT_EQ(CmptMemoTimerRef, 0);
    hero.StartTime = kSaved - 30, hero.LastTime = kSaved - 10, hero.NextTime = kSaved + 170;
    snprintf(PlayerName, sizeof PlayerName, "ab");
    snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    SetTimerHR(kPlayedOn);
    hero.StartTime = hero.LastTime = hero.NextTime = kPlayedOn;
    Idle(2);
    Press(kReturn, 2);   // the only save is selected
    ASSERT_EQ(HotKey(kL), HOTKEY_RESTART);
    EXPECT_EQ(CmptMemoTimerRef, 0);
    EXPECT_GE(TimerRefHR, kSaved);
    EXPECT_LT(TimerRefHR - kSaved, 1000u);
    EXPECT_EQ(hero.NextTime - hero.LastTime, 180u);
    EXPECT_LE(hero.LastTime - (kSaved - 1000), TimerRefHR - (kSaved - 1000));
    // A pause now is no game time.
    const u32 now = TimerRefHR;
    SaveTimer();
    PlatformFake_State().ticks += 5000;
    ManageTime();
    RestoreTimer();
    EXPECT_LT(TimerRefHR - now, 1000u);
}

// A save that is refused once the running game is gone (its scene missing, or
// its context damaged) gives the game back as it was, a scene change it had
// asked for included, writes no file and says so; a load that succeeds under
// --no-autosave keeps "current.zrn" as well.
TEST_F(SaveUi, RefusedLoadLeavesGameAndFilesAsTheyWere) {
    auto bytes = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    auto put32 = [](std::string& b, size_t at, u32 v) {
        for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i));
    };
    std::vector<u8> font(65536);
    ASSERT_GT(Load_HQR((dir + "/ress.hqr").c_str(), font.data(), font.size(), 1), 0u);
    PtrFont = font.data();
    struct NoFont {
        ~NoFont() { PtrFont = nullptr; }
    } noFont;
    snprintf(PlayerName, sizeof PlayerName, "ab");
    GetSavePath(GamePathname, "ab.ZRN");
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    const std::string good = bytes(Save("ab.ZRN"));
    const size_t ctx = 6 + 2 + 1 + kSavePictureSize;
    CurrentSaveGame();
    const std::string current = bytes(Save("current.zrn"));
    ASSERT_FALSE(current.empty());

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"scene missing", [&](std::string& b) { put32(b, 1, 999); }},
        {"context damaged", [&](std::string& b) { put32(b, ctx + 1478, 101); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        c.damage(bad);
        std::ofstream(Save("ab.ZRN"), std::ios::binary | std::ios::trunc) << bad;
        ListObjet[0].Obj.X += 500;
        ListVarGame[7] = 9;
        NbGoldPieces = 17;
        const s32 heroX = ListObjet[0].Obj.X;
        snprintf(PlayerName, sizeof PlayerName, "Mine");
        GetSavePath(GamePathname, "mine.ZRN");
        const std::string path = GamePathname;
        // A scene change the game had asked for before the key stays asked
        // for: the list's thumbnails named the refused save's scene meanwhile.
        NewCube = 4;
        Idle(2);
        Press(kReturn, 2);   // the only save is selected
        ASSERT_EQ(HotKey(kL), HOTKEY_RESTART);
        EXPECT_EQ(NewCube, 4);
        NewCube = -1;
        EXPECT_EQ(NumCube, 0);
        EXPECT_EQ(ListObjet[0].Obj.X, heroX);
        EXPECT_EQ(ListVarGame[7], 9);
        EXPECT_EQ(NbGoldPieces, 17);
        EXPECT_EQ(std::string(PlayerName), "Mine");
        EXPECT_EQ(std::string(GamePathname), path);
        EXPECT_EQ(bytes(Save("current.zrn")), current);
        EXPECT_EQ(bytes(Save("ab.ZRN")), bad);
        // "Load failed" over the darkened game.
        int text = 0;
        for (u32 y = ModeDesiredY / 2 - 18; y < ModeDesiredY / 2; y++)
            for (u32 x = 0; x < ModeDesiredX; x++) text += Log[y * ModeDesiredX + x] == 15;
        EXPECT_GT(text, 40);
    }

    std::ofstream(Save("ab.ZRN"), std::ios::binary | std::ios::trunc) << good;
    s_no_autosave = 1;
    Idle(2);
    Press(kReturn, 2);
    EXPECT_EQ(HotKey(kL), HOTKEY_RESTART);
    s_no_autosave = 0;
    EXPECT_EQ(std::string(PlayerName), "ab");
    EXPECT_EQ(bytes(Save("current.zrn")), current);
}

// A refused load or a failed save says why on the screen, under its label,
// and stays there long enough to be read, even while the key that chose the
// save is still held.
TEST_F(SaveUi, AFailedSaveOrLoadSaysWhyOnScreen) {
    std::vector<u8> font(65536);
    ASSERT_GT(Load_HQR((dir + "/ress.hqr").c_str(), font.data(), font.size(), 1), 0u);
    PtrFont = font.data();
    struct Undo {
        ~Undo() {
            PtrFont = nullptr;
            g_atomicWrite = Write;
            PlatformFake_State().dropPresents = true;
            PlatformFake_State().presents.clear();
        }
    } undo;
    snprintf(PlayerName, sizeof PlayerName, "ab");
    GetSavePath(GamePathname, "ab.ZRN");
    NumVersion = 0xA4;
    ASSERT_EQ(SaveGame(1), 1);
    {
        // The packed body's size word past any buffer.
        std::fstream f(Save("ab.ZRN"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(8);
        f.write("\xF0\xFF\xFF\xFF", 4);
    }
    // Text pixels (colour 15) of a presented frame in rows y0 .. y1 - 1.
    auto text = [](const PlatformFakePresent& p, u32 y0, u32 y1) {
        int n = 0;
        for (u32 y = y0; y < y1 && y < p.height; y++)
            for (u32 x = 0; x < p.width; x++) n += p.pixels[y * p.width + x] == 15;
        return n;
    };
    struct Case {
        const char* what;
        u32 key;
        std::function<void()> script;
        int result;
    } cases[] = {
        {"a damaged save loaded", kL,
         [] {
             Idle(2);
             for (int i = 0; i < 8; i++) s_script.push_back({kReturn});   // held on past the choice
         },
         HOTKEY_RESTART},
        {"a save on a full disk", kS,
         [] {
             g_atomicWrite = [](s32, const void*, u32) -> s32 {
                 errno = ENOSPC;
                 return -1;
             };
             Idle(2);
             Press(kReturn, 2);   // the save of the same name
             Press(kReturn, 3);   // its name kept
         },
         STEP_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlatformFake_State().dropPresents = false;
        PlatformFake_State().presents.clear();
        c.script();
        EXPECT_EQ(HotKey(c.key), c.result);
        g_atomicWrite = Write;
        PlatformFake_State().dropPresents = true;
        // The message: the label over the darkened screen, no list title above it.
        const u32 h = ModeDesiredY;
        const PlatformFakePresent* message = nullptr;
        for (const PlatformFakePresent& p : PlatformFake_State().presents)
            if (text(p, 7, 50) == 0 && text(p, h / 2 - 18, h / 2) > 40) message = &p;
        ASSERT_NE(message, nullptr);
        EXPECT_GT(text(*message, h / 2 + 30, h / 2 + 60), 40) << "no reason under the label";
        // Polled on, with nothing pressed, for the four seconds it stays (a
        // poll every 10 ms), the keys still held included.
        EXPECT_TRUE(s_script.empty()) << "the message went at once";
        EXPECT_GE(s_idle, 300) << "the message went at once";
        PlatformFake_State().presents.clear();
    }
}

TEST_F(SaveUi, RenamingASaveRemovesItsOldFile) {
    SaveAs({kA, kB});
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    // The list shows "ab" selected (the player's name), then the new-save row.
    Idle(2);
    Press(kReturn, 2);
    Type({kBackspace, kBackspace, kX, kY});
    Press(kReturn, 3);
    EXPECT_EQ(HotKey(kS), STEP_DONE);
    EXPECT_FALSE(fs::exists(Save("ab.ZRN")));
    ASSERT_TRUE(fs::exists(Save("xy.ZRN")));
    EXPECT_EQ(StoredName(Save("xy.ZRN")), "xy");
}

// A save made from the save key leaves the scene as it was: no scene change
// when none was asked for, and one the game had asked for still asked for,
// though the list's thumbnails read the scenes of the saves it shows.
TEST_F(SaveUi, SavingLeavesThePendingSceneChangeAsItWas) {
    SaveAs({kA, kB});
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    const struct {
        const char* what;
        s32 pending;
        std::initializer_list<u32> name;
        int downs;   // to the new-save row, past every save
    } cases[] = {{"none asked for", -1, {kX}, 1}, {"a change asked for", 4, {kY}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerName[0] = 0;   // the list opens on "ab", its first row
        NewCube = c.pending;
        SaveAs(c.name, c.downs);
        EXPECT_EQ(NewCube, c.pending);
        EXPECT_EQ(NumCube, 0);
    }
    NewCube = -1;
    EXPECT_TRUE(fs::exists(Save("x.ZRN")));
    EXPECT_TRUE(fs::exists(Save("y.ZRN")));
}

TEST_F(SaveUi, NamesThatAreRefusedOrAbandoned) {
    SaveAs({kA, kB});
    struct Case {
        const char* what;
        std::vector<u32> keys;   // typed after choosing the new-save row
        std::vector<std::string> files;
    } cases[] = {
        // Another save's name in other case: refused, the entry goes on with
        // the starting (empty) name, then "x" is accepted.
        {"taken name", {kA, kB, kReturn, kX, kReturn}, {"ab.ZRN", "x.ZRN"}},
        {"empty name", {kReturn, kY, kReturn}, {"ab.ZRN", "x.ZRN", "y.ZRN"}},
        // Escape abandons the entry and the list goes on; Escape again leaves.
        {"abandoned", {kB, kEscape, kEscape}, {"ab.ZRN", "x.ZRN", "y.ZRN"}},
    };
    int saves = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerName[0] = 0;   // the list opens on its first row
        Idle(2);
        Press(kDown, 20);    // ...down to the new-save row (past every save)
        Press(kDown, 20);
        Press(kDown, 20);
        Press(kReturn, 2);
        for (u32 k : c.keys) Press(k, k == kReturn || k == kEscape ? 3 : 1);
        HotKey(kS);
        s_script.clear();
        int files = 0;
        for (auto& e : fs::directory_iterator(user + "save"))
            if (e.is_regular_file() && e.path().extension() == ".ZRN") files++;
        saves = (int)c.files.size();
        EXPECT_EQ(files, saves);
        for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(Save(f))) << f;
    }
}

TEST_F(SaveUi, PadChoiceOfTheNewRowSavesUnderAnAutomaticName) {
    LastInputWasKeyboard = 0;
    Idle(2);
    Press(kReturn, 3);
    EXPECT_EQ(HotKey(kS), STEP_DONE);
    EXPECT_EQ(IsDatetimeReservedShape(PlayerName), 1) << PlayerName;
    ASSERT_TRUE(fs::exists(GamePathname)) << GamePathname;
    EXPECT_EQ(StoredName(GamePathname), std::string(PlayerName));
}

TEST_F(SaveUi, DeletingRemovesOnlyTheListedSave) {
    SaveAs({kA, kB});
    PlayerName[0] = 0;
    SaveAs({kX, kY}, 1);   // the new-save row is second
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    ASSERT_TRUE(fs::exists(Save("xy.ZRN")));
    CurrentSaveGame();
    // Load list: ab, xy. Down to xy, D, the question's second row deletes.
    snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
    PlayerName[0] = 0;
    Idle(2);
    Press(kDown, 20);
    Press(kD, 3);
    Press(kDown, 3);
    Press(kReturn, 3);
    Press(kEscape, 3);   // back in the list: leave
    EXPECT_EQ(HotKey(kL), STEP_DONE);
    EXPECT_FALSE(fs::exists(Save("xy.ZRN")));
    EXPECT_TRUE(fs::exists(Save("ab.ZRN")));
    EXPECT_TRUE(fs::exists(Save("current.zrn")));

    // Keeping it (the question's first row) removes nothing.
    PlayerName[0] = 0;
    Idle(2);
    Press(kD, 3);
    Press(kReturn, 3);
    Press(kEscape, 3);
    EXPECT_EQ(HotKey(kL), STEP_DONE);
    EXPECT_TRUE(fs::exists(Save("ab.ZRN")));
}

// Saves written straight to the folder under the stored names given.
void SaveUiWriteSaves(std::initializer_list<std::string> names) {
    for (const std::string& n : names) {
        snprintf(PlayerName, sizeof PlayerName, "%s", n.c_str());
        BuildSavePath(0, nullptr);
        ASSERT_EQ(SaveGame(1), 1) << n;
    }
    PlayerName[0] = 0;
}

std::vector<std::string> SaveFiles(const std::string& folder) {
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".ZRN") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The paging keys of a list of twelve saves: where the selection lands (the
// name Return loads) and which save the first of the five rows shows (the
// name a click on that row loads).
TEST_F(SaveUi, PagingKeysMoveTheSelectionAndTheRows) {
    SaveUiWriteSaves({"s00", "s01", "s02", "s03", "s04", "s05", "s06", "s07", "s08", "s09", "s10", "s11"});
    struct Case {
        const char* name;
        std::vector<u32> keys;
        const char* selected;
        const char* firstRow;
    } cases[] = {
        {"page down", {kPageDown}, "s05", "s05"},
        {"page down twice stops the rows at the last five", {kPageDown, kPageDown}, "s10", "s07"},
        {"page down past the end stops on the last", {kPageDown, kPageDown, kPageDown}, "s11", "s07"},
        {"end", {kEnd}, "s11", "s07"},
        {"end then page up", {kEnd, kPageUp}, "s06", "s06"},
        {"end, page up twice", {kEnd, kPageUp, kPageUp}, "s01", "s01"},
        {"page up past the start stops on the first", {kEnd, kPageUp, kPageUp, kPageUp}, "s00", "s00"},
        {"end then home", {kEnd, kHome}, "s00", "s00"},
    };
    FlagMenuMouse = 1;
    LastInputWasKeyboard = 1;
    for (const Case& c : cases) {
        for (bool click : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (click ? ", click on the first row" : ", return"));
            PlayerName[0] = 0;
            s_script.clear();
            Idle(2);
            for (u32 k : c.keys) Press(k, 2);
            if (click) {
                Press(kRowDown, 0);
                Press(kRowUp, 2);
            } else {
                Press(kReturn, 2);
            }
            EXPECT_EQ(ChoosePlayerName(0, 0), 1);
            EXPECT_STREQ(PlayerName, click ? c.firstRow : c.selected);
        }
    }
    FlagMenuMouse = 0;
}

// At a later start the load list opens on the player's own save, not on the
// autosave listed below it: the logos' look for a first launch lists the saves
// (which names the autosave) and leaves the player's name and the save named
// on the command line as they were.
TEST_F(SaveUi, TheLoadListOpensOnThePlayersOwnSaveAfterStartUp) {
    SaveUiWriteSaves({"anna"});
    SaveAutosave();
    ASSERT_TRUE(fs::exists(Save("autosave.zrn")));
    const int savedFirst = FirstGame;
    FirstGame = 0;
    snprintf(PlayerName, sizeof PlayerName, "anna");
    snprintf(GamePathname, sizeof GamePathname, "%s", Save("named.zrn").c_str());
    Boot_ShowLogos(0);
    FirstGame = savedFirst;
    EXPECT_STREQ(PlayerName, "anna");
    EXPECT_EQ(std::string(GamePathname), Save("named.zrn")) << "the save named on the command line";
    s_script.clear();
    Idle(2);
    Press(kReturn, 2);
    EXPECT_EQ(ChoosePlayerName(41, 0), 1);
    EXPECT_STREQ(PlayerName, "anna") << "Return loads the player's own save";
}

// Typing on a save with an automatic name replaces the name at the first key;
// Return alone keeps it automatic and gives it the time of this save.
TEST_F(SaveUi, TypingOverAnAutomaticNameReplacesIt) {
    const char* const old = "2001-01-01 00-00-00";
    struct Case {
        const char* what;
        std::vector<u32> typed;
        const char* name;   // null: a fresh automatic name
    } cases[] = {
        {"typed over", {kX, kY}, "xy"},
        {"return alone", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : SaveFiles(user + "save")) fs::remove(Save(f));
        SaveUiWriteSaves({old});
        snprintf(PlayerName, sizeof PlayerName, "%s", old);   // the list opens on it
        s_script.clear();
        Idle(2);
        Press(kReturn, 2);
        for (u32 k : c.typed) Press(k);
        Press(kReturn, 3);
        EXPECT_EQ(HotKey(kS), STEP_DONE);
        if (c.name) {
            EXPECT_STREQ(PlayerName, c.name);
        } else {
            EXPECT_EQ(IsDatetimeReservedShape(PlayerName), 1) << PlayerName;
            EXPECT_STRNE(PlayerName, old);
        }
        const std::vector<std::string> files = SaveFiles(user + "save");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(StoredName(Save(files[0])), std::string(PlayerName));
    }
}

// D, Backspace and Delete ask to delete the selected save, and do nothing on
// the new-save row, where Return then names a new save as usual.
TEST_F(SaveUi, DeleteKeysAskOnASaveAndNotOnTheNewRow) {
    struct Case {
        u32 key;
        bool newRow;
        std::vector<std::string> files;
    } cases[] = {
        {kD, false, {}},          {kBackspace, false, {}},          {kDelete, false, {}},
        {kD, true, {"ab.ZRN", "q.ZRN"}}, {kBackspace, true, {"ab.ZRN", "q.ZRN"}}, {kDelete, true, {"ab.ZRN", "q.ZRN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.newRow ? " on the new-save row" : " on a save"));
        for (const std::string& f : SaveFiles(user + "save")) fs::remove(Save(f));
        SaveUiWriteSaves({"ab"});
        s_script.clear();
        Idle(2);
        if (c.newRow) Press(kDown, 20);
        Press(c.key, 3);
        if (c.newRow) {
            Press(kReturn, 2);
            Type({kQ});
            Press(kReturn, 3);
        } else {
            Press(kDown, 3);   // the question's second row deletes
            Press(kReturn, 3);
            Press(kEscape, 3);
        }
        HotKey(kS);
        s_script.clear();
        EXPECT_EQ(SaveFiles(user + "save"), c.files);
    }
}

// Writing over a save with an automatic name by pad or mouse gives it a fresh
// automatic name: the old file goes, the new one holds the game.
TEST_F(SaveUi, OverwritingAnAutomaticSaveByPadOrMouseRenamesIt) {
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "pad");
        for (const std::string& f : SaveFiles(user + "save")) fs::remove(Save(f));
        SaveUiWriteSaves({"2001-01-01 00-00-00"});
        snprintf(PlayerName, sizeof PlayerName, "2001-01-01 00-00-00");
        FlagMenuMouse = mouse;
        s_script.clear();
        Idle(2);
        if (mouse) {
            Press(kRowDown, 0);
            Press(kRowUp, 3);
        } else {
            Press(kReturn, 3);
        }
        LastInputWasKeyboard = 0;
        EXPECT_EQ(HotKey(kS), STEP_DONE);
        EXPECT_EQ(IsDatetimeReservedShape(PlayerName), 1) << PlayerName;
        EXPECT_STRNE(PlayerName, "2001-01-01 00-00-00");
        const std::vector<std::string> files = SaveFiles(user + "save");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(StoredName(Save(files[0])), std::string(PlayerName));
        FlagMenuMouse = 0;
        LastInputWasKeyboard = 1;
    }
}

// A click chooses a save only when the button comes up on the row it went
// down on; dragged off to another row, it chooses nothing.
TEST_F(SaveUi, AClickChoosesOnlyTheRowItWentDownOn) {
    SaveUiWriteSaves({"s00", "s01", "s02"});
    struct Case {
        const char* what;
        u32 down, up;
        int result;
        const char* name;   // the player's name after the list
    } cases[] = {
        {"down and up on the first row", kRowDown, kRowUp, 1, "s00"},
        {"down and up on the second row", kRowDown + 10, kRowUp + 10, 1, "s01"},
        {"down on the first, up on the second", kRowDown, kRowUp + 10, 0, ""},
        {"down on the second, up on the first", kRowDown + 10, kRowUp, 0, ""},
    };
    FlagMenuMouse = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerName[0] = 0;
        s_script.clear();
        Idle(2);
        Press(c.down, 0);
        Press(c.up, 2);
        Press(kEscape, 2);
        EXPECT_EQ(ChoosePlayerName(0, 0), c.result);
        EXPECT_STREQ(PlayerName, c.name);
    }
    FlagMenuMouse = 0;
}

// A pointer that moved before the list showed (the window opening under it)
// and rests over a row picks nothing: Return takes the row the list opened
// on; a motion made over the list still picks the row under it.
TEST_F(SaveUi, AMotionFromBeforeTheListPicksNoRow) {
    SaveUiWriteSaves({"s00", "s01", "s02"});
    const struct {
        const char* what;
        bool moveOverTheList;
        const char* name;
    } cases[] = {
        {"resting pointer", false, "s00"},
        {"pointer moved over the second row", true, "s01"},
    };
    FlagMenuMouse = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerName[0] = 0;
        s_script.clear();
        MouseX = (s32)ModeDesiredX / 2, MouseY = 205 + 60;   // over the second row
        s_mouseMotionFlag = 1;
        Idle(2);
        if (c.moveOverTheList) Press(kRowUp + 10, 2);
        Press(kReturn, 3);
        EXPECT_EQ(ChoosePlayerName(0, 0), 1);
        EXPECT_STREQ(PlayerName, c.name);
    }
    FlagMenuMouse = 0;
}

// The sound fades follow a clock of their own: 10 ms a reading here.
static int s_fadeReadings;
static u64 CountingFadeClock() { return (u64)++s_fadeReadings * 10; }

TEST_F(SaveUi, CancelledScreensLeaveTheGameAsItWas) {
    SaveAs({kA, kB});
    ASSERT_TRUE(FindPlayerFile());
    const std::string listed = GamePathname;
    std::ifstream listedFile(listed, std::ios::binary);
    ASSERT_EQ(listedFile.get(), 0xA4) << "the listed save is packed";
    NewCube = -1;
    const u32 time = TimerRefHR;
    Sample_SetFadeClock(CountingFadeClock);
    struct Case {
        u32 key;
        const char* what;
    } cases[] = {{kS, "save"}, {kL, "load"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list opens on the save "ab" and shows its thumbnail; the
        // running game is written plainly, to a file of its own.
        snprintf(PlayerName, sizeof PlayerName, "ab");
        snprintf(GamePathname, sizeof GamePathname, "%s", Save("mine.zrn").c_str());
        NumVersion = 0x24;
        Idle(2);
        Press(kEscape, 3);
        s_fadeReadings = 0;
        EXPECT_EQ(HotKey(c.key), STEP_DONE);
        EXPECT_EQ(std::string(PlayerName), "ab");
        EXPECT_EQ(std::string(GamePathname), Save("mine.zrn"));
        EXPECT_EQ(NumVersion, 0x24);
        EXPECT_EQ(NewCube, -1);
        EXPECT_EQ(NumCube, 0);
        EXPECT_EQ(CmptMemoTimerRef, 0);
        // 200 ms of fade-out when the screen opens, and as much of fade-in
        // when it closes (not a jump back to full volume).
        EXPECT_GE(s_fadeReadings, 2 * 20);
    }
    Sample_SetFadeClock(nullptr);
    EXPECT_LT(TimerRefHR - time, 2000u);   // the screens did not count as game time
}

// Loading a save leaves the screen to the load's own screens: no fade to
// black; a new game fades out.
TEST_F(SaveUi, OnlyANewGameFadesToBlack) {
    SaveAs({kA, kB});
    PtrPal = PalettePcx;
    FlagBlackPal = 0;
    snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
    ASSERT_EQ(InitGame(-1), 1);
    EXPECT_EQ(FlagBlackPal, 0);
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(FlagBlackPal, 1);
}

TEST_F(SaveUi, SaveKeyIsRefusedWhereSavingIsNotAllowed) {
    struct Case {
        const char* what;
        void (*set)();
        void (*undo)();
    } cases[] = {
        {"scene 94", [] { NumCube = 94; }, [] { NumCube = 0; }},
        {"no autosave", [] { ListVarGame[157] = 1; }, [] { ListVarGame[157] = 0; }},
        {"hero dead", [] { ListObjet[0].Life = 0; }, [] { ListObjet[0].Life = 50; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        s_script.clear();
        Press(kReturn, 2);   // would choose the new-save row if the screen opened
        EXPECT_EQ(HotKey(kS), STEP_DONE);
        EXPECT_EQ(s_script.size(), 4u);   // no screen polled
        c.undo();
    }
    EXPECT_TRUE(fs::is_empty(user + "save/shoot") && !fs::exists(Save("save.ZRN")));
}

TEST_F(SaveUi, PauseFreezesGameTimeUntilAKey) {
    const u32 time = TimerRefHR;
    Idle(30);
    Press(kA, 2);
    EXPECT_EQ(HotKey(kP), STEP_DONE);
    EXPECT_TRUE(s_script.size() <= 2u);   // it waited through the idle polls
    EXPECT_EQ(CmptMemoTimerRef, 0);
    EXPECT_LT(TimerRefHR - time, 100u);
}

TEST_F(SaveUi, MenuKeyLeavesOrSkipsACutscene) {
    struct Case {
        u8 cinema;
        int result;
        s32 newCube;
    } cases[] = {{0, LOOP_TO_MENU, -1}, {1, LOOP_TO_MENU, -1}, {3, STEP_DONE, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cinema);
        NumCube = 0;
        CinemaMode = c.cinema;
        NewCube = -1;
        FlagFade = 0;
        ListVarGame[249] = 0;
        s_script.clear();
        EXPECT_EQ(HotKey(kEscape), c.result);
        EXPECT_EQ(NewCube, c.newCube);
        EXPECT_EQ(ListVarGame[249], c.newCube == -1 ? 0 : 1);
        EXPECT_EQ(CinemaMode, 0 + (c.result == LOOP_TO_MENU ? c.cinema : 0));
    }
    CinemaMode = 0;
    NumCube = 0;
}

TEST_F(SaveUi, WeaponKeyActsOncePerPress) {
    ListVarGame[2] = 1;   // the second weapon is owned
    ListVarGame[1] = 0;   // the first is not
    ListObjet[0].Move = 1;
    struct Step {
        u32 key;
        u8 before, after;
    } steps[] = {
        {kKey1 + 1, 1, 2},   // pressed: switches
        {kKey1 + 1, 1, 1},   // still held: nothing
        {0, 1, 1},           // released
        {kKey1 + 1, 1, 2},   // pressed again: switches again
        {0, 2, 2},
        {kKey1, 2, 2},       // a weapon not owned
    };
    for (const Step& s : steps) {
        Weapon = s.before;
        HotKey(s.key);
        EXPECT_EQ(Weapon, s.after) << s.key;
        ListObjet[0].Obj.Body = 0;   // the generated hero has no weapon bodies
    }
}

TEST_F(SaveUi, SpellKeyLooksUpKeyboardAndPadCodes) {
    struct Case {
        int action;
        T_DEF_KEY keys, pads;
        std::vector<u32> held;   // scancodes 0..511 or pad codes
        int down;
    } cases[] = {
        {32, {17, 0}, {0, 0}, {17}, 1},                 // the N key
        {32, {17, 0}, {0, 0}, {18}, 0},
        {34, {0, 6}, {0, 0}, {6}, 1},                   // second keyboard code
        {35, {0, 0}, {1030, 0}, {1030}, 1},             // a pad code in the high bitmap
        {35, {0, 0}, {0, 1031}, {1030}, 0},
        {33, {300, 0}, {0, 0}, {300}, 1},               // a keyboard code above 255
        {36, {17, 0}, {0, 0}, {17}, 0},                 // no such action
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        memset(TabKeys, 0, sizeof TabKeys);
        for (u32 code : c.held) {
            if (code < 256) TabKeys[code] |= 0x80;
            else TabKeys[0xE0 + code / 8] |= (u8)(1 << (code & 7));
        }
        if (c.action < kActionCount) DefKeys[c.action] = c.keys, GamepadKeys[c.action] = c.pads;
        EXPECT_EQ(SpellKeyDown(c.action), c.down);
    }
    memset(TabKeys, 0, sizeof TabKeys);
}

// A minimal reader of the PCX layout: header fields, run-length rows and the
// palette after the 0x0C marker.
struct Pcx {
    int w = 0, h = 0;
    std::vector<u8> pixels, palette;
};
bool ReadPcx(const std::string& path, Pcx* out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<u8> d((std::istreambuf_iterator<char>(f)), {});
    if (d.size() < 128 + 769 || d[0] != 10 || d[1] != 5 || d[2] != 1 || d[3] != 8 || d[65] != 1) return false;
    auto le16 = [&](size_t o) { return d[o] | d[o + 1] << 8; };
    out->w = le16(8) + 1, out->h = le16(10) + 1;
    if (le16(66) != out->w || le16(12) != out->w || le16(14) != out->h) return false;
    size_t p = 128;
    for (int y = 0; y < out->h; y++) {
        int x = 0;
        while (x < out->w && p < d.size()) {
            u8 b = d[p++], n = 1;
            if (b >= 0xC0) n = b & 0x3F, b = d[p++];
            for (; n && x < out->w; n--, x++) out->pixels.push_back(b);
        }
    }
    if (p + 769 != d.size() || d[p] != 0x0C) return false;
    out->palette.assign(d.begin() + (long)p + 1, d.end());
    return true;
}

TEST_F(SaveUi, ScreenshotKeyWritesTheFrameAsPcx) {
    NumPcxSave = 0;
    AffScene(1);
    std::vector<u8> frame(Log, Log + ModeDesiredX * ModeDesiredY);
    for (int i = 0; i < 2; i++) {
        s_script.clear();
        s_script.push_back({kF9});
        Idle(3);
        PollInput();
        ASSERT_EQ(Key, kF9);
        FlagFade = i;   // a faded screen still takes the shot
        DoScreenshotKey();
        memcpy(Log, frame.data(), frame.size());
    }
    for (const char* name : {"ZRN00000.PCX", "ZRN00001.PCX"}) {
        Pcx pcx;
        ASSERT_TRUE(ReadPcx(user + "save/shoot/" + name, &pcx)) << name;
        EXPECT_EQ(pcx.w, (int)ModeDesiredX);
        EXPECT_EQ(pcx.h, (int)ModeDesiredY);
        EXPECT_TRUE(pcx.pixels == frame) << "the frame without the message";
        EXPECT_EQ(0, memcmp(pcx.palette.data(), PtrPal, 768));
    }
    // An independent reader agrees on the size.
    const std::string cmd = "identify -format '%w %h' '" + user + "save/shoot/ZRN00000.PCX' 2>/dev/null";
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char line[64] = "";
        const bool got = fgets(line, sizeof line, p) != nullptr;
        if (pclose(p) == 0 && got) {
            EXPECT_EQ(std::string(line), std::to_string(ModeDesiredX) + " " + std::to_string(ModeDesiredY));
        }
    }
    EXPECT_EQ(CmptMemoTimerRef, 0);
}

// The "Saving Screen into <path>" line shows inside the screen for two seconds
// of game time; then the next frame redraws the whole scene over it.
TEST_F(SaveUi, ScreenshotMessageStandsInsideTheScreenAndGoesInTime) {
    NumPcxSave = 0;
    AffScene(1);
    PressScreenshotKey();
    // A text row below the top edge, the whole line inside the screen.
    EXPECT_GE(TextYMin, 8);
    EXPECT_LT(TextYMax, (int)ModeDesiredY);
    EXPECT_GE(TextXMin, 0);
    EXPECT_LT(TextXMax, (int)ModeDesiredX);
    EXPECT_EQ(TextXMax - TextXMin + 1, 8 * (int)(strlen("Saving Screen into ") + strlen(NamePcxSave)));
    const u32 shown = TimerRefHR;
    PollInput();
    ASSERT_NE(Key, kF9);
    FirstTime = 0;
    const struct {
        u32 after;
        int redraw;
    } steps[] = {{0, 0}, {1999, 0}, {2000, 1}, {2500, 0}};
    for (const auto& st : steps) {
        TimerRefHR = shown + st.after;
        DoScreenshotKey();
        EXPECT_EQ(FirstTime, st.redraw) << st.after;
        FirstTime = 0;
    }
}

// Both screenshot keys, the game's and the holomap's, put their line at the
// same place inside the screen, ink on the work screen where it says.
TEST_F(SaveUi, ScreenshotMessageOfTheGameAndOfTheHolomapStandAlike) {
    const struct {
        const char* what;
        std::function<void()> press;
    } keys[] = {
        {"in the game", [&] { PressScreenshotKey(); }},
        {"on the holomap", [&] { HoloScreenshot(); }},
    };
    int place[2][4] = {};
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(keys[k].what);
        NumPcxSave = 0;
        AffScene(1);
        TextXMin = TextYMin = TextXMax = TextYMax = -1;
        keys[k].press();
        EXPECT_GE(TextYMin, 8);
        EXPECT_LT(TextYMax, (int)ModeDesiredY);
        EXPECT_GE(TextXMin, 0);
        EXPECT_LT(TextXMax, (int)ModeDesiredX);
        EXPECT_EQ(TextXMax - TextXMin + 1, 8 * (int)(strlen("Saving Screen into ") + strlen(NamePcxSave)));
        int ink = 0;
        for (int y = std::max(TextYMin, 0); y <= TextYMax && y >= 0; y++)
            for (int x = std::max(TextXMin, 0); x <= TextXMax && x >= 0; x++) ink += Log[y * ModeDesiredX + x] == 15;
        EXPECT_GT(ink, 100) << "the line's letters on the work screen";
        const int at[4] = {TextXMin, TextYMin, TextXMax, TextYMax};
        std::copy(at, at + 4, place[k]);
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(place[0][i], place[1][i]) << i;
}

// Past the last picture number there is none to take: the screenshot keys
// refuse the picture, saying so on the screen, and the picture already at the
// last number keeps its bytes. A number beyond the last in the folder
// (INT_MAX and more) leaves none either, and nothing new is written.
TEST_F(SaveUi, TheScreenshotKeysRefuseAPictureWhenNoNumberIsLeft) {
    const std::string shoot = user + "save/shoot/", last = shoot + "ZRN2147483647.PCX";
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(shoot)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    const struct {
        const char* what;
        std::function<void()> press;
    } keys[] = {
        {"in the game", [&] { PressScreenshotKey(); }},
        {"on the holomap", [&] { HoloScreenshot(); }},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        fs::remove_all(shoot);
        fs::create_directories(shoot);
        std::ofstream(shoot + "ZRN2147483646.PCX") << "earlier";
        NumPcxSave = 0;
        AffScene(1);
        k.press();
        ASSERT_EQ(std::string(NamePcxSave), last);
        const std::string first = bytes(last);
        ASSERT_EQ(first.size() > 128 ? first[0] : 0, 10) << "a PCX picture at the last number";
        memset(Log, 3, ModeDesiredX * ModeDesiredY);   // another frame
        TextXMin = TextYMin = TextXMax = TextYMax = -1;
        k.press();
        EXPECT_TRUE(bytes(last) == first) << "the picture at the last number was replaced";
        EXPECT_EQ(std::string(NamePcxSave), "");
        EXPECT_EQ(TextXMax - TextXMin + 1, 8 * (int)strlen(kScreenshotRefusedLine)) << "the refusal on the screen";
        EXPECT_EQ(names(), (std::vector<std::string>{"ZRN2147483646.PCX", "ZRN2147483647.PCX"}));

        fs::remove_all(shoot);
        fs::create_directories(shoot);
        std::ofstream(shoot + "ZRN99999999999.PCX") << "far";
        NumPcxSave = 0;
        k.press();
        k.press();
        EXPECT_EQ(names(), std::vector<std::string>{"ZRN99999999999.PCX"});
        EXPECT_EQ(bytes(shoot + "ZRN99999999999.PCX"), "far");
    }
}

TEST(SaveThumbnails, CopiedClippedToTheScreenInAFrame) {
    TestScreen screen(640, 480);
    std::vector<u8> thumb(160 * 120);
    for (size_t i = 0; i < thumb.size(); i++) thumb[i] = (u8)(16 + i % 160 % 200);
    struct Case {
        int x, y;
        int firstCol, lastCol;   // screen columns that receive thumbnail pixels
    } cases[] = {{240, 50, 240, 399}, {540, 10, 540, 639}, {-40, 130, 0, 119}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        memset(Log, 7, 640 * 480);
        BoxReset();
        DrawScreenSaveNoFlip(thumb.data(), c.x, c.y);
        const int row = c.y + 60;
        for (int x = c.firstCol; x <= c.lastCol; x++)
            ASSERT_EQ(Log[row * 640 + x], thumb[60 * 160 + (x - c.x)]) << x;
        if (c.firstCol > 1) {
            EXPECT_EQ(Log[row * 640 + c.firstCol - 2], 7);   // outside the frame
        }
        if (c.lastCol < 638) {
            EXPECT_EQ(Log[row * 640 + c.lastCol + 2], 7);
        }
    }
}

// The load zoom grows the scene out of the thumbnail over 600 ms of game
// time, drawing a frame a pass and reading no input. It ends under every clock
// that can be in charge: the wall clock, the virtual clock of a scripted run
// (each present steps it), and the frame clock of a recording or a replay,
// which only a poll or a wait step moves (a recording without --fixed-dt).
TEST(SaveThumbnails, TheLoadZoomEndsUnderEveryClock) {
    TestScreen screen(640, 480);
    PlatformFake_State().dropPresents = true;
    static int s_presents;
    static bool (*s_present)(const PresentFrameDesc*);
    s_present = g_platform.Present;
    g_platform.Present = [](const PresentFrameDesc* f) {
        // A ceiling against the hang: the zoom checks this at every pass.
        if (++s_presents >= 2000) DbgSkipModals = 1;
        return s_present(f);
    };
    struct Case {
        const char* clock;
        u64 wallStep;   // what the wall clock moves at each reading
        int virtualClock, frameClock;
    } cases[] = {
        {"wall clock", 10, 0, 0},
        {"virtual clock, ticking", 0, 1, 0},
        {"frame clock of a recording or a replay", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        PlatformFake_State().tickStep = c.wallStep;
        FixedDtActive = FixedDtTicking = c.virtualClock;
        FixedDt = 16, FixedDtPaced = FixedDtSkipPresent = 0;
        FixedDtNow = (u32)PlatformFake_State().ticks;
        s_frameClockValid = c.frameClock;
        s_frameClock = (u32)PlatformFake_State().ticks;
        s_waitSteps = 0;
        ManageTime();
        const u32 before = TimerRefHR;
        s_presents = 0;
        ZoomSavedGame(240, 50);
        const bool hung = DbgSkipModals != 0;
        DbgSkipModals = 0;
        EXPECT_FALSE(hung) << s_presents << " frames drawn and the zoom went on";
        EXPECT_GT(s_presents, 10) << "the zoom grows over several frames";
        EXPECT_GE((s32)(TimerRefHR - before), 540) << "it ends once its time has passed";
    }
    FixedDtActive = FixedDtTicking = 0;
    s_frameClockValid = 0;
    g_platform.Present = s_present;
}

TEST(SaveThumbnails, ListOrderIgnoresCase) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {{"abc", "ABC", 0}, {"Abc", "abd", -1}, {"b", "A", 1}, {"a", "ab", -1}, {"\x82t", "Zed", 1}};
    for (const Case& c : cases) {
        const int r = my_sort_function(&c.a, &c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}

// Every screen of the save and load keys at the smallest and a large size.
struct SaveUiSized : SaveUi, testing::WithParamInterface<std::pair<u32, u32>> {
    SaveUiSized() : SaveUi(GetParam().first, GetParam().second) {}
};

TEST_P(SaveUiSized, EveryScreenDraws) {
    SaveAs({kA, kB});
    PlayerName[0] = 0;
    SaveAs({kX}, 1);
    ASSERT_TRUE(fs::exists(Save("x.ZRN")));
    // The load list: down, the delete question kept, then load the first save.
    PlayerName[0] = 0;
    Idle(2);
    Press(kDown, 20);
    Press(kD, 3);
    Press(kReturn, 3);
    Press(kDown, 20);   // stays on the last row
    s_script.push_back({82});   // up to the first save
    Idle(20);
    Press(kReturn, 2);
    EXPECT_EQ(HotKey(kL), HOTKEY_RESTART);
    EXPECT_EQ(std::string(PlayerName), "ab");
    ShowSaveConfirmation(15);
    Idle(5);
    Press(kA, 2);
    EXPECT_EQ(HotKey(kP), STEP_DONE);
    s_script.clear();
    s_script.push_back({kF9});
    Idle(3);
    PollInput();
    DoScreenshotKey();
    EXPECT_TRUE(fs::exists(user + "save/shoot/ZRN00000.PCX") || NumPcxSave > 0);
    EXPECT_EQ(CmptMemoTimerRef, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SaveUiSized,
                         testing::Values(std::pair<u32, u32>{320, 200}, std::pair<u32, u32>{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace

namespace {

// The inventory key freezes game time while its screen is up and lets it run
// again afterwards: no pause is left open for the next screen to nest in (a
// later pause would then not freeze time, and its end would put the clock back
// to the inventory's).
TEST_F(SaveUi, TheInventoryKeyLeavesNoPauseOpen) {
    ASSERT_EQ(CmptMemoTimerRef, 0);
    FirstTime = 0;   // a frame drawn before: the scene is restored afterwards
    Idle(2);
    Press(kEscape, 3);   // closes the inventory
    EXPECT_EQ(HotKey(225), STEP_DONE);   // left Shift
    EXPECT_EQ(CmptMemoTimerRef, 0);
}

}  // namespace

namespace {

// While a replay runs, the recorded keys leave every file of the player's as
// it was: the save key writes nothing (and a rename removes no old save), the
// list's delete keeps the save, the current game's save is not written, and
// the screenshot key's picture goes into the recordings folder.
TEST_F(SaveUi, AReplayWritesNoneOfThePlayersFiles) {
    SaveAs({kA, kB});
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    const auto saves = [&] {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(user + "save"))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = saves();
    ASSERT_EQ(before, std::vector<std::string>{"ab.ZRN"});
    s_replaying = 1;
    struct Case {
        const char* what;
        std::function<void()> keys;
    } cases[] = {
        {"a new save", [&] { PlayerName[0] = 0; SaveAs({kX}, 1); }},
        {"a rename", [&] {
             Idle(2);
             Press(kReturn, 2);
             Type({kBackspace, kBackspace, kY});
             Press(kReturn, 3);
             EXPECT_EQ(HotKey(kS), STEP_DONE);
         }},
        {"a deletion", [&] {
             snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
             PlayerName[0] = 0;
             Idle(2);
             Press(kD, 3);
             Press(kDown, 3);
             Press(kReturn, 3);
             Press(kEscape, 3);
             EXPECT_EQ(HotKey(kL), STEP_DONE);
         }},
        {"the current game's save", [&] { EXPECT_EQ(CurrentSaveGame(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(PlayerName, sizeof PlayerName, "ab");
        snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
        c.keys();
        s_script.clear();
        EXPECT_EQ(saves(), before);
    }
    fs::create_directories(user + "recordings");   // start-up makes it
    NumPcxSave = 0;
    AffScene(1);
    PressScreenshotKey();
    EXPECT_EQ(std::string(NamePcxSave), user + "recordings/ZRN00000.PCX");
    HoloScreenshot();   // the holomap's own screenshot key
    s_replaying = 0;
    EXPECT_TRUE(fs::is_empty(user + "save/shoot"));
    for (const char* name : {"ZRN00000.PCX", "ZRN00001.PCX"})
        EXPECT_TRUE(fs::exists(user + "recordings/" + name)) << name;
}

}  // namespace

namespace {

// The game font as the boot sets it, for the screens' labels.
struct GameFontInUse {
    std::vector<u8> font = std::vector<u8>(1 << 16);
    const u8* keep = PtrFont;
    int leave = InterLeave, space = InterSpace;
    explicit GameFontInUse(const std::string& dir) {
        EXPECT_GT(Load_HQR((dir + "/ress.hqr").c_str(), font.data(), (u32)font.size(), 1), 0u);
        PtrFont = font.data();
        InterLeave = 2, InterSpace = 8;
    }
    ~GameFontInUse() { PtrFont = keep, InterLeave = leave, InterSpace = space; }
};

// Leaving the pause gives the scene back whole: no letter of the "Pause"
// label is left in the bottom-left corner, which shows the scene exactly as
// before the pause.
TEST_F(SaveUi, LeavingThePauseLeavesNoLetterBehind) {
    GameFontInUse font(dir);
    FirstTime = 0;
    AffScene(1);
    const size_t n = (size_t)ModeDesiredX * ModeDesiredY;
    const std::vector<u8> before(Log, Log + n);
    Idle(3);
    Press(kA, 2);
    ASSERT_EQ(HotKey(kP), STEP_DONE);
    AffScene(0);
    int changed = 0, firstX = -1;
    for (int y = ClipWindowYMax - 40; y <= ClipWindowYMax; y++)
        for (int x = 0; x < (int)ModeDesiredX / 2; x++)
            if (Log[TabOffLine[y] + x] != before[TabOffLine[y] + x]) {
                changed++;
                if (firstX < 0 || x < firstX) firstX = x;
            }
    EXPECT_EQ(changed, 0) << "pixels left from the label, the first at x " << firstX;
}

// The options opened over the game by their key (F4) label every row, the
// first one (back to the game) too, selected or not, in English and in
// German, whatever bank the scene's dialogues left loaded. A label is the
// pixels of the font's colour (15) in its row; the English and the German
// first rows differ.
namespace options_labels {
std::vector<bool> s_label[2];   // row 0's label with row 0, then row 1, selected
const u8* (*s_keys)();
// Each poll, before the keys: the label of the first row as the pass
// before drew it, kept by the row then selected.
const u8* LookingKeyboard() {
    const int sel = GameOptionMenu[0];
    if (GameOptionMenu[5] == 15 && sel <= 1 && ModeDesiredX == 640) {   // the options over the game
        std::vector<bool> ink;
        int n = 0;
        for (int y = 95 - 25; y <= 95 + 25; y++)
            for (int x = 320 - 274; x <= 320 + 274; x++) {
                ink.push_back(Log[TabOffLine[y] + x] == 15);
                n += ink.back();
            }
        if (n > 0) s_label[sel] = ink;
    }
    return s_keys();
}
}  // namespace options_labels

TEST_F(SaveUi, TheOptionsOverTheGameLabelTheirFirstRowInEveryLanguage) {
    using namespace options_labels;
    constexpr u32 kF4 = 61;
    GameFontInUse font(dir);
    // The text banks' buffers, as the start-up allocates them.
    std::vector<u8> text(40512), order(1536);
    u8 *const keptText = BufText, *const keptOrder = BufOrder;
    BufText = text.data(), BufOrder = order.data();
    FirstTime = 0;
    AffScene(1);
    s_keys = g_platform.KeyboardState;
    g_platform.KeyboardState = LookingKeyboard;
    std::vector<bool> first[2];
    for (int language : {0, 2}) {
        Language = language;
        ReloadTextLanguage(Island + 3);   // the scene's dialogues
        s_label[0].clear(), s_label[1].clear();
        GameOptionMenu[0] = 0;
        s_script.clear();
        Idle(6);
        Press(kDown, 6);     // the first row no longer selected
        Idle(6);
        Press(kEscape, 2);   // back to the game
        HotKey(kF4);
        EXPECT_EQ(LastFileInit, Island + 3) << "the scene's bank is back";
        for (int sel = 0; sel < 2; sel++) {
            int ink = 0;
            for (bool b : s_label[sel]) ink += b;
            EXPECT_GT(ink, 300) << "language " << language << ", row " << sel << " selected: the first row has no label";
        }
        first[language == 2] = s_label[0];
    }
    EXPECT_NE(first[0], first[1]) << "the German label is the English one";
    g_platform.KeyboardState = s_keys;
    Language = 0;
    ReloadTextLanguage(0);
    BufText = keptText, BufOrder = keptOrder;
    LastFileInit = NumMultiText = FileMultiText = -1;
    MaxText = 0;
    GameOptionMenu[0] = 0;
}

// The save list's new-save row shows a picture in the thumbnail's frame: a
// shape of several colours across a good part of it, not a thin bar.
TEST_F(SaveUi, TheNewSaveRowShowsAPicture) {
    T_HQR_HEADER* const keep = HQRPtrSprite;
    HQRPtrSprite = MakeCache("sprites.hqr", 1 << 20, 200, Sprite_BankFixup);
    ASSERT_NE(HQRPtrSprite, nullptr);
    UnsetClip();
    memset(Log, 0, (size_t)ModeDesiredX * ModeDesiredY);
    DrawCadreNewGame();
    const int x0 = (int)ModeDesiredX / 2 - 80, y0 = 50;
    int left = 160, right = -1, top = 120, bottom = -1;
    std::vector<int> seen(256, 0);
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            const u8 c = Log[TabOffLine[y0 + y] + x0 + x];
            seen[c]++;
            if (!c) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    HQR_Free_Ressource(HQRPtrSprite);
    HQRPtrSprite = keep;
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GE(right - left + 1, 160 / 3) << "picture width";
    EXPECT_GE(bottom - top + 1, 120 / 3) << "picture height";
    int colours = 0;
    for (int c = 1; c < 256; c++) colours += seen[c] >= 20;
    EXPECT_GE(colours, 3) << "a picture, not a plain block";
}

// The rows of a list of eight saves as Up, Down and the wheel move the
// selection: five rows show, the selection stays in them, and leaving them
// scrolls by one; the ends stop the selection (no wrap). The list opens on
// the player's save (in any case), with it on the last row when it lies
// further down, or on the last entry for a name no save bears. Return loads
// the selected save, a click on the first row the save that row shows.
TEST_F(SaveUi, UpDownAndTheWheelScrollTheFiveRows) {
    SaveUiWriteSaves({"s00", "s01", "s02", "s03", "s04", "s05", "s06", "s07"});
    constexpr u32 kUp = 82;
    const std::vector<u32> down5(5, kDown), up5(5, kUp);
    struct Case {
        const char* what;
        const char* player;   // the name the list opens with
        std::vector<u32> keys;
        const char* selected;
        const char* firstRow;
    } cases[] = {
        {"opens on the first", "", {}, "s00", "s00"},
        {"down to the fifth row", "", {kDown, kDown, kDown, kDown}, "s04", "s00"},
        {"down out of the rows scrolls one", "", down5, "s05", "s01"},
        {"down past the end stops on the last", "", {kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown, kDown},
         "s07", "s03"},
        {"up at the start stops", "", {kUp, kUp}, "s00", "s00"},
        {"opens on a save further down on the last row", "s07", {}, "s07", "s03"},
        {"opens on the fifth save", "s04", {}, "s04", "s00"},
        {"opens on the sixth save", "s05", {}, "s05", "s01"},
        {"opens on the save whatever its case", "S06", {}, "s06", "s02"},
        {"opens on the last for a name no save bears", "zz", {}, "s07", "s03"},
        {"up to the first row", "s07", {kUp, kUp, kUp, kUp}, "s03", "s03"},
        {"up out of the rows scrolls one", "s07", up5, "s02", "s02"},
        {"the wheel down", "", {Wheel(6)}, "s06", "s02"},
        {"the wheel down past the end", "s05", {Wheel(9)}, "s07", "s03"},
        {"the wheel up past the start", "s02", {Wheel(-5)}, "s00", "s00"},
        {"the wheel up out of the rows", "s07", {Wheel(-5)}, "s02", "s02"},
    };
    FlagMenuMouse = 1;   // the pointer reads the rows; the list then polls every pass
    LastInputWasKeyboard = 1;
    for (const Case& c : cases) {
        for (bool click : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (click ? ", click on the first row" : ", return"));
            snprintf(PlayerName, sizeof PlayerName, "%s", c.player);
            s_script.clear();
            Click = 0, s_mouseMotionFlag = 0, MouseWheelYAccum = 0;
            MouseX = MouseY = 0;
            // A direction counts once 150 ms passed since the rows were drawn.
            Idle(20);
            for (u32 k : c.keys) Press(k, 20);
            if (click) {
                Press(kRowDown, 0);
                Press(kRowUp, 2);
            } else {
                Press(kReturn, 2);
            }
            EXPECT_EQ(ChoosePlayerName(0, 0), 1);
            EXPECT_STREQ(PlayerName, click ? c.firstRow : c.selected);
        }
    }
    FlagMenuMouse = 0;
}

namespace {

// Key codes the fake keyboard hands out for scancodes 128 and up, so that a
// test can type any code (characters of every kind, codes of keys with no
// character); other scancodes keep the fake's own codes.
std::vector<u32> s_typedCodes;
u32 (*s_fakeKeycode)(u32, u16);
u32 TypedKeycode(u32 scancode, u16 modifiers) {
    if (scancode >= 128 && scancode - 128 < s_typedCodes.size()) return s_typedCodes[scancode - 128];
    return s_fakeKeycode(scancode, modifiers);
}
void TypeCodes(const std::vector<u32>& codes) {
    for (u32 c : codes) {
        auto at = std::find(s_typedCodes.begin(), s_typedCodes.end(), c);
        if (at == s_typedCodes.end()) at = s_typedCodes.insert(s_typedCodes.end(), c);
        Press(128 + (u32)(at - s_typedCodes.begin()));
    }
}
std::vector<u32> Codes(const std::string& text) {
    std::vector<u32> codes;
    for (char ch : text) codes.push_back((u8)ch);
    return codes;
}

}  // namespace

// A save name takes the characters 32 to 122 but for < > : " | \ and /;
// codes above 122, below 32 and of keys without a character are ignored.
// Backspace and the Left arrow delete, Return and keypad Enter validate. A
// name holds at most 99 characters, and no more once it reaches 229 pixels
// right of the screen's middle.
TEST_F(SaveUi, ASaveNameTakesOnlyTheCharactersAFileNameCanHold) {
    constexpr u32 kLeft = 0x40000050, kPadEnter = 0x40000058, kUpCode = 0x40000052, kF1Code = 0x4000003A;
    GameFontInUse font(dir);
    ASSERT_GT(SizeFont("a"), 0);
    std::string wide;   // 'a' up to the first width past 229 pixels each side
    while (SizeFont(wide.c_str()) / 2 <= 229) wide += 'a';
    ASSERT_LT(wide.size(), 99u);
    struct Case {
        const char* what;
        std::vector<u32> typed;   // then Return
        bool font;                // the game font measures the name, else no font
        std::string name;
    } cases[] = {
        {"refused marks", Codes("a<b>c:d\"e|f\\g/h"), true, "abcdefgh"},
        {"the ends of the range", {' ', '!', 'z', '{', '}', '~', 127, 31, 0xE9, 0x80}, true, " !z"},
        {"capitals, digits and marks", Codes("Zz09#$%&'()*+,-.;=?@[]^_`"), true, "Zz09#$%&'()*+,-.;=?@[]^_`"},
        {"keys without a character", {'a', kUpCode, kF1Code, 'b'}, true, "ab"},
        {"left and backspace delete", {'a', 'b', 'c', kLeft, 'd', 8, 'e'}, true, "abe"},
        {"99 characters", std::vector<u32>(120, 'q'), false, std::string(99, 'q')},
        {"229 pixels", std::vector<u32>(120, 'a'), true, wide},
    };
    s_fakeKeycode = g_platform.Keycode;
    g_platform.Keycode = TypedKeycode;
    for (const Case& c : cases) {
        for (bool padEnter : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (padEnter ? ", keypad enter" : ", return"));
            PtrFont = c.font ? font.font.data() : nullptr;
            PlayerName[0] = 0;
            s_script.clear();
            s_typedCodes.clear();
            Idle(2);
            Press(kReturn, 2);   // the new-save row, chosen by keyboard
            TypeCodes(c.typed);
            if (padEnter) TypeCodes({kPadEnter});
            else Press(kReturn, 3);
            EXPECT_EQ(ChoosePlayerName(0, 1), 2);
            EXPECT_EQ(std::string(PlayerName), c.name);
        }
    }
    g_platform.Keycode = s_fakeKeycode;
}

}  // namespace

// The save key's save shows, in the list and above the main menu, the game
// as it was when the key was pressed: the frame on the screen scaled down,
// neither the save list drawn over it, nor a darkened or black picture, nor
// the background the frame was drawn over.
TEST_F(SaveUi, TheSaveKeysThumbnailShowsTheGame) {
    const u32 w = ModeDesiredX, h = ModeDesiredY;
    ASSERT_EQ(w % kSavePictureW, 0u);
    ASSERT_EQ(h % kSavePictureH, 0u);
    const u32 sx = w / kSavePictureW, sy = h / kSavePictureH;
    // The frame shown (the game has drawn its frames already): colours
    // 16..255 in a pattern; the scene's background under it, kept in the
    // other buffer, one colour.
    FirstTime = 0;
    auto frame = [](u32 x, u32 y) { return (u8)(16 + ((x / 4) * 7 + (y / 4) * 3) % 240); };
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) Log[y * ScreenPitch + x] = frame(x, y), Screen[y * w + x] = 5;
    u8* const keptPal = PtrPal;
    PtrPal = PtrPalNormal;   // shown in the normal palette: no colour is mapped
    SaveAs({kA, kB});
    PtrPal = keptPal;
    ASSERT_TRUE(fs::exists(Save("ab.ZRN")));
    snprintf(GamePathname, sizeof GamePathname, "%s", Save("ab.ZRN").c_str());
    const u8* picture = LoadGameScreen();
    ASSERT_NE(picture, nullptr) << g_saveWhy;
    int wrong = 0, dark = 0, first = -1;
    for (u32 y = 0; y < kSavePictureH; y++)
        for (u32 x = 0; x < kSavePictureW; x++) {
            const u8 p = picture[y * kSavePictureW + x];
            dark += p < 16;
            if (p != frame(x * sx, y * sy)) {
                if (first < 0) first = (int)(y * kSavePictureW + x);
                wrong++;
            }
        }
    EXPECT_EQ(dark, 0) << "pixels of the picture are black or darkened";
    EXPECT_EQ(wrong, 0) << "first at " << first % (int)kSavePictureW << ", " << first / (int)kSavePictureW;
}
