// The sizes a recording states for its records, read from files laid out byte
// by byte: the value count of probe and telemetry records (counted from the
// format that gave probes a count, telemetry always), records of more values
// than the reader keeps, and the sizes a snapshot chunk may state.
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "devtools/recfile.h"
#include "tests/devtools/rec_bytes.h"

namespace {

using recbytes::Bytes;
using recbytes::MemFile;

constexpr u8 kProbe = 'P', kTelemetry = 'Q';

}  // namespace

// Each record is read whole, whatever of it is kept, so that the record after
// it is read from its own first byte: here a tick record.
TEST(RecFileSizes, ProbeAndTelemetryRecordsAreReadWholeByTheirCount) {
    const struct {
        const char* what;
        u8 tag;
        int format;
        bool counted;   // the record carries its count
        int count;
        RecKind kind;
    } cases[] = {
        {"a probe before counts", kProbe, 11, false, 23, RK_PROBE},
        {"a probe of the first format with counts", kProbe, 12, true, 30, RK_PROBE},
        {"a probe of today's format", kProbe, kRecFormat, true, 5, RK_PROBE},
        {"telemetry of an old format", kTelemetry, 11, true, 40, RK_TELEMETRY},
        {"telemetry of no values", kTelemetry, kRecFormat, true, 0, RK_TELEMETRY},
        {"telemetry of all the values kept", kTelemetry, kRecFormat, true, 1700, RK_TELEMETRY},
        {"telemetry of more values than kept", kTelemetry, kRecFormat, true, 1703, RK_TELEMETRY},
        {"telemetry of the most values a count states", kTelemetry, kRecFormat, true, 65535, RK_TELEMETRY},
        {"a probe of the most values a count states", kProbe, kRecFormat, true, 65535, RK_PROBE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s;
        s.u8_(c.tag).u32_(77);
        if (c.counted) s.u16_((u16)c.count);
        for (int i = 0; i < c.count; i++) s.u32_((u32)i * 3 + 1);
        s.u8_(0x80).u32_(78).u32_(4321).u64_(0x1122334455667788ull);
        // A command record first: what the record holds after its values
        // stays as that record left it.
        Bytes all;
        all.u8_('@').u32_(76).u16_(5);
        for (char ch : std::string("hello")) all.u8_((u8)ch);
        all.b.insert(all.b.end(), s.b.begin(), s.b.end());
        FILE* f = MemFile(all.b);
        ASSERT_NE(f, nullptr);
        auto r = std::make_unique<RecRecord>();
        RecRead_Next(f, c.format, r.get());
        ASSERT_EQ(r->kind, RK_COMMAND);
        RecRead_Next(f, c.format, r.get());
        ASSERT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->tick, 77u);
        EXPECT_EQ(r->count, c.count);
        const int kept = c.count < kRecValuesKept ? c.count : kRecValuesKept;
        if (kept > 0) {
            EXPECT_EQ(r->values[0], 1u);
            EXPECT_EQ(r->values[kept - 1], (u32)(kept - 1) * 3 + 1);
        }
        EXPECT_EQ(r->len, 5);
        EXPECT_STREQ(r->text, "hello");
        RecRead_Next(f, c.format, r.get());
        ASSERT_EQ(r->kind, RK_TICK);
        EXPECT_EQ(r->tick, 78u);
        EXPECT_EQ(r->gameTime, 4321u);
        EXPECT_EQ(r->digest, 0x1122334455667788ull);
        RecRead_Next(f, c.format, r.get());
        EXPECT_EQ(r->kind, RK_END);
        fclose(f);
    }
}

// A snapshot chunk states its size: one of no bytes or of more than the
// largest a recording writes is reported as too big, and the reader stops
// on its size; one of the largest size is read over whole, as is one byte.
TEST(RecFileSizes, ASnapshotChunkOfNoBytesOrOverTheLargestIsTooBig) {
    const struct {
        const char* what;
        u8 tag;
        u32 size;
        bool tooBig;
    } cases[] = {
        {"start snapshot of one byte", 'p', 1, false},
        {"end snapshot of one byte", 'q', 1, false},
        {"start snapshot of no bytes", 'p', 0, true},
        {"end snapshot of no bytes", 'q', 0, true},
        {"the largest", 'p', kRecChunkMax, false},
        {"one byte over the largest", 'p', kRecChunkMax + 1, true},
        {"far over the largest", 'q', 0xFFFFFFF0u, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes s;
        s.u8_(c.tag).u32_(c.size);
        const size_t data = s.b.size();
        if (!c.tooBig) {
            s.b.resize(s.b.size() + c.size, 0x5A);
            s.u32_(c.size);
            for (char m : {'P', 'A', 'N', 'S'}) s.u8_((u8)m);
        }
        s.u8_(0x80).u32_(9).u32_(10).u64_(11);
        FILE* f = MemFile(s.b);
        ASSERT_NE(f, nullptr);
        auto r = std::make_unique<RecRecord>();
        RecRead_Next(f, kRecFormat, r.get());
        ASSERT_EQ(r->kind, RK_CHUNK);
        EXPECT_EQ(r->tag, c.tag);
        EXPECT_EQ(r->chunkSize, c.size);
        EXPECT_EQ(r->chunkData, (long)data);
        EXPECT_EQ(r->chunkTooBig, c.tooBig);
        if (c.tooBig) {
            EXPECT_EQ(ftell(f), (long)data) << "a chunk too big is not skipped";
        } else {
            EXPECT_TRUE(RecRead_ChunkComplete(f, r->chunkData, r->chunkSize));
            RecRead_Next(f, kRecFormat, r.get());
            ASSERT_EQ(r->kind, RK_TICK);
            EXPECT_EQ(r->tick, 9u);
        }
        fclose(f);
    }
}
