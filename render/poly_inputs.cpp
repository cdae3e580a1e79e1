// Scene tables the rasteriser reads (fog, depth scale, blend) until the scene
// module owns them: defined weak so that its definitions take precedence. The
// texture settings are the rasteriser's own.
#include "render/poly.h"
#include "data/memory.h"  // PtrZBuffer
#include "render/frame.h"  // PtrCLUTGouraud

__attribute__((weak)) u8* PtrCLUTFog = nullptr;
__attribute__((weak)) u32 Fill_ZBuffer_Factor = 89478;
__attribute__((weak)) s32 Fill_ScaledFogNear = 0x3FFF;
__attribute__((weak)) s32 Fill_Fog_Factor = 341;
__attribute__((weak)) u8 PolyBlendLUT[3 * 65536];
s32 PolyTexFilter = 0;
s32 GfxDitherShading = 0;

