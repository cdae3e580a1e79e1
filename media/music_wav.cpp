// WAV music streamed from disk or from inside the mounted disc image. The chunk
// structure is walked once, with the same policies SDL applies under its WAVE
// hints, so a file is accepted or refused as SDL itself would; the data chunk
// is then read in runs of whole blocks, each wrapped with a copy of the file's
// own "fmt " chunk into a small RIFF file that SDL decodes. Nothing is loaded whole.
#include "media/music_wav.h"
#include "media/music_stream.h"
#include "media/mixer.h"
#include "data/discimage.h"
#include "data/files.h"
#include <SDL3/SDL.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace {

// Streams a WAV track as a series of small decoded pieces. OpenWavSource opens a plain file or an
// image entry, ParseWav walks the chunks and sets the start position, and the resulting source is
// handed to StartProducer, which pulls from it through Read. AILWavSource carries the state
// between these steps: ParseWav must have filled in the format, the data range and the block
// geometry before the first Read, which divides by them. Each Read rebuilds a complete RIFF file
// in the block array, lets SDL decode it and then moves dataPos and framesDone forward.
constexpr u32 kWavBuffer = 16384;
constexpr u32 kFmtMax = 4096;
// Block align is a 16-bit field, at most 65535, so at least one whole block fits in a run.
constexpr u32 kRunMax = 65536;
// Worst case of what Read assembles: RIFF header 12, fmt header 8, fmt body and its pad byte, fact
// chunk 12, data header 8, one run and its pad byte, 69674 bytes in all.
constexpr u32 kBlockArea = 12 + 8 + kFmtMax + 1 + 12 + 8 + kRunMax + 1;

// Exactly one of fp and iso is set once opening succeeds, and WavRead picks its reading path by
// iso. The value-initialised object starts with bufferBytes 0, meaning nothing is buffered, and
// fmtSize 0, meaning no format chunk has been found.
struct AILWavSource {
    FILE* fp;
    iso9660* iso;
    u32 startSector;
    u32 fileSize;
    u32 position;
    u32 bufferStart;
    u32 bufferBytes;
    u8 buffer[kWavBuffer];
    u8 fmt[kFmtMax];
    u32 fmtSize;
    u32 dataOffset;
    u32 dataSize;
    // Relative to dataOffset. It starts on a block boundary and advances by whole runs, so
    // decoding never begins inside a block.
    u32 dataPos;
    u32 blockAlign;
    u32 framesPerBlock;
    // Frames still to be dropped from the front of the decoded output, because a start position
    // inside a block can only be reached by decoding that block from its beginning.
    u32 skipFrames;
    // Counted from the start of the track, including frames that are skipped, so it can be
    // compared directly with factFrames.
    u32 framesDone;
    u32 factFrames;
    bool hasFact;
    bool limitByFact;
    u8 block[kBlockArea];
};

u16 Le16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
u32 Le32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
void Put32(u8* p, u32 v) {
    for (int i = 0; i < 4; i++) p[i] = (u8)(v >> (8 * i));
}

void AILWav_Close(AILWavSource* w) {
    if (!w) return;
    if (w->fp && fclose(w->fp) != 0) MusicWarn("SDL AIL: unable to close music WAV: %s", strerror(errno));
    if (w->iso) iso_close(w->iso);
    delete w;
}

// Reads n bytes at position through the 16 KiB buffer.
bool WavRead(AILWavSource* w, void* dst, u32 n) {
    // Comparing against the remainder avoids a 32-bit overflow in position + n. With fileSize 100
    // and position 90, a request for 20 bytes fails because only 10 remain.
    if (w->position > w->fileSize || w->fileSize - w->position < n) {
        SDL_SetError("Truncated music WAV");
        return false;
    }
    u8* out = (u8*)dst;
    while (n > 0) {
        if (w->position >= w->bufferStart && w->position - w->bufferStart < w->bufferBytes) {
            const u32 at = w->position - w->bufferStart;
            const u32 k = std::min(n, w->bufferBytes - at);
            memcpy(out, w->buffer + at, k);
            out += k;
            n -= k;
            w->position += k;
            continue;
        }
        // The refill starts at position itself, so the next pass of the loop is sure to hit the
        // buffer. A short read is fine: the loop copies what arrived and refills again.
        const u32 want = std::min(w->fileSize - w->position, kWavBuffer);
        u32 got = 0;
        if (w->iso) {
            const s64 r = iso_pread(w->iso, w->startSector, w->fileSize, w->position, w->buffer, want);
            if (r <= 0) {
                SDL_SetError("Unable to read music WAV");
                return false;
            }
            got = (u32)r;
        } else {
            // fseek takes a long, which may be 32 bits wide, so offsets from 2 GiB up are refused
            // for plain files.
            if (w->position >= 0x80000000u || fseek(w->fp, (long)w->position, SEEK_SET) != 0) {
                SDL_SetError("Unable to seek music WAV");
                return false;
            }
            got = (u32)fread(w->buffer, 1, want, w->fp);
            if (got == 0) {
                SDL_SetError("Unable to read music WAV");
                return false;
            }
        }
        w->bufferStart = w->position;
        w->bufferBytes = got;
    }
    return true;
}

// An unset hint matches no value; the comparison ignores case.
bool HintIs(const char* name, const char* value) {
    const char* h = SDL_GetHint(name);
    return h && !strcasecmp(h, value);
}

class WavMusicSource : public MusicSource {
public:
    explicit WavMusicSource(AILWavSource* w) : wav(w) {}
    ~WavMusicSource() override {
        SDL_free(decoded);
        AILWav_Close(wav);
    }
    int Read(const unsigned char** data, unsigned int* bytes) override;

private:
    AILWavSource* wav;
    u8* decoded = nullptr;
};

int WavMusicSource::Read(const unsigned char** data, unsigned int* bytes) {
    AILWavSource* w = wav;
    // Frees the previous piece, which is why the data handed out is valid only until the next
    // call.
    SDL_free(decoded);
    decoded = nullptr;
    *bytes = 0;
    *data = nullptr;
    if (w->dataPos >= w->dataSize || (w->limitByFact && w->framesDone >= w->factFrames)) return 0;

    // Aims at about 2048 frames per call, then caps the run at kRunMax bytes. PCM with 4-byte
    // frames gives 2048 blocks, or 8192 bytes; ADPCM with 1017 frames per block gives 2 blocks, or
    // 2034 frames.
    u32 k = w->framesPerBlock <= 2048 ? 2048 / w->framesPerBlock : 1;
    k = std::max<u32>(1, std::min(k, kRunMax / w->blockAlign));
    // The final run may be shorter and may end in a partial block, which is passed on to SDL as it
    // is.
    const u32 run = (u32)std::min<u64>((u64)k * w->blockAlign, w->dataSize - w->dataPos);
    const bool lastRun = w->dataPos + run >= w->dataSize;

    u8* b = w->block;
    u32 at = 0;
    memcpy(b, "RIFF\0\0\0\0WAVEfmt ", 16);
    at = 16;
    Put32(b + at, w->fmtSize);
    at += 4;
    memcpy(b + at, w->fmt, w->fmtSize);
    at += w->fmtSize;
    if (w->fmtSize & 1) b[at++] = 0;
    if (w->hasFact) {
        // Each small file must claim only its own share of the frames. With a fact value of 5000
        // and runs of 2048 PCM frames, the claims are 2048, 2048 and 904. The last run keeps the
        // whole remainder, even when it exceeds the data, so that SDL applies its own fact policy
        // to it.
        u32 v = w->factFrames > w->framesDone ? w->factFrames - w->framesDone : 0;
        if (!lastRun) v = (u32)std::min<u64>(v, (u64)w->framesPerBlock * k);
        memcpy(b + at, "fact", 4);
        Put32(b + at + 4, 4);
        Put32(b + at + 8, v);
        at += 12;
    }
    memcpy(b + at, "data", 4);
    Put32(b + at + 4, run);
    at += 8;
    // ParseWav has checked that the data chunk ends within fileSize, so this 32-bit sum cannot
    // wrap.
    w->position = w->dataOffset + w->dataPos;
    if (!WavRead(w, b + at, run)) return -1;
    at += run;
    if (at & 1) b[at++] = 0;
    // The RIFF size is known only now and excludes the first 8 bytes. A 16-byte fmt chunk, no fact
    // and a run of 8192 bytes make at 8236 and the stored size 8228.
    Put32(b + 4, at - 8);
    w->dataPos += run;

    SDL_IOStream* io = SDL_IOFromConstMem(b, at);
    if (!io) return -1;
    Uint32 len = 0;
    // The true argument makes SDL close io on success and failure alike. The decoded samples are a
    // separate allocation, so the block array can be reused by the next call.
    if (!SDL_LoadWAV_IO(io, true, &spec, &decoded, &len)) {
        decoded = nullptr;
        return -1;
    }
    const u32 frameBytes = (u32)SDL_AUDIO_BYTESIZE(spec.format) * (u32)std::max(spec.channels, 0);
    if (frameBytes == 0) {
        SDL_free(decoded);
        decoded = nullptr;
        SDL_SetError("Invalid decoded music WAV geometry");
        return -1;
    }
    // A header whose block size disagrees with its channel count can leave
    // part of a sample frame at the end: the stream takes whole frames only.
    const u32 frames = len / frameBytes;
    len = frames * frameBytes;
    w->framesDone += frames;
    // Starting at frame 1500 with 1017 frames per block leaves 483 to skip, so a first run of 2034
    // frames yields 1551. If the skip swallows the whole piece, the call still returns 1 with no
    // bytes, which does not mean end of track.
    const u32 s = std::min(frames, w->skipFrames);
    w->skipFrames -= s;
    if (s > 0) {
        // Moving the samples down, rather than advancing the pointer, keeps decoded at the address
        // SDL_free needs.
        memmove(decoded, decoded + (size_t)s * frameBytes, len - (size_t)s * frameBytes);
        len -= s * frameBytes;
    }
    *data = decoded;
    *bytes = len;
    return 1;
}

// The chunk walk and format checks; false with *failed set and SDL's error text
// for a WAV that cannot be played.
bool ParseWav(AILWavSource* w, int frame, bool* failed) {
    u8 head[12];
    w->position = 0;
    if (w->fileSize < 12 || !WavRead(w, head, 12) || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4))
        return false;  // absent or no WAV: the caller tries other sources
    *failed = true;

    const u32 riffSize = Le32(head + 4);
    u64 riffEnd;
    const char* sizeHint = SDL_GetHint("SDL_WAVE_RIFF_CHUNK_SIZE");
    // (1 << 32) + 7 is the furthest end a 32-bit RIFF size can describe, 0xFFFFFFFF + 8. It stands
    // for no limit, since the end is clamped to the file size below. A stored size of 0 is treated
    // the same way unless the hint is "force".
    if (sizeHint && (!strcasecmp(sizeHint, "ignore") || !strcasecmp(sizeHint, "maximum"))) riffEnd = (1ull << 32) + 7;
    else if (sizeHint && !strcasecmp(sizeHint, "force")) riffEnd = (u64)riffSize + 8;
    else riffEnd = riffSize ? (u64)riffSize + 8 : (1ull << 32) + 7;

    const bool strict = HintIs("SDL_WAVE_TRUNCATION", "verystrict");
    if (strict && riffEnd > w->fileSize) {
        SDL_SetError("Truncated music WAV RIFF chunk");
        return false;
    }
    riffEnd = std::min<u64>(riffEnd, w->fileSize);
    // Under these hints a fact chunk affects the length, so the walk must go on past the data
    // chunk to look for one.
    const bool factMatters = HintIs("SDL_WAVE_FACT_CHUNK", "truncate") || HintIs("SDL_WAVE_FACT_CHUNK", "strict") ||
                             HintIs("SDL_WAVE_FACT_CHUNK", "ignorezero");

    if (12 >= riffEnd) {
        SDL_SetError("Music WAV is missing format or data");
        return false;
    }
    u64 pos = 12;
    bool haveData = false;
    for (;;) {
        if (!strict) {
            // pos never exceeds fileSize, because every chunk is checked to fit, so the
            // subtraction cannot wrap. Trailing bytes too few for a chunk header end the walk
            // quietly here, but are an error in strict mode.
            if (w->fileSize - pos < 8 || pos >= riffEnd) break;
            if (w->fmtSize && haveData && (w->hasFact || !factMatters)) break;
        } else {
            if (pos >= riffEnd) break;
            if (riffEnd - pos < 8) {
                SDL_SetError("Truncated music WAV chunk header");
                return false;
            }
        }
        u8 ch[8];
        w->position = (u32)pos;
        if (!WavRead(w, ch, 8)) return false;
        const u32 size = Le32(ch + 4);
        const u64 body = pos + 8;
        // The sums are 64-bit, so a huge stored size cannot wrap around and pass. Overrunning the
        // file is refused in both modes, overrunning the RIFF chunk only in strict mode.
        if (body + size > w->fileSize || (strict && body + size > riffEnd)) {
            SDL_SetError("Truncated music WAV chunk");
            return false;
        }
        // The first chunk of each kind wins; later duplicates are stepped over like unknown
        // chunks.
        if (!memcmp(ch, "fmt ", 4) && !w->fmtSize) {
            if (size < 16 || size > kFmtMax) {
                SDL_SetError("Unsupported music WAV format size");
                return false;
            }
            if (!WavRead(w, w->fmt, size)) return false;
            w->fmtSize = size;
        } else if (!memcmp(ch, "data", 4) && !haveData) {
            w->dataOffset = (u32)body;
            w->dataSize = size;
            haveData = true;
        } else if (!memcmp(ch, "fact", 4) && !w->hasFact && size >= 4) {
            u8 f[4];
            if (!WavRead(w, f, 4)) return false;
            w->factFrames = Le32(f);
            w->hasFact = true;
        }
        pos = body + size;
        // Odd-sized chunks carry a pad byte: a 5-byte body at 100 puts the next header at 106. A
        // pad byte missing at the very end of the file is tolerated.
        if ((size & 1) && pos < w->fileSize) pos++;
    }
    if (!w->fmtSize || !haveData) {
        SDL_SetError("Music WAV is missing format or data");
        return false;
    }

    u32 tag = Le16(w->fmt);
    const u32 channels = Le16(w->fmt + 2), rate = Le32(w->fmt + 4);
    w->blockAlign = Le16(w->fmt + 12);
    // An extensible format keeps the real encoding in the first four bytes of its subformat GUID
    // at offset 24, so the full 40-byte layout must be present before it is read.
    if (tag == 0xFFFE) {
        if (w->fmtSize < 40 || Le16(w->fmt + 16) < 22) {
            SDL_SetError("Invalid extensible music WAV format");
            return false;
        }
        tag = Le32(w->fmt + 24);
    }
    if (!channels || !rate || !w->blockAlign) {
        SDL_SetError("Invalid music WAV sample geometry");
        return false;
    }
    if (rate > (u32)kMostSoundRate) {
        SDL_SetError("Music WAV rate %u Hz is beyond the %d Hz the mixer takes", rate, kMostSoundRate);
        return false;
    }
    if (tag == 1 || tag == 3 || tag == 6 || tag == 7) {
        // In these encodings a block is a single sample frame, so any frame can be reached without
        // skipping.
        w->framesPerBlock = 1;
    } else if (tag == 2 || tag == 17) {
        if (w->fmtSize < 20) {
            SDL_SetError("Missing music ADPCM block geometry");
            return false;
        }
        // Each channel's block header takes 7 bytes in MS ADPCM and 4 in IMA ADPCM. The check also
        // keeps the subtraction below from wrapping.
        const u32 header = (tag == 2 ? 7 : 4) * channels;
        if (w->blockAlign < header) {
            SDL_SetError("Invalid music ADPCM block size");
            return false;
        }
        w->framesPerBlock = Le16(w->fmt + 18);
        // Derived when the file stores 0: two samples per byte after the header, plus those held
        // in the header itself, two for MS and one for IMA. A mono IMA block of 512 bytes gives
        // 508 * 2 + 1 = 1017.
        if (!w->framesPerBlock) w->framesPerBlock = (w->blockAlign - header) * 2 / channels + (tag == 2 ? 2 : 1);
        if (!w->framesPerBlock) {
            SDL_SetError("Invalid music WAV frames per block");
            return false;
        }
    } else {
        SDL_SetError("Unsupported streamed music WAV encoding");
        return false;
    }

    if (!w->hasFact) {
        w->limitByFact = false;
        if (HintIs("SDL_WAVE_FACT_CHUNK", "strict") && tag != 1 && tag != 3) {
            SDL_SetError("Missing music WAV fact chunk");
            return false;
        }
    } else if (HintIs("SDL_WAVE_FACT_CHUNK", "truncate") || HintIs("SDL_WAVE_FACT_CHUNK", "strict")) {
        w->limitByFact = true;
    } else {
        // Without one of these hints the fact value does not end the track; under "ignorezero" a
        // value of 0 is treated as no limit.
        w->limitByFact = HintIs("SDL_WAVE_FACT_CHUNK", "ignorezero") && w->factFrames != 0;
    }

    // Splits the start frame into whole blocks, reached by offset, and a remainder that Read drops
    // after decoding. Negative frames count as 0.
    const u32 f = (u32)std::max(frame, 0);
    w->skipFrames = f % w->framesPerBlock;
    const u32 b = f / w->framesPerBlock;
    const u32 wholeBlocks = w->dataSize / w->blockAlign;
    // A start beyond the data sets dataPos to the end, so the first Read reports end of track
    // rather than an error. Checking b first also keeps the product within dataSize.
    w->dataPos = b <= wholeBlocks ? b * w->blockAlign : w->dataSize;
    w->framesDone = (u32)std::min<u64>((u64)b * w->framesPerBlock, 0xFFFFFFFFu);
    return true;
}

}  // namespace

MusicSource* OpenWavSource(const char* path, bool fromImage, int frame, bool* decodeFailed) {
    *decodeFailed = false;
    AILWavSource* w = new (std::nothrow) AILWavSource{};
    if (!w) {
        *decodeFailed = true;
        SDL_SetError("Unable to allocate music WAV decoder");
        return nullptr;
    }
    if (fromImage) {
        // Failing to open leaves *decodeFailed false, so the caller can tell a missing file from a
        // broken one.
        w->iso = DiscImage_OpenIndependent(path, &w->startSector, &w->fileSize);
        if (!w->iso) {
            delete w;
            return nullptr;
        }
    } else {
        w->fp = Files_OpenStream(path);
        if (!w->fp) {
            delete w;
            return nullptr;
        }
        long size = -1;
        if (fseek(w->fp, 0, SEEK_END) == 0) size = ftell(w->fp);
        if (size < 0) {
            *decodeFailed = true;
            SDL_SetError("Unable to size music WAV");
            AILWav_Close(w);
            return nullptr;
        }
        w->fileSize = (u32)std::min<long>(size, 0xFFFFFFFFl);
    }
    if (!ParseWav(w, frame, decodeFailed)) {
        // Keep the walk's reason: closing must not overwrite it.
        const std::string reason = SDL_GetError();
        AILWav_Close(w);
        SDL_SetError("%s", reason.c_str());
        return nullptr;
    }
    // From here the source owns w and closes it in its destructor; only when this allocation fails
    // must w be closed by hand.
    WavMusicSource* src = new (std::nothrow) WavMusicSource(w);
    if (!src) {
        AILWav_Close(w);
        *decodeFailed = true;
        SDL_SetError("Unable to allocate music WAV decoder");
    }
    return src;
}

bool PlayWavFile(const char* path, bool fromImage, int frame, bool* decodeFailed) {
    const u32 t0 = (u32)SDL_GetTicks();
    MusicSource* src = OpenWavSource(path, fromImage, frame, decodeFailed);
    // StartProducer owns src whatever it returns, so nothing is freed here.
    return src && StartProducer(src, frame, path, t0);
}
