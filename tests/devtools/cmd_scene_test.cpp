// The console's scene, save and clock verbs on a generated game.
#include <gtest/gtest.h>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>
#include "data/settings_vars.h"
#include "devtools/commands.h"
#include "devtools/devtools.h"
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
    EXPECT_EQ(ListVarGame[12], 77);
    EXPECT_EQ(NewCube, 0);

    fs::copy_file(user + "save/bugs/mybug.zrn", user + "save/x.zrn");
    snprintf(PlayerName, sizeof PlayerName, "My Hero");
    snprintf(GamePathname, sizeof GamePathname, "%ssave/hero.ZRN", user.c_str());
    NumVersion = 0x24;
    ASSERT_EQ(SaveGame(1), 1);
    fs::copy_file(user + "save/hero.ZRN", user + "save/autosave.zrn");
    EXPECT_EQ(Run("load my HERO"), "Loading save: my HERO");
    EXPECT_EQ(std::string(GamePathname), user + "save/hero.ZRN");
    EXPECT_EQ(Run("load autosave"), "Loading save: autosave");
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

}  // namespace
