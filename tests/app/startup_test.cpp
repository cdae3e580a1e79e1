// The pieces of start-up that stand alone: the engine's argument list, the
// summary lines, the built-in configuration, the save named on the command
// line, languages, the release line, and the end-of-run texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <cstdint>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/config_io.h"
#include "devtools/control.h"
#include "game/game.h"
#include "platform/crash.h"
#include "app/boot.h"
#include "app/engine_init.h"
#include "app/startup.h"
#include "platform/theend.h"
#include "app/theendinfo.h"
#include "tests/input_env.h"

namespace fs = std::filesystem;

namespace {

// Owns the argument strings and lends them out as a writable argv, as main would get it. Keep the
// object in place while argv is in use: ptrs points into store, so a copy would still point at the
// original's strings.
struct Args {
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    explicit Args(std::vector<std::string> a) : store(std::move(a)) {
        for (std::string& s : store) ptrs.push_back(s.data());
        // argv[argc] must be null, as in main; argc() counts store, so the null is not counted.
        ptrs.push_back(nullptr);
    }
    int argc() const { return (int)store.size(); }
    char** argv() { return ptrs.data(); }
};

// Copies the list out as strings, so that a comparison looks at the text and not at pointers.
std::vector<std::string> EngineArgs() {
    std::vector<std::string> out;
    for (int i = 0; i < ArgC; i++) out.push_back(ArgV[i]);
    return out;
}

}  // namespace

TEST(EngineInit, ArgumentListDropsCpuNodetectAndKeepsThirtyEntries) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
        u32 signature;
    };
    // With the program name, many holds 36 entries and firstThirty 30. The name counts towards the
    // thirty, so a29 is the last one kept and a30 to a35 are dropped.
    std::vector<std::string> many = {"zarnix"}, firstThirty = {"zarnix"};
    for (int i = 1; i <= 35; i++) many.push_back("a" + std::to_string(i));
    for (int i = 1; i <= 29; i++) firstThirty.push_back("a" + std::to_string(i));
    const Case cases[] = {
        {{"zarnix"}, {"zarnix"}, 0x00014540},
        {{"zarnix", "save1", "--user-dir", "u"}, {"zarnix", "save1", "--user-dir", "u"}, 0x00014540},
        {{"zarnix", "/CPUNodetect", "x", "/cpunodetect"}, {"zarnix", "x"}, 0x00000400},
        {{"zarnix", "/CPUNODETECT", "/CPUNodetect"}, {"zarnix"}, 0x00000400},
        {many, firstThirty, 0x00014540},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        // Both globals are set again for each case, because the call may change them: a signature
        // of 0x14540 left by one case would fail the next one that expects 0x400.
        ProcessorSignature = 0x00000400;
        ProcessorFeatureFlags[2] = 0xFF;
        EngineInit_BuildArgList(a.argc(), a.argv());
        EXPECT_EQ(EngineArgs(), c.expected);
        EXPECT_EQ(ProcessorSignature, c.signature);
        // With the switch given, both values stay as set above. Without it the signature is
        // replaced and the top bit of the flags is cleared: 0xFF becomes 0x7F.
        EXPECT_EQ(ProcessorFeatureFlags[2], c.signature == 0x400 ? 0xFF : 0x7F);
    }
}

TEST(EngineInit, SummaryLines) {
    struct Case {
        const char* profile;
        const char* origin;
        const char* line;   // null: no line
    };
    const Case cases[] = {
        {"", "default", nullptr},
        {"", "ZARN_USER_DIR", "Writes: ZARN_USER_DIR"},
        {"alice", "default", "Writes: profile 'alice'"},
        {"alice", "--user-dir", "Writes: profile 'alice' under --user-dir"},
    };
    for (const Case& c : cases) {
        char out[300] = "";
        bool due = EngineInit_WritesLine(out, sizeof out, c.profile, c.origin);
        EXPECT_EQ(due, c.line != nullptr) << c.origin;
        if (c.line) {
            EXPECT_STREQ(out, c.line);
        }
    }
    // Megabytes are rounded to the nearest 1024, halves upwards: 511 gives 0, 512 gives 1, 1535
    // still 1 and 1536 gives 2. 24000 is 23.4 gigabytes, hence 23.
    const int ram[][2] = {{0, 0}, {511, 0}, {512, 1}, {1535, 1}, {1536, 2}, {16384, 16}, {24000, 23}};
    for (const auto& r : ram) EXPECT_EQ(EngineInit_RamGigabytes(r[0]), r[1]) << r[0];
}

TEST(EngineInit, BuiltInConfigurationOnlyWhenNoneExists) {
    // mkdtemp writes the folder's name over the X's, so this has to be an array and not a pointer
    // to a literal.
    char tmpl[] = "/tmp/zarn-einit-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string user = dir + "/zarn.cfg", game = dir + "/game.cfg";

    EngineInit_EnsureConfig(user.c_str(), game.c_str());
    ASSERT_TRUE(fs::exists(user));
    EXPECT_EQ(fs::file_size(user), (uintmax_t)g_embeddedZarnCfgBytesSize);

    // An existing file of either kind is left alone, and nothing is added.
    fs::resize_file(user, 3);
    EngineInit_EnsureConfig(user.c_str(), game.c_str());
    EXPECT_EQ(fs::file_size(user), 3u);
    // From here only the game folder's file exists. It is empty, which still counts as a
    // configuration.
    fs::remove(user);
    { FILE* f = fopen(game.c_str(), "wb"); ASSERT_NE(f, nullptr); fclose(f); }
    EngineInit_EnsureConfig(user.c_str(), game.c_str());
    EXPECT_FALSE(fs::exists(user));
    fs::remove_all(dir);

    // Nowhere to write it: the run cannot start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string missing = dir + "/no/such/folder/zarn.cfg";
    // The statement runs in a child process, so s_active stays unchanged for the other tests. In
    // the threadsafe style the child runs this test again from its top, with a scratch folder of
    // its own; the pattern therefore leaves the folder's name open.
    EXPECT_EXIT(
        {
            s_active = 1;   // no error box
            EngineInit_EnsureConfig(missing.c_str(), (dir + "/none.cfg").c_str());
        },
        ::testing::ExitedWithCode(1), "Could not write a default configuration file to '.*/no/such/folder/zarn.cfg'\\.");
}

TEST(Boot, SaveNamedOnTheCommandLineIsTheFirstPlainArgument) {
    struct Case {
        std::vector<std::string> args;
        const char* save;   // null: none
    };
    // --user-dir, --profile and --disc take the next argument with them, so "u", "p" and
    // "image.cue" are not saves. --bind-game-dir and the unknown -x take nothing, so the word
    // after them is. With two plain words the first wins.
    const Case cases[] = {
        {{"zarnix"}, nullptr},
        {{"zarnix", "mysave"}, "mysave"},
        {{"zarnix", "--user-dir", "u"}, nullptr},
        {{"zarnix", "--user-dir", "u", "mysave"}, "mysave"},
        {{"zarnix", "--profile", "p", "--bind-game-dir", "slot2"}, "slot2"},
        {{"zarnix", "--disc", "image.cue", "first", "second"}, "first"},
        {{"zarnix", "-x", "plain"}, "plain"},
    };
    for (const Case& c : cases) {
        Args a(c.args);
        const char* got = Boot_SaveArgument(a.argc(), a.argv());
        if (!c.save) {
            EXPECT_EQ(got, nullptr) << c.args.size();
        } else {
            EXPECT_STREQ(got, c.save);
        }
    }
}

TEST(Boot, LanguageNames) {
    // Case is ignored beyond ASCII too (Ç matches ç), but accents must be spelt as in the table:
    // "Francais" is refused, and so is "Português", since the accepted form is "Portugues".
    // Unknown and empty names give -1.
    const std::pair<const char*, int> cases[] = {
        {"English", 0}, {"english", 0}, {"Français", 1}, {"FRANÇAIS", 1}, {"Francais", -1}, {"Deutsch", 2},
        {"Español", 3}, {"ITALIANO", 4}, {"Portugues", 5}, {"Português", -1}, {"", -1}, {"Klingon", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Boot_LanguageIndex(c.first), c.second) << c.first;
}

TEST(Boot, ReleaseLineFollowsTheDataAndTheConfiguration) {
    struct Case {
        int detected, declared, version;
        std::string line;
    };
    const std::string v0 = Distrib_Name(0), v1 = Distrib_Name(1), v3 = Distrib_Name(3);
    // A declared version is "from the config", followed by whether the data agrees or what the
    // data is; detected 0 leaves that part out. Undeclared, version 0 reads "default" and names
    // the data when there is any, while another version is "from the data" with no further remark.
    // Data 1 agrees with versions 0 and 3, data 2 with version 1.
    const Case cases[] = {
        {1, 1, 0, "Release    " + v0 + " (0) from the config, data agrees"},
        {1, 1, 3, "Release    " + v3 + " (3) from the config, data agrees"},
        {1, 1, 1, "Release    " + v1 + " (1) from the config, data is ZARN"},
        {2, 1, 0, "Release    " + v0 + " (0) from the config, data is Kestrava"},
        {2, 1, 1, "Release    " + v1 + " (1) from the config, data agrees"},
        {3, 1, 1, "Release    " + v1 + " (1) from the config, data is the demo"},
        {2, 0, 0, "Release    default (0), data is Kestrava"},
        {3, 0, 1, "Release    " + v1 + " (1) from the data"},
        {0, 1, 3, "Release    " + v3 + " (3) from the config"},
        {7, 1, 1, "Release    " + v1 + " (1) from the config, data is unrecognised"},
        {0, 0, 0, "Release    default (0)"},
        {7, 0, 0, "Release    default (0), data is unrecognised"},
        {0, 0, 1, "Release    " + v1 + " (1) from the data"},
        {7, 0, 3, "Release    " + v3 + " (3) from the data"},
    };
    for (const Case& c : cases) {
        char out[256];
        Boot_ReleaseLine(out, sizeof out, c.detected, c.declared, c.version);
        EXPECT_EQ(out, c.line) << c.detected << " " << c.declared << " " << c.version;
    }
}

TEST(Boot, LastEntryIndexRefusesDamagedOffsets) {
    // The index is the offset divided by four, less two: 12 gives 3 - 2 = 1 and 400 gives 98. A
    // remainder is dropped, so 11 counts as 8. Below 8 there is no entry to name, and the call
    // fails.
    const std::pair<u32, s32> cases[] = {{0, -1}, {4, -1}, {7, -1}, {8, 0}, {11, 0}, {12, 1}, {400, 98}};
    for (const auto& c : cases) {
        // A value no case expects, to show that a refused offset leaves the caller's index
        // untouched.
        s32 index = 12345;
        bool ok = Boot_LastEntryIndex(c.first, &index);
        EXPECT_EQ(ok, c.second >= 0) << c.first;
        EXPECT_EQ(index, ok ? c.second : 12345) << c.first;
    }
}

TEST(TheEndInfo, QuotationDependsOnlyOnTheSecond) {
    EXPECT_EQ(TheEndInfo_Quote(1000), QUOTES[11]);   // 1000 = 43 * 23 + 11
    EXPECT_STREQ(TheEndInfo_Quote(5), TheEndInfo_Quote(5 + 23));
    // The remainder must be taken unsigned: here it is 11, while the same bits read as signed are
    // -1 and would index before the table.
    EXPECT_STREQ(TheEndInfo_Quote(0xFFFFFFFFu), QUOTES[0xFFFFFFFFu % 23]);
    // The last pass compares 22 with 23, which wraps round to quotation 0, so the two ends of the
    // table are compared as well.
    for (u32 s = 0; s < 23; s++) EXPECT_STRNE(TheEndInfo_Quote(s), TheEndInfo_Quote(s + 1)) << s;
}

TEST(TheEndInfo, ErrorBoxOnlyForTheThreeErrorReasons) {
    struct Case {
        int reason;
        const char* text;
        std::string box;
    };
    const Case cases[] = {
        {END_FILE_NOT_FOUND, "ress.hqr",
         "Game data is missing or unreadable.\n\nress.hqr\n\nThe game can't continue.\nDetails: /u/brellin.log"},
        {END_NO_MEMORY, "PtrScene",
         "The game ran out of memory.\n\nPtrScene\n\nThe game can't continue.\nDetails: /u/brellin.log"},
        {END_IDENT_NOT_FOUND, nullptr,
         "A required game object is missing.\n\n\n\nThe game can't continue.\nDetails: /u/brellin.log"},
        {END_NORMAL, "bye", ""},
        {END_CONTROL_FAILURE, "control: setup failed", ""},
        {-1, nullptr, ""},
        {4, "x", ""},
    };
    for (const Case& c : cases) {
        // Left unset on purpose of the check: for the other reasons the call itself has to store
        // the empty string. A null text leaves its line blank.
        char out[512];
        TheEndInfo_BoxText(out, sizeof out, c.reason, c.text, "/u/brellin.log");
        EXPECT_EQ(out, c.box) << c.reason;
    }
    char small[600];
    std::string longText(800, 'x');
    TheEndInfo_BoxText(small, sizeof small, END_NO_MEMORY, longText.c_str(), "/u/brellin.log");
    // The buffer could hold 599 characters, so the text is also held to 512 bytes with its
    // terminator, whatever size the caller gives.
    EXPECT_EQ(strlen(small), 511u);
}

TEST(Startup, TouchInputStartsOutOfGameplayWithTheOverlayOnlyOnATouchScreen) {
    for (bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch screen" : "no touch screen");
        InputEnv env(touch);
        // These start as the opposite of what the reset must leave, so a value it missed would
        // show. One entry stands for each of the two arrays.
        s_gameplay = s_recenterPending = 1;
        s_focused = 0;
        s_pressed[3] = 1;
        s_virtual_keys[42] = 0x80;
        testing::internal::CaptureStderr();
        Startup_ResetTouchInput();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s_supported, touch ? 1 : 0);
        EXPECT_EQ(s_gameplay, 0);
        EXPECT_EQ(s_recenterPending, 0);
        EXPECT_EQ(s_focused, 1);
        EXPECT_EQ(s_pressed[3], 0);
        EXPECT_EQ(s_virtual_keys[42], 0);
        EXPECT_EQ(log, touch ? "TouchOverlay: initialised for touchscreen (14 buttons)\n" : "");
    }
}

// The crash report shows the hero as the actor table holds him when the
// program dies, through the entries start-up registers.
TEST(Startup, CrashReportReadsTheHeroFromTheActorTable) {
    char tmpl[] = "/tmp/zarn_startcrash_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string log = dir + "/brellin.log";
    // The crash happens in a child, so the test survives to read the log and its own actor table
    // stays as it was.
    const pid_t pid = fork();
    if (pid == 0) {
        Crash_Install(log.c_str(), "1", "c");
        Startup_RegisterCrashState();
        T_OBJ_3D& o = ListObjet[0].Obj;
        o.X = 1500, o.Y = -250, o.Z = 7;
        o.Alpha = 0, o.Beta = 1024, o.Gamma = -4096;
        o.Body = 4, o.Anim = 17;
        // Life has to print as signed and GenAnim as unsigned: 65535 must not come out as -1.
        ListObjet[0].Life = -300;
        ListObjet[0].GenAnim = 65535;
        static volatile uintptr_t nowhere = 0x10;   // unmapped, and not null for the sanitizers
        *(volatile int*)nowhere = 1;
        // Reached only if the write did not fault; the normal exit then fails the signal check
        // below.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must still die of the signal itself after the report is written; an exit code
    // would not do.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    std::string text;
    if (FILE* f = fopen(log.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
    }
    fs::remove_all(dir);
    // Matched as one run of text, so the order of the entries and the single spaces between them
    // count too. A missing log leaves text empty and fails here.
    EXPECT_NE(text.find(" hero=1500,-250,7 hero_angle=0,1024,-4096 life=-300 body=4 anim=17 gen_anim=65535"),
              std::string::npos)
        << text;
}
