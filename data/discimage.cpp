// No disc image can be mounted yet: nothing is ever found inside one.
#include "data/discimage.h"

s32 DiscImage_OpenRead(const char*) { return 0; }
s32 DiscImage_Read(s32, void*, u32) { return -1; }
s32 DiscImage_Seek(s32, s32, int) { return -1; }
s32 DiscImage_Close(s32) { return -1; }
bool DiscImage_Exists(const char*) { return false; }
s32 DiscImage_ReadExtent(u32, u32, u32, void*, u32) { return -1; }
bool DiscImage_DirHoldsMarker(const char*) { return false; }
