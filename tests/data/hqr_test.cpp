// Archive loader, LZSS expansion and resource caches, against archives written
// byte by byte from the format's layout, plus the fixture writer itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>
#include "data/hqr.h"
#include "data/memory.h"
#include "platform/theend.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/hqr_writer.h"
#include "tests/test_paths.h"

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

// Owns a fresh directory for one test and deletes it with everything in it on destruction. Paths
// returned by Write are therefore usable only while the TempDir lives.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // local array and not a pointer to a literal.
        char tmpl[] = "/tmp/zarn_hqr_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
    // A failed write is recorded with EXPECT, which doesn't stop the test, so the path is returned
    // either way and the following load then fails too.
    std::string Write(const std::string& name, const Bytes& bytes) const {
        std::string p = path + "/" + name;
        std::string err;
        EXPECT_TRUE(fixture::WriteFileBytes(p, bytes, &err)) << err;
        return p;
    }
};

// Appends the low byte first, whatever the byte order of the host: 12 becomes 0C 00 00 00.
void Put32(Bytes& b, u32 v) {
    for (int i = 0; i < 4; i++) b.push_back((u8)(v >> (8 * i)));
}
// Entry header: size, packed, method.
void PutHeader(Bytes& b, u32 size, u32 packed, u16 method) {
    // The header takes 4 + 4 + 2 = 10 bytes, so an entry's data starts 10 bytes after its table
    // offset. The archives below count on that when they compute offsets.
    Put32(b, size);
    Put32(b, packed);
    b.push_back((u8)method);
    b.push_back((u8)(method >> 8));
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The parentheses matter: with braces, Bytes{n, v} would be a list of two bytes instead of n
// copies of v.
Bytes Repeat(u8 v, size_t n) { return Bytes(n, v); }

// Writes an LZSS stream item by item straight from the format's rules.
struct StreamBuilder {
    // Items come in groups of eight behind one flag byte, whose bits are used from bit 0 up: a set
    // bit marks a literal, a clear one a token. The flag byte is written before its items and
    // filled in as they arrive. Lit('A').Tok(1, 17, 2) gives 01 41 0F 00.
    Bytes out;
    // Kept as an index, because out may reallocate while the group is still being filled.
    size_t flagPos = 0;
    // Starting at 8 means "group full", so the very first item opens a flag byte.
    int items = 8;
    void Item() {
        if (items == 8) {
            flagPos = out.size();
            out.push_back(0);
            items = 0;
        }
    }
    StreamBuilder& Lit(u8 b) {
        Item();
        // Sets this item's flag bit and counts the item in one step. Item() must have run first,
        // since it may have opened a new group and moved flagPos.
        out[flagPos] |= (u8)(1 << items++);
        out.push_back(b);
        return *this;
    }
    // Distance is stored less one in 12 bits, so it ranges from 1 to 4096. Length is stored less
    // minMatch in 4 bits, so it ranges from minMatch to minMatch + 15; a longer one would spill
    // into the distance bits. minMatch is 2 for method 1 and 3 for method 2.
    StreamBuilder& Tok(u32 distance, u32 length, u32 minMatch) {
        Item();
        // The flag bit was zeroed when the group was opened, so a token only needs to be counted.
        items++;
        u32 d = distance - 1;
        // The first byte holds the low four distance bits above the length, the second the high
        // eight. Distance 4096 with length 17 and minMatch 2 gives d = 4095 and the bytes FF FF.
        out.push_back((u8)((d & 0x0F) << 4 | (length - minMatch)));
        out.push_back((u8)(d >> 4));
        return *this;
    }
};

// An archive whose first offset is 12: entry 0 stored "abc", entry 1 absent,
// entry 2 packed (method 1): literal 'A' then a token of distance 1, length 17.
Bytes ThreeEntryArchive() {
    Bytes b;
    Put32(b, 12);
    Put32(b, 0);
    // Entry 0 starts at 12 and takes a 10-byte header and 3 bytes of data, so entry 2 starts at 12
    // + 10 + 3 = 25.
    Put32(b, 25);
    PutHeader(b, 3, 3, 0);
    b.insert(b.end(), {'a', 'b', 'c'});
    // The size is 1 literal + 17 copied bytes = 18, and the packed size counts the four stream
    // bytes 01 41 0F 00.
    PutHeader(b, 18, 4, 1);
    b.insert(b.end(), {0x01, 'A', 0x0F, 0x00});
    return b;
}

// A one-entry archive with the given header and stored bytes.
Bytes OneEntry(u32 size, u32 packed, u16 method, const Bytes& data) {
    // The table is a single offset, 4, which is also the table's length. Size and packed are
    // written as given and never checked against data, so callers can build headers that lie about
    // what follows.
    Bytes b;
    Put32(b, 4);
    PutHeader(b, size, packed, method);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// A valid method-1 stream that expansion in place cannot survive: after a
// long run the write position is close behind the input, and a long tail of
// literals (9 bytes read per 8 written) lets it overtake.
Bytes OvertakingStream(u32* size) {
    // The output is 1 + 5100 + 4800 = 9901 bytes. The stream has 5101 items: 638 flag bytes, 4801
    // literal bytes and 600 token bytes, 6039 in all.
    StreamBuilder s;
    s.Lit('A');
    for (int i = 0; i < 300; i++) s.Tok(1, 17, 2);
    for (int i = 0; i < 4800; i++) s.Lit((u8)(i * 7 + 3));
    *size = 1 + 300 * 17 + 4800;
    return s.out;
}

}  // namespace

// ---- Loader -------------------------------------------------------------------

TEST(HqrLoader, EdgeCasesFromTheFormat) {
    // Each case writes an archive, loads one entry through Load_HQR and checks the returned size,
    // the bytes, the buffer's end, both output streams and that no archive stays open.
    u32 overtakeSize = 0;
    Bytes overtake = OvertakingStream(&overtakeSize);
    Bytes overtakePlain(overtakeSize);
    // The expected bytes of the overtaking case come from expanding into a separate buffer, so the
    // case checks that Load_HQR gives the same result as that route.
    ASSERT_TRUE(ExpandLZ(overtakePlain.data(), overtake.data(), overtakeSize, (u32)overtake.size(), 2));
    // Sixteen items need 2 flag bytes, 1 literal byte and 30 token bytes, 33 in all, and yield 1 +
    // 15 * 18 = 271 bytes.
    StreamBuilder denseStream;
    denseStream.Lit('A');
    for (int i = 0; i < 15; i++) denseStream.Tok(1, 18, 3);
    const Bytes dense = denseStream.out;   // 33 bytes for 271
    // Since an empty expected list means a return of 0, a valid entry of size 0 can't be told from
    // a failure here; the case "empty entry" relies on that.
    struct Case {
        const char* name;
        Bytes archive;
        s32 index;
        s64 capacity;       // -1: 64 KiB
        Bytes expected;     // empty: the load fails
        const char* out;    // expected on standard output ("" = nothing)
        const char* err;    // expected in the log ("" = nothing)
    };
    // Several cases sit on either side of a limit. For size 1 the largest packed size accepted is
    // 1 + 512 = 513, and 514 is damage. Four packed bytes may claim at most 4 * 9 = 36 bytes, so
    // 37 is refused. A packed entry of 5 bytes needs 5 + 512 = 517 bytes of buffer, while a stored
    // one needs just its own size. In the length 3 token, 10 00 means distance 2 and length 0 + 3,
    // which turns "xy" into "xyxyx".
    const Case cases[] = {
        {"stored entry 0", ThreeEntryArchive(), 0, -1, {'a', 'b', 'c'}, "", ""},
        {"literal plus token makes 18 bytes", ThreeEntryArchive(), 2, -1, Repeat('A', 18), "", ""},
        {"offset 0 is an absent entry", ThreeEntryArchive(), 1, -1, {}, "", ""},
        {"index 3 of a 3-entry table", ThreeEntryArchive(), 3, -1, {}, "", ""},
        {"negative index", ThreeEntryArchive(), -1, -1, {}, "", ""},
        {"packed = size + 512 loads", OneEntry(1, 513, 1, Cat({{0x01, 'Z'}, Repeat(0xEE, 511)})), 0, -1, {'Z'}, "", ""},
        {"packed = size + 513 is damaged", OneEntry(1, 514, 1, Cat({{0x01, 'Z'}, Repeat(0xEE, 512)})), 0, -1, {},
         "", "HQR %s: entry 0 is damaged (compressed 514, size 1)"},
        {"last token cut at size", OneEntry(5, 4, 1, {0x01, 'A', 0x0F, 0x00}), 0, -1, Repeat('A', 5), "", ""},
        {"method 2 adds one to every length", OneEntry(19, 4, 2, {0x01, 'A', 0x0F, 0x00}), 0, -1, Repeat('A', 19), "",
         ""},
        {"method 2 token of length 3", OneEntry(5, 5, 2, {0x03, 'x', 'y', 0x10, 0x00}), 0, -1, {'x', 'y', 'x', 'y', 'x'},
         "", ""},
        {"unknown method", OneEntry(3, 3, 3, {1, 2, 3}), 0, -1, {}, "", ""},
        {"empty entry", OneEntry(0, 0, 0, {}), 0, -1, {}, "", ""},
        {"truncated stored data", OneEntry(10, 10, 0, {1, 2, 3}), 0, -1, {}, "", ""},
        {"truncated header", Cat({{4, 0, 0, 0}, {9, 0, 0, 0, 9}}), 0, -1, {}, "",
         "HQR %s: entry 0 has no header (offset 4)"},
        {"header past the end", Cat({{8, 0, 0, 0}, {0x00, 0x10, 0, 0}}), 1, -1, {}, "",
         "HQR %s: entry 1 has no header (offset 4096)"},
        {"negative table length", Cat({{0xFC, 0xFF, 0xFF, 0xFF}}), 0, -1, {}, "", ""},
        {"empty file", {}, 0, -1, {}, "", ""},
        {"damaged stream", OneEntry(8, 3, 1, {0x00, 0x00, 0x00}), 0, -1, {}, "",
         "HQR %s: entry 0 is damaged (compressed 3, size 8)"},
        // A valid stream is never refused for the way it is expanded.
        {"in-place expansion would overtake its input: expanded apart",
         OneEntry(overtakeSize, (u32)overtake.size(), 1, overtake), 0, -1, overtakePlain, "", ""},
        // Method 2's longest copies give up to 144 bytes from 17: a dense
        // stream expands more than 8 times and is no damage.
        {"method 2 stream expanding 8.2 times", OneEntry(271, (u32)dense.size(), 2, dense), 0, -1, Repeat('A', 271),
         "", ""},
        {"stream claiming more than 9 times its bytes", OneEntry(37, 4, 1, {0x01, 'A', 0x0F, 0x00}), 0, -1, {}, "",
         "HQR %s: entry 0 is damaged (compressed 4, size 37)"},
        {"stream claiming 4 GiB", OneEntry(0xFFFFFFF0u, 4, 1, {0x01, 'A', 0x0F, 0x00}), 0, -1, {}, "",
         "HQR %s: entry 0 is damaged (compressed 4, size 4294967280)"},
        {"packed stream longer than its file", OneEntry(8, 100, 1, {0x00, 0x00, 0x00}), 0, -1, {}, "", ""},
        {"stored entry fits a buffer of its size", OneEntry(3, 3, 0, {7, 8, 9}), 0, 3, {7, 8, 9}, "", ""},
        {"stored entry one byte too big", OneEntry(3, 3, 0, {7, 8, 9}), 0, 2, {}, "",
         "HQR %s: entry 0 does not fit its buffer (3 bytes needed, 2 given)"},
        {"packed entry needs its 512-byte tail", OneEntry(5, 4, 1, {0x01, 'A', 0x0F, 0x00}), 0, 516, {}, "",
         "does not fit its buffer (517 bytes needed, 516 given)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Write("case.hqr", c.archive);
        u64 capacity = c.capacity < 0 ? 65536 : (u64)c.capacity;
        // One guard byte lies past the capacity told to the loader. It is checked after the load,
        // so a write just beyond the limit shows even in a build without a sanitizer.
        Bytes buf(capacity + 1, 0xCD);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        u32 got = Load_HQR(path.c_str(), buf.data(), capacity, c.index);
        // Both captures are collected before any assertion, so a fatal failure below can't leave a
        // capture running into the next test.
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(HQF_File, 0) << "the archive stays open";
        if (c.expected.empty()) {
            EXPECT_EQ(got, 0u);
        } else {
            // Fatal on purpose: the next line builds a range from got, which must not reach past
            // buf.
            ASSERT_EQ(got, c.expected.size());
            EXPECT_EQ(Bytes(buf.begin(), buf.begin() + got), c.expected);
        }
        EXPECT_EQ(buf[capacity], 0xCD) << "written past the buffer";
        EXPECT_EQ(out, c.out);
        std::string want = c.err;
        // The path is known only at run time, so it takes the place of %s here. A message given
        // without %s is matched as it stands.
        if (size_t at = want.find("%s"); at != std::string::npos) want.replace(at, 2, path);
        // An empty want demands a silent log, whereas a message only has to appear somewhere in
        // it, so text around the message doesn't matter.
        if (want.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(want), std::string::npos) << err;
        }
    }
}

// An archive that can't be opened is reported on standard output, while the damage and buffer
// messages above go to the log on standard error.
TEST(HqrLoader, MissingArchiveIsReportedOnStandardOutput) {
    testing::internal::CaptureStdout();
    u32 size = HQF_Init("/nonexistent/zarn/ress.hqr", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error loading file /nonexistent/zarn/ress.hqr\n");
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(HQF_File, 0);
}

// HQF_Init opens the archive, reads the entry's header into HQF_header and leaves the file open;
// HQF_LoadClose then reads the data and closes it. Between the two calls the state lives in the
// globals HQF_File and HQF_header, so only one such load can be under way.
TEST(HqrLoader, TwoStepsGiveSizeAndThenData) {
    TempDir dir;
    std::string path = dir.Write("a.hqr", ThreeEntryArchive());
    ASSERT_EQ(HQF_Init(path.c_str(), 2), 18u);
    EXPECT_NE(HQF_File, 0);
    EXPECT_EQ(HQF_header.size, 18u);
    EXPECT_EQ(HQF_header.packed, 4u);
    EXPECT_EQ(HQF_header.method, 1);
    // Entry 2 is packed, so the buffer needs the slack on top of the 18 bytes it expands to.
    Bytes buf(18 + kHqrSlack);
    EXPECT_EQ(HQF_LoadClose(buf.data(), buf.size()), 18u);
    EXPECT_EQ(HQF_File, 0);
    EXPECT_EQ(HQF_LoadClose(buf.data(), buf.size()), 0u) << "nothing is open any more";
}

// The size comes back through the global LoadMallocFileSize, which the next call overwrites; a
// failed load sets it to 0. The caller owns the block and releases it with NormFree.
TEST(HqrLoader, LoadMallocGivesAnAlignedBlockAndItsSize) {
    TempDir dir;
    std::string path = dir.Write("a.hqr", ThreeEntryArchive());
    u8* p = static_cast<u8*>(LoadMalloc_HQR(path.c_str(), 2));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LoadMallocFileSize, 18u);
    EXPECT_EQ((uintptr_t)p % 32, 0u);
    EXPECT_EQ(Bytes(p, p + 18), Repeat('A', 18));
    NormFree(p);
    EXPECT_EQ(LoadMalloc_HQR(path.c_str(), 1), nullptr);
    EXPECT_EQ(LoadMallocFileSize, 0u);
    EXPECT_EQ(HQF_File, 0);
}

// ---- ExpandLZ -------------------------------------------------------------------

TEST(ExpandLZ, ValidAndDamagedStreams) {
    // After 4096 literals a token of distance 4096 points at the very first byte, the farthest a
    // token can reach. Its 17 bytes therefore repeat the first 17 literals.
    StreamBuilder far;
    for (int i = 0; i < 4096; i++) far.Lit((u8)(i * 13));
    far.Tok(4096, 17, 2);
    Bytes farExpected;
    for (int i = 0; i < 4096; i++) farExpected.push_back((u8)(i * 13));
    for (int i = 0; i < 17; i++) farExpected.push_back((u8)(i * 13));

    struct Case {
        const char* name;
        Bytes stream;
        u32 size;
        u32 minMatch;
        bool ok;
        Bytes expected;
    };
    // A distance may equal the number of bytes already written but not exceed it: after one
    // literal distance 1 is valid, after two distance 3 is refused. Copies run byte by byte and
    // may read their own output, so "AB" followed by distance 2, length 6 gives "ABABABAB". Input
    // left over once size is reached is no error, but running out of it earlier is.
    const Case cases[] = {
        {"nothing to produce", {}, 0, 2, true, {}},
        {"overlapping copy repeats the pattern", StreamBuilder().Lit('A').Lit('B').Tok(2, 6, 2).out, 8, 2, true,
         {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}},
        {"trailing bytes are ignored", Cat({{0x01, 'q'}, Repeat(0xFF, 9)}), 1, 2, true, {'q'}},
        {"distance 4096", far.out, 4096 + 17, 2, true, farExpected},
        {"back-reference to exactly the first byte", StreamBuilder().Lit('x').Tok(1, 3, 3).out, 4, 3, true,
         Repeat('x', 4)},
        {"empty stream", {}, 1, 2, false, {}},
        {"stream ends after the flag byte", {0x01}, 1, 2, false, {}},
        {"stream ends inside a token", {0x00, 0x0F}, 4, 2, false, {}},
        {"stream ends before size", {0x01, 'A'}, 2, 2, false, {}},
        {"token before any output", {0x00, 0x00, 0x00}, 4, 2, false, {}},
        {"token reaching before the start", StreamBuilder().Lit('a').Lit('b').Tok(3, 2, 2).out, 4, 2, false, {}},
        {"largest distance with little output", StreamBuilder().Lit('a').Tok(4096, 2, 2).out, 3, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact-size buffers: AddressSanitizer sees any access outside them.
        Bytes dst(c.size);
        Bytes src = c.stream;
        EXPECT_EQ(ExpandLZ(dst.data(), src.data(), c.size, (u32)src.size(), c.minMatch), c.ok);
        // What a refused stream leaves in dst is not part of the contract, so it is compared only
        // on success.
        if (c.ok) {
            EXPECT_EQ(dst, c.expected);
        }
    }
}

// ExpandLZInPlace must give up when the output would overwrite input not yet read, even though the
// stream is valid. The loader test above shows that Load_HQR still loads such an entry.
TEST(ExpandLZ, InPlaceRefusesToOvertakeItsInput) {
    u32 size = 0;
    Bytes stream = OvertakingStream(&size);
    Bytes plain(size);
    ASSERT_TRUE(ExpandLZ(plain.data(), stream.data(), size, (u32)stream.size(), 2)) << "the stream itself is valid";

    Bytes buf(size + kHqrSlack);
    // The stream is placed at the very end of the buffer. With 512 bytes of slack that is offset
    // 9901 + 512 - 6039 = 4374. By the end of the run 5101 bytes are written while only 639 are
    // read, so the write position has passed the read position at 4374 + 639 = 5013.
    u32 offset = (u32)(buf.size() - stream.size());
    memcpy(buf.data() + offset, stream.data(), stream.size());
    EXPECT_FALSE(ExpandLZInPlace(buf.data(), size, offset, (u32)stream.size(), 2));

    // With room for the whole stream after the output it expands.
    Bytes roomy(size + stream.size());
    // Here the input starts exactly where the output ends, so no write can reach it.
    memcpy(roomy.data() + size, stream.data(), stream.size());
    ASSERT_TRUE(ExpandLZInPlace(roomy.data(), size, size, (u32)stream.size(), 2));
    EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + size), plain);
}

// ---- Resource caches ---------------------------------------------------------

namespace {

// One record type serves all three hooks. For errors and deletions it holds the archive name and
// entry index; for fix-ups RecordFixup puts other values in the same fields.
struct HookCall {
    std::string name;
    int index;
};
// The hooks receive no context argument, so their calls are collected in shared vectors. HookScope
// empties them, so a test that reads them must create one first.
std::vector<HookCall> s_errors, s_deletions, s_fixups;
void RecordError(const char* name, int index) { s_errors.push_back({name, index}); }
void RecordDeletion(const char* name, int index) { s_deletions.push_back({name, index}); }
// Stores the first data byte as the name and the size as the index, which is enough to tell which
// entry was fixed up.
void RecordFixup(void* data, u32 size) { s_fixups.push_back({std::string((char*)data, 1), (int)size}); }

// Neighbouring bytes differ and each index starts at another value (entry 1 at 37, entry 2 at 74),
// so data moved to the wrong place or taken from the wrong entry doesn't compare equal.
Bytes EntryData(int index, size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = (u8)(index * 37 + i);
    return b;
}

// Entries of 40, 30, 20, 30 and 200 bytes, and a 60-byte packed one.
const size_t kCacheEntrySizes[] = {40, 30, 20, 30, 200};

// Writes the archive the cache tests read. Entries 0 to 4 are requested as stored and entry 5,
// sixty times 'P', as method 1, which is why the tests treat index 5 apart from kCacheEntrySizes.
struct CacheArchive {
    TempDir dir;
    std::string path;
    CacheArchive() {
        std::vector<fixture::HqrEntry> entries;
        for (size_t i = 0; i < 5; i++) entries.push_back({EntryData((int)i, kCacheEntrySizes[i]), 0});
        entries.push_back({Repeat('P', 60), 1});
        path = dir.path + "/cache.hqr";
        std::string err;
        EXPECT_TRUE(fixture::WriteHqr(path, entries, &err)) << err;
    }
};

// Installs the recording hooks for one scope. The destructor removes them and sets the clock back
// to 0, because all of these are globals that later tests would otherwise inherit.
struct HookScope {
    HookScope() {
        s_errors.clear();
        s_deletions.clear();
        s_fixups.clear();
        HQRGetErrorFunc = RecordError;
        HQRGetDelFunc = RecordDeletion;
    }
    ~HookScope() {
        HQRGetErrorFunc = nullptr;
        HQRGetDelFunc = nullptr;
        TimerSystemHR = 0;
    }
};

}  // namespace

// Plays a list of gets against a new cache for each case, then compares the whole table: order,
// offsets, contents, free space and hook calls.
TEST(HqrCache, EvictionAndCompaction) {
    struct Get {
        u32 time;
        s32 index;
        bool ok;
    };
    struct Case {
        const char* name;
        u32 capacity, maxBlocs;
        std::vector<Get> gets;
        std::vector<s32> heldIndices;   // table order after the gets
        std::vector<u32> heldOffsets;   // their data offsets in the area
        u32 freeSize;
        size_t deletions, errors;
    };
    // In the first case entries 0, 1 and 2 take 40 + 30 + 20 = 90 of 100 bytes. Entry 3 needs 30,
    // so entry 0 with the oldest time goes; entries 1 and 2 move down to 0 and 30, entry 3 lands
    // at 50 and 100 - 80 = 20 bytes stay free. The 200-byte entry evicts all three before it
    // fails. The packed entry is charged only its expanded 60 bytes, so a 40-byte one still fits
    // beside it.
    const Case cases[] = {
        {"least recently used 40-byte entry goes, the rest moves down", 100, 10,
         {{1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 3, true}}, {1, 2, 3}, {0, 30, 50}, 20, 1, 0},
        {"a hit keeps an entry: the next oldest goes", 100, 10,
         {{1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 0, true}, {5, 3, true}}, {0, 2, 3}, {0, 40, 60}, 10, 1, 0},
        {"two hits move eviction on to the third entry", 100, 10,
         {{1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 0, true}, {5, 1, true}, {6, 3, true}}, {0, 1, 3}, {0, 40, 70},
         0, 1, 0},
        {"equal times: the first in the table goes", 100, 10,
         {{5, 0, true}, {5, 1, true}, {5, 2, true}, {5, 3, true}}, {1, 2, 3}, {0, 30, 50}, 20, 1, 0},
        {"the last entry goes without moving anything", 100, 10,
         {{3, 0, true}, {3, 1, true}, {1, 2, true}, {4, 3, true}}, {0, 1, 3}, {0, 40, 70}, 0, 1, 0},
        {"the entry count limit evicts too", 1000, 2, {{1, 0, true}, {2, 1, true}, {3, 2, true}}, {1, 2}, {0, 30}, 950, 1,
         0},
        {"an entry larger than the capacity empties the cache, then fails", 100, 10,
         {{1, 0, true}, {2, 1, true}, {3, 2, true}, {4, 4, false}}, {}, {}, 100, 3, 1},
        {"negative index", 100, 10, {{1, 0, true}, {2, -1, false}}, {0}, {0}, 60, 0, 1},
        {"missing entry", 100, 10, {{1, 0, true}, {2, 9, false}}, {0}, {0}, 60, 0, 1},
        {"no room for any entry", 100, 0, {{1, 0, false}}, {}, {}, 100, 0, 1},
        {"a packed entry expands inside the cache", 100, 10, {{1, 5, true}, {2, 0, true}}, {5, 0}, {0, 60}, 0, 0, 0},
    };
    CacheArchive archive;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookScope hooks;
        T_HQR_HEADER* cache = HQR_Init_Ressource(archive.path.c_str(), c.capacity, c.maxBlocs);
        ASSERT_NE(cache, nullptr);
        for (const Get& g : c.gets) {
            // The test drives the clock itself; this value becomes the entry's time stamp, by
            // which the oldest is chosen.
            TimerSystemHR = g.time;
            // A value no entry has, so the size check passes only if HQR_Get stored the size.
            u32 size = 0xDEAD;
            void* p = HQR_Get(cache, g.index, &size);
            EXPECT_EQ(p != nullptr, g.ok) << "index " << g.index << " at " << g.time;
            if (p) {
                EXPECT_EQ(size, g.index == 5 ? 60u : kCacheEntrySizes[g.index]);
            }
        }
        // Fatal, because the loop below indexes the expected lists by the cache's own count.
        ASSERT_EQ(cache->NbBlocs, c.heldIndices.size());
        for (u32 i = 0; i < cache->NbBlocs; i++) {
            const T_HQR_BLOC& b = cache->Blocs[i];
            EXPECT_EQ(b.Index, c.heldIndices[i]);
            // Compaction changes Ptr, so a pointer returned by an earlier HQR_Get may no longer
            // point at its entry after a later get that evicts. The test therefore reads the data
            // through the table.
            EXPECT_EQ((u32)(b.Ptr - cache->PtrBuffer), c.heldOffsets[i]);
            Bytes want = b.Index == 5 ? Repeat('P', 60) : EntryData(b.Index, kCacheEntrySizes[b.Index]);
            EXPECT_EQ(Bytes(b.Ptr, b.Ptr + b.Size), want) << "entry " << b.Index << " moved wrongly";
        }
        EXPECT_EQ(cache->FreeSize, c.freeSize);
        EXPECT_EQ(s_deletions.size(), c.deletions);
        EXPECT_EQ(s_errors.size(), c.errors);
        for (const HookCall& h : s_deletions) EXPECT_EQ(h.name, archive.path);
        for (const HookCall& h : s_errors) {
            EXPECT_EQ(h.name, archive.path);
            // In each case that expects an error it is the last get that fails, so its index is
            // the one the hook must report.
            EXPECT_EQ(h.index, c.gets.back().index);
        }
        EXPECT_EQ(HQF_File, 0);
        HQR_Free_Ressource(cache);
    }
}

TEST(HqrCache, HitOnlyStampsTheTime) {
    CacheArchive archive;
    HookScope hooks;
    T_HQR_HEADER* cache = HQR_Init_Ressource(archive.path.c_str(), 100, 4);
    ASSERT_NE(cache, nullptr);
    // The fix-up belongs to this one cache, unlike the error and deletion hooks, which are global.
    HQR_Set_Fixup(cache, RecordFixup);
    TimerSystemHR = 10;
    u8* first = static_cast<u8*>(HQR_Get(cache, 1));
    HQR_Get(cache, 2);
    fs::remove(archive.path);   // a hit must not touch the archive
    TimerSystemHR = 99;
    testing::internal::CaptureStdout();
    EXPECT_EQ(HQR_Get(cache, 1), first);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Entry 1 was loaded first and so holds slot 0; the hit changes its time and leaves entry 2 in
    // slot 1 untouched.
    EXPECT_EQ(cache->Blocs[0].Time, 99u);
    EXPECT_EQ(cache->Blocs[1].Time, 10u);
    // Three gets but two fix-ups: one for each load from the archive and none for the hit.
    ASSERT_EQ(s_fixups.size(), 2u) << "the fixup runs on fresh loads only";
    EXPECT_EQ(s_fixups[0].index, 30);
    EXPECT_EQ((u8)s_fixups[0].name[0], EntryData(1, 1)[0]);
    HQR_Free_Ressource(cache);
}

// Opening a missing archive prints a message, as the get of index 0 proves. The silence after
// index -1 therefore shows that the index was refused before any file was touched. The error hook
// is called in both cases.
TEST(HqrCache, NegativeIndexNeverOpensTheArchive) {
    HookScope hooks;
    T_HQR_HEADER* cache = HQR_Init_Ressource("", 100, 4);
    ASSERT_NE(cache, nullptr);
    HQR_Change_Ressource(cache, "/nonexistent/zarn/body.hqr");
    testing::internal::CaptureStdout();
    EXPECT_EQ(HQR_Get(cache, -1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(HQR_Get(cache, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error loading file /nonexistent/zarn/body.hqr\n");
    ASSERT_EQ(s_errors.size(), 2u);
    EXPECT_EQ(s_errors[0].index, -1);
    EXPECT_EQ(s_errors[0].name, "/nonexistent/zarn/body.hqr");
    HQR_Free_Ressource(cache);
}

// Covers how a cache is made, refused, bound to another archive and emptied. Creation refuses a
// missing archive, an empty one and a name that is too long.
TEST(HqrCache, MakingAndRebinding) {
    CacheArchive archive;
    TempDir dir;
    std::string empty = dir.Write("empty.hqr", {});
    std::string longName(300, 'x');
    EXPECT_EQ(HQR_Init_Ressource("/nonexistent/zarn/anim.hqr", 100, 4), nullptr);
    EXPECT_EQ(HQR_Init_Ressource(empty.c_str(), 100, 4), nullptr);
    // The capture only keeps the log out of the test's output; its text isn't checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HQR_Init_Ressource(longName.c_str(), 100, 4), nullptr) << "never cut into another path";
    testing::internal::GetCapturedStderr();

    T_HQR_HEADER* cache = HQR_Init_Ressource(archive.path.c_str(), 100, 4);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ((uintptr_t)cache->PtrBuffer % 32, 0u);
    EXPECT_EQ(cache->SizeBuffer, 100u);
    EXPECT_EQ(cache->FreeSize, 100u);
    EXPECT_EQ(cache->MaxBlocs, 4u);
    EXPECT_EQ(cache->Fixup, nullptr);
    // Puts 40 bytes in the cache, so that the zero count and the full 100 bytes below show that
    // rebinding dropped them.
    ASSERT_NE(HQR_Get(cache, 0), nullptr);
    HQR_Change_Ressource(cache, "");
    EXPECT_EQ(cache->NbBlocs, 0u);
    EXPECT_EQ(cache->FreeSize, 100u);
    EXPECT_STREQ(cache->Name, "");
    HQR_Change_Ressource(cache, archive.path.c_str());
    ASSERT_NE(HQR_Get(cache, 2), nullptr);
    HQR_Reset_Ressource(cache);
    EXPECT_EQ(cache->NbBlocs, 0u);
    EXPECT_EQ(cache->FreeSize, 100u);
    HQR_Free_Ressource(cache);
}

// ---- The fixture writer --------------------------------------------------------

namespace {
// Reads four bytes, low byte first, without a bounds check. The top byte is cast before its shift
// because as an int a value of 0x80 or more would reach the sign bit.
u32 U32At(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (u32)b[at + 3] << 24; }

// Highly compressible head, then a long incompressible tail: packs well but
// cannot be expanded in place.
Bytes HeadThenNoise() {
    // The 8000 noise bytes cost about 9000 packed, one flag byte for every eight literals. With
    // the stream at the end of a buffer of 28000 + 512 bytes, the noise starts near 19500, but by
    // then the zeros have already filled the first 20000.
    Bytes b(20000, 0);
    u32 x = 12345;
    for (int i = 0; i < 8000; i++) {
        // A fixed seed gives the same bytes on every run. The byte is taken from bits 16 to 23,
        // since the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        b.push_back((u8)(x >> 16));
    }
    return b;
}
}  // namespace

TEST(HqrWriter, EntriesLandWithTheirMethodsAndLoadBack) {
    Bytes text;
    // The phrase has 26 characters and is shifted by one value every 500 bytes, so the text packs
    // well without being one single repetition.
    for (int i = 0; i < 3000; i++) text.push_back((u8)("the quick brown fox jumps "[i % 26] + (i / 500)));
    u32 x = 7;
    Bytes noise;
    for (int i = 0; i < 500; i++) noise.push_back((u8)((x = x * 69069u + 1u) >> 24));
    struct Case {
        const char* name;
        fixture::HqrEntry entry;
        u16 method;   // as written
    };
    // The last column is the method found in the written header, which may differ from the one
    // requested. The writer falls back to 0 when packing doesn't shrink the data or when the
    // stream couldn't be expanded in place. The one-byte entry would need a flag byte and a
    // literal, 2 bytes for 1.
    const Case cases[] = {
        {"stored", {text, 0}, 0},
        {"method 1", {text, 1}, 1},
        {"method 2", {text, 2}, 2},
        {"absent", {{}, 0, true}, 0},
        {"method 1 that does not shrink is stored", {noise, 1}, 0},
        {"method 2 that does not shrink is stored", {noise, 2}, 0},
        {"method 1 that cannot expand in place is stored", {HeadThenNoise(), 1}, 0},
        {"method 2 that cannot expand in place is stored", {HeadThenNoise(), 2}, 0},
        {"tiny entry", {{42}, 1}, 0},
    };
    std::vector<fixture::HqrEntry> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    Bytes archive = fixture::BuildHqr(entries);
    // The first offset doubles as the table's length: nine entries give 36. Entry 0 must be
    // present for this to hold, so the absent case stands further down.
    ASSERT_EQ(U32At(archive, 0), 4 * entries.size());

    TempDir dir;
    std::string path = dir.Write("w.hqr", archive);
    for (size_t i = 0; i < entries.size(); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        u32 offset = U32At(archive, 4 * i);
        if (c.entry.absent) {
            EXPECT_EQ(offset, 0u);
            EXPECT_EQ(HQF_Init(path.c_str(), (s32)i), 0u);
            continue;
        }
        EXPECT_EQ(U32At(archive, offset), c.entry.data.size());
        // The method follows the two 32-bit sizes in the header, hence offsets 8 and 9.
        EXPECT_EQ(archive[offset + 8] | archive[offset + 9] << 8, c.method);
        void* p = LoadMalloc_HQR(path.c_str(), (s32)i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Bytes((u8*)p, (u8*)p + LoadMallocFileSize), c.entry.data);
        NormFree(p);
    }
}

// Packs directly instead of going through BuildHqr, which would store some of these inputs. The
// streams are expanded into a separate buffer, so the one that can't be expanded in place is
// checked as well.
TEST(HqrWriter, MethodTwoPackerRoundTrips) {
    const Bytes inputs[] = {
        Repeat('z', 3), Repeat('z', 1000), {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b'}, HeadThenNoise(),
    };
    for (const Bytes& in : inputs) {
        Bytes stream = fixture::PackMethod2(in.data(), (u32)in.size());
        Bytes out(in.size());
        ASSERT_TRUE(ExpandLZ(out.data(), stream.data(), (u32)in.size(), (u32)stream.size(), 3));
        EXPECT_EQ(out, in);
    }
}

TEST(Mkgamedata, WritesTheMarkerAndTheResourceArchive) {
    TempDir dir;
    std::string out = dir.path + "/game";
    // The time limit turns a hang into a failure: timeout then exits with 124, which the check for
    // status 0 catches.
    std::string cmd = std::string("timeout 600 ") + ZARN_MKGAMEDATA + " " + out;
    int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(HQF_Init((out + "/ZARN.HQR").c_str(), 0), 0u);
    // Only the entry's size was wanted, so this call serves to close the archive that HQF_Init
    // left open before the next load begins.
    if (HQF_File) HQF_LoadClose(nullptr, 0);
    Bytes minima(12 + kHqrSlack);
    ASSERT_EQ(Load_HQR((out + "/ress.hqr").c_str(), minima.data(), minima.size(), 2), 12u);

    // Run without an output directory, the tool must exit with status 2; what it prints is
    // discarded.
    status = system((std::string("timeout 600 ") + ZARN_MKGAMEDATA + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The game the build wrote with mkgamedata for the tests to share is, file for
// file and byte for byte, what the generator writes, and no test changed it.
TEST(Mkgamedata, TheBuildsSharedGameIsTheGeneratorsOwn) {
    TempDir dir;
    const std::string fresh = dir.path + "/game";
    std::string err;
    ASSERT_TRUE(fixture::WriteGameData(fresh, &err)) << err;
    // Lists paths relative to the root so that two trees can be compared, and marks directories
    // with a trailing slash, so a file and a directory of the same name differ. Sorting is needed
    // because the iteration order is unspecified.
    const auto files = [](const std::string& root) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<std::string> want = files(fresh);
    // Guards against a generator that wrote next to nothing, where the comparisons below would
    // pass without proving much.
    ASSERT_GT(want.size(), 10u);
    ASSERT_EQ(files(ZARN_GAMEDATA), want);
    for (const std::string& name : want) {
        if (name.back() != '/') {
            // Compares with == inside EXPECT_TRUE, so that a mismatch prints the file's name and
            // not the contents of both files.
            EXPECT_TRUE(bytes(fresh + "/" + name) == bytes(std::string(ZARN_GAMEDATA) + "/" + name)) << name;
        }
    }
}

// ---- What a failed load is called ------------------------------------------------

// The last failed load names its archive damaged when it met damage: an
// archive missing its table or an entry, cut off, or holding a broken stream
// is damaged; one whose entry outgrows its buffer or cache is not. A later
// failure, a lack of room its caller found or a failure in another archive,
// takes its place.
TEST(HqrLoader, LoadsThatMeetDamageMarkTheirArchiveDamaged) {
    TempDir dir;
    Bytes overtaking;
    u32 overtakingSize = 0;
    overtaking = OvertakingStream(&overtakingSize);
    using Load = std::function<void(const std::string&)>;
    // Two bytes are too few for the 3-byte entry 0 of ThreeEntryArchive, so this load fails for
    // lack of room.
    const Load tooSmall = [](const std::string& p) {
        Bytes buf(2);
        EXPECT_EQ(Load_HQR(p.c_str(), buf.data(), buf.size(), 0), 0u);
    };
    // Entry 1 of ThreeEntryArchive has offset 0. Asking for it counts as damage, though the
    // archive is otherwise sound.
    const Load absent = [](const std::string& p) { EXPECT_EQ(LoadMalloc_HQR(p.c_str(), 1), nullptr); };
    // Entry 0 loaded with an allocation of its own, when it can be.
    const Load whole = [](const std::string& p) { NormFree(LoadMalloc_HQR(p.c_str(), 0)); };
    // Reports a lack of room that the caller found itself, with no load involved. The next
    // function does the same for data that loaded but proved unusable.
    const Load noted = [](const std::string& p) { HQR_NoteNoRoom(p.c_str()); };
    const Load unusable = [](const std::string& p) { HQR_NoteDamaged(p.c_str()); };
    // The archive taken away, then loaded again.
    const Load gone = [](const std::string& p) {
        fs::remove(p);
        EXPECT_EQ(LoadMalloc_HQR(p.c_str(), 0), nullptr);
    };
    const std::string other = dir.Write("other.hqr", ThreeEntryArchive());
    // Ignores the path it is given and fails in another archive, which shows that a single record
    // is kept for all archives and not one for each.
    const Load elsewhere = [&](const std::string&) { tooSmall(other); };
    struct Case {
        const char* label;
        Bytes archive;
        std::vector<Load> loads;
        bool damaged;
    };
    // The loads of a case run in order and the last failure decides. In "packed size past its
    // bound" 18 + 513 = 531 exceeds 18 + 512, and the 600 data bytes make sure that the bound
    // fails and not the length of the file. In "stream cut short" two bytes yield one of the 18
    // promised.
    const Case cases[] = {
        {"loaded whole", ThreeEntryArchive(), {whole}, false},
        {"entry larger than its buffer", ThreeEntryArchive(), {tooSmall}, false},
        {"negative index", ThreeEntryArchive(),
         {[](const std::string& p) { EXPECT_EQ(HQF_Init(p.c_str(), -1), 0u); }}, false},
        {"absent entry", ThreeEntryArchive(), {absent}, true},
        {"three bytes", Bytes{12, 0, 0}, {whole}, true},
        {"entry count 0xFFFFFFFC", Cat({Bytes{0xFC, 0xFF, 0xFF, 0xFF}, ThreeEntryArchive()}), {whole}, true},
        {"index past the table", ThreeEntryArchive(),
         {[](const std::string& p) { EXPECT_EQ(LoadMalloc_HQR(p.c_str(), 3), nullptr); }}, true},
        {"header past the end", Cat({Bytes{8, 0, 0, 0, 200, 0, 0, 0}}),
         {[](const std::string& p) { EXPECT_EQ(LoadMalloc_HQR(p.c_str(), 1), nullptr); }}, true},
        {"packed size past its bound", OneEntry(18, 18 + 513, 1, Repeat(0, 600)), {whole}, true},
        {"stream cut short", OneEntry(18, 2, 1, Bytes{0x01, 'A'}), {whole}, true},
        {"data cut short", OneEntry(300, 300, 0, Repeat(1, 10)), {whole}, true},
        {"unknown method", OneEntry(3, 3, 7, Bytes{1, 2, 3}), {whole}, true},
        {"damage, then no room", ThreeEntryArchive(), {absent, tooSmall}, false},
        {"no room, then damage", ThreeEntryArchive(), {tooSmall, absent}, true},
        {"damage, then no room its caller found", ThreeEntryArchive(), {absent, noted}, false},
        {"damage, then no room in another archive", ThreeEntryArchive(), {absent, elsewhere}, false},
        {"loaded whole, then unusable as its caller found", ThreeEntryArchive(), {whole, unusable}, true},
        {"damage, then the archive gone", ThreeEntryArchive(), {absent, gone}, false},
        {"valid overtaking stream", OneEntry(overtakingSize, (u32)overtaking.size(), 1, overtaking), {whole}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new name for each case, so that a failure recorded by an earlier case can't answer for
        // this one.
        const std::string path = dir.Write("a" + std::to_string(n++) + ".hqr", c.archive);
        EXPECT_FALSE(HQR_ArchiveDamaged(path.c_str()));
        for (const Load& load : c.loads) load(path);
        EXPECT_EQ(HQR_ArchiveDamaged(path.c_str()), c.damaged);
        // A path that merely begins with the failed one must not match.
        EXPECT_FALSE(HQR_ArchiveDamaged((path + "x").c_str())) << "another archive";
    }

    // A cache: an entry larger than the whole cache is no damage; a missing one is.
    const std::string cached = dir.Write("cache.hqr", ThreeEntryArchive());
    // With 10 bytes of capacity the 18-byte entry 2 can never fit, which is a lack of room, while
    // the absent entry 1 is damage.
    T_HQR_HEADER* cache = HQR_Init_Ressource(cached.c_str(), 10, 4);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(HQR_Get(cache, 2), nullptr);
    EXPECT_FALSE(HQR_ArchiveDamaged(cached.c_str()));
    EXPECT_EQ(HQR_Get(cache, 1), nullptr);
    EXPECT_TRUE(HQR_ArchiveDamaged(cached.c_str()));
    HQR_Free_Ressource(cache);
}

// An entry its cache's fix-up refuses was read whole and cannot be used: each
// answer for it, the first and every later one, marks its archive damaged.
TEST(HqrLoader, AnEntryItsFixupRefusesMarksItsArchiveDamaged) {
    TempDir dir;
    const std::string path = dir.Write("refused.hqr", ThreeEntryArchive());
    const std::string other = dir.Write("other.hqr", ThreeEntryArchive());
    // Large enough for both entries (3 + 18 bytes, two of four slots), so nothing is evicted and
    // the second get of entry 2 is answered from the cache.
    T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), 1000, 4);
    ASSERT_NE(cache, nullptr);
    // The fix-up gets only data and size, so it learns which entry it has from HQR_FixupIndex and
    // refuses by calling HQR_RefuseEntry while it runs.
    HQR_Set_Fixup(cache, [](void*, u32) {
        if (HQR_FixupIndex == 2) HQR_RefuseEntry();
    });
    EXPECT_NE(HQR_Get(cache, 0), nullptr);
    EXPECT_FALSE(HQR_ArchiveDamaged(path.c_str()));
    EXPECT_EQ(HQR_Get(cache, 2), nullptr);
    EXPECT_TRUE(HQR_ArchiveDamaged(path.c_str()));
    // Another archive's lack of room takes its place; the refused entry, asked
    // again from the cache, marks it once more.
    Bytes buf(2);
    EXPECT_EQ(Load_HQR(other.c_str(), buf.data(), buf.size(), 0), 0u);
    EXPECT_FALSE(HQR_ArchiveDamaged(path.c_str()));
    EXPECT_EQ(HQR_Get(cache, 2), nullptr);
    EXPECT_TRUE(HQR_ArchiveDamaged(path.c_str()));
    HQR_Free_Ressource(cache);
}

namespace {
// Runs at exit and prints the reason the program ended with. It writes to standard error because
// that is the stream a death test matches, and it replaces a null text since printing one with %s
// is undefined.
void PrintEndReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }
}  // namespace

// The end after a failed load calls a damaged archive damaged, and one whose
// entry found no room a lack of memory.
TEST(HqrLoaderDeathTest, TheEndOfAFailedLoadNamesDamageOrLackOfRoom) {
    // EXPECT_EXIT runs each block in a child process, so neither the exit handler nor the recorded
    // failure reaches the parent. The handler is registered first because TheEndCheckFile doesn't
    // return. If the load succeeded, the block would simply end and the expectation would fail.
    TempDir dir;
    const std::string cut = dir.Write("cut.hqr", Bytes{12, 0, 0});
    const std::string fine = dir.Write("fine.hqr", ThreeEntryArchive());
    // Three bytes can't hold even one table offset, so the load meets damage and the reason is 6.
    EXPECT_EXIT(
        {
            atexit(PrintEndReason);
            if (!LoadMalloc_HQR(cut.c_str(), 0)) TheEndCheckFile(cut.c_str());
        },
        ::testing::ExitedWithCode(1), "reason=6 text=" + cut + "\n");
    // The archive is sound but its 3-byte entry gets 2 bytes of buffer, so the same call to
    // TheEndCheckFile ends with reason 1.
    EXPECT_EXIT(
        {
            atexit(PrintEndReason);
            Bytes buf(2);
            if (!Load_HQR(fine.c_str(), buf.data(), buf.size(), 0)) TheEndCheckFile(fine.c_str());
        },
        ::testing::ExitedWithCode(1), "reason=1 text=" + fine + "\n");
}
