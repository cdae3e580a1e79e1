// Start-up driven as a user would: the built program in a fresh folder, with
// generated game data, checking exit statuses, log lines and files left behind.
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "data/config_io.h"
#include "tests/blackbox.h"

namespace fs = std::filesystem;
using blackbox::Count;
using blackbox::HasLine;
using blackbox::Result;
using blackbox::Sandbox;
using blackbox::Slurp;

namespace {

const char* const kTemplateLine = "[WARN] Config     wrote built-in template (no default in game data)";

// Whether any thread of the process has started a child process.
bool HasChildProcess(pid_t pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        const std::string children = Slurp(task.path().string() + "/children");
        if (children.find_first_of("0123456789") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST(StartupBlackBox, GeneratedGameDataReachesReadyInAnAutomatedRun) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Zarnholt 0.14.0-dev · "), std::string::npos);
    EXPECT_TRUE(HasLine(r.err, "Assets: " + box.Path("game") + "/  (--game-dir)")) << r.err;
    for (const char* line : {"[INFO] Events     ok", "[INFO] Audio      disabled (--no-audio)",
                             "[INFO] Display    640x480 (default) headless (no window)", "[INFO] Assets     all present",
                             "[INFO] Language   English", "OK."})
        EXPECT_TRUE(HasLine(r.err, line)) << line << "\n" << r.err;
    EXPECT_EQ(Count(r.err, "\n======== Ready in "), 1u) << r.err;
    // Built from a clone, the banner names the commit.
    if (fs::exists(fs::path(ZARN_TEST_DATA) / "../../.git")) {
        EXPECT_EQ(r.err.find(" from commit unknown"), std::string::npos) << r.err;
    }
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
    // The folder is named by --game-dir or by ZARN_GAME_DIR; runs with and
    // without a person at the machine all stop at the same two reasons.
    struct Case {
        bool fromEnv;
        std::vector<std::string> extra;
    };
    const Case cases[] = {{false, {}}, {false, {"--headless"}}, {false, {"--headless", "--tick", "1", "--exit"}},
                          {true, {}}, {true, {"--headless"}}};
    for (const Case& c : cases) {
        Sandbox box;
        fs::create_directories(box.Path("empty"));
        const std::string folder = box.Path("empty");
        std::vector<std::string> args, env;
        if (c.fromEnv) env.push_back("ZARN_GAME_DIR=" + folder);
        else args = {"--game-dir", folder};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Result r = box.Run(args, env);
        std::string label = (c.fromEnv ? "ZARN_GAME_DIR " : "--game-dir ") + std::to_string(c.extra.size());
        EXPECT_EQ(r.status, 1) << label;
        const std::string from = c.fromEnv ? "ZARN_GAME_DIR" : "--game-dir";
        const std::string advice = c.fromEnv ? "Point it at the folder with the HQR files, or unset it."
                                             : "Point it at the folder with the HQR files, or at the install that contains it.";
        for (const std::string& line :
             {"[ERROR] RES_DISCOVERY: " + from + " '" + folder +
                  "' does not hold the game data: no ZARN.HQR in it, nor in a Common/ inside it.",
              "[ERROR] " + advice + " Refusing to boot a different install instead.",
              std::string("[ERROR] Game data not found. Pass --game-dir <folder containing ZARN.HQR> (often Common/), "
                          "or set ZARN_GAME_DIR.")})
            EXPECT_TRUE(HasLine(r.err, line)) << label << "\n" << line << "\n" << r.err;
        EXPECT_EQ(r.err.find("No valid game data directory"), std::string::npos) << label;
        EXPECT_EQ(r.err.find("RES_PICKER"), std::string::npos) << label;
        EXPECT_TRUE(box.Contents("empty").empty()) << label;
        EXPECT_FALSE(fs::exists(box.Path("user/last_game_dir.txt"))) << label;
    }
}

TEST(StartupBlackBox, MarkerOnlyFolderListsTheMissingAssetsAndWritesTheTemplateOnce) {
    Sandbox box;
    box.MakeGameData("full");
    fs::create_directories(box.Path("game"));
    fs::copy_file(box.Path("full/ZARN.HQR"), box.Path("game/ZARN.HQR"));
    for (int run = 0; run < 2; run++) {
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(Count(r.err, kTemplateLine), run == 0 ? 1u : 0u) << "run " << run;
        for (const char* name : {"RESS.HQR", "SPRITES.HQR", "TEXT.HQR", "SAMPLES.HQR", "ANIM3DS.HQR"})
            EXPECT_TRUE(HasLine(r.err, std::string("[ERROR] missing required asset: ") + name)) << name;
        EXPECT_TRUE(HasLine(r.err, "[ERROR] missing required asset: VIDEO.HQR in video/"));
        EXPECT_TRUE(HasLine(r.err, "[INFO] Assets     16 missing (10 required)")) << r.err;
        EXPECT_TRUE(HasLine(box.Log(), "*** ERROR-> File not found: required game data is missing (see the log)"));
        EXPECT_EQ(box.Log().find("======== Ready in "), std::string::npos);
        // A headless run has no window to show a box on, and does not try.
        EXPECT_EQ(r.err.find("Unable to show message box"), std::string::npos) << r.err;
    }
    // The template alone: the run ended before it read the configuration, so
    // it has no settings of its own to write back.
    EXPECT_EQ(Slurp(box.Path("user/zarn.cfg")), std::string(g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytesSize));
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
    EXPECT_TRUE(HasLine(r.err, kTemplateLine));
}

TEST(StartupBlackBox, ConfiguredBootSizeIsTakenOnlyWhenValid) {
    struct Case {
        std::string cfg;
        std::string display;
        bool warned;
    };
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
        Result r = box.Run(c.args, c.env);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.err, "error: " + c.from + " names '" + c.name +
                             "', which is not a usable profile name\n\n"
                             "A profile is a folder inside your saves folder, so the name cannot\n"
                             "contain '/' or '\\', cannot step up with '..', and cannot be empty.\n");
        EXPECT_TRUE(box.Contents("").empty()) << c.name;
    }
}

// Archives that are pipes are refused without waiting, so nothing holds
// start-up open any more: the abort comes once the log says the engine is
// ready, during a run far longer than the wait.
TEST(StartupBlackBox, AbortWhileRunningLeavesOneCrashReportInTheLog) {
    Sandbox box;
    box.MakeGameData("game");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--headless", "--tick", "10000000", "--exit"});
    ASSERT_GT(pid, 0);
    bool ready = false;
    for (int i = 0; i < 30000 && !ready && Sandbox::Running(pid); i++) {
        ready = box.Log().find("Ready in") != std::string::npos;
        if (!ready) usleep(10000);
    }
    ASSERT_TRUE(ready) << "the program never said it was ready";
    kill(pid, SIGABRT);
    Result r = box.Wait(pid);
    EXPECT_EQ(r.signal, SIGABRT) << r.err;
    std::string log = box.Log();
    EXPECT_EQ(Count(log, "CRASH ==== fatal signal ===="), 1u) << log;
    EXPECT_EQ(Count(log, "CRASH ==== end ===="), 1u) << log;
}

TEST(StartupBlackBox, PlainArgumentNamesTheSaveLookedFor) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "0", "--exit", "mysave"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("======== Ready in "), std::string::npos) << r.err;
    // The save named by the plain argument is looked for; there is none.
    EXPECT_TRUE(HasLine(r.err, "Try to load mysave")) << r.err;
    EXPECT_TRUE(HasLine(r.err, "OK.")) << r.err;
}

TEST(StartupBlackBox, BindingsAreReadAndWrittenBackWithTheOtherSettings) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.UserDir());
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << "WinMode: 1\r\nInput5_1: 99\r\nGamepad7: 1030\r\n";
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string cfg = Slurp(box.Path("user/zarn.cfg"));
    // The configured bindings come back as read; every other one is written.
    for (const char* line : {"WinMode: 1\r\n", "Input5_1: 99\r\n", "Gamepad7: 1030\r\n"})
        EXPECT_EQ(Count(cfg, line), 1u) << line << "\n" << cfg;
    for (int a = 0; a < 36; a++)
        for (const std::string& key : {"Input" + std::to_string(a) + "_1: ", "Input" + std::to_string(a) + "_2: ",
                                       "Gamepad" + std::to_string(a) + ": ", "Gamepad" + std::to_string(a) + "_2: "})
            EXPECT_EQ(Count(cfg, "\n" + key), 1u) << key;
}

TEST(StartupBlackBox, EarlyEndLeavesThePlayersConfigurationAsItWas) {
    Sandbox box;
    box.MakeGameData("full");
    fs::create_directories(box.Path("game"));
    fs::copy_file(box.Path("full/ZARN.HQR"), box.Path("game/ZARN.HQR"));
    fs::create_directories(box.UserDir());
    const std::string mine = "Language: Deutsch\r\nMasterVolume: 50\r\nWinMode: 1\r\nInput0_1: 17\r\n";
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << mine;
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(HasLine(box.Log(), "*** ERROR-> File not found: required game data is missing (see the log)"));
    EXPECT_EQ(Slurp(box.Path("user/zarn.cfg")), mine);
}

TEST(StartupBlackBox, OverlongFolderChoicesAreRefused) {
    const std::string longText(256, 'd');
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--user-dir", "/tmp/" + longText}, "error: --user-dir is longer than 255 characters: '/tmp/" + longText + "'\n"},
        {{"--profile", longText, "--headless"}, "error: --profile is longer than 255 characters: '" + longText + "'\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Result r = box.Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_TRUE(box.Contents("").empty()) << c.args[0];
    }
}

TEST(StartupBlackBox, RelativeOrEmptyBaseDirectoryIsIgnored) {
    // Without ZARN_USER_DIR the user's files go to the preference folder, under
    // $HOME/.local/share whenever XDG_DATA_HOME is not an absolute path.
    for (const char* value : {"", "relative/data", "./data"}) {
        Sandbox box;
        box.MakeGameData("game");
        box.SetWorkDir("work");
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"},
                           {"ZARN_USER_DIR=", std::string("XDG_DATA_HOME=") + value});
        EXPECT_EQ(r.status, 0) << value << "\n" << r.err;
        EXPECT_TRUE(fs::exists(box.Path(".local/share/Jorvel/ZARN/zarn.cfg"))) << value << "\n" << r.err;
        EXPECT_TRUE(box.Contents("work").empty()) << value;
        EXPECT_FALSE(fs::exists("/Jorvel")) << value;
    }
}

// A user directory that cannot be made (a home that is not a folder, as for a
// system account, or a chosen folder under a file) ends the run with a message
// naming the folder it tried and how to choose another.
TEST(StartupBlackBox, UnusableUserDirectoryIsNamedWithTheWayToChooseOne) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string tried;   // below the sandbox
    };
    const Case cases[] = {
        {{}, {"ZARN_USER_DIR=", "HOME=@/file"}, "file/.local/share/Jorvel/ZARN/"},
        {{}, {"ZARN_USER_DIR=", "HOME=@/file", "XDG_DATA_HOME=@/file/data"}, "file/data/Jorvel/ZARN/"},
        {{"--user-dir", "@/file/mine"}, {}, "file/mine/"},
        {{}, {"ZARN_USER_DIR=@/file/env"}, "file/env/"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.MakeGameData("game");
        std::ofstream(box.Path("file")) << "not a folder\n";
        auto place = [&](std::string t) {
            const size_t at = t.find('@');
            return at == std::string::npos ? t : t.replace(at, 1, box.Root());
        };
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"};
        for (const std::string& a : c.args) args.push_back(place(a));
        std::vector<std::string> env;
        for (const std::string& e : c.env) env.push_back(place(e));
        Result r = box.Run(args, env);
        EXPECT_EQ(r.status, 1) << c.tried << "\n" << r.err;
        const std::string want = "Invalid user directory '" + box.Path(c.tried) +
                                 "': it cannot be made or written. Choose one with --user-dir DIR or ZARN_USER_DIR=DIR.";
        EXPECT_NE(r.err.find(want), std::string::npos) << want << "\n" << r.err;
    }
}

TEST(StartupBlackBox, RememberedGameFolderIsAbsolute) {
    Sandbox box;
    box.MakeGameData("game");
    Result r = box.Run({"--profile", "p", "--game-dir", "game", "--headless", "--tick", "1", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(box.Path("user/profiles/p/last_game_dir.txt")), box.Path("game") + "/\n");
    EXPECT_TRUE(HasLine(r.err, "[INFO] Profile    'p' now points at " + box.Path("game") + "/")) << r.err;
    // A second run naming it the same way finds it bound already.
    r = box.Run({"--profile", "p", "--game-dir", "./game", "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Profile    'p'"), std::string::npos) << r.err;
}

TEST(StartupBlackBox, FolderNamedLikeTheLogIsLeftAlone) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/brellin.log"));
    fs::create_directories(box.Path("user/brellin.prev.log"));
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.err, "Warning: Unable to create log file at '" + box.Path("user/brellin.log") +
                                   "', outputting only to console..."))
        << r.err;
    EXPECT_NE(r.err.find("======== Ready in "), std::string::npos);
    EXPECT_TRUE(fs::is_directory(box.Path("user/brellin.log")));
    EXPECT_TRUE(fs::is_directory(box.Path("user/brellin.prev.log")));
    EXPECT_TRUE(box.Contents("user/brellin.log").empty());
}

TEST(StartupBlackBox, GameDataGeneratorTakesNoOptionForAFolder) {
    struct Case {
        const char* arg;
        int status;
        bool onStdout;
    };
    const Case cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"--out", 2, false}};
    for (const Case& c : cases) {
        Sandbox box;
        std::string cmd = "cd " + box.Root() + " && " + ZARN_MKGAMEDATA + " " + c.arg + " >out.txt 2>err.txt";
        int ws = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(ws)) << c.arg;
        EXPECT_EQ(WEXITSTATUS(ws), c.status) << c.arg;
        std::string usage = Slurp(box.Path(c.onStdout ? "out.txt" : "err.txt"));
        EXPECT_EQ(usage.rfind("usage: mkgamedata OUTDIR\n", 0), 0u) << c.arg << usage;
        EXPECT_EQ(box.Contents(""), (std::vector<std::string>{"err.txt", "out.txt"})) << c.arg;
    }
}

// Runs only inside the X11 ctest entry, under Xvfb: a real error box waits
// for a click, and the signals that end a program must still end it.
TEST(SDL3VideoX11, ErrorBoxGivesWayToTerminationSignals) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    for (int sig : {SIGTERM, SIGINT}) {
        Sandbox box;
        box.MakeGameData("full");
        fs::create_directories(box.Path("game"));
        fs::copy_file(box.Path("full/ZARN.HQR"), box.Path("game/ZARN.HQR"));
        std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display};
        if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
        pid_t pid = box.Start({"--game-dir", box.Path("game")}, env);
        ASSERT_GT(pid, 0);
        // The end-of-run report is in the log just before the box opens; the
        // library shows the box from a child process, started after the
        // program put the plain signal ends in place.
        ASSERT_TRUE(box.WaitForLog(pid, "*** ERROR-> File not found")) << box.Log();
        for (int i = 0; i < 30000 && Sandbox::Running(pid) && !HasChildProcess(pid); i++) usleep(10000);
        EXPECT_TRUE(HasChildProcess(pid)) << "no message box process";
        kill(pid, sig);
        Result r = box.Wait(pid);
        EXPECT_EQ(r.signal, sig) << r.err;
    }
}

// A resolution switch with a scene loaded frees the main buffer that the scene
// palette, its shade tables, the interior camera and the particle flows live
// in: start-up installs their rebuild, so every path that switches (the
// console, the interior divisor at a scene change) goes on with live memory.
// Under the sanitizers a stale pointer ends the run with a report.
TEST(StartupBlackBox, ResolutionSwitchesInASceneRebuildTheSceneState) {
    Sandbox box;
    box.MakeGameData("game");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* size;   // in the dump at the end
        const char* line;   // on standard error
    } cases[] = {
        // Unconfirmed, the console's switch is reverted: two switches.
        {"console, WxH", {"--exec-at", "3", "resolution 800x600"}, {}, "\"render_w\": 640, \"render_h\": 480",
         "Res_Switch: revert dialog -> REVERT (target was 800x600)"},
        {"console, the largest size", {"--exec-at", "3", "resolution 1920x1080"}, {},
         "\"render_w\": 640, \"render_h\": 480", "Res_Switch: revert dialog -> REVERT (target was 1920x1080)"},
        {"the automation's switch test", {"--res-switch-test", "800x600@2"}, {}, "\"render_w\": 800, \"render_h\": 600",
         "[control] --res-switch-test fired at tick 2: OK"},
        {"interior divisor at the scene change", {"--resolution", "1280x720"}, {"ZARN_ISO_DIV=2"},
         "\"render_w\": 640, \"render_h\": 360", nullptr},
        // The dialog names the size the player asked for, not the one an
        // interior renders at.
        {"console, divided for an interior", {"--exec-at", "3", "resolution 1280x720"}, {"ZARN_ISO_DIV=2"}, nullptr,
         "Res_Switch: revert dialog -> REVERT (target was 1280x720)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20",
                                         "--tick", "8", "--dump-state", box.Path("out.json"), "--exit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = box.Run(args, c.env);
        EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
        const std::string dump = Slurp(box.Path("out.json"));
        if (c.size) EXPECT_NE(dump.find(c.size), std::string::npos) << dump.substr(0, 2000);
        if (c.line) EXPECT_TRUE(HasLine(r.err, c.line)) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
        // None of these switches is the player's choice: the size the game
        // boots at stays unconfigured.
        const std::string cfg = Slurp(box.Path("user/zarn.cfg"));
        EXPECT_NE(cfg.find("\nLanguage: "), std::string::npos) << "the configuration was written";
        EXPECT_EQ(cfg.find("ResolutionX"), std::string::npos) << cfg;
        EXPECT_EQ(cfg.find("ResolutionY"), std::string::npos) << cfg;
        fs::remove(box.Path("out.json"));
    }
}

// The console's switch, confirmed or not, is for this run: the configured boot
// size is written back as it was.
TEST(StartupBlackBox, ConsoleResolutionLeavesTheConfiguredBootSize) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.UserDir());
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << "ResolutionX: 1000\r\nResolutionY: 600\r\n";
    Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20", "--tick", "8", "--exec-at",
                        "3", "resolution 800x600", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.err, "Res_Switch: revert dialog -> REVERT (target was 800x600)")) << r.err;
    const std::string cfg = Slurp(box.Path("user/zarn.cfg"));
    EXPECT_EQ(Count(cfg, "ResolutionX: 1000\r\n"), 1u) << cfg;
    EXPECT_EQ(Count(cfg, "ResolutionY: 600\r\n"), 1u) << cfg;
}

// A language the engine does not know (for the speech one, the player's "no
// speech") is written back as the player stored it; a known one by its name.
TEST(StartupBlackBox, UnrecognisedLanguagesKeepTheirStoredText) {
    struct Case {
        const char* cfg;
        const char* language;     // the line written back
        const char* speech;
    } cases[] = {
        {"Language: Klingon\r\nLanguageCD: None\r\n", "Language: Klingon\r\n", "LanguageCD: None\r\n"},
        {"Language: Deutsch\r\nLanguageCD: Nada\r\n", "Language: Deutsch\r\n", "LanguageCD: Nada\r\n"},
        {"Language: Englsh\r\nLanguageCD: Deutsch\r\n", "Language: Englsh\r\n", "LanguageCD: Deutsch\r\n"},
        {"Language: Italiano\r\nLanguageCD: Français\r\n", "Language: Italiano\r\n", "LanguageCD: Français\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cfg);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.UserDir());
        std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << c.cfg;
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string cfg = Slurp(box.Path("user/zarn.cfg"));
        EXPECT_EQ(Count(cfg, c.language), 1u) << cfg;
        EXPECT_EQ(Count(cfg, c.speech), 1u) << cfg;
    }
}

// Without a user folder there is no log file: the error goes to standard error
// alone, and the folder the program was started from is left as it was (an old
// log there is neither renamed nor rewritten).
TEST(StartupBlackBox, WithoutAUserFolderNoLogFileIsWritten) {
    const std::string oldLog = "a log of another program\n";
    struct Case {
        const char* what;
        bool oldLogThere;
    };
    for (const Case& c : {Case{"empty folder", false}, Case{"an older log there", true}}) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        std::ofstream(box.Path("file")) << "not a folder\n";
        box.SetWorkDir("work");
        if (c.oldLogThere) std::ofstream(box.Path("work/brellin.log"), std::ios::binary) << oldLog;
        Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"},
                           {"ZARN_USER_DIR=" + box.Path("file/user")});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Invalid user directory '" + box.Path("file/user/") + "'"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Unable to create log file"), std::string::npos) << r.err;
        const std::vector<std::string> want =
            c.oldLogThere ? std::vector<std::string>{"brellin.log"} : std::vector<std::string>{};
        EXPECT_EQ(box.Contents("work"), want);
        if (c.oldLogThere) {
            EXPECT_EQ(Slurp(box.Path("work/brellin.log")), oldLog);
        }
        EXPECT_FALSE(fs::exists(box.Path("brellin.log")));
    }
}

// The portable marker beside the program is read only when it is a regular
// file: a named pipe there (which a reader would wait on until something
// wrote to it) still puts the user folder beside the program, names no
// profile, and the run starts and ends. A plain marker's profile line is read
// as before.
TEST(StartupBlackBox, APortableMarkerThatIsAPipeNeitherHoldsStartUpNorNamesAProfile) {
    struct Case {
        const char* what;
        bool pipe;
        const char* text;      // of a plain marker
        const char* userDir;   // below the program's folder
        const char* writes;    // the banner's line on where the run writes
    };
    const Case cases[] = {
        {"a named pipe", true, "", "bin/User/ZARN", "Writes: portable.txt"},
        {"a plain marker naming a profile", false, "profile = alice\r\n", "bin/User/ZARN/profiles/alice",
         "Writes: profile 'alice' under portable.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.UseOwnProgramCopy();
        box.MakeGameData("game");
        const std::string marker = box.Path("bin/portable.txt");
        if (c.pipe) {
            ASSERT_EQ(mkfifo(marker.c_str(), 0600), 0);
        } else {
            std::ofstream(marker, std::ios::binary) << c.text;
        }
        // No user folder named: the marker decides it.
        const pid_t pid = box.Start({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"},
                                    {"ZARN_USER_DIR="});
        // A ceiling against the hang, never a measure of speed.
        Result r = box.Wait(pid, 120000);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(HasLine(r.err, c.writes)) << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
        EXPECT_NE(Slurp(box.Path(std::string(c.userDir) + "/brellin.log")).find("======== Ready in "), std::string::npos);
        EXPECT_TRUE(fs::exists(box.Path(std::string(c.userDir) + "/zarn.cfg")));
        EXPECT_FALSE(fs::exists(box.Path("user")));
        if (c.pipe) {
            EXPECT_FALSE(fs::exists(box.Path("bin/User/ZARN/profiles")));
        }
    }
}

// The remembered game folder is read only when it is a regular file: a named
// pipe in its place is taken as no folder remembered, and the search finds
// the game data in the working folder.
TEST(StartupBlackBox, ARememberedGameFolderThatIsAPipeDoesNotHoldStartUp) {
    Sandbox box;
    box.MakeGameData("game");
    box.SetWorkDir("game");
    fs::create_directories(box.UserDir());
    ASSERT_EQ(mkfifo(box.Path("user/last_game_dir.txt").c_str(), 0600), 0);
    const pid_t pid = box.Start({"--headless", "--tick", "1", "--exit"});
    Result r = box.Wait(pid, 120000);   // a ceiling against the hang
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Assets: " + box.Path("game") + "/"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
}

// A configuration the run did not change is not written: with the game
// data's "zarn.cfg" under the player's file, a second run that changes nothing
// leaves the player's file as the first left it (the same file, not a copy),
// and every file written ends with CR LF.
TEST(StartupBlackBox, ARunThatChangesNothingWritesNoConfiguration) {
    Sandbox box;
    box.MakeGameData("game");
    // The game data's copy is the built-in one, whose last line has no line end.
    std::ofstream(box.Path("game/zarn.cfg"), std::ios::binary)
        << std::string(g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytesSize);
    const std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"};
    Result r = box.Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string cfg = box.Path("user/zarn.cfg");
    const std::string first = Slurp(cfg);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
    struct stat before = {};
    ASSERT_EQ(stat(cfg.c_str(), &before), 0);
    for (int run = 2; run <= 3; run++) {
        SCOPED_TRACE(run);
        r = box.Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        struct stat after = {};
        ASSERT_EQ(stat(cfg.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(Slurp(cfg), first);
    }
    EXPECT_FALSE(fs::exists(cfg + ".saving"));

    // A player's file whose last line lacks its line end keeps its bytes while
    // nothing changes, and ends with CR LF once a value in it changes.
    std::string mine = first.substr(0, first.size() - 2);
    std::ofstream(cfg, std::ios::binary) << mine;
    ASSERT_EQ(stat(cfg.c_str(), &before), 0);
    r = box.Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Slurp(cfg), mine);
    const size_t at = mine.find("WinMode: 1\r\n");
    ASSERT_NE(at, std::string::npos) << mine;
    mine[at + 9] = '7';   // written back as the run holds it, far from the file's end
    std::ofstream(cfg, std::ios::binary) << mine;
    r = box.Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rewritten = Slurp(cfg);
    EXPECT_NE(rewritten, mine);
    ASSERT_GE(rewritten.size(), 2u);
    EXPECT_EQ(rewritten.substr(rewritten.size() - 2), "\r\n") << rewritten;
}

// The game data's "zarn.cfg" lies under the player's: a key only the game data
// sets takes effect, a key both set takes the player's value (even an empty
// one, which leaves the built-in default), and a key neither sets keeps its
// default. Read back through the console as the run holds them.
TEST(StartupBlackBox, TheGameDataConfigurationLiesUnderThePlayers) {
    Sandbox box;
    box.MakeGameData("game");
    std::ofstream(box.Path("game/zarn.cfg"), std::ios::binary)
        << "; shipped with the game\r\nCDVolume: 40\r\nMasterVolume: 90\r\nFollowCamEaseMs: 1234\r\n"
           "FollowCamTargetMs: 777\r\n";
    fs::create_directories(box.UserDir());
    std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary)
        << "MasterVolume: 100\r\nFollowCamEaseMs:\r\nWaveVolume: 55\r\n";
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--exec",
                              "snd_cd;snd_master;cam_ease_ms;cam_target_ms;snd_wave;snd_voice", "--tick", "1", "--exit"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(HasLine(r.err, "[INFO] Config     own + game data")) << r.err;
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"snd_cd = 40", "only in the game data (default 66)"},
        {"cam_target_ms = 777", "only in the game data, another table (default 300)"},
        {"snd_master = 100", "in both: the player's (game data 90, default 127)"},
        {"cam_ease_ms = 300", "in both, the player's value empty: the default (game data 1234)"},
        {"snd_wave = 55", "only the player's"},
        {"snd_voice = 112", "in neither: the default"},
    };
    for (const auto& c : cases) EXPECT_TRUE(HasLine(r.out, std::string("[control] ") + c.line)) << c.why << "\n" << r.out;

    // Without a file of the player's the game data's values hold alone.
    fs::remove(box.Path("user/zarn.cfg"));
    const Result alone = box.Run({"--game-dir", box.Path("game"), "--headless", "--exec", "snd_master;cam_ease_ms",
                                  "--tick", "1", "--exit"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_TRUE(HasLine(alone.err, "[INFO] Config     own (none yet) + game data")) << alone.err;
    EXPECT_TRUE(HasLine(alone.out, "[control] snd_master = 90")) << alone.out;
    EXPECT_TRUE(HasLine(alone.out, "[control] cam_ease_ms = 1234")) << alone.out;
}

// The language names the help writes, the accented ones without their accents
// among them, choose the language; a name of no language is refused and the
// run goes on in English.
TEST(StartupBlackBox, LanguageNamesAsTheHelpWritesThemAreTaken) {
    struct Case {
        const char* given;
        const char* chosen;   // the language the run uses
        bool refused;
    } cases[] = {
        {"Francais", "Français", false},
        {"ESPANOL", "Español", false},
        {"Deutsch", "Deutsch", false},
        {"Frankish", "English", true},
    };
    Sandbox box;
    box.MakeGameData("game");
    const Result help = box.Run({"--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("(English, Francais, ...)"), std::string::npos) << help.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--language", c.given, "--tick", "1",
                                  "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("--language: invalid") != std::string::npos, c.refused) << r.err;
        EXPECT_NE(box.Log().find(std::string("Language   ") + c.chosen + "\n"), std::string::npos) << box.Log();
    }
}
