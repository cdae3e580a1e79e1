// Screens that froze a player's game in a real window, played from the
// keyboard under a virtual X server as a player plays them. Each key goes in
// once the screen that reads it shows, and each step waits for what the key
// brought: nothing waits for a set time; every wait has a ceiling against
// the hang it checks.
#include "tests/blackbox.h"
#include "tests/x11/window.h"
#include <stb/stb_image.h>

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

// Game data and a real game to resume: the save a scripted run writes of a
// new game, as "current.zrn". Its bytes, to put it back.
std::string GameToResume(Sandbox& box) {
    box.MakeGameData("game");
    const Result saved = box.Run({"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "16", "--exec",
                                  "savebug resume", "--tick", "3", "--exit"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    const std::string bytes = Slurp(box.Path("user/save/bugs/resume.zrn"));
    EXPECT_GT(bytes.size(), 1000u) << saved.out;
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
}

// Game data and a game to resume that is no real save, so that the menu
// shows with "resume" on top and "new game" right below it.
void MenuWithNewGameBelowResume(Sandbox& box) {
    box.MakeGameData("game");
    fs::create_directories(box.Path("user/save"));
    std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary) << "not a real save";
}

// True once the window is w x h: a resolution change has been made.
bool WindowIs(const Sandbox& box, int w, int h) {
    const Grab g = GrabWindow(box);
    return g.w == w && g.h == h;
}

// True once the program has ended or its window has gone: a typed "exit"
// has taken.
bool Ending(const Sandbox& box, pid_t pid) { return !Sandbox::Running(pid) || GrabWindow(box).w == 0; }

}  // namespace

// Recording in a window without --fixed-dt: the recorder owns the frame
// clock, which moves at each poll. Return on "resume" loads the game, which
// reads the save folder: the recording goes on through it, noting the save
// it read. The load then grows the game out of the save's thumbnail; that
// zoom draws without polling, and it must still end: the hero walks, the game
// answers Escape with the menu over it, and the menu's quit ends the
// session. Its replay, headless and in a window, goes through the menu to the
// same load and zoom, on the replay's frame clock, matches every tick and
// ends by itself. With the game to resume changed since (the session's own
// end kept its game there), the replay names that save first.
// Runs only inside its own ctest entry, under Xvfb.
TEST(HangsX11, ResumingWhileRecordingOnTheFrameClockReachesTheGame) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    const std::string current = GameToResume(box);
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> env = WindowEnv();

    const std::string rec = box.Path("resume.rec");
    pid_t pid = box.Start({"--game-dir", box.Path("game"), "--record", rec}, env);
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    Grab menu;
    ASSERT_TRUE(AwaitStartMenu(box, kMainMenuRows, &menu)) << "the main menu showed with resume lit";
    Press("Return");
    // The game runs once it answers Escape with the menu over it; a zoom
    // that never ends never gets there.
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(menu, g) > 0.5; })) << "the game showed";
    Press("Up", 800);
    EXPECT_TRUE(AwaitStill(box)) << "the hero stopped";
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    ASSERT_EQ(end.status, 0) << "quit from the menu ended the recorded session\n" << end.report;
    const std::string file = Slurp(rec);
    ASSERT_NE(file.find("\nsetup.cube=-1\n"), std::string::npos) << "recorded from the front end";
    ASSERT_NE(file.find(" current.zrn"), std::string::npos) << "the recording noted the save it resumed";
    // What the session wrote to its standard error; each replay's follows it.
    const std::string recorded = box.ErrSoFar();
    EXPECT_EQ(recorded.find("reads the save folder"), std::string::npos) << recorded;
    const std::string kept = Slurp(box.Path("user/save/current.zrn"));

    const struct {
        const char* what;
        bool headless;
        bool sameSave;
    } cases[] = {{"headless", true, true}, {"in a window", false, true}, {"the save changed since", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The replay starts where the session did: the same game to resume,
        // or the one the session's end kept.
        std::ofstream(box.Path("user/save/current.zrn"), std::ios::binary | std::ios::trunc)
            << (c.sameSave ? current : kept);
        std::vector<std::string> args = {"--game-dir", box.Path("game"), "--replay", rec};
        if (c.headless) args.push_back("--headless");
        const size_t before = box.ErrSoFar().size();
        // A zoom that never ended would hold the replay past this ceiling.
        Result played = box.Wait(box.Start(args, c.headless ? std::vector<std::string>{} : env), 240000);
        played.err.erase(0, std::min(before, played.err.size()));
        long checked = -1, mismatch = -2, poll = 0;
        for (const std::string& line : LinesAfter(played.err, "[rec] replay ended at poll "))
            sscanf(line.c_str(), "%ld: %ld ticks checked, first hash mismatch %ld,", &poll, &checked, &mismatch);
        const size_t named = played.err.find("the session read the save current.zrn, and this run's differs from it");
        if (c.sameSave) {
            EXPECT_EQ(named, std::string::npos) << played.err;
            EXPECT_GT(checked, 30) << played.err;
            EXPECT_EQ(mismatch, -1) << played.err;
            EXPECT_EQ(played.status, 0) << played.err;
            // A game resumed by the replay is in progress when it ends: its
            // exit writes "current.zrn" into the replay's own save folder,
            // never the player's (below).
            EXPECT_EQ(played.err.find("refused"), std::string::npos) << played.err;
        } else {
            // Named at the tick the session read it, before any digest it changes.
            EXPECT_NE(played.err.find("[rec] at tick 0 the session read the save current.zrn"), std::string::npos)
                << played.err;
            EXPECT_LT(named, played.err.find("[rec] consistency failure")) << played.err;
        }
        EXPECT_EQ(played.err.find("cut short"), std::string::npos) << played.err;
        EXPECT_EQ(Slurp(box.Path("user/save/current.zrn")), c.sameSave ? current : kept) << "the replay wrote no save";
    }
}

// The menu over the game keeps the game's clip window and puts it back when
// the game resumes. The player changes the resolution while that menu shows
// (896 x 720, kept in the keep-or-revert question), resumes and opens the
// controls screen: it is drawn over the whole new screen, not cut at the
// old 640 x 480, and it answers its keys. The engine's own capture of the
// controls screen shows its three heading boxes whole.
// Runs only inside its own ctest entry, under Xvfb.
TEST(HangsX11, TheControlsScreenAfterAResolutionChangeInTheMenuOverTheGame) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    MenuWithNewGameBelowResume(box);
    pid_t pid = box.Start({"--game-dir", box.Path("game")}, WindowEnv());
    ASSERT_GT(pid, 0);
    const Reap reap{pid};
    ASSERT_TRUE(IntoANewGame(box, pid)) << box.Log();

    const Grab scene = GrabWindow(box);
    const size_t menus = Count(box.Log(), kMenuShown);
    Press("Escape");
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown, 300000, menus + 1)) << box.Log();
    ASSERT_TRUE(AwaitMenu(box, scene, kGameMenuRows, 0, nullptr)) << "the menu over the game showed";
    // The switch is made once the window is 896 x 720, and the console
    // closes itself; the question to keep the size comes when the game
    // resumes, and "y" keeps it. Nothing is pressed before the switch: a
    // key pressed before it goes to a game at the old size.
    ASSERT_NO_FATAL_FAILURE(
        TypeUntil(box, "resolution 896x720", [&] { return WindowIs(box, 896, 720); }, Closed::ByItself));
    const Grab menu = GrabWindow(box);
    Press("Escape");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return Changed(menu, g) > 0.2; })) << "the game came back";
    // A player presses again when the question did not take the key yet; a
    // loaded machine may take a while to put it up, so the presses go on
    // until the dialog answers either way.
    bool answered = false;
    for (Deadline more(120000); more && !answered;) {
        Press("y");
        answered = box.WaitForLog(pid, "revert dialog -> ", 3000);
    }
    ASSERT_TRUE(answered) << box.Log();
    ASSERT_EQ(Count(box.Log(), "revert dialog -> KEEP"), 1u) << box.Log();

    // The controls screen through the console's capture of it; it closes
    // right after its capture, and the console shows again.
    // Typed again only while the console shows: the screen at work hides it.
    const std::string shot = box.Path("controls.png");
    ASSERT_NO_FATAL_FAILURE(TypeUntil(
        box, "ui config controls.png",
        [&] {
            const std::string png = Slurp(shot);
            return png.size() > 12 && png.compare(png.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) == 0;
        },
        Closed::LeftOpen, [&] { return ConsoleShown(GrabWindow(box)); }));
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 896);
    ASSERT_EQ(h, 720);
    // The heading boxes stand from x 138 to 758 (the screen's middle is 448);
    // their top and bottom frame lines (rows 10 and 30) and the columns' top
    // (row 32) look alike in the first box and in the last, past x 639.
    for (int y : {10, 30, 32}) {
        const unsigned char* a = px + 3 * (y * w + 300);
        const unsigned char* b = px + 3 * (y * w + 750);
        EXPECT_EQ(memcmp(a, b, 3), 0) << "row " << y << " at x 750 is not drawn as at x 300";
    }
    stbi_image_free(px);
    AwaitStill(box, ConsoleShown);
    Press("F12", 100);
    ASSERT_TRUE(AwaitGrab(box, [](const Grab& g) { return g.w > 0 && !ConsoleShown(g); })) << "the console closed";

    // And the screen answers its keys when the player opens it: F1 opens it,
    // Escape goes to "done" and Escape again leaves it for the game.
    const Grab game = GrabWindow(box);
    Press("F1");
    Grab controls;
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(game, g) > 0.3; }, &controls))
        << "the controls screen showed";
    // Two presses the loaded game polled as one (the key never seen up
    // between them) go to "done" only: a player presses again while the
    // screen still shows.
    const auto left = [&](const Grab& g) { return Changed(controls, g) > 0.3; };
    Press("Escape");
    bool gone = false;
    for (int press = 0; press < 5 && !gone; press++) {
        Press("Escape");
        gone = AwaitGrab(box, left, nullptr, 20000);
    }
    ASSERT_TRUE(gone || AwaitGrab(box, left)) << "it left for the game";
    ASSERT_NO_FATAL_FAILURE(TypeUntil(box, "exit", [&] { return Ending(box, pid); }, Closed::LeftOpen));
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << end.report;
}

// A windowed run on a machine without a sound device, through SDL's ALSA
// back end: alsa-lib keeps 159 bytes of its configuration when no card
// opens, which the sanitized build's leak check would turn into exit status
// 1 at the end of every such run (hiding, for one, a replay's verdict). The
// leak suppressions the tests run with leave the run its own status.
// Runs only inside its own ctest entry, under Xvfb.
TEST(HangsX11, AWindowedRunWithoutASoundDeviceEndsWithItsOwnStatus) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound devices";
    Sandbox box;
    box.MakeGameData("game");
    std::vector<std::string> env = WindowEnv();
    env.push_back("SDL_AUDIO_DRIVER=alsa");
    env.push_back(std::string("LSAN_OPTIONS=suppressions=") + ZARN_TEST_DATA + "/../lsan.supp");
    const Result r = box.Run({"--game-dir", box.Path("game"), "--fixed-dt", "20", "--tick", "40", "--exit"}, env);
    if (r.out.find("Audio      44100 Hz stereo") != std::string::npos) GTEST_SKIP() << "a device opened after all";
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
}
