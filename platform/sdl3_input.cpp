// SDL3 backend, non-video half: library start, the log hook, the translation
// of library events into PlatformEvent records, the keyboard snapshot, gamepads
// with their index checks, message boxes, the asynchronous folder picker and
// the clipboard.
#include "platform/sdl3_input.h"

#include <SDL3/SDL.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>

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

// The system pointer as the engine last asked for it (CursorVisible): hidden,
// since the engine draws its own, unless something asked to show it (the open
// console does).
static bool s_cursorWanted = false;

// Window-side effects of an event, applied before translation: when the
// pointer comes back the system one is put back the way the engine wants it
// (the window system may have changed it meanwhile); a resized window shows
// the last frame again at once.
static void WindowSideEffects(const SDL_Event& ev) {
    if (!SDL3_IsWindowInitialized()) return;
    if ((ev.type == SDL_EVENT_WINDOW_MOUSE_ENTER || ev.type == SDL_EVENT_WINDOW_FOCUS_GAINED) && SDL3_Window()) {
        if (s_cursorWanted) SDL_ShowCursor();
        else SDL_HideCursor();
        SDL_SetCursor(nullptr);   // null redraws the current cursor
    }
    if (ev.type == SDL_EVENT_WINDOW_RESIZED && SDL3_Renderer() && SDL3_Texture()) SDL3_PresentTexture();
}

static u8 IsIndirectTouch(SDL_TouchID id) {
    // The library's type query faults for a device it does not know while the
    // video subsystem is down: ask only about listed devices.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    int count = 0;
    SDL_TouchID* devices = SDL_GetTouchDevices(&count);
    bool known = false;
    for (int i = 0; devices && i < count; i++) known = known || devices[i] == id;
    SDL_free(devices);
    if (!known) return 0;
    SDL_TouchDeviceType t = SDL_GetTouchDeviceType(id);
    return t == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || t == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

bool SDL3_TranslateEvent(const SDL_Event& ev, PlatformEvent* out) {
    if (!out) {
        SDL_SetError("Invalid event translation arguments");
        return false;
    }
    memset(out, 0, sizeof *out);
    switch (ev.type) {
    case SDL_EVENT_QUIT: out->type = PEV_QUIT; break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED: out->type = PEV_FOCUS_GAINED; break;
    case SDL_EVENT_WINDOW_FOCUS_LOST: out->type = PEV_FOCUS_LOST; break;
    case SDL_EVENT_WINDOW_MOUSE_ENTER: out->type = PEV_MOUSE_ENTER; break;
    case SDL_EVENT_WINDOW_RESIZED: out->type = PEV_RESIZED; break;
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
        out->type = ev.type == SDL_EVENT_KEY_DOWN ? PEV_KEY_DOWN : PEV_KEY_UP;
        out->key.scancode = (u32)ev.key.scancode;
        out->key.mod = (u16)ev.key.mod;
        out->key.repeat = ev.key.repeat ? 1 : 0;
        break;
    case SDL_EVENT_TEXT_INPUT:
        out->type = PEV_TEXT;
        out->text.text = ev.text.text;
        break;
    case SDL_EVENT_MOUSE_MOTION:
        out->type = PEV_MOUSE_MOTION;
        out->motion.x = ev.motion.x;
        out->motion.y = ev.motion.y;
        out->motion.dx = ev.motion.xrel;
        out->motion.dy = ev.motion.yrel;
        out->motion.fromTouch = ev.motion.which == SDL_TOUCH_MOUSEID;
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        out->type = ev.type == SDL_EVENT_MOUSE_BUTTON_DOWN ? PEV_MOUSE_DOWN : PEV_MOUSE_UP;
        out->button.x = ev.button.x;
        out->button.y = ev.button.y;
        out->button.button = ev.button.button;
        out->button.fromTouch = ev.button.which == SDL_TOUCH_MOUSEID;
        break;
    case SDL_EVENT_MOUSE_WHEEL:
        out->type = PEV_MOUSE_WHEEL;
        out->wheel.y = ev.wheel.y;
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
        out->type = ev.type == SDL_EVENT_GAMEPAD_ADDED ? PEV_PAD_ADDED : PEV_PAD_REMOVED;
        out->pad.id = ev.gdevice.which;
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        out->type = PEV_PAD_BUTTON;
        out->pad.id = ev.gbutton.which;
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        out->type = PEV_PAD_AXIS;
        out->axis.id = ev.gaxis.which;
        out->axis.axis = ev.gaxis.axis;
        out->axis.value = ev.gaxis.value;
        break;
    case SDL_EVENT_FINGER_DOWN:
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_MOTION:
        out->type = ev.type == SDL_EVENT_FINGER_DOWN ? PEV_FINGER_DOWN
                    : ev.type == SDL_EVENT_FINGER_UP ? PEV_FINGER_UP
                                                     : PEV_FINGER_MOTION;
        out->finger.id = ev.tfinger.fingerID;
        out->finger.x = ev.tfinger.x;
        out->finger.y = ev.tfinger.y;
        out->finger.indirect = IsIndirectTouch(ev.tfinger.touchID);
        break;
    default: out->type = PEV_NONE; break;
    }
    return true;
}

bool SDL3_PollEvent(PlatformEvent* out) {
    SDL_Event ev;
    if (!SDL_PollEvent(&ev)) return false;
    WindowSideEffects(ev);
    return SDL3_TranslateEvent(ev, out);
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
    s_cursorWanted = on;
    if (on) SDL_ShowCursor();
    else SDL_HideCursor();
}

bool SDL3_InitGamepads() { return SDL_InitSubSystem(SDL_INIT_GAMEPAD); }
void SDL3_EndGamepads() { SDL_QuitSubSystem(SDL_INIT_GAMEPAD); }
u32* SDL3_Gamepads(int* count) { return SDL_GetGamepads(count); }
PlatformGamepad SDL3_OpenGamepad(u32 id) { return SDL_OpenGamepad(id); }
void SDL3_CloseGamepad(PlatformGamepad pad) { SDL_CloseGamepad(static_cast<SDL_Gamepad*>(pad)); }
const char* SDL3_GamepadName(PlatformGamepad pad) { return SDL_GetGamepadName(static_cast<SDL_Gamepad*>(pad)); }

// The engine's button and axis numbers; the library's happen to match today,
// but the tables keep the engine's numbering fixed whatever the library does.
static constexpr SDL_GamepadButton kButtonTable[15] = {
    SDL_GAMEPAD_BUTTON_SOUTH,          SDL_GAMEPAD_BUTTON_EAST,           SDL_GAMEPAD_BUTTON_WEST,
    SDL_GAMEPAD_BUTTON_NORTH,          SDL_GAMEPAD_BUTTON_BACK,           SDL_GAMEPAD_BUTTON_GUIDE,
    SDL_GAMEPAD_BUTTON_START,          SDL_GAMEPAD_BUTTON_LEFT_STICK,     SDL_GAMEPAD_BUTTON_RIGHT_STICK,
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,  SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, SDL_GAMEPAD_BUTTON_DPAD_UP,
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,      SDL_GAMEPAD_BUTTON_DPAD_LEFT,      SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
};
static constexpr SDL_GamepadAxis kAxisTable[6] = {
    SDL_GAMEPAD_AXIS_LEFTX,  SDL_GAMEPAD_AXIS_LEFTY,        SDL_GAMEPAD_AXIS_RIGHTX,
    SDL_GAMEPAD_AXIS_RIGHTY, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER,
};

bool SDL3_GamepadButton(PlatformGamepad pad, int button) {
    if (button < 0 || button > 14) {
        Platform_Log(PLOG_ERROR, "Invalid gamepad button %d", button);
        return false;
    }
    return SDL_GetGamepadButton(static_cast<SDL_Gamepad*>(pad), kButtonTable[button]);
}

s16 SDL3_GamepadAxis(PlatformGamepad pad, int axis) {
    if (axis < 0 || axis > 5) {
        Platform_Log(PLOG_ERROR, "Invalid gamepad axis %d", axis);
        return 0;
    }
    return SDL_GetGamepadAxis(static_cast<SDL_Gamepad*>(pad), kAxisTable[axis]);
}

const char* SDL3_HomePath() { return SDL_GetUserFolder(SDL_FOLDER_HOME); }

// The base-directory rules ignore an empty or relative XDG_*_HOME; the library
// takes it as given, and an empty one would put the user's files at the root.
char* SDL3_GetPrefPath(const char* org, const char* app) {
    static const char* const kBaseDirs[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    for (const char* name : kBaseDirs) {
        const char* value = SDL_getenv(name);
        if (!value || value[0] == '/') continue;
        SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
        unsetenv(name);
    }
    return SDL_GetPrefPath(org, app);
}

// While a box is up, SIGINT and SIGTERM end the process as they normally do.
// The library shows the box from a child process of its own, which would stay
// on screen: it goes first.
static void EndDuringMessageBox(int sig) {
    int fd = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char list[256];
        ssize_t n = read(fd, list, sizeof list - 1);
        close(fd);
        pid_t pid = 0;
        for (ssize_t i = 0; i < n; i++) {
            if (list[i] >= '0' && list[i] <= '9') {
                pid = pid * 10 + (list[i] - '0');
            } else {
                if (pid > 0) kill(pid, SIGTERM);
                pid = 0;
            }
        }
        if (pid > 0) kill(pid, SIGTERM);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

bool SDL3_MessageBox(int kind, const char* title, const char* text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) return false;
    SDL_MessageBoxFlags flags = kind == 1   ? SDL_MESSAGEBOX_WARNING
                                : kind == 2 ? SDL_MESSAGEBOX_ERROR
                                            : SDL_MESSAGEBOX_INFORMATION;
    // The library turns SIGINT and SIGTERM into a quit event, which nobody reads
    // while the box waits.
    struct sigaction plain = {}, oldInt, oldTerm;
    plain.sa_handler = EndDuringMessageBox;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGINT, &plain, &oldInt);
    sigaction(SIGTERM, &plain, &oldTerm);
    bool shown = SDL_ShowSimpleMessageBox(flags, title, text, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    if (!shown) {
        Platform_Log(PLOG_WARN, "Unable to show message box: %s", SDL_GetError());
        return false;
    }
    return true;
}

// The folder picker. The library may run the completion on another thread: it
// writes only its own record and publishes it with the atomic done flag, which
// the main thread reads before anything else of the record.
struct FolderDialog {
    std::atomic<int> done;
    int status;   // 0 pending, 1 chosen, 2 cancelled, 3 failed
    char* path;
    char error[1024];
};

void SDLCALL SDL3_FolderChosen(void* userdata, const char* const* filelist, int) {
    FolderDialog* d = static_cast<FolderDialog*>(userdata);
    if (!filelist) {
        d->status = 3;
        snprintf(d->error, sizeof d->error, "%s", SDL_GetError());
    } else if (filelist[0] && filelist[0][0]) {
        d->path = SDL_strdup(filelist[0]);
        if (d->path) {
            d->status = 1;
        } else {
            d->status = 3;
            snprintf(d->error, sizeof d->error, "%s", "Unable to allocate folder dialog result");
        }
    } else {
        d->status = 2;
    }
    d->done.store(1);
}

FolderDialog* SDL3_BeginFolderDialog(const char* startFolder) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) return nullptr;
    FolderDialog* d = SDL3_NewFolderDialog();
    if (!d) return nullptr;
    SDL_ShowOpenFolderDialog(SDL3_FolderChosen, d, nullptr, startFolder, false);
    return d;
}

FolderDialog* SDL3_NewFolderDialog() {
    void* mem = SDL_calloc(1, sizeof(FolderDialog));
    if (!mem) {
        SDL_SetError("Unable to allocate folder dialog");
        return nullptr;
    }
    FolderDialog* d = new (mem) FolderDialog;
    d->done.store(0);
    d->status = 0;
    d->path = nullptr;
    d->error[0] = 0;
    return d;
}

int SDL3_PollFolderDialog(FolderDialog* dlg, const char** path) {
    if (!dlg || dlg->done.load() == 0) return 0;
    if (path) *path = dlg->path;
    if (dlg->status == 3) SDL_SetError("%s", dlg->error);
    return dlg->status;
}

void SDL3_EndFolderDialog(FolderDialog* dlg) {
    if (!dlg) return;
    if (dlg->done.load() == 0) {
        Platform_Log(PLOG_ERROR, "Cannot release a pending folder dialog");
        return;
    }
    SDL_free(dlg->path);
    dlg->~FolderDialog();
    SDL_free(dlg);
}
