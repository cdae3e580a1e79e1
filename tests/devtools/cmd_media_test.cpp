// The sound and music verbs: what they print and which switches they leave,
// with no audio device open (the mixer and the music refuse quietly).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "media/media.h"

namespace {

// The sink lambda captures nothing, because the console takes a plain function, so the printed
// lines are collected here and not in the fixture.
std::vector<std::string> s_lines;

struct MediaCommands : testing::Test {
    void SetUp() override {
        Console_SetLineSinkForTests([](const char* l) { s_lines.push_back(l); });
        s_lines.clear();
    }
    // These switches are globals that outlive a test: one test turns on audio logging, another
    // video logging. Left on, they would break a later test that starts from OFF, such as the row
    // that expects "Audio backend logging: OFF".
    void TearDown() override {
        Console_SetLineSinkForTests(nullptr);
        ReverseStereo = 0;
        inverseStereo = 0;
        sfxLogEnabled = 0;
        musicLogEnabled = 0;
        videoLogEnabled = 0;
    }
    // Calls the handler for argv[0] directly, without the console's own line parsing, and returns
    // a copy of what it printed, so an earlier result can still be compared after further runs.
    // argv must hold at least the verb. A verb that is not in the chain runs nothing and gives an
    // empty list, so a new verb needs its own branch here.
    std::vector<std::string> Run(std::vector<const char*> argv) {
        s_lines.clear();
        const std::string verb = argv[0];
        const int n = (int)argv.size();
        if (verb == "playsample") cmd_playsample(n, argv.data());
        else if (verb == "audio") cmd_audio(n, argv.data());
        else if (verb == "playjingle") cmd_playjingle(n, argv.data());
        else if (verb == "playmusic") cmd_playmusic(n, argv.data());
        else if (verb == "video") cmd_video(n, argv.data());
        else if (verb == "slide") cmd_slide(n, argv.data());
        else if (verb == "playvideo") cmd_playvideo(n, argv.data());
        return s_lines;
    }
};

using Lines = std::vector<std::string>;

// The rows share one fixture and run in order, so a switch set by one row is still set for the
// next. The row that queries the log state expects OFF and would fail if an earlier row turned
// audio logging on.
TEST_F(MediaCommands, EachFormPrintsItsLines) {
    // Expected both when the id is missing and when the action is written "PLAY": the action word
    // is matched by case, and a mismatch prints the group's help instead of an error.
    const Lines sampleGroup = {"audio sample commands:", "  audio sample play <id> [freq] [decal] [repeat] [volume] [pan]",
                               "  audio sample stop_all"};
    const Lines musicGroup = {"audio music commands:", "  audio music play <track> [loop 0|1]", "  audio music stop",
                              "  audio music pause [fade 0|1]", "  audio music resume [fade 0|1]"};
    struct Case {
        std::vector<const char*> argv;
        Lines lines;
    };
    // Numbers follow C prefixes: "0x800" gives 2048 and "010" is octal, giving 8. Arguments left
    // out take the defaults seen in the first row, and a negative pan is passed on unchanged.
    // Flags are reduced to 0 or 1, so a fade of "7" prints as fade=1.
    const Case cases[] = {
        {{"playsample", "12"}, {"Sample 12 (freq=4096 decal=0 repeat=1 vol=127 pan=64)"}},
        {{"playsample", "3", "0x800", "010", "0", "90", "-5"}, {"Sample 3 (freq=2048 decal=8 repeat=0 vol=90 pan=-5)"}},
        {{"audio", "sample", "play", "7", "5000"}, {"Sample 7 (freq=5000 decal=0 repeat=1 vol=127 pan=64)"}},
        {{"audio", "sample", "play"}, sampleGroup},
        {{"audio", "sample", "PLAY", "1"}, sampleGroup},
        {{"audio", "sample", "stop_all"}, {"All samples stopped"}},
        {{"audio", "music", "play", "4"}, {"Music 4 (loop=1)"}},
        {{"audio", "music", "play", "4", "0"}, {"Music 4 (loop=0)"}},
        {{"audio", "music", "pause"}, {"Music paused (fade=0)"}},
        {{"audio", "music", "pause", "7"}, {"Music paused (fade=1)"}},
        {{"audio", "music", "resume", "0x1"}, {"Music resumed (fade=1)"}},
        {{"audio", "music", "stop"}, {"Music stopped"}},
        {{"audio", "music"}, musicGroup},
        {{"audio", "global", "reverse_stereo"}, {"Usage: audio global reverse_stereo <0|1>"}},
        {{"audio", "global", "log"}, {"Audio backend logging: OFF", "Usage: audio global log <0|1>"}},
        {{"playjingle"}, {"Usage: playjingle <1-26>"}},
        {{"playjingle", "1"}, {"Jingle 1"}},
        {{"playmusic", "-1"}, {"Music -1 (loop=1)"}},
        {{"playmusic"}, {"Usage: playmusic <num> [loop 0|1]"}},
        {{"video"}, {"video commands:", "  video log <0|1>"}},
        {{"video", "log", "1"}, {"Video logging: ON"}},
        {{"video", "LOG"}, {"Unknown video subcommand. Use: video help"}},
        {{"slide"}, {"Available slides:", "  veltrane", "  qo", "  lumeta", "  bumper"}},
        {{"slide", "nowhere"}, {"Unknown slide: nowhere"}},
        {{"playvideo"}, {"Usage: playvideo <name>  (a video name -- see listvideos)"}},
        {{"playvideo", "NOPE"}, {"playvideo: no video named 'NOPE' (run listvideos for names)"}},
    };
    // The failure message names the verb and its first argument; the size check keeps rows holding
    // only a verb from reading past the end of argv.
    for (const Case& c : cases) EXPECT_EQ(Run(c.argv), c.lines) << c.argv[0] << " " << (c.argv.size() > 1 ? c.argv[1] : "");

    const Lines overview = Run({"audio"});
    ASSERT_EQ(overview.size(), 13u);
    EXPECT_EQ(overview[3], "  audio music  play <track> [loop 0|1]");
    EXPECT_EQ(Run({"audio", "help"}), overview);
    // A group name in the wrong case is not taken as the group; it falls back to the full
    // overview.
    EXPECT_EQ(Run({"audio", "Sample"}), overview);
    // Only the number of help lines is pinned here, so rewording a line passes while adding or
    // removing one fails.
    EXPECT_EQ(Run({"playsample"}).size(), 6u);
    EXPECT_EQ(Run({"audio", "global", "nothing"}).size(), 8u);
}

TEST_F(MediaCommands, SwitchesStayAsTheCommandsLeaveThem) {
    EXPECT_EQ(Run({"audio", "global", "log", "1"}), Lines{"Audio backend logging: ON"});
    // One command drives two separate switches, one for samples and one for music, so both are
    // checked.
    EXPECT_EQ(sfxLogEnabled.load(), 1);
    EXPECT_EQ(musicLogEnabled, 1);
    const Lines status = Run({"audio", "global", "status"});
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[1], "Audio backend logging: ON");

    // Any value other than 0 counts as on and is stored as 1, not as the 2 given. The setting and
    // the mixer's live flag are separate variables and both must follow.
    EXPECT_EQ(Run({"audio", "global", "reverse_stereo", "2"}), Lines{"Reverse stereo: ON"});
    EXPECT_EQ(ReverseStereo, 1);
    EXPECT_EQ(inverseStereo.load(), 1);
    // A reset takes the swap from the setting again, so it stays.
    inverseStereo = 0;
    EXPECT_EQ(Run({"audio", "global", "reset"}), Lines{"Audio reset (samples stopped, music stopped, stereo reapplied)"});
    EXPECT_EQ(inverseStereo.load(), 1);
    EXPECT_EQ(Run({"audio", "global", "reverse_stereo", "0"}), Lines{"Reverse stereo: OFF"});
    EXPECT_EQ(inverseStereo.load(), 0);
}

}  // namespace
