#pragma once
// Exact integer distances, the ground-plane direction of a vector, and two
// movers driven by game time (TimerRefHR). Nothing here uses floating point.
//
// Angles are in 1/4096 turn; on the ground plane (x, z) angle 0 points along
// +z, 1024 along +x, 2048 along -z and 3072 along -x. Main thread only.
#include "platform/types.h"

// A mover: Speed is in thousandths of a unit per millisecond (0 stops it);
// Acc carries the thousandths not yet turned into whole units (start it at
// 500, with TimeRef = TimerRefHR); Cur and End are the current and target
// angles of a bounded mover.
struct T_BOUND_ANGLE_MOVE {
    s32 Speed;
    s32 Acc;
    s32 TimeRef;
    s32 Cur;
    s32 End;
};
static_assert(sizeof(T_BOUND_ANGLE_MOVE) == 20);

// Integer square root rounded down, digit by digit (two bits per step).
u32 sqr32_asm_exact(u32 n);
// The same over 64 bits; exact for every value.
u32 Sqr64Exact(u64 n);

// Differences taken in 32 bits (wrapping), squared and summed in 64 bits;
// the result is the square root of the sum rounded down.
int Distance2D(int x0, int z0, int x1, int z1);
int Distance3D(int x0, int y0, int z0, int x1, int y1, int z1);

// Angle 0..4095 of the vector (dx, dz): the tangent of the smaller over the
// larger component looked up in TanTab (nearest entry, the lower on a tie),
// then folded into the right octant. (0, 0) gives 0.
int GetAngleVector2D(int dx, int dz);

// Whole units gained since the last call; keeps the remainder in Acc.
int GetDeltaMove(T_BOUND_ANGLE_MOVE* m);
// Advances Cur toward End in the direction of Speed's sign (through 0 when it
// must) and never past End; on reaching End sets Speed to 0. Returns Cur.
int GetBoundAngleMove(T_BOUND_ANGLE_MOVE* m);
