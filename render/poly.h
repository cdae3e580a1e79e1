#pragma once
// Polygon rasteriser: vertices, materials, render modes, dispatch, clipping and
// triangle set-up. Draws into the work screen Log (rows through PTR_TabOffLine,
// ScreenPitch bytes apart), only inside ClipXMin..ClipXMax x ClipYMin..ClipYMax,
// optionally against the 16-bit depth buffer PtrZBuffer (one u16 cell per Log
// byte at the same offset; larger = farther; a pixel passes when the stored
// value is >= its own).
//
// Drawing a polygon: set ScreenPitch = TabOffLine[1], PTR_TabOffLine =
// TabOffLine, Fill_Type = the material (and PtrMap / RepMask for textured
// materials), then call Fill_Saut_Normal[Fill_Type](count, points, colour).
// At most 12 points; the array may be modified. Perspective materials need
// every W non-zero and of one sign. Textured materials read PtrMap[index &
// RepMask]: the caller keeps PtrMap + RepMask inside the texture memory (the
// body entry points skip a texture that would reach past its 64 KiB page).
// Main thread only.
#include <cfenv>

#include "platform/types.h"
#include "render/math3d.h"

// The rasteriser vertex, 16 bytes.
struct Struc_Point {
    s16 X, Y;   // screen position
    u16 MapU;   // texture column, 8.8
    u16 MapV;   // texture row, 8.8
    u16 Light;  // shade, 8.8
    u16 ZBuf;   // depth-buffer value
    s32 W;      // perspective weight (proportional to 1 / depth)
};
static_assert(sizeof(Struc_Point) == 16);

// Materials (Fill_Type).
enum : int {
    FILL_SOLID = 0,
    FILL_FLAT,
    FILL_TRANSPARENT,
    FILL_TRAME,
    FILL_GOURAUD,
    FILL_DITHER,
    FILL_GOURAUD_TABLE,
    FILL_DITHER_TABLE,
    FILL_TEXTURE,
    FILL_TEXTURE_FLAT,
    FILL_GOURAUD_TEXTURE,
    FILL_DITHER_TEXTURE,
    FILL_TEXTURE_CK,
    FILL_TEXTURE_FLAT_CK,
    FILL_GOURAUD_TEXTURE_CK,
    FILL_DITHER_TEXTURE_CK,
    FILL_TEXTUREZ,
    FILL_TEXTUREZ_FLAT,
    FILL_TEXTUREZ_GOURAUD,
    FILL_TEXTUREZ_DITHER,
    FILL_TEXTUREZ_CK,
    FILL_TEXTUREZ_FLAT_CK,
    FILL_TEXTUREZ_GOURAUD_CK,
    FILL_TEXTUREZ_DITHER_CK,
    FILL_TEXTUREZ_FOG_SMOOTH,
    FILL_FLAG_ZBUFFER,
    FILL_TYPE_COUNT = 28  // 26 and 27 are unused slots
};

using PolyDispatchFn = void (*)(int count, Struc_Point* points, u16 colour);
using PolyEntryFn = void (*)(unsigned kind, const void* record);

// Render modes: six tables of dispatchers indexed by Fill_Type.
extern const PolyDispatchFn Fill_N_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn Fill_Fog_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn Fill_ZBuf_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn Fill_FogZBuf_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn Fill_NZW_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn Fill_FogNZW_Table_Jumps[FILL_TYPE_COUNT];
extern const PolyDispatchFn* Fill_Saut_Normal;  // the current mode's table
extern u8 Fill_Flag_ZBuffer, Fill_Flag_NZW, Fill_Flag_Fog;

void Switch_Normal();
void Switch_Fog();
void Switch_ZBuffer();
void Switch_FogZBuffer();
void Switch_NZW();
void Switch_FogNZW();

// Per-polygon state written by the dispatch.
extern int Fill_Type;
extern u8 Fill_ClipFlag;      // attributes clipping interpolates: 1 pos, 2 light, 4 uv, 8 W+uv, 0x10 depth
extern uintptr_t Fill_Color;  // colour, shifted colour or shade-row address, per material
extern s32 Fill_Trame_Parity;
extern s32 IsPolygonHidden;           // occlusion probe result (material 25)
extern s32 PolyReachedClip;           // the last dispatched polygon had rows inside the clip
extern u8* PtrMap;                    // texture page, rows 256 bytes apart
extern u32 RepMask;                   // texel index mask
extern u8 Fill_Logical_Palette[256];  // fog remap row

// Inputs owned by other modules (main buffer, shade tables, scene, settings).
extern u8* PtrZBuffer;           // u16 cells, one per Log byte
extern u8* PtrCLUTGouraud;       // 16 shade rows of 256 bytes
extern u8* PtrCLUTFog;           // 16 banks of 16 rows of 256 bytes
extern u32 Fill_ZBuffer_Factor;  // camera depth to depth-buffer scale, 16.16
extern s32 Fill_ScaledFogNear, Fill_Fog_Factor;
extern u8 PolyBlendLUT[3 * 65536];
extern s32 PolyTexFilter;     // 0 off, 1 horizontal, 2 bilinear
extern s32 GfxDitherShading;  // ordered dither of shade rows

// Display state of the body being drawn, read by the body entry points.
extern u8* lBody;
extern TYPE_MAT TabMat[30];
extern TYPE_VT16 Obj_ListRotatedPoints[550];
extern TYPE_PT Obj_ListProjectedPoints[550];
extern u16 ListLights[1100];
extern s32 PosZWr;
extern u8* ObjPtrMap;
extern u32* PtrTextures;

// Body entry points, indexed by primitive kind: material * 4 + env * 2 + quad
// for the 24 body materials, then 96 Line, 97 Sphere, 98 Sphere_Transp.
extern const PolyEntryFn Poly_Jump[99];

// Whether the body triangle of these vertices faces the viewer and projects.
bool TestVisible(u16 v0, u16 v1, u16 v2);

// Sort the inclusive range of keys ascending / descending.
void QuickSort(s32* first, s32* last);
void QuickSortInv(s32* first, s32* last);

// Clip and draw a polygon with the material state set by a dispatcher.
void Fill_PolyClip(int count, Struc_Point* points);
// Draw the triangle p[0..2] with the current material state.
void Draw_Triangle(Struc_Point* p);

// 1 while round-toward-zero is in force for a triangle.
extern int RoundType;

// Holds round-toward-zero while a polygon is drawn and restores the previous
// mode on every way out; nested holds cost nothing. A caller drawing many
// polygons in a row may hold it around them all, sparing the switch of the
// mode around each, if nothing else it computes meanwhile is in extended
// precision. All rounding-sensitive
// arithmetic of the rasteriser is in 80-bit extended precision, so on x86 the
// x87 control word alone carries the mode (SSE's rounding is left alone).
class RoundTowardZero {
public:
    RoundTowardZero() : m_outer(RoundType == 0) {
        if (!m_outer) return;
        RoundType = 1;
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("fnstcw %0" : "=m"(m_savedWord));
        const u16 word = static_cast<u16>(m_savedWord | 0x0C00);
        __asm__ volatile("fldcw %0" : : "m"(word));
#else
        m_saved = std::fegetround();
        std::fesetround(FE_TOWARDZERO);
#endif
    }
    ~RoundTowardZero() {
        if (!m_outer) return;
        RoundType = 0;
#if defined(__x86_64__) || defined(__i386__)
        __asm__ volatile("fldcw %0" : : "m"(m_savedWord));
#else
        std::fesetround(m_saved);
#endif
    }
    RoundTowardZero(const RoundTowardZero&) = delete;
    RoundTowardZero& operator=(const RoundTowardZero&) = delete;

private:
    bool m_outer;
#if defined(__x86_64__) || defined(__i386__)
    u16 m_savedWord = 0;
#else
    int m_saved = 0;
#endif
};

// Banded drawing of a whole frame. Between PolyBand_Begin and PolyBand_End
// polygons are set up as they come, but their rows are kept and drawn at
// PolyBand_End one band of screen rows at a time: `before` prepares a band's
// rows y0..y1-1 (clears them), then the band's rows are drawn, then `after`
// takes the band on (copies it), so that a band's pixels and depth cells stay
// in the cache. The pixels and depth cells come out as drawing at once makes
// them. Nothing may read the screen or the depth buffer in between: lines,
// spheres, the screen-door fillers and the occlusion probe draw what is kept
// first (PolyBand_Barrier), as must any other code that draws directly.
using PolyBandRowsFn = void (*)(s32 y0, s32 y1);
extern bool g_polyBanding;  // between PolyBand_Begin and PolyBand_End
void PolyBand_Begin(PolyBandRowsFn before, PolyBandRowsFn after);
void PolyBand_End();
void PolyBand_Barrier();

// Landscape vertex before projection (20 bytes).
struct STRUC_CLIPVERTEX {
    s32 x, y, z;
    u32 uv;  // U low half, V high half
    u16 light;
    u16 extra;  // copied from the first vertex of the edge
};
static_assert(sizeof(STRUC_CLIPVERTEX) == 20);

// Intersection of the edge first-second with the plane z = zNear.
void Clipping_ZFPU(const STRUC_CLIPVERTEX* first, const STRUC_CLIPVERTEX* second, STRUC_CLIPVERTEX* out, int zNear);
