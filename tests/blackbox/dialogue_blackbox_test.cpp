// A scripted run in which the talking actor of the generated scene 0 speaks
// and asks its question, answered by keys held through the "key" command, and
// the answer read back from the state dump.
#include "tests/blackbox.h"

using namespace blackbox;

TEST(DialogueBlackBox, TheActorTalksAndAsksAndTheScriptAnswers) {
    struct Case {
        const char* name;
        std::string keys;     // held keys: Escape ends the line and the question's writing
        const char* answer;   // scene variable 6 in the dump
    };
    const Case cases[] = {
        {"down then enter", "key esc 2 10;key esc 2 20;key down 2 50;key enter 2 70", "\"6\": 13"},
        {"enter on the first row", "key esc 2 10;key esc 2 20;key enter 2 70", "\"6\": 12"},
        {"escape answers the first", "key esc 2 10;key esc 2 20;key esc 2 70", "\"6\": 12"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeGameData("game");
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "30",
                            "--exec-at", "5", "varcube 5 1;" + c.keys, "--dump-state", "out.json", "--exit"});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::string dump = Slurp(box.Path("out.json"));
        const size_t vars = dump.find("\"vars_cube\"");
        ASSERT_NE(vars, std::string::npos) << dump;
        const std::string line = dump.substr(vars, dump.find('\n', vars) - vars);
        EXPECT_NE(line.find("\"5\": 2"), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(line.find(c.answer), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(r.out.find("[control] key: scancode 41 for 2 poll(s) after 10"), std::string::npos) << r.out;
    }
}
