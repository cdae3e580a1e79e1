#pragma once
// The sample mixer: twelve voices mixed on SDL's playback thread into one
// 44100 Hz signed 16-bit stereo callback stream. Every operation but the
// callback runs on the main thread and touches the voices only under the
// stream's lock. The public calls are declared in media/media.h.
#include <atomic>
#include "platform/types.h"

struct SDL_AudioStream;

constexpr int kSampleVoices = 12;
// The highest sample rate a sound is played at: samples, music and movie
// tracks above it are damaged data, refused before SDL's resampler sees them.
constexpr s32 kMostSoundRate = 192000;
constexpr int kMixFrames = 1024;

struct SampleVoice {
    const u8* data;     // decoded values; null when the voice has nothing
    s32 size;           // byte count of data
    u8 is8Bit;          // unsigned 8-bit (128 = silence), else signed 16-bit
    s32 rate;
    s32 channels;       // interleaved when above 1
    float pos;          // read position in sample values, not frames
    float step;         // advance of pos per output frame
    s32 volume;         // what the mixer uses, 0..127
    s32 baseVolume;     // what was asked for; fades scale volume from it
    s32 pan;            // 0 left .. 127 right, 64 centre
    s32 loops;          // passes to play, 0 = endless
    s32 loopsDone;
    u32 handle;
    u32 startTime;      // TimerSystemHR at the start
    u32 endTime;        // expected end; 0xFFFFFFFF endless, 0 unknown or cleared
    u8 active;
    u8* owned;          // the voice's own copy (same block as data)
};

extern SampleVoice voices[kSampleVoices];
extern s16 mixChunkBuf[kMixFrames * 2];
extern u8 samplesFade;
extern u64 fadeStartTime;
extern u32 nextHandle;

// Clock of the fades, SDL_GetTicks unless a test sets its own.
void Sample_SetFadeClock(u64 (*clock)());
