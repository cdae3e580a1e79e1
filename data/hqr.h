#pragma once
// HQR archives and resource caches.
//
// Archive layout (little-endian): a table of u32 offsets at file offset 0, one
// per entry, whose length is the first offset (N = offset[0] / 4); an offset
// <= 0 marks an absent entry. At each entry's offset a 10-byte header {u32 size
// (unpacked), u32 packed (stored bytes for methods 1 and 2), u16 method} is
// followed by `size` plain bytes (method 0) or `packed` bytes of LZSS stream
// (method 1: minimum match 2, method 2: minimum match 3).
//
// A packed entry is expanded in place: read to offset size + 512 - packed of
// the destination and expanded towards its start. Every buffer that receives
// an entry is therefore given size + 512 bytes; stored entries need only size.
// Main thread only: the loader state is global, cache pointers move on misses.
#include "platform/types.h"
#include "platform/timer.h"  // TimerSystemHR time-stamps cache entries

constexpr u32 kHqrEntryHeaderSize = 10;
constexpr u32 kHqrSlack = 512;   // room after an entry for expansion in place

// ---- The LZSS stream -------------------------------------------------------
// Expands a stream of srcLen bytes into exactly size bytes at dst, with the
// given minimum match (2 or 3). Anything after the size-th output byte is
// ignored. False for a damaged stream: one that ends early, or a token that
// reaches back before the start of the output. Never reads or writes outside
// src[0, srcLen) and dst[0, size). src and dst must not overlap.
bool ExpandLZ(u8* dst, const u8* src, u32 size, u32 srcLen, u32 minMatch);

// The same, for a stream that lies in buf[srcOffset, srcOffset + srcLen) and
// expands into buf[0, size) of the same buffer. False also when a write would
// overtake input that has not been read yet (some valid streams do that with
// a small margin); buf's content is then undefined.
bool ExpandLZInPlace(u8* buf, u32 size, u32 srcOffset, u32 srcLen, u32 minMatch);

// ---- Two-step loader -------------------------------------------------------
struct T_HQR_ENTRY_HEADER {
    u32 size;     // unpacked length
    u32 packed;   // stored stream length (methods 1, 2)
    u16 method;   // 0 stored, 1 LZSS min match 2, 2 LZSS min match 3
};

extern s32 HQF_File;                   // archive left open by HQF_Init, 0 when none
extern T_HQR_ENTRY_HEADER HQF_header;   // header of the entry HQF_Init found
extern u32 LoadMallocFileSize;         // size of the entry last loaded by LoadMalloc_HQR

// Opens the archive, checks the entry and leaves the archive open at its data.
// Returns the unpacked size, 0 on any failure (archive closed, state cleared).
// A caller that wants only the size closes HQF_File itself.
u32 HQF_Init(const char* path, s32 index);
// Reads (and expands) the entry HQF_Init found into dst, which holds capacity
// bytes; refuses an entry that needs more (size, or size + 512 when packed).
// Always closes the archive. Returns the size, 0 on failure.
u32 HQF_LoadClose(void* dst, u64 capacity);
// Both steps in one call.
u32 Load_HQR(const char* path, void* dst, u64 capacity, s32 index);
// Loads the entry into a fresh NormMalloc block of size + 512 bytes (free it
// with NormFree) and sets LoadMallocFileSize; null and 0 on failure.
void* LoadMalloc_HQR(const char* path, s32 index);

// The number of entries of an archive, from its offset table (first offset / 4);
// 0 when it cannot be opened or read.
u32 HQR_EntryCount(const char* path);
// Whether the archive's offset table gives entry index a place (a non-zero
// offset), without reading the entry.
bool HQR_HasEntry(const char* path, s32 index);

// ---- Resource caches --------------------------------------------------------
typedef void (*HQR_FixupFn)(void* data, u32 size);
typedef void (*HQR_HookFn)(const char* name, int index);

struct T_HQR_BLOC {
    s32 Index;   // archive entry number
    u8* Ptr;     // its data inside the data area
    u32 Size;    // unpacked size
    u32 Time;    // TimerSystemHR at the last use
    u32 Refused; // the Fixup refused the entry: HQR_Get answers null for it
};

// Made by HQR_Init_Ressource as one block: this header followed by MaxBlocs
// records. Held entries lie back to back from PtrBuffer in table order and
// the free space is always at the end.
struct T_HQR_HEADER {
    u32 SizeBuffer;       // capacity of the data area (area is SizeBuffer + 512 bytes)
    u32 FreeSize;         // SizeBuffer - sum of the held Sizes
    u32 MaxBlocs;
    u32 NbBlocs;
    u8* PtrBuffer;
    HQR_FixupFn Fixup;    // run on every freshly loaded entry, may be null
    char Name[256];       // archive path, empty when unbound
    T_HQR_BLOC* Blocs;    // MaxBlocs records, right after this header
};

// Failure hook of HQR_Get (name, requested index); null by default. The main
// entry installs ErrorHQRGet.
extern HQR_HookFn HQRGetErrorFunc;
// Called once per entry evicted to make room (name, requested index).
extern HQR_HookFn HQRGetDelFunc;
// Archive path and entry number of the entry a Fixup is running on (null and
// -1 outside a Fixup call), so that a fix-up can name what it refuses.
extern const char* HQR_FixupName;
extern s32 HQR_FixupIndex;
// Called by a Fixup on an entry it cannot accept. The entry keeps its place in
// the cache, so that it is read and refused once, but HQR_Get answers null for
// it (without the failure hook: the fix-up has logged why) until it is evicted;
// each such answer counts as a load that met damage in the archive.
// The flag lives outside the entry, so even an entry too short to be marked in
// its own bytes stays refused.
void HQR_RefuseEntry();


// A non-empty name must be at most 255 characters and name a non-empty archive.
T_HQR_HEADER* HQR_Init_Ressource(const char* name, u32 capacity, u32 maxBlocs);
// The entry's data inside the cache, loaded on a miss (evicting the least
// recently used entries and compacting). Valid until the next miss on this
// cache. Null on failure, after HQRGetErrorFunc; null also for an entry that
// its Fixup refused.
void* HQR_Get(T_HQR_HEADER* cache, s32 index, u32* size = nullptr);
// True when the last failed HQR_Get or LoadMalloc_HQR could not read its entry
// (the archive missing or empty, cut off, its table or the entry damaged);
// false when there was no room for it.
bool HQR_LastFailureUnreadable();
// True when the last failed load was from the archive at path and met an
// entry that could not be read (its table or the entry cut off or garbled, the
// entry absent, its packed data damaged, the entry refused by its cache's
// Fixup): the archive is there and damaged,
// which is what the end of a run calls it. A later failure, of any archive,
// replaces it.
bool HQR_ArchiveDamaged(const char* path);
// For a caller that finds by itself that an entry of the archive at path has
// no room: the failure that ends the run is then a lack of room.
void HQR_NoteNoRoom(const char* path);
// For a caller that finds by itself that an entry of the archive at path,
// read in full, cannot be used (too short, its content out of bounds): the
// failure that ends the run is then damage.
void HQR_NoteDamaged(const char* path);
void HQR_Set_Fixup(T_HQR_HEADER* cache, HQR_FixupFn fn);
void HQR_Reset_Ressource(T_HQR_HEADER* cache);
// Rebinds to another archive (empty name unbinds) and drops every entry. A
// name over 255 characters leaves the cache unbound.
void HQR_Change_Ressource(T_HQR_HEADER* cache, const char* name);
void HQR_Free_Ressource(T_HQR_HEADER* cache);
