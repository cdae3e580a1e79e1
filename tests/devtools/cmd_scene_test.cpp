// The console's scene, save and clock verbs on a generated game.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>
#include "app/resolution.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "media/media.h"
#include "tests/config_test_util.h"
#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"
#include "game/savefile.h"
#include "tests/game_fixture.h"
#include "platform/timer.h"
#include "ui/ui.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> s_lines;
void Sink(const char* line) { s_lines.push_back(line); }

struct ConsoleSceneTest : GeneratedGame {
    std::string user;
    void SetUp() override {
        GeneratedGame::SetUp();
        user = Scratch() + "/user/";
        fs::create_directories(user + "save");
        Directories_Forget();
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
        Console_EnsureRegistered();
        Console_SetLineSinkForTests(Sink);
        ASSERT_EQ(InitGame(1), 1);
        ChangeCube();
    }
    void TearDown() override {
        Console_SetLineSinkForTests(nullptr);
        directoriesUserDir[0] = 0;
        Directories_Forget();
        FlagPlayVmf = 0;
        FlagLoadGame = 0;
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
    std::string Run(const std::string& line) {
        s_lines.clear();
        Console_Execute(line.c_str());
        return s_lines.empty() ? "" : s_lines.back();
    }
};

TEST_F(ConsoleSceneTest, CubeRequestsAChange) {
    struct Case {
        const char* line;
        const char* said;
        s32 newCube;
    } cases[] = {
        {"cube", "Usage: cube <number>", -1},
        {"cube 1x", "cube: '1x' is not a number", -1},
        {"cube -1", "cube: no cube -1, the scenes are 0 to ", -1},
        {"cube 999", "cube: no cube 999, the scenes are 0 to ", -1},
        {"cube 0x1", "Cube 1 (change on next frame)", 1},
    };
    for (const Case& c : cases) {
        NewCube = -1;
        EXPECT_EQ(Run(c.line).rfind(c.said, 0), 0u) << c.line << ": " << s_lines.back();
        EXPECT_EQ(NewCube, c.newCube) << c.line;
    }
}

// The scenes "cube" takes are those the scene archive holds: its first 32-bit
// value is the offset table's size, 4 bytes an entry, and the last two
// entries are no scenes. The last scene is taken, the one after it and -1 are
// refused with the range in the message.
TEST_F(ConsoleSceneTest, CubeTakesTheLastSceneAndRefusesTheOneAfterIt) {
    std::ifstream f(dir + "/scene.hqr", std::ios::binary);
    u8 head[4] = {};
    f.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_TRUE(f);
    const int count = (int)((u32)head[0] | (u32)head[1] << 8 | (u32)head[2] << 16 | (u32)head[3] << 24) / 4 - 2;
    ASSERT_GT(count, 2);
    ASSERT_NE(count - 1, 94) << "the sea scene answers otherwise indoors";
    const std::string range = ", the scenes are 0 to " + std::to_string(count - 1);
    struct Case {
        std::string line, said;
        s32 newCube;
    } cases[] = {
        {"cube " + std::to_string(count - 1), "Cube " + std::to_string(count - 1) + " (change on next frame)",
         count - 1},
        {"cube " + std::to_string(count), "cube: no cube " + std::to_string(count) + range, -1},
        {"cube " + std::to_string(count + 1), "cube: no cube " + std::to_string(count + 1) + range, -1},
        {"cube 0", "Cube 0 (change on next frame)", 0},
        {"cube -1", "cube: no cube -1" + range, -1},
    };
    for (const Case& c : cases) {
        NewCube = -1;
        EXPECT_EQ(Run(c.line), c.said) << c.line;
        EXPECT_EQ(NewCube, c.newCube) << c.line;
    }
}

// A replay without a name takes the last recording this run made while that
// file is there; else the newest regular ".rec" file of the recordings folder
// (the ending in any case) by modification time, the name that sorts last
// when two times are equal. The files here are no recordings: which one was
// taken shows in the refusal that names it.
TEST_F(ConsoleSceneTest, AReplayWithoutANameTakesTheNewestRecording) {
    const std::string folder = user + "recordings/";
    struct File {
        const char* name;
        time_t mtime;   // seconds; 0: a folder of that name, newest of all
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        const char* lastOfThisRun;   // a file of the folder, or none
        const char* taken;           // none: there is no recording
    } cases[] = {
        {"the newest of three", {{"a.rec", 1000000}, {"c.rec", 3000000}, {"b.rec", 2000000}}, nullptr, "c.rec"},
        {"the oldest name can be the newest", {{"z.rec", 1000000}, {"a.rec", 1000001}}, nullptr, "a.rec"},
        {"equal times: the name that sorts last", {{"b.rec", 2000000}, {"c.rec", 2000000}, {"a.rec", 2000000}},
         nullptr, "c.rec"},
        {"the ending in capitals", {{"a.rec", 1000000}, {"B.REC", 2000000}}, nullptr, "B.REC"},
        {"other endings and folders are no recordings",
         {{"a.rec", 1000000}, {"b.rec.bak", 3000000}, {"c.recx", 3000000}, {"brec", 3000000}, {"d.rec", 0}},
         nullptr, "a.rec"},
        {"the last of this run before any newer", {{"a.rec", 1000000}, {"b.rec", 2000000}}, "a.rec", "a.rec"},
        {"the last of this run, gone", {{"b.rec", 2000000}}, "a.rec", "b.rec"},
        {"none", {{"a.rec.bak", 1000000}}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const File& file : c.files) {
            const std::string path = folder + file.name;
            if (!file.mtime) {
                fs::create_directories(path);
                continue;
            }
            std::ofstream(path) << "no recording\n";
            const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        }
        snprintf(s_lastRecorded, sizeof s_lastRecorded, "%s",
                 c.lastOfThisRun ? (folder + c.lastOfThisRun).c_str() : "");
        s_lines.clear();
        EXPECT_EQ(Record_Play(""), 0);
        ASSERT_FALSE(s_lines.empty());
        if (c.taken) EXPECT_EQ(s_lines.back(), "rec: " + folder + c.taken + " is not a recording");
        else EXPECT_EQ(s_lines.back(), "rec: no .rec recordings in " + folder);
    }
    s_lastRecorded[0] = 0;
}

TEST_F(ConsoleSceneTest, BugSaveThenLoadByNameAndList) {
    ListVarGame[12] = 77;
    EXPECT_EQ(Run("savebug ../my.bug!"), "Bug save: " + user + "save/bugs/mybug.zrn");
    ASSERT_TRUE(fs::exists(user + "save/bugs/mybug.zrn"));
    EXPECT_STREQ(PlayerName, "mybug");
    EXPECT_EQ(Run("listbugs"), "Bug saves: 1");
    // The temporary file of a bug save being written is no bug save.
    fs::copy_file(user + "save/bugs/mybug.zrn", user + "save/bugs/other.zrn.tmp.4242.1");
    EXPECT_EQ(Run("listbugs"), "Bug saves: 1");
    fs::remove(user + "save/bugs/other.zrn.tmp.4242.1");
    EXPECT_EQ(Run("loadbug nothing"), "Bug save not found: nothing");
    ListVarGame[12] = 0;
    EXPECT_EQ(Run("loadbug ../mybug"), "Loading bug save: mybug");
    EXPECT_EQ(FlagLoadGame, 1);
    EXPECT_EQ(NewCube, 0);
    // The running game is replaced by the scene change, once the whole save reads.
    EXPECT_EQ(ListVarGame[12], 0);
    ChangeCube();
    EXPECT_EQ(ListVarGame[12], 77);

    fs::copy_file(user + "save/bugs/mybug.zrn", user + "save/x.zrn");
    snprintf(PlayerName, sizeof PlayerName, "My Hero");
    snprintf(GamePathname, sizeof GamePathname, "%ssave/hero.ZRN", user.c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    fs::copy_file(user + "save/hero.ZRN", user + "save/autosave.zrn");
    EXPECT_EQ(Run("load my HERO"), "Loading save: my HERO");
    ChangeCube();
    EXPECT_EQ(std::string(GamePathname), user + "save/hero.ZRN");
    EXPECT_EQ(Run("load autosave"), "Loading save: autosave");
    ChangeCube();
    EXPECT_EQ(std::string(GamePathname), user + "save/autosave.zrn");
    EXPECT_EQ(Run("load nobody"), "Save not found: nobody");
    Run("listsaves");
    ASSERT_EQ(s_lines.size(), 3u);
    EXPECT_EQ(s_lines.back(), "Saves: 2");

    // A save that cannot start leaves the running game's next scene change an
    // ordinary one.
    std::ofstream(user + "save/cut.zrn", std::ios::binary) << '\x24' << std::string(2, '\0');
    NewCube = -1;
    EXPECT_EQ(Run("load cut").rfind("Cannot load " + user + "save/cut.zrn: ", 0), 0u) << s_lines.back();
    EXPECT_EQ(FlagLoadGame, 0);
    EXPECT_EQ(NewCube, -1);
}

TEST_F(ConsoleSceneTest, RefusalsAndTheClock) {
    FlagPlayVmf = 1;
    EXPECT_EQ(Run("savebug"), "Not available while a video is playing.");
    EXPECT_FALSE(fs::exists(user + "save/bugs/bug.zrn"));
    FlagPlayVmf = 0;
    const u32 t = TimerRefHR;
    Run("timer");
    EXPECT_EQ(TimerRefHR, t + 200);
    EXPECT_EQ(Run("timer -100"), "Timer +-100 (now " + std::to_string(t + 100) + ")");
}

// The fixed step takes every whole number from 0 to 100 and the three words;
// anything else is refused and leaves it as it was.
TEST_F(ConsoleSceneTest, TheFixedStepTakesItsWholeRange) {
    const int savedStep = FixedTimestep, savedSource = SourceFixedTimestep;
    struct Case {
        const char* command;
        int step;   // after the command, from a step of 7
    };
    const Case cases[] = {
        {"fixedtimestep 0", 0},    {"fixedtimestep 100", 100}, {"fixedtimestep 99", 99},
        {"fixedtimestep 101", 7},  {"fixedtimestep -1", 7},    {"fixedtimestep 5x", 7},
        {"fixedtimestep on", 16},  {"fixedtimestep off", 0},   {"fixedtimestep toggle", 0},
    };
    for (const Case& c : cases) {
        FixedTimestep = 7;
        Run(c.command);
        EXPECT_EQ(FixedTimestep, c.step) << c.command;
    }
    FixedTimestep = savedStep, SourceFixedTimestep = savedSource;
}


// A recording made outside a game (so that it replays without a reload):
// two polls, the commands, two polls.
std::string RecordOutsideTheGame(const std::string& path, const std::vector<std::string>& commands) {
    const s32 cube = NumCube;
    NumCube = -1;
    EXPECT_EQ(Record_Start(path.c_str(), 0), 1);
    for (int i = 0; i < 2; i++) Record_PollHook();
    for (const std::string& c : commands) Record_CommandHook(c.c_str());
    for (int i = 0; i < 2; i++) Record_PollHook();
    Record_Stop();
    NumCube = cube;
    return path;
}

// Plays the recording to its end inside the running game.
void ReplayToTheEnd(const std::string& path) {
    ASSERT_EQ(Record_Play(path.c_str()), 1);
    for (int i = 0; i < 20 && Record_IsReplaying(); i++) Record_PollHook();
    EXPECT_EQ(Record_IsReplaying(), 0);
    Record_Stop();
}

// A bug save replayed inside the player's game lands in the replay's own save
// folder, which goes when the replay ends, and leaves the player's name, save
// path and save version as they were.
TEST_F(ConsoleSceneTest, AReplayedBugSaveGivesThePlayersSaveBack) {
    fs::create_directories(user + "recordings");
    const std::string rec = RecordOutsideTheGame(user + "recordings/bug.rec", {"savebug mine"});
    snprintf(PlayerName, sizeof PlayerName, "My Hero");
    const std::string mine = user + "save/hero.zrn";
    snprintf(GamePathname, sizeof GamePathname, "%s", mine.c_str());
    NumVersion = 0x24;
    ReplayToTheEnd(rec);
    EXPECT_FALSE(fs::exists(user + "recordings/mine.zrn"));
    EXPECT_FALSE(fs::exists(user + "save/bugs/mine.zrn"));
    for (const auto& e : fs::directory_iterator(user + "recordings"))
        EXPECT_EQ(e.path().filename().string().rfind("replay-saves-", 0), std::string::npos) << e.path();
    EXPECT_STREQ(PlayerName, "My Hero");
    EXPECT_EQ(std::string(GamePathname), mine);
    EXPECT_EQ(NumVersion, 0x24);
    NumVersion = 0xA4;
}

// What a replay changes of what the configuration holds, by its commands or
// by the input it plays into the options, is the player's again when it
// ends: the settings rows, the languages (a kept unrecognised text too), the
// text switch, the speech and the size to persist; the exit writes those.
TEST_F(ConsoleSceneTest, WhatAReplayChangesOfTheConfigurationIsGivenBack) {
    fs::create_directories(user + "recordings");
    const std::string rec = RecordOutsideTheGame(user + "recordings/set.rec", {"vsync off", "snd_wave 3"});
    const std::string cfgDir = cfgtest::MakeTempDir();
    snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", cfgDir.c_str());
    cfgtest::WriteFile(PathConfigFile, "LanguageCD: None\r\n");
    ASSERT_TRUE(DefFileBufferInit(PathConfigFile, ConfigIO_Buffer(), kConfigBufferCapacity));
    Language = 2, LanguageCD = 1, FlagDisplayText = 1, FlagSpeak = 0, DisplayVSync = 1, SampleVolume = 90;
    Config_KeepUnrecognisedLanguage(1, "None", LanguageCD);
    g_resSavedW = 1024, g_resSavedH = 768, g_resShouldPersist = 1;
    const auto persistHook = g_configResolutionToPersist;
    g_configResolutionToPersist = Res_ResolutionToPersist;   // as start-up connects it

    ASSERT_EQ(Record_Play(rec.c_str()), 1);
    for (int i = 0; i < 3; i++) Record_PollHook();
    ASSERT_EQ(Record_IsReplaying(), 1);
    ASSERT_EQ(DisplayVSync, 0) << "the replayed command ran";
    // What the replayed options menu does: other languages, the text switch,
    // a kept size.
    CycleTextLanguage(1);
    CycleVoiceLanguage(1);
    FlagSpeak = 1;
    FlagDisplayText = 0;
    g_resSavedW = 800, g_resSavedH = 600;
    for (int i = 0; i < 20 && Record_IsReplaying(); i++) Record_PollHook();
    EXPECT_EQ(Record_IsReplaying(), 0);

    EXPECT_EQ(Language, 2);
    EXPECT_EQ(LanguageCD, 1);
    EXPECT_EQ(FlagDisplayText, 1);
    EXPECT_EQ(FlagSpeak, 0);
    EXPECT_EQ(DisplayVSync, 1);
    EXPECT_EQ(SampleVolume, 90);
    u32 w = 0, h = 0;
    ASSERT_TRUE(Res_ResolutionToPersist(&w, &h));
    EXPECT_EQ(w, 1024u);
    EXPECT_EQ(h, 768u);
    ASSERT_TRUE(WriteOwnedConfig());
    const std::string text = cfgtest::ReadFile(PathConfigFile);
    EXPECT_NE(text.find("LanguageCD: None\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Language: Deutsch\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ResolutionX: 1024\r\n"), std::string::npos) << text;

    Config_KeepUnrecognisedLanguage(1, nullptr, 0);
    Language = LanguageCD = 0;
    g_resSavedW = g_resSavedH = 0, g_resShouldPersist = 0;
    g_configResolutionToPersist = persistHook;
    PathConfigFile[0] = 0;
    cfgtest::RemoveTree(cfgDir);
}

}  // namespace
