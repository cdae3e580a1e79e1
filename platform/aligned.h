#pragma once
// A 32-byte-aligned block; the byte before it holds the distance back to the
// heap allocation (1..32). Null when the heap refuses. Free with NormFree.
#include "platform/types.h"

void* NormMalloc(u64 size);
void NormFree(void* p);   // null is ignored
