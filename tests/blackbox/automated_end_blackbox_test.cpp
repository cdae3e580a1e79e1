// A scripted run ends as it was asked, whatever a replay started from its
// console did: a replay that goes into the menu over the game and ends there
// leaves no menu waiting for a player who is not there. The menu the game
// left for waits only when something answers it (here, keys the script holds
// ahead); any other return of the game loop ends the run.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// A session in which the player's Escape opened the menu over the game, and
// which ended there. It is recorded by a scripted run and marked as made in
// a window, as a player's own, so that its replay answers the menu with the
// recorded keys instead of skipping it.
std::string PlayersSessionEndingInTheMenu(Sandbox& box) {
    const std::string rec = box.Path("menu.rec");
    const Result made = box.Run(Args(box, {"--record", rec, "--exec-at", "10", "key esc 3", "--tick", "120", "--exit"}));
    EXPECT_NE(made.err.find("the in-game menu opened at tick"), std::string::npos) << made.err;
    std::string file = Slurp(rec);
    // A session in a window: its player may have answered its screens.
    const size_t at = file.find("\nmode.headless=1\n");
    EXPECT_NE(at, std::string::npos) << file.substr(0, 2048);
    if (at != std::string::npos) file[at + strlen("\nmode.headless=")] = '0';
    std::ofstream(rec, std::ios::binary | std::ios::trunc) << file;
    return rec;
}

}  // namespace

// "rec play" from the command line's commands: the replay opens the menu as
// the player did and its recording ends while the menu shows. The run then
// ends on its own, with the driver's word on where it ended, instead of
// waiting in the menu for ever.
TEST(AutomatedEndBlackBox, AConsoleReplayEndingInTheMenuLetsTheRunEnd) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string rec = PlayersSessionEndingInTheMenu(box);
    ASSERT_FALSE(HasFailure());

    const pid_t pid = box.Start(Args(box, {"--exec", "rec play " + rec, "--tick", "400", "--exit"}));
    ASSERT_GT(pid, 0);
    // The replay reaches its end in the menu first; the run must end after
    // that, a ceiling far above what a loaded machine needs.
    const bool ended = box.WaitForErr(pid, "[rec] replay ended at poll ");
    const Result r = box.Wait(pid, 120000);
    ASSERT_TRUE(ended) << r.err;
    EXPECT_NE(r.err.find("the in-game menu opened at tick"), std::string::npos) << r.err;
    EXPECT_NE(r.status, -1) << r.err;
}

namespace {

// The hero on the island's pool with no clover left: a game over comes a few
// ticks after `tick`.
std::vector<std::string> GameOverAt(int tick) {
    return {"--exec", "cube 2", "--exec-at", std::to_string(tick), "vargame 251 0; teleport 12800 512 10752 0"};
}

}  // namespace

// Escape opens the menu over the game and Escape there resumes it (keys the
// script holds ahead answer the menu); the game then ends in a game over. The
// run ends there, as one that never left the game does: no menu after the
// game over, the capture is the game as the loop left it (not darkened behind
// a menu), taken short of the tick budget, and the run's status is 0.
TEST(AutomatedEndBlackBox, AGameOverAfterTheMenuEndsTheRunWithTheGameAsTheLoopLeftIt) {
    Sandbox box;
    box.MakeGameData("game");
    std::vector<std::string> straight = GameOverAt(40);
    straight.insert(straight.end(), {"--tick", "2000", "--exit", "--screenshot", box.Path("straight.png")});
    const Result plain = box.Run(Args(box, straight));
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_TRUE(fs::exists(box.Path("straight.png"))) << plain.err;

    fs::remove_all(box.Path("user"));
    std::vector<std::string> detour = GameOverAt(40);
    detour.insert(detour.end(), {"--exec-at", "10", "key esc 3; key esc 3 30", "--tick", "2000", "--exit",
                                 "--screenshot", box.Path("detour.png"), "--dump-state", box.Path("detour.json")});
    const Result r = box.Run(Args(box, detour));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(box.Log(), "[menu] main menu shown"), 1u) << "the menu showed once, for Escape\n" << box.Log();
    EXPECT_EQ(r.err.find("short of its tick budget"), std::string::npos) << r.err;
    const std::string dump = Slurp(box.Path("detour.json"));
    const size_t at = dump.find("\"tick\": ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const long tick = std::strtol(dump.c_str() + at + 8, nullptr, 10);
    EXPECT_GT(tick, 40) << "the game went on after the menu";
    EXPECT_LT(tick, 2000) << "the game over ended the run";
    EXPECT_TRUE(Slurp(box.Path("detour.png")) == Slurp(box.Path("straight.png")))
        << "the capture is the game over's last frame, as in a run that never left the game";
}

// A headless run whose game leaves for the menu with nothing left to answer
// it ends there: the driver says so, takes no capture, and the menu's
// after-game step never runs (no "current.zrn" is kept). Kept keys answer it
// instead, and the menu then keeps the game left as "current.zrn".
TEST(AutomatedEndBlackBox, TheMenuAHeadlessGameLeftForEndsTheRunUnlessKeysAnswerIt) {
    Sandbox box;
    box.MakeGameData("game");
    struct Case {
        const char* what;
        const char* keys;
        bool answered;
    } cases[] = {
        {"Escape alone: nobody answers the menu", "key esc 3", false},
        {"Escape, then Escape in the menu: resumed", "key esc 3; key esc 3 30", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(box.Path("user"));
        fs::remove(box.Path("end.json"));
        const Result r = box.Run(
            Args(box, {"--exec-at", "10", c.keys, "--tick", "200", "--exit", "--dump-state", box.Path("end.json")}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("the in-game menu opened at tick 10 and the run ends there") != std::string::npos,
                  !c.answered)
            << r.err;
        EXPECT_EQ(fs::exists(box.Path("end.json")), c.answered) << r.err;
        EXPECT_EQ(fs::exists(box.Path("user/save/current.zrn")), c.answered);
        if (c.answered) EXPECT_NE(Slurp(box.Path("end.json")).find("\"tick\": 200,"), std::string::npos);
    }
}

// A demo offers the hotkeys as the game does: the menu's action held by the
// script opens the in-game menu in both (a key, which the demo takes as the
// end of the demo, is not used).
TEST(AutomatedEndBlackBox, TheMenuActionOpensTheMenuInADemoToo) {
    Sandbox box;
    box.MakeGameData("game");
    for (bool demo : {false, true}) {
        SCOPED_TRACE(demo ? "demo" : "game");
        std::vector<std::string> more = {"--exec-at", "30", "input 1024 3", "--tick", "60", "--exit"};
        if (demo) more.insert(more.begin(), "--demo");
        const Result r = box.Run(Args(box, more));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("[control] the in-game menu opened at tick 30 "), std::string::npos) << r.err;
    }
}

// "--demo" plays the game in its demo mode from the first tick: the demo
// shows the player where an item sits in the inventory whenever a scene's
// script asks about one, which the game itself never does.
TEST(AutomatedEndBlackBox, TheDemoRunsInDemoMode) {
    Sandbox box;
    box.MakeGameData("game");
    const Result demo = box.Run(Args(box, {"--demo", "--verbose", "--tick", "20", "--exit"}));
    EXPECT_EQ(demo.status, 0) << demo.err;
    EXPECT_NE(demo.err.find("modal: MenuInventory (tempo=4000, DemoSlide=1)"), std::string::npos) << demo.err;
    const Result game = box.Run(Args(box, {"--verbose", "--tick", "20", "--exit"}));
    EXPECT_EQ(game.status, 0) << game.err;
    EXPECT_EQ(game.err.find("modal: MenuInventory"), std::string::npos) << game.err;
}
