// The console's game-state, settings and input verbs driven as an automation
// script would: each editing command's effect read back from the state dump,
// refusals that change nothing, and the answers the verbs print.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

// The dump without the members and log lines that follow the wall clock or
// name the command that ran.
std::string Stable(const std::string& dump) {
    std::istringstream in(dump);
    std::string kept;
    bool inLog = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"log\": [") != std::string::npos) inLog = true;
        if (inLog) continue;
        if (line.find("\"wall_ms\"") == std::string::npos && line.find("\"clock_src_ms\"") == std::string::npos &&
            line.find("\"fps\"") == std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

struct Outcome {
    Result r;
    std::string dump;
};

Outcome RunWith(Sandbox& box, const std::string& commands) {
    const std::string exec = commands.empty() ? "dumpstate out.json" : commands + "; dumpstate out.json";
    Outcome run;
    run.r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--exec", exec, "--tick", "1",
                     "--exit"});
    run.dump = Slurp(box.Path("out.json"));
    std::filesystem::remove(box.Path("out.json"));
    return run;
}

}  // namespace

TEST(ConsoleStateBlackBox, EditingCommandsShowInTheDump) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* command;
        const char* answer;   // a line of standard output after "[control] "
        const char* inDump;   // text the dump holds afterwards
    } cases[] = {
        {"vargame 10 7", "vargame[10] = 7 (sword)", "\"10\": 7"},
        {"vargame 200 -3", "vargame[200] = -3", "\"200\": -3"},
        {"varcube 5 300", "varcube[5] = 44", "\"vars_cube\": { \"count\": 80, \"nonzero\": { \"5\": 44 } }"},
        {"teleport 1000 256 2000 512", "teleport: hero -> (1000,256,2000) beta=512",
         "\"hero\": { \"x\": 1000, \"y\": 256, \"z\": 2000, \"alpha\": 0, \"beta\": 512,"},
        {"give clover 50", "Gave clover x10", "\"clover_boxes\": 10"},
        {"skipmodals 1; give money 500", "Gave money x500", "\"zlitos\": 500"},
        {"skipmodals 1; give 10", "Gave sword", "\"10\": 1"},
        {"weapon 0", "weapon = 0", "\"weapon\": 0,"},
    };
    // The found-object sequence waits for a key: a script lets it close by itself.
    for (const auto& c : cases) {
        Outcome run = RunWith(box, c.command);
        EXPECT_EQ(run.r.status, 0) << c.command << "\n" << run.r.err;
        EXPECT_TRUE(HasLine(run.r.out, std::string("[control] ") + c.answer)) << c.command << "\n" << run.r.out;
        EXPECT_NE(run.dump.find(c.inDump), std::string::npos) << c.command << "\n" << run.dump;
    }
}

TEST(ConsoleStateBlackBox, RefusalsAndUsageLinesChangeNothing) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string baseline = Stable(RunWith(box, "").dump);
    ASSERT_FALSE(baseline.empty());
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"varcube 80 1", "varcube: index 80 out of range (0..79)"},
        {"vargame -1 5", "vargame: index -1 out of range (0..255)"},
        {"vargame", "Usage: vargame <n> [value]  (n = 0..255)"},
        {"give sword 2", "That item is not countable; omit the count argument."},
        {"give darts 0", "Count must be 1 or more."},
        {"give darts 1e3", "Count must be a number."},
        {"give nothing", "Unknown item. Run 'give' with no args to list valid item names."},
        {"teleport 1 2", "Usage: teleport <x> <y> <z> [beta] | teleport actor <n>"},
        {"teleport actor 99", "teleport: actor 99 out of range (0..7)"},
        {"behaviour 14", "behaviour: 14 out of range (0..13)"},
        {"mouse 5", "mouse: want a dy as well (run `mouse` for the usage)"},
        {"mouse 5 x", "mouse: bad delta (want two integers)"},
        {"mouse 10001 0", "mouse: delta out of range (want -10000..10000 pixels a poll)"},
        {"mouse 1 1 0", "mouse: bad poll count '0' (want a positive integer)"},
        {"mouse 1 1 2 -1", "mouse: bad button mask '-1' (want a non-negative integer)"},
        {"stick -32768 0", "stick: axis out of range (want -32767..32767)"},
        {"fixedtimestep 101", "fixedtimestep: bad arg '101' (use on|off|toggle|0..100)."},
        {"loglevel INFO", "Unknown level 'INFO'. Use: debug | info | warn | error"},
        {"resolution 644x480", "resolution: bad target '644x480' (need WxH; W%8==0; range 320x200 - 1920x1080)."},
        {"resolution x480", "resolution: bad target 'x480' (need WxH; W%8==0; range 320x200 - 1920x1080)."},
        {"resolution 99", "resolution: index 99 out of range (1..4). Run 'resolution' to list."},
        {"settings_before xyz", "settings_before: no setting named 'xyz*' has a value from before it"},
    };
    for (const auto& c : cases) {
        Outcome run = RunWith(box, c.command);
        EXPECT_EQ(run.r.status, 0) << c.command << "\n" << run.r.err;
        EXPECT_TRUE(HasLine(run.r.out, std::string("[control] ") + c.answer)) << c.command << "\n" << run.r.out;
        EXPECT_EQ(Stable(run.dump), baseline) << c.command;
    }
}

TEST(ConsoleStateBlackBox, ReadingCommandsAnswer) {
    Sandbox box;
    box.MakeGameData("game");
    // Commands given with --exec run before the first step: the story has not begun.
    Outcome run = RunWith(box, "status; flags; zonelist 2; zonelist -1; useitem 7 2 3; camnudge 10 0 -3; skipmodals yes; "
                           "inputflow Reset; lifetrace 3; objtrace OFF; cubetrace 1; buildinfo");
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    for (const char* line : {"Island: 0  Cube: 0  Chapter: 0", "Obj: 8  Zones: 8  Tracks: 2", "chapter = 0",
                             "  [251] clover           1",
                             "useitem: inject InventoryAction=7 over 2 frame(s), after 3-frame delay",
                             "camnudge: dBeta 10 dAlpha 0 over 0 frame(s)", "skipmodals: OFF", "lifetrace: object 3",
                             "objtrace: off", "cubetrace: ON"})
        EXPECT_TRUE(HasLine(run.r.out, std::string("[control] ") + line)) << line << "\n" << run.r.out;
    // "Reset" is not "reset": the counters are shown.
    EXPECT_EQ(Count(run.r.out, "[control] b1 sdl->polled: down "), 1u) << run.r.out;
    // The scenaric filter lists only zones of that type; a negative one only the header.
    EXPECT_EQ(Count(run.r.out, "[control] zonelist: 8 zone(s) in cube 0; hero @ "), 2u) << run.r.out;
    EXPECT_EQ(Count(run.r.out, " scenaric  Num="), 3u) << run.r.out;   // the story's, the chest's and the door's
    EXPECT_EQ(Count(run.r.out, " cube      Num="), 0u) << run.r.out;
}
