#pragma once
// SDL3 backend, video half: the one window, its renderer and the streaming
// texture that every presented 8-bit frame is converted into, shown letterboxed.
// These functions fill the window and presentation slots of g_platform.
#include "platform/platform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

bool SDL3_InitWindow(const char* title);          // starts video, keeps the title pointer
void SDL3_EndWindow();
bool SDL3_IsWindowInitialized();
bool SDL3_CreateWindow(u32 width, u32 height, bool fullscreen);
void SDL3_DestroyWindow();
bool SDL3_ResizeWindow(u32 width, u32 height, bool keepWindowSize);
bool SDL3_WindowSize(int* w, int* h);
bool SDL3_DisplaySize(int* w, int* h);
bool SDL3_PrimaryDisplaySize(int* w, int* h);     // false under the dummy/offscreen drivers
void SDL3_SurfaceCoords(int wx, int wy, int* fx, int* fy);
void SDL3_SetFullscreen(bool on);
bool SDL3_GetFullscreen();
bool SDL3_IsFullscreen();
void SDL3_SetVSync(bool on);
bool SDL3_SetPresentFilter(int filter);           // 0 nearest, 1 linear, 2 pixel art
bool SDL3_SetHeadless();                          // dummy video driver; before InitWindow
bool SDL3_Present(const PresentFrameDesc* frame);

// Clears the window to black and shows the texture letterboxed again.
bool SDL3_PresentTexture();

// 8-bit frame -> 0xFF000000 | R << 16 | G << 8 | B, rows dstPitch bytes apart.
bool Platform_ConvertIndexedFrame(const PresentFrameDesc* frame, void* dst, u32 dstPitch);

// The pixel-art filter exists from SDL 3.4.0 on (version as SDL_VERSIONNUM).
bool SDL3_PixelArtAvailable(int sdlVersion);
// The linked library's version; a non-zero override replaces it (tests).
int SDL3_LinkedVersion();
void SDL3_OverrideLinkedVersion(int sdlVersion);

// For the input half of the backend and for tests; null when absent.
SDL_Window* SDL3_Window();
SDL_Renderer* SDL3_Renderer();
SDL_Texture* SDL3_Texture();
int SDL3_ScaleMode();
