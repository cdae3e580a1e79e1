#pragma once
// Files inside a mounted disc image, served through virtual handles.
#include "platform/types.h"

s32 DiscImage_OpenRead(const char* path);               // virtual handle, or 0
s32 DiscImage_Read(s32 handle, void* buf, u32 n);
s32 DiscImage_Seek(s32 handle, s32 offset, int origin);
s32 DiscImage_Close(s32 handle);
bool DiscImage_Exists(const char* path);                // file, or directory with a readable extent

// Reads up to n bytes from byte offset `offset` of the file whose extent starts at
// logical sector `sector` and is `length` bytes long, from the mounted image:
// min(n, length - offset) bytes, -1 when the first sector cannot be read, the
// bytes so far when a later one fails. The virtual handles read through this.
s32 DiscImage_ReadExtent(u32 sector, u32 length, u32 offset, void* buf, u32 n);
// A disc image in folder holds the marker archive (the image is not mounted).
bool DiscImage_DirHoldsMarker(const char* folder);
