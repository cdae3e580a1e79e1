#pragma once
// Filled screen-space discs centred on a projected body vertex: opaque (depth
// tested in the depth-buffered modes, one depth for the whole disc) or
// transparent (keeps each pixel's shade, takes the disc's colour bank).
// The disc covers, for each row at half-width h, columns cx-h .. cx+h-1, clipped
// so that column ClipXMax itself is never drawn.

// Body primitives 97 and 98: sphere record {u8 kind, u8, u16 colour, u16
// centre vertex, u16 radius}. Widen ScreenXMin..ScreenYMax by the disc.
void Sphere(unsigned kind, const void* record);
void Sphere_Transp(unsigned kind, const void* record);

// Draws the disc; type 2 is transparent, any other value opaque.
void Fill_Sphere(int type, int colour, int cx, int cy, int radius, int z);
