// Ogg Vorbis music: stb_vorbis decodes the file section by section into
// interleaved 16-bit samples for the producer.
#include "media/music_ogg.h"
#include "media/music_stream.h"
#include <SDL3/SDL.h>
#include <algorithm>
#include <cstdio>
#include <new>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb_vorbis.h>

namespace {

constexpr int kOggSamples = 4096;

class OggMusicSource : public MusicSource {
public:
    OggMusicSource(stb_vorbis* v, int ch, int rate) : vorbis(v), channels(ch) {
        spec.format = SDL_AUDIO_S16LE;
        spec.channels = ch;
        spec.freq = rate;
    }
    ~OggMusicSource() override { stb_vorbis_close(vorbis); }
    int Read(const unsigned char** data, unsigned int* bytes) override {
        const int n = stb_vorbis_get_samples_short_interleaved(vorbis, channels, buffer, kOggSamples);
        *data = (const unsigned char*)buffer;
        if (n > 0) {
            *bytes = (unsigned)n * (unsigned)channels * 2u;
            return 1;
        }
        *bytes = 0;  // end of track; a decoding error ends it too
        return 0;
    }

private:
    stb_vorbis* vorbis;
    int channels;
    short buffer[kOggSamples];
};

}  // namespace

MusicSource* OpenOggSource(const char* path, int* framePtr) {
    int frame = *framePtr;
    *framePtr = 0;
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    const long start = ftell(f);
    long end = -1;
    if (start >= 0 && fseek(f, 0, SEEK_END) == 0) end = ftell(f);
    if (end < start || fseek(f, start, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_file_section(f, 1, &error, nullptr, (unsigned)(end - start));
    if (!v) return nullptr;  // the failed open has closed the file already
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    if (info.channels < 1 || info.sample_rate == 0) {
        stb_vorbis_close(v);
        return nullptr;
    }
    if (frame > 0) {
        const unsigned length = stb_vorbis_stream_length_in_samples(v);
        unsigned target = std::min((unsigned)frame, length - 1u);  // a length of 0 leaves frame as it is
        if (!stb_vorbis_seek_frame(v, target)) {
            MusicWarn("SDL AIL: could not seek '%s' to frame %u, playing it from the start", path, target);
            if (!stb_vorbis_seek_start(v)) {
                stb_vorbis_close(v);
                return nullptr;
            }
            frame = 0;
        } else {
            frame = (int)target;
        }
    }
    OggMusicSource* src = new (std::nothrow) OggMusicSource(v, info.channels, (int)info.sample_rate);
    if (!src) {
        stb_vorbis_close(v);
        return nullptr;
    }
    *framePtr = std::max(frame, 0);
    return src;
}

bool PlayOggFile(const char* path, int frame) {
    const u32 t0 = (u32)SDL_GetTicks();
    MusicSource* src = OpenOggSource(path, &frame);
    return src && StartProducer(src, frame, path, t0);
}
