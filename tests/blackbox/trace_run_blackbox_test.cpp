// "--verbose" makes an automated run: the game starts at once, without the
// logos or the menu, and the hero's trace follows it. With nothing else
// asked a player still plays it: stopping it is no failed script, and a
// recording of it says the player drove it.
#include "tests/blackbox.h"

#include <csignal>

using namespace blackbox;

TEST(TraceRunBlackBox, TheTraceStartsTheGameAtOnceAndOnlyAScriptedRunFailsWhenStopped) {
    Sandbox box;
    box.MakeGameData("game");
    // A game to resume: a run through the front end would open on the menu.
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/current.zrn")) << "a game to resume";
    const struct {
        const char* what;
        std::vector<std::string> more;
        int status;
    } cases[] = {
        {"the trace alone", {}, 0},
        {"the trace and a script", {"--exec", "status"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rec = box.Path(std::string(c.what) + ".rec");
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--verbose", "--record", rec};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const pid_t pid = box.Start(args);
        ASSERT_GT(pid, 0);
        // Whichever comes first: the game's first scene, or the menu.
        bool scene = false, menu = false;
        for (int waited = 0; waited < 300000 && !scene && !menu; waited += 20) {
            scene = box.ErrSoFar().find("[control] t=0 ") != std::string::npos &&
                    box.ErrSoFar().find("[cube] scene 0,") != std::string::npos;
            menu = box.Log().find("[menu] main menu shown") != std::string::npos;
            if (!scene && !menu) usleep(20000);
        }
        EXPECT_TRUE(scene) << box.ErrSoFar();
        EXPECT_FALSE(menu) << box.Log();
        kill(pid, SIGTERM);
        const Result r = box.Wait(pid);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.find("[control] quit requested (window closed or signal) during an automated run") !=
                      std::string::npos,
                  c.status == 1)
            << r.err;
        // Its recording says whether a script drove it (its modal screens
        // ended by themselves) or its player did, in the line its stream
        // opens with; its replay takes the same automated begin and replays
        // it exactly.
        const std::string file = Slurp(rec);
        const size_t stream = file.find("\n\n") + 2;
        EXPECT_EQ(file.find(c.status == 1 ? "automation 1" : "automation 2"), stream + 7) << file.substr(0, stream);
        const Result played = box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", rec});
        EXPECT_EQ(played.status, 0) << played.err;
        EXPECT_NE(played.err.find("first hash mismatch -1,"), std::string::npos) << played.err;
    }
}
