#pragma once
// The engine's LZSS compressor. It writes the packed stream that ExpandLZ
// (data/hqr.h) reads with a minimum match of 2: flag bytes used from the least
// significant bit up (set = literal), tokens of two bytes holding
// (distance - 1) in 12 bits and (length - 2) in 4 bits, a 4096-byte window.
// Matches are found with a binary search tree over the window's strings.
// Main thread only: the window and the tree are static module state.
#include "platform/types.h"

// Compresses size bytes of src into dst, which must hold size bytes.
// A result below size is the length of a complete stream in dst. A result
// equal to size means the data did not shrink: dst holds nothing usable and
// the caller stores the data as it is. Nothing is ever written at or past
// dst[size]; inputs of 0 or 1 byte return size without writing at all.
u32 Compress_LZSS(const u8* src, u8* dst, u32 size);
