// The dependency set-up, run as "scripts/play" and "scripts/test" run it:
// two set-ups started together on one empty cache folder. SDL3's long build is
// stood in for by a small project (ZARN_SDL3_SOURCE) whose configure step
// holds on until the test lets it go, so that both set-ups are surely running
// while the first builds. Never the real cache: the folder is the test's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"
#include "tests/test_paths.h"

namespace fs = std::filesystem;

namespace {

using blackbox::Slurp;

// Starts the set-up with its standard output and error in files.
pid_t StartSetup(const std::vector<std::string>& env, const std::string& out, const std::string& err) {
    const std::string script = std::string(ZARN_SOURCE_DIR) + "/scripts/setup-deps";
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        execl("/bin/bash", "bash", script.c_str(), (char*)nullptr);
        _exit(127);
    }
    return pid;
}

// Waits for what ready tells, while at least one of pids runs; a ceiling
// against a hang, never a measure of speed.
template <typename Ready>
bool WaitFor(Ready ready, const std::vector<pid_t>& pids, int limitMs = 240000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (ready()) return true;
        bool running = false;
        for (pid_t p : pids) {
            siginfo_t info = {};
            running = running || (waitid(P_PID, p, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0);
        }
        if (!running) break;
        usleep(20000);
    }
    return ready();
}

int Status(pid_t pid) {
    int ws = 0;
    if (waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws)) return -1;
    return WEXITSTATUS(ws);
}

}  // namespace

TEST(SetupBlackBox, TwoSetUpsAtOnceBuildOnceAndShareTheCache) {
    isotest::TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string cache = tmp / "cache", gate = tmp / "gate/", source = tmp / "src/3.0.0-standin";
    fs::create_directories(gate);
    // The stand-in: its configure step counts itself and waits for "go"; its
    // build notes the make flags it ran with; its install is one file.
    isotest::WriteFile(source + "/CMakeLists.txt",
                       "cmake_minimum_required(VERSION 3.16)\n"
                       "project(standin NONE)\n"
                       "file(APPEND \"" + gate + "configured\" \"x\\n\")\n"
                       "while(NOT EXISTS \"" + gate + "go\")\n"
                       "  execute_process(COMMAND sleep 0.05)\n"
                       "endwhile()\n"
                       "add_custom_target(flags ALL COMMAND sh -c \"echo \\\"$MAKEFLAGS\\\" > '" + gate +
                           "makeflags'\" VERBATIM)\n"
                       "install(FILES CMakeLists.txt DESTINATION share/standin)\n");
    const std::vector<std::string> env = {"ZARN_DEPS_DIR=" + cache, "ZARN_SDL3_SOURCE=" + source, "ZARN_JOBS=2"};
    const pid_t a = StartSetup(env, tmp / "a.out", tmp / "a.err");
    const pid_t b = StartSetup(env, tmp / "b.out", tmp / "b.err");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const std::string waiting = "[setup] another set-up is installing the dependencies into " + cache +
                                "; waiting for it to finish\n";
    // One builds and the other waits, saying so; only then does the build go on.
    const bool building = WaitFor([&] { return fs::exists(gate + "configured"); }, {a, b});
    const bool saidSo = WaitFor(
        [&] { return Slurp(tmp / "a.err").find(waiting) != std::string::npos ||
                     Slurp(tmp / "b.err").find(waiting) != std::string::npos; },
        {a, b});
    isotest::WriteFile(gate + "go", "");
    const int statusA = Status(a), statusB = Status(b);
    const std::string errA = Slurp(tmp / "a.err"), errB = Slurp(tmp / "b.err");
    EXPECT_TRUE(building) << errA << errB;
    EXPECT_TRUE(saidSo) << errA << errB;
    EXPECT_EQ(statusA, 0) << errA;
    EXPECT_EQ(statusB, 0) << errB;
    // Built once, with the jobs asked for; both name the same finished prefix.
    EXPECT_EQ(Slurp(gate + "configured"), "x\n");
    EXPECT_NE((" " + Slurp(gate + "makeflags")).find(" -j2"), std::string::npos) << Slurp(gate + "makeflags");
    const std::string prefix = cache + "/sdl3-3.0.0-standin";
    EXPECT_TRUE(fs::exists(prefix + "/.done"));
    EXPECT_TRUE(fs::exists(prefix + "/share/standin/CMakeLists.txt"));
    EXPECT_EQ(Slurp(tmp / "a.out"), prefix + "\n");
    EXPECT_EQ(Slurp(tmp / "b.out"), prefix + "\n");
    const std::string& waited = errA.find(waiting) != std::string::npos ? errA : errB;
    EXPECT_NE(waited.find("[setup] the other set-up has finished; going on\n"), std::string::npos) << waited;
}
