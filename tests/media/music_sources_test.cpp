#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <cstring>
#include <memory>
#include "media/music_cd.h"
#include "media/music_ogg.h"
#include "media/music_stream.h"
#include "tests/music_helpers.h"

using namespace musictest;

// A start frame seeks to the Vorbis frame that holds it: the output begins at
// or a little before the frame, and continues exactly as a full decode does.
TEST(MusicOgg, SeekLandsOnTheFrameThatHoldsTheSample) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    isotest::TempDir dir;
    const std::string wav = dir / "tone.wav", ogg = dir / "tone.ogg";
    ASSERT_TRUE(MakeSine(wav, 22050, 2, 2.0, 330));
    ASSERT_TRUE(Shell("oggenc -Q -q 2 -o '" + ogg + "' '" + wav + "'"));

    int frame = 0;
    std::unique_ptr<MusicSource> whole(OpenOggSource(ogg.c_str(), &frame));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->spec.channels, 2);
    EXPECT_EQ(whole->spec.freq, 22050);
    std::vector<s16> all;
    ASSERT_EQ(ReadAll(whole.get(), &all), 0);
    ASSERT_GE(all.size(), 2u * 44100);

    for (int want : {1, 12345, 30001, 44099}) {
        SCOPED_TRACE(want);
        frame = want;
        std::unique_ptr<MusicSource> at(OpenOggSource(ogg.c_str(), &frame));
        ASSERT_TRUE(at);
        EXPECT_EQ(frame, want);
        std::vector<s16> tail;
        ASSERT_EQ(ReadAll(at.get(), &tail), 0);
        // Where in the full decode does the seeked output begin?
        const size_t lead = all.size() / 2 - tail.size() / 2;
        ASSERT_LE(lead, (size_t)want);
        EXPECT_LT((size_t)want - lead, 2048u);  // inside one Vorbis frame
        EXPECT_LT(RmsError(std::vector<s16>(all.begin() + 2 * lead, all.end()), tail, 0), 1e-3);
    }
    // Past the end: the last frame of the stream, not an error.
    frame = 10000000;
    std::unique_ptr<MusicSource> past(OpenOggSource(ogg.c_str(), &frame));
    ASSERT_TRUE(past);
    EXPECT_EQ(frame, (int)(all.size() / 2 - 1));
    std::vector<s16> end;
    ReadAll(past.get(), &end);
    EXPECT_LE(end.size(), 2u * 2048);

    frame = 0;
    const std::string junk = dir / "junk.ogg";
    isotest::WriteFile(junk, std::string(5000, 'x'));
    EXPECT_EQ(OpenOggSource(junk.c_str(), &frame), nullptr);
    EXPECT_EQ(OpenOggSource((dir / "absent.ogg").c_str(), &frame), nullptr);
}

namespace {

// Fills in the checksum of the page at offset at, as the format defines it.
void SealOggPage(std::string& file, size_t at) {
    const size_t length = 27 + (u8)file[at + 26] + [&] {
        size_t body = 0;
        for (int i = 0; i < (u8)file[at + 26]; i++) body += (u8)file[at + 27 + i];
        return body;
    }();
    for (int i = 0; i < 4; i++) file[at + 22 + i] = 0;
    u32 crc = 0;
    for (size_t i = at; i < at + length; i++) {
        crc ^= (u32)(u8)file[i] << 24;
        for (int b = 0; b < 8; b++) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; i++) file[at + 22 + i] = (char)(crc >> (8 * i));
}

// One Ogg page holding the given packets whole (lacing values of 255 and the
// rest), its checksum computed as the format defines it.
std::string OggPage(u8 flags, u32 sequence, const std::vector<std::string>& packets) {
    std::string lacing, body;
    for (const std::string& p : packets) {
        size_t n = p.size();
        for (; n >= 255; n -= 255) lacing += (char)255;
        lacing += (char)n;
        body += p;
    }
    std::string page = "OggS";
    page += '\0';
    page += (char)flags;
    page += std::string(8, '\0');                       // granule position
    page += std::string("\x01\x02\x03\x04", 4);         // serial number
    for (int i = 0; i < 4; i++) page += (char)(sequence >> (8 * i));
    page += std::string(4, '\0');                       // checksum, filled below
    page += (char)lacing.size();
    page += lacing + body;
    SealOggPage(page, 0);
    return page;
}

std::string Le32(u32 v) { return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}; }

// The identification header of a mono stream at 22050 Hz.
std::string MonoIdHeader() {
    return std::string("\x01vorbis", 7) + Le32(0) + "\x01" + Le32(22050) + Le32(0) + Le32(64000) + Le32(0) + "\xB8\x01";
}

// A fifth of a second of a mono tone at 22050 Hz, encoded by oggenc in dir;
// empty when it could not be made.
std::string OggTone(const isotest::TempDir& dir) {
    const std::string wav = dir / "tone.wav", ogg = dir / "tone.ogg";
    if (!MakeSine(wav, 22050, 1, 0.2, 330) || !Shell("oggenc -Q -q 2 -o '" + ogg + "' '" + wav + "'")) return "";
    const std::vector<u8> raw = isotest::ReadFileBytes(ogg);
    return std::string(raw.begin(), raw.end());
}

}  // namespace

// Damaged Ogg files made from their description: a valid identification
// header followed by a comment header whose counts claim far more than the
// file holds (the comment-count overflow of an earlier decoder), a setup
// header cut short, and a stream of nothing but headers. Each is refused or
// ends at once, without reading outside its buffers or allocating for a
// claimed size.
TEST(MusicOgg, DamagedHeadersAreRefusedWithoutOverflow) {
    isotest::TempDir dir;
    const std::string head = OggPage(2, 0, {MonoIdHeader()});
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"comment-count", head + OggPage(0, 1, {std::string("\x03vorbis", 7) + Le32(0) + Le32(0x40000001) +
                                                   Le32(0xFFFFFFF0) + "x\x01"})},
        {"vendor-length", head + OggPage(0, 1, {std::string("\x03vorbis", 7) + Le32(0xFFFFFFFF) + "\x01"})},
        {"setup-cut", head + OggPage(0, 1, {std::string("\x03vorbis", 7) + Le32(0) + Le32(0) + "\x01",
                                            std::string("\x05vorbis", 7) + "\x7F"})},
        {"headers-only", head},
    };
    EXPECT_LE(cases[0].bytes.size(), 200u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".ogg");
        isotest::WriteFile(path, c.bytes);
        for (int start : {0, 5000}) {
            int frame = start;
            std::unique_ptr<MusicSource> src(OpenOggSource(path.c_str(), &frame));
            std::vector<s16> out;
            if (src) {
                EXPECT_EQ(ReadAll(src.get(), &out), 0);
            }
            EXPECT_TRUE(out.empty());
        }
    }
}

// A chained stream whose second link has a good identification header and a
// damaged comment header: the decoder finds the link while it measures the
// file, after the first link's headers read well, and the file is refused.
// The library loses 8 bytes there, which the leak checker must not report,
// while all the decoder allocates for a file it opens stays checked.
TEST(MusicOgg, ChainWithADamagedLaterLinkIsRefused) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    isotest::TempDir dir;
    const std::string tone = OggTone(dir);
    ASSERT_FALSE(tone.empty());
    const std::string chained = tone + OggPage(2, 0, {MonoIdHeader()}) +
                                OggPage(0, 1, {std::string("\x03vorbis", 7) + Le32(0xFFFFFFFF) + "\x01"});
    const std::string path = dir / "chained.ogg";
    isotest::WriteFile(path, chained);
    for (int start : {0, 5000}) {
        SCOPED_TRACE(start);
        int frame = start;
        EXPECT_EQ(OpenOggSource(path.c_str(), &frame), nullptr);
        EXPECT_EQ(frame, 0);
    }
}

// A stream whose identification header claims a rate beyond what the mixer
// takes is refused with a log line; at the mixer's ceiling it opens.
TEST(MusicOgg, RateBeyondTheMixerIsRefusedWithALogLine) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    isotest::TempDir dir;
    const std::string original = OggTone(dir);
    ASSERT_FALSE(original.empty());
    // The first page holds the identification header alone; its rate is at 12.
    ASSERT_EQ(original.compare(28, 7, "\x01vorbis"), 0);
    for (u32 rate : {2000000000u, 192001u, 192000u}) {
        SCOPED_TRACE(rate);
        std::string bytes = original;
        bytes.replace(28 + 12, 4, Le32(rate));
        SealOggPage(bytes, 0);
        const std::string path = dir / "rate.ogg";
        isotest::WriteFile(path, bytes);
        const std::string logPath = dir / "log.txt";
        std::remove(logPath.c_str());
        LogCapture log(logPath);
        int frame = 0;
        std::unique_ptr<MusicSource> src(OpenOggSource(path.c_str(), &frame));
        const bool refused = rate > 192000;
        EXPECT_EQ(src == nullptr, refused);
        EXPECT_EQ(log.Has("SDL AIL: '" + path + "' plays at " + std::to_string(rate) +
                          " Hz, beyond the 192000 Hz the mixer takes"),
                  refused);
        if (src) {
            EXPECT_EQ(src->spec.freq, 192000);
        }
    }
}

// A read hands out as many whole sample frames as 4096 values hold: 1365
// frames of three channels.
TEST(MusicOgg, ReadsWholeFramesOfThreeChannels) {
    if (!isotest::HaveTool("sox") || !isotest::HaveTool("oggenc")) GTEST_SKIP() << "sox or oggenc is not installed";
    isotest::TempDir dir;
    const std::string wav = dir / "three.wav", ogg = dir / "three.ogg";
    ASSERT_TRUE(MakeSine(wav, 22050, 3, 1.0, 440));
    ASSERT_TRUE(Shell("oggenc -Q -q 2 -o '" + ogg + "' '" + wav + "'"));
    int frame = 0;
    std::unique_ptr<MusicSource> three(OpenOggSource(ogg.c_str(), &frame));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->spec.channels, 3);
    std::vector<unsigned> reads;
    const unsigned char* data = nullptr;
    unsigned bytes = 0;
    while (three->Read(&data, &bytes) > 0) reads.push_back(bytes);
    ASSERT_GE(reads.size(), 3u);
    for (size_t i = 0; i + 1 < reads.size(); i++) EXPECT_EQ(reads[i], 1365u * 3 * 2) << i;
    EXPECT_EQ(reads.back() % 6, 0u);
    EXPECT_LE(reads.back(), 1365u * 3 * 2);
    EXPECT_EQ(bytes, 0u);   // the end: nothing, and 0
}

namespace {

// Raw CD-DA of quiet music: frame f holds left = f % 1000, right = -(f % 1000).
s16 Left(u32 f) { return (s16)(f % 1000); }

std::string RawTrack(u32 sectors, bool bigEndian) {
    std::string s(sectors * kCdSectorBytes, '\0');
    for (u32 f = 0; f < sectors * 588; f++) {
        for (int c = 0; c < 2; c++) {
            const u16 v = (u16)(c ? -Left(f) : Left(f));
            u8* p = (u8*)&s[f * 4 + c * 2];
            p[bigEndian ? 1 : 0] = (u8)v;
            p[bigEndian ? 0 : 1] = (u8)(v >> 8);
        }
    }
    return s;
}

}  // namespace

// Reading raw sectors: start frames inside a sector, track bounds, a file that
// is shorter than its cue claims, and tracks stored most significant byte first.
TEST(MusicCd, RawTrackPositionsAndByteOrder) {
    isotest::TempDir dir;
    struct Case {
        bool bigEndian;
        u32 start, end;
        int frame;
        size_t expectFrames;
        u32 firstFrame;
        bool swapped;  // the bytes come out as stored, or swapped back
    };
    const Case cases[] = {
        {false, 0, 40, 0, 40 * 588, 0, false},
        {false, 2, 10, 0, 8 * 588, 2 * 588, false},
        {false, 2, 10, 1000, 8 * 588 - 1000, 2 * 588 + 1000, false},
        {false, 2, 10, 8 * 588, 0, 0, false},            // at the end: an empty track
        {false, 30, 60, 0, 10 * 588, 30 * 588, false},   // the file ends before the cue's end
        {true, 0, 40, 0, 40 * 588, 0, false},            // big-endian: detected and swapped back
        {true, 2, 10, 1001, 8 * 588 - 1001, 2 * 588 + 1001, false},
        {true, 5, 11, 0, 6 * 588, 5 * 588, true},        // six sectors: too short to probe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bigEndian) + " " + std::to_string(c.start) + " " + std::to_string(c.frame));
        const std::string path = dir / (c.bigEndian ? "be.bin" : "le.bin");
        isotest::WriteFile(path, RawTrack(40, c.bigEndian));
        std::unique_ptr<MusicSource> src(OpenCdAudioSource(nullptr, fopen(path.c_str(), "rb"), c.start, c.end, c.frame));
        ASSERT_TRUE(src);
        EXPECT_EQ(src->spec.freq, 44100);
        EXPECT_EQ(src->spec.channels, 2);
        std::vector<s16> got;
        EXPECT_EQ(ReadAll(src.get(), &got), 0);
        ASSERT_EQ(got.size(), 2 * c.expectFrames);
        auto stored = [&](s16 v) { return c.swapped ? (s16)(u16)((u16)v >> 8 | (u16)v << 8) : v; };
        for (size_t f = 0; f < c.expectFrames; f += 97) {
            ASSERT_EQ(got[2 * f], stored(Left(c.firstFrame + (u32)f))) << f;
            ASSERT_EQ(got[2 * f + 1], stored((s16)-Left(c.firstFrame + (u32)f))) << f;
        }
    }
}

TEST(MusicCd, ByteOrderProbe) {
    std::vector<u8> w(16 * 8192);
    struct Case {
        u16 value;  // every sample
        bool big;   // stored most significant byte first
        bool swap;
    };
    const Case cases[] = {
        {0x0120, false, false},  // quiet, stored as it should be
        {0x0120, true, true},    // reads as 0x2001 the wrong way round: a quarter of full scale
        {0x0110, true, false},   // reads as 0x1001: too quiet to decide
        {0, true, false},        // silence
        {0x4040, true, false},   // as loud both ways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (size_t i = 0; i < w.size(); i += 2) {
            w[i + (c.big ? 1 : 0)] = (u8)c.value;
            w[i + (c.big ? 0 : 1)] = (u8)(c.value >> 8);
        }
        EXPECT_EQ(CdAudio_WindowsNeedSwap(w.data()), c.swap);
    }
}
