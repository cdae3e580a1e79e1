// Plain descriptor file functions; case-insensitive lookup and disc-image
// handles are layered on top.
#include "data/files.h"
#include "data/discimage.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <cstdio>

s32 OpenRead(const char* path) {
    if (!path) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd > 0) return fd;
    if (fd == 0) close(fd);
    return DiscImage_OpenRead(path);
}
s32 Read(s32 h, void* buf, u32 n) {
    if (IsVirtualHandle(h)) return DiscImage_Read(h, buf, n);
    if (h <= 0 || !buf) return -1;
    ssize_t r = read(h, buf, n);
    return r < 0 ? -1 : (s32)r;
}
s32 Seek(s32 h, s32 offset, int origin) {
    if (IsVirtualHandle(h)) return DiscImage_Seek(h, offset, origin);
    off_t r = lseek(h, offset, origin == SEEK_FROM_END ? SEEK_END : SEEK_SET);
    return r < 0 ? -1 : (s32)r;
}
s32 Close(s32 h) {
    if (IsVirtualHandle(h)) return DiscImage_Close(h);
    return h > 0 ? close(h) : -1;
}
u32 FileSize(const char* path) {
    s32 h = OpenRead(path);
    if (!h) return 0;
    s32 size = Seek(h, 0, SEEK_FROM_END);
    Close(h);
    return size < 0 ? 0 : (u32)size;
}
bool ExistsFileOrDir(const char* path) {
    struct stat st;
    if (path && stat(path, &st) == 0) return true;
    return path && DiscImage_Exists(path);
}
bool Discover(char* out, u32 outSize, const char* dir, const char* name) {
    char full[256];
    snprintf(full, sizeof full, "%s%s", dir, name);
    if (!ExistsFileOrDir(full)) return false;
    if (out && outSize) snprintf(out, outSize, "%s", name);
    return true;
}
void DiscoverEndingAndAppend(char* out, const char* dir, const char* name) {
    char found[256];
    if (!name || !*name) { snprintf(out, 256, "%s", dir); return; }
    snprintf(out, 256, "%s%s", dir, Discover(found, sizeof found, dir, name) ? found : name);
}
s32 OpenWrite(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    return fd > 0 ? fd : 0;
}
s32 Write(s32 h, const void* buf, u32 n) {
    ssize_t r = write(h, buf, n);
    return r < 0 ? -1 : (s32)r;
}
