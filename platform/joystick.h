#pragma once
// One gamepad at a time, read into the key table: its 15 buttons become codes
// 1024..1038, each stick up to two of four direction codes (eight directions
// with a dead zone and hysteresis), each trigger a code past the dead zone.
// The right stick's raw values are kept for the camera. Main thread only.
#include "platform/platform.h"
#include "platform/types.h"

extern PlatformGamepad s_gamepad;     // the open pad, null when none
extern u32 s_gamepadId;               // its id, 0 when none
extern int s_prevLeftDir, s_prevRightDir;   // 0 none, 1..8 (1 right, counter-clockwise)
extern s16 s_rstickX, s_rstickY;      // right stick of the last read
extern int s_virtualPad;              // a console-held right stick stands in for a pad
extern u32 s_firstPressedThisFrame;   // lowest pad code newly pressed at the last read
extern int JoystickDeadzone;          // stick units 0..32767, 8000 at start (a setting)

// First byte of the pad codes (1024..1055) in TabKeys.
constexpr int kPadBytesStart = 352;

void UpdateJoystick();
void ApplyStickDirection(int x, int y, u32 codeLeft, u32 codeRight, u32 codeUp, u32 codeDown, int* prevDir);
// Opens the first connected pad that opens; true when one did.
bool OpenFirstAvailableGamepad();
