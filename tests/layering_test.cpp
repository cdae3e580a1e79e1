// The folders stack: platform < data < render < media < world and game <
// devtools and ui < app. A lower folder reaches a higher one only through a
// hook the higher one sets, never through an include. This check reads the
// #include lines of every engine source and names each one that runs upward.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include <unistd.h>
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct FolderRule {
    const char* folder;
    std::vector<std::string> forbidden;   // folders whose headers it may not include
};

// world/ and game/ may use each other's public headers (the world draws and
// collides the game's actors), and so may ui/ and devtools/ (the console opens
// screens, the screens show the console); app/ may include everything.
const FolderRule kRules[] = {
    {"platform", {"data", "render", "media", "world", "game", "ui", "devtools", "app"}},
    {"data", {"render", "media", "world", "game", "ui", "devtools", "app"}},
    {"render", {"media", "world", "game", "ui", "devtools", "app"}},
    {"media", {"world", "game", "ui", "devtools", "app"}},
    {"world", {"ui", "devtools", "app"}},
    {"game", {"ui", "devtools", "app"}},
    {"ui", {"app"}},
    {"devtools", {"app"}},
};

struct UpwardInclude {
    std::string file;   // relative to the tree's root
    int line;
    std::string header;
};

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".inc";
}

// Every upward include under root; *scanned counts the files read per rule.
std::vector<UpwardInclude> FindUpwardIncludes(const fs::path& root, int* scanned = nullptr) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    std::vector<UpwardInclude> found;
    int files = 0;
    for (const FolderRule& rule : kRules) {
        const fs::path dir = root / rule.folder;
        if (!fs::is_directory(dir)) continue;
        std::vector<fs::path> sources;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && IsSource(entry.path())) sources.push_back(entry.path());
        std::sort(sources.begin(), sources.end());
        for (const fs::path& path : sources) {
            ++files;
            std::ifstream in(path);
            std::string text;
            int number = 0;
            while (std::getline(in, text)) {
                ++number;
                std::smatch m;
                if (!std::regex_search(text, m, kInclude)) continue;
                const std::string header = m[1].str();
                if (header.find('/') == std::string::npos) continue;   // beside the file
                // A relative spelling ("../ui/ui.h") names the folder it reaches.
                std::string target = header;
                if (header.rfind("./", 0) == 0 || header.rfind("../", 0) == 0)
                    target = fs::relative((path.parent_path() / header).lexically_normal(), root).generic_string();
                const std::string top = target.substr(0, target.find('/'));
                if (std::find(rule.forbidden.begin(), rule.forbidden.end(), top) != rule.forbidden.end())
                    found.push_back({fs::relative(path, root).generic_string(), number, header});
            }
        }
    }
    if (scanned) *scanned = files;
    return found;
}

std::string Describe(const std::vector<UpwardInclude>& found) {
    std::string out;
    for (const UpwardInclude& u : found)
        out += u.file + ":" + std::to_string(u.line) + " includes \"" + u.header + "\"\n";
    return out;
}

// A throwaway source tree of one file.
struct FixtureTree {
    fs::path root;
    explicit FixtureTree(const std::string& name) {
        root = fs::temp_directory_path() / ("zarn_layering_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~FixtureTree() { fs::remove_all(root); }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    }
};

}  // namespace

TEST(Layering, EngineSourcesIncludeNothingAboveTheirFolder) {
    int scanned = 0;
    const auto found = FindUpwardIncludes(ZARN_SOURCE_DIR, &scanned);
    // A wrong root would pass vacuously: the lower folders hold well over a
    // hundred sources.
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(found.empty()) << Describe(found);
}

// Each arrow the engine had before its hooks, as a line in a fixture tree: the
// check names every one of them; the arrows the stack allows pass.
TEST(Layering, CheckerNamesEachUpwardArrowAndOnlyThose) {
    struct Case {
        const char* file;
        const char* line;
        bool upward;
    };
    const Case kCases[] = {
        // start-up and end files inside the operating-system layer
        {"platform/boot.cpp", "#include \"ui/ui.h\"", true},
        {"platform/boot.cpp", "#include \"game/game.h\"", true},
        {"platform/startup.cpp", "#include \"world/frame.h\"", true},
        {"platform/theendinfo.cpp", "#include \"media/media.h\"", true},
        {"platform/theend.cpp", "#include \"devtools/control.h\"", true},
        {"platform/input.cpp", "#include \"data/config_io.h\"", true},
        {"platform/joystick.cpp", "#include \"data/settings_vars.h\"", true},
        {"platform/resolution.cpp", "#include \"game/game.h\"", true},
        {"platform/screen.cpp", "#include \"render/clip.h\"", true},
        {"platform/input_links.h", "#include \"render/box.h\"", true},
        {"platform/zarnmain.cpp", "#include \"app/zarnmain.h\"", true},
        // the configuration reaching the automation, the renderer and audio
        {"data/config_io.cpp", "#include \"devtools/control.h\"", true},
        {"data/settings_vars.h", "#include \"render/poly.h\"  // GfxDitherShading", true},
        {"data/settings_vars.h", "#include \"media/media.h\"", true},
        // the projection capture inside the 3D code
        {"render/math3d.cpp", "#include \"devtools/projcap.h\"", true},
        {"render/services.h", "#include \"app/engine_init.h\"", true},
        // game variables and screens inside audio and video
        {"media/samples.cpp", "#include \"game/loop.h\"", true},
        {"media/samples.cpp", "#include \"world/rain.h\"", true},
        {"media/speech.cpp", "#include \"ui/ui.h\"", true},
        {"media/video.cpp", "#include \"devtools/devtools.h\"", true},
        // the world reaching the developer tools and the screens
        {"world/view.cpp", "#include \"devtools/projcap.h\"", true},
        {"world/frame.cpp", "#include \"devtools/control.h\"", true},
        {"world/incrust.cpp", "#include \"ui/ui.h\"", true},
        {"world/island.cpp", "#include \"app/boot.h\"", true},
        // the game opening screens, reading the automation and switching the display
        {"game/hotkeys.cpp", "#include \"ui/ui.h\"", true},
        {"game/mainloop.cpp", "#include \"devtools/control_run.h\"", true},
        {"game/found_object.cpp", "#include \"devtools/devtools.h\"", true},
        {"game/scene_change.cpp", "#include \"app/resolution.h\"", true},
        {"game/actor_setup.cpp", "#include \"app/boot.h\"", true},
        // the screens and the console reaching the resolution switch and the main entry
        {"ui/resmenu.cpp", "#include \"app/resolution.h\"", true},
        {"devtools/control.cpp", "#include \"app/resolution.h\"", true},
        {"devtools/recfile.cpp", "#include \"app/zarnmain.h\"", true},
        // the sound below the rasteriser, and a relative spelling that climbs out
        {"render/box.cpp", "#include \"media/media.h\"", true},
        {"world/frame.cpp", "#include \"../ui/ui.h\"", true},
        {"world/frame.cpp", "#include \"../world/view.h\"", false},
        // spellings the preprocessor takes too
        {"world/sort.cpp", "  #  include <devtools/projcap.h>", true},
        {"data/nested/deep.h", "#include \"world/world.h\"", true},
        // arrows the stack allows
        {"platform/log.cpp", "#include \"platform/platform.h\"", false},
        {"platform/log.cpp", "#include <SDL3/SDL.h>", false},
        {"data/hqr.cpp", "#include \"platform/log.h\"", false},
        {"render/box.cpp", "#include \"data/memory.h\"", false},
        {"media/video.cpp", "#include \"render/palette.h\"", false},
        {"world/grid.cpp", "#include \"game/game.h\"", false},
        {"world/frame.cpp", "#include \"media/media.h\"", false},
        {"game/life.cpp", "#include \"world/world.h\"", false},
        {"game/step.cpp", "#include \"media/media.h\"", false},
        {"ui/menu.cpp", "#include \"devtools/devtools.h\"", false},
        {"ui/revert.cpp", "#include \"game/game.h\"", false},
        {"devtools/cmd_ui.cpp", "#include \"ui/ui.h\"", false},
        {"devtools/statedump.cpp", "#include \"world/world.h\"", false},
        {"app/boot.cpp", "#include \"ui/ui.h\"", false},
        {"tests/any_test.cpp", "#include \"app/boot.h\"", false},
        // not an include
        {"world/view.cpp", "// #include \"devtools/projcap.h\" went away", false},
        {"render/math3d.cpp", "const char* k = \"devtools/projcap.h\";", false},
    };
    int index = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        FixtureTree tree("case" + std::to_string(index++));
        tree.Write(c.file, std::string("#pragma once\n") + c.line + "\n");
        const auto found = FindUpwardIncludes(tree.root);
        if (!c.upward) {
            EXPECT_TRUE(found.empty()) << Describe(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].file, c.file);
        EXPECT_EQ(found[0].line, 2);
    }
}
