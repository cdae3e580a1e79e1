#pragma once
// ISO 9660 disc images read in place: raw 2352-byte sectors (mode 1 or mode 2
// form 1) or plain 2048-byte sectors, possibly behind a prefix of junk bytes.
// One image can be mounted for the game-data folder; the file functions then
// serve the files inside it through virtual handles 0x40000000..0x4000000F.
// Every offset is 64-bit and every sector read is checked against the image's
// length. The mount state and the virtual handles belong to the main thread;
// another thread reads through a reader of its own (DiscImage_OpenIndependent).
#include <cstdio>
#include "platform/types.h"
#include "data/files.h"

// The folders of one image, each read and parsed once (discimage.cpp).
struct IsoFolders;

// One open image file. Logical sector n (2048 user bytes) starts at
// baseOffset + n * sectorSize + dataOffset.
struct iso9660 {
    FILE* file;
    s32 sectorSize;   // 2352 or 2048
    s32 dataOffset;   // 16, 24 or 0
    s64 baseOffset;   // bytes before stored sector 0
    s64 imageSize;    // length of the file
    IsoFolders* folders;   // folders read so far; null until the first one
    u64 sectorsRead;       // logical sectors read through this reader
    u64 folderBytesPeak;   // most bytes of one folder's extent held at once
};

// Opens and recognises an image: the three layouts at offset 0, then (scan)
// a search of the first 105216 bytes for the volume descriptor. Null when
// nothing fits. Release with iso_close.
iso9660* iso_open_ex(const char* path, bool scan);
void iso_close(iso9660* iso);
// Reads min(n, length - offset) bytes of the file whose extent starts at
// sector; -1 when the first sector fails, the bytes so far when a later one does.
s64 iso_pread(iso9660* iso, u32 sector, u32 length, u64 offset, void* buf, u64 n);

// Walk of every file of an image (directories at most eight levels deep).
// Folders are read once per reader and kept, for the walk and every lookup
// after it, so the cost is bounded by the image's size: the folder sectors a
// reader reads never outnumber the image's sectors, and at most
// kDiscWalkMaxRecords folder records are looked at, across all its folders; a
// folder longer than the records still accepted could fill (eight to a
// sector) is refused before it is read. An image past any bound is refused:
// the walk stops and says why (a lookup past them fails).
constexpr int kDiscWalkMaxRecords = 1 << 18;
struct DiscWalkCtx {
    const char* marker;  // file name looked for, ignoring case; null or empty: none
    char dir[256];       // folder of the first match, without leading/trailing '/'
    int found;
    int count;           // files visited
    char refused[160];   // why the walk gave up on the image; empty when it did not
};
// True when the whole tree was walked; false with ctx->refused set when the
// image was refused (or with it empty when not even the root could be read).
bool iso_walk(iso9660* iso, DiscWalkCtx* ctx);
void DiscWalkCb(DiscWalkCtx* ctx, const char* path);

// Mount state.
extern iso9660* g_iso;
extern char g_imagePath[256];
extern char g_mountBase[256];
extern char g_assetRoot[256];
extern int g_fileCount;
extern char g_overridePath[256];   // image named with "--disc"; empty when none


// A game-data path under g_mountBase turned into a path inside the image
// (under g_assetRoot, '/' separators); false when it lies elsewhere.
bool MapToImagePath(const char* path, char* out);
// The best image among the folder's files: raw sectors first, then the larger
// file, then the name that sorts first. outPath (256) receives its path.
iso9660* PickImage(const char* folder, char* outPath);
// Mounts g_overridePath, or the image PickImage chooses, for the game-data
// folder; the asset root is the folder holding marker. No image: nothing mounted.
// An image whose walk is refused is not mounted, and the log says why.
void DiscImage_Mount(const char* folder, const char* marker);
// Closes the mounted image and clears the mount state and the handles.
void DiscImage_Unmount();
// Whether the folder (or g_overridePath) holds an image containing "ZARN.HQR".
bool DiscImage_DirHoldsMarker(const char* folder);
// Whether an image's folders can be read: its root folder lies inside it and a
// walk of its tree is not refused. False with the reason in why (for a message
// that names the image).
bool DiscImage_FoldersReadable(iso9660* iso, char* why, size_t whySize);
// A reader of its own on the mounted image, and the extent of a file in it.
iso9660* DiscImage_OpenIndependent(const char* path, u32* sector, u32* length);

s32 DiscImage_OpenRead(const char* path);               // virtual handle, or 0
// Reads up to n bytes from byte offset `offset` of the file whose extent starts at
// logical sector `sector` and is `length` bytes long, from the mounted image:
// min(n, length - offset) bytes, -1 when the first sector cannot be read, the
// bytes so far when a later one fails. Virtual handles (data/files.h) read through this.
s32 DiscImage_ReadExtent(u32 sector, u32 length, u32 offset, void* buf, u32 n);
bool DiscImage_Exists(const char* path);
// The entries of a game-data folder inside the mounted image, in directory
// order, names without their version suffix; false when no image is mounted
// or the path is not a readable folder of it.
bool DiscImage_ListDir(const char* path, std::vector<FilesEntry>* out);                // file, or directory with a readable extent
