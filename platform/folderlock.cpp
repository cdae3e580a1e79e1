// An exclusive lock on the folder that holds a shared file.
#include "platform/folderlock.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

int FolderLock_Take(const char* path) {
    if (!path || !*path) return -1;
    // A configuration kept elsewhere and linked in is shared by the runs of
    // every folder that links it: they meet at the folder of the real file.
    std::string file = path;
    if (char* real = realpath(path, nullptr)) {
        file = real;
        free(real);
    }
    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    do r = flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void FolderLock_Release(int handle) {
    if (handle < 0) return;
    flock(handle, LOCK_UN);
    close(handle);
}
