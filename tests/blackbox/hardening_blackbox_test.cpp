// The engine run as a user runs it where things are not as they should be:
// no sound card, the leftovers of a save that was cut off, files that are no
// regular files or are damaged where the player keeps them.
#include "tests/blackbox.h"
#include <functional>

namespace {

using namespace blackbox;

// SDL's ALSA backend on a machine without a sound card: alsa-lib's own error
// lines stay off standard error and one warning says the effects and the
// speech are silent. The audio stays up for the music, which asks for the
// device on its own and says so when it gets none.
TEST(HardeningBlackBox, NoSoundCardRunsSilentQuietly) {
    if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound devices";
    Sandbox box;
    box.MakeGameData("game");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--fixed-dt", "20", "--tick", "40", "--exit"},
                             {"SDL_AUDIO_DRIVER=alsa", std::string("LSAN_OPTIONS=suppressions=") + ZARN_TEST_DATA + "/../lsan.supp"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.out.find("Audio      44100 Hz stereo") != std::string::npos) GTEST_SKIP() << "a device opened after all";
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
    EXPECT_EQ(Count(r.out + r.err, "Audio      none - running silently"), 1u) << r.out;
    EXPECT_GE(Count(r.out + r.err, "could not stream"), 1u) << r.out;
}

// A save killed between write and rename leaves its temporary file: it is no
// save for the list or the load by name, and start-up removes it.
TEST(HardeningBlackBox, TemporaryFileOfACutOffSaveIsNeitherListedNorLoaded) {
    Sandbox box;
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/save"));
    // A writer that has ended: a child that has been waited for.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string temp = "user/save/first.zrn.tmp." + std::to_string(dead) + ".1";
    {
        std::ofstream f(box.Path(temp), std::ios::binary);
        f << '\x24' << std::string(4, '\0') << "first";   // cut off inside the header
    }
    const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--exec", "listsaves; load first",
                              "--tick", "1", "--exit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Save not found: first"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Loading save: first"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(box.Path(temp)));
}

// The engine finds its private libraries beside itself, so that another user
// than the one who built it (whose cache the libraries came from) can run it.
TEST(HardeningBlackBox, EngineRunsForAnotherUser) {
    const fs::path bin = ZARN_BIN;
    std::string dynamic;
    if (FILE* p = popen(("readelf -d '" + bin.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) dynamic += buf;
        pclose(p);
    }
    if (dynamic.empty()) GTEST_SKIP() << "readelf is not installed";
    EXPECT_NE(dynamic.find("[$ORIGIN]"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("/.cache/"), std::string::npos) << dynamic;
    EXPECT_TRUE(fs::exists(bin.parent_path() / "libSDL3.so.0"));

    if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
    if (system("id nobody >/dev/null 2>&1") != 0 || system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no user nobody or no setpriv";
    for (fs::path d = bin.parent_path(); d != d.root_path(); d = d.parent_path())
        if ((fs::status(d).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << d << " is closed to other users";
    const std::string command = "cd / && HOME=/nonexistent setpriv --reuid=nobody --regid=nogroup --clear-groups '" +
                                bin.string() + "' --version > /dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0) << command;
}


// The player's configuration where it is not a plain file. A link to a file
// of their own (kept in a folder of theirs) is followed: that file takes the
// settings with its permission bits, and the link stays. A link to a device
// or a pipe is never written over, and one line names it; no file the run
// writes is open to others.
TEST(HardeningBlackBox, ConfigurationThatIsNoRegularFileIsNeverWrittenOver) {
    struct Case {
        const char* label;
        const char* kind;   // what the warning says zarn.cfg is; null: written
    };
    const Case cases[] = {
        {"link to a file of the player's", nullptr},
        {"link to /dev/zero", "a link to a character device, not to a regular file"},
        {"named pipe", "a named pipe, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.Path("user"));
        fs::create_directories(box.Path("mine"));
        const std::string cfg = box.Path("user/zarn.cfg"), mine = box.Path("mine/settings.cfg");
        if (!c.kind) {
            std::ofstream(mine, std::ios::binary) << "; kept in a folder of my own\r\n";
            ASSERT_EQ(chmod(mine.c_str(), 0640), 0);
            ASSERT_EQ(symlink(mine.c_str(), cfg.c_str()), 0);
        } else if (std::string(c.label) == "named pipe") {
            ASSERT_EQ(mkfifo(cfg.c_str(), 0666), 0);
        } else {
            ASSERT_EQ(symlink("/dev/zero", cfg.c_str()), 0);
        }
        struct stat before;
        ASSERT_EQ(lstat(cfg.c_str(), &before), 0);
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << r.err;
        struct stat after;
        ASSERT_EQ(lstat(cfg.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        const std::string said = "'" + cfg + "' is ";
        if (c.kind) {
            EXPECT_EQ(Count(r.out + r.err, said + c.kind + ": it is not written over"), 1u) << r.out << r.err;
        } else {
            EXPECT_EQ(Count(r.out + r.err, said), 0u) << r.out << r.err;
            const std::string text = Slurp(mine);
            EXPECT_NE(text.find("; kept in a folder of my own"), std::string::npos) << text;
            EXPECT_NE(text.find("Language"), std::string::npos) << text;
            struct stat st;
            ASSERT_EQ(stat(mine.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
            EXPECT_EQ(Count(r.out + r.err, "Config     own\n") + Count(r.out + r.err, "Config     own + game data\n"), 1u)
                << r.out << r.err;
        }
        // Nothing the run left in the user folder is writable by others.
        for (const auto& e : fs::recursive_directory_iterator(box.Path("user"))) {
            struct stat st;
            if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            EXPECT_EQ(st.st_mode & 0022, 0u) << e.path();
        }
    }
}

// Messages say what is wrong, once, in the player's words, naming the file:
// a pipe where an archive should be is there and is no regular file; a
// configuration whose first line is a megabyte long, or that holds NUL bytes,
// is named with its fault in one line however often it is loaded.
TEST(HardeningBlackBox, FaultyFilesAreNamedOnceForWhatTheyAre) {
    struct Case {
        const char* label;
        std::function<void(Sandbox&)> make;
        std::string said;                     // below the sandbox: "@"
        std::vector<std::string> notSaid;
    };
    const Case cases[] = {
        {"pipe where scene.hqr should be",
         [](Sandbox& box) {
             fs::remove(box.Path("game/scene.hqr"));
             ASSERT_EQ(mkfifo(box.Path("game/scene.hqr").c_str(), 0644), 0);
         },
         "optional asset unreadable: @/game/scene.hqr is a named pipe, not a regular file",
         {"optional asset missing: SCENE.HQR", "File not found"}},
        {"configuration with a first line of a megabyte",
         [](Sandbox& box) {
             std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << std::string(1 << 20, 'x') << "\r\n";
         },
         "Config     '@/user/zarn.cfg' is 1048578 bytes, more than the 307708 a configuration file may be: its "
         "settings are not read",
         {"only its first", "buffer too small", "DefFileBuffer"}},
        {"configuration with NUL bytes",
         [](Sandbox& box) {
             std::ofstream(box.Path("user/zarn.cfg"), std::ios::binary) << std::string("Language: EN\r\n\0\0\r\n", 18);
         },
         "Config     '@/user/zarn.cfg' holds NUL bytes, so it is no text file: its settings are not read (a copy is "
         "kept as '@/user/zarn.cfg.bad')",
         {"embedded NULs", "DefFileBuffer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        box.MakeGameData("game");
        fs::create_directories(box.Path("user"));
        c.make(box);
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "1", "--exit"});
        const std::string all = r.out + r.err;
        std::string said = c.said;
        for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, box.Root());
        EXPECT_EQ(Count(all, said + "\n"), 1u) << all;
        for (const std::string& no : c.notSaid) EXPECT_EQ(Count(all, no), 0u) << no << "\n" << all;
    }
}

}  // namespace
