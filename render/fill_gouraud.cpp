// Span fillers of the shaded family: the exact Gouraud form and the dithered
// form, each writing the ramp index directly, through a shade table or through
// the fog remap, without depth, with depth test and write, or test only.
#include "render/poly_fill.h"

using namespace fill;

namespace {

enum class Out { Index, Table, Fog };

template <Out O>
struct Writer {
    const u8* table;  // Table: the polygon's column in the shade rows
    u8 operator()(u32 index) const {
        if constexpr (O == Out::Index) return static_cast<u8>(index);
        else if constexpr (O == Out::Fog) return Fill_Logical_Palette[index & 0xFF];
        else return table[TableRow(index & 0xFF) << 8];
    }
};

template <Out O>
Writer<O> MakeWriter() {
    return Writer<O>{reinterpret_cast<const u8*>(Fill_Color)};
}

// Exact form: the integer part of the interpolated shade, the span's start
// moved to the centre of its first pixel when it is 17 pixels or wider.
template <Out O, DepthMode Z>
void GouraudSpans(s32 n, u32 xl, u32 xr) {
    const Writer<O> put = MakeWriter<O>();
    const u32 S = static_cast<u32>(Fill_Gouraud_XSlope);
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    constexpr unsigned uses = kUseG | (Z == kNoDepth ? 0u : kUseZ);
    WalkRows<uses>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        u32 g = static_cast<u32>(e.g);
        if (R - L >= 17) g = static_cast<u32>(StartCorrect(e.g, a, Fill_Gouraud_XSlope));
        u8* const px = line + L;
        if constexpr (Z == kNoDepth) {
            for (u32 k = 0, w = R - L; k < w; ++k, g += S) px[k] = put(g >> 16);
        } else {
            // Branch-free select, so the compiler can vectorise the chunk.
            SpanDepth<Z> depth(ZRow(line) + L, e.z, dz, R - L);
            for (u32 k0 = 0; k0 < R - L; k0 += SpanDepth<Z>::kChunk) {
                const u32 m = depth.Fill(k0);
                u8* const p = px + k0;
                for (u32 k = 0; k < m; ++k, g += S) p[k] = depth.Pass(k) ? put(g >> 16) : p[k];
            }
        }
    });
}

inline u32 RolByte(u32 x, u32 n) {
    n &= 7;
    x &= 0xFF;
    return ((x << n) | (x >> (8 - n))) & 0xFF;
}

inline u32 Rot32Byte(u32 x, u32 n) {
    n &= 31;
    x &= 0xFF;
    return (n ? ((x << n) | (x >> (32 - n))) : x) & 0xFF;
}

// Dithered form: a noise byte carried from pixel to pixel is added to the 8.8
// shade before its integer part is taken. The pixels come in pairs; the four
// rules differ in how the noise passes between pixels and pairs. emit(index)
// is called once per pixel, left to right.
template <int Rule, class Emit>
inline void DitherSpan(u32 v, u32 s, u32 w, Emit&& emit) {
    auto frac = [](u32 x) { return x & 0xFF; };
    if (w == 1) {
        emit((v + frac(v)) >> 8);
        return;
    }
    const u32 P = w >> 1;
    const bool odd = w & 1;
    if constexpr (Rule == 4) {
        u32 e = 0;
        for (u32 k = 0; k < w; k++, v += s) {
            e = (e + frac(v)) & 0xFF;
            emit((v + e) >> 8);
        }
    } else if constexpr (Rule == 1) {
        u32 e = (odd && w >= 3) ? RolByte(frac(v), P) : frac(v);
        for (u32 j = 0; j < P; j++) {
            const u32 t0 = v + e;
            emit(t0 >> 8);
            v += s;
            const u32 t1 = v + frac(t0);
            emit(t1 >> 8);
            v += s;
            e = RolByte(frac(t1), P - j);
        }
        if (odd) emit((v + e) >> 8);
    } else if constexpr (Rule == 2) {
        u32 e = frac(v);
        for (u32 j = 0; j < P; j++) {
            const u32 t0 = v + e;
            emit(t0 >> 8);
            v += s;
            u32 e1;
            if (j == 0) e1 = odd ? RolByte(frac(t0), P) : frac(t0);
            else e1 = RolByte(frac(t0), P - j + 1);
            const u32 t1 = v + e1;
            emit(t1 >> 8);
            v += s;
            e = frac(t1);
        }
        if (odd) emit((v + e) >> 8);
    } else {  // Rule 3
        u32 e = Rot32Byte(frac(v), w);
        u32 last = 0;
        for (u32 j = 0; j < P; j++) {
            const u32 t0 = v + e;
            emit(t0 >> 8);
            v += s;
            const u32 t1 = v + frac(t0);
            emit(t1 >> 8);
            last = v + Rot32Byte(frac(t0), w);  // v of pixel 2j + 1
            e = frac(last);
            v += s;
        }
        if (odd) emit(last >> 8);
    }
}

template <Out O, DepthMode Z, int Rule>
void DitherSpans(s32 n, u32 xl, u32 xr) {
    const Writer<O> put = MakeWriter<O>();
    const u32 s = static_cast<u32>(Fill_Gouraud_XSlope >> 8);
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    constexpr unsigned uses = kUseG | (Z == kNoDepth ? 0u : kUseZ);
    WalkRows<uses>(n, xl, xr, [&](u8* line, u32 a, u32 b, const EdgeValues& e) {
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        u8* px = line + L;
        SpanDepth<Z> depth(Z == kNoDepth ? nullptr : ZRow(line) + L, e.z, dz, R - L);
        u32 k = 0;
        DitherSpan<Rule>(static_cast<u32>(e.g >> 8), s, R - L, [&](u32 index) {
            if (depth.PassInOrder(k++)) *px = put(index & 0xFF);
            ++px;
        });
    });
}

}  // namespace

void Filler_Gouraud(s32 n, u32 l, u32 r) { GouraudSpans<Out::Index, kNoDepth>(n, l, r); }
void Filler_GouraudTable(s32 n, u32 l, u32 r) { GouraudSpans<Out::Table, kNoDepth>(n, l, r); }
void Filler_GouraudFog(s32 n, u32 l, u32 r) { GouraudSpans<Out::Fog, kNoDepth>(n, l, r); }
void Filler_GouraudZBuf(s32 n, u32 l, u32 r) { GouraudSpans<Out::Index, kZBuf>(n, l, r); }
void Filler_GouraudTableZBuf(s32 n, u32 l, u32 r) {
    if (!GouraudTableRowsWide(n, l, r)) GouraudSpans<Out::Table, kZBuf>(n, l, r);
}
void Filler_GouraudFogZBuf(s32 n, u32 l, u32 r) { GouraudSpans<Out::Fog, kZBuf>(n, l, r); }
void Filler_GouraudNZW(s32 n, u32 l, u32 r) { GouraudSpans<Out::Index, kNZW>(n, l, r); }
void Filler_GouraudTableNZW(s32 n, u32 l, u32 r) { GouraudSpans<Out::Table, kNZW>(n, l, r); }
void Filler_GouraudFogNZW(s32 n, u32 l, u32 r) { GouraudSpans<Out::Fog, kNZW>(n, l, r); }

void Filler_Dither(s32 n, u32 l, u32 r) { DitherSpans<Out::Index, kNoDepth, 1>(n, l, r); }
void Filler_DitherTable(s32 n, u32 l, u32 r) { DitherSpans<Out::Table, kNoDepth, 3>(n, l, r); }
void Filler_DitherFog(s32 n, u32 l, u32 r) { DitherSpans<Out::Fog, kNoDepth, 1>(n, l, r); }
void Filler_DitherZBuf(s32 n, u32 l, u32 r) { DitherSpans<Out::Index, kZBuf, 1>(n, l, r); }
void Filler_DitherTableZBuf(s32 n, u32 l, u32 r) { DitherSpans<Out::Table, kZBuf, 2>(n, l, r); }
void Filler_DitherFogZBuf(s32 n, u32 l, u32 r) { DitherSpans<Out::Fog, kZBuf, 2>(n, l, r); }
void Filler_DitherNZW(s32 n, u32 l, u32 r) { DitherSpans<Out::Index, kNZW, 1>(n, l, r); }
void Filler_DitherTableNZW(s32 n, u32 l, u32 r) { DitherSpans<Out::Table, kNZW, 4>(n, l, r); }
void Filler_DitherFogNZW(s32 n, u32 l, u32 r) { DitherSpans<Out::Fog, kNZW, 2>(n, l, r); }
