#pragma once
// The interior scene's brick grid: the cells of BufCube, the block library in
// TabBlock, the scene's bricks and masks. Everything read from the background
// archive is checked once, when a scene is built; the display and the
// collision queries then only need the per-block bounds kept here.
#include "platform/types.h"

constexpr int kGridX = 64, kGridY = 25, kGridZ = 64;
constexpr u32 kGridCells = kGridX * kGridY * kGridZ;
constexpr u32 kColumnBytes = kGridY * 2;
constexpr u32 kBrickMarks = 20000;             // highest brick number a block may name
constexpr u32 kGridColumnTable = 34;           // column offsets start here in a grid entry

extern u32 XMap, YMap, ZMap;   // cell of the last grid query
extern u8* GriHeader;          // the grid entry in BufMap
extern s32 ForbidenBrick;      // compact number of the never-drawn brick, 0 when unused

// Cell (x, y, z) of BufCube; the coordinates must lie inside the grid.
inline u8* GridCell(u32 x, u32 y, u32 z) {
    extern u8* BufCube;
    return BufCube + z * 3200 + x * 50 + y * 2;
}

// Block (1..255) of the loaded library: its three size bytes followed by its
// records, or null when the library has no such block (or no scene is built).
const u8* Grid_Block(int block);
// Record index of a block's record (4 bytes), null when the block is absent or
// the index is past its records.
const u8* Grid_Record(int block, int record);
// Number of bricks loaded for the scene (entry 0 of BufferBrick / 4 - 1), 0
// when no scene is built.
int Grid_BrickCount();
// True while BufCube and the brick buffers describe one built scene.
bool Grid_Ready();

// Background archive, header fields.
u16 Bkg_FirstGrid();
u16 Bkg_FirstOverlay();
u16 Bkg_FirstLibrary();
u16 Bkg_FirstBrick();
u16 Bkg_BrickCount();

// Builds the scene's grid (everything InitGrille does but the overlays). False,
// after one log line naming what is damaged, when an entry is missing or does
// not hold together; the grid is then left empty, never half of two scenes.
bool Grid_Build(u32 cube);
// Empties the grid: no cells, no blocks, no bricks.
void Grid_Clear();
// Changes each time the grid's cells or bricks change (a build, an overlay laid
// or taken away, a clear): what was drawn from an earlier value is out of date.
u32 Grid_Generation();

// Expands the coded column at src (which must end before end) into 25 cells at
// dst. False when the column's runs leave the entry or do not total 25 cells;
// dst is then undefined.
bool DecompColonne(const u8* src, const u8* end, u8* dst);

// Lays overlay number info0 (counted from the grid's first overlay) with its
// lowest corner at the cell of (xmin, ymin, zmin). False, changing nothing, when
// the overlay cannot be loaded or would leave the grid.
bool Grid_LayOverlay(s32 info0, s32 xmin, s32 ymin, s32 zmin);
// Puts back the grid's own cells in the box (inclusive world bounds, clamped
// to the grid).
void Grid_RestoreBox(s32 xmin, s32 ymin, s32 zmin, s32 xmax, s32 ymax, s32 zmax);
