/*
 * Points the rasteriser's globals at buffers a test owns, so that what is drawn can be read back
 * pixel by pixel. The constructor saves each global before replacing it and the destructor puts it
 * back, so objects that overlap must end in reverse order, as locals do. A test builds vertices
 * with Pt, passes them to DrawPoly, which draws through those globals, and reads the result with
 * At, Drawn or Count.
 */
#pragma once
// A small work screen with its depth buffer for rasteriser tests: installs
// itself in the screen and clip globals and restores them afterwards.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "render/clip.h"
#include "render/poly.h"

class RasterScreen {
public:
    // The 512 spare elements lie past the last row; Pixels and Depths leave them out, while Clear
    // and ClearDepth fill them too.
    explicit RasterScreen(int w = 64, int h = 48, u8 background = 0)
        : m_w(w), m_h(h), m_pixels(size_t(w) * h + 512, background), m_depth(size_t(w) * h + 512, 0xFFFF) {
        m_log = Log;
        m_pitch = ScreenPitch;
        m_ptrTab = PTR_TabOffLine;
        m_modeX = ModeDesiredX;
        m_modeY = ModeDesiredY;
        std::memcpy(m_tab, TabOffLine, sizeof m_tab);
        m_clip[0] = ClipXMin, m_clip[1] = ClipYMin, m_clip[2] = ClipXMax, m_clip[3] = ClipYMax;
        m_zbuf = PtrZBuffer;
        Log = m_pixels.data();
        // Rows from h on get offset 0, so a write through the table to such a row lands in row 0,
        // not past the buffer. With w = 64, row 2 starts at 128.
        for (int y = 0; y < 1080; y++) TabOffLine[y] = u32(y < h ? y * w : 0);
        ScreenPitch = u32(w);
        PTR_TabOffLine = TabOffLine;
        ModeDesiredX = u32(w);
        ModeDesiredY = u32(h);
        // The limits are the last pixel inside, not one past it: 64 by 48 gives 63 and 47.
        SetClipRect(0, 0, w - 1, h - 1);
        PtrZBuffer = reinterpret_cast<u8*>(m_depth.data());
        // Shade rows: colour i at shade r is (i's ramp, shade r). Fog banks:
        // row 12 of bank b maps texel t to (b, low nibble of t); other rows 0xEE.
        m_shade.resize(16 * 256);
        // The colour's low nibble gives way to the shade: colour 0x35 at shade 7 becomes 0x37.
        for (int r = 0; r < 16; r++)
            for (int i = 0; i < 256; i++) m_shade[r * 256 + i] = u8((i & 0xF0) | r);
        m_fog.assign(16 * 4096, 0xEE);
        // Texel 0x5A in bank 3 sits at 3 * 4096 + 12 * 256 + 0x5A and holds 0x3A. A lookup in
        // another row shows up as 0xEE.
        for (int b = 0; b < 16; b++)
            for (int i = 0; i < 256; i++) m_fog[b * 4096 + 12 * 256 + i] = u8((b << 4) | (i & 0x0F));
        m_texture.assign(65536, 0);
        m_saved.shade = PtrCLUTGouraud, m_saved.fog = PtrCLUTFog, m_saved.map = PtrMap, m_saved.mask = RepMask;
        m_saved.filter = PolyTexFilter, m_saved.dither = GfxDitherShading;
        // The constructor leaves the palette as it is; the copy lets a test write to it.
        std::memcpy(m_saved.palette, Fill_Logical_Palette, 256);
        PtrCLUTGouraud = m_shade.data();
        PtrCLUTFog = m_fog.data();
        PtrMap = m_texture.data();
        RepMask = 0xFFFF;
        PolyTexFilter = 0;
        GfxDitherShading = 0;
        // The destructor makes this call too, so a mode a test switches to does not outlast the
        // object.
        Switch_Normal();
    }
    ~RasterScreen() {
        Log = m_log;
        ScreenPitch = m_pitch;
        PTR_TabOffLine = m_ptrTab;
        ModeDesiredX = m_modeX;
        ModeDesiredY = m_modeY;
        std::memcpy(TabOffLine, m_tab, sizeof m_tab);
        ClipXMin = m_clip[0], ClipYMin = m_clip[1], ClipXMax = m_clip[2], ClipYMax = m_clip[3];
        PtrZBuffer = m_zbuf;
        PtrCLUTGouraud = m_saved.shade, PtrCLUTFog = m_saved.fog, PtrMap = m_saved.map, RepMask = m_saved.mask;
        PolyTexFilter = m_saved.filter, GfxDitherShading = m_saved.dither;
        std::memcpy(Fill_Logical_Palette, m_saved.palette, 256);
        Switch_Normal();
    }
    // A copy's destructor would restore the globals a second time, while they may still be needed
    // by the first object.
    RasterScreen(const RasterScreen&) = delete;
    RasterScreen& operator=(const RasterScreen&) = delete;

    static void SetClipRect(int x0, int y0, int x1, int y1) {
        ClipXMin = x0, ClipYMin = y0, ClipXMax = x1, ClipYMax = y1;
    }

    int W() const { return m_w; }
    int H() const { return m_h; }
    u8& At(int x, int y) { return m_pixels[size_t(y) * m_w + x]; }
    u16& Z(int x, int y) { return m_depth[size_t(y) * m_w + x]; }
    // Both coordinates wrap at 256, so (256, -1) is the texel at (0, 255).
    u8& Texel(int u, int v) { return m_texture[size_t(v & 0xFF) * 256 + (u & 0xFF)]; }
    void Clear(u8 c) { std::fill(m_pixels.begin(), m_pixels.end(), c); }
    void ClearDepth(u16 z) { std::fill(m_depth.begin(), m_depth.end(), z); }
    std::vector<u8> Pixels() const { return {m_pixels.begin(), m_pixels.begin() + size_t(m_w) * m_h}; }
    std::vector<u16> Depths() const { return {m_depth.begin(), m_depth.begin() + size_t(m_w) * m_h}; }

    // Every pixel not equal to `background`, row by row.
    std::vector<std::pair<int, int>> Drawn(u8 background = 0) {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < m_h; y++)
            for (int x = 0; x < m_w; x++)
                if (At(x, y) != background) out.emplace_back(x, y);
        return out;
    }
    int Count(u8 colour) {
        int n = 0;
        for (int y = 0; y < m_h; y++)
            for (int x = 0; x < m_w; x++) n += At(x, y) == colour;
        return n;
    }

private:
    int m_w, m_h;
    std::vector<u8> m_pixels;
    std::vector<u16> m_depth;
    u8* m_log;
    u32 m_pitch;
    u32* m_ptrTab;
    u32 m_modeX, m_modeY;
    u32 m_tab[1080];
    int m_clip[4];
    u8* m_zbuf;
    std::vector<u8> m_shade, m_fog, m_texture;
    struct {
        u8 *shade, *fog, *map;
        u32 mask;
        s32 filter, dither;
        u8 palette[256];
    } m_saved;
};

// A linear congruential generator for random shapes: the same numbers on
// every platform and standard library. Next(n) is in 0 .. n - 1.
struct Rng {
    u32 s;
    u32 Next(u32 n) {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits are used because the low bits of a generator modulo 2^32 repeat after
        // short periods. n must not be 0.
        return (s >> 8) % n;
    }
};

inline Struc_Point Pt(int x, int y, u16 z = 0, u16 light = 0, u16 u = 0, u16 v = 0, s32 w = 0) {
    Struc_Point p{};
    p.X = s16(x);
    p.Y = s16(y);
    p.ZBuf = z;
    p.Light = light;
    p.MapU = u;
    p.MapV = v;
    p.W = w;
    return p;
}

// Draws a polygon of the given material through the current render mode.
inline void DrawPoly(int material, std::vector<Struc_Point> pts, u16 colour) {
    // Row 1's offset equals the width, so the screen needs at least two rows.
    ScreenPitch = TabOffLine[1];
    PTR_TabOffLine = TabOffLine;
    Fill_Type = material;
    // The filler gets a writable pointer, so pts is taken by value and the caller's points stay
    // unchanged.
    Fill_Saut_Normal[material](int(pts.size()), pts.data(), colour);
}
