// The house as a player sees it: the hero standing before the chest is seen
// in front of it, and standing behind it he is hidden by it, in the frames
// the built program writes. The hero is found by the colours of his clothes,
// as a player finds him: the only blue trousers in the rooms, under a green
// tunic.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/blackbox.h"
#include "tests/picture.h"

using namespace blackbox;

namespace {

// His trousers: blue well above red and green (nothing else in the house is
// of that blue, not the chest's dark faces nor the guard's purple).
bool Trousers(const unsigned char* c) { return c[2] >= 30 && c[2] > 2 * c[0] && 10 * c[2] > 22 * c[1]; }

// His tunic: green above red and blue (the green blocks on the floor are of
// it too, but far from him).
bool Tunic(const unsigned char* c) { return c[1] > c[0] + 12 && c[1] > c[2] + 5; }

struct View {
    int trousers = -1;   // pixels of his trousers in the picture
    int tunic = -1;      // pixels of his tunic within 40 pixels of his trousers' middle
    bool heroDrawn = false;
};

void CountClothes(const Picture& p, View* v) {
    long sx = 0, sy = 0;
    v->trousers = 0;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            if (Trousers(p.At(x, y))) sx += x, sy += y, v->trousers++;
    v->tunic = 0;
    if (!v->trousers) return;
    const int cx = int(sx / v->trousers), cy = int(sy / v->trousers);
    for (int y = std::max(0, cy - 40); y <= std::min(p.h - 1, cy + 40); y++)
        for (int x = std::max(0, cx - 40); x <= std::min(p.w - 1, cx + 40); x++) v->tunic += Tunic(p.At(x, y));
}

// The new game's house with the hero put at (x, 256, z), facing north as he
// does on his first visit, pictured at `tick` (20 ms a tick), with the state
// of that frame.
View Look(Sandbox& box, const std::string& name, int x, int z, int tick) {
    const std::string png = box.Path(name + ".png"), dump = box.Path(name + ".json");
    const Result r = box.Run({"--headless", "--game-dir", box.Path("game"), "--fixed-dt", "20", "--no-pace", "--exec",
                              "cube 0", "--exec-at", "10",
                              "teleport " + std::to_string(x) + " 256 " + std::to_string(z) + " 2048", "--tick",
                              std::to_string(tick), "--screenshot", png, "--dump-state", dump, "--exit"});
    View v;
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err << box.Log();
    const Picture p = ReadPng(png);
    EXPECT_EQ(p.w, 640) << name;
    if (p.w == 0) return v;
    CountClothes(p, &v);
    const std::string state = Slurp(dump);
    EXPECT_EQ(DumpField(state, "hero", "x"), x) << name << ": the hero was not where he was put\n" << state;
    EXPECT_EQ(DumpField(state, "hero", "z"), z) << name << state;
    v.heroDrawn = DumpField(state, "hero", "work_flags") & 0x10;   // drawn in the frame
    return v;
}

}  // namespace

// The chest stands at (3072, 256, 2304), its box 160 to either side and 400
// high; the camera looks from the south-east, down. Just south of it the hero
// is in front of it: his legs, before its left half on the screen, show,
// though a bird circling four layers up passes before his feet at that
// moment (a small bird, not a block: wearing the chest's body
// it hid his legs whole). Just north of it he is behind it: it hides his
// legs, while his head and shoulders show above it. In the open he shows his
// whole figure, the measure of the other two.
TEST(HouseViewBlackBox, TheHeroShowsBeforeTheChestAndIsHiddenBehindIt) {
    Sandbox box;
    box.MakeGameData("game");
    const View open = Look(box, "open", 2300, 3000, 500);
    const View south = Look(box, "south", 3150, 2570, 500);
    const View north = Look(box, "north", 2930, 2043, 500);
    ASSERT_GT(open.trousers, 60) << "the hero's trousers are not found in the open";
    ASSERT_GT(open.tunic, 60) << "the hero's tunic is not found in the open";
    EXPECT_TRUE(open.heroDrawn && south.heroDrawn && north.heroDrawn);
    EXPECT_GE(3 * south.trousers, open.trousers)
        << "before the chest, the hero's legs are hidden: " << south.trousers << " of " << open.trousers << " pixels";
    EXPECT_GE(10 * south.tunic, 9 * open.tunic)
        << "before the chest, the hero's tunic is hidden: " << south.tunic << " of " << open.tunic << " pixels";
    EXPECT_LE(10 * north.trousers, open.trousers)
        << "behind the chest, the hero's legs show: " << north.trousers << " of " << open.trousers << " pixels";
}

namespace {

// The hero's place in the new game's house after he was put at (x, 256, z)
// facing `beta` and held the up key for `ticks` (20 ms a tick), dumped at
// each tick of `at` (at most 15 of them: a run takes 16 timed commands).
std::vector<std::string> WalkInTheHouse(Sandbox& box, const std::string& name, int x, int z, int beta, int ticks,
                                        const std::vector<int>& at) {
    std::vector<std::string> args = {"--headless", "--game-dir", box.Path("game"), "--fixed-dt", "20", "--no-pace",
                                     "--exec", "cube 0", "--exec-at", "10",
                                     "teleport " + std::to_string(x) + " 256 " + std::to_string(z) + " " +
                                         std::to_string(beta) + "; input up " + std::to_string(ticks)};
    for (int tick : at) {
        args.insert(args.end(), {"--exec-at", std::to_string(tick),
                                 "dumpstate " + box.Path(name + "-" + std::to_string(tick) + ".json")});
    }
    args.insert(args.end(), {"--tick", std::to_string(at.back() + 2), "--exit"});
    const Result r = box.Run(args);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err << box.Log();
    std::vector<std::string> dumps;
    for (int tick : at) dumps.push_back(Slurp(box.Path(name + "-" + std::to_string(tick) + ".json")));
    return dumps;
}

}  // namespace

// The house's step (a cell one layer high at grid (10, 8)) with its slope
// west of it (grid (9, 8), rising toward the east). Walking east up the
// middle of the slope the hero climbs by half of what he goes east, onto the
// step's top (y 512), and stands on it. Walking north into the step's south
// face he is stopped there, on the floor: the step is no slope.
TEST(HouseViewBlackBox, TheHousesSlopeLeadsUpOntoItsStepWhoseSideStopsAWalker) {
    Sandbox box;
    box.MakeGameData("game");
    constexpr int kCell = 512, kStepX = 10, kStepZ = 8, kSlopeX = 9;
    const int z = kStepZ * kCell + 256;
    // East from the floor's cell west of the slope: 180 ticks of walking
    // bring him into the step's cell, not off its far side.
    std::vector<int> ticks;
    for (int t = 24; t <= 180; t += 12) ticks.push_back(t);
    ticks.push_back(240);
    const std::vector<std::string> up = WalkInTheHouse(box, "up", (kSlopeX - 1) * kCell + 256, z, 1024, 180, ticks);
    int onSlope = 0;
    for (size_t i = 0; i < up.size(); i++) {
        const long x = DumpField(up[i], "hero", "x"), y = DumpField(up[i], "hero", "y");
        ASSERT_EQ(DumpField(up[i], "scene", "cube"), 0) << up[i];
        EXPECT_EQ(DumpField(up[i], "hero", "z"), z) << "tick " << ticks[i] << ": he kept to the slope's middle";
        const long dx = x - kSlopeX * kCell;
        if (dx <= 0) {
            EXPECT_EQ(y, 256) << "tick " << ticks[i] << ": on the floor west of the slope at x " << x;
        } else if (dx < kCell) {
            EXPECT_NEAR(y, 256 + dx / 2, 8) << "tick " << ticks[i] << ": on the slope at x " << x;
            onSlope++;
        } else {
            EXPECT_EQ(y, 512) << "tick " << ticks[i] << ": on the step at x " << x;
        }
    }
    EXPECT_GE(onSlope, 3) << "seen on the slope";
    const std::string& top = up.back();
    EXPECT_EQ(DumpField(top, "hero", "y"), 512) << "he stands on the step\n" << top;
    EXPECT_GE(DumpField(top, "hero", "x"), kStepX * kCell) << top;
    EXPECT_LT(DumpField(top, "hero", "x"), (kStepX + 1) * kCell) << top;

    // North into the step from the floor south of it: stopped at its face.
    const std::vector<std::string> side =
        WalkInTheHouse(box, "side", kStepX * kCell + 256, (kStepZ + 2) * kCell + 256, 2048, 150, {200});
    const std::string& stopped = side.back();
    EXPECT_EQ(DumpField(stopped, "hero", "y"), 256) << "he stays on the floor\n" << stopped;
    EXPECT_EQ(DumpField(stopped, "hero", "x"), kStepX * kCell + 256) << stopped;
    EXPECT_GE(DumpField(stopped, "hero", "z"), (kStepZ + 1) * kCell) << "the step stopped him\n" << stopped;
    EXPECT_LT(DumpField(stopped, "hero", "z"), (kStepZ + 1) * kCell + 256) << "he walked up to it\n" << stopped;
}
