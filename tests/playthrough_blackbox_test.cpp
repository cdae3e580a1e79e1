// One scripted playthrough of the generated game, from the new game a headless
// run starts: in the house the hero finds the ball in the chest, uses it from
// the inventory, turns north, talks to the villager on his way and answers
// him, and walks through the north wall's door into the hall; he crosses the
// hall onto the island, where the game is saved. The same run is recorded and
// replayed tick for tick, and played again at two other simulation steps.
#include "blackbox.h"

using namespace blackbox;

namespace {

// The schedule, in rendered frames of 20 ms (the --exec-at ticks and "input
// fseq" count frames, so every simulation step plays the same game time):
//  20  act beside the chest: the ball is found; Escape closes the sequence;
//  40  use the ball (the inventory's use of item 1);
//  60  turn left for 103 frames, from facing south (0) to about north
//      (2097), then walk north along x = 3072;
// 470  at z ~ 1100, some 520 from the villager at (3584, 1024): act; the
//      dialogue's two pages and the question are passed with Escape, Down
//      picks the second answer and Enter gives it; the walk goes on to the
//      door at the north wall (z < 640), into the hall at z ~ 4700, north
//      across the band at z 2560..3071 and out onto the island;
// 990  save, on the island (reached at about frame 820 to 940, the later
//      with the longer simulation steps).
const std::vector<std::string> kSchedule = {
    "--exec-at", "20",  "input fseq 0:action:2;key esc 2 15",
    "--exec-at", "40",  "useitem 1",
    "--exec-at", "60",  "input fseq 0:left:103/103:up:1200",
    "--exec-at", "470", "input fseq 0:up+action:3/3:up:1000;key esc 2 10;key esc 2 20;key down 2 50;key enter 2 70",
    "--exec-at", "430", "dumpstate house.json",
    "--exec-at", "700", "dumpstate hall.json",
    "--exec-at", "990", "savebug playthrough",
};
constexpr int kTicks = 1000;

// The integer after "key": in the dump's member `member` (one line each).
long Field(const std::string& dump, const std::string& member, const std::string& key) {
    const size_t at = dump.find("\"" + member + "\": ");
    if (at == std::string::npos) return -99999;
    const std::string line = dump.substr(at, dump.find('\n', at) - at);
    const size_t k = line.find("\"" + key + "\": ");
    if (k == std::string::npos) return -99999;
    return std::strtol(line.c_str() + k + key.size() + 4, nullptr, 10);
}

// The dump's line of nonzero game variables.
std::string Vars(const std::string& dump) {
    const size_t at = dump.find("\"vars\": ");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}

struct Played {
    Result result;
    std::string house, hall, end;
};

Played Play(Sandbox& box, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), kSchedule.begin(), kSchedule.end());
    for (const std::string& a : {std::string("--tick"), std::to_string(kTicks), std::string("--dump-state"),
                                 std::string("end.json"), std::string("--exit")})
        args.push_back(a);
    Played r;
    r.result = box.Run(args);
    r.house = Slurp(box.Path("house.json"));
    r.hall = Slurp(box.Path("hall.json"));
    r.end = Slurp(box.Path("end.json"));
    return r;
}

// The checkpoints every run must reach, whatever its simulation step.
void ExpectCheckpoints(const Played& r, const std::string& name) {
    ASSERT_EQ(r.result.status, 0) << name << "\n" << r.result.err;
    // Still in the house before the talk, walking north at x ~ 3072 from
    // z 3072 since frame 163 (some 270 frames of about 6 units): the ball
    // found and used, no answer yet.
    EXPECT_EQ(Field(r.house, "scene", "cube"), 0) << name;
    const std::string before = Vars(r.house);
    EXPECT_NE(before.find("\"1\": 1"), std::string::npos) << name << before;
    EXPECT_NE(before.find("\"61\": 1"), std::string::npos) << name << before;
    EXPECT_EQ(before.find("\"60\": "), std::string::npos) << name << before;
    EXPECT_NEAR(Field(r.house, "hero", "x"), 3072, 128) << name;
    EXPECT_NEAR(Field(r.house, "hero", "z"), 3072 - 270 * 6, 300) << name;
    // In the hall, between its way in (z ~ 4700) and the band (z 3072).
    EXPECT_EQ(Field(r.hall, "scene", "cube"), 1) << name;
    EXPECT_GE(Field(r.hall, "hero", "z"), 3072) << name;
    EXPECT_LE(Field(r.hall, "hero", "z"), 4800) << name;
    // On the island: arrived at (16384, ~16350) facing north and walked on
    // for at most the 200 frames left (about 6 units a frame).
    EXPECT_EQ(Field(r.end, "scene", "cube"), 2) << name;
    EXPECT_EQ(Field(r.end, "scene", "island"), 2) << name;
    const long x = Field(r.end, "hero", "x"), z = Field(r.end, "hero", "z");
    EXPECT_GE(x, 16384 - 256) << name;
    EXPECT_LE(x, 16384 + 256) << name;
    EXPECT_GE(z, 16384 - 200 * 7) << name;
    EXPECT_LE(z, 16384 + 64) << name;
    // The ball (item 1), the answer "No" (2) and the use of the ball.
    const std::string vars = Vars(r.end);
    for (const char* v : {"\"1\": 1", "\"60\": 2", "\"61\": 1"}) EXPECT_NE(vars.find(v), std::string::npos) << name << vars;
    EXPECT_EQ(Field(r.end, "hero", "weapon"), 1) << name;
}

}  // namespace

TEST(PlaythroughBlackBox, HouseHallAndIslandRecordedReplayedAndAtOtherSteps) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Played played = Play(box, {"--record", rec});
    ExpectCheckpoints(played, "recorded run");
    ASSERT_TRUE(std::filesystem::exists(box.Path("user/save/bugs/playthrough.zrn"))) << played.result.out;

    // The recording replays with every tick's digest matching.
    Result replay = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--replay", rec});
    EXPECT_EQ(replay.status, 0) << replay.err;
    const std::vector<std::string> ended = LinesAfter(replay.err, "[rec] replay ended at poll ");
    ASSERT_EQ(ended.size(), 1u) << replay.err;
    EXPECT_NE(ended[0].find(" ticks checked, first hash mismatch -1,"), std::string::npos) << ended[0];

    // The save brings back the island.
    Result load = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "20",
                           "--exec-at", "5", "loadbug playthrough", "--dump-state", "loaded.json", "--exit"});
    ASSERT_EQ(load.status, 0) << load.err;
    const std::string loaded = Slurp(box.Path("loaded.json"));
    EXPECT_EQ(Field(loaded, "scene", "cube"), 2);
    EXPECT_NE(loaded.find("\"60\": 2"), std::string::npos);

    for (const char* step : {"0", "33"}) {
        const Played r = Play(box, {"--fixed-timestep", step});
        ExpectCheckpoints(r, std::string("--fixed-timestep ") + step);
    }
}
