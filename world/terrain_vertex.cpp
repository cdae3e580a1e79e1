// The vertex pass of a cube: every vertex rotated and projected with the
// terrain's camera path into SommetRot and SommetAffichable.
//
// On the integer path, where the CPU has AVX-512 or AVX2, eight vertices go
// at a time. The rotation is the same integer sums; the projection's two divisions
// rounded half to even are made in double precision, which gives the same
// integers while the numerator stays below 2^50, the divisor below 2^31 and
// the quotient below 2^20: the quotient is then within 2^-33 of the true one,
// which is at least 1 / (2 |d|) > 2^-32 away from any half-integer it is not
// equal to, and a quotient equal to a half-integer is exact. A group of eight
// with a vertex outside those ranges goes one vertex at a time.
#include "render/projcapture.h"
#include "render/clip.h"
#include "render/fill_wide.h"
#include "render/math3d.h"
#include "world/terrain.h"

s32 g_wideVertexPass = 1;

namespace {

// Vertex (x, z) of the cube, one at a time; whether it was projected.
bool VertexAt(s32 x, s32 z) {
    const s32 i = z * kCubeVerts + x;
    TerrPath->Rotate(512 * x, MapSommetY[i], 512 * z);
    const s32 depth = *TerrPath->Zr - Z0;
    u8 flag = 0;
    bool projected = false;
    if (depth <= NearClip) {
        flag = 0x20;
    } else if (depth < ClipZFar) {
        projected = true;
        if (TerrPath->Project(X0, Y0, Z0) && Fits16(Xp) && Fits16(Yp)) {
            flag = 0x10;
            if (Xp < ClipXMin) flag |= 1;
            if (Xp > ClipXMax) flag |= 2;
            if (Yp < ClipYMin) flag |= 4;
            if (Yp > ClipYMax) flag |= 8;
            SommetRot[i] = T_SOMMET_ROT{depth, s16(Xp), s16(Yp)};
        }
    }
    SommetAffichable[i] = flag;
    return projected;
}

#ifdef ZARN_HAVE_WIDE

// (v >> 14) + bit 13 of v, as RoundRow14, of the s64 sum of the products.
ZARN_WIDE inline __m256i RotateRow(__m512i x, __m512i y, __m512i z, const s32* m) {
    const __m512i t = _mm512_add_epi64(
        _mm512_add_epi64(_mm512_mul_epi32(x, _mm512_set1_epi64(m[0])), _mm512_mul_epi32(y, _mm512_set1_epi64(m[1]))),
        _mm512_mul_epi32(z, _mm512_set1_epi64(m[2])));
    const __m512i r =
        _mm512_add_epi64(_mm512_srai_epi64(t, 14), _mm512_and_si512(_mm512_srai_epi64(t, 13), _mm512_set1_epi64(1)));
    return _mm512_cvtepi64_epi32(r);
}

// a * factor / d rounded half to even, with `ok` cleared in lanes outside
// the exact range (see the top of the file).
ZARN_WIDE inline __m256i DivideRow(__m512i a, s32 factor, __m512d d, __mmask8& ok) {
    const __m512i limit = _mm512_set1_epi64(s64(1) << 30);
    ok &= _mm512_cmplt_epi64_mask(_mm512_abs_epi64(a), limit);
    const __m512d n = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(a)), _mm512_set1_pd(double(factor)));
    const __m512d q = _mm512_div_pd(n, d);
    ok &= _mm512_cmp_pd_mask(_mm512_abs_pd(q), _mm512_set1_pd(double(1 << 20)), _CMP_LT_OQ);
    return _mm512_cvtpd_epi32(_mm512_roundscale_pd(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

ZARN_WIDE inline __m256i Code(__mmask8 m, int bit) { return _mm256_maskz_mov_epi32(m, _mm256_set1_epi32(bit)); }

// Vertices x0 .. x0 + 7 of row z; false, with nothing written, when one of
// them is outside the exact range.
ZARN_WIDE bool EightVertices(s32 x0, s32 z, __mmask8& projected) {
    const s32 i0 = z * kCubeVerts + x0;
    const s32* m = MatriceWorldI.I;
    const __m512i iota = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    const __m512i wx = _mm512_slli_epi64(_mm512_add_epi64(_mm512_set1_epi64(x0), iota), 9);
    const __m512i wy = _mm512_cvtepi16_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(MapSommetY + i0)));
    const __m512i wz = _mm512_set1_epi64(s64(512) * z);
    const __m256i rx = RotateRow(wx, wy, wz, m), ry = RotateRow(wx, wy, wz, m + 3), rz = RotateRow(wx, wy, wz, m + 6);

    const __m256i depth = _mm256_sub_epi32(_mm256_set1_epi32(CameraZrI), rz);
    const __mmask8 near = _mm256_cmple_epi32_mask(depth, _mm256_set1_epi32(NearClip));
    const __mmask8 project = __mmask8(~near) & _mm256_cmplt_epi32_mask(depth, _mm256_set1_epi32(ClipZFar));
    projected = project;
    __mmask8 flagged = 0;
    __m256i px = _mm256_setzero_si256(), py = _mm256_setzero_si256();
    if (project) {
        // ProjectInteger: d = Z0 - CameraZrI, refused at or beyond the near
        // plane and at d >= 0.
        const __m512i z64 = _mm512_cvtepi32_epi64(rz), cz = _mm512_set1_epi64(CameraZrI);
        const __m512i d = _mm512_sub_epi64(z64, cz);
        const __mmask8 refused = _mm512_cmpgt_epi64_mask(z64, _mm512_sub_epi64(cz, _mm512_set1_epi64(NearClip))) |
                                 _mm512_cmpge_epi64_mask(d, _mm512_setzero_si512());
        const __mmask8 lanes = project & __mmask8(~refused);
        __mmask8 ok = _mm512_cmplt_epi64_mask(_mm512_abs_epi64(d), _mm512_set1_epi64(s64(1) << 31));
        const __m512d dd = _mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(d));
        const __m512i ax = _mm512_sub_epi64(_mm512_set1_epi64(CameraXrI), _mm512_cvtepi32_epi64(rx));
        const __m512i ay = _mm512_sub_epi64(_mm512_cvtepi32_epi64(ry), _mm512_set1_epi64(CameraYrI));
        const __m256i qx = DivideRow(ax, LFactorX, dd, ok), qy = DivideRow(ay, LFactorY, dd, ok);
        if (lanes & ~ok) return false;
        px = _mm256_add_epi32(_mm256_set1_epi32(XCentre), qx);
        py = _mm256_add_epi32(_mm256_set1_epi32(YCentre), qy);
        const __m256i lo = _mm256_set1_epi32(-32768), hi = _mm256_set1_epi32(32767);
        flagged = lanes & _mm256_cmpge_epi32_mask(px, lo) & _mm256_cmple_epi32_mask(px, hi) &
                  _mm256_cmpge_epi32_mask(py, lo) & _mm256_cmple_epi32_mask(py, hi);
    }
    __m256i flag = _mm256_maskz_mov_epi32(near, _mm256_set1_epi32(0x20));
    if (flagged) {
        const __m256i codes =
            _mm256_or_si256(_mm256_or_si256(Code(_mm256_cmplt_epi32_mask(px, _mm256_set1_epi32(ClipXMin)), 1),
                                            Code(_mm256_cmpgt_epi32_mask(px, _mm256_set1_epi32(ClipXMax)), 2)),
                            _mm256_or_si256(Code(_mm256_cmplt_epi32_mask(py, _mm256_set1_epi32(ClipYMin)), 4),
                                            Code(_mm256_cmpgt_epi32_mask(py, _mm256_set1_epi32(ClipYMax)), 8)));
        flag = _mm256_mask_or_epi32(flag, flagged, codes, _mm256_set1_epi32(0x10));
        // {depth, x, y} of each flagged vertex as one little-endian word.
        const __m512i xy = _mm512_cvtepu32_epi64(
            _mm256_or_si256(_mm256_and_si256(px, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(py, 16)));
        const __m512i entry = _mm512_or_si512(_mm512_cvtepu32_epi64(depth), _mm512_slli_epi64(xy, 32));
        static_assert(sizeof(T_SOMMET_ROT) == 8);
        _mm512_mask_storeu_epi64(SommetRot + i0, flagged, entry);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(SommetAffichable + i0), _mm256_cvtepi32_epi8(flag));
    return true;
}

// The AVX2 form of EightVertices. The rotation's sums are 64-bit in two
// halves of four lanes, of which only the low 32 bits of each result are
// kept (so the shifts may be logical); the projection works in double
// precision throughout, where every 32-bit input and their differences are
// exact, with the same range checks.
ZARN_AVX2 inline __m256i RotateRowAvx2(__m256i x, __m256i y, __m256i z, const s32* m) {
    const __m256i idx = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    __m128i half[2];
    for (int h = 0; h < 2; h++) {
        const __m256i xh = _mm256_cvtepi32_epi64(h ? _mm256_extracti128_si256(x, 1) : _mm256_castsi256_si128(x));
        const __m256i yh = _mm256_cvtepi32_epi64(h ? _mm256_extracti128_si256(y, 1) : _mm256_castsi256_si128(y));
        const __m256i zh = _mm256_cvtepi32_epi64(h ? _mm256_extracti128_si256(z, 1) : _mm256_castsi256_si128(z));
        const __m256i t = _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(xh, _mm256_set1_epi64x(m[0])),
                                                            _mm256_mul_epi32(yh, _mm256_set1_epi64x(m[1]))),
                                           _mm256_mul_epi32(zh, _mm256_set1_epi64x(m[2])));
        const __m256i r = _mm256_add_epi64(_mm256_srli_epi64(t, 14),
                                           _mm256_and_si256(_mm256_srli_epi64(t, 13), _mm256_set1_epi64x(1)));
        half[h] = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(r, idx));
    }
    return _mm256_set_m128i(half[1], half[0]);
}

// a * factor / d rounded half to even in four lanes, clearing `ok` (whole
// lanes) outside the exact range.
ZARN_AVX2 inline __m128i DivideRowAvx2(__m256d a, s32 factor, __m256d d, __m256d& ok) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_andnot_pd(sign, a), _mm256_set1_pd(double(1 << 30)), _CMP_LT_OQ));
    const __m256d q = _mm256_div_pd(_mm256_mul_pd(a, _mm256_set1_pd(double(factor))), d);
    ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_andnot_pd(sign, q), _mm256_set1_pd(double(1 << 20)), _CMP_LT_OQ));
    return _mm256_cvtpd_epi32(_mm256_round_pd(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

ZARN_AVX2 inline __m256i Below(__m256i a, s32 b) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(b), a); }
ZARN_AVX2 inline __m256i Above(__m256i a, s32 b) { return _mm256_cmpgt_epi32(a, _mm256_set1_epi32(b)); }
ZARN_AVX2 inline u32 Bits(__m256i m) { return u32(_mm256_movemask_ps(_mm256_castsi256_ps(m))); }
ZARN_AVX2 inline __m256i Code(__m256i m, int bit) { return _mm256_and_si256(m, _mm256_set1_epi32(bit)); }
// Lanes 4h .. 4h + 3 as doubles.
ZARN_AVX2 inline __m256d HalfPd(__m256i v, int h) {
    return _mm256_cvtepi32_pd(h ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}

ZARN_AVX2 bool EightVerticesAvx2(s32 x0, s32 z, u32& projected) {
    const s32 i0 = z * kCubeVerts + x0;
    const s32* m = MatriceWorldI.I;
    const __m256i wx =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), 9);
    const __m256i wy = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(MapSommetY + i0)));
    const __m256i wz = _mm256_set1_epi32(512 * z);
    const __m256i rx = RotateRowAvx2(wx, wy, wz, m), ry = RotateRowAvx2(wx, wy, wz, m + 3);
    const __m256i rz = RotateRowAvx2(wx, wy, wz, m + 6);

    const __m256i depth = _mm256_sub_epi32(_mm256_set1_epi32(CameraZrI), rz);
    const __m256i near = _mm256_xor_si256(Above(depth, NearClip), _mm256_set1_epi32(-1));
    const __m256i project = _mm256_andnot_si256(near, Below(depth, ClipZFar));
    projected = Bits(project);
    __m256i flagged = _mm256_setzero_si256(), px = flagged, py = flagged;
    if (projected) {
        // As EightVertices, four lanes of doubles at a time.
        __m128i qx[2], qy[2];
        u32 refusedBits = 0, okBits = 0;
        for (int h = 0; h < 2; h++) {
            const __m256d z64 = HalfPd(rz, h), cz = _mm256_set1_pd(double(CameraZrI));
            const __m256d d = _mm256_sub_pd(z64, cz);
            const __m256d refused =
                _mm256_or_pd(_mm256_cmp_pd(z64, _mm256_sub_pd(cz, _mm256_set1_pd(double(NearClip))), _CMP_GT_OQ),
                             _mm256_cmp_pd(d, _mm256_setzero_pd(), _CMP_GE_OQ));
            __m256d ok = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), d), _mm256_set1_pd(2147483648.0),
                                       _CMP_LT_OQ);
            const __m256d ax = _mm256_sub_pd(_mm256_set1_pd(double(CameraXrI)), HalfPd(rx, h));
            const __m256d ay = _mm256_sub_pd(HalfPd(ry, h), _mm256_set1_pd(double(CameraYrI)));
            qx[h] = DivideRowAvx2(ax, LFactorX, d, ok);
            qy[h] = DivideRowAvx2(ay, LFactorY, d, ok);
            refusedBits |= u32(_mm256_movemask_pd(refused)) << (4 * h);
            okBits |= u32(_mm256_movemask_pd(ok)) << (4 * h);
        }
        const u32 lanes = projected & ~refusedBits;
        if (lanes & ~okBits) return false;
        px = _mm256_add_epi32(_mm256_set1_epi32(XCentre), _mm256_set_m128i(qx[1], qx[0]));
        py = _mm256_add_epi32(_mm256_set1_epi32(YCentre), _mm256_set_m128i(qy[1], qy[0]));
        const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
        const __m256i laneMask = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(lanes)), bit), bit);
        const __m256i outside = _mm256_or_si256(_mm256_or_si256(Below(px, -32768), Above(px, 32767)),
                                                _mm256_or_si256(Below(py, -32768), Above(py, 32767)));
        flagged = _mm256_andnot_si256(outside, laneMask);
    }
    __m256i flag = _mm256_and_si256(near, _mm256_set1_epi32(0x20));
    if (Bits(flagged)) {
        const __m256i codes = _mm256_or_si256(
            _mm256_or_si256(Code(Below(px, ClipXMin), 1), Code(Above(px, ClipXMax), 2)),
            _mm256_or_si256(Code(Below(py, ClipYMin), 4), Code(Above(py, ClipYMax), 8)));
        flag = _mm256_blendv_epi8(flag, _mm256_or_si256(codes, _mm256_set1_epi32(0x10)), flagged);
        // {depth, x, y} of each flagged vertex as one little-endian word.
        const __m256i xy = _mm256_or_si256(_mm256_and_si256(px, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(py, 16));
        const __m256i lo = _mm256_unpacklo_epi32(depth, xy), hi = _mm256_unpackhi_epi32(depth, xy);
        static_assert(sizeof(T_SOMMET_ROT) == 8);
        long long* const out = reinterpret_cast<long long*>(SommetRot + i0);
        _mm256_maskstore_epi64(out, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(flagged)),
                               _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_maskstore_epi64(out + 4, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(flagged, 1)),
                               _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    alignas(32) s32 flags[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(flags), flag);
    for (int k = 0; k < 8; k++) SommetAffichable[i0 + k] = u8(flags[k]);
    return true;
}

// The whole pass, eight vertices at a time (by `eight`) and the last of each
// row alone. The rotation and projection results left behind are those of
// the last vertex and of the last one projected, as the pass one at a time
// leaves them.
template <typename EightFn>
[[gnu::always_inline]] inline void PassBy(EightFn eight) {
    s32 lastProjected = -1;
    for (s32 z = 0; z < kCubeVerts; z++) {
        for (s32 x0 = 0; x0 + 8 <= kCubeVerts; x0 += 8) {
            u32 projected = 0;
            if (eight(x0, z, projected)) {
                if (projected) lastProjected = z * kCubeVerts + x0 + 31 - __builtin_clz(projected);
                continue;
            }
            for (s32 x = x0; x < x0 + 8; x++)
                if (VertexAt(x, z)) lastProjected = z * kCubeVerts + x;
        }
        for (s32 x = kCubeVerts / 8 * 8; x < kCubeVerts; x++)
            if (VertexAt(x, z)) lastProjected = z * kCubeVerts + x;
    }
    // The row's last vertex, done alone, was the last one.
    const s32 last = kCubeVerts * kCubeVerts - 1;
    if (lastProjected >= 0 && lastProjected != last) {
        VertexAt(lastProjected % kCubeVerts, lastProjected / kCubeVerts);
        VertexAt(last % kCubeVerts, last / kCubeVerts);
    }
}

ZARN_WIDE bool EightVerticesWide(s32 x0, s32 z, u32& projected) {
    __mmask8 m = 0;
    const bool done = EightVertices(x0, z, m);
    projected = m;
    return done;
}

ZARN_WIDE void WidePass() { PassBy(EightVerticesWide); }

ZARN_AVX2 void Avx2Pass() { PassBy(EightVerticesAvx2); }

#endif

}  // namespace

void VertexPass() {
#ifdef ZARN_HAVE_WIDE
    const bool wide = fill::DepthWideAvailable(), avx2 = fill::DepthAvx2Available();
    constexpr s32 kFactorLimit = 1 << 20;  // keeps the numerators below 2^50
    if (g_wideVertexPass && (wide || avx2) && TerrPath == &CameraPathInteger && !ProjCapture_Active() &&
        LFactorX > -kFactorLimit && LFactorX < kFactorLimit && LFactorY > -kFactorLimit && LFactorY < kFactorLimit) {
        if (wide) WidePass();
        else Avx2Pass();
        return;
    }
#endif
    for (s32 z = 0; z < kCubeVerts; z++)
        for (s32 x = 0; x < kCubeVerts; x++) VertexAt(x, z);
}
