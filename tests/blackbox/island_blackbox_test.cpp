// The end of the game from the outside: the built program runs the island
// scene headless, the hero is put on the station at the end of the wagon
// line, and the game ends. A scripted run ends with it: the end-of-run
// capture describes the game as it ended, with no credits or closing movie
// rolled before it.
#include "tests/blackbox.h"
#include "tools/fixture/world_island.h"

using namespace blackbox;

TEST(IslandBlackBox, TheStationEndsTheGameAndTheScriptedRunWithIt) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string station = "teleport " + std::to_string(fixture::kIslandStationX0 + 512) + " 512 " +
                                std::to_string(fixture::kIslandRailLineZ);
    const std::string dump = box.Path("end.json");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--verbose", "--fixed-dt", "20", "--tick", "30",
                        "--exec-at", "2", "cube 2", "--exec-at", "10", "status", "--exec-at", "12", station,
                        "--dump-state", dump, "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[control] Island"), std::string::npos) << "the status before the end is missing\n" << r.out;
    EXPECT_EQ(r.err.find("[control] modal: PlayVmf 'BABY'"), std::string::npos) << "the closing movie rolled\n" << r.err;
    const std::string state = Slurp(dump);
    EXPECT_FALSE(state.empty()) << "no end-of-run capture\n" << r.err;
    EXPECT_NE(state.find("\"cube\": 2"), std::string::npos) << state.substr(0, 400);
}
