#pragma once
// The music stream: one SDL push stream fed by one producer thread
// ("MusicStream") that reads a MusicSource and keeps about 64 KiB queued.
// The main thread owns the stream's life; the two threads share only the
// atomics and the wake semaphore below.
#include <SDL3/SDL.h>
#include "platform/types.h"

// A track being played: its audio format and a pull of the next piece.
class MusicSource {
public:
    SDL_AudioSpec spec{};  // valid once the first Read has returned data
    virtual ~MusicSource();
    // > 0: *data/*bytes hold the next interleaved piece in spec's format (*bytes
    // may be 0); 0: end of track; < 0: error, SDL's error text holds the reason.
    // The data stays valid until the next Read or the destruction.
    virtual int Read(const unsigned char** data, unsigned int* bytes) = 0;
};

// Stream state (main thread unless marked atomic).
extern SDL_AudioStream* stream;
extern bool streamPaused;
extern char streamPathName[256];     // requested path of the current music, empty when none
extern int streamVolume;             // 0..127
extern u32 streamBytesPerFrame;
extern u32 streamBaseFrame;
extern SDL_AtomicInt streamPushedBytes;  // read as unsigned: bytes pushed since the stream opened
extern SDL_Thread* decodeThread;
extern SDL_Semaphore* decodeWake;
extern SDL_AtomicInt decodeStop, decodeActive;
extern char rememberedPath[256];
extern int rememberedFrame;
extern bool hasRemembered;

constexpr u32 kMusicQueueLimit = 65536;  // bytes kept queued by the producer
constexpr u32 kMusicPushMax = 16384;     // largest single push

// Takes ownership of src in every case. frame: where src was positioned.
bool StartProducer(MusicSource* src, int frame, const char* name, u32 t0);
void StopDecodeThread();
void StopStreamInternal();
void StopStream();
void FinishStream(const char* path);
bool IsStreamPlaying();
void PauseStream();
void ResumeStream();
void ChangeVolumeStream(int vol);
void SuspendStreamOutput();
void ResumeStreamOutput();
void OpenStream();

// The gain of a music volume: 0 at or below 0, else min(1, v / 127).
float MusicGain(int vol);
// Applies MusicGain(vol) to the stream; logs the failure. False on failure.
bool ApplyStreamGain(int vol);
// Diagnostics gated by the music trace switch ("[MUSIC]" and "[CD]" lines).
void MusicLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Failure reports that are always written ("SDL AIL: ..." lines).
void MusicWarn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// "AIL audio output: %s" with SDL's error text, as an error.
void MusicOutputError();
