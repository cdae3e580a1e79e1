#pragma once
// Depth sort of what moves in a scene: one entry per thing, a "lies in front
// of" relation kept as fixed bit sets, and a drawing order that breaks cycles
// by dropping the order between the two boxes that are furthest apart.
#include "platform/types.h"

struct T_SORT {
    s32 Depth;   // exteriors: CameraZrClip - camera-space Z (larger is nearer); interiors 0
    s32 Num;     // bits 0..9 index, bits 10..13 kind
    s32 X, Y, Z;
    s32 XMin, YMin, ZMin, XMax, YMax, ZMax;
};

constexpr int kMaxTri = 163;
constexpr int kTriWords = 6;   // 192 bits

struct T_SORT_LINK {
    u32 Front[kTriWords];   // bit j: entry j lies in front of this one
    s32 Pending;            // 1 until drawn
};

enum : s32 {
    SORT_ACTOR = 0x0000,
    SORT_SHADOW = 0x0C00,
    SORT_SPRITE = 0x1000,
    SORT_EXTRA = 0x1800,
    SORT_FLOW = 0x1C00,
    SORT_DART = 0x2000,
    SORT_BRICK = 0x2400,
    SORT_SPRITE_3DS = 0x2C00,
    SORT_OFFSCREEN = 0x4000,   // insert even when off screen; not stored
    SORT_KIND_MASK = 0x3C00,
    SORT_INDEX_MASK = 0x3FF,
};

extern T_SORT ListTri[kMaxTri];
extern s32 NbTriObj;
extern T_SORT_LINK SortLinks[kMaxTri];

// Empties the list for a new frame.
void Sort_Reset();
// Culls the box against the screen and appends it, ordered against every
// entry already in the list. A full list drops the entry (one log line per
// scene, see Sort_NewScene).
void TreeInsert(s16 num, s32 x, s32 y, s32 z, s32 xmin, s32 ymin, s32 zmin, s32 xmax, s32 ymax,
                s32 zmax);
// Draws every entry once, in an order that respects the relation, through
// draw(); a non-zero result of draw stops and is returned.
s32 Sort_DrawAll(s32 (*draw)(T_SORT* entry));
// Re-arms the "list full" log line.
void Sort_NewScene();
