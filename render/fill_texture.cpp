// Span fillers of the affine texture family: texture coordinates interpolated
// linearly in screen space; the texel written as it is, through the polygon's
// shade row, through the fog remap or through a Gouraud shade row; colour 0
// optionally see-through; the three depth modes; and, in some depth forms, the
// texture filter and the ordered dither of the shade.
#include "render/fill_wide.h"
#include "render/poly_fill.h"

using namespace fill;

namespace {

// Without texture: Shade, the shade's entry in the polygon's column of the
// shade rows (the Gouraud table fill); Flat, one colour.
enum class Form { Plain, FlatRow, Fog, Gouraud, Dither, Shade, Flat };

// The terrain's depth-tested textures (Gouraud-shaded for the most part,
// through the fog remap or a shade row for the rest, with or without the key)
// without filter or dither, and its Gouraud shade-table fills, come in short
// rows: a dozen pixels on average at 1920x1080. The wide form tests and draws
// such a row in one function: its depths, texel indices and shade rows come
// 16 lanes at a time from lane offsets k * slope made once per filler call,
// with no products and no kernel calls per row. The texel and colour loads
// stay scalar, which is faster here than gathering (a gather of the texels
// with the colours looked up by byte permutes measured a fifth slower); the
// shade-table fill has 16 colours, looked up by one byte shuffle.
#ifdef ZARN_HAVE_WIDE
struct RowLanes {
    alignas(64) u32 z[32];
    alignas(64) u32 u[32];
    alignas(64) u32 v[32];
    alignas(64) u32 g[32];
};

void MakeLanes(RowLanes& lanes, u32 dz, u32 du, u32 dv, u32 dg) {
    for (u32 k = 0; k < 32; k++) {
        lanes.z[k] = k * dz;
        lanes.u[k] = k * du;
        lanes.v[k] = k * dv;
        lanes.g[k] = k * dg;
    }
}

// Texel indices (low half) and, shaded, shade-row offsets (high half) of 16
// pixels, in one word so that each pixel loads one word besides its texel
// and colour.
template <Form F>
ZARN_WIDE inline void IndexLanes(const RowLanes& lanes, u32 half, u32 U, u32 V, u32 g, u32 mask, u32* index) {
    const __m512i u = _mm512_add_epi32(_mm512_set1_epi32(int(U)), _mm512_load_si512(lanes.u + 16 * half));
    const __m512i v = _mm512_add_epi32(_mm512_set1_epi32(int(V)), _mm512_load_si512(lanes.v + 16 * half));
    const __m512i col = _mm512_and_si512(_mm512_srli_epi32(u, 16), _mm512_set1_epi32(0xFF));
    const __m512i line = _mm512_and_si512(_mm512_srli_epi32(v, 8), _mm512_set1_epi32(0xFF00));
    __m512i word = _mm512_and_si512(_mm512_or_si512(line, col), _mm512_set1_epi32(int(mask & 0xFFFF)));
    if constexpr (F == Form::Gouraud) {
        const __m512i s = _mm512_add_epi32(_mm512_set1_epi32(int(g)), _mm512_load_si512(lanes.g + 16 * half));
        const __m512i shade = _mm512_and_si512(_mm512_srli_epi32(s, 16), _mm512_set1_epi32(0xFF));
        word = _mm512_or_si512(word, _mm512_slli_epi32(_mm512_min_epu32(shade, _mm512_set1_epi32(15)), 24));
    }
    _mm512_store_si512(index + 16 * half, word);
}

// The shade rows (0 .. 15) of 16 pixels, as bytes.
ZARN_WIDE inline __m128i ShadeRows(const RowLanes& lanes, u32 half, u32 g) {
    const __m512i s = _mm512_add_epi32(_mm512_set1_epi32(int(g)), _mm512_load_si512(lanes.g + 16 * half));
    const __m512i row = _mm512_and_si512(_mm512_srli_epi32(s, 16), _mm512_set1_epi32(0xFF));
    return _mm512_cvtepi32_epi8(_mm512_min_epu32(row, _mm512_set1_epi32(15)));
}

// The colour of texel t at lane k (see ZBufRowWide).
template <Form F>
inline u8 TexelColour(const u8* table, const u32* index, u32 k, u8 t) {
    if constexpr (F == Form::Gouraud) return table[(index[k] >> 16) | t];
    else if constexpr (F == Form::Plain) return t;
    else return table[t];
}

// The colours of the first n texels of the lanes; keyed, the texels too.
template <Form F>
inline void Colours(const u8* table, const u8* map, const u32* index, u32 n, u8* out) {
    for (u32 k = 0; k < n; k++) out[k] = TexelColour<F>(table, index, k, map[index[k] & 0xFFFF]);
}

template <Form F>
inline void KeyedColours(const u8* table, const u8* map, const u32* index, u32 n, u8* texels, u8* colours) {
    for (u32 k = 0; k < n; k++) {
        const u8 t = map[index[k] & 0xFFFF];
        texels[k] = t;
        colours[k] = TexelColour<F>(table, index, k, t);
    }
}

// A row of at most 16 pixels, as ZBufRowWide draws it, in 16 lanes: two rows
// in three are that short, and half the lanes halve the depth work.
template <Form F, bool Key>
ZARN_WIDE inline void ZBufRowShort(const RowLanes& lanes, const u8* map, u32 mask, const u8* table, u8* px, u16* cell,
                                   u32 w, u32 U, u32 V, u32 g, u32 z) {
    const __mmask16 in = static_cast<__mmask16>((1u << w) - 1);
    const __m512i depth = _mm512_add_epi32(_mm512_set1_epi32(int(z)), _mm512_load_si512(lanes.z));
    const __m256i cells = _mm512_cvtepi32_epi16(_mm512_srli_epi32(depth, 8));
    const __mmask16 pass = _mm256_mask_cmpge_epu16_mask(in, _mm256_maskz_loadu_epi16(in, cell), cells);
    if constexpr (!Key) _mm256_mask_storeu_epi16(cell, pass, cells);
    if (pass == 0) return;
    if constexpr (F == Form::Shade || F == Form::Flat) {
        const __m128i c = F == Form::Flat ? _mm_set1_epi8(static_cast<char>(table[0]))
                                          : _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)),
                                                             ShadeRows(lanes, 0, g));
        _mm_mask_storeu_epi8(px, pass, c);
        return;
    }
    alignas(64) u32 index[16];
    alignas(16) u8 colours[16];
    IndexLanes<F>(lanes, 0, U, V, g, mask, index);
    if constexpr (Key) {
        alignas(16) u8 texels[16];
        KeyedColours<F>(table, map, index, w, texels, colours);
        const __m128i t = _mm_maskz_loadu_epi8(in, texels);
        const __mmask16 keep = _mm_mask_test_epi8_mask(pass, t, t);
        _mm_mask_storeu_epi8(px, keep, _mm_load_si128(reinterpret_cast<const __m128i*>(colours)));
        _mm256_mask_storeu_epi16(cell, keep, cells);
        return;
    }
    u8* const out = pass == in ? px : colours;
    Colours<F>(table, map, index, w, out);
    if (pass != in) _mm_mask_storeu_epi8(px, pass, _mm_maskz_loadu_epi8(in, colours));
}

// One row of w pixels from px (cells from cell): U, V and g are the first
// pixel's, z its depth (8-bit fraction); the slopes are those of lanes.
// `table` colours a texel: the shade rows (Gouraud), the fog remap or the
// shade row (Fog, FlatRow); Plain writes the texel. With Key, texel 0 is
// see-through.
template <Form F, bool Key>
ZARN_WIDE inline void ZBufRowWide(const RowLanes& lanes, const u8* map, u32 mask, const u8* table, u32 du, u32 dv,
                                  u32 dg, u32 dz, u8* px, u16* cell, u32 w, u32 U, u32 V, u32 g, u32 z) {
    if (w <= 16) {
        ZBufRowShort<F, Key>(lanes, map, mask, table, px, cell, w, U, V, g, z);
        return;
    }
    alignas(64) u32 index[32];
    u8 colours[32];
    Depth32 depth;
    depth.lo = _mm512_add_epi32(_mm512_set1_epi32(int(z)), _mm512_load_si512(lanes.z));
    depth.hi = _mm512_add_epi32(_mm512_set1_epi32(int(z)), _mm512_load_si512(lanes.z + 16));
    depth.stride = _mm512_set1_epi32(int(32 * dz));
    for (u32 k0 = 0; k0 < w; k0 += 32, U += 32 * du, V += 32 * dv, g += 32 * dg) {
        const u32 run = w - k0 < 32 ? w - k0 : 32;
        const __mmask32 in = InMask(run);
        // See-through texels leave their pixels and cells alone: with the key
        // the cells are written once the texels are known.
        const __m512i cells = Key ? CellValues(depth) : _mm512_setzero_si512();
        const __mmask32 pass = Test(!Key, cell + k0, depth, in);
        if (pass == 0) continue;
        if constexpr (F == Form::Shade || F == Form::Flat) {
            // table holds the column's 16 entries, or the one colour.
            const __m256i c =
                F == Form::Flat
                    ? _mm256_set1_epi8(static_cast<char>(table[0]))
                    : _mm256_shuffle_epi8(
                          _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table))),
                          _mm256_set_m128i(ShadeRows(lanes, 1, g), ShadeRows(lanes, 0, g)));
            if (pass == ~__mmask32(0)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + k0), c);
            else _mm256_mask_storeu_epi8(px + k0, pass, c);
            continue;
        }
        IndexLanes<F>(lanes, 0, U, V, g, mask, index);
        if (run > 16) IndexLanes<F>(lanes, 1, U, V, g, mask, index);
        if constexpr (Key) {
            alignas(32) u8 texels[32];
            KeyedColours<F>(table, map, index, run, texels, colours);
            const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(texels));
            const __mmask32 keep = _mm256_mask_test_epi8_mask(pass, t, t);
            _mm256_mask_storeu_epi8(px + k0, keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours)));
            _mm512_mask_storeu_epi16(cell + k0, keep, cells);
            continue;
        }
        u8* const out = pass == in ? px + k0 : colours;
        Colours<F>(table, map, index, run, out);
        if (pass != in) _mm256_mask_storeu_epi8(px + k0, pass, _mm256_maskz_loadu_epi8(in, colours));
    }
}

// The AVX2 rows: 16 lanes a step, the depths as in the depth kernels' AVX2
// forms. Without masked byte stores a step loads the 16 pixels and cells it
// covers, blends in the passing ones and stores all 16 back, so a step must
// stay inside the screen line: the last step of a row (or a row of at most 16
// pixels) covers the 16 pixels that end at the row's end, or, too near the
// line's start for that, the 16 from the row's start onwards, the pixels
// outside the row masked out. The screen line must be 32 pixels or more (so
// that a step that ends at the row's end starts inside the line).
template <Form F, bool Key>
ZARN_AVX2 inline void ZBufStep16(const RowLanes& lanes, const u8* map, u32 mask, const u8* table, u8* px, u16* cell,
                                 __m128i in, u32 first, u32 last, u32 U, u32 V, u32 g, u32 z) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    const __m256i z0 =
        _mm256_add_epi32(_mm256_set1_epi32(int(z)), _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.z)));
    const __m256i z1 =
        _mm256_add_epi32(_mm256_set1_epi32(int(z)), _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.z + 8)));
    const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(z0, 8), low),
                                                                   _mm256_and_si256(_mm256_srli_epi32(z1, 8), low)),
                                               0xD8);
    __m256i* const at = reinterpret_cast<__m256i*>(cell);
    const __m256i c = _mm256_loadu_si256(at);
    const __m256i in16 = _mm256_cvtepi8_epi16(in);
    const __m256i pass16 = _mm256_and_si256(_mm256_cmpeq_epi16(_mm256_max_epu16(c, v), c), in16);
    if constexpr (!Key) _mm256_storeu_si256(at, _mm256_blendv_epi8(c, v, pass16));
    const __m256i passBytes = _mm256_packs_epi16(pass16, pass16);
    __m128i pass = _mm_unpacklo_epi64(_mm256_castsi256_si128(passBytes), _mm256_extracti128_si256(passBytes, 1));
    if (_mm_testz_si128(pass, pass)) return;
    __m128i colours;
    if constexpr (F == Form::Shade || F == Form::Flat) {
        if constexpr (F == Form::Flat) {
            colours = _mm_set1_epi8(static_cast<char>(table[0]));
        } else {
            const __m256i fifteen = _mm256_set1_epi32(15), byte = _mm256_set1_epi32(0xFF);
            const __m256i g0 = _mm256_add_epi32(_mm256_set1_epi32(int(g)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.g)));
            const __m256i g1 = _mm256_add_epi32(_mm256_set1_epi32(int(g)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.g + 8)));
            const __m256i r0 = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(g0, 16), byte), fifteen);
            const __m256i r1 = _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(g1, 16), byte), fifteen);
            const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(r0, r1), 0xD8);
            const __m128i rows = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            colours = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)), rows);
        }
    } else {
        alignas(32) u32 index[16];
        alignas(16) u8 out[16] = {};
        const __m256i byte = _mm256_set1_epi32(0xFF), line = _mm256_set1_epi32(0xFF00);
        const __m256i m = _mm256_set1_epi32(int(mask & 0xFFFF));
        for (u32 h = 0; h < 2; h++) {
            const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(int(U)),
                                               _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.u + 8 * h)));
            const __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int(V)),
                                                _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.v + 8 * h)));
            __m256i word = _mm256_and_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(vv, 8), line),
                                                            _mm256_and_si256(_mm256_srli_epi32(u, 16), byte)),
                                            m);
            if constexpr (F == Form::Gouraud) {
                const __m256i s = _mm256_add_epi32(
                    _mm256_set1_epi32(int(g)), _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.g + 8 * h)));
                const __m256i shade =
                    _mm256_min_epu32(_mm256_and_si256(_mm256_srli_epi32(s, 16), byte), _mm256_set1_epi32(15));
                word = _mm256_or_si256(word, _mm256_slli_epi32(shade, 24));
            }
            _mm256_store_si256(reinterpret_cast<__m256i*>(index + 8 * h), word);
        }
        if constexpr (Key) {
            alignas(16) u8 texels[16] = {};
            for (u32 k = first; k <= last; k++) {
                const u8 t = map[index[k] & 0xFFFF];
                texels[k] = t;
                out[k] = TexelColour<F>(table, index, k, t);
            }
            const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(texels));
            pass = _mm_andnot_si128(_mm_cmpeq_epi8(t, _mm_setzero_si128()), pass);
            const __m256i keep16 = _mm256_cvtepi8_epi16(pass);
            _mm256_storeu_si256(at, _mm256_blendv_epi8(c, v, keep16));
        } else {
            for (u32 k = first; k <= last; k++) out[k] = TexelColour<F>(table, index, k, map[index[k] & 0xFFFF]);
        }
        colours = _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
    __m128i* const p = reinterpret_cast<__m128i*>(px);
    _mm_storeu_si128(p, _mm_blendv_epi8(_mm_loadu_si128(p), colours, pass));
}

// The depths of 16 pixels from lane 16 * half of a row whose first pixel's
// depth is z, as depth-buffer values in pixel order.
ZARN_AVX2 inline __m256i FlatDepths16(const RowLanes& lanes, u32 z, u32 half) {
    const __m256i low = _mm256_set1_epi32(0xFFFF), start = _mm256_set1_epi32(int(z));
    const __m256i a = _mm256_add_epi32(start, _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.z + 16 * half)));
    const __m256i b =
        _mm256_add_epi32(start, _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.z + 16 * half + 8)));
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), low),
                                                        _mm256_and_si256(_mm256_srli_epi32(b, 8), low)),
                                    0xD8);
}

// 32 pixels of a depth-tested flat row, all inside the row. A pixel passes
// where its cell holds its depth or more, and a passing cell takes the depth:
// the cell's new value is the smaller of the two either way, and the pixel
// passed where that equals its depth. Where every pixel passes (a polygon in
// front of all before it, the common case) the pixels are stored without
// reading them first.
ZARN_AVX2 inline void FlatStep32(const RowLanes& lanes, u8* px, u16* cell, __m256i colour, u32 z) {
    __m256i* const at = reinterpret_cast<__m256i*>(cell);
    const __m256i v0 = FlatDepths16(lanes, z, 0), v1 = FlatDepths16(lanes, z, 1);
    const __m256i m0 = _mm256_min_epu16(_mm256_loadu_si256(at), v0);
    const __m256i m1 = _mm256_min_epu16(_mm256_loadu_si256(at + 1), v1);
    _mm256_storeu_si256(at, m0);
    _mm256_storeu_si256(at + 1, m1);
    const __m256i pass =
        _mm256_permute4x64_epi64(_mm256_packs_epi16(_mm256_cmpeq_epi16(m0, v0), _mm256_cmpeq_epi16(m1, v1)), 0xD8);
    const u32 bits = static_cast<u32>(_mm256_movemask_epi8(pass));
    if (bits == 0) return;
    __m256i* const p = reinterpret_cast<__m256i*>(px);
    _mm256_storeu_si256(p, bits == ~0u ? colour : _mm256_blendv_epi8(_mm256_loadu_si256(p), colour, pass));
}

// One row as ZBufRowWide draws it, 16 pixels a step; L is the row's column
// in a screen line of `pitch` pixels.
template <Form F, bool Key>
ZARN_AVX2 inline void ZBufRowAvx2(const RowLanes& lanes, const u8* map, u32 mask, const u8* table, u32 du, u32 dv,
                                  u32 dg, u32 dz, u8* px, u16* cell, u32 w, u32 U, u32 V, u32 g, u32 z, u32 L,
                                  u32 pitch) {
    const __m128i all = _mm_set1_epi8(char(0xFF));
    u32 k = 0;
    if constexpr (F == Form::Flat) {
        const __m256i colour = _mm256_set1_epi8(static_cast<char>(table[0]));
        for (; k + 32 <= w; k += 32) FlatStep32(lanes, px + k, cell + k, colour, z + k * dz);
    }
    for (; k + 16 <= w; k += 16)
        ZBufStep16<F, Key>(lanes, map, mask, table, px + k, cell + k, all, 0, 15, U + k * du, V + k * dv, g + k * dg,
                           z + k * dz);
    if (k == w) return;
    // The last step: 16 pixels from s, of which those from k to w - 1.
    // s may fall before the row's start (a short row near the line's end).
    const s32 s = L + k + 16 <= pitch ? s32(k) : s32(w) - 16;
    const u32 first = u32(s32(k) - s), last = u32(s32(w) - 1 - s), us = u32(s);
    const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i in = _mm_andnot_si128(_mm_cmpgt_epi8(_mm_set1_epi8(char(first)), iota),
                                        _mm_cmpgt_epi8(_mm_set1_epi8(char(last + 1)), iota));
    ZBufStep16<F, Key>(lanes, map, mask, table, px + s, cell + s, in, first, last, U + us * du, V + us * dv,
                       g + us * dg, z + us * dz);
}

// The rows of one filler call, drawn as WalkRows draws them (see there).
// The walk is written out here: the generic one cannot take the wide
// targets, and through it every row would be a call with its edge values
// spilled to memory. It is inlined into each target's form below.
template <Form F, bool Key, typename RowFn>
[[gnu::always_inline]] inline void ZBufRows(s32 n, u32 xl, u32 xr, u32 du, u32 dv, u32 dg, u32 dz, RowFn row) {
    constexpr bool shaded = F == Form::Gouraud || F == Form::Shade, textured = F != Form::Shade && F != Form::Flat;
    RowLanes lanes;
    MakeLanes(lanes, dz, du, dv, shaded ? dg : 0);
    Fill_CurY += n + 1;
    u8* line = Fill_CurOffLine;
    const u32 pitch = ScreenPitch;
    const u32 ls = static_cast<u32>(Fill_LeftSlope), rs = static_cast<u32>(Fill_RightSlope);
    const u32 zs = static_cast<u32>(Fill_ZBuf_LeftSlope), gs = shaded ? static_cast<u32>(Fill_Gouraud_LeftSlope) : 0;
    const u32 us = textured ? static_cast<u32>(Fill_MapU_LeftSlope) : 0;
    const u32 vs = textured ? static_cast<u32>(Fill_MapV_LeftSlope) : 0;
    u32 z = static_cast<u32>(Fill_CurZBufMin), g = shaded ? static_cast<u32>(Fill_CurGouraudMin) : 0;
    u32 u = textured ? static_cast<u32>(Fill_CurMapUMin) : 0, v = textured ? static_cast<u32>(Fill_CurMapVMin) : 0;
    if (Fill_Patch) {
        Fill_Patch = 0;
    } else {
        line += pitch, xl += ls, xr += rs, z += zs, g += gs, u += us, v += vs;
    }
    for (s32 rows = n;; --rows) {
        const u32 L = xl >> 16, R = xr >> 16;
        if (L < R) {
            const u32 w = R - L;
            u32 U = u, V = v, G = g;
            if (w >= 17) {
                if constexpr (textured) {
                    U = static_cast<u32>(StartCorrect(s32(u), xl, s32(du)));
                    V = static_cast<u32>(StartCorrect(s32(v), xl, s32(dv)));
                }
                if constexpr (shaded) G = static_cast<u32>(StartCorrect(s32(g), xl, s32(dg)));
            }
            row(lanes, line + L, ZRow(line) + L, w, U, V, G, z, L);
        }
        if (rows <= 0) break;
        line += pitch, xl += ls, xr += rs, z += zs, g += gs, u += us, v += vs;
    }
    Fill_CurXMin = xl;
    Fill_CurXMax = xr;
    Fill_CurOffLine = line;
    Fill_CurZBufMin = static_cast<s32>(z);
    if constexpr (shaded) Fill_CurGouraudMin = static_cast<s32>(g);
    if constexpr (textured) {
        Fill_CurMapUMin = static_cast<s32>(u);
        Fill_CurMapVMin = static_cast<s32>(v);
    }
}
// The row kernels of each target, as the walk calls them.
template <Form F, bool Key>
struct WideRow {
    const u8* map;
    u32 mask;
    const u8* table;
    u32 du, dv, dg, dz;
    ZARN_WIDE void operator()(const RowLanes& lanes, u8* px, u16* cell, u32 w, u32 U, u32 V, u32 G, u32 z, u32) const {
        ZBufRowWide<F, Key>(lanes, map, mask, table, du, dv, dg, dz, px, cell, w, U, V, G, z);
    }
};

template <Form F, bool Key>
struct Avx2Row {
    const u8* map;
    u32 mask;
    const u8* table;
    u32 du, dv, dg, dz, pitch;
    ZARN_AVX2 void operator()(const RowLanes& lanes, u8* px, u16* cell, u32 w, u32 U, u32 V, u32 G, u32 z,
                              u32 L) const {
        ZBufRowAvx2<F, Key>(lanes, map, mask, table, du, dv, dg, dz, px, cell, w, U, V, G, z, L, pitch);
    }
};

template <Form F, bool Key>
ZARN_WIDE void ZBufRowsWide(s32 n, u32 xl, u32 xr, const u8* map, u32 mask, const u8* table, u32 du, u32 dv, u32 dg,
                            u32 dz) {
    ZBufRows<F, Key>(n, xl, xr, du, dv, dg, dz, WideRow<F, Key>{map, mask, table, du, dv, dg, dz});
}

template <Form F, bool Key>
ZARN_AVX2 void ZBufRowsAvx2(s32 n, u32 xl, u32 xr, const u8* map, u32 mask, const u8* table, u32 du, u32 dv, u32 dg,
                            u32 dz) {
    ZBufRows<F, Key>(n, xl, xr, du, dv, dg, dz, Avx2Row<F, Key>{map, mask, table, du, dv, dg, dz, ScreenPitch});
}

// Which row kernels the depth-tested rows take: the AVX-512 ones, the AVX2
// ones (on screen lines of 32 pixels or more, see ZBufRowAvx2) or none (the
// generic walk).
enum class Rows { None, Wide, Avx2 };
inline Rows RowKernels() {
    if (&Depth() == &kDepthWide) return Rows::Wide;
    if (&Depth() == &kDepthAvx2 && ScreenPitch >= 32) return Rows::Avx2;
    return Rows::None;
}

#endif

}  // namespace

bool GouraudTableRowsWide(s32 n, u32 xl, u32 xr) {
#ifdef ZARN_HAVE_WIDE
    const Rows rows = RowKernels();
    if (rows == Rows::None) return false;
    const u8* const column = reinterpret_cast<const u8*>(Fill_Color);
    alignas(16) u8 entries[16];
    for (u32 r = 0; r < 16; r++) entries[r] = column[r << 8];
    const u32 dg = static_cast<u32>(Fill_Gouraud_XSlope), dz = static_cast<u32>(Fill_ZBuf_XSlope);
    if (rows == Rows::Wide) ZBufRowsWide<Form::Shade, false>(n, xl, xr, nullptr, 0, entries, 0, 0, dg, dz);
    else ZBufRowsAvx2<Form::Shade, false>(n, xl, xr, nullptr, 0, entries, 0, 0, dg, dz);
    return true;
#else
    (void)n, (void)xl, (void)xr;
    return false;
#endif
}

bool FlatRowsWide(s32 n, u32 xl, u32 xr) {
#ifdef ZARN_HAVE_WIDE
    const Rows rows = RowKernels();
    if (rows == Rows::None) return false;
    const u8 colour = static_cast<u8>(Fill_Color);
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    if (rows == Rows::Wide) ZBufRowsWide<Form::Flat, false>(n, xl, xr, nullptr, 0, &colour, 0, 0, 0, dz);
    else ZBufRowsAvx2<Form::Flat, false>(n, xl, xr, nullptr, 0, &colour, 0, 0, 0, dz);
    return true;
#else
    (void)n, (void)xl, (void)xr;
    return false;
#endif
}

namespace {

constexpr u8 kBayer4[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};

// Runs of 32 pixels whose depths are tested in one go.
constexpr u32 kPieceRuns = 64;

template <Form F, bool Key, DepthMode Z, bool Filter, bool Ordered>
void TextureSpans(s32 n, u32 xl, u32 xr) {
    constexpr bool shaded = F == Form::Gouraud || F == Form::Dither;
    constexpr unsigned uses = kUseUV | (shaded ? kUseG : 0u) | (Z == kNoDepth ? 0u : kUseZ);
    const u8* const map = PtrMap;
    const u32 mask = RepMask;
    const s32 du = Fill_MapU_XSlope, dv = Fill_MapV_XSlope, dg = Fill_Gouraud_XSlope;
    const u32 dz = static_cast<u32>(Fill_ZBuf_XSlope);
    const int filter = Filter ? PolyTexFilter : 0;
    const bool ordered = Ordered && GfxDitherShading == 1;
    // Read once: a pixel store could otherwise be taken to change them.
    const u8* const shades = PtrCLUTGouraud;
    const u8* const fog = Fill_Logical_Palette;
    // Flat-lit row: an offset into the shade rows without depth buffer, the
    // row's address with it.
    const u8* flatRow = nullptr;
    if constexpr (F == Form::FlatRow)
        flatRow = Z == kNoDepth ? shades + Fill_Color : reinterpret_cast<const u8*>(Fill_Color);
    const u32 pitch = ScreenPitch;
    // The wide rows (see ZBufRowWide).
#ifdef ZARN_HAVE_WIDE
    if constexpr (F != Form::Dither && Z == kZBuf && !Filter && !Ordered) {
        const Rows rows = RowKernels();
        if (rows != Rows::None) {
            const u8* const table = F == Form::Gouraud ? shades : F == Form::Fog ? fog : flatRow;
            if (rows == Rows::Wide)
                ZBufRowsWide<F, Key>(n, xl, xr, map, mask, table, static_cast<u32>(du), static_cast<u32>(dv),
                                     static_cast<u32>(dg), dz);
            else
                ZBufRowsAvx2<F, Key>(n, xl, xr, map, mask, table, static_cast<u32>(du), static_cast<u32>(dv),
                                     static_cast<u32>(dg), dz);
            return;
        }
    }
#endif
    const auto testRuns = Depth().testRuns;
    const auto select32 = Depth().select32;
    const auto writeCells32 = Depth().writeCells32;

    auto span = [&, map, mask, du, dv, dg, dz, filter, ordered, shades, fog, flatRow](u8* line, u32 a, u32 b,
                                                                                      const EdgeValues& e) {
        // Copies, not references: the byte stores below could otherwise be
        // taken to change them, and they would be reloaded for every pixel.
        const u32 L = a >> 16, R = b >> 16;
        if (L >= R) return;
        const u32 w = R - L;
        u32 U = static_cast<u32>(e.u), V = static_cast<u32>(e.v), g = static_cast<u32>(e.g);
        if (w >= 17) {
            U = static_cast<u32>(StartCorrect(e.u, a, du));
            V = static_cast<u32>(StartCorrect(e.v, a, dv));
            if constexpr (F == Form::Gouraud) g = static_cast<u32>(StartCorrect(e.g, a, dg));
        }
        // Ordered dither: the matrix row comes from the screen row, the column
        // from the pixel column, both from the byte offset in the screen.
        const u8* bayerRow = kBayer4;
        u32 bx = 0;
        if (ordered) {
            const u32 off = static_cast<u32>(line - Log) + L;
            bayerRow = kBayer4 + ((off / pitch) & 3) * 4;
            bx = (off % pitch) & 3;
        }
        // Error-carrying dither state: the 8.8 shade and the running sum of
        // the fractions of the pixels before.
        u32 v = static_cast<u32>(e.g >> 8), acc = 0;
        const u32 sv = static_cast<u32>(dg >> 8);

        u8* const px = line + L;
        u16* const cell = Z == kNoDepth ? nullptr : ZRow(line) + L;
        // The colour of the next pixel (and its texel), advancing to the one after.
        auto step = [&](u8* texelOut) -> u8 {
            const u8 texel = map[(((V >> 8) & 0xFF00) | ((U >> 16) & 0xFF)) & mask];
            const u8* row = nullptr;
            if constexpr (F == Form::Gouraud) {
                u32 r = TableRow((g >> 16) & 0xFF);
                if (ordered && r <= 14 && bayerRow[bx] < ((g >> 8) & 0xFF)) r++;
                row = shades + (r << 8);
            } else if constexpr (F == Form::Dither) {
                row = shades + (TableRow(((v + acc) >> 8) & 0xFF) << 8);
                acc = (acc + (v & 0xFF)) & 0xFF;
                v += sv;
            } else if constexpr (F == Form::FlatRow) {
                row = flatRow;
            } else if constexpr (F == Form::Fog) {
                row = fog;
            }
            auto colour = [row](u8 t) -> u8 {
                if constexpr (F == Form::Plain) return t;
                else return row[t];
            };
            const u8 c = filter ? Filtered<Key>(map, mask, (U >> 16) & 0xFF, (V >> 16) & 0xFF, (U >> 14) & 3,
                                                (V >> 14) & 3, texel, filter, colour)
                                : colour(texel);
            *texelOut = texel;
            U += static_cast<u32>(du);
            V += static_cast<u32>(dv);
            if constexpr (F == Form::Gouraud) g += static_cast<u32>(dg);
            bx = (bx + 1) & 3;
            return c;
        };

        // Without the filter and the ordered dither, the texel indices and
        // shade rows of a run of up to 32 pixels are worked out first, in a
        // loop that vectorises, leaving the loads alone; the texture steps of
        // the run are then taken at once (the same sums modulo 2^32). With
        // the key, see-through texels leave their pixels alone.
        // With texelsOut every colour is written and the texels kept there.
        auto plainRun = [&](u8* out, u32 run, u8* texelsOut = nullptr) {
            u32 index[32], row[32];
            for (u32 k = 0; k < run; k++) {
                const u32 Uk = U + k * static_cast<u32>(du), Vk = V + k * static_cast<u32>(dv);
                index[k] = (((Vk >> 8) & 0xFF00) | ((Uk >> 16) & 0xFF)) & mask;
                if constexpr (F == Form::Gouraud) row[k] = TableRow(((g + k * static_cast<u32>(dg)) >> 16) & 0xFF) << 8;
            }
            auto colour = [&](u32 k, u8 t) -> u8 {
                if constexpr (F == Form::Plain) return t;
                else if constexpr (F == Form::Gouraud) return shades[row[k] | t];
                else if constexpr (F == Form::FlatRow) return flatRow[t];
                else return fog[t];
            };
            if (texelsOut) {
                for (u32 k = 0; k < run; k++) {
                    const u8 t = map[index[k]];
                    out[k] = colour(k, t);
                    texelsOut[k] = t;
                }
            } else {
                for (u32 k = 0; k < run; k++) {
                    const u8 t = map[index[k]];
                    if (!(Key && t == 0)) out[k] = colour(k, t);
                }
            }
            U += run * static_cast<u32>(du);
            V += run * static_cast<u32>(dv);
            if constexpr (F == Form::Gouraud) g += run * static_cast<u32>(dg);
        };

        if constexpr (Z == kNoDepth && !Filter && !Ordered && F != Form::Dither) {
            for (u32 k0 = 0; k0 < w; k0 += 32) plainRun(px + k0, w - k0 < 32 ? w - k0 : 32);
        } else if constexpr (Z == kNoDepth) {
            for (u32 k = 0; k < w; k++) {
                u8 texel;
                const u8 c = step(&texel);
                if (!(Key && texel == 0)) px[k] = c;
            }
        } else if constexpr (F != Form::Dither) {
            // Runs of 32 tested first: a run that fails whole is skipped (its
            // texture steps taken at once, the same sums modulo 2^32), one that
            // passes whole drawn in place, the rest through the select.
            // The runs of a piece of the span are all tested before any is
            // drawn (its pixels never share a cell), so that the loads of the
            // cells overlap instead of each waiting on the draw before it.
            // See-through texels leave their pixels and cells alone, so with
            // the key the test writes no cell, and the kept pixels' cells are
            // written once their texels are known.
            constexpr bool ownWrites = Key && Z == kZBuf;
            u8 colours[32], texels[32], texel;
            u32 runBits[kPieceRuns];
            for (u32 k0 = 0; k0 < w; k0 += 32) {
                const u32 run = w - k0 < 32 ? w - k0 : 32;
                const u32 all = run == 32 ? ~0u : (1u << run) - 1;
                const u32 piece = k0 % (kPieceRuns * 32);
                if (piece == 0) {
                    const u32 left = w - k0;
                    testRuns(Z == kZBuf && !ownWrites, cell + k0, e.z + k0 * dz, dz,
                             left < kPieceRuns * 32 ? left : kPieceRuns * 32, runBits);
                }
                u32 bits = runBits[piece / 32];
                if (bits == 0) {
                    U += run * static_cast<u32>(du);
                    V += run * static_cast<u32>(dv);
                    if constexpr (F == Form::Gouraud) g += run * static_cast<u32>(dg);
                    bx = (bx + run) & 3;
                    continue;
                }
                if constexpr (Key) {
                    if constexpr (!Filter && !Ordered) {
                        plainRun(colours, run, texels);
                    } else {
                        for (u32 k = 0; k < run; k++) colours[k] = step(&texels[k]);
                    }
                    u32 opaque = 0;
                    for (u32 k = 0; k < run; k++) opaque |= u32(texels[k] != 0) << k;
                    bits &= opaque;
                    select32(px + k0, colours, bits, run);
                    if constexpr (ownWrites) writeCells32(cell + k0, e.z + k0 * dz, dz, bits, run);
                    continue;
                }
                u8* const out = bits == all ? px + k0 : colours;
                if constexpr (!Filter && !Ordered) {
                    plainRun(out, run);
                } else {
                    for (u32 k = 0; k < run; k++) out[k] = step(&texel);
                }
                if (bits != all) select32(px + k0, colours, bits, run);
            }
        } else {
            static_assert(F != Form::Dither, "the error-carrying dither has no depth-tested form");
        }
    };
    WalkRows<uses>(n, xl, xr, span);
}

}  // namespace

// With the filter and the ordered dither both off, the forms that have them
// draw what the plain loop draws.
#define TEX(name, form, key, z, filter, ordered)                                  \
    void name(s32 n, u32 l, u32 r) {                                              \
        if ((filter && PolyTexFilter != 0) || (ordered && GfxDitherShading == 1)) \
            TextureSpans<Form::form, key, z, filter, ordered>(n, l, r);           \
        else TextureSpans<Form::form, key, z, false, false>(n, l, r);             \
    }

TEX(Filler_Texture, Plain, false, kNoDepth, false, false)
TEX(Filler_TextureChromaKey, Plain, true, kNoDepth, false, false)
TEX(Filler_TextureFlat, FlatRow, false, kNoDepth, false, false)
TEX(Filler_TextureFlatChromaKey, FlatRow, true, kNoDepth, false, false)
TEX(Filler_TextureFog, Fog, false, kNoDepth, false, false)
TEX(Filler_TextureChromaKeyFog, Fog, true, kNoDepth, false, false)
TEX(Filler_TextureZBuf, Plain, false, kZBuf, false, false)
TEX(Filler_TextureChromaKeyZBuf, Plain, true, kZBuf, false, false)
TEX(Filler_TextureFlatZBuf, FlatRow, false, kZBuf, false, false)
TEX(Filler_TextureFlatChromaKeyZBuf, FlatRow, true, kZBuf, false, false)
TEX(Filler_TextureFogZBuf, Fog, false, kZBuf, true, false)
TEX(Filler_TextureChromaKeyFogZBuf, Fog, true, kZBuf, true, false)
TEX(Filler_TextureNZW, Plain, false, kNZW, false, false)
TEX(Filler_TextureChromaKeyNZW, Plain, true, kNZW, false, false)
TEX(Filler_TextureFlatNZW, FlatRow, false, kNZW, false, false)
TEX(Filler_TextureFlatChromaKeyNZW, FlatRow, true, kNZW, false, false)
TEX(Filler_TextureFogNZW, Fog, false, kNZW, false, false)
TEX(Filler_TextureChromaKeyFogNZW, Fog, true, kNZW, false, false)
TEX(Filler_TextureGouraud, Gouraud, false, kNoDepth, false, false)
TEX(Filler_TextureGouraudChromaKey, Gouraud, true, kNoDepth, false, false)
TEX(Filler_TextureDither, Dither, false, kNoDepth, false, false)
TEX(Filler_TextureDitherChromaKey, Dither, true, kNoDepth, false, false)
TEX(Filler_TextureGouraudZBuf, Gouraud, false, kZBuf, true, true)
TEX(Filler_TextureGouraudChromaKeyZBuf, Gouraud, true, kZBuf, true, true)
TEX(Filler_TextureGouraudNZW, Gouraud, false, kNZW, false, true)
TEX(Filler_TextureGouraudChromaKeyNZW, Gouraud, true, kNZW, false, true)
