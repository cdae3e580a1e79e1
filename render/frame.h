#pragma once
// Panel dressing drawn into Log: bevelled frames with cut or decorated corners,
// cut-corner panels, darkened rectangles, shaded block copies, the plasma
// texture, and the centred full-screen image loader. Only the sprite corners of
// DrawAngles queue dirty boxes; callers queue the rest.
#include "platform/types.h"

extern u8 CadreCoulUp;      // lit edges (175)
extern u8 CadreCoulDown;    // shaded edges (169)
extern u8* PtrCLUTGouraud;  // 16 shade rows of 256 palette indices
extern int Nb_Pts_Control, Nb_Pts_Inter;

constexpr u32 kImageStagingSize = 307712;  // 640 x 480 + 512

// Corner flags of DrawCadre and DrawAngles.
enum : int {
    CADRE_PIXEL_CORNERS = 0x01,  // 0x01..0x08: the frame has corners
    CADRE_CORNER_BITS = 0x0F,
    CADRE_SPRITE_TOPLEFT = 0x10,
    CADRE_SPRITE_BOTTOMRIGHT = 0x40,
    CADRE_KEEP_CORNERS = 0x100,   // save the corner pixels and put them back
    CADRE_ALT_COLOURS = 0x10000,  // 79 / 73, always with corners
};

// The plasma texture's fields: n x n control values spread over a grid of n
// rows of W = n << shift u16 values; the output is W rows of 256 bytes, stored
// transposed (output row x holds grid column x).
struct T_PLASMA {
    u16* grid;
    u8* colours;  // 256 entries, indexed by a value's high byte
    u8* output;
    u8 shift;
    u8 n;
};

// Saves / puts back the 48 corner pixels of the rectangle (after ScreenAux's screen).
void BackupAngles(int x0, int y0, int x1, int y1);
void RestoreAngles(int x0, int y0, int x1, int y1);
void DrawAngles(int x0, int y0, int x1, int y1, int flags);
void DrawCadre(int x0, int y0, int x1, int y1, int flags);
void DrawCadreBox(int x0, int y0, int x1, int y1, int colour);
// Each pixel p of the rectangle (clipped) becomes shade row 15 - level of p.
void ShadeBoxBlk(int x0, int y0, int x1, int y1, int level);
// Copies columns x0..x1, rows y0..y1 + 1 of src to dst at (xd, yd), lowering
// each pixel's shade nibble by n; cut to the work screen on both sides.
void CopyBlockShade(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst, int n);
void Do_Plasma(T_PLASMA* plasma);
// Loads a 640 x 480 image (archive entry) through ImageStaging and copies it
// centred into the screen buffer dst; its size, or 0 when nothing was copied.
u32 Image_LoadCentered(const char* path, u8* dst, int index);
