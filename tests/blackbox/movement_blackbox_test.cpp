// The built program walks the hero by scripted input: on the generated
// movement room (scene 3) the hero, put 1024 units in front of the room's
// -Z wall (its face at Z 512) and facing it, holds "up" for longer than the
// walk takes and ends against the wall: not inside it, and no farther from
// it than the half depth of the generated hero's box (100). X and the floor
// height do not change. Two runs end in the same state.
#include "tests/blackbox.h"

#include <regex>

using namespace blackbox;

namespace {

struct Pos {
    long x = -1, y = -1, z = -1;
};

Pos HeroPos(const std::string& json) {
    std::smatch m;
    static const std::regex re(R"re("hero": \{ "x": (-?\d+), "y": (-?\d+), "z": (-?\d+))re");
    Pos p;
    if (std::regex_search(json, m, re)) p = {std::stol(m[1]), std::stol(m[2]), std::stol(m[3])};
    return p;
}

}  // namespace

TEST(MovementBlackBox, ScriptedInputWalksTheHeroToTheWallTheSameWayTwice) {
    Sandbox box;
    box.MakeGameData("game");
    std::string dumps[2];
    for (int run = 0; run < 2; run++) {
        const std::string name = "run" + std::to_string(run) + ".json";
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "300",
                            "--exec", "skipmodals 1; cube 3", "--exec-at", "10", "teleport 2304 256 1536 2048",
                            "--exec-at", "12", "input up 250", "--exec-at", "290", "dumpstate " + name, "--exit"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string dump = Slurp(box.Path(name));
        const size_t scene = dump.find("\"scene\""), log = dump.find("\"log\"");
        ASSERT_TRUE(scene != std::string::npos && log != std::string::npos && scene < log) << r.out << r.err;
        // The world from the scene on; the clocks and log lines around it vary from run to run.
        dumps[run] = dump.substr(scene, log - scene);
        const Pos p = HeroPos(dump);
        EXPECT_EQ(p.x, 2304) << dumps[run];
        EXPECT_EQ(p.y, 256) << dumps[run];
        EXPECT_GE(p.z, 512) << dumps[run];         // never inside the wall
        EXPECT_LE(p.z, 512 + 100) << dumps[run];   // and at it: no farther than his box's half depth
        EXPECT_NE(dumps[run].find("\"cube\": 3,"), std::string::npos) << dumps[run];
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}
