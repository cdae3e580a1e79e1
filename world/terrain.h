#pragma once
// Exterior background: the perspective view of an exterior scene, the sky,
// the sea, the terrain of the current cube and of the cubes on the horizon,
// and the decors, drawn against the 16-bit depth buffer and kept in Screen.
#include "platform/types.h"
#include "render/poly.h"
#include "world/island.h"

// One entry of the decor display list (24 bytes on 64-bit builds).
struct T_DECOR_SORT {
    s32 Depth;
    s32 Unused;
    T_DECORS* Ptr;
    s32 Index;
    s32 Unused2;
};
constexpr s32 kMaxTriExt = 200;
extern T_DECOR_SORT ListTriExt[kMaxTriExt];
extern s32 NbObjScreen;

// A vertex of the cube being drawn: camera depth and screen point.
struct T_SOMMET_ROT {
    s32 Depth;
    s16 X, Y;
};
extern T_SOMMET_ROT SommetRot[kCubeVerts * kCubeVerts];
// 0x20 at or before the near plane; 0 beyond the far plane or not
// projectable; else 0x10 plus the outcodes 1 left, 2 right, 4 above, 8 below.
extern u8 SommetAffichable[kCubeVerts * kCubeVerts];
// Whether a projected coordinate fits a screen point's 16 bits.
inline bool Fits16(s32 v) { return v >= -32768 && v <= 32767; }
// Rotates and projects every vertex of the loaded cube into SommetRot and
// SommetAffichable with TerrPath.
void VertexPass();
// Draws the cells of the loaded cube from SommetRot and SommetAffichable: a
// cell whose four flags AND to 0x10 is drawn; one that the near plane cuts
// (a vertex at the plane, the others projected) is drawn clipped at the plane,
// with the ground's inside hung under the cut down to the bottom row at
// depth 0; any other is left out.
void CellPass();
// 1 (the default): on the integer path, eight vertices at a time where the
// CPU allows, with the same results; 0: one at a time (tests).
extern s32 g_wideVertexPass;

// An animated water triangle as drawn (60 bytes), in PtrPolySea.
struct T_ANI_POLY {
    Struc_Point Points[3];
    u8 Type;
    u8 Value;
    u16 FogRow;
    s16 Left, Top, Right, Bottom;
};
static_assert(sizeof(T_ANI_POLY) == 60);
extern s32 NbAniPoly, RefreshAniPoly, NbToRefresh;
extern T_ANI_POLY* PtrAniPoly;   // next free record

// The moving water: every 250 ms of game time the next frames of the cube's
// animated texture regions are copied into GroundTexture, and the recorded
// water triangles are queued to be drawn again over the next frames.
extern u32 TimerAniPoly;           // game time of the next frame of the water; 0 at once
extern s32 CntAniPoly8, CntAniPoly6;
void AnimateSea(u32 now);
// Redraws up to NbToRefresh queued water triangles, newest first, into Log and
// makes them background (Screen). Frames that keep the background call it.
void RefreshSea();

// Fog level (0, 16 .. 240) of a camera depth.
s32 FogLevel(s32 depth);
// Draws the whole exterior background into Log, then copies it into Screen.
void AffGrilleExt();
// Decors, terrain, then sea of the cube LoadCube loaded last.
void AffichageTerrainZBuf();
// The sea blocks of the loaded cube.
void DrawOneSea();
// Clips a quad given in camera space (x, y relative to the camera, z the
// depth) to the near and far planes and draws it textured with fog.
void Draw_Poly(const STRUC_CLIPVERTEX* quad);
// 1 (the default): sea blocks wholly hidden behind the depth buffer are not
// drawn, since drawing them would change no pixel; 0 draws them all (tests).
extern s32 g_skipHiddenSea;
extern u32 g_hiddenSeaSkipped;   // sea blocks so left out, a running count
// 1 (the default): the background is drawn in bands of rows (see
// PolyBand_Begin), which leaves the same pixels; the hidden sea blocks are
// then drawn and fail the depth test. 0 draws it in one pass (tests).
extern s32 g_bandedBackground;
// Sorts decor entries by depth, deepest first, in the retail game's order
// (a three-way quicksort whose ties land in a fixed order).
void RetailQsort(T_DECOR_SORT* entries, s32 n);
// ScaleFactorSprite for a sprite at a world point with reference height h.
void CalculeScaleFactorSprite(s32 x, s32 y, s32 z, s32 h);
// Re-arms the "too many decors" log line.
void Terrain_NewScene();
