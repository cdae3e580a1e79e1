/*
 * Derives the resource cache capacities from the machine's RAM and lays out the main buffer, one
 * allocation divided into the regions of ListMem. SetMainBufferScreenRows has to run before
 * InitMainBuffer, because some regions get their size only from the screen. InitMainBuffer then
 * enlarges or sets sizes from what the archives report, rounds them and points each region's
 * global at its part. FreeMainBuffer releases it all and clears those pointers, and InitMainBuffer
 * calls it itself when a buffer already exists.
 */
#include "data/memory.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "platform/theend.h"
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Resource cache capacities ----------------------------------------------

u32 SpriteMem, ObjFixMem, Anim3DSMem, AnimMem, BodyMem, SampleMem;
u32 IsleObjMem, CubeInfosMem, ListDecorsMem, MapPGroundMem, ListTexDefMem;
u32 MapSommetYMem, MapIntensityMem;

namespace {

u32 GetU32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
u16 GetU16(const u8* p) { return (u16)(p[0] | p[1] << 8); }

void GameDataPath(char* out, const char* name) { DiscoverEndingAndAppend(out, directoriesResDir, name); }

// Loads one entry whole into a scratch block (size + 512 bytes); null on failure.
u8* LoadScratch(const char* path, s32 index, u32* size) {
    *size = HQF_Init(path, index);
    if (!*size) return nullptr;
    u64 capacity = (u64)*size + kHqrSlack;
    u8* block = static_cast<u8*>(NormMalloc(capacity));
    if (!block) {
        // HQF_LoadClose, which would close the archive, is not reached on this path.
        Close(HQF_File);
        HQF_File = 0;
        return nullptr;
    }
    if (!HQF_LoadClose(block, capacity)) {
        NormFree(block);
        return nullptr;
    }
    return block;
}

void Floor(u32& v, u32 floor) { v = std::max(v, floor); }
void Ceiling(u32& v, u32 ceiling) { v = std::min(v, ceiling); }

}  // namespace

void AdjustHQRMem() {
    int ram = g_platform.RAM ? g_platform.RAM() : 0;
    // RAM is taken in megabytes and capped at 1 GiB, which also stands in for a negative answer.
    // The cap holds s to 67108864, so the 32-bit products below cannot overflow.
    u64 bytes = ram < 0 ? (1ull << 30) : std::min<u64>((u64)ram << 20, 1ull << 30);
    u32 s = (u32)(bytes >> 4);
    u32 t = (u32)(bytes >> 5);

    SpriteMem = ObjFixMem = t;
    Anim3DSMem = AnimMem = BodyMem = s;
    SampleMem = IsleObjMem = s + t;
    MapPGroundMem = (4 * s) / 5;
    CubeInfosMem = (2 * s) / 50;
    ListTexDefMem = 9 * CubeInfosMem;
    MapSommetYMem = (2 * s) / 5;
    ListDecorsMem = MapIntensityMem = (2 * s) / 10;

    u32 minima[3] = {0, 0, 0};
    char path[256];
    GameDataPath(path, "ress.hqr");
    u32 size = 0;
    if (u8* scratch = LoadScratch(path, 2, &size)) {
        // Only words that lie wholly inside the entry are read. A missing one stays 0 and so sets
        // no floor.
        for (u32 i = 0; i < 3 && 4 * i + 4 <= size; i++) minima[i] = GetU32(scratch + 4 * i);
        NormFree(scratch);
    }

    Floor(SpriteMem, 30000);
    Floor(Anim3DSMem, 100000);
    Floor(SampleMem, 150000);
    Floor(AnimMem, 40000);
    Floor(BodyMem, 110000);
    Floor(ObjFixMem, 50000);
    Floor(IsleObjMem, minima[1]);
    Floor(ListDecorsMem, minima[0]);
    Floor(ListTexDefMem, minima[2]);
    // The limits are the last values whose quotient falls short: 4999 / 50 is 99, 163839 / 5 is
    // 32767 and 42249 / 5 is 8449. ListTexDefMem was computed from CubeInfosMem before this
    // adjustment.
    if (2 * s <= 4999) CubeInfosMem = 100;
    if (4 * s <= 163839) MapPGroundMem = 32768;
    if (2 * s <= 42249) MapSommetYMem = MapIntensityMem = 8450;

    // Applied last, so a ceiling wins even over a minimum read from the archive.
    Ceiling(SpriteMem, 200000);
    Ceiling(Anim3DSMem, 300000);
    Ceiling(SampleMem, 600000);
    Ceiling(AnimMem, 400000);
    Ceiling(BodyMem, 300000);
    Ceiling(ObjFixMem, 300000);
    Ceiling(IsleObjMem, 16000000);
    Ceiling(CubeInfosMem, 1000);
    Ceiling(ListDecorsMem, 200000);
    Ceiling(MapPGroundMem, 500000);
    Ceiling(ListTexDefMem, 200000);
    Ceiling(MapSommetYMem, 300000);
    Ceiling(MapIntensityMem, 200000);
}

// ---- Main buffer ----------------------------------------------------------------

u8* MainBuffer = nullptr;
u64 SizeOfMemAllocated = 0;
u8 *PtrZBuffer, *ScreenAux, *BufSpeak, *BufferMaskBrick, *BufMap, *TabBlock;
u8 *ListFlowDots, *PtrXplPalette, *BufferSmack, *ImageStaging;
u8* BufCube = nullptr;
u8* BufferBrick = nullptr;
u8 BkgHeader[kBkgHeaderSize];
u8 TabAllCube[kTabAllCubeSize];
u64 PtrSceneMem, BufferFile3DMem, TabPartFlowMem, BufferPofMem, BufferImpactMem;

// The order here is the order in memory, and the sizing code addresses regions by number, so
// moving an entry means changing those numbers too. Sizes given here are fixed; the zeros are
// filled in before allocation.
T_MEM_REGION ListMem[kMemRegions] = {
    {&PtrZBuffer, 0},          {&ScreenAux, 0},      {&BufSpeak, 0},      {&Screen, 0},
    {&BufferMaskBrick, 0},     {&BufMap, 0},         {&TabBlock, 0},      {&ListFlowDots, 40000},
    {&PtrXplPalette, 132396},  {&BufferSmack, 100000}, {&ImageStaging, 307712},
};

namespace {
constexpr u64 kGridBytes = 204800;                    // BufCube, ahead of BufferBrick
constexpr u64 kBrickRegionExtra = kGridBytes + 512;   // added to the brick set size
bool s_isolated = false;                              // the regions are blocks of their own
}  // namespace

void SetMainBufferScreenRows(u32 width, u32 height) {
    // For 640 by 480, n is 307200, which gives 614400 bytes for region 0 and 307712 for each of
    // the next three.
    u64 n = (u64)width * height;
    ListMem[0].Size = n * 2;
    ListMem[1].Size = std::max<u64>(n + 512, 307712);
    ListMem[2].Size = n + 512;
    ListMem[3].Size = n + 512;
}

// Finds the largest unpacked size among entries first to end - 1 by reading headers only. The
// result is 0 when nothing could be read.
u32 MaxResSize(const char* path, s32 first, s32 end) {
    s32 h = OpenRead(path);
    if (!h) return 0;
    u32 largest = 0;
    u8 word[4];
    if (Read(h, word, 4) == 4) {
        s64 tableLength = (s32)GetU32(word);
        for (s64 index = std::max(first, 0); 4 * index < tableLength && index < end; index++) {
            // An unreadable table word ends the scan, whereas an absent entry or unreadable header
            // below skips just that entry.
            if (Seek(h, (s32)(4 * index), SEEK_FROM_START) != 4 * index || Read(h, word, 4) != 4) break;
            s32 offset = (s32)GetU32(word);
            if (offset <= 0) continue;
            u8 raw[kHqrEntryHeaderSize];
            if (Seek(h, offset, SEEK_FROM_START) != offset || Read(h, raw, sizeof raw) != (s32)sizeof raw) continue;
            largest = std::max(largest, GetU32(raw));
        }
    }
    Close(h);
    return largest;
}

void FreeMainBuffer() {
    // Tells which allocation exists. When isolated, MainBuffer is only an alias of region 0 and
    // must not be freed a second time.
    if (s_isolated) {
        for (T_MEM_REGION& r : ListMem) NormFree(*r.Ptr);
    } else {
        NormFree(MainBuffer);
    }
    for (T_MEM_REGION& r : ListMem) *r.Ptr = nullptr;
    MainBuffer = nullptr;
    BufCube = nullptr;
    BufferBrick = nullptr;
    SizeOfMemAllocated = 0;
    s_isolated = false;
}

void InitMainBuffer() {
    if (MainBuffer) FreeMainBuffer();

    // Background archive: header and per-scene table. Missing data leaves
    // zeros, and the sizes fall back to the screen sizes and the floors.
    memset(BkgHeader, 0, sizeof BkgHeader);
    memset(TabAllCube, 0, sizeof TabAllCube);
    char bkg[256];
    GameDataPath(bkg, "zrn_bkg.hqr");
    u32 size = 0;
    if (u8* p = LoadScratch(bkg, 0, &size)) {
        // A short entry leaves the rest zeroed and a long one is cut to the array.
        memcpy(BkgHeader, p, std::min<u32>(size, kBkgHeaderSize));
        NormFree(p);
    }
    s32 tableEntry = (s32)GetU16(BkgHeader + 6) + GetU16(BkgHeader + 8);
    if (u8* p = LoadScratch(bkg, tableEntry, &size)) {
        memcpy(TabAllCube, p, std::min<u32>(size, kTabAllCubeSize));
        NormFree(p);
    }

    // PtrZBuffer and BufCube both start at region 0, with BufferBrick behind BufCube. The region
    // takes the larger need, and writing through one overwrites the other.
    ListMem[0].Size = std::max<u64>(ListMem[0].Size, (u64)GetU32(BkgHeader + 20) + kBrickRegionExtra);
    // The larger of the scanned sizes and the header's own figure counts; the 512 added further
    // down is the room for expansion in place.
    u64 r1 = std::max(MaxResSize(bkg, GetU16(BkgHeader + 0), GetU16(BkgHeader + 2)), GetU32(BkgHeader + 12));
    u64 r2 = std::max(MaxResSize(bkg, GetU16(BkgHeader + 4), GetU16(BkgHeader + 6)), GetU32(BkgHeader + 16));
    ListMem[3].Size = std::max<u64>(ListMem[3].Size, 193800);
    ListMem[6].Size = r2 + 512;
    ListMem[4].Size = GetU32(BkgHeader + 24);
    ListMem[5].Size = r1 + 512;

    char path[256];
    GameDataPath(path, "scene.hqr");
    PtrSceneMem = 512;
    if (u8* p = LoadScratch(path, 0, &size)) {
        if (size >= 4) PtrSceneMem += GetU32(p);
        NormFree(p);
    }

    GameDataPath(path, "ress.hqr");
    u64* const entrySizes[4] = {&BufferFile3DMem, &TabPartFlowMem, &BufferPofMem, &BufferImpactMem};
    for (int i = 0; i < 4; i++) {
        // Only the size is wanted, so the archive is closed here instead of by HQF_LoadClose. A
        // failed lookup leaves just the 512 bytes of slack.
        u32 entrySize = HQF_Init(path, 44 + i);
        if (HQF_File) {
            Close(HQF_File);
            HQF_File = 0;
        }
        *entrySizes[i] = (u64)entrySize + 512;
    }

    SizeOfMemAllocated = 0;
    for (T_MEM_REGION& r : ListMem) {
        // Rounds up to a multiple of 16, so every region starts at such an offset: 132396 becomes
        // 132400.
        r.Size = (r.Size + 15) & ~(u64)15;
        SizeOfMemAllocated += r.Size;
    }

    // Gives each region a block of its own, so that running off its end does not land silently in
    // the next region.
    if (getenv("ZARN_DBG_ISOLATE")) {
        s_isolated = true;
        for (T_MEM_REGION& r : ListMem) {
            *r.Ptr = static_cast<u8*>(NormMalloc(r.Size + 256));
            if (!*r.Ptr) TheEnd(END_NO_MEMORY, "MainBuffer");
        }
        // Must not stay null, or a later InitMainBuffer would not see that regions exist and would
        // leave them allocated.
        MainBuffer = PtrZBuffer;
        BufCube = PtrZBuffer;
        BufferBrick = PtrZBuffer + kGridBytes;
        fprintf(stderr, "[dbg] regions isolated for ASan\n");
        return;
    }

    MainBuffer = static_cast<u8*>(NormMalloc(SizeOfMemAllocated));
    if (!MainBuffer) TheEnd(END_NO_MEMORY, "MainBuffer");
    u8* p = MainBuffer;
    for (T_MEM_REGION& r : ListMem) {
        *r.Ptr = p;
        p += r.Size;
    }
    // Region 0 starts the buffer: its first 204800 bytes are BufCube, and BufferBrick follows.
    BufCube = MainBuffer;
    BufferBrick = MainBuffer + kGridBytes;
}
