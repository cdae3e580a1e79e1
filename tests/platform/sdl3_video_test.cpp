#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl3_input.h"
#include "platform/sdl3_video.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A palette in which every entry differs; entry 7 is the classic odd one out.
std::vector<u8> TestPalette() {
    std::vector<u8> pal(768);
    for (int i = 0; i < 256; i++) {
        pal[3 * i] = (u8)i;
        pal[3 * i + 1] = (u8)(255 - i);
        pal[3 * i + 2] = (u8)(i * 7 + 3);
    }
    pal[21] = 255;
    pal[22] = 128;
    pal[23] = 1;
    return pal;
}

u32 Argb(const std::vector<u8>& pal, u8 index) {
    return 0xFF000000u | (u32)pal[3 * index] << 16 | (u32)pal[3 * index + 1] << 8 | pal[3 * index + 2];
}

// ---------------------------------------------------------------------------
// Conversion of an 8-bit frame, no window needed.

TEST(ConvertIndexedFrame, MapsEveryIndexThroughThePaletteAndHonoursBothPitches) {
    const std::vector<u8> pal = TestPalette();
    const u32 w = 7, h = 3, srcPitch = 9, dstPitch = 40;  // 10 pixels per destination row
    std::vector<u8> src(srcPitch * h, 0xEE);                // padding bytes hold an index too
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) src[y * srcPitch + x] = (u8)(y * 85 + x);
    src[1 * srcPitch + 2] = 7;
    std::vector<u32> dst(dstPitch / 4 * h, 0x12345678u);

    PresentFrameDesc f{src.data(), w, h, srcPitch, pal.data(), nullptr};
    ASSERT_TRUE(Platform_ConvertIndexedFrame(&f, dst.data(), dstPitch));

    EXPECT_EQ(dst[1 * 10 + 2], 0xFFFF8001u);  // palette entry (255, 128, 1)
    EXPECT_EQ(dst[0], 0xFF00FF03u);           // entry 0 = (0, 255, 3)
    for (u32 y = 0; y < h; y++) {
        for (u32 x = 0; x < w; x++) EXPECT_EQ(dst[y * 10 + x], Argb(pal, src[y * srcPitch + x])) << x << "," << y;
        for (u32 x = w; x < 10; x++) EXPECT_EQ(dst[y * 10 + x], 0x12345678u) << "row padding written";
    }
}

TEST(ConvertIndexedFrame, RefusesBadFramesAndPitchesWithOneMessage) {
    const std::vector<u8> pal = TestPalette();
    std::vector<u8> src(64 * 4, 1);
    std::vector<u32> dst(64 * 4, 0xABCDEF01u);
    const PresentFrameDesc good{src.data(), 16, 4, 16, pal.data(), nullptr};
    struct Case {
        const char* what;
        PresentFrameDesc frame;
        bool nullFrame, nullDst;
        u32 dstPitch;
    } cases[] = {
        {"null frame", good, true, false, 64},
        {"null pixels", {nullptr, 16, 4, 16, pal.data(), nullptr}, false, false, 64},
        {"null palette", {src.data(), 16, 4, 16, nullptr, nullptr}, false, false, 64},
        {"null destination", good, false, true, 64},
        {"zero width", {src.data(), 0, 4, 16, pal.data(), nullptr}, false, false, 64},
        {"zero height", {src.data(), 16, 0, 16, pal.data(), nullptr}, false, false, 64},
        {"source pitch below width", {src.data(), 16, 4, 15, pal.data(), nullptr}, false, false, 64},
        {"destination pitch not a multiple of 4", good, false, false, 66},
        {"destination pitch below width", good, false, false, 60},
    };
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_FALSE(Platform_ConvertIndexedFrame(c.nullFrame ? nullptr : &c.frame, c.nullDst ? nullptr : dst.data(),
                                                  c.dstPitch))
            << c.what;
        const std::string log = GetCapturedStderr();
        EXPECT_NE(log.find("Invalid indexed frame or presentation pitch"), std::string::npos) << c.what;
        EXPECT_EQ(dst[0], 0xABCDEF01u) << c.what;
    }
    EXPECT_TRUE(Platform_ConvertIndexedFrame(&good, dst.data(), 64));
}

TEST(PixelArtFilter, NeedsLibraryVersion34) {
    struct { int version; bool available; } cases[] = {
        {SDL_VERSIONNUM(3, 2, 10), false}, {SDL_VERSIONNUM(3, 3, 99), false},
        {SDL_VERSIONNUM(3, 4, 0), true},   {SDL_VERSIONNUM(3, 4, 2), true},
        {SDL_VERSIONNUM(4, 0, 0), true},
    };
    for (auto& c : cases) EXPECT_EQ(SDL3_PixelArtAvailable(c.version), c.available) << c.version;
    SDL3_OverrideLinkedVersion(0);
    EXPECT_EQ(SDL3_LinkedVersion(), SDL_GetVersion());
}

// ---------------------------------------------------------------------------
// A real window, renderer and texture on SDL's dummy video driver (or on X11
// for the test at the end). Everything is read back from the renderer.

class SDL3Video : public testing::Test {
protected:
    PlatformApi saved_ = g_platform;

    void SetUp() override {
        SDL3_OverrideLinkedVersion(0);
        ASSERT_TRUE(SDL3_SetPresentFilter(0));
    }
    void TearDown() override {
        SDL3_DestroyWindow();
        SDL3_OverrideLinkedVersion(0);
        SDL3_SetPresentFilter(0);
        g_platform = saved_;
    }
    static void OpenHeadless(u32 w, u32 h) {
        ASSERT_TRUE(SDL3_SetHeadless());
        ASSERT_TRUE(SDL3_InitWindow("zarnix test"));
        ASSERT_TRUE(SDL3_CreateWindow(w, h, false)) << SDL_GetError();
    }
};

// Reads the whole window (bars included) as ARGB8888.
std::vector<u32> ReadWindow(int* outW, int* outH) {
    SDL_Renderer* r = SDL3_Renderer();
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(r, &lw, &lh, &mode);
    SDL_SetRenderLogicalPresentation(r, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    SDL_Surface* s = SDL_RenderReadPixels(r, nullptr);
    SDL_SetRenderLogicalPresentation(r, lw, lh, mode);
    std::vector<u32> out;
    if (!s) return out;
    SDL_Surface* c = SDL_ConvertSurface(s, SDL_PIXELFORMAT_ARGB8888);
    SDL_DestroySurface(s);
    if (!c) return out;
    *outW = c->w;
    *outH = c->h;
    out.resize((size_t)c->w * c->h);
    for (int y = 0; y < c->h; y++)
        memcpy(&out[(size_t)y * c->w], static_cast<u8*>(c->pixels) + (size_t)y * c->pitch, (size_t)c->w * 4);
    SDL_DestroySurface(c);
    return out;
}

u8 FrameIndex(u32 x, u32 y) { return (u8)((x / 5) * 3 + (y / 4) * 11); }

// Presents a known 200x100 frame into a 400x300 window: the frame is scaled by
// two into rows 50..249, with black bars above and below.
void PresentAndCheckLetterbox() {
    const std::vector<u8> pal = TestPalette();
    const u32 fw = 200, fh = 100;
    std::vector<u8> frame(fw * fh);
    for (u32 y = 0; y < fh; y++)
        for (u32 x = 0; x < fw; x++) frame[y * fw + x] = FrameIndex(x, y);
    frame[0] = 7;
    PresentFrameDesc f{frame.data(), fw, fh, fw, pal.data(), nullptr};
    ASSERT_TRUE(SDL3_Present(&f)) << SDL_GetError();

    int w = 0, h = 0;
    std::vector<u32> px = ReadWindow(&w, &h);
    ASSERT_EQ(w, 400);
    ASSERT_EQ(h, 300);
    int wrong = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            u32 want = 0xFF000000u;
            if (y >= 50 && y < 250) want = Argb(pal, frame[(u32)(y - 50) / 2 * fw + (u32)x / 2]);
            if ((px[(size_t)y * w + x] | 0xFF000000u) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << px[(size_t)y * w + x] << " want "
                              << want;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(px[50 * 400 + 0] | 0xFF000000u, 0xFFFF8001u);
}

TEST_F(SDL3Video, HeadlessWindowShowsTheFrameLetterboxed) {
    // The window keeps its size; the frame size follows ResizeWindow, as after a
    // render-resolution switch.
    OpenHeadless(400, 300);
    ASSERT_TRUE(SDL3_ResizeWindow(200, 100, true));
    PresentAndCheckLetterbox();
}

TEST_F(SDL3Video, PresentRefusesFramesThatDoNotMatchTheSurface) {
    const std::vector<u8> pal = TestPalette();
    std::vector<u8> pixels(330 * 210, 3);
    // No texture yet: every frame is refused.
    PresentFrameDesc early{pixels.data(), 320, 200, 320, pal.data(), nullptr};
    CaptureStderr();
    EXPECT_FALSE(SDL3_Present(&early));
    EXPECT_NE(GetCapturedStderr().find("Indexed frame does not match the presentation surface"), std::string::npos);

    OpenHeadless(320, 200);
    struct { const char* what; PresentFrameDesc f; bool null; } cases[] = {
        {"null frame", early, true},
        {"wider", {pixels.data(), 328, 200, 328, pal.data(), nullptr}, false},
        {"taller", {pixels.data(), 320, 208, 320, pal.data(), nullptr}, false},
    };
    for (auto& c : cases) {
        CaptureStderr();
        EXPECT_FALSE(SDL3_Present(c.null ? nullptr : &c.f)) << c.what;
        EXPECT_STREQ(SDL_GetError(), "Indexed frame does not match the presentation surface") << c.what;
        EXPECT_NE(GetCapturedStderr().find("Indexed frame does not match"), std::string::npos) << c.what;
    }
    // Right size but a pitch below the width: refused by the conversion.
    PresentFrameDesc badPitch{pixels.data(), 320, 200, 319, pal.data(), nullptr};
    CaptureStderr();
    EXPECT_FALSE(SDL3_Present(&badPitch));
    EXPECT_NE(GetCapturedStderr().find("Invalid indexed frame or presentation pitch"), std::string::npos);
    EXPECT_TRUE(SDL3_Present(&early)) << SDL_GetError();
}

struct OverlaySeen {
    int calls = 0;
    u32 pitch = 0, width = 0, height = 0;
    const u8* palette = nullptr;
};
OverlaySeen g_overlaySeen;

void TestOverlay(u32* argb, u32 pitch, u32 width, u32 height, const u8* palette) {
    g_overlaySeen.calls++;
    g_overlaySeen.pitch = pitch;
    g_overlaySeen.width = width;
    g_overlaySeen.height = height;
    g_overlaySeen.palette = palette;
    // The frame is already converted: read index 7's colour back, then draw a white dot.
    EXPECT_EQ(argb[0], 0xFFFF8001u);
    argb[(pitch / 4) * 2 + 3] = 0xFFFFFFFFu;
}

TEST_F(SDL3Video, OverlayDrawsIntoTheConvertedFrameBeforeItIsShown) {
    OpenHeadless(16, 8);
    const std::vector<u8> pal = TestPalette();
    std::vector<u8> pixels(16 * 8, 7);
    g_overlaySeen = {};
    PresentFrameDesc f{pixels.data(), 16, 8, 16, pal.data(), TestOverlay};
    ASSERT_TRUE(SDL3_Present(&f));
    EXPECT_EQ(g_overlaySeen.calls, 1);
    EXPECT_GE(g_overlaySeen.pitch, 64u);
    EXPECT_EQ(g_overlaySeen.width, 16u);
    EXPECT_EQ(g_overlaySeen.height, 8u);
    EXPECT_EQ(g_overlaySeen.palette, pal.data());
    int w = 0, h = 0;
    std::vector<u32> px = ReadWindow(&w, &h);
    ASSERT_EQ(w, 16);
    EXPECT_EQ(px[2 * 16 + 3] | 0xFF000000u, 0xFFFFFFFFu);
    EXPECT_EQ(px[2 * 16 + 4] | 0xFF000000u, 0xFFFF8001u);
}

// A present that lists its changed rectangles converts only those while the
// texture holds the last frame of the same buffer under the same palette; any
// other present converts the whole frame.
TEST_F(SDL3Video, ListedRectanglesAloneAreConvertedWhileTheTextureHoldsTheLastFrame) {
    const u32 W = 40, H = 24;
    OpenHeadless(W, H);
    std::vector<u8> pal = TestPalette();
    std::vector<u8> pixels(W * H);
    for (u32 i = 0; i < W * H; i++) pixels[i] = (u8)(i * 13);
    std::vector<u8> shown = pixels;  // what the window should show, as indices
    auto check = [&](const char* step, const std::vector<u8>& palette) {
        int w = 0, h = 0;
        std::vector<u32> px = ReadWindow(&w, &h);
        ASSERT_EQ(w, (int)W);
        int wrong = 0;
        for (u32 i = 0; i < W * H; i++)
            if ((px[i] | 0xFF000000u) != Argb(palette, shown[i]) && wrong++ < 3)
                ADD_FAILURE() << step << ": pixel " << i % W << "," << i / W;
    };
    auto scribble = [&](u8 base) {  // changes every pixel
        for (u32 i = 0; i < W * H; i++) pixels[i] = (u8)(pixels[i] + base);
    };
    const PresentRect rects[2] = {{3, 2, 10, 5}, {30, 20, 50, 50}};  // the second reaches past the frame
    auto copyRects = [&] {
        for (const PresentRect& r : rects)
            for (u32 y = r.y; y < r.y + r.h && y < H; y++)
                for (u32 x = r.x; x < r.x + r.w && x < W; x++) shown[y * W + x] = pixels[y * W + x];
    };

    PresentFrameDesc f{pixels.data(), W, H, W, pal.data(), nullptr, rects, 2};
    ASSERT_TRUE(SDL3_Present(&f));  // first present: whole frame
    check("first", pal);

    scribble(1);
    ASSERT_TRUE(SDL3_Present(&f));
    copyRects();
    check("rectangles", pal);

    scribble(2);  // a new palette needs the whole frame
    pal[3 * 5] ^= 0xFF;
    ASSERT_TRUE(SDL3_Present(&f));
    shown = pixels;
    check("new palette", pal);

    scribble(3);  // unknown changes: the whole frame
    PresentFrameDesc unknown{pixels.data(), W, H, W, pal.data(), nullptr};
    ASSERT_TRUE(SDL3_Present(&unknown));
    shown = pixels;
    check("unknown", pal);

    // An overlay draws into the texture, so the present after it converts the
    // whole frame again.
    g_overlaySeen = {};
    pixels[0] = 7;  // what the overlay checks
    PresentFrameDesc overlaid{pixels.data(), W, H, W, pal.data(), TestOverlay, rects, 2};
    ASSERT_TRUE(SDL3_Present(&overlaid));
    EXPECT_EQ(g_overlaySeen.calls, 1);
    scribble(4);
    ASSERT_TRUE(SDL3_Present(&f));
    shown = pixels;
    check("after overlay", pal);

    // Another buffer, and a new texture after a resize, need the whole frame.
    std::vector<u8> other(W * H, 9);
    PresentFrameDesc otherBuffer{other.data(), W, H, W, pal.data(), nullptr, rects, 2};
    ASSERT_TRUE(SDL3_Present(&otherBuffer));
    shown = other;
    check("other buffer", pal);
    ASSERT_TRUE(SDL3_ResizeWindow(W, H, true));
    ASSERT_TRUE(SDL3_Present(&f));
    shown = pixels;
    check("after resize", pal);
}

TEST_F(SDL3Video, PresentFilterNumbersAndThePixelArtVersionCheck) {
    // Without a texture the filter is only remembered.
    struct { int filter; bool ok; int mode; const char* error; } cases[] = {
        {1, true, 1, nullptr},
        {0, true, 0, nullptr},
        {2, false, 0, "The pixelart filter needs SDL 3.4 or newer"},  // linked SDL is older than 3.4
        {7, false, 0, "Unknown present filter 7"},
        {-1, false, 0, "Unknown present filter -1"},
    };
    ASSERT_LT(SDL_GetVersion(), SDL_VERSIONNUM(3, 4, 0)) << "this build expects an SDL older than 3.4";
    for (auto& c : cases) {
        SDL_ClearError();
        CaptureStderr();
        EXPECT_EQ(SDL3_SetPresentFilter(c.filter), c.ok) << c.filter;
        EXPECT_EQ(GetCapturedStderr(), "") << "filter errors are logged by the caller";
        EXPECT_EQ(SDL3_ScaleMode(), c.mode) << c.filter;
        if (c.error) {
            EXPECT_STREQ(SDL_GetError(), c.error);
        }
    }
    // A library that reports 3.4 takes the pixel-art path.
    SDL3_OverrideLinkedVersion(SDL_VERSIONNUM(3, 4, 0));
    EXPECT_TRUE(SDL3_SetPresentFilter(2));
    EXPECT_EQ(SDL3_ScaleMode(), 2);
    EXPECT_TRUE(SDL3_SetPresentFilter(0));

    // With a texture the mode is applied to it; this SDL rejects mode 2 itself,
    // so the filter stays where it was.
    OpenHeadless(64, 40);
    ASSERT_TRUE(SDL3_SetPresentFilter(1));
    SDL_ScaleMode m = SDL_SCALEMODE_NEAREST;
    ASSERT_TRUE(SDL_GetTextureScaleMode(SDL3_Texture(), &m));
    EXPECT_EQ(m, SDL_SCALEMODE_LINEAR);
    EXPECT_FALSE(SDL3_SetPresentFilter(2));
    EXPECT_EQ(SDL3_ScaleMode(), 1);
    SDL3_OverrideLinkedVersion(0);
    EXPECT_FALSE(SDL3_SetPresentFilter(2));
    EXPECT_STREQ(SDL_GetError(), "The pixelart filter needs SDL 3.4 or newer");
    EXPECT_EQ(SDL3_ScaleMode(), 1);
    ASSERT_TRUE(SDL_GetTextureScaleMode(SDL3_Texture(), &m));
    EXPECT_EQ(m, SDL_SCALEMODE_LINEAR);
}

TEST_F(SDL3Video, ChangingTheFilterPresentsAgainButTheSameFilterDoesNot) {
    OpenHeadless(32, 16);
    const std::vector<u8> pal = TestPalette();
    std::vector<u8> pixels(32 * 16, 7);
    PresentFrameDesc f{pixels.data(), 32, 16, 32, pal.data(), nullptr};
    ASSERT_TRUE(SDL3_Present(&f));
    auto paintRed = [] {
        SDL_SetRenderDrawColor(SDL3_Renderer(), 255, 0, 0, 255);
        SDL_RenderClear(SDL3_Renderer());
    };
    auto centre = [] {
        int w = 0, h = 0;
        std::vector<u32> px = ReadWindow(&w, &h);
        return px.empty() ? 0u : px[(size_t)(h / 2) * w + w / 2] | 0xFF000000u;
    };
    paintRed();
    ASSERT_TRUE(SDL3_SetPresentFilter(0));  // already in force
    EXPECT_EQ(centre(), 0xFFFF0000u) << "same filter re-presented";
    ASSERT_TRUE(SDL3_SetPresentFilter(1));
    EXPECT_EQ(centre(), 0xFFFF8001u) << "a new filter shows the last frame at once";
}

TEST_F(SDL3Video, SurfaceCoordsUndoTheLetterboxAndClampIntoTheFrame) {
    int fx = -5, fy = -5;
    SDL3_SurfaceCoords(123, 45, &fx, &fy);  // no renderer: passed through
    EXPECT_EQ(fx, 123);
    EXPECT_EQ(fy, 45);

    // A 100x200 frame in a 600x480 window: scale 2.4, bars 180 wide left and right.
    OpenHeadless(600, 480);
    ASSERT_TRUE(SDL3_ResizeWindow(100, 200, true));
    int ww = 0, wh = 0;
    ASSERT_TRUE(SDL3_WindowSize(&ww, &wh));
    ASSERT_EQ(ww, 600);
    struct { int wx, wy, fx, fy; } cases[] = {
        {10, 240, 0, 100},     // left bar
        {599, 240, 99, 100},   // right bar
        {5000, -40, 99, 0},    // beyond the window
        {180, 0, 0, 0},        // top-left corner of the frame
        {300, 240, 50, 100},   // centre
        {419, 479, 99, 199},   // bottom-right pixel
        {239, 23, 24, 9},      // truncated toward zero (24.58, 9.58)
    };
    for (auto& c : cases) {
        SDL3_SurfaceCoords(c.wx, c.wy, &fx, &fy);
        EXPECT_EQ(fx, c.fx) << c.wx << "," << c.wy;
        EXPECT_EQ(fy, c.fy) << c.wx << "," << c.wy;
    }
}

TEST_F(SDL3Video, ResizeChangesTheAcceptedFrameSize) {
    EXPECT_FALSE(SDL3_ResizeWindow(320, 200, false));  // no window
    OpenHeadless(320, 200);
    const std::vector<u8> pal = TestPalette();
    std::vector<u8> pixels(640 * 400, 9);
    ASSERT_TRUE(SDL3_ResizeWindow(640, 400, true));
    int w = 0, h = 0;
    ASSERT_TRUE(SDL3_WindowSize(&w, &h));
    EXPECT_EQ(w, 320) << "keepWindowSize leaves the window alone";
    PresentFrameDesc oldSize{pixels.data(), 320, 200, 320, pal.data(), nullptr};
    PresentFrameDesc newSize{pixels.data(), 640, 400, 640, pal.data(), nullptr};
    CaptureStderr();
    EXPECT_FALSE(SDL3_Present(&oldSize));
    GetCapturedStderr();
    EXPECT_TRUE(SDL3_Present(&newSize));
    ASSERT_TRUE(SDL3_ResizeWindow(480, 300, false));
    ASSERT_TRUE(SDL3_WindowSize(&w, &h));
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 300);
}

TEST_F(SDL3Video, HeadlessRunHasNoPrimaryDisplayAndASecondInitKeepsOnlyTheTitle) {
    OpenHeadless(320, 200);
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_STREQ(SDL_GetWindowTitle(SDL3_Window()), "zarnix test");
    int w = -1, h = -1;
    EXPECT_FALSE(SDL3_PrimaryDisplaySize(&w, &h));
    EXPECT_EQ(w, -1);
    EXPECT_FALSE(SDL3_PrimaryDisplaySize(nullptr, &h));
    EXPECT_FALSE(SDL3_DisplaySize(nullptr, &h));
    EXPECT_TRUE(SDL3_IsWindowInitialized());
    SDL_Window* before = SDL3_Window();
    ASSERT_TRUE(SDL3_InitWindow("second title"));
    EXPECT_EQ(SDL3_Window(), before);
    EXPECT_STREQ(SDL_GetWindowTitle(SDL3_Window()), "zarnix test");
}

TEST_F(SDL3Video, SetHeadlessFailsWhenTheDriverIsForcedElsewhere) {
    SDL_Environment* env = SDL_GetEnvironment();
    const char* old = SDL_GetEnvironmentVariable(env, "SDL_VIDEO_DRIVER");
    std::string saved = old ? old : "";
    SDL_SetEnvironmentVariable(env, "SDL_VIDEO_DRIVER", "x11", true);
    EXPECT_FALSE(SDL3_SetHeadless());
    EXPECT_STREQ(SDL_GetError(), "Unable to select dummy video driver");
    SDL_UnsetEnvironmentVariable(env, "SDL_VIDEO_DRIVER");
    EXPECT_TRUE(SDL3_SetHeadless());
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_VIDEO_DRIVER), "dummy");
    if (old) SDL_SetEnvironmentVariable(env, "SDL_VIDEO_DRIVER", saved.c_str(), true);
}

TEST_F(SDL3Video, FullscreenRequestsWithoutAWindowMode) {
    g_platform.supportsWindowed = 0;
    SDL3_SetFullscreen(false);
    EXPECT_TRUE(SDL3_GetFullscreen());
    g_platform.supportsWindowed = 1;
    SDL3_SetFullscreen(false);
    EXPECT_FALSE(SDL3_GetFullscreen());
    EXPECT_FALSE(SDL3_IsFullscreen());  // no window

    OpenHeadless(320, 200);
    SDL3_SetFullscreen(true);
    EXPECT_TRUE(SDL3_GetFullscreen());
    SDL3_SetFullscreen(false);
    EXPECT_FALSE(SDL3_GetFullscreen());
    EXPECT_FALSE(SDL3_IsFullscreen());
}

// The pointer coming back into the window (or the window getting the focus
// back) puts the system pointer the way the engine last asked for it: hidden
// while the engine draws its own, shown while the open console asked for it.
TEST_F(SDL3Video, PointerComingBackKeepsTheSystemPointerAsLastAsked) {
    OpenHeadless(320, 200);
    auto comeBack = [](SDL_EventType type) {
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = type;
        ev.window.windowID = SDL_GetWindowID(SDL3_Window());
        EXPECT_TRUE(SDL_PushEvent(&ev)) << SDL_GetError();
        PlatformEvent out;
        bool seen = false;
        for (int i = 0; i < 8 && !seen; i++)   // the library may report other events first
            seen = SDL3_PollEvent(&out) &&
                   out.type == (u32)(type == SDL_EVENT_WINDOW_MOUSE_ENTER ? PEV_MOUSE_ENTER : PEV_FOCUS_GAINED);
        EXPECT_TRUE(seen);
    };
    const struct {
        bool asked;   // what the engine asked for last
        SDL_EventType event;
    } cases[] = {
        {true, SDL_EVENT_WINDOW_MOUSE_ENTER},  {true, SDL_EVENT_WINDOW_FOCUS_GAINED},
        {false, SDL_EVENT_WINDOW_MOUSE_ENTER}, {false, SDL_EVENT_WINDOW_FOCUS_GAINED},
    };
    for (const auto& c : cases) {
        SDL3_CursorVisible(c.asked);
        // Meanwhile the window system showed or hid it the other way.
        if (c.asked) SDL_HideCursor();
        else SDL_ShowCursor();
        comeBack(c.event);
        EXPECT_EQ(SDL_CursorVisible(), c.asked) << "asked " << c.asked << ", event " << c.event;
    }
    SDL3_CursorVisible(false);
}

// Runs only inside its own ctest entry, under Xvfb with the X11 driver.
TEST(SDL3VideoX11, RealWindowShowsTheFrameLetterboxed) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    ASSERT_TRUE(SDL3_InitWindow("zarnix x11 test")) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ASSERT_TRUE(SDL3_CreateWindow(400, 300, false)) << SDL_GetError();
    int w = 0, h = 0;
    EXPECT_TRUE(SDL3_PrimaryDisplaySize(&w, &h));
    EXPECT_GT(w, 0);
    // The texture is 400x300 after creation; the frame for this check is 200x100.
    ASSERT_TRUE(SDL3_ResizeWindow(200, 100, true));
    PresentAndCheckLetterbox();
    SDL3_DestroyWindow();
    EXPECT_EQ(SDL3_Window(), nullptr);
    EXPECT_TRUE(SDL3_IsWindowInitialized()) << "the video subsystem stays";
}

// A key whose release is lost while the window changes size would stay held
// for the engine for ever: a resize lets every key go. Held through the X
// server's input, as a player holds it.
// Runs only inside its own ctest entry, under Xvfb with the X11 driver.
TEST(SDL3VideoX11, AResizeLeavesNoKeyHeld) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    ASSERT_TRUE(SDL3_InitWindow("zarnix held key test")) << SDL_GetError();
    ASSERT_TRUE(SDL3_CreateWindow(320, 200, false)) << SDL_GetError();
    EXPECT_EQ(system("xdotool search --sync --name 'zarnix held key test' windowfocus --sync >/dev/null 2>&1"), 0);
    const auto held = [] {
        SDL_PumpEvents();
        return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_B];
    };
    EXPECT_EQ(system("xdotool keydown b"), 0);
    bool down = false;
    for (int i = 0; i < 600 && !(down = held()); i++) SDL_Delay(10);   // a ceiling, not a wait for time
    ASSERT_TRUE(down) << "the key went down in the window";
    ASSERT_TRUE(SDL3_ResizeWindow(640, 400, false));
    EXPECT_FALSE(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_B]) << "the resize let the key go";
    EXPECT_EQ(system("xdotool keyup b"), 0);
    SDL3_DestroyWindow();
}

}  // namespace
