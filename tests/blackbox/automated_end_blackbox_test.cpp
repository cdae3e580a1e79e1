// A scripted run ends as it was asked, whatever a replay started from its
// console did: a replay that goes into the menu over the game and ends there
// leaves no menu waiting for a player who is not there.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// A session in which the player's Escape opened the menu over the game, and
// which ended there. It is recorded by a scripted run and marked as a
// player's own (no automation), so that its replay answers the menu with the
// recorded keys instead of skipping it.
std::string PlayersSessionEndingInTheMenu(Sandbox& box) {
    const std::string rec = box.Path("menu.rec");
    const Result made = box.Run(Args(box, {"--record", rec, "--exec-at", "10", "key esc 3", "--tick", "120", "--exit"}));
    EXPECT_NE(made.err.find("the in-game menu opened at tick"), std::string::npos) << made.err;
    std::string file = Slurp(rec);
    const size_t at = file.find("\nsetup.automated=1\n");
    EXPECT_NE(at, std::string::npos) << file.substr(0, 2048);
    if (at != std::string::npos) file[at + strlen("\nsetup.automated=")] = '0';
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
