// Runs the built program as a user would: arguments, environment, exit status,
// standard output and error, and what it leaves in its folders.
#include "tests/blackbox.h"

using blackbox::Sandbox;
using blackbox::Slurp;

namespace {

// Follows the "error: unknown option" line and a blank line in the two refusals of an unknown flag
// below.
const char* const kUnknownTail =
    "Flags are never ignored: a typo would leave the run on a default\n"
    "and hand back a confident, wrong answer. Run with --help.\n";

}  // namespace

// Output and errors are compared whole, so one extra line on either stream fails a case.
TEST(CliBlackBox, AnswersAndRefusalsLeaveNothingBehind) {
    const std::string shortHelp = Slurp(std::string(ZARN_TEST_DATA) + "/help.txt");
    const std::string fullHelp = Slurp(std::string(ZARN_TEST_DATA) + "/help-all.txt");
    ASSERT_FALSE(shortHelp.empty());
    struct Case {
        std::string argv0;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // The two --exec cases show the order of checks: "--exec --version --bogus" prints the version
    // with status 0, although --bogus is unknown, while "--exec --help" is refused with status 2
    // for the missing commands.
    const std::vector<Case> cases = {
        {"zarnix", {"--help"}, 0, shortHelp, ""},
        {"", {"-h"}, 0, shortHelp, ""},
        {"zarnix", {"--help-all"}, 0, fullHelp, ""},
        {"zarnix", {"--version"}, 0, "0.14.0-dev\n", ""},
        {"zarnix", {"--exec", "--version", "--bogus"}, 0, "0.14.0-dev\n", ""},
        {"zarnix", {"--bogus"}, 2, "", std::string("error: unknown option '--bogus'\n\n") + kUnknownTail},
        {"zarnix", {"--HELP"}, 2, "", std::string("error: unknown option '--HELP'\n\n") + kUnknownTail},
        {"zarnix", {"--exec", "--help"}, 2, "", "error: option '--exec' needs <cmds>, but got the flag '--help'\n"},
        {"zarnix", {"--headless", "--exec-at", "5"}, 2, "", "error: option '--exec-at' needs <tick> <cmds>\n"},
        {"zarnix", {"--tick", "-h"}, 2, "", "error: option '--tick' needs <n>, but got the flag '-h'\n"},
        {"zarnix", {"--user-dir", "u", "--profile"}, 2, "", "error: option '--profile' needs <name>\n"},
    };
    for (const Case& c : cases) {
        std::string label = c.argv0;
        for (const std::string& a : c.args) label += " " + a;
        // A fresh sandbox for each case, so whatever Contents lists below was left by that case
        // alone.
        Sandbox box;
        blackbox::Result r = box.RunAs(c.argv0, c.args);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
        // The streamed message is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(box.Contents("").empty()) << label << ": left " << box.Contents("").front();
    }
}

TEST(CliBlackBox, UsageLineNamesTheProgramAsStarted) {
    Sandbox box;
    blackbox::Result r = box.RunAs("/opt/games/zarnix", {"--help"});
    EXPECT_EQ(r.status, 0);
    // Cutting at the blank line before "Run" leaves the title and the usage line, which must keep
    // the folder given in argv[0].
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\nRun")), "Zarnholt\n\nUsage: /opt/games/zarnix [options]");
}
