// Ogg Vorbis music: libvorbisfile decodes the file page by page into
// interleaved 16-bit samples for the producer.
#include "media/music_ogg.h"
#include "data/files.h"
#include "media/mixer.h"
#include "media/music_stream.h"
#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdio>
#include <new>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

// Whether the build checks for leaks (AddressSanitizer, or LeakSanitizer
// alone); gcc says so by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__)
#define ZARN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ZARN_LEAK_CHECK 1
#endif
#endif
#ifdef ZARN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int kOggSamples = 4096;

size_t FileRead(void* ptr, size_t size, size_t count, void* file) { return fread(ptr, size, count, (FILE*)file); }
int FileSeek(void* file, ogg_int64_t offset, int whence) { return fseeko((FILE*)file, (off_t)offset, whence); }
int FileClose(void* file) { return fclose((FILE*)file); }
long FileTell(void* file) { return (long)ftello((FILE*)file); }

const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

// libvorbisfile 1.3.7 loses a list of serial numbers (8 bytes a stream) when,
// measuring a chained file, it meets a later link whose headers it cannot
// read, with nothing left for us to free. The leak checker looks away from
// what that one step allocates, and only from that: the decoder we own, the
// first link's headers, the file, and all the decoder allocates while it plays
// are still checked, so a decoder never cleared is reported.
struct LibraryLeakIgnored {
#ifdef ZARN_LEAK_CHECK
    LibraryLeakIgnored() { __lsan_disable(); }
    ~LibraryLeakIgnored() { __lsan_enable(); }
#endif
};

// ov_open_callbacks in its two halves: the first link's headers, then the
// measure of the whole file, where the leak lies.
int OpenVorbis(FILE* f, OggVorbis_File* v) {
    if (const int status = ov_test_callbacks(f, v, nullptr, 0, kFileCallbacks); status != 0) return status;
    LibraryLeakIgnored ignored;
    return ov_test_open(v);
}

class OggMusicSource : public MusicSource {
public:
    OggMusicSource(OggVorbis_File* v, int ch, int rate) : vorbis(v), channels(ch) {
        spec.format = SDL_AUDIO_S16LE;
        spec.channels = ch;
        spec.freq = rate;
    }
    ~OggMusicSource() override {
        ov_clear(vorbis);   // closes the file
        delete vorbis;
    }
    // Fills the buffer with whole sample frames, as many as it holds; a
    // chained stream whose channel count changes ends the track there.
    int Read(const unsigned char** data, unsigned int* bytes) override {
        *data = (const unsigned char*)buffer;
        if (pending > 0) {   // the Vorbis frame the seek landed in
            *bytes = (unsigned)pending;
            pending = 0;
            return 1;
        }
        const long want = (long)(kOggSamples / channels) * channels * 2;
        long got = 0;
        while (got < want) {
            int section = 0;
            const long n = ov_read(vorbis, (char*)buffer + got, (int)(want - got), 0, 2, 1, &section);
            if (n == OV_HOLE) continue;   // a gap in the pages: decoding goes on after it
            if (n <= 0) break;            // end of track, or an error that ends it
            const vorbis_info* info = ov_info(vorbis, section);
            if (!info || info->channels != channels) break;
            got += n;
        }
        got -= got % (channels * 2);
        *bytes = (unsigned)got;
        return got > 0 ? 1 : 0;
    }
    // After a page seek: decodes the page's frames one call at a time (a call
    // never returns more than one Vorbis frame) and keeps the frame that
    // holds sample target for the first Read. False when the stream ends first.
    bool SkipTo(ogg_int64_t target) {
        ogg_int64_t at = ov_pcm_tell(vorbis);
        const long want = (long)(kOggSamples / channels) * channels * 2;
        for (int guard = 0; at >= 0 && guard < 1 << 20; guard++) {
            int section = 0;
            const long n = ov_read(vorbis, (char*)buffer, (int)want, 0, 2, 1, &section);
            if (n == OV_HOLE) continue;
            if (n <= 0) return false;
            const vorbis_info* info = ov_info(vorbis, section);
            if (!info || info->channels != channels) return false;
            const long frames = n / (channels * 2);
            if (at + frames > target) {
                pending = frames * channels * 2;
                return true;
            }
            at += frames;
        }
        return false;
    }

private:
    OggVorbis_File* vorbis;
    int channels;
    long pending = 0;   // bytes of buffer the first Read hands out
    short buffer[kOggSamples];
};

}  // namespace

MusicSource* OpenOggSource(const char* path, int* framePtr) {
    int frame = *framePtr;
    *framePtr = 0;
    FILE* f = Files_OpenStream(path);
    if (!f) return nullptr;
    OggVorbis_File* v = new (std::nothrow) OggVorbis_File;
    if (!v) {
        fclose(f);
        return nullptr;
    }
    // On success the decoder owns the file; on failure it is still ours.
    if (OpenVorbis(f, v) != 0) {
        fclose(f);
        delete v;
        return nullptr;
    }
    auto fail = [&]() -> MusicSource* {
        ov_clear(v);
        delete v;
        return nullptr;
    };
    const vorbis_info* info = ov_info(v, -1);
    if (!info || info->channels < 1 || info->rate <= 0) return fail();
    if (info->rate > kMostSoundRate) {
        MusicWarn("SDL AIL: '%s' plays at %ld Hz, beyond the %d Hz the mixer takes", path, info->rate, kMostSoundRate);
        return fail();
    }
    OggMusicSource* src = new (std::nothrow) OggMusicSource(v, info->channels, (int)info->rate);
    if (!src) return fail();
    if (frame > 0) {
        const ogg_int64_t total = ov_pcm_total(v, -1);
        const unsigned length = total > 0 && total <= (ogg_int64_t)UINT32_MAX ? (unsigned)total : 0u;
        unsigned target = std::min((unsigned)frame, length - 1u);   // a length of 0 leaves frame as it is
        // The page that holds the sample, then the Vorbis frame inside it.
        if (ov_pcm_seek_page(v, (ogg_int64_t)target) != 0 || !src->SkipTo((ogg_int64_t)target)) {
            MusicWarn("SDL AIL: could not seek '%s' to frame %u, playing it from the start", path, target);
            if (ov_raw_seek(v, 0) != 0) {
                delete src;   // closes the decoder and the file
                return nullptr;
            }
            frame = 0;
        } else {
            frame = (int)target;
        }
    }
    *framePtr = std::max(frame, 0);
    return src;
}

bool PlayOggFile(const char* path, int frame) {
    const u32 t0 = (u32)SDL_GetTicks();
    MusicSource* src = OpenOggSource(path, &frame);
    return src && StartProducer(src, frame, path, t0);
}
