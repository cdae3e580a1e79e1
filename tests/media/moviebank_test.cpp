// The movie-bank stream: reads and seeks over stored and LZSS entries (both
// minimum matches) against the unpacked bytes, across window and ring
// boundaries, through the stdio stream the movie library reads, from a disc
// image's file, and the refusals and one-time errors of damaged entries.
#include <gtest/gtest.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include "data/files.h"
#include "media/moviebank.h"
#include "tests/music_helpers.h"
#include "tools/fixture/hqr_writer.h"

namespace {

namespace fs = std::filesystem;

// Compressible but not trivial: phrases from a small dictionary with noise,
// so the packers find matches near and far (up to the 4096-byte window).
std::vector<u8> Payload(size_t n, u32 seed) {
    // The generator is seeded by the caller and mt19937 has a standard-defined sequence, so a
    // payload is the same bytes on every run and a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<u8> out;
    out.reserve(n);
    while (out.size() < n) {
        u32 r = rng();
        if (r % 5 == 0 && out.size() > 64) {
            // The distance is at least 1 and at most the bytes written so far, capped at 4000, so
            // a copy never starts before the output and stays inside the 4096-byte window.
            size_t back = 1 + rng() % std::min<size_t>(out.size(), 4000);
            size_t len = 2 + rng() % 20;
            // Copying one byte at a time matters when back is smaller than len: with back 1 and
            // len 5 the last byte is repeated five times, which gives the packers overlapping
            // matches. The second condition cuts the last copy so that the result is exactly n
            // bytes.
            for (size_t i = 0; i < len && out.size() < n; i++) out.push_back(out[out.size() - back]);
        } else {
            out.push_back((u8)(r >> 8) & 0x3F);
        }
    }
    return out;
}

// The top byte is widened to u32 before its shift, because a value of 0x80 or more shifted by 24
// as an int would land in the sign bit.
u32 LE32(const std::vector<u8>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (u32)b[at + 3] << 24;
}

struct MovieBankTest : testing::Test {
    fs::path dir;
    // 200000 is 3 * 65536 + 3392, so a full read crosses three 65536-byte boundaries and ends in a
    // partly filled stretch.
    std::vector<u8> data = Payload(200000, 7);
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array. Each test gets its own folder, removed again in TearDown.
        char tmpl[] = "/tmp/zarn_moviebank_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::vector<u8>& bytes) {
        std::string path = (dir / name).string();
        std::string err;
        EXPECT_TRUE(fixture::WriteFileBytes(path, bytes, &err)) << err;
        return path;
    }
    // Entries 0 stored, 1 method 1, 2 method 2, all holding data.
    std::string Bank() {
        std::vector<u8> bytes = fixture::BuildHqr({{data, 0}, {data, 1}, {data, 2}});
        // Table slot n holds the offset of entry n, and the method follows the two 32-bit sizes,
        // at byte 8 of the header. Without this check an entry that the writer left stored would
        // pass the tests below without running the decoder.
        for (u32 n = 0; n < 3; n++) EXPECT_EQ(bytes[LE32(bytes, 4 * n) + 8], n) << "entry " << n << " method";
        return Write("video.hqr", bytes);
    }
};

// Seeks from the start, reads, and cuts the result to the count returned. A read that runs into
// the end therefore gives a shorter vector, which can be compared directly with Slice.
std::vector<u8> ReadAt(Source* s, u64 at, size_t n) {
    std::vector<u8> out(n);
    EXPECT_EQ(SeekSource(s, (s64)at, 0), 0);
    out.resize(ReadSource(s, out.data(), n));
    return out;
}

// The expected bytes for ReadAt, clamped in the same way: at 199990 with n 50 it gives the last 10
// bytes, and a position at or past the end gives an empty vector. Clamping at first keeps the
// subtraction from wrapping.
std::vector<u8> Slice(const std::vector<u8>& v, size_t at, size_t n) {
    at = std::min(at, v.size());
    n = std::min(n, v.size() - at);
    return std::vector<u8>(v.begin() + at, v.begin() + at + n);
}

TEST_F(MovieBankTest, SequentialReadsOfEveryMethodGiveTheUnpackedBytes) {
    std::string path = Bank();
    // The chunk sizes sit just below, on and above 65536. The largest, 300000, exceeds the whole
    // entry, so its first read returns all 200000 bytes and its second returns 0.
    for (int entry = 0; entry < 3; entry++)
        for (size_t chunk : {1ul, 7ul, 4096ul, 65535ul, 65536ul, 100000ul, 300000ul}) {
            Source* s = MovieBank_OpenEntry(path.c_str(), entry);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->size, data.size());
            // Bank puts method n in entry n, so the entry number doubles as the expected method.
            EXPECT_EQ(s->method, entry);
            std::vector<u8> got;
            std::vector<u8> buf(chunk);
            for (;;) {
                u64 n = ReadSource(s, buf.data(), chunk);
                if (n == 0) break;
                got.insert(got.end(), buf.begin(), buf.begin() + (long)n);
            }
            // A read gives 0 both at the end and after an error, so the loop's end alone proves
            // nothing; the flag tells the two apart.
            EXPECT_FALSE(s->failed);
            EXPECT_TRUE(got == data) << "entry " << entry << " chunk " << chunk;
            EXPECT_EQ(CloseSource(s), 0);
        }
}

// One source serves the whole list, so each read starts from the state that the one before left.
// For example {65535, 65538} takes the last byte of one 65536-byte stretch, the whole next one and
// the first byte of a third.
TEST_F(MovieBankTest, SeeksBackAndForthAcrossWindowAndRingBoundaries) {
    std::string path = Bank();
    const u64 size = data.size();
    // (position, length): window edges, ring edges, the end, jumps back.
    const std::pair<u64, size_t> reads[] = {
        {65530, 20},    {0, 10},         {4090, 12},     {65536, 1},      {131071, 3},     {199990, 50},
        {100, 70000},   {65535, 65538},  {size, 10},     {size - 1, 1},   {8191, 2},       {70000, 4096},
        {69999, 2},     {4095, 1},       {0, (size_t)size},
    };
    for (int entry = 0; entry < 3; entry++) {
        Source* s = MovieBank_OpenEntry(path.c_str(), entry);
        ASSERT_NE(s, nullptr);
        for (auto [at, n] : reads) {
            EXPECT_TRUE(ReadAt(s, at, n) == Slice(data, at, n)) << "entry " << entry << " at " << at << " n " << n;
            // The position stops at the end with the data: after 50 bytes asked at 199990 it is
            // 200000, not 200040.
            EXPECT_EQ(TellSource(s), std::min<u64>(at + n, size));
        }
        // Relative and end-based seeks.
        ASSERT_EQ(SeekSource(s, -1000, 2), 0);
        // From the end, -1000 gives 199000, and -24 from there gives 198976, which is the size -
        // 1024 compared below.
        ASSERT_EQ(SeekSource(s, -24, 1), 0);
        u8 b[8];
        ASSERT_EQ(ReadSource(s, b, 8), 8u);
        EXPECT_TRUE(std::vector<u8>(b, b + 8) == Slice(data, size - 1024, 8));
        EXPECT_FALSE(s->failed);
        CloseSource(s);
    }
}

TEST_F(MovieBankTest, StoredReadFillsTheWindowTwiceAndPackedRereadStartsOver) {
    std::string path = Bank();
    Source* s = MovieBank_OpenEntry(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    // The first 65536 bytes come from a window at 0; the rest needs a second fill at 65536. That
    // fill takes a full window although only 34464 bytes of it are asked for, as the two checks
    // below show.
    std::vector<u8> got = ReadAt(s, 0, 100000);
    EXPECT_TRUE(got == Slice(data, 0, 100000));
    EXPECT_EQ(s->windowStart, 65536u);
    EXPECT_EQ(s->windowLength, 65536u);
    CloseSource(s);

    s = MovieBank_OpenEntry(path.c_str(), 1);
    ASSERT_NE(s, nullptr);
    // The last 100 bytes of a packed entry can only be reached by unpacking all before them, so
    // outCount has to equal the full size.
    ReadAt(s, data.size() - 100, 100);
    EXPECT_EQ(s->outCount, data.size());
    // Position 0 is long out of reach by now. The count falls from 200000 to 65536 rather than
    // growing, and it is 65536 rather than 5000 because decoding runs ahead of the request.
    EXPECT_TRUE(ReadAt(s, 0, 5000) == Slice(data, 0, 5000));
    EXPECT_EQ(s->outCount, 65536u);   // decoded from the start again
    CloseSource(s);
}

TEST_F(MovieBankTest, SeeksTellsAndReadsLikeTheDemuxerDoes) {
    std::string path = Bank();
    for (int entry = 0; entry < 3; entry++) {
        Source* s = MovieBank_OpenEntry(path.c_str(), entry);
        ASSERT_NE(s, nullptr);
        std::vector<u8> head(104);
        ASSERT_EQ(ReadSource(s, head.data(), head.size()), head.size());
        EXPECT_EQ(TellSource(s), 104u);
        // Whence 1 counts from the 104 bytes already read, hence 70104 in the next check.
        ASSERT_EQ(SeekSource(s, 70000, 1), 0);
        EXPECT_EQ(TellSource(s), 70104u);
        ASSERT_EQ(SeekSource(s, 150000, 0), 0);
        std::vector<u8> chunk(40000);
        ASSERT_EQ(ReadSource(s, chunk.data(), chunk.size()), chunk.size());
        EXPECT_TRUE(chunk == Slice(data, 150000, 40000));
        ASSERT_EQ(SeekSource(s, -40, 2), 0);
        // The buffer asks for 40000 bytes with only 40 left; the short count is a normal end, and
        // the seek to 0 and the read after it must still work.
        EXPECT_EQ(ReadSource(s, chunk.data(), chunk.size()), 40u);   // short at the end
        ASSERT_EQ(SeekSource(s, 0, 0), 0);
        ASSERT_EQ(ReadSource(s, head.data(), head.size()), head.size());
        EXPECT_TRUE(head == Slice(data, 0, 104));
        // Past the end: refused, and the source is dead from then on.
        EXPECT_NE(SeekSource(s, (s64)data.size() + 1, 0), 0);
        EXPECT_EQ(ReadSource(s, head.data(), head.size()), 0u);
        EXPECT_EQ(CloseSource(s), 0);
    }
}

// Opens the archive's file through a fake disc image: every read goes
// through the image's extent reader.
std::vector<u8> s_image;
// Only the file name's ending counts, not the folder. The handle covers the whole of s_image from
// 0, and 0 is returned for any other path.
s32 ImageOpen(const char* path) {
    return std::string(path).ends_with("VIDEO.HQR") ? Files_ClaimVirtualHandle(0, (u32)s_image.size()) : 0;
}
s32 ImageRead(u32, u32 length, u32 offset, void* buf, u32 n) {
    // This test must come before the subtraction: with offset past length the unsigned difference
    // would wrap to a huge count.
    if (offset >= length) return 0;
    n = std::min(n, length - offset);
    memcpy(buf, s_image.data() + offset, n);
    return (s32)n;
}

TEST_F(MovieBankTest, EntriesOfADiscImageFileReadTheSame) {
    s_image = fixture::BuildHqr({{data, 0}, {data, 1}});
    // The route is a global, so it is put back after the loop. No VIDEO.HQR is written to the
    // folder, which leaves the route as the only way to the data.
    FilesImageRoute saved = g_filesImage;
    g_filesImage = {ImageOpen, ImageRead, nullptr};
    for (int entry = 0; entry < 2; entry++) {
        Source* s = MovieBank_OpenEntry((dir / "VIDEO.HQR").c_str(), entry);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(IsVirtualHandle(s->fd));
        EXPECT_TRUE(ReadAt(s, 123456, 70000) == Slice(data, 123456, 70000));
        EXPECT_TRUE(ReadAt(s, 10, 10) == Slice(data, 10, 10));
        EXPECT_EQ(CloseSource(s), 0);
    }
    g_filesImage = saved;
    Files_FreeVirtualHandles();
}

// A hand-made archive of one entry: the table {4}, the 10-byte header, the data.
std::vector<u8> OneEntry(u32 size, u32 packed, u16 method, const std::vector<u8>& payload) {
    // The single table slot holds 4, the offset just after the table. The sizes are written as
    // given, whatever the payload's length, so a caller can make the header disagree with the
    // data.
    std::vector<u8> b = {4, 0, 0, 0};
    for (u32 v : {size, packed})
        for (int i = 0; i < 4; i++) b.push_back((u8)(v >> (8 * i)));
    b.push_back((u8)method);
    b.push_back((u8)(method >> 8));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST_F(MovieBankTest, HandMadeLzssStreamsDecodeByTheLayout) {
    // Flag 0b00000011: two literals 'A' 'B', then a reference of distance
    // 2 and length (b0 & 15) + method + 1 that overlaps itself.
    const std::vector<u8> stream = {0x03, 'A', 'B', 0x13, 0x00};
    // The low four bits of 0x13 are 3, so the reference is 3 + 1 + 1 = 5 bytes long for method 1
    // and 3 + 2 + 1 = 6 for method 2. With the two literals that makes 7 and 8 bytes.
    struct Case {
        u16 method;
        const char* want;
    } cases[] = {{1, "ABABABA"}, {2, "ABABABAB"}};
    for (const Case& c : cases) {
        u32 size = (u32)strlen(c.want);
        std::string path = Write("m" + std::to_string(c.method) + ".hqr", OneEntry(size, 5, c.method, stream));
        Source* s = MovieBank_OpenEntry(path.c_str(), 0);
        ASSERT_NE(s, nullptr);
        // Zero-filled and larger than either result, so the bytes read stay terminated for the
        // string comparison.
        char got[16] = {};
        EXPECT_EQ(ReadSource(s, got, 16), size);
        EXPECT_STREQ(got, c.want);
        CloseSource(s);
    }
}

TEST_F(MovieBankTest, DamagedEntriesAreRefusedAtOpen) {
    const std::vector<u8> good = OneEntry(4, 4, 0, {1, 2, 3, 4});
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        int entry;
    };
    std::vector<u8> method3 = good;
    // Byte 12 is the low byte of the method: 4 bytes of table plus 8 bytes of sizes.
    method3[12] = 3;
    std::vector<u8> shortData = good;
    shortData.pop_back();
    std::vector<u8> zeroSize = OneEntry(0, 0, 0, {});
    // The payload is present here, so it is the zero in the packed size field itself that has to
    // be refused.
    std::vector<u8> zeroPacked = OneEntry(4, 0, 1, {1, 2, 3, 4});
    std::vector<u8> badTable = good;
    badTable[0] = 6;
    std::vector<u8> hugeTable = good;
    // Byte 3 is the top byte of the first table word, which also gives the table's length: it
    // becomes 0x80000004 in a file of 18 bytes.
    hugeTable[3] = 0x80;
    // The first word, 8, announces two slots; the second slot points to 4, which is its own place
    // in the table.
    std::vector<u8> offsetInTable = {8, 0, 0, 0, 4, 0, 0, 0};
    std::vector<u8> packedBeyond = OneEntry(100, 0xFFFFFFF0u, 1, {0xFF, 1, 2});
    const Case cases[] = {
        {"method 3", method3, 0},
        {"data shorter than the size", shortData, 0},
        {"size 0", zeroSize, 0},
        {"packed size 0", zeroPacked, 0},
        {"table not a multiple of 4", badTable, 0},
        {"table beyond the file", hugeTable, 0},
        {"entry past the table", good, 1},
        {"negative entry", good, -1},
        {"offset inside the table", offsetInTable, 1},
        {"packed size past the file", packedBeyond, 0},
        {"file of 3 bytes", {4, 0, 0}, 0},
    };
    musictest::LogCapture log((dir / "log.txt").string());
    for (const Case& c : cases) {
        std::string path = Write("bad.hqr", c.bytes);
        EXPECT_EQ(MovieBank_OpenEntry(path.c_str(), c.entry), nullptr) << c.name;
        EXPECT_TRUE(log.Has("Video " + path + " entry " + std::to_string(c.entry) + ": invalid or truncated HQR entry"))
            << c.name;
    }
    EXPECT_EQ(MovieBank_OpenEntry((dir / "missing.hqr").c_str(), 0), nullptr);
    // The undamaged bytes open, so the refusals above come from the changes made and not from the
    // way OneEntry builds an archive.
    std::string path = Write("good.hqr", good);
    Source* s = MovieBank_OpenEntry(path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    CloseSource(s);
}

TEST_F(MovieBankTest, ErrorsAreReportedOnceAndKillTheStream) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        const char* message;
    } cases[] = {
        // A reference before any output.
        {"back-reference", OneEntry(8, 3, 1, {0x00, 0x10, 0x00}), "invalid compressed back-reference"},
        // A literal announced but the packed data ends.
        {"truncated", OneEntry(8, 1, 1, {0x01}), "truncated compressed data"},
    };
    musictest::LogCapture log((dir / "log.txt").string());
    for (const Case& c : cases) {
        std::string path = Write(std::string(c.name) + ".hqr", c.bytes);
        Source* s = MovieBank_OpenEntry(path.c_str(), 0);
        // Both headers are consistent, so the open succeeds; the damage only shows once the first
        // read starts decoding.
        ASSERT_NE(s, nullptr) << c.name;
        u8 buf[8];
        EXPECT_EQ(ReadSource(s, buf, 8), 0u) << c.name;
        EXPECT_TRUE(s->failed);
        // Seeking a failed source still succeeds, but it does not revive it: the next read gives
        // nothing.
        EXPECT_EQ(SeekSource(s, 0, 0), 0);
        EXPECT_EQ(ReadSource(s, buf, 8), 0u);
        CloseSource(s);
        std::string text = log.Text();
        std::string line = "Video " + path + " entry 0: " + c.message;
        EXPECT_NE(text.find(line), std::string::npos) << c.name;
        // First and last occurrence being the same means exactly one line, even though two reads
        // failed.
        EXPECT_EQ(text.find(line), text.rfind(line)) << c.name << ": reported twice";
    }

    // Seeks: exactly the size is fine and a read there gives 0 without an
    // error; one past fails, logs once, and later reads give nothing.
    std::string path = Bank();
    Source* s = MovieBank_OpenEntry(path.c_str(), 2);
    ASSERT_NE(s, nullptr);
    u8 b[4];
    EXPECT_EQ(SeekSource(s, (s64)data.size(), 0), 0);
    EXPECT_EQ(ReadSource(s, b, 4), 0u);
    EXPECT_FALSE(s->failed);
    EXPECT_EQ(SeekSource(s, (s64)data.size() + 1, 0), -1);
    EXPECT_EQ(SeekSource(s, -1, 0), -1);
    // A target far below zero, followed by a whence that is none of 0, 1 and 2; both are refused
    // like the plain out-of-range positions above.
    EXPECT_EQ(SeekSource(s, INT64_MIN, 1), -1);
    EXPECT_EQ(SeekSource(s, 0, 3), -1);
    EXPECT_EQ(SeekSource(s, 0, 0), 0);
    EXPECT_EQ(ReadSource(s, b, 4), 0u);
    CloseSource(s);
    std::string text = log.Text();
    std::string line = "Video " + path + " entry 2: movie frame extends outside its HQR entry";
    EXPECT_NE(text.find(line), std::string::npos);
    // Four seeks were refused since the source was opened, yet the line stands in the log once.
    EXPECT_EQ(text.find(line), text.rfind(line));
}

}  // namespace
