// Span fillers of the flat family: one colour, transparent tint, screen door,
// each without depth, with depth test and write (ZBuf), with depth test only
// (NZW); and the occlusion probe.
#include "render/fill_depth.h"
#include "render/poly_fill.h"

using namespace fill;

namespace {

template <DepthMode Z>
void FlatSpans(s32 n, u32 xl, u32 xr) {
    const u8 colour = static_cast<u8>(Fill_Color);
    const u32 dx = static_cast<u32>(Fill_ZBuf_XSlope);
    const auto flat = Depth().flat;
    WalkRows<Z == kNoDepth ? 0u : kUseZ>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        if constexpr (Z == kNoDepth) std::memset(line + L, colour, R - L);
        else flat(Z == kZBuf, line + L, ZRow(line) + L, e.z, dx, R - L, colour);
    });
}

template <DepthMode Z>
void TransparentSpans(s32 n, u32 xl, u32 xr) {
    const u8 bank = static_cast<u8>(Fill_Color);
    const u32 dx = static_cast<u32>(Fill_ZBuf_XSlope);
    const auto tint = Depth().tint;
    WalkRows<Z == kNoDepth ? 0u : kUseZ>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        if constexpr (Z == kNoDepth) {
            for (u8 *px = line + L, *const end = line + R; px != end; ++px) *px = static_cast<u8>((*px & 0x0F) | bank);
        } else {
            tint(Z == kZBuf, line + L, ZRow(line) + L, e.z, dx, R - L, bank);
        }
    });
}

// Screen door: every other pixel, the phase flipping from one drawn row to the
// next. The phase carries on across the calls of one polygon, so the pattern
// stays unbroken where an edge ends.
template <DepthMode Z>
void TrameSpans(s32 n, u32 xl, u32 xr) {
    const u8 colour = static_cast<u8>(Fill_Color);
    const u32 dx2 = static_cast<u32>(Fill_ZBuf_XSlope) + static_cast<u32>(Fill_ZBuf_XSlope);
    s32 phase = Fill_Trame_Parity;
    WalkRows<Z == kNoDepth ? 0u : kUseZ>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        u32 k = (R - L) >> 1;
        if (k == 0) return;
        const s32 q = phase ^ 1;
        const u32 first = ((static_cast<u32>(line - Log) + L) & 1) == static_cast<u32>(q) ? L : L + 1;
        u8* px = line + first;
        if constexpr (Z == kNoDepth) {
            for (; k; --k, px += 2) *px = colour;
        } else {
            u16* cell = ZRow(line) + first;
            for (u32 d = e.z; k; --k, px += 2, cell += 2, d += dx2) {
                const u16 v = DepthOf(d), c = *cell;
                const bool pass = c >= v;
                if constexpr (Z == kZBuf) *cell = pass ? v : c;
                *px = pass ? colour : *px;
            }
        }
        phase = q;
    });
    Fill_Trame_Parity = phase;
}

}  // namespace

void Filler_Flat(s32 n, u32 xl, u32 xr) { FlatSpans<kNoDepth>(n, xl, xr); }
void Filler_FlatZBuf(s32 n, u32 xl, u32 xr) {
    if (!FlatRowsWide(n, xl, xr)) FlatSpans<kZBuf>(n, xl, xr);
}
void Filler_FlatNZW(s32 n, u32 xl, u32 xr) { FlatSpans<kNZW>(n, xl, xr); }
void Filler_Transparent(s32 n, u32 xl, u32 xr) { TransparentSpans<kNoDepth>(n, xl, xr); }
void Filler_TransparentZBuf(s32 n, u32 xl, u32 xr) { TransparentSpans<kZBuf>(n, xl, xr); }
void Filler_TransparentNZW(s32 n, u32 xl, u32 xr) { TransparentSpans<kNZW>(n, xl, xr); }
void Filler_Trame(s32 n, u32 xl, u32 xr) { TrameSpans<kNoDepth>(n, xl, xr); }
void Filler_TrameZBuf(s32 n, u32 xl, u32 xr) { TrameSpans<kZBuf>(n, xl, xr); }
void Filler_TrameNZW(s32 n, u32 xl, u32 xr) { TrameSpans<kNZW>(n, xl, xr); }

// Occlusion probe: tests like the NZW fills, draws nothing, and clears
// IsPolygonHidden when any pixel would have passed.
void Filler_FlagZBuffer(s32 n, u32 xl, u32 xr) {
    const u32 dx = static_cast<u32>(Fill_ZBuf_XSlope);
    WalkRows<kUseZ>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        const u16* cell = ZRow(line) + L;
        const u16* const end = cell + (R - L);
        for (u32 d = e.z; cell != end; ++cell, d += dx)
            if (*cell >= DepthOf(d)) IsPolygonHidden = 0;
    });
}
