#pragma once
// A virtual SDL gamepad (six axes, fifteen buttons) for tests that go
// through SDL's own joystick and gamepad path; 0 when SDL refuses it.
#include <SDL3/SDL.h>

inline SDL_JoystickID AttachVirtualPad(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.button_mask = (1u << 15) - 1;
    desc.axis_mask = (1u << 6) - 1;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}
