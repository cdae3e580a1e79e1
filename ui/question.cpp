// The life script's question: the question written in the dialogue window,
// then its answers offered as a list of buttons over the frozen scene, and the
// hero speaking the chosen one.
#include "ui/ui.h"
#include "devtools/devtools.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "data/memory.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "platform/events.h"
#include "platform/input.h"
#include "data/settings_vars.h"
#include "render/sprite.h"
#include "platform/screen.h"
#include "platform/timer.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/font.h"
#include "render/frame.h"
#include "world/frame.h"
#include "world/world.h"

u16 GameListChoice[kMaxChoices];
u16 GameNbChoices;
u16 GameChoice;
u32 s_askchoice_pick_key, s_askchoice_press_key, s_askchoice_line_polls;

namespace {

constexpr u32 kKeyEscape = 41;
constexpr u32 kActionMenus = 0x400;
constexpr u32 kLatchedActions = 0x7F0;

// "skipmodals" cancels as Escape does: the question takes its first answer.
bool Cancel() { return MyKey == kKeyEscape || (Input & kActionMenus) || DbgSkipModals; }

void Latch() {
    WaitNoKey = 1;
    MyKey = 0;
    GetInput(kLatchedActions);
}

bool VoiceOn() { return FlagSpeak && FdNar; }
bool VoicePlaying() { return IsSamplePlaying(kSpeechSample) != 0; }
void NextVoiceChunk() {
    if (VoiceOn() && FlagNextVoc && !VoicePlaying()) PlaySpeakVoc(FdNar);
}
bool VoiceLeft() { return VoiceOn() && (VoicePlaying() || FlagNextVoc); }

}  // namespace

void GameAskChoice(int question) {
    // The answers as a menu table: selected row, row count, centre y, 0, then
    // per row {type, text number}.
    const int count = std::clamp<int>(GameNbChoices, 1, kMaxChoices);
    GameChoiceMenu[0] = 0;
    GameChoiceMenu[1] = (u16)count;
    GameChoiceMenu[2] = 0;
    GameChoiceMenu[3] = 0;
    for (int i = 0; i < count; i++) {
        GameChoiceMenu[4 + 2 * i] = 0;
        GameChoiceMenu[5 + 2 * i] = i < GameNbChoices ? GameListChoice[i] : 0;
    }
    FreeDialogueOverlays();
    for (T_BOX* b = pBoxMovingList; b; b = b->Next) BoxOneClean(b);

    // A dialogue capture on black keeps the scene out of its picture.
    if (s_dial_capture_path[0] && s_capture_black_bg) {
        memset(Log, 0, (size_t)ModeDesiredX * ModeDesiredY);
        memset(Screen, 0, (size_t)ModeDesiredX * ModeDesiredY);
    } else {
        AffScene(FirstTime == 1 ? 3 : 2);
    }
    CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, Log, 0, 0, Screen);
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
    BoxUpdate();

    FlagGui = 0;
    if (VoiceOn()) Speak(question);
    Latch();

    bool text = false;
    if (FlagDisplayText) {
        NormalWinDial();
        FlagMessageShade = 1;
        if (GetText(question)) {
            MinDegrade = NumObjDial < kMaxObjets ? ListObjet[NumObjDial].DialColor * 16 : 0;
            MaxDegrade = MinDegrade + 12;
            InitDialText();
            NewInitDialWindow();
            text = true;
        }
    }
    for (;;) {
        ManageTime();
        const int r = (text && FlagRunningDial) ? NextDialCar() : 0;
        if (!FlagDisplayText && Bulle) DrawBulle(NumObjDial);
        BoxUpdate();
        NextVoiceChunk();
        if (r == 2) {
            do {
                Timer_FixedDtPump();
                MyGetInput();
                NextVoiceChunk();
            } while (MyKey || Input || Key);
            do {
                Timer_FixedDtPump();
                MyGetInput();
                NextVoiceChunk();
                ManageTime();
            } while (!MyKey && !Input && !DbgSkipModals && !Console_SkipModals());
            continue;
        }
        MyGetInput();
        if (Cancel() || Console_SkipModals()) break;
        if (text && FlagRunningDial) continue;
        if (VoiceLeft()) continue;
        break;
    }

    // Whatever is left of the question is written at once.
    if (text && FlagRunningDial) {
        FlagSpeedMessage = 1;
        for (int guard = 0; guard < 100000 && NextDialCar() != 0; guard++) {
        }
        FlagSpeedMessage = 0;
    }
    StopSpeak();
    FlagNextVoc = 0;
    FlagRunningDial = 0;
    Latch();

    if (s_askchoice_pick_key && !Control_ArmKeyHold(s_askchoice_pick_key, 8, 7))
        Log_Warn("askchoice: could not arm the pick key (scancode %u)", s_askchoice_pick_key);
    InitPlasmaMenu();
    MenuMouseTake();
    // With no one to answer, the question takes its first answer as a cancel does.
    const int chosen = Console_SkipModals() ? kMenuCancel : DoGameMenu(GameChoiceMenu);
    int answer = GameChoiceMenu[5 + 2 * GameChoiceMenu[0]];
    if (chosen == kMenuCancel) {
        answer = GameChoiceMenu[5];
        GameChoiceMenu[0] = 0;
        DrawGameMenu(GameChoiceMenu, 0);
    }
    GameChoice = (u16)answer;

    MenuMouseRelease();
    MyKey = 0;
    Latch();
    NumObjSpeak = 0;
    if (FdNar) Speak(GameChoice);   // the hero speaks the answer
    MyGetInput();
    const u32 linePollStart = s_key_poll;
    if (s_askchoice_press_key && !Control_ArmKeyHold(s_askchoice_press_key, 8, 7))
        Log_Warn("askchoice: could not arm the press key (scancode %u)", s_askchoice_press_key);
    while (VoiceOn()) {
        if (!VoicePlaying()) {
            if (!FlagNextVoc) break;
            PlaySpeakVoc(FdNar);
        }
        MyGetInput();
        if (Cancel() || Console_SkipModals()) {
            StopSpeak();
            break;
        }
        ManageEvents();
        ManageTime();
        Timer_FixedDtPump();
    }
    s_askchoice_line_polls = s_key_poll - linePollStart;
    Latch();
    if (s_askchoice_pick_key || s_askchoice_press_key) {
        Control_ReleaseKeyHolds();
        s_askchoice_pick_key = s_askchoice_press_key = 0;
    }
}
