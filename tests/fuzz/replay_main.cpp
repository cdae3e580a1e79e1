// Runs a fuzz target once over its seeds and over every file named on the
// command line (folders are read file by file, in name order), without
// fuzzing: the CTest form of each target.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    size_t ran = 0;
    for (const FuzzBytes& seed : FuzzSeeds()) {
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
        ran++;
    }
    for (int i = 1; i < argc; i++) {
        std::vector<std::string> files;
        std::error_code ec;
        if (fs::is_directory(argv[i], ec)) {
            for (const auto& e : fs::directory_iterator(argv[i], ec))
                if (e.is_regular_file()) files.push_back(e.path().string());
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(argv[i], ec)) {
            files.push_back(argv[i]);
        }
        for (const std::string& f : files) {
            const FuzzBytes bytes = fuzz::ReadAll(f);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ran++;
        }
    }
    printf("%zu inputs ran, %zu of them ended the game\n", ran, fuzz::OrderlyEnds());
    return ran > 0 ? 0 : 1;
}
