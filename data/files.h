#pragma once
// File functions over integer handles. 0 is failure everywhere; 1..0x3FFFFFFF are
// the system's descriptors; 0x40000000..0x4000000F are files inside the mounted
// disc image. Main thread only. Paths are at most 255 characters and use '/'.
// Nothing here logs or ends the run: failures are return values only.
#include "platform/types.h"
#include <cstdio>
#include <string>
#include <vector>

enum { SEEK_FROM_START = 0, SEEK_FROM_END = 2 };
constexpr s32 kVirtualHandleBase = 0x40000000;
constexpr int kVirtualHandleCount = 16;
constexpr u32 kPathMax = 255;   // characters, without the terminator
// The archive whose presence marks a folder or a disc image as game data.
constexpr char kGameDataMarker[] = "ZARN.HQR";

inline bool IsVirtualHandle(s32 h) { return h >= kVirtualHandleBase && h < kVirtualHandleBase + kVirtualHandleCount; }

// One file opened inside the mounted image: its extent's first logical sector,
// its length in bytes and the read position (0..size).
struct VirtualHandle {
    s32 inUse;
    u32 start;
    u32 size;
    u32 position;
};
extern VirtualHandle g_handles[kVirtualHandleCount];   // slot n is handle 0x40000000 + n

// Takes the lowest free slot for a file of the image; its handle, or 0 when all
// 16 are in use. Files_FreeVirtualHandles frees every slot (mounting an image).
s32 Files_ClaimVirtualHandle(u32 start, u32 size);
void Files_FreeVirtualHandles();

// One entry of a game-data folder: its name as stored, whether it is a folder,
// and for a file its length in bytes and its modification time (seconds since
// 1970, UTC; 0 when unknown).
struct FilesEntry {
    std::string name;
    bool isDir;
    u32 size;
    u32 time;
};

// The disc-image calls the file functions go through; they point at the
// DiscImage_ functions. A test may replace them with a fake image and must
// restore them afterwards.
struct FilesImageRoute {
    s32 (*openRead)(const char* path);                                    // virtual handle or 0
    s32 (*readExtent)(u32 sector, u32 length, u32 offset, void* buf, u32 n); // bytes, -1 when the first sector fails
    bool (*exists)(const char* path);
    bool (*listDir)(const char* path, std::vector<FilesEntry>* out);      // false: not a folder of the image
};
extern FilesImageRoute g_filesImage;

// Copies a relative game name (which may use '\') into out with every '\'
// turned into '/'. False, with out empty, when it would pass 255 characters.
bool Files_GameName(char* out, const char* name);

s32 OpenRead(const char* path);
s32 Read(s32 handle, void* buf, u32 n);              // bytes, 0 at end, -1 on error
s32 Seek(s32 handle, s32 offset, int origin);        // new position, -1 on failure
s32 Close(s32 handle);                               // 0, or -1
u32 FileSize(const char* path);                      // 0 when missing or empty
bool ExistsFileOrDir(const char* path);              // file system, then the mounted image

// Finds the spelling of name (relative, either separator) that exists under dir
// (ending with '/'): as given, upper case, lower case, capitalised, then component
// by component ignoring case, then the four spellings again through the image.
// On success the spelling found (relative, '/' separators) goes to out when out is
// given with outSize; on failure out is untouched. A path that would pass 255
// characters does not exist.
bool Discover(char* out, u32 outSize, const char* dir, const char* name);
// out (256) = dir + the spelling Discover finds, or + name itself ('/' separators)
// when none; dir alone when name is null or empty; empty when the path would pass
// 255 characters (never a shortened path).
void DiscoverEndingAndAppend(char* out, const char* dir, const char* name);

// The entries of the game-data folder dir (ending with '/'): those on disk, then
// those of the same folder inside the mounted image whose names the disk does
// not hold ignoring case; "." and ".." are left out. False, with out empty, when
// the folder is neither on disk nor in the image.
bool Files_ListFolder(const char* dir, std::vector<FilesEntry>* out);

// Opens a file of the game data on disk as a stdio stream, for a reader on
// another thread, which cannot use the handles above (a file inside the image
// is read there through DiscImage_OpenIndependent). Null when it cannot be opened.
FILE* Files_OpenStream(const char* path);

// Where a game-data path that is not on disk lies inside the mounted image:
// the image file and the path inside it. False when the path is on disk, no
// image is mounted, or the path lies outside the image's folder.
bool Files_WhereInImage(const char* path, char* image, u32 imageSize, char* inImage, u32 inImageSize);

// Whether path is a regular file on disk (not a folder, a pipe or a device).
bool Files_IsPlainFile(const char* path);
// What a file mode (st_mode) names, in the player's words: "a named pipe",
// "a character device", "a block device", "a folder", "a socket", "a link",
// "a regular file".
const char* Files_ModeKind(unsigned mode);
// What lies at path on disk when it is there but is no regular file (a link is
// followed): its kind as Files_ModeKind says it; null when path is a regular
// file or nothing is there. The file functions never read such a file, so a
// message about it says what it is rather than that it is missing.
const char* Files_NotRegularKind(const char* path);
// The entries of the folder dir on disk that are no regular file and no folder
// by themselves, a link among them whatever it leads to (never followed), each
// with what it is (Files_ModeKind), for a copier that takes regular files only
// and names what it leaves out. Empty when dir is no folder on disk.
struct FilesOddEntry {
    std::string name;
    const char* kind;
};
std::vector<FilesOddEntry> Files_NotRegularEntries(const char* dir);

s32 OpenWrite(const char* path);                     // create or truncate, owner read-write
// A new file for writing, owner read-write, never written through what stands
// at path: a link or an old file there is removed first (never opened), a
// folder, pipe or device is left and the open fails (platform/newfile.h).
s32 OpenWriteNew(const char* path);
s32 Write(s32 handle, const void* buf, u32 n);       // descriptors only

// Builds a path with printf rules into a 256-byte buffer; false (and out empty)
// when it would pass 255 characters, so a long path is never cut into another.
bool Files_BuildPath(char* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Names compared ignoring ASCII letter case only (never the locale's rules, so
// a name means the same on every machine).
bool Files_EqualsNoCase(const char* a, const char* b);
bool Files_StartsWithNoCase(const char* s, const char* prefix);
