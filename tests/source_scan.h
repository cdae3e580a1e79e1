#pragma once
// The suite's checks of the engine's own code read its sources: which files
// count as sources, the sources of a folder in a fixed order, and throwaway
// source trees for testing a check.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace sourcescan {

namespace fs = std::filesystem;

inline bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".inc";
}

// Every source below dir, sorted; none when dir is not a folder.
inline std::vector<fs::path> SourcesIn(const fs::path& dir) {
    std::vector<fs::path> sources;
    if (!fs::is_directory(dir)) return sources;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && IsSource(entry.path())) sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());
    return sources;
}

// A throwaway source tree, removed afterwards.
struct FixtureTree {
    fs::path root;
    explicit FixtureTree(const std::string& name) {
        root = fs::temp_directory_path() / ("zarn_sources_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~FixtureTree() { fs::remove_all(root); }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
};

}  // namespace sourcescan
