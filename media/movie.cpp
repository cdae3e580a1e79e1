// Smacker movies through FFmpeg. The movie-bank source is the demuxer's only
// input (an AVIOContext over ReadSource and SeekSource); only the "smk"
// demuxer is allowed, and only the Smacker video and audio decoders run:
// uncompressed sound is the chunk's bytes as they stand. The header is read
// here as well, for the frame count, the frame time and the track table the
// player works from, and the demuxer's streams must agree with it.
#include "media/movie.h"
#include <cstring>
#include <new>
#include <vector>
#include "media/moviebank.h"
#include "platform/log.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

// FFmpeg is opened with the first movie rather than with the program: its
// libraries bring a hundred more with them, which every run would otherwise
// load and relocate at its start (and, under the sanitizers, scan at its end)
// whether it plays a movie or not.
#define ZARN_AV_FUNCTIONS(X) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_get_bytes_per_sample) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_max_alloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_strdup) \
    X(av_strerror) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_close_input) \
    X(avformat_open_input) \
    X(avio_alloc_context) \
    X(avio_context_free)

struct AvApi {
#define ZARN_AV_POINTER(name) decltype(&::name) name;
    ZARN_AV_FUNCTIONS(ZARN_AV_POINTER)
#undef ZARN_AV_POINTER
};
AvApi s_av;

#define ZARN_AV_STR2(x) #x
#define ZARN_AV_STR(x) ZARN_AV_STR2(x)
// The libraries the program was built against, by their major versions.
const char* const kAvLibraries[] = {
    "libavutil.so." ZARN_AV_STR(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." ZARN_AV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." ZARN_AV_STR(LIBAVFORMAT_VERSION_MAJOR),
};

// No allocation of a sound movie comes near this; a damaged header that
// asks for more is refused by the allocator instead of filling memory.
constexpr size_t kMovieAllocLimit = 64u << 20;

// True once every function is found (FFmpeg's log is then silenced and its
// allocations capped); a failure is logged once, and every movie then ends at
// its first frame.
bool LoadAv() {
    static int s_state;   // 0 not tried, 1 loaded, -1 failed
    if (s_state) return s_state > 0;
    s_state = -1;
    void* libs[3] = {};
    for (int i = 0; i < 3; i++) {
        libs[i] = dlopen(kAvLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!libs[i]) {
            const char* why = dlerror();
            Log_Error("Video: cannot load %s (%s): movies are not played", kAvLibraries[i], why ? why : "unknown error");
            return false;
        }
    }
    auto find = [&](const char* name) -> void* {
        for (void* lib : libs)
            if (void* f = dlsym(lib, name)) return f;
        Log_Error("Video: %s has no %s: movies are not played", kAvLibraries[2], name);
        return nullptr;
    };
#define ZARN_AV_FIND(name) \
    if (!(s_av.name = reinterpret_cast<decltype(s_av.name)>(find(#name)))) return false;
    ZARN_AV_FUNCTIONS(ZARN_AV_FIND)
#undef ZARN_AV_FIND
    s_av.av_log_set_level(AV_LOG_QUIET);   // failures are reported by this module's own lines
    s_av.av_max_alloc(kMovieAllocLimit);
    s_state = 1;
    return true;
}


constexpr int kAvioBufferSize = 32768;
// Decoded sound kept per track and frame.
constexpr size_t kTrackFrameLimit = 16u << 20;

u32 LE32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }

}  // namespace

struct Movie {
    Source* source;
    MovieInfo info;
    u32 trackWord[kMovieTracks];          // the header's rate and flags per track
    AVIOContext* io;
    AVFormatContext* format;
    AVCodecContext* video;
    AVCodecContext* audio[kMovieTracks];  // packed tracks' decoders
    int trackOfStream[1 + kMovieTracks];  // -1: the picture, or a track without sound
    AVPacket* packet;
    AVFrame* frame;
    unsigned long next;                   // number of the next frame to decode
    bool warnedSound;
    std::vector<u8> picture;              // width * height
    u8 palette[768];
    std::vector<u8> sound[kMovieTracks];  // the current frame's sound per track
};

namespace {

constexpr u32 kTrackPacked = 0x80000000, kTrackPresent = 0x40000000, kTrack16Bit = 0x20000000,
              kTrackStereo = 0x10000000, kTrackBink = 0x0C000000;

int IoRead(void* opaque, uint8_t* buffer, int size) {
    const u64 n = ReadSource((Source*)opaque, buffer, size > 0 ? (u64)size : 0);
    return n > 0 ? (int)n : AVERROR_EOF;
}

int64_t IoSeek(void* opaque, int64_t offset, int whence) {
    Source* s = (Source*)opaque;
    if (whence & AVSEEK_SIZE) return s->size;
    if (SeekSource(s, offset, whence & ~AVSEEK_FORCE) != 0) return AVERROR(EINVAL);
    return (int64_t)TellSource(s);
}

void LogError(const Movie* m, const char* what, int error) {
    char text[128] = "";
    if (error < 0) s_av.av_strerror(error, text, sizeof text);
    Log_Error("Video %s entry %d: %s%s%s", m->source->path, m->source->entry, what, error < 0 ? ": " : "", text);
}

void CloseDecoders(Movie* m) {
    s_av.avcodec_free_context(&m->video);
    for (AVCodecContext*& c : m->audio) s_av.avcodec_free_context(&c);
    s_av.avformat_close_input(&m->format);
    if (m->io) s_av.av_freep(&m->io->buffer);
    s_av.avio_context_free(&m->io);
}

AVCodecContext* OpenDecoder(const AVStream* st, AVCodecID id) {
    if (st->codecpar->codec_id != id) return nullptr;
    const AVCodec* codec = s_av.avcodec_find_decoder(id);
    if (!codec) return nullptr;
    AVCodecContext* c = s_av.avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    c->thread_count = 1;
    if (s_av.avcodec_parameters_to_context(c, st->codecpar) < 0 || s_av.avcodec_open2(c, codec, nullptr) < 0)
        s_av.avcodec_free_context(&c);
    return c;
}

// Opens the demuxer and the decoders at the start of the movie (closing any
// earlier ones: a rewind starts afresh); false (logged) on failure.
bool OpenDecodersOnce(Movie* m) {
    CloseDecoders(m);
    m->next = 0;
    if (SeekSource(m->source, 0, 0) != 0) return false;
    u8* buffer = (u8*)s_av.av_malloc(kAvioBufferSize);
    if (buffer) m->io = s_av.avio_alloc_context(buffer, kAvioBufferSize, 0, m->source, IoRead, nullptr, IoSeek);
    if (!m->io) s_av.av_free(buffer);
    if (m->io) m->format = s_av.avformat_alloc_context();
    if (!m->format) {
        LogError(m, "out of memory", 0);
        return false;
    }
    m->format->pb = m->io;
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m->format->format_whitelist = s_av.av_strdup("smk");
    m->format->codec_whitelist = s_av.av_strdup("smackvid,smackaud");
    const int error = s_av.avformat_open_input(&m->format, nullptr, s_av.av_find_input_format("smk"), nullptr);
    if (error < 0) {   // the failed open has freed the context
        LogError(m, "not a readable Smacker movie", error);
        return false;
    }
    // Stream 0 is the picture, then one stream per track with a rate, in order.
    unsigned expected = 1;
    for (int& t : m->trackOfStream) t = -1;
    for (int t = 0; t < kMovieTracks; t++) {
        if ((m->trackWord[t] & 0xFFFFFF) == 0) continue;
        if (m->trackWord[t] & kTrackPresent && !(m->trackWord[t] & kTrackBink)) m->trackOfStream[expected] = t;
        expected++;
    }
    if (m->format->nb_streams != expected || m->format->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        LogError(m, "the movie's streams do not match its header", 0);
        return false;
    }
    m->video = OpenDecoder(m->format->streams[0], AV_CODEC_ID_SMACKVIDEO);
    if (!m->video) {
        LogError(m, "unable to start the picture decoder", 0);
        return false;
    }
    for (unsigned i = 1; i < expected; i++) {
        const int t = m->trackOfStream[i];
        if (t < 0 || !(m->trackWord[t] & kTrackPacked)) continue;
        m->audio[t] = OpenDecoder(m->format->streams[i], AV_CODEC_ID_SMACKAUDIO);
        if (!m->audio[t]) {
            LogError(m, "unable to start the sound decoder", 0);
            return false;
        }
    }
    return true;
}

// On failure nothing stays open, so that no frame is read half set up.
bool OpenDecoders(Movie* m) {
    if (!LoadAv()) return false;   // without FFmpeg a movie ends at its first frame
    if (OpenDecodersOnce(m)) return true;
    CloseDecoders(m);
    return false;
}

// Decodes one packed sound chunk into the track's sound of this frame.
bool DecodeSound(Movie* m, int t) {
    AVCodecContext* c = m->audio[t];
    if (s_av.avcodec_send_packet(c, m->packet) < 0) return false;
    for (;;) {
        const int r = s_av.avcodec_receive_frame(c, m->frame);
        if (r == AVERROR(EAGAIN)) return true;
        if (r < 0) return false;
        const AVSampleFormat fmt = (AVSampleFormat)m->frame->format;
        const int bytes = s_av.av_get_bytes_per_sample(fmt);
        const bool ok = (fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_S16) && m->frame->nb_samples >= 0 &&
                        m->frame->ch_layout.nb_channels == m->info.channels[t];
        const size_t n = ok ? (size_t)m->frame->nb_samples * (size_t)m->frame->ch_layout.nb_channels * (size_t)bytes : 0;
        if (ok && m->sound[t].size() + n <= kTrackFrameLimit)
            m->sound[t].insert(m->sound[t].end(), m->frame->data[0], m->frame->data[0] + n);
        s_av.av_frame_unref(m->frame);
        if (!ok) return false;
    }
}

bool TakePicture(Movie* m) {
    const AVFrame* f = m->frame;
    if (m->picture.size() != (size_t)m->info.width * m->info.height || f->format != AV_PIX_FMT_PAL8 ||
        (u32)f->width != m->info.width || (u32)f->height != m->info.height ||
        !f->data[0] || !f->data[1] || f->linesize[0] < f->width)
        return false;
    for (u32 y = 0; y < m->info.height; y++)
        memcpy(m->picture.data() + (size_t)y * m->info.width, f->data[0] + (size_t)y * f->linesize[0], m->info.width);
    const u32* colours = (const u32*)f->data[1];
    for (int i = 0; i < 256; i++) {
        m->palette[3 * i] = (u8)(colours[i] >> 16);
        m->palette[3 * i + 1] = (u8)(colours[i] >> 8);
        m->palette[3 * i + 2] = (u8)colours[i];
    }
    return true;
}

// Reads packets up to and including the next picture: the sound chunks of a
// frame come before its picture.
int DecodeFrame(Movie* m) {
    if (!m->format || m->next >= m->info.frames) {
        LogError(m, "no frame to read", 0);
        return -1;
    }
    for (std::vector<u8>& s : m->sound) s.clear();
    for (;;) {
        const int r = s_av.av_read_frame(m->format, m->packet);
        if (r < 0) {
            LogError(m, "unable to read the frame", r);
            return -1;
        }
        const int stream = m->packet->stream_index;
        if (stream == 0) {
            int e = s_av.avcodec_send_packet(m->video, m->packet);
            s_av.av_packet_unref(m->packet);
            if (e >= 0) e = s_av.avcodec_receive_frame(m->video, m->frame);
            const bool ok = e >= 0 && TakePicture(m);
            s_av.av_frame_unref(m->frame);
            if (!ok) {
                LogError(m, "unable to decode the picture", e);
                return -1;
            }
            m->next++;
            return 0;
        }
        const int t = stream > 0 && stream <= kMovieTracks ? m->trackOfStream[stream] : -1;
        bool ok = true;
        if (t >= 0 && m->audio[t]) {
            ok = DecodeSound(m, t);
        } else if (t >= 0 && m->sound[t].size() + (size_t)m->packet->size <= kTrackFrameLimit) {
            m->sound[t].insert(m->sound[t].end(), m->packet->data, m->packet->data + m->packet->size);
        }
        s_av.av_packet_unref(m->packet);
        if (!ok) {
            // A damaged sound chunk silences that track for the frame.
            m->sound[t].clear();
            if (!m->warnedSound)
                Log_Warn("Video %s entry %d: damaged sound in track %d of frame %lu", m->source->path,
                         m->source->entry, t, m->next);
            m->warnedSound = true;
        }
    }
}

}  // namespace

Movie* Movie_Open(Source* s) {
    // Without FFmpeg the movie still opens and ends at its first frame, as a
    // movie the decoders refuse does (the failure is logged once).
    const bool av = LoadAv();
    u8 h[104];
    if (SeekSource(s, 0, 0) != 0 || ReadSource(s, h, sizeof h) != sizeof h) {
        CloseSource(s);
        return nullptr;
    }
    Movie* m = new (std::nothrow) Movie{};
    if (!m) {
        Log_Error("Unable to allocate video input buffer");
        CloseSource(s);
        return nullptr;
    }
    m->source = s;
    MovieInfo& info = m->info;
    info.width = LE32(h + 4);
    info.height = LE32(h + 8);
    info.frames = LE32(h + 12);
    const s32 rate = (s32)LE32(h + 16);
    info.usPerFrame = rate > 0 ? rate * 1000.0 : rate < 0 ? rate * -10.0 : 100000.0;
    for (int t = 0; t < kMovieTracks; t++) {
        const u32 word = LE32(h + 72 + 4 * t);
        m->trackWord[t] = word;
        if (!(word & kTrackPresent)) continue;
        info.trackMask |= (u8)(1 << t);
        info.bits[t] = word & kTrack16Bit ? 16 : 8;
        info.channels[t] = word & kTrackStereo ? 2 : 1;
        info.rates[t] = word & 0xFFFFFF;
    }
    if (av) {
        m->packet = s_av.av_packet_alloc();
        m->frame = s_av.av_frame_alloc();
    }
    // A size the player refuses still opens, so that the refusal is the player's.
    if (info.width <= 4096 && info.height <= 4096) m->picture.assign((size_t)info.width * info.height, 0);
    if (av && (!m->packet || !m->frame)) {
        LogError(m, "out of memory", 0);
        Movie_Close(m);
        return nullptr;
    }
    // A movie the decoders refuse is still opened: it ends at its first
    // frame, as a movie damaged further on ends there, rather than ending
    // the game the way a missing movie does.
    OpenDecoders(m);
    return m;
}

const MovieInfo& Movie_Info(const Movie* m) { return m->info; }

int Movie_First(Movie* m) { return OpenDecoders(m) ? DecodeFrame(m) : -1; }

int Movie_Next(Movie* m) { return DecodeFrame(m); }

const u8* Movie_Video(const Movie* m) { return m->picture.data(); }

const u8* Movie_Palette(const Movie* m) { return m->palette; }

const u8* Movie_Audio(const Movie* m, int track, u32* bytes) {
    const bool any = track >= 0 && track < kMovieTracks && !m->sound[track].empty();
    *bytes = any ? (u32)m->sound[track].size() : 0;
    return any ? m->sound[track].data() : nullptr;
}

void Movie_Close(Movie* m) {
    if (!m) return;
    if (LoadAv()) {
        CloseDecoders(m);
        s_av.av_packet_free(&m->packet);
        s_av.av_frame_free(&m->frame);
    }
    CloseSource(m->source);
    delete m;
}
