// SDL3 backend, non-video half. Minimal working bodies: enough for start-up,
// folders, message boxes and the clipboard. Still to come here: the full event
// translation, the log hook's level mapping, gamepad index checks and the
// asynchronous folder picker.
#include "platform/sdl3_input.h"

#include <SDL3/SDL.h>
#include <cstring>

#include "platform/log.h"
#include "platform/sdl3_video.h"

static PlatformLogOutputFn s_logFn = nullptr;
static void* s_logUser = nullptr;

bool SDL3_Init() { return SDL_Init(0); }
void SDL3_ClearError() { SDL_ClearError(); }

static void SDLCALL LogOutput(void*, int, SDL_LogPriority priority, const char* message) {
    int level = PLOG_DEBUG;
    if (priority == SDL_LOG_PRIORITY_INFO) level = PLOG_INFO;
    else if (priority == SDL_LOG_PRIORITY_WARN) level = PLOG_WARN;
    else if (priority == SDL_LOG_PRIORITY_ERROR || priority == SDL_LOG_PRIORITY_CRITICAL) level = PLOG_ERROR;
    if (s_logFn) s_logFn(s_logUser, level, message);
}

void SDL3_SetLogOutput(PlatformLogOutputFn fn, void* user) {
    s_logFn = fn;
    s_logUser = user;
    if (fn) SDL_SetLogOutputFunction(LogOutput, nullptr);
    else SDL_SetLogOutputFunction(SDL_GetDefaultLogOutputFunction(), nullptr);
}

bool SDL3_InitEvents() { return SDL_InitSubSystem(SDL_INIT_EVENTS); }
void SDL3_EndEvents() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

bool SDL3_PollEvent(PlatformEvent* out) {
    SDL_Event ev;
    if (!SDL_PollEvent(&ev)) return false;
    if (!out) {
        SDL_SetError("Invalid event translation arguments");
        return false;
    }
    memset(out, 0, sizeof *out);
    if (ev.type == SDL_EVENT_QUIT) out->type = PEV_QUIT;
    return true;
}

void SDL3_SetRelativeMouse(bool on) {
    if (SDL_Window* w = SDL3_Window()) SDL_SetWindowRelativeMouseMode(w, on);
}

void SDL3_SetMouseGrab(bool on) {
    SDL_Window* w = SDL3_Window();
    if (w && !SDL_SetWindowMouseGrab(w, on)) Platform_Log(PLOG_WARN, "Unable to change SDL3 mouse grab: %s", SDL_GetError());
}

const u8* SDL3_KeyboardState() {
    static u8 snapshot[512];
    memset(snapshot, 0, sizeof snapshot);
    int n = 0;
    const bool* keys = SDL_GetKeyboardState(&n);
    if (keys)
        for (int i = 0; i < n && i < 512; i++) snapshot[i] = keys[i] ? 1 : 0;
    return snapshot;
}

u32 SDL3_Keycode(u32 scancode, u16 modifiers) {
    return SDL_GetKeyFromScancode((SDL_Scancode)scancode, (SDL_Keymod)modifiers, true);
}
const char* SDL3_ScancodeName(u32 scancode) { return SDL_GetScancodeName((SDL_Scancode)scancode); }
u16 SDL3_Modifiers() { return (u16)SDL_GetModState(); }

void SDL3_TextInput(bool on) {
    SDL_Window* w = SDL_GetKeyboardFocus();
    if (!w) return;
    if (on) SDL_StartTextInput(w);
    else SDL_StopTextInput(w);
}

void SDL3_CursorVisible(bool on) {
    if (on) SDL_ShowCursor();
    else SDL_HideCursor();
}

bool SDL3_InitGamepads() { return SDL_InitSubSystem(SDL_INIT_GAMEPAD); }
void SDL3_EndGamepads() { SDL_QuitSubSystem(SDL_INIT_GAMEPAD); }
u32* SDL3_Gamepads(int* count) { return SDL_GetGamepads(count); }
PlatformGamepad SDL3_OpenGamepad(u32 id) { return SDL_OpenGamepad(id); }
void SDL3_CloseGamepad(PlatformGamepad pad) { SDL_CloseGamepad(static_cast<SDL_Gamepad*>(pad)); }
const char* SDL3_GamepadName(PlatformGamepad pad) { return SDL_GetGamepadName(static_cast<SDL_Gamepad*>(pad)); }

bool SDL3_GamepadButton(PlatformGamepad pad, int button) {
    if (button < 0 || button > 14) {
        Platform_Log(PLOG_ERROR, "Invalid gamepad button %d", button);
        return false;
    }
    return SDL_GetGamepadButton(static_cast<SDL_Gamepad*>(pad), (SDL_GamepadButton)button);
}

s16 SDL3_GamepadAxis(PlatformGamepad pad, int axis) {
    if (axis < 0 || axis > 5) {
        Platform_Log(PLOG_ERROR, "Invalid gamepad axis %d", axis);
        return 0;
    }
    return SDL_GetGamepadAxis(static_cast<SDL_Gamepad*>(pad), (SDL_GamepadAxis)axis);
}

const char* SDL3_HomePath() { return SDL_GetUserFolder(SDL_FOLDER_HOME); }

bool SDL3_MessageBox(int kind, const char* title, const char* text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    SDL_MessageBoxFlags flags = kind == 1   ? SDL_MESSAGEBOX_WARNING
                                : kind == 2 ? SDL_MESSAGEBOX_ERROR
                                            : SDL_MESSAGEBOX_INFORMATION;
    if (!SDL_ShowSimpleMessageBox(flags, title, text, nullptr)) {
        Platform_Log(PLOG_WARN, "Unable to show message box: %s", SDL_GetError());
        return false;
    }
    return true;
}

// The folder picker is not wired up yet: it reports failure at once.
FolderDialog* SDL3_BeginFolderDialog(const char*) {
    SDL_SetError("Folder picker not available");
    return nullptr;
}
int SDL3_PollFolderDialog(FolderDialog*, const char**) { return 3; }
void SDL3_EndFolderDialog(FolderDialog*) {}
