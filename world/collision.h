#pragma once
// Interior world collision: what lies at a point of the grid, the surface
// height of the slope shapes, and the corner corrections of a moving actor.
#include "platform/types.h"

u8 WorldColBrick(s32 x, s32 y, s32 z);   // coordinates read as unsigned: negatives are outside
u8 WorldColBrickVisible(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
u8 WorldColBrickFull(s32 x, s32 y, s32 z, s32 height);
u8 FullWorldColBrick(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
// The candidate before a corner is tested; a failed corner goes back to it.
extern s32 SaveNxw, SaveNyw, SaveNzw;
// Ground code under a point in an interior; the pointer is what game code
// calls, switched to the exterior answer in exterior scenes.
u8 WorldCodeBrick(s32 x, s32 y, s32 z);
extern u8 (*PtrWorldCodeBrick)(s32 x, s32 y, s32 z);
// Surface height of shape `code` at offsets (dx, dz) inside a cell whose floor
// is at base; 0 for the codes without a surface.
s32 SlopeHeight(u8 code, s32 dx, s32 dz, s32 base);
void ReajustPos(u8 code);
void DoCornerReajust(s32 dx, s32 dy, s32 dz);
s32 DoCornerReajustJorvel(s32 dx, s32 dy, s32 dz);
