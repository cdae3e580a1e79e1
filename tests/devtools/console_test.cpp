// Console lines: tokenising, numbers, the built-in verbs, console variables and
// the scrollback with its wrapping and line sink.
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "data/settings_vars.h"
#include "devtools/console_internal.h"
#include "devtools/devtools.h"
#include "game/game.h"

namespace {

// One element per sink call, copied so that it does not depend on the pointer the console passed.
std::vector<std::string> g_sunk;
void Sink(const char* line) { g_sunk.push_back(line); }

// What Capture saw on its last run. Tests set g_argc to -1 first, a count no real call can give,
// so -1 afterwards means that no captured verb ran.
int g_argc;
std::vector<std::string> g_argv;
void Capture(int argc, const char** argv) {
    g_argc = argc;
    g_argv.assign(argv, argv + argc);
}

// The registries with two test verbs, and the line sink collecting output. The
// test verbs leave the command table with the environment: tests that run one
// after another in a process must not fill it.
struct ConsoleEnv {
    int savedCount;
    // Order matters: the built-ins are registered before the count is saved, so they survive the
    // clean-up, and the test verbs come after it. The sink goes in last, so what registration
    // prints is not collected.
    ConsoleEnv() {
        Console_EnsureRegistered();
        savedCount = s_cmd_count;
        Console_RegisterCommandEx("zt_cube", Capture, "Test verb", "zt_cube <number>", "Test context.");
        Console_RegisterCommand("zt_cubetrace", Capture, nullptr);
        // A verb with the name of a built-in. It gets a row in the listings, but "cmdlist" must
        // still run the built-in, which BuiltInsAndUnknownVerbs checks through g_argc.
        Console_RegisterCommand("cmdlist", Capture, "zt_ shadowed by the built-in");
        g_sunk.clear();
        g_argc = -1;
        g_argv.clear();
        Console_SetLineSinkForTests(Sink);
    }
    // Putting the count back is enough to drop the test verbs. Console variables and the verb
    // claim are not restored here, so a test that changes them does that itself.
    ~ConsoleEnv() {
        Console_SetLineSinkForTests(nullptr);
        s_cmd_count = savedCount;
    }
    // Returns what this one line sent to the sink. g_argc is left alone and keeps its value from
    // an earlier line.
    std::vector<std::string> Run(const std::string& line) {
        g_sunk.clear();
        Console_Execute(line.c_str());
        return g_sunk;
    }
};

using Lines = std::vector<std::string>;

// s_scrollback_head is the slot written next, so the newest line is one before it. Adding
// kConsoleLines turns a negative index into a valid slot: with head 0 and back 0, -1 becomes 511.
std::string Newest(int back = 0) {
    int slot = ((s_scrollback_head - 1 - back) % kConsoleLines + kConsoleLines) % kConsoleLines;
    return s_scrollback[slot];
}

}  // namespace

TEST(ConsoleExecute, Tokenising) {
    ConsoleEnv env;
    std::string twenty;
    // With the verb this makes 21 words. The verb counts towards the limit of 16, so the last word
    // kept is w15.
    for (int i = 1; i <= 20; i++) twenty += "w" + std::to_string(i) + " ";
    struct Case {
        const char* what;
        std::string line;
        int argc;
        Lines argv;
    } cases[] = {
        {"blanks around and between", "  zt_cube \t  5  ", 2, {"zt_cube", "5"}},
        {"control characters separate", "zt_cube\x01" "a\x1f" "b", 3, {"zt_cube", "a", "b"}},
        {"bytes above 127 belong to words", "zt_cube caf\xC3\xA9", 2, {"zt_cube", "caf\xC3\xA9"}},
        {"no quoting", "zt_cube \"a b\"", 3, {"zt_cube", "\"a", "b\""}},
        {"sixteen words at most", "zt_cube " + twenty, 16, {}},
    };
    for (const Case& c : cases) {
        g_argc = -1;
        env.Run(c.line);
        EXPECT_EQ(g_argc, c.argc) << c.what;
        if (!c.argv.empty()) {
            EXPECT_EQ(g_argv, c.argv) << c.what;
        }
    }
    // g_argv still holds the words of the last row, so the sixteen-word case has to stay at the
    // end of the table.
    EXPECT_EQ(g_argv.back(), "w15");

    // A line is cut at 255 characters.
    env.Run("zt_cube " + std::string(300, 'x'));
    // "zt_cube " takes 8 of the 255 characters, which leaves 247 for the second word.
    EXPECT_EQ(g_argv[1].size(), 255u - 8u);

    // Blank lines do nothing and print nothing.
    int head = s_scrollback_head;
    g_argc = -1;
    EXPECT_TRUE(env.Run("   \t ").empty());
    EXPECT_TRUE(env.Run("").empty());
    EXPECT_EQ(s_scrollback_head, head);
    EXPECT_EQ(g_argc, -1);
}

// Both parsers stop at the first character that does not fit and clamp to the int range. The
// automatic base goes by the prefix, so "08" is octal and stops at the 8, giving 0, while decimal
// gives 8; of "0x1F" decimal reads just the 0.
TEST(ConsoleExecute, NumbersInAutomaticBaseAndLeadingDecimal) {
    struct Case {
        const char* text;
        s32 automatic, decimal;
    } cases[] = {
        {"42", 42, 42},           {"  -17", -17, -17},         {"+8", 8, 8},
        {"0x1F", 31, 0},          {"0X1f", 31, 0},             {"-0x10", -16, -0},
        {"017", 15, 17},          {"08", 0, 8},                {"0", 0, 0},
        {"12ab", 12, 12},         {"abc", 0, 0},               {"", 0, 0},
        {"-", 0, 0},              {"0x", 0, 0},                {"0xZ", 0, 0},
        {"2147483647", INT_MAX, INT_MAX},                      {"2147483648", INT_MAX, INT_MAX},
        {"-2147483648", INT_MIN, INT_MIN},                     {"-99999999999999999999", INT_MIN, INT_MIN},
        {"0xFFFFFFFF", INT_MAX, 0},                            {"077777777777", INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Console_ParseNumber(c.text), c.automatic) << c.text;
        EXPECT_EQ(Console_ParseDecimal(c.text), c.decimal) << c.text;
    }
}

TEST(ConsoleExecute, BuiltInsAndUnknownVerbs) {
    ConsoleEnv env;
    // Other tests register verbs of their own: look at this file's two.
    auto mine = [](const Lines& lines) {
        Lines out;
        for (const std::string& l : lines)
            if (l.find("zt_") != std::string::npos) out.push_back(l);
        return out;
    };
    Lines help = env.Run("help");
    // The filter finds the registered cmdlist by the "zt_" in its help text. The cmdlist output
    // has names alone, so there that row is filtered out and has to be looked up by its full line.
    EXPECT_EQ(mine(help), (Lines{"  cmdlist - zt_ shadowed by the built-in", "  zt_cube - Test verb", "  zt_cubetrace - "}));
    // The closing hint is not part of the sorted list, so the range stops one short. It is also
    // the one line that help has more than cmdlist.
    EXPECT_TRUE(std::is_sorted(help.begin(), help.end() - 1));
    EXPECT_EQ(help.back(), "Use: help <name> for usage and context. Try: cmdlist, varlist");
    Lines cmds = env.Run("cmdlist");
    EXPECT_EQ(mine(cmds), (Lines{"  zt_cube", "  zt_cubetrace"}));
    EXPECT_NE(std::find(cmds.begin(), cmds.end(), "  cmdlist"), cmds.end());
    EXPECT_EQ(cmds.size(), help.size() - 1);
    EXPECT_TRUE(std::is_sorted(cmds.begin(), cmds.end()));
    EXPECT_EQ(env.Run("help zt_cube ignored"),
              (Lines{"zt_cube - Test verb", "  Usage: zt_cube <number>", "  Context: Test context."}));
    EXPECT_EQ(env.Run("help zt_cubetrace"), (Lines{"zt_cubetrace - "}));
    EXPECT_EQ(env.Run("help fps"),
              (Lines{"cvar fps - Frame rate display", "  Usage: fps  (no arg toggles; or fps 0|1)"}));
    EXPECT_EQ(env.Run("help horizon"), (Lines{"cvar horizon - Draw horizon/cubes around", "  Usage: horizon  (0|1)"}));
    EXPECT_EQ(env.Run("help snd_wave")[1], "  Usage: snd_wave <integer>");
    EXPECT_EQ(env.Run("help HELP"), (Lines{"Unknown help topic: HELP (try: cmdlist, varlist)"}));
    EXPECT_EQ(env.Run("HELP"), (Lines{"Unknown command: HELP (try: cmdlist)"}));
    EXPECT_EQ(g_argc, -1) << "a registered cmdlist never runs";

    // The verb claim sees the first word before anything else.
    Console_SetVerbClaim([](const char* verb) { return strcmp(verb, "help") == 0 ? 1 : 0; });
    // A claim that returns 1 ends the line there, so the built-in help prints nothing; 0 lets the
    // line go on to the tables.
    EXPECT_TRUE(env.Run("help zt_cube").empty());
    EXPECT_EQ(env.Run("zt_cube 1"), Lines{});
    EXPECT_EQ(g_argc, 2);
    // The environment does not restore the claim; left in place, it would swallow "help" in later
    // tests.
    Console_SetVerbClaim(TryExecuteCheatByName);

    // varlist: every variable, sorted by name in byte order.
    Lines vars = env.Run("varlist");
    // An exact count: adding or removing a variable means changing it, and a test that leaves one
    // registered in this process would upset it.
    EXPECT_EQ(vars.size(), 58u);
    EXPECT_TRUE(std::is_sorted(vars.begin(), vars.end()));
    EXPECT_EQ(vars.front().rfind("  cam_ease_ms - ", 0), 0u);
    EXPECT_NE(std::find(vars.begin(), vars.end(), "  godmode - Hero takes no damage"), vars.end());
}

// The rows are one sequence: a bare switch name toggles the value that the row before left, so
// their order matters. snd_wave is a number, clamped to 127 and just shown when no value follows.
// The switches read words differently: "fps 2" is off, as is "cam_follow ON", while "cam_follow 5"
// is on.
TEST(ConsoleExecute, ConsoleVariables) {
    ConsoleEnv env;
    int savedFps = DebugFps, savedWave = SampleVolume, savedFollow = FollowCamera;
    u8 savedHorizon = FlagDrawHorizon;
    struct Case {
        const char* line;
        const char* shown;
        int (*value)();
        int expected;
    } cases[] = {
        {"fps 0", "fps = 0", [] { return DebugFps; }, 0},
        {"fps", "fps = 1", [] { return DebugFps; }, 1},          // toggles
        {"fps", "fps = 0", [] { return DebugFps; }, 0},
        {"fps 10", "fps = 1", [] { return DebugFps; }, 1},       // begins with 1
        {"fps 2", "fps = 0", [] { return DebugFps; }, 0},
        {"fps on", "fps = 1", [] { return DebugFps; }, 1},
        {"fps 0x1", "fps = 0", [] { return DebugFps; }, 0},
        {"horizon 0", "horizon = 0", [] { return (int)FlagDrawHorizon; }, 0},
        {"horizon", "horizon = 1", [] { return (int)FlagDrawHorizon; }, 1},
        {"horizon Yes extra", "horizon = 1", [] { return (int)FlagDrawHorizon; }, 1},
        {"snd_wave 500", "snd_wave = 127", [] { return SampleVolume; }, 127},
        {"snd_wave 0x10", "snd_wave = 16", [] { return SampleVolume; }, 16},
        {"snd_wave", "snd_wave = 16", [] { return SampleVolume; }, 16},
        {"cam_follow 0", "cam_follow = 0", [] { return FollowCamera; }, 0},
        {"cam_follow yes", "cam_follow = 1", [] { return FollowCamera; }, 1},
        {"cam_follow off", "cam_follow = 0", [] { return FollowCamera; }, 0},
        {"cam_follow 5", "cam_follow = 1", [] { return FollowCamera; }, 1},
        {"cam_follow ON", "cam_follow = 0", [] { return FollowCamera; }, 0},
        {"cam_follow", "cam_follow = 1", [] { return FollowCamera; }, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(env.Run(c.line), (Lines{c.shown})) << c.line;
        EXPECT_EQ(c.value(), c.expected) << c.line;
    }

    // A refused line changes nothing.
    int wave = SampleVolume, fps = DebugFps;
    EXPECT_EQ(env.Run("snd_wavex 3"), (Lines{"Unknown command: snd_wavex (try: cmdlist)"}));
    EXPECT_EQ(env.Run("Fps 1"), (Lines{"Unknown command: Fps (try: cmdlist)"}));
    EXPECT_EQ(SampleVolume, wave);
    EXPECT_EQ(DebugFps, fps);

    // These are the game's own globals. The checks above are EXPECT, which carry on after a
    // failure, so this line is still reached.
    DebugFps = savedFps, SampleVolume = savedWave, FollowCamera = savedFollow, FlagDrawHorizon = savedHorizon;
}

// Numbers count as key codes from 1 to 1279 and must fill the whole text, so "12x" gives 0, the
// answer for no key. Words match in any letter case, as "PAD-A" and "pad-start" show.
TEST(ConsoleExecute, KeyNames) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"0x45", 69}, {"1279", 1279}, {"1280", 0}, {"0", 0}, {"-5", 0}, {"PAD-A", 1024},
                 {"esc", 41},  {"Delete", 76}, {"f12", 0},  {"", 0},  {"12x", 0}, {"pad-start", 1030}};
    for (const Case& c : cases) EXPECT_EQ(Console_ScancodeFromName(c.name), c.code) << c.name;
    EXPECT_EQ(Console_ScancodeFromName(nullptr), 0);
}

TEST(ConsoleOutput, WrappingSplittingAndTheSink) {
    ConsoleEnv env;
    std::string letters(200, 'a');
    int count = s_scrollback_count;
    Console_Print("%s", letters.c_str());
    EXPECT_EQ(Newest(2), std::string(78, 'a'));
    EXPECT_EQ(Newest(1), std::string(78, 'a'));
    EXPECT_EQ(Newest(0), std::string(44, 'a'));
    EXPECT_EQ(g_sunk, (Lines{letters})) << "the sink sees the segment once, whole";
    if (count < kConsoleLines) {
        EXPECT_EQ(s_scrollback_count, count + 3);
    }

    g_sunk.clear();
    std::string spaced = std::string(78, 'b') + " " + std::string(10, 'c');
    Console_Print("%s", spaced.c_str());
    // The space after the 78th letter is where the row breaks, and it is dropped, so the second
    // row starts with the c's.
    EXPECT_EQ(Newest(1), std::string(78, 'b'));
    EXPECT_EQ(Newest(0), std::string(10, 'c'));

    std::string words = std::string(70, 'd') + " " + std::string(20, 'e');
    Console_Print("%s", words.c_str());
    // 70 + 1 + 20 does not fit in 78, so the row breaks at the space, although seven more letters
    // would have fitted.
    EXPECT_EQ(Newest(1), std::string(70, 'd'));
    EXPECT_EQ(Newest(0), std::string(20, 'e'));

    g_sunk.clear();
    int head = s_scrollback_head;
    // Empty pieces between newlines are skipped, so two lines come out. Of the colour just the low
    // byte is kept, 0x1FC giving 0xFC.
    Console_PrintColored(0x1FC, "a\n\nb\n");
    EXPECT_EQ(g_sunk, (Lines{"a", "b"}));
    EXPECT_EQ((s_scrollback_head - head + kConsoleLines) % kConsoleLines, 2);
    EXPECT_EQ(s_scrollback_col[(s_scrollback_head + kConsoleLines - 1) % kConsoleLines], 0xFC);

    g_sunk.clear();
    // An empty text, unlike an empty piece between newlines, does add a line.
    Console_Print("%s", "");
    EXPECT_EQ(g_sunk, (Lines{""}));
    EXPECT_EQ(Newest(0), "");

    std::string over(300, 'z');
    Console_Print("%s", over.c_str());
    EXPECT_EQ(Newest(0).size(), 255u - 3u * 78u) << "printing cuts at 255 characters";
}

TEST(ConsoleOutput, RingWrapsAt512) {
    ConsoleEnv env;
    Console_SetLineSinkForTests(nullptr);
    for (int i = 0; i < 600; i++) Console_Print("line %d", i);
    EXPECT_EQ(s_scrollback_count, 512);
    EXPECT_EQ(Newest(0), "line 599");
    // 600 lines into 512 slots leave numbers 88 to 599. All slots are overwritten, so what earlier
    // tests printed does not matter.
    EXPECT_EQ(Newest(511), "line 88");
    EXPECT_EQ(s_scrollback[s_scrollback_head], std::string("line 88")) << "the oldest sits at head";
}

TEST(ConsoleOutput, LogLinesColouredBySeverity) {
    ConsoleEnv env;
    struct Case {
        LogSeverity sev;
        LogLineKind kind;
        u8 colour;
    } cases[] = {{LOG_DEBUG, LOGLINE_PLAIN, 251}, {LOG_INFO, LOGLINE_PLAIN, 15}, {LOG_WARN, LOGLINE_PLAIN, 252},
                 {LOG_ERROR, LOGLINE_PLAIN, 253}, {LOG_ERROR, LOGLINE_BANNER, 250}, {(LogSeverity)9, LOGLINE_PLAIN, 15}};
    for (const Case& c : cases) {
        // The percent sign shows that the text is printed as it is and not used as a format. A
        // banner takes its own colour over the severity's, and an unknown severity gets the colour
        // of LOG_INFO.
        ConsoleLogLine("100% done", c.sev, c.kind);
        EXPECT_EQ(Newest(0), "100% done");
        EXPECT_EQ(s_scrollback_col[(s_scrollback_head + kConsoleLines - 1) % kConsoleLines], c.colour) << c.sev;
    }
}

// Run in a child process: a full registry stays full for the rest of the run.
TEST(ConsoleExecuteDeathTest, FullRegistriesDropEntriesAndSaySo) {
    // This style starts the test program anew for the child, so both checks below fill registries
    // of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fill = [] {
        Console_EnsureRegistered();
        static char names[200][16];
        for (int i = 0; i < 200; i++) {
            snprintf(names[i], sizeof names[i], "zfull%d", i);
            Console_RegisterCommand(names[i], Capture, nullptr);
            Console_RegisterCvar(names[i], &g_argc, 0, nullptr);
        }
        // The variable is registered second in each round, so the last line printed is about
        // zfull199 in the variable table.
        bool said = Newest(0) == "cvar table full (96), dropped 'zfull199' (raise CONSOLE_MAX_CVARS)" &&
                    s_scrollback_col[(s_scrollback_head + kConsoleLines - 1) % kConsoleLines] == 253;
        Console_SetLineSinkForTests(Sink);
        g_sunk.clear();
        Console_Execute("cmdlist");
        size_t commands = g_sunk.size();
        g_sunk.clear();
        Console_Execute("varlist");
        // The child reports through its exit code; 0 needs the message and both lists at exactly
        // their limits.
        exit(said && commands == CONSOLE_MAX_CMDS && g_sunk.size() == CONSOLE_MAX_CVARS ? 0 : 1);
    };
    // Which command is dropped first depends on how many were registered already, so the pattern
    // takes any number.
    EXPECT_EXIT(fill(), testing::ExitedWithCode(0),
                "console: command table full \\(96\\), dropped 'zfull[0-9]+' \\(raise CONSOLE_MAX_CMDS\\)");
    EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "console: cvar table full \\(96\\), dropped 'zfull199' \\(raise CONSOLE_MAX_CVARS\\)");
}
