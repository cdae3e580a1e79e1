// File functions over descriptors and the mounted image's virtual handles, and
// the case-insensitive lookup that makes game data made for a case-blind file
// system readable here.
#include "data/files.h"
#include "data/discimage.h"
#include "data/plainname.h"
#include "platform/newfile.h"
#include "platform/theend.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <algorithm>

VirtualHandle g_handles[kVirtualHandleCount];

FilesImageRoute g_filesImage = {DiscImage_OpenRead, DiscImage_ReadExtent, DiscImage_Exists, DiscImage_ListDir};

static VirtualHandle* SlotOf(s32 h) {
    if (!IsVirtualHandle(h)) return nullptr;
    VirtualHandle* slot = &g_handles[h - kVirtualHandleBase];
    return slot->inUse ? slot : nullptr;
}

s32 Files_ClaimVirtualHandle(u32 start, u32 size) {
    for (int n = 0; n < kVirtualHandleCount; n++) {
        if (g_handles[n].inUse) continue;
        g_handles[n] = {1, start, size, 0};
        return kVirtualHandleBase + n;
    }
    return 0;
}

void Files_FreeVirtualHandles() { memset(g_handles, 0, sizeof g_handles); }

bool Files_GameName(char* out, const char* name) {
    size_t len = name ? strlen(name) : 0;
    if (len > kPathMax) { out[0] = 0; return false; }
    for (size_t i = 0; i < len; i++) out[i] = name[i] == '\\' ? '/' : name[i];
    out[len] = 0;
    return true;
}

// Opens path for reading only when it is a regular file: a named pipe or a
// device would block the open (or every read after it) for as long as nobody
// writes to it, so the open itself never waits and anything else is closed
// again. -1 when the path is not a regular file that can be opened.
static int OpenRegularFile(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

s32 OpenRead(const char* path) {
    if (!path) return 0;
    int fd = OpenRegularFile(path);
    if (fd > 0) return fd;
    if (fd == 0) close(fd);   // descriptor 0 is never a valid handle
    return g_filesImage.openRead ? g_filesImage.openRead(path) : 0;
}

s32 Read(s32 h, void* buf, u32 n) {
    if (IsVirtualHandle(h)) {
        VirtualHandle* slot = SlotOf(h);
        if (!slot || !buf) return -1;
        if (slot->position >= slot->size) return 0;
        u32 want = slot->size - slot->position;
        if (n < want) want = n;
        if (want == 0) return 0;
        if (!g_filesImage.readExtent) return -1;
        s32 got = g_filesImage.readExtent(slot->start, slot->size, slot->position, buf, want);
        if (got > (s32)want) got = (s32)want;
        if (got > 0) slot->position += (u32)got;
        return got;
    }
    if (h <= 0 || !buf) return -1;
    ssize_t r = read(h, buf, n);
    return r < 0 ? -1 : (s32)r;
}

s32 Seek(s32 h, s32 offset, int origin) {
    if (IsVirtualHandle(h)) {
        VirtualHandle* slot = SlotOf(h);
        if (!slot) return -1;
        s64 pos = origin == SEEK_FROM_END ? (s64)slot->size + offset : (s64)offset;
        if (pos < 0) pos = 0;
        if (pos > (s64)slot->size) pos = slot->size;
        slot->position = (u32)pos;
        return (s32)slot->position;
    }
    if (h <= 0) return -1;
    off_t r = lseek(h, offset, origin == SEEK_FROM_END ? SEEK_END : SEEK_SET);
    return r < 0 || r > 0x7FFFFFFF ? -1 : (s32)r;
}

s32 Close(s32 h) {
    if (IsVirtualHandle(h)) {
        VirtualHandle* slot = SlotOf(h);
        if (!slot) return -1;
        *slot = {};
        return 0;
    }
    return h > 0 ? close(h) : -1;
}

u32 FileSize(const char* path) {
    s32 h = OpenRead(path);
    if (!h) return 0;
    if (IsVirtualHandle(h)) {
        VirtualHandle* slot = SlotOf(h);
        u32 size = slot ? slot->size : 0;
        Close(h);
        return size;
    }
    s32 size = Seek(h, 0, SEEK_FROM_END);
    Close(h);
    return size < 0 ? 0 : (u32)size;
}

bool ExistsFileOrDir(const char* path) {
    if (!path) return false;
    struct stat st;
    if (stat(path, &st) == 0) return true;
    return g_filesImage.exists && g_filesImage.exists(path);
}

// dir + spelling into full; false when that would pass 255 characters.
static bool JoinPath(char* full, const char* dir, const char* spelling) {
    size_t a = strlen(dir), b = strlen(spelling);
    if (a + b > kPathMax) return false;
    memcpy(full, dir, a);
    memcpy(full + a, spelling, b + 1);
    return true;
}

static bool OnDisk(const char* dir, const char* spelling) {
    char full[kPathMax + 1];
    struct stat st;
    return JoinPath(full, dir, spelling) && stat(full, &st) == 0;
}

static bool InImageOrOnDisk(const char* dir, const char* spelling) {
    char full[kPathMax + 1];
    return JoinPath(full, dir, spelling) && ExistsFileOrDir(full);
}

static char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }
static char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }
static bool IsSep(char c) { return c == '/' || c == '\\'; }

// a equals the first n bytes of b.
static bool EqualsNoCase(const char* a, const char* b, size_t n) {
    if (strlen(a) != n) return false;
    for (size_t i = 0; i < n; i++)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

bool Files_EqualsNoCase(const char* a, const char* b) {
    return EqualsNoCase(a, b, strlen(b));
}

bool Files_StartsWithNoCase(const char* s, const char* prefix) {
    for (; *prefix; s++, prefix++)
        if (LowerAscii(*s) != LowerAscii(*prefix)) return false;
    return true;
}

// The four plain spellings, in the order they are tried.
static void Spelling(char* out, const char* name, int form) {
    size_t len = strlen(name);
    for (size_t i = 0; i <= len; i++) {
        char c = name[i];
        if (form == 1) c = UpperAscii(c);
        else if (form >= 2) c = LowerAscii(c);
        out[i] = c;
    }
    if (form == 3 && len) out[0] = UpperAscii(out[0]);
}

// Walks name component by component, taking each directory entry that equals the
// component ignoring case. False when a folder cannot be listed, nothing matches,
// a path would pass 255 characters, or the name holds no component at all.
static bool DiscoverByComponents(char* found, const char* dir, const char* name) {
    char folder[kPathMax + 1];
    if (strlen(dir) > kPathMax) return false;
    strcpy(folder, dir);
    size_t flen = strlen(folder), rlen = 0;
    found[0] = 0;
    const char* p = name;
    while (*p) {
        const char* compEnd = p;
        while (*compEnd && !IsSep(*compEnd)) compEnd++;
        const char* sepEnd = compEnd;
        while (*sepEnd && IsSep(*sepEnd)) sepEnd++;
        size_t n = (size_t)(compEnd - p), s = (size_t)(sepEnd - compEnd);
        char spelled[kPathMax + 1] = "";
        if (n > 0) {
            DIR* d = opendir(flen ? folder : ".");
            if (!d) return false;
            bool hit = false;
            while (struct dirent* e = readdir(d)) {
                if (EqualsNoCase(e->d_name, p, n)) { memcpy(spelled, e->d_name, n + 1); hit = true; break; }
            }
            closedir(d);
            if (!hit) return false;
        }
        if (rlen + n + s > kPathMax || flen + n + s > kPathMax) return false;
        memcpy(found + rlen, spelled, n);
        memcpy(found + rlen + n, compEnd, s);
        rlen += n + s;
        found[rlen] = 0;
        memcpy(folder + flen, spelled, n);
        memcpy(folder + flen + n, compEnd, s);
        flen += n + s;
        folder[flen] = 0;
        p = sepEnd;
    }
    return rlen > 0;
}

bool Discover(char* out, u32 outSize, const char* dir, const char* name) {
    if (!dir || !name) return false;
    char given[kPathMax + 1], spelling[kPathMax + 1];
    if (!Files_GameName(given, name)) return false;
    bool ok = false;
    for (int form = 0; form < 4 && !ok; form++) {
        Spelling(spelling, given, form);
        ok = OnDisk(dir, spelling);
    }
    if (!ok) ok = DiscoverByComponents(spelling, dir, given);
    for (int form = 0; form < 4 && !ok; form++) {
        Spelling(spelling, given, form);
        ok = InImageOrOnDisk(dir, spelling);
    }
    if (ok && out && outSize) snprintf(out, outSize, "%s", spelling);
    return ok;
}

void DiscoverEndingAndAppend(char* out, const char* dir, const char* name) {
    char tail[kPathMax + 1];
    out[0] = 0;
    if (!dir) return;
    if (!name || !*name) tail[0] = 0;
    else if (!Discover(tail, sizeof tail, dir, name) && !Files_GameName(tail, name)) return;
    JoinPath(out, dir, tail);   // leaves out empty when too long
}

// A name that could not be joined to the folder as it is (Files_IsBareName)
// is left out like "." and "..".
bool Files_ListFolder(const char* dir, std::vector<FilesEntry>* out) {
    out->clear();
    if (!dir) return false;
    char full[kPathMax + 1];
    bool listed = false;
    if (DIR* d = opendir(*dir ? dir : ".")) {
        listed = true;
        while (struct dirent* e = readdir(d)) {
            if (!Files_IsBareName(e->d_name, strlen(e->d_name))) continue;
            struct stat st;
            if (!JoinPath(full, dir, e->d_name) || stat(full, &st) != 0) continue;
            const bool isDir = S_ISDIR(st.st_mode);
            if (!isDir && !S_ISREG(st.st_mode)) continue;
            out->push_back({e->d_name, isDir, isDir ? 0u : (u32)std::min<off_t>(st.st_size, 0xFFFFFFFF),
                            (u32)std::max<time_t>(st.st_mtime, 0)});
        }
        closedir(d);
    }
    std::vector<FilesEntry> inImage;
    if (g_filesImage.listDir && g_filesImage.listDir(dir, &inImage)) {
        listed = true;
        const size_t onDisk = out->size();
        for (FilesEntry& e : inImage) {
            bool known = false;
            for (size_t i = 0; i < onDisk && !known; i++) known = Files_EqualsNoCase((*out)[i].name.c_str(), e.name.c_str());
            if (!known) out->push_back(std::move(e));
        }
    }
    return listed;
}

bool Files_IsPlainFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

const char* Files_ModeKind(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "no regular file";
}

const char* Files_NotRegularKind(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    return Files_ModeKind(st.st_mode);
}

std::vector<FilesOddEntry> Files_NotRegularEntries(const char* dir) {
    std::vector<FilesOddEntry> out;
    DIR* d = dir && *dir ? opendir(dir) : nullptr;
    if (!d) return out;
    char full[kPathMax + 1];
    while (struct dirent* e = readdir(d)) {
        if (!Files_IsBareName(e->d_name, strlen(e->d_name))) continue;
        struct stat st;
        if (!JoinPath(full, dir, e->d_name) || lstat(full, &st) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) out.push_back({e->d_name, Files_ModeKind(st.st_mode)});
    }
    closedir(d);
    return out;
}

FILE* Files_OpenStream(const char* path) {
    if (!path || !*path) return nullptr;
    int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}


bool Files_WhereInImage(const char* path, char* image, u32 imageSize, char* inImage, u32 inImageSize) {
    struct stat st;
    char mapped[kPathMax + 1];
    if (!path || !g_iso || stat(path, &st) == 0 || !MapToImagePath(path, mapped)) return false;
    snprintf(image, imageSize, "%s", g_imagePath);
    snprintf(inImage, inImageSize, "%s", mapped);
    return true;
}

s32 OpenWrite(const char* path) {
    if (!path) return 0;
    // A named pipe at the path would hold the open until a reader came, and
    // every write once its buffer filled: the open never waits, and a pipe is
    // refused. (A device is written as asked: a write that fails says so.)
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return 0;
    struct stat st;
    if (fd == 0 || fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        close(fd);
        return 0;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

s32 OpenWriteNew(const char* path) {
    const int fd = NewFile_Create(path, 0600);
    return fd > 0 ? fd : 0;
}

s32 Write(s32 h, const void* buf, u32 n) {
    if (h <= 0 || IsVirtualHandle(h) || !buf) return -1;
    ssize_t r = write(h, buf, n);
    return r < 0 ? -1 : (s32)r;
}

bool Files_BuildPath(char* out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(out, kPathMax + 1, fmt, ap);
    va_end(ap);
    if (n < 0 || n > (int)kPathMax) { out[0] = 0; return false; }
    return true;
}

namespace {
// A missing file and one too big for memory end the run with different reasons.
const bool s_endHooked = (g_endHooks.fileSize = FileSize, true);
}  // namespace
