// Console lines as a replay feeds them: each line of the input, cut to the
// length a recording keeps, runs through Console_Execute against the loaded
// generated game, then the world takes a simulation step and is drawn. The
// verbs that hand the screen to a modal sequence waiting for a player (menus,
// credits, slides, movies) or that end the process are left out.
// Input: text, one command per line.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "devtools/devtools.h"
#include "devtools/recfile.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"

namespace {

constexpr int kMostLines = 24;
const char* const kModal[] = {"exit", "ui", "credits", "slide", "playvideo", "resolution", "rec", "load", "loadbug"};

bool Modal(const std::string& line) {
    size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return false;
    const size_t b = line.find_first_of(" \t", a);
    const std::string verb = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    for (const char* m : kModal)
        if (!strcasecmp(verb.c_str(), m)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    fuzz::StartGame();
    PathVmf[0] = 0;
    const std::string text(data, data + size);
    size_t at = 0;
    for (int n = 0; n < kMostLines && at <= text.size(); n++) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, std::min<size_t>(end - at, kRecCommandMax));
        at = end + 1;
        if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
        if (Modal(line)) continue;
        Console_Execute(line.c_str());
    }
    NewCube = -1;
    FlagTheEnd = -1;
    TimerRefHR += 50;
    DoSimulationStep();
    AffScene(1);
    NewCube = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    const char* const lines[] = {
        "help\nstatus\nbuildinfo\ntimer",
        "give 3 5\nvargame 10 3\nvarcube 2 1\nflags",
        "teleport 100 200 300\nbehaviour 2\nweapon 1\nzonelist",
        "loglevel 2\nlifetrace 1\nobjtrace 1\ncubetrace\ncamtrace",
        "key F1\nstick 10 -10\ninput\nmouse_capture 0\ncamnudge 5",
        "listsaves\nlistbugs\nlistvideos\ndisc\ndistrib",
        "playsample 6\nplaymusic 2\nplayjingle 3\naudio\nvideo",
        "settings_before\nfixedtimestep 1\nvsync 0\nperftrace 1\ninputflow",
        "dumpstate\nscreenshot\nsavebug fuzz\nuseitem 1\ncube 1",
    };
    std::vector<FuzzBytes> seeds;
    for (const char* l : lines) seeds.emplace_back(l, l + strlen(l));
    return seeds;
}
