// Start-up from a disc image, as a whole process: the generated game mastered
// into an image, then the program run on it with "--disc" up to the "Ready"
// banner (ready_ms) and on to one tick and a clean exit (wall_ms). Three
// images: a plain one; one whose root folder record claims the whole 40 MB
// image, so that every folder read is as large as the image; one whose root
// holds 250,000 records more than the game needs. The time of the last two
// must stay near the plain one's: folders are read once, not per lookup.
// When strace is installed, one more run counts the read and lseek calls
// (reads, seeks).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/test_paths.h"
#include "tools/fixture/isoimage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr size_t kSector = 2048;

void Put32Both(std::vector<u8>& img, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) {
        img[at + i] = (u8)(v >> (8 * i));
        img[at + 7 - i] = (u8)(v >> (8 * i));
    }
}
u32 Get32(const std::vector<u8>& img, size_t at) {
    return (u32)img[at] | (u32)img[at + 1] << 8 | (u32)img[at + 2] << 16 | (u32)img[at + 3] << 24;
}

// The generated game as image entries, paths relative to its folder.
std::vector<fixture::IsoEntry> GameEntries() {
    std::vector<fixture::IsoEntry> out;
    const fs::path root = ZARN_GAMEDATA;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        out.push_back({e.path().lexically_relative(root).string(), ss.str()});
    }
    return out;
}

std::vector<u8> PlainImage() { return fixture::BuildIsoImage(GameEntries()); }

// The root record's length stretched over the whole image, padded to 40 MB.
std::vector<u8> WideRootImage() {
    std::vector<u8> img = PlainImage();
    img.resize(40u << 20, 0);
    const u32 root = Get32(img, 16 * kSector + 158);
    Put32Both(img, 16 * kSector + 158 + 8, (u32)(img.size() - root * kSector));
    return img;
}

// The root folder copied to the end of the image, followed by 250,000 records
// of one-byte files that all share one sector.
std::vector<u8> ManyRecordsImage() {
    std::vector<u8> img = PlainImage();
    const u32 root = Get32(img, 16 * kSector + 158), rootLen = Get32(img, 16 * kSector + 166);
    const u32 shared = (u32)(img.size() / kSector);
    img.resize(img.size() + kSector, 'x');
    const u32 newRoot = (u32)(img.size() / kSector);
    std::vector<u8> dir(img.begin() + root * kSector, img.begin() + root * kSector + rootLen);
    size_t pos = dir.size();
    for (int i = 0; i < 250000; i++) {
        char name[16];
        snprintf(name, sizeof name, "F%06d.DAT;1", i);
        const size_t n = strlen(name), len = (33 + n + 1) & ~(size_t)1;
        if (pos % kSector + len > kSector) pos = (pos / kSector + 1) * kSector;
        dir.resize(pos + len, 0);
        u8* p = &dir[pos];
        p[0] = (u8)len;
        for (int b = 0; b < 4; b++) p[2 + b] = (u8)(shared >> (8 * b)), p[10 + b] = (u8)(1 >> (8 * b));
        p[32] = (u8)n;
        memcpy(p + 33, name, n);
        pos += len;
    }
    dir.resize((dir.size() + kSector - 1) / kSector * kSector, 0);
    img.insert(img.end(), dir.begin(), dir.end());
    Put32Both(img, 16 * kSector + 158, newRoot);
    Put32Both(img, 16 * kSector + 166, (u32)dir.size());
    return img;
}

struct Run {
    int status = -1;
    double readyS = 0, wallS = 0;
    std::string err;
};

// Runs the program (under prefix, e.g. strace) in folder on disc.iso.
Run RunOn(const std::string& folder, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> args = prefix;
    for (const char* a : {ZARN_BIN, "--disc", "disc.iso", "--headless", "--tick", "1", "--exit"}) args.push_back(a);
    std::vector<std::string> env = {"HOME=" + folder, "ZARN_USER_DIR=" + folder + "/user", "PATH=/usr/bin:/bin",
                                    "SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    std::vector<char*> argv, envp;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    Run r;
    int out[2];
    if (pipe(out) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return r;
    }
    bool seen = false;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        r.err.append(buf, (size_t)n);
        if (!seen && r.err.find("Ready in") != std::string::npos) {
            seen = true;
            r.readyS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    close(out[0]);
    int ws = 0;
    if (waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || !seen) return r;
    r.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WEXITSTATUS(ws);
    return r;
}

// The number of calls strace -c counted for a system call; -1 when absent.
long CallsOf(const std::string& summary, const char* call) {
    std::istringstream in(summary);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        // "% time seconds usecs/call calls [errors] syscall"
        if (w.size() >= 5 && w.back() == call) return std::strtol(w[3].c_str(), nullptr, 10);
    }
    return -1;
}

void BM_StartupFromDisc(benchmark::State& state, std::vector<u8> (*make)()) {
    char tmpl[] = "/tmp/zarn-discbench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder = tmpl;
    std::string err;
    if (!fixture::WriteBytes(folder + "/disc.iso", make(), &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    RunOn(folder);   // the first run writes the user folder and configuration
    double ready = 0, wall = 0;
    for (auto _ : state) {
        const Run r = RunOn(folder);
        if (r.status != 0) {
            state.SkipWithError(("the program failed:\n" + r.err).c_str());
            fs::remove_all(folder);
            return;
        }
        ready += r.readyS;
        wall += r.wallS;
    }
    state.counters["ready_ms"] = ready * 1e3 / double(state.iterations());
    state.counters["wall_ms"] = wall * 1e3 / double(state.iterations());
    if (std::system("command -v strace >/dev/null 2>&1") == 0) {
        const Run r = RunOn(folder, {"strace", "-f", "-c", "-e", "trace=read,lseek"});
        state.counters["reads"] = (double)CallsOf(r.err, "read");
        state.counters["seeks"] = (double)CallsOf(r.err, "lseek");
    }
    fs::remove_all(folder);
}
BENCHMARK_CAPTURE(BM_StartupFromDisc, plain, PlainImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_StartupFromDisc, root_over_40mb, WideRootImage)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_StartupFromDisc, root_of_250000, ManyRecordsImage)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
