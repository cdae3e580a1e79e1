#pragma once
// Body display: turns a body into drawn pixels. Builds a matrix per group from
// the camera, the object's orientation and the group's pose, turns the points
// and normals, lights the normals, projects the points through the current
// projection, rejects an object whose projected box misses the clip
// rectangle, then builds the display list (one entry per visible polygon,
// line and sphere), sorts it by depth and hands each entry to its Poly_Jump
// entry point.
//
// A body refused when it was loaded (group count 0, see render/body.h) is
// never drawn. Everything is global and rebuilt by each display call; main
// thread only. ScreenXMin..ScreenYMax hold the screen box of the projected
// points after every call (spheres widen it while drawn); callers queue it.
#include "platform/types.h"
#include "render/math3d.h"
#include "render/obj3d.h"
#include "render/poly.h"

// Display state declared by the rasteriser (render/poly.h) and defined here:
// lBody, TabMat, Obj_ListRotatedPoints, Obj_ListProjectedPoints, ListLights,
// PosZWr, ObjPtrMap, PtrTextures.
extern u16* PtrListLights;       // next vertex lights of the group walk
extern u16* PtrListLightsFaces;  // next face lights
extern s32 PosXWr, PosYWr;       // object position relative to the camera (with PosZWr)

// The display list: 550 keys (depth << 16 | position), then 550 descriptors
// (Poly_Jump index << 24 | record offset from the body).
constexpr int kSortMax = 550;
extern s32 ListSort[2 * kSortMax];
extern u32 Nb_Sort;
extern s32* Off_Sort;

// Group walk of ObjectDisplay.
extern const u8* PtrGroupes;
extern int NbGroupes;
extern TYPE_MAT* Current_Matrix;
extern s32 TransX, TransY, TransZ;
extern const TYPE_VT16* PtrPoints;
extern TYPE_VT16* PtrRotPoints;
extern const TYPE_VT16* PtrNormales;
extern const TYPE_VT16* PtrNormFaces;

// Shade and fog rows: the selected row and the remap copy of it.
extern u8* PtrTruePal;

// Draws an animated object in its current pose; 1 when a display list was
// drawn, 0 when it lies outside the clip rectangle or nothing is visible.
int ObjectDisplay(T_OBJ_3D* obj);
// Draws a body at a world position with one orientation for all its points.
// ObjPtrMap is left alone: a caller drawing a textured body sets it first.
int BodyDisplay(int x, int y, int z, int alpha, int beta, int gamma, const u8* body);
// As BodyDisplay, turned by R(0, beta, 0) and then R(alpha, 0, 0) in the
// body's own axes.
int BodyDisplay_AlphaBeta(int x, int y, int z, int alpha, int beta, const u8* body);
// Second half of the two above: lBody and PosXWr.. must be set.
int Return_BodyDisplay(const TYPE_MAT* mat, int alpha, int beta, int gamma, const u8* body);
// Builds, sorts and draws the display list of the body whose points are in
// Obj_ListRotatedPoints / Obj_ListProjectedPoints. 1 when the list held an entry.
int EntityCreation(const u8* body);

// One triangle of material type through the current render mode.
void Fill_Poly(int type, int colour, Struc_Point* points);
// Selects fog row `row` of PtrCLUTFog: PtrTruePal, its block of 16 rows as
// PtrCLUTGouraud, and a copy in Fill_Logical_Palette; nothing when selected.
void SetCLUT(int row);
