// Not drawn yet: the fillers walk their rows and keep the walk state right.
#include "render/poly_fill.h"

#define STUB(name) \
    void name(s32 n, u32 xl, u32 xr) { fill::WalkRows<0>(n, xl, xr, [](u8*, u32, u32, const fill::EdgeValues&) {}); }
ZARN_GOURAUD_FILLERS(STUB)
