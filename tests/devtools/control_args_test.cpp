/*
 * Feeds whole command lines to Control_ParseArgs and checks three results: the words left in argv,
 * the text on standard error and the variables the flags set. Parse() resets those variables,
 * builds an argv, runs the parser and returns the first two; a test reads the variables itself,
 * before the next Parse() clears them. The fixture puts a fake platform in place, so headless mode
 * and focus events need no real one. Some tests go on from the parsed state into the event pump or
 * the start of a replay, and failures that end the process run in a child.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "platform/input_links.h"
#include "platform/events.h"
#include "platform/flags.h"
#include "platform/timer.h"
#include "platform/platform_fake.h"
#include "tests/test_capture.h"

namespace {

struct Parsed {
    std::vector<std::string> kept;
    std::string err;
};

Parsed Parse(std::vector<std::string> args) {
    Control_ResetArgs();
    args.insert(args.begin(), "zarnix");
    // The values must outlive the parse: the load name points into them.
    static std::vector<std::string> store;
    // Filled before any pointer is taken, since the assignment may move the strings. The next
    // Parse() overwrites it, so s_load_name is good only until then.
    store = args;
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = (int)store.size();
    StderrCapture cap;
    Control_ParseArgs(&argc, argv.data());
    Parsed p;
    p.err = cap.Finish();
    // Taking flags out shortens argv, and the null that ends it must move up to the new count.
    EXPECT_EQ(argv[argc], nullptr);
    for (int i = 0; i < argc; i++) p.kept.push_back(argv[i]);
    return p;
}

using Strings = std::vector<std::string>;

// Expected when --tick or --exit is given without --headless, even if the tick count is refused.
// Tests about something else add --headless to keep it out of err.
const char* const kBatchWarning =
    "[control] warning: batch run without --headless. The window still opens, and a live audio thread "
    "branches the simulation, so results (screenshots, --dump-state) may not reproduce. Pass --headless.\n";

class ControlArgs : public ::testing::Test {
protected:
    void SetUp() override { PlatformFake_Install(); }
    void TearDown() override {
        Control_ResetArgs();
        PlatformFake_Restore();
    }
};

}  // namespace

TEST_F(ControlArgs, TakesItsFlagsOutAndKeepsTheRestInOrder) {
    Parsed p = Parse({"save1", "--game-dir", "/g", "--exec", "cube 5", "--user-dir", "/u", "--tick", "3",
                      "--exec-at", "2", "help", "--profile", "p", "--exit", "--disc", "d.iso", "--pick-game-dir",
                      "--bind-game-dir", "--data-dir", "/d", "--load", "slot", "--vsync", "off", "--no-audio",
                      "--GAME-DIR", "/G", "--verbose", "--dump-state", "s.json", "--screenshot", "s.png",
                      "--record", "r1", "--replay", "p1", "--demo", "--no-autosave", "--no-pace",
                      "--ignore-focus", "--record-telemetry", "--replay-own-settings", "--listen", "4000",
                      "--fixed-dt", "16", "--fixed-timestep", "20", "--polyrec", "a", "--capture-projection",
                      "b", "--projection-hash", "c", "--log-level", "warn", "--resolution", "800x600",
                      "--language", "DE", "--res-switch-test", "640x480@10", "last"});
    // Flags for folders, profile and disc stay in place with their values, as does "--GAME-DIR";
    // the flags this parser knows are removed together with theirs.
    EXPECT_EQ(p.kept, (Strings{"zarnix", "save1", "--game-dir", "/g", "--user-dir", "/u", "--profile", "p", "--disc",
                               "d.iso", "--pick-game-dir", "--bind-game-dir", "--data-dir", "/d", "--GAME-DIR",
                               "/G", "last"}));
    EXPECT_EQ(p.err, kBatchWarning);
    EXPECT_STREQ(s_exec, "cube 5");
    EXPECT_EQ(s_have_exec, 1);
    EXPECT_EQ(s_tick, 3);
    EXPECT_EQ(s_have_tick, 1);
    ASSERT_EQ(s_exec_at_count, 1);
    EXPECT_EQ(s_exec_at[0].tick, 2);
    EXPECT_STREQ(s_exec_at[0].cmds, "help");
    EXPECT_STREQ(s_load_name, "slot");
    EXPECT_EQ(s_have_vsync, 1);
    EXPECT_EQ(s_vsync, 0);
    EXPECT_EQ(s_exit, 1);
    EXPECT_EQ(s_no_audio, 1);
    EXPECT_EQ(s_headless, 0);
    EXPECT_EQ(s_verbose, 1);
    EXPECT_STREQ(s_dump_path, "s.json");
    EXPECT_STREQ(s_shot_path, "s.png");
    EXPECT_STREQ(s_record_path, "r1");
    EXPECT_STREQ(s_replay_path, "p1");
    EXPECT_EQ(s_demo, 1);
    EXPECT_EQ(s_no_autosave, 1);
    EXPECT_EQ(s_no_pace, 1);
    EXPECT_EQ(s_ignore_focus, 1);
    EXPECT_EQ(s_record_telemetry, 1);
    EXPECT_EQ(s_replay_own_settings, 1);
    EXPECT_EQ(s_have_listen, 1);
    EXPECT_EQ(s_listen_port, 4000);
    EXPECT_EQ(s_have_fixed_dt, 1);
    EXPECT_EQ(s_fixed_dt, 16);
    EXPECT_EQ(s_have_fixed_timestep, 1);
    EXPECT_EQ(s_fixed_timestep, 20);
    EXPECT_STREQ(s_polyrec_path, "a");
    EXPECT_STREQ(s_projrec_path, "b");
    EXPECT_STREQ(s_projrec_hash_path, "c");
    EXPECT_EQ(s_have_log_level, 1);
    // The level is its place in debug, info, warn, error, counted from 0. The language works
    // likewise: DE is 2, after English and French.
    EXPECT_EQ(s_log_level, 2);
    EXPECT_EQ(s_have_resolution, 1);
    EXPECT_EQ(s_res_x, 800);
    EXPECT_EQ(s_res_y, 600);
    EXPECT_EQ(s_have_language, 1);
    EXPECT_EQ(s_language, 2);
    EXPECT_EQ(s_have_res_switch_test, 1);
    EXPECT_EQ(s_res_switch_test_w, 640);
    EXPECT_EQ(s_res_switch_test_h, 480);
    EXPECT_EQ(s_res_switch_test_tick, 10);
    EXPECT_EQ(s_active, 1);
    EXPECT_EQ(s_keep_clock_unfocused, 1);
}

TEST_F(ControlArgs, FlagsAreCaseSensitiveAndAFlagWithoutValueIsKept) {
    Parsed p = Parse({"--TICK", "3", "--Headless", "--load"});
    // A flag that is not recognised leaves its value behind as well. "--load" as the last word has
    // no value to take, so it stays, without a message.
    EXPECT_EQ(p.kept, (Strings{"zarnix", "--TICK", "3", "--Headless", "--load"}));
    EXPECT_EQ(s_load_name, nullptr);
    EXPECT_EQ(s_active, 0);
    EXPECT_EQ(p.err, "");
    Parsed empty = Parse({});
    EXPECT_EQ(empty.kept, (Strings{"zarnix"}));
}

TEST_F(ControlArgs, RefusedValuesAreReportedAndIgnored) {
    // active does not depend on the value being good: --tick, --fixed-dt, --fixed-timestep and
    // --exec-at make the run active even when refused, while --vsync, --listen, --log-level,
    // --language and --res-switch-test do not.
    struct Case {
        Strings args;
        std::string err;
        int active;
    };
    const Case cases[] = {
        {{"--tick", "abc"}, std::string("[control] --tick: invalid count 'abc' (using 0)\n") + kBatchWarning, 1},
        {{"--tick", "-5", "--headless"}, "[control] --tick: invalid count '-5' (using 0)\n", 1},
        {{"--tick", "3x", "--headless"}, "[control] --tick: invalid count '3x' (using 0)\n", 1},
        {{"--tick", "", "--headless"}, "[control] --tick: invalid count '' (using 0)\n", 1},
        {{"--tick", "99999999999", "--headless"}, "[control] --tick: invalid count '99999999999' (using 0)\n", 1},
        {{"--fixed-dt", "0"}, "[control] --fixed-dt: invalid step '0' (ignoring)\n", 1},
        {{"--fixed-timestep", "101"}, "[control] --fixed-timestep: invalid value '101' (want 0..100, ignoring)\n", 1},
        {{"--fixed-timestep", "-1"}, "[control] --fixed-timestep: invalid value '-1' (want 0..100, ignoring)\n", 1},
        {{"--vsync", "yes"}, "[control] --vsync: invalid 'yes' (use on|off)\n", 0},
        {{"--vsync", "01"}, "[control] --vsync: invalid '01' (use on|off)\n", 0},
        {{"--listen", "0"}, "[control] --listen: invalid port '0' (skipping)\n", 0},
        {{"--listen", "65536"}, "[control] --listen: invalid port '65536' (skipping)\n", 0},
        {{"--log-level", "DEBUG"}, "[control] --log-level: unknown level 'DEBUG' (use debug|info|warn|error)\n", 0},
        {{"--exec-at", "x", "help", "--headless"}, "[control] --exec-at: invalid tick 'x' (skipping)\n", 1},
        {{"--exec-at", "-1", "help", "--headless"}, "[control] --exec-at: invalid tick '-1' (skipping)\n", 1},
        {{"--res-switch-test", "640x480"},
         "[control] --res-switch-test: invalid '640x480' (need WxH@TICK; W%8==0; range 320x200 - 1920x1080; TICK>0)\n", 0},
        {{"--res-switch-test", "640x480@0"},
         "[control] --res-switch-test: invalid '640x480@0' (need WxH@TICK; W%8==0; range 320x200 - 1920x1080; TICK>0)\n", 0},
        {{"--language", "Klingon"},
         "[control] --language: invalid 'Klingon' (valid: English/Français/Deutsch/Español/Italiano/Portugues or "
         "EN/FR/DE/SP/IT/PO)\n", 0},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        Parsed p = Parse(c.args);
        // A refused value is taken out with its flag, so it cannot pass for an ordinary argument;
        // --exec-at loses both of its values.
        EXPECT_EQ(p.kept, (Strings{"zarnix"})) << label;
        EXPECT_EQ(p.err, c.err) << label;
        EXPECT_EQ(s_active, c.active) << label;
        // A sum of 0 shows that none of these was stored. s_have_tick is left out, since a refused
        // tick still sets it.
        EXPECT_EQ(s_have_fixed_dt + s_have_fixed_timestep + s_have_vsync + s_have_listen + s_have_log_level +
                      s_have_res_switch_test + s_have_language + s_exec_at_count, 0) << label;
    }
    // A refused tick still gives a budget, of 0.
    Parse({"--tick", "abc", "--headless"});
    EXPECT_EQ(s_have_tick, 1);
    EXPECT_EQ(s_tick, 0);
}

TEST_F(ControlArgs, IntegerValuesTakeTheirBaseFromThePrefix) {
    struct Case { const char* text; int value; };
    // A leading 0 means octal, so "010" is 8 and not 10.
    const Case cases[] = {{"10", 10}, {"0x10", 16}, {"010", 8}, {"+7", 7}, {"0", 0}};
    for (const Case& c : cases) {
        Parse({"--tick", c.text, "--headless"});
        EXPECT_EQ(s_tick, c.value) << c.text;
    }
}

TEST_F(ControlArgs, ResolutionSizes) {
    struct Case { const char* text; bool ok; int w, h; };
    // The refused sizes miss one rule at a time: 641 is in range but not divisible by 8, 312 is 39
    // * 8 but below 320, 1928 is 241 * 8 but above 1920, and 199 and 1081 miss the height range by
    // one. The x may be in either letter case, but must stand there once.
    const Case cases[] = {
        {"1280x720", true, 1280, 720},   {"640X480", true, 640, 480},    {"320x200", true, 320, 200},
        {"1920x1080", true, 1920, 1080}, {"641x480", false, 0, 0},       {"312x200", false, 0, 0},
        {"1928x1080", false, 0, 0},      {"640x199", false, 0, 0},       {"640x1081", false, 0, 0},
        {"x480", false, 0, 0},           {"640x", false, 0, 0},          {"640x480p", false, 0, 0},
        {"640", false, 0, 0},            {"640*480", false, 0, 0},       {"640xX480", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        Parsed p = Parse({"--resolution", c.text});
        EXPECT_EQ(s_have_resolution, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s_res_x, c.w) << c.text;
            EXPECT_EQ(s_res_y, c.h) << c.text;
            EXPECT_EQ(p.err, "") << c.text;
        } else {
            EXPECT_EQ(p.err, std::string("[control] --resolution: invalid '") + c.text +
                                 "' (need WxH; W%8==0; range 320x200 - 1920x1080)\n");
        }
    }
}

TEST_F(ControlArgs, LanguagesByNameInEitherEncodingOrByCode) {
    // An index of -1 marks a text that must be refused. The Spanish and Portuguese codes are SP
    // and PO, so ES and PT fail, and a name has to be complete. The literal "Fran\x87" "ais" is
    // split because the a would otherwise be read as part of the hex escape.
    struct Case { const char* text; int index; };
    const Case cases[] = {
        {"English", 0}, {"ENGLISH", 0}, {"en", 0}, {"Français", 1}, {"FRANÇAIS", 1},
        {"Fran\x87" "ais", 1},                 // code page 850
        {"fr", 1}, {"deutsch", 2}, {"DE", 2}, {"Español", 3}, {"Espa\xa4" "ol", 3}, {"SP", 3},
        {"italiano", 4}, {"It", 4}, {"portugues", 5}, {"PO", 5},
        // The accented names written without their accents, in any letter case.
        {"Francais", 1}, {"FRANCAIS", 1}, {"francais", 1}, {"Espanol", 3}, {"ESPANOL", 3}, {"espanol", 3},
        {"ES", -1}, {"PT", -1}, {"Deutschx", -1}, {"Fran?ais", -1}, {"Deutsc", -1}, {"", -1},
        {"Francai", -1}, {"Francaise", -1}, {"Espano", -1}, {"Espanols", -1}, {"Fran ais", -1},
    };
    for (const Case& c : cases) {
        Parsed p = Parse({"--language", c.text});
        EXPECT_EQ(s_have_language, c.index >= 0) << c.text;
        if (c.index >= 0) {
            EXPECT_EQ(s_language, c.index) << c.text;
        }
        EXPECT_EQ(p.err.empty(), c.index >= 0) << c.text;
    }
}

// Every language name the help shows for "--language" is one the flag takes.
TEST_F(ControlArgs, EveryLanguageTheHelpNamesIsAccepted) {
    const T_CLI_FLAG* row = FindFlag("--language");
    ASSERT_NE(row, nullptr);
    const std::string help = row->help;
    // The names come from the first pair of parentheses in the help text, so rewording that text
    // can change what is tested.
    const size_t open = help.find('('), close = help.find(')');
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << help;
    std::vector<std::string> names;
    // The added comma closes the last name, so the loop handles it like the others: "A, B" becomes
    // "A, B," and gives two names.
    std::string list = help.substr(open + 1, close - open - 1) + ",";
    for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1) {
        std::string name = list.substr(at, comma - at);
        while (!name.empty() && name.front() == ' ') name.erase(0, 1);
        if (name != "..." && !name.empty()) names.push_back(name);
    }
    // Without this, a help text that lists no names would pass with nothing checked.
    ASSERT_GE(names.size(), 2u) << help;
    for (const std::string& name : names) {
        Parsed p = Parse({"--language", name});
        EXPECT_EQ(s_have_language, 1) << name;
        EXPECT_EQ(p.err, "") << name;
    }
}

TEST_F(ControlArgs, VsyncWords) {
    struct Case { const char* text; int have, value; };
    // "true" is refused and s_vsync stays 0, so only s_have_vsync tells it apart from a real
    // "off".
    const Case cases[] = {{"on", 1, 1}, {"ON", 1, 1}, {"1", 1, 1}, {"Off", 1, 0}, {"0", 1, 0}, {"true", 0, 0}};
    for (const Case& c : cases) {
        Parse({"--vsync", c.text});
        EXPECT_EQ(s_have_vsync, c.have) << c.text;
        EXPECT_EQ(s_vsync, c.value) << c.text;
    }
}

TEST_F(ControlArgs, ExecAtKeepsSixteenEntriesAndConsumesBothValuesAlways) {
    Strings args;
    // Entries 0 to 16 are one more than fit. The last is reported by its commands, and its tick
    // and commands are still taken out, so just "plain" is left over.
    for (int i = 0; i < 17; i++) {
        args.push_back("--exec-at");
        args.push_back(std::to_string(i));
        args.push_back("cmd" + std::to_string(i));
    }
    args.push_back("--headless");
    args.push_back("plain");
    Parsed p = Parse(args);
    EXPECT_EQ(p.kept, (Strings{"zarnix", "plain"}));
    EXPECT_EQ(p.err, "[control] --exec-at: at most 16 entries (skipping 'cmd16')\n");
    ASSERT_EQ(s_exec_at_count, 16);
    EXPECT_EQ(s_exec_at[15].tick, 15);
    EXPECT_STREQ(s_exec_at[15].cmds, "cmd15");
    EXPECT_EQ(s_exec_at[0].fired, 0);
}

TEST_F(ControlArgs, LongValuesAreCut) {
    // Both texts are longer than the limits they meet: commands keep 1023 characters, the dump
    // path 255 and the record path 511.
    std::string cmds(2000, 'c'), path(600, 'p');
    Parse({"--exec", cmds, "--exec-at", "1", cmds, "--dump-state", path, "--record", path, "--headless"});
    EXPECT_EQ(std::string(s_exec), cmds.substr(0, 1023));
    EXPECT_EQ(std::string(s_exec_at[0].cmds), cmds.substr(0, 1023));
    EXPECT_EQ(std::string(s_dump_path), path.substr(0, 255));
    EXPECT_EQ(std::string(s_record_path), path.substr(0, 511));
}

TEST_F(ControlArgs, ClockFocusAndBatchWarning) {
    // The rows keep the clock for --tick, --exit, --listen, --ignore-focus and --replay, even when
    // the port is refused. --exec alone does not ask for it, and --record cancels what --replay
    // would ask.
    struct Case { Strings args; int keepClock; std::string err; };
    const Case cases[] = {
        {{}, 0, ""},
        {{"--headless", "--tick", "1", "--exit"}, 1, ""},
        {{"--tick", "1"}, 1, kBatchWarning},
        {{"--exit"}, 1, kBatchWarning},
        {{"--listen", "9000"}, 1, ""},
        {{"--listen", "0"}, 1, "[control] --listen: invalid port '0' (skipping)\n"},
        {{"--ignore-focus"}, 1, ""},
        {{"--exec", "x"}, 0, ""},
        {{"--replay", "r.rec"}, 1, ""},
        {{"--record", "r.rec", "--replay", "p.rec"}, 0, ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.args);
        EXPECT_EQ(s_keep_clock_unfocused, c.keepClock) << c.args.size();
        // The game clock itself is what the flag is for.
        EXPECT_EQ(TimerIgnoreFocus, c.keepClock) << c.args.size();
        EXPECT_EQ(p.err, c.err) << c.args.size();
        // The event pump is what must honour it: losing focus holds game
        // time only when the clock is not to be kept.
        TimerLock = 0;
        // Starts from an active, unlocked state, so that a lock seen after the event comes from
        // this loss of focus.
        AppActive = 1;
        PlatformEvent lost{};
        lost.type = PEV_FOCUS_LOST;
        PlatformFake_PushEvent(lost);
        ManageEvents();
        EXPECT_EQ(TimerLock, c.keepClock ? 0 : 1) << c.args.size();
        TimerLock = 0;
    }
    TimerIgnoreFocus = 0;
}

// The trace makes an automated run (the game starts at once, without logos
// or menu), in either order with the other flags. With nothing else asked a
// player still plays it: its modal screens wait for him, and closing its
// window is no failed script; with a script they are a script's run.
TEST_F(ControlArgs, TheTraceMakesAnAutomatedRunThatAPlayerStillPlays) {
    // traceOnly means that --verbose is the one thing asked for. A script flag ends that in either
    // order, and so does one whose value is refused, as with "--fixed-dt 0".
    struct Case {
        Strings args;
        int active, traceOnly;
    } cases[] = {
        {{}, 0, 0},
        {{"--verbose"}, 1, 1},
        {{"--verbose", "--exec", "x"}, 1, 0},
        {{"--exec", "x", "--verbose"}, 1, 0},
        {{"--verbose", "--fixed-dt", "0"}, 1, 0},
    };
    // The values expected from Console_SkipModals() below are for DbgSkipModals at 0, so a value
    // left by another test stops this one here.
    ASSERT_EQ(DbgSkipModals, 0);
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        Parse(c.args);
        EXPECT_EQ(s_verbose, c.args.empty() ? 0 : 1) << label;
        EXPECT_EQ(s_active, c.active) << label;
        EXPECT_EQ(s_trace_only, c.traceOnly) << label;
        EXPECT_EQ(s_keep_clock_unfocused, 0) << label;
        // Modal screens are skipped only if the run is active for more than the trace: "--verbose"
        // alone is active and still shows them.
        EXPECT_EQ(Console_SkipModals(), c.active && !c.traceOnly) << label;
        ASSERT_NE(g_inputLinks.automatedRun, nullptr);
        EXPECT_EQ(g_inputLinks.automatedRun(), c.active && !c.traceOnly) << label;
    }
}

// Where a replay starts is its recording's to say, and that is read once the
// user folder is known: parsing alone never makes "--replay" a scripted run,
// but keeps its clock running without focus.
TEST_F(ControlArgs, AReplayFromTheCommandLineKeepsItsClockAndLeavesTheStartToTheRecording) {
    Parse({"--replay", "r.rec"});
    EXPECT_EQ(s_active, 0);
    EXPECT_EQ(s_keep_clock_unfocused, 1);
    EXPECT_EQ(TimerIgnoreFocus, 1);
    Parse({"--record", "r.rec", "--replay", "p.rec"});
    EXPECT_EQ(s_active, 0);
    EXPECT_EQ(s_keep_clock_unfocused, 0);
    Parse({"--replay", ""});
    EXPECT_EQ(s_active, 0);
}

// The recording decides: a session recorded under automation (its stream
// opens with the recorder's "automation" line saying so), or one that began
// inside a game, starts through the automated begin; one that began in the
// front end, or a file that is no recording, through the menus.
TEST_F(ControlArgs, TheRecordingsHeaderChoosesTheAutomatedBeginOrTheFrontEnd) {
    // The stream's opening line of the recorder's own: '@', u32 tick 0, u16 length, the line.
    const auto said = [](const std::string& line) {
        // The length 5 is given because the text holds zero bytes, which would end it early. The
        // line's size goes into the low length byte and the high one is 0, so a line must be
        // shorter than 256 characters: "automation 1" gives 12, 0.
        return std::string("@\0\0\0\0", 5) + (char)line.size() + std::string(1, '\0') + line;
    };
    // setup.cube=-1 stands for a recording that began in the front end. The empty line ends the
    // header, and what said() makes belongs to the stream after it.
    const std::string front = "ZARNREC 17\nsetup.cube=-1\nmode.headless=1\n\n";
    // A cube of 0 or more is enough for an automated start; at -1 it takes an automation line with
    // a number other than 0. That line may follow another of the recorder's own, but not the first
    // poll. Formats 17 and 16 are read, while format 8 and a text that is no recording give 0
    // whatever else they say.
    struct Case {
        std::string header;
        int automated;
    } cases[] = {
        {front, 0},
        {front + said("automation 1"), 1},
        {front + said("automation 2"), 1},
        {front + said("automation 0"), 0},
        {front + said("savedigest cbf29ce484222325 * 0") + said("automation 1"), 1},
        {front + std::string(1, '\0') + said("automation 1"), 0},   // said after the first poll: not the start's
        {"ZARNREC 17\nsetup.cube=-1\nsetup.automated=1\n\n", 0},   // a line of no format's: not read
        {"ZARNREC 17\nsetup.cube=4\nmode.headless=0\n\n", 1},
        {"ZARNREC 17\nsetup.cube=0\n\n", 1},
        {"ZARNREC 16\nsetup.cube=-1\n\n", 0},
        {"ZARNREC 16\nsetup.cube=2\n\n", 1},
        {"ZARNREC 8\nsetup.cube=2\n\n" + said("automation 1"), 0},
        {"not a recording\n\n" + said("automation 1"), 0},
    };
    const std::string path = std::string(::testing::TempDir()) + "control_args_replay_start.rec";
    // The trace changes nothing of it: the replay is traced either way.
    for (bool traced : {false, true})
        for (const Case& c : cases) {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            // Written by size and in binary mode, because the stream part holds zero bytes.
            fwrite(c.header.data(), 1, c.header.size(), f);
            fclose(f);
            if (traced) Parse({"--replay", path, "--verbose"});
            else Parse({"--replay", path});
            // Parsing leaves the replay unarmed. The test then arms it by hand, with the path and
            // s_armed, before Control_TakeReplayStart() looks at the file.
            ASSERT_EQ(s_armed, 0);
            snprintf(s_armReplay, sizeof s_armReplay, "%s", path.c_str());
            s_armed = 2;
            Control_TakeReplayStart();
            EXPECT_EQ(s_active, c.automated) << c.header.c_str() << traced;
            // A replay counts as more than a trace, so adding --verbose does not make it a
            // trace-only run.
            EXPECT_EQ(s_trace_only, 0) << c.header.c_str() << traced;
            EXPECT_EQ(s_verbose, traced ? 1 : 0);
            // Disarmed by hand, since the next round asserts that s_armed is 0.
            s_armed = 0;
            s_armReplay[0] = 0;
        }
    // "--record" wins over "--replay": the run records, whatever the file says.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // cases[1] says "automation 1" and would start automated if the replay counted, so the 0 below
    // is the work of --record.
    fwrite(cases[1].header.data(), 1, cases[1].header.size(), f);
    fclose(f);
    Parse({"--record", "x.rec", "--replay", path});
    snprintf(s_armReplay, sizeof s_armReplay, "%s", path.c_str());
    s_armed = 2;
    Control_TakeReplayStart();
    EXPECT_EQ(s_active, 0);
    // Missing file: the front end, where the replay then fails to open it.
    remove(path.c_str());
    Parse({"--replay", path});
    snprintf(s_armReplay, sizeof s_armReplay, "%s", path.c_str());
    s_armed = 2;
    Control_TakeReplayStart();
    EXPECT_EQ(s_active, 0);
    s_armed = 0;
    s_armReplay[0] = 0;
}

TEST_F(ControlArgs, HeadlessSelectsTheWindowlessBackendAndNoAudio) {
    Parse({"--headless"});
    // The backend is chosen during the parse itself and asked for once. Headless implies no audio,
    // but does not on its own make the run active.
    EXPECT_EQ(PlatformFake_State().calls[PSLOT_SET_HEADLESS], 1);
    EXPECT_TRUE(PlatformFake_State().headless);
    EXPECT_EQ(s_headless, 1);
    EXPECT_EQ(s_no_audio, 1);
    EXPECT_EQ(s_active, 0);
}

// Parses without capturing standard error, for the cases that end the process.
void ParseAndExit(std::vector<std::string> args) {
    // args lives for the whole call and nothing reads a parsed value later, so no static copy is
    // needed as in Parse(). A capture would keep the message from EXPECT_EXIT, which matches the
    // child's standard error.
    args.insert(args.begin(), "zarnix");
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = (int)args.size();
    Control_ParseArgs(&argc, argv.data());
}

TEST_F(ControlArgs, FailuresThatEndTheProcess) {
    // A missing value ends the process with code 2 here, unlike a last "--load", which is kept.
    // The pattern is anchored at both ends, so nothing else may be printed, not even the batch
    // warning that --tick would bring.
    EXPECT_EXIT(ParseAndExit({"--tick", "1", "--exec-at", "3"}), ::testing::ExitedWithCode(2),
                "^\\[control\\] --exec-at: needs <tick> <cmds>\n$");
    // Set before the statement so that the child runs with it: the fake refuses SetHeadless, and
    // the parser must end with code 1 and not go on with a window.
    PlatformFake_State().fail[PSLOT_SET_HEADLESS] = true;
    EXPECT_EXIT(ParseAndExit({"--headless"}), ::testing::ExitedWithCode(1),
                "^\\[ERROR\\] Unable to enable headless mode: fake failure: SetHeadless\n$");
}
