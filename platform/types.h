#pragma once
// Integer widths used throughout the engine; game data is little-endian.
#include <cstdint>
#include <cstddef>

using u8 = std::uint8_t;
using s8 = std::int8_t;
using u16 = std::uint16_t;
using s16 = std::int16_t;
using u32 = std::uint32_t;
using s32 = std::int32_t;
using u64 = std::uint64_t;
using s64 = std::int64_t;

// Triangle set-up and projections rely on the x87 80-bit extended format.
static_assert(sizeof(long double) >= 10 && __LDBL_MANT_DIG__ == 64,
              "long double must be the 80-bit extended format");
