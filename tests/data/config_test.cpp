#include <gtest/gtest.h>
#include "data/atomicfile.h"
#include "data/config.h"
#include "tests/config_test_util.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace cfgtest;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        user = dir + "/zarn.cfg";
        layer = dir + "/layer.cfg";
        buffer.assign(65536, 0);
    }
    void TearDown() override {
        g_atomicWrite = savedWrite;
        if (BatchActive) DefFileBufferEndBatch();
        OrgPtrDef = nullptr;
        RemoveTree(dir);
    }
    // Loads text as the user's file into the test buffer.
    void Load(const std::string& text, s32 capacity = 65536) {
        WriteFile(user, text);
        ASSERT_TRUE(DefFileBufferInit(user.c_str(), buffer.data(), capacity));
    }
    std::string dir, user, layer;
    std::vector<char> buffer;
    s32 (*savedWrite)(s32, const void*, u32) = g_atomicWrite;
};

TEST_F(ConfigFile, LookupMatchesWholeKeysAndParsesValues) {
    struct Case {
        const char* text;
        const char* key;
        bool found;
        const char* value;
        std::optional<s32> number;  // DefFileBufferReadValue2; nullopt = reported missing
    };
    const Case cases[] = {
        {"Gamepad10: 10\r\nGamepad1: 1\r\n", "Gamepad1", true, "1", 1},
        {"Gamepad1: 1\r\nGamepad10: 10\r\n", "Gamepad10", true, "10", 10},
        {"Gamepad1: 1\r\nGamepad10: 10\r\n", "GAMEPAD1", true, "1", 1},
        {"Gamepad10: 10\r\n", "Gamepad1", false, "", std::nullopt},
        {"KeyX: 3\r\nKey 3\r\n", "Key", false, "", std::nullopt},
        {"   Speed  =  5 ; five\r\n", "speed", true, "5", 5},
        {"Empty:; nothing\r\n", "Empty", true, "", std::nullopt},
        {"A: 1\tHidden: 7\r\n", "Hidden", true, "7", 7},
        {"; Commented: 3\r\n", "Commented", false, "", std::nullopt},
        {"  ;Commented: 3\r\n", "Commented", false, "", std::nullopt},
        {"Hex: 1FH\r\n", "Hex", true, "1FH", 31},
        {"Hex: ffh\r\n", "Hex", true, "ffh", 255},
        {"Hex: h\r\n", "Hex", true, "h", 0},
        {"Hex: 4AH\r\n", "Hex", true, "4AH", 74},
        {"Num: 12abc\r\n", "Num", true, "12abc", 12},
        {"Num: -7 and more\r\n", "Num", true, "-7 and more", -7},
        {"Num: abc\r\n", "Num", true, "abc", 0},
        {"A: 1\nB: 2\n", "B", true, "2", 2},
        {"Dup: 1\r\nDup: 2\r\n", "Dup", true, "1", 1},
        {"Text:   two words  ; note\r\n", "Text", true, "two words", 0},
        {"Last: 9", "Last", true, "9", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        Load(c.text);
        EXPECT_EQ(ReadBufferString(c.key), c.found);
        EXPECT_STREQ(DefString, c.value);
        EXPECT_EQ(LenDefString, (s32)strlen(c.value));
        s32 n = -12345;
        EXPECT_EQ(DefFileBufferReadValue2(c.key, &n), c.number.has_value());
        EXPECT_EQ(n, c.number.value_or(-12345));
        EXPECT_EQ(DefFileBufferReadValueDefault(c.key, 77), c.number.value_or(77));
    }
}

TEST_F(ConfigFile, LongValueIsCutTo255Bytes) {
    Load("Long: " + std::string(300, 'x') + "\r\n");
    char out[256];
    EXPECT_TRUE(DefFileBufferReadString("Long", out));
    EXPECT_EQ(std::string(out), std::string(255, 'x'));
    DefFileBufferReadStringDefault("Missing", out, "fallback");
    EXPECT_STREQ(out, "fallback");
}

TEST_F(ConfigFile, LayerOriginsAndUserShadowing) {
    WriteFile(layer, "Both: 9\r\nLayerOnly: 3\r\nEmptyInLayer:\r\n");
    Load("Both: 1\r\nUserOnly: 2");
    EXPECT_EQ(DefFileBufferKeyOrigin("Both"), 1);  // before any layer: the file itself
    ASSERT_TRUE(DefFileBufferAppendFile(layer.c_str()));
    EXPECT_TRUE(LayersAttached);
    struct Case {
        const char* key;
        int origin;
        const char* value;
    };
    const Case cases[] = {
        {"Both", 1, "1"}, {"UserOnly", 1, "2"}, {"LayerOnly", 2, "3"}, {"EmptyInLayer", 2, ""}, {"Nowhere", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DefFileBufferKeyOrigin(c.key), c.origin);
        EXPECT_STREQ(DefString, c.value);
    }
    EXPECT_EQ(DefFileBufferKeyOrigin(nullptr), 0);
    // Nothing is written while a layer is attached.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DefFileBufferWriteString("Both", "5"));
    DefFileBufferBeginBatch();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DefFileBufferWriteString('Both'): buffer has read-only layers attached"), std::string::npos);
    EXPECT_NE(log.find("DefFileBufferBeginBatch: buffer has read-only layers attached"), std::string::npos);
    EXPECT_FALSE(BatchActive);
    EXPECT_EQ(ReadFile(user), "Both: 1\r\nUserOnly: 2");
}

TEST_F(ConfigFile, CapacityLimitsOfFileAndLayer) {
    const s32 cap = 64;
    WriteFile(user, std::string(cap - 3, 'a'));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DefFileBufferInit(user.c_str(), buffer.data(), cap));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Config     '" + user + "' is 61 bytes, more than the 60 a configuration file may be: its settings "
                  "are not read"),
              std::string::npos);
    EXPECT_EQ(OrgPtrDef, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DefFileBufferInit(user.c_str(), nullptr, cap));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DefFileBufferInit: NULL buffer pointer"),
              std::string::npos);

    WriteFile(user, "K: 1" + std::string(cap - 4 - 4, ' '));  // cap - 4 bytes: fits
    ASSERT_TRUE(DefFileBufferInit(user.c_str(), buffer.data(), cap));
    EXPECT_EQ(EndPtrDef - OrgPtrDef, 4);  // trailing blanks are not kept
    EXPECT_EQ(std::string(EndPtrDef, 3), std::string("\0 \0", 3));

    // A layer fits while size + text + 3 stays below the capacity.
    WriteFile(layer, std::string(cap - 4 - 3 - 1, 'L'));  // size + 4 + 3 = cap - 1
    EXPECT_TRUE(DefFileBufferAppendFile(layer.c_str()));
    ASSERT_TRUE(DefFileBufferInit(user.c_str(), buffer.data(), cap));
    WriteFile(layer, std::string(cap - 4 - 3, 'L'));  // size + 4 + 3 = cap
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DefFileBufferAppendFile(layer.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DefFileBufferAppendFile: no room for"), std::string::npos);
    EXPECT_FALSE(LayersAttached);
    EXPECT_TRUE(ReadBufferString("K"));
    // Missing and empty layers are refused too.
    WriteFile(layer, "");
    EXPECT_FALSE(DefFileBufferAppendFile(layer.c_str()));
    EXPECT_FALSE(DefFileBufferAppendFile((dir + "/missing").c_str()));
}

// A faulty file is loaded again by every writer (and first looked at for the
// window size): each fault is told once, in one line naming the file, and the
// first look says nothing. The same fault in a file written anew is told again.
TEST_F(ConfigFile, EachFaultOfAFileIsToldOnceNamingIt) {
    struct Case {
        const char* label;
        std::string text;
        s32 capacity;
        std::string line;
    };
    const Case cases[] = {
        {"first line of a megabyte", std::string(1 << 20, 'x') + "\r\nA: 1\r\n", 307712,
         "Config     '" + user + "' is 1048584 bytes, more than the 307708 a configuration file may be: its settings are "
         "not read"},
        {"NUL bytes", std::string("A: 1\r\n\0\0B: 2\r\n", 14), 65536,
         "Config     '" + user + "' holds NUL bytes, so it is no text file: its settings are not read (a copy is kept as '" +
             user + ".bad')"},
        {"long lines without a separator", std::string(600, 'j') + "\r\nA: 1\r\n", 65536,
         "Config     '" + user + "': 1 line(s) of over 512 bytes without a ':' are no settings and are left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        buffer.assign((size_t)std::max<s32>(c.capacity, 65536), 0);
        std::string log;
        for (int pass = 0; pass < 2; pass++) {
            WriteFile(user, pass ? c.text + "C: 3\r\n" : c.text);   // written anew for the second pass
            testing::internal::CaptureStderr();
            for (int load = 0; load < 4; load++) {
                std::vector<char> head(4096);
                bool cut = false;
                EXPECT_TRUE(DefFileBufferInitHead(user.c_str(), head.data(), (s32)head.size(), &cut));
                DefFileBufferInit(user.c_str(), buffer.data(), c.capacity);
            }
            log += testing::internal::GetCapturedStderr();
        }
        // One line for the file as first written, one for it written anew.
        EXPECT_EQ(log.find(c.line), log.find("Config     '")) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
        remove((user + ".bad").c_str());
    }
}

TEST_F(ConfigFile, LoadCleansCorruptContent) {
    // Embedded NUL: the whole file is ignored, and a copy of it is kept beside
    // it (over an older copy) before anything can replace it.
    const std::string corrupt("A: 1\r\nB\0: 2\r\n", 13);
    WriteFile(user + ".bad", "older copy");
    testing::internal::CaptureStderr();
    Load(corrupt);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Config     '" + user + "' holds NUL bytes, so it is no text file: its settings are not read "
                       "(a copy is kept as '" + user + ".bad')"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(user + ".bad"), corrupt);
    EXPECT_EQ(EndPtrDef, OrgPtrDef);
    EXPECT_FALSE(ReadBufferString("A"));
    EXPECT_TRUE(DefFileBufferWriteString("C", "3"));
    EXPECT_EQ(ReadFile(user + ".bad"), corrupt);
    remove((user + ".bad").c_str());

    // Over-long lines without ':' go, with the line ends after them; others stay.
    std::string junk(513, 'j');
    std::string longWithColon = "Long: " + std::string(600, 'v');
    testing::internal::CaptureStderr();
    Load("A: 1\r\n" + junk + "\r\n" + std::string(512, 'k') + "\r\n" + longWithColon + "\r\n" + junk + "=x\r\nB: 2\r\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Config     '" + user + "': 2 line(s) of over 512 bytes without a ':' are no settings and are left out"),
              std::string::npos);
    EXPECT_EQ(std::string(OrgPtrDef, EndPtrDef),
              "A: 1\r\n" + std::string(512, 'k') + "\r\n" + longWithColon + "\r\nB: 2");

    // A layer with a NUL leaves the buffer as it was.
    Load("A: 1\r\n");
    WriteFile(layer, std::string("C: 3\0", 5));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DefFileBufferAppendFile(layer.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Config     '" + layer + "' holds NUL bytes, so it is no text file: its settings are not read"),
              std::string::npos);
    EXPECT_FALSE(LayersAttached);
    EXPECT_EQ(std::string(OrgPtrDef, EndPtrDef + 3), std::string("A: 1\0 \0", 7));
    EXPECT_FALSE(ReadBufferString("C"));
}

TEST_F(ConfigFile, WritesRewriteOneKeyWithCrLf) {
    struct Case {
        std::optional<std::string> before;  // nullopt: no file
        const char* key;
        const char* value;
        std::string after;
    };
    const Case cases[] = {
        {std::nullopt, "Key", "5", "\r\nKey: 5\r\n"},
        {"", "Key", "5", "\r\nKey: 5\r\n"},
        {"A: 1\r\n", "Z", "x y", "A: 1\r\nZ: x y\r\n"},
        {"A: 1\r\nB: 2 ; note\r\nC: 3", "b", "7", "A: 1\r\nB: 7\r\nC: 3\r\n"},
        {"A: 1\r\nB: 2\r\n\r\n  \r\n", "A", "5", "A: 5\r\nB: 2\r\n"},
        {"A: 1\nB: 2\n", "A", "9", "A: 9\r\nB: 2\r\n"},
        {"A: 1\rB: 2", "A", "9", "A: 9\r\nB: 2\r\n"},
        {"Gamepad10: 10\r\nGamepad1: 1", "Gamepad1", "5", "Gamepad10: 10\r\nGamepad1: 5\r\n"},
        {"  Spaced =old;c\r\nNext: 1", "Spaced", "", "  Spaced = \r\nNext: 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        remove(user.c_str());
        if (c.before) WriteFile(user, *c.before);
        ASSERT_TRUE(DefFileBufferInit(user.c_str(), buffer.data(), 65536));
        EXPECT_TRUE(DefFileBufferWriteString(c.key, c.value));
        EXPECT_EQ(ReadFile(user), c.after);
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
        EXPECT_TRUE(ReadBufferString(c.key));  // the buffer was reloaded from the file
        EXPECT_STREQ(DefString, c.value);
    }
}

TEST_F(ConfigFile, ValueWithLineBreakIsRefused) {
    const char* values[] = {"1\r\nInjected: 1", "1\nInjected: 1", "1\rInjected: 1", "1\tInjected: 1"};
    for (const char* v : values) {
        SCOPED_TRACE(v);
        Load("Key: 0\r\n");
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DefFileBufferWriteString("Key", v));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("DefFileBufferWriteString('Key')"), std::string::npos);
        EXPECT_EQ(ReadFile(user), "Key: 0\r\n");
    }
}

TEST_F(ConfigFile, BatchReplacesTheFileOnceAtTheEnd) {
    Load("A: 1\r\nB: 2\r\n");
    DefFileBufferBeginBatch();
    ASSERT_TRUE(BatchActive);
    EXPECT_TRUE(DefFileBufferWriteString("A", "10"));
    EXPECT_TRUE(DefFileBufferWriteString("C", "30"));
    EXPECT_EQ(ReadFile(user), "A: 1\r\nB: 2\r\n");  // untouched until the end
    EXPECT_EQ(ReadFile(user + ".saving"), "A: 10\r\nB: 2\r\nC: 30\r\n");
    EXPECT_TRUE(DefFileBufferEndBatch());
    EXPECT_FALSE(BatchActive);
    EXPECT_EQ(ReadFile(user), "A: 10\r\nB: 2\r\nC: 30\r\n");
    EXPECT_STREQ(FileName, user.c_str());
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    EXPECT_EQ(DefFileBufferReadValue("C"), 30);

    // A batch without writes leaves the file alone.
    DefFileBufferBeginBatch();
    EXPECT_TRUE(DefFileBufferEndBatch());
    EXPECT_EQ(ReadFile(user), "A: 10\r\nB: 2\r\nC: 30\r\n");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});

    // Nor does one that writes only the values the file already holds; a
    // line that would be written differently (spacing, line end) is.
    struct Case { const char* file; const char* key; const char* value; const char* after; };
    const Case cases[] = {
        {"A: 10\r\nB: 2\r\n", "B", "2", nullptr},
        {"A: 10\r\nB: 2\r\n", "A", "10", nullptr},
        {"A: 10\nB: 2\n", "A", "10", "A: 10\r\nB: 2\r\n"},
        {"A:10\r\n", "A", "10", "A: 10\r\n"},
        {"A: 10 \r\nB: 2\r\n", "A", "10", "A: 10\r\nB: 2\r\n"},
        {"A: 1\r\n", "A", "10", "A: 10\r\n"},
        {"A: 10", "A", "10", nullptr},
        {"A: 10\r\n", "A", "1", "A: 1\r\n"},
        // An empty value last in the file was loaded without its trailing
        // space: it still reads as written, and nothing is rewritten.
        {"A: 1\r\nLastSave: ", "LastSave", "", nullptr},
        {"A: 1\r\nLastSave: \r\n", "LastSave", "", nullptr},
        {"LastSave:", "LastSave", "", nullptr},
        {"LastSave: \r\nA: 1\r\n", "LastSave", "", nullptr},
        {"LastSave:\r\nA: 1\r\n", "LastSave", "", nullptr},
        {"LastSave:  ;c\r\nA: 1\r\n", "LastSave", "", "LastSave: \r\nA: 1\r\n"},
        {"A: 1\r\nLastSave: ", "LastSave", "Ann", "A: 1\r\nLastSave: Ann\r\n"},
        // A changed line far from the end: the file still ends with CR LF.
        {"A: 1\r\nB: 2\r\nC: 3", "A", "5", "A: 5\r\nB: 2\r\nC: 3\r\n"},
    };
    for (const Case& c : cases) {
        Load(c.file);
        DefFileBufferBeginBatch();
        EXPECT_TRUE(DefFileBufferWriteString(c.key, c.value));
        EXPECT_EQ(ListDir(dir).size(), c.after ? 2u : 1u) << c.file;   // the .saving file
        EXPECT_TRUE(DefFileBufferEndBatch());
        EXPECT_EQ(ReadFile(user), c.after ? c.after : c.file);
    }
}

TEST_F(ConfigFile, FailedWriteKeepsThePreviousFile) {
    struct Case {
        const char* name;
        bool batch;
        s32 (*write)(s32, const void*, u32);
    };
    auto shortWrite = [](s32, const void*, u32 n) -> s32 { return n > 1 ? (s32)n / 2 : -1; };
    auto failedWrite = [](s32, const void*, u32) -> s32 { return -1; };
    const Case cases[] = {
        {"short, one key", false, shortWrite},
        {"failed, one key", false, failedWrite},
        {"short, batch", true, shortWrite},
        {"failed, batch", true, failedWrite},
    };
    const std::string before = "A: 1\r\nB: 2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(before);
        if (c.batch) {
            DefFileBufferBeginBatch();
            EXPECT_TRUE(DefFileBufferWriteString("A", "5"));  // one good write first
        }
        testing::internal::CaptureStderr();
        g_atomicWrite = c.write;
        EXPECT_FALSE(DefFileBufferWriteString("B", "6"));
        g_atomicWrite = savedWrite;
        if (c.batch) {
            EXPECT_FALSE(DefFileBufferEndBatch());
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadFile(user), before);
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    }
}

TEST_F(ConfigFile, AnyFailureInsideABatchKeepsThePreviousFile) {
    // The failing step comes after a good write, and later writes must not
    // revive the batch.
    struct Case {
        const char* name;
        s32 capacity;
        void (*breakIt)(const std::string& user);
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        {"the batch file cannot be opened", 65536,
         [](const std::string& u) {
             remove((u + ".saving").c_str());
             mkdir((u + ".saving").c_str(), 0700);
         },
         "B", "6"},
        {"the file would outgrow the buffer", 64, [](const std::string&) {}, "Long", std::string(50, 'x')},
    };
    const std::string before = "A: 1\r\nB: 2\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(before, c.capacity);
        DefFileBufferBeginBatch();
        ASSERT_TRUE(DefFileBufferWriteString("A", "5"));
        c.breakIt(user);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DefFileBufferWriteString(c.key, c.value.c_str()));
        EXPECT_FALSE(DefFileBufferWriteString("Z", "9"));
        EXPECT_FALSE(DefFileBufferEndBatch());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(log, "'" + user + "' could not be rewritten: the settings changed in this run are not saved"), 1u)
            << log;
        EXPECT_EQ(ReadFile(user), before);
        EXPECT_EQ(DefFileBufferReadValue("A"), 1);  // the buffer holds the file as it is
        rmdir((user + ".saving").c_str());
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    }
}

// A file that cannot be rewritten is told once a run, however many batches
// find it so (the settings are written back mid-run and again at the end);
// once the file has changed, a new failure is told again.
TEST_F(ConfigFile, AFileThatCannotBeRewrittenIsToldOnce) {
    Load("A: 1\r\n");
    ASSERT_EQ(mkdir((user + ".saving").c_str(), 0700), 0);
    const std::string told = "'" + user + "' could not be rewritten: the settings changed in this run are not saved";
    auto failingBatch = [&](const char* value) {
        testing::internal::CaptureStderr();
        DefFileBufferBeginBatch();
        DefFileBufferWriteString("A", value);
        EXPECT_FALSE(DefFileBufferEndBatch());
        return Count(testing::internal::GetCapturedStderr(), told);
    };
    EXPECT_EQ(failingBatch("5"), 1u);
    EXPECT_EQ(failingBatch("6"), 0u) << "told already";
    EXPECT_EQ(ReadFile(user), "A: 1\r\n");
    rmdir((user + ".saving").c_str());
    Load("A: 22\r\n");
    ASSERT_EQ(mkdir((user + ".saving").c_str(), 0700), 0);
    EXPECT_EQ(failingBatch("7"), 1u) << "a file that changed since";
    rmdir((user + ".saving").c_str());
}

// A value that cannot be written is refused alone: its key keeps the line it
// had, and every other key of the batch is written.
// A configuration path that has become something no file is written over
// (here a folder) fails the batch begun over it: the path is named once, the
// batch's own file beside it is gone at the end, and the buffer's path is the
// configuration's again.
TEST_F(ConfigFile, ABatchOverAPathThatIsNoFileWritesNothing) {
    Load("A: 1\r\n");
    ASSERT_EQ(remove(user.c_str()), 0);
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    DefFileBufferBeginBatch();
    EXPECT_EQ(std::string(FileName), user + ".saving");
    DefFileBufferWriteString("A", "5");
    EXPECT_FALSE(DefFileBufferEndBatch());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(FileName), user);
    EXPECT_EQ(Count(log, "'" + user + "' is a folder, not a regular file: it is not written over"), 1u) << log;
    ASSERT_EQ(rmdir(user.c_str()), 0);
    EXPECT_TRUE(ListDir(dir).empty());
}

TEST_F(ConfigFile, ARefusedValueInsideABatchCostsOnlyItself) {
    for (const char* bad : {"6\r\nC: 7", "x\x01y", "\x1b[2J"}) {
        SCOPED_TRACE(bad);
        Load("A: 1\r\nB: 2\r\n");
        DefFileBufferBeginBatch();
        ASSERT_TRUE(DefFileBufferWriteString("A", "5"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DefFileBufferWriteString("B", bad));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("DefFileBufferWriteString('B'): value holds a line break or control byte - refused"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(DefFileBufferWriteString("Z", "9"));
        EXPECT_TRUE(DefFileBufferEndBatch());
        EXPECT_EQ(ReadFile(user), "A: 5\r\nB: 2\r\nZ: 9\r\n");
    }
}

TEST_F(ConfigFile, ReadOnlyFileIsNotReplaced) {
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one key");
        Load("A: 1\r\n");
        ASSERT_EQ(chmod(user.c_str(), 0444), 0);
        testing::internal::CaptureStderr();
        if (batch) DefFileBufferBeginBatch();
        EXPECT_FALSE(DefFileBufferWriteString("A", "5"));
        EXPECT_FALSE(DefFileBufferWriteString("B", "6"));
        if (batch) {
            EXPECT_FALSE(DefFileBufferEndBatch());
        }
        std::string log = testing::internal::GetCapturedStderr();
        const std::string line = "Config     '" + user + "' is read-only: it is not rewritten";
        // One line for the whole batch; one per refused write otherwise.
        EXPECT_EQ(Count(log, line + "\n"), batch ? 1u : 2u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), batch ? 1 : 2) << log;
        EXPECT_EQ(ReadFile(user), "A: 1\r\n");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
        chmod(user.c_str(), 0600);
    }
}

TEST_F(ConfigFile, SavedStateComesBackAfterAnotherLoad) {
    Load("Main: 1\r\n");
    ASSERT_TRUE(DefFileBufferAppendFile((WriteFile(layer, "Layer: 2\r\n"), layer).c_str()));
    DefFileBufferState saved;
    DefFileBufferSaveState(&saved);
    std::vector<char> other(1024);
    std::string otherPath = dir + "/other.cfg";
    WriteFile(otherPath, "Other: 3\r\n");
    ASSERT_TRUE(DefFileBufferInit(otherPath.c_str(), other.data(), 1024));
    EXPECT_EQ(DefFileBufferReadValue("Other"), 3);
    EXPECT_FALSE(ReadBufferString("Main"));
    DefFileBufferRestoreState(&saved);
    EXPECT_EQ(DefFileBufferReadValue("Main"), 1);
    EXPECT_EQ(DefFileBufferKeyOrigin("Layer"), 2);
    EXPECT_STREQ(FileName, user.c_str());
}
}  // namespace

namespace {
// A pipe put at the batch file's name, before the batch (so the file cannot
// be made) or in place of the file it wrote, and a file another writer put in
// place of it, are not the batch's: the batch fails, the configuration keeps
// its bytes, and what was put there is left standing.
TEST_F(ConfigFile, WhatOthersPutAtTheBatchFilesNameIsLeftStanding) {
    struct Case {
        const char* what;
        bool afterAWrite;
        bool pipe;   // else a file
    } cases[] = {{"a pipe there before the batch", false, true},
                 {"a pipe put in place of the written file", true, true},
                 {"a file put in place of the written file", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = "A: 1\r\nB: 2\r\n", saving = user + ".saving";
        Load(before);
        if (!c.afterAWrite) ASSERT_EQ(mkfifo(saving.c_str(), 0600), 0);
        testing::internal::CaptureStderr();
        DefFileBufferBeginBatch();
        EXPECT_EQ(DefFileBufferWriteString("A", "5"), c.afterAWrite);
        if (c.afterAWrite) {
            ASSERT_EQ(unlink(saving.c_str()), 0);
            if (c.pipe) ASSERT_EQ(mkfifo(saving.c_str(), 0600), 0);
            else WriteFile(saving, "Stranger: 1\r\n");
        }
        EXPECT_FALSE(DefFileBufferEndBatch());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(KindOf(saving), c.pipe ? "pipe" : "file");
        if (!c.pipe) EXPECT_EQ(ReadFile(saving), "Stranger: 1\r\n");
        EXPECT_EQ(ReadFile(user), before);
        ASSERT_EQ(unlink(saving.c_str()), 0);
    }
}
}  // namespace
