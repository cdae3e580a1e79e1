#pragma once
// Key bindings and action bits. At every poll the key table TabKeys is rebuilt
// (keyboard scancodes and gamepad controls in one code space, see
// keyboard_keys.h), Key/MyKey give the one key a menu reacts to, and Input
// holds 32 action bits found by looking every bound code of every action up in
// the table. A latch (NoRepeatInput) hides consumed actions until released.
// Main thread only.
#include "platform/types.h"

// u8[384]: bytes 0..255 one key each (bit 7 = down); code c >= 256 is bit
// (c & 7) of byte 224 + c / 8, so the pad codes 1024..1048 sit in bytes 352..355.
constexpr int kTabKeysSize = 384;
extern u8 TabKeys[kTabKeysSize];

extern u32 Key;             // lowest held keyboard scancode, 0 when none
extern u32 MyKey;           // Key, or the first pad code newly pressed; 0 while WaitNoKey
extern int WaitNoKey;       // ignore keys until all are released
extern u32 Input;           // action bits of this poll
extern u32 NoRepeatInput;   // latched action bits
extern u32 PrevInput;

struct T_DEF_KEY {
    int key1;
    int key2;
};
constexpr int kActionCount = 36;
extern T_DEF_KEY DefKeys[kActionCount];        // keyboard bindings
extern T_DEF_KEY GamepadKeys[kActionCount];    // gamepad bindings
extern const T_DEF_KEY DefKeysDefault95[kActionCount];
extern const T_DEF_KEY GamepadKeysDefault[kActionCount];

// The lookup built by InitInput: code i sets the action bits InputMasks[i].
extern u32* InputKeys;
extern u32* InputMasks;
extern int NbKeys;

extern u8 KeyState[kTabKeysSize];      // previous table of KeyDown
extern u8 PrevSampled[kTabKeysSize];   // table of the previous poll (statistics)

// Menu directions: bit 1 up, 2 down, 4 left, 8 right, 0x10 console.
extern u32 s_input, s_held, s_suppressed;
extern int s_modalCircle, s_circleSuppressed, s_padGameplay;
extern int s_gameplayPoll;
extern u32 s_injectedIndex;
extern u8 s_injectedBit;

// True when code is held in TabKeys; codes outside the table never are.
bool Input_CodeDown(u32 code);

void UpdateKeyboardState();
// Clears the input-flow counters; the next poll and rebuild only take their baselines.
void Input_ResetFlow();
void GetInput(u32 mask);
inline void ClearNoRepeatInput() { NoRepeatInput = 0; }
void InitInput();
void ReadInputConfig();
void PollInput();
void MyGetInput();
void MyGetGameplayInput();
void WaitNoInput();
// The layout character of the key down (no modifiers, so letters come in lower
// case), each press once: 0 when no key is down or the key already gave its character.
u32 GetAscii();
u32 KeyDown();
void TouchInput_SetGameplay(bool on);

// A binding code as read from the configuration: 0, 1..511 or 1024..1048.
// Anything else is refused with a warning naming the key; *code then keeps
// its previous value.
bool Input_AcceptBinding(const char* key, s64 value, int* code);

// The configuration's readers the bindings use, connected by the
// configuration. While a reader is null every binding reads as missing.
struct InputConfigReaders {
    bool (*readValue2)(const char* key, s32* value);   // false when missing or empty
    s32 (*readValue)(const char* key);                 // 0 when missing
};
extern InputConfigReaders g_inputConfigReaders;
// The bindings the configuration reads and writes: slot 0 = key1, 1 = key2;
// an action out of range reads 0 and takes nothing.
int KeyboardBinding(int action, int slot);
int GamepadBinding(int action, int slot);
int GamepadDefault(int action, int slot);   // the compiled gamepad layout
// A refused code leaves the action on its default.
void SetGamepadBinding(int action, int slot, int code);

// Puts every poll state back to start-up values, the bindings to the defaults.
void Input_Reset();
