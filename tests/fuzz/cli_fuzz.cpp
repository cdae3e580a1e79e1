// The command line: the flag table lookup, the save argument and the parse of
// the automation and run flags.
// Input: the arguments after the program name, separated by NUL bytes.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "devtools/control.h"
#include "app/boot.h"
#include "platform/flags.h"
#include "platform/platform_fake.h"

namespace {
constexpr int kMaxArgs = 40;
}

int FuzzOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1, "zarnix");
    size_t start = 0;
    for (size_t i = 0; i <= size && words.size() < size_t(kMaxArgs); i++) {
        if (i == size || data[i] == 0) {
            words.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    const int n = int(words.size());
    // "--exec-at" without its two values ends the process by design.
    for (int i = 1; i < n; i++)
        if (words[i] == "--exec-at" && i + 2 >= n) return 0;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    for (int i = 1; i < n; i++) FindFlag(argv[i]);
    Boot_SaveArgument(n, argv.data());
    PlatformFake_Install();
    int argc = n;
    Control_ParseArgs(&argc, argv.data());
    if (argc < 0 || argc > n) fuzz::Fail("argument count grew");
    Control_ResetArgs();
    PlatformFake_Restore();
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    const std::vector<std::vector<std::string>> lines = {
        {"--headless", "--tick", "1", "--exit"},
        {"--resolution", "1280x720", "--language", "FR", "--no-audio"},
        {"--res-switch-test", "800x600@30", "--log-level", "debug", "--verbose"},
        {"--exec-at", "10", "say hello; quit", "--record", "run1", "--replay", "run0"},
        {"--game-dir", "/tmp/game", "--user-dir", "/tmp/user", "--profile", "second", "mysave"},
        {"--language", "Fran\xC3\xA7" "ais", "--resolution", "WxH", "--tick", "-5"},
    };
    std::vector<FuzzBytes> seeds;
    for (const auto& line : lines) {
        FuzzBytes s;
        for (size_t i = 0; i < line.size(); i++) {
            if (i) s.push_back(0);
            s.insert(s.end(), line[i].begin(), line[i].end());
        }
        seeds.push_back(s);
    }
    return seeds;
}
