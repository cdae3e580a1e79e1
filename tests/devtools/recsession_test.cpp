// The recorder's own console lines as a player or a replay runs them:
// "savedigest" compares the save folder, or one save of it, with what the
// recorded session found there (a digest of FNV-1a 64 over the bytes; the
// folder's over each save's name and its digest, in name order), and takes a
// name only as a file of the save folder, never as a path; "automation" says
// how this run is driven and how the session's was.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include "data/directories.h"
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"
#include "devtools/session_ends.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> s_said;
void Sink(const char* line) { s_said.push_back(line); }

u64 Fnv(u64 h, const std::string& bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string Hex(u64 v) {
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)v);
    return text;
}

// The folder's digest as the recorder writes it: each save's name, then its
// own digest as two little-endian 32-bit values, low half first.
u64 FolderDigest(const std::vector<std::pair<std::string, std::string>>& saves) {
    u64 h = 0xCBF29CE484222325ull;
    for (const auto& [name, bytes] : saves) {
        h = Fnv(h, name);
        const u64 file = Fnv(0xCBF29CE484222325ull, bytes);
        std::string folded;
        for (int i = 0; i < 8; i++) folded.push_back((char)(u8)(file >> (8 * i)));
        h = Fnv(h, folded);
    }
    return h;
}

struct RecSessionLines : ::testing::Test {
    std::string user, saves, outside;
    void SetUp() override {
        user = std::string(::testing::TempDir()) + "recsession_" + std::to_string(getpid()) + "/user/";
        saves = user + "save/";
        outside = user + "x";
        fs::create_directories(saves);
        Directories_Forget();
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
        Console_EnsureRegistered();
        Console_SetLineSinkForTests(Sink);
        Record_ForgetSaveReports();
    }
    void TearDown() override {
        Console_SetLineSinkForTests(nullptr);
        directoriesUserDir[0] = 0;
        Directories_Forget();
        fs::remove_all(fs::path(user).parent_path().parent_path());
    }
    static void Write(const std::string& path, const std::string& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    static std::string Said(const std::string& line) {
        s_said.clear();
        Console_Execute(line.c_str());
        std::string all;
        for (const std::string& s : s_said) all += s + "\n";
        return all;
    }
};

}  // namespace

TEST_F(RecSessionLines, SaveDigestComparesTheFolderAndItsSavesAndTakesNoPath) {
    const std::string s1 = "the first save's bytes", blank = "a save whose name has a blank";
    Write(saves + "S1.zrn", s1);
    Write(saves + "S 2.zrn", blank);
    Write(saves + "notes.txt", "no save: the folder's digest leaves it out");
    // The same bytes outside the folder, where "../x" and a whole path lead.
    Write(outside, s1);
    const std::string d1 = Hex(Fnv(0xCBF29CE484222325ull, s1));
    const std::string folder = Hex(FolderDigest({{"S 2.zrn", blank}, {"S1.zrn", s1}}));
    const std::string prefix = "savedigest: ";
    const struct {
        std::string line;
        std::string said;
    } cases[] = {
        {"savedigest", "Usage: savedigest <digest|-> <file> | savedigest <digest> * <count>\n"},
        {"savedigest " + d1, "Usage: savedigest <digest|-> <file> | savedigest <digest> * <count>\n"},
        {"savedigest " + folder + " * 2", prefix + "the save folder matches\n"},
        {"savedigest " + folder + " * 99999999999999999999", prefix + "the save folder matches\n"},
        {"savedigest " + Hex(FolderDigest({{"S1.zrn", s1}})) + " * 1",
         prefix + "the session's save folder held 1 save file(s), this run's holds 2, and they differ: the save and "
                  "load lists, the menu's rows and the first launch may not be the session's\n"},
        {"savedigest 0 *", prefix + "the session's save folder held ? save file(s), this run's holds 2, and they "
                                    "differ: the save and load lists, the menu's rows and the first launch may not "
                                    "be the session's\n"},
        {"savedigest " + d1 + " S1.zrn", prefix + "S1.zrn matches\n"},
        {"savedigest " + Hex(Fnv(0xCBF29CE484222325ull, blank)) + " S 2.zrn", prefix + "S 2.zrn matches\n"},
        {"savedigest - S3.zrn", prefix + "S3.zrn matches\n"},
        {"savedigest 0123456789abcdef S1.zrn",
         prefix + "the session read the save S1.zrn, and this run's differs from it (digest " + d1 +
             ", the session's 0123456789abcdef)\n"},
        {"savedigest - S1.zrn", prefix + "the session found no save S1.zrn, and this run's save folder has one\n"},
        {"savedigest " + d1 + " S3.zrn", prefix + "the session read the save S3.zrn, which this run's save folder lacks\n"},
        // A name is a file of the save folder, never a path: none of these is read.
        {"savedigest " + d1 + " ../x", prefix + "../x is not a file name of the save folder\n"},
        {"savedigest " + d1 + " " + outside, prefix + outside + " is not a file name of the save folder\n"},
        {"savedigest - /etc/passwd", prefix + "/etc/passwd is not a file name of the save folder\n"},
        {"savedigest - ..", prefix + ".. is not a file name of the save folder\n"},
        {"savedigest - .", prefix + ". is not a file name of the save folder\n"},
        {"savedigest - sub\\S1.zrn", prefix + "sub\\S1.zrn is not a file name of the save folder\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Said(c.line), c.said) << c.line;
}

// While a replay runs, the line says nothing on the console: a difference
// goes to standard error with the tick, once for each save.
TEST_F(RecSessionLines, SaveDigestDuringAReplayNamesEachDifferenceOnceWithItsTick) {
    Write(saves + "S1.zrn", "bytes");
    const int replaying = s_replaying;
    const long ticks = s_ticks;
    s_replaying = 1;
    s_ticks = 7;
    testing::internal::CaptureStderr();
    std::string said;
    for (const char* line : {"savedigest - S1.zrn", "savedigest 0 S1.zrn", "savedigest - S9.zrn", "savedigest - ../x",
                             "savedigest 0 * 3"})
        said += Said(line);
    const std::string err = testing::internal::GetCapturedStderr();
    s_replaying = replaying;
    s_ticks = ticks;
    EXPECT_EQ(said, "savedigest: ../x is not a file name of the save folder\n");
    EXPECT_EQ(err,
              "[rec] at tick 7 the session found no save S1.zrn, and this run's save folder has one; the replay may "
              "diverge from there\n"
              "[rec] at tick 7 the session's save folder held 3 save file(s), this run's holds 1, and they differ: "
              "the save and load lists, the menu's rows and the first launch may not be the session's; the replay "
              "may diverge from there\n");
}

TEST_F(RecSessionLines, AutomationSaysHowThisRunAndTheSessionWereDriven) {
    ASSERT_EQ(Record_SessionAutomation(), 0) << "a unit test runs no automation";
    const struct {
        const char* line;
        const char* said;
    } cases[] = {
        {"automation", "automation: no automation\n"},
        {"automation 0", ""},
        {"automation 1", "automation: this run is no automation; the session's was a script's run\n"},
        {"automation 2", "automation: this run is no automation; the session's was a run only traced\n"},
        {"automation 3", "automation: '3' is not 0, 1 or 2\n"},
        {"automation -1", "automation: '-1' is not 0, 1 or 2\n"},
        {"automation 99999999999999999999", "automation: '99999999999999999999' is not 0, 1 or 2\n"},
        {"automation x", "automation: 'x' is not 0, 1 or 2\n"},
        {"automation ../x", "automation: '../x' is not 0, 1 or 2\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Said(c.line), c.said) << c.line;
}

// A replay holds the session's save lines until its game reads the folder
// (the session ran them there, before the stream's next input; the replay's
// game reads only once it has taken that input, and may write a save first,
// as the menu over the game does): a held line says nothing until then, and
// then compares the folder as it is. Another line is not held, nor is any
// line when no replay runs.
TEST_F(RecSessionLines, AReplayComparesTheSessionsSaveLinesWhereItReadsTheFolder) {
    const std::string withSave = "savedigest " + Hex(FolderDigest({{"current.zrn", "saved"}})) + " * 1";
    EXPECT_FALSE(Record_HoldSaveLine(withSave.c_str())) << "no replay runs";
    const int replaying = s_replaying;
    s_replaying = 1;
    EXPECT_FALSE(Record_HoldSaveLine("automation 0"));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Record_HoldSaveLine(withSave.c_str()));
    Write(saves + "current.zrn", "saved");   // the replay's own save, after the line was staged
    Record_NoteSaveFolder(0);
    fs::remove(saves + "current.zrn");       // gone after the reading: the line compared at it
    Record_RunHeldSaveLines();
    const std::string matched = testing::internal::GetCapturedStderr();
    Write(saves + "current.zrn", "saved");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Record_HoldSaveLine("savedigest - current.zrn"));
    const std::string before = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    Record_RunHeldSaveLines();
    Record_RunHeldSaveLines();   // said once: the held lines ran
    const std::string said = testing::internal::GetCapturedStderr();
    s_replaying = replaying;
    EXPECT_EQ(matched, "") << "the folder read after the save is the session's";
    EXPECT_EQ(before, "") << "a held line says nothing yet";
    EXPECT_EQ(said, "[rec] at tick " + std::to_string(s_ticks) +
                        " the session found no save current.zrn, and this run's save folder has one; the replay may "
                        "diverge from there\n");
}
