// The built program on generated game data: the test room's director, a
// life script waiting on its own track, sets a game variable and sends the
// hero to another scene, and the end-of-run state dump shows both.
#include "tests/blackbox.h"

#include "tools/fixture/test_room.h"

using namespace blackbox;

TEST(ScriptsBlackBox, TestRoomScriptSetsAVariableAndChangesScene) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "60", "--exec",
                        "skipmodals 1; cube 4", "--exec-at", "5", "dumpstate room.json", "--dump-state", "out.json", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string room = Slurp(box.Path("room.json"));
    const std::string out = Slurp(box.Path("out.json"));
    ASSERT_FALSE(room.empty()) << r.out << r.err;
    ASSERT_FALSE(out.empty()) << r.out << r.err;
    const std::string var = "\"" + std::to_string(fixture::kTestRoomVar) + "\": " +
                            std::to_string(fixture::kTestRoomValue);
    // In the room, before the director's wait is over: not yet set.
    EXPECT_NE(room.find("\"cube\": 4,"), std::string::npos) << room;
    EXPECT_EQ(room.find(var), std::string::npos) << room;
    // At the end: the variable set, the hero in scene 1.
    EXPECT_NE(out.find("\"cube\": 1,"), std::string::npos) << out;
    EXPECT_NE(out.find(var), std::string::npos) << out;
}
