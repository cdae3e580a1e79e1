// The music stream and its producer thread. The main thread opens the stream
// in the track's own format, pushes the first chunk and starts the producer;
// from then on the producer owns the source and only the atomics, the wake
// semaphore and SDL's thread-safe stream calls are shared.
#include "media/music_stream.h"
#include "media/media.h"
#include "media/music_resolver.h"
#include "platform/crash.h"
#include "platform/log.h"
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// Plays one MusicSource at a time through an SDL audio stream. StartProducer reads and queues the
// first data and starts a thread that keeps the queue filled, and FinishStream sets the volume and
// lets the device run. Stopping joins that thread before the stream is destroyed, because the
// thread uses the stream without a lock. The bytes pushed less the bytes still queued give the
// playing position, which PauseStream remembers and ResumeStream can restart from.
MusicSource::~MusicSource() = default;

SDL_AudioStream* stream;
// Set by PauseStream but not by SuspendStreamOutput, so ResumeStreamOutput can leave a paused
// track silent.
bool streamPaused;
char streamPathName[256];
int streamVolume;
u32 streamBytesPerFrame;
// The track frame at which the first pushed byte lies; played frames are added to it.
u32 streamBaseFrame;
SDL_AtomicInt streamPushedBytes;
SDL_Thread* decodeThread;
SDL_Semaphore* decodeWake;
// decodeActive stays 1 until the producer has flushed its tail, so a momentarily empty queue does
// not count as the end.
SDL_AtomicInt decodeStop, decodeActive;
char rememberedPath[256];
int rememberedFrame;
bool hasRemembered;

namespace {

// The chunk points into memory of trackSource and is used up when chunkPushed reaches chunkBytes.
struct MusicProducer {
    MusicSource* trackSource;
    const unsigned char* chunk;
    u32 chunkBytes;
    u32 chunkPushed;
};

u32 FrameBytes(const SDL_AudioSpec& spec) {
    return (u32)SDL_AUDIO_BYTESIZE(spec.format) * (u32)std::max(spec.channels, 0);
}

// A push of at most 16 KiB, cut to whole frames.
u32 PushSize(u32 pending, u32 bpf) {
    if (pending <= kMusicPushMax) return pending;
    // Six channels of 16 bits make 12-byte frames, so a push is 16380 bytes rather than 16384.
    return bpf ? kMusicPushMax - kMusicPushMax % bpf : kMusicPushMax;
}

void ProducerStoppedAfterError() { MusicWarn("SDL AIL: music producer stopped after an error"); }

// Owns the record and its source and deletes both however the loop ends.
int ProducerThread(void* record) {
    Crash_PrepareThread();
    MusicProducer* p = (MusicProducer*)record;
    const u32 bpf = FrameBytes(p->trackSource->spec);
    // The lower bounds of 1 keep the division in the wait below from dividing by zero.
    const u64 bytesPerSecond = (u64)std::max(p->trackSource->spec.freq, 1) * std::max(bpf, 1u);
    for (;;) {
        if (SDL_GetAtomicInt(&decodeStop)) break;
        // The next Read may overwrite the chunk, so it waits until the whole chunk has been
        // pushed.
        if (p->chunkPushed == p->chunkBytes) {
            unsigned int bytes = 0;
            int r = p->trackSource->Read(&p->chunk, &bytes);
            p->chunkBytes = bytes;
            p->chunkPushed = 0;
            if (r == 0) break;
            if (r < 0) {
                MusicWarn("SDL AIL: music streaming failed: %s", SDL_GetError());
                ProducerStoppedAfterError();
                break;
            }
        }
        const u32 n = PushSize(p->chunkBytes - p->chunkPushed, bpf);
        const int q = SDL_GetAudioStreamQueued(stream);
        if (q < 0) {
            MusicOutputError();
            ProducerStoppedAfterError();
            break;
        }
        if ((u64)q + n > kMusicQueueLimit) {
            // Sleep about until the excess has played; a stop wakes us at once.
            const u64 excess = (u64)q + n - kMusicQueueLimit;
            // At 176400 bytes a second, an excess of 17640 bytes waits 101 ms. The added 1 keeps
            // the wait above zero.
            const u64 ms = std::min<u64>(250, excess * 1000 / bytesPerSecond + 1);
            SDL_WaitSemaphoreTimeout(decodeWake, (Sint32)ms);
            // chunkPushed has not moved, so the same bytes are tried again after the stop flag is
            // checked.
            continue;
        }
        // A stop may have come while Read was decoding.
        if (SDL_GetAtomicInt(&decodeStop)) break;
        if (n > 0 && !SDL_PutAudioStreamData(stream, p->chunk + p->chunkPushed, (int)n)) {
            MusicOutputError();
            ProducerStoppedAfterError();
            break;
        }
        SDL_AddAtomicInt(&streamPushedBytes, (int)n);
        p->chunkPushed += n;
    }
    delete p->trackSource;
    delete p;
    // At a natural end the tail must be played; a stop discards it anyway.
    if (!SDL_GetAtomicInt(&decodeStop) && !SDL_FlushAudioStream(stream)) MusicOutputError();
    // Must follow the flush: once this is 0 and the queue is empty, IsStreamPlaying tears the
    // stream down.
    SDL_SetAtomicInt(&decodeActive, 0);
    return 0;
}

void DestroyStream() {
    if (stream) SDL_DestroyAudioStream(stream);
    stream = nullptr;
}

// Leaves the volume and the remembered track alone, so both survive a stop.
void ResetStreamFields() {
    streamPathName[0] = 0;
    streamPaused = false;
    streamBytesPerFrame = 0;
    streamBaseFrame = 0;
    SDL_SetAtomicInt(&streamPushedBytes, 0);
}

}  // namespace

void MusicLog(const char* fmt, ...) {
    if (!musicLogEnabled) return;
    char line[768];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Log_Info("%s", line);
}

void MusicWarn(const char* fmt, ...) {
    char line[768];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Log_Warn("%s", line);
}

// Reports SDL's last error, so it belongs right after the failed call.
void MusicOutputError() { Log_Error("AIL audio output: %s", SDL_GetError()); }

float MusicGain(int vol) {
    if (vol <= 0) return 0.0f;
    // Full volume is 127: 64 gives about 0.504, and larger values stay at 1.
    return std::min(1.0f, (float)vol / 127.0f);
}

bool ApplyStreamGain(int vol) {
    if (!stream) return false;
    if (!SDL_SetAudioStreamGain(stream, MusicGain(vol))) {
        MusicOutputError();
        return false;
    }
    return true;
}

// Takes over src in every case. True can also mean that nothing was opened: a start frame at or
// past the end leaves stream null.
bool StartProducer(MusicSource* src, int frame, const char* name, u32 t0) {
    MusicProducer* p = new (std::nothrow) MusicProducer{};
    if (!p) {
        delete src;
        SDL_SetError("Unable to allocate music producer");
        return false;
    }
    p->trackSource = src;
    unsigned int bytes = 0;
    // Reading before the device is opened lets an unreadable or empty track fail without touching
    // the output.
    const int r = src->Read(&p->chunk, &bytes);
    p->chunkBytes = bytes;
    auto fail = [&]() {
        delete src;
        delete p;
        return false;
    };
    if (r < 0) return fail();
    if (r == 0) {
        if (frame > 0) {
            // Parked at or past the end: nothing left to play, which is not a failure.
            delete src;
            delete p;
            return true;
        }
        SDL_SetError("Music track has no playable frames");
        return fail();
    }
    // SDL opens this stream paused, so the prefill is not heard until FinishStream resumes it.
    stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &src->spec, nullptr, nullptr);
    if (!stream) return fail();
    streamBytesPerFrame = FrameBytes(src->spec);
    streamBaseFrame = (u32)std::max(frame, 0);

    const u32 n = PushSize(p->chunkBytes - p->chunkPushed, streamBytesPerFrame);
    if (n > 0 && !SDL_PutAudioStreamData(stream, p->chunk, (int)n)) {
        MusicOutputError();
        fail();
        DestroyStream();
        return false;
    }
    // The rest of the chunk is left for the producer to push.
    p->chunkPushed = n;
    SDL_AddAtomicInt(&streamPushedBytes, (int)n);
    MusicLog("[MUSIC] opened and prefilled %u bytes in %u ms: %s", n, (u32)(SDL_GetTicks() - t0), name);

    // Both flags are set before the thread exists; a short track could otherwise clear
    // decodeActive before it was set here, and it would stay 1.
    SDL_SetAtomicInt(&decodeStop, 0);
    SDL_SetAtomicInt(&decodeActive, 1);
    decodeWake = SDL_CreateSemaphore(0);
    decodeThread = decodeWake ? SDL_CreateThread(ProducerThread, "MusicStream", p) : nullptr;
    if (!decodeThread) {
        if (decodeWake) SDL_DestroySemaphore(decodeWake);
        decodeWake = nullptr;
        SDL_SetAtomicInt(&decodeActive, 0);
        // The thread did not start, so the record and source are still ours to delete.
        fail();
        DestroyStream();
        return false;
    }
    return true;
}

void StopDecodeThread() {
    if (decodeThread) {
        // The flag goes up before the signal, so the woken producer sees it. The semaphore is
        // destroyed after the join, since the thread may be waiting on it.
        SDL_SetAtomicInt(&decodeStop, 1);
        if (decodeWake) SDL_SignalSemaphore(decodeWake);
        SDL_WaitThread(decodeThread, nullptr);
        decodeThread = nullptr;
    }
    if (decodeWake) SDL_DestroySemaphore(decodeWake);
    decodeWake = nullptr;
    SDL_SetAtomicInt(&decodeStop, 0);
    SDL_SetAtomicInt(&decodeActive, 0);
}

void StopStreamInternal() {
    StopDecodeThread();
    DestroyStream();
    ResetStreamFields();
}

void StopStream() {
    MusicLog("[MUSIC] StopStream");
    StopStreamInternal();
}

void FinishStream(const char* path) {
    // There is no stream when the start frame lay past the end, and the current path then stays
    // empty.
    if (!stream) return;
    ApplyStreamGain(streamVolume);
    if (!SDL_ResumeAudioStreamDevice(stream)) MusicOutputError();
    snprintf(streamPathName, sizeof streamPathName, "%s", path);
}

// Also cleans up: when the producer is done and the queue is empty or unreadable, the stream is
// closed and its path cleared.
bool IsStreamPlaying() {
    if (!stream || streamPaused) return false;
    if (SDL_GetAtomicInt(&decodeActive)) return true;
    const int q = SDL_GetAudioStreamQueued(stream);
    if (q > 0) return true;
    if (q < 0) MusicOutputError();
    StopStreamInternal();  // played out
    return false;
}

void PauseStream() {
    if (!stream) return;
    if (streamPaused) return;
    bool playing = SDL_GetAtomicInt(&decodeActive) != 0;
    if (!playing) {
        const int q = SDL_GetAudioStreamQueued(stream);
        if (q < 0) MusicOutputError();
        playing = q > 0;
    }
    // A track that has played out leaves nothing to resume.
    if (!playing) {
        hasRemembered = false;
        return;
    }
    snprintf(rememberedPath, sizeof rememberedPath, "%s", streamPathName);
    int q = SDL_GetAudioStreamQueued(stream);
    if (q < 0) {
        MusicOutputError();
        q = 0;
    }
    s64 frame = 0;
    if (streamBytesPerFrame) {
        // With base frame 1000, 65536 bytes pushed, 25536 queued and 4-byte frames, the position
        // is 11000. The producer counts a push just after making it, so the difference can briefly
        // be negative and is held at 0.
        const s64 played = std::max<s64>((s64)(u32)SDL_GetAtomicInt(&streamPushedBytes) - q, 0);
        frame = (s64)streamBaseFrame + played / streamBytesPerFrame;
    }
    rememberedFrame = (int)std::min<s64>(frame, INT_MAX);
    hasRemembered = true;
    MusicLog("[MUSIC] PauseStream park=%s frame=%d", rememberedPath, rememberedFrame);
    if (!SDL_PauseAudioStreamDevice(stream)) MusicOutputError();
    streamPaused = true;
}

void ResumeStream() {
    // If the paused stream is still the current one, it simply runs on; otherwise the track is
    // opened again at the remembered frame.
    if (stream && streamPaused && hasRemembered && !strcmp(streamPathName, rememberedPath)) {
        MusicLog("[MUSIC] ResumeStream unpause %s", streamPathName);
        if (!SDL_ResumeAudioStreamDevice(stream)) MusicOutputError();
        streamPaused = false;
        hasRemembered = false;
        return;
    }
    if (hasRemembered && rememberedPath[0]) {
        char path[256];
        snprintf(path, sizeof path, "%s", rememberedPath);
        // Cleared before the restart, so a track that fails to open is not tried again by the next
        // resume.
        hasRemembered = false;
        MusicLog("[MUSIC] ResumeStream restore %s frame=%d", path, rememberedFrame);
        PlayStreamInternal(path, rememberedFrame);
    }
}

void ChangeVolumeStream(int vol) {
    // Kept even without a stream; FinishStream applies it to the next track.
    streamVolume = vol;
    if (!stream) return;
    ApplyStreamGain(vol);
    MusicLog("[MUSIC] ChangeVolumeStream vol=%d gain=%.3f", vol, (double)MusicGain(vol));
}

// Silences the device alone; the producer goes on filling the queue up to its limit.
void SuspendStreamOutput() {
    if (!stream) return;
    MusicLog("[MUSIC] SuspendStreamOutput");
    if (!SDL_PauseAudioStreamDevice(stream)) MusicOutputError();
}

void ResumeStreamOutput() {
    if (!stream || streamPaused) return;
    MusicLog("[MUSIC] ResumeStreamOutput");
    if (!SDL_ResumeAudioStreamDevice(stream)) MusicOutputError();
}

// Resets everything, including the remembered track and the resolved paths, which an ordinary stop
// keeps.
void OpenStream() {
    StopDecodeThread();
    DestroyStream();
    ResetStreamFields();
    rememberedPath[0] = 0;
    rememberedFrame = 0;
    hasRemembered = false;
    Resolver_ClearPathCache();
    MusicLog("[MUSIC] OpenStream init");
}
