#pragma once
// How the engine's memory is laid out: 32-byte-aligned blocks, the capacities
// of the resource caches, and the main buffer carved into eleven work regions.
// Main thread only.
#include <cstddef>
#include "platform/types.h"

// ---- Aligned blocks: NormMalloc, NormFree ------------------------------------
#include "platform/aligned.h"

// ---- Resource cache capacities (bytes), set by AdjustHQRMem ------------------
extern u32 SpriteMem, ObjFixMem, Anim3DSMem, AnimMem, BodyMem, SampleMem;
extern u32 IsleObjMem, CubeInfosMem, ListDecorsMem, MapPGroundMem, ListTexDefMem;
extern u32 MapSommetYMem, MapIntensityMem;

// Sizes the caches from the platform's memory report (capped at 1 GiB, a
// negative report counts as more) and from the three minima (u32) at the
// start of entry 2 of "ress.hqr" in the game-data folder, within fixed floors
// and ceilings.
void AdjustHQRMem();

// ---- Main buffer ----------------------------------------------------------------
struct T_MEM_REGION {
    u8** Ptr;    // the global that receives the region
    u64 Size;    // bytes; rounded up to a multiple of 16 by InitMainBuffer
};
constexpr int kMemRegions = 11;
// Rows in order: PtrZBuffer, ScreenAux, BufSpeak, Screen, BufferMaskBrick,
// BufMap, TabBlock, ListFlowDots, PtrXplPalette, BufferSmack, ImageStaging.
extern T_MEM_REGION ListMem[kMemRegions];

extern u8* MainBuffer;
extern u64 SizeOfMemAllocated;
extern u8 *PtrZBuffer, *ScreenAux, *BufSpeak, *BufferMaskBrick, *BufMap, *TabBlock;
extern u8 *ListFlowDots, *PtrXplPalette, *BufferSmack, *ImageStaging;
extern u8* BufCube;       // region 0: the interior grid, 204800 bytes
extern u8* BufferBrick;   // region 0 + 204800: the bricks of one scene

// Background archive header (entry 0 of "zrn_bkg.hqr") and the per-scene
// table, both read by InitMainBuffer; the interior code owns their meaning.
constexpr u32 kBkgHeaderSize = 28;
constexpr u32 kTabAllCubeSize = 512;
extern u8 BkgHeader[kBkgHeaderSize];
extern u8 TabAllCube[kTabAllCubeSize];

// Sizes (entry size + 512) of buffers that start-up allocates on its own.
extern u64 PtrSceneMem, BufferFile3DMem, TabPartFlowMem, BufferPofMem, BufferImpactMem;

// Writes rows 0 to 3 for a render size of width x height.
void SetMainBufferScreenRows(u32 width, u32 height);
// Sizes rows 4 to 6 (and raises 0 and 3) from the game data in
// directoriesResDir, then allocates the main buffer and sets every region
// pointer. With ZARN_DBG_ISOLATE set each region is a block of its own. A
// failed allocation ends the run (not enough memory, "MainBuffer").
void InitMainBuffer();
// Frees the main buffer (either layout) and clears every region pointer.
void FreeMainBuffer();

// Largest unpacked size among entries first .. end - 1 of an archive; 0 when
// it cannot be opened or the range is empty.
u32 MaxResSize(const char* path, s32 first, s32 end);
