// Crash report: the line formatters and block layout as pure functions, and death tests
// that run helper processes which install the handler and fault in various ways.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crash_report.h"
#include "tests/test_paths.h"

namespace {

// ---- pure formatters ------------------------------------------------------------------

std::string Hex(u64 v) {
    // The empty prefix leaves only the number in the line. The string is built from len, so
    // nothing here relies on a terminating zero.
    CrashLine l;
    CrashLine_Begin(&l, "");
    CrashLine_Hex(&l, v);
    return std::string(l.text, l.len);
}

// Signed counterpart of Hex, built the same way: a line with an empty prefix that holds nothing
// but the number.
std::string Dec(s64 v) {
    CrashLine l;
    CrashLine_Begin(&l, "");
    CrashLine_Dec(&l, v);
    return std::string(l.text, l.len);
}

TEST(CrashLine, NumbersAreFormattedByHand) {
    // Zero still prints one digit, and leading zeros are dropped. The last two rows set the top
    // bit, which must not be taken for a sign, and fill all sixteen digits.
    const struct { u64 v; const char* text; } hex[] = {
        {0, "0x0"}, {0x10, "0x10"}, {0xabcdef, "0xabcdef"}, {0x8000000000000000ull, "0x8000000000000000"},
        {~0ull, "0xffffffffffffffff"},
    };
    for (const auto& c : hex) EXPECT_EQ(Hex(c.v), c.text);
    // LLONG_MIN is the awkward value: its magnitude does not fit in an s64, so a formatter that
    // simply negated its argument would overflow.
    const struct { s64 v; const char* text; } dec[] = {
        {0, "0"}, {7, "7"}, {-1, "-1"}, {-32768, "-32768"}, {1234567890123, "1234567890123"},
        {LLONG_MAX, "9223372036854775807"}, {LLONG_MIN, "-9223372036854775808"},
    };
    for (const auto& c : dec) EXPECT_EQ(Dec(c.v), c.text);
    CrashLine l;
    CrashLine_Begin(&l, "id=");
    // Unlike Hex, the byte form keeps both digits of each byte and has no 0x: 0x00 gives "00" and
    // 0x0f gives "0f", so the four bytes give exactly eight digits.
    const u8 bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    CrashLine_Bytes(&l, bytes, 4);
    EXPECT_EQ(std::string(l.text, l.len), "id=000fa0ff");
}

// Stands in for the log as the report's output. raw keeps the exact bytes for length checks, and
// lines keeps the same text without newlines for comparing. Each call must deliver one complete
// line, so a line written in pieces would fail here.
struct Capture {
    std::vector<std::string> lines;
    std::string raw;
    static void Write(void* user, const char* bytes, u32 len) {
        // The pointer that NewReport stored in the report's user field comes back here.
        auto* c = (Capture*)user;
        c->raw.append(bytes, len);
        std::string s(bytes, len);
        EXPECT_EQ(s.back(), '\n');
        s.pop_back();
        c->lines.push_back(s);
    }
};

// The module table is large; tests keep their report on the heap.
std::unique_ptr<CrashReport> NewReport(Capture* cap) {
    auto r = std::make_unique<CrashReport>();
    // The clearing has to come before write and user are set, as it would wipe them. Only a
    // pointer to the capture is stored, so the capture must outlive the report.
    memset(r.get(), 0, sizeof *r);
    r->write = Capture::Write;
    r->user = cap;
    return r;
}

// The prefix takes 6 characters, so 505 of the 600 x's fit before the limit of 511. The hex number
// added afterwards must leave the full line unchanged, and the newline comes on top at write time,
// which makes 512 bytes.
TEST(CrashLine, LongLinesAreCutAt511AndKeepTheirNewline) {
    Capture cap;
    auto r = NewReport(&cap);
    CrashLine l;
    CrashLine_Begin(&l, "CRASH ");
    CrashLine_Str(&l, std::string(600, 'x').c_str());
    CrashLine_Hex(&l, 0x1234);
    EXPECT_EQ(l.len, 511u);
    CrashLine_Write(r.get(), &l);
    ASSERT_EQ(cap.raw.size(), 512u);
    EXPECT_EQ(cap.raw, "CRASH " + std::string(505, 'x') + "\n");
}

// The addr field depends on hasAddr and not on the value: address 0 is printed for SIGSEGV, while
// SIGABRT has no such field. CRASH_ACCESS_NONE drops the access field, and a signal without a
// known name shows as "?". The tid of 4294967295 checks that it is printed unsigned.
TEST(CrashBlock, SignalLineLayout) {
    const struct {
        int sig; bool hasAddr; u64 addr; int access; bool main; u32 tid; const char* text;
    } cases[] = {
        {SIGSEGV, true, 0x10, CRASH_ACCESS_WRITE, true, 4242,
         "CRASH signal 11 SIGSEGV addr=0x10 access=write thread=main tid=4242"},
        {SIGBUS, true, 0x7f0000001000, CRASH_ACCESS_READ, false, 7,
         "CRASH signal 7 SIGBUS addr=0x7f0000001000 access=read thread=other tid=7"},
        {SIGSEGV, true, 0x0, CRASH_ACCESS_EXECUTE, true, 1, "CRASH signal 11 SIGSEGV addr=0x0 access=execute thread=main tid=1"},
        {SIGFPE, true, 0x401234, CRASH_ACCESS_NONE, true, 99, "CRASH signal 8 SIGFPE addr=0x401234 thread=main tid=99"},
        {SIGILL, true, 0x401000, CRASH_ACCESS_NONE, false, 4294967295u,
         "CRASH signal 4 SIGILL addr=0x401000 thread=other tid=4294967295"},
        {SIGABRT, false, 0, CRASH_ACCESS_NONE, true, 12, "CRASH signal 6 SIGABRT thread=main tid=12"},
        {SIGUSR1, true, 0x5, CRASH_ACCESS_NONE, false, 3, "CRASH signal 10 ? addr=0x5 thread=other tid=3"},
    };
    for (const auto& c : cases) {
        Capture cap;
        auto r = NewReport(&cap);
        CrashBlock_Signal(r.get(), c.sig, c.hasAddr, c.addr, c.access, c.main, c.tid);
        ASSERT_EQ(cap.lines.size(), 1u);
        EXPECT_EQ(cap.lines[0], c.text);
    }
    Capture cap;
    auto r = NewReport(&cap);
    // An empty version still leaves its separating space, hence the two spaces before "abc" in the
    // expected line.
    CrashBlock_Build(r.get(), "", "abc");
    CrashBlock_Regs(r.get(), 0x401000, 0, 0x7ffc0000);
    EXPECT_EQ(cap.lines, (std::vector<std::string>{"CRASH build  abc Linux x86_64",
                                                    "CRASH reg pc=0x401000 fp=0x0 sp=0x7ffc0000"}));
}

// Builds a module record covering base up to, but not including, base + size. The id must fit the
// record's id array, since the copy has no bound of its own; an empty id stands for a module
// without a build-id.
CrashModule Module(const char* name, u64 base, u64 size, std::vector<u8> id = {}) {
    CrashModule m = {};
    m.base = m.start = base;
    m.end = base + size;
    snprintf(m.name, sizeof m.name, "%s", name);
    m.idLen = (u8)id.size();
    for (size_t i = 0; i < id.size(); i++) m.id[i] = id[i];
    return m;
}

// Frame numbering: 00..31 as found, then either the rest or a skipped count and the last 16.
TEST(CrashBlock, FrameNumberingAcrossTheRing) {
    // The first 32 frames are printed and the last 16 are kept, so up to 48 frames nothing is
    // lost. Beyond that the skipped count is frames - 48: 49 gives 1, 100 gives 52 and 1047 gives
    // 999.
    const struct { u32 frames; u32 skipped; } cases[] = {
        {1, 0}, {32, 0}, {33, 0}, {40, 0}, {48, 0}, {49, 1}, {100, 52}, {1047, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        Capture cap;
        auto r = NewReport(&cap);
        CrashBlock_Begin(r.get());
        // No module was added, so frames print as bare addresses. Each address differs by its
        // frame number, so a frame printed out of order or under the wrong number shows up.
        for (u32 k = 0; k < c.frames; k++) CrashBlock_Frame(r.get(), 0x1000 + k);
        CrashBlock_EndFrames(r.get());
        std::vector<std::string> expect = {"CRASH ==== fatal signal ===="};
        auto frame = [&](u32 k) {
            char buf[64];
            snprintf(buf, sizeof buf, "CRASH frame %02u 0x%x", k, 0x1000 + k);
            expect.push_back(buf);
        };
        for (u32 k = 0; k < c.frames && k < 32; k++) frame(k);
        if (c.skipped) expect.push_back("CRASH frames skipped " + std::to_string(c.skipped));
        // With 100 frames the numbers resume at 84 and end at 99, as if the skipped ones had been
        // printed. With 40 frames they run on from 32 to 39, and with 32 or fewer this loop does
        // nothing.
        for (u32 k = c.skipped ? c.frames - 16 : 32; k < c.frames; k++) frame(k);
        EXPECT_EQ(cap.lines, expect);
    }
}

TEST(CrashBlock, FramesNameModulesAndOnlyUsedModulesAreListed) {
    Capture cap;
    auto r = NewReport(&cap);
    CrashModule engine = Module("zarnix", 0x400000, 0x10000, {0xde, 0xad, 0xbe, 0xef});
    CrashModule libc = Module("libc.so.6", 0x7f0000000000, 0x200000, {0x01, 0x02});
    CrashModule unused = Module("libm.so.6", 0x7f1000000000, 0x1000, {0x03});
    CrashModule noname = Module("", 0x7f2000000000, 0x1000);
    for (auto* m : {&engine, &libc, &unused, &noname}) ASSERT_TRUE(CrashReport_AddModule(r.get(), m));
    CrashBlock_Begin(r.get());
    // This prints the engine's module line at once, ahead of the frames. The index it returns goes
    // to CrashBlock_Modules later, so that the same module is not listed a second time.
    const int engineIndex = CrashBlock_EngineModule(r.get(), 0x400123);
    EXPECT_EQ(engineIndex, 0);
    CrashBlock_Frame(r.get(), 0x400010);
    CrashBlock_Frame(r.get(), 0x7f0000001234);
    CrashBlock_Frame(r.get(), 0x7f2000000010);
    CrashBlock_Frame(r.get(), 0x12345);  // outside every module
    // These are frames 4 to 39, so the libm frame after them is number 40. Of the 41 frames, 32
    // are printed directly and 9 come out of the ring, with none skipped.
    for (int k = 4; k < 40; k++) CrashBlock_Frame(r.get(), 0x400000 + k);
    CrashBlock_Frame(r.get(), 0x7f1000000000);  // late frame, kept in the ring, still marks its module
    CrashBlock_EndFrames(r.get());
    CrashBlock_Modules(r.get(), engineIndex);
    CrashBlock_Chain(r.get(), "filter");
    CrashBlock_End(r.get());
    // The sum is the opening line, the engine's module line, 41 frames, three other modules, then
    // the chain and end lines: 48 in all. The fourth module, libm, is here only because of its
    // late frame.
    ASSERT_EQ(cap.lines.size(), 1u + 1 + 41 + 3 + 2);
    EXPECT_EQ(cap.lines[1], "CRASH module zarnix base=0x400000 id=deadbeef");
    EXPECT_EQ(cap.lines[2], "CRASH frame 00 zarnix+0x10");
    EXPECT_EQ(cap.lines[3], "CRASH frame 01 libc.so.6+0x1234");
    EXPECT_EQ(cap.lines[4], "CRASH frame 02 +0x10");
    // A module without a name leaves the part before the plus sign empty in a frame line, while
    // the module list shows "?" for it and "none" for its missing id.
    EXPECT_EQ(cap.lines[5], "CRASH frame 03 0x12345");
    EXPECT_EQ(cap.lines[42], "CRASH frame 40 libm.so.6+0x0");
    EXPECT_EQ(cap.lines[43], "CRASH module libc.so.6 base=0x7f0000000000 id=0102");
    EXPECT_EQ(cap.lines[44], "CRASH module libm.so.6 base=0x7f1000000000 id=03");
    EXPECT_EQ(cap.lines[45], "CRASH module ? base=0x7f2000000000 id=none");
    EXPECT_EQ(cap.lines[46], "CRASH chain filter");
    EXPECT_EQ(cap.lines[47], "CRASH ==== end ====");

    // A new report starts with no module marked.
    cap.lines.clear();
    // The four modules are still in the table, and -1 exempts none of them as the engine, so any
    // mark left from the first report would appear as an extra line after the opening one.
    CrashBlock_Begin(r.get());
    CrashBlock_Modules(r.get(), -1);
    EXPECT_EQ(cap.lines.size(), 1u);
}

TEST(CrashBlock, ModuleTableHolds2048Images) {
    Capture cap;
    auto r = NewReport(&cap);
    CrashModule m = Module("x", 0x1000, 0x10);
    // The same image is added each time: duplicates are accepted and fill slots like any other,
    // and a lookup gives the first match, index 0. The image spans 0x1000 up to 0x1010, so 0x100f
    // is its last address and 0x1010 is already outside.
    for (int i = 0; i < CRASH_MAX_MODULES; i++) ASSERT_TRUE(CrashReport_AddModule(r.get(), &m));
    EXPECT_FALSE(CrashReport_AddModule(r.get(), &m));
    EXPECT_EQ(CrashReport_FindModule(r.get(), 0x100f), 0);
    EXPECT_EQ(CrashReport_FindModule(r.get(), 0x1010), -1);
}

// ---- state ----------------------------------------------------------------------------

TEST(CrashState, GroupsByNameAndPrintsEachWidth) {
    static s8 a = -1;
    static u8 b = 255;
    static s16 c = -32768;
    static u16 d = 65535;
    static s32 h[3] = {1, -2, 3};
    static u32 e = 4000000000u;
    static s64 f = -5;
    static u64 g = 0xdeadbeef;
    static s32 x = 9;
    CrashStateVar vars[CRASH_MAX_STATE + 1];
    u32 n = 0;
    // The last two arguments are the size in bytes and whether the value is signed. The values sit
    // at the edges of their types, so a wrong width or sign changes the printed text: read as
    // signed, b would come out as -1 instead of 255.
    CrashState_Add(vars, &n, "a", &a, 1, 1);
    CrashState_Add(vars, &n, "b", &b, 1, 0);
    CrashState_Add(vars, &n, "c", &c, 2, 1);
    CrashState_Add(vars, &n, "d", &d, 2, 0);
    for (s32& v : h) CrashState_Add(vars, &n, "hero", &v, 4, 1);
    CrashState_Add(vars, &n, "e", &e, 4, 0);
    CrashState_Add(vars, &n, "f", &f, 8, 1);
    CrashState_Add(vars, &n, "g", &g, 3, 0);  // any other size reads 8 bytes
    CrashState_Add(vars, &n, "hero", &x, 4, 1);  // same name, not adjacent: a group of its own
    EXPECT_EQ(n, 11u);
    // continues is 1 when an entry has the same name as the one just before it. That holds for the
    // second and third hero values, at 5 and 6, but not for the hero at 10, which follows "g".
    const u8 continues[] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    for (u32 i = 0; i < n; i++) EXPECT_EQ(vars[i].continues, continues[i]) << i;
    Capture cap;
    auto r = NewReport(&cap);
    CrashBlock_State(r.get(), vars, n);
    ASSERT_EQ(cap.lines.size(), 1u);
    // Adjacent entries of one name share a single "name=" with commas between the values. The g
    // entry prints in hex, unlike the unsigned values of 1, 2 and 4 bytes.
    EXPECT_EQ(cap.lines[0],
              "CRASH state a=-1 b=255 c=-32768 d=65535 hero=1,-2,3 e=4000000000 f=-5 g=0xdeadbeef hero=9");
    // Values are read at report time, not at registration.
    h[1] = 77;
    cap.lines.clear();
    CrashBlock_State(r.get(), vars, n);
    EXPECT_NE(cap.lines[0].find("hero=1,77,3"), std::string::npos);

    // With no variables there must be no line at all, not a bare "CRASH state".
    cap.lines.clear();
    CrashBlock_State(r.get(), vars, 0);
    EXPECT_TRUE(cap.lines.empty());

    // Starting from 11 entries, these calls would bring the count to 40. Once the table is full,
    // further calls must leave n at the limit.
    for (u32 i = n; i < 40; i++) CrashState_Add(vars, &n, "more", &x, 4, 1);
    EXPECT_EQ(n, (u32)CRASH_MAX_STATE);
}

// A new group starts a new line once the line holds more than 416 characters; a group is
// never split, and a line is cut at 511 characters.
TEST(CrashState, LongStateSpreadsOverLines) {
    // All entries share this one variable, because only the lengths of the names matter here.
    static s32 zero = 0;
    const std::string n100 = std::string(99, 'n');
    const std::string n400 = std::string(400, 'x');
    const std::string n500 = std::string(500, 'y');
    // The list is completed before any c_str() is taken from it, since the cases hold bare
    // pointers into these strings. The names differ in their last digit, so neighbours do not
    // merge into one group.
    std::vector<std::string> names;
    for (int i = 0; i < 10; i++) names.push_back(n100 + char('0' + i));
    struct Case { std::vector<const char*> names; std::vector<std::string> lines; };
    auto item = [&](int i) { return names[i] + "=0"; };
    std::vector<Case> cases;
    // " <100 chars>=0" is 103 characters: after four the line holds 11 + 4*103 = 423 > 416.
    {
        Case c;
        for (int i = 0; i < 10; i++) c.names.push_back(names[i].c_str());
        // After three items the line holds 11 + 3*103 = 320 characters, so a fourth is still
        // added. The break comes only before the fifth, and the last line takes the two that
        // remain.
        c.lines = {"CRASH state " + item(0) + " " + item(1) + " " + item(2) + " " + item(3),
                   "CRASH state " + item(4) + " " + item(5) + " " + item(6) + " " + item(7),
                   "CRASH state " + item(8) + " " + item(9)};
        cases.push_back(c);
    }
    // 11 + 1 + 400 + 2 = 414: the "g" group still joins that line and keeps all its values.
    {
        Case c;
        // Once the g group has joined, the line holds 414 + 4 + 3*2 = 424 characters, so "h"
        // starts a new one. The length is checked between groups, not between the values of a
        // group.
        c.names = {n400.c_str(), "g", "g", "g", "g", "h"};
        c.lines = {"CRASH state " + n400 + "=0 g=0,0,0,0", "CRASH state h=0"};
        cases.push_back(c);
    }
    // One group longer than a line is cut at 511 characters.
    {
        Case c;
        // Two entries of the same name form one group of 12 + 500 + 4 = 516 characters. The cut
        // takes the last five: the final y and the whole "=0,0".
        c.names = {n500.c_str(), n500.c_str()};
        c.lines = {("CRASH state " + n500 + "=0,0").substr(0, 511)};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        CrashStateVar vars[CRASH_MAX_STATE];
        u32 n = 0;
        for (const char* name : c.names) CrashState_Add(vars, &n, name, &zero, 4, 1);
        Capture cap;
        auto r = NewReport(&cap);
        CrashBlock_State(r.get(), vars, n);
        EXPECT_EQ(cap.lines, c.lines);
    }
}

// ---- module records -------------------------------------------------------------------

std::vector<u8> Note(u32 type, const char* name, std::vector<u8> desc) {
    // Builds one ELF note: three little-endian words for name size, descriptor size and type, then
    // the name and the descriptor, each padded with zeros to a multiple of 4. The sizes stored are
    // those before padding, and the name size counts its terminating zero, so "GNU" has size 4 and
    // needs no padding.
    std::vector<u8> out;
    auto put32 = [&](u32 v) { for (int i = 0; i < 4; i++) out.push_back((u8)(v >> (8 * i))); };
    const u32 namesz = (u32)strlen(name) + 1;
    put32(namesz);
    put32((u32)desc.size());
    put32(type);
    for (u32 i = 0; i < namesz; i++) out.push_back((u8)name[i]);
    while (out.size() % 4) out.push_back(0);
    out.insert(out.end(), desc.begin(), desc.end());
    while (out.size() % 4) out.push_back(0);
    return out;
}

TEST(CrashModule, BuildIdFromNotes) {
    std::vector<u8> id20(20), id40(40);
    for (int i = 0; i < 20; i++) id20[i] = (u8)(0xa0 + i);
    for (int i = 0; i < 40; i++) id40[i] = (u8)i;
    // The first list is taken by value, so appending to it leaves the caller's abiTag intact for
    // the later "none" case.
    auto cat = [](std::vector<u8> a, const std::vector<u8>& b) { a.insert(a.end(), b.begin(), b.end()); return a; };
    const std::vector<u8> abiTag = Note(NT_GNU_ABI_TAG, "GNU", {0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
    const std::vector<u8> buildId = Note(NT_GNU_BUILD_ID, "GNU", id20);
    // A build-id counts only when both the type and the owner "GNU" match. In the truncated case
    // the header still promises 20 bytes but only 16 are there, so the note must be refused
    // instead of read past its end. A 40-byte id keeps its first 32 bytes, which is the size of
    // out.
    const struct { const char* what; std::vector<u8> notes; std::vector<u8> id; } cases[] = {
        {"after another note", cat(abiTag, buildId), id20},
        {"alone", buildId, id20},
        {"longer than 32 bytes", Note(NT_GNU_BUILD_ID, "GNU", id40), std::vector<u8>(id40.begin(), id40.begin() + 32)},
        {"other owner", Note(NT_GNU_BUILD_ID, "XYZ", id20), {}},
        {"none", abiTag, {}},
        {"truncated", std::vector<u8>(buildId.begin(), buildId.end() - 4), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u8 out[32] = {};
        const u32 n = CrashModule_BuildId(c.notes.data(), c.notes.size(), out);
        EXPECT_EQ(std::vector<u8>(out, out + n), c.id);
    }
}

TEST(CrashModule, RecordFromProgramHeaders) {
    // The array plays a module loaded in memory. Its own address serves as the load bias, so a
    // p_vaddr of 0x40 leads to the note copied to image + 0x40.
    alignas(8) u8 image[0x200] = {};
    const std::vector<u8> note = Note(NT_GNU_BUILD_ID, "GNU", {0x12, 0x34, 0xab});
    memcpy(image + 0x40, note.data(), note.size());
    Elf64_Phdr ph[3] = {};
    // The two loadable segments cover 0x20 to 0x80 and 0x100 to 0x180. The record must run from
    // the lowest start to the highest end, gap included, while base stays the bias itself and not
    // the first segment's address.
    ph[0].p_type = PT_LOAD, ph[0].p_vaddr = 0x20, ph[0].p_memsz = 0x60;
    ph[1].p_type = PT_NOTE, ph[1].p_vaddr = 0x40, ph[1].p_filesz = note.size();
    ph[2].p_type = PT_LOAD, ph[2].p_vaddr = 0x100, ph[2].p_memsz = 0x80;
    const u64 bias = (u64)(uintptr_t)image;
    // Only the part after the last slash or backslash is kept. An empty path and a null one both
    // give an empty name, and the record is still made.
    const struct { const char* path; const char* name; } names[] = {
        {"/usr/lib/x86_64-linux-gnu/libSDL3.so.0", "libSDL3.so.0"},
        {"C:\\games\\zarn.exe", "zarn.exe"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : names) {
        CrashModule m;
        ASSERT_TRUE(CrashModule_FromImage(&m, bias, ph, 3, c.path));
        EXPECT_STREQ(m.name, c.name);
        EXPECT_EQ(m.base, bias);
        EXPECT_EQ(m.start, bias + 0x20);
        EXPECT_EQ(m.end, bias + 0x180);
        EXPECT_EQ(std::vector<u8>(m.id, m.id + m.idLen), (std::vector<u8>{0x12, 0x34, 0xab}));
    }
    CrashModule m;
    // The name is cut to 63 characters and still ends in a zero, as the string built from m.name
    // relies on it.
    const std::string longName = "/lib/" + std::string(100, 'q');
    ASSERT_TRUE(CrashModule_FromImage(&m, bias, ph, 3, longName.c_str()));
    EXPECT_EQ(std::string(m.name), std::string(63, 'q'));
    EXPECT_FALSE(CrashModule_FromImage(&m, bias, ph + 1, 1, "x"));  // nothing loadable
}

// ---- death tests ------------------------------------------------------------------------

struct VictimRun {
    int status = 0;
    bool finished = false;
    pid_t pid = 0;
    std::string log, err;
    std::string elsewhere;   // the file a log that is a link leads to, afterwards
};

// A file that cannot be opened reads as an empty string, so callers see a missing file and an
// empty one alike.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the victim in a fresh folder; the log starts with one line of an earlier writer.
// With logIsLink, the log's name is a link to a file elsewhere.
VictimRun RunVictim(const char* victim, const std::string& mode, bool withLog, bool logIsLink = false) {
    namespace fs = std::filesystem;
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/zarn_crash_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string logPath = dir + "/brellin.log", errPath = dir + "/stderr.txt";
    const std::string elsewhere = dir + "/elsewhere.txt";
    if (logIsLink) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are in
        // the file before the victim starts.
        std::ofstream(elsewhere) << "precious data";
        fs::create_symlink(elsewhere, logPath);
    } else {
        std::ofstream(logPath) << "[INFO] earlier line\n";
    }
    VictimRun run;
    run.pid = fork();
    if (run.pid == 0) {
        // In the child, both output streams go to one file before the exec, so whatever the victim
        // prints can be checked afterwards.
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        dup2(fd, 1);
        // Without a log the argument is passed empty instead of left out, so the victim's argument
        // count stays the same.
        const std::string logArg = withLog ? logPath : "";
        execl(victim, victim, mode.c_str(), logArg.c_str(), (char*)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and buffered output inherited
        // from the test process, and the plain exit code then fails CheckReport's demand for a
        // death by signal.
        _exit(127);
    }
    // Safety net against a hung handler; not a measurement.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (true) {
        // WNOHANG makes this return 0 while the victim is still running, so the loop can also
        // watch the deadline.
        const pid_t w = waitpid(run.pid, &run.status, WNOHANG);
        if (w == run.pid) { run.finished = true; break; }
        if (std::chrono::steady_clock::now() > deadline) {
            // finished stays false, which is how callers tell this kill from the victim's own
            // death. The blocking waitpid then reaps the child so that no zombie is left.
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &run.status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The files are read after the victim has ended and before its folder is removed.
    run.log = ReadFile(logPath);
    run.err = ReadFile(errPath);
    if (logIsLink) run.elsewhere = ReadFile(elsewhere);
    fs::remove_all(dir);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// The build-id the linker wrote into the program's notes, read straight from the file.
std::string FileBuildId(const char* path) {
    // Walks the program headers to each PT_NOTE segment and returns the id as lowercase hex, in
    // the form the report prints. The result is empty when the file is shorter than an ELF header
    // or has no such note.
    const std::string f = ReadFile(path);
    if (f.size() < sizeof(Elf64_Ehdr)) return "";
    Elf64_Ehdr eh;
    memcpy(&eh, f.data(), sizeof eh);
    for (int i = 0; i < eh.e_phnum; i++) {
        Elf64_Phdr ph;
        memcpy(&ph, f.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_NOTE) continue;
        for (u64 pos = ph.p_offset; pos + 12 <= ph.p_offset + ph.p_filesz;) {
            u32 h[3];
            memcpy(h, f.data() + pos, 12);
            // The name and descriptor sizes are rounded up to a multiple of 4 to reach the next
            // field. For "GNU" with its zero, size 4, the descriptor starts 16 bytes after the
            // note.
            const u64 desc = pos + 12 + ((h[0] + 3) & ~3u);
            if (h[2] == NT_GNU_BUILD_ID && !memcmp(f.data() + pos + 12, "GNU", 4)) {
                std::string hex;
                for (u32 k = 0; k < h[1]; k++) {
                    char b[3];
                    snprintf(b, sizeof b, "%02x", (u8)f[desc + k]);
                    hex += b;
                }
                return hex;
            }
            pos = desc + ((h[1] + 3) & ~3u);
        }
    }
    return "";
}

// CheckReport expects this exact text as the fifth line of the report, for each victim and mode.
// It is well under 416 characters, so it stays on one line and the fixed positions after it hold.
const char* const kStateLine =
    "CRASH state island=-3 cube=12 new_cube=-1 cube_mode=0 chapter=-2 behaviour=200 cinema=1 fade=0 "
    "fps=50 timer=4000000000 hero=1500,-250,7 hero_angle=0,1024,-4096 life=-32768 body=4 anim=17 "
    "gen_anim=65535";

struct DeathCase {
    const char* victim;
    const char* mode;
    bool withLog;
    int signal;
    const char* cause;  // the signal line between the number and " thread=" ({h}: hex digits)
    bool mainThread;
    const char* chain;
    // False for the abort modes, where the signal is raised from inside the C library and the
    // interrupted instruction lies there.
    bool frameZeroInProgram;
    bool skipped;       // the walk is long enough for a "frames skipped" line
    bool nested;        // the walk itself faults
};

// GoogleTest finds this function through the type's namespace and uses it to print a failing case;
// without it the message would show raw bytes.
void PrintTo(const DeathCase& c, std::ostream* os) {
    *os << std::filesystem::path(c.victim).filename().string() << " " << c.mode << (c.withLog ? "" : " (no log)");
}

u64 ParseHex(const std::string& s) { return std::stoull(s, nullptr, 16); }

// Matches a whole line against a pattern in which "{h}" stands for lowercase hex digits,
// "{d}" for decimal digits and "{s}" for any non-space run; each is captured.
bool Match(const std::string& pattern, const std::string& text, std::vector<std::string>* caps) {
    // Cleared on every call, so a failed match also discards the captures of the previous one.
    // Copy what is needed before matching again.
    caps->clear();
    size_t p = 0, t = 0;
    while (p < pattern.size()) {
        // A placeholder takes as many fitting characters as it can and does not back up. The
        // pattern text after it must therefore begin with a character that does not fit, such as
        // the space after "{h}" in the register line.
        if (pattern[p] == '{' && p + 2 < pattern.size() && pattern[p + 2] == '}') {
            const char kind = pattern[p + 1];
            auto fits = [kind](char ch) {
                return kind == 'h' ? (isdigit((unsigned char)ch) || (ch >= 'a' && ch <= 'f'))
                       : kind == 'd' ? isdigit((unsigned char)ch) != 0
                                     : ch != ' ';
            };
            const size_t start = t;
            while (t < text.size() && fits(text[t])) t++;
            if (t == start) return false;
            caps->push_back(text.substr(start, t - start));
            p += 3;
        } else {
            if (t >= text.size() || text[t] != pattern[p]) return false;
            p++, t++;
        }
    }
    return t == text.size();
}

// Reads the report strictly in order: five fixed lines, the program's module, the frames, the
// nested line if expected, the other modules, chain and end. From the frames on, i is the position
// that each part hands to the next.
void CheckReport(const DeathCase& c, const VictimRun& run) {
    ASSERT_TRUE(run.finished) << "victim hung";
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status << "\n" << run.err;
    EXPECT_EQ(WTERMSIG(run.status), c.signal);

    // The report is looked for in one place only: the log when there is one, otherwise standard
    // error. With a log, standard error must stay free of report lines.
    std::vector<std::string> all = Lines(c.withLog ? run.log : run.err);
    if (c.withLog) {
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all[0], "[INFO] earlier line");  // appended, not rewritten
        all.erase(all.begin());
        EXPECT_EQ(run.err.find("CRASH "), std::string::npos);
    }
    std::vector<std::string> lines;
    for (const auto& l : all)
        if (l.rfind("CRASH ", 0) == 0) lines.push_back(l);
    // Exactly one block, every line of it a report line.
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "CRASH ==== fatal signal ===="), 1) << run.log << run.err;
    ASSERT_EQ(std::count(lines.begin(), lines.end(), "CRASH ==== end ===="), 1) << run.log << run.err;
    // The shortest report has the opening line, signal, build, registers, state, the program's
    // module, one frame, chain and end.
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines.front(), "CRASH ==== fatal signal ====");
    EXPECT_EQ(lines.back(), "CRASH ==== end ====");
    if (c.withLog) {
        EXPECT_EQ(lines.size(), all.size());
    }

    std::vector<std::string> m;
    const std::string cause = std::string("CRASH signal ") + std::to_string(c.signal) + " " + c.cause +
                              " thread={s} tid={d}";
    ASSERT_TRUE(Match(cause, lines[1], &m)) << lines[1];
    // The cause may contain a "{h}" of its own, which adds a capture in front, so thread and tid
    // are counted from the end.
    EXPECT_EQ(m[m.size() - 2], c.mainThread ? "main" : "other");
    // On Linux the first thread's id equals the process id, and execl keeps the id that fork
    // returned. The two must match for the main thread and differ for any other.
    EXPECT_EQ(std::stoul(m.back()) == (unsigned long)run.pid, c.mainThread) << "the main thread's id is the process id";
    const std::string faultAddr = m.size() > 2 ? m[0] : "";
    EXPECT_EQ(lines[2], "CRASH build 1.2.3 abc1234 Linux x86_64");
    ASSERT_TRUE(Match("CRASH reg pc=0x{h} fp=0x{h} sp=0x{h}", lines[3], &m)) << lines[3];
    const u64 pc = ParseHex(m[0]);
    if (std::string(c.mode) == "badstack") {
        EXPECT_EQ(m[2], "1000");
    }
    // An arithmetic fault's address is the instruction's own.
    if (c.signal == SIGFPE) {
        // m now holds the register captures, so m[0] is the pc; the fault address was copied out
        // before that match replaced it.
        EXPECT_EQ(faultAddr, m[0]);
    }
    EXPECT_EQ(lines[4], kStateLine);

    // The program's own module, identified by the build-id in its file.
    const std::string program = std::filesystem::path(c.victim).filename();
    const char* const moduleLine = "CRASH module {s} base=0x{h} id={s}";
    ASSERT_TRUE(Match(moduleLine, lines[5], &m)) << lines[5];
    EXPECT_EQ(m[0], program);
    EXPECT_EQ(m[2], FileBuildId(c.victim));
    // Collects module bases by name, so that frame 00's offset can be turned back into an address
    // at the end.
    std::map<std::string, u64> bases = {{program, ParseHex(m[1])}};

    // Frames: 00..31, then either the rest or a skipped count and 16 more.
    size_t i = 6;
    u32 next = 0, afterSkip = 0;
    bool sawSkip = false;
    std::set<std::string> named;
    std::string frame0Module;
    u64 frame0Offset = 0;
    for (; i < lines.size(); i++) {
        if (Match("CRASH frames skipped {d}", lines[i], &m)) {
            EXPECT_FALSE(sawSkip);
            EXPECT_EQ(next, 32u);
            sawSkip = true;
            // The count moves the expected number past the gap: after 32 printed frames and 52
            // skipped, the next must be 84.
            next += (u32)std::stoul(m[0]);
            continue;
        }
        if (!Match("CRASH frame {d} {s}", lines[i], &m)) break;
        EXPECT_EQ(std::stoul(m[0]), next) << lines[i];
        // Numbers are padded to two digits and grow beyond that: 7 is "07" and 132 keeps its
        // three.
        EXPECT_EQ(m[0].size(), next < 10 ? 2u : std::to_string(next).size()) << lines[i];
        // The search runs from the end, so plus signs in a module's own name, as in
        // libstdc++.so.6, stay part of the name.
        const size_t plus = m[1].rfind("+0x");
        if (plus != std::string::npos) {
            const std::string module = m[1].substr(0, plus);
            named.insert(module);
            if (next == 0) frame0Module = module, frame0Offset = ParseHex(m[1].substr(plus + 3));
        } else {
            EXPECT_EQ(m[1].rfind("0x", 0), 0u) << lines[i];
        }
        if (sawSkip) afterSkip++;
        next++;
    }
    EXPECT_GE(next, 1u);
    EXPECT_EQ(sawSkip, c.skipped);
    if (sawSkip) {
        EXPECT_EQ(afterSkip, 16u);
    }
    if (c.frameZeroInProgram) {
        EXPECT_EQ(frame0Module, program);
    }
    // This holds for the abort modes too, where the walk has to get out of the C library and back
    // into the program.
    EXPECT_TRUE(named.count(program)) << "no frame in the program itself";
    if (c.nested) {
        ASSERT_LT(i, lines.size());
        // A fault during the walk must not end the report: this line takes its place after the
        // frames found so far, and the remaining parts still follow.
        EXPECT_EQ(lines[i++], "CRASH nested SIGSEGV recovered in unwind");
    }
    // One module line for each other module a frame named.
    std::set<std::string> listed;
    for (; i < lines.size() && Match(moduleLine, lines[i], &m); i++) {
        EXPECT_TRUE(listed.insert(m[0]).second) << "listed twice: " << lines[i];
        EXPECT_NE(m[2], "none") << lines[i];
        bases[m[0]] = ParseHex(m[1]);
    }
    // The program's module was printed before the frames, so it is taken out first. Equal sets
    // then mean that no named module is missing and no unused one is listed.
    named.erase(program);
    EXPECT_EQ(listed, named);
    // Frame 00 is the interrupted instruction itself.
    ASSERT_TRUE(bases.count(frame0Module)) << frame0Module;
    // With a base of 0x400000 and an offset of 0x10, the pc must be 0x400010. A walk that began at
    // the caller would fail here.
    EXPECT_EQ(bases[frame0Module] + frame0Offset, pc);

    ASSERT_EQ(i + 2, lines.size()) << lines[i];
    EXPECT_EQ(lines[i], std::string("CRASH chain ") + c.chain);
}

#ifndef ZARN_CRASH_VICTIM
#error "the crash tests need the helper program's path"
#endif

// The chain column follows the signal: "return" for SIGABRT and "filter" for the others. Where the
// fault address cannot be known in advance, as in overflow, "{h}" accepts any.
const DeathCase kDeathCases[] = {
    // victim, mode, log, signal, cause, main, chain, frameZeroInProgram, skipped, nested
    {ZARN_CRASH_VICTIM, "null", true, SIGSEGV, "SIGSEGV addr=0x0 access=write", true, "filter", true, false, false},
    {ZARN_CRASH_VICTIM, "null", false, SIGSEGV, "SIGSEGV addr=0x0 access=write", true, "filter", true, false, false},
    {ZARN_CRASH_VICTIM, "page0", true, SIGSEGV, "SIGSEGV addr=0x10 access=write", true, "filter", true, false, false},
    {ZARN_CRASH_VICTIM, "abort", true, SIGABRT, "SIGABRT", true, "return", false, false, false},
    {ZARN_CRASH_VICTIM, "divzero", true, SIGFPE, "SIGFPE addr=0x{h}", true, "filter", true, false, false},
    {ZARN_CRASH_VICTIM, "overflow", true, SIGSEGV, "SIGSEGV addr=0x{h} access=write", true, "filter", true, true, false},
    {ZARN_CRASH_VICTIM, "deep", true, SIGSEGV, "SIGSEGV addr=0x0 access=write", true, "filter", true, true, false},
    {ZARN_CRASH_VICTIM, "badstack", true, SIGSEGV, "SIGSEGV addr=0x0 access=write", true, "filter", true, false, true},
    {ZARN_CRASH_VICTIM, "two", true, SIGSEGV, "SIGSEGV addr=0x0 access=write", false, "filter", true, false, false},
    {ZARN_CRASH_VICTIM, "thread-abort", true, SIGABRT, "SIGABRT", false, "return", false, false, false},
    // Built and linked like zarnix, sanitizers included when the project uses them.
    {ZARN_CRASH_VICTIM_ZARN, "page0", true, SIGSEGV, "SIGSEGV addr=0x10 access=write", true, "filter", true, false, false},
    {ZARN_CRASH_VICTIM_ZARN, "abort", true, SIGABRT, "SIGABRT", true, "return", false, false, false},
    {ZARN_CRASH_VICTIM_ZARN, "overflow", true, SIGSEGV, "SIGSEGV addr=0x{h} access=write", true, "filter", true, true, false},
};

class CrashDeath : public ::testing::TestWithParam<DeathCase> {};

TEST_P(CrashDeath, OneReportThenDeathByTheSignal) {
    const DeathCase& c = GetParam();
    const VictimRun run = RunVictim(c.victim, c.mode, c.withLog);
    CheckReport(c, run);
}

// A link put where the log is never leads the report elsewhere: the file it
// leads to keeps its bytes, and the report goes to standard error instead.
TEST(CrashDeathLog, AReportNeverFollowsALinkInTheLogsPlace) {
    // CheckReport does not fit here, as it expects the report in the log. The log's name is the
    // link, so reading it would only give the other file's text.
    const VictimRun run = RunVictim(ZARN_CRASH_VICTIM, "abort", true, true);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT);
    EXPECT_EQ(run.elsewhere, "precious data");
    EXPECT_NE(run.err.find("CRASH "), std::string::npos) << run.err;
}

// GoogleTest wants unique names made of letters, digits and underscores. The "_stderr" ending
// keeps the two "null" rows apart, and "thread-abort" becomes "thread_abort".
std::string CaseName(const ::testing::TestParamInfo<DeathCase>& info) {
    std::string name = std::filesystem::path(info.param.victim).filename().string() + "_" + info.param.mode +
                       (info.param.withLog ? "" : "_stderr");
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Victims, CrashDeath, ::testing::ValuesIn(kDeathCases), CaseName);

}  // namespace
