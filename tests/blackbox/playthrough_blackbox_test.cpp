// One scripted playthrough of the generated game, from the new game a headless
// run starts: in the house the hero walks north up to the chest and finds the
// ball in it, uses it from the inventory, turns toward the north-east and
// walks round the chest and along the low wall into the corner before the
// door, talks to the villager and answers him, and the opened door takes him
// into the hall; he crosses the hall onto the island, where the game is saved.
// The recorded run goes on across the island: over a low slab and off it,
// into the buggy, steering it west into the pool of deadly ground, and back
// at the last safe place with the clover. The same run is replayed tick for
// tick; the part up to the save is played again at two other simulation
// steps. The recording is made with "--no-pace": a recording otherwise holds
// every step to real time, and the tour's 1970 frames of 20 ms would take
// over half a minute of waiting.
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"

using namespace blackbox;

namespace {

// The schedule, in rendered frames of 20 ms (the --exec-at ticks and "input
// fseq" count frames, so every simulation step plays the same game time):
//  60  from (3072, 3072) facing north (2048): walk north until the chest at
//      (3072, 2304) stops him at z ~ 2564, in front of it (zone 5 spans x
//      2560..3583, z 2464..2944);
// 200  act: the ball is found and Escape closes the sequence;
// 250  open the inventory with its action for one frame; in the screen Down
//      moves from slot 0 to the ball's slot 1 and Enter uses it (keyboard
//      polls 21 and 41 from here: the screen opens within the frame's first
//      poll or two and then polls once a pass);
// 300  turn right for 22 frames (to ~1620, north-east, at about 20 units of
//      heading a frame) and walk on: along the chest's south side past its
//      east end, north-east to the low wall (x 4096) and up along it (x ~
//      3995) into the corner before the door (z ~ 612) by frame ~780;
// 800  act there (zone 6 spans x 2816..4351, z 512..1535): the villager
//      talks; the dialogue's two pages and the question are passed with
//      Escape, Down picks the second answer and Enter gives it; the door
//      opens and, the hero standing in it (x 3072..4096, z < 640), takes him
//      into the hall at (3072, 4708), where he is turned north and walks on
//      north across the band at z 2560..3071 and out onto the island;
// 1290 save, on the island (reached at about frame 1100 to 1240, the later
//      with the longer simulation steps).
// The tour of the island, at the recorded run's step only (20 ms): the hero
// walks on north over the slab (frames ~1460 to ~1750) and up to the buggy
// (~1830); at 1835 he acts beside it and takes the wheel; up for 15 frames,
// up and left for 50 (a curve from north to about west) and up for 10 more
// take the buggy into the pool at ~1915, where he dies (dead by 1920); the
// clover brings him back on his last checkpoint (by 1940).
const std::vector<std::string> kSchedule = {
    "--exec-at", "60",   "input fseq 0:up:150",
    "--exec-at", "200",  "input fseq 0:action:3;key esc 2 15",
    "--exec-at", "250",  "input fseq 0:inventory:1;key down 2 20;key enter 2 40",
    "--exec-at", "300",  "input fseq 0:right:22/22:up:1200",
    "--exec-at", "650",  "dumpstate house.json",
    "--exec-at", "800",  "input fseq 0:action:3/10:up:1200;key esc 2 10;key esc 2 20;key down 2 50;key enter 2 70",
    "--exec-at", "950",  "dumpstate hall.json",
    "--exec-at", "1290", "savebug playthrough",
};
constexpr int kTicks = 1310;
const std::vector<std::string> kIslandTour = {
    "--exec-at", "1300", "dumpstate island.json",
    "--exec-at", "1550", "input fseq 0:up:280/285:action:1/295:up:15/310:up+left:50/360:up:10",
    "--exec-at", "1600", "dumpstate slab.json",
    "--exec-at", "1800", "dumpstate offslab.json",
    "--exec-at", "1870", "dumpstate driving.json",
    "--exec-at", "1920", "dumpstate dead.json",
    "--exec-at", "1950", "dumpstate revived.json",
};
constexpr int kTourTicks = 1970;

// The dump's line of nonzero game variables.
std::string Vars(const std::string& dump) {
    const size_t at = dump.find("\"vars\": ");
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
}

struct Played {
    Result result;
    std::string house, hall, end;
};

// The arguments that give the game data: the generated folder unless named.
std::vector<std::string> FolderGame(const Sandbox& box) { return {"--game-dir", box.Path("game")}; }

// With `tour`, the run goes on across the island (kIslandTour); `game` names
// the game data (FolderGame when empty).
Played Play(Sandbox& box, std::vector<std::string> extra, bool tour = false, std::vector<std::string> game = {}) {
    if (game.empty()) game = FolderGame(box);
    std::vector<std::string> args = game;
    for (const char* a : {"--headless", "--fixed-dt", "20"}) args.push_back(a);
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), kSchedule.begin(), kSchedule.end());
    if (tour) args.insert(args.end(), kIslandTour.begin(), kIslandTour.end());
    else args.insert(args.end(), {"--exec-at", "1300", "dumpstate island.json"});
    for (const std::string& a : {std::string("--tick"), std::to_string(tour ? kTourTicks : kTicks),
                                 std::string("--dump-state"), std::string("end.json"), std::string("--exit")})
        args.push_back(a);
    Played r;
    r.result = box.Run(args);
    r.house = Slurp(box.Path("house.json"));
    r.hall = Slurp(box.Path("hall.json"));
    r.end = Slurp(box.Path("island.json"));
    return r;
}

// The checkpoints every run must reach, whatever its simulation step.
void ExpectCheckpoints(const Played& r, const std::string& name) {
    ASSERT_EQ(r.result.status, 0) << name << "\n" << r.result.err;
    // Still in the house before the talk, walking north along the low wall
    // (x ~ 3995) toward the corner: the ball found and used, no answer yet.
    EXPECT_EQ(DumpField(r.house, "scene", "cube"), 0) << name;
    const std::string before = Vars(r.house);
    EXPECT_NE(before.find("\"1\": 1"), std::string::npos) << name << before;
    EXPECT_NE(before.find("\"61\": 1"), std::string::npos) << name << before;
    EXPECT_EQ(before.find("\"60\": "), std::string::npos) << name << before;
    EXPECT_NEAR(DumpField(r.house, "hero", "x"), 3995, 10) << name;
    EXPECT_GT(DumpField(r.house, "hero", "z"), 640) << name;
    EXPECT_LT(DumpField(r.house, "hero", "z"), 2048) << name;
    // In the hall, between its way in (z ~ 4730) and the band (z 3072).
    EXPECT_EQ(DumpField(r.hall, "scene", "cube"), 1) << name;
    EXPECT_GE(DumpField(r.hall, "hero", "z"), 3072) << name;
    EXPECT_LE(DumpField(r.hall, "hero", "z"), 4800) << name;
    // On the island: the band maps the hall's x 3072 to 16384, where the
    // hero crossed it (he came in from the house's corner at x 3072); he
    // arrived at z ~ 16350 facing north and walked on for at most the 200
    // frames left (about 6 units a frame).
    EXPECT_EQ(DumpField(r.end, "scene", "cube"), 2) << name;
    EXPECT_EQ(DumpField(r.end, "scene", "island"), 2) << name;
    const long x = DumpField(r.end, "hero", "x"), z = DumpField(r.end, "hero", "z");
    EXPECT_NEAR(x, 16384, 64) << name;
    EXPECT_GE(z, 16384 - 200 * 7) << name;
    EXPECT_LE(z, 16384 + 64) << name;
    // The ball (item 1), the answer "No" (2), the use of the ball and the
    // slate the villager handed over (28).
    const std::string vars = Vars(r.end);
    for (const char* v : {"\"1\": 1", "\"60\": 2", "\"61\": 1", "\"28\": 1"})
        EXPECT_NE(vars.find(v), std::string::npos) << name << vars;
    EXPECT_EQ(DumpField(r.end, "hero", "weapon"), 1) << name;
}

// The island tour of the recorded run: each stage where the schedule puts it.
void ExpectIslandTour(Sandbox& box) {
    const std::string slab = Slurp(box.Path("slab.json")), off = Slurp(box.Path("offslab.json"));
    const std::string driving = Slurp(box.Path("driving.json")), dead = Slurp(box.Path("dead.json"));
    const std::string revived = Slurp(box.Path("revived.json"));
    // On the slab (its top at 512 + 96, one unit above it), then off its north
    // side and back on the ground, on foot all the while.
    EXPECT_EQ(DumpField(slab, "scene", "cube"), 2);
    EXPECT_EQ(DumpField(slab, "hero", "y"), 512 + 96 + 1) << slab;
    EXPECT_LT(DumpField(off, "hero", "z"), 13824 - 512);
    EXPECT_LT(DumpField(off, "hero", "y"), 512 + 96);
    EXPECT_EQ(DumpField(off, "hero", "behaviour"), 0);
    // At the wheel (behaviour 12, movement 13), turned from north (2048)
    // toward the west by the left key, and west of where the buggy stood.
    EXPECT_EQ(DumpField(driving, "hero", "behaviour"), 12) << driving;
    EXPECT_EQ(DumpField(driving, "hero", "move"), 13);
    EXPECT_GT(DumpField(driving, "hero", "beta"), 2048 + 100);
    EXPECT_LT(DumpField(driving, "hero", "z"), 11776 - 300);
    // Dead in the pool, west of x 27 * 512, still at the wheel with the clover
    // in hand (game variable 251).
    EXPECT_LE(DumpField(dead, "hero", "life"), 0) << dead;
    EXPECT_LT(DumpField(dead, "hero", "x"), 27 * 512);
    EXPECT_NE(Vars(dead).find("\"251\": 1"), std::string::npos) << Vars(dead);
    // Back with the clover: alive, on foot, the clover
    // spent (game variable 251 back to 0), on the island, east of the pool.
    EXPECT_EQ(DumpField(revived, "scene", "cube"), 2);
    EXPECT_GT(DumpField(revived, "hero", "life"), 0) << revived;
    EXPECT_EQ(DumpField(revived, "hero", "behaviour"), 0);
    EXPECT_EQ(Vars(revived).find("\"251\": "), std::string::npos) << Vars(revived);
    EXPECT_GT(DumpField(revived, "hero", "x"), 27 * 512);
}

}  // namespace

TEST(PlaythroughBlackBox, HouseHallAndIslandRecordedReplayedAndAtOtherSteps) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = box.Path("run.rec");
    const Played played = Play(box, {"--record", rec, "--no-pace"}, true);
    ExpectCheckpoints(played, "recorded run");
    ExpectIslandTour(box);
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
    EXPECT_EQ(DumpField(loaded, "scene", "cube"), 2);
    EXPECT_NE(loaded.find("\"60\": 2"), std::string::npos);

    for (const char* step : {"0", "33"}) {
        const Played r = Play(box, {"--fixed-timestep", step});
        ExpectCheckpoints(r, std::string("--fixed-timestep ") + step);
    }
}

// The same playthrough with the game data only inside a disc image, as players
// keep their discs: an ISO image mastered with the usual extensions found in
// the game folder, and a raw BIN image named through its cue sheet. Every
// island file, scene, body and sound is read from inside the image, and the
// save written and loaded again lies in the user folder.
TEST(PlaythroughBlackBox, FromADiscImageAsFromTheFolder) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    struct Case {
        const char* name;
        const char* image;   // under the sandbox
        bool raw;            // raw 2352-byte sectors named by a cue sheet
    };
    const Case cases[] = {{"ISO image", "disc/zarn.iso", false}, {"BIN/CUE image", "cd/ZARN.BIN", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.MakeGameData("master");
        ASSERT_TRUE(isotest::MasterWithTool("genisoimage", box.Path("master"), box.Path(c.image), "-r -J"));
        std::filesystem::remove_all(box.Path("master"));
        const std::string folder = std::filesystem::path(box.Path(c.image)).parent_path().string();
        std::vector<std::string> game = {"--game-dir", folder};
        if (c.raw) {
            isotest::WriteImage(box.Path(c.image),
                                isotest::WrapRaw(isotest::ReadFileBytes(box.Path(c.image)), isotest::kMode1));
            isotest::WriteFile(folder + "/zarn.cue",
                               "FILE \"ZARN.BIN\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n");
            game = {"--disc", folder + "/zarn.cue"};
        }
        const std::string only = std::filesystem::path(c.image).filename().string();

        const Played played = Play(box, {}, true, game);
        ExpectCheckpoints(played, c.name);
        ExpectIslandTour(box);
        EXPECT_NE(played.result.err.find("Disc:   mounted " + only + "  (ISO9660, "), std::string::npos)
            << played.result.err;
        ASSERT_TRUE(std::filesystem::exists(box.Path("user/save/bugs/playthrough.zrn"))) << played.result.err;

        std::vector<std::string> args = game;
        for (const char* a : {"--headless", "--fixed-dt", "20", "--tick", "20", "--exec-at", "5", "loadbug playthrough",
                              "--dump-state", "loaded.json", "--exit"})
            args.push_back(a);
        Result load = box.Run(args);
        ASSERT_EQ(load.status, 0) << load.err;
        const std::string loaded = Slurp(box.Path("loaded.json"));
        EXPECT_EQ(DumpField(loaded, "scene", "cube"), 2);
        EXPECT_EQ(DumpField(loaded, "scene", "island"), 2);
        EXPECT_NE(loaded.find("\"60\": 2"), std::string::npos);

        // Nothing was written beside the image.
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename());
        std::sort(files.begin(), files.end());
        const std::vector<std::string> beside = c.raw ? std::vector<std::string>{only, "zarn.cue"}
                                                      : std::vector<std::string>{only};
        EXPECT_EQ(files, beside);
    }
}
