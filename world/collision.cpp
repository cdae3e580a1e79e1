// Interior collision queries over BufCube. Points outside the grid read as
// empty; a cell naming a block the library lacks, or a record past its block,
// reads as empty too (the scene build already refused such grids for the
// blocks it uses).
#include "world/collision.h"
#include "world/grid.h"
#include "data/memory.h"
#include "game/game.h"
#include <cstdlib>

// Answers what fills a point of the interior grid and moves an actor out of solid cells, which
// measure 512 by 256 by 512. Queries leave the cell they looked at in XMap, YMap and ZMap, and
// ReajustPos relies on that, so it must follow the query that gave its code. The corner
// corrections start from the candidate in Nxw, Nyw, Nzw and put their result into its copy,
// SaveNxw and SaveNzw.
s32 SaveNxw, SaveNyw, SaveNzw;
u8 (*PtrWorldCodeBrick)(s32, s32, s32) = WorldCodeBrick;

namespace {

// A cell is two bytes: a block number and a record index or, with block 0, a shape code in the
// second byte.
u8 CellCode(const u8* cell) {
    if (!cell[0]) return cell[1];
    const u8* rec = Grid_Record(cell[0], cell[1]);
    return rec ? rec[0] : 0;
}

// Both cover 256 units of height across 512 of width and are clamped at the ends: at d = 128,
// Rising gives base + 64 and Falling base + 192.
s32 Rising(s32 d, s32 base) { return d <= 0 ? base : d >= 512 ? base + 256 : base + (d >> 1); }
s32 Falling(s32 d, s32 base) { return d <= 0 ? base + 256 : d >= 512 ? base : base + 256 + (-(d * 256)) / 512; }

}  // namespace

u8 WorldColBrick(s32 sx, s32 sy, s32 sz) {
    u32 x = (u32)sx, y = (u32)sy, z = (u32)sz;
    XMap = x >> 9;
    YMap = y >> 8;
    ZMap = z >> 9;
    if (YMap > 24 || XMap > 63 || ZMap > 63 || !BufCube) return 0;
    return CellCode(GridCell(XMap, YMap, ZMap));
}

u8 WorldColBrickVisible(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    s32 vx = x1 - x0, vy = y1 - y0, vz = z1 - z0;
    s32 px = x1, py = y1, pz = z1;
    for (;;) {
        XMap = (u32)px >> 9;
        YMap = (u32)py >> 8;
        ZMap = (u32)pz >> 9;
        if (YMap <= 24 && XMap <= 63 && ZMap <= 63 && BufCube) {
            const u8* cell = GridCell(XMap, YMap, ZMap);
            if (cell[0]) {
                const u8* rec = Grid_Record(cell[0], cell[1]);
                if (rec && rec[0]) return rec[0];
            }
        }
        // The distance from the start is halved until it is within one cell, so the samples crowd
        // towards the start: 4096 along x tests 4096, 2048, 1024, 512 and 256.
        if (abs(vx) <= 511 && abs(vy) <= 255 && abs(vz) <= 511) return 0;
        vx /= 2, vy /= 2, vz /= 2;
        px = x0 + vx, py = y0 + vy, pz = z0 + vz;
    }
}

u8 WorldColBrickFull(s32 x, s32 y, s32 z, s32 height) {
    XMap = (u32)x >> 9;
    ZMap = (u32)z >> 9;
    if (y < 0) {
        YMap = (u32)(y >> 8);   // rounds down
        return XMap <= 63 ? 1 : 0;
    }
    YMap = (u32)y >> 8;
    if (XMap > 63 || ZMap > 63 || YMap > 24 || !BufCube) return 0;
    // Height is rounded up to whole layers, so 600 needs 3 free cells above; an occupied one
    // blocks whatever its shape.
    s32 n = (height + 255) >> 8;
    for (s32 yy = (s32)YMap + 1; yy <= (s32)YMap + n && yy <= 24; yy++) {
        const u8* above = GridCell(XMap, yy, ZMap);
        if (above[0] || above[1]) return 1;
    }
    return CellCode(GridCell(XMap, YMap, ZMap));
}

u8 FullWorldColBrick(s32 x0, s32 y0, s32 z0, s32 x1, s32 y1, s32 z1) {
    s32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2, mz = (z0 + z1) / 2;
    const s32 pts[4][3] = {{x1, y1, z1},
                           {mx, my, mz},
                           {(x1 + mx) / 2, (y1 + my) / 2, (z1 + mz) / 2},
                           {(x0 + mx) / 2, (y0 + my) / 2, (z0 + mz) / 2}};
    for (const auto& p : pts)
        if (WorldColBrick(p[0], p[1], p[2])) return 1;
    return 0;
}

u8 WorldCodeBrick(s32 x, s32 y, s32 z) {
    if (x < 0 || x > 32767 || z < 0 || z > 32767 || y < 0 || y > 6399 || !BufCube) return 0;
    XMap = (u32)x / 512;
    YMap = (u32)y / 256;
    ZMap = (u32)z / 512;
    const u8* cell = GridCell(XMap, YMap, ZMap);
    if (!cell[0]) return 0;
    const u8* first = Grid_Record(cell[0], 0);
    return first ? first[1] : 0;
}

// Codes 2 to 5 slope along one axis; 6 to 13 split the cell along a diagonal and pick a slope for
// each half. Code 6 with dx 100 and dz 300 rises along z to base + 150.
s32 SlopeHeight(u8 code, s32 dx, s32 dz, s32 base) {
    switch (code) {
        case 2: return Rising(dx, base);
        case 3: return Rising(dz, base);
        case 4: return Falling(dz, base);
        case 5: return Falling(dx, base);
        case 6: return dx < dz ? Rising(dz, base) : Rising(dx, base);
        case 7: return dx < dz ? Falling(dx, base) : Falling(dz, base);
        case 8: return dz < 512 - dx ? Falling(dz, base) : Rising(dx, base);
        case 9: return dz < 512 - dx ? Falling(dx, base) : Rising(dz, base);
        case 10: return dx < dz ? Rising(dx, base) : Rising(dz, base);
        case 11: return dx < dz ? Falling(dz, base) : Falling(dx, base);
        case 12: return dz < 512 - dx ? Rising(dx, base) : Falling(dz, base);
        case 13: return dz < 512 - dx ? Rising(dz, base) : Falling(dx, base);
        default: return 0;
    }
}

// ---- Surface adjustment and corner corrections of a moving actor --------------

void ReajustPos(u8 code) {
    // Only the slope shapes have a surface; a cell looked up outside the grid
    // (a point below it reads as layer 0xFFFFFF) reads as empty.
    if (code < 2 || code > 13 || XMap > 63 || YMap > 24 || ZMap > 63) return;
    s32 base = (s32)YMap * 256;
    s32 h = SlopeHeight(code, Nxw - (s32)XMap * 512, Nzw - (s32)ZMap * 512, base);
    if (!h) return;
    // A climbing actor above the surface keeps its height; others are set on it from either side.
    if (Nyw <= h || !(APtObj && (APtObj->WorkFlags & WF_CLIMB))) Nyw = h;
}

void ReajustPosExtra(T_EXTRA* extra, u8 code, s16* offset) {
    s32 base = (extra->Y / 256) * 256;
    s32 h = SlopeHeight(code, extra->X % 512, extra->Z % 512, base);
    if (code < 2 || code > 13) h = base + 256;
    if (h) extra->Y = h - *offset;
}

namespace {

void RestoreCandidate() { Nxw = SaveNxw, Nyw = SaveNyw, Nzw = SaveNzw; }

// Puts the box edge just clear of the cell the corner entered: corner 1030, old 900 and mx 100
// give 923, so the edge ends at 1023.
s32 CorrectAxis(s32 n, s32 old, s32 mn, s32 mx) {
    s32 cell = n / 512;
    return n < old ? (cell + 1) * 512 - mn : cell * 512 - mx - 1;
}

s32 CorrectAxisFromOld(s32 n, s32 old, s32 mn, s32 mx) {
    return n < old ? (old / 512) * 512 - mn : (old / 512 + 1) * 512 - mx - 1;
}

// Steps 1 to 3 shared by both corrections: false when the corner left the scene.
bool MoveCorner(s32 dx, s32 dy, s32 dz) {
    // The surface is that of the actor's own cell, looked up before the move; the clamps in the
    // slopes extend it to a corner past the border.
    u8 c0 = WorldColBrick(Nxw, Nyw, Nzw);
    Nxw += dx, Nyw += dy, Nzw += dz;
    if (Nxw < 0 || Nxw > 32767 || Nzw < 0 || Nzw > 32767) {
        RestoreCandidate();
        return false;
    }
    ReajustPos(c0);
    return true;
}

}  // namespace

void DoCornerReajust(s32 dx, s32 dy, s32 dz) {
    if (!APtObj || !MoveCorner(dx, dy, dz)) return;
    if (WorldColBrick(Nxw, Nyw, Nzw) != 1) {
        RestoreCandidate();
        return;
    }
    Col1 = 1;
    bool a = WorldColBrick(Nxw, Nyw, OldZ + dz) == 1;
    bool b = WorldColBrick(OldX + dx, Nyw, Nzw) == 1;
    bool fixX = false, fixZ = false;
    // a tests the new X with the old Z, b the old X with the new Z. One solid result names the
    // axis to correct; with both or neither, the old corner decides, and a corner solid in all
    // four places is left uncorrected.
    if (a && b) {
        if (WorldColBrick(OldX + dx, Nyw, OldZ + dz) == 1) {
            RestoreCandidate();
            return;
        }
        fixX = fixZ = true;
    } else if (a) {
        fixX = true;
    } else if (b) {
        fixZ = true;
    } else {
        if (WorldColBrick(OldX + dx, Nyw, OldZ + dz) != 1) {
            RestoreCandidate();
            return;
        }
        fixX = fixZ = true;
    }
    // The correction goes into the saved copy, since the restore below overwrites Nxw and Nzw.
    if (fixX) SaveNxw = CorrectAxis(Nxw, OldX, APtObj->XMin, APtObj->XMax);
    if (fixZ) SaveNzw = CorrectAxis(Nzw, OldZ, APtObj->ZMin, APtObj->ZMax);
    RestoreCandidate();
}

s32 DoCornerReajustJorvel(s32 dx, s32 dy, s32 dz) {
    if (!APtObj || !MoveCorner(dx, dy, dz)) return 1;
    s32 h = APtObj->YMax;
    if (WorldColBrickFull(Nxw, Nyw, Nzw, h) != 1) {
        RestoreCandidate();
        return 1;
    }
    Col1 = 1;
    // Z is tried first: if keeping the old Z frees the corner, X stays as it is. Zero is returned
    // when all four places are solid, and nothing is corrected then.
    if (WorldColBrickFull(Nxw, Nyw, OldZ + dz, h) != 1) {
        SaveNzw = CorrectAxisFromOld(Nzw, OldZ, APtObj->ZMin, APtObj->ZMax);
    } else if (WorldColBrickFull(OldX + dx, Nyw, Nzw, h) != 1) {
        SaveNxw = CorrectAxisFromOld(Nxw, OldX, APtObj->XMin, APtObj->XMax);
    } else if (WorldColBrickFull(OldX + dx, Nyw, OldZ + dz, h) == 1) {
        RestoreCandidate();
        return 0;
    } else {
        SaveNxw = CorrectAxisFromOld(Nxw, OldX, APtObj->XMin, APtObj->XMax);
        SaveNzw = CorrectAxisFromOld(Nzw, OldZ, APtObj->ZMin, APtObj->ZMax);
    }
    RestoreCandidate();
    return 1;
}
