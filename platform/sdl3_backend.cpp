// The SDL3 backend's platform table. It is constant-initialised, so it is
// complete before any other static initialiser or the main entry runs, and
// nothing writes it afterwards (tests may swap slots and put them back).
#include <SDL3/SDL.h>

#include "platform/platform.h"
#include "platform/sdl3_input.h"
#include "platform/sdl3_video.h"

// Runs at compile time and returns the finished table by value. Slots are assigned without casts,
// so a function whose signature does not fit its slot stops the build. SDL's own functions go in
// directly where they fit; the SDL3_ names are the backend's own functions.
static constexpr PlatformApi SDL3_MakeTable() {
    // The empty braces matter: a plain pointer slot that gets no assignment below stays null
    // instead of indeterminate.
    PlatformApi t{};
    t.name = "sdl3";
    t.supportsWindowed = 1;
    t.waitsForWindow = 0;
    t.hasTouchScreen = 0;
    t.touchRecentres = 0;

    t.Init = SDL3_Init;
    t.Quit = SDL_Quit;
    t.SetHeadless = SDL3_SetHeadless;
    t.GetError = SDL_GetError;
    t.ClearError = SDL3_ClearError;
    t.Ticks = SDL_GetTicks;
    t.Delay = SDL_Delay;
    // Counter values mean nothing without Frequency: a difference of 500000 at a frequency of
    // 1000000 per second is half a second.
    t.Counter = SDL_GetPerformanceCounter;
    t.Frequency = SDL_GetPerformanceFrequency;
    t.ThreadID = SDL_GetCurrentThreadID;
    t.CPUCount = SDL_GetNumLogicalCPUCores;
    t.RAM = SDL_GetSystemRAM;
    t.GetPlatform = SDL_GetPlatform;
    t.SetLogOutput = SDL3_SetLogOutput;
    t.InitEvents = SDL3_InitEvents;
    t.EndEvents = SDL3_EndEvents;
    // SDL wants this on the main thread, as it gathers window and input events from the system.
    t.PumpEvents = SDL_PumpEvents;
    t.PollEvent = SDL3_PollEvent;
    t.InitWindow = SDL3_InitWindow;
    t.EndWindow = SDL3_EndWindow;
    t.IsWindowInitialized = SDL3_IsWindowInitialized;
    t.CreateWindow = SDL3_CreateWindow;
    t.DestroyWindow = SDL3_DestroyWindow;
    t.ResizeWindow = SDL3_ResizeWindow;
    t.WindowSize = SDL3_WindowSize;
    t.DisplaySize = SDL3_DisplaySize;
    t.PrimaryDisplaySize = SDL3_PrimaryDisplaySize;
    t.SurfaceCoords = SDL3_SurfaceCoords;
    t.SetFullscreen = SDL3_SetFullscreen;
    t.GetFullscreen = SDL3_GetFullscreen;
    t.IsFullscreen = SDL3_IsFullscreen;
    t.SetVSync = SDL3_SetVSync;
    t.SetPresentFilter = SDL3_SetPresentFilter;
    t.SetRelativeMouse = SDL3_SetRelativeMouse;
    t.SetMouseGrab = SDL3_SetMouseGrab;
    t.Present = SDL3_Present;
    t.KeyboardState = SDL3_KeyboardState;
    t.Keycode = SDL3_Keycode;
    t.ScancodeName = SDL3_ScancodeName;
    t.Modifiers = SDL3_Modifiers;
    t.TextInput = SDL3_TextInput;
    t.CursorVisible = SDL3_CursorVisible;
    t.InitGamepads = SDL3_InitGamepads;
    t.EndGamepads = SDL3_EndGamepads;
    t.Gamepads = SDL3_Gamepads;
    t.OpenGamepad = SDL3_OpenGamepad;
    t.CloseGamepad = SDL3_CloseGamepad;
    t.GamepadName = SDL3_GamepadName;
    t.GamepadButton = SDL3_GamepadButton;
    t.GamepadAxis = SDL3_GamepadAxis;
    t.GetBasePath = SDL_GetBasePath;
    // Unlike the base path, which SDL keeps, this string belongs to the caller and must go back
    // through Free.
    t.GetCurrentDirectory = SDL_GetCurrentDirectory;
    t.GetPrefPath = SDL3_GetPrefPath;
    t.HomePath = SDL3_HomePath;
    t.CreateDirectory = SDL_CreateDirectory;
    t.RemovePath = SDL_RemovePath;
    t.MessageBox = SDL3_MessageBox;
    t.BeginFolderDialog = SDL3_BeginFolderDialog;
    t.PollFolderDialog = SDL3_PollFolderDialog;
    t.EndFolderDialog = SDL3_EndFolderDialog;
    t.SetClipboardText = SDL_SetClipboardText;
    // Also returns a string the caller owns and releases through Free.
    t.GetClipboardText = SDL_GetClipboardText;
    // Needed because SDL may use another allocator than the C library's free.
    t.Free = SDL_free;
    return t;
}

// constinit makes the build fail if the initialiser stops being constant, yet leaves the table
// writable, which constexpr would not.
constinit PlatformApi g_platform = SDL3_MakeTable();
