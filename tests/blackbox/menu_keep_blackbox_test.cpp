// The game the player leaves for the menu is kept as "current.zrn". In a user
// folder where nothing can be written, that keep fails: the player is shown
// "Save failed" with its reason each time he opens the menu, as the save key
// shows it, and the start banner names no log file that could not be made.
// Nothing can be written there whoever runs the test (root included): a
// folder stands at the log's name and at the kept game's.
#include "tests/blackbox.h"

using namespace blackbox;

TEST(MenuKeepBlackBox, AGameThatCannotBeKeptForTheMenuSaysSoOncePerOpening) {
    const struct {
        const char* what;
        bool blocked;
    } cases[] = {{"a user folder that takes files", false}, {"a user folder where nothing can be made", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        const std::string log = box.Path("user/brellin.log"), kept = box.Path("user/save/current.zrn");
        if (c.blocked) {
            fs::create_directories(log);
            fs::create_directories(kept + "/in-the-way");
        }
        // Escape opens the menu over the game twice; each time Right, which
        // the menu's rows take no notice of, closes the message (when there
        // is one) and Escape resumes.
        const std::string twice = "key esc 3; key right 3 30; key esc 3 60";
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--verbose",
                                  "--exec-at", "10", twice, "--exec-at", "150", twice, "--tick", "300", "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Count(r.err, "[menu] main menu shown"), 2u) << r.err;
        const size_t told = Count(r.err, "[control] modal: ShowSaveConfirmation 'Save failed'");
        EXPECT_EQ(told, c.blocked ? 2u : 0u) << r.err;
        EXPECT_EQ(Count(r.err, "Unable to save game to file"), c.blocked ? 2u : 0u) << r.err;
        EXPECT_EQ(fs::is_regular_file(kept), !c.blocked);
        // The banner's log line names the log only where it was made.
        EXPECT_EQ(HasLine(r.err, "Log:    " + log), !c.blocked) << r.err;
        if (c.blocked) EXPECT_EQ(Count(r.err, log), 1u) << "only the warning that it could not be made names it\n" << r.err;
    }
}
