#pragma once
// Recognising and decoding the sound data a voice can play: Creative Voice
// File, RIFF WAVE (PCM 8/16-bit, IMA ADPCM) and, for anything else, raw
// unsigned 8-bit mono at 44100 Hz. Pure functions, any thread.
#include <vector>
#include "platform/types.h"

enum SampleKind : u8 { SAMPLE_RAW8, SAMPLE_PCM8, SAMPLE_PCM16, SAMPLE_IMA };

struct SampleFormat {
    SampleKind kind = SAMPLE_RAW8;
    s32 offset = 0;        // first byte of the sound inside the data
    s32 length = 0;        // its byte count
    s32 rate = 44100;
    s32 channels = 1;
    s32 blockAlign = 0;    // IMA ADPCM only
};

// What the bytes hold. Never reads outside data[0, size).
SampleFormat Sample_Recognise(const u8* data, s32 size);

// The IMA ADPCM predictor of one channel: next() turns a 4-bit code into the
// next value. The fixture's encoder advances the same state, so the two
// cannot drift apart.
struct ImaAdpcmState {
    s32 pred;
    s32 index;   // 0..88
    s16 next(u8 nibble);
    s32 step() const;   // the quantiser step at this index
};

// Decodes IMA ADPCM blocks into signed 16-bit values (interleaved when the
// format has two channels). False when the stream cannot be decoded: a block
// align below 8 (or not whole 8-byte groups per channel in stereo), data
// shorter than one block, or more than two channels.
bool Sample_DecodeIma(const u8* src, s32 size, s32 blockAlign, s32 channels, std::vector<s16>* out);
