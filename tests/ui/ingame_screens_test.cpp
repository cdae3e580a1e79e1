// The in-game screens driven by scripted keys on the fake platform: the
// behaviour menu's lines and boxes, the inventory's grid, use and refusals,
// the slate's pages, the game-over sequence, and every screen at a render
// size below and above 640x480.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "data/hqr.h"
#include "data/memory.h"
#include "devtools/commands.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/savefile.h"
#include "media/media.h"
#include "tests/game_fixture.h"
#include "app/boot.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "data/settings_vars.h"
#include "platform/timer.h"
#include "render/body.h"
#include "render/math3d.h"
#include "render/clip.h"
#include "render/bodydisplay.h"
#include "render/camera.h"
#include "render/palette.h"
#include "tools/fixture/effects.h"
#include "tools/fixture/ingame_screens.h"
#include "tools/fixture/screens.h"
#include "ui/ui.h"
#include "world/scene_palette.h"
#include "world/texanim.h"
#include "world/view.h"
#include "world/world.h"

namespace {

// The generated game in scene 0 on a test screen of any size, with the text
// banks, the item models and a palette.
struct ScreensWorld : GameWorld {
    TestScreen screen;
    std::vector<u8> text = std::vector<u8>(40512), order = std::vector<u8>(1536);
    std::vector<u8> palette = fixture::ScreenPalette(1);
    u8 *savedText = BufText, *savedOrder = BufOrder;
    bool ok = false;

    ScreensWorld(u32 w, u32 h) : screen(w, h) {}

    void Begin() {
        BufText = text.data(), BufOrder = order.data();
        LastFileInit = NumMultiText = FileMultiText = -1;
        std::string err;
        ASSERT_TRUE(Start(screen.w, screen.h, &err)) << err;
        ok = true;
        HQR_ObjFix = MakeCache("objfix.hqr", 200000, 200, ObjectBodyFromLE);
        PlatformFake_State().tickStep = 20;
        PlatformFake_State().dropPresents = true;
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
        ASSERT_EQ(NumCube, 0);
        PtrPal = PtrPalNormal = palette.data();
        InventoryAction = -1;
    }
    void End() {
        const char* off[] = {"key", "off"};
        cmd_key(2, off);
        Input_Reset();
        PtrPal = PtrPalNormal = nullptr;
        FlagBlackPal = 1;
        HQR_Free_Ressource(HQR_ObjFix);
        HQR_ObjFix = nullptr;
        NbObjets = 0;
        NewCube = -1;
        FlagFade = 0;
        if (ok) Stop();
        BufText = savedText, BufOrder = savedOrder;
        LastFileInit = NumMultiText = FileMultiText = -1;
        MaxText = 0;
    }
};

// Holds a key (a name of the console's key command, or a scancode) for some
// keyboard polls after a delay in polls.
void Hold(const std::string& key, int polls, int delay) {
    const std::string p = std::to_string(polls), d = std::to_string(delay);
    const char* argv[] = {"key", key.c_str(), p.c_str(), d.c_str()};
    cmd_key(4, argv);
}
void ClearKeys() {
    const char* off[] = {"key", "off"};
    cmd_key(2, off);
    Input_Reset();
}

struct Screens : testing::Test, ScreensWorld {
    Screens() : ScreensWorld(640, 480) {}
    void SetUp() override { Begin(); }
    void TearDown() override { End(); }
};

// ---- Behaviour menu -------------------------------------------------------------

TEST_F(Screens, TheTimedBehaviourDisplayClosesByItself) {
    Comportement = 2;
    Hold("right", 400, 0);   // never read: the timed display polls nothing
    const u32 before = TimerRefHR;
    MenuComportement(2000);
    EXPECT_EQ(Comportement, 2);
    EXPECT_LT(TimerRefHR - before, 100u) << "game time was frozen";
}

// ---- Inventory --------------------------------------------------------------------

// Every object body of the generated game, drawn as the inventory's grid draws
// it (a slot of 80 x 74 pixels, its focal factor, camera and light) on the
// slot's black, in the game's palette: big enough to make out and light enough
// to see, and inside its slot. A picture that shrinks to a dot, or is drawn in
// near-black colours, shows the player nothing.
TEST_F(Screens, EveryObjectBodyIsBigAndLightEnoughInItsSlot) {
    std::vector<u8> game(768 + 512);
    ASSERT_EQ(Load_HQR((dir + "/ress.hqr").c_str(), game.data(), game.size(), 0), 768u);
    const int cx = 320, cy = 240, w = (int)ModeDesiredX;
    // Every picture an item's variants show; the effects' own bodies that
    // share the archive (a box at 0, the thrown dart at 61) are drawn small on
    // purpose and left out.
    std::vector<int> pictures;
    for (const T_INV_OBJ& item : InitTabInv)
        for (int v = 0; v < 6; v++) {
            const int n = reinterpret_cast<const u8*>(&item)[18 + v];
            if (n != fixture::kObjFixBox && n != fixture::kObjFixDart &&
                std::find(pictures.begin(), pictures.end(), n) == pictures.end())
                pictures.push_back(n);
        }
    ASSERT_GE(pictures.size(), 40u);
    for (int n : pictures) {
        SCOPED_TRACE("picture " + std::to_string(n));
        const u8* body = (const u8*)HQR_Get(HQR_ObjFix, n, nullptr);
        ASSERT_NE(body, nullptr);
        memset(Log, 0, (size_t)w * ModeDesiredY);
        UnsetClipWindow();
        SetProjection(cx, cy, 128, 200, 200);
        SetPosCamera(0, 0, 0);
        SetAngleCamera(240, 0, 0);
        SetFollowCamera(15000);
        SetLightVector(896, 950);
        const int drawn = BodyDisplay(0, 0, 0, 0, 0, 0, body);
        int covered = 0, light = 0, x0 = w, y0 = (int)ModeDesiredY, x1 = -1, y1 = -1;
        for (int y = 0; y < (int)ModeDesiredY; y++)
            for (int x = 0; x < w; x++) {
                const u8 c = Log[y * w + x];
                if (c == 0) continue;
                covered++;
                light += std::max({game[3 * c], game[3 * c + 1], game[3 * c + 2]}) >= 96;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        EXPECT_GE(covered, 400) << "too small to make out (drawn " << drawn << ", screen box " << ScreenXMin << ","
                                << ScreenYMin << " to " << ScreenXMax << "," << ScreenYMax << ")";
        EXPECT_GE(light, covered / 2) << "too dark: " << light << " of " << covered << " pixels light";
        EXPECT_LE(x1 - x0 + 1, 80) << "wider than its slot";
        EXPECT_LE(y1 - y0 + 1, 74) << "taller than its slot";
    }
}

TEST_F(Screens, TheGridIndexFollowsTheGameState) {
    for (int i = 0; i < kNbInvObjs; i++) ListVarGame[i] = 0;
    ListVarGame[3] = 1;
    ListVarGame[36] = 1;   // past the grid: shares slot 31 with item 31
    Planet = 0;
    NbZlitosPieces = 7;
    MagicLevel = 2, MagicPoint = 30;
    InitTabIndir();
    EXPECT_EQ(TabIndir[3], 3);
    EXPECT_EQ(TabIndir[31], 36);
    EXPECT_EQ(TabIndir[8], 8) << "money is owned as soon as there is some";
    EXPECT_EQ(ListVarGame[8], 7);
    EXPECT_EQ(TabInv[8].Holding, 1);
    EXPECT_EQ(TabInv[19].Holding, 1);
    EXPECT_TRUE(TabInv[19].Value1 & 0x10) << "30 magic points are below 20 x level 2";
    EXPECT_FALSE(TabInv[39].Value1 & 0x10);
    EXPECT_EQ(TabIndir[0], 255);

    TabInv[5].Info0 = 99;   // a slot outside the grid is left out
    ListVarGame[5] = 1;
    InitTabIndir();
    for (u8 item : TabIndir) EXPECT_NE(item, 5);
    TabInv[5] = InitTabInv[5];
}

// Which money the grid shows and what it greys: the planet picks the coins,
// the magic level the ball's picture, the magic points whether the ball and
// the spell are greyed, and the penguin whether its item is.
TEST_F(Screens, TheGridGreysAndPaysByPlanetAndMagic) {
    struct Case {
        const char* name;
        int planet, level, points, penguin;
        int money, moneyPicture, ballPicture;
        bool ballGreyed, spellGreyed, penguinGreyed;
    };
    const Case cases[] = {
        {"first planet", 0, 2, 40, 1, 7, 1, 1, false, false, false},
        {"second planet still pays in its coins", 1, 2, 39, 0, 7, 1, 1, true, false, true},
        {"other planets pay in gold", 2, 3, 59, 1, 11, 0, 2, true, false, false},
        {"no magic points left", 3, 3, 0, 1, 11, 0, 2, true, true, false},
        {"no magic at all", 0, 0, 50, 1, 7, 1, 0, true, true, false},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kNbInvObjs; i++) ListVarGame[i] = 0;
        Planet = c.planet;
        NbZlitosPieces = 7, NbGoldPieces = 11;
        MagicLevel = c.level, MagicPoint = c.points;
        PingouinActif = c.penguin;
        InitTabIndir();
        EXPECT_EQ(ListVarGame[8], c.money) << c.name;
        EXPECT_EQ(TabInv[8].Holding, c.moneyPicture) << c.name;
        EXPECT_EQ(TabInv[19].Holding, c.ballPicture) << c.name;
        EXPECT_EQ(TabInv[1].Holding, c.ballPicture) << c.name;
        EXPECT_EQ((TabInv[19].Value1 & 0x10) != 0, c.ballGreyed) << c.name;
        EXPECT_EQ((TabInv[39].Value1 & 0x10) != 0, c.spellGreyed) << c.name;
        EXPECT_EQ((TabInv[14].Value1 & 0x10) != 0, c.penguinGreyed) << c.name;
    }
    PingouinActif = 0;
}

// An item with a gauge shows its Value0 as a bar along its slot's bottom,
// from empty at 0 to full at 100: a full bar covers its frame's right column
// too, and values past either end are held at them. The slot is drawn
// without the item's model so that the bar alone is in the slot's colours.
TEST_F(Screens, TheGaugeShowsTheValueUpToAFullBar) {
    constexpr int kItem = 3;                 // slot 3 is (16, 259)-(95, 332)
    constexpr int kRow = 326, kBar0 = 21;    // inside the bar's frame (20, 324)-(91, 328)
    constexpr u8 kFill = 73, kOutline = 15;
    struct Case {
        s32 value;
        int last;   // the last column filled, kBar0 - 1 for none
    } cases[] = {{0, kBar0 - 1}, {-20, kBar0 - 1}, {1, kBar0 - 1}, {2, 21}, {50, 55}, {99, 90}, {100, 91}, {250, 91}};
    const T_INV_OBJ saved = TabInv[kItem];
    T_HQR_HEADER* models = HQR_ObjFix;
    HQR_ObjFix = nullptr;
    for (int i = 0; i < kNbInvObjs; i++) ListVarGame[i] = 0;
    ListVarGame[kItem] = 1;
    TabInv[kItem].Value1 |= 4;
    InitTabIndir();
    ASSERT_EQ(TabIndir[kItem], kItem);
    InvSelect = 0, FlagZoomed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TabInv[kItem].Value0 = c.value;
        DrawOneInventory(kItem);
        int last = kBar0 - 1;
        while (last < 91 && Log[TabOffLine[kRow] + last + 1] == kFill) ++last;
        EXPECT_EQ(last, c.last);
        // The outline is one plain colour all round; only a full bar covers
        // the inside of its right column.
        int outline = 0;
        for (int x = 20; x <= 91; x++) outline += (Log[TabOffLine[324] + x] == kOutline) + (Log[TabOffLine[328] + x] == kOutline);
        for (int y = 325; y <= 327; y++) {
            outline += Log[TabOffLine[y] + 20] == kOutline;
            EXPECT_EQ(Log[TabOffLine[y] + 91], c.last == 91 ? kFill : kOutline) << y;
        }
        EXPECT_EQ(outline, 2 * 72 + 3);
    }
    HQR_ObjFix = models;
    TabInv[kItem] = saved;
}

// The grid runs down its columns: five slots to a column, 87 pixels between
// columns and 81 between rows. Each slot draws inside its own 80 x 74 box.
TEST_F(Screens, EachSlotIsDrawnInItsColumnAndRow) {
    for (int i = 0; i < kNbInvObjs; i++) ListVarGame[i] = 0;
    InitTabIndir();
    InvSelect = -1;
    struct Case {
        int slot, x0, y0;
    };
    const Case cases[] = {{0, 16, 16}, {4, 16, 340}, {5, 103, 16}, {12, 190, 178}, {34, 538, 340}};
    for (const Case& c : cases) {
        screen.FillLog(1);
        DrawOneInventory(c.slot);
        int x0 = 640, y0 = 480, x1 = -1, y1 = -1;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++)
                if (screen.L(x, y) != 1) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        EXPECT_EQ(x0, c.x0) << "slot " << c.slot;
        EXPECT_EQ(y0, c.y0) << "slot " << c.slot;
        EXPECT_EQ(x1, c.x0 + 79) << "slot " << c.slot;
        EXPECT_EQ(y1, c.y0 + 73) << "slot " << c.slot;
    }
}

TEST_F(Screens, ATimedInventoryClosesByItselfAndCanCapture) {
    const std::string png = Scratch() + "/inv.png";
    snprintf(s_inv_capture_path, sizeof s_inv_capture_path, "%s", png.c_str());
    s_inv_capture_countdown = 5;
    ListVarGame[3] = 1;
    SaveTimer();
    BackupScreen();
    MenuInventory(300);
    EXPECT_EQ(InventoryAction, -1);
    EXPECT_EQ(s_inv_capture_path[0], 0);
    FILE* f = fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(fread(sig, 1, 8, f), 8u);
    fclose(f);
    EXPECT_EQ(sig[1], 'P');

    SaveTimer();
    BackupScreen();
    MenuInventory(300);   // no capture: closes by the clock alone
    EXPECT_EQ(InventoryAction, -1);
}

// In an interior the 3D view's light is rebuilt from the light angles when the
// inventory closes: they are put back first, so the scene keeps its own light
// rather than the one the inventory turned its models under.
TEST_F(Screens, TheInventoryLeavesTheSceneItsLight) {
    ASSERT_EQ(CubeMode, 0);
    ASSERT_EQ(PtrInit3DView, &Init3DView);
    AlphaLight = 100, BetaLight = 2000;
    SetLightVector(AlphaLight, BetaLight);
    const int nx = NormalXLight, ny = NormalYLight, nz = NormalZLight;
    ListVarGame[3] = 1;
    SaveTimer();
    BackupScreen();
    MenuInventory(300);
    EXPECT_EQ(AlphaLight, 100);
    EXPECT_EQ(BetaLight, 2000);
    EXPECT_EQ(NormalXLight, nx);
    EXPECT_EQ(NormalYLight, ny);
    EXPECT_EQ(NormalZLight, nz);
}

// ---- Scripted keys ----------------------------------------------------------------------

// The bindings' lookup, which start-up builds, for the action bits of scripted keys.
struct Keyed : Screens {
    void SetUp() override {
        Screens::SetUp();
        InitInput();
    }
    void Again() {
        ClearKeys();
        InitInput();
    }
};
std::string Action(int n) { return std::to_string(DefKeys[n].key1); }

TEST_F(Keyed, TheBehaviourMenuFollowsTheKeys) {
    struct Case {
        const char* name;
        int var12, var22, protopack;
        bool tap;                // the menu key let go at once: the menu stays open
        std::vector<std::pair<const char*, int>> keys;
        int behaviour;
        int start = 0;
    };
    const Case cases[] = {
        {"right, then the menu key let go", 0, 0, 0, false, {{"right", 8}}, 1},
        {"left wraps to the last box", 0, 0, 0, false, {{"left", 8}}, 3},
        {"a tap leaves it open until escape", 0, 0, 0, true, {{"right", 8}, {"esc", 20}}, 1},
        {"down finds every line locked", 0, 0, 0, false, {{"down", 8}}, 0},
        {"down opens line 1 with variable 12", 1, 0, 0, false, {{"down", 8}}, 4},
        {"up reaches line 3 with variable 22", 0, 1, 0, false, {{"up", 8}}, 6},
        {"line 1 gets a second box with the protopack", 1, 0, 1, false, {{"down", 8}, {"right", 20}}, 8},
        {"a shorter line clamps the selection", 0, 1, 0, false, {{"right", 8}, {"right", 16}, {"up", 24}}, 6},
        {"right from the last box wraps to the first", 0, 0, 0, false, {{"right", 8}}, 0, 3},
        {"right on a line of one box stays", 0, 1, 0, false, {{"right", 8}}, 6, 6},
        {"left from the first box of two wraps to the second", 1, 0, 1, false, {{"left", 8}}, 8, 4},
    };
    PlatformFake_State().tickStep = 5;   // a tap lets go of the key within 40 ms
    for (const Case& c : cases) {
        Comportement = (u8)c.start;
        ListVarGame[12] = (s16)c.var12;
        ListVarGame[22] = (s16)c.var22;
        TabInv[12].Holding = (s16)c.protopack;
        Hold(Action(5), c.tap ? 1 : 40, 0);
        for (auto& k : c.keys) Hold(k.first, 2, k.second);
        MenuComportement(0);
        EXPECT_EQ(Comportement, c.behaviour) << c.name;
        Again();
    }
}

// Choosing another behaviour while driving leaves the car: the hero walks
// again and the car stands where he left it; keeping the car changes nothing.
TEST_F(Keyed, AnotherBehaviourLeavesTheCar) {
    ASSERT_GE(NbObjets, 2);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> keys;   // pressed in the menu, from the car's line
        int behaviour;
        bool inCar;
    } cases[] = {
        {"down to the first line", {{"down", 8}}, 0, false},
        {"right stays on the car", {{"right", 8}}, 12, true},
        {"down, then up leads back to the car", {{"down", 8}, {"up", 20}}, 12, true},
    };
    PlatformFake_State().tickStep = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T_OBJET& hero = ListObjet[0];
        Comportement = 12;
        hero.Move = 12;
        hero.WorkFlags |= WF_VEHICLE;
        NumBuggy = 1 | 0x80;
        ListObjet[1].Obj.X = hero.Obj.X + 5000;
        Hold(Action(5), 40, 0);
        for (auto& k : c.keys) Hold(k.first, 2, k.second);
        MenuComportement(0);
        EXPECT_EQ(Comportement, c.behaviour);
        EXPECT_EQ((hero.WorkFlags & WF_VEHICLE) != 0, c.inCar);
        EXPECT_EQ(hero.Move == 12, c.inCar);
        // The car is put down beside the hero, not left where it was.
        EXPECT_EQ(std::abs(ListObjet[1].Obj.X - hero.Obj.X) < 5000, !c.inCar) << ListObjet[1].Obj.X - hero.Obj.X;
        hero.WorkFlags &= ~WF_VEHICLE;
        Again();
    }
}

TEST_F(Keyed, UsingAnItemHandsItToTheGame) {
    ListVarGame[3] = 1;
    InvSelect = 3;
    Hold("enter", 2, 10);
    SaveTimer();
    BackupScreen();
    MenuInventory(0);
    EXPECT_EQ(InventoryAction, 3);
    EXPECT_EQ(InvCoul, 72);
    // The frame's simulation step runs at once for the item used.
    FirstTime = 0;
    LastInput = (s32)Input;
    LastSimRefHR = TimerRefHR;
    u32 times[kMaxSimSteps];
    u32 last = LastSimRefHR;
    EXPECT_EQ(PlanSimSteps(16, TimerRefHR, &last, InventoryAction >= 0, times), 1);
}

// A key pressed and released between two polls, as a quick finger or a
// script types it: the platform's key state never shows it down, only its
// events do. It comes some pumps after the screen opened; when the screen
// has not closed long after, Escape and Space are held to end it.
void (*s_realPump)() = nullptr;
int s_pumps = 0, s_tapAt = 0, s_tapKey = 0;
bool s_forced = false;
void PumpWithTap() {
    s_realPump();
    if (++s_pumps == s_tapAt) {
        PlatformFake_PushKey(PEV_KEY_DOWN, (u32)s_tapKey);
        PlatformFake_PushKey(PEV_KEY_UP, (u32)s_tapKey);
    } else if (s_pumps == s_tapAt + 4000) {
        s_forced = true;
        PlatformFake_State().keyboard[41] = PlatformFake_State().keyboard[44] = 1;
    }
}

TEST_F(Keyed, AQuickTapIsSeenByEveryScreenThatWaitsForAKey) {
    struct Case {
        const char* name;
        int key;
        void (*open)();
    };
    const Case cases[] = {
        {"inventory, escape", 41,
         [] {
             SaveTimer();
             BackupScreen();
             MenuInventory(0);
         }},
        {"behaviour menu, escape", 41,
         [] {
             PlatformFake_State().tickStep = 5;   // its key let go within 40 ms keeps it open
             Hold(Action(5), 1, 0);
             MenuComportement(0);
             PlatformFake_State().tickStep = 20;
         }},
        {"found object, space", 44,
         [] {
             SaveTimer();
             DoFoundObj(1);
             RestoreTimer();
         }},
        {"main menu in the game, escape", 41,
         [] {
             BuildGameMainMenu(MENU_STATE_IN_GAME);
             EXPECT_EQ(DoGameMenu(GameMainMenu), kMenuCancel);
         }},
        {"options menu, escape", 41, [] { OptionsMenu(0); }},
        {"dialogue, escape", 41,
         [] {
             InitDial(3);
             NumObjDial = 0;
             Dial(0, 1);
         }},
        {"holomap, escape", 41,
         [] {
             SaveTimer();
             HoloMap();
             RestoreTimer();
         }},
    };
    if (ListObjet[0].Obj.Body == -1) ListObjet[0].Obj.Body = 0;
    s_realPump = g_platform.PumpEvents;
    g_platform.PumpEvents = PumpWithTap;
    for (const Case& c : cases) {
        s_pumps = 0, s_tapAt = 60, s_tapKey = c.key, s_forced = false;
        c.open();
        EXPECT_FALSE(s_forced) << c.name << ": the tap was lost";
        EXPECT_GE(s_pumps, s_tapAt) << c.name << ": closed before the tap";
        PlatformFake_State().keyboard[41] = PlatformFake_State().keyboard[44] = 0;
        Again();
    }
    g_platform.PumpEvents = s_realPump;
}

TEST_F(Keyed, TheInventoryGridWrapsAndRefuses) {
    struct Case {
        const char* name;
        int item;                // owned item, -1 none
        int start;
        std::vector<std::pair<const char*, int>> keys;
        int slot, action;
    };
    const Case cases[] = {
        {"right from slot 32 wraps to 2", -1, 32, {{"right", 8}, {"esc", 16}}, 2, -1},
        {"left from slot 2 wraps to 32", -1, 2, {{"left", 8}, {"esc", 16}}, 32, -1},
        {"up from slot 0 wraps to 34", -1, 0, {{"up", 8}, {"esc", 16}}, 34, -1},
        {"down from slot 34 wraps to 0", -1, 34, {{"down", 8}, {"esc", 16}}, 0, -1},
        {"right from the last column's first slot wraps to 0", -1, 30, {{"right", 8}, {"esc", 16}}, 0, -1},
        {"left from the first column's last slot wraps to 34", -1, 4, {{"left", 8}, {"esc", 16}}, 34, -1},
        {"one press moves one slot", -1, 10, {{"down", 8}, {"down", 16}, {"esc", 24}}, 12, -1},
        {"an empty slot cannot be used", -1, 5, {{"enter", 8}, {"esc", 16}}, 5, -1},
        {"a greyed item cannot be used", 14, 14, {{"enter", 8}, {"esc", 16}}, 14, -1},
        {"a use key held from the game does nothing", 3, 3, {{"enter", 0}, {"esc", 30}}, 3, -1},
        {"a use key pressed in the screen uses", 3, 3, {{"enter", 8}}, 3, 3},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < kNbInvObjs; i++) ListVarGame[i] = 0;
        if (c.item >= 0) ListVarGame[c.item] = 1;
        PingouinActif = 0;
        InvSelect = c.start;
        InventoryAction = -1;
        for (auto& k : c.keys) Hold(k.first, k.first == std::string("enter") && k.second == 0 ? 20 : 2, k.second);
        SaveTimer();
        BackupScreen();
        MenuInventory(0);
        EXPECT_EQ(InvSelect, c.slot) << c.name;
        EXPECT_EQ(InventoryAction, c.action) << c.name;
        Again();
    }
}

// ---- Screens opened from the console ---------------------------------------------------

// The option sub-menus opened by script, one after another without the game
// switching the menu plasma off between them, share the one plasma effect: a
// second copy would animate the same texture region twice as fast.
TEST_F(Screens, ScriptedSubMenusRegisterTheMenuPlasmaOnce) {
    // The sky-and-sea page the plasma is drawn into, as the boot allocates it.
    std::vector<u8> sky(66048, 0);
    u8* savedSky = SkySeaTexture;
    TexAnim_Reset();
    SkySeaTexture = sky.data();
    const s32 sceneEffects = NbTexEffects;
    for (const char* sub : {"display", "menu-advanced", "display", "menu-camera"}) {
        const std::string png = Scratch() + "/" + sub + ".png";
        const char* argv[] = {"ui", sub, png.c_str()};
        cmd_ui(3, argv);
        EXPECT_EQ(PlasmaMenuIndex, sceneEffects) << sub;
        EXPECT_EQ(NbTexEffects, sceneEffects + 1) << sub;
    }
    TexAnim_Reset();   // the effects point into the page above
    SkySeaTexture = savedSky;
}

// ---- Slate ------------------------------------------------------------------------

TEST_F(Screens, TheSlateLeafsThroughThePages) {
    const std::vector<u8> slate = fixture::ScreenPicture(3);
    PlatformFake_State().tickStep = 20;
    struct Case {
        const char* name;
        std::vector<int> pages;
        int current;
        std::vector<std::pair<const char*, int>> keys;
        int shown;               // CurrentArdoise afterwards
        int ink;                 // colour inside the page's block, -1: the empty slate
    };
    const Case cases[] = {
        {"right twice to the last page", {10, 11, 12}, 0, {{"right", 5}, {"right", 200}, {"esc", 400}}, 2, 112},
        {"left from the last page", {10, 11, 12}, 2, {{"left", 5}, {"esc", 200}}, 1, 111},
        {"one page: right does nothing", {10}, 0, {{"right", 5}, {"esc", 20}}, 0, 110},
        {"no page yet: the empty slate", {}, 0, {{"right", 5}, {"esc", 20}}, 0, -1},
        {"a key during the turn ends it early", {10, 11}, 0, {{"right", 5}, {"space", 12}, {"esc", 30}}, 1, 111},
    };
    for (const Case& c : cases) {
        memset(ListArdoise, 0xFF, sizeof ListArdoise);
        for (size_t i = 0; i < c.pages.size(); i++) ListArdoise[i] = (u8)c.pages[i];
        NbArdoise = (u8)c.pages.size();
        CurrentArdoise = (u8)c.current;
        FlagFade = 0;
        for (auto& k : c.keys) Hold(k.first, 2, k.second);
        GereArdoise();
        EXPECT_EQ(CurrentArdoise, c.shown) << c.name;
        EXPECT_EQ(FlagFade, 1) << c.name;
        // Inside the page's block, and on its transparent part the slate itself.
        EXPECT_EQ(screen.L(300, 120), c.ink < 0 ? slate[120 * 640 + 300] : c.ink) << c.name;
        EXPECT_EQ(screen.L(100, 80), slate[80 * 640 + 100]) << c.name;
        ClearKeys();
    }
}

// ---- Game over ----------------------------------------------------------------------

TEST_F(Screens, GameOverEndsTheLoopWithResultTwo) {
    // The first frame of a scene runs no animation step, so the flag that the
    // death animation ended stays as set here.
    FirstLoop = 1;
    ListObjet[0].Life = -1;
    ListObjet[0].WorkFlags |= WF_ANIM_END;
    ListVarGame[251] = 0;
    FadeMenu = 0;
    u8 other[768] = {};
    PtrPal = other;
    EXPECT_EQ(MainLoop(), LOOP_GAME_OVER);
    EXPECT_EQ(FadeMenu, 1);
    EXPECT_EQ(PtrPal, PtrPalNormal);
    // At the end the model's words cover the middle of the screen over the
    // scene (the centre itself falls between the two words).
    int covered = 0;
    for (int y = 190; y < 290; y++)
        for (int x = 120; x < 520; x++) covered += screen.L(x, y) != ScreenAux[y * 640 + x];
    EXPECT_GT(covered, 400 * 100 / 4);
}

// The hero lost in play: the model comes over the scene's background, even
// when a screen left something else in the spare buffer.
TEST_F(Screens, GameOverInPlayShowsTheSceneBackground) {
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    AffScene(3);
    const std::vector<u8> background(Screen, Screen + n);
    std::memset(ScreenAux, 0x5A, n);   // what a holomap or a voice might leave
    FirstLoop = 1;
    ListObjet[0].Life = -1;
    ListObjet[0].WorkFlags |= WF_ANIM_END;
    ListVarGame[251] = 0;
    Hold("esc", 3, 0);
    EXPECT_EQ(MainLoop(), LOOP_GAME_OVER);
    ClearKeys();
    EXPECT_TRUE(std::equal(background.begin(), background.end(), Screen));
}

// The flood variant redraws the scene without the particle flows; the plain
// game over leaves them as they were.
TEST_F(Screens, TheFloodGameOverStopsTheParticleFlows) {
    for (int flood : {0, 1}) {
        S_PART_FLOW f{};
        f.NbDots = 5;
        std::memcpy(g_saveKept.Flow[3], &f, sizeof f);
        ListVarGame[160] = (s16)flood;
        Hold("esc", 3, 0);
        GameOver();
        ClearKeys();
        EXPECT_EQ(GetPartFlow(3).NbDots, flood ? 0 : 5) << "variable 160 = " << flood;
        PtrPal = PtrPalNormal;
    }
    ListVarGame[160] = 0;
    std::memset(g_saveKept.Flow, 0, sizeof g_saveKept.Flow);
}

// Both variants show the model over the scene's background alone: the plain
// one over the background the game loop kept, the flood one over the
// background it draws again after the video.
TEST_F(Screens, GameOverShowsTheBackgroundWithoutTheActors) {
    const size_t n = size_t(ModeDesiredX) * ModeDesiredY;
    for (int flood : {0, 1}) {
        SCOPED_TRACE(flood ? "flood" : "plain");
        AffScene(3);
        const std::vector<u8> background(Screen, Screen + n);
        ASSERT_FALSE(std::equal(background.begin(), background.end(), Log)) << "no actor in view";
        std::memcpy(ScreenAux, Screen, n);
        ListVarGame[160] = (s16)flood;
        Hold("esc", 3, 0);
        GameOver();
        ClearKeys();
        EXPECT_TRUE(std::equal(background.begin(), background.end(), Screen));
        PtrPal = PtrPalNormal;
    }
    ListVarGame[160] = 0;
}

// A game-over sound that cannot be read (here absent from its archive) is no
// reason to end the run: the failure hook is not called for it, and it is in
// place again afterwards for every other archive.
int g_gameOverFailures;
void CountFailure(const char*, int) { g_gameOverFailures++; }

TEST_F(Screens, GameOverGoesOnWithoutASoundThatCannotBeRead) {
    std::vector<fixture::HqrEntry> entries(20);
    for (fixture::HqrEntry& e : entries) e.data.assign(64, 0x80);
    entries[15].absent = true;
    char folder[] = "/tmp/zarn_gameover_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/samples.hqr";
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(path, entries, &err)) << err;
    T_HQR_HEADER* const savedSamples = HQR_Samples;
    const int savedEnable = SamplesEnable;
    const HQR_HookFn savedHook = HQRGetErrorFunc;
    HQR_Samples = HQR_Init_Ressource(path.c_str(), 1 << 16, 8);
    ASSERT_NE(HQR_Samples, nullptr);
    SamplesEnable = 1;
    g_gameOverFailures = 0;
    FadeMenu = 0;
    HQRGetErrorFunc = CountFailure;
    Hold("esc", 3, 0);
    GameOver();
    ClearKeys();
    EXPECT_EQ(g_gameOverFailures, 0);
    EXPECT_EQ(HQRGetErrorFunc, &CountFailure) << "the hook is back";
    EXPECT_EQ(FadeMenu, 1) << "the sequence ran to its end";
    HQRGetErrorFunc = savedHook;
    HQR_Free_Ressource(HQR_Samples);
    HQR_Samples = savedSamples;
    SamplesEnable = savedEnable;
    remove(path.c_str());
    rmdir(folder);
}

TEST_F(Screens, EscapeShortensGameOver) {
    struct Case {
        const char* name;
        int delay;               // polls before Escape, -1 none
        u32 minMs, maxMs;
    };
    const Case cases[] = {
        {"no key", -1, 3000, 3200},
        {"escape during the approach", 3, 0, 1000},
        {"escape during the wait", 60, 1000, 2999},
    };
    for (const Case& c : cases) {
        if (c.delay >= 0) Hold("esc", 3, c.delay);
        ManageTime();
        const u32 before = TimerRefHR;
        GameOver();
        const u32 spent = TimerRefHR - before;
        EXPECT_GE(spent, c.minMs) << c.name;
        EXPECT_LE(spent, c.maxMs) << c.name;
        PtrPal = PtrPalNormal;
        ClearKeys();
    }
}

// ---- Every screen at small and large render sizes -------------------------------------

struct ScreenSize : testing::TestWithParam<std::pair<u32, u32>> {};

TEST_P(ScreenSize, EveryScreenStaysInsideTheScreen) {
    ScreensWorld world(GetParam().first, GetParam().second);
    world.Begin();
    if (HasFatalFailure()) return world.End();
    const int w = (int)world.screen.w, h = (int)world.screen.h;

    MenuComportement(2000);

    ListVarGame[2] = ListVarGame[3] = ListVarGame[13] = ListVarGame[22] = 1;
    Weapon = 3;
    InvSelect = 13;   // owned: it zooms after a second
    SaveTimer();
    BackupScreen();
    MenuInventory(1600);
    EXPECT_EQ(InventoryAction, -1);
    if (w > 640) {
        // The window's left edge, lit, in the middle of the screen.
        EXPECT_EQ(world.screen.L(w / 2 - 320 + 8, h / 2), 175);
    }

    ListArdoise[0] = 10, ListArdoise[1] = 11;
    NbArdoise = 2;
    CurrentArdoise = 0;
    PlatformFake_State().tickStep = 20;
    Hold("right", 2, 5);
    Hold("esc", 2, 200);
    GereArdoise();
    EXPECT_EQ(CurrentArdoise, 1);
    if (w >= 640) {
        EXPECT_EQ(world.screen.L((w - 640) / 2 + 300, (h - 480) / 2 + 120), 111);
    }
    ClearKeys();

    Hold("esc", 2, 30);
    GameOver();
    ClearKeys();
    world.End();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSize,
                         testing::Values(std::make_pair(320u, 200u), std::make_pair(1920u, 1080u)));

}  // namespace
