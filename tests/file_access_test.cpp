// Every read of the game data goes through the files layer, which serves both
// a folder and a mounted disc image; a file opened or a folder listed with the
// system's own calls anywhere else cannot see inside the image. This check
// reads every engine source and names each such call outside the files layer
// and the code that keeps the player's own files.
#include <gtest/gtest.h>
#include "tests/source_scan.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>
#include "tests/test_paths.h"

namespace fs = std::filesystem;
using sourcescan::FixtureTree;

namespace {

const char* const kEngineFolders[] = {"app", "data", "devtools", "game", "media", "platform", "render", "ui", "world"};

// The sources that may touch files directly, and why.
const std::set<std::string> kAllowed = {
    // The files layer: folders and the mounted image, and finding them.
    "data/files.cpp", "data/discimage.cpp", "data/cue.cpp", "data/discovery.cpp",
    // The player's own files: settings, saves, logs, screenshots, crash
    // reports, recordings and the test tools' dumps, all in the user folder.
    // (Copying the game's shipped saves in, which reads game data, lives apart
    // in data/directories_seed.cpp and is checked.)
    "data/directories.cpp", "data/atomicfile.cpp", "data/config.cpp", "game/savenames.cpp", "platform/log.cpp",
    "platform/crash.cpp", "platform/platform_fake.cpp", "render/screenshot.cpp", "devtools/replay.cpp",
    "devtools/cmd_rec.cpp", "devtools/projcap.cpp", "devtools/statedump.cpp", "devtools/control.cpp",
    "devtools/divergence.cpp", "devtools/perftrace.cpp", "devtools/recorder.cpp", "devtools/cmd_scene.cpp",
    "devtools/recsession.cpp", "devtools/replaysaves.cpp", "platform/newfile.cpp",
    // The user folder's lock, taken while the configuration is rewritten.
    "platform/folderlock.cpp",
    // The system's own files (the process list under /proc).
    "platform/sdl3_input.cpp",
};

struct DirectAccess {
    std::string file;   // relative to the tree's root
    int line;
    std::string call;
};

// The calls that open, list or look at a file by its name. A member called
// open (x.open, x->open) and the library loader (dlopen) are not the system's.
const std::regex kCall(R"((^|[^\w.>])(fopen|freopen|opendir|stat|lstat|open|ov_fopen|SDL_IOFromFile|SDL_LoadFile)\s*\(|)"
                       R"(std::(i|o)?fstream|std::filesystem|#\s*include\s*<filesystem>)");

// Every direct file access under root outside kAllowed; *scanned counts the
// files read.
std::vector<DirectAccess> FindDirectAccess(const fs::path& root, int* scanned = nullptr) {
    std::vector<DirectAccess> found;
    int files = 0;
    for (const char* folder : kEngineFolders) {
        for (const fs::path& path : sourcescan::SourcesIn(root / folder)) {
            ++files;
            const std::string rel = fs::relative(path, root).generic_string();
            if (kAllowed.count(rel)) continue;
            std::ifstream in(path);
            std::string text;
            int number = 0;
            bool inComment = false;
            while (std::getline(in, text)) {
                ++number;
                // Comments may name the calls they avoid.
                if (inComment) {
                    const size_t end = text.find("*/");
                    if (end == std::string::npos) continue;
                    text = text.substr(end + 2);
                    inComment = false;
                }
                if (const size_t c = text.find("//"); c != std::string::npos) text.resize(c);
                if (const size_t c = text.find("/*"); c != std::string::npos) {
                    inComment = text.find("*/", c + 2) == std::string::npos;
                    text.resize(c);
                }
                std::smatch m;
                if (std::regex_search(text, m, kCall))
                    found.push_back({rel, number, m[2].matched ? m[2].str() : m[0].str()});
            }
        }
    }
    if (scanned) *scanned = files;
    return found;
}

std::string Describe(const std::vector<DirectAccess>& found) {
    std::string out;
    for (const DirectAccess& d : found)
        out += d.file + ":" + std::to_string(d.line) + " uses " + d.call + " instead of the files layer\n";
    return out;
}

}  // namespace

TEST(FileAccess, GameDataIsReadOnlyThroughTheFilesLayer) {
    int scanned = 0;
    const auto found = FindDirectAccess(ZARN_SOURCE_DIR, &scanned);
    // A wrong root would pass vacuously.
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(found.empty()) << Describe(found);
    // Every source allowed to touch files still exists: a stale name would let
    // a new file of that name through unseen.
    for (const std::string& rel : kAllowed) EXPECT_TRUE(fs::exists(fs::path(ZARN_SOURCE_DIR) / rel)) << rel;
}

// Each way a source has opened game data directly, planted in a fixture tree:
// the check names it in an engine folder, and passes it in the files layer, in
// a comment, as a member call or where nothing is opened by name.
TEST(FileAccess, CheckerNamesEachDirectCallAndOnlyThose) {
    struct Case {
        const char* file;
        const char* line;
        const char* named;   // the call named; null: passes
    };
    const Case cases[] = {
        {"world/island.cpp", "    FILE* f = fopen(path, \"rb\");", "fopen"},
        {"ui/menu.cpp", "if (FILE* f = fopen(path, \"rb\")) {", "fopen"},
        {"world/island.cpp", "    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {",
         "std::filesystem"},
        {"media/speech.cpp", "    DIR* dir = folder[0] ? opendir(folder) : nullptr;", "opendir"},
        {"media/speech.cpp", "if (stat(path, &st) != 0) continue;", "stat"},
        {"app/startup.cpp", "    if (lstat(image, &st) != 0) {", "lstat"},
        {"game/scene_file.cpp", "    int fd = open(path, O_RDONLY);", "open"},
        {"game/scene_file.cpp", "    int fd = ::open(path, O_RDONLY);", "open"},
        {"render/sprite.cpp", "    std::ifstream in(path, std::ios::binary);", "std::ifstream"},
        {"render/sprite.cpp", "#include <filesystem>", "#include <filesystem>"},
        {"media/music_ogg.cpp", "    ov_fopen(path, &vf);", "ov_fopen"},
        {"media/movie.cpp", "    SDL_IOStream* io = SDL_IOFromFile(path, \"rb\");", "SDL_IOFromFile"},
        {"devtools/cmd_media.cpp", "    FILE* f = fopen(g_imagePath, \"rb\");", "fopen"},
        {"data/hqr.cpp", "    FILE* f = fopen(path, \"rb\");", "fopen"},
        {"data/directories_seed.cpp", "    DIR* d = *shipped ? opendir(shipped) : nullptr;", "opendir"},
        // Allowed: the files layer, the player's files, comments, members, others' names.
        {"data/files.cpp", "    int fd = open(path, O_RDONLY | O_CLOEXEC);", nullptr},
        {"game/savenames.cpp", "    if (DIR* d = opendir(folder)) {", nullptr},
        {"world/island.cpp", "// EntryCount used fopen here once; it goes through OpenRead now.", nullptr},
        {"world/island.cpp", "/* no opendir( either */ s32 h = OpenRead(path);", nullptr},
        {"media/movie.cpp", "    m->io = avio_alloc_context(buffer, size, 0, src, IoRead, nullptr, IoSeek);", nullptr},
        {"media/mixer.cpp", "    void* lib = dlopen(\"libasound.so.2\", RTLD_NOW);", nullptr},
        {"media/movie.cpp", "    file.open(path);", nullptr},
        {"world/island.cpp", "    const s32 h = OpenRead(path);", nullptr},
        {"world/island.cpp", "    fstat(fd, &st);", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        FixtureTree tree("case");
        tree.Write(c.file, std::string("// a source\n") + c.line + "\n");
        const auto found = FindDirectAccess(tree.root);
        if (!c.named) {
            EXPECT_TRUE(found.empty()) << Describe(found);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        EXPECT_EQ(found[0].file, c.file);
        EXPECT_EQ(found[0].line, 2);
        EXPECT_EQ(found[0].call, c.named);
    }
}
