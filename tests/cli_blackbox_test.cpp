// Runs the built program as a user would: arguments, environment, exit status,
// standard output and error, and what it leaves in its folders.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    // Also stays -1 when the pipes could not be made and nothing was started.
    int status = -1;     // exit status, or -1 when killed
    std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a caller that depends on the contents
// has to check for that itself.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A fresh, empty folder used as HOME, user folder and working directory.
class Sandbox {
public:
    Sandbox() {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it picked.
        char tmpl[] = "/tmp/zarn-cli-XXXXXX";
        root_ = mkdtemp(tmpl);
    }
    ~Sandbox() { fs::remove_all(root_); }
    const std::string& root() const { return root_; }
    // Everything below the folder, relative; empty when nothing was created.
    std::vector<std::string> Contents() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root_)) out.push_back(e.path().lexically_relative(root_));
        return out;
    }

    // Runs ZARN_BIN with argv[0] = argv0 and the given arguments, inside the
    // sandbox, under a 30-second limit.
    RunResult Run(const std::string& argv0, const std::vector<std::string>& args) const {
        // The environment is built from nothing, so the caller's own settings cannot change a
        // result. The user folder is only named here, not created: if it turns up in Contents(),
        // the program made it.
        std::vector<std::string> env = {
            "HOME=" + root_,
            "ZARN_USER_DIR=" + root_ + "/user",
            "PATH=/usr/bin:/bin",
            "SDL_VIDEO_DRIVER=dummy",
            "SDL_AUDIO_DRIVER=dummy",
        };
        // Sanitizer settings are handed on, so an instrumented build runs under the same options
        // as the tests.
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        std::vector<std::string> argvStore = {argv0};
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        // These arrays point into the strings of argvStore and env, so both must be complete by
        // now: adding a string later could move the others and leave dangling pointers.
        std::vector<char*> argv, envp;
        for (std::string& s : argvStore) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);

        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            // The child's output goes to the pipes; the original descriptors are closed after the
            // copying, so that 1 and 2 are its only write ends.
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            close(outPipe[0]);
            close(errPipe[0]);
            close(outPipe[1]);
            close(errPipe[1]);
            if (chdir(root_.c_str()) != 0) _exit(126);
            // The program to run and the name it sees are separate, which lets a case pass an
            // empty or made-up argv[0]. A relative ZARN_BIN would be looked up from the sandbox,
            // since chdir comes first.
            execve(ZARN_BIN, argv.data(), envp.data());
            // Reached only when execve fails. _exit skips the exit handlers and buffered output
            // the child inherited from the test process.
            _exit(127);
        }
        // The parent must drop its copies of the write ends, or the reads below would never see
        // end of file.
        close(outPipe[1]);
        close(errPipe[1]);
        RunResult r;
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        std::string* sinks[2] = {&r.out, &r.err};
        int open = 2;
        int waitedMs = 0;
        const int limitMs = 30000;
        // Both pipes are drained together: reading one to its end first could block the program on
        // the other once that filled up.
        while (open > 0 && waitedMs < limitMs) {
            int n = poll(fds, 2, 100);
            if (n == 0) { waitedMs += 100; continue; }
            if (n < 0 && errno == EINTR) continue;
            for (int i = 0; i < 2; i++) {
                // A closed entry has fd -1, which poll skips. POLLHUP has to lead to a read too,
                // as that read returns the 0 that marks the end of the stream.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                if (got > 0) {
                    sinks[i]->append(buf, (size_t)got);
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    open--;
                }
            }
        }
        // A stream still open here means the limit was reached; the kill comes before waitpid so
        // that the wait ends.
        if (open > 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "timed out: " << argv0;
        }
        for (pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        return r;
    }

private:
    std::string root_;
};

const char* const kUnknownTail =
    "Flags are never ignored: a typo would leave the run on a default\n"
    "and hand back a confident, wrong answer. Run with --help.\n";

}  // namespace

TEST(CliBlackBox, AnswersAndRefusalsLeaveNothingBehind) {
    const std::string shortHelp = ReadFile(ZARN_TEST_DATA "/help.txt");
    const std::string fullHelp = ReadFile(ZARN_TEST_DATA "/help-all.txt");
    ASSERT_FALSE(shortHelp.empty());
    struct Case {
        std::string argv0;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    // "--version" answers even behind "--exec" and ahead of an unknown flag, while "--help" in the
    // place of a value is refused with status 2.
    const std::vector<Case> cases = {
        {"zarnix", {"--help"}, 0, shortHelp, ""},
        {"", {"-h"}, 0, shortHelp, ""},
        {"zarnix", {"--help-all"}, 0, fullHelp, ""},
        {"zarnix", {"--version"}, 0, "0.14.0-dev\n", ""},
        {"zarnix", {"--exec", "--version", "--bogus"}, 0, "0.14.0-dev\n", ""},
        {"zarnix", {"--bogus"}, 2, "", std::string("error: unknown option '--bogus'\n\n") + kUnknownTail},
        {"zarnix", {"--HELP"}, 2, "", std::string("error: unknown option '--HELP'\n\n") + kUnknownTail},
        {"zarnix", {"--exec", "--help"}, 2, "", "error: option '--exec' needs <cmds>, but got the flag '--help'\n"},
        {"zarnix", {"--headless", "--exec-at", "5"}, 2, "", "error: option '--exec-at' needs <tick> <cmds>\n"},
        {"zarnix", {"--tick", "-h"}, 2, "", "error: option '--tick' needs <n>, but got the flag '-h'\n"},
        {"zarnix", {"--user-dir", "u", "--profile"}, 2, "", "error: option '--profile' needs <name>\n"},
    };
    for (const Case& c : cases) {
        std::string label = c.argv0;
        for (const std::string& a : c.args) label += " " + a;
        Sandbox box;
        RunResult r = box.Run(c.argv0, c.args);
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(r.out, c.out) << label;
        EXPECT_EQ(r.err, c.err) << label;
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(box.Contents().empty()) << label << ": left " << box.Contents().front();
    }
}

TEST(CliBlackBox, UsageLineNamesTheProgramAsStarted) {
    Sandbox box;
    RunResult r = box.Run("/opt/games/zarnix", {"--help"});
    EXPECT_EQ(r.status, 0);
    // Compares everything before the blank line that precedes "Run"; if that is not found, the
    // whole output is compared and the test fails.
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\nRun")), "Zarnholt\n\nUsage: /opt/games/zarnix [options]");
}
