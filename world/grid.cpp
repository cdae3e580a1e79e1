// Interior scene build from the background archive: grid entry, block library,
// the scene's bricks (loaded straight from the archive file, only those the
// used blocks name) and their masks, the cells, and the grid overlays.
#include "world/grid.h"
#include "world/world.h"
#include "game/game.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "platform/events.h"
#include "platform/log.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include <algorithm>
#include <cstring>
#include <vector>

// Turns one scene's archive entries into drawable data, each stage feeding the next: the grid
// entry names a library, its used blocks name bricks, the bricks yield masks, and the packed
// columns become cells. InitGrille starts this through Grid_Build, which clears the old state,
// runs BuildAll and sets the ready flag after full success. Block lookups and overlay calls refuse
// to work until that flag is set. The packed grid entry stays in BufMap after the build, because
// Grid_RestoreBox expands columns from it again to undo overlays.
u32 XMap, YMap, ZMap;
u8* GriHeader;
s32 ForbidenBrick;

namespace {

// Smallest usable grid entry: everything before the column table plus one 16-bit offset per x, z
// column.
constexpr u32 kGridEntryMin = kGridColumnTable + 2 * kGridX * kGridZ;
// Bytes copied unchanged from a brick to its mask; the second of them is the row count.
constexpr u32 kBrickHeader = 4;

u32 GetU32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
u16 GetU16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
void PutU32(u8* p, u32 v) {
    for (int i = 0; i < 4; i++) p[i] = (u8)(v >> (8 * i));
}
void PutU16(u8* p, u16 v) { p[0] = (u8)v, p[1] = (u8)(v >> 8); }

// Used in two phases: BuildAll first writes 1 for each brick a used block names, then LoadBricks
// replaces the 1 with a compact number counted from 1.
u16 s_marks[kBrickMarks];          // per archive brick: 0 unused, else its compact number
u32 s_blockOffset[256];            // offset of block j in TabBlock, 0 when absent
u32 s_blockRecords[256];           // records of block j
u32 s_gridSize;                    // bytes of the grid entry in BufMap
bool s_ready;
// Raised by clearing, by a successful build, by laying an overlay and by restoring a box, so a
// changed value means that data derived from the cells may be stale.
u32 s_generation;
std::vector<u8> s_overlay;         // overlay being laid
std::vector<u8> s_packed;          // a packed brick that could not be expanded in place

void BkgPath(char* out) { DiscoverEndingAndAppend(out, directoriesResDir, "zrn_bkg.hqr"); }

// The capacity of a main-buffer region (0 when the buffer is not carved).
u64 RegionSize(u8* const* region) {
    // The region is matched by the address of the pointer variable, not by the address it holds.
    for (const T_MEM_REGION& r : ListMem)
        if (r.Ptr == region) return *region ? r.Size : 0;
    return 0;
}
// The last 204800 bytes of the first region are held back from bricks. The size test comes first
// so that the unsigned subtraction cannot wrap: a region of 1000000 bytes leaves 795200.
u64 BrickCapacity() { return ListMem[0].Size > 204800 && BufferBrick ? ListMem[0].Size - 204800 : 0; }

void Pump() {
    ManageEvents();
    ManageTime();
}

// Reset by Grid_Build before each attempt and read by InitGrille to choose how the failure is
// reported.
bool s_lackOfRoom;   // the last failed build ran out of buffer room rather than meeting damage

// The result is false in all cases, so a caller can log and fail in one expression.
bool Damaged(const char* what, long a = 0, long b = 0) {
    Log_Error("[grid] zrn_bkg.hqr: %s (%ld, %ld); scene refused", what, a, b);
    return false;
}
bool NoRoom(const char* what, long a = 0, long b = 0) {
    s_lackOfRoom = true;
    return Damaged(what, a, b);
}
// An entry that failed to load because it does not fit, rather than because
// it is missing or damaged.
bool EntryTooBig(const char* path, u32 index, u64 capacity) {
    // The entry is opened just to learn its size. A size of 0 gives false, which leaves the caller
    // to report a missing entry instead of a lack of room.
    const u32 size = HQF_Init(path, (s32)index);
    HQF_LoadClose(nullptr, 0);
    return size && (u64)size > capacity;
}

// Indexes the library's blocks; false when a used block is missing or cut.
bool IndexBlocks(u32 libSize) {
    memset(s_blockOffset, 0, sizeof s_blockOffset);
    memset(s_blockRecords, 0, sizeof s_blockRecords);
    if (libSize < 4) return Damaged("block library too short", libSize);
    // The first block begins right after the offset table, so its offset divided by 4 is the
    // number of slots: 40 means 10 blocks. Block 0 has no slot, hence block j is found at slot j -
    // 1.
    u32 slots = std::min<u32>(GetU32(TabBlock) / 4, 255);
    if ((u64)slots * 4 > libSize) slots = libSize / 4;
    for (u32 j = 1; j <= slots; j++) {
        u32 off = GetU32(TabBlock + 4 * (j - 1));
        // A block is three dimension bytes and 4 bytes per record; 2 by 1 by 2 takes 19 bytes. One
        // that does not fit is left at offset 0 and becomes an error only if the grid uses it.
        if (off < 4 || (u64)off + 3 > libSize) continue;
        u32 n = (u32)TabBlock[off] * TabBlock[off + 1] * TabBlock[off + 2];
        if ((u64)off + 3 + 4ull * n > libSize) continue;
        s_blockOffset[j] = off;
        s_blockRecords[j] = n;
    }
    for (int j = 1; j < 256; j++) {
        // The used-block bitmap starts at header byte 2 with the highest bit first: block 10 is
        // byte 3, mask 0x20.
        bool used = GriHeader[2 + j / 8] & (0x80 >> (j % 8));
        if (used && !s_blockOffset[j]) return Damaged("used block missing from its library", j);
    }
    return true;
}

bool BlockUsed(int j) { return (GriHeader[2 + j / 8] & (0x80 >> (j % 8))) && s_blockOffset[j]; }

// Mask of one brick (header, rows) appended at out; false when the picture's
// runs leave [src, end) or a row's mask does not fit its count byte.
bool BuildMask(const u8* src, const u8* end, std::vector<u8>& out) {
    // Each picture row is a code count followed by runs of (code & 63) + 1 pixels: bit 0x80 has
    // one data byte for the run, bit 0x40 one per pixel, and neither means transparent. The mask
    // keeps just the lengths, merging neighbours of the same kind and starting with a transparent
    // run. Codes 0x04, 0x43 and 0x82 (5 clear, 4 and 3 opaque) give 2, 5, 7: two runs, then their
    // lengths. A row that starts opaque gets a leading 0.
    if (end - src < (long)kBrickHeader) return false;
    out.insert(out.end(), src, src + kBrickHeader);
    int rows = src[1];
    const u8* p = src + kBrickHeader;
    u8 runs[520];
    for (int row = 0; row < rows; row++) {
        if (p >= end) return false;
        int count = *p++;
        int n = 0;          // runs written, alternating transparent / opaque
        int len = 0;        // length of the run being merged
        bool opaque = false;
        auto flush = [&](bool kind, int l) {
            if (kind != opaque) {
                runs[n++] = (u8)len;
                opaque = kind;
                len = 0;
            }
            len += l;
            // For example, 300 opaque pixels become 255, 0, 45, which keeps the alternation
            // intact. Exactly 255 is not split.
            while (len > 255) {   // a run longer than a byte: split by an empty run of the other kind
                runs[n++] = 255;
                runs[n++] = 0;
                len -= 255;
            }
        };
        for (int r = 0; r < count; r++) {
            // One code adds at most three entries, so stopping above 500 keeps writes inside the
            // array, including the closing run.
            if (p >= end || n > 500) return false;
            u8 code = *p++;
            int l = (code & 63) + 1;
            if (code & 0x80) {
                if (p >= end) return false;
                p++;
                flush(true, l);
            } else if (code & 0x40) {
                if (end - p < l) return false;
                p += l;
                flush(true, l);
            } else {
                flush(false, l);
            }
        }
        // The pending run is written even when its length is 0, so a row without codes becomes 1,
        // 0.
        runs[n++] = (u8)len;
        if (n > 255) return false;
        out.push_back((u8)n);
        out.insert(out.end(), runs, runs + n);
    }
    return true;
}

// Reads brick entries (ascending archive order) into BufferBrick; sets the
// compact numbers into the marks.
bool LoadBricks(const char* path, u32 count, u32 lo, u32 hi) {
    // BufferBrick gets a table of count + 1 offsets, then the bricks back to back. Brick k (from
    // 0) lies between offsets k and k + 1, so the extra last offset marks the end of the last
    // brick.
    u64 cap = BrickCapacity();
    if (cap < 4ull * count + 4) return NoRoom("brick buffer too small for the scene's bricks", count, (long)cap);
    s32 h = OpenRead(path);
    if (!h) return Damaged("archive cannot be reopened for the bricks");
    bool ok = false;
    // The single-pass loop lets each failure break out to the shared Close below.
    do {
        u8 word[4];
        if (Read(h, word, 4) != 4) {
            Damaged("archive table unreadable");
            break;
        }
        // The archive starts with its own offset table, so the first offset divided by 4 is the
        // number of table entries.
        u32 tableEntries = GetU32(word) / 4;
        u32 first = Bkg_FirstBrick(), nb = Bkg_BrickCount();
        if ((u64)first + nb > tableEntries) {
            Damaged("brick range past the archive's table", first + nb, tableEntries);
            break;
        }
        std::vector<u8> table(4ull * nb);
        if (nb && (Seek(h, (s32)(4 * first), SEEK_FROM_START) != (s32)(4 * first) ||
                   Read(h, table.data(), 4 * nb) != (s32)(4 * nb))) {
            Damaged("brick offsets unreadable");
            break;
        }
        // First free byte after the table: 16 for three bricks.
        u32 at = 4 * count + 4;
        PutU32(BufferBrick, at);
        u32 next = 1;
        bool fine = true;
        // The count test matters when no brick is used, since lo and hi then still hold their
        // starting values.
        for (u32 m = lo; count && m <= hi && fine; m++) {
            if (!s_marks[m]) continue;
            s_marks[m] = (u16)next;
            s32 off = (s32)GetU32(&table[4 * m]);
            u8 raw[kHqrEntryHeaderSize];
            if (off <= 0 || Seek(h, off, SEEK_FROM_START) != off || Read(h, raw, sizeof raw) != (s32)sizeof raw) {
                fine = Damaged("brick entry missing", m + 1);
                break;
            }
            u32 size = GetU32(raw), packed = GetU32(raw + 4);
            u16 method = GetU16(raw + 8);
            if (size < kBrickHeader || method > 2 || (u64)at + size > cap) {
                fine = Damaged("brick entry damaged or past the brick buffer", m + 1, size);
                break;
            }
            u8* slot = BufferBrick + at;
            if (method == 0) {
                fine = Read(h, slot, size) == (s32)size || Damaged("brick entry cut short", m + 1);
            } else {
                u32 min = method == 1 ? 2 : 3;
                // The packed bytes are read so that they end 500 bytes past the expanded size, and
                // expansion then writes from the front of the slot. With size 1000 and packed 600
                // they start at 900 and end at 1500. If packed exceeds size + 500 this value
                // wraps, but the next test then rejects the in-place route.
                u64 srcOff = (u64)size + 500 - packed;
                bool inPlace = packed <= (u64)size + 500 && (u64)at + size + 500 <= cap;
                if (inPlace) {
                    if (Read(h, slot + srcOff, packed) != (s32)packed) {
                        fine = Damaged("brick entry cut short", m + 1);
                        break;
                    }
                    inPlace = ExpandLZInPlace(slot, size, (u32)srcOff, packed, min);
                }
                if (!inPlace) {   // no room at the end of the buffer, or the stream overtakes itself
                    s_packed.resize(packed);
                    // An in-place attempt may already have moved the file position and overwritten
                    // the slot, so the payload is read afresh from just behind the entry header.
                    if (Seek(h, off + (s32)kHqrEntryHeaderSize, SEEK_FROM_START) < 0 ||
                        Read(h, s_packed.data(), packed) != (s32)packed ||
                        !ExpandLZ(slot, s_packed.data(), size, packed, min))
                        fine = Damaged("packed brick entry damaged", m + 1);
                }
            }
            at += size;
            // The end of this brick is also the start of the next one.
            PutU32(BufferBrick + 4 * next, at);
            next++;
        }
        ok = fine;
    } while (false);
    Close(h);
    return ok;
}

// The masks use the same table layout as the bricks. They are assembled in a temporary vector and
// copied at the end, so a failure leaves BufferMaskBrick untouched.
bool BuildMasks(u32 count) {
    u64 cap = RegionSize(&BufferMaskBrick);
    std::vector<u8> out(4ull * count + 4);
    PutU32(out.data(), 4 * count + 4);
    for (u32 k = 0; k < count; k++) {
        const u8* src = BufferBrick + GetU32(BufferBrick + 4 * k);
        const u8* end = BufferBrick + GetU32(BufferBrick + 4 * k + 4);
        if (!BuildMask(src, end, out)) return Damaged("brick picture runs past its entry", k + 1);
        if (out.size() > cap) return NoRoom("brick masks past their buffer", (long)out.size(), (long)cap);
        PutU32(out.data() + 4 * k + 4, (u32)out.size());
    }
    // With no bricks the loop never runs, so the bare 4-byte table still has to be checked here.
    if (out.size() > cap) return NoRoom("brick masks past their buffer", (long)out.size(), (long)cap);
    memcpy(BufferMaskBrick, out.data(), out.size());
    return true;
}

bool ExpandColumns() {
    const u8* end = BufMap + s_gridSize;
    for (u32 z = 0; z < kGridZ; z++)
        for (u32 x = 0; x < kGridX; x++) {
            // Column offsets count from the start of the column table, not from the start of the
            // entry.
            u32 off = kGridColumnTable + GetU16(BufMap + kGridColumnTable + 2 * (z * 64 + x));
            if (off >= s_gridSize || !DecompColonne(BufMap + off, end, GridCell(x, 0, z)))
                return Damaged("column damaged at x, z", x, z);
        }
    return true;
}

// The order of the steps is binding: LoadBricks needs the marks of step 3, and the record rewrite
// of step 6 needs the compact numbers that LoadBricks puts in their place.
bool BuildAll(u32 cube) {
    char path[256];
    BkgPath(path);
    if (!BufMap || !TabBlock || !BufCube || !BufferBrick || !BufferMaskBrick)
        return NoRoom("no memory for the interior grid");
    if (cube > 255) return Damaged("scene number out of range", cube);

    // 1. The grid.
    u32 grid = Bkg_FirstGrid() + TabAllCube[2 * cube + 1];
    // Grids, overlays, libraries and bricks follow each other in the archive, so each index is
    // checked against the first entry of the next range.
    if (grid >= Bkg_FirstOverlay()) return Damaged("scene's grid outside the grid range", cube, grid);
    s_gridSize = Load_HQR(path, BufMap, RegionSize(&BufMap), (s32)grid);
    // The size is looked up again only after a failed load, to tell an entry that does not fit
    // from one that is missing or short.
    if (s_gridSize < kGridEntryMin && EntryTooBig(path, grid, RegionSize(&BufMap)))
        return NoRoom("grid entry larger than its buffer", grid, (long)RegionSize(&BufMap));
    if (s_gridSize < kGridEntryMin) return Damaged("grid entry missing or short", grid, s_gridSize);
    GriHeader = BufMap;
    Pump();

    // 2. Its block library.
    u32 lib = Bkg_FirstLibrary() + BufMap[0];
    if (lib >= Bkg_FirstBrick()) return Damaged("grid's library outside the library range", grid, lib);
    u32 libSize = Load_HQR(path, TabBlock, RegionSize(&TabBlock), (s32)lib);
    if (!libSize && EntryTooBig(path, lib, RegionSize(&TabBlock)))
        return NoRoom("block library larger than its buffer", lib, (long)RegionSize(&TabBlock));
    if (!libSize) return Damaged("block library missing", lib);
    if (!IndexBlocks(libSize)) return false;

    // 3. Which bricks the used blocks name.
    memset(s_marks, 0, sizeof s_marks);
    u32 count = 0, lo = 60000, hi = 0;
    u32 limit = std::min<u32>(kBrickMarks, Bkg_BrickCount());
    for (int j = 1; j < 256; j++) {
        if (!BlockUsed(j)) continue;
        const u8* rec = TabBlock + s_blockOffset[j] + 3;
        for (u32 r = 0; r < s_blockRecords[j]; r++, rec += 4) {
            // The brick number is the last two bytes of a 4-byte record. 0 means no brick and the
            // others count from 1, hence the b - 1 when indexing the marks.
            u32 b = GetU16(rec + 2);
            if (!b) continue;
            if (b > limit) return Damaged("brick number past the archive's bricks", j, b);
            if (!s_marks[b - 1]) {
                s_marks[b - 1] = 1;
                count++;
            }
            lo = std::min(lo, b - 1);
            hi = std::max(hi, b - 1);
        }
    }

    // 4, 5. The bricks, from the archive file.
    if (!LoadBricks(path, count, lo, hi)) return false;

    // 6. Records now name compact bricks; a record shared by two blocks is rewritten once.
    std::vector<u8> done(libSize / 4 + 1, 0);
    for (int j = 1; j < 256; j++) {
        if (!BlockUsed(j)) continue;
        u32 off = s_blockOffset[j] + 3;
        for (u32 r = 0; r < s_blockRecords[j]; r++, off += 4) {
            u32 b = GetU16(TabBlock + off + 2);
            // One bit is kept per byte offset, as blocks need not start on a multiple of 4: offset
            // 27 is byte 6, bit 3. Without it a shared record would be translated twice. If
            // archive brick 500 became 3, the second pass would take 3 for an archive number and
            // look up the wrong mark.
            if (!b || done[off / 4] & (1 << (off & 3))) continue;
            done[off / 4] |= (u8)(1 << (off & 3));
            PutU16(TabBlock + off + 2, s_marks[b - 1]);
        }
    }

    // 7. The brick never drawn.
    u32 never = GetU16(BkgHeader + 10);
    // This number indexes the marks directly, without the - 1 used for records. The result is 0
    // when the scene does not load that brick.
    ForbidenBrick = never < limit ? s_marks[never] : 0;

    // 8, 9. Masks, then cells.
    Pump();
    if (!BuildMasks(count)) return false;
    Pump();
    if (!ExpandColumns()) return false;
    return true;
}

}  // namespace

// BkgHeader holds little-endian 16-bit words: the first entry of each range, then the number of
// bricks.
u16 Bkg_FirstGrid() { return GetU16(BkgHeader + 0); }
u16 Bkg_FirstOverlay() { return GetU16(BkgHeader + 2); }
u16 Bkg_FirstLibrary() { return GetU16(BkgHeader + 4); }
u16 Bkg_FirstBrick() { return GetU16(BkgHeader + 6); }
u16 Bkg_BrickCount() { return GetU16(BkgHeader + 8); }

bool Grid_Ready() { return s_ready; }
u32 Grid_Generation() { return s_generation; }

const u8* Grid_Block(int block) {
    if (!s_ready || block < 1 || block > 255 || !s_blockOffset[block]) return nullptr;
    return TabBlock + s_blockOffset[block];
}

// Returns null for an unknown block or a record number outside the block. Records follow the three
// dimension bytes.
const u8* Grid_Record(int block, int record) {
    const u8* b = Grid_Block(block);
    if (!b || record < 0 || (u32)record >= s_blockRecords[block]) return nullptr;
    return b + 3 + 4 * record;
}

// Inverts the table layout: the first offset is 4 * count + 4, so 16 gives 3.
int Grid_BrickCount() { return s_ready ? (int)(GetU32(BufferBrick) / 4 - 1) : 0; }

void Grid_Clear() {
    s_generation++;
    s_ready = false;
    memset(s_blockOffset, 0, sizeof s_blockOffset);
    memset(s_blockRecords, 0, sizeof s_blockRecords);
    s_gridSize = 0;
    ForbidenBrick = 0;
    if (BufCube) memset(BufCube, 0, kGridCells * 2);
    // An offset of 4 describes a table with no bricks, so the count read back from the buffer is
    // 0. The mask buffer gets the same form.
    if (BufferBrick) PutU32(BufferBrick, 4);
    if (BufferMaskBrick && RegionSize(&BufferMaskBrick) >= 4) PutU32(BufferMaskBrick, 4);
}

bool Grid_Build(u32 cube) {
    Grid_Clear();
    s_lackOfRoom = false;
    if (!BuildAll(cube)) {
        // A failed build may have filled some tables and buffers already, so they are emptied
        // again and no half-built scene remains.
        Grid_Clear();
        return false;
    }
    s_ready = true;
    s_generation++;
    FirstTime = 1;
    return true;
}

// Expands one column of two-byte cells, bottom index first. Bit 0x40 copies separate cells, bit
// 0x80 repeats one cell, and neither writes empty cells: 0x82 with one cell fills 3, 0x04 clears
// 5. Succeeds only if the runs fill exactly kGridY cells; on failure dst may be partly written.
bool DecompColonne(const u8* src, const u8* end, u8* dst) {
    if (src >= end) return false;
    int runs = *src++;
    int cells = 0;
    for (int r = 0; r < runs; r++) {
        if (src >= end) return false;
        u8 code = *src++;
        int len = (code & 63) + 1;
        if (cells + len > kGridY) return false;
        if (code & 0x40) {
            if (end - src < 2 * len) return false;
            memcpy(dst + 2 * cells, src, 2 * len);
            src += 2 * len;
        } else if (code & 0x80) {
            if (end - src < 2) return false;
            for (int i = 0; i < len; i++) memcpy(dst + 2 * (cells + i), src, 2);
            src += 2;
        } else {
            memset(dst + 2 * cells, 0, 2 * len);
        }
        cells += len;
    }
    return cells == kGridY;
}

bool Grid_LayOverlay(s32 info0, s32 xmin, s32 ymin, s32 zmin) {
    if (!s_ready) return false;
    char path[256];
    BkgPath(path);
    // The grid's second header byte is the base of its own overlays, and info0 counts from there.
    u32 entry = Bkg_FirstOverlay() + GriHeader[1] + (u32)info0;
    if (info0 < 0 || entry >= Bkg_FirstLibrary()) {
        Log_Warn("[grid] overlay %d outside the overlay range; not laid", info0);
        return false;
    }
    u32 size = HQF_Init(path, (s32)entry);
    s_overlay.resize((size_t)size + kHqrSlack);
    if (!size || HQF_LoadClose(s_overlay.data(), s_overlay.size()) != size || size < 3) {
        Log_Warn("[grid] overlay entry %u missing; not laid", entry);
        return false;
    }
    u32 nx = s_overlay[0], ny = s_overlay[1], nz = s_overlay[2];
    // An overlay without width or depth counts as laid, and the generation stays as it was.
    if (!nx || !nz) return true;
    s32 x0 = xmin / 512, y0 = ymin / 256, z0 = zmin / 512;
    // The position becomes cells of 512 by 256 by 512 units, so x 1536 and y 512 mean cell 3 and
    // layer 2. The negative tests must precede the sums, which are unsigned. An overlay that would
    // stick out is refused whole, not clipped.
    if (3 + 2ull * nx * ny * nz > size || x0 < 0 || y0 < 0 || z0 < 0 || x0 + nx > kGridX || y0 + ny > kGridY ||
        z0 + nz > kGridZ) {
        Log_Warn("[grid] overlay %u (%ux%ux%u at cell %d,%d,%d) short or outside the grid; not laid", entry, nx, ny,
                 nz, x0, y0, z0);
        return false;
    }
    const u8* src = s_overlay.data() + 3;
    s_generation++;
    for (u32 z = 0; z < nz; z++)
        for (u32 x = 0; x < nx; x++, src += 2 * ny) memcpy(GridCell(x0 + x, y0, z0 + z), src, 2 * ny);
    return true;
}

// Brings cells back to the packed grid's content, not to what an earlier overlay had put there.
// The upper bounds are inclusive: y from 512 to 1023 restores layers 2 and 3. Unlike an overlay, a
// box reaching outside the grid is clipped.
void Grid_RestoreBox(s32 xmin, s32 ymin, s32 zmin, s32 xmax, s32 ymax, s32 zmax) {
    if (!s_ready) return;
    s_generation++;
    s32 x0 = std::max(xmin / 512, 0), x1 = std::min(xmax / 512, kGridX - 1);
    s32 y0 = std::max(ymin / 256, 0), y1 = std::min(ymax / 256, kGridY - 1);
    s32 z0 = std::max(zmin / 512, 0), z1 = std::min(zmax / 512, kGridZ - 1);
    // The full column is expanded aside so that layers above and below the box keep their present
    // cells.
    u8 column[kColumnBytes];
    for (s32 z = z0; z <= z1; z++)
        for (s32 x = x0; x <= x1; x++) {
            u32 off = kGridColumnTable + GetU16(BufMap + kGridColumnTable + 2 * (z * 64 + x));
            // A column that cannot be expanded keeps its current cells and the others are still
            // restored.
            if (off >= s_gridSize || !DecompColonne(BufMap + off, BufMap + s_gridSize, column)) continue;
            if (y0 <= y1) memcpy(GridCell(x, y0, z), column + 2 * y0, 2 * (y1 - y0 + 1));
        }
}

// FirstTime is set whether or not the overlay could be laid.
void IncrustGrm(const T_ZONE* zone) {
    Grid_LayOverlay(zone->Info0, zone->XMin, zone->YMin, zone->ZMin);
    FirstTime = 1;
}

void DesIncrustGrm(const T_ZONE* zone) {
    Grid_RestoreBox(zone->XMin, zone->YMin, zone->ZMin, zone->XMax, zone->YMax, zone->ZMax);
    FirstTime = 1;
}

void InitGrille(int cube) {
    if (!Grid_Build((u32)cube)) {
        char path[256];
        BkgPath(path);
        // Missing, empty or too big for its buffers as the file check tells;
        // anything else is damage, named as such.
        if (s_lackOfRoom) HQR_NoteNoRoom(path);
        if (s_lackOfRoom || !FileSize(path)) TheEndCheckFile(path);
        TheEndDamagedFile(path);
    }
    Pump();
    // Overlays whose zone has a non-zero Info2 are laid again on the fresh cells. This has to
    // follow the build, which wipes the cells and sets the ready flag that Grid_LayOverlay
    // requires. Where zones overlap, the later one in the list wins.
    for (s32 i = 0; i < NbZones && i < kMaxZones; i++)
        if (ListZone && ListZone[i].Type == ZONE_TYPE_GRID && ListZone[i].Info2) IncrustGrm(&ListZone[i]);
}
