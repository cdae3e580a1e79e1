// Save names: file names from player names, the list of saves, lookups by
// player name and automatic-save names.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include "data/directories.h"
#include "data/settings_vars.h"
#include "game/savenames.h"

namespace fs = std::filesystem;

namespace {

// Three rules overlap here. A device name gets a leading underscore even with an extension, but
// COM0 and COM10 are not device names. Forbidden characters and the tab each become one
// underscore, and trailing dots and spaces are cut, so "..." ends up empty and falls back to
// "save". Some high bytes turn into two letters, and the 99-character limit applies after that: 98
// x's plus byte 0x91 would give 100 characters, so only the "a" of "ae" is kept.
TEST(SaveNames, BaseNamesFromPlayerNames) {
    struct Case {
        std::string name, base;
    } cases[] = {
        {"Hero", "Hero"},
        {"con.old", "_con.old"},
        {"nul", "_nul"},
        {"LPT9.x", "_LPT9.x"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"...", "save"},
        {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there. .", "tab_here"},
        {"\x80\x81\x91\x9C\xE1", "Cuae_ss"},
        {std::string(120, 'x'), std::string(99, 'x')},
        {std::string(98, 'x') + "\x91", std::string(98, 'x') + "a"},
    };
    for (const Case& c : cases) {
        char out[101];
        MakeSaveBaseName(c.name.c_str(), out);
        EXPECT_EQ(std::string(out), c.base) << c.name;
    }
}

// A prefix is accepted only if it is not empty and is joined by space, hyphen, space. That is why
// "- 2026..." and "x- 2026..." fail although a full date and time follows.
TEST(SaveNames, AutomaticSaveShape) {
    struct Case {
        const char* name;
        int shape;
    } cases[] = {
        {"2026-12-14 18-20-05", 1},
        {"Citadel - 2026-12-14 18-20-05", 1},
        {"- 2026-12-14 18-20-05", 0},
        {"x- 2026-12-14 18-20-05", 0},
        {"2026-12-14 18:20:05", 0},
        {"2026-12-14 18-20-0", 0},
        {"2026/12-14 18-20-05", 0},
        {"Hero", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDatetimeReservedShape(c.name), c.shape) << c.name;
    char name[101];
    ASSERT_EQ(MakeAutoSaveName(name), 1);
    EXPECT_EQ(IsDatetimeReservedShape(name), 1) << name;
}

struct SaveFolderTest : testing::Test {
    std::string root;
    void SetUp() override {
        char tmpl[] = "/tmp/zarn_names_XXXXXX";
        // mkdtemp fills in the X's in place, so the template must be a writable array. The slash
        // is added because paths are built by plain concatenation.
        root = std::string(mkdtemp(tmpl)) + "/";
        fs::create_directories(root + "save");
        Directories_Forget();
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", root.c_str());
        FirstGame = 0;
    }
    void TearDown() override {
        // These are globals that outlive the fixture, so they are emptied before the folder they
        // point into is deleted.
        directoriesUserDir[0] = GamePathname[0] = 0;
        Directories_Forget();
        fs::remove_all(root);
    }
    void Put(const std::string& file, const std::string& player) {
        std::ofstream f(root + "save/" + file, std::ios::binary);
        f.put((char)0x24);
        // The explicit length is needed because the literal starts with a zero byte. The name
        // therefore begins at offset 5, and the extra byte written after it is its terminator.
        f.write("\0\0\0\0", 4);
        f.write(player.c_str(), (std::streamsize)player.size() + 1);
    }
};

TEST_F(SaveFolderTest, UniqueNamesCountUp) {
    snprintf(PlayerName, sizeof PlayerName, "name");
    BuildSavePath(1, nullptr);
    EXPECT_EQ(std::string(GamePathname), root + "save/name.ZRN");
    Put("name.ZRN", "name");
    BuildSavePath(1, nullptr);
    EXPECT_EQ(std::string(GamePathname), root + "save/name (2).ZRN");
    // The path differs from name.ZRN only in case and still counts as the game's own file, so no
    // number is added.
    BuildSavePath(1, (root + "save/NAME.zrn").c_str());   // the file the game already has
    EXPECT_EQ(std::string(GamePathname), root + "save/name.ZRN");
    // With 0 the plain name is used even though that file exists.
    BuildSavePath(0, nullptr);
    EXPECT_EQ(std::string(GamePathname), root + "save/name.ZRN");
}

TEST_F(SaveFolderTest, ListSortedWithTheAutomaticSaveLast) {
    char* names[16];
    static char text[16 * 101];
    EXPECT_EQ(IsFirstGameLaunched(), 1);
    Put("b.zrn", "bravo");
    Put("A.ZRN", "Alpha");
    Put("c.ZRN", "charlie");
    Put("current.zrn", "CURRENT");
    Put("autosave.zrn", "auto");
    Put("notes.txt", "not a save");
    Put("broken.zrn", "");
    std::ofstream(root + "save/empty.zrn").put('x');
    // The five are b, A, c, current and autosave. The text file, the save with an empty name and
    // the one-byte file are left out. The call also loads PlayerName and GamePathname from the
    // automatic save.
    ASSERT_EQ(PlayerGameList(names, text, 0), 5);
    EXPECT_STREQ(names[0], "");
    EXPECT_STREQ(names[1], "Alpha");
    EXPECT_STREQ(names[2], "bravo");
    EXPECT_STREQ(names[3], "charlie");
    EXPECT_STREQ(names[4], "auto");
    EXPECT_STREQ(PlayerName, "auto");
    EXPECT_EQ(std::string(GamePathname), root + "save/autosave.zrn");
    // With 1 the automatic save is not listed.
    EXPECT_EQ(PlayerGameList(names, text, 1), 4);

    snprintf(PlayerName, sizeof PlayerName, "BRAVO");
    EXPECT_EQ(FindPlayerFile(), 1);
    EXPECT_EQ(std::string(GamePathname), root + "save/b.zrn");
    snprintf(PlayerName, sizeof PlayerName, "nobody");
    EXPECT_EQ(FindPlayerFile(), 0);
    // A failed search moves GamePathname from b.zrn back to the automatic save but leaves
    // PlayerName as typed.
    EXPECT_EQ(std::string(GamePathname), root + "save/autosave.zrn");
    EXPECT_STREQ(PlayerName, "nobody");
}

// A save cut off between write and rename leaves "NAME.zrn.tmp.PID.N":
// only names ending in ".zrn" are saves, in the list and in the search by name.
TEST_F(SaveFolderTest, TemporaryFilesOfASaveAreNotSaves) {
    struct Case {
        const char* name;
        bool save;
    } cases[] = {{"a.zrn", true},        {"B.ZRN", true},          {"x.Zrn", true},        {".zrn", false},
                 {"a.zrn.tmp.12.3", false}, {"a.zrnx", false},     {"zrn", false},         {"a.zrn~", false}};
    for (const Case& c : cases) EXPECT_EQ(IsSaveFileName(c.name), c.save) << c.name;

    char* names[16];
    static char text[16 * 101];
    // The content is a complete save record, so only the file name can keep it out.
    Put("first.zrn.tmp.4242.1", "first");   // the truncated temporary file of a killed save
    Put("kept.zrn", "kept");
    ASSERT_EQ(PlayerGameList(names, text, 1), 1);
    EXPECT_STREQ(names[0], "kept");
    snprintf(PlayerName, sizeof PlayerName, "first");
    EXPECT_EQ(FindPlayerFile(), 0);
}

// A name read from a save file loses its control bytes before the list, the
// player name or the configuration's "LastSave" sees it.
TEST_F(SaveFolderTest, NamesFromSaveFilesLoseTheirControlBytes) {
    char* names[4];
    static char text[4 * 101];
    Put("autosave.zrn", "da\x01ma\x1b[2Jged\x7f");
    // The literal is split because b is a hex digit and would otherwise become part of the escape.
    Put("b.zrn", "\x02" "b");
    ASSERT_EQ(PlayerGameList(names, text, 0), 2);
    EXPECT_STREQ(names[0], "b");
    // Bytes 0x01 and 0x1b are dropped, while the printable "[2J" and byte 0x7f stay.
    EXPECT_STREQ(names[1], "dama[2Jged\x7f");
    EXPECT_STREQ(PlayerName, "dama[2Jged\x7f");
    char clean[] = "\t\r\nok\x1f";
    CleanPlayerName(clean);
    EXPECT_STREQ(clean, "ok");
}

TEST_F(SaveFolderTest, RenameDeletesTheOldFileOnlyAfterASave) {
    Put("old.zrn", "2020-01-01 00-00-00");
    const std::string old = root + "save/old.zrn";
    snprintf(PlayerName, sizeof PlayerName, "2020-01-01 00-00-00");
    RefreshAutoSaveName(old.c_str());
    EXPECT_EQ(std::string(OldGamePathname), old);
    EXPECT_NE(std::string(GamePathname), old);
    EXPECT_EQ(IsDatetimeReservedShape(PlayerName), 1);
    // A failed save keeps the old file and clears the remembered path, so a later call cannot
    // delete it.
    FinishSaveRename(0);
    EXPECT_TRUE(fs::exists(old));
    EXPECT_EQ(OldGamePathname[0], 0);
    // The first refresh replaced PlayerName, so the old name is set again before the successful
    // case.
    snprintf(PlayerName, sizeof PlayerName, "2020-01-01 00-00-00");
    RefreshAutoSaveName(old.c_str());
    FinishSaveRename(1);
    EXPECT_FALSE(fs::exists(old));
}

}  // namespace
