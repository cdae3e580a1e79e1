#include "render/clip.h"

int ClipXMin, ClipYMin, ClipXMax, ClipYMax;
int ClipWindowXMin, ClipWindowYMin, ClipWindowXMax, ClipWindowYMax;
int MemoClipWindowXMin, MemoClipWindowYMin, MemoClipWindowXMax, MemoClipWindowYMax;
int MemoClipXMin, MemoClipYMin, MemoClipXMax, MemoClipYMax;
