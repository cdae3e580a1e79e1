#pragma once
// The AVX2 form of ZBufBoxOverWrite2's row (bricks.h has the scalar and
// AVX-512 ones): 32 pixels a step, the rest through the scalar form. It runs
// where the CPU has the depth kernels' AVX2 forms and not their wide ones.
#include "platform/types.h"

bool ZBufRowOverWriteAvx2(const u16* cell, const u8* src, u8* dst, u32 n, u16 limit);
