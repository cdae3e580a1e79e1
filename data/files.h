#pragma once
// File functions over integer handles. 0 is failure everywhere; 1..0x3FFFFFFF are
// the system's descriptors; 0x40000000..0x4000000F are files inside the mounted
// disc image. Main thread only. Paths are at most 255 characters.
#include "platform/types.h"

enum { SEEK_FROM_START = 0, SEEK_FROM_END = 2 };
constexpr s32 kVirtualHandleBase = 0x40000000;
constexpr int kVirtualHandleCount = 16;

inline bool IsVirtualHandle(s32 h) { return h >= kVirtualHandleBase && h < kVirtualHandleBase + kVirtualHandleCount; }

s32 OpenRead(const char* path);
s32 Read(s32 handle, void* buf, u32 n);              // bytes, 0 at end, -1 on error
s32 Seek(s32 handle, s32 offset, int origin);        // new position, -1 on failure
s32 Close(s32 handle);                               // 0, or -1
u32 FileSize(const char* path);                      // 0 when missing or empty
bool ExistsFileOrDir(const char* path);
bool Discover(char* out, u32 outSize, const char* dir, const char* name);
void DiscoverEndingAndAppend(char* out, const char* dir, const char* name);
s32 OpenWrite(const char* path);
s32 Write(s32 handle, const void* buf, u32 n);
