#pragma once
// Interior brick display: the isometric placement of a cell, the background
// pass with its per-column records, and the restorers that put the bricks in
// front of a moving thing back over it.
#include "platform/types.h"

// One brick of the background as drawn: its cell, its screen place, its
// picture (compact brick - 1) and its collision code.
struct T_COLON_BRICK {
    s16 x, y, z;
    s16 xs, ys;
    s16 brick;
    s16 shape;
};
constexpr int kBrickColumns = 256;
constexpr int kBrickColumnDepth = 512;

extern s32 XScreen, YScreen;     // screen place of the last Map2Screen
extern s32 XpOrgw, YpOrgw;       // projected world origin at the last background pass
extern s16 NbBrickColon[kBrickColumns];
extern T_COLON_BRICK ListBrickColon[kBrickColumns][kBrickColumnDepth];

// Cell coordinates relative to the view's start cell.
void Map2Screen(s32 x, s32 y, s32 z);
// Draws the brick of record `record` of block index `block` (block number - 1)
// at cell (x, y, z) into Log; 1 when something was drawn.
int AffBrickBlockOnly(int block, int record, s32 x, s32 y, s32 z);
// The same, and records the drawn brick in its screen column.
int AffBrickBlockColon(int block, int record, s32 x, s32 y, s32 z);
// The interior background pass: every cell with a block, z, then x, then y.
void AffGrille();
// The background pass of a whole frame, over a screen whose columns
// [left, right) and rows [top, bottom) were just cleared. When the clip
// rectangle lies inside them, the picture is one of the grid, the view's start
// cell and pan, the screen and the clip rectangle alone: while all of them
// stay those of the last such pass (a modal screen opened or closed over the
// scene, a frame asked whole from the same place), that pass's picture and
// column records are put back instead of drawing every brick again.
void AffGrilleCleared(int left, int top, int right, int bottom);
// How many passes put back the last one's picture (for tests).
u32 AffGrille_Reuses();
// Labyrinth scenes: draws the blocks kept out of the background near a world
// position, then what stands in front of them.
void AffOneBrick(s32 x, s32 y, s32 z);
// Restore, inside the clip rectangle, the background in front of an object at
// a world position. 1 when (exteriors) the whole rectangle was hidden.
int DrawRecover(s32 x, s32 y, s32 z, s32 height, s32 bias);
int DrawRecover3(s32 x, s32 y, s32 z, s32 height, s32 bias);
// The same for an object in cell (cx, cy, cz); queues no box.
void DrawOverBrickCage(s32 cx, s32 cy, s32 cz);
// Exteriors: copies Screen to Log in the rectangle where the z-buffer is
// nearer than the object's depth, which goes from ztop on row y0 to zbottom.
// 1 when every pixel was copied.
int ZBufBoxOverWrite2(s32 zbottom, s32 ztop, int x0, int y0, int x1, int y1);
// One row of it: dst[k] = src[k] where cell[k] < limit, for k < n; true when
// every pixel was copied. The wide form uses AVX-512 and runs only where the
// CPU has the depth kernels' wide forms (ZBufBoxOverWrite2 picks it then); the
// scalar form is the reference it is checked against.
using ZBufRowFn = bool (*)(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit);
bool ZBufRowOverWriteScalar(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit);
bool ZBufRowOverWriteWide(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit);
