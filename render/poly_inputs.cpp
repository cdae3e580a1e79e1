// Data the rasteriser reads but other modules own: the depth buffer (main
// buffer), the shade and fog tables and the blend tables (scene), the texture
// settings, and the display state of the body being drawn. Each is defined
// weak here so that the rasteriser links on its own; the owning module's
// definition takes precedence in the full program.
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

__attribute__((weak)) u8* lBody = nullptr;
__attribute__((weak)) TYPE_MAT TabMat[30];
__attribute__((weak)) TYPE_VT16 Obj_ListRotatedPoints[550];
__attribute__((weak)) TYPE_PT Obj_ListProjectedPoints[550];
__attribute__((weak)) u16 ListLights[1100];
__attribute__((weak)) s32 PosZWr = 0;
__attribute__((weak)) u8* ObjPtrMap = nullptr;
__attribute__((weak)) u32* PtrTextures = nullptr;
