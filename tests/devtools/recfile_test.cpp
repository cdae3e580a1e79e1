/*
 * Checks the recording format from both sides: bytes laid out by hand go through the reader, and
 * what the writer puts in a temporary file is compared with hand-laid bytes, measured or read
 * back. RecRead_Next takes one record per call from the file's current position, so the calls must
 * follow the order in which the bytes were appended, and a wrong length in one record shows as a
 * wrong kind in the next. RecRead_Scan walks a whole stream and judges what a single record cannot
 * show, such as counts that disagree. The header tests cover the text lines that stand before the
 * binary stream.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "devtools/recfile.h"
#include "tests/devtools/rec_bytes.h"

using recbytes::Bytes;
using recbytes::MemFile;

// The closing RK_END matters as much as the fields: it shows that the lengths of all the records
// add up to the last byte. A record read one byte short or long would make the next call take a
// field's byte for a tag.
TEST(RecFileReader, ReadsEveryRecordOfFormat17) {
    Bytes s;
    s.u8_('R').u8_(1);
    // poll: key changes, key, analog, delta, sample
    s.u8_(0x1F).u8_(2).u16_(82).u8_(0x80).u16_(383).u8_(0x01).u32_(82);
    // The analog part mixes signs and widths: -5 goes out as the 16-bit 0xFFFB and must come back
    // as -5, so the reader has to extend the sign; -3 does the same in 32 bits.
    s.u16_((u16)-5).u16_(7).u32_(1024).u32_((u32)-3).u32_(4).u32_(2);
    s.u32_(16).u8_(0x11);
    // With no flag bit set a poll is its tag byte alone. In 0x1F above, the five low bits are set
    // and each brings its own part.
    s.u8_(0x00);
    // The counts need not fit the stream here: two polls and no tick stand before a marker that
    // states 64 and 10, and syncBad still stays false. RecRead_Next looks at the magic; comparing
    // the counts is left to RecRead_Scan.
    s.u8_(0x60).text("CNYS").u32_(64).u32_(10);
    s.u8_(0x80).u32_(3).u32_(1234).u64_(0x0123456789ABCDEFull);
    // The tag alone tells the digest's width: eight bytes after 0x80, four after 0xC0. The short
    // one fills the low half of r.digest, and digest32 tells the two apart afterwards.
    s.u8_(0xC0).u32_(4).u32_(1250).u32_(0xDEADBEEF);
    s.u8_('S').u32_(4).u64_(0x11).u64_(0x22);
    // From format 12 on a probe carries its count as a u16 ahead of the values. Value i is i * 3,
    // so the last one, values[23], must be 69.
    s.u8_('P').u32_(32).u16_(24);
    for (int i = 0; i < 24; i++) s.u32_((u32)i * 3);
    s.u8_('Q').u32_(32).u16_(2).u32_(9).u32_((u32)-1);
    // The length counts the trailing space, which must survive, and no terminator is stored: the
    // reader adds it to r.text.
    s.u8_('@').u32_(7).u16_(5).text("cube ");
    // A chunk states its size on both sides of its data and ends with a four-byte mark, here 1 + 4
    // + 3 + 4 + 4 = 16 bytes.
    s.u8_('q').u32_(3).text("abc").u32_(3).text("PANS");
    FILE* f = MemFile(s.b);
    RecRecord r;
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_DEVICE);
    EXPECT_EQ(r.device, 1);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_POLL);
    EXPECT_EQ(r.tag, 0x1F);
    ASSERT_EQ(r.nChanges, 2);
    EXPECT_EQ(r.keyIdx[0], 82);
    EXPECT_EQ(r.keyVal[0], 0x80);
    EXPECT_EQ(r.keyIdx[1], 383);
    EXPECT_EQ(r.key, 82u);
    EXPECT_EQ(r.rsx, -5);
    EXPECT_EQ(r.rsy, 7);
    EXPECT_EQ(r.padFirst, 1024u);
    EXPECT_EQ(r.mdx, -3);
    EXPECT_EQ(r.mdy, 4);
    EXPECT_EQ(r.click, 2u);
    EXPECT_EQ(r.delta, 16u);
    EXPECT_EQ(r.sample, 0x11);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_POLL);
    EXPECT_EQ(r.tag, 0);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_SYNC);
    EXPECT_FALSE(r.syncBad);
    EXPECT_EQ(r.syncPolls, 64u);
    EXPECT_EQ(r.syncTicks, 10u);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_TICK);
    EXPECT_FALSE(r.digest32);
    EXPECT_EQ(r.tick, 3u);
    EXPECT_EQ(r.gameTime, 1234u);
    EXPECT_EQ(r.digest, 0x0123456789ABCDEFull);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_TICK);
    EXPECT_TRUE(r.digest32);
    EXPECT_EQ(r.digest, 0xDEADBEEFull);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_WORLDVIEW);
    EXPECT_EQ(r.world, 0x11u);
    EXPECT_EQ(r.view, 0x22u);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_PROBE);
    EXPECT_EQ(r.count, 24);
    EXPECT_EQ(r.values[23], 69u);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_TELEMETRY);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.values[1], 0xFFFFFFFFu);
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_COMMAND);
    EXPECT_EQ(r.tick, 7u);
    EXPECT_STREQ(r.text, "cube ");
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_CHUNK);
    EXPECT_EQ(r.tag, 'q');
    EXPECT_EQ(r.chunkSize, 3u);
    // The check looks at the trailer through the position saved in chunkData. The read after it
    // must still find the end of the file, so it may not move the reader.
    EXPECT_TRUE(RecRead_ChunkComplete(f, r.chunkData, 3));
    RecRead_Next(f, 17, &r);
    EXPECT_EQ(r.kind, RK_END);
    fclose(f);
}

TEST(RecFileReader, Format9ProbesCarryNoCount) {
    Bytes s;
    s.u8_('P').u32_(0);
    // Format 9 implies 23 values without stating them. A reader that expected a count would take
    // the low half of the first value, 100, for it and run past the end of the file.
    for (int i = 0; i < 23; i++) s.u32_((u32)i + 100);
    // This poll shows that exactly 23 values were consumed: its tag 0x08 brings a delta and
    // nothing else.
    s.u8_(0x08).u32_(16);
    FILE* f = MemFile(s.b);
    RecRecord r;
    RecRead_Next(f, 9, &r);
    ASSERT_EQ(r.kind, RK_PROBE);
    EXPECT_EQ(r.count, 23);
    EXPECT_EQ(r.values[22], 122u);
    RecRead_Next(f, 9, &r);
    ASSERT_EQ(r.kind, RK_POLL);
    EXPECT_EQ(r.delta, 16u);
    fclose(f);
}

// RK_END stands both for a stream that stops between records and for one that stops inside a
// record, so a caller cannot tell these apart from the kind alone. Bytes that are present but
// wrong are different: an unknown tag gives RK_BAD, while a sync marker with a wrong magic keeps
// its kind, RK_SYNC.
TEST(RecFileReader, CutRecordsAndUnknownBytes) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        RecKind kind;
    } cases[] = {
        {"tick cut in its digest", Bytes().u8_(0x80).u32_(1).u32_(2).u32_(3).b, RK_END},
        {"poll cut in its key changes", Bytes().u8_(0x01).u8_(3).u16_(5).u8_(1).b, RK_END},
        {"command cut in its text", Bytes().u8_('@').u32_(0).u16_(10).text("abc").b, RK_END},
        {"chunk cut in its data", Bytes().u8_('p').u32_(100).text("xyz").b, RK_END},
        {"sync with a wrong magic", Bytes().u8_(0x60).text("XXXX").u32_(1).u32_(1).b, RK_SYNC},
        {"unknown tag", Bytes().u8_('Z').b, RK_BAD},
        {"empty", {}, RK_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* f = MemFile(c.bytes);
        RecRecord r;
        RecRead_Next(f, 17, &r);
        EXPECT_EQ(r.kind, c.kind);
        fclose(f);
    }
}

TEST(RecFileReader, LongCommandKeepsItsFirst95Bytes) {
    std::string line(200, 'x');
    FILE* f = tmpfile();
    // The writer's byte count starts at zero, so w.bytes is the size of what this test alone has
    // written.
    RecWriter w{f};
    RecW_Command(w, 3, line.c_str());
    // Tag, tick, length and text. The length field has to state the 95 bytes kept and not the 200
    // given, or the reader would look for text that was never written.
    EXPECT_EQ(w.bytes, 1 + 4 + 2 + 95);
    // Besides going back to the start, the repositioning is what allows reading here: C does not
    // permit a read directly after a write on the same stream.
    rewind(f);
    RecRecord r;
    RecRead_Next(f, 17, &r);
    ASSERT_EQ(r.kind, RK_COMMAND);
    EXPECT_EQ(r.len, 95);
    EXPECT_EQ(strlen(r.text), 95u);
    fclose(f);
}

// w.bytes runs on through the test, so each expectation adds one record to the sum before it. A
// 64-bit tick takes 1 + 4 + 4 + 8 = 17 bytes, and world and view 1 + 4 + 8 + 8 = 21, which makes
// 38.
TEST(RecFileWriter, RecordSizesMatchTheirLayouts) {
    FILE* f = tmpfile();
    RecWriter w{f};
    RecW_Tick(w, 1, 2, 3, false);
    EXPECT_EQ(w.bytes, 17);
    RecW_WorldView(w, 1, 2, 3);
    EXPECT_EQ(w.bytes, 38);
    u32 v[24] = {};
    RecW_Values(w, 'P', 0, v, 24);
    // 1 + 4 + 2 bytes of tag, tick and count, then 24 values of 4 bytes: 103.
    EXPECT_EQ(w.bytes, 38 + 103);
    RecW_Sync(w, 64, 1);
    EXPECT_EQ(w.bytes, 38 + 103 + 13);
    // Stored in four bytes instead of eight, the digest makes this record 13 bytes long. It starts
    // at offset 38 + 103 + 13 = 154, and its digest lies 9 bytes further, after tag, tick and game
    // time.
    RecW_Tick(w, 1, 2, 0x1111111122222222ull, true);
    EXPECT_EQ(w.bytes, 38 + 103 + 13 + 13);
    const u8 data[5] = {1, 2, 3, 4, 5};
    RecW_Chunk(w, 'p', data, 5);
    // Five data bytes cost 18 in the file: 1 + 4 ahead of them, 4 + 4 behind.
    EXPECT_EQ(w.bytes, 38 + 103 + 13 + 13 + 18);
    fflush(f);
    std::vector<u8> all((size_t)w.bytes);
    rewind(f);
    // A full read shows that w.bytes does not claim more than reached the file.
    ASSERT_EQ(fread(all.data(), 1, all.size(), f), all.size());
    EXPECT_EQ(0, memcmp(&all[all.size() - 4], "PANS", 4));
    // 32-bit form: upper half XOR lower half.
    EXPECT_EQ(all[154 + 9], 0x33);
    fclose(f);
}

// Every record the recorder writes, byte for byte: its tag, then its fields
// little-endian in their order; a long command keeps its first 95 bytes.
TEST(RecFileWriter, EveryRecordWritesItsFieldsInOrder) {
    // 258 values give a count whose two bytes differ, 02 then 01 in the file, so a swapped or
    // one-byte count cannot pass.
    std::vector<u32> values(0x0102);
    // The index is in the low bytes and its low eight bits again in the top byte: value 257 is
    // 0x01000101. No two values are equal, so one that is dropped, repeated or moved shows.
    for (size_t i = 0; i < values.size(); i++) values[i] = 0x01000000u * (u32)(i & 255) + (u32)i;
    const std::string longLine(300, 'k');
    const u8 data[5] = {1, 2, 3, 4, 5};
    struct Case {
        const char* name;
        // A plain function pointer, which a lambda converts to only when it captures nothing. That
        // is why the shared inputs come in as parameters and each case takes the ones it needs.
        void (*write)(RecWriter&, const std::vector<u32>&, const std::string&, const u8*);
        Bytes expect;
    };
    Bytes valuesRecord;
    valuesRecord.u8_('P').u32_(0x0A0B0C0D).u16_(0x0102);
    for (u32 v : values) valuesRecord.u32_(v);
    Bytes commandRecord;
    // Of the 300 characters 95 are expected, and the length field must agree with them.
    commandRecord.u8_(REC_TAG_COMMAND).u32_(77).u16_(95).text(longLine.substr(0, 95).c_str());
    const Case cases[] = {
        {"sync", [](RecWriter& w, auto&, auto&, auto) { RecW_Sync(w, 0x01020304, 0x0A0B0C0D); },
         Bytes().u8_(REC_TAG_SYNC).text("CNYS").u32_(0x01020304).u32_(0x0A0B0C0D)},
        {"64-bit tick", [](RecWriter& w, auto&, auto&, auto) { RecW_Tick(w, 0x11223344, 0x55667788, 0x0102030405060708ull, false); },
         Bytes().u8_(REC_TAG_TICK64).u32_(0x11223344).u32_(0x55667788).u64_(0x0102030405060708ull)},
        {"32-bit tick", [](RecWriter& w, auto&, auto&, auto) { RecW_Tick(w, 5, 6, 0x0102030405060708ull, true); },
         Bytes().u8_(REC_TAG_TICK32).u32_(5).u32_(6).u32_(0x01020304u ^ 0x05060708u)},
        {"world and view", [](RecWriter& w, auto&, auto&, auto) { RecW_WorldView(w, 9, 0x1111222233334444ull, 0x5555666677778888ull); },
         Bytes().u8_(REC_TAG_WORLDVIEW).u32_(9).u64_(0x1111222233334444ull).u64_(0x5555666677778888ull)},
        {"values", [](RecWriter& w, auto& v, auto&, auto) { RecW_Values(w, 'P', 0x0A0B0C0D, v.data(), (int)v.size()); },
         valuesRecord},
        {"long command", [](RecWriter& w, auto&, auto& line, auto) { RecW_Command(w, 77, line.c_str()); }, commandRecord},
        {"chunk", [](RecWriter& w, auto&, auto&, auto d) { RecW_Chunk(w, 'p', d, 5); },
         Bytes().u8_('p').u32_(5).u8_(1).u8_(2).u8_(3).u8_(4).u8_(5).u32_(5).text("PANS")},
    };
    for (const Case& c : cases) {
        FILE* f = tmpfile();
        RecWriter w{f};
        c.write(w, values, longLine, data);
        // The writer's own count must equal the size laid out by hand; the bytes themselves are
        // compared below.
        EXPECT_EQ(w.bytes, (long)c.expect.b.size()) << c.name;
        fflush(f);
        // Room for one byte more than expected: if the writer adds a byte at the end, the read
        // returns it and the comparison fails on the size.
        std::vector<u8> all(c.expect.b.size() + 1);
        rewind(f);
        all.resize(fread(all.data(), 1, all.size(), f));
        EXPECT_EQ(all, c.expect.b) << c.name;
        fclose(f);
    }
}

// Pair i is (i + 1, 1000 + i), so the two halves never match and a swapped or shifted pair is
// seen: entry 35 must come back as 36 and 1035.
TEST(RecFileBindings, WriteAndParseRoundTrip) {
    T_DEF_KEY keys[kActionCount];
    for (int i = 0; i < kActionCount; i++) keys[i] = {i + 1, 1000 + i};
    char line[kRecBindingsLine];
    ASSERT_EQ(RecFmt_WriteBindings(line, sizeof line, keys, kActionCount, "bindings.keyboard="), 1);
    // The 30 characters are 18 of prefix, 7 of "1:1000," and the first 5 of the second pair, which
    // is cut off before its last digit.
    EXPECT_EQ(std::string(line).substr(0, 30), "bindings.keyboard=1:1000,2:100");
    EXPECT_EQ(line[strlen(line) - 1], '\n');
    // Lines on both sides make the parser find its own by the prefix and stop at the line's end.
    std::string header = std::string("engine=x\n") + line + "mode.vsync=0\n";
    T_DEF_KEY back[kActionCount] = {};
    ASSERT_EQ(RecFmt_ParseBindings(header.c_str(), "bindings.keyboard=", back), 1);
    EXPECT_EQ(back[35].key1, 36);
    EXPECT_EQ(back[35].key2, 1035);
    EXPECT_EQ(RecFmt_ParseBindings(header.c_str(), "bindings.gamepad=", back), 0);
    // A line with fewer pairs than there are actions is refused, just as a missing line is.
    EXPECT_EQ(RecFmt_ParseBindings("bindings.gamepad=1:2,3:4\n", "bindings.gamepad=", back), 0);
    // After the 18 bytes of prefix only 22 are left, too few for all the pairs: the writer must
    // report failure and not pass off a shortened line as done.
    char small[40];
    EXPECT_EQ(RecFmt_WriteBindings(small, sizeof small, keys, kActionCount, "bindings.keyboard="), 0);
}

TEST(RecFileHeader, ModeLinesComeInTheirTableOrder) {
    char buf[kRecHeaderSize];
    RecHeaderContext ctx{0, "-", 0, 0, 0};
    ASSERT_EQ(write_mode_lines(buf, ctx), 1);
    const char* keys[] = {"engine=", "mode.headless=", "mode.audio=", "mode.fixed_dt=", "mode.step_armed_tick=",
                          "mode.verbose=", "build.flags=", "build.platform=", "numeric.rng=", "numeric.digest=",
                          "numeric.long_double_bits=", "mode.resolution=", "mode.language=", "input.keyboard=",
                          "input.menu_suppressed=", "bindings.context=", "setup.snapshot=", "setup.reloaded=",
                          "setup.reload_clock=", "clock.timer_ref_hr=", "clock.sim_carry=", "clock.rng_seed=",
                          "data.master=", "bindings.digest=", "mode.fixed_timestep=", "mode.vsync=",
                          "setup.island=", "setup.cube=", "setup.demoslide=", "data.distrib="};
    std::vector<std::string> lines;
    // Each line must end in a newline, the last one too; the strings are stored without it, and
    // the walk stops at the terminator.
    for (const char* p = buf; *p;) {
        const char* nl = strchr(p, '\n');
        ASSERT_NE(nl, nullptr);
        lines.emplace_back(p, nl);
        p = nl + 1;
    }
    // At least one settings line has to stand between the fixed keys and the five state lines. It
    // also keeps the unsigned lines.size() - 5 below from wrapping.
    ASSERT_GT(lines.size(), std::size(keys) + 5);
    // rfind with position 0 can match only at the very start of the line, which makes it a prefix
    // test.
    for (size_t i = 0; i < std::size(keys); i++) EXPECT_EQ(lines[i].rfind(keys[i], 0), 0u) << lines[i];
    // Nothing of the engine's own between them: the settings lines follow,
    // then the state lines, and nothing else.
    for (size_t i = std::size(keys); i + 5 < lines.size(); i++)
        EXPECT_EQ(lines[i].rfind("settings.", 0), 0u) << lines[i];
    const char* state[] = {"state.dial_obj=", "state.choice=", "state.choices=", "state.fade=", "state.blackpal="};
    for (int i = 0; i < 5; i++) EXPECT_EQ(lines[lines.size() - 5 + i].rfind(state[i], 0), 0u);
    char v[128];
    ASSERT_TRUE(RecFmt_Value(buf, "setup.snapshot=", v, sizeof v));
    EXPECT_STREQ(v, "-");
    ASSERT_TRUE(RecFmt_Value(buf, "numeric.digest=", v, sizeof v));
    EXPECT_STREQ(v, "2");
    // The build lines are fixed texts, the same on every machine.
    const struct {
        const char* key;
        const char* value;
    } fixed[] = {
        {"build.flags=", "PLATFORM_BACKEND=sdl3 SOUND_BACKEND=sdl MVIDEO_BACKEND=smacker ENABLE_ASM=OFF"},
        {"build.platform=", "windows"},
        {"numeric.long_double_bits=", "64"},
    };
    for (const auto& f : fixed) {
        ASSERT_TRUE(RecFmt_Value(buf, f.key, v, sizeof v)) << f.key;
        EXPECT_STREQ(v, f.value) << f.key;
    }
    // The staging path is given here too, but with this context the header must say "(inline)"
    // instead of a file name. The buffer is used again, so the lookup must find the new text and
    // not the "-" of the first call.
    RecHeaderContext inl{1, "/tmp/a/b.staging.zrn", 1, 77, 0};
    ASSERT_EQ(write_mode_lines(buf, inl), 1);
    ASSERT_TRUE(RecFmt_Value(buf, "setup.snapshot=", v, sizeof v));
    EXPECT_STREQ(v, "(inline)");
    // Only the part after the last slash goes into the header, so the directory of the recording
    // machine is not written in this line.
    RecHeaderContext named{0, "/tmp/a/b.staging.zrn", 0, 0, 0};
    ASSERT_EQ(write_mode_lines(buf, named), 1);
    ASSERT_TRUE(RecFmt_Value(buf, "setup.snapshot=", v, sizeof v));
    EXPECT_STREQ(v, "b.staging.zrn");
}

TEST(RecFileHeader, MagicAndHeaderLines) {
    // Lines with CR LF endings, a blank line, then 0x01 as the first byte of the stream. Without a
    // zero byte among them, strlen gives the full length.
    const char* text = "ZARNREC 11\r\nengine=x\r\nmode.vsync=1\r\n\r\n\x01";
    FILE* f = MemFile(std::vector<u8>(text, text + strlen(text)));
    EXPECT_EQ(RecFmt_ReadMagic(f), 11);
    // Reading the magic moves the file on, while the header text is expected to hold the magic
    // line as well, so it has to be read from the start again.
    rewind(f);
    char buf[kRecHeaderSize];
    // The result matches the three lines kept; the blank line ends the header and is not among
    // them, and the carriage returns are dropped.
    EXPECT_EQ(RecFmt_ReadHeader(f, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "ZARNREC 11\nengine=x\nmode.vsync=1\n");
    // The reader must stop directly behind the blank line, since the first record's tag follows at
    // once.
    EXPECT_EQ(fgetc(f), 0x01);
    fclose(f);
    const char* bad = "NOTREC 17\n";
    f = MemFile(std::vector<u8>(bad, bad + strlen(bad)));
    // A first line with another word is refused, although a number follows it.
    EXPECT_EQ(RecFmt_ReadMagic(f), -1);
    fclose(f);
}

// A snapshot chunk counts as whole only when its size comes again after the
// data and the closing mark follows; anything else is a chunk cut or damaged.
TEST(RecFileReader, AChunkIsWholeOnlyWithItsTrailer) {
    struct Case {
        const char* name;
        u32 size, trailerSize;
        const char* mark;
        bool cut;
        bool whole;
    } cases[] = {
        {"whole", 3, 3, "PANS", false, true},
        {"trailer one more", 3, 4, "PANS", false, false},
        {"trailer one less", 3, 2, "PANS", false, false},
        {"trailer zero", 3, 0, "PANS", false, false},
        {"wrong mark", 3, 3, "PANT", false, false},
        {"mark reversed", 3, 3, "SNAP", false, false},
        {"cut in the mark", 3, 3, "PANS", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes s;
        s.u8_('q').u32_(c.size).text("abc").u32_(c.trailerSize).text(c.mark);
        // Two bytes of the mark are missing, so the record is not complete and RecRead_Next itself
        // gives RK_END. With all the bytes there but wrong, it still gives RK_CHUNK, and only the
        // check below tells.
        if (c.cut) s.b.resize(s.b.size() - 2);
        FILE* f = MemFile(s.b);
        RecRecord r;
        RecRead_Next(f, 17, &r);
        if (c.cut) {
            EXPECT_EQ(r.kind, RK_END);
        } else {
            ASSERT_EQ(r.kind, RK_CHUNK);
            // Taken after the trailer has been passed over; the check has to go back to read it
            // and then return here.
            const long after = ftell(f);
            EXPECT_EQ(RecRead_ChunkComplete(f, r.chunkData, r.chunkSize), c.whole);
            EXPECT_EQ(ftell(f), after) << "the check leaves the reader where it was";
        }
        fclose(f);
    }
}

// A walk over a whole stream, laid out byte by byte as the format has it:
// a stream that ends inside a record is cut; one that ends at a record's end
// is whole, and says so for sure only with its end snapshot; the off-beat
// marker older builds closed with is told from the regular one on every
// 64th poll; bytes that are not what a recorder writes are damage, named at
// the offset of the record that holds them.
TEST(RecFileScan, TellsAFinishedStreamFromACutOrDamagedOne) {
    const auto poll = [](Bytes& s) { s.u8_(0x00); };
    const auto tick = [](Bytes& s, u32 t) { s.u8_(0x80).u32_(t).u32_(t * 16).u64_(0x1234 + t); };
    const auto sync = [](Bytes& s, u32 polls, u32 ticks) { s.u8_(0x60).text("CNYS").u32_(polls).u32_(ticks); };
    // Two ticks of two polls each, thinned by `every`; closed by a marker.
    const auto stream = [&](int every, u32 closingTicks) {
        Bytes s;
        // Polls 0 to 3, with a tick record where the number divides by `every`. With 2 only ticks
        // 0 and 2 are written, which puts the marker at 1 + 17 + 1 + 1 + 17 + 1 = 38. A closing
        // count of 4 is then accepted though the last tick seen is 2; a count of 6 is not.
        for (u32 t = 0; t < 4; t++) {
            poll(s);
            if (t % every == 0) tick(s, t);
        }
        sync(s, 4, closingTicks);
        return s;
    };
    // 63 polls of a tick each, then a 64th poll and its regular marker.
    const auto beat = [&] {
        Bytes s;
        for (u32 t = 0; t < 63; t++) {
            poll(s);
            tick(s, t);
        }
        // The 64th poll has no tick behind it, so its marker counts 64 polls but 63 ticks.
        poll(s);
        sync(s, 64, 63);
        return s;
    };
    // Works on a copy and returns bare bytes, so a case that adds to or cuts the result wraps it
    // in Bytes again.
    const auto endSnap = [](Bytes s) { s.u8_('q').u32_(3).text("abc").u32_(3).text("PANS"); return s.b; };
    // Taking off 13 bytes removes exactly the marker and leaves a stream that ends at a record; 13
    // + 5 reaches into the digest of the last tick.
    const auto cutBy = [](Bytes s, size_t n) { s.b.resize(s.b.size() - n); return s.b; };
    const struct {
        const char* name;
        std::vector<u8> bytes;
        // closed is false for a cut stream and for a damaged one alike; damageAt tells them apart,
        // as a cut leaves it at -1.
        bool closed, endSnapshot, closingMarker;
        // Counted from the stream's first byte, and naming the start of the record at fault rather
        // than the field: a bad key inside the first poll is reported at 0.
        long damageAt;
        const char* says;
    } cases[] = {
        {"closed by an off-beat marker", stream(1, 4).b, true, false, true, -1, ""},
        {"thinned to every second tick", stream(2, 4).b, true, false, true, -1, ""},
        {"no marker at its end", cutBy(stream(1, 4), 13), true, false, false, -1, ""},
        {"cut inside the last marker", cutBy(stream(1, 4), 1), false, false, false, -1, ""},
        {"cut inside a tick record", cutBy(stream(1, 4), 13 + 5), false, false, false, -1, ""},
        {"the 64th poll's marker last", beat().b, true, false, false, -1, ""},
        {"the 64th poll's marker, then an off-beat one",
         [&] { Bytes s = beat(); sync(s, 64, 63); return s.b; }(), true, false, true, -1, ""},
        {"the 64th poll's marker, then an end snapshot", endSnap(beat()), true, true, false, -1, ""},
        {"cut inside the end snapshot", cutBy(Bytes{endSnap(beat())}, 2), false, false, false, -1, ""},
        {"last marker one poll over", [&] { Bytes s = stream(1, 4); s.b[s.b.size() - 8] = 5; return s.b; }(), false,
         false, false, 72, "a sync marker counts 5 polls where the stream before it holds 4"},
        {"last marker a tick short", stream(1, 3).b, false, false, false, 72,
         "a sync marker counts 3 ticks where the stream before it holds 4"},
        {"last marker a tick over", stream(1, 5).b, false, false, false, 72,
         "a sync marker counts 5 ticks where the stream holds 4"},
        {"thinned, last marker a step over", stream(2, 6).b, false, false, false, 38,
         "a sync marker counts 6 ticks where the stream holds 3"},
        {"a byte that opens no record", [&] { Bytes s = stream(1, 4); s.b.insert(s.b.begin() + 18, '!'); return s.b; }(),
         false, false, false, 18, "byte 0x21 opens no record"},
        {"a tick numbered twice", [&] { Bytes s; poll(s); tick(s, 0); poll(s); tick(s, 0); sync(s, 2, 1); return s.b; }(),
         false, false, false, 19, "a tick record numbers tick 0 after tick 0"},
        {"a key past the table", [&] { Bytes s; s.u8_(0x01).u8_(1).u16_(384).u8_(1); tick(s, 0); sync(s, 1, 1); return s.b; }(),
         false, false, false, 0, "a poll record changes key 384, past the key table's 0..383"},
        {"the last key of the table",
         [&] { Bytes s; s.u8_(0x01).u8_(1).u16_(383).u8_(1); tick(s, 0); sync(s, 1, 1); return s.b; }(), true, false,
         true, -1, ""},
        {"a menu sample past 31",
         [&] { Bytes s; s.u8_(0x10).u8_(32); tick(s, 0); sync(s, 1, 1); return s.b; }(), false, false, false, 0,
         "a poll record's menu sample 32 is past 31"},
        {"an end snapshot", endSnap(stream(1, 4)), true, true, true, -1, ""},
        {"a byte after the end snapshot",
         [&] { Bytes s{endSnap(stream(1, 4))}; s.u8_(0); return s.b; }(), false, false, false, 101,
         "1 byte(s) follow the end snapshot"},
        {"a start snapshot in the stream",
         [&] { Bytes s = stream(1, 4); s.u8_('p').u32_(3).text("abc").u32_(3).text("PANS"); return s.b; }(), false,
         false, false, 85, "a start snapshot stands inside the stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three bytes stand before the stream so that offsets in the file and in the stream
        // differ.
        std::vector<u8> file = {'h', '\n', '\n'};
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        FILE* f = MemFile(file);
        fseek(f, 3, SEEK_SET);
        // The scan is told where the stream starts and must put the file back there, so that
        // records can be read from their beginning afterwards.
        const RecScan scan = RecRead_Scan(f, 3, 17);
        EXPECT_EQ(ftell(f), 3) << "the file is left where it was";
        fclose(f);
        EXPECT_EQ(scan.closed, c.closed);
        EXPECT_EQ(scan.endSnapshot, c.endSnapshot);
        EXPECT_EQ(scan.closingMarker, c.closingMarker);
        // Damage is reported as an offset in the file, hence the 3 added to the table's number; -1
        // means none and is not shifted.
        EXPECT_EQ(scan.damageAt, c.damageAt < 0 ? -1 : c.damageAt + 3);
        EXPECT_STREQ(scan.damage, c.says);
    }
}
