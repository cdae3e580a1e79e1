#pragma once
// Files inside a mounted disc image, served through virtual handles.
#include "platform/types.h"

s32 DiscImage_OpenRead(const char* path);               // virtual handle, or 0
s32 DiscImage_Read(s32 handle, void* buf, u32 n);
s32 DiscImage_Seek(s32 handle, s32 offset, int origin);
s32 DiscImage_Close(s32 handle);
bool DiscImage_Exists(const char* path);                // file, or directory with a readable extent
