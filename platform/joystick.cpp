// Gamepad reading: buttons, stick directions and triggers as binding codes.
#include "platform/joystick.h"

#include <cmath>
#include <cstring>

#include "platform/input.h"
#include "platform/input_links.h"
#include "platform/keyboard_keys.h"

// UpdateJoystick rebuilds the pad's four bytes of TabKeys from the open gamepad, through SetCode
// for buttons and triggers and ApplyStickDirection for the sticks. It then compares the result
// with the bytes it found on entry to name the first newly pressed code, so nothing else may clear
// those bytes between reads. s_prevLeftDir and s_prevRightDir carry each stick's direction from
// one read to the next. OpenFirstAvailableGamepad supplies the pad; without one, a read only
// clears.
PlatformGamepad s_gamepad = nullptr;
u32 s_gamepadId = 0;
int s_prevLeftDir = 0, s_prevRightDir = 0;
s16 s_rstickX = 0, s_rstickY = 0;
int s_virtualPad = 0;
int JoystickDeadzone = 8000;
u32 s_firstPressedThisFrame = 0;

static void SetCode(u32 code) {
    // Code 1041 lands in byte 224 + 130 = 354, bit 1. Codes below 256 are ignored because they use
    // whole bytes.
    if (code >= 256 && code < K_TABLE_END) TabKeys[224 + code / 8] |= (u8)(1u << (code & 7));
}

void ApplyStickDirection(int x, int y, u32 codeLeft, u32 codeRight, u32 codeUp, u32 codeDown, int* prevDir) {
    float fx = (float)x, fy = (float)y, dz = (float)JoystickDeadzone;
    if (fx * fx + fy * fy < dz * dz) {
        *prevDir = 0;
        return;
    }
    // Stick y grows downwards, so it is negated to make 90 degrees mean up.
    float angle = atan2f(-fy, fx) * 57.295776f;
    while (angle < 0.0f) angle += 360.0f;

    int dir = 0;
    int prev = *prevDir;
    if (prev >= 1 && prev <= 8) {
        // The held direction keeps a window 4 degrees wider than a fresh one, which stops flicker
        // at the borders. At 27 degrees a stick already at right (1) stays there, as 27 <= 29,
        // while a fresh push gives up-right (2), 18 from 45.
        float d = fabsf(angle - (float)(prev - 1) * 45.0f);
        // Takes the shorter way round: 350 degrees is 10 from right, not 350.
        if (d > 180.0f) d = 360.0f - d;
        if (d <= ((prev & 1) ? 29.0f : 24.0f)) dir = prev;
    }
    if (!dir) {
        // Cardinal windows of +-25 degrees and diagonal windows of +-20 tile the circle.
        for (int k = 0; k < 8 && !dir; k++) {
            float d = fabsf(angle - (float)k * 45.0f);
            if (d > 180.0f) d = 360.0f - d;
            if (d <= ((k & 1) ? 20.0f : 25.0f)) dir = k + 1;
        }
        if (!dir) dir = 1;   // unreachable: the windows cover the circle
    }
    switch (dir) {
    case 1: SetCode(codeRight); break;
    case 2: SetCode(codeRight); SetCode(codeUp); break;
    case 3: SetCode(codeUp); break;
    case 4: SetCode(codeLeft); SetCode(codeUp); break;
    case 5: SetCode(codeLeft); break;
    case 6: SetCode(codeLeft); SetCode(codeDown); break;
    case 7: SetCode(codeDown); break;
    case 8: SetCode(codeDown); SetCode(codeRight); break;
    }
    *prevDir = dir;
}

void UpdateJoystick() {
    static constexpr struct { int button; u32 code; } kButtons[15] = {
        {0, 1024}, {1, 1025}, {2, 1026}, {3, 1027}, {4, 1028}, {5, 1029}, {6, 1030}, {7, 1031},
        {8, 1032}, {9, 1033}, {10, 1034}, {11, 1035}, {12, 1036}, {13, 1037}, {14, 1038},
    };
    u8 before[4];
    memcpy(before, TabKeys + kPadBytesStart, 4);
    memset(TabKeys + kPadBytesStart, 0, 4);
    s_firstPressedThisFrame = 0;
    s_rstickX = s_rstickY = 0;
    // The bytes are already cleared here, so codes held by a lost pad read as released.
    if (!s_gamepad) return;

    for (const auto& b : kButtons)
        if (g_platform.GamepadButton(s_gamepad, b.button)) SetCode(b.code);

    s16 axes[6];
    for (int i = 0; i < 6; i++) axes[i] = g_platform.GamepadAxis(s_gamepad, i);
    s_rstickX = axes[2];
    s_rstickY = axes[3];

    ApplyStickDirection(axes[0], axes[1], K_PAD_LAXIS_LEFT, K_PAD_LAXIS_RIGHT, K_PAD_LAXIS_UP, K_PAD_LAXIS_DOWN,
                        &s_prevLeftDir);
    if (g_inputLinks.stickSteersCamera && g_inputLinks.stickSteersCamera() && g_inputLinks.exterior &&
        g_inputLinks.exterior())
        s_prevRightDir = 0;   // the right stick drives the camera
    else
        ApplyStickDirection(axes[2], axes[3], K_PAD_RAXIS_LEFT, K_PAD_RAXIS_RIGHT, K_PAD_RAXIS_UP,
                            K_PAD_RAXIS_DOWN, &s_prevRightDir);

    if (axes[4] > (s16)JoystickDeadzone) SetCode(K_PAD_LT);
    if (axes[5] > (s16)JoystickDeadzone) SetCode(K_PAD_RT);

    for (int i = 0; i < 4; i++) {
        // Keeps bits set now but not on entry. A gain in byte 1, bit 3 gives 1024 + 8 + 3 = 1035.
        u8 gained = TabKeys[kPadBytesStart + i] & (u8)~before[i];
        if (!gained) continue;
        int bit = 0;
        while (!(gained & (1u << bit))) bit++;
        s_firstPressedThisFrame = K_GAMEPAD_BASE + (u32)i * 8 + (u32)bit;
        break;
    }
}

bool OpenFirstAvailableGamepad() {
    if (!g_platform.Gamepads || !g_platform.OpenGamepad) return false;
    int count = 0;
    u32* ids = g_platform.Gamepads(&count);
    if (!ids) return false;
    bool opened = false;
    for (int i = 0; i < count; i++) {
        PlatformGamepad pad = g_platform.OpenGamepad(ids[i]);
        if (pad) {
            s_gamepad = pad;
            s_gamepadId = ids[i];
            opened = true;
            break;
        }
    }
    // The id list is ours to free whether or not a pad opened; the pad handle outlives it.
    g_platform.Free(ids);
    return opened;
}
