// A game saved in the hall and loaded in a later run goes on as it was: the
// hall's enemy carries on with its script from where the save caught it. Saved
// before it struck, it comes to the hero and strikes him; saved after, it
// stands where it struck until he has gone well away, and then follows him.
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
    ASSERT_EQ(ActorField(struck, kEnemy, "move"), 0) << "and stands where it struck";

    // Loaded before its blow: it walks to the hero and strikes.
    r = run({"--exec", "loadbug before", "--exec-at", "3", "dumpstate start.json", "--exec-at", "400",
             "dumpstate end.json", "--tick", "410", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string start = Slurp(box.Path("start.json")), end = Slurp(box.Path("end.json"));
    EXPECT_EQ(ActorField(start, 0, "life"), 200) << start;
    EXPECT_LT(ActorField(end, kEnemy, "z"), ActorField(start, kEnemy, "z") - 100) << "it came north to him\n" << end;
    EXPECT_EQ(ActorField(end, 0, "life"), 190) << "and struck him once\n" << end;

    // Loaded after its blow: it stands while he is near, and follows him once
    // he is 1500 away.
    r = run({"--exec", "loadbug after", "--exec-at", "3", "dumpstate near.json", "--exec-at", "100",
             "dumpstate still.json; teleport 4608 256 7600 0", "--exec-at", "300", "dumpstate away.json", "--tick",
             "310", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string near = Slurp(box.Path("near.json")), still = Slurp(box.Path("still.json")),
                      away = Slurp(box.Path("away.json"));
    EXPECT_EQ(ActorField(still, kEnemy, "x"), ActorField(near, kEnemy, "x")) << still;
    EXPECT_EQ(ActorField(still, kEnemy, "z"), ActorField(near, kEnemy, "z")) << "it stands while he is near";
    EXPECT_EQ(ActorField(still, 0, "life"), 190) << "and strikes no second blow\n" << still;
    EXPECT_EQ(ActorField(away, kEnemy, "move"), 2) << "it follows again\n" << away;
    EXPECT_GT(ActorField(away, kEnemy, "z"), ActorField(still, kEnemy, "z") + 100) << "south, after him\n" << away;
}

}  // namespace
