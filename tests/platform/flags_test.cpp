/*
 * Tests the command-line front end inside the test process: flag lookup, help layout, the early
 * start-up checks, removal of the self-test flag and the choice between recording and replaying.
 * Argument lists are wrapped in Argv, and RunChecks passes them through the version, help and
 * strict checks, collecting the status and both output texts for exact comparison. Help texts are
 * compared with golden files read from the test data directory. The MainEntry tests work on global
 * state that outlives a test, so they set it up first and reset it at the end.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "platform/flags.h"
#include "app/zarnmain.h"
#include "devtools/control.h"
#include "tests/test_capture.h"
#include "tests/test_paths.h"

namespace {

// Binary mode keeps the bytes as stored, so line endings are compared exactly. A file that cannot
// be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An argument vector with a terminating null, as main receives it.
struct Argv {
    std::vector<std::string> store;
    std::vector<char*> ptrs;
    // The pointers are taken only after the strings have moved into store, because they point into
    // those strings. Changing store afterwards, or copying an Argv, would leave ptrs pointing at
    // the wrong characters.
    explicit Argv(std::vector<std::string> args) : store(std::move(args)) {
        for (std::string& s : store) ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    // Counts the stored strings, so it leaves out the terminating null and does not change when
    // the code under test shortens the list.
    int argc() const { return (int)store.size(); }
    char** argv() { return ptrs.data(); }
};

// The first phase of the main entry, up to the strict check.
struct CheckResult {
    // Below zero means no check ended the run; 0 follows a version or help answer, and 2 a refused
    // argument.
    int status;
    std::string out, err;
};
// Each check runs only if the one before returned a negative status, which is what gives version
// priority over help, and help over errors. The list is taken by value, so adding the program name
// leaves the caller's table row unchanged.
CheckResult RunChecks(std::vector<std::string> args) {
    args.insert(args.begin(), "zarnix");
    Argv a(args);
    MemStream out, err;
    int status = ZarnMain_Version(a.argc(), a.argv(), out.f);
    if (status < 0) status = ZarnMain_HelpScan(a.argc(), a.argv(), out.f);
    if (status < 0) status = ZarnMain_StrictCheck(a.argc(), a.argv(), err.f);
    return {status, out.str(), err.str()};
}

const char* const kUnknownTail =
    "Flags are never ignored: a typo would leave the run on a default\n"
    "and hand back a confident, wrong answer. Run with --help.\n";

}  // namespace

// Only a row that opens a group has a non-null group, so the count of 3 matches the headings at
// rows 0, 14 and 36. Adding or moving rows before row 40 shifts the indexes checked here.
TEST(Flags, TableHasEveryRowInHelpOrder) {
    EXPECT_STREQ(CliFlags[0].name, "--help");
    EXPECT_STREQ(CliFlags[0].group, "Playing");
    EXPECT_STREQ(CliFlags[14].name, "--headless");
    EXPECT_STREQ(CliFlags[14].group, "Automation");
    EXPECT_STREQ(CliFlags[36].name, "--polyrec");
    EXPECT_STREQ(CliFlags[36].group, "Engine self-tests");
    EXPECT_STREQ(CliFlags[40].name, "--save-load-test");
    int groups = 0;
    for (const T_CLI_FLAG& r : CliFlags) groups += r.group != nullptr;
    EXPECT_EQ(groups, 3);
}

TEST(Flags, FindFlagMatchesExactlyThenIgnoringCaseWhereAllowed) {
    struct Case { const char* text; const char* found; int values; };
    // A null in the second column means no row may match. Case is ignored for some flags only:
    // "--DISC" finds its row while "--HELP" and "--Tick" do not. A value joined with "=" is not
    // split off, so "--game-dir=x" is unknown.
    const Case cases[] = {
        {"--game-dir", "--game-dir", 1},
        {"--GAME-DIR", "--game-dir", 1},
        {"--Data-Dir", "--data-dir", 1},
        {"--DISC", "--disc", 1},
        {"--Pick-Game-Dir", "--pick-game-dir", 0},
        {"--BIND-game-dir", "--bind-game-dir", 0},
        {"--exec-at", "--exec-at", 2},
        {"-h", "-h", 0},
        {"--HELP", nullptr, 0},
        {"-H", nullptr, 0},
        {"--Tick", nullptr, 0},
        {"--game-dir=x", nullptr, 0},
        {"--", nullptr, 0},
        {"-", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        const T_CLI_FLAG* row = FindFlag(c.text);
        if (!c.found) {
            EXPECT_EQ(row, nullptr) << c.text;
            continue;
        }
        // Must stop the test on failure, since the next checks read through row.
        ASSERT_NE(row, nullptr) << c.text;
        EXPECT_STREQ(row->name, c.found);
        EXPECT_EQ(row->valueCount, c.values) << c.text;
    }
    EXPECT_EQ(FindFlag(nullptr), nullptr);
}

TEST(Flags, PrintFlagLineLayout) {
    struct Case { T_CLI_FLAG row; const char* expected; };
    const std::string pad29(29, ' ');
    // Help starts at column 29: two spaces of indent, up to 26 characters of name and value hint,
    // then one space. "--abcdefghijklmnopqrs <ab>" is 21 + 1 + 4 = 26 and stays on the line;
    // "--capture-projection <path>" is 20 + 1 + 6 = 27 and does not.
    const Case cases[] = {
        // A flag without values keeps the space after its name.
        {{"--exit", 0, 0, 0, 0, nullptr, "", "quit"}, "  --exit                     quit\n"},
        // Continuation lines line up at column 29.
        {{"--a", 1, 0, 0, 0, nullptr, "<x>", "one\ntwo"}, "  --a <x>                    one\n                             two\n"},
        // A left part of exactly 26 characters still fits.
        {{"--abcdefghijklmnopqrs", 1, 0, 0, 0, nullptr, "<ab>", "h"},
         "  --abcdefghijklmnopqrs <ab> h\n"},
        // 27 characters: help moves to the next line.
        {{"--capture-projection", 1, 0, 0, 0, nullptr, "<path>", "capture projection records"},
         "  --capture-projection <path>\n                             capture projection records\n"},
        // The settings marker is one more line.
        {{"--load", 1, 0, 0, 1, nullptr, "<slot>", "restore"},
         "  --load <slot>              restore\n                             [keeps this in your settings]\n"},
    };
    for (const Case& c : cases) {
        MemStream out;
        PrintFlagLine(out.f, &c.row);
        EXPECT_EQ(out.str(), c.expected) << c.row.name;
    }
    // The left part is cut at 63 characters.
    std::string longName = "--" + std::string(80, 'x');
    // The row only borrows the text of longName, which must therefore stay alive until the line is
    // printed. Of its 82 characters 63 remain, not counting the indent, and as 63 is over 26 the
    // help goes to the next line.
    T_CLI_FLAG row = {longName.c_str(), 0, 0, 0, 0, nullptr, "", "h"};
    MemStream out;
    PrintFlagLine(out.f, &row);
    EXPECT_EQ(out.str(), "  " + longName.substr(0, 63) + "\n" + pad29 + "h\n");
}

TEST(Flags, HelpTextsMatchGoldenFiles) {
    const std::string shortGolden = ReadFile(std::string(ZARN_TEST_DATA) + "/help.txt");
    const std::string fullGolden = ReadFile(std::string(ZARN_TEST_DATA) + "/help-all.txt");
    ASSERT_FALSE(shortGolden.empty());
    ASSERT_FALSE(fullGolden.empty());
    struct Case { const char* argv0; const char* usage; };
    // A null or empty program name falls back to "zarnix"; any other is printed as given, path
    // included.
    const Case cases[] = {{"zarnix", "zarnix"}, {"", "zarnix"}, {nullptr, "zarnix"}, {"/opt/z/bin", "/opt/z/bin"}};
    for (const Case& c : cases) {
        std::string expShort = shortGolden, expFull = fullGolden;
        const std::string from = "Usage: zarnix ", to = std::string("Usage: ") + c.usage + " ";
        // The golden text must contain the usage line exactly as in from. Otherwise find returns
        // npos and replace throws.
        expShort.replace(expShort.find(from), from.size(), to);
        expFull.replace(expFull.find(from), from.size(), to);
        MemStream s, f;
        ZarnMain_PrintShortHelp(s.f, c.argv0);
        ZarnMain_PrintFullHelp(f.f, c.argv0);
        EXPECT_EQ(s.str(), expShort);
        EXPECT_EQ(f.str(), expFull);
    }
}

TEST(Flags, VersionHelpAndStrictCheckTable) {
    const std::string shortHelp = ReadFile(std::string(ZARN_TEST_DATA) + "/help.txt");
    const std::string fullHelp = ReadFile(std::string(ZARN_TEST_DATA) + "/help-all.txt");
    const std::string unknown = std::string("error: unknown option '%s'\n\n") + kUnknownTail;
    // Puts the argument into the message exactly as typed, so "--HELP" is reported in upper case.
    auto unknownMsg = [&](const char* flag) {
        std::string m = unknown;
        m.replace(m.find("%s"), 2, flag);
        return m;
    };
    struct Case {
        std::vector<std::string> args;
        int status;          // -1: accepted, start-up goes on
        std::string out, err;
    };
    // For values, a leading dash alone is no reason to refuse: "-5", "-x" and "-" pass. "-h" is
    // refused because it is a known flag, and "--nonsense" is refused although it is not one. With
    // both help flags present the first decides, so "--help-all --help" prints the full text.
    const Case cases[] = {
        {{}, -1, "", ""},
        {{"mysave", "--GAME-DIR", "/g", "--Data-Dir", "/d"}, -1, "", ""},
        {{"--frobnicate"}, 2, "", unknownMsg("--frobnicate")},
        {{"--HELP"}, 2, "", unknownMsg("--HELP")},
        {{"-H"}, 2, "", unknownMsg("-H")},
        {{"-"}, 2, "", unknownMsg("-")},
        {{"--resolution"}, 2, "", "error: option '--resolution' needs <WxH>\n"},
        {{"--exec-at", "3"}, 2, "", "error: option '--exec-at' needs <tick> <cmds>\n"},
        {{"--exec-at"}, 2, "", "error: option '--exec-at' needs <tick> <cmds>\n"},
        {{"--exec-at", "3", "--exit"}, 2, "", "error: option '--exec-at' needs <tick> <cmds>, but got the flag '--exit'\n"},
        {{"--load", "--exit"}, 2, "", "error: option '--load' needs <slot>, but got the flag '--exit'\n"},
        {{"--tick", "-5"}, -1, "", ""},
        {{"--tick", "-h"}, 2, "", "error: option '--tick' needs <n>, but got the flag '-h'\n"},
        {{"--tick", "--nonsense"}, 2, "", "error: option '--tick' needs <n>, but got the flag '--nonsense'\n"},
        {{"--tick", "-x"}, -1, "", ""},
        {{"--exec-at", "-1", "-"}, -1, "", ""},
        // Help given as a value prints nothing and is refused.
        {{"--exec", "--help"}, 2, "", "error: option '--exec' needs <cmds>, but got the flag '--help'\n"},
        {{"--exec", "-h"}, 2, "", "error: option '--exec' needs <cmds>, but got the flag '-h'\n"},
        // The help scan answers before the strict check looks further.
        {{"-h"}, 0, shortHelp, ""},
        {{"--tick", "3", "--help", "--bogus"}, 0, shortHelp, ""},
        {{"--help-all", "--help"}, 0, fullHelp, ""},
        {{"--bogus", "--help-all"}, 0, fullHelp, ""},
        // The version wins everywhere, even as a value.
        {{"--exec", "--version"}, 0, "0.14.0-dev\n", ""},
        {{"--bogus", "--help", "--version"}, 0, "0.14.0-dev\n", ""},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        CheckResult r = RunChecks(c.args);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
    }
}

TEST(MainEntry, SelfTestFlagIsTakenOutOfTheList) {
    SaveLoadTestMode = 0;
    SaveLoadTestPath[0] = 0;
    Argv a({"zarnix", "a", "--save-load-test", "/tmp/x.zrn", "--game-dir", "g"});
    // A separate count is needed because the call shortens it, while a.argc() stays at 6.
    int argc = a.argc();
    ZarnMain_TakeSelfTest(&argc, a.argv());
    // Flag and path both go, so 6 becomes 4. The later arguments move down two places and the null
    // moves with them to index 4.
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(a.argv()[1], "a");
    EXPECT_STREQ(a.argv()[2], "--game-dir");
    EXPECT_STREQ(a.argv()[3], "g");
    EXPECT_EQ(a.argv()[4], nullptr);
    EXPECT_EQ(SaveLoadTestMode, 1);
    EXPECT_STREQ(SaveLoadTestPath, "/tmp/x.zrn");

    std::string longPath(400, 'p');
    Argv b({"zarnix", "--save-load-test", longPath});
    argc = b.argc();
    ZarnMain_TakeSelfTest(&argc, b.argv());
    EXPECT_EQ(argc, 1);
    // A path of 400 characters is cut to its first 255 rather than refused.
    EXPECT_EQ(std::string(SaveLoadTestPath), longPath.substr(0, 255));
    SaveLoadTestMode = 0;
    SaveLoadTestPath[0] = 0;
}

TEST(MainEntry, RecordingWinsOverReplayWhenArming) {
    struct Case { const char* record; const char* replay; int armed; const char* armRecord; const char* armReplay; };
    // The armed column is 0 for nothing, 1 for recording and 2 for replaying. The last row gives
    // both paths: recording is armed and the replay target must end up empty.
    const Case cases[] = {
        {"", "", 0, "", ""},
        {"run1", "", 1, "run1", ""},
        {"", "old.rec", 2, "", "old.rec"},
        {"run1", "old.rec", 1, "run1", ""},
    };
    for (const Case& c : cases) {
        Control_ResetArgs();
        snprintf(s_armReplay, sizeof s_armReplay, "stale");
        // When something is to be armed, both targets start as "stale", which shows that the
        // chosen one is overwritten and the other cleared. With no path given, both start empty
        // and must stay so.
        snprintf(s_armRecord, sizeof s_armRecord, c.armed ? "stale" : "");
        if (!c.armed) s_armReplay[0] = 0;
        snprintf(s_record_path, sizeof s_record_path, "%s", c.record);
        snprintf(s_replay_path, sizeof s_replay_path, "%s", c.replay);
        ZarnMain_ArmRecording();
        EXPECT_EQ(s_armed, c.armed);
        EXPECT_STREQ(s_armRecord, c.armRecord);
        EXPECT_STREQ(s_armReplay, c.armReplay);
        // At most one of the two flags may be set, even when both paths were given.
        EXPECT_EQ(s_recordFromCli, c.armed == 1);
        EXPECT_EQ(s_replayFromCli, c.armed == 2);
    }
    Control_ResetArgs();
}
