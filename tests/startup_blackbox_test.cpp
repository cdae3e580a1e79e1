// Start-up driven as a user would: the built program in a fresh folder, with
// generated game data, checking exit statuses, log lines and files left behind.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the program leaves behind, filled by Sandbox::Wait. Only one of status and
// signal tells the story: an exit with 2 gives status 2 and signal 0, a death by SIGABRT gives
// status -1 and signal SIGABRT.
struct Result {
    int status = -1;   // exit status, -1 when killed by a signal
    int signal = 0;    // the killing signal
    std::string out, err;
};

// A file that cannot be opened gives an empty string, so a test that a line is absent also passes
// when the file is not there. Pair it with a test for something present.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Counts matches that do not overlap, as the search resumes behind each one: "aa" is found twice
// in "aaaa". The text searched for must not be empty, or the position would never advance and the
// loop never end.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
    return n;
}

// Only the end of the line is pinned: the newline must follow, but text may stand before the
// match. A last line without a newline does not count.
bool HasLine(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

// A fresh folder used as HOME, working directory and (below "user") the user
// directory; game data goes below "game".
class Sandbox {
public:
    Sandbox() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zarn-startup-XXXXXX";
        root_ = mkdtemp(tmpl);
    }
    ~Sandbox() { fs::remove_all(root_); }
    std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
    std::string UserDir() const { return Path("user"); }
    std::string Log() const { return Slurp(Path("user/brellin.log")); }

    // ASSERT_TRUE leaves only this function, so after a failure here the calling test carries on
    // with the failure recorded. A generator that hangs is stopped by timeout, which then exits
    // with a non-zero status and fails the same check.
    void MakeGameData(const std::string& rel) const {
        std::string cmd = std::string("timeout 60 ") + ZARN_MKGAMEDATA + " " + Path(rel) + " >/dev/null 2>&1";
        int ws = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << cmd;
    }
    // Lists relative names, folders included, but not what the files hold. The order of a
    // directory walk is unspecified, so the list is sorted to make two of them comparable. With
    // the error code, a folder that cannot be opened gives an empty list instead of an exception.
    std::vector<std::string> Contents(const std::string& rel) const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Path(rel), ec))
            out.push_back(e.path().lexically_relative(Path(rel)));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Starts the program; the caller waits with Wait.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        // The environment is built from nothing rather than inherited, so the tester's own
        // settings cannot change the outcome. Only the sanitizer options below are passed through.
        std::vector<std::string> env = {"HOME=" + root_, "ZARN_USER_DIR=" + UserDir(), "PATH=/usr/bin:/bin",
                                        "SDL_VIDEO_DRIVER=dummy", "SDL_AUDIO_DRIVER=dummy"};
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> argvStore = {"zarnix"};
        argvStore.insert(argvStore.end(), args.begin(), args.end());
        // These hold pointers into the strings of argvStore and env, so both must be complete
        // first: a later push_back could move the strings and leave the pointers dangling.
        std::vector<char*> argv, envp;
        for (std::string& s : argvStore) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        if (pipe(out_) != 0 || pipe(err_) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            // Everything that allocates was done before the fork. The child only wires the pipes
            // to descriptors 1 and 2, drops the four originals and becomes the program.
            dup2(out_[1], 1);
            dup2(err_[1], 2);
            for (int fd : {out_[0], out_[1], err_[0], err_[1]}) close(fd);
            // The folder changes before execve, so a relative program path would be looked up
            // inside the sandbox. _exit skips the test process's exit handlers and buffered
            // output, which the child has copies of, and 126 and 127 differ from the statuses 0, 1
            // and 2 the tests expect.
            if (chdir(root_.c_str()) != 0) _exit(126);
            execve(ZARN_BIN, argv.data(), envp.data());
            _exit(127);
        }
        // The parent must give up its write ends. While it held them the pipes would never report
        // end of file, and Wait would run into its limit.
        close(out_[1]);
        close(err_[1]);
        return pid;
    }

    // Collects the output until the program ends, killing it after 30 s.
    Result Wait(pid_t pid) {
        Result r;
        pollfd fds[2] = {{out_[0], POLLIN, 0}, {err_[0], POLLIN, 0}};
        std::string* sinks[2] = {&r.out, &r.err};
        int open = 2, waitedMs = 0;
        while (open > 0 && waitedMs < 30000) {
            int n = poll(fds, 2, 100);
            // Only polls that time out are counted, so the limit is 300 silent polls of 100 ms;
            // time in which output arrives does not count towards it.
            if (n == 0) { waitedMs += 100; continue; }
            if (n < 0 && errno == EINTR) continue;
            for (int i = 0; i < 2; i++) {
                // poll ignores a negative descriptor, which is how a finished pipe drops out.
                // POLLHUP can come without POLLIN, and the read that follows then returns 0 and
                // closes that pipe.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t got = read(fds[i].fd, buf, sizeof buf);
                if (got > 0) sinks[i]->append(buf, (size_t)got);
                else { close(fds[i].fd); fds[i].fd = -1; open--; }
            }
        }
        if (open > 0) {
            // Without the kill, waitpid below would go on waiting for the stuck program. The
            // result then shows signal SIGKILL.
            kill(pid, SIGKILL);
            ADD_FAILURE() << "the program did not end within 30 s";
        }
        for (pollfd& f : fds)
            if (f.fd >= 0) close(f.fd);
        int ws = 0;
        waitpid(pid, &ws, 0);
        r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        r.signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
        return r;
    }

    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
        return Wait(Start(args, extraEnv));
    }

private:
    std::string root_;
    int out_[2] = {-1, -1}, err_[2] = {-1, -1};
};

// Expected when a run finds no zarn.cfg in the user directory, and no longer once an earlier run
// has left one there.
const char* const kTemplateLine = "[WARN] Config     wrote built-in template (no default in game data)";

}  // namespace

TEST(StartupBlackBox, GeneratedGameDataReachesReadyInAnAutomatedRun) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Zarnholt 0.14.0-dev · "), std::string::npos);
    EXPECT_TRUE(HasLine(r.err, "Assets: " + box.Path("game") + "/  (--game-dir)")) << r.err;
    // The arguments above hold no --no-audio, so the audio line also checks that such a run turns
    // the sound off by itself.
    for (const char* line : {"[INFO] Events     ok", "[INFO] Audio      disabled (--no-audio)",
                             "[INFO] Display    640x480 (default) headless (no window)", "[INFO] Assets     all present",
                             "[INFO] Language   English", "OK."})
        EXPECT_TRUE(HasLine(r.err, line)) << line << "\n" << r.err;
    // The leading newline makes the banner start its own line, and the count catches one printed
    // twice.
    EXPECT_EQ(Count(r.err, "\n======== Ready in "), 1u) << r.err;
    // The same lines reach the log file; the run leaves its user folders.
    std::string log = box.Log();
    EXPECT_NE(log.find("======== Ready in "), std::string::npos) << log;
    EXPECT_TRUE(HasLine(log, "OK."));
    for (const char* f : {"user/zarn.cfg", "user/save/shoot", "user/recordings"}) EXPECT_TRUE(fs::exists(box.Path(f))) << f;

    // A second run moves the first log aside and finds its configuration.
    std::vector<std::string> gameBefore = box.Contents("game");
    r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find(kTemplateLine), std::string::npos);
    EXPECT_TRUE(HasLine(r.err, "[INFO] Config     own")) << r.err;
    EXPECT_NE(Slurp(box.Path("user/brellin.prev.log")).find("======== Ready in "), std::string::npos);
    EXPECT_EQ(box.Contents("game"), gameBefore) << "start-up wrote into the game data";
}

TEST(StartupBlackBox, NamedFolderWithoutGameDataEndsAtOnceWithoutAPicker) {
    struct Case {
        std::vector<std::string> extra;
    };
    // No option, headless alone and a fully automated run: the refusal must be the same in all
    // three.
    const Case cases[] = {{{}}, {{"--headless"}}, {{"--headless", "--tick", "1", "--exit"}}};
    for (const Case& c : cases) {
        Sandbox box;
        fs::create_directories(box.Path("empty"));
        std::vector<std::string> args = {"--game-dir", box.Path("empty")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = box.Run(args);
        // The last argument tells the cases apart; without extra options it is the folder's path.
        std::string label = args.back();
        EXPECT_EQ(r.status, 1) << label;
        EXPECT_NE(r.err.find("RES_DISCOVERY: --game-dir '" + box.Path("empty") + "' does not hold the game data"),
                  std::string::npos)
            << label << "\n" << r.err;
        EXPECT_NE(r.err.find("Game data not found. Pass --game-dir <folder containing ZARN.HQR> (often Common/), or "
                             "set ZARN_GAME_DIR."),
                  std::string::npos)
            << label << "\n" << r.err;
        EXPECT_EQ(r.err.find("RES_PICKER"), std::string::npos) << label;
        EXPECT_TRUE(box.Contents("empty").empty()) << label;
    }
}

TEST(StartupBlackBox, MarkerOnlyFolderListsTheMissingAssetsAndWritesTheTemplateOnce) {
    Sandbox box;
    box.MakeGameData("full");
    fs::create_directories(box.Path("game"));
    fs::copy_file(box.Path("full/ZARN.HQR"), box.Path("game/ZARN.HQR"));
    // Both runs share one sandbox: the first writes the configuration, the second finds it, hence
    // one template line and then none.
    for (int run = 0; run < 2; run++) {
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Count(r.err, kTemplateLine), run == 0 ? 1u : 0u) << "run " << run;
        // Six of the ten required files are checked by name, these five and the video archive; the
        // summary line pins the totals.
        for (const char* name : {"RESS.HQR", "SPRITES.HQR", "TEXT.HQR", "SAMPLES.HQR", "ANIM3DS.HQR"})
            EXPECT_TRUE(HasLine(r.err, std::string("[ERROR] missing required asset: ") + name)) << name;
        EXPECT_TRUE(HasLine(r.err, "[ERROR] missing required asset: VIDEO.HQR in video/"));
        EXPECT_TRUE(HasLine(r.err, "[INFO] Assets     16 missing (10 required)")) << r.err;
        EXPECT_TRUE(HasLine(box.Log(), "*** ERROR-> File not found: required game data is missing (see the log)"));
        EXPECT_EQ(box.Log().find("======== Ready in "), std::string::npos);
    }
    // The template, then the owned settings written back at the end of the run.
    EXPECT_TRUE(fs::exists(box.Path("user/zarn.cfg")));
    EXPECT_EQ(box.Contents("game"), std::vector<std::string>{"ZARN.HQR"});
}

TEST(StartupBlackBox, WarnLevelHidesInfoLinesButKeepsTheBanners) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"}, {"ZARN_LOG_LEVEL=warn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[INFO]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Zarnholt 0.14.0-dev · "), std::string::npos);
    EXPECT_NE(r.err.find("======== Ready in "), std::string::npos);
    // The template line is a warning, so it passes the filter that drops the information lines.
    EXPECT_TRUE(HasLine(r.err, kTemplateLine));
}

TEST(StartupBlackBox, ConfiguredBootSizeIsTakenOnlyWhenValid) {
    struct Case {
        std::string cfg;
        std::string display;
        bool warned;
    };
    // 800 is a multiple of 8 and in range. 801 leaves a remainder of 1; 2000 divides evenly but
    // exceeds 1920; 0 divides evenly too but is below 320, as 100 is below 200. The last case
    // names no size, so the default is taken without a warning.
    const Case cases[] = {
        {"ResolutionX: 800\r\nResolutionY: 600\r\n", "Display    800x600 (cfg)", false},
        {"ResolutionX: 801\r\nResolutionY: 600\r\n", "Display    640x480 (default)", true},
        {"ResolutionX: 2000\r\nResolutionY: 480\r\n", "Display    640x480 (default)", true},
        {"ResolutionX: 0\r\nResolutionY: 100\r\n", "Display    640x480 (default)", true},
        {"DisplayFullScreen: 1\r\n", "Display    640x480 (default)", false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeGameData("game");
        // The folder has to be there first, as ofstream does not create it. The stream is a
        // temporary, closed at the end of its statement, so the file is complete before the
        // program starts.
        fs::create_directories(box.UserDir());
        std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << c.cfg;
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << c.cfg << r.err;
        EXPECT_NE(r.err.find("[INFO] " + c.display + " headless (no window)"), std::string::npos) << c.cfg << r.err;
        bool warned = r.err.find("Res_LoadBootDimensions: ignoring invalid cfg ResolutionX=") != std::string::npos;
        EXPECT_EQ(warned, c.warned) << c.cfg;
        if (c.warned) {
            EXPECT_NE(r.err.find("(need W%8==0, range 320x200 - 1920x1080); falling back to 640x480."),
                      std::string::npos);
        }
    }
}

TEST(StartupBlackBox, UnusableProfileNameEndsWithStatusTwoAndCreatesNothing) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string from, name;
    };
    const Case cases[] = {
        {{"--profile", "../x"}, {}, "--profile", "../x"},
        {{"--profile", "a/b", "--headless"}, {}, "--profile", "a/b"},
        {{}, {"ZARN_PROFILE=.."}, "ZARN_PROFILE", ".."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // No game data is made here. Status 2 instead of the 1 for missing data shows that the
        // name is refused first.
        Result r = box.Run(c.args, c.env);
        EXPECT_EQ(r.status, 2) << c.name;
        // Compares the whole of standard error, so any banner or log line before the message would
        // fail it too.
        EXPECT_EQ(r.err, "error: " + c.from + " names '" + c.name +
                             "', which is not a usable profile name\n\n"
                             "A profile is a folder inside your saves folder, so the name cannot\n"
                             "contain '/' or '\\', cannot step up with '..', and cannot be empty.\n");
        // The empty path lists the sandbox itself, so not even the user directory may have been
        // made.
        EXPECT_TRUE(box.Contents("").empty()) << c.name;
    }
}

TEST(StartupBlackBox, AbortDuringStartUpLeavesOneCrashReportInTheLog) {
    Sandbox box;
    box.MakeGameData("game");
    // The background archive as a pipe: start-up blocks when it opens it,
    // with the log and the crash handler already in place.
    std::string fifo = box.Path("game/zrn_bkg.hqr");
    // mkfifo fails on a name that exists, so the generated archive has to go first.
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    ASSERT_GT(pid, 0);
    int writer = -1;
    for (int i = 0; i < 3000 && writer < 0; i++) {
        // Opening a pipe for writing without blocking fails as long as nobody has it open for
        // reading, so success is the sign that start-up has got this far. 3000 tries 10 ms apart
        // give it about 30 s.
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);   // succeeds once the program has it open
        if (writer < 0) usleep(10000);
    }
    ASSERT_GE(writer, 0) << "the program never opened the archive";
    kill(pid, SIGABRT);
    Result r = box.Wait(pid);
    // Kept open until the program has ended: with the writer gone, a read would see end of file
    // and start-up could move on before the signal takes effect.
    close(writer);
    // The handler must still let the process die of the signal after reporting, not turn it into
    // an ordinary exit.
    EXPECT_EQ(r.signal, SIGABRT) << r.err;
    std::string log = box.Log();
    EXPECT_EQ(Count(log, "CRASH ==== fatal signal ===="), 1u) << log;
    EXPECT_EQ(Count(log, "CRASH ==== end ===="), 1u) << log;
}

TEST(StartupBlackBox, HeadlessRunWithoutAutomationEndsCleanlyAfterReady) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "mysave"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("======== Ready in "), std::string::npos) << r.err;
    // The save named by the plain argument is looked for; there is none.
    EXPECT_TRUE(HasLine(r.err, "Try to load mysave")) << r.err;
    EXPECT_TRUE(HasLine(r.err, "OK.")) << r.err;
}
