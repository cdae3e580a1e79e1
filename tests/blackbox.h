#pragma once
// Running the built program as a user would, for black-box tests: a fresh
// folder used as HOME, working directory and (below "user") the user
// directory, a clean environment, and the program's status and output.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "tests/test_paths.h"

namespace blackbox {

namespace fs = std::filesystem;

struct Result {
    int status = -1;   // exit status, -1 when killed by a signal
    int signal = 0;    // the killing signal
    double cpuSeconds = 0;   // user and system time the program took (unlike the wall clock, the load leaves it be)
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

inline bool HasLine(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

// The integer after "key": in a state dump's member `member` (one line
// each); -99999 when either is missing.
inline long DumpField(const std::string& dump, const std::string& member, const std::string& key) {
    const size_t at = dump.find("\"" + member + "\": ");
    if (at == std::string::npos) return -99999;
    const std::string line = dump.substr(at, dump.find('\n', at) - at);
    const size_t k = line.find("\"" + key + "\": ");
    if (k == std::string::npos) return -99999;
    return std::strtol(line.c_str() + k + key.size() + 4, nullptr, 10);
}

// text with the first from in it replaced by to; text as it was when from is not in it.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The text of every line that begins with prefix, the prefix removed, in order.
inline std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

class Sandbox {
public:
    // The sandbox is the only folder inside a private one: a run started in it
    // looks for game data among its parent's folders, and /tmp holds whatever
    // other tests and programs left there.
    Sandbox() {
        char tmpl[] = "/tmp/zarn-bb-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        outer_ = tmpl;
        root_ = outer_ + "/box";
        fs::create_directory(root_);
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(outer_, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Root() const { return root_; }
    std::string Path(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
    std::string UserDir() const { return Path("user"); }
    std::string Log() const { return Slurp(Path("user/brellin.log")); }

    // Runs start in this folder below the sandbox (created) instead of its root.
    void SetWorkDir(const std::string& rel) {
        workDir_ = Path(rel);
        fs::create_directories(workDir_);
    }
    // Runs start a copy of the program kept at bin/zarnix, so that the folder
    // the program lives in is part of the sandbox too.
    void UseOwnProgramCopy() {
        fs::create_directories(Path("bin"));
        std::error_code ec;
        fs::create_hard_link(ZARN_BIN, Path("bin/zarnix"), ec);
        if (ec) fs::copy_file(ZARN_BIN, Path("bin/zarnix"));
        // The program finds its private libraries beside itself: they go along.
        for (const auto& e : fs::directory_iterator(fs::path(ZARN_BIN).parent_path(), ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("lib", 0) != 0 || name.find(".so") == std::string::npos) continue;
            fs::copy(e.path(), Path("bin/" + name), fs::copy_options::copy_symlinks, ec);
        }
        program_ = Path("bin/zarnix");
    }

    // The generated game in rel: a copy of the one the build wrote, file by
    // file (never links: tests damage the files in place).
    void MakeGameData(const std::string& rel) const {
#ifdef ZARN_GAMEDATA
        std::error_code ec;
        fs::create_directories(Path(rel), ec);
        fs::copy(ZARN_GAMEDATA, Path(rel), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << "cannot copy " << ZARN_GAMEDATA << " to " << Path(rel) << ": " << ec.message();
#else
        GenerateGameData(rel);
#endif
    }
    // The generated game written anew into rel by mkgamedata, for the tests
    // of the generator itself.
    void GenerateGameData(const std::string& rel) const {
        std::string cmd = std::string("timeout 600 ") + ZARN_MKGAMEDATA + " " + Path(rel) + " >/dev/null 2>&1";
        int ws = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << cmd;
    }
    std::vector<std::string> Contents(const std::string& rel) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Path(rel), ec))
            out.push_back(e.path().lexically_relative(Path(rel)));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Starts the program; the caller waits with Wait.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                const std::string& argv0 = "zarnix") {
        std::vector<std::string> env = {"HOME=" + root_, "ZARN_USER_DIR=" + UserDir(), "PATH=/usr/bin:/bin",
                                        "SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy"};
        // ZARN_CPU: the runs of the tests capped at a lower CPU tier cap the program too.
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ZARN_CPU"})
            if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        // An extra entry replaces the sandbox's own of the same name.
        for (const std::string& extra : extraEnv) {
            std::string name = extra.substr(0, extra.find('=') + 1);
            auto same = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            if (same != env.end()) *same = extra;
            else env.push_back(extra);
        }
        std::vector<std::string> argvStore = {argv0};
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (std::string& s : argvStore) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        if (pipe(out_) != 0 || pipe(err_) != 0) return -1;
        const std::string workDir = workDir_.empty() ? root_ : workDir_;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out_[1], 1);
            dup2(err_[1], 2);
            for (int fd : {out_[0], out_[1], err_[0], err_[1]}) close(fd);
            if (chdir(workDir.c_str()) != 0) _exit(126);
            execve(program_.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(out_[1]);
        close(err_[1]);
        return pid;
    }

    // True while the program started runs (it has not ended yet).
    static bool Running(pid_t pid) {
        siginfo_t info = {};
        return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    // Waits until the log holds text while the program runs: false when the
    // program ended without it or after limitMs (a ceiling against a hang,
    // never a measure of speed: a loaded machine starts slowly); with
    // `times`, until it holds text that many times.
    bool WaitForLog(pid_t pid, const std::string& text, int limitMs = 300000, size_t times = 1) const {
        for (int waitedMs = 0; waitedMs < limitMs; waitedMs += 20) {
            if (Count(Log(), text) >= times) return true;
            if (!Running(pid)) break;
            usleep(20000);
        }
        return Count(Log(), text) >= times;
    }

    // What the program started has written to its standard error so far,
    // read without waiting for it to end, for a test that follows a running
    // program's trace (its standard output is taken in too, so that neither
    // pipe fills and holds the program up). Wait's result still holds all of it.
    const std::string& ErrSoFar() {
        int* fds[2] = {out_, err_};
        std::string* sinks[2] = {&outSoFar_, &errSoFar_};
        for (int i = 0; i < 2; i++) {
            for (;;) {
                pollfd p = {fds[i][0], POLLIN, 0};
                if (fds[i][0] < 0 || poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
                char buf[4096];
                const ssize_t got = read(fds[i][0], buf, sizeof buf);
                if (got <= 0) break;
                sinks[i]->append(buf, (size_t)got);
            }
        }
        return errSoFar_;
    }

    // Waits until the program's standard error holds text while it runs (what
    // was read is kept for Wait): false when the program ended without it or
    // after limitMs, a ceiling against a hang.
    bool WaitForErr(pid_t pid, const std::string& text, int limitMs = 300000) {
        for (int waitedMs = 0; waitedMs < limitMs; waitedMs += 20) {
            if (ErrSoFar().find(text) != std::string::npos) return true;
            if (!Running(pid)) break;
            usleep(20000);
        }
        return ErrSoFar().find(text) != std::string::npos;
    }

    // Collects the output until the program ends, killing it after limitMs
    // (a ceiling against a hang: runs under the sanitizers on a loaded
    // machine take many times their usual time).
    Result Wait(pid_t pid, int limitMs = 300000) {
        Result r;
        r.out.swap(outSoFar_);
        r.err.swap(errSoFar_);
        pollfd fds[2] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}};
        std::string* sinks[2] = {&r.out, &r.err};
        int open = 2, waitedMs = 0;
        while (open > 0 && waitedMs < limitMs) {
            int n = poll(fds, 2, 100);
            if (n == 0) { waitedMs += 100; continue; }
            if (n < 0 && errno == EINTR) continue;
            for (int i = 0; i < 2; i++) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                if (got > 0) sinks[i]->append(buf, (size_t)got);
                else { close(fds[i].fd); fds[i].fd = -1; open--; }
            }
        }
        if (open > 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program did not end within " << limitMs / 1000 << " s";
        }
        for (pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        int ws = 0;
        rusage usage = {};
        wait4(pid, &ws, 0, &usage);
        r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
        return r;
    }

    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        return Wait(Start(args, extraEnv));
    }
    // The same, started under another program name (argv[0]).
    Result RunAs(const std::string& argv0, const std::vector<std::string>& args) {
        return Wait(Start(args, {}, argv0));
    }

private:
    std::string outer_, root_, workDir_;
    std::string outSoFar_, errSoFar_;   // read by ErrSoFar before Wait
    std::string program_ = ZARN_BIN;
    int out_[2] = {-1, -1}, err_[2] = {-1, -1};
};

}  // namespace blackbox
