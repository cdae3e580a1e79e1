// Saves that cannot be loaded whole, loaded as a user would: from the console
// of a running game and with --load. Such a save is never played, and
// nothing of it is left in the running game.
#include "tests/blackbox.h"

namespace {

using namespace blackbox;

// A plain save of scene 0 for the player "Bad", cut short just after its game
// variables (10 and 11 hold 99 and 1234), a few bytes into the next part.
std::string CutShortSave() {
    std::string f;
    f += '\x24';
    f += std::string(4, '\0');   // scene 0
    f += "Bad";
    f += '\0';
    f += std::string(160 * 120, '\0');   // the picture
    std::string vars(512, '\0');
    auto put16 = [&](int n, int v) { vars[2 * n] = (char)(v & 0xFF), vars[2 * n + 1] = (char)(v >> 8); };
    put16(10, 99);
    put16(11, 1234);
    f += vars;
    f += std::string(40, '\0');   // the scene variables begin; the file ends
    return f;
}

void WriteSave(const Sandbox& box, const std::string& file) {
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/" + file), std::ios::binary) << CutShortSave();
}

// The line of standard output that holds text, or "".
std::string LineWith(const std::string& out, const std::string& text) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return line;
    return "";
}

// The game a state dump describes: its members up to the log, without those
// that follow the wall clock.
std::string GameOfDump(const std::string& dump) {
    std::istringstream in(dump.substr(0, dump.find("  \"log\": [")));
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"wall_ms\"") == std::string::npos && line.find("\"clock_src_ms\"") == std::string::npos &&
            line.find("\"fps\"") == std::string::npos)
            kept += line + "\n";
    return kept;
}

}  // namespace

// With a game running, the console's "load" of a save cut short after its
// game variables is refused with the reason, and the game goes on with its
// own variables.
TEST(LoadRefusalBlackBox, TheConsoleLoadOfACutShortSaveKeepsTheRunningGame) {
    Sandbox box;
    box.MakeGameData("game");
    WriteSave(box, "bad.zrn");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "6", "--exec",
                              "vargame 10 5; vargame 11 6; load bad", "--exec-at", "4", "vargame 10; vargame 11",
                              "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string refused = LineWith(r.out, "Cannot load ");
    EXPECT_NE(refused.find("bad.zrn: game part cut short"), std::string::npos) << r.out;
    EXPECT_EQ(LineWith(r.out, "Loading save"), "") << r.out;
    const std::vector<std::string> echoed = LinesAfter(r.out, "[control] vargame[");
    ASSERT_EQ(echoed.size(), 4u) << r.out;
    EXPECT_EQ(echoed[2].rfind("10] = 5", 0), 0u) << echoed[2];
    EXPECT_EQ(echoed[3].rfind("11] = 6", 0), 0u) << echoed[3];
}

// --load of a save that cannot be read whole: the run names the file and the
// reason, and plays the new game it would have played without --load; its
// status tells that the load asked for did not happen.
TEST(LoadRefusalBlackBox, ARefusedLoadOnTheCommandLineIsNotPlayed) {
    Sandbox boxes[2];
    std::string dumps[2];
    for (int run = 0; run < 2; run++) {
        Sandbox& box = boxes[run];
        box.MakeGameData("game");
        WriteSave(box, "bad.zrn");
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick",
                                         "30", "--dump-state", "end.json", "--exit"};
        if (run == 0) args.insert(args.begin(), {"--load", "bad"});
        const Result r = box.Run(args);
        dumps[run] = GameOfDump(Slurp(box.Path("end.json")));
        ASSERT_FALSE(dumps[run].empty()) << r.err;
        if (run == 1) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(HasLine(r.err, "[control] load: could not load " + box.Path("user/save/bad.zrn") +
                                       ": game part cut short"))
            << r.err;
        EXPECT_TRUE(HasLine(r.err, "[control] load: starting a new game instead")) << r.err;
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}
