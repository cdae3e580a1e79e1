// The engine in a real window under a virtual X server, played from the
// keyboard through the X server's input.
#include "tests/blackbox.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include "tests/test_paths.h"
#pragma GCC diagnostic pop

namespace {

using namespace blackbox;

// A picture of the engine's window as a PPM file's bytes; empty on failure.
std::string GrabScreen(const Sandbox& box, const std::string& name) {
    const std::string path = box.Path(name + ".ppm");
    const std::string cmd =
        "import -window \"$(xdotool search --name Zarnholt | head -n 1)\" " + path + " >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) return "";
    return Slurp(path);
}

// Share of the pixels that differ between two grabs of the same size, 0..1;
// 1 when they cannot be compared.
double Changed(const std::string& a, const std::string& b) {
    auto body = [](const std::string& ppm) {
        size_t at = 0;
        for (int token = 0; token < 4; token++) {   // "P6", width, height, maximum
            while (at < ppm.size() && isspace((unsigned char)ppm[at])) at++;
            while (at < ppm.size() && !isspace((unsigned char)ppm[at])) at++;
        }
        return at + 1;
    };
    size_t pa = body(a), pb = body(b);
    if (a.size() - pa != b.size() - pb || a.size() <= pa) return 1.0;
    size_t pixels = (a.size() - pa) / 3, differ = 0;
    for (size_t i = 0; i < pixels; i++)
        if (memcmp(a.data() + pa + 3 * i, b.data() + pb + 3 * i, 3) != 0) differ++;
    return (double)differ / (double)pixels;
}

// The engine's line once the main menu's first picture is on screen.
const char* const kMenuShown = "[menu] main menu shown";

// Grabs the window until the grab passes `shows` or limitMs pass (a ceiling
// against a hang: a loaded machine draws a screen late); the last grab.
template <typename Fn>
std::string AwaitGrab(const Sandbox& box, const std::string& name, Fn&& shows, int limitMs = 60000) {
    std::string grab = GrabScreen(box, name);
    for (int waited = 0; waited < limitMs && !shows(grab); waited += 200) {
        usleep(200000);
        grab = GrabScreen(box, name);
    }
    return grab;
}

bool X(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

// A key held long enough for the game's polls to see it, then released.
void Press(const std::string& key, int heldMs = 300) {
    EXPECT_TRUE(X("keydown " + key));
    usleep(heldMs * 1000);
    EXPECT_TRUE(X("keyup " + key));
}

// Opens the console and waits until it covers the picture, so that no typed
// key reaches the game instead (a loaded machine opens it late).
void OpenConsole(const Sandbox& box) {
    const std::string before = GrabScreen(box, "noconsole");
    Press("F12", 100);
    const auto open = [&](const std::string& grab) { return Changed(before, grab) > 0.2; };
    EXPECT_TRUE(open(AwaitGrab(box, "console", open))) << "the console opened";
}

// The state dump written by the console's "dumpstate" typed into the window;
// empty when none came.
std::string DumpState(const Sandbox& box, const std::string& path) {
    OpenConsole(box);
    EXPECT_TRUE(X("type --delay 30 'dumpstate " + path + "'"));
    Press("Return", 100);
    std::string json;
    for (int i = 0; i < 600 && json.empty(); i++) {
        usleep(100000);
        json = Slurp(path);
    }
    usleep(200000);
    Press("F12", 100);   // closed again
    usleep(500000);
    return json;
}

// The integer after "key": inside the object that follows "object": in a dump.
long Field(const std::string& json, const std::string& object, const std::string& key) {
    size_t at = json.find("\"" + object + "\":");
    if (at == std::string::npos) return -999999;
    at = json.find("\"" + key + "\":", at);
    if (at == std::string::npos) return -999999;
    return strtol(json.c_str() + at + key.size() + 3, nullptr, 10);
}

// The engine's own capture of one of its screens, asked for through the
// console typed into the window ("ui <screen> <name>"; the program writes a
// bare name into its working folder, the sandbox's root); true when the file
// came. The name is typed without Shift (no capitals or underscores), and
// Return is tapped, not held, so that no key the opened screen reads as its
// own is down when it opens.
bool CaptureScreen(const Sandbox& box, const std::string& what, const std::string& name) {
    const std::string path = box.Path(name);
    OpenConsole(box);
    EXPECT_TRUE(X("type --delay 30 'ui " + what + " " + name + "'"));
    EXPECT_TRUE(X("key Return"));
    bool came = false;
    for (int i = 0; i < 600 && !came; i++) {
        usleep(100000);
        came = fs::exists(path) && fs::file_size(path) > 0;
    }
    // The screen closes a little after its capture; F12 pressed before that
    // would go to the screen and leave the console open.
    sleep(3);
    Press("F12", 100);   // closed again
    usleep(500000);
    return came;
}

// A reference picture: one grey level per pixel of a region of the 640 x 480
// capture at (x, y): 255 where the pixel must be in the class, 0 where it must
// not be, 128 where it does not matter. The class is "light" (every channel at
// least `level`) or "dark" (every channel at most `level`), so that colours
// tuned later in the generated game, and a backdrop that moves, do not count;
// the shapes of glyphs and frames and where they stand do.
struct ScreenRef {
    const char* name;
    const char* command;   // the console's "ui" words before the path; null: grabbed from the window
    const char* file;      // in tests/reference
    int x, y;
    bool light;
    int level;
    const char* reason;
};

struct Verdict {
    int cared = 0, inClass = 0, wrong = 0;
    std::string error;
};

// Compares the capture at `path`, moved by (dx, dy), with the reference
// (pixels moved out of the capture are left out).
Verdict Compare(const std::string& path, const ScreenRef& ref, int dx = 0, int dy = 0) {
    Verdict v;
    int w = 0, h = 0, n = 0, rw = 0, rh = 0, rn = 0;
    unsigned char* shot = stbi_load(path.c_str(), &w, &h, &n, 3);
    const std::string refPath = std::string(ZARN_TEST_DATA) + "/" + ref.file;
    unsigned char* want = stbi_load(refPath.c_str(), &rw, &rh, &rn, 1);
    if (!shot || !want) v.error = "cannot read " + (shot ? refPath : path);
    else if (w != 640 || h != 480) v.error = "capture is " + std::to_string(w) + "x" + std::to_string(h);
    else if (ref.x + rw > w || ref.y + rh > h) v.error = "the reference reaches out of the capture";
    for (int y = 0; v.error.empty() && y < rh; y++) {
        for (int x = 0; x < rw; x++) {
            const unsigned char expect = want[y * rw + x];
            const int sx = ref.x + dx + x, sy = ref.y + dy + y;
            if (expect == 128 || sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
            const unsigned char* p = shot + 3 * (sy * w + sx);
            const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
            const bool in = ref.light ? lo >= ref.level : hi <= ref.level;
            v.cared++;
            if (expect == 255) v.inClass++;
            if (in != (expect == 255)) v.wrong++;
        }
    }
    stbi_image_free(shot);
    stbi_image_free(want);
    return v;
}

// The pixels a picture like its reference may have wrong.
int Allowed(const Verdict& v) { return std::max(3, v.inClass / 200); }

bool LikeReference(const Verdict& v) { return v.error.empty() && v.inClass > 50 && v.wrong <= Allowed(v); }

// The picture at `path` matches the reference; the same picture moved by two
// pixels does not, so a glyph drawn wrong or a screen laid out elsewhere shows.
void ExpectLikeReference(const std::string& path, const ScreenRef& ref) {
    const Verdict v = Compare(path, ref);
    ASSERT_EQ(v.error, "") << ref.name;
    ASSERT_GT(v.inClass, 50) << ref.name;
    const int allowed = Allowed(v);
    EXPECT_LE(v.wrong, allowed) << ref.name << ": " << v.wrong << " of " << v.cared << " pixels differ. " << ref.reason;
    for (const auto& [dx, dy] : {std::pair{2, 0}, std::pair{0, 2}, std::pair{-2, 0}})
        EXPECT_GT(Compare(path, ref, dx, dy).wrong, 4 * allowed) << ref.name << " moved by " << dx << ", " << dy;
}

// The engine's own capture of the reference's screen, compared with it.
void CaptureLikeReference(const Sandbox& box, const ScreenRef& ref) {
    const std::string name = std::string("shot-") + ref.command[0] + ".png";
    ASSERT_TRUE(CaptureScreen(box, ref.command, name)) << ref.name << "\n" << box.Log();
    ExpectLikeReference(box.Path(name), ref);
}

// The references, made from this run's own captures of the generated game.
const ScreenRef kScreenRefs[] = {
    {"dialogue page", "dialog 10", "x11_dialog.png", 4, 336, true, 150,
     "The first word of the villager's line, Bonjour, where the dialogue window at the foot of the screen puts "
     "it. Only the first word: the page is typed in over time and the capture comes after a count of passes, "
     "not at a set time, so later words may still be fading in."},
    {"main menu", "menu-main", "x11_menu.png", 40, 195, true, 200,
     "The words of the four rows of the main menu over a saved game (Resume game, New game, Options, Quit): "
     "every glyph and the place of every row. The backdrop stays below the level; around the "
     "highlighted row's words its moving texture is left out."},
    {"inventory", nullptr, "x11_inventory.png", 0, 0, false, 24,
     "The grid of 7 x 5 slots opened by its key: each slot black inside its frame, the selected first slot "
     "filled. The scene that shows between the slots is left out. Grabbed from the window: opened from the "
     "console, the inventory of a run without automation flags closed before its capture."},
};

// The generated game played in a real window under a virtual X server, with
// the keyboard only: the main menu shows, starts a new game, the hero walks,
// the inventory and the behaviour menu open and close, and the menu quits.
// On the way a dialogue page, the inventory and the main menu are compared
// with their reference pictures (kScreenRefs).
// Runs only inside its own ctest entry, under Xvfb.
TEST(PlayX11, MenuNewGameWalkScreensAndQuitWithTheKeyboard) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    Sandbox box;
    box.MakeGameData("game");
    // A game to resume: the menu shows (no first launch) with "resume" on top
    // and "new game" right below it.
    fs::create_directories(box.Path("user/save"));
    {
        std::ofstream f(box.Path("user/save/current.zrn"), std::ios::binary);
        f << "not a real save";
    }
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    pid_t pid = box.Start({"--game-dir", box.Path("game")}, env);
    ASSERT_GT(pid, 0);
    // A check that stops the test early ends the program too: a window left
    // behind would take the keyboard from the next run on this display.
    struct Reap {
        pid_t& pid;
        ~Reap() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    } reap{pid};
    // The maker's logo, then the menu fades in and says so.
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();

    const std::string menu = GrabScreen(box, "menu");
    ASSERT_GT(menu.size(), 1000u) << "the screen could not be read back";
    // Only the highlighted row moves on the menu.
    usleep(500000);
    EXPECT_LT(Changed(menu, GrabScreen(box, "menu2")), 0.2);
    // The window takes the keyboard; the pointer stays away from the rows
    // (hovering would select one). Then Down from "resume" to "new game" and
    // Enter.
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    sleep(1);
    for (const char* key : {"Down", "Return"}) {
        Press(key);
        sleep(1);
    }
    // The scene replaced the menu once the picture is not the menu's and
    // holds still for a second: the short intro movie before it moves all
    // the time.
    double changed = 0, moved = 1;
    std::string last = GrabScreen(box, "game");
    for (int i = 0; i < 120 && (changed < 0.5 || moved >= 0.01); i++) {
        sleep(1);
        const std::string grab = GrabScreen(box, "game");
        changed = Changed(menu, grab), moved = Changed(last, grab);
        last = grab;
    }
    ASSERT_GE(changed, 0.5) << "the scene replaced the menu";
    ASSERT_LT(moved, 0.01) << "the scene holds still";

    // The engine's capture of a dialogue page matches its reference; the
    // inventory's and the menu's follow.
    CaptureLikeReference(box, kScreenRefs[0]);

    // The arrow key walks the hero in the first scene.
    const std::string before = DumpState(box, box.Path("before.json"));
    ASSERT_FALSE(before.empty()) << box.Log();
    EXPECT_EQ(Field(before, "scene", "cube"), 0);
    Press("Up", 1500);
    sleep(1);
    const std::string after = DumpState(box, box.Path("after.json"));
    ASSERT_FALSE(after.empty()) << box.Log();
    const long dx = Field(after, "hero", "x") - Field(before, "hero", "x");
    const long dz = Field(after, "hero", "z") - Field(before, "hero", "z");
    EXPECT_GT(dx * dx + dz * dz, 200L * 200) << "the hero walked: " << dx << ", " << dz;

    // The inventory (Shift) covers the scene until Escape leaves it; the
    // behaviour menu (Ctrl) shows while the key is held.
    // Each screen is awaited until it shows (it opens over a few frames),
    // then checked.
    const std::string scene = GrabScreen(box, "scene");
    const auto isBack = [&](const std::string& grab) { return Changed(scene, grab) < 0.05; };
    Press("Shift_L");
    const std::string invShot = box.Path("inventory.png");
    const std::string grabInv =
        "import -window \"$(xdotool search --name Zarnholt | head -n 1)\" " + invShot + " >/dev/null 2>&1";
    bool grabbed = false;
    const std::string inventory = AwaitGrab(box, "inventory", [&](const std::string& grab) {
        grabbed = Changed(scene, grab) > 0.3 && system(grabInv.c_str()) == 0;
        return grabbed && LikeReference(Compare(invShot, kScreenRefs[2]));
    });
    EXPECT_GT(Changed(scene, inventory), 0.3) << "the inventory shows";
    if (grabbed)
        ExpectLikeReference(invShot, kScreenRefs[2]);
    else
        ADD_FAILURE() << "the window could not be grabbed";
    Press("Escape");
    EXPECT_TRUE(isBack(AwaitGrab(box, "back1", isBack))) << "the scene is back";
    EXPECT_TRUE(X("keydown Control_L"));
    const auto behaviour = [&](const std::string& grab) { return Changed(scene, grab) > 0.1; };
    EXPECT_TRUE(behaviour(AwaitGrab(box, "behaviour", behaviour))) << "the behaviour menu shows";
    EXPECT_TRUE(X("keyup Control_L"));
    EXPECT_TRUE(isBack(AwaitGrab(box, "back2", isBack))) << "the scene is back";

    // The main menu's capture comes last: it leaves its backdrop behind the
    // scene, which the checks of the scene above would take for a change.
    CaptureLikeReference(box, kScreenRefs[1]);

    // Escape brings the menu over the game; Up wraps from "resume" to "quit".
    const size_t menus = Count(box.Log(), kMenuShown);
    Press("Escape");
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown, 300000, menus + 1)) << box.Log();
    Press("Up");
    sleep(1);
    Press("Return");
    int ws = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; i++) {
        usleep(100000);
        done = waitpid(pid, &ws, WNOHANG);
    }
    if (done != 0) pid = 0;
    if (done == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &ws, 0);
        ADD_FAILURE() << "quit from the menu did not end the program\n" << box.Log();
    } else {
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << box.Log();
    }
}

}  // namespace
