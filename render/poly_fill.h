#pragma once
// Inside the rasteriser: the state shared by the triangle set-up and the span
// fillers, the filler routines, and the row walk every filler is built on.
//
// Filler contract: called by the edge walk with n >= 1 (rows beyond the first)
// and the current left / right x (16.16). A filler adds n + 1 to Fill_CurY;
// when Fill_Patch is 1 it clears it and draws the current row first, otherwise
// it first steps one row; it draws n + 1 rows, stepping between them (row
// address += ScreenPitch, left x += Fill_LeftSlope, right x += Fill_RightSlope,
// every left-edge value it uses += its left slope), and writes back the left /
// right x, the row address and its left-edge values as of the last row drawn.
// A row covers pixels (left x >> 16) .. (right x >> 16) - 1, compared unsigned.
// No multiplication or division inside a span.
#include <cfenv>
#include <cstring>

#include "platform/screen.h"
#include "render/fill_depth.h"
#include "render/poly.h"

using FillerFn = void (*)(s32 n, u32 xLeft, u32 xRight);
extern FillerFn Fill_Filler;

// While banding: whether the triangle about to be drawn with Fill_Filler keeps
// its rows (false: it draws at once, what was kept drawn first).
bool PolyBand_Keep();
// Keeps the rows a call of Fill_Filler(n, Fill_CurXMin, Fill_CurXMax) would
// draw and hands back the walk state that call would leave.
void PolyBand_Rows(s32 n);

// Walk state.
extern Struc_Point *Fill_FirstPoint, *Fill_LastPoint, *Fill_LeftPoint, *Fill_RightPoint;
extern u8 Fill_ReadFlag;
extern s32 Fill_CurY;
extern u8* Fill_CurOffLine;
extern s32 Fill_Patch;
extern u32 Fill_CurXMin, Fill_CurXMax;
extern s32 Fill_LeftSlope, Fill_RightSlope;
extern s32 Fill_CurZBufMin, Fill_ZBuf_LeftSlope, Fill_ZBuf_XSlope;
extern s32 Fill_CurGouraudMin, Fill_Gouraud_LeftSlope, Fill_Gouraud_XSlope;
extern s32 Fill_CurMapUMin, Fill_CurMapVMin, Fill_MapU_LeftSlope, Fill_MapV_LeftSlope, Fill_MapU_XSlope,
    Fill_MapV_XSlope;
extern s32 Fill_CurWMin, Fill_W_LeftSlope, Fill_W_XSlope;
extern double YB_YA, YC_YA;
extern long double InvDenom;
extern s32 Clip_Num;

// TruncToS32 for use while round-toward-zero holds: rounding in the current
// mode gives the truncated value, without the switch of the x87 control word
// to truncation and back that a plain conversion makes for every value.
inline s32 TruncInZeroMode(long double v) {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__SSE3__)
    // A value out of range, or not a number, stores the integer indefinite
    // (INT32_MIN), as TruncToS32 gives: the invalid-operation exception is
    // masked. The set-up converts a dozen values per triangle, so the range
    // test is left to the instruction.
    s32 r;
    __asm__("fistpl %0" : "=m"(r) : "t"(v) : "st");
    return r;
#else
    if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT32_MIN;
    return static_cast<s32>(v);
#endif
}

// Fills the attributes of out selected by Fill_ClipFlag (position excepted),
// interpolated from second toward first by Clip_Num / den.
void EnterClip(const Struc_Point* first, Struc_Point* out, const Struc_Point* second, int den);

// Perspective runs: the W at the end of each run of a span, prepared before
// the span is drawn, and the values at the start and end of the current run.
template <size_t N>
struct PerspectiveWTable {
    s32 W[N];
    u32 Count;
    u32 Index;
};
extern PerspectiveWTable<128> PerspectiveWStack;  // runs of 16
extern PerspectiveWTable<64> POLYTZF_WStack;      // runs of 32
extern s32 Fill_Cur_W, Fill_Next_W;
extern s32 Fill_Cur_MapUOverW, Fill_Cur_MapVOverW, Fill_Next_MapUOverW, Fill_Next_MapVOverW;
extern s32 Fill_Cur_MapU, Fill_Cur_MapV, Fill_Next_MapU, Fill_Next_MapV;
extern s32 POLYTZF_Cur_ZBufOverW, POLYTZF_Next_ZBufOverW, Fill_CurZBuf, Fill_Next_ZBuf;
extern long double PerspectiveInvW, POLYTZF_PerspInvW;

// The rows of a depth-tested Gouraud shade-table call (Filler_GouraudTableZBuf)
// drawn by the wide texture rows; false, drawing nothing, where the CPU lacks
// them.
bool GouraudTableRowsWide(s32 n, u32 xl, u32 xr);
// The same for the depth-tested flat fill (Filler_FlatZBuf).
bool FlatRowsWide(s32 n, u32 xl, u32 xr);

// Start of a span (start W in Fill_Cur_W): fills the W table, start U and V.
void Fill_Init_Perspective_Impl(s32 uOverW, s32 vOverW, u32 width);
// U and V at the end of the next run; prepares the divisor of the run after.
void Fill_Loop_Perspective_Impl(u32 remaining);
// The same for runs of 32 with the depth as a third corrected value.
void POLYTZF_Init_Perspective(s32 uOverW, s32 vOverW, u32 width);
void POLYTZF_Loop_Perspective(u32 remaining);

// Every span filler, by family.
// clang-format off
#define ZARN_FLAT_FILLERS(X) \
    X(Filler_Flat) X(Filler_FlatZBuf) X(Filler_FlatNZW) \
    X(Filler_Transparent) X(Filler_TransparentZBuf) X(Filler_TransparentNZW) \
    X(Filler_Trame) X(Filler_TrameZBuf) X(Filler_TrameNZW) \
    X(Filler_FlagZBuffer)
#define ZARN_GOURAUD_FILLERS(X) \
    X(Filler_Gouraud) X(Filler_GouraudTable) X(Filler_GouraudFog) \
    X(Filler_GouraudZBuf) X(Filler_GouraudTableZBuf) X(Filler_GouraudFogZBuf) \
    X(Filler_GouraudNZW) X(Filler_GouraudTableNZW) X(Filler_GouraudFogNZW) \
    X(Filler_Dither) X(Filler_DitherTable) X(Filler_DitherFog) \
    X(Filler_DitherZBuf) X(Filler_DitherTableZBuf) X(Filler_DitherFogZBuf) \
    X(Filler_DitherNZW) X(Filler_DitherTableNZW) X(Filler_DitherFogNZW)
#define ZARN_TEXTURE_FILLERS(X) \
    X(Filler_Texture) X(Filler_TextureChromaKey) X(Filler_TextureFlat) X(Filler_TextureFlatChromaKey) \
    X(Filler_TextureFog) X(Filler_TextureChromaKeyFog) \
    X(Filler_TextureZBuf) X(Filler_TextureChromaKeyZBuf) X(Filler_TextureFlatZBuf) \
    X(Filler_TextureFlatChromaKeyZBuf) X(Filler_TextureFogZBuf) X(Filler_TextureChromaKeyFogZBuf) \
    X(Filler_TextureNZW) X(Filler_TextureChromaKeyNZW) X(Filler_TextureFlatNZW) \
    X(Filler_TextureFlatChromaKeyNZW) X(Filler_TextureFogNZW) X(Filler_TextureChromaKeyFogNZW) \
    X(Filler_TextureGouraud) X(Filler_TextureGouraudChromaKey) \
    X(Filler_TextureDither) X(Filler_TextureDitherChromaKey) \
    X(Filler_TextureGouraudZBuf) X(Filler_TextureGouraudChromaKeyZBuf) \
    X(Filler_TextureGouraudNZW) X(Filler_TextureGouraudChromaKeyNZW)
#define ZARN_TEXTUREZ_FILLERS(X) \
    X(Filler_TextureZ) X(Filler_TextureZChromaKey) X(Filler_TextureZFlat) X(Filler_TextureZFlatChromaKey) \
    X(Filler_TextureZFog) X(Filler_TextureZChromaKeyFog) \
    X(Filler_TextureZZBuf) X(Filler_TextureZChromaKeyZBuf) X(Filler_TextureZFlatZBuf) \
    X(Filler_TextureZFlatChromaKeyZBuf) X(Filler_TextureZFogZBuf) X(Filler_TextureZChromaKeyFogZBuf) \
    X(Filler_TextureZNZW) X(Filler_TextureZChromaKeyNZW) X(Filler_TextureZFlatNZW) \
    X(Filler_TextureZFlatChromaKeyNZW) X(Filler_TextureZFogNZW) X(Filler_TextureZChromaKeyFogNZW) \
    X(Filler_TextureZGouraud) X(Filler_TextureZGouraudChromaKey) \
    X(Filler_TextureZGouraudZBuf) X(Filler_TextureZGouraudChromaKeyZBuf) \
    X(Filler_TextureZGouraudNZW) X(Filler_TextureZGouraudChromaKeyNZW) \
    X(Filler_TextureZFogSmooth) X(Filler_TextureZFogSmoothZBuf) X(Filler_TextureZFogSmoothNZW)
// clang-format on

#define ZARN_DECLARE_FILLER(name) void name(s32 n, u32 xLeft, u32 xRight);
ZARN_FLAT_FILLERS(ZARN_DECLARE_FILLER)
ZARN_GOURAUD_FILLERS(ZARN_DECLARE_FILLER)
ZARN_TEXTURE_FILLERS(ZARN_DECLARE_FILLER)
ZARN_TEXTUREZ_FILLERS(ZARN_DECLARE_FILLER)
#undef ZARN_DECLARE_FILLER

// ---------------------------------------------------------------------------
// Row walk shared by the fillers.

namespace fill {

enum DepthMode { kNoDepth, kZBuf, kNZW };

// Left-edge values a filler carries from row to row.
enum : unsigned { kUseZ = 1, kUseG = 2, kUseUV = 4, kUseW = 8 };

struct EdgeValues {
    u32 z;
    s32 g, u, v, w;
};

// Depth cells of the row that starts at `line` in Log.
inline u16* ZRow(u8* line) { return reinterpret_cast<u16*>(PtrZBuffer) + (line - Log); }

// Depth test (and write for ZBuf) of one pixel; true when the pixel passes.
template <DepthMode Z>
inline bool DepthPass(u16* cell, u32 d) {
    if constexpr (Z == kNoDepth) {
        return true;
    } else {
        const u16 v = DepthOf(d), c = *cell;
        const bool pass = c >= v;
        if constexpr (Z == kZBuf) *cell = pass ? v : c;
        return pass;
    }
}

// The depth tests of one span, made a chunk at a time by the depth kernels
// ahead of the pixels. The pixels of a span never share a cell, so testing
// ahead gives what testing pixel by pixel gives. `writeDepth` false leaves the
// cells to the caller (see-through texels must not write them).
template <DepthMode Z>
class SpanDepth {
public:
    static constexpr u32 kChunk = 256;
    SpanDepth(u16* cell, u32 d, u32 dx, u32 width, bool writeDepth = Z == kZBuf)
        : m_cell(cell), m_d(d), m_dx(dx), m_width(width), m_write(writeDepth), m_mask(Depth().mask) {}
    // Tests the chunk of pixels from k0 on; returns how many it holds.
    u32 Fill(u32 k0) {
        const u32 n = m_width - k0 < kChunk ? m_width - k0 : kChunk;
        if constexpr (Z != kNoDepth) m_mask(m_write, m_cell + k0, m_d + k0 * m_dx, m_dx, n, m_pass);
        return n;
    }
    // 0xFF for each pixel of the chunk that passes, else 0.
    const u8* Mask() const { return m_pass; }
    // Whether pixel k of the chunk passes.
    bool Pass(u32 k) const {
        if constexpr (Z == kNoDepth) return true;
        else return m_pass[k] != 0;
    }
    // Whether pixel k of the span passes, pixels visited in order from 0.
    bool PassInOrder(u32 k) {
        if constexpr (Z == kNoDepth) {
            return true;
        } else {
            if ((k & (kChunk - 1)) == 0) Fill(k);
            return m_pass[k & (kChunk - 1)] != 0;
        }
    }

private:
    u16* m_cell;
    u32 m_d, m_dx, m_width;
    bool m_write;
    decltype(DepthKernels::mask) m_mask;
    u8 m_pass[kChunk];
};

// Writes the colours of a chunk of n pixels of a depth-tested textured span to
// the pixels that passed (pass[k] = 0xFF) and, with Key, are not see-through
// (texels[k] != 0); with OwnWrites their cells also take their depths. The
// colours are worked out for every pixel first, so that this select has no
// branches and vectorises.
template <bool Key, bool OwnWrites>
inline void MergeChunk(u8* __restrict px, u16* __restrict cell, const u8* __restrict colours,
                       const u8* __restrict texels, const u8* __restrict pass, u32 n, u32 d, u32 dz) {
    for (u32 k = 0; k < n; k++) {
        u8 keep = pass[k];
        if constexpr (Key) keep &= static_cast<u8>(-static_cast<int>(texels[k] != 0));
        px[k] = static_cast<u8>((colours[k] & keep) | (px[k] & ~keep));
        if constexpr (OwnWrites) {
            const u16 keep16 = static_cast<u16>(static_cast<s8>(keep));
            cell[k] = static_cast<u16>((DepthOf(d + k * dz) & keep16) | (cell[k] & ~keep16));
        }
    }
}

// Shade tables have 16 rows; a shade beyond them (possible only with lights
// outside the 0..15 range) uses the last row rather than reading past it.
inline u32 TableRow(u32 shade) { return shade > 15 ? 15 : shade; }

// Blend of two colours by the blend table t (0..2).
inline u8 Blend(u32 t, u8 a, u8 b) { return PolyBlendLUT[(t << 16) | (u32(a) << 8) | b]; }

// Texture filter: blends the coloured texel (i, j) with its right (and, for
// the bilinear filter 2, lower) neighbours through the blend tables, by the
// two-bit fractions fu and fv. With Key a see-through neighbour stops the blend.
template <bool Key, class ColourFn>
inline u8 Filtered(const u8* map, u32 mask, u32 i, u32 j, u32 fu, u32 fv, u8 t00, int filter, ColourFn colour) {
    const u32 i1 = (i + 1) & 0xFF, j1 = (j + 1) & 0xFF;
    const u8 c00 = colour(t00);
    u8 top = c00;
    if (fu != 0) {
        const u8 t10 = map[((j << 8) | i1) & mask];
        if (!(Key && t10 == 0)) top = Blend(fu - 1, c00, colour(t10));
    }
    if (filter != 2 || fv == 0) return top;
    const u8 t01 = map[((j1 << 8) | i) & mask];
    const u8 t11 = map[((j1 << 8) | i1) & mask];
    if (Key && (t01 == 0 || t11 == 0)) return top;
    const u8 bottom = fu == 0 ? colour(t01) : Blend(fu - 1, colour(t01), colour(t11));
    return Blend(fv - 1, top, bottom);
}

// Runs the row loop of the filler contract; span(line, xLeft, xRight, values)
// draws one row.
template <unsigned Uses, class Span>
inline void WalkRows(s32 n, u32 xl, u32 xr, Span&& span) {
    Fill_CurY += n + 1;
    u8* line = Fill_CurOffLine;
    const u32 pitch = ScreenPitch;
    const u32 ls = static_cast<u32>(Fill_LeftSlope), rs = static_cast<u32>(Fill_RightSlope);
    EdgeValues e{};
    if constexpr (Uses & kUseZ) e.z = static_cast<u32>(Fill_CurZBufMin);
    if constexpr (Uses & kUseG) e.g = Fill_CurGouraudMin;
    if constexpr (Uses & kUseUV) {
        e.u = Fill_CurMapUMin;
        e.v = Fill_CurMapVMin;
    }
    if constexpr (Uses & kUseW) e.w = Fill_CurWMin;
    auto step = [&] {
        line += pitch;
        xl += ls;
        xr += rs;
        if constexpr (Uses & kUseZ) e.z += static_cast<u32>(Fill_ZBuf_LeftSlope);
        if constexpr (Uses & kUseG) e.g = static_cast<s32>(u32(e.g) + u32(Fill_Gouraud_LeftSlope));
        if constexpr (Uses & kUseUV) {
            e.u = static_cast<s32>(u32(e.u) + u32(Fill_MapU_LeftSlope));
            e.v = static_cast<s32>(u32(e.v) + u32(Fill_MapV_LeftSlope));
        }
        if constexpr (Uses & kUseW) e.w = static_cast<s32>(u32(e.w) + u32(Fill_W_LeftSlope));
    };
    if (Fill_Patch) Fill_Patch = 0;
    else step();
    for (s32 rows = n;; --rows) {
        span(line, xl, xr, e);
        if (rows <= 0) break;
        step();
    }
    Fill_CurXMin = xl;
    Fill_CurXMax = xr;
    Fill_CurOffLine = line;
    if constexpr (Uses & kUseZ) Fill_CurZBufMin = static_cast<s32>(e.z);
    if constexpr (Uses & kUseG) Fill_CurGouraudMin = e.g;
    if constexpr (Uses & kUseUV) {
        Fill_CurMapUMin = e.u;
        Fill_CurMapVMin = e.v;
    }
    if constexpr (Uses & kUseW) Fill_CurWMin = e.w;
}

// Start correction of a span of 17 pixels or more: moves a left-edge value
// from the edge to the centre of the first pixel.
inline s32 StartCorrect(s32 value, u32 xLeft, s32 slope) {
    const s64 p = static_cast<s64>(0xFFFF - (xLeft & 0xFFFF)) * slope;
    return static_cast<s32>(u32(value) + u32(static_cast<s32>(p >> 16)));
}

}  // namespace fill
