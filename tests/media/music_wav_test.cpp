/*
 * Checks that the streaming WAV reader turns files on disk into the right signed 16-bit samples,
 * or refuses them with the right error. The tests write a WAV, either with sox or byte by byte
 * from chunk helpers, open it through Open, drain the source with ReadAll and compare the samples.
 * Two of them take a decode from frame 0 as the reference for decodes that start later in the same
 * audio. SDL's error text and its wave hints are process-wide state, so Open clears the first and
 * the chunk test resets the second before each case.
 */
#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <memory>
#include "media/music_stream.h"
#include "media/music_wav.h"
#include "tests/music_helpers.h"

using namespace musictest;

namespace {

// One attempt to open a file. A null src with failed false means the file is not a WAV and the
// caller may look elsewhere; a null src with failed true means it was refused, and error then
// holds the reason.
struct Opened {
    std::unique_ptr<MusicSource> src;
    bool failed = false;
    std::string error;
};

// Clears the SDL error first, so the text read afterwards cannot be left over from an earlier
// call. It is copied into the result at once because the string SDL_GetError returns can change
// with the next SDL call.
Opened Open(const std::string& path, int frame = 0) {
    Opened o;
    SDL_ClearError();
    o.src.reset(OpenWavSource(path.c_str(), false, frame, &o.failed));
    o.error = SDL_GetError();
    return o;
}

void WriteBytes(const std::string& path, const std::string& bytes) { isotest::WriteFile(path, bytes); }

}  // namespace

// Every encoding the music files come in decodes to the PCM original within the
// codec's error, and a start frame inside a block plays from exactly that frame.
TEST(MusicWav, EveryEncodingDecodesLikeThePcmOriginal) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    isotest::TempDir dir;
    const std::string pcm = dir / "pcm.wav";
    ASSERT_TRUE(MakeSine(pcm, 22050, 2, 0.6));
    Opened ref = Open(pcm);
    ASSERT_TRUE(ref.src) << ref.error;
    std::vector<s16> original;
    ASSERT_EQ(ReadAll(ref.src.get(), &original), 0);
    // 0.6 s at 22050 Hz is 13230 frames, or 26460 interleaved stereo values. The product runs left
    // to right, so the division by 10 comes last; 6 / 10 alone would be 0 in integers.
    ASSERT_EQ(original.size(), 22050u * 2 * 6 / 10);

    struct Case {
        const char* name;
        const char* soxArgs;
        // Lossy codecs cannot be compared sample for sample, so each gets its own ceiling. The
        // float file needs only a tiny one, for the conversion to 32-bit and back.
        double maxError;  // RMS, relative to full scale
    };
    const Case cases[] = {
        {"float", "-e floating-point -b 32", 1e-4},
        {"alaw", "-e a-law -b 8", 0.01},
        {"mulaw", "-e u-law -b 8", 0.01},
        {"msadpcm", "-e ms-adpcm", 0.03},
        {"imaadpcm", "-e ima-adpcm", 0.03},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".wav");
        // The paths are quoted for the shell, while soxArgs stays unquoted so that it splits into
        // separate options.
        ASSERT_TRUE(Shell(std::string("sox '") + pcm + "' " + c.soxArgs + " '" + path + "'"));
        Opened o = Open(path);
        ASSERT_TRUE(o.src) << o.error;
        std::vector<s16> got;
        SDL_AudioSpec spec;
        ASSERT_EQ(ReadAll(o.src.get(), &got, &spec), 0);
        EXPECT_EQ(spec.channels, 2);
        EXPECT_EQ(spec.freq, 22050);
        // ADPCM pads its last block; the music itself must all be there.
        EXPECT_GE(got.size(), original.size());
        // Allows up to 8192 extra values, which is 4096 stereo frames of padding. More than that
        // would mean the reader ran on past the audio.
        EXPECT_LT(got.size(), original.size() + 2 * 2048 * 2);
        EXPECT_LT(RmsError(got, original), c.maxError);

        // A start frame in the middle of a block: the same samples from there on.
        const int frame = 3001;
        Opened at = Open(path, frame);
        ASSERT_TRUE(at.src) << at.error;
        std::vector<s16> tail;
        ASSERT_EQ(ReadAll(at.src.get(), &tail), 0);
        ASSERT_EQ(tail.size(), got.size() - 2 * frame);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.begin() + 2 * frame));
    }
}

// The chunk walk on hand-made files: what is found, what is refused, and
// whether a refusal lets the resolver look elsewhere (not a WAV) or not.
TEST(MusicWav, ChunkWalkFollowsTheWaveHints) {
    isotest::TempDir dir;
    // Mono 16-bit PCM at 8000 Hz with 2-byte frames, so one frame is one value and the frame
    // counts in the table equal the size of what ReadAll returns.
    const std::string pcmFmt = Fmt(1, 1, 8000, 2, 16);
    const std::string data100 = Ramp(100);
    struct Case {
        const char* name;
        std::string bytes;
        const char* truncationHint;  // SDL_WAVE_TRUNCATION
        const char* sizeHint;        // SDL_WAVE_RIFF_CHUNK_SIZE
        const char* factHint;        // SDL_WAVE_FACT_CHUNK
        bool opens;
        // Looked at only when the file does not open. It separates a refused WAV from something
        // that is not a WAV at all.
        bool failed;
        const char* error;  // expected error text when it does not open
        int frames;         // frames read when it opens
    };
    const std::string oddChunk = Chunk("LIST", "abc");
    // The explicit length keeps both zero bytes; built from the bare literal, the string would be
    // empty. A 256-byte mono block has a 4-byte header that carries one sample, then 252 bytes
    // with two samples each: 1 + 504 = 505.
    const std::string ima = Fmt(17, 1, 8000, 256, 4, std::string("\0\0", 2));  // samples per block 0: 505
    const std::string imaSilence(512, '\0');                                    // two blocks of zeros
    // Sizes behind some rows: the fact value 58 02 00 00 is 600, so truncation ends 95 samples
    // into the second block, while two whole blocks give 2 x 505 = 1010. The PCM row has a fact of
    // 40 and still reads all 100 frames. The chunk cut to 50 bytes keeps its 8-byte header and 42
    // bytes of the 200 it announces. A stereo MS ADPCM block needs 14 bytes of header, so 10 is
    // refused.
    const Case cases[] = {
        {"plain", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100)), nullptr, nullptr, nullptr, true, false, "", 100},
        {"riff size 0 walks to the end", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100), 0), nullptr, nullptr,
         nullptr, true, false, "", 100},
        {"riff size 0 forced", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100), 0), nullptr, "force", nullptr,
         false, true, "Music WAV is missing format or data", 0},
        {"riff larger than file, lenient", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100), 100000), nullptr,
         nullptr, nullptr, true, false, "", 100},
        {"riff larger than file, verystrict", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100), 100000),
         "verystrict", nullptr, nullptr, false, true, "Truncated music WAV RIFF chunk", 0},
        {"odd chunk and its pad", Riff(oddChunk + Chunk("fmt ", pcmFmt) + Chunk("data", data100)), nullptr, nullptr,
         nullptr, true, false, "", 100},
        {"odd last chunk without pad", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", Ramp(10)) + Chunk("junk", "x", false)),
         "verystrict", nullptr, nullptr, true, false, "", 10},
        {"second fmt and data ignored",
         Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100) + Chunk("fmt ", Fmt(1, 2, 8000, 4, 16)) +
              Chunk("data", Ramp(7))),
         "verystrict", nullptr, nullptr, true, false, "", 100},
        {"not WAVE form", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100), -1, "AVI "), nullptr, nullptr, nullptr,
         false, false, "", 0},
        {"shorter than a header", "RIFF\4\0\0\0WAV", nullptr, nullptr, nullptr, false, false, "", 0},
        {"no data", Riff(Chunk("fmt ", pcmFmt)), nullptr, nullptr, nullptr, false, true,
         "Music WAV is missing format or data", 0},
        {"fmt too small", Riff(Chunk("fmt ", pcmFmt.substr(0, 14)) + Chunk("data", data100)), nullptr, nullptr, nullptr,
         false, true, "Unsupported music WAV format size", 0},
        {"chunk past the end", Riff(Chunk("fmt ", pcmFmt) + Chunk("data", data100).substr(0, 50)), nullptr, nullptr,
         nullptr, false, true, "Truncated music WAV chunk", 0},
        {"zero channels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 2, 16)) + Chunk("data", data100)), nullptr, nullptr,
         nullptr, false, true, "Invalid music WAV sample geometry", 0},
        {"rate beyond the mixer", Riff(Chunk("fmt ", Fmt(1, 1, 2000000000, 2, 16)) + Chunk("data", data100)), nullptr,
         nullptr, nullptr, false, true, "Music WAV rate 2000000000 Hz is beyond the 192000 Hz the mixer takes", 0},
        {"rate just beyond the mixer", Riff(Chunk("fmt ", Fmt(1, 1, 192001, 2, 16)) + Chunk("data", data100)),
         nullptr, nullptr, nullptr, false, true, "Music WAV rate 192001 Hz is beyond the 192000 Hz the mixer takes", 0},
        {"rate at the mixer's ceiling", Riff(Chunk("fmt ", Fmt(1, 1, 192000, 2, 16)) + Chunk("data", data100)), nullptr,
         nullptr, nullptr, true, false, "", 100},
        {"unsupported tag", Riff(Chunk("fmt ", Fmt(0x55, 1, 8000, 2, 16)) + Chunk("data", data100)), nullptr, nullptr,
         nullptr, false, true, "Unsupported streamed music WAV encoding", 0},
        {"adpcm without geometry", Riff(Chunk("fmt ", Fmt(17, 1, 8000, 256, 4)) + Chunk("data", data100)), nullptr,
         nullptr, nullptr, false, true, "Missing music ADPCM block geometry", 0},
        {"adpcm block smaller than its header", Riff(Chunk("fmt ", Fmt(2, 2, 8000, 10, 4, std::string(4, '\0'))) +
                                                     Chunk("data", data100)),
         nullptr, nullptr, nullptr, false, true, "Invalid music ADPCM block size", 0},
        {"extensible too short", Riff(Chunk("fmt ", Fmt(0xFFFE, 1, 8000, 2, 16, std::string(4, '\0'))) +
                                      Chunk("data", data100)),
         nullptr, nullptr, nullptr, false, true, "Invalid extensible music WAV format", 0},
        {"fact strict without fact", Riff(Chunk("fmt ", ima) + Chunk("data", std::string(256, '\0'))), nullptr,
         nullptr, "strict", false, true, "Missing music WAV fact chunk", 0},
        {"fact truncate ends early",
         Riff(Chunk("fmt ", ima) + Chunk("fact", std::string("\x58\x02\0\0", 4)) + Chunk("data", imaSilence)),
         nullptr, nullptr, "truncate", true, false, "", 600},
        {"fact ignored: whole blocks",
         Riff(Chunk("fmt ", ima) + Chunk("fact", std::string("\x58\x02\0\0", 4)) + Chunk("data", imaSilence)),
         nullptr, nullptr, nullptr, true, false, "", 1010},
        {"fact ignored by default",
         Riff(Chunk("fmt ", pcmFmt) + Chunk("fact", std::string("\x28\0\0\0", 4)) + Chunk("data", data100)), nullptr,
         nullptr, nullptr, true, false, "", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hints outlive the case that set them. Without this reset a "verystrict" or "force" would
        // carry over into the following rows, which rely on the defaults wherever their hint is
        // null.
        SDL_ResetHints();
        if (c.truncationHint) SDL_SetHint("SDL_WAVE_TRUNCATION", c.truncationHint);
        if (c.sizeHint) SDL_SetHint("SDL_WAVE_RIFF_CHUNK_SIZE", c.sizeHint);
        if (c.factHint) SDL_SetHint("SDL_WAVE_FACT_CHUNK", c.factHint);
        const std::string path = dir / "case.wav";
        WriteBytes(path, c.bytes);
        Opened o = Open(path);
        ASSERT_EQ(o.src != nullptr, c.opens) << o.error;
        if (!c.opens) {
            EXPECT_EQ(o.failed, c.failed);
            // The text is compared only for a refusal, since a file that is not a WAV promises no
            // message.
            if (c.failed) {
                EXPECT_EQ(o.error, c.error);
            }
            continue;
        }
        std::vector<s16> got;
        EXPECT_EQ(ReadAll(o.src.get(), &got), 0);
        ASSERT_EQ((int)got.size(), c.frames);
        // Picks the expected content from the low byte of the first format tag, which sits 8 bytes
        // after the "fmt " id. Tag 1 is PCM and must return the ramp, where sample i is i x 7. The
        // IMA rows hold zero bytes: predictor 0, and each zero nibble adds step 7 >> 3 = 0, so the
        // output stays at 0.
        const bool ramp = c.bytes.find("fmt ") + 8 < c.bytes.size() && c.bytes[c.bytes.find("fmt ") + 8] == 1;
        for (int i = 0; i < c.frames; i++) ASSERT_EQ(got[i], ramp ? (s16)(i * 7) : 0) << i;
    }
    SDL_ResetHints();
    // Starts as true so that the check below proves the call cleared it. A missing file counts as
    // not found here, not as a failure.
    bool failed = true;
    EXPECT_EQ(OpenWavSource((dir / "absent.wav").c_str(), false, 0, &failed), nullptr);
    EXPECT_FALSE(failed);
}

// IMA ADPCM blocks whose samples-per-block field is 0: the frame count comes
// from the block size (505 frames in a 256-byte mono block), so a start frame
// lands in the right block.
TEST(MusicWav, ImaBlockGeometryFromTheBlockSize) {
    if (!isotest::HaveTool("sox")) GTEST_SKIP() << "sox is not installed";
    isotest::TempDir dir;
    const std::string pcm = dir / "pcm.wav", ima = dir / "ima.wav";
    ASSERT_TRUE(MakeSine(pcm, 8000, 1, 1.0));
    ASSERT_TRUE(Shell("sox '" + pcm + "' -e ima-adpcm '" + ima + "'"));
    std::vector<u8> bytes = isotest::ReadFileBytes(ima);
    // Find the fmt chunk, check it holds 1024-byte blocks, zero the samples-per-block field.
    std::string s(bytes.begin(), bytes.end());
    size_t fmt = s.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    // Skips the 4-byte chunk id and 4-byte size, so the indexes below are offsets in the format
    // body. Both fields are little-endian 16-bit values: block align at 12 and, in the IMA
    // extension, samples per block at 18.
    const u8* body = bytes.data() + fmt + 8;
    const u32 blockAlign = body[12] | body[13] << 8;
    const u32 perBlock = body[18] | body[19] << 8;
    // The start frames tested below are chosen around a block of 505 samples, so the test stops
    // here if sox wrote another geometry.
    ASSERT_EQ(blockAlign, 256u);
    ASSERT_EQ(perBlock, 505u);
    // The reference is read before the field is zeroed, so it comes from a file that states its
    // samples per block.
    Opened whole = Open(ima);
    ASSERT_TRUE(whole.src) << whole.error;
    std::vector<s16> all;
    ASSERT_EQ(ReadAll(whole.src.get(), &all), 0);

    bytes[fmt + 8 + 18] = bytes[fmt + 8 + 19] = 0;
    const std::string zeroed = dir / "zeroed.wav";
    isotest::WriteImage(zeroed, bytes);
    // 504 is the last sample of the first block, 505 the first of the second, and 1200 is 2 x 505
    // + 190, inside the third. An estimate that is off by one sample per block would shift at
    // least one of these tails. The file is mono, so a frame number is also an index into all.
    for (int frame : {504, 505, 1200}) {
        SCOPED_TRACE(frame);
        Opened o = Open(zeroed, frame);
        ASSERT_TRUE(o.src) << o.error;
        std::vector<s16> tail;
        ASSERT_EQ(ReadAll(o.src.get(), &tail), 0);
        ASSERT_EQ(tail.size(), all.size() - frame);
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), all.begin() + frame));
    }
    // Past the end: an empty track, not an error.
    Opened past = Open(zeroed, 1000000);
    ASSERT_TRUE(past.src);
    std::vector<s16> none;
    EXPECT_EQ(ReadAll(past.src.get(), &none), 0);
    EXPECT_TRUE(none.empty());
}
