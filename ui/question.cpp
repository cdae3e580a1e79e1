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

constexpr u32 kKeyEscape = 41, kKeyReturn = 40, kKeyPadEnter = 88;
constexpr u32 kActionMenus = 0x400;
constexpr u32 kActionChoose = 0x280;    // action bits 7 and 9
constexpr u32 kLatchedActions = 0x7F0;

// The question's menu table: selected row, row count, centre y, 0, then per
// row {type, text number}.
u16 s_choiceMenu[4 + 2 * kMaxChoices];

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

// ---- The answer list --------------------------------------------------------
// Rows of 550 x 51 pixels, 56 apart, centred on the screen's middle column; the
// selected one lit, the others the darkened scene.

int RowCentreY(int row, int count, int centre) {
    const int H = (int)ModeDesiredY;
    int y0;
    if (centre) y0 = (H > 480 ? centre + H / 2 - 240 : centre) - 28 * count + 3;
    else y0 = H > 480 ? H / 2 - 205 : 35;
    return y0 + 56 * row;
}

void DrawChoiceRow(const u16* menu, int row) {
    const int x = (int)ModeDesiredX / 2, y = RowCentreY(row, menu[1], menu[2]);
    const int x0 = x - 275, y0 = y - 25, x1 = x + 275, y1 = y + 25;
    BackupAngles(x0, y0, x1, y1);
    if (row == menu[0]) {
        Box(x0, y0, x1, y1, 91);
    } else {
        CopyBlock(x0, y0, x1, y1, Screen, x0, y0, Log);
        ShadeBoxBlk(x0, y0, x1, y1, 11);
    }
    DrawCadre(x0, y0, x1, y1, CADRE_PIXEL_CORNERS);
    RestoreAngles(x0, y0, x1, y1);
    char label[256];
    GetMultiText(menu[5 + 2 * row], label);
    MemoClip();
    SetClip(x0 + 1, y0, x1 - 1, y1);
    ColMask = 15;
    const int w = SizeFont(label);
    Font(w <= 550 ? x - w / 2 : x - 267, y - 18, label);
    RestoreClip();
    const int bx0 = std::max(x0, 0), by0 = std::max(y0, 0);
    const int bx1 = std::min(x1 + 1, (int)ModeDesiredX - 1), by1 = std::min(y1 + 1, (int)ModeDesiredY - 1);
    if (bx0 <= bx1 && by0 <= by1) BoxStaticAdd(bx0, by0, bx1, by1);
}

void DrawChoiceMenu(const u16* menu) {
    for (int i = 0; i < menu[1]; i++) DrawChoiceRow(menu, i);
}

// Runs the list until a row is chosen (its text number) or it is cancelled (1000).
int RunChoiceMenu(u16* menu) {
    ManageTime();
    MyKey = 0;
    WaitNoKey = 1;
    GetInput(0x7FF);
    s_suppressed |= 15;
    s_input &= ~15u;
    DrawChoiceMenu(menu);
    BoxBlit();
    for (;;) {
        MyGetInput();
        const int count = menu[1];
        const u32 dirs = s_input & 3;
        if (count > 0 && (dirs == 1 || dirs == 2)) {
            int sel = menu[0] + (dirs == 2 ? 1 : -1);
            menu[0] = (u16)(sel < 0 ? count - 1 : sel >= count ? 0 : sel);
            s_suppressed |= dirs;   // one press, one row
            DrawChoiceMenu(menu);
        }
        if ((Input & kActionChoose) || MyKey == kKeyReturn || MyKey == kKeyPadEnter) {
            WaitNoInput();
            return menu[5 + 2 * menu[0]];
        }
        if (Cancel()) return 1000;
        ManageTime();
        BoxBlit();
    }
}

}  // namespace

void GameAskChoice(int question) {
    const int count = std::clamp<int>(GameNbChoices, 1, kMaxChoices);
    s_choiceMenu[0] = 0;
    s_choiceMenu[1] = (u16)count;
    s_choiceMenu[2] = 0;
    s_choiceMenu[3] = 0;
    for (int i = 0; i < count; i++) {
        s_choiceMenu[4 + 2 * i] = 0;
        s_choiceMenu[5 + 2 * i] = i < GameNbChoices ? GameListChoice[i] : 0;
    }

    AffScene(FirstTime == 1 ? 3 : 2);
    CopyBlock(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1, Log, 0, 0, Screen);
    BoxStaticAdd(0, 0, (int)ModeDesiredX - 1, (int)ModeDesiredY - 1);
    BoxBlit();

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
        BoxBlit();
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
    // With no one to answer, the question takes its first answer as a cancel does.
    int answer = Console_SkipModals() ? 1000 : RunChoiceMenu(s_choiceMenu);
    if (answer == 1000) {
        answer = s_choiceMenu[5];
        s_choiceMenu[0] = 0;
        DrawChoiceMenu(s_choiceMenu);
        BoxBlit();
    }
    GameChoice = (u16)answer;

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
