// CD-DA tracks read as raw 2352-byte sectors (588 stereo frames of 16-bit
// samples) from the mounted disc image or from a raw track file. Rips differ
// in byte order, so a loudness probe over the track decides whether to swap.
#include "media/music_cd.h"
#include "media/music_stream.h"
#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turns a run of raw CD sectors into pieces of PCM for the music producer. OpenCdAudioSource
// builds the source, measures the byte order when the track holds at least 16384 bytes, then sets
// the start position, and Read hands out up to 14 sectors a call. The sector range excludes its
// end. Probing and reading share one file position, so both seek before they read, and the probe
// needs no rewind afterwards.
constexpr u32 kPieceSectors = 14;
constexpr u32 kProbeWindow = 8192;
constexpr u32 kProbeWindows = 16;
constexpr u32 kProbeScratchSectors = 5;

class CdAudioMusicSource : public MusicSource {
public:
    CdAudioMusicSource(iso9660* i, FILE* f, u32 start, u32 end)
        : iso(i), file(f), startSector(start), sector(start), endSector(end) {
        spec.format = SDL_AUDIO_S16LE;
        spec.channels = 2;
        spec.freq = 44100;
    }
    ~CdAudioMusicSource() override {
        if (iso) iso_close(iso);
        if (file) fclose(file);
    }
    int Read(const unsigned char** data, unsigned int* bytes) override;
    void Prepare(int frame);
    void MeasureNeedsSwap();
    bool swapBytes = false;

private:
    bool Seek(u32 s);
    // Whole sectors read into dst after a successful seek.
    u32 ReadSectors(u32 count, unsigned char* dst);

    iso9660* iso;
    FILE* file;
    u32 startSector;
    u32 sector;
    u32 endSector;
    u32 skipBytes = 0;
    // Read returns a pointer into this buffer, so a piece holds good until the next Read.
    unsigned char buffer[kPieceSectors * kCdSectorBytes];
};

bool CdAudioMusicSource::Seek(u32 s) {
    if (iso) {
        if (iso->sectorSize != (s32)kCdSectorBytes) return false;
        // baseOffset is where sector 0 begins inside the image file.
        return fseeko(iso->file, (off_t)(iso->baseOffset + (s64)s * kCdSectorBytes), SEEK_SET) == 0;
    }
    return fseeko(file, (off_t)((s64)s * kCdSectorBytes), SEEK_SET) == 0;
}

u32 CdAudioMusicSource::ReadSectors(u32 count, unsigned char* dst) {
    FILE* f = iso ? iso->file : file;
    // The division drops a partial sector at the end of the file.
    return (u32)(fread(dst, 1, (size_t)count * kCdSectorBytes, f) / kCdSectorBytes);
}

void SwapSamples(unsigned char* p, size_t len) {
    for (size_t i = 0; i + 1 < len; i += 2) std::swap(p[i], p[i + 1]);
}

int CdAudioMusicSource::Read(const unsigned char** data, unsigned int* bytes) {
    *data = buffer;
    *bytes = 0;
    if (sector >= endSector) return 0;
    const u32 n = std::min(endSector - sector, kPieceSectors);
    if (!Seek(sector)) {
        SDL_SetError("CD audio read failed at sector %u", sector);
        return -1;
    }
    const u32 got = ReadSectors(n, buffer);
    if (got < n) sector = endSector;  // a short file ends the track quietly
    else sector += got;
    const u32 len = got * kCdSectorBytes;
    if (swapBytes && len > 1) SwapSamples(buffer, len);
    // The skip is less than one sector and applies to the first piece after Prepare; later pieces
    // start at the buffer's beginning.
    const u32 k = std::min(skipBytes, len);
    skipBytes = 0;
    *data = buffer + k;
    *bytes = len - k;
    return *bytes > 0 ? 1 : 0;
}

void CdAudioMusicSource::Prepare(int frame) {
    if (frame <= 0) return;
    const u64 total = (u64)(endSector - startSector) * kCdSectorBytes;
    const u64 off = (u64)frame * 4;
    if (off < total) {
        // A stereo frame is 4 bytes: frame 1000 is byte 4000, which gives the second sector of the
        // track and a skip of 1648 bytes.
        sector = startSector + (u32)(off / kCdSectorBytes);
        skipBytes = (u32)(off % kCdSectorBytes);
    } else {
        sector = endSector;
    }
}

// Copies 16 windows spread over the track and lets CdAudio_WindowsNeedSwap judge them together. A
// failed allocation, seek or read leaves swapBytes false, so the track plays as stored.
void CdAudioMusicSource::MeasureNeedsSwap() {
    const u64 total = (u64)(endSector - startSector) * kCdSectorBytes;
    unsigned char* windows = (unsigned char*)malloc(kProbeWindows * kProbeWindow);
    unsigned char* scratch = (unsigned char*)malloc(kProbeScratchSectors * kCdSectorBytes);
    bool ok = windows && scratch && total >= kProbeWindow;
    const u64 stride = ok ? (total - kProbeWindow) / kProbeWindows : 0;
    for (u32 w = 0; ok && w < kProbeWindows; w++) {
        const u64 off = w * stride;
        const u32 s = startSector + (u32)(off / kCdSectorBytes);
        // Rounding down to an even offset keeps the window on a sample boundary. Byte 5000 lies in
        // the third sector at inner offset 296, and the window then needs 4 sectors.
        const u32 inner = (u32)((off & ~1ull) - off / kCdSectorBytes * kCdSectorBytes);
        const u32 count = std::min((inner + kProbeWindow + kCdSectorBytes - 1) / kCdSectorBytes, kProbeScratchSectors);
        // At the largest inner offset, 2350, the window ends at byte 10542, within the 11760 bytes
        // of scratch.
        if (!Seek(s) || ReadSectors(count, scratch) < count || inner + kProbeWindow > count * kCdSectorBytes) {
            ok = false;
            break;
        }
        memcpy(windows + w * kProbeWindow, scratch + inner, kProbeWindow);
    }
    if (ok && CdAudio_WindowsNeedSwap(windows)) {
        swapBytes = true;
        MusicLog("[MUSIC] CD audio at sector %u is big-endian, byte-swapping it", startSector);
    }
    free(windows);
    free(scratch);
}

}  // namespace

bool CdAudio_WindowsNeedSwap(const u8* windows) {
    u64 little = 0, big = 0;
    for (u32 i = 0; i < kProbeWindows * kProbeWindow; i += 2) {
        const int l = (s16)(u16)(windows[i] | windows[i + 1] << 8);
        const int b = (s16)(u16)(windows[i] << 8 | windows[i + 1]);
        little += (u64)std::abs(l);
        big += (u64)std::abs(b);
    }
    // The windows hold 65536 samples, so the first test passes from an average magnitude of 8192
    // upward.
    return little > 536870911ull && 2 * big < little;
}

MusicSource* OpenCdAudioSource(iso9660* iso, FILE* file, u32 startSector, u32 endSector, int frame) {
    endSector = std::max(endSector, startSector);  // an inverted range is an empty track
    CdAudioMusicSource* src = new (std::nothrow) CdAudioMusicSource(iso, file, startSector, endSector);
    if (!src) {
        // The caller has given up its handle by now, so it is closed here even though no source
        // exists.
        if (iso) iso_close(iso);
        if (file) fclose(file);
        SDL_SetError("Unable to allocate CD audio source");
        return nullptr;
    }
    const u64 total = (u64)(endSector - startSector) * kCdSectorBytes;
    if (total >= 16384) src->MeasureNeedsSwap();
    src->Prepare(frame);
    return src;
}

bool PlayCdAudio(iso9660* iso, FILE* file, u32 startSector, u32 endSector, int frame, const char* name, u32 t0) {
    MusicSource* src = OpenCdAudioSource(iso, file, startSector, endSector, frame);
    return src && StartProducer(src, frame, name, t0);
}
