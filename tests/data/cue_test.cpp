/*
 * Checks the cue sheet parser and the lookups built on it. The CueParse tests feed text straight
 * to Cue_ParseToc and compare the resulting tracks with expected rows. The CueFiles tests write
 * real sheets, audio files and disc images into a temporary folder and check which sheet or file
 * each lookup picks. Tests that mount an image share the global g_iso, so they unmount it again
 * before they end.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "data/cue.h"
#include "data/discimage.h"
#include "tools/fixture/isoimage.h"
#include "tests/iso_helpers.h"

using isotest::TempDir;

namespace {

// Flags are kept as the numbers 0 and 1, and start counts frames of 1/75 second. The file name is
// copied into a string so that rows compare by content and outlive the track buffer.
struct Row { s32 number, audio, binary, start; std::string file; };

// The buffer has five slots beyond kCueMaxTracks, so a parser that stored slightly too many tracks
// would show up as a wrong row count instead of writing past the vector.
std::vector<Row> Parse(const std::string& text) {
    std::vector<CueTrack> t(kCueMaxTracks + 5);
    int n = Cue_ParseToc(text.data(), text.size(), t.data());
    std::vector<Row> rows;
    for (int i = 0; i < n; i++) rows.push_back({t[i].number, t[i].audio, t[i].binary, t[i].start, t[i].file});
    return rows;
}

void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
    // A fatal check, because the loop indexes want by got's size. It leaves only this helper; the
    // calling test carries on with its next case.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].number, want[i].number);
        EXPECT_EQ(got[i].audio, want[i].audio);
        EXPECT_EQ(got[i].binary, want[i].binary);
        EXPECT_EQ(got[i].start, want[i].start);
        EXPECT_EQ(got[i].file, want[i].file);
    }
}

// Track 2 has both an INDEX 00 and an INDEX 01. The expected start comes from 01: (61 * 60 + 15) *
// 75 + 20 = 275645.
const char kExample[] =
    "FILE \"game.bin\" BINARY\r\n"
    "  TRACK 01 MODE1/2352\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    INDEX 00 61:13:20\r\n"
    "    INDEX 01 61:15:20\r\n";

TEST(CueParse, SheetsGiveTheirTrackTables) {
    struct Case { const char* label; std::string text; std::vector<Row> rows; };
    // FILE state carries over to the tracks that follow, and a rejected FILE line leaves the
    // previous name and binary flag standing. A cut-short type still sets the name but gives
    // binary 0. Bad or overflowing times leave start at 0, and a TRACK line without a number still
    // makes a row, numbered 0. In the case with an index before any track, the single row comes
    // from the bare TRACK at the end.
    const Case cases[] = {
        {"two tracks of one raw file", kExample,
         {{1, 0, 1, 0, "game.bin"}, {2, 1, 1, 275645, "game.bin"}}},
        {"lower-case keywords, LF lines, tabs", "file \"Disc One.img\" motorola\n\ttrack 1 mode1/2352\n\tindex 1 00:02:00\n"
                                                "track 2 audio\nindex 01 01:00:74\n",
         {{1, 0, 1, 150, "Disc One.img"}, {2, 1, 1, 4574, "Disc One.img"}}},
        {"one WAVE file per track", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                    "FILE \"b.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{1, 1, 0, 0, "a.wav"}, {2, 1, 0, 0, "b.wav"}}},
        {"FILE without quotes changes nothing", "FILE game.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:10\n",
         {{1, 0, 0, 10, ""}}},
        {"a name of 256 characters changes nothing",
         "FILE \"x.bin\" BINARY\nFILE \"" + std::string(256, 'n') + "\" WAVE\nTRACK 01 AUDIO\n",
         {{1, 1, 1, 0, "x.bin"}}},
        {"type word cut short", "FILE \"x.bin\" BINAR\nTRACK 3 AUDIO\n", {{3, 1, 0, 0, "x.bin"}}},
        {"later index 01 overwrites, others ignored",
         "TRACK 07 AUDIO\nINDEX 01 00:00:05\nINDEX 02 00:09:00\nINDEX 1 00:00:09\n", {{7, 1, 0, 9, ""}}},
        {"malformed or missing time", "TRACK 01 AUDIO\nINDEX 01 00:00\nTRACK\t02 AUDIO\nINDEX 01\nTRACK 03 AUDIO\nINDEX 01 1:x:2\n",
         {{1, 1, 0, 0, ""}, {2, 1, 0, 0, ""}, {3, 1, 0, 0, ""}}},
        {"time beyond the 32-bit range", "TRACK 01 AUDIO\nINDEX 01 99999999999:00:00\n", {{1, 1, 0, 0, ""}}},
        {"index before any track, other lines, short lines",
         "REM COMMENT x\nINDEX 01 00:00:01\nPREGAP 00:02:00\nTRK 01\nTRK\n\r\n\r\nTITLE \"t\"\nTRACK\n",
         {{0, 0, 0, 0, ""}}},
        {"missing track number", "TRACK AUDIO\nINDEX 01 00:00:01\n", {{0, 1, 0, 1, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectRows(Parse(c.text), c.rows);
    }
}

TEST(CueParse, TheHundredthTrackAndItsIndexAreIgnored) {
    std::string text = "FILE \"d.bin\" BINARY\n";
    for (int i = 1; i <= 100; i++) {
        char line[64];
        // The modulo keeps the frame field below 75. Track 99 gets 24 and track 100 gets 25, so
        // the two starts differ and an overwrite would be seen.
        snprintf(line, sizeof line, "TRACK %02d AUDIO\nINDEX 01 00:00:%02d\n", i, i % 75);
        text += line;
    }
    std::vector<Row> rows = Parse(text);
    ASSERT_EQ(rows.size(), 99u);
    EXPECT_EQ(rows[98].number, 99);
    EXPECT_EQ(rows[98].start, 99 % 75);  // not overwritten by track 100's index
}

class CueFiles : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. The tests append file names directly
    // to this path, so it must be non-empty and end in a separator.
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
    TempDir dir;
};

TEST_F(CueFiles, ImageForSheetJoinsTheSheetFolder) {
    isotest::WriteFile(dir / "games/x/disc.cue", "FILE \"disc.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    // The first track's file is audio, so the lookup has to pass over it and return the data
    // track's file.
    isotest::WriteFile(dir / "games/x/audio.cue", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nFILE \"data.bin\" BINARY\nTRACK 02 MODE1/2352\n");
    isotest::WriteFile(dir / "games/x/noquotes.cue", "FILE disc.bin BINARY\nTRACK 01 MODE1/2352\n");
    isotest::WriteFile(dir / "games/x/empty.cue", "");
    isotest::WriteFile(dir / "games/x/late.cue", std::string(8200, ' ') + "\nFILE \"late.bin\" BINARY\nTRACK 01 MODE1/2352\n");
    struct Case { std::string sheet; bool ok; std::string image; };
    const Case cases[] = {
        {dir / "games/x/disc.cue", true, dir / "games/x/disc.bin"},
        {dir / "games/x/audio.cue", true, dir / "games/x/data.bin"},
        {dir / "games/x/noquotes.cue", false, ""},
        {dir / "games/x/empty.cue", false, ""},
        {dir / "games/x/late.cue", false, ""},      // beyond the first 8192 bytes
        {dir / "games/x/missing.cue", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        // The buffer is compared only on success; what it holds after a failed lookup is left
        // open.
        char out[256] = "unchanged";
        EXPECT_EQ(Cue_ImageForSheet(c.sheet.c_str(), out), c.ok);
        if (c.ok) { EXPECT_EQ(std::string(out), c.image); }
    }
}

TEST_F(CueFiles, DirectoryLookupsTakeTheFirstUsableSheet) {
    // One sheet without tracks, one with tracks whose audio file is missing, one usable.
    std::string d = dir.path();
    isotest::WriteFile(d + "notes.cue", "REM nothing here\n");
    isotest::WriteFile(d + "music.DAT", "FILE \"track02.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    // Holds a valid track line but lacks a sheet's extension. Its track is number 1, so the check
    // for number 2 below proves it was not read.
    isotest::WriteFile(d + "readme.txt", "TRACK 01 AUDIO\n");
    CueTrack tracks[kCueMaxTracks];
    char sheet[256] = "";
    EXPECT_EQ(Cue_ReadTocInDir(d.c_str(), sheet, tracks), 1);
    EXPECT_EQ(std::string(sheet), d + "music.DAT");
    EXPECT_EQ(tracks[0].number, 2);
    // The sheet path is optional: null is accepted and the track count is the same.
    EXPECT_EQ(Cue_ReadTocInDir(d.c_str(), nullptr, tracks), 1);

    char out[256] = "";
    // Reading the table succeeded above without the audio file; resolving also needs that file to
    // exist.
    EXPECT_FALSE(Cue_ResolveInDir(d.c_str(), out));  // track02.wav is not there yet
    isotest::WriteFile(d + "track02.wav", "RIFF");
    EXPECT_TRUE(Cue_ResolveInDir(d.c_str(), out));
    EXPECT_EQ(std::string(out), d + "track02.wav");

    std::string none = dir / "none/";
    std::filesystem::create_directories(none);
    isotest::WriteFile(none + "disc.cue", "REM\n");
    EXPECT_EQ(Cue_ReadTocInDir(none.c_str(), sheet, tracks), 0);
    EXPECT_FALSE(Cue_ResolveInDir(none.c_str(), out));
    EXPECT_EQ(Cue_ReadTocInDir((dir / "absent/").c_str(), sheet, tracks), 0);
}

// The music player streams a cue's separate audio file from disk, so a file
// that is only inside the mounted image does not count as found.
TEST_F(CueFiles, SeparateAudioFileCountsOnlyOnDisk) {
    const std::string d = dir.path();
    isotest::WriteFile(d + "music.cue", "FILE \"theme.ogg\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // The image holds a matching THEME.OGG, so a lookup that also searched the mounted image would
    // wrongly succeed below.
    isotest::WriteImage(d + "game.iso", fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"THEME.OGG", "OggS"}}));
    DiscImage_Mount(d.c_str(), "ZARN.HQR");
    // Without a mounted image the next check would pass for the wrong reason.
    ASSERT_NE(g_iso, nullptr);
    char out[256] = "";
    EXPECT_FALSE(Cue_ResolveInDir(d.c_str(), out)) << out;
    isotest::WriteFile(d + "theme.ogg", "OggS");
    EXPECT_TRUE(Cue_ResolveInDir(d.c_str(), out));
    EXPECT_EQ(std::string(out), d + "theme.ogg");
    DiscImage_Unmount();
}

// The disc's track table comes from the sheet beside the mounted image first,
// then from the game folder; the folder it was read from is given back.
TEST_F(CueFiles, DiscTableIsReadBesideTheImageFirst) {
    const std::string game = dir / "game/", cd = dir / "cd/";
    // One track here against two in the sheet beside the image, so the count alone tells which was
    // read.
    isotest::WriteFile(game + "other.cue", "FILE \"x.wav\" WAVE\nTRACK 05 AUDIO\n");
    std::filesystem::create_directories(cd);
    isotest::WriteImage(cd + "zarn.iso", fixture::BuildIsoImage({{"ZARN.HQR", "marker"}}));
    struct Case {
        const char* label;
        bool mount;
        std::string cdSheet;   // empty: no sheet beside the image
        std::string gameDir;
        int tracks;
        std::string cueDir, sheet;
    };
    const std::string two = "FILE \"zarn.bin\" BINARY\nTRACK 01 MODE1/2352\nTRACK 02 AUDIO\n";
    // In the "no image" case the two-track sheet is on disk but must be ignored, since nothing is
    // mounted.
    const Case cases[] = {
        {"sheet beside the image wins", true, two, game, 2, cd, cd + "zarn.cue"},
        {"image's folder without a sheet", true, "", game, 1, game, game + "other.cue"},
        {"no image", false, two, game, 1, game, game + "other.cue"},
        {"no game folder", true, two, "", 2, cd, cd + "zarn.cue"},
        {"neither", false, "", "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous case's sheet; otherwise the second case would still find the first
        // one's.
        std::filesystem::remove(cd + "zarn.cue");
        if (!c.cdSheet.empty()) isotest::WriteFile(cd + "zarn.cue", c.cdSheet);
        if (c.mount) {
            DiscImage_Mount(cd.c_str(), "ZARN.HQR");
            ASSERT_NE(g_iso, nullptr);
        }
        CueTrack tracks[kCueMaxTracks];
        // The filler shows that cueDir is emptied when no table is found, as the last case
        // expects.
        char cueDir[256] = "unchanged", sheet[256] = "";
        EXPECT_EQ(Cue_ReadDiscToc(c.gameDir.c_str(), cueDir, sheet, tracks), c.tracks);
        EXPECT_EQ(std::string(cueDir), c.cueDir);
        EXPECT_EQ(std::string(sheet), c.sheet);
        // Runs on every pass, so that a case with mount false does not inherit the image of the
        // case before.
        DiscImage_Unmount();
    }
}

}  // namespace
