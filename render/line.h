#pragma once
// Lines in the work screen Log, clipped to the clip rectangle (inclusive),
// both ends drawn, stepped with Bresenham (the major axis is y on a tie).
// In the fog render modes the colour goes through Fill_Logical_Palette first.
// Neither drawer queues a dirty box.

// One-colour line (low byte of colour).
void Line_Entry(int x0, int y0, int x1, int y1, int colour);

// Body primitive 96: draws the line record {u8 kind, u8, u16 colour, u16 start
// vertex, u16 end vertex} of the displayed body; in the depth-buffered modes
// each pixel is depth-tested (and written in the ZBuffer modes).
void Line(unsigned kind, const void* record);
