// A game saved in the hall and loaded in a later run goes on as it was: the
// hall's enemy carries on with its script from where the save caught it. Saved
// before it struck, it comes to the hero and strikes him; saved after, it
// stays against him without a second blow until he has gone well away, and
// strikes again only when it has caught up with him after that.
#include <cstdlib>

#include "tests/blackbox.h"

using namespace blackbox;

namespace {

// The integer after "key": in the object of actor `index` of a state dump
// (-999999 when there is none).
long ActorField(const std::string& json, int index, const std::string& key) {
    size_t at = json.find("\"index\": " + std::to_string(index) + ",");
    if (at == std::string::npos) return -999999;
    at = json.find("\"" + key + "\": ", at);
    if (at == std::string::npos) return -999999;
    return strtol(json.c_str() + at + key.size() + 4, nullptr, 10);
}

constexpr int kEnemy = 2;   // the enemy's actor slot in the hall

TEST(LoadedHallBlackBox, TheEnemyGoesOnWithItsScriptAfterALoad) {
    Sandbox box;
    box.MakeGameData("game");
    const std::vector<std::string> common = {"--headless", "--no-autosave", "--fixed-dt", "20",
                                             "--game-dir", box.Path("game")};
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return box.Run(args);
    };
    // The hero placed south of the enemy, 800 away, facing him: saved at
    // once, before the enemy has come within striking reach (600), and again
    // once it has struck.
    Result r = run({"--exec", "cube 1", "--exec-at", "5", "teleport 4608 256 3300 0", "--exec-at", "10",
                    "savebug before", "--exec-at", "400", "savebug after; dumpstate after.json", "--tick", "410",
                    "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string struck = Slurp(box.Path("after.json"));
    ASSERT_EQ(ActorField(struck, 0, "life"), 190) << "the enemy struck once in the run that saved\n" << struck;
    // It came to rest against him, square on his south side.
    ASSERT_NEAR(ActorField(struck, kEnemy, "x"), 4608, 32) << struck;
    ASSERT_GT(ActorField(struck, kEnemy, "z"), 3300) << struck;
    ASSERT_LE(ActorField(struck, kEnemy, "z"), 3300 + 220) << "and stands against him\n" << struck;

    // Loaded before its blow: it walks to the hero and strikes.
    r = run({"--exec", "loadbug before", "--exec-at", "3", "dumpstate start.json", "--exec-at", "400",
             "dumpstate end.json", "--tick", "410", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string start = Slurp(box.Path("start.json")), end = Slurp(box.Path("end.json"));
    EXPECT_EQ(ActorField(start, 0, "life"), 200) << start;
    EXPECT_LT(ActorField(end, kEnemy, "z"), ActorField(start, kEnemy, "z") - 100) << "it came north to him\n" << end;
    EXPECT_EQ(ActorField(end, 0, "life"), 190) << "and struck him once\n" << end;

    // Loaded after its blow: it stays against him and strikes no second
    // blow while he is near; put 1700 away it follows him, and once it has
    // caught up with him, strikes again.
    r = run({"--exec", "loadbug after", "--exec-at", "100", "dumpstate still.json; teleport 4608 256 5200 0",
             "--exec-at", "400", "dumpstate away.json", "--tick", "410", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string still = Slurp(box.Path("still.json")), away = Slurp(box.Path("away.json"));
    EXPECT_EQ(ActorField(still, 0, "life"), 190) << "no second blow while he is near\n" << still;
    EXPECT_LE(std::abs(ActorField(still, kEnemy, "z") - ActorField(still, 0, "z")), 220) << "it stays against him\n"
                                                                                         << still;
    EXPECT_GT(ActorField(away, kEnemy, "z"), ActorField(still, kEnemy, "z") + 1000) << "south, after him\n" << away;
    EXPECT_EQ(ActorField(away, 0, "life"), 180) << "and a blow on this new approach\n" << away;
}

}  // namespace
