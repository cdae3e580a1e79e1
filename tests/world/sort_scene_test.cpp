// The display list's "full" warning over the scene changes of the generated
// game: said once in a scene however many frames fill the list, and said
// again in the next scene the game enters.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/game_fixture.h"
#include "world/sort.h"

namespace {

std::vector<std::string> s_lines;
void Collect(const char* text, LogSeverity, LogLineKind) { s_lines.emplace_back(text); }

int FullLines() {
    int n = 0;
    for (const std::string& l : s_lines) n += l.find("display list full") != std::string::npos;
    return n;
}

// One frame's insertions, more than the list holds; each asked for even off
// screen, so that the camera does not matter.
void OverfillOneFrame() {
    Sort_Reset();
    for (int i = 0; i < kMaxTri + 5; i++)
        TreeInsert(s16(SORT_ACTOR | SORT_OFFSCREEN | (i & SORT_INDEX_MASK)), i * 10, 0, 0, i * 10, 0, 0, i * 10 + 5,
                   5, 5);
    EXPECT_EQ(NbTriObj, kMaxTri);
    Sort_Reset();
}

struct SortScenes : GeneratedGame {
    LogSeverity level = Log_GetLevel();
    void TearDown() override {
        Log_Shutdown();
        Log_SetLevel(level);
        NewCube = -1;
        NbObjets = 0;
        GeneratedGame::TearDown();
    }
};

TEST_F(SortScenes, TheFullListIsSaidOnceInEachScene) {
    EnterNewGameAt(0);
    s_lines.clear();
    Log_Init();
    Log_AddSink(Log_MakeCallbackSink(Collect));
    // The scene may have been entered with the warning spent by an earlier
    // test: the first scene of this test is the next one.
    NewCube = 1;
    ChangeCube();
    ASSERT_EQ(NumCube, 1);
    const struct {
        s32 cube;      // the scene entered first (-1: stay)
        int frames;    // frames that overfill the list there
        int said;      // warnings said so far
    } steps[] = {
        {-1, 3, 1},   // once, not at every frame
        {0, 1, 2},    // again in the next scene
        {-1, 2, 2},
        {1, 1, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "scene " << NumCube << " then " << s.cube);
        if (s.cube >= 0) {
            NewCube = s.cube;
            ChangeCube();
            ASSERT_EQ(NumCube, s.cube);
        }
        for (int f = 0; f < s.frames; f++) OverfillOneFrame();
        EXPECT_EQ(FullLines(), s.said);
    }
}

}  // namespace
