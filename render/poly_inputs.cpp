// Scene tables the rasteriser reads (fog, depth scale, blend) and the texture
// settings. The scene code fills the tables; these are the values the
// rasteriser works with before any scene was set up.
#include "data/memory.h"   // PtrZBuffer
#include "render/frame.h"  // PtrCLUTGouraud
#include "render/poly.h"

u8* PtrCLUTFog = nullptr;
u32 Fill_ZBuffer_Factor = 89478;
s32 Fill_ScaledFogNear = 0x3FFF;
s32 Fill_Fog_Factor = 341;
u8 PolyBlendLUT[3 * 65536];
