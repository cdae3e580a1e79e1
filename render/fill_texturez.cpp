// Span fillers of the perspective-correct texture family. The set-up
// interpolates U*W, V*W and W; the fillers divide at the ends of runs of 16
// pixels (32 for the landscape's fog form) and interpolate linearly inside a
// run. All divisions of a span are prepared in one pass (the W table). The
// conversions truncate, under the triangle's round-toward-zero mode.
#pragma GCC optimize("rounding-math")

#include "render/fill_persp.h"
#include "render/fill_texel.h"
#include "render/poly_fill.h"

using namespace fill;

s32 Fill_Cur_W, Fill_Next_W;
s32 Fill_Cur_MapUOverW, Fill_Cur_MapVOverW, Fill_Next_MapUOverW, Fill_Next_MapVOverW;
s32 Fill_Cur_MapU, Fill_Cur_MapV, Fill_Next_MapU, Fill_Next_MapV;
s32 POLYTZF_Cur_ZBufOverW, POLYTZF_Next_ZBufOverW, Fill_CurZBuf, Fill_Next_ZBuf;
long double PerspectiveInvW, POLYTZF_PerspInvW;
PerspectiveWTable<128> PerspectiveWStack;
PerspectiveWTable<64> POLYTZF_WStack;

namespace {

// Truncation of the perspective values. Inside a polygon round-toward-zero
// already holds, so rounding in the current mode truncates without switching
// the x87 control word for every value; outside one the plain conversion does.
inline s32 Trunc(long double v) { return RoundType ? TruncInZeroMode(v) : TruncToS32(v); }

template <size_t N>
void FillWTable(PerspectiveWTable<N>& table, s32 w0, u32 runs, u32 step) {
    s32 w = w0;
    for (u32 i = 0; i < runs; i++) {
        w = SafeW(static_cast<s32>(static_cast<u32>(w) + step));
        table.W[i] = w;
    }
    table.Count = runs;
    table.Index = 1;
}

}  // namespace

void Fill_Init_Perspective_Impl(s32 uOverW, s32 vOverW, u32 width) {
    const s32 w0 = SafeW(Fill_Cur_W);
    const long double inv0 = 256.0L / w0;
    Fill_Cur_MapUOverW = uOverW;
    Fill_Cur_MapVOverW = vOverW;
    FillWTable(PerspectiveWStack, w0, (width + 15) >> 4, static_cast<u32>(Fill_W_XSlope) << 4);
    Fill_Cur_W = PerspectiveWStack.W[0];
    Fill_Cur_MapU = Trunc(inv0 * uOverW);
    Fill_Cur_MapV = Trunc(inv0 * vOverW);
    PerspectiveInvW = 256.0L / PerspectiveWStack.W[0];
}

void Fill_Loop_Perspective_Impl(u32 remaining) {
    Fill_Next_MapUOverW = static_cast<s32>(u32(Fill_Cur_MapUOverW) + (u32(Fill_MapU_XSlope) << 4));
    Fill_Next_MapVOverW = static_cast<s32>(u32(Fill_Cur_MapVOverW) + (u32(Fill_MapV_XSlope) << 4));
    Fill_Next_MapU = Trunc(PerspectiveInvW * Fill_Next_MapUOverW);
    Fill_Next_MapV = Trunc(PerspectiveInvW * Fill_Next_MapVOverW);
    if (remaining > 16 && PerspectiveWStack.Index < PerspectiveWStack.Count) {
        Fill_Next_W = PerspectiveWStack.W[PerspectiveWStack.Index++];
        PerspectiveInvW = 256.0L / Fill_Next_W;
    }
}

void POLYTZF_Init_Perspective(s32 uOverW, s32 vOverW, u32 width) {
    const s32 w0 = SafeW(Fill_Cur_W);
    const long double inv0 = 256.0L / w0;
    Fill_Cur_MapUOverW = uOverW;
    Fill_Cur_MapVOverW = vOverW;
    FillWTable(POLYTZF_WStack, w0, (width + 31) >> 5, static_cast<u32>(Fill_W_XSlope) << 5);
    Fill_Cur_W = POLYTZF_WStack.W[0];
    POLYTZF_Cur_ZBufOverW = Fill_CurZBufMin;
    const RunEnd start = DivideRunEnd(inv0, uOverW, vOverW, Fill_CurZBufMin, Trunc);
    Fill_Cur_MapU = start.u;
    Fill_Cur_MapV = start.v;
    Fill_CurZBuf = start.z;
    POLYTZF_PerspInvW = 256.0L / POLYTZF_WStack.W[0];
}

void POLYTZF_Loop_Perspective(u32 remaining) {
    Fill_Next_MapUOverW = static_cast<s32>(u32(Fill_Cur_MapUOverW) + (u32(Fill_MapU_XSlope) << 5));
    Fill_Next_MapVOverW = static_cast<s32>(u32(Fill_Cur_MapVOverW) + (u32(Fill_MapV_XSlope) << 5));
    POLYTZF_Next_ZBufOverW = static_cast<s32>(u32(POLYTZF_Cur_ZBufOverW) + (u32(Fill_ZBuf_XSlope) << 5));
    const RunEnd next =
        DivideRunEnd(POLYTZF_PerspInvW, Fill_Next_MapUOverW, Fill_Next_MapVOverW, POLYTZF_Next_ZBufOverW, Trunc);
    Fill_Next_MapU = next.u;
    Fill_Next_MapV = next.v;
    Fill_Next_ZBuf = next.z;
    if (remaining > 32 && POLYTZF_WStack.Index < POLYTZF_WStack.Count) {
        Fill_Next_W = POLYTZF_WStack.W[POLYTZF_WStack.Index++];
        POLYTZF_PerspInvW = 256.0L / Fill_Next_W;
    }
}

namespace {

enum class Form { Plain, FlatRow, Fog, Gouraud };

// Difference with 32-bit wrap-around.
inline s32 Diff(s32 a, s32 b) { return static_cast<s32>(u32(a) - u32(b)); }

// The W table covers 2048 pixels; rows never get wider than the render width
// (at most 1920), and anything beyond is left undrawn.
constexpr u32 kMaxSpan = 2048;

template <Form F, bool Key, DepthMode Z>
void TextureZSpans(s32 n, u32 xl, u32 xr) {
    constexpr unsigned uses = kUseUV | kUseW | (F == Form::Gouraud ? kUseG : 0u) | (Z == kNoDepth ? 0u : kUseZ);
    const u8* const map = PtrMap;
    const u32 mask = RepMask;
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    const u32 dg = static_cast<u32>(Fill_Gouraud_XSlope);
    const u8* const flatRow = reinterpret_cast<const u8*>(Fill_Color);
    // Read once: a pixel store could otherwise be taken to change them.
    const u8* const shades = PtrCLUTGouraud;
    const u8* const fog = Fill_Logical_Palette;

    WalkRows<uses>(n, xl, xr, [map, mask, dz, dg, flatRow, shades, fog](u8* line, u32 a, u32 b, const EdgeValues& e) {
        // Copies, not references: the byte stores below could otherwise be
        // taken to change them, and they would be reloaded for every pixel.
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        u32 w = R - L;
        if (w > kMaxSpan) w = kMaxSpan;
        s32 uw = e.u, vw = e.v;
        Fill_Cur_W = e.w;
        if (w >= 17) {
            Fill_Cur_W = StartCorrect(e.w, a, Fill_W_XSlope);
            uw = StartCorrect(e.u, a, Fill_MapU_XSlope);
            vw = StartCorrect(e.v, a, Fill_MapV_XSlope);
        }
        Fill_Init_Perspective_Impl(uw, vw, w);
        u8* px = line + L;
        u32 g = static_cast<u32>(e.g);
        // Depth-tested forms colour the whole span first, then keep the
        // pixels that pass (see MergeChunk).
        u8 colours[Z == kNoDepth ? 1 : kMaxSpan], texels[Z == kNoDepth ? 1 : kMaxSpan];
        u32 k = 0;
        for (u32 remaining = w;;) {
            Fill_Loop_Perspective_Impl(remaining);
            u32 U = static_cast<u32>(Fill_Cur_MapU), V = static_cast<u32>(Fill_Cur_MapV);
            const u32 du = static_cast<u32>(Diff(Fill_Next_MapU, Fill_Cur_MapU) >> 4);
            const u32 dv = static_cast<u32>(Diff(Fill_Next_MapV, Fill_Cur_MapV) >> 4);
            for (u32 run = remaining < 16 ? remaining : 16; run; --run, ++k) {
                const u8 texel = map[TexelIndex88(U, V, mask)];
                u8 c;
                if constexpr (F == Form::Plain) c = texel;
                else if constexpr (F == Form::FlatRow) c = flatRow[texel];
                else if constexpr (F == Form::Fog) c = fog[texel];
                else c = shades[(TableRow((g >> 16) & 0xFF) << 8) | texel];
                if constexpr (Z == kNoDepth) {
                    if (!(Key && texel == 0)) px[k] = c;
                } else {
                    colours[k] = c;
                    texels[k] = texel;
                }
                if constexpr (F == Form::Gouraud) g += dg;
                U += du;
                V += dv;
            }
            if (remaining <= 16) break;
            remaining -= 16;
            Fill_Cur_MapUOverW = Fill_Next_MapUOverW;
            Fill_Cur_MapVOverW = Fill_Next_MapVOverW;
            Fill_Cur_MapU = Fill_Next_MapU;
            Fill_Cur_MapV = Fill_Next_MapV;
            Fill_Cur_W = Fill_Next_W;
        }
        if constexpr (Z != kNoDepth) {
            // See-through texels leave their cells alone, so with a key the
            // z-buffer form writes the cells itself.
            constexpr bool ownWrites = Key && Z == kZBuf;
            u16* const cell = ZRow(line) + L;
            SpanDepth<Z> depth(cell, e.z, dz, w, Z == kZBuf && !ownWrites);
            for (u32 k0 = 0; k0 < w; k0 += SpanDepth<Z>::kChunk) {
                const u32 m = depth.Fill(k0);
                MergeChunk<Key, ownWrites>(px + k0, cell + k0, colours + k0, texels + k0, depth.Mask(), m,
                                           e.z + k0 * dz, dz);
            }
        }
    });
}

// Whether every pixel of a landscape span fails the depth test, found with
// the first and last runs' divisions only. The run starts are
// 65536 * zw / W with zw and W both linear along the span: while W keeps
// above 1 they run monotonically from the first start to the last, each
// within one unit of its rounding; a pixel is at most 31 steps of dz from its
// run's start. When all those depths stay inside 0 .. 2^24 (no wrap-around
// of the cell values), cells that all hold less than the smallest are passed
// by no pixel. Anything else is left to the full test.
template <typename DepthFn>
bool HiddenWhole(const DepthKernels* kernels, const u16* cell, u32 w, u32 count, s32 w0, u32 runW, s32 zw0, u32 runZ,
                 s32 z0, u32 dz, DepthFn depthAt) {
    const s64 drift = 31 * s64(static_cast<s32>(dz));
    const s64 below = 2 - (drift < 0 ? drift : 0), above = 2 + (drift > 0 ? drift : 0);
    constexpr s64 kTop = s64(1) << 24;
    // Cells that reach the first start's bound already leave a pixel passing
    // for all this can tell: spare the last run's division.
    if (z0 - below < 0 || z0 + above >= kTop) return false;
    if (kernels->reaches(cell, w, u16((z0 - below) >> 8))) return false;
    const s64 wLast = s64(w0) + s64(count - 1) * static_cast<s32>(runW);
    const s64 zwLast = s64(zw0) + s64(count - 1) * static_cast<s32>(runZ);
    if (w0 <= 1 || wLast <= 1 || wLast > INT32_MAX || zwLast < INT32_MIN || zwLast > INT32_MAX) return false;
    const s64 zLast = depthAt(static_cast<s32>(wLast), static_cast<s32>(zwLast));
    if (zLast - below < 0 || zLast + above >= kTop) return false;
    if (zLast >= z0) return true;
    return !kernels->reaches(cell, w, u16((zLast - below) >> 8));
}

// Landscape form: runs of 32, depth corrected for perspective as well, and a
// fog bank chosen from the depth at the start of each run. The divisions of
// all runs are made first, in locals, by the run-end kernel (the same sums
// and products as POLYTZF_Init_Perspective and POLYTZF_Loop_Perspective,
// whose globals would put every extended-precision value through memory, and
// the runs after one another); then all runs are tested against the depth
// buffer in one pass (the depths of a run are one arithmetic sequence, and
// the pixels of a span never share a cell); then the passing pixels of each
// run are drawn.
template <DepthMode Z, bool Filter>
void FogSmoothSpans(s32 n, u32 xl, u32 xr) {
    const u8* const map = PtrMap;
    const u32 mask = RepMask;
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    const int filter = Filter ? PolyTexFilter : 0;
    const s32 fogNear = Fill_ScaledFogNear;
    const u32 fogFactor = static_cast<u32>(Fill_Fog_Factor);
    const u8* const fogTable = PtrCLUTFog;
    const DepthKernels* const kernels = &Depth();
    const TexelKernels* const texel = &Texel();
    const PerspKernels* const persp = &Persp();
    const s32 dw = Fill_W_XSlope, duw = Fill_MapU_XSlope, dvw = Fill_MapV_XSlope;
    const u32 runW = static_cast<u32>(dw) << 5, runU = static_cast<u32>(duw) << 5, runV = static_cast<u32>(dvw) << 5,
              runZ = dz << 5;
    const bool zeroMode = RoundType != 0;
    auto trunc = [zeroMode](long double v) { return zeroMode ? TruncInZeroMode(v) : TruncToS32(v); };
    // The depth at a run end alone, for the hidden-span test.
    auto depthAt = [zeroMode, trunc](s32 W, s32 zw) {
        return zeroMode ? RunEndDepthInZeroMode(W, zw) : RunEndDepth(256.0L / W, zw, trunc);
    };

    WalkRows<kUseUV | kUseW | kUseZ>(n, xl, xr, [=](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        u32 w = R - L;
        if (w > kMaxSpan) w = kMaxSpan;
        s32 uw = e.u, vw = e.v, w0 = e.w;
        if (w >= 33) {
            w0 = StartCorrect(e.w, a, dw);
            uw = StartCorrect(e.u, a, duw);
            vw = StartCorrect(e.v, a, dvw);
        }
        w0 = SafeW(w0);
        static_assert(kMaxSpan % 32 == 0, "every run of the widest span has its slot");
        constexpr u32 kRuns = kMaxSpan / 32;
        // The span's start and the end of each run, in slots of eight.
        constexpr u32 kEnds = (kRuns + 1 + 7) / 8 * 8;
        const u32 count = (w + 31) / 32;
        // The depth over W starts from the left edge's value, not corrected.
        const s32 zw = static_cast<s32>(e.z);
        if constexpr (Z != kNoDepth) {
            const s32 z0 = depthAt(w0, zw);
            if (HiddenWhole(kernels, ZRow(line) + L, w, count, w0, runW, zw, runZ, z0, dz, depthAt)) return;
        }
        s32 eu[kEnds], ev[kEnds], ez[kEnds];
        const RunEndArgs ends{count + 1, w0, uw, vw, zw, runW, runU, runV, runZ};
        if (zeroMode) persp->runEnds(ends, eu, ev, ez);
        else RunEndsX87(ends, eu, ev, ez, trunc);
        FogRun runs[kRuns];
        u32 starts[kRuns], bits[kRuns];
        for (u32 i = 0; i < count; i++) {
            const s32 dist = (ez[i] >> 8) - fogNear;
            const u32 bank = dist < 0 ? 0 : ((static_cast<u32>(dist) * fogFactor) >> 8) & 0xF000;
            FogRun& r = runs[i];
            r.fogRow = fogTable + bank + 12 * 256;
            r.u = static_cast<u32>(eu[i]);
            r.v = static_cast<u32>(ev[i]);
            r.du = static_cast<u32>(Diff(eu[i + 1], eu[i]) >> 5);
            r.dv = static_cast<u32>(Diff(ev[i + 1], ev[i]) >> 5);
            starts[i] = static_cast<u32>(ez[i]);
        }
        if constexpr (Z != kNoDepth) kernels->testRunsFrom(Z == kZBuf, ZRow(line) + L, starts, dz, w, bits);
        if (!filter) {
            texel->landscapeSpan(map, mask, runs, Z == kNoDepth ? nullptr : bits, w, line + L);
            return;
        }
        u8* px = line + L;
        u8 colours[32];
        for (u32 i = 0; i < count; i++, px += 32) {
            const FogRun& r = runs[i];
            const u32 run = i + 1 < count ? 32 : w - 32 * i;
            const u32 all = run == 32 ? ~0u : (1u << run) - 1;
            const u32 pass = Z == kNoDepth ? all : bits[i];
            if (pass == 0) continue;
            // A run that passes whole is drawn in place, one that passes in
            // part through the select.
            u8* const out = pass == all ? px : colours;
            const u8* const fogRow = r.fogRow;
            auto colour = [fogRow](u8 t) { return fogRow[t]; };
            u32 U = r.u, V = r.v;
            for (u32 k = 0; k < run; k++, U += r.du, V += r.dv)
                // Fractions from the 8.8 coordinates.
                out[k] = Filtered<false>(map, mask, (U >> 8) & 0xFF, (V >> 8) & 0xFF, (U >> 6) & 3, (V >> 6) & 3,
                                         map[TexelIndex88(U, V, mask)], filter, colour);
            if (pass != all) kernels->select32(px, colours, pass, run);
        }
    });
}

}  // namespace

#define TEXZ(name, form, key, z) \
    void name(s32 n, u32 l, u32 r) { TextureZSpans<Form::form, key, z>(n, l, r); }

TEXZ(Filler_TextureZ, Plain, false, kNoDepth)
TEXZ(Filler_TextureZChromaKey, Plain, true, kNoDepth)
TEXZ(Filler_TextureZFlat, FlatRow, false, kNoDepth)
TEXZ(Filler_TextureZFlatChromaKey, FlatRow, true, kNoDepth)
TEXZ(Filler_TextureZFog, Fog, false, kNoDepth)
TEXZ(Filler_TextureZChromaKeyFog, Fog, true, kNoDepth)
TEXZ(Filler_TextureZZBuf, Plain, false, kZBuf)
TEXZ(Filler_TextureZChromaKeyZBuf, Plain, true, kZBuf)
TEXZ(Filler_TextureZFlatZBuf, FlatRow, false, kZBuf)
TEXZ(Filler_TextureZFlatChromaKeyZBuf, FlatRow, true, kZBuf)
TEXZ(Filler_TextureZFogZBuf, Fog, false, kZBuf)
TEXZ(Filler_TextureZChromaKeyFogZBuf, Fog, true, kZBuf)
TEXZ(Filler_TextureZNZW, Plain, false, kNZW)
TEXZ(Filler_TextureZChromaKeyNZW, Plain, true, kNZW)
TEXZ(Filler_TextureZFlatNZW, FlatRow, false, kNZW)
TEXZ(Filler_TextureZFlatChromaKeyNZW, FlatRow, true, kNZW)
TEXZ(Filler_TextureZFogNZW, Fog, false, kNZW)
TEXZ(Filler_TextureZChromaKeyFogNZW, Fog, true, kNZW)
TEXZ(Filler_TextureZGouraud, Gouraud, false, kNoDepth)
TEXZ(Filler_TextureZGouraudChromaKey, Gouraud, true, kNoDepth)
TEXZ(Filler_TextureZGouraudZBuf, Gouraud, false, kZBuf)
TEXZ(Filler_TextureZGouraudChromaKeyZBuf, Gouraud, true, kZBuf)
TEXZ(Filler_TextureZGouraudNZW, Gouraud, false, kNZW)
TEXZ(Filler_TextureZGouraudChromaKeyNZW, Gouraud, true, kNZW)

void Filler_TextureZFogSmooth(s32 n, u32 l, u32 r) { FogSmoothSpans<kNoDepth, false>(n, l, r); }
void Filler_TextureZFogSmoothZBuf(s32 n, u32 l, u32 r) { FogSmoothSpans<kZBuf, true>(n, l, r); }
void Filler_TextureZFogSmoothNZW(s32 n, u32 l, u32 r) { FogSmoothSpans<kNZW, false>(n, l, r); }
