// Links and leftovers in the player's folders. A folder handed to the player
// (a bundle beside the program, a game folder, a profile) may hold a link
// where the engine writes a file of its own: every file the run makes there
// is made new, so the link never leads a write out of the folder, and a file
// an earlier run left is never written through (another name for it, a hard
// link, keeps what it held).
#include "tests/blackbox.h"
#include "tests/config_test_util.h"
#include <functional>
#include <sys/sysmacros.h>

namespace {

using namespace blackbox;
using cfgtest::KindOf;

const std::string kPrecious = "precious data";

unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 07777) : 0u;
}

// A file of the player's outside the folder the run writes in.
std::string PreciousFile(const Sandbox& box) {
    fs::create_directories(box.Path("elsewhere"));
    const std::string path = box.Path("elsewhere/precious.txt");
    std::ofstream(path, std::ios::binary) << kPrecious;
    return path;
}

// The configuration's batch file ("zarn.cfg.saving", which the exit writes
// all settings into before it replaces zarn.cfg) found as a link to a file
// elsewhere, or as a stale file another name still leads to: that file keeps
// its bytes, and zarn.cfg becomes a regular file holding the settings. A
// player's own configuration keeps its permission bits (0644, as most
// editors leave a file) and its lines; a new one is private.
TEST(LinksBlackBox, TheConfigurationsBatchFileIsMadeNew) {
    struct Case {
        const char* what;
        bool portable;          // a bundle: portable.txt beside the program, the user folder beside it
        bool playersOwn;        // a zarn.cfg of the player's, mode 0644, is there
        bool hardLink;          // the batch file is a stale file, hard-linked to the precious one
        unsigned mode;          // zarn.cfg's mode afterwards
    };
    const Case cases[] = {
        {"link, no configuration yet", false, false, false, 0600},
        {"link beside the player's own configuration", false, true, false, 0644},
        {"link in a portable bundle", true, false, false, 0600},
        {"stale file with another name", false, true, true, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        std::vector<std::string> env;
        std::string user = box.UserDir();
        if (c.portable) {
            box.UseOwnProgramCopy();
            std::ofstream(box.Path("bin/portable.txt"), std::ios::binary) << "";
            user = box.Path("bin/User/ZARN");
            env.push_back("ZARN_USER_DIR=");
        }
        fs::create_directories(user);
        const std::string cfg = user + "/zarn.cfg", saving = cfg + ".saving";
        if (c.playersOwn) {
            std::ofstream(cfg, std::ios::binary) << "; my own settings\r\n";
            ASSERT_EQ(chmod(cfg.c_str(), 0644), 0);
        }
        const std::string precious = PreciousFile(box);
        if (c.hardLink) {
            ASSERT_EQ(link(precious.c_str(), saving.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(precious.c_str(), saving.c_str()), 0);
        }
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Slurp(precious), kPrecious);
        EXPECT_EQ(KindOf(precious), "file");
        EXPECT_EQ(KindOf(cfg), "file");
        const std::string text = Slurp(cfg);
        EXPECT_NE(text.find("\nLanguage: "), std::string::npos) << text;
        if (c.playersOwn) {
            EXPECT_EQ(text.rfind("; my own settings\r\n", 0), 0u) << text;
        }
        EXPECT_EQ(ModeOf(cfg), c.mode);
        // The batch was committed: its file became zarn.cfg.
        EXPECT_EQ(KindOf(saving), "nothing");
    }
}

// The log where a link stands in its place: a link leading nowhere makes
// nothing where it leads, and one to a file of the player's leaves that file
// as it was; the run's log is a regular file of its own, and the previous
// run's log is kept beside it as usual.
TEST(LinksBlackBox, TheLogIsMadeNew) {
    struct Case {
        const char* what;
        const char* log;    // what stands at brellin.log: "dangling" or "precious"
        const char* prev;   // at brellin.prev.log: "", "dangling" or "precious"
    };
    const Case cases[] = {
        {"log leading nowhere", "dangling", ""},
        {"log leading to a file of the player's", "precious", ""},
        {"both leading nowhere", "dangling", "dangling"},
        {"previous log leading to a file of the player's", "dangling", "precious"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.UserDir());
        const std::string precious = PreciousFile(box), gone = box.Path("elsewhere/gone.log");
        auto plant = [&](const char* how, const std::string& at) {
            if (!*how) return;
            ASSERT_EQ(symlink((std::string(how) == "dangling" ? gone : precious).c_str(), at.c_str()), 0);
        };
        plant(c.log, box.Path("user/brellin.log"));
        plant(c.prev, box.Path("user/brellin.prev.log"));
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Unable to create log file"), std::string::npos) << r.err;
        EXPECT_EQ(KindOf(gone), "nothing");
        EXPECT_EQ(Slurp(precious), kPrecious);
        EXPECT_EQ(KindOf(box.Path("user/brellin.log")), "file");
        EXPECT_NE(box.Log().find("======== Ready in "), std::string::npos) << box.Log();
        std::vector<std::string> elsewhere;
        for (const auto& e : fs::directory_iterator(box.Path("elsewhere"))) elsewhere.push_back(e.path().filename());
        EXPECT_EQ(elsewhere, std::vector<std::string>{"precious.txt"});
    }
}

// What is no log at the log's name, a folder (with a file of the player's in
// it), a named pipe, a device or a link to one, is none of the log's
// business: it stays where it is, as it was, and is not moved aside to the
// previous log's name, whose last log is kept as it was. The run says it
// cannot make its log and reports on standard error alone.
TEST(LinksBlackBox, AFolderOrADeviceAtTheLogsNameIsLeftWhereItIs) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& at)> plant;   // false: this system cannot make it
        const char* kind;                                    // KindOf the log's name, before and after
    };
    const Case cases[] = {
        {"a folder of the player's",
         [](const std::string& at) {
             fs::create_directories(at);
             std::ofstream(at + "/notes.txt", std::ios::binary) << kPrecious;
             return true;
         },
         "folder"},
        {"a named pipe", [](const std::string& at) { return mkfifo(at.c_str(), 0600) == 0; }, "pipe"},
        {"a device", [](const std::string& at) { return mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         "other"},
        {"a link to a device", [](const std::string& at) { return symlink("/dev/null", at.c_str()) == 0; }, "link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.UserDir());
        const std::string log = box.Path("user/brellin.log"), prev = box.Path("user/brellin.prev.log");
        if (!c.plant(log)) {
            // (Making a device needs a privilege a test run may lack.)
            EXPECT_STREQ(c.what, "a device") << strerror(errno);
            continue;
        }
        ASSERT_EQ(KindOf(log), c.kind);
        std::ofstream(prev, std::ios::binary) << "the last run's log\n";
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(HasLine(r.err, "Warning: Unable to create log file at '" + log +
                                       "', outputting only to console..."))
            << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
        EXPECT_EQ(KindOf(log), c.kind);
        if (std::string(c.kind) == "folder") {
            EXPECT_EQ(box.Contents("user/brellin.log"), std::vector<std::string>{"notes.txt"});
            EXPECT_EQ(Slurp(log + "/notes.txt"), kPrecious);
        }
        // (Read only when it is a file: a pipe moved there would hold the read.)
        ASSERT_EQ(KindOf(prev), "file");
        EXPECT_EQ(Slurp(prev), "the last run's log\n");
    }
}

// The other files a run makes in the player's folders, each found with a
// link in its place: to a file of the player's elsewhere (which keeps its
// bytes) or to nowhere (where nothing is made). The file the run makes is a
// regular file of its own at the link's name.
TEST(LinksBlackBox, EveryFileARunMakesIsMadeNew) {
    struct Case {
        const char* what;
        const char* at;          // below the sandbox: the name the run writes
        bool dangling;           // the link leads nowhere, else to the precious file
        std::function<void(Sandbox&)> before;   // what an earlier run left, if anything
        std::vector<std::string> args;          // after --game-dir and --headless
        std::vector<std::string> env;
        const char* begins;      // what the file made begins with; null: only that it is not empty
        bool stays;              // the file is still there at the end (staging files are not)
    };
    auto record = [](Sandbox& box) {
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec-at", "3",
                                  "rec start run.rec", "--tick", "20", "--exit"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(KindOf(box.Path("user/recordings/run.rec")), "file") << r.err;
    };
    // A session whose recording holds a console command that writes a file:
    // replayed, the command writes into the recordings folder.
    auto recordTrace = [](Sandbox& box) {
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec-at", "3",
                                  "rec start run.rec", "--exec-at", "6", "perftrace log trace.txt", "--tick", "20",
                                  "--exit"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(KindOf(box.Path("user/recordings/run.rec")), "file") << r.err;
        fs::remove(box.Path("trace.txt"));   // the session's own, where it was named
    };
    const Case cases[] = {
        {"save", "user/save/bugs/trip.zrn", false, nullptr, {"--exec", "savebug trip", "--tick", "3", "--exit"}, {},
         nullptr, true},
        {"recording", "user/recordings/run.rec", false, nullptr,
         {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--tick", "20", "--exit"}, {}, "ZARNREC ", true},
        {"recording leading nowhere", "user/recordings/run.rec", true, nullptr,
         {"--fixed-dt", "16", "--exec-at", "3", "rec start run.rec", "--tick", "20", "--exit"}, {}, "ZARNREC ", true},
        {"a replay's staged start", "user/recordings/run.rec.boot.zrn", false, record,
         {"--fixed-dt", "16", "--replay", "run.rec"}, {}, nullptr, false},
        {"a replayed command's frame log", "user/recordings/trace.txt", false, recordTrace,
         {"--fixed-dt", "16", "--replay", "run.rec"}, {}, "# perftrace log", true},
        {"the preference folder's write probe", ".local/share/Jorvel/ZARN/.zarnix-write-probe", false, nullptr,
         {"--tick", "1", "--exit"}, {"ZARN_USER_DIR="}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.UserDir());
        if (c.before) c.before(box);
        const std::string precious = PreciousFile(box), gone = box.Path("elsewhere/gone");
        const std::string at = box.Path(c.at);
        fs::create_directories(fs::path(at).parent_path());
        fs::remove(at);
        ASSERT_EQ(symlink((c.dangling ? gone : precious).c_str(), at.c_str()), 0);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--headless"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = box.Run(args, c.env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(Slurp(precious), kPrecious);
        EXPECT_EQ(KindOf(gone), "nothing");
        if (c.stays) {
            EXPECT_EQ(KindOf(at), "file") << r.err;
            const std::string made = KindOf(at) == "file" ? Slurp(at) : "";
            EXPECT_FALSE(made.empty());
            if (c.begins) {
                EXPECT_EQ(made.rfind(c.begins, 0), 0u) << made.substr(0, 40);
            }
        } else {
            EXPECT_NE(KindOf(at), "link") << "the link was still there: nothing was made at its name";
        }
    }
}

// A link at the next screenshot's name, leading to a file or nowhere, takes
// its number: the picture is made new at the number after it and the link is
// kept, with what it leads to untouched.
TEST(LinksBlackBox, AScreenshotGoesPastALinkAtItsName) {
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "leading nowhere" : "leading to a file");
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.Path("user/save/shoot"));
        const std::string precious = PreciousFile(box), gone = box.Path("elsewhere/gone");
        const std::string at = box.Path("user/save/shoot/ZRN00000.PCX");
        ASSERT_EQ(symlink((dangling ? gone : precious).c_str(), at.c_str()), 0);
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec-at", "5",
                                  "key 66 2", "--tick", "30", "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(KindOf(at), "link");
        EXPECT_EQ(Slurp(precious), kPrecious);
        EXPECT_EQ(KindOf(gone), "nothing");
        const std::string next = box.Path("user/save/shoot/ZRN00001.PCX");
        ASSERT_EQ(KindOf(next), "file") << r.err;
        EXPECT_EQ(Slurp(next).rfind("\x0a\x05\x01", 0), 0u);
    }
}

// Seeding the player's save folder on a first run copies only the regular
// files among the saves the game folder ships: a link there (to a file of the
// system's, say) and a pipe are left out, each named once.
TEST(LinksBlackBox, SeedingCopiesOnlyRegularFiles) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("game/save"));
    std::ofstream(box.Path("game/save/shipped.zrn"), std::ios::binary) << "a shipped save";
    const std::string precious = PreciousFile(box);
    ASSERT_EQ(symlink(precious.c_str(), box.Path("game/save/linked.zrn").c_str()), 0);
    ASSERT_EQ(mkfifo(box.Path("game/save/piped.zrn").c_str(), 0644), 0);
    fs::create_directories(box.UserDir());
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> saves;
    for (const auto& e : fs::directory_iterator(box.Path("user/save")))
        if (e.path().extension() == ".zrn") saves.push_back(e.path().filename());
    EXPECT_EQ(saves, (std::vector<std::string>{"shipped.zrn"})) << r.err;
    EXPECT_EQ(Slurp(box.Path("user/save/shipped.zrn")), "a shipped save");
    const std::string all = r.out + r.err;
    EXPECT_EQ(Count(all, "Saves      shipped save linked.zrn is a link, not a regular file: it is not copied\n"), 1u)
        << all;
    EXPECT_EQ(Count(all, "Saves      shipped save piped.zrn is a named pipe, not a regular file: it is not copied\n"),
              1u)
        << all;
    EXPECT_EQ(Count(all, "could not copy"), 0u) << all;
}

}  // namespace
