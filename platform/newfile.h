#pragma once
// Files the engine makes anew in the player's folders (the log, the
// configuration's batch file, screenshots, recordings and their staging
// files, seeded saves) are made new, never written through what stands in
// their place: a link there (leading anywhere, or nowhere) or a file an
// earlier run left is removed first, by its name and without being opened,
// and the file is then created exclusively, refusing a link at the last
// step. So a link planted in a player's folder never leads a write outside
// it, and a stale file with another owner or other links is never truncated.
// A folder, a pipe, a device or a socket at the path is none of the writer's
// business: it is left as it is and the open fails (errno EEXIST).
#include <cstdio>

// The descriptor of the new file, opened write-only with the permission bits
// mode (less the umask); -1 on failure with errno set. Never 0: a descriptor
// 0 is moved, since 0 means "no file" to the file functions.
int NewFile_Create(const char* path, unsigned mode);
// The same as a stdio stream for binary writing; null on failure.
FILE* NewFile_OpenStream(const char* path, unsigned mode);
// Opens an existing file at path for appending only when it is a regular
// file and no link; it is made (as a new file) when nothing is there. -1 on
// failure with errno set (ELOOP for a link).
int NewFile_OpenAppend(const char* path, unsigned mode);
// Whether a writer that may be pointed at a device (a screenshot or a
// recording named on the command line, say /dev/stdout) writes into what is at
// path instead of making the file new: a device, a pipe or a folder there, or a
// link leading to one of them, is written in place (a folder then fails to
// open); nothing there, a regular file or a link leading to a regular file or
// nowhere is replaced.
bool NewFile_WritesInPlace(const char* path);
// Opens path for writing as it stands: what NewFile_WritesInPlace says is
// written in place, and a path a developer names. A pipe is opened without
// waiting for a reader: one nobody reads fails at once with errno ENXIO
// (NewFile_Why says "a pipe with no reader"), one with a reader is written as
// a file is, each write waiting for room. With create, nothing at path is
// made a file and a file there is emptied, as fopen's "w" does; without it,
// the path must already be there. Null on failure with errno set.
FILE* NewFile_OpenAsNamed(const char* path, bool create);
// Why an open of this file failed, for a message: "a pipe with no reader" for
// ENXIO from NewFile_OpenAsNamed, else the system's text for err.
const char* NewFile_Why(int err);
