// Sound formats: files made by sox, and hand-made bytes for the corners.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "media/sample_format.h"
#include "tools/fixture/sounds.h"

namespace {

// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, not an error,
// so callers have to check the size.
std::vector<u8> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Owns a temporary directory for the sox files and deletes it with its contents at the end of the
// test, including when an ASSERT leaves the test early.
struct SoxDir {
    std::string dir;
    SoxDir() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zarn_sox_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~SoxDir() { std::filesystem::remove_all(dir); }
    // Runs sox with the arguments, output into dir/name; the file's bytes.
    std::vector<u8> make(const std::string& args, const std::string& name, const std::string& effects) {
        // The effects follow the output file because sox expects them there. The exit status is
        // what reports an error, as the error stream is discarded.
        std::string cmd = "sox " + args + " " + dir + "/" + name + " " + effects + " 2>/dev/null";
        // Records the failure and goes on, since the ASSERT macros cannot be used in a function
        // that returns a value. The result is then whatever the file holds, possibly nothing.
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sox failed: " << cmd;
        return slurp(dir + "/" + name);
    }
    // sox's own decoding of a file to signed 16-bit values.
    std::vector<s16> decode(const std::string& name) {
        std::string raw = dir + "/" + name + ".raw";
        // Raw output has no header, so the sample type, width and byte order are fixed here; -L
        // makes it match the low-byte-first reassembly below on hosts of either order.
        std::string cmd = "sox " + dir + "/" + name + " -t raw -e signed -b 16 -L " + raw + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sox failed: " << cmd;
        std::vector<u8> b = slurp(raw);
        std::vector<s16> out;
        for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back((s16)(b[i] | b[i + 1] << 8));
        return out;
    }
};

TEST(SampleFormat, FilesMadeBySox) {
    SoxDir sox;
    struct Case {
        const char* args;
        const char* name;
        SampleKind kind;
        // Size of one stored value, not of a frame. It is 0 for IMA, whose samples are packed in
        // nibbles; that branch leaves the loop body before the division by this field.
        int rate, channels, bytesPerValue;
    } cases[] = {
        {"-n -r 22050 -c 1 -b 8 -e unsigned", "pcm8.wav", SAMPLE_PCM8, 22050, 1, 1},
        {"-n -r 44100 -c 1 -b 16 -e signed", "pcm16.wav", SAMPLE_PCM16, 44100, 1, 2},
        {"-n -r 11025 -c 2 -b 16 -e signed", "stereo.wav", SAMPLE_PCM16, 11025, 2, 2},
        {"-n -r 22050 -c 1 -e ima-adpcm", "ima.wav", SAMPLE_IMA, 22050, 1, 0},
        {"-n -r 22050 -c 2 -e ima-adpcm", "ima2.wav", SAMPLE_IMA, 22050, 2, 0},
        {"-n -r 10000 -c 1 -b 8 -e unsigned", "tone.voc", SAMPLE_PCM8, 10000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = sox.make(c.args, c.name, "synth 0.1 sine 440");
        ASSERT_GT(bytes.size(), 100u);
        SampleFormat f = Sample_Recognise(bytes.data(), (s32)bytes.size());
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.channels, c.channels);
        std::vector<s16> theirs = sox.decode(c.name);
        if (c.kind == SAMPLE_IMA) {
            std::vector<s16> ours;
            ASSERT_TRUE(Sample_DecodeIma(bytes.data() + f.offset, f.length, f.blockAlign, f.channels, &ours));
            EXPECT_EQ(f.rate, c.rate);
            ASSERT_GE(ours.size(), theirs.size());
            // The decoder returns whole blocks, while sox may stop at the true length. After the
            // trim the two must agree exactly, because IMA decoding is integer arithmetic with one
            // right answer.
            ours.resize(theirs.size());  // the last block's padding
            EXPECT_EQ(ours, theirs);
            continue;
        }
        // sox writes the rate of a Creative Voice File through the divisor,
        // which rounds it.
        EXPECT_NEAR(f.rate, c.rate, c.rate / 100);
        // Both sides count values over all channels, so a stereo file needs no special case here.
        ASSERT_EQ(f.length / c.bytesPerValue, (s32)theirs.size());
        for (size_t i = 0; i < theirs.size(); i++) {
            const u8* p = bytes.data() + f.offset + i * c.bytesPerValue;
            // 8-bit samples are unsigned around 128 and are scaled to 16 bits: 128 becomes 0, 0
            // becomes -32768 and 255 becomes 32512.
            s16 v = c.bytesPerValue == 1 ? (s16)((p[0] - 128) * 256) : (s16)(p[0] | p[1] << 8);
            ASSERT_EQ(v, theirs[i]) << i;
        }
    }
}

// Bytes of a Creative Voice File header followed by the given blocks.
std::vector<u8> voc(std::initializer_list<std::vector<u8>> blocks) {
    const char sig[] = "Creative Voice File\x1A";
    // Takes the 19 letters and the 0x1A byte and leaves out the literal's closing zero. With the
    // six bytes that follow, the header is 26 bytes long, which is also the offset it states for
    // the first block.
    std::vector<u8> out(sig, sig + 20);
    out.insert(out.end(), {26, 0, 0x0A, 0x01, 0x29, 0x11});
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Joins ready-made chunks after a 12-byte header. The RIFF size stays 0, and the callers' chunks
// must bring their own ids, sizes and pad bytes.
std::vector<u8> riff(std::initializer_list<std::vector<u8>> chunks) {
    std::vector<u8> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// A complete 24-byte chunk: PCM, one channel, 0x5622 = 22050 Hz, 1-byte frames, 8 bits. Placed
// first, it puts the payload of a following data chunk at 12 + 24 + 8 = 44.
const std::vector<u8> kFmt8 = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0};

TEST(SampleFormat, HandMadeCorners) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        SampleKind kind;
        s32 offset, length, rate;
    };
    // The block length of 8 covers the divisor, the codec and 6 sample bytes. The rate is 1000000
    // / (256 - 156) = 10000. The samples start at 26 + 4 + 2 = 32 when this block comes first.
    const std::vector<u8> snd1 = {1, 8, 0, 0, 0x9C, 0, 1, 2, 3, 4, 5, 6};  // divisor 156: 10000 Hz
    std::vector<u8> noFlag = voc({snd1, {0}});
    noFlag[0] = 0x01;  // a voice file's chaining flag in place of the first byte
    std::vector<u8> wave = riff({kFmt8, {'d', 'a', 't', 'a', 4, 0, 0, 0, 9, 8, 7, 6}});
    std::vector<u8> iff = wave;
    iff[0] = 0;
    // An extended block takes 8 bytes and moves the samples from 32 to 40. Its 16-bit divisor
    // gives 256000000 / (65536 - 0x8000) = 7812; in stereo mode 0xC000 gives 15625, halved to the
    // same 7812. A buffer that fits neither format becomes raw: offset 0, the full length and
    // 44100 Hz. The odd chunk takes 8 + 1 + 1 bytes, so its data lands at 54.
    const Case cases[] = {
        {"divisor gives the rate", voc({snd1, {0}}), SAMPLE_PCM8, 32, 6, 10000},
        {"first byte not examined", noFlag, SAMPLE_PCM8, 32, 6, 10000},
        {"divisor 0xFF", voc({{1, 4, 0, 0, 0xFF, 0, 1, 2}}), SAMPLE_PCM8, 32, 2, 44100},
        {"extended block first", voc({{8, 4, 0, 0, 0x00, 0x80, 0, 0}, snd1}), SAMPLE_PCM8, 40, 6, 7812},
        {"extended stereo mode", voc({{8, 4, 0, 0, 0x00, 0xC0, 0, 1}, snd1}), SAMPLE_PCM8, 40, 6, 7812},
        {"extended 0xFFFF keeps divisor", voc({{8, 4, 0, 0, 0xFF, 0xFF, 0, 0}, snd1}), SAMPLE_PCM8, 40, 6, 10000},
        {"other blocks skipped", voc({{5, 3, 0, 0, 'h', 'i', 0}, snd1}), SAMPLE_PCM8, 39, 6, 10000},
        {"codec other than 0 is 16-bit", voc({{1, 6, 0, 0, 0x9C, 4, 1, 2, 3, 4}}), SAMPLE_PCM16, 32, 4, 10000},
        {"codec 1 is 16-bit too", voc({{1, 6, 0, 0, 0x9C, 1, 1, 2, 3, 4}}), SAMPLE_PCM16, 32, 4, 10000},
        {"codec 7 is 16-bit too", voc({{1, 6, 0, 0, 0x9C, 7, 1, 2, 3, 4}}), SAMPLE_PCM16, 32, 4, 10000},
        {"block past the end is raw", voc({{1, 0x40, 0, 0, 0x9C, 0, 1, 2, 3, 4}}), SAMPLE_RAW8, 0, 36, 44100},
        {"terminator first is raw", voc({{0}, snd1}), SAMPLE_RAW8, 0, 39, 44100},
        {"riff pcm8", wave, SAMPLE_PCM8, 44, 4, 22050},
        {"riff with byte 0 lost", iff, SAMPLE_PCM8, 44, 4, 22050},
        {"fmt past the end", riff({{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0}}), SAMPLE_RAW8, 0, 24, 44100},
        {"zero-length data", riff({kFmt8, {'d', 'a', 't', 'a', 0, 0, 0, 0, 1, 2}}), SAMPLE_RAW8, 0, 46, 44100},
        {"data longer than the buffer", riff({kFmt8, {'d', 'a', 't', 'a', 9, 0, 0, 0, 1, 2}}), SAMPLE_RAW8, 0, 46, 44100},
        {"odd chunk padded", riff({kFmt8, {'j', 'u', 'n', 'k', 1, 0, 0, 0, 0xEE, 0}, {'d', 'a', 't', 'a', 2, 0, 0, 0, 5, 5}}),
         SAMPLE_PCM8, 54, 2, 22050},
        {"eleven bytes are raw", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, SAMPLE_RAW8, 0, 11, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleFormat f = Sample_Recognise(c.bytes.data(), (s32)c.bytes.size());
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.length, c.length);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.channels, 1);
    }
}

TEST(SampleFormat, WaveFormatFieldsAreSanitised) {
    struct Case {
        u16 tag, channels;
        u32 rate;
        u16 align, bits;
        SampleKind kind;
        s32 outChannels, outRate;
    } cases[] = {
        {1, 0, 22050, 2, 16, SAMPLE_PCM16, 1, 22050},     // no channels: one
        {1, 9, 0, 0, 8, SAMPLE_PCM8, 1, 44100},           // too many channels, no rate
        {1, 1, 400000, 1, 16, SAMPLE_PCM8, 1, 44100},     // align says 8-bit
        {1, 2, 8000, 6, 24, SAMPLE_PCM16, 2, 8000},       // 24-bit becomes 16
        {3, 1, 8000, 4, 8, SAMPLE_PCM8, 1, 8000},         // other tags by their bits
        {0x11, 1, 8000, 0, 4, SAMPLE_PCM16, 1, 8000},     // ADPCM without block align
        {0x11, 1, 8000, 36, 4, SAMPLE_IMA, 1, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " ch " << c.channels);
        std::vector<u8> fmt = {'f', 'm', 't', ' ', 16, 0, 0, 0};
        // Appends the low 16 bits of v, low byte first. The rate needs two calls, low half before
        // high half, to form a little-endian 32-bit field.
        auto p16 = [&](u32 v) { fmt.insert(fmt.end(), {(u8)v, (u8)(v >> 8)}); };
        p16(c.tag);
        p16(c.channels);
        p16(c.rate & 0xFFFF);
        p16(c.rate >> 16);
        // The two zero halves are the byte rate. The expected results hold with it at 0, so they
        // come from the other fields.
        p16(0);
        p16(0);
        p16(c.align);
        p16(c.bits);
        std::vector<u8> bytes = riff({fmt, {'d', 'a', 't', 'a', 2, 0, 0, 0, 1, 2}});
        SampleFormat f = Sample_Recognise(bytes.data(), (s32)bytes.size());
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.channels, c.outChannels);
        EXPECT_EQ(f.rate, c.outRate);
    }
}

TEST(SampleFormat, ImaBlocksAndTrailingParts) {
    // One mono block of 8 bytes: predictor 1000, index 0, then 4 bytes.
    const u8 block[8] = {0xE8, 0x03, 0, 0, 0x07, 0x07, 0x00, 0x88};
    std::vector<s16> out;
    ASSERT_TRUE(Sample_DecodeIma(block, 8, 8, 1, &out));
    // 2 x 8 - 7 values; nibble 7 adds 7/8 + 7 + 3 + 1 of step 7 -> +11, index up.
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1011);
    // A trailing part of 8 bytes or more decodes; a shorter one is dropped.
    std::vector<u8> two(16 + 9, 0);
    ASSERT_TRUE(Sample_DecodeIma(two.data(), 16 + 9, 16, 1, &out));
    EXPECT_EQ(out.size(), (size_t)(25 + 11));
    ASSERT_TRUE(Sample_DecodeIma(two.data(), 16 + 7, 16, 1, &out));
    EXPECT_EQ(out.size(), 25u);
    // Limits.
    EXPECT_FALSE(Sample_DecodeIma(two.data(), 25, 7, 1, &out));
    EXPECT_FALSE(Sample_DecodeIma(two.data(), 15, 16, 1, &out));
    EXPECT_FALSE(Sample_DecodeIma(two.data(), 25, 12, 2, &out));   // not whole stereo groups
    EXPECT_FALSE(Sample_DecodeIma(two.data(), 25, 16, 3, &out));
    // A step index above 88 is capped, not read past the table.
    const u8 wild[8] = {0, 0, 200, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(Sample_DecodeIma(wild, 8, 8, 1, &out));
    EXPECT_EQ(out[1], -32768);
}

TEST(SampleFormat, FixtureImaEncoderRoundTrips) {
    const std::vector<s16> tone = fixture::Sine(2000, 50, 12000);
    std::vector<u8> wav = fixture::WavImaMono(tone, 22050, 256);
    SampleFormat f = Sample_Recognise(wav.data(), (s32)wav.size());
    ASSERT_EQ(f.kind, SAMPLE_IMA);
    std::vector<s16> out;
    ASSERT_TRUE(Sample_DecodeIma(wav.data() + f.offset, f.length, f.blockAlign, 1, &out));
    ASSERT_GE(out.size(), tone.size());
    // Past the first values, where the step size is still catching up.
    int worst = 0;
    // The loop ends at the tone's length, since the decoded output may be longer. The size check
    // above keeps out[i] within bounds.
    for (size_t i = 16; i < tone.size(); i++) worst = std::max(worst, std::abs(out[i] - tone[i]));
    EXPECT_LT(worst, 1500);
}

}  // namespace
