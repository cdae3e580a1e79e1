// Settings the player changed that cannot be written back are not lost in
// silence: the run says once, naming "zarn.cfg", that the file was not
// rewritten. The write is made to fail as a read-only user folder makes it
// fail, whoever runs the test (root included): the file the new settings are
// first written to cannot be made, a folder standing at its name.
#include "tests/blackbox.h"

using namespace blackbox;

TEST(SettingsKeptBlackBox, ASettingsFileThatCannotBeRewrittenIsToldOnce) {
    enum Blocker { kNone, kFolder, kPipe };
    const struct {
        const char* what;
        Blocker blocker;
    } cases[] = {{"the file is rewritten", kNone},
                 {"the file cannot be rewritten", kFolder},
                 {"a pipe the player put stands where it would be written", kPipe}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        const std::vector<std::string> base = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16"};
        std::vector<std::string> first = base;
        first.insert(first.end(), {"--tick", "2", "--exit"});
        ASSERT_EQ(box.Run(first).status, 0);
        const std::string cfg = box.Path("user/zarn.cfg");
        const std::string before = Slurp(cfg);
        ASSERT_FALSE(before.empty());
        const bool blocked = c.blocker != kNone;
        const std::string saving = cfg + ".saving";
        if (c.blocker == kFolder) fs::create_directories(saving);
        if (c.blocker == kPipe) ASSERT_EQ(mkfifo(saving.c_str(), 0600), 0);

        // The camera's settings go back to their values from before they
        // existed: the file must change.
        std::vector<std::string> second = base;
        second.insert(second.end(), {"--exec", "settings_before cam_", "--tick", "2", "--exit"});
        const Result r = box.Run(second);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string told = "Config     '" + cfg + "' could not be rewritten: the settings changed in this run are not saved";
        EXPECT_EQ(Count(r.err, told + "\n"), blocked ? 1u : 0u) << r.err;
        EXPECT_EQ(Slurp(cfg) == before, blocked) << Slurp(cfg);
        // What the player put there stays; the run made nothing there to leave.
        const fs::file_status st = fs::symlink_status(saving);
        EXPECT_EQ(st.type(), c.blocker == kFolder ? fs::file_type::directory
                             : c.blocker == kPipe ? fs::file_type::fifo
                                                  : fs::file_type::not_found);
    }
}
