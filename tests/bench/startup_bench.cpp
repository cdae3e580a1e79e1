// Start-up of the built program on generated game data, as a whole process:
// exec and engine initialisation up to the "Ready" banner (ready_ms), and on
// to one tick and a clean exit (wall_ms), which includes the first scene's
// fade-in, timed on the real clock at 200 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "tests/test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A scratch folder with generated game data and a user folder.
class StartupFolder {
public:
    StartupFolder() {
        char tmpl[] = "/tmp/zarn-startup-XXXXXX";
        const char* made = mkdtemp(tmpl);
        if (!made) return;
        m_root = made;
        const std::string cmd = std::string(ZARN_MKGAMEDATA) + " " + m_root + "/game >/dev/null 2>&1";
        m_ok = std::system(cmd.c_str()) == 0;
    }
    ~StartupFolder() {
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
    }
    bool Ok() const { return m_ok; }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
    bool m_ok = false;
};

// Runs the program once; its exit status, or -1. Adds its CPU time (user and
// system) to *cpu: on a busy machine the wall time says more about the others.
// *ready gets the seconds from the start to the "Ready" banner in its log.
int RunOnce(const StartupFolder& f, double* cpu = nullptr, double* ready = nullptr) {
    std::vector<std::string> args = {"zarnix", "--game-dir", f.Root() + "/game", "--headless", "--tick", "1", "--exit"};
    std::vector<std::string> env = {"HOME=" + f.Root(), "ZARN_USER_DIR=" + f.Root() + "/user", "PATH=/usr/bin:/bin",
                                    "SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy"};
    std::vector<char*> argv, envp;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);   // the log, with the banner
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, ZARN_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return -1;
    }
    // Read until the end of output, noting when the banner arrives.
    std::string text;
    bool seen = false;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        text.append(buf, (size_t)n);
        if (!seen && text.find("Ready in") != std::string::npos) {
            seen = true;
            if (ready) *ready += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    close(out[0]);
    int ws = 0;
    rusage usage{};
    if (wait4(pid, &ws, 0, &usage) != pid || !WIFEXITED(ws) || !seen) return -1;
    if (cpu)
        *cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WEXITSTATUS(ws);
}

void BM_StartupToReady(benchmark::State& state) {
    StartupFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("could not generate game data");
        return;
    }
    RunOnce(folder);  // the first run writes the user folder and configuration
    double total = 0, cpu = 0, ready = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int status = RunOnce(folder, &cpu, &ready);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    state.counters["ready_ms"] = ready * 1e3 / double(state.iterations());
    state.counters["wall_ms"] = total * 1e3 / double(state.iterations());
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}
BENCHMARK(BM_StartupToReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
