#pragma once
// Several runs of the program may share one user folder. A file they all
// rewrite (the configuration) is read and written back under this lock, so
// that one run's rewrite never falls between another's read and write. The
// lock is the folder's own (no lock file is left beside the player's files):
// an exclusive advisory lock on the folder that holds the file, or, for a
// link, the file it leads to. It is released when the handle is, and by the
// system when the process ends.

// Waits for the lock on the folder of path; the handle, or -1 when the folder
// cannot be locked (the caller then goes on without it).
int FolderLock_Take(const char* path);
// Releases a handle FolderLock_Take gave; -1 is ignored.
void FolderLock_Release(int handle);
