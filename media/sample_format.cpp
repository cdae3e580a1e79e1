// Sound data formats. Every offset and length read from the data is checked
// against the buffer before use: sample data comes from archives and voice
// files, which are trusted for meaning but never for memory safety.
#include "media/sample_format.h"
#include <SDL3/SDL.h>
#include <cstring>
#include "media/mixer.h"

namespace {

// Works out what kind of sound a buffer holds and expands IMA ADPCM into 16-bit samples.
// Sample_Recognise tries the voice file layout, then WAVE, and otherwise describes the whole
// buffer with SampleFormat's defaults; it reports offsets into the caller's data and copies
// nothing. Sample_DecodeIma cuts its input into blocks and passes each to the mono or stereo
// routine, which feeds the nibbles through ImaAdpcmState::next. Every block reloads the decoder
// state from its own header, so nothing carries over from one block to the next.
constexpr s32 kDefaultRate = 44100;

u16 rd16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
u32 rd24(const u8* p) { return (u32)(p[0] | p[1] << 8 | p[2] << 16); }
u32 rd32(const u8* p) { return (u32)(p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24); }

// An out-of-range rate is replaced by the default, not clamped to the nearest limit.
s32 sane_rate(s64 rate) { return rate <= 0 || rate > kMostSoundRate ? kDefaultRate : (s32)rate; }

// The format's signature without its first byte: voice files reuse byte 0 as a
// chaining flag, so only the other 19 are compared.
const char kVocTail[] = "reative Voice File\x1A";

bool recognise_voc(const u8* d, s32 size, SampleFormat* f) {
    if (size < 26 || memcmp(d + 1, kVocTail, 19) != 0) return false;
    s64 rate8 = 0;  // rate set by an extended block, 0 = none
    // Each block has a type byte and a 24-bit length. The 64-bit position cannot overflow, and it
    // grows by at least 4 each time, so the walk ends.
    for (s64 p = 26; p + 4 <= size;) {
        u8 type = d[p];
        s64 len = rd24(d + p + 1);
        s64 body = p + 4;
        if (type == 0 || body + len > size) break;
        if (type == 8 && len >= 4) {
            u16 tc = rd16(d + body);
            u8 mode = d[body + 3];
            s64 ch = mode <= 7 ? mode + 1 : 1;
            // The time constant covers all channels together, hence the division by ch. A value of
            // 40536 leaves 25000, giving 10240 Hz for one channel and 5120 Hz for two. The result
            // overrides the rate of the sound block that follows.
            if (tc != 0xFFFF) rate8 = 256000000 / (ch * (65536 - (s64)tc));
        } else if (type == 1 && len >= 2) {
            u8 divisor = d[body];
            u8 codec = d[body + 1];
            // Without an extended block the rate comes from the divisor: 165 gives 1000000 / 91 =
            // 10989 Hz. Divisor 0xFF would mean 1 MHz and selects the default instead.
            s64 rate = rate8 ? rate8 : divisor == 0xFF ? kDefaultRate : 1000000 / (256 - (s64)divisor);
            f->kind = codec == 0 ? SAMPLE_PCM8 : SAMPLE_PCM16;
            f->offset = (s32)(body + 2);
            // The divisor and codec bytes count towards the block length but are not sound. The
            // first sound block ends the search, so later ones are not included.
            f->length = (s32)(len - 2);
            f->rate = sane_rate(rate);
            f->channels = 1;
            return true;
        }
        p = body + len;
    }
    return false;
}

bool recognise_wave(const u8* d, s32 size, SampleFormat* f) {
    if (size < 20) return false;
    // The second test lets the first byte hold any value, as the voice file check does.
    bool riff = memcmp(d, "RIFF", 4) == 0 || memcmp(d + 1, "IFF", 3) == 0;
    if (!riff || memcmp(d + 8, "WAVE", 4) != 0) return false;
    // Without a usable "fmt " chunk the sound is taken as 8-bit mono at 44100 Hz.
    s32 tag = 1, channels = 1, rate = kDefaultRate, align = 0, bits = 8;
    bool haveFmt = false, haveData = false;
    s64 dataOff = 0, dataLen = 0;
    for (s64 p = 12; p + 8 <= size;) {
        s64 len = rd32(d + p + 4);
        s64 body = p + 8;
        // Only the 16 bytes read here must lie in the buffer; the chunk's stated length may run
        // past it, in which case the walk ends after this chunk.
        if (!haveFmt && !memcmp(d + p, "fmt ", 4) && len >= 16 && body + 16 <= size) {
            haveFmt = true;
            tag = (s16)rd16(d + body);
            channels = rd16(d + body + 2);
            if (channels == 0 || channels > 8) channels = 1;
            rate = sane_rate(rd32(d + body + 4));
            align = rd16(d + body + 12);
            bits = rd16(d + body + 14);
            if (tag == 1) {
                // For PCM the block align outranks the stated bit depth: align 4 with 2 channels
                // means 16 bits. Channels was forced to at least 1 above, so the division is
                // valid.
                if (align != 0) bits = align * 8 / channels;
                if (bits != 8 && bits != 16) bits = 16;
            }
        } else if (!haveData && !memcmp(d + p, "data", 4) && len > 0 && body + len <= size) {
            haveData = true;
            dataOff = body;
            dataLen = len;
        }
        p = body + len + (len & 1);
    }
    if (!haveData) return false;
    f->offset = (s32)dataOff;
    f->length = (s32)dataLen;
    f->rate = rate;
    f->channels = channels;
    f->blockAlign = align;
    // IMA needs the block align to find its block headers, so without one the kind falls back to
    // the bit depth.
    f->kind = tag == 0x11 && align != 0 ? SAMPLE_IMA : bits == 8 ? SAMPLE_PCM8 : SAMPLE_PCM16;
    return true;
}

ImaAdpcmState header(const u8* p) {
    // The step index is capped at 88, the last entry of kImaSteps, because next uses it for a
    // lookup before clamping it.
    ImaAdpcmState s{(s16)rd16(p), p[2] > 88 ? 88 : p[2]};
    return s;
}

// One mono block of n bytes (n >= 4): the predictor, then two values a byte.
void mono_block(const u8* p, s32 n, std::vector<s16>* out) {
    ImaAdpcmState s = header(p);
    // The header's predictor is itself the first sample, so a block of n bytes gives 1 + 2 * (n -
    // 4) samples: 1017 for 512 bytes.
    out->push_back((s16)s.pred);
    for (s32 i = 4; i < n; i++) {
        out->push_back(s.next(p[i] & 15));
        out->push_back(s.next(p[i] >> 4));
    }
}

// One stereo block of n bytes: two 4-byte headers, then groups of 4 bytes
// (eight values) for the left channel and 4 for the right, in turn. Only
// whole 8-byte groups are read.
void stereo_block(const u8* p, s32 n, std::vector<s16>* out) {
    ImaAdpcmState s[2] = {header(p), header(p + 4)};
    out->push_back((s16)s[0].pred);
    out->push_back((s16)s[1].pred);
    // Eight left values arrive before the matching right ones, so a group is held here until it
    // can be written out interleaved.
    s16 vals[2][8];
    for (s32 g = 8; g + 8 <= n; g += 8) {
        for (int c = 0; c < 2; c++)
            for (int b = 0; b < 4; b++) {
                u8 byte = p[g + 4 * c + b];
                vals[c][2 * b] = s[c].next(byte & 15);
                vals[c][2 * b + 1] = s[c].next(byte >> 4);
            }
        for (int k = 0; k < 8; k++) {
            out->push_back(vals[0][k]);
            out->push_back(vals[1][k]);
        }
    }
}

}  // namespace

SampleFormat Sample_Recognise(const u8* data, s32 size) {
    SampleFormat f;
    f.length = size > 0 ? size : 0;
    if (!data || size <= 11) return f;
    SampleFormat found;
    if (size >= 26 && recognise_voc(data, size, &found)) return found;
    if (recognise_wave(data, size, &found)) return found;
    return f;
}

bool Sample_DecodeIma(const u8* src, s32 size, s32 align, s32 channels, std::vector<s16>* out) {
    // Cleared before the checks, so a refused input leaves out empty rather than holding old
    // samples.
    out->clear();
    if (align < 8 || size < align) return false;
    if (channels > 2) {
        SDL_Log("SDL AIL: IMA ADPCM with %d channels is not supported", (int)channels);
        return false;
    }
    // At least 16 bytes are needed for both headers and one group; whole groups ensure that no
    // bytes of a full block are left unread.
    if (channels == 2 && (align < 16 || align % 8 != 0)) {
        SDL_Log("SDL AIL: IMA ADPCM stereo block align %d is not whole 8-byte groups", (int)align);
        return false;
    }
    s32 blocks = size / align, rest = size % align;
    // An upper bound, since a block yields fewer than two samples per byte, so the vector does not
    // reallocate while decoding.
    out->reserve((size_t)blocks * 2 * align + 2 * rest);
    for (s32 b = 0; b < blocks; b++) {
        const u8* p = src + (s64)b * align;
        if (channels == 2) stereo_block(p, align, out);
        else mono_block(p, align, out);
    }
    // A cut-off last block is still decoded if it has 8 bytes, enough for both stereo headers;
    // anything shorter is dropped.
    if (rest >= 8) {
        const u8* p = src + (s64)blocks * align;
        if (channels == 2) stereo_block(p, rest, out);
        else mono_block(p, rest, out);
    }
    return true;
}

namespace {
const s16 kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the nibble without its sign bit: small changes shrink the step by one entry, large
// ones grow it by two to eight.
const s8 kImaIndex[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

// Adds the step's fractions chosen by the low three bits, with bit 3 as the sign. From pred 0 and
// index 0, the step is 7 and nibble 7 gives 0 + 7 + 3 + 1 = 11, after which the index is 8 and the
// next step 16. Nibble 15 gives -11 with the same index.
s16 ImaAdpcmState::next(u8 nibble) {
    s32 step = kImaSteps[index];
    s32 diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    pred += nibble & 8 ? -diff : diff;
    // Clamping the stored state, not just the returned value, makes later differences build on
    // what was actually output.
    pred = pred < -32768 ? -32768 : pred > 32767 ? 32767 : pred;
    index += kImaIndex[nibble & 7];
    // Keeps the index inside the 89-entry table for the next call.
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    return (s16)pred;
}

s32 ImaAdpcmState::step() const { return kImaSteps[index]; }
