/*
 * Loads numbered entries from archives and keeps recently used ones in a cache of fixed size. Work
 * goes in two steps that share global state: HQF_Init checks an entry and leaves the archive open
 * at its data, then HQF_LoadClose reads, expands and closes. Load_HQR, LoadMalloc_HQR and HQR_Get
 * are built on that pair, so one load has to end before the next begins. HQR_Get adds eviction,
 * compaction and an optional Fixup on top. Failures leave behind the archive's path and their
 * kind, which hooks in g_endHooks can query later.
 */
#include "data/hqr.h"
#include <string>
#include <vector>
#include "data/files.h"
#include "data/memory.h"
#include "platform/log.h"
#include "platform/theend.h"
#include <cstdio>
#include <cstring>

s32 HQF_File = 0;
T_HQR_ENTRY_HEADER HQF_header = {};
u32 LoadMallocFileSize = 0;
HQR_HookFn HQRGetErrorFunc = nullptr;
HQR_HookFn HQRGetDelFunc = nullptr;
const char* HQR_FixupName = nullptr;
s32 HQR_FixupIndex = -1;
// Carries the verdict of a running Fixup: HQR_Get clears it before the call and copies it into the
// entry's record afterwards.
static bool s_fixupRefused = false;

void HQR_RefuseEntry() {
    // Outside a Fixup call the index is -1, and a refusal is then ignored.
    if (HQR_FixupIndex >= 0) s_fixupRefused = true;
}

// ---- The LZSS stream -------------------------------------------------------

namespace {

// One expander for both layouts. In place, src is buf + srcOffset and every
// write is checked against the first byte of input not read yet.
template <bool InPlace>
bool Expand(u8* dst, const u8* src, u32 size, u32 srcLen, u32 minMatch, u32 srcOffset) {
    u32 out = 0;
    u32 in = 0;
    while (out < size) {
        if (in >= srcLen) return false;
        u32 flags = src[in++];
        // A flag byte serves up to eight items, lowest bit first. Testing out here as well stops
        // in the middle of a flag byte once the output is full, so its leftover bits are never
        // taken for items.
        for (int item = 0; item < 8 && out < size; item++, flags >>= 1) {
            if (flags & 1) {
                if (in >= srcLen) return false;
                u8 b = src[in++];
                // In place, the first unread byte lies at srcOffset + in, and out must stay below
                // it. With srcOffset 10 and in 3, writing at 12 is allowed and at 13 refused. Once
                // in reaches srcLen there is no input left to protect.
                if (InPlace && in < srcLen && (u64)out >= (u64)srcOffset + in) return false;
                dst[out++] = b;
                continue;
            }
            // in never passes srcLen, so this subtraction cannot wrap.
            if (srcLen - in < 2) return false;
            u32 b0 = src[in];
            u32 b1 = src[in + 1];
            in += 2;
            // Bytes 0x31 0x02 with minMatch 2 give length 1 + 2 = 3 and distance 0x023 + 1 = 36.
            u32 length = (b0 & 0x0F) + minMatch;
            u32 distance = ((b1 << 4) | (b0 >> 4)) + 1;
            // Keeps the copy source from starting before dst.
            if (distance > out) return false;
            // The last match may run past the wanted size; only the part that fits is written.
            if (length > size - out) length = size - out;
            if (InPlace && in < srcLen && (u64)out + length > (u64)srcOffset + in) return false;
            u8* d = dst + out;
            const u8* s = d - distance;
            // memcpy needs ranges that do not overlap, which holds only when the distance covers
            // the whole length. A shorter distance reads bytes this same copy writes: distance 2
            // and length 5 after "ab" must give "ababa".
            if (distance >= length) {
                memcpy(d, s, length);
            } else if (distance == 1) {
                memset(d, *s, length);
            } else {
                for (u32 i = 0; i < length; i++) d[i] = s[i];   // overlapping: repeats the pattern
            }
            out += length;
        }
    }
    return true;
}

}  // namespace

bool ExpandLZ(u8* dst, const u8* src, u32 size, u32 srcLen, u32 minMatch) {
    // Nothing to write counts as success, even with null pointers.
    if (size == 0) return true;
    if (!dst || !src) return false;
    return Expand<false>(dst, src, size, srcLen, minMatch, 0);
}

bool ExpandLZInPlace(u8* buf, u32 size, u32 srcOffset, u32 srcLen, u32 minMatch) {
    if (size == 0) return true;
    if (!buf) return false;
    return Expand<true>(buf, buf + srcOffset, size, srcLen, minMatch, srcOffset);
}

// ---- Two-step loader -------------------------------------------------------

namespace {

// The last failed load: its archive and whether it met damage or found no
// room. Only the failure that ends a run is named at its end; an earlier one
// that the game got past (a blank entry probed, an overlay left out) must not
// colour a later lack of room.
std::string s_lastFailArchive;
bool s_lastFailDamaged;

void NoteDamage(const char* path) {
    s_lastFailArchive = path ? path : "";
    s_lastFailDamaged = true;
}

void NoteNoRoom(const char* path) {
    s_lastFailArchive = path ? path : "";
    s_lastFailDamaged = false;
}

// Not there at all: whatever an earlier load of it found, it is not damaged.
void NoteMissing(const char* path) { NoteNoRoom(path); }

// A copy, because HQF_LoadClose gets no path and still reports failures under this name after
// HQF_Init has returned.
char s_path[256];   // for the loader's warnings
s32 s_index;
s32 s_dataOffset;   // where the open entry's data starts in its archive

// Read may deliver less than asked, so this goes on until all n bytes are there. A result of zero
// or below, such as the end of the file, fails the whole read and leaves buf partly filled.
bool ReadFull(s32 handle, void* buf, u32 n) {
    u8* p = static_cast<u8*>(buf);
    while (n > 0) {
        s32 r = Read(handle, p, n);
        if (r <= 0) return false;
        p += r;
        n -= (u32)r;
    }
    return true;
}

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
u32 GetU32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

// May be called with nothing open: handle 0 means none, and resetting it keeps a second call from
// closing the same archive again.
void CloseArchive() {
    if (HQF_File) Close(HQF_File);
    HQF_File = 0;
}

// A valid stream whose output would overtake its own unread input cannot be
// expanded in place: it is read again into a buffer of its own.
bool ExpandApart(u8* out, const T_HQR_ENTRY_HEADER& h) {
    // The failed attempt in place has written over the packed bytes, so they must come from the
    // archive again. This works only while HQF_File is still open.
    std::vector<u8> packed(h.packed);
    return Seek(HQF_File, s_dataOffset, SEEK_FROM_START) == s_dataOffset &&
           ReadFull(HQF_File, packed.data(), h.packed) && ExpandLZ(out, packed.data(), h.size, h.packed, h.method + 1u);
}

// Shared exit for the checks in HQF_Init. It files the failure under s_path, which must therefore
// be set first, and its 0 becomes the result of HQF_Init.
u32 FailInit() {
    NoteDamage(s_path);
    HQF_header = {};
    CloseArchive();
    return 0;
}

}  // namespace

// Reads the offset-table words 0 (the table's size) and index of an archive in
// one opening; false when the archive cannot be read there.
static bool TableWords(const char* path, s32 index, u32* first, u32* word) {
    const s32 h = OpenRead(path);
    if (!h) return false;
    u8 b[4];
    bool ok = ReadFull(h, b, 4);
    if (ok) *first = GetU32(b);
    // The limit keeps 4 * index within s32: the largest index let through, 0x1FFFFFFF, gives
    // 0x7FFFFFFC. Index 0 needs no second read, since b still holds word 0.
    if (ok && index > 0)
        ok = index < 0x20000000 && Seek(h, 4 * index, SEEK_FROM_START) == 4 * index && ReadFull(h, b, 4);
    Close(h);
    if (ok) *word = GetU32(b);
    return ok;
}

u32 HQR_EntryCount(const char* path) {
    u32 first = 0, word = 0;
    return TableWords(path, 0, &first, &word) ? first / 4 : 0;
}

bool HQR_HasEntry(const char* path, s32 index) {
    u32 first = 0, offset = 0;
    // The index is also held against the table's length, because a word beyond the table is entry
    // data that could pass for an offset.
    return index >= 0 && TableWords(path, index, &first, &offset) && (u32)index < first / 4 && offset != 0;
}

u32 HQF_Init(const char* path, s32 index) {
    HQF_header = {};
    if (!path) path = "";
    snprintf(s_path, sizeof s_path, "%s", path);
    s_index = index;
    HQF_File = OpenRead(path);
    if (!HQF_File) {
        NoteMissing(path);
        printf("Error loading file %s\n", path);
        fflush(stdout);
        return 0;
    }
    if (index < 0) {
        // The caller's fault, not the archive's.
        CloseArchive();
        return 0;
    }

    u8 word[4];
    if (!ReadFull(HQF_File, word, 4)) return FailInit();
    s32 tableLength = (s32)GetU32(word);
    // The length is signed: a first word with its top bit set turns negative and rejects every
    // index. Passing this test also keeps 4 * index below from overflowing.
    if (index >= tableLength / 4) return FailInit();

    if (Seek(HQF_File, 4 * index, SEEK_FROM_START) != 4 * index) return FailInit();
    if (!ReadFull(HQF_File, word, 4)) return FailInit();
    s32 offset = (s32)GetU32(word);
    if (offset <= 0) return FailInit();

    u8 raw[kHqrEntryHeaderSize];
    if (Seek(HQF_File, offset, SEEK_FROM_START) != offset || !ReadFull(HQF_File, raw, sizeof raw)) {
        Log_Warn("HQR %s: entry %d has no header (offset %d)", path, index, offset);
        return FailInit();
    }
    T_HQR_ENTRY_HEADER h;
    h.size = GetU32(raw);
    h.packed = GetU32(raw + 4);
    h.method = (u16)(raw[8] | raw[9] << 8);
    // A stream may be longer than its output by at most the slack, or it could not lie in a buffer
    // of size + 512. A size of 1000 allows packed up to 1512, where the stream starts at offset 0.
    if (h.method != 0 && (u64)h.size + kHqrSlack < h.packed) {
        Log_Warn("HQR %s: entry %d is damaged (compressed %u, size %u)", path, index, h.packed, h.size);
        return FailInit();
    }
    // Zero is the failure result, so an empty entry cannot be reported as loaded.
    if (h.size == 0) return FailInit();
    // What the entry claims must fit its file, so that no caller sizes a
    // buffer by a claim the data cannot back: the stored bytes must be there
    // (a short file fails quietly, as a short read would), and a stream never
    // expands more than 9 times (a flag byte and eight 2-byte copies of at
    // most 18 bytes each give 144 bytes from 17).
    const s32 end = Seek(HQF_File, 0, SEEK_FROM_END);
    const s64 left = (s64)end - offset - (s64)kHqrEntryHeaderSize;
    if (end < 0 || (s64)(h.method == 0 ? h.size : h.packed) > left) return FailInit();
    if (h.method != 0 && (u64)h.size > 9ull * h.packed) {
        Log_Warn("HQR %s: entry %d is damaged (compressed %u, size %u)", path, index, h.packed, h.size);
        return FailInit();
    }
    const s32 data = offset + (s32)kHqrEntryHeaderSize;
    // Measuring the file moved the position to its end. HQF_LoadClose reads from wherever the
    // archive stands, so it has to be put back at the data.
    if (Seek(HQF_File, data, SEEK_FROM_START) != data) return FailInit();
    s_dataOffset = data;
    // Published only after every check has passed; until then the header stays zeroed.
    HQF_header = h;
    return h.size;
}

u32 HQF_LoadClose(void* dst, u64 capacity) {
    if (!HQF_File) return 0;
    const T_HQR_ENTRY_HEADER h = HQF_header;
    u8* out = static_cast<u8*>(dst);
    u32 result = 0;
    // With a null destination and a known method, the archive is merely closed and 0 returned.
    if (h.method <= 2 && out) {
        u64 needed = h.method == 0 ? (u64)h.size : (u64)h.size + kHqrSlack;
        if (needed > capacity) {
            NoteNoRoom(s_path);
            Log_Warn("HQR %s: entry %d does not fit its buffer (%llu bytes needed, %llu given)", s_path, s_index,
                     (unsigned long long)needed, (unsigned long long)capacity);
        } else if (h.method == 0) {
            if (ReadFull(HQF_File, out, h.size)) result = h.size;
            else NoteDamage(s_path);
        } else {
            // Puts the end of the stream at the end of the size + 512 bytes: size 1000 and packed
            // 600 start it at 912 and end it at 1512. The check in HQF_Init keeps this from going
            // below zero.
            u32 srcOffset = (u32)((u64)h.size + kHqrSlack - h.packed);
            if (ReadFull(HQF_File, out + srcOffset, h.packed)) {
                // The second buffer is made only if expansion in place fails. A damaged stream
                // fails both ways, while one that merely overtook its input succeeds on the
                // second. method + 1 is the minimum match.
                if (ExpandLZInPlace(out, h.size, srcOffset, h.packed, h.method + 1u) || ExpandApart(out, h))
                    result = h.size;
                else {
                    NoteDamage(s_path);
                    Log_Warn("HQR %s: entry %d is damaged (compressed %u, size %u)", s_path, s_index, h.packed,
                             h.size);
                }
            } else {
                NoteDamage(s_path);
            }
        }
    } else if (h.method > 2) {
        NoteDamage(s_path);
    }
    CloseArchive();
    return result;
}

u32 Load_HQR(const char* path, void* dst, u64 capacity, s32 index) {
    if (!HQF_Init(path, index)) return 0;
    return HQF_LoadClose(dst, capacity);
}

namespace {
bool s_lastFailureUnreadable;
}  // namespace

void* LoadMalloc_HQR(const char* path, s32 index) {
    LoadMallocFileSize = 0;
    // Assumed until shown otherwise: only a failed allocation below changes it, so a failure of
    // either loader step counts as unreadable.
    s_lastFailureUnreadable = true;
    u32 size = HQF_Init(path, index);
    if (!size) return nullptr;
    u64 capacity = (u64)size + kHqrSlack;
    void* block = NormMalloc(capacity);
    if (!block) {
        s_lastFailureUnreadable = false;
        NoteNoRoom(path);
        CloseArchive();
        return nullptr;
    }
    if (!HQF_LoadClose(block, capacity)) {
        NormFree(block);
        return nullptr;
    }
    LoadMallocFileSize = size;
    return block;
}

// ---- Resource caches --------------------------------------------------------

T_HQR_HEADER* HQR_Init_Ressource(const char* name, u32 capacity, u32 maxBlocs) {
    if (!name) name = "";
    // Name holds 255 characters and a terminator; a longer path would be cut and then name some
    // other file.
    if (strlen(name) > 255) {
        Log_Warn("HQR: archive path too long (%zu characters): %.64s...", strlen(name), name);
        return nullptr;
    }
    if (*name && FileSize(name) == 0) return nullptr;
    // Header and records share one block, sized in 64 bits so that a large maxBlocs cannot wrap
    // the product.
    u64 headerBytes = sizeof(T_HQR_HEADER) + (u64)maxBlocs * sizeof(T_HQR_BLOC);
    auto* cache = static_cast<T_HQR_HEADER*>(NormMalloc(headerBytes));
    u8* data = static_cast<u8*>(NormMalloc((u64)capacity + kHqrSlack));
    if (!cache || !data) {
        NoteNoRoom(name);
        NormFree(cache);
        NormFree(data);
        return nullptr;
    }
    cache->SizeBuffer = capacity;
    cache->FreeSize = capacity;
    cache->MaxBlocs = maxBlocs;
    cache->NbBlocs = 0;
    cache->PtrBuffer = data;
    cache->Fixup = nullptr;
    snprintf(cache->Name, sizeof cache->Name, "%s", name);
    cache->Blocs = reinterpret_cast<T_HQR_BLOC*>(cache + 1);
    return cache;
}

namespace {
// Initialised for its side effect: the comma expression stores the hook during static
// initialisation and then yields true.
const bool s_endHooked = (g_endHooks.entryUnreadable = HQR_LastFailureUnreadable, true);

void* FailGet(T_HQR_HEADER* cache, s32 index, bool unreadable = false) {
    // Set before the hook runs, so that a hook asking HQR_LastFailureUnreadable gets the answer
    // for this failure.
    s_lastFailureUnreadable = unreadable;
    if (HQRGetErrorFunc) HQRGetErrorFunc(cache ? cache->Name : "", index);
    return nullptr;
}
}  // namespace

bool HQR_LastFailureUnreadable() { return s_lastFailureUnreadable; }

bool HQR_ArchiveDamaged(const char* path) {
    // Paths are compared as text; another spelling of the same file does not match.
    return path && *path && s_lastFailDamaged && s_lastFailArchive == path;
}

void HQR_NoteNoRoom(const char* path) { NoteNoRoom(path); }
void HQR_NoteDamaged(const char* path) { NoteDamage(path); }

namespace {
const bool s_damageHooked = (g_endHooks.archiveDamaged = HQR_ArchiveDamaged, true);
}  // namespace

void* HQR_Get(T_HQR_HEADER* cache, s32 index, u32* sizeOut) {
    if (!cache || index < 0) return FailGet(cache, index);

    for (u32 i = 0; i < cache->NbBlocs; i++) {
        T_HQR_BLOC& b = cache->Blocs[i];
        if (b.Index == index) {
            // A refused entry is stamped too, so it ages like any other and is not reread while it
            // stays in use.
            b.Time = TimerSystemHR;
            if (b.Refused) {
                NoteDamage(cache->Name);
                return nullptr;
            }
            if (sizeOut) *sizeOut = b.Size;
            return b.Ptr;
        }
    }

    // The size is needed before room can be made, and an entry rejected here costs the cache none
    // of its held entries.
    u32 size = HQF_Init(cache->Name, index);
    if (!size) return FailGet(cache, index, true);

    // Bytes and records can both run out. With 100 bytes free and 250 wanted, evicting 80 and then
    // 120 gives 180, then 300, and the loop ends.
    while (size > cache->FreeSize || cache->NbBlocs == cache->MaxBlocs) {
        // Even the empty cache cannot take the entry. HQF_LoadClose will not run, so the archive
        // is closed here.
        if (cache->NbBlocs == 0) {
            NoteNoRoom(cache->Name);
            HQF_header = {};
            CloseArchive();
            return FailGet(cache, index);
        }
        // On equal times the strict comparison keeps the earlier record, which was loaded first
        // since compaction preserves the order.
        u32 victim = 0;
        for (u32 i = 1; i < cache->NbBlocs; i++)
            if (cache->Blocs[i].Time < cache->Blocs[victim].Time) victim = i;
        if (HQRGetDelFunc) HQRGetDelFunc(cache->Name, index);
        // Saved now, because compaction overwrites the victim's record.
        u32 victimSize = cache->Blocs[victim].Size;
        u32 last = cache->NbBlocs - 1;
        if (victim != last) {
            // Closes the gap. With sizes 100, 50 and 70 and the first evicted, 120 bytes move down
            // by 100 and both remaining pointers drop by 100. The ranges may overlap, hence
            // memmove.
            u8* from = cache->Blocs[victim + 1].Ptr;
            u8* end = cache->Blocs[last].Ptr + cache->Blocs[last].Size;
            memmove(cache->Blocs[victim].Ptr, from, (size_t)(end - from));
            for (u32 j = victim + 1; j <= last; j++) {
                cache->Blocs[j - 1] = cache->Blocs[j];
                cache->Blocs[j - 1].Ptr -= victimSize;
            }
        }
        cache->NbBlocs--;
        cache->FreeSize += victimSize;
    }

    T_HQR_BLOC& b = cache->Blocs[cache->NbBlocs];
    b.Index = index;
    b.Time = TimerSystemHR;
    // Held entries have no gaps, so the used byte count is also the offset of the free space: 1000
    // in all with 300 free gives 700.
    b.Ptr = cache->PtrBuffer + (cache->SizeBuffer - cache->FreeSize);
    b.Size = size;
    b.Refused = 0;
    // The slack behind the data area lets an entry that fills FreeSize exactly still expand in
    // place. On failure the record is not counted yet, so the table is unchanged.
    if (!HQF_LoadClose(b.Ptr, (u64)cache->FreeSize + kHqrSlack)) return FailGet(cache, index, true);
    // A Fixup must not load from this same cache: the new record is not counted yet, and a nested
    // miss would take the same record and bytes.
    if (cache->Fixup) {
        HQR_FixupName = cache->Name;
        HQR_FixupIndex = index;
        s_fixupRefused = false;
        cache->Fixup(b.Ptr, size);
        b.Refused = s_fixupRefused ? 1 : 0;
        s_fixupRefused = false;
        HQR_FixupName = nullptr;
        HQR_FixupIndex = -1;
    }
    cache->NbBlocs++;
    cache->FreeSize -= size;
    // A refused entry was read whole: its archive is there and damaged.
    if (b.Refused) {
        NoteDamage(cache->Name);
        return nullptr;
    }
    if (sizeOut) *sizeOut = size;
    return b.Ptr;
}

void HQR_Set_Fixup(T_HQR_HEADER* cache, HQR_FixupFn fn) {
    // Affects later loads only; entries already held are not passed through fn.
    if (cache) cache->Fixup = fn;
}

void HQR_Reset_Ressource(T_HQR_HEADER* cache) {
    if (!cache) return;
    // Only the bookkeeping is cleared. Pointers handed out earlier now lead to bytes that the next
    // loads overwrite.
    cache->NbBlocs = 0;
    cache->FreeSize = cache->SizeBuffer;
}

void HQR_Change_Ressource(T_HQR_HEADER* cache, const char* name) {
    if (!cache) return;
    if (!name) name = "";
    if (strlen(name) > 255) {
        Log_Warn("HQR: archive path too long (%zu characters): %.64s...", strlen(name), name);
        name = "";
    }
    snprintf(cache->Name, sizeof cache->Name, "%s", name);
    // Records are found by entry number alone, so entries of the former archive would otherwise be
    // returned as hits for the new one.
    HQR_Reset_Ressource(cache);
}

void HQR_Free_Ressource(T_HQR_HEADER* cache) {
    if (!cache) return;
    // The data area goes first, since its pointer is stored in the header block.
    NormFree(cache->PtrBuffer);
    NormFree(cache);
}
