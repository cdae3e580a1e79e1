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
#include <cstring>

#include "platform/screen.h"
#include "render/poly.h"

using FillerFn = void (*)(s32 n, u32 xLeft, u32 xRight);
extern FillerFn Fill_Filler;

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

// Start of a span (start W in Fill_Cur_W): fills the W table, start U and V.
void Fill_Init_Perspective_Impl(s32 uOverW, s32 vOverW, u32 width);
// U and V at the end of the next run; prepares the divisor of the run after.
void Fill_Loop_Perspective_Impl(u32 remaining);
// The same for runs of 32 with the depth as a third corrected value.
void POLYTZF_Init_Perspective(s32 uOverW, s32 vOverW, u32 width);
void POLYTZF_Loop_Perspective(u32 remaining);

// Every span filler, by family.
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
        const u16 v = static_cast<u16>(d >> 8);
        if (*cell < v) return false;
        if constexpr (Z == kZBuf) *cell = v;
        return true;
    }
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
    if (Fill_Patch)
        Fill_Patch = 0;
    else
        step();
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
