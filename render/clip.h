#pragma once
// Clip rectangle (inclusive) nested in a clip window; all drawing stays inside it.

extern int ClipXMin, ClipYMin, ClipXMax, ClipYMax;
extern int ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax;
extern int MemoClipWindowXMin, MemoClipWindowYMin, MemoClipWindowXMax, MemoClipWindowYMax;
extern int MemoClipXMin, MemoClipYMin, MemoClipXMax, MemoClipYMax;

void SetClip(int x0, int y0, int x1, int y1);
void UnsetClip();
void SetClipWindow(int x0, int y0, int x1, int y1);
void UnsetClipWindow();
void MemoClipWindow();
void RestoreClipWindow();
void MemoClip();
void RestoreClip();
