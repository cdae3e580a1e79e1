#include "platform/aligned.h"
#include <cstdint>
#include <cstdlib>

void* NormMalloc(u64 size) {
    constexpr u64 kAlign = 32;
    if (size > SIZE_MAX - kAlign) return nullptr;
    u8* raw = static_cast<u8*>(malloc((size_t)(size + kAlign)));
    if (!raw) return nullptr;
    // First 32-byte boundary strictly after the start: the distance (1..32)
    // always fits in the byte just before the block.
    u8 distance = (u8)(kAlign - ((uintptr_t)raw & (kAlign - 1)));
    u8* block = raw + distance;
    block[-1] = distance;
    return block;
}

void NormFree(void* p) {
    if (!p) return;
    u8* block = static_cast<u8*>(p);
    free(block - block[-1]);
}
