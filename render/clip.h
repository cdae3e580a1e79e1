#pragma once
// Clip rectangle (inclusive) nested in a clip window; all drawing stays inside it.
// Also the plain rectangle fill and the block copies between screen-sized
// buffers (Log, Screen, ScreenAux), which address every buffer with the work
// screen's row offsets (TabOffLine). Nothing here queues a dirty box.
#include "platform/types.h"

extern int ClipXMin, ClipYMin, ClipXMax, ClipYMax;
extern int ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax;
extern int MemoClipWindowXMin, MemoClipWindowYMin, MemoClipWindowXMax, MemoClipWindowYMax;
extern int MemoClipXMin, MemoClipYMin, MemoClipXMax, MemoClipYMax;

// Clip = rectangle intersected with the window.
void SetClip(int x0, int y0, int x1, int y1);
void UnsetClip();
// Window = rectangle limited to the screen (ModeResX x ModeResY); clip = clip within it.
void SetClipWindow(int x0, int y0, int x1, int y1);
void UnsetClipWindow();
void MemoClipWindow();
void RestoreClipWindow();
void MemoClip();
void RestoreClip();

// Fills the rectangle of Log (clipped) with colour.
void Box(int x0, int y0, int x1, int y1, int colour);
// Copies the block (x0,y0)-(x1,y1) of src to dst at (xd,yd), both clipped.
void CopyBlock(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst);
// As CopyBlock, but source zeros leave the destination unchanged.
void CopyBlockIncrust(int x0, int y0, int x1, int y1, const u8* src, int xd, int yd, u8* dst);
// Copies into Log the pixels of src under the fill runs of mask num of bank.
void CopyMask(int num, int x, int y, const u8* bank, const u8* src);
// Forward copy of len bytes; the areas must not overlap.
void FastCopy(void* dst, const void* src, u32 len);
