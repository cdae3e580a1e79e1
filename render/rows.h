#pragma once
// Row walkers shared by the bank readers: each keeps every pixel it reports
// inside [0, width) of the entry, whatever the counts in the data say.
#include "platform/types.h"

// Bytes of a mask row (count byte included).
inline u32 MaskRowBytes(const u8* row) { return 1u + row[0]; }

// Walks one mask row: calls fill(a, b) for each painted column span [a, b),
// limited to [lo, hi) with 0 <= lo <= hi <= width.
template <class Fill>
inline void MaskRowWalk(const u8* row, int lo, int hi, Fill fill) {
    int k = row[0];
    const u8* p = row + 1;
    int col = 0;
    for (int i = 0; i < k && col < hi; i++) {
        int n = p[i];
        if (i & 1) {
            int a = col < lo ? lo : col, b = col + n > hi ? hi : col + n;
            if (a < b) fill(a, b);
        }
        col += n;
    }
}
