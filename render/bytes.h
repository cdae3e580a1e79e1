#pragma once
// Small helpers shared by the drawing code: little-endian fields of game data
// (read byte by byte, so alignment and host byte order do not matter) and
// integer clamps.
#include "platform/types.h"

inline u16 ReadLE16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline u32 ReadLE32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

inline int imax(int a, int b) { return a > b ? a : b; }
inline int imin(int a, int b) { return a < b ? a : b; }
