// A session recorded by a player in a real window, through the front end
// (logos, menu, new game), replayed by nothing more than "--replay": it goes
// through the same front end, and the game's own quit at the end of the
// recording does not hide the replay's verdict.
#include "blackbox.h"

namespace {

using namespace blackbox;

bool X(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

// A key held long enough for the game's polls to see it, then released.
void Press(const std::string& key, int heldMs = 300) {
    EXPECT_TRUE(X("keydown " + key));
    usleep(heldMs * 1000);
    EXPECT_TRUE(X("keyup " + key));
}

// Waits up to ten seconds for the program to end; its exit status, -1 when it
// did not end (then it is killed) or died of a signal.
int AwaitExit(pid_t pid) {
    int ws = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; i++) {
        usleep(100000);
        done = waitpid(pid, &ws, WNOHANG);
    }
    if (done == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &ws, 0);
        return -1;
    }
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

}  // namespace

// Runs only inside its own ctest entry, under Xvfb. The intro movie of the
// new game waits on the recorder's frame clock, so the replay reaches the game
// after the same polls as the recording and matches it tick for tick.
TEST(ReplayFrontEndX11, ASessionRecordedThroughTheMenuReplaysThroughItAndExitsWithItsVerdict) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    Sandbox box;
    box.MakeGameData("game");
    // A game to resume: the menu shows with "resume" on top and "new game"
    // right below it.
    fs::create_directories(box.Path("user/save"));
    {
        std::ofstream f(box.Path("user/save/current.zrn"), std::ios::binary);
        f << "not a real save";
    }
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);

    // The player: no automation flag, only "--record".
    const std::string rec = box.Path("front.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, env);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.WaitForLog(pid, "======== Ready in")) << box.Log();
    sleep(7);   // the maker's logo, then the menu fades in
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    sleep(1);
    for (const char* key : {"Down", "Return"}) {   // "new game"
        Press(key);
        sleep(1);
    }
    sleep(4);
    Press("Up", 1500);   // the hero walks
    sleep(1);
    Press("Escape");   // the menu over the game; Up wraps to "quit"
    sleep(2);
    Press("Up");
    sleep(1);
    Press("Return");
    ASSERT_EQ(AwaitExit(pid), 0) << "quit from the menu ended the recorded session\n" << box.Log();
    const std::string head = Slurp(rec).substr(0, 4096);
    ASSERT_NE(head.find("\nsetup.automated=0\n"), std::string::npos) << head;

    // The replay: "--replay" alone, through the same front end (no automated
    // begin speaks), into the game, and its exit status is its verdict.
    // It lasts as long as the session did, front end included.
    const Result played = box.Wait(box.Start({"--game-dir", box.Path("game"), "--replay", rec}, env), 120000);
    long ticks = -1, mismatch = -2;
    for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
        sscanf(line.c_str(), "%*ld: %ld ticks checked, first hash mismatch %ld", &ticks, &mismatch);
    EXPECT_EQ(played.err.find("[control]"), std::string::npos) << "no automated begin\n" << played.err;
    EXPECT_GT(ticks, 50) << "the replay reached the game\n" << played.err;
    EXPECT_EQ(mismatch, -1) << played.err;
    EXPECT_EQ(played.status, 0) << played.err;
}
