// Atomic replacement over POSIX: exclusive create, fsync, rename, fsync of the folder.
#include "data/atomicfile.h"
#include "data/files.h"
#include "platform/log.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct AtomicWriteSlot {
    int fd;           // 0 = free
    char target[256];
    char temp[256];
};
AtomicWriteSlot s_atomicWriteSlots[kAtomicWriteSlots];
u32 s_counter;  // never reset: a name that failed once is not tried again this run

void CopyCut(char* dst, const char* src) {
    size_t n = strnlen(src, 255);
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Makes the rename itself durable: the folder entry is on disk once this returns.
void SyncFolderOf(const char* path) {
    char dir[256];
    CopyCut(dir, path);
    char* slash = strrchr(dir, '/');
    if (!slash) snprintf(dir, sizeof dir, ".");
    else if (slash == dir) slash[1] = 0;
    else *slash = 0;
    int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    fsync(d);
    close(d);
}

// The replacement takes over the permission bits of the file it replaces, so
// that a file the user made private or shared stays that way; never its
// set-id or sticky bits. A file system that cannot change them (some network
// and removable ones) keeps the new file's private default: the content still
// counts more than its mode.
void KeepTargetMode(int fd, const char* target) {
    struct stat st;
    if (lstat(target, &st) != 0 || !S_ISREG(st.st_mode)) return;
    const unsigned mode = st.st_mode & 0777;
    if (mode != 0600) g_atomicChmod(fd, mode);
}

int FchmodMode(int fd, unsigned mode) { return fchmod(fd, (mode_t)mode); }

bool ReplaceTarget(const char* temp, const char* target) {
    if (g_atomicRename(temp, target) != 0) return false;
    SyncFolderOf(target);
    return true;
}

AtomicWriteSlot* FindSlot(s32 fd) {
    if (fd <= 0) return nullptr;
    for (auto& s : s_atomicWriteSlots)
        if (s.fd == fd) return &s;
    return nullptr;
}
}  // namespace

s32 (*g_atomicWrite)(s32 handle, const void* buf, u32 n) = Write;
int (*g_atomicRename)(const char* from, const char* to) = rename;
int (*g_atomicChmod)(int fd, unsigned mode) = FchmodMode;

bool AtomicFile_Target(const char* path, char* out, bool throughLink) {
    out[0] = 0;
    if (!path || !*path) return false;
    // Cut to fit, the path would name another file, which the rename would replace.
    if (strlen(path) > 255) {
        Log_Warn("'%s' is longer than 255 characters: it is not written over", path);
        return false;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno != ENOENT) {
            Log_Warn("'%s' cannot be looked at (%s): it is not written over", path, strerror(errno));
            return false;
        }
        CopyCut(out, path);   // nothing there yet: the file is made
        return true;
    }
    // A link that is not followed is replaced itself, whatever it leads to.
    if (S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && !throughLink)) {
        CopyCut(out, path);
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        Log_Warn("'%s' is %s, not a regular file: it is not written over", path, Files_ModeKind(st.st_mode));
        return false;
    }
    // Followed: the file it leads to is replaced and the link stays, so that a
    // file kept elsewhere and linked in keeps working.
    if (stat(path, &st) != 0) {
        Log_Warn("'%s' is a link that leads nowhere: it is not written over", path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Log_Warn("'%s' is a link to %s, not to a regular file: it is not written over", path,
                 Files_ModeKind(st.st_mode));
        return false;
    }
    char* real = realpath(path, nullptr);
    const bool fits = real && strlen(real) <= 255;
    if (fits) CopyCut(out, real);
    else Log_Warn("'%s' is a link whose file cannot be named in 255 characters: it is not written over", path);
    free(real);
    return fits;
}

namespace {
s32 OpenWriteAtomicAt(const char* given, bool throughLink);
int CommitFileAtomicAt(const char* temp, const char* given, bool throughLink);
}  // namespace

s32 OpenWriteAtomic(const char* path) { return OpenWriteAtomicAt(path, false); }
s32 OpenWriteAtomicThroughLink(const char* path) { return OpenWriteAtomicAt(path, true); }
int CommitFileAtomic(const char* temp, const char* target) { return CommitFileAtomicAt(temp, target, false); }
int CommitFileAtomicThroughLink(const char* temp, const char* target) { return CommitFileAtomicAt(temp, target, true); }

namespace {
s32 OpenWriteAtomicAt(const char* given, bool throughLink) {
    if (!given) return 0;
    AtomicWriteSlot* slot = nullptr;
    for (auto& s : s_atomicWriteSlots)
        if (s.fd == 0) { slot = &s; break; }
    if (!slot) return 0;
    // The temporary file lies beside the file that is replaced, so that the
    // rename stays within its folder (and file system).
    char path[256];
    if (!AtomicFile_Target(given, path, throughLink)) {
        errno = EINVAL;
        return 0;
    }
    for (int attempt = 0; attempt < kAtomicCreateAttempts; attempt++) {
        s_counter++;
        char temp[512];
        int len = snprintf(temp, sizeof temp, "%s.tmp.%d.%d", path, (int)getpid(), (int)s_counter);
        if (len < 0 || len > 255) return 0;
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        if (fd == 0) {  // 0 means "no file" to every caller: move it
            int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
            close(fd);
            if (moved < 0) { unlink(temp); return 0; }
            fd = moved;
        }
        slot->fd = fd;
        CopyCut(slot->target, path);
        CopyCut(slot->temp, temp);
        return fd;
    }
    return 0;
}

}  // namespace

int CommitWriteAtomic(s32 fd) {
    AtomicWriteSlot* slot = FindSlot(fd);
    if (!slot) return 0;
    KeepTargetMode(fd, slot->target);
    bool ok = fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && ReplaceTarget(slot->temp, slot->target);
    if (!ok) unlink(slot->temp);
    slot->fd = 0;
    return ok ? 1 : 0;
}

void AbortWriteAtomic(s32 fd) {
    AtomicWriteSlot* slot = FindSlot(fd);
    if (!slot) return;
    close(fd);
    unlink(slot->temp);
    slot->fd = 0;
}

namespace {
// A link or a file at a temporary's name goes; a pipe, a device or a folder
// there is none of the writer's making and stays.
void RemoveLinkOrFile(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode))) unlink(path);
}

int CommitFileAtomicAt(const char* temp, const char* given, bool throughLink) {
    if (!temp || !given) return 0;
    char target[256];
    if (!AtomicFile_Target(given, target, throughLink)) {
        unlink(temp);
        return 0;
    }
    // The temporary file is the writer's own regular file: a link in its
    // place is neither followed nor moved over the target.
    int fd = open(temp, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        RemoveLinkOrFile(temp);
        return 0;
    }
    KeepTargetMode(fd, target);
    bool ok = fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && ReplaceTarget(temp, target);
    if (!ok) unlink(temp);
    return ok ? 1 : 0;
}

}  // namespace

bool WriteFully(s32 fd, const void* buf, u32 n) {
    if (n == 0) return true;
    if (fd <= 0 || !buf) return false;
    s32 done = g_atomicWrite(fd, buf, n);
    return done >= 0 && (u32)done == n;
}

bool IsAtomicTempName(const char* name, int* pid) {
    // "<target>.tmp.<pid>.<n>": both numbers plain decimal, the target not empty.
    const char* counter = strrchr(name, '.');
    if (!counter || counter == name || !counter[1]) return false;
    for (const char* p = counter + 1; *p; p++)
        if (*p < '0' || *p > '9') return false;
    const char* dot = counter - 1;
    while (dot > name && *dot != '.') dot--;
    if (dot == name || dot + 1 == counter) return false;
    long value = 0;
    for (const char* p = dot + 1; p < counter; p++) {
        if (*p < '0' || *p > '9' || value > 99999999) return false;
        value = value * 10 + (*p - '0');
    }
    if (dot - name < 5 || strncmp(dot - 4, ".tmp", 4) != 0) return false;
    if (pid) *pid = (int)value;
    return true;
}

int RemoveStaleAtomicTemps(const char* folder) {
    DIR* d = folder && *folder ? opendir(folder) : nullptr;
    if (!d) return 0;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        int pid = 0;
        if (!IsAtomicTempName(e->d_name, &pid)) continue;
        // A writer that still runs (another instance of the program) keeps its file.
        if (pid > 0 && pid != (int)getpid() && (kill(pid, 0) == 0 || errno == EPERM)) continue;
        char path[512];
        const int len = snprintf(path, sizeof path, "%s%s%s", folder,
                                 folder[strlen(folder) - 1] == '/' ? "" : "/", e->d_name);
        if (len <= 0 || len >= (int)sizeof path) continue;
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path) == 0) removed++;
    }
    closedir(d);
    return removed;
}
