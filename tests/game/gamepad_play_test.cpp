// The game played with a gamepad: a virtual pad of the library (the real SDL3
// gamepad slots behind the fake platform) drives the hero on the generated
// movement scene and answers a menu with the default pad bindings.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <deque>
#include <vector>

#include "data/settings_vars.h"
#include "game/loop.h"
#include "tests/game_fixture.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/joystick.h"
#include "platform/platform_fake.h"
#include "platform/sdl3_input.h"
#include "platform/timer.h"
#include "render/palette.h"
#include "render/poly.h"
#include "ui/ui.h"
#include "tests/virtual_pad.h"

namespace {

constexpr u32 kEscape = 41;

// The pad's state for one poll: buttons held, the left stick and the right
// trigger (a virtual pad's trigger rests at the axis minimum).
struct PadPoll {
    std::vector<SDL_GamepadButton> buttons;
    Sint16 leftX = 0, leftY = 0, rightTrigger = SDL_JOYSTICK_AXIS_MIN;
};

SDL_Joystick* s_pad;
std::deque<PadPoll> s_script;
bool s_ranOut;   // a poll found the script used up
u8 s_keyboard[512];

void ApplyPad(const PadPoll& p) {
    for (int b = 0; b < 15; b++) SDL_SetJoystickVirtualButton(s_pad, b, false);
    for (SDL_GamepadButton b : p.buttons) SDL_SetJoystickVirtualButton(s_pad, b, true);
    SDL_SetJoystickVirtualAxis(s_pad, SDL_GAMEPAD_AXIS_LEFTX, p.leftX);
    SDL_SetJoystickVirtualAxis(s_pad, SDL_GAMEPAD_AXIS_LEFTY, p.leftY);
    SDL_SetJoystickVirtualAxis(s_pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, p.rightTrigger);
    SDL_UpdateJoysticks();
}

// Each keyboard read of a poll moves the pad to its next scripted state (seen
// by the next poll, which reads the pad first). Once the script is used up
// Escape is pressed on every other read, so a menu that waits for a choice
// that never comes is cancelled instead of hanging.
const u8* ScriptedPad() {
    static int reads;
    memset(s_keyboard, 0, sizeof s_keyboard);
    if (!s_script.empty()) {
        ApplyPad(s_script.front());
        s_script.pop_front();
    } else {
        ApplyPad({});
        s_ranOut = true;
        if (++reads & 1) s_keyboard[kEscape] = 1;
    }
    return s_keyboard;
}

struct PadPlay : GeneratedGame {
    void SetUp() override {
        GeneratedGame::SetUp();
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
        // The library's gamepad slots behind the fake keyboard and clock.
        g_platform.Gamepads = SDL3_Gamepads;
        g_platform.OpenGamepad = SDL3_OpenGamepad;
        g_platform.CloseGamepad = SDL3_CloseGamepad;
        g_platform.GamepadName = SDL3_GamepadName;
        g_platform.GamepadButton = SDL3_GamepadButton;
        g_platform.GamepadAxis = SDL3_GamepadAxis;
        g_platform.Free = SDL_free;
        g_platform.KeyboardState = ScriptedPad;
        PlatformFake_State().tickStep = 10;

        padId_ = AttachVirtualPad("Virtual pad");
        ASSERT_NE(padId_, 0u) << SDL_GetError();
        s_pad = SDL_OpenJoystick(padId_);
        ASSERT_NE(s_pad, nullptr) << SDL_GetError();
        s_script.clear();

        Events_Reset();
        Input_Reset();
        InitInput();
        s_gamepad = nullptr;
        ASSERT_TRUE(OpenFirstAvailableGamepad());
        AppActive = 1;
    }
    void TearDown() override {
        if (s_gamepad) SDL3_CloseGamepad(s_gamepad);
        s_gamepad = nullptr;
        s_gamepadId = 0;
        if (s_pad) SDL_CloseJoystick(s_pad);
        s_pad = nullptr;
        SDL_DetachVirtualJoystick(padId_);
        SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
        Input_Reset();
        Events_Reset();
        Input = 0;
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
        // The scene's palette and shade tables lived in the freed main buffer.
        PtrCLUTGouraud = PtrCLUTFog = nullptr;
        PtrPal = nullptr;
    }

    SDL_JoystickID padId_ = 0;
};

TEST_F(PadPlay, TheStickTurnsTheHeroAndTheRightTriggerWalksHim) {
    ASSERT_EQ(InitGame(1), 1);
    NewCube = 3;
    FlagChgCube = 0;
    ChangeCube();
    ASSERT_EQ(NumCube, 3);
    FirstLoop = 0;
    T_OBJET& hero = ListObjet[0];
    // Open floor of the movement room, facing +Z.
    hero.Obj.X = hero.OldX = 3072, hero.Obj.Y = hero.OldY = 256, hero.Obj.Z = hero.OldZ = 3072;
    hero.Obj.Beta = 0;
    hero.BoundAngle = {0, 500, (s32)TimerRefHR, 0, 0};

    // Steps of 20 ms of game time, each polled as the game loop polls.
    auto play = [&](PadPoll pad, int steps) {
        u32 seen = 0;
        for (int k = 0; k < steps; k++) {
            s_script.push_back(pad);
            MyGetGameplayInput();   // reads the pad, then the keyboard that moves it on
            seen |= Input;
            TimerRefHR += 20;
            DoSimulationStep();
            LastInput = (s32)Input;
        }
        return seen;
    };
    play({}, 2);   // the pad's state reaches the library

    const s32 x0 = hero.Obj.X, z0 = hero.Obj.Z;
    EXPECT_EQ(play({.buttons = {}, .leftX = 32767}, 40) & 0x0F, 0x08u) << "stick right is the right action";
    EXPECT_NE(hero.Obj.Beta, 0) << "the hero turned";
    EXPECT_EQ(hero.Obj.X, x0);
    EXPECT_EQ(hero.Obj.Z, z0);

    play({}, 5);
    EXPECT_EQ(play({.buttons = {}, .rightTrigger = 32767}, 100) & 0x0F, 0x01u) << "the right trigger is the forward action";
    const s64 dx = hero.Obj.X - x0, dz = hero.Obj.Z - z0;
    EXPECT_GT(dx * dx + dz * dz, 256LL * 256) << "the hero walked";

    play({}, 1);   // the poll that still sees the trigger held
    EXPECT_EQ(play({}, 5), 0u) << "a released pad holds no action";
}

TEST_F(PadPlay, PadButtonsAndTheStickAnswerAMenu) {
    Language = 0;
    LanguageCD = 0;
    LastFileInit = -1;
    InitDial(0);
    FlagMenuMouse = 0;
    FlagShadeMenu = 0;
    struct Case {
        const char* what;
        std::vector<PadPoll> polls;
        int result;
    } cases[] = {
        {"east confirms the first row", {{{SDL_GAMEPAD_BUTTON_EAST}}}, 500},
        {"stick down, then west confirms", {{.buttons = {}, .leftY = 32767}, {}, {{SDL_GAMEPAD_BUTTON_WEST}}}, 501},
        {"pad down twice, then east", {{{SDL_GAMEPAD_BUTTON_DPAD_DOWN}}, {}, {{SDL_GAMEPAD_BUTTON_DPAD_DOWN}}, {},
                                       {{SDL_GAMEPAD_BUTTON_EAST}}}, 502},
        {"start cancels (the menus action)", {{{SDL_GAMEPAD_BUTTON_START}}}, kMenuCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_script.clear();
        for (int i = 0; i < 3; i++) s_script.push_back({});   // the entry latch and the first redraw
        for (const PadPoll& p : c.polls) s_script.push_back(p), s_script.push_back({});
        s_script.push_back({});
        s_ranOut = false;
        std::vector<u16> menu = {0, 3, 240, 0, 0, 500, 0, 501, 0, 502};
        EXPECT_EQ(DoGameMenu(menu.data()), c.result);
        EXPECT_FALSE(s_ranOut) << "the pad answered before the script ran out";
        WaitNoInput();
    }
}

}  // namespace
