// The engine run as a user runs it where things are not as they should be:
// no sound card, the leftovers of a save that was cut off.
#include "tests/blackbox.h"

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

}  // namespace
