// The movie-bank stream: entry bounds checked in 64 bits, stored entries read
// in 64 KiB windows, packed entries decoded on the fly with the LZSS ring kept
// between reads so that sequential playback decodes every byte once.
#include "media/moviebank.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "data/files.h"
#include "data/hqr.h"
#include "platform/log.h"
#include "media/media.h"
#include "media/movie.h"

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters: bytes 34 12 00 00 give 0x1234.
u32 LE32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

// The first error of a source is logged; it kills the stream for good.
void Fail(Source* s, const char* message) {
    if (s->failed) return;
    s->failed = 1;
    Log_Error("Video %s entry %d: %s", s->path, s->entry, message);
}

bool FileLength(s32 fd, u64* length) {
    // An image file has no descriptor that fstat could query, so its length comes from its slot in
    // g_handles.
    if (IsVirtualHandle(fd)) {
        const VirtualHandle& h = g_handles[fd - kVirtualHandleBase];
        if (!h.inUse) return false;
        *length = h.size;
        return true;
    }
    struct stat st;
    // Descriptor 0 counts as invalid here, matching MovieBank_OpenEntry, which takes 0 from
    // OpenRead as a failed open.
    if (fd <= 0 || fstat(fd, &st) != 0 || st.st_size < 0) return false;
    *length = (u64)st.st_size;
    return true;
}

// Absolute positioning with 64-bit offsets; a disc-image file's position is
// clamped to its size as the file functions do.
bool PositionFile(s32 fd, u64 at) {
    if (IsVirtualHandle(fd)) {
        VirtualHandle& h = g_handles[fd - kVirtualHandleBase];
        if (!h.inUse) return false;
        h.position = at > h.size ? h.size : (u32)at;
        return true;
    }
    if (fd <= 0 || at > (u64)INT64_MAX) return false;
    return lseek(fd, (off_t)at, SEEK_SET) == (off_t)at;
}

// Read may hand back fewer bytes than asked, so the loop goes on until count is used up. End of
// file before that is a failure, and the buffer may then be partly written.
bool ReadExact(s32 fd, void* buffer, u32 count) {
    u8* out = (u8*)buffer;
    while (count > 0) {
        s32 got = Read(fd, out, count);
        if (got <= 0) return false;
        out += got;
        count -= (u32)got;
    }
    return true;
}

// Moves the file's own position on every call, so no caller depends on where an earlier read left
// it.
bool ReadAt(s32 fd, u64 at, void* buffer, u32 count) { return PositionFile(fd, at) && ReadExact(fd, buffer, count); }

// Next packed byte, or -1 (reported).
int EncodedByte(Source* s) {
    if (s->inputConsumed >= s->packedSize) {
        Fail(s, "truncated compressed data");
        return -1;
    }
    if (s->inputIndex >= s->inputFill) {
        // The refill stops at the end of the entry's packed data, so bytes of a following entry
        // are never decoded. With packedSize 10000 the refills are 4096, 4096 and 1808 bytes.
        u32 n = s->packedSize - s->inputConsumed;
        if (n > kMovieInputSize) n = kMovieInputSize;
        if (!ReadAt(s->fd, (u64)s->dataStart + s->inputConsumed, s->input, n)) {
            Fail(s, "unable to read compressed data");
            return -1;
        }
        s->inputFill = n;
        s->inputIndex = 0;
    }
    s->inputConsumed++;
    return s->input[s->inputIndex++];
}

// One decoded byte into *out (and the ring); false on error (reported).
bool DecodeByte(Source* s, u8* out) {
    u8 b;
    if (s->matchLeft == 0) {
        // One flag byte governs eight tokens, lowest bit first: 1 means a literal byte follows, 0
        // a two-byte back-reference.
        if (s->flagBits == 0) {
            int f = EncodedByte(s);
            if (f < 0) return false;
            s->flagByte = (u32)f;
            s->flagBits = 8;
        }
        const bool literal = s->flagByte & 1;
        s->flagByte >>= 1;
        s->flagBits--;
        if (literal) {
            int c = EncodedByte(s);
            if (c < 0) return false;
            b = (u8)c;
            s->ring[s->outCount & 4095] = b;
            s->outCount++;
            *out = b;
            return true;
        }
        int b0 = EncodedByte(s);
        if (b0 < 0) return false;
        int b1 = EncodedByte(s);
        if (b1 < 0) return false;
        // The distance is 12 bits, b1 above the high nibble of b0, plus one, so 1 to 4096. For b0
        // = 0x35 and b1 = 0x01 it is (16 | 3) + 1 = 20.
        const u32 offset = ((u32)b1 << 4 | (u32)b0 >> 4) + 1;
        // A reference may not reach before the first decoded byte. This also means stale ring
        // contents are never read after a restart, since outCount begins again at 0.
        if (offset > s->outCount) {
            Fail(s, "invalid compressed back-reference");
            return false;
        }
        s->matchOffset = offset;
        // The low nibble gives the length, with method setting the minimum: 2 to 17 bytes for
        // method 1, 3 to 18 for method 2. The nibble 5 with method 1 copies 7 bytes.
        s->matchLeft = ((u32)b0 & 0x0F) + s->method + 1;
    }
    // The byte is read before the ring slot is written. At distance 4096 both are the same slot,
    // and a distance shorter than the length repeats bytes just produced: distance 1 repeats the
    // last byte. matchLeft and matchOffset live in the source, so a copy can continue in a later
    // window.
    b = s->ring[(s->outCount - s->matchOffset) & 4095];
    s->matchLeft--;
    s->ring[s->outCount & 4095] = b;
    s->outCount++;
    *out = b;
    return true;
}

// Fills the window with the decoded bytes from pos on.
bool Refill(Source* s) {
    u32 n = s->size - s->pos;
    if (n > kMovieWindowSize) n = kMovieWindowSize;
    // The window is marked empty before it is overwritten, so a refill that fails halfway leaves
    // nothing for ReadSource to serve.
    s->windowLength = 0;
    if (s->method == 0) {
        if (!PositionFile(s->fd, (u64)s->dataStart + s->pos) || !ReadExact(s->fd, s->window, n)) {
            Fail(s, "unable to read movie data");
            return false;
        }
    } else {
        if (s->pos < s->outCount) {
            // Backwards: the ring only knows the recent past, start over.
            s->inputConsumed = s->inputIndex = s->inputFill = 0;
            s->outCount = s->flagByte = s->flagBits = s->matchLeft = 0;
        }
        u8 skipped;
        // After a forward seek the bytes in between still have to be decoded, because later
        // references may point at them. In sequential reading outCount already equals pos and
        // nothing is skipped.
        while (s->outCount < s->pos)
            if (!DecodeByte(s, &skipped)) return false;
        for (u32 i = 0; i < n; i++)
            if (!DecodeByte(s, &s->window[i])) return false;
    }
    s->windowStart = s->pos;
    s->windowLength = n;
    return true;
}

// The layout the demuxer walks is checked before it runs: the header, the
// frame tables, the trees and every frame chunk must lie inside the entry.
bool CheckMovieLayout(Source* s) {
    u8 h[104];
    if (ReadSource(s, h, sizeof h) != sizeof h || (memcmp(h, "SMK2", 4) != 0 && memcmp(h, "SMK4", 4) != 0)) {
        Fail(s, "not a Smacker movie");
        return false;
    }
    // Widened before the addition, so a frame count of 0xFFFFFFFF plus the ring frame does not
    // wrap to 0.
    const u64 frames = (u64)LE32(h + 12) + (LE32(h + 20) & 1);   // the ring frame
    // Each frame has five table bytes, a 4-byte size and a 1-byte type. This sum already covers
    // the whole size table, so the loop below cannot run past the entry.
    u64 end = sizeof h + 5 * frames + LE32(h + 52);
    if (frames == 0 || end > s->size) {
        Fail(s, "movie frame extends outside its HQR entry");
        return false;
    }
    u8 sizes[1024];
    for (u64 f = 0; f < frames; f += sizeof sizes / 4) {
        const u32 n = (u32)std::min<u64>(frames - f, sizeof sizes / 4);
        // The size table directly follows the 104-byte header, where the first read stopped. A
        // short read here can only come from a failed refill, which has already logged its error.
        if (ReadSource(s, sizes, 4 * n) != 4 * n) return false;
        // The two low bits of a size word are flags, not length: 0x1003 adds 0x1000 bytes.
        for (u32 i = 0; i < n; i++) end += LE32(sizes + 4 * i) & ~3u;
        if (end > s->size) {
            Fail(s, "movie frame extends outside its HQR entry");
            return false;
        }
    }
    // The demuxer has to find the header again at position 0.
    return SeekSource(s, 0, 0) == 0;
}

}  // namespace

Source* MovieBank_OpenEntry(const char* path, int n) {
    // Zeroed memory is the required start state: position 0, empty window and input, no pending
    // match, no failure.
    Source* s = (Source*)calloc(1, sizeof(Source));
    if (!s) {
        Log_Error("Unable to allocate video input buffer");
        return nullptr;
    }
    snprintf(s->path, sizeof s->path, "%s", path ? path : "");
    s->entry = n;
    s->fd = OpenRead(s->path);

    bool ok = s->fd != 0;
    u64 length = 0;
    u8 word[4], header[10];
    u32 table = 0, offset = 0;
    ok = ok && FileLength(s->fd, &length) && length >= 4 && ReadAt(s->fd, 0, word, 4);
    if (ok) {
        table = LE32(word);
        // The first word is the offset of the first entry and so also the table's size in bytes:
        // 40 means ten words, and n may be 0 to 9.
        ok = table > 3 && table % 4 == 0 && table <= length && n >= 0 && (u32)n < table / 4;
    }
    ok = ok && ReadAt(s->fd, 4 * (u64)n, word, 4);
    if (ok) {
        offset = LE32(word);
        ok = offset >= table && (u64)offset + kHqrEntryHeaderSize <= length;
    }
    ok = ok && ReadAt(s->fd, offset, header, sizeof header);
    if (ok) {
        s->size = LE32(header);
        s->packedSize = LE32(header + 4);
        const u32 method = (u32)header[8] | (u32)header[9] << 8;
        // For a stored entry the decoded size decides how much file data must be present; the
        // header's packed size is ignored.
        if (method == 0) s->packedSize = s->size;
        ok = s->size >= 1 && (method == 0 || (method <= 2 && s->packedSize != 0));
        ok = ok && (u64)offset + kHqrEntryHeaderSize + s->packedSize <= length;
        s->method = (u8)method;
        s->dataStart = offset + kHqrEntryHeaderSize;
    }
    if (!ok) {
        Log_Error("Video %s entry %d: %s", s->path, n, "invalid or truncated HQR entry");
        if (s->fd != 0 && Close(s->fd) != 0)
            Log_Error("Video %s entry %d: %s", s->path, n, "unable to close movie archive");
        free(s);
        return nullptr;
    }
    return s;
}

u64 ReadSource(Source* s, void* dst, u64 count) {
    if (s->failed) return 0;
    // Cannot underflow, because SeekSource and the loop below keep pos within 0..size.
    u64 amount = s->size - s->pos;
    if (count < amount) amount = count;
    u8* out = (u8*)dst;
    u64 done = 0;
    while (done < amount) {
        // An empty window fails this test for every position, which forces the first refill.
        if (s->pos < s->windowStart || (u64)s->pos >= (u64)s->windowStart + s->windowLength)
            if (!Refill(s)) return done;
        u64 n = (u64)s->windowStart + s->windowLength - s->pos;
        if (n > amount - done) n = amount - done;
        memcpy(out + done, s->window + (s->pos - s->windowStart), n);
        s->pos += (u32)n;
        done += n;
    }
    return done;
}

int SeekSource(Source* s, s64 offset, int whence) {
    s64 base;
    switch (whence) {
        case 0: base = 0; break;
        case 1: base = s->pos; break;
        case 2: base = s->size; break;
        default: return -1;
    }
    // Both bounds in 64 bits: offset can be anything the caller hands over.
    if (offset < -base || offset > (s64)s->size - base) {
        Fail(s, "movie frame extends outside its HQR entry");
        return -1;
    }
    // Only the position changes. File access and any restart of the decoder wait for the next
    // ReadSource that misses the window.
    s->pos = (u32)(base + offset);
    return 0;
}

u64 TellSource(Source* s) { return s->pos; }

int CloseSource(Source* s) {
    int result = 0;
    if (s->fd == 0 || Close(s->fd) != 0) {
        Fail(s, "unable to close movie archive");
        result = -1;
    }
    // Freed even when closing the file failed, so s must not be used after either result.
    free(s);
    return result;
}

Movie* Video_OpenSource(int n) {
    Source* s = MovieBank_OpenEntry(PathVmf, n);
    if (!s) return nullptr;
    // Until Movie_Open is called the source belongs to this function, so a rejected layout has to
    // close it here.
    if (!CheckMovieLayout(s)) {
        CloseSource(s);
        Log_Error("Unable to open video from %s entry %d", PathVmf, n);
        return nullptr;
    }
    // On failure the source has been closed with the movie.
    Movie* movie = Movie_Open(s);
    if (!movie) Log_Error("Unable to open video from %s entry %d", PathVmf, n);
    return movie;
}
