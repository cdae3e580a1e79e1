// SDL3 backend, video half. The engine renders everything into 8-bit buffers;
// this file only carries finished frames to the window.
#include "platform/sdl3_video.h"

#include <SDL3/SDL.h>
#include <cstring>

#include "platform/frame_convert.h"
#include "platform/log.h"

static bool s_initialized = false;
static const char* s_title = nullptr;
static SDL_Window* s_window = nullptr;
static SDL_Renderer* s_renderer = nullptr;
static SDL_Texture* s_texture = nullptr;
static u32 s_width = 0, s_height = 0;
static u8 s_fullscreen = 0;
static int s_scaleMode = 0;
static int s_versionOverride = 0;
// What the texture holds, for presents that convert only what changed.
static bool s_textureFrameValid = false;
static const u8* s_lastPixels = nullptr;
static u32 s_lastPitch = 0;
static u8 s_lastPalette[768];
// Without a display the window is never shown: it keeps the frame's size and
// fullscreen is only remembered, so presents copy the frame instead of
// scaling it to the dummy display.
static bool s_headless = false;

SDL_Window* SDL3_Window() { return s_window; }
SDL_Renderer* SDL3_Renderer() { return s_renderer; }
SDL_Texture* SDL3_Texture() { return s_texture; }
int SDL3_ScaleMode() { return s_scaleMode; }

bool SDL3_PixelArtAvailable(int sdlVersion) { return sdlVersion >= SDL_VERSIONNUM(3, 4, 0); }
int SDL3_LinkedVersion() { return s_versionOverride ? s_versionOverride : SDL_GetVersion(); }
void SDL3_OverrideLinkedVersion(int sdlVersion) { s_versionOverride = sdlVersion; }

// Our filter numbers are SDL's scale-mode values; pixel art is 2 from 3.4 on.
static SDL_ScaleMode ToScaleMode(int mode) { return (SDL_ScaleMode)mode; }

bool SDL3_InitWindow(const char* title) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && !SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        Platform_Log(PLOG_ERROR, "Unable to initialize SDL Window/Video subsystem.\n\tSDL Message: %s", SDL_GetError());
        return false;
    }
    s_title = title;
    s_initialized = true;
    return true;
}

bool SDL3_IsWindowInitialized() { return s_initialized; }

void SDL3_DestroyWindow() {
    if (s_texture) SDL_DestroyTexture(s_texture);
    if (s_renderer) SDL_DestroyRenderer(s_renderer);
    if (s_window) SDL_DestroyWindow(s_window);
    s_texture = nullptr;
    s_renderer = nullptr;
    s_window = nullptr;
    s_width = s_height = 0;
    s_textureFrameValid = false;
}

void SDL3_EndWindow() {
    if (!s_initialized) return;
    SDL3_DestroyWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s_initialized = false;
}

static SDL_Texture* NewFrameTexture(u32 width, u32 height) {
    s_textureFrameValid = false;
    SDL_Texture* texture =
        SDL_CreateTexture(s_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, (int)width, (int)height);
    // Every pixel of the frame is opaque: without blending the software
    // renderer copies the frame instead of blending it over the clear colour.
    if (texture && !SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE))
        Platform_Log(PLOG_WARN, "Unable to set texture blend mode.\n\tSDL message: %s", SDL_GetError());
    return texture;
}

// Scale mode, frame size and letterbox for a freshly made texture.
static void AdoptTexture(u32 width, u32 height) {
    if (!SDL_SetTextureScaleMode(s_texture, ToScaleMode(s_scaleMode)))
        Platform_Log(PLOG_WARN, "Unable to set texture scale mode.\n\tSDL message: %s", SDL_GetError());
    s_width = width;
    s_height = height;
    if (!SDL_SetRenderLogicalPresentation(s_renderer, (int)width, (int)height, SDL_LOGICAL_PRESENTATION_LETTERBOX))
        Platform_Log(PLOG_WARN, "Unable to set SDL logical presentation to %ux%u.\n\tSDL message: %s", width, height,
                     SDL_GetError());
    // Without a fresh viewport SDL 3.2 draws the first frame after a change of
    // logical size without the letterbox offset.
    SDL_SetRenderViewport(s_renderer, nullptr);
}

bool SDL3_CreateWindow(u32 width, u32 height, bool fullscreen) {
    const bool wantFull = fullscreen || !g_platform.supportsWindowed;
    s_fullscreen = wantFull ? 1 : 0;

    SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetStringProperty(props, SDL_PROP_WINDOW_CREATE_TITLE_STRING, s_title);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_X_NUMBER, SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_Y_NUMBER, SDL_WINDOWPOS_CENTERED);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_WIDTH_NUMBER, (s64)width);
    SDL_SetNumberProperty(props, SDL_PROP_WINDOW_CREATE_HEIGHT_NUMBER, (s64)height);
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_RESIZABLE_BOOLEAN, true);
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_FULLSCREEN_BOOLEAN, wantFull && !s_headless);
    SDL_SetBooleanProperty(props, SDL_PROP_WINDOW_CREATE_HIGH_PIXEL_DENSITY_BOOLEAN, true);
    s_window = SDL_CreateWindowWithProperties(props);
    SDL_DestroyProperties(props);
    if (!s_window) {
        Platform_Log(PLOG_ERROR, "Unable to create SDL window.\n\tResolution: %ux%u.\n\tSDL message: %s", width, height,
                     SDL_GetError());
        return false;
    }

    if (s_fullscreen && !s_headless && !SDL_SetWindowFullscreen(s_window, true)) {
        Platform_Log(PLOG_WARN, "Unable to switch SDL window to fullscreen.\n\tSDL message: %s", SDL_GetError());
        s_fullscreen = 0;
    }

    s_renderer = SDL_CreateRenderer(s_window, nullptr);
    if (!s_renderer) {
        Platform_Log(PLOG_ERROR, "Unable to create SDL renderer.\n\tSDL message: %s", SDL_GetError());
        SDL_DestroyWindow(s_window);
        s_window = nullptr;
        return false;
    }

    SDL_SetRenderVSync(s_renderer, 1);

    s_texture = NewFrameTexture(width, height);
    if (!s_texture) {
        Platform_Log(PLOG_ERROR, "Unable to create SDL streaming texture.\n\tSize: %ux%u.\n\tSDL message: %s", width,
                     height, SDL_GetError());
        SDL_DestroyRenderer(s_renderer);
        SDL_DestroyWindow(s_window);
        s_renderer = nullptr;
        s_window = nullptr;
        return false;
    }

    AdoptTexture(width, height);

    // The engine draws its own pointer.
    SDL_HideCursor();
    SDL_SetCursor(nullptr);
    return true;
}

bool SDL3_ResizeWindow(u32 width, u32 height, bool keepWindowSize) {
    if (!s_window || !s_renderer) return false;
    if (!keepWindowSize) SDL_SetWindowSize(s_window, (int)width, (int)height);
    if (s_texture) SDL_DestroyTexture(s_texture);
    s_texture = NewFrameTexture(width, height);
    if (!s_texture) {
        // s_width/s_height keep the old size, so every Present fails until a resize succeeds.
        Platform_Log(PLOG_ERROR, "Unable to recreate SDL streaming texture at %ux%u.\n\tSDL message: %s", width, height,
                     SDL_GetError());
        return false;
    }
    AdoptTexture(width, height);
    // A key let go while the window changed size can lose its release on
    // the way; it would stay held for ever, and every screen that waits for
    // the keys to be let go (the controls screen, the menus) would take no
    // key again. The keys are let go here; a key still down is pressed anew.
    SDL_ResetKeyboard();
    return true;
}

bool SDL3_WindowSize(int* w, int* h) {
    if (!s_window || !w || !h) return false;
    return SDL_GetWindowSize(s_window, w, h);
}

static bool ModeSize(const SDL_DisplayMode* mode, int* w, int* h) {
    if (!mode || mode->w <= 0 || mode->h <= 0) return false;
    *w = mode->w;
    *h = mode->h;
    return true;
}

bool SDL3_DisplaySize(int* w, int* h) {
    if (!w || !h || !s_window) return false;
    SDL_DisplayID id = SDL_GetDisplayForWindow(s_window);
    if (!id) return false;
    return ModeSize(SDL_GetCurrentDisplayMode(id), w, h);
}

bool SDL3_PrimaryDisplaySize(int* w, int* h) {
    if (!w || !h) return false;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !strcmp(driver, "dummy") || !strcmp(driver, "offscreen")) return false;
    SDL_DisplayID id = SDL_GetPrimaryDisplay();
    if (!id) return false;
    return ModeSize(SDL_GetCurrentDisplayMode(id), w, h);
}

void SDL3_SurfaceCoords(int wx, int wy, int* fx, int* fy) {
    if (!s_renderer || !s_width || !s_height) {
        if (fx) *fx = wx;
        if (fy) *fy = wy;
        return;
    }
    float lx = (float)wx, ly = (float)wy;
    if (!SDL_RenderCoordinatesFromWindow(s_renderer, (float)wx, (float)wy, &lx, &ly)) {
        lx = (float)wx;
        ly = (float)wy;
    }
    auto clampTo = [](float v, u32 size) -> int {
        if (!(v > 0.0f)) return 0;  // negative, or NaN
        if (v >= (float)size) return (int)size - 1;
        return (int)v;  // truncation toward zero
    };
    if (fx) *fx = clampTo(lx, s_width);
    if (fy) *fy = clampTo(ly, s_height);
}

void SDL3_SetFullscreen(bool on) {
    const u8 old = s_fullscreen;
    s_fullscreen = (on || !g_platform.supportsWindowed) ? 1 : 0;
    if (!s_window || s_headless) return;
    if (SDL_SetWindowFullscreen(s_window, s_fullscreen != 0)) {
        if (s_renderer && s_texture) SDL3_PresentTexture();
    } else {
        Platform_Log(PLOG_WARN, "Unable to change SDL fullscreen state to %d.\n\tSDL message: %s", (int)s_fullscreen,
                     SDL_GetError());
        s_fullscreen = old;
    }
}

bool SDL3_GetFullscreen() { return s_fullscreen != 0; }

bool SDL3_IsFullscreen() {
    if (!s_window) return false;
    if (s_headless) return s_fullscreen != 0;
    return (SDL_GetWindowFlags(s_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SDL3_SetVSync(bool on) {
    if (s_renderer) SDL_SetRenderVSync(s_renderer, on ? 1 : 0);
}

bool SDL3_SetPresentFilter(int filter) {
    int mode;
    switch (filter) {
    case 0: mode = 0; break;
    case 1: mode = 1; break;
    case 2:
        if (!SDL3_PixelArtAvailable(SDL3_LinkedVersion())) {
            SDL_SetError("The pixelart filter needs SDL 3.4 or newer");
            return false;
        }
        mode = 2;
        break;
    default: SDL_SetError("Unknown present filter %d", filter); return false;
    }
    if (s_texture && !SDL_SetTextureScaleMode(s_texture, ToScaleMode(mode))) return false;
    const bool changed = mode != s_scaleMode;
    s_scaleMode = mode;
    if (changed && s_renderer && s_texture) SDL3_PresentTexture();
    return true;
}

bool SDL3_SetHeadless() {
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
    const char* now = SDL_GetHint(SDL_HINT_VIDEO_DRIVER);
    if (!now || strcmp(now, "dummy") != 0) {
        SDL_SetError("Unable to select dummy video driver");
        return false;
    }
    s_headless = true;
    return true;
}

bool SDL3_PresentTexture() {
    bool ok = SDL_SetRenderDrawColor(s_renderer, 0, 0, 0, 255) && SDL_RenderClear(s_renderer) &&
              SDL_RenderTexture(s_renderer, s_texture, nullptr, nullptr) && SDL_RenderPresent(s_renderer);
    if (!ok) Platform_Log(PLOG_ERROR, "Unable to present SDL frame: %s", SDL_GetError());
    return ok;
}

bool Platform_ConvertIndexedFrame(const PresentFrameDesc* frame, void* dst, u32 dstPitch) {
    if (!frame || !frame->pixels || !frame->palette || !dst || !frame->width || !frame->height ||
        frame->pitch < frame->width || (dstPitch & 3u) != 0 || dstPitch / 4 < frame->width) {
        Platform_Log(PLOG_ERROR, "Invalid indexed frame or presentation pitch");
        return false;
    }
    ConvertIndexedRowsBest()(frame->pixels, frame->pitch, static_cast<u8*>(dst), dstPitch, frame->width,
                             frame->height, frame->palette);
    return true;
}

// Whether the texture holds exactly the last presented frame of this buffer
// under this palette, so that converting its changed rectangles brings it up to
// date. Anything else (a new texture, another buffer, a new palette, an
// overlay drawn into the texture) needs the whole frame.
static bool TextureMatches(const PresentFrameDesc* frame) {
    return s_textureFrameValid && frame->changed && !frame->overlay && frame->pixels == s_lastPixels &&
           frame->pitch == s_lastPitch && memcmp(frame->palette, s_lastPalette, sizeof s_lastPalette) == 0;
}

// Converts the changed rectangles straight into the streaming texture: the
// texture's own copy keeps everything else, and only those rectangles travel.
static bool PresentChanged(const PresentFrameDesc* frame) {
    const ConvertRowsFn convert = ConvertIndexedRowsBest();
    for (u32 i = 0; i < frame->changedCount; i++) {
        const PresentRect& r = frame->changed[i];
        if (r.x >= frame->width || r.y >= frame->height || !r.w || !r.h) continue;
        const u32 w = r.w < frame->width - r.x ? r.w : frame->width - r.x;
        const u32 h = r.h < frame->height - r.y ? r.h : frame->height - r.y;
        const SDL_Rect rect{(int)r.x, (int)r.y, (int)w, (int)h};
        void* pixels = nullptr;
        int pitch = 0;
        if (!SDL_LockTexture(s_texture, &rect, &pixels, &pitch)) {
            Platform_Log(PLOG_ERROR, "Unable to lock presentation texture: %s", SDL_GetError());
            s_textureFrameValid = false;
            return false;
        }
        convert(frame->pixels + (size_t)r.y * frame->pitch + r.x, frame->pitch, static_cast<u8*>(pixels),
                (u32)pitch, w, h, frame->palette);
        SDL_UnlockTexture(s_texture);
    }
    return true;
}

bool SDL3_Present(const PresentFrameDesc* frame) {
    if (!frame || frame->width != s_width || frame->height != s_height || !s_renderer || !s_texture) {
        SDL_SetError("Indexed frame does not match the presentation surface");
        Platform_Log(PLOG_ERROR, "%s", "Indexed frame does not match the presentation surface");
        return false;
    }
    if (frame->pixels && frame->palette && TextureMatches(frame)) {
        if (!PresentChanged(frame)) return false;
        return SDL3_PresentTexture();
    }
    s_textureFrameValid = false;
    void* pixels = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(s_texture, nullptr, &pixels, &pitch)) {
        Platform_Log(PLOG_ERROR, "Unable to lock presentation texture: %s", SDL_GetError());
        return false;
    }
    if (!Platform_ConvertIndexedFrame(frame, pixels, (u32)pitch)) {
        SDL_UnlockTexture(s_texture);
        return false;
    }
    if (frame->overlay) {
        frame->overlay(static_cast<u32*>(pixels), (u32)pitch, frame->width, frame->height, frame->palette);
    } else {
        s_textureFrameValid = true;
        s_lastPixels = frame->pixels;
        s_lastPitch = frame->pitch;
        memcpy(s_lastPalette, frame->palette, sizeof s_lastPalette);
    }
    SDL_UnlockTexture(s_texture);
    return SDL3_PresentTexture();
}
