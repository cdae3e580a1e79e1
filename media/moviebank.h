#pragma once
// The movie bank as a stream: one entry of "video.hqr" read straight from the
// archive (or from the mounted disc image), its LZSS undone on the fly through
// a 64 KiB window of decoded bytes, so a movie is never loaded whole. The
// movie decoder (media/movie.h) reads it through these calls: sequentially
// frame after frame, back to the start when the movie is rewound. Main
// thread only.
#include "platform/types.h"

struct Movie;

constexpr u32 kMovieWindowSize = 65536;
constexpr u32 kMovieInputSize = 4096;

struct Source {
    s32 fd;                 // real descriptor, or a file of the mounted disc image
    u32 dataStart;          // file offset of the entry's data
    int entry;              // entry number, for messages
    char path[256];         // archive path, for messages
    u32 size;               // decoded size
    u32 packedSize;         // bytes of data in the file (size when stored)
    u32 pos;                // stream position, 0..size
    u32 windowStart;        // decoded position of window[0]
    u32 windowLength;       // bytes held in window, 0 = empty
    u8 window[kMovieWindowSize];
    u8 method;              // 0 stored, 1 or 2 LZSS
    u8 failed;              // an error was reported; reads return 0 from now on
    u8 input[kMovieInputSize];
    u8 ring[4096];
    u32 inputConsumed;      // packed bytes handed out so far
    u32 inputIndex;         // next byte of input
    u32 inputFill;          // bytes held in input
    u32 outCount;           // decoded bytes produced so far
    u32 flagByte;           // remaining flag bits
    u32 flagBits;           // how many remain
    u32 matchLeft;          // bytes still to copy from the current reference
    u32 matchOffset;        // its distance back
};

// Opens entry n of the archive at path as a source; null (logged) when the
// archive or the entry is unusable or memory runs out.
Source* MovieBank_OpenEntry(const char* path, int n);
u64 ReadSource(Source* s, void* dst, u64 count);   // fewer at the end or on error
int SeekSource(Source* s, s64 offset, int whence);  // 0 start, 1 current, 2 end; 0 or -1
u64 TellSource(Source* s);
int CloseSource(Source* s);                         // closes the file and frees s; 0 or -1
// Entry n of the movie bank PathVmf opened as a movie; null (logged).
Movie* Video_OpenSource(int n);
