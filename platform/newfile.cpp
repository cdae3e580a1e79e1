// New files in the player's folders: remove what stands in the way, create exclusively.
#include "platform/newfile.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// 0 is no file to the callers: a descriptor that came out as 0 (standard
// input closed) is moved up.
int AwayFromZero(int fd) {
    if (fd != 0) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    const int saved = errno;
    close(fd);
    errno = saved;
    return moved;
}
}  // namespace

int NewFile_Create(const char* path, unsigned mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            return -1;
        }
        if (unlink(path) != 0 && errno != ENOENT) return -1;
    } else if (errno != ENOENT) {
        return -1;
    }
    // Whatever appears at the name between the removal and the creation makes
    // the creation fail: it is never opened.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, (mode_t)mode);
    if (fd < 0) return -1;
    const int moved = AwayFromZero(fd);
    if (moved < 0) unlink(path);
    return moved;
}

FILE* NewFile_OpenStream(const char* path, unsigned mode) {
    const int fd = NewFile_Create(path, mode);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

int NewFile_OpenAppend(const char* path, unsigned mode) {
    if (!path || !*path) {
        errno = ENOENT;
        return -1;
    }
    // O_NOFOLLOW refuses a link at the name; O_NONBLOCK keeps a pipe from
    // holding the open, and anything but a regular file is refused after it.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                        (mode_t)mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EEXIST;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return AwayFromZero(fd);
}

bool NewFile_WritesInPlace(const char* path) {
    struct stat st;
    if (!path || !*path || lstat(path, &st) != 0 || S_ISREG(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    // A link is replaced only when it leads to a file of its own kind or
    // nowhere: /dev/stdout is a link, and replacing it would take the device
    // away from everything else that uses it.
    if (stat(path, &st) != 0) return false;
    return !S_ISREG(st.st_mode);
}

FILE* NewFile_OpenAsNamed(const char* path, bool create) {
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    // O_NONBLOCK: a pipe's open would otherwise wait for a reader, holding
    // the run until one came (or forever). Without a reader it fails with
    // ENXIO, which then means exactly that: a device that answers ENXIO is
    // given ENODEV instead, so that "no reader" is only ever said of a pipe.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT | O_TRUNC : 0);
    const int fd = open(path, flags, (mode_t)0666);
    if (fd < 0) {
        struct stat st;
        if (errno == ENXIO && (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode))) errno = ENODEV;
        return nullptr;
    }
    // Writes wait for room as they do in a file opened the usual way: a
    // reader that is slower than the run holds it up rather than losing bytes.
    const int fl = fcntl(fd, F_GETFL);
    if (fl != -1) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    const int moved = AwayFromZero(fd);
    if (moved < 0) return nullptr;
    FILE* f = fdopen(moved, "wb");
    if (!f) {
        const int saved = errno;
        close(moved);
        errno = saved;
    }
    return f;
}

const char* NewFile_Why(int err) { return err == ENXIO ? "a pipe with no reader" : strerror(err); }
