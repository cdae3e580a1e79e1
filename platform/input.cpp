// Key table, action bits, menu polls and the key wait of the controls menus.
#include "platform/input.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/events.h"
#include "platform/input_links.h"
#include "platform/joystick.h"
#include "platform/keyboard_keys.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/timer.h"

// Codes below 256 have a byte each, with 0x80 meaning down. Higher codes are packed eight to a
// byte from byte 256 on; CodePlace does the mapping.
u8 TabKeys[kTabKeysSize];
// Key is the lowest keyboard code down in the last poll, 0 for none. MyKey is what PollInput
// derives from it, after the console and WaitNoKey have had their say.
u32 Key = 0, MyKey = 0;
int WaitNoKey = 0;
// One bit per action. Input holds the actions reported by this poll, and NoRepeatInput those kept
// silent until they are released.
u32 Input = 0, NoRepeatInput = 0, PrevInput = 0;

// A row's position is its action number, so rows must not be moved or removed. Rows from 32 on are
// bindings without an action bit, since InitInput stops after 32 actions. A 0 means the slot is
// unbound.
#define ZARN_KEYBOARD_DEFAULTS                                                                   \
    {82, 96}, {81, 90}, {80, 92}, {79, 94}, {226, 0}, {224, 0}, {225, 0}, {44, 93}, {26, 77},     \
        {40, 88}, {67, 0}, {11, 43}, {19, 0}, {27, 0}, {62, 0}, {63, 0}, {64, 0}, {65, 0},        \
        {58, 0}, {59, 22}, {60, 15}, {61, 18}, {42, 0}, {87, 75}, {86, 78}, {30, 0}, {31, 0},     \
        {32, 0}, {33, 0}, {34, 0}, {35, 0}, {36, 0}, {17, 0}, {13, 0}, {6, 0}, {9, 0}
#define ZARN_GAMEPAD_DEFAULTS                                                                    \
    {1048, 0}, {1047, 0}, {1041, 0}, {1042, 0}, {1034, 0}, {1033, 0}, {1027, 0}, {1026, 0},       \
        {1024, 0}, {1025, 0}, {1030, 0}, {1028, 0}, {0, 0}, {1031, 1032}, {0, 0}, {0, 0}, {0, 0}, \
        {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1045, 1046}, {1043, 0}, {1044, 0}, {0, 0},       \
        {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1038, 0}, {1036, 0}, {1035, 0}, {1037, 0}

const T_DEF_KEY DefKeysDefault95[kActionCount] = {ZARN_KEYBOARD_DEFAULTS};
const T_DEF_KEY GamepadKeysDefault[kActionCount] = {ZARN_GAMEPAD_DEFAULTS};
T_DEF_KEY DefKeys[kActionCount] = {ZARN_KEYBOARD_DEFAULTS};
T_DEF_KEY GamepadKeys[kActionCount] = {ZARN_GAMEPAD_DEFAULTS};

// Parallel arrays of 32 actions times 4 codes, rebuilt by InitInput. They are copies, so a change
// to DefKeys or GamepadKeys reaches GetInput once InitInput has run again.
static u32 CombinedInputKeys[128];
static u32 CombinedInputMasks[128];
u32* InputKeys = CombinedInputKeys;
u32* InputMasks = CombinedInputMasks;
int NbKeys = 0;

// Three earlier tables serve different comparisons. KeyState belongs to KeyDown, PrevSampled is
// the last poll before touch keys were added, and s_prevFinal the last poll after them.
u8 KeyState[kTabKeysSize];
u8 PrevSampled[kTabKeysSize];
static u8 s_prevFinal[kTabKeysSize];
static bool s_havePrevPoll = false;
static bool s_haveGetInput = false;
static bool s_haveFinal = false;
static bool s_subsystemInit = false;

// Direction bits: 0 up, 1 down, 2 left, 3 right. s_held is what is down, s_suppressed what must
// first be released, and s_input what remains of the one without the other.
u32 s_input = 0, s_held = 0, s_suppressed = 0;
int s_modalCircle = 0, s_circleSuppressed = 0, s_padGameplay = 0;
int s_gameplayPoll = 0;
u32 s_injectedIndex = 0;
u8 s_injectedBit = 0;

// ---- key table -------------------------------------------------------------------

static bool CodePlace(u32 code, u32* index, u8* bit) {
    // Code 0 is refused because it marks an unbound slot. The offset 224 is 256 - 256 / 8, which
    // puts code 256 on byte 256. Code 300 goes to byte 224 + 37 = 261, bit 300 & 7 = 4, so the
    // mask is 0x10.
    if (code == 0 || code >= K_TABLE_END) return false;
    if (code < 256) {
        *index = code;
        *bit = 0x80;
    } else {
        *index = 224 + code / 8;
        *bit = (u8)(1u << (code & 7));
    }
    return true;
}

bool Input_CodeDown(u32 code) {
    u32 index;
    u8 bit;
    if (code >= K_TABLE_END) return false;
    if (code < 256) return (TabKeys[code] & 0x80) != 0;
    if (!CodePlace(code, &index, &bit)) return false;
    return (TabKeys[index] & bit) != 0;
}

static void ClearCode(u32 code) {
    u32 index;
    u8 bit;
    if (CodePlace(code, &index, &bit)) TabKeys[index] &= (u8)~bit;
}

static u32 RisingBits(const u8* now, const u8* before) {
    u32 n = 0;
    for (int i = 0; i < kTabKeysSize; i++) n += (u32)std::popcount((unsigned)(u8)(now[i] & ~before[i]));
    return n;
}

// A zero s_injectedBit means nothing is injected, so repeated calls do no harm to the table.
static void ReleaseInjectedKey() {
    if (s_injectedBit && s_injectedIndex < (u32)kTabKeysSize) TabKeys[s_injectedIndex] &= (u8)~s_injectedBit;
    s_injectedBit = 0;
}

void TouchInput_SetGameplay(bool on) {
    s_gameplay = s_gameplayPoll = on ? 1 : 0;
    s_recenterPending = 0;
    if (!on) ReleaseInjectedKey();
}

// A touch re-centre becomes one poll's press of the camera re-centre action.
static void InjectRecentre() {
    // Action 9's codes are tried keyboard first, and the first one with a place in the table is
    // used.
    const int candidates[4] = {DefKeys[9].key1, DefKeys[9].key2, GamepadKeys[9].key1, GamepadKeys[9].key2};
    s_recenterPending = 0;
    for (int c : candidates) {
        u32 index;
        u8 bit;
        if (c <= 0 || !CodePlace((u32)c, &index, &bit)) continue;
        // If the key is already down nothing is recorded, so ReleaseInjectedKey will not later
        // clear a press that the player is making.
        if (!(TabKeys[index] & bit)) {
            TabKeys[index] |= bit;
            s_injectedIndex = index;
            s_injectedBit = bit;
        }
        return;
    }
    Log_Warn("Touch recenter has no usable camera-recenter binding.");
}

// The order matters: events first, because they feed the tapped and touch keys, then the
// platform's keys, the statistics copy, the additions, the hooks, and last the copy of the
// finished table.
void UpdateKeyboardState() {
    ManageEvents();

    Key = 0;
    // Clears codes 0 to 511 alone, as 224 + 511 / 8 is byte 287. Gamepad bits lie higher and must
    // survive, since PollInput and KeyDown call UpdateJoystick before this.
    memset(TabKeys, 0, 288);
    if (g_platform.PumpEvents) g_platform.PumpEvents();
    const u8* keys = g_platform.KeyboardState ? g_platform.KeyboardState() : nullptr;
    // A press released before this poll is held for this one poll, so that a
    // quick tap is seen once by every screen that waits for a key.
    for (u32 s = 0; s < 512; s++) {
        if (!(keys && keys[s]) && !s_tapped_keys[s]) continue;
        if (s < 256) TabKeys[s] |= 0x80;
        else TabKeys[224 + s / 8] |= (u8)(1u << (s & 7));
        // The loop goes upwards, so with codes 4 and 44 both down Key becomes 4. Touch overlay
        // keys are added after the loop and do not set Key here.
        if (!Key) Key = s;
    }
    memset(s_tapped_keys, 0, sizeof s_tapped_keys);

    if (s_havePrevPoll) {
        InputFlow.polled_rises += RisingBits(TabKeys, PrevSampled);
        InputFlow.polls++;
    }
    s_havePrevPoll = true;
    // Copied before the re-centre press and the touch keys go in, so polled_rises counts what the
    // platform reported and tabkey_rises the finished table.
    memcpy(PrevSampled, TabKeys, sizeof PrevSampled);

    if (s_recenterPending && s_gameplayPoll) InjectRecentre();

    for (int s = 0; s < 256; s++)
        if (s_virtual_keys[s]) TabKeys[s] |= 0x80;

    if (g_inputLinks.keyHold) g_inputLinks.keyHold();
    if (g_inputLinks.recordPoll) g_inputLinks.recordPoll();

    if (s_haveFinal) InputFlow.tabkey_rises += RisingBits(TabKeys, s_prevFinal);
    s_haveFinal = true;
    memcpy(s_prevFinal, TabKeys, sizeof s_prevFinal);
}

// ---- action bits -----------------------------------------------------------------

void GetInput(u32 mask) {
    UpdateKeyboardState();
    u32 latch = NoRepeatInput | mask;
    NoRepeatInput = latch;
    Input = 0;
    u32 held = 0;
    for (int i = 0; i < NbKeys; i++)
        if (Input_CodeDown(InputKeys[i])) held |= InputMasks[i];
    NoRepeatInput = latch & held;
    Input = held & ~latch;
    if (s_haveGetInput) {
        InputFlow.input_rises += (u32)std::popcount(Input & ~PrevInput);
        InputFlow.input_rises_masked += (u32)std::popcount(NoRepeatInput);
    }
    s_haveGetInput = true;
    PrevInput = Input;
}

// Dropping the "have" marks makes the next poll a fresh baseline, so keys already down then are
// not counted as rises.
void Input_ResetFlow() {
    InputFlow = {};
    s_havePrevPoll = s_haveFinal = s_haveGetInput = false;
    PrevInput = 0;
}

// Entry 4n + j holds code j of action n: action 9's first gamepad code is entry 38 with mask
// 0x200. Unbound slots keep their place with code 0, which is why NbKeys is a fixed 128.
void InitInput() {
    int k = 0;
    for (int n = 0; n < 32; n++) {
        const u32 codes[4] = {(u32)DefKeys[n].key1, (u32)DefKeys[n].key2, (u32)GamepadKeys[n].key1,
                              (u32)GamepadKeys[n].key2};
        for (int j = 0; j < 4; j++) {
            CombinedInputKeys[k] = codes[j];
            CombinedInputMasks[k] = 1u << n;
            // In the modal-circle mode the east button is action 9 in the menus
            // and action 13 in gameplay; a press spanning a switch is ignored.
            if (s_modalCircle && n == 13 && j >= 2 && codes[j] == K_PAD_EAST)
                CombinedInputMasks[k] = s_circleSuppressed ? 0 : s_padGameplay == 0 ? 1u << 9 : 1u << 13;
            k++;
        }
    }
    InputKeys = CombinedInputKeys;
    InputMasks = CombinedInputMasks;
    NbKeys = 128;
}

// ---- configuration ---------------------------------------------------------------

InputConfigReaders g_inputConfigReaders;

// On refusal *code is left untouched, so the caller must put its fallback there first.
bool Input_AcceptBinding(const char* key, s64 value, int* code) {
    if (Key_IsValidBinding(value)) {
        *code = (int)value;
        return true;
    }
    Log_Warn("Config: %s = %lld is not a key or gamepad code; keeping the default", key, (long long)value);
    return false;
}

// The configured binding of key, or def when missing, empty or refused.
static int ReadBinding(const char* key, int def) {
    s32 v = 0;
    int code = def;
    if (g_inputConfigReaders.readValue2 && g_inputConfigReaders.readValue2(key, &v))
        Input_AcceptBinding(key, v, &code);
    return code;
}

static void RestoreDefaultLayout() {
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
    InitInput();
}

void ReadInputConfig() {
    // Without "WinMode" the file's bindings use an older key numbering.
    if (!g_inputConfigReaders.readValue || g_inputConfigReaders.readValue("WinMode") == 0) {
        RestoreDefaultLayout();
        return;
    }
    char key[32];
    bool anyKeyboard = false;
    for (int n = 0; n < kActionCount; n++) {
        snprintf(key, sizeof key, "Input%d_1", n);
        DefKeys[n].key1 = ReadBinding(key, DefKeysDefault95[n].key1);
        snprintf(key, sizeof key, "Input%d_2", n);
        DefKeys[n].key2 = ReadBinding(key, DefKeysDefault95[n].key2);
        if (DefKeys[n].key1 || DefKeys[n].key2) anyKeyboard = true;
    }
    // ReadBinding falls back to the defaults, so this fails just when every keyboard slot ends up
    // as 0. A gamepad binding alone is then enough to keep the configuration.
    if (anyKeyboard) {
        InitInput();
        return;
    }
    // These values are merely tested; GamepadKeys is filled through SetGamepadBinding. The first
    // bound action ends the search.
    for (int n = 0; n < kActionCount; n++) {
        snprintf(key, sizeof key, "Gamepad%d", n);
        int a = ReadBinding(key, GamepadKeysDefault[n].key1);
        snprintf(key, sizeof key, "Gamepad%d_2", n);
        int b = a ? a : ReadBinding(key, GamepadKeysDefault[n].key2);
        if (a || b) {
            InitInput();
            return;
        }
    }
    Log_Warn("No usable keyboard or gamepad bindings in the config; restoring the default layout.");
    RestoreDefaultLayout();
}

int KeyboardBinding(int action, int slot) {
    if (action < 0 || action >= kActionCount) return 0;
    return slot ? DefKeys[action].key2 : DefKeys[action].key1;
}
int GamepadBinding(int action, int slot) {
    if (action < 0 || action >= kActionCount) return 0;
    return slot ? GamepadKeys[action].key2 : GamepadKeys[action].key1;
}
int GamepadDefault(int action, int slot) {
    if (action < 0 || action >= kActionCount) return 0;
    return slot ? GamepadKeysDefault[action].key2 : GamepadKeysDefault[action].key1;
}
// The configuration reader hands over each "Gamepad%d" value (the default when
// the key is missing); a refused code leaves the action on its default.
void SetGamepadBinding(int action, int slot, int code) {
    if (action < 0 || action >= kActionCount) return;
    char key[32];
    snprintf(key, sizeof key, slot ? "Gamepad%d_2" : "Gamepad%d", action);
    int value = GamepadDefault(action, slot);
    Input_AcceptBinding(key, code, &value);
    (slot ? GamepadKeys[action].key2 : GamepadKeys[action].key1) = value;
}


// ---- polls -----------------------------------------------------------------------

static u32 MenuDirections() {
    static constexpr u32 kDirCodes[4][4] = {
        {K_UP, K_KP_8, K_PAD_LAXIS_UP, K_PAD_DPAD_UP},
        {K_DOWN, K_KP_2, K_PAD_LAXIS_DOWN, K_PAD_DPAD_DOWN},
        {K_LEFT, K_KP_4, K_PAD_LAXIS_LEFT, K_PAD_DPAD_LEFT},
        {K_RIGHT, K_KP_6, K_PAD_LAXIS_RIGHT, K_PAD_DPAD_RIGHT},
    };
    // Fixed codes, whatever the action bindings are, so menus stay usable after a rebind. Down and
    // right together give 2 | 8 = 10.
    u32 dirs = 0;
    for (int d = 0; d < 4; d++)
        for (u32 code : kDirCodes[d])
            if (Input_CodeDown(code)) dirs |= 1u << d;
    return dirs;
}

static bool ConsoleOpen() { return g_inputLinks.consoleOpen && g_inputLinks.consoleOpen(); }

void PollInput() {
    UpdateJoystick();
    GetInput(0);

    // The console key is the console's alone: held on after it closed the
    // console, it is no key the game sees either (a screen waiting for any
    // key would take it).
    const int toggle = g_inputLinks.consoleToggleKey ? g_inputLinks.consoleToggleKey() : 0;
    if (toggle >= 1 && toggle <= 511) {
        ClearCode((u32)toggle);
        if (Key == (u32)toggle) Key = 0;
    }
    MyKey = Key ? Key : s_firstPressedThisFrame;

    // A replayed poll that the recorded session made with its console open, or
    // closing, gives the game what that session's game got: no key at all,
    // and the directions held then stay ignored until released. The replay's
    // own console is not open.
    const bool replayedConsole = s_replaySample >= 0 && (s_replaySample & 16) != 0 && !ConsoleOpen();
    bool console = ConsoleOpen() || s_just_closed || replayedConsole;
    // A replay sample carries the directions in its low four bits, laid out as MenuDirections
    // returns them; a negative sample means no replay value.
    u32 dirs = s_replaySample >= 0 ? (u32)s_replaySample & 0x0F : MenuDirections();
    if (!console) {
        // Released directions leave the suppressed set here. With up suppressed and up and right
        // held, dirs is 9, s_suppressed stays 1 and s_input is 8.
        s_suppressed &= dirs;
        s_input = dirs & ~s_suppressed;
        s_held = dirs;
    } else {
        // Directions held while the console is in use stay ignored until released.
        s_held = 0;
        s_input = 0;
        s_suppressed = dirs;
    }

    if (s_just_closed || replayedConsole) {
        if (s_just_closed) TouchInput_SetGameplay(false);
        s_just_closed = 0;
        // Keys still held as the console closes (the Escape that closed it)
        // reach the game only once released and pressed again: held on, the
        // Escape would open the game's menu a poll later.
        NoRepeatInput |= Input;
        WaitNoKey = 1;
        MyKey = Key = Input = 0;
        ClearCode((u32)DefKeys[22].key1);
        ClearCode((u32)DefKeys[22].key2);
    } else if (!ConsoleOpen()) {
        // MyKey stays 0 until a poll finds no key at all; that poll ends the wait.
        if (WaitNoKey) {
            if (MyKey == 0) WaitNoKey = 0;
            else MyKey = 0;
        }
    } else {
        TouchInput_SetGameplay(false);
        // Called before the wipe below, so the hook can still read this poll's key table.
        if (Input_ConsoleEditHook) Input_ConsoleEditHook();
        MyKey = Key = Input = 0;
        memset(TabKeys, 0, sizeof TabKeys);
        if (ModeDesiredX > 0 && ModeDesiredY > 0 && g_inputLinks.boxStaticAdd)
            g_inputLinks.boxStaticAdd(0, 0, (int)ModeDesiredX, (int)ModeDesiredY);
        FixedDtOverlayPresent = 1;
        if (g_inputLinks.boxUpdate) g_inputLinks.boxUpdate();
    }
}

// Modal-circle switch to menu use.
static void CircleToMenu() {
    // s_padGameplay tells which meaning the east button has. If it is held across the switch, its
    // mask becomes 0 and stays so until a poll finds it up, when InitInput gives it action 9. The
    // button is read from the table of the previous poll.
    if (!s_modalCircle) return;
    bool east = Input_CodeDown(K_PAD_EAST);
    if (east && s_padGameplay) {
        s_circleSuppressed = 1;
        s_padGameplay = 0;
        InitInput();
    } else if (!east && (s_circleSuppressed || s_padGameplay)) {
        s_circleSuppressed = 0;
        s_padGameplay = 0;
        InitInput();
    }
}

void MyGetInput() {
    CircleToMenu();
    TouchInput_SetGameplay(false);
    PollInput();
}

void MyGetGameplayInput() {
    if (s_modalCircle) {
        bool east = Input_CodeDown(K_PAD_EAST);
        if (east && s_padGameplay != 1) {
            s_padGameplay = 1;
            s_circleSuppressed = 1;
            InitInput();
        } else if (!east && (s_circleSuppressed || s_padGameplay != 1)) {
            s_padGameplay = 1;
            s_circleSuppressed = 0;
            InitInput();
        }
    }
    if (!ConsoleOpen()) {
        // Set directly instead of through TouchInput_SetGameplay, which would drop a pending
        // re-centre before PollInput could inject it.
        s_gameplay = s_gameplayPoll = 1;
    } else {
        s_gameplay = s_gameplayPoll = 0;
        s_recenterPending = 0;
        ReleaseInjectedKey();
    }
    PollInput();
    s_gameplayPoll = 0;
}

namespace {
u32 s_lastAscii;   // last character handed out; forgotten when no key is down
}

// A held key gives its character once. The same letter twice in a row needs a poll with no key
// down in between, which clears s_lastAscii.
u32 GetAscii() {
    ManageEvents();
    if (!Key) {
        s_lastAscii = 0;
        return 0;
    }
    const u32 c = g_platform.Keycode ? g_platform.Keycode(Key, 0) : 0;
    if (c == 0 || c == s_lastAscii) return 0;
    s_lastAscii = c;
    return c;
}

void WaitNoInput() {
    do MyGetInput();
    while (s_held || Input || MyKey);
}

// Returns the code of a key pressed since the previous call, or 0, and leaves just the new presses
// in TabKeys. Gamepad start-up is tried again on each call until it succeeds.
u32 KeyDown() {
    bool mayOpen = true;
    if (!s_subsystemInit) {
        if (g_platform.InitGamepads && g_platform.InitGamepads()) {
            s_subsystemInit = true;
        } else {
            Log_Warn("Gamepad subsystem init failed: %s", g_platform.GetError ? g_platform.GetError() : "");
            mayOpen = false;
        }
    }
    if (mayOpen && !s_gamepad) OpenFirstAvailableGamepad();

    UpdateJoystick();
    UpdateKeyboardState();

    u32 result = 0;
    // Counting down makes the highest new code below 256 win, and any of these wins over the bit
    // rows. KeyState must be stored before TabKeys is overwritten.
    for (int i = 255; i >= 0; i--) {
        u8 fresh = TabKeys[i] & (u8)~KeyState[i];
        KeyState[i] = TabKeys[i];
        TabKeys[i] = fresh & 0x80;
        if (!result && i > 0 && (fresh & 0x80)) result = (u32)i;
    }
    // The bit rows: byte by byte, the lowest risen bit of the first byte
    // that has one.
    for (int w = 256; w < kTabKeysSize; w++) {
        const u8 fresh = TabKeys[w] & (u8)~KeyState[w];
        KeyState[w] = TabKeys[w];
        TabKeys[w] = fresh;
        // Reverses CodePlace: byte 352 with bit 1 risen gives (352 - 224) * 8 + 1 = 1025.
        if (!result && fresh) result = (u32)(w - 224) * 8 + (u32)std::countr_zero((unsigned)fresh);
    }
    return result;
}

// ---- state -----------------------------------------------------------------------

void Input_Reset() {
    memset(TabKeys, 0, sizeof TabKeys);
    memset(KeyState, 0, sizeof KeyState);
    memset(PrevSampled, 0, sizeof PrevSampled);
    memset(s_prevFinal, 0, sizeof s_prevFinal);
    s_havePrevPoll = s_haveGetInput = s_subsystemInit = false;
    Key = MyKey = 0;
    WaitNoKey = 0;
    Input = NoRepeatInput = PrevInput = 0;
    s_input = s_held = s_suppressed = 0;
    s_just_closed = 0;
    s_modalCircle = s_circleSuppressed = s_padGameplay = 0;
    s_gameplayPoll = 0;
    s_injectedIndex = 0;
    s_injectedBit = 0;
    memcpy(DefKeys, DefKeysDefault95, sizeof DefKeys);
    memcpy(GamepadKeys, GamepadKeysDefault, sizeof GamepadKeys);
    // Comes last because the combined table is built from the layouts and modal-circle values
    // restored above.
    InitInput();
}
