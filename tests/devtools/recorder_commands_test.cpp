// Console lines in a recording: every line run while recording is written as
// a command record before it runs, except an empty line and the recorder's
// own "rec" command. Read back by the record's byte layout: '@', u32 tick,
// u16 length, the line's bytes. The stream opens with the recorder's own lines
// saying how the session is driven and naming the save folder as the session
// found it, and holds nothing else: a
// session stopped before its first poll has no sync marker (one follows only
// every 64th poll record).
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"

namespace {

std::string Slurp(const std::string& path) {
    std::string bytes;
    FILE* in = fopen(path.c_str(), "rb");
    if (!in) return bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    fclose(in);
    return bytes;
}

}  // namespace

TEST(RecorderCommands, EmptyLinesAndTheRecCommandAreNotRecorded) {
    PlatformFake_Install();
    const s32 cube = NumCube;
    NumCube = -1;   // no game: no snapshot, the stream follows the header at once
    FixedDtActive = 0;
    const std::string path = std::string(::testing::TempDir()) + "recorder_commands_" + std::to_string(getpid()) + ".rec";

    struct Line {
        const char* text;
        bool recorded;
    };
    const Line lines[] = {
        {"", false},
        {"rec", false},
        {"rec info", false},
        {"record", true},   // another word that only starts like it
        {"nosuchverb x", true},
        {"", false},
    };
    ASSERT_EQ(Record_Start(path.c_str(), 0), 1);
    for (const Line& l : lines) Console_Execute(l.text);
    Record_Stop();

    const std::string bytes = Slurp(path);
    size_t at = bytes.find("\n\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.substr(0, at + 1).find("\nsetup.closing_marker="), std::string::npos);
    const size_t closing = bytes.size();
    at += 2;
    std::vector<std::string> found;
    while (at < closing) {
        ASSERT_EQ(bytes[at], '@') << "at byte " << at << ": only command records were written";
        ASSERT_LE(at + 7, closing);
        const u8* p = (const u8*)bytes.data() + at;
        const u32 tick = p[1] | p[2] << 8 | p[3] << 16 | (u32)p[4] << 24;
        const size_t len = p[5] | p[6] << 8;
        EXPECT_EQ(tick, 0u);   // before the first tick
        ASSERT_LE(at + 7 + len, closing);
        found.push_back(bytes.substr(at + 7, len));
        at += 7 + len;
    }
    EXPECT_EQ(at, closing) << "the commands run up to the end of the file";
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0].rfind("automation ", 0), 0u) << found[0];
    EXPECT_EQ(found[1].rfind("savedigest ", 0), 0u) << found[1];
    EXPECT_EQ(found[1].find(" * "), 16u + 11u) << found[1];
    found.erase(found.begin(), found.begin() + 2);
    std::vector<std::string> want;
    for (const Line& l : lines)
        if (l.recorded) want.push_back(l.text);
    EXPECT_EQ(found, want);

    std::filesystem::remove(path);
    NumCube = cube;
    PlatformFake_Restore();
}
