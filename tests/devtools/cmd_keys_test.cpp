// The "key" command: a held scancode reaches the key table for exactly the
// polls it names, holds are bounded, and "off" lets every key go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "tests/input_env.h"

namespace {

std::vector<std::string> s_lines;

struct KeyCommand : testing::Test {
    InputEnv env;
    void SetUp() override {
        Console_SetLineSinkForTests([](const char* l) { s_lines.push_back(l); });
        Run({"key", "off"});
        s_lines.clear();
    }
    void TearDown() override {
        Run({"key", "off"});
        Console_SetLineSinkForTests(nullptr);
    }
    void Run(std::vector<const char*> argv) { cmd_key((int)argv.size(), argv.data()); }
    // Which of the next n polls see scancode code held.
    std::string Polls(int n, int code) {
        std::string seen;
        for (int i = 0; i < n; i++) {
            UpdateKeyboardState();
            seen += Input_CodeDown((u32)code) ? 'X' : '.';
        }
        return seen;
    }
};

TEST_F(KeyCommand, HoldsLastTheirPollsAfterTheirDelay) {
    Run({"key", "enter", "3", "2"});
    ASSERT_EQ(s_lines.size(), 1u);
    EXPECT_EQ(s_lines[0].rfind("key: scancode 40 for 3 poll(s) after 2 (now ", 0), 0u) << s_lines[0];
    EXPECT_EQ(Polls(8, 40), "..XXX...");
    // A pad code lands in the pad bytes of the table.
    Run({"key", "1030", "1"});
    EXPECT_EQ(Polls(3, 1030), "X..");
}

TEST_F(KeyCommand, RefusalsChangeNothing) {
    struct Case {
        std::vector<const char*> argv;
        const char* line;
    };
    const Case cases[] = {
        {{"key", "nosuchkey"}, "key: unknown key 'nosuchkey' (run `key` for the list)"},
        {{"key", "esc", "0"}, "key: bad poll count '0' (want a positive integer)"},
        {{"key", "esc", "2x"}, "key: bad poll count '2x' (want a positive integer)"},
        {{"key", "esc", "1", "-1"}, "key: bad delay '-1' (want a non-negative integer)"},
    };
    for (const Case& c : cases) {
        s_lines.clear();
        Run(c.argv);
        ASSERT_EQ(s_lines.size(), 1u);
        EXPECT_EQ(s_lines[0], c.line);
    }
    EXPECT_EQ(Polls(3, 41), "...");
    // Eight holds at once; the ninth is refused until one has ended.
    for (int i = 0; i < 8; i++) Run({"key", "esc", "1", "5"});
    s_lines.clear();
    Run({"key", "esc"});
    EXPECT_EQ(s_lines.back(), "key: could not schedule (scancode 41 out of range, or too many holds)");
    Polls(7, 41);
    Run({"key", "esc"});
    EXPECT_EQ(Polls(1, 41), "X");
}

TEST_F(KeyCommand, OffReleasesAHeldKey) {
    Run({"key", "space", "50"});
    EXPECT_EQ(Polls(2, 44), "XX");
    Run({"key", "off"});
    EXPECT_EQ(s_lines.back(), "key: cleared");
    EXPECT_EQ(Polls(2, 44), "..");
}

}  // namespace
