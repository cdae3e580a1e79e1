#pragma once
// SDL3 backend, non-video half: library start, events, keyboard, gamepads,
// folders, dialogs and clipboard. These functions fill the matching slots of
// g_platform; the rest of those slots call SDL3 directly.
#include "platform/platform.h"

union SDL_Event;

bool SDL3_Init();
void SDL3_ClearError();
void SDL3_SetLogOutput(PlatformLogOutputFn fn, void* user);
bool SDL3_InitEvents();
void SDL3_EndEvents();
bool SDL3_PollEvent(PlatformEvent* out);
// One library event into a record (zeroed first); false only for a null out.
bool SDL3_TranslateEvent(const SDL_Event& ev, PlatformEvent* out);
void SDL3_SetRelativeMouse(bool on);
void SDL3_SetMouseGrab(bool on);
const u8* SDL3_KeyboardState();
u32 SDL3_Keycode(u32 scancode, u16 modifiers);
const char* SDL3_ScancodeName(u32 scancode);
u16 SDL3_Modifiers();
void SDL3_TextInput(bool on);
void SDL3_CursorVisible(bool on);
bool SDL3_InitGamepads();
void SDL3_EndGamepads();
u32* SDL3_Gamepads(int* count);
PlatformGamepad SDL3_OpenGamepad(u32 id);
void SDL3_CloseGamepad(PlatformGamepad pad);
const char* SDL3_GamepadName(PlatformGamepad pad);
bool SDL3_GamepadButton(PlatformGamepad pad, int button);
s16 SDL3_GamepadAxis(PlatformGamepad pad, int axis);
const char* SDL3_HomePath();
char* SDL3_GetPrefPath(const char* org, const char* app);
bool SDL3_MessageBox(int kind, const char* title, const char* text);
FolderDialog* SDL3_BeginFolderDialog(const char* startFolder);
int SDL3_PollFolderDialog(FolderDialog* dlg, const char** path);
void SDL3_EndFolderDialog(FolderDialog* dlg);
// The picker's parts: an empty pending record, and the completion the library
// runs with the chosen list (null on error, empty or "" when cancelled).
FolderDialog* SDL3_NewFolderDialog();
void SDL3_FolderChosen(void* userdata, const char* const* filelist, int filter);
