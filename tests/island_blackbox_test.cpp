// The end of the game from the outside: the built program runs the island
// scene headless, the hero is put on the station at the end of the wagon
// line, and the game ends into the credits and the closing movie.
#include "blackbox.h"
#include "tools/fixture/world_island.h"

using namespace blackbox;

TEST(IslandBlackBox, TheStationEndsTheGameAndTheCreditsRoll) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string station = "teleport " + std::to_string(fixture::kIslandStationX0 + 512) + " 512 " +
                                std::to_string(fixture::kIslandRailLineZ);
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--verbose", "--fixed-dt", "20", "--tick", "30",
                        "--exec-at", "2", "cube 2", "--exec-at", "10", "status", "--exec-at", "12", station, "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[control] Island"), std::string::npos) << "the status before the end is missing\n" << r.out;
    EXPECT_NE(r.err.find("[control] modal: PlayVmf 'BABY'"), std::string::npos) << "no end of game\n" << r.err;
}
