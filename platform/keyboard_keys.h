#pragma once
// Binding codes. 0 = unbound; 1..511 are SDL3 keyboard scancodes; gamepad
// controls follow from K_GAMEPAD_BASE so that one key table, one binding format
// and one lookup serve both devices.
#include "platform/types.h"

// Keyboard scancodes the engine names itself.
enum : u32 {
    K_NONE = 0,
    K_A = 4,
    K_C = 6,
    K_F = 9,
    K_H = 11,
    K_J = 13,
    K_L = 15,
    K_N = 17,
    K_O = 18,
    K_P = 19,
    K_S = 22,
    K_W = 26,
    K_X = 27,
    K_1 = 30,
    K_2 = 31,
    K_3 = 32,
    K_4 = 33,
    K_5 = 34,
    K_6 = 35,
    K_7 = 36,
    K_RETURN = 40,
    K_ESC = 41,
    K_BACKSPACE = 42,
    K_TAB = 43,
    K_SPACE = 44,
    K_F1 = 58,
    K_F2 = 59,
    K_F3 = 60,
    K_F4 = 61,
    K_F5 = 62,
    K_F6 = 63,
    K_F7 = 64,
    K_F8 = 65,
    K_F10 = 67,
    K_F12 = 69,
    K_HOME = 74,
    K_PAGE_UP = 75,
    K_END = 77,
    K_PAGE_DOWN = 78,
    K_RIGHT = 79,
    K_LEFT = 80,
    K_DOWN = 81,
    K_UP = 82,
    K_KP_MINUS = 86,
    K_KP_PLUS = 87,
    K_KP_ENTER = 88,
    K_KP_2 = 90,
    K_KP_4 = 92,
    K_KP_5 = 93,
    K_KP_6 = 94,
    K_KP_8 = 96,
    K_LCTRL = 224,
    K_LSHIFT = 225,
    K_LALT = 226,
    K_LAST_SCANCODE = 511,
};

// Gamepad controls: buttons follow the platform's numbering 0..14; the stick
// directions and triggers are produced by the stick reading.
constexpr u32 K_GAMEPAD_BASE = 1024;
enum : u32 {
    K_PAD_SOUTH = 1024,         // "Action Down"
    K_PAD_EAST = 1025,          // "Action Right"
    K_PAD_WEST = 1026,          // "Action Left"
    K_PAD_NORTH = 1027,         // "Action Up"
    K_PAD_BACK = 1028,
    K_PAD_GUIDE = 1029,
    K_PAD_START = 1030,
    K_PAD_LSTICK = 1031,        // left stick press
    K_PAD_RSTICK = 1032,        // right stick press
    K_PAD_LB = 1033,
    K_PAD_RB = 1034,
    K_PAD_DPAD_UP = 1035,
    K_PAD_DPAD_DOWN = 1036,
    K_PAD_DPAD_LEFT = 1037,
    K_PAD_DPAD_RIGHT = 1038,
    K_PAD_LAXIS_UP = 1039,
    K_PAD_LAXIS_DOWN = 1040,
    K_PAD_LAXIS_LEFT = 1041,
    K_PAD_LAXIS_RIGHT = 1042,
    K_PAD_RAXIS_UP = 1043,
    K_PAD_RAXIS_DOWN = 1044,
    K_PAD_RAXIS_LEFT = 1045,
    K_PAD_RAXIS_RIGHT = 1046,
    K_PAD_LT = 1047,
    K_PAD_RT = 1048,
    K_PAD_LAST = 1048,
};

// Codes at or beyond this lie outside the key table and never read as down.
constexpr u32 K_TABLE_END = 1280;

// Display names of the gamepad codes, indexed by code - K_GAMEPAD_BASE.
inline constexpr const char* kGamepadCodeNames[K_PAD_LAST - K_GAMEPAD_BASE + 1] = {
    "Action Down", "Action Right", "Action Left", "Action Up", "Back", "Guide", "Start",
    "L-Axis Btn", "R-Axis Btn", "LB", "RB", "D-Up", "D-Down", "D-Left", "D-Right",
    "L-Axis Up", "L-Axis Down", "L-Axis Left", "L-Axis Right",
    "R-Axis Up", "R-Axis Down", "R-Axis Left", "R-Axis Right", "LT", "RT",
};

// A code that a binding may hold: 0, a scancode or a gamepad control.
constexpr bool Key_IsValidBinding(s64 code) {
    return code == 0 || (code >= 1 && code <= K_LAST_SCANCODE) || (code >= K_GAMEPAD_BASE && code <= K_PAD_LAST);
}
