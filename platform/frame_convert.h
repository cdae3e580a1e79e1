#pragma once
// 8-bit frame to 32-bit colour: 0xFF000000 | R << 16 | G << 8 | B per pixel,
// the palette's 8-bit components as they are. The wide form uses byte
// permutes over the palette's channel planes and runs only on CPUs that have
// them; the scalar form is the reference both are checked against.
#include "platform/types.h"

using ConvertRowsFn = void (*)(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                               const u8* palette768);

void ConvertIndexedRowsScalar(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* palette768);
void ConvertIndexedRowsWide(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                            const u8* palette768);

// The AVX2 forms over the 32-bit colour table: by gathers, or by plain
// look-ups packed into wide stores. Which is faster depends on the processor.
void ConvertIndexedRowsGather(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* palette768);
void ConvertIndexedRowsLookup(const u8* src, u32 srcPitch, u8* dst, u32 dstPitch, u32 width, u32 height,
                              const u8* palette768);
// The AVX2 form this processor runs faster, timed once at its first use.
ConvertRowsFn ConvertIndexedRowsAvx2();

// Whether the wide form (AVX-512 with the byte permutes), or an AVX2 one,
// runs at the CPU tier in force.
bool ConvertWideAvailable();
bool ConvertAvx2Available();
// The fastest form the CPU tier in force runs.
ConvertRowsFn ConvertIndexedRowsBest();
// "byte permutes", "gathers", "table look-ups" or "scalar".
const char* ConvertFormName(ConvertRowsFn form);
