// What a player met on the README's walk-through, played by the built
// program headless in frames of 20 ms: the hall's enemy strikes once as he
// reaches the hero, who can walk away after it, and a clover brings a hero
// killed before he left safe ground back where he came into the scene.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

long Field(const std::string& dump, const std::string& member, const std::string& key) {
    return DumpField(dump, member, key);
}

std::vector<std::string> Headless(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> args = {"--headless", "--game-dir", box.Path("game"), "--fixed-dt", "20", "--no-pace"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The enemy (actor 2, at (4608, 4096)) walks up to a hero standing 500 west
// of it: one blow of 10, then it stands while he stays near; the hero is
// free again and walks off west.
TEST(WalkThroughBlackBox, TheHallsEnemyStrikesOnceAndTheHeroWalksAway) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run(Headless(box, {"--exec", "cube 1", "--exec-at", "5", "teleport 4100 256 4096 3072",
                                            "--exec-at", "150", "dumpstate hit.json",
                                            "--exec-at", "160", "input fseq 0:up:100",
                                            "--tick", "270", "--dump-state", "away.json", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err << box.Log();
    const std::string hit = Slurp(box.Path("hit.json")), away = Slurp(box.Path("away.json"));
    ASSERT_EQ(Field(hit, "scene", "cube"), 1) << hit;
    // Three seconds beside it: the one blow only, and no hit animation (6 or 22) left playing.
    EXPECT_EQ(Field(hit, "hero", "life"), 200 - 10) << hit;
    EXPECT_NE(Field(hit, "hero", "gen_anim"), 6);
    EXPECT_NE(Field(hit, "hero", "gen_anim"), 22);
    // Two seconds of walking west (about 300 units a second once under way);
    // the enemy follows and may catch up for another blow, one per approach.
    EXPECT_LT(Field(away, "hero", "x"), 4100 - 300) << away;
    EXPECT_GE(Field(away, "hero", "life"), 200 - 30) << away;
}

// The walk-through's own way across the hall: in from the house's door and
// straight on north, the up key held all the way. The enemy comes to him and
// strikes once; the hero, knocked back, walks on (he is not struck again each
// time his hit animation ends) and out onto the island.
TEST(WalkThroughBlackBox, TheHeroWalkingNorthIsStruckOnceAndCrossesTheHall) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run(Headless(box, {"--exec", "cube 1", "--exec-at", "5", "teleport 3251 256 4700 2048",
                                            "--exec-at", "10", "input fseq 0:up:700", "--tick", "700",
                                            "--dump-state", "end.json", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err << box.Log();
    const std::string log = box.Log(), end = Slurp(box.Path("end.json"));
    EXPECT_EQ(log.find("the hero fell"), std::string::npos) << log;
    EXPECT_NE(log.find("[cube] scene 2,"), std::string::npos) << "out onto the island\n" << log;
    EXPECT_EQ(Field(end, "scene", "cube"), 2) << end;
    EXPECT_EQ(Field(end, "hero", "life"), 200 - 10) << end;
}

// The README's way from the house into the hall: the hero in the corner
// before the door, the villager's talk answered "Yes", then Up held through
// the opened door and on up the hall. He comes in standing on the hall's
// floor, so that the frames a loaded machine draws slowly as a scene begins
// (here the clock jumps 200 ms again and again, from the door's opening on)
// find him on it and cannot carry him through it: he crosses the hall alive.
TEST(WalkThroughBlackBox, TheHeroComesThroughTheHousesDoorOntoTheHallsFloorAndCrossesItOnSlowFrames) {
    Sandbox box;
    box.MakeGameData("game");
    std::vector<std::string> args = {"--exec-at", "5", "teleport 3995 256 700 2048", "--exec-at", "10",
                                     "input action 5", "--exec-at", "30",
                                     "key space 3; key space 3 30; key space 3 60; key return 3 90",
                                     "--exec-at", "200", "input fseq 0:up:700"};
    for (int t = 200; t <= 240; t += 2) args.insert(args.end(), {"--exec-at", std::to_string(t), "timer 200"});
    args.insert(args.end(), {"--tick", "900", "--dump-state", "end.json", "--exit"});
    const Result r = box.Run(Headless(box, args));
    ASSERT_EQ(r.status, 0) << r.err << box.Log();
    const std::string log = box.Log(), end = Slurp(box.Path("end.json"));
    const std::string in = "[cube] scene 1, the hero at (";
    const size_t at = log.find(in);
    ASSERT_NE(at, std::string::npos) << "the door took him into the hall\n" << log;
    long x = 0, y = 0, z = 0;
    ASSERT_EQ(sscanf(log.c_str() + at + in.size(), "%ld, %ld, %ld", &x, &y, &z), 3);
    EXPECT_EQ(y, 256) << "on the hall's floor\n" << log;
    EXPECT_EQ(log.find("the hero fell"), std::string::npos) << log;
    EXPECT_NE(log.find("[cube] scene 2,"), std::string::npos) << "out onto the island\n" << log;
    EXPECT_EQ(Field(end, "scene", "cube"), 2) << end;
}

// The hero arrives on the island and walks straight into the pool of deadly
// ground (the console's teleport: no step on the way): his first step off the
// landing kills him, a step no checkpoint can be taken from. The landing,
// where he came into the scene, is his checkpoint: the clover brings him back
// there, not where he fell.
TEST(WalkThroughBlackBox, TheCloverBringsAHeroKilledOnHisFirstStepBackWhereHeCameIn) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run(Headless(box, {"--exec-at", "10", "cube 2", "--exec-at", "40",
                                            "teleport 12800 512 10752 0", "--tick", "450", "--dump-state",
                                            "back.json", "--exit"}));
    ASSERT_EQ(r.status, 0) << r.err << box.Log();
    const std::string log = box.Log(), back = Slurp(box.Path("back.json"));
    EXPECT_EQ(log.find("no checkpoint"), std::string::npos) << log;
    const std::string revived = "[obj] clover: back in scene 2 at (";
    const size_t at = log.find(revived);
    ASSERT_NE(at, std::string::npos) << log;
    long x = 0, y = 0, z = 0;
    ASSERT_EQ(sscanf(log.c_str() + at + revived.size(), "%ld, %ld, %ld", &x, &y, &z), 3);
    // The middle of the landing's cell (the scene's start, 16384, 16384).
    EXPECT_EQ(x, 16384 + 256);
    EXPECT_EQ(z, 16384 + 256);
    EXPECT_GT(Field(back, "hero", "life"), 0) << back;
    EXPECT_EQ(Field(back, "scene", "cube"), 2);
}

}  // namespace
