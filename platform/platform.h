#pragma once
// The one table through which the engine reaches the operating system and the
// media library. Filled once before the main entry; only the main thread calls it.
#include "platform/types.h"

enum PlatformEventType : u32 {
    PEV_NONE = 0,
    PEV_QUIT = 1,
    PEV_FOCUS_GAINED = 2,
    PEV_FOCUS_LOST = 3,
    PEV_MOUSE_ENTER = 4,
    PEV_RESIZED = 5,
    PEV_KEY_DOWN = 6,
    PEV_KEY_UP = 7,
    PEV_TEXT = 8,
    PEV_MOUSE_MOTION = 9,
    PEV_MOUSE_DOWN = 10,
    PEV_MOUSE_UP = 11,
    PEV_MOUSE_WHEEL = 12,
    PEV_PAD_ADDED = 13,
    PEV_PAD_REMOVED = 14,
    PEV_PAD_BUTTON = 15,
    PEV_PAD_AXIS = 16,
    PEV_FINGER_DOWN = 17,
    PEV_FINGER_UP = 18,
    PEV_FINGER_MOTION = 19,
};

// Fixed-size record; the backend zeroes it before each fill.
struct PlatformEvent {
    u32 type;
    union {
        struct { u32 scancode; u16 mod; u8 repeat; } key;          // 6, 7
        struct { const char* text; } text;                          // 8
        struct { float x, y, dx, dy; u8 fromTouch; } motion;        // 9
        struct { float x, y; u8 button; u8 fromTouch; } button;     // 10, 11
        struct { float y; } wheel;                                  // 12
        struct { u32 id; } pad;                                     // 13, 14, 15
        struct { u32 id; u32 axis; s16 value; } axis;               // 16
        struct { u64 id; float x, y; u8 indirect; } finger;         // 17, 18, 19
        u8 raw[32];
    };
};

enum PlatformLogLevel : int { PLOG_DEBUG = 0, PLOG_INFO = 1, PLOG_WARN = 2, PLOG_ERROR = 3 };

struct FolderDialog;
typedef void* PlatformGamepad;

typedef void (*PresentOverlayFn)(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette768);

// A rectangle of a frame, in pixels.
struct PresentRect {
    u32 x, y, w, h;
};

struct PresentFrameDesc {
    const u8* pixels;
    u32 width;
    u32 height;
    u32 pitch;
    const u8* palette;        // 768 bytes, 8-bit RGB
    PresentOverlayFn overlay; // may be null
    // The parts of pixels changed since this buffer was last presented, inside
    // the frame; null when unknown (the whole frame is then converted).
    const PresentRect* changed = nullptr;
    u32 changedCount = 0;
};

typedef void (*PlatformLogOutputFn)(void* user, int level, const char* text);

struct PlatformApi {
    const char* name;
    u8 supportsWindowed;
    u8 waitsForWindow;
    u8 hasTouchScreen;
    u8 touchRecentres;

    // Initialisation and errors
    bool (*Init)();                                                       // 2
    void (*Quit)();                                                       // 3
    bool (*SetHeadless)();                                                // 4: before InitWindow
    const char* (*GetError)();                                            // 5
    void (*ClearError)();                                                 // 6
    // Clock and system
    u64 (*Ticks)();                                                       // 7
    void (*Delay)(u32 ms);                                                // 8
    u64 (*Counter)();                                                     // 9
    u64 (*Frequency)();                                                   // 10
    u64 (*ThreadID)();                                                    // 11
    int (*CPUCount)();                                                    // 12
    int (*RAM)();                                                         // 13: MiB
    const char* (*GetPlatform)();                                         // 14
    void (*SetLogOutput)(PlatformLogOutputFn fn, void* user);             // 15: null detaches
    // Events
    bool (*InitEvents)();                                                 // 16
    void (*EndEvents)();                                                  // 17
    void (*PumpEvents)();                                                 // 18
    bool (*PollEvent)(PlatformEvent* out);                                // 19: type 0 = ignored kind
    // Window and presentation
    bool (*InitWindow)(const char* title);                                // 20: keeps the pointer
    void (*EndWindow)();                                                  // 21
    bool (*IsWindowInitialized)();                                        // 22
    bool (*CreateWindow)(u32 width, u32 height, bool fullscreen);         // 23
    void (*DestroyWindow)();                                              // 24
    bool (*ResizeWindow)(u32 width, u32 height, bool keepWindowSize);     // 25
    bool (*WindowSize)(int* w, int* h);                                   // 26
    bool (*DisplaySize)(int* w, int* h);                                  // 27
    bool (*PrimaryDisplaySize)(int* w, int* h);                           // 28
    void (*SurfaceCoords)(int wx, int wy, int* fx, int* fy);              // 29: clamped into the frame
    void (*SetFullscreen)(bool on);                                       // 30
    bool (*GetFullscreen)();                                              // 31
    bool (*IsFullscreen)();                                               // 32
    void (*SetVSync)(bool on);                                            // 33
    bool (*SetPresentFilter)(int filter);                                 // 34: 0 nearest, 1 linear, 2 pixel art
    void (*SetRelativeMouse)(bool on);                                    // 35
    void (*SetMouseGrab)(bool on);                                        // 36
    bool (*Present)(const PresentFrameDesc* frame);                       // 37
    // Keyboard
    const u8* (*KeyboardState)();                                         // 38: 512 bytes
    u32 (*Keycode)(u32 scancode, u16 modifiers);                          // 39
    const char* (*ScancodeName)(u32 scancode);                            // 40
    u16 (*Modifiers)();                                                   // 41
    void (*TextInput)(bool on);                                           // 42
    void (*CursorVisible)(bool on);                                       // 43
    // Gamepads
    bool (*InitGamepads)();                                               // 44: repeatable
    void (*EndGamepads)();                                                // 45
    u32* (*Gamepads)(int* count);                                         // 46: Free
    PlatformGamepad (*OpenGamepad)(u32 id);                               // 47
    void (*CloseGamepad)(PlatformGamepad pad);                            // 48
    const char* (*GamepadName)(PlatformGamepad pad);                      // 49
    bool (*GamepadButton)(PlatformGamepad pad, int button);               // 50: 0..14
    s16 (*GamepadAxis)(PlatformGamepad pad, int axis);                    // 51: 0..5
    // Folders
    const char* (*GetBasePath)();                                         // 52
    char* (*GetCurrentDirectory)();                                       // 53: Free
    char* (*GetPrefPath)(const char* org, const char* app);               // 54: Free
    const char* (*HomePath)();                                            // 55
    bool (*CreateDirectory)(const char* path);                            // 56
    bool (*RemovePath)(const char* path);                                 // 57
    // Dialogs and clipboard
    bool (*MessageBox)(int kind, const char* title, const char* text);    // 58: 1 warn, 2 error
    FolderDialog* (*BeginFolderDialog)(const char* startFolder);          // 59
    int (*PollFolderDialog)(FolderDialog* dlg, const char** path);        // 60: 0 open, 1 chosen, 2 cancelled, 3 failed
    void (*EndFolderDialog)(FolderDialog* dlg);                           // 61
    bool (*SetClipboardText)(const char* text);                           // 62
    char* (*GetClipboardText)();                                          // 63: Free
    void (*Free)(void* p);                                                // 64
};

static_assert(sizeof(PlatformApi) == 65 * sizeof(void*), "PlatformApi: name, capability bytes, 63 slots");

// Defined and filled by the SDL3 backend (platform/sdl3_backend.cpp) before the
// main entry, so every user of the table pulls the backend in. Tests may replace it
// wholesale with a fake backend (see platform/platform_fake.h) before use.
extern PlatformApi g_platform;

// The library's text for the last failure; empty when the backend has none.
inline const char* Platform_ErrorText() {
    const char* e = g_platform.GetError ? g_platform.GetError() : nullptr;
    return e ? e : "";
}
