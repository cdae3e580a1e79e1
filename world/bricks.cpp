// Interior brick display. The background pass draws every brick into Log (the
// frame then keeps it as Screen) and notes each drawn brick in its 24-pixel
// screen column; the restorers only look at the columns under the clip
// rectangle, so an actor costs a few dozen record tests, not a grid walk.
#include "world/bricks.h"
#include "world/bricks_rows.h"
#include "world/collision.h"
#include "world/grid.h"
#include "world/view.h"
#include "game/game.h"
#include "data/memory.h"
#include "render/projcapture.h"
#include "platform/screen.h"
#include "render/box.h"
#include "render/clip.h"
#include "render/fill_depth.h"
#include "render/math3d.h"
#include "render/poly.h"
#include "render/sprite.h"
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
// GCC 12 reports the placeholders of its own intrinsics as maybe uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

// Left by Map2Screen for the cell placed last. OnScreen, Record and AffBrickBlockOnly read them
// straight afterwards, so no other placement may come in between.
s32 XScreen, YScreen;
// Screen position of the world origin. Sprite actors cut to a window add their window offsets to
// it, so it must be refreshed before such sprites are drawn.
s32 XpOrgw, YpOrgw;
// Number of valid entries in each column of ListBrickColon; whatever lies beyond the count is left
// over from earlier passes.
s16 NbBrickColon[kBrickColumns];
T_COLON_BRICK ListBrickColon[kBrickColumns][kBrickColumnDepth];

namespace {

// Reads a little-endian value byte by byte, so the record needs no alignment.
u16 GetU16(const u8* p) { return (u16)(p[0] | p[1] << 8); }

// The compact brick of a block's record, 0 when it draws nothing.
int RecordBrick(int block, int record, const u8** rec) {
    *rec = Grid_Record(block + 1, record);
    if (!*rec) return 0;
    int brick = GetU16(*rec + 2);
    // Brick numbers in records start at 1, with 0 for no brick, hence the inclusive upper bound.
    // Callers subtract 1 to index the brick bank.
    if (!brick || brick == ForbidenBrick || brick > Grid_BrickCount()) return 0;
    return brick;
}

// The margins let in bricks that begin off screen but still reach it: one 48 pixels wide at x =
// -47 shows its last column at 0.
bool OnScreen() { return XScreen >= -47 && XScreen < (s32)ModeDesiredX && YScreen >= -38 && YScreen < (s32)ModeDesiredY; }

// Whether a block is kept out of a labyrinth's background (ground kind 7).
bool KeptOut(int blockNumber) {
    // Takes the cell's own number, which starts at 1, whereas RecordBrick takes that number less 1
    // and adds it back.
    const u8* first = Grid_Record(blockNumber, 0);
    return first && (first[1] >> 4) == 7;
}

// Files the brick under the column of its left edge: XScreen 100 gives (100 + 24) / 24 = 5. A
// brick that finds its column full is not noted, so the restorers will not see it.
void Record(s32 x, s32 y, s32 z, int brick, int shape) {
    int col = (XScreen + 24) / 24;
    if (col < 0 || col >= kBrickColumns || NbBrickColon[col] >= kBrickColumnDepth) return;
    T_COLON_BRICK& r = ListBrickColon[col][NbBrickColon[col]++];
    r = {(s16)x, (s16)y, (s16)z, (s16)XScreen, (s16)YScreen, (s16)(brick - 1), (s16)shape};
}

// In interiors the origin is projected directly; in other modes it goes through the world matrix
// first, and the rotated point left in X0, Y0, Z0 is projected.
void ProjectOrigin() {
    if (CubeMode == 0) {
        LongProjectPoint(0, 0, 0);
    } else {
        LongRotatePointF(&MatriceWorld, 0, 0, 0);
        LongProjectPoint(X0, Y0, Z0);
    }
    XpOrgw = Xp;
    YpOrgw = Yp;
}

// Cell solidity at a cell's base point, by the collision rule.
u8 CellCode(s32 ex, s32 ey, s32 ez) { return WorldColBrick(ex * 512, ey * 256, ez * 512); }

void Restore(const T_COLON_BRICK& r) {
    // Masks are addressed with unsigned offsets; the brick's own are signed.
    const u8* pic = Bank_Entry(BufferBrick, r.brick);
    if (!pic) return;
    // Subtracting the unsigned byte cancels what the mask code adds. For an offset byte of 254,
    // meaning -2, xs - 2 - 254 is passed and the mask ends up at xs - 2.
    CopyMask(r.brick, r.xs + (s8)pic[2] - pic[2], r.ys + (s8)pic[3] - pic[3], BufferMaskBrick, Screen);
}

// Restores from Screen each recorded brick that touches the clip rectangle and that keep accepts.
// The clip rectangle must already be narrowed to what was just drawn.
template <typename Keep>
void ScanColumns(Keep keep) {
    if (!Grid_Ready()) return;
    // Two columns further left are included because a 48-pixel brick reaches that far. With
    // ClipXMin 100 the scan starts at 5 - 2 = 3, whose bricks start at 48 to 71 and can end at
    // 118; those of column 2 end by 94.
    int c0 = std::max(0, (ClipXMin + 24) / 24 - 2);
    int c1 = std::min(kBrickColumns - 1, (ClipXMax + 24) / 24);
    for (int c = c0; c <= c1; c++) {
        const T_COLON_BRICK* r = ListBrickColon[c];
        for (int i = 0; i < NbBrickColon[c]; i++, r++) {
            // A brick is taken to cover 38 rows, ys to ys + 37.
            if (r->ys + 37 < ClipYMin || r->ys > ClipYMax) continue;
            if (keep(*r)) Restore(*r);
        }
    }
}

void QueueClip() {
    int l = std::max(ClipXMin, 0), t = std::max(ClipYMin, 0);
    // The clip rectangle includes its last pixel while the box excludes its right and bottom
    // edges: clip 10 to 19 becomes box 10 to 20.
    int rr = std::min(ClipXMax + 1, (int)ModeDesiredX), b = std::min(ClipYMax + 1, (int)ModeDesiredY);
    if (l < rr && t < b) NewBox(&pBoxMovingList, l, t, rr, b);
}

// Outdoors the depth buffer decides instead of the brick records. The object is treated as an
// upright span between the depths of its foot and its top, both pulled by bias. Returns 1 when the
// whole rectangle went back to scenery; no box is queued then, as nothing of the object remains.
int ExteriorRecover(s32 x, s32 y, s32 z, s32 yTop, s32 bias) {
    LongRotatePointF(&MatriceWorld, x, y, z);
    s32 low = CameraZr - Z0 - bias;
    LongRotatePointF(&MatriceWorld, x, yTop, z);
    s32 high = CameraZr - Z0 - bias;
    if (ZBufBoxOverWrite2(low, high, ClipXMin, ClipYMin, ClipXMax, ClipYMax)) return 1;
    QueueClip();
    return 0;
}

}  // namespace

// Takes cells relative to the view's start cell. A step in x or z moves 24 pixels sideways and 12
// down, a step in y 15 up. At 640 x 480 without pan, cell (2, 1, 1) lands at 320 + 24 - 32 = 312
// and 240 + 36 - 15 - 14 = 247.
void Map2Screen(s32 x, s32 y, s32 z) {
    s32 panX = CubeMode == 0 ? FollowCamIsoPanAppliedX : 0;
    s32 panY = CubeMode == 0 ? FollowCamIsoPanAppliedY : 0;
    XScreen = (s32)ModeDesiredX / 2 + (x - z) * 24 - 32 + panX;
    YScreen = (s32)ModeDesiredY / 2 + (x + z) * 12 - y * 15 - 14 + panY;
    if (ProjCapture_Active())
        ProjCapture_Emit("M2S seq=%ld x=%ld y=%ld z=%ld -> xs=%ld ys=%ld\n", ProjCapture_NextSeq(), (long)x, (long)y, (long)z,
                     (long)XScreen, (long)YScreen);
}

// Returns 1 only if the brick was drawn. Only then do the ScreenXMin to ScreenYMax extents belong
// to this brick, which AffOneBrick relies on.
int AffBrickBlockOnly(int block, int record, s32 x, s32 y, s32 z) {
    const u8* rec;
    int brick = RecordBrick(block, record, &rec);
    if (!brick) return 0;
    Map2Screen(x - StartXCube, y - StartYCube, z - StartZCube);
    if (!OnScreen()) return 0;
    AffGraph(brick - 1, XScreen, YScreen, BufferBrick);
    return 1;
}

int AffBrickBlockColon(int block, int record, s32 x, s32 y, s32 z) {
    if (!AffBrickBlockOnly(block, record, x, y, z)) return 0;
    // The lookup cannot fail here, since the draw above has just succeeded with the same block and
    // record.
    const u8* rec = Grid_Record(block + 1, record);
    Record(x, y, z, GetU16(rec + 2), rec[0]);
    return 1;
}

void AffGrille() {
    ProjectOrigin();
    // Done before the grid test, so that without a grid the restorers find empty columns instead
    // of the previous scene's bricks.
    memset(NbBrickColon, 0, sizeof NbBrickColon);
    if (!Grid_Ready()) return;
    if (!ModeLabyrinthe) {
        for (int z = 0; z < kGridZ; z++)
            for (int x = 0; x < kGridX; x++) {
                // The cells of one vertical stack lie next to each other, two bytes each: block
                // number, then record. One lookup therefore serves the whole y loop.
                const u8* cell = GridCell(x, 0, z);
                for (int y = 0; y < kGridY; y++, cell += 2)
                    if (cell[0]) AffBrickBlockColon(cell[0] - 1, cell[1], x, y, z);
            }
        return;
    }
    // Labyrinths: record first, draw second, leaving the kept-out blocks to AffOneBrick.
    for (int z = 0; z < kGridZ; z++)
        for (int x = 0; x < kGridX; x++)
            for (int y = 0; y < kGridY; y++) {
                const u8* cell = GridCell(x, y, z);
                const u8* rec;
                if (!cell[0] || KeptOut(cell[0]) || !RecordBrick(cell[0] - 1, cell[1], &rec)) continue;
                Map2Screen(x - StartXCube, y - StartYCube, z - StartZCube);
                if (OnScreen()) Record(x, y, z, GetU16(rec + 2), rec[0]);
            }
    ProjectOrigin();
    for (int z = 0; z < kGridZ; z++)
        for (int x = 0; x < kGridX; x++)
            for (int y = 0; y < kGridY; y++) {
                const u8* cell = GridCell(x, y, z);
                if (cell[0] && !KeptOut(cell[0])) AffBrickBlockOnly(cell[0] - 1, cell[1], x, y, z);
            }
}

namespace {

// What the background pass over a cleared clip rectangle depends on: the
// grid, the view's start cell and pan, the screen and the clip rectangle.
struct BackgroundKey {
    u32 generation;
    u32 width, height, pitch;
    u64 clear;
    s32 clip[4];
    s32 start[3];
    s32 pan[2];
    s32 labyrinth;
    bool operator==(const BackgroundKey&) const = default;
};

// The last pass's picture (the clip rectangle, row after row), its column
// records and the places its last brick left.
struct Background {
    // Also goes back to false after a pass that could not be kept, so an older picture is never
    // replayed past it.
    bool valid = false;
    BackgroundKey key{};
    std::vector<u8> picture;
    // Columns packed end to end without their unused slots; counts tells where each one stops.
    std::vector<T_COLON_BRICK> records;
    s16 counts[kBrickColumns] = {};
    s32 xScreen = 0, yScreen = 0, screen[4] = {};
};
Background s_background;
u32 s_reuses;

BackgroundKey BackgroundNow() {
    return {Grid_Generation(), ModeDesiredX, ModeDesiredY, ScreenPitch, ClearColor,
            {ClipXMin, ClipYMin, ClipXMax, ClipYMax}, {StartXCube, StartYCube, StartZCube},
            {FollowCamIsoPanAppliedX, FollowCamIsoPanAppliedY}, ModeLabyrinthe};
}

}  // namespace

// Does the work of AffGrille, but replays the last kept pass when its key still matches. The
// cleared rectangle excludes right and bottom, whereas the clip rectangle includes its last pixel,
// hence the strict comparisons.
void AffGrilleCleared(int left, int top, int right, int bottom) {
    // Every pixel the pass may draw must have been cleared, so that the
    // picture depends on nothing drawn before; a projection capture wants
    // every cell's placement told.
    const bool keepable = Grid_Ready() && !ProjCapture_Active() && ClipXMin <= ClipXMax && ClipYMin <= ClipYMax &&
                          ClipXMin >= std::max(left, 0) && ClipYMin >= std::max(top, 0) &&
                          ClipXMax < std::min(right, (int)ModeDesiredX) &&
                          ClipYMax < std::min(bottom, (int)ModeDesiredY);
    const BackgroundKey key = BackgroundNow();
    // Meaningless for an empty clip rectangle, but then keepable is false and the width goes
    // unused.
    const size_t w = (size_t)(ClipXMax - ClipXMin + 1);
    Background& b = s_background;
    if (keepable && b.valid && b.key == key) {
        // The projected origin is not part of the kept state, so it is computed afresh on a replay
        // too.
        ProjectOrigin();
        for (int y = ClipYMin; y <= ClipYMax; y++)
            memcpy(Log + TabOffLine[y] + ClipXMin, b.picture.data() + (size_t)(y - ClipYMin) * w, w);
        memcpy(NbBrickColon, b.counts, sizeof NbBrickColon);
        const T_COLON_BRICK* r = b.records.data();
        // r moves on by the count of the column just copied, before c does. Counts 3, 0, 2 read
        // from offsets 0, 3 and 3.
        for (int c = 0; c < kBrickColumns; r += NbBrickColon[c], c++)
            std::copy(r, r + NbBrickColon[c], ListBrickColon[c]);
        // A real pass leaves these globals behind as well; setting them makes a replay
        // indistinguishable to later code.
        XScreen = b.xScreen, YScreen = b.yScreen;
        ScreenXMin = b.screen[0], ScreenYMin = b.screen[1], ScreenXMax = b.screen[2], ScreenYMax = b.screen[3];
        s_reuses++;
        return;
    }
    AffGrille();
    b.valid = keepable;
    if (!keepable) return;
    b.key = key;
    b.picture.resize(w * (size_t)(ClipYMax - ClipYMin + 1));
    for (int y = ClipYMin; y <= ClipYMax; y++)
        memcpy(b.picture.data() + (size_t)(y - ClipYMin) * w, Log + TabOffLine[y] + ClipXMin, w);
    memcpy(b.counts, NbBrickColon, sizeof b.counts);
    b.records.clear();
    for (int c = 0; c < kBrickColumns; c++) b.records.insert(b.records.end(), ListBrickColon[c], ListBrickColon[c] + NbBrickColon[c]);
    b.xScreen = XScreen, b.yScreen = YScreen;
    b.screen[0] = ScreenXMin, b.screen[1] = ScreenYMin, b.screen[2] = ScreenXMax, b.screen[3] = ScreenYMax;
}

u32 AffGrille_Reuses() { return s_reuses; }

// Draws the kept-out labyrinth blocks in the 3 x 3 x 3 cells around a world position, then puts
// the scenery in front back over them. It leaves the clip rectangle narrowed; AffOneObject resets
// it.
void AffOneBrick(s32 x, s32 y, s32 z) {
    ProjectOrigin();
    s32 cx = x / 512, cy = y / 256, cz = z / 512;
    // Starts inside out so that the first brick sets every side. If none is drawn the rectangle
    // stays empty, and interior recovery scans and queues nothing.
    int left = (int)ModeDesiredX - 1, top = (int)ModeDesiredY - 1, right = 0, bottom = 0;
    for (s32 ez = std::max(cz - 1, 0); ez <= cz + 1; ez++)
        for (s32 ex = cx - 1; ex <= cx + 1; ex++)
            for (s32 ey = cy - 1; ey <= cy + 1; ey++) {
                if (ex < 0 || ey < 0 || ex >= kGridX || ey >= kGridY || ez >= kGridZ) continue;
                const u8* cell = GridCell(ex, ey, ez);
                if (!cell[0] || !KeptOut(cell[0])) continue;
                if (!AffBrickBlockOnly(cell[0] - 1, cell[1], ex, ey, ez)) continue;
                left = std::min(left, ScreenXMin);
                top = std::min(top, ScreenYMin);
                right = std::max(right, ScreenXMax);
                bottom = std::max(bottom, ScreenYMax);
            }
    ClipXMin = std::max(left, ClipWindowXMin);
    ClipYMin = std::max(top, ClipWindowYMin);
    ClipXMax = std::min(right, ClipWindowXMax);
    ClipYMax = std::min(bottom, ClipWindowYMax);
    // One cell further in x and z is the front corner of the block just drawn, so its own
    // neighbourhood is not taken for scenery in front.
    DrawRecover((cx + 1) * 512, cy * 256, (cz + 1) * 512, 0, 0);
}

// Interiors always return 0, as the brick test does not tell whether the object is fully hidden;
// only the outdoor path can return 1.
int DrawRecover(s32 x, s32 y, s32 z, s32 height, s32 bias) {
    if (CubeMode == 1) return ExteriorRecover(x, y, z, y + height, bias);
    s32 cx = x / 512, cy = y / 256, cz = z / 512;
    ScanColumns([&](const T_COLON_BRICK& r) {
        // Shapes 0 and 1 count from the object's own row upwards, other shapes only from the row
        // above. This is why RecoverY adds 256, one row, for things standing on a raised shape.
        if (r.shape < 2 ? r.y < cy : r.y <= cy) return false;
        if (r.x >= cx && r.z >= cz) return true;
        // In front along z but behind along x: the brick covers the object only if the cell behind
        // it in z is not of code 1 and its neighbour towards the object in x is not empty. The
        // next line mirrors this for the other diagonal.
        if (r.x < cx && r.z > cz) return CellCode(r.x, r.y, r.z - 1) != 1 && CellCode(r.x + 1, r.y, r.z) != 0;
        if (r.x > cx && r.z < cz) return CellCode(r.x - 1, r.y, r.z) != 1 && CellCode(r.x, r.y, r.z + 1) != 0;
        return false;
    });
    QueueClip();
    return 0;
}

int DrawRecover3(s32 x, s32 y, s32 z, s32 height, s32 bias) {
    // The foot's y is passed as the top too, so the whole sprite is tested at a single depth.
    if (CubeMode == 1) return ExteriorRecover(x, y, z, y, bias);
    s32 cx = x / 512, cy = y / 256, cz = z / 512, ct = (y + height) / 256;
    ScanColumns([&](const T_COLON_BRICK& r) {
        if (r.y < cy) return false;
        // Above the object's top a brick is in front unless it lies behind on both axes. From foot
        // to top, the next line asks for more: ahead on at least one axis, or the object's very
        // cell.
        if (r.y > ct) return !(r.x < cx && r.z < cz);
        return r.z > cz || r.x > cx || (r.x == cx && r.z == cz);
    });
    QueueClip();
    return 0;
}

// Takes cells, not world units, and queues no box: the callers add the moving box themselves.
// Bricks of row 0 are never put back.
void DrawOverBrickCage(s32 cx, s32 cy, s32 cz) {
    ScanColumns([&](const T_COLON_BRICK& r) {
        if (r.y < cy || r.y <= 0) return false;
        return r.z > cz || r.x > cx || (r.x == cx && r.z == cz);
    });
}

// Copies the background wherever the scenery is strictly nearer than limit; at equal depth the
// object stays. Returns true if all n pixels were copied, and also for n = 0, which the AVX2 form
// needs for an empty remainder.
bool ZBufRowOverWriteScalar(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit) {
    // Branch-free so that the compiler can vectorise it where the CPU lacks the wide form.
    u32 copied = 0;
    for (u32 x = 0; x < n; x++) {
        const bool nearer = cell[x] < limit;
        dst[x] = nearer ? src[x] : dst[x];
        copied += nearer;
    }
    return copied == n;
}

#if defined(__x86_64__) || defined(__i386__)

#define ZARN_WIDE_ROW __attribute__((target("avx512f,avx512bw")))

// May run only on a CPU with these AVX-512 extensions; ZBufBoxOverWrite2 checks before choosing
// it.
ZARN_WIDE_ROW bool ZBufRowOverWriteWide(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit) {
    const __m512i lim = _mm512_set1_epi16(s16(limit));
    u64 missed = 0;
    u32 x = 0;
    for (; x + 64 <= n; x += 64) {
        // Cells are 16 bits and pixels 8, so two registers of 32 cells yield the mask for one
        // register of 64 pixels.
        const u64 lo = _mm512_cmplt_epu16_mask(_mm512_loadu_si512(cell + x), lim);
        const u64 hi = _mm512_cmplt_epu16_mask(_mm512_loadu_si512(cell + x + 32), lim);
        const u64 nearer = lo | hi << 32;
        _mm512_mask_storeu_epi8(dst + x, nearer, _mm512_loadu_si512(src + x));
        missed |= ~nearer;
    }
    if (x < n) {
        // With 40 pixels left the low 40 bits are set: inLo is full and inHi holds 8. The masked
        // loads and store then touch nothing past the row's end.
        const u64 in = (u64(1) << (n - x)) - 1;  // n - x < 64
        const __mmask32 inLo = __mmask32(in), inHi = __mmask32(in >> 32);
        const u64 lo = _mm512_mask_cmplt_epu16_mask(inLo, _mm512_maskz_loadu_epi16(inLo, cell + x), lim);
        const u64 hi = _mm512_mask_cmplt_epu16_mask(inHi, _mm512_maskz_loadu_epi16(inHi, cell + x + 32), lim);
        const u64 nearer = lo | hi << 32;
        _mm512_mask_storeu_epi8(dst + x, nearer, _mm512_maskz_loadu_epi8(in, src + x));
        missed |= in & ~nearer;
    }
    return missed == 0;
}

#define ZARN_AVX2_ROW __attribute__((target("avx2")))

// 32 pixels a step: the cells' comparison packed to bytes picks the
// background's pixels; the rest through the scalar form.
ZARN_AVX2_ROW bool ZBufRowOverWriteAvx2(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit) {
    // Unsigned cell < limit as signed after flipping the top bits.
    const __m256i flip = _mm256_set1_epi16(s16(0x8000)), lim = _mm256_set1_epi16(s16(limit ^ 0x8000));
    __m256i missed = _mm256_setzero_si256();
    u32 x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + x)), flip);
        const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cell + x + 16)), flip);
        // The pack interleaves the halves' 64-bit blocks: the permute puts them in order.
        const __m256i nearer = _mm256_permute4x64_epi64(
            _mm256_packs_epi16(_mm256_cmpgt_epi16(lim, a), _mm256_cmpgt_epi16(lim, b)), 0xD8);
        __m256i* const out = reinterpret_cast<__m256i*>(dst + x);
        const __m256i from = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_loadu_si256(out), from, nearer));
        missed = _mm256_or_si256(missed, _mm256_xor_si256(nearer, _mm256_set1_epi8(char(0xFF))));
    }
    const bool all = _mm256_testz_si256(missed, missed);
    // The scalar call stands first on purpose: with all in front, a missed pixel would
    // short-circuit it and leave the last pixels of the row uncopied.
    return ZBufRowOverWriteScalar(cell + x, src + x, dst + x, n - x, limit) && all;
}

#else

// Other CPUs get the same names, so the choice of row function below compiles unchanged.
bool ZBufRowOverWriteWide(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit) {
    return ZBufRowOverWriteScalar(cell, src, dst, n, limit);
}

bool ZBufRowOverWriteAvx2(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit) {
    return ZBufRowOverWriteScalar(cell, src, dst, n, limit);
}

#endif

// Puts the background back over the rectangle wherever it is nearer than the object, whose depth
// runs from ztop on the first row towards zbottom. Returns 1 only if every pixel was replaced, and
// 0 for an empty rectangle or a missing depth buffer.
int ZBufBoxOverWrite2(s32 zbottom, s32 ztop, int x0, int y0, int x1, int y1) {
    const ZBufRowFn rowFn = fill::DepthWideAvailable()   ? ZBufRowOverWriteWide
                            : fill::DepthAvx2Available() ? ZBufRowOverWriteAvx2
                                                         : ZBufRowOverWriteScalar;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, (int)ModeDesiredX - 1);
    y1 = std::min(y1, (int)ModeDesiredY - 1);
    if (x0 > x1 || y0 > y1 || !PtrZBuffer) return 0;
    const u16* zbuf = reinterpret_cast<const u16*>(PtrZBuffer);
    s64 depth = (s64)ztop * Fill_ZBuffer_Factor;
    // Depth is 16.16 fixed point, spread over the rows left after clamping. With ztop 100, zbottom
    // 200, a factor of 65536 and 10 rows, the rows test 100, 110, up to 190.
    s64 step = (s64)(zbottom - ztop) * Fill_ZBuffer_Factor / (y1 - y0 + 1);
    const u32 n = u32(x1 - x0 + 1);
    bool all = true;
    for (int y = y0; y <= y1; y++, depth += step) {
        // One offset serves the depth buffer, Screen and Log, which share the same row layout.
        const u32 off = TabOffLine[y] + u32(x0);
        const s64 d = depth >> 16;
        if (d <= 0) {
            all = false;  // no cell is nearer than depth 0
        } else if (d > 0xFFFF) {
            std::memcpy(Log + off, Screen + off, n);  // every cell is
        } else {
            // Uses &= rather than && so that the row is still processed after an earlier one has
            // failed.
            all &= rowFn(zbuf + off, Screen + off, Log + off, n, u16(d));
        }
    }
    return all;
}
