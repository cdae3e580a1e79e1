// Cheat codes typed as console commands in an automated run: a code is
// consumed before the command table, in any case, and a console verb is never
// taken for a code.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

TEST(CheatsBlackBox, CodesTypedAtTheConsoleSwitchTheirModes) {
    Sandbox box;
    box.MakeGameData("game");
    const struct {
        const char* commands;
        const char* answer;   // the last cvar verb toggles and prints the value
    } cases[] = {
        {"godmode", "godmode = 1"},
        {"zuf; godmode", "godmode = 0"},        // the code switched it on first
        {"ZUF; zuf; godmode", "godmode = 1"},   // on, off
        {"frazt; fps", "fps = 0"},
        {"FraztXYZ; fps", "fps = 0"},           // five letters are enough for this one
        {"zufx; godmode", "godmode = 1"},       // not a code: an unknown command
    };
    for (const auto& c : cases) {
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--exec",
                                  c.commands, "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << c.commands << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.out, std::string("[control] ") + c.answer)) << c.commands << "\n" << r.out;
    }
}

}  // namespace
