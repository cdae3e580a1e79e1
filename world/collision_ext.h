#pragma once
// Exterior world collision: the terrain of the current cube and the boxes of
// its visible decors. The hook targets (WorldColBrickExt, ReajustPosExt ...)
// are declared in game/game.h; these are the rest.
#include "platform/types.h"

struct T_DECORS;

extern T_DECORS* PtrDecorsCol;   // decor the last query touched or landed on, null none
extern s16 NumDecorsCol;         // its index, -1 none
extern s32 IndexMapPolyTested;   // ground triangle of the last terrain test

// 1 when one of four points of the segment (end, middle, then the two
// quarter points nearest each end of the middle) is solid; code 3 does not count.
u8 FullWorldColBrickExt(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1);
// Landing height on the decors over [x0, x1] x [z0, z1] from y up to yTop.
s32 ReajustPosDecors(s32 x0, s32 z0, s32 x1, s32 z1, s32 y, s32 yTop);
// Corner correction of the moving actor's box against the decors; 1 when
// one was touched.
s32 DoCornerReajustDecors();
// Ground code under a point for the moving actor in an exterior.
u8 WorldCodeBrickExt(s32 x, s32 y, s32 z);
