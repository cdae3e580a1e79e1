// Start-up of the built program on generated game data, as a whole process:
// exec, engine initialisation up to "Ready", one tick and a clean exit.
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
int RunOnce(const StartupFolder& f, double* cpu = nullptr) {
    std::vector<std::string> args = {"zarnix", "--game-dir", f.Root() + "/game", "--headless", "--tick", "1", "--exit"};
    std::vector<std::string> env = {"HOME=" + f.Root(), "ZARN_USER_DIR=" + f.Root() + "/user", "PATH=/usr/bin:/bin",
                                    "SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy"};
    std::vector<char*> argv, envp;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, ZARN_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int ws = 0;
    rusage usage{};
    if (wait4(pid, &ws, 0, &usage) != pid || !WIFEXITED(ws)) return -1;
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
    double total = 0, cpu = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int status = RunOnce(folder, &cpu);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (status != 0) {
            state.SkipWithError("the program failed");
            return;
        }
    }
    state.counters["wall_ms"] = total * 1e3 / double(state.iterations());
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}
BENCHMARK(BM_StartupToReady)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
