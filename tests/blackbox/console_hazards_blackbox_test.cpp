// Console commands that used to end, hang or overflow a run: each runs the way
// a script would and the run still ends as asked, with the answer the command
// gives; a stop signal ends a run as a closed window does.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

std::vector<std::string> Exec(const Sandbox& box, const std::string& commands, const std::string& ticks = "3") {
    return {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec", commands, "--tick", ticks,
            "--exit"};
}

}  // namespace

// Screens that wait for a key end on their own in a headless script: the run
// keeps to its tick budget and ends with status 0.
TEST(ConsoleHazardsBlackBox, ModalCommandsDoNotOutliveTheRun) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"give 24", "Gave routedisc"},
        {"give money 500", "Gave money x500"},
        {"give magicball", "Gave magicball"},
        {"ui config-pad", "ui config-pad done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = box.Run(Exec(box, c.command));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(HasLine(r.out, std::string("[control] ") + c.answer)) << r.out;
        EXPECT_LT(r.cpuSeconds, 20.0);   // a screen spinning past the budget burns it
    }
}

// A scripted Return on the controls screen waits for the new key of the
// first action's cell. With no key left to come the wait ends as Escape ends
// it (the cell keeps its key) and the screen takes its capture; a key the
// script presses later becomes the cell's. Either way the run ends as asked,
// and the configuration written at its end holds the cell's key.
TEST(ConsoleHazardsBlackBox, TheControlsScreensKeyWaitEndsWhenNoKeyIsToCome) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* keys;
        const char* binding;
    } cases[] = {
        {"key enter 2 8", "Input0_1: 82\r\n"},               // Up, as it was
        {"key enter 2 8; key 104 2 20", "Input0_1: 104\r\n"},   // F13, pressed later
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(box.Path("user"));
        const std::string png = box.Path("config.png");
        fs::remove(png);
        const Result r = box.Run(Exec(box, std::string(c.keys) + "; ui config " + png, "5"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(png)) << r.out;
        EXPECT_NE(Slurp(box.Path("user/zarn.cfg")).find(c.binding), std::string::npos) << Slurp(box.Path("user/zarn.cfg"));
    }
}

// Every screen that waits for a key or runs on a timer ends at once in a
// headless script that sends no key: opened by the game itself (a scripted
// action, a scene's own script) or by the console, alone or one after another.
// A capture armed on a screen still gets its picture first. The bound on the
// run's CPU time tells a screen that outlives the budget from a finished run
// (the wall clock would measure the machine's load as well).
TEST(ConsoleHazardsBlackBox, EveryModalScreenEndsWithinTheTickBudget) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* command;
        const char* answer;    // a line the run prints, or nullptr
        const char* picture;   // a capture the run must write, or nullptr
    } cases[] = {
        {"input inventory 2", nullptr, nullptr},                      // inventory from the game loop
        {"give holomap; input holomap 2", "Gave holomap", nullptr},   // the globe
        {"cube 4", nullptr, nullptr},                                 // the scene's script shows a picture
        {"ui pcx-message 0 1", "ui pcx-message pcx=0 text=1 mode=(default) -> (no path)", nullptr},
        {"credits", nullptr, nullptr},
        {"ui menu-options opts.png", "ui menu-options -> opts.png (presented_matches_rendered=1)", "opts.png"},
        {"ui inventory inv.png", "ui inventory -> inv.png", "inv.png"},
        {"ui holomap holo.png", "ui holomap -> holo.png", "holo.png"},
        {"ui dialog 1 dial.png", "ui dialog 1 -> dial.png", "dial.png"},
        {"ui pcx-message 0 1 pcx.png", "ui pcx-message pcx=0 text=1 mode=(default) -> pcx.png", "pcx.png"},
        {"give holomap; cube 4; ui pcx-message 0 1; credits; ui config-pad; give 24", "Gave routedisc", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = box.Run(Exec(box, c.command, "40"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_LT(r.cpuSeconds, 25.0);
        if (c.answer) {
            EXPECT_TRUE(HasLine(r.out, std::string("[control] ") + c.answer)) << r.out;
        }
        if (c.picture) {
            EXPECT_TRUE(fs::exists(box.Path(c.picture))) << c.picture;
            fs::remove(box.Path(c.picture));
        }
    }
}

// Arguments out of range are refused with a message; the run goes on.
TEST(ConsoleHazardsBlackBox, OutOfRangeArgumentsAreRefused) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"ui pcx-message 9999 9999", "ui pcx-message: no picture 9999 in screen.hqr"},
        {"ui pcx-message -2 1", "ui pcx-message: no picture -2 in screen.hqr"},
        {"timer 0x7fffffff", "timer: 2147483647 ms is out of range (-3600000..3600000)"},
        {"timer -99999999999", "timer: -2147483648 ms is out of range (-3600000..3600000)"},
        {"cube 99999999999", "cube: no cube 2147483647, the scenes are 0 to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = box.Run(Exec(box, c.command));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("[control] ") + c.answer), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
    // A jump inside the range still moves the clock.
    const Result r = box.Run(Exec(box, "timer 3600000"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("[control] Timer +3600000 (now "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

// A hero put over no floor falls through the bottom of the room; the corner
// tests of his fall below the grid used to overflow the slope arithmetic.
TEST(ConsoleHazardsBlackBox, AHeroPutOverNoFloorFallsWithoutAnOverflow) {
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run(Exec(box, "teleport 6000 256 9000", "40"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.out, "[control] teleport: hero -> (6000,256,9000) beta=0")) << r.out;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

// "help" names what buildinfo shows, and "status" where the movement code
// last put the object it moved last: on the island, after some steps, the
// buggy standing at the end of the actor list, whatever a teleport did to
// the hero since.
TEST(ConsoleHazardsBlackBox, HelpAndStatusAnswers) {
    Sandbox box;
    box.MakeGameData("game");
    const Result help = box.Run(Exec(box, "help; buildinfo"));
    ASSERT_EQ(help.status, 0) << help.err;
    const std::vector<std::string> line = LinesAfter(help.out, "[control]   buildinfo - ");
    ASSERT_EQ(line.size(), 1u) << help.out;
    EXPECT_EQ(line[0].rfind("Zarnholt ", 0), 0u) << line[0];
    EXPECT_NE(line[0].find("PLATFORM_BACKEND=sdl3"), std::string::npos) << line[0];
    // One build time, the banner's, in the help and in what buildinfo prints.
    std::string built;
    for (const std::string& l : LinesAfter(box.Log(), "Built "))
        if (l.find(" from commit ") != std::string::npos) built = l.substr(0, l.find(" from commit "));
    ASSERT_EQ(built.size(), 20u) << box.Log();   // "Mmm dd yyyy hh:mm:ss"
    const std::string date = built.substr(0, 11), time = built.substr(12);
    EXPECT_NE(line[0].find("(" + date + " / " + time + "; "), std::string::npos) << built << " / " << line[0];
    EXPECT_NE(help.out.find(" (" + date + " / " + time + ")"), std::string::npos) << built << "\n" << help.out;
    EXPECT_NE(help.out.find("Build " + date + " " + time + " (PLATFORM_BACKEND="), std::string::npos)
        << built << "\n" << help.out;

    const Result status = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec",
                                   "cube 2", "--exec-at", "20", "dumpstate d.json; status; teleport 1000 256 2000; status",
                                   "--tick", "21", "--exit"});
    ASSERT_EQ(status.status, 0) << status.err;
    const std::string dump = Slurp(box.Path("d.json"));
    const size_t last = dump.rfind("{ \"index\": ");
    ASSERT_NE(last, std::string::npos) << dump;
    int x = 0, y = 0, z = 0, index = -1;
    ASSERT_EQ(sscanf(dump.c_str() + last, "{ \"index\": %d, \"x\": %d, \"y\": %d, \"z\": %d", &index, &x, &y, &z), 4);
    EXPECT_EQ(index, 3);
    const std::string pos = "[control] Pos: (" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")";
    EXPECT_EQ(Count(status.out, pos), 2u) << pos << "\n" << status.out;
    EXPECT_FALSE(HasLine(status.out, "[control] Pos: (1000,256,2000)")) << status.out;
}

// SIGTERM and SIGINT end a run through the ordinary exit: an automated run
// reports the stop as a failure and says so, a plain one (at the main menu)
// ends with status 0, through the same exit handlers as a window close.
TEST(ConsoleHazardsBlackBox, StopSignalsEndTheRunInOrder) {
    for (int sig : {SIGTERM, SIGINT}) {
        for (bool automated : {true, false}) {
            SCOPED_TRACE(std::string(sig == SIGTERM ? "SIGTERM" : "SIGINT") + (automated ? " automated" : " plain"));
            Sandbox box;
            box.MakeGameData("game");
            std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless"};
            if (automated) {
                args.insert(args.end(), {"--fixed-dt", "16", "--tick", "100000", "--exit"});
            } else {
                // A saved game, so that the run waits in the main menu rather than in the intro.
                ASSERT_EQ(box.Run(Exec(box, "savebug a", "1")).status, 0);
                fs::rename(box.Path("user/save/bugs/a.zrn"), box.Path("user/save/a.zrn"));
                // That run's log says "Ready in" too, until this run's start-up
                // puts it aside.
                fs::remove(box.Path("user/brellin.log"));
            }
            const pid_t pid = box.Start(args);
            // Start-up catches the signals before it reports itself ready.
            EXPECT_TRUE(box.WaitForLog(pid, "Ready in")) << box.Log();
            kill(pid, sig);
            const Result r = box.Wait(pid);
            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, automated ? 1 : 0) << r.err;
            // The failure says why, as every other failure of an automated run does.
            EXPECT_EQ(HasLine(r.err, "[control] quit requested (window closed or signal) during an automated run"),
                      automated)
                << r.err;
        }
    }
}
