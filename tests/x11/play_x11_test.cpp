// The engine in a real window under a virtual X server, played from the
// keyboard through the X server's input.
#include <array>
#include <map>
#include "tests/blackbox.h"
#include "tests/x11/window.h"

#include <cmath>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include "tests/test_paths.h"
#include "tools/fixture/world_island.h"
#include "tools/fixture/world_interiors.h"
#pragma GCC diagnostic pop
#ifdef ZARN_TEST_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

// Closes the console and waits until it has gone, so that the next key goes
// to the game.
void CloseConsole(const Sandbox& box) {
    Press("F12", 100);
    EXPECT_TRUE(AwaitGrab(box, [](const Grab& g) { return !ConsoleShown(g); })) << "the console closed";
}

// Waits, polling every `stepMs` up to `seconds`, until `done` holds: a
// ceiling against a hang, never a measure of speed.
template <typename F>
bool WaitFor(double seconds, F done, int stepMs = 100) {
    const int polls = (int)(seconds * 1000 / stepMs);
    for (int i = 0; i < polls; i++) {
        if (done()) return true;
        usleep(stepMs * 1000);
    }
    return done();
}

// The state dump written by the console's "dumpstate" typed into the window;
// empty when none came.
std::string DumpState(const Sandbox& box, const std::string& path) {
    // The dump is written aside and renamed into place: whole once it is there.
    std::string json;
    TypeUntil(box, "dumpstate " + path, [&] { return !(json = Slurp(path)).empty(); }, Closed::ByF12);
    EXPECT_FALSE(json.empty()) << "the dump came";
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
    // The capture is whole once the picture's closing chunk is written. The
    // line is typed again only while the console shows: the screen at work
    // hides it.
    const auto whole = [&] {
        const std::string png = Slurp(path);
        return png.size() > 12 && png.compare(png.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) == 0;
    };
    TypeUntil(box, "ui " + what + " " + name, whole, Closed::LeftOpen, [&] { return ConsoleShown(GrabWindow(box)); });
    const bool came = whole();
    // The screen closes right after its capture, and the console shows again
    // over a picture that holds still (the screens move while they show: a
    // menu's highlighted row, a page typed in); F12 pressed before that would
    // go to the screen and leave the console open.
    EXPECT_TRUE(AwaitStill(box, ConsoleShown)) << "the console is back after the capture of " << what;
    CloseConsole(box);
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
    // Captured after the dialogue page: a dialogue leaves its spacing (7
    // pixels for a blank, not the 8 set at start-up) as the font's, so the
    // blank of "New game" is the dialogue's.
    {"main menu", "menu-main", "x11_menu.png", 40, 195, true, 200,
     "The words of the four rows of the main menu over a saved game (Resume game, New game, Options, Quit): "
     "every glyph and the place of every row. The backdrop stays below the level; around the "
     "highlighted row's words its moving texture is left out."},
    {"inventory", nullptr, "x11_inventory.png", 0, 0, false, 24,
     "The grid of 7 x 5 slots opened by its key: each slot black inside its frame. The scene that shows between "
     "the slots is left out, and so are the selected first slot, which holds the holomap a new game gives, and "
     "the panel over the middle that shows it. Grabbed from the window: opened from the "
     "console, the inventory of a run without automation flags closed before its capture."},
};

// Starts the generated game in a window on `display`; with a game to resume
// the menu shows (no first launch) with "resume" on top and "new game" right
// below it; `more` are further arguments. The process, or -1.
pid_t StartGame(Sandbox& box, const char* display, std::vector<std::string> more, bool aGameToResume) {
    box.MakeGameData("game");
    if (aGameToResume) {
        fs::create_directories(box.Path("user/save"));
        std::ofstream f(box.Path("user/save/current.zrn"), std::ios::binary);
        f << "not a real save";
    }
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    std::vector<std::string> args = {"--game-dir", box.Path("game")};
    args.insert(args.end(), more.begin(), more.end());
    return box.Start(args, env);
}
pid_t StartWithAGameToResume(Sandbox& box, const char* display, std::vector<std::string> more = {}) {
    return StartGame(box, display, std::move(more), true);
}
// Starts it as on a clean clone: an empty user folder, so that this is the
// first launch and a new game starts after the intro without a menu.
pid_t StartAsAFirstRun(Sandbox& box, const char* display, std::vector<std::string> more = {}) {
    return StartGame(box, display, std::move(more), false);
}

bool WalkThisFar(const Sandbox& box, const char* key, double pixels);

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
    pid_t pid = StartWithAGameToResume(box, display);
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    // The maker's logo, then the menu fades in and says so.
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();

    // The window takes the keyboard; the pointer stays away from the rows
    // (hovering would select one).
    EXPECT_TRUE(FocusTheWindow());
    Grab menu;
    ASSERT_TRUE(AwaitStartMenu(box, kMainMenuRows, &menu)) << "the menu showed whole";
    ASSERT_GT(menu.w, 0) << "the screen could not be read back";
    // Only the highlighted row moves on the menu.
    EXPECT_LT(Changed(menu, GrabWindow(box)), 0.2);
    // Down from "resume" to "new game", and Enter once it is highlighted.
    Press("Down");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kMainMenuRows[1]); }))
        << "new game is highlighted";
    Press("Return");
    // The scene replaced the menu once the engine has entered it and the
    // picture, not the menu's, holds still for a second: the short intro
    // movie before it moves all the time, but a loaded machine may draw it
    // slowly.
    ASSERT_TRUE(box.WaitForLog(pid, kSceneEntered)) << box.Log();
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(menu, g) >= 0.5; }))
        << "the scene replaced the menu and holds still";

    // The engine's capture of a dialogue page matches its reference; the
    // inventory's and the menu's follow.
    CaptureLikeReference(box, kScreenRefs[0]);

    // The arrow key walks the hero in the first scene.
    const std::string before = DumpState(box, box.Path("before.json"));
    ASSERT_FALSE(before.empty()) << box.Log();
    EXPECT_EQ(Field(before, "scene", "cube"), 0);
    EXPECT_TRUE(WalkThisFar(box, "Up", 16)) << "the hero walked on the screen";
    EXPECT_TRUE(AwaitStill(box)) << "the hero stopped";
    const std::string after = DumpState(box, box.Path("after.json"));
    ASSERT_FALSE(after.empty()) << box.Log();
    const long dx = Field(after, "hero", "x") - Field(before, "hero", "x");
    const long dz = Field(after, "hero", "z") - Field(before, "hero", "z");
    EXPECT_GT(dx * dx + dz * dz, 200L * 200) << "the hero walked: " << dx << ", " << dz;

    // The inventory (Shift) covers the scene until Escape leaves it; the
    // behaviour menu (Ctrl) shows while the key is held.
    // Each screen is awaited until it shows (it opens over a few frames),
    // then checked.
    const Grab scene = GrabWindow(box);
    const auto isBack = [&](const Grab& grab) { return Changed(scene, grab) < 0.05; };
    Press("Shift_L");
    const std::string invShot = box.Path("inventory.png");
    const std::string grabInv =
        "w=\"$(xdotool search --name Zarnholt | head -n 1)\"; [ -n \"$w\" ] && " + ImportWindow("\"$w\"", invShot);
    bool grabbed = false;
    Grab inventory;
    AwaitGrab(box, [&](const Grab& grab) {
        grabbed = Changed(scene, grab) > 0.3 && system(grabInv.c_str()) == 0;
        return grabbed && LikeReference(Compare(invShot, kScreenRefs[2]));
    }, &inventory);
    EXPECT_GT(Changed(scene, inventory), 0.3) << "the inventory shows";
    if (grabbed)
        ExpectLikeReference(invShot, kScreenRefs[2]);
    else
        ADD_FAILURE() << "the window could not be grabbed";
    Press("Escape");
    EXPECT_TRUE(AwaitGrab(box, isBack)) << "the scene is back";
    EXPECT_TRUE(X("keydown Control_L"));
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& grab) { return Changed(scene, grab) > 0.1; }))
        << "the behaviour menu shows";
    EXPECT_TRUE(X("keyup Control_L"));
    EXPECT_TRUE(AwaitGrab(box, isBack)) << "the scene is back";

    // The main menu's capture comes last: it leaves its backdrop behind the
    // scene, which the checks of the scene above would take for a change.
    CaptureLikeReference(box, kScreenRefs[1]);

    // Escape brings the menu over the game; Up wraps from "resume" to "quit".
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << "quit from the menu ended the program\n" << end.report;
}


// ---- The README's walk-through, by keyboard alone ----------------------------------------

// Share of the pixels of rows y0..y1 whose channels are all at most `level`.
double DarkShare(const Grab& p, int y0, int y1, int level) {
    if (p.w == 0) return 1.0;
    size_t dark = 0, all = 0;
    for (int y = y0; y <= y1 && y < p.h; y++)
        for (int x = 0; x < p.w; x++, all++) {
            const unsigned char* c = p.At(x, y);
            dark += c[0] <= level && c[1] <= level && c[2] <= level;
        }
    return all ? (double)dark / (double)all : 1.0;
}

// Pixels that differ between two grabs of the same size (all of them when
// the sizes differ).
size_t Differing(const Grab& a, const Grab& b) {
    if (a.w == 0 || a.w != b.w || a.h != b.h) return (size_t)std::max(a.w * a.h, 1);
    size_t n = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) n += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    return n;
}

// Where two grabs of the same size differ: how many pixels, and the box
// around them (x1 < x0 when none).
struct Change {
    size_t pixels = 0;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    double Cx() const { return (x0 + x1) / 2.0; }
    double Cy() const { return (y0 + y1) / 2.0; }
};
Change Between(const Grab& a, const Grab& b, int rowFrom = 0, int rowTo = 1 << 20) {
    Change c;
    if (a.w == 0 || a.w != b.w || a.h != b.h) return c;
    for (int y = std::max(0, rowFrom); y < a.h && y <= rowTo; y++)
        for (int x = 0; x < a.w; x++)
            if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
                c.pixels++;
                c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x), c.y0 = std::min(c.y0, y), c.y1 = std::max(c.y1, y);
            }
    return c;
}

// The hero as a player finds him in the rooms: the only figure with blue
// trousers (blue well above red and green) under a green tunic.
bool Trousers(const unsigned char* c) { return c[2] >= 30 && c[2] > 2 * c[0] && 10 * c[2] > 22 * c[1]; }
bool Tunic(const unsigned char* c) { return c[1] > c[0] + 12 && c[1] > c[2] + 5; }

// His nose, a dark red box on the front of his head: hidden while he faces
// away from the viewer, it shows at the right of his head as he turns toward
// the right of the screen.
bool Nose(const unsigned char* c) { return c[0] >= 30 && c[0] > 2 * c[1] && c[0] > 2 * c[2]; }

// Where the hero stands in a picture of a room: the middle of his trousers
// and tunic, the top left corner of his tunic (what a thing in front of him
// leaves to be seen: the bird circling over the floor before the chest may
// pass over his legs and the right of his tunic),
// how many columns his tunic spans, and how many pixels of his nose show
// above it.
struct Figure {
    bool found = false;
    double x = 0, y = 0;
    int pixels = 0, tunicColumns = 0, tunicLeft = 0, tunicTop = 0, nose = 0;
};

// Looks for him in the whole picture (his trousers), or, with `near`, around
// where he was (trousers and tunic, within `reach` pixels): a box the bird
// passing in front of him may hide his legs in.
Figure FindHero(const Grab& g, const Figure* near = nullptr, int reach = 40, int least = 12) {
    Figure f;
    if (g.w == 0) return f;
    int x0 = 0, x1 = g.w - 1, y0 = 0, y1 = g.h - 1;
    if (near && near->found) {
        x0 = std::max(0, (int)near->x - reach), x1 = std::min(g.w - 1, (int)near->x + reach);
        y0 = std::max(0, (int)near->y - reach), y1 = std::min(g.h - 1, (int)near->y + reach);
    }
    double sx = 0, sy = 0;
    f.tunicTop = g.h, f.tunicLeft = g.w;
    std::vector<bool> columns(g.w);
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const unsigned char* c = g.At(x, y);
            const bool legs = Trousers(c), body = near && near->found && Tunic(c);
            if (!legs && !body) continue;
            sx += x, sy += y, f.pixels++;
            if (body && !columns[x]) columns[x] = true, f.tunicColumns++;
            if (body) f.tunicTop = std::min(f.tunicTop, y), f.tunicLeft = std::min(f.tunicLeft, x);
        }
    // A figure's worth of pixels, no wider than a tunic seen from the front:
    // not a green block or the floor's pattern the window fell on.
    f.found = f.pixels >= least && f.pixels <= 320 && f.tunicColumns <= 12;
    if (!f.found) return f;
    f.x = sx / f.pixels, f.y = sy / f.pixels;
    // The head stands on the tunic, about a dozen rows high; the nose shows
    // at its right.
    if (f.tunicTop < g.h)
        for (int y = std::max(0, f.tunicTop - 14); y <= f.tunicTop + 1 && y < g.h; y++)
            for (int x = f.tunicLeft + 2; x <= f.tunicLeft + 12 && x < g.w; x++) f.nose += Nose(g.At(x, y));
    return f;
}

// Holds `key` until the hero, found by his trousers, has gone `pixels` on
// the screen from where he stood, and lets go: how far he walks is what the
// window shows, not how long the key was down. False when he never did
// within the ceiling.
bool WalkThisFar(const Sandbox& box, const char* key, double pixels) {
    const Figure from = FindHero(GrabWindow(box), nullptr, 40, 6);
    if (!from.found) return false;
    EXPECT_TRUE(X(std::string("keydown ") + key));
    const bool far = Await([&] {
        const Figure f = FindHero(GrabWindow(box), nullptr, 40, 6);
        return f.found && std::hypot(f.x - from.x, f.y - from.y) >= pixels;
    });
    EXPECT_TRUE(X(std::string("keyup ") + key));
    return far;
}

// The dialogue window at 640 x 480: x 8..631, y 342..471.
constexpr int kDialX0 = 8, kDialX1 = 631, kDialY0 = 342, kDialY1 = 471;

// Inside the dialogue window (its frame left out) the scene is shaded: its
// brightest channel stays at most 150. Brighter pixels are the text's own (a
// ramp of a colour, with red well below green and blue for the villager)
// or white-grey (the next-page arrows, a found object's name); any other
// bright pixel is something drawn over the window.
struct TextRows {
    int over = 0, letters = 0;
};
TextRows CountTextRows(const Grab& p) {
    TextRows n;
    if (p.w != 640) return {1, 0};
    for (int y = kDialY0 + 3; y <= kDialY1 - 3; y++)
        for (int x = kDialX0 + 3; x <= kDialX1 - 3; x++) {
            const unsigned char* c = p.At(x, y);
            if (std::max({c[0], c[1], c[2]}) <= 150) continue;
            const bool ink = c[1] - c[0] > 40 && c[2] - c[0] > 40;
            const bool white = std::min({c[0], c[1], c[2]}) > 150;
            (ink || white ? n.letters : n.over)++;
        }
    return n;
}
void ExpectTextRowsClear(const Grab& p, const std::string& what, bool text = true) {
    const TextRows n = CountTextRows(p);
    EXPECT_EQ(n.over, 0) << what << ": drawn over the dialogue window";
    if (text) {
        EXPECT_GT(n.letters, 100) << what << ": no text";
    }
}

// The island's picture from this row down: above it the wagon runs along
// the island's far north all the time, so that only what changes below it
// tells whether the hero moves.
constexpr int kIslandNear = 165;

// A player at the keyboard who only looks at the window: he finds the hero
// on the screen, holds a key until what he sees says the step is done, and
// lets go. Every wait is for something on the screen, under a ceiling far
// above what a loaded machine takes.
struct Player {
    Sandbox& box;
    Figure hero;   // where he was last seen
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();

    Grab Look() const { return GrabWindow(box); }

    // Finds him by his trousers (nothing else in the rooms is of their
    // blue) and then his tunic around them; with his legs hidden (the bird
    // or the low wall in front of him), near where he was last seen.
    Figure See(const Grab& g) {
        const Figure legs = FindHero(g, nullptr, 40, 6);
        Figure f = legs.found ? FindHero(g, &legs) : FindHero(g, &hero);
        if (f.found) hero = f;
        return f;
    }

    // Waits until the hero shows and holds still (two looks 400 ms apart
    // find him in the same place): he stands.
    bool Stands(double seconds = 180) {
        Figure last;
        return WaitFor(seconds, [&] {
            const Figure now = See(Look());
            const bool still = now.found && last.found && std::abs(now.x - last.x) <= 0.3 &&
                               std::abs(now.y - last.y) <= 0.3 && now.nose == last.nose;
            last = now;
            return still;
        }, 400);
    }

    // How a held walk ended.
    enum class Walked { Stopped, WrongWay, Never };

    // Holds `key` until the hero, seen moving on the screen, stops against
    // something: he stays where he is (a hero who walks, or slides along
    // what he walks into, moves his place; one who is stopped stands, or
    // walks on the spot) over two seconds of looks in which the window drew
    // at least four new pictures, so that a loaded game slow to draw its
    // next picture is not taken for a stop. Once he has gone a dozen pixels,
    // `wrongWay` (from where he started, where he is) may end the walk
    // early. His path on the screen goes to *path (first and last place).
    template <typename Fn>
    Walked HoldWalk(std::pair<Figure, Figure>* path, Fn&& wrongWay, double seconds = 240, const char* key = "Up") {
        EXPECT_TRUE(Stands()) << "the hero is not to be seen standing before the walk";
        const Figure from = hero;
        EXPECT_TRUE(X(std::string("keydown ") + key));
        struct Seen {
            std::chrono::steady_clock::time_point at;
            Figure f;
            bool drawn;   // the window showed a picture other than the look before
        };
        std::vector<Seen> seen;
        Grab before = Look();
        bool judged = false, wrong = false;
        const bool stopped = WaitFor(seconds, [&] {
            Grab g = Look();
            const bool drawn = Changed(before, g) > 0.0;
            before = std::move(g);
            const Figure f = See(before);
            const auto now = std::chrono::steady_clock::now();
            if (!f.found) return false;
            seen.push_back({now, f, drawn});
            if (!judged && std::hypot(f.x - from.x, f.y - from.y) >= 12) {
                judged = true;
                if ((wrong = wrongWay(from, f))) return true;
            }
            // The looks back from the last one that find him within three
            // pixels of where it does (legs walking on the spot against two
            // walls stir him by up to two, a walk moves him by more than two
            // a look): two seconds of them with four new pictures among them.
            int drawnCount = 0;
            auto it = seen.rbegin();
            for (; it != seen.rend(); ++it) {
                if (std::abs(it->f.x - f.x) > 3.0 || std::abs(it->f.y - f.y) > 3.0) break;
                drawnCount += it->drawn;
            }
            const auto held = now - std::prev(it)->at;
            return held >= std::chrono::seconds(2) && drawnCount >= 4;
        }, 200);
        EXPECT_TRUE(X(std::string("keyup ") + key));
        Stands();
        if (path) *path = {from, hero};
        return wrong ? Walked::WrongWay : stopped ? Walked::Stopped : Walked::Never;
    }
    bool WalkUntilStopped(std::pair<Figure, Figure>* path = nullptr, double seconds = 240, const char* key = "Up") {
        return HoldWalk(path, [](const Figure&, const Figure&) { return false; }, seconds, key) == Walked::Stopped;
    }

    // One short press of `key` that turns him (on a loaded machine the game
    // may see it for a whole slow frame: the turn is looked at, not assumed),
    // and the wait until he stands again.
    void TapTurn(const char* key) {
        Press(key, 60);
        Stands();
        fprintf(stderr, "[walk] %s tapped: nose %d, tunic %d columns from (%d, %d)\n", key, hero.nose, hero.tunicColumns,
                hero.tunicLeft, hero.tunicTop);
    }

    // Taps `key`, a short press at a time, until the hero's nose shows
    // beside his head (`shows`) or is hidden again. False when that never
    // came.
    bool TurnUntilNose(const char* key, bool shows) {
        EXPECT_TRUE(Stands()) << "the hero is not to be seen standing before the turn";
        int same = 0, tapMs = 60;
        for (int tap = 0; tap < 80 && (hero.nose >= 2) != shows; tap++) {
            const Figure before = hero;
            Press(key, tapMs);
            const bool stands = Stands();
            fprintf(stderr, "[walk] %s tap %d of %d ms: %s, nose %d, tunic %d columns from (%d, %d)\n", key, tap, tapMs,
                    stands ? "stands" : "not still", hero.nose, hero.tunicColumns, hero.tunicLeft, hero.tunicTop);
            // A tap the loaded game did not see turns nothing: press longer.
            same = hero.tunicColumns == before.tunicColumns && hero.nose == before.nose ? same + 1 : 0;
            if (same >= 4) tapMs = std::min(tapMs * 3 / 2, 240), same = 0;
        }
        return (hero.nose >= 2) == shows;
    }

    // A picture taken on the way, kept as <name>.ppm in the sandbox and,
    // when ZARN_TEST_SHOTS names a folder, there too for a person to look at.
    const Grab& Keep(const Grab& p, const std::string& name) {
        std::string ppm = "P6 " + std::to_string(p.w) + " " + std::to_string(p.h) + " 255\n";
        ppm.append(p.rgb.begin(), p.rgb.end());
        std::vector<std::string> paths = {box.Path("walk-" + name + ".ppm")};
        if (const char* dir = getenv("ZARN_TEST_SHOTS"); dir && *dir) paths.push_back(std::string(dir) + "/" + name + ".ppm");
        for (const std::string& path : paths) std::ofstream(path, std::ios::binary) << ppm;
        // How far the walk came, and when: a slow step shows in the output.
        fprintf(stderr, "[walk] %s after %.0f s\n", name.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
        return p;
    }

    // The window's rows y0..y1 stay the same for a second: a page typed in,
    // a screen opened.
    Grab StillRows(int y0, int y1, double seconds = 60) {
        Grab last = Look();
        Grab now;
        WaitFor(seconds, [&] {
            now = Look();
            const bool still = Changed(last, now, y0, y1) == 0.0;
            last = now;
            return still;
        }, 1000);
        return last;
    }

    // With a walk key held on the island: true once what changes in the
    // picture from one look to the next stays in one small place for four
    // looks and four seconds (only he moves on the island's near part, whose
    // camera holds still while he stays inside the picture): his legs walk
    // on the spot against what stopped him, or he falls where he stands.
    bool WalksOnTheSpot(double seconds) {
        Grab last = Look(), now;
        std::vector<Change> changes;
        const auto walkStart = std::chrono::steady_clock::now();
        return WaitFor(seconds, [&] {
            now = Look();
            changes.push_back(Between(last, now, kIslandNear));
            last = now;
            if (changes.size() < 4 || std::chrono::steady_clock::now() - walkStart < std::chrono::seconds(4)) return false;
            // Two of the four at least showed a new picture: a loaded game
            // that drew nothing between looks has not shown him stopped.
            const Change& ref = changes[changes.size() - 4];
            int drawn = 0;
            for (size_t i = changes.size() - 4; i < changes.size(); i++) drawn += changes[i].pixels > 0;
            if (drawn < 2) return false;
            for (size_t i = changes.size() - 4; i < changes.size(); i++) {
                const Change& c = changes[i];
                if (c.pixels == 0) continue;
                if (ref.pixels == 0 || c.x1 - c.x0 > 30 || std::abs(c.Cx() - ref.Cx()) > 3 ||
                    std::abs(c.Cy() - ref.Cy()) > 3)
                    return false;
            }
            return true;
        }, 400);
    }

    // Nothing moves for a second and a half in the island's picture below
    // its far north but a standing hero's breath (at most a few pixels
    // differ, or only within a box of his chest's size): on the island,
    // where the camera holds still while the hero stays inside the picture,
    // he stands. The last look.
    Grab Still(double seconds = 120) {
        Grab last = Look(), now;
        int quiet = 0;
        WaitFor(seconds, [&] {
            now = Look();
            const Change c = Between(last, now, kIslandNear);
            quiet = c.pixels <= 8 || (c.x1 - c.x0 < 12 && c.y1 - c.y0 < 24) ? quiet + 1 : 0;
            last = now;
            return quiet >= 3;
        }, 500);
        return last;
    }
};

// ---- The options over the game, by keyboard ----------------------------------------------

// The tops of the rows of the options menu over a game (six rows about y
// 260) and of its languages menu (three rows), at 640 x 480.
constexpr int kOptionRows[] = {70, 126, 182, 238, 294, 350};   // back, display, volume, languages, advanced, controls
constexpr int kLanguageRows[] = {154, 210, 266};               // back, texts, voices

// A row's label: the pixels of the font's colour in the band its letters
// stand in (from 7 below the row's top, 40 rows), inside its frame.
using Ink = std::array<unsigned char, 3>;
std::vector<bool> Label(const Grab& g, int top, const Ink& ink) {
    std::vector<bool> m;
    if (g.w != 640) return m;
    for (int y = top + 7; y <= top + 46; y++)
        for (int x = 46; x <= 594; x++) m.push_back(memcmp(g.At(x, y), ink.data(), 3) == 0);
    return m;
}
int Letters(const std::vector<bool>& m) { return (int)std::count(m.begin(), m.end(), true); }

// The font's colour: the commonest light colour among the letters of a
// plain row (nothing else light is drawn in its band).
Ink FontColour(const Grab& g, int top) {
    std::map<Ink, int> seen;
    for (int y = top + 7; g.w == 640 && y <= top + 46; y++)
        for (int x = 46; x <= 594; x++) {
            const unsigned char* c = g.At(x, y);
            if (std::min({c[0], c[1], c[2]}) >= 150) seen[{c[0], c[1], c[2]}]++;
        }
    Ink best{255, 255, 255};
    int most = 0;
    for (const auto& [c, n] : seen)
        if (n > most) best = c, most = n;
    return best;
}

// One press of `key` in a menu, then the wait until row `top` is the
// highlighted one: its label drawn over the moving texture, another row's
// plain. False when that never showed.
bool MenuTo(const Sandbox& box, const char* key, const Grab& plain, int top) {
    Press(key, 150);
    return AwaitGrab(box, [&](const Grab& g) { return RowLit(plain, g, top); });
}

// Opened over the game with F4 after the villager's dialogue, the options
// label every row, their first (back to the game) too, highlighted or not;
// then in German, which the text-language row switches to (Right twice)
// and back (Left twice). Escape leaves them for the game.
void OptionsShowEveryLabel(Sandbox& box, const Grab& scene) {
    Press("F4", 150);
    Grab menu;
    ASSERT_TRUE(AwaitMenu(box, scene, kOptionRows, 0, &menu)) << "the options opened over the game\n" << box.Log();
    const Ink ink = FontColour(menu, kOptionRows[1]);
    ASSERT_GT(Letters(Label(menu, kOptionRows[1], ink)), 200) << "the display row is labelled";
    // English, highlighted, then plain once Down highlights the next row.
    const std::vector<bool> lit = Label(menu, kOptionRows[0], ink);
    EXPECT_GT(Letters(lit), 300) << "the highlighted first row has no label";
    ASSERT_TRUE(MenuTo(box, "Down", menu, kOptionRows[1])) << "Down";
    Grab g = GrabWindow(box);
    const std::vector<bool> english = Label(g, kOptionRows[0], ink);
    EXPECT_GT(Letters(english), 300) << "the plain first row has no label";
    // Down twice more to the languages, Return, Down to the texts' row and
    // Right twice: German.
    const Grab plainRows = g;
    ASSERT_TRUE(MenuTo(box, "Down", menu, kOptionRows[2]));
    ASSERT_TRUE(MenuTo(box, "Down", menu, kOptionRows[3]));
    Press("Return", 150);
    Grab languages;
    ASSERT_TRUE(AwaitMenu(box, Grab{}, kLanguageRows, 0, &languages)) << "the languages menu";
    ASSERT_TRUE(MenuTo(box, "Down", languages, kLanguageRows[1]));
    const std::vector<bool> textsEnglish = Label(GrabWindow(box), kLanguageRows[1], ink);
    for (int step = 0; step < 2; step++) {
        const std::vector<bool> before = Label(GrabWindow(box), kLanguageRows[1], ink);
        Press("Right", 150);
        EXPECT_TRUE(AwaitGrab(box, [&](const Grab& now) { return Label(now, kLanguageRows[1], ink) != before; }))
            << "the text language changed";
    }
    EXPECT_NE(Label(GrabWindow(box), kLanguageRows[1], ink), textsEnglish);
    // Escape: the options again, in German, the languages row highlighted.
    Press("Escape", 150);
    // Back once its rows are drawn again: the languages row highlighted,
    // the display row's label whole.
    const auto optionsBack = [&](const Grab& now) {
        return RowLit(plainRows, now, kOptionRows[3]) && Letters(Label(now, kOptionRows[1], ink)) > 200;
    };
    ASSERT_TRUE(AwaitGrab(box, optionsBack, &g)) << "back in the options";
    const std::vector<bool> german = Label(g, kOptionRows[0], ink);
    EXPECT_GT(Letters(german), 300) << "the plain first row has no label in German";
    EXPECT_NE(german, english) << "the first row's German label is the English one";
    // Back to English the same way, and out to the game.
    Press("Return", 150);
    ASSERT_TRUE(AwaitMenu(box, Grab{}, kLanguageRows, 1, &languages)) << "the languages menu again";
    for (int step = 0; step < 2; step++) {
        const std::vector<bool> before = Label(GrabWindow(box), kLanguageRows[1], ink);
        Press("Left", 150);
        EXPECT_TRUE(AwaitGrab(box, [&](const Grab& now) { return Label(now, kLanguageRows[1], ink) != before; }));
    }
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& now) { return Label(now, kLanguageRows[1], ink) == textsEnglish; }))
        << "English again";
    Press("Escape", 150);
    ASSERT_TRUE(AwaitGrab(box, optionsBack)) << "back in the options";
    Press("Escape", 150);
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& now) { return Changed(scene, now, kIslandNear) < 0.05; }))
        << "the island is back";
}

// The island shows: its sky across the top of the window, where a room
// leaves black.
bool IslandShows(const Grab& g) { return g.w > 0 && DarkShare(g, 0, 8, 16) < 0.2; }

// The walk-through of the README ("Playing"), played in a real window under a
// virtual X server with the keyboard alone, as a new player would: no console,
// no teleport, no trace. It presses the keys the README names, and ends each
// press on what the window shows: the hero found by his blue trousers and
// green tunic, a walk held until he stops against something, a turn tapped
// until he turns his side to the viewer, the dialogue window, the island's
// sky. Every wait is for a state, with generous ceilings. The facts a player
// sees that the picture alone cannot tell (the ball found, one blow in the
// hall, the clover) are checked in the log at the end; the quit keeps the
// game for the next start, whose menu offers to resume it.
TEST(PlayX11, TheReadmesWalkThroughWithTheKeyboardAlone) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    const char* display = std::getenv("DISPLAY");
    Sandbox box;
    // ZARN_WALK_RECORD names a file to record the session in, for a replay.
    std::vector<std::string> more;
    if (const char* rec = getenv("ZARN_WALK_RECORD"); rec && *rec) more = {"--record", rec};
    pid_t pid = StartAsAFirstRun(box, display, more);
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    Player me{box, Figure{}};
    auto log = [&] { return box.Log(); };

    // 1. A first run: the intro plays and the house comes, with the hero
    // standing in it. The window takes the keyboard; the pointer stays in a
    // corner.
    EXPECT_TRUE(FocusTheWindow());
    ASSERT_TRUE(WaitFor(300, [&] { return me.Stands(1); }, 100)) << "the house with the hero\n" << log();
    const Grab start = me.Keep(me.Look(), "start");
    EXPECT_FALSE(IslandShows(start));

    // 2. Up held: he walks toward the upper right of the screen (north) until
    // the chest ahead of him stops him.
    std::pair<Figure, Figure> path;
    ASSERT_TRUE(me.WalkUntilStopped(&path)) << "the chest stopped him\n" << log();
    const Grab atChest = me.Keep(me.Look(), "at-chest");
    ASSERT_GT(path.first.tunicColumns, 0) << "his tunic at the start";
    ASSERT_GT(path.second.tunicColumns, 0) << "his tunic above the chest";
    // His tunic's corner moved: north is 24 pixels right and 12 up for the
    // 508 units from his start up to the chest.
    double dx = path.second.tunicLeft - path.first.tunicLeft, dy = path.second.tunicTop - path.first.tunicTop;
    EXPECT_GT(dx, 15) << "north is to the right of the screen: " << dx << ", " << dy;
    EXPECT_LT(dx, 35) << "stopped by the chest, a few steps ahead: " << dx << ", " << dy;
    EXPECT_LT(dy, -0.3 * dx) << "and up, at half the slope: " << dx << ", " << dy;
    EXPECT_GT(dy, -0.7 * dx) << "and up, at half the slope: " << dx << ", " << dy;

    // 3. Space opens it: the magic ball shows over the scene with its name
    // in a box at the foot of the screen until Space closes it, and then the
    // whole scene is back (nothing stays black below the dialogue row, y 345
    // and down at 640 x 480).
    Press("space");
    Grab found;
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(atChest, g, kDialY0, kDialY1) > 0.3; }, &found))
        << "the chest's picture\n" << log();
    me.Keep(found, "found");
    Press("space");
    ASSERT_TRUE(WaitFor(120, [&] { return Changed(found, me.Look(), kDialY0, kDialY1) > 0.3; }))
        << "the picture did not close";
    ASSERT_TRUE(me.Stands()) << "the scene is back with the hero";
    // The view has turned to him for the ball: where he stands now is where
    // his way to the door is measured from.
    const Figure atTheChest = me.hero;
    ASSERT_GT(atTheChest.tunicColumns, 0) << "his tunic above the chest";
    const Grab afterChest = me.Keep(me.Look(), "after-chest");
    EXPECT_LT(DarkShare(afterChest, 360, 479, 8), 0.5) << "the lower part of the screen stays black after the chest";

    // 4. The inventory (Shift) opens over the scene and Escape closes it.
    Press("Shift_L");
    Grab inventory;
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(afterChest, g) > 0.3; }, &inventory))
        << "the inventory";
    me.Keep(inventory, "inventory");
    Press("Escape");
    EXPECT_TRUE(WaitFor(120, [&] { return Changed(afterChest, me.Look()) < 0.05; })) << "the inventory did not close";

    // 5. Right, in short taps, until his nose shows at the right of his head
    // (he turns from the upper right toward the right of the screen). Up held
    // then takes him along the chest's front past its right side and on
    // toward the right of the screen, up to the north wall before the door
    // or, turned further, against the low wall, along which he slides slowly
    // up the screen into the corner there, where he stops (a slide is no
    // stop: Up stays held through it). He is steered by what the window shows, as a player steers, for
    // a tap may turn him by a little or, on a loaded machine whose game sees
    // it for a whole slow frame, by a lot: should he stay against the chest
    // (faced too squarely), Up is let go and Right tapped again; should he
    // head down the screen more steeply than toward its lower right (east,
    // past which he would miss the low wall), Up is let go and Left tapped.
    ASSERT_TRUE(me.Stands());
    EXPECT_LT(me.hero.nose, 2) << "he faces away from the viewer at the chest";
    ASSERT_TRUE(me.TurnUntilNose("Right", true)) << "his nose never showed";
    me.Keep(me.Look(), "nose");
    const auto pastEast = [](const Figure& from, const Figure& now) {
        const double wx = now.x - from.x, wy = now.y - from.y;
        return wx <= 0 || wy > 0.75 * wx;
    };
    bool atTheWall = false;
    for (int leg = 0; leg < 20 && !atTheWall; leg++) {
        std::pair<Figure, Figure> walked;
        const Player::Walked how = me.HoldWalk(&walked, pastEast);
        const double moved = std::hypot(walked.second.x - walked.first.x, walked.second.y - walked.first.y);
        fprintf(stderr, "[walk] leg %d: %s, moved %.0f px to (%.0f, %.0f)\n", leg,
                how == Player::Walked::WrongWay ? "past east" : how == Player::Walked::Stopped ? "stopped" : "never stopped",
                moved, walked.second.x, walked.second.y);
        ASSERT_NE(how, Player::Walked::Never) << "the wall stopped him\n" << log();
        if (how == Player::Walked::WrongWay) me.TapTurn("Left");
        else if (moved < 12) me.TapTurn("Right");
        else atTheWall = true, path = {atTheChest, walked.second};
    }
    ASSERT_TRUE(atTheWall) << "steered to the wall\n" << log();
    const Grab atWall = me.Keep(me.Look(), "at-wall");
    // Only turned since the chest stopped him (the bird, passing in front of
    // him, may hide his tunic while he turns): his way is measured from there.
    ASSERT_GT(path.second.tunicColumns, 0) << "his tunic at the wall";
    dx = path.second.tunicLeft - atTheChest.tunicLeft, dy = path.second.tunicTop - atTheChest.tunicTop;
    // From before the chest (3072, 2564) to the north wall before the door
    // (x 3300..3996, z 612): 105 to 135 pixels right and 24 to 40 up.
    EXPECT_GT(dx, 95) << "past the chest and on to the wall before the door: " << dx << ", " << dy << " (tunic from "
                      << atTheChest.tunicLeft << ", " << atTheChest.tunicTop << " to " << path.second.tunicLeft << ", "
                      << path.second.tunicTop << ")";
    EXPECT_LT(dx, 150) << dx << ", " << dy;
    EXPECT_LT(dy, -15) << "up the screen: " << dx << ", " << dy;
    EXPECT_GT(dy, -50) << dx << ", " << dy;

    // Space there: the villager's talk. Its first page, looked at while it
    // is typed in and the villager talks (the scene behind is redrawn for his
    // animation), and once it stands.
    Press("space");
    Grab page;
    ASSERT_TRUE(WaitFor(120, [&] {
        const TextRows n = CountTextRows(page = me.Look());
        return n.over == 0 && n.letters > 0;
    })) << "the dialogue window never showed its text alone\n" << log();
    for (int k = 0; k < 8; k++) {
        page = me.Look();
        ExpectTextRowsClear(page, "the villager's first page, look " + std::to_string(k), false);
        usleep(250000);
    }
    page = me.Keep(me.StillRows(kDialY0, kDialY1), "page");
    ExpectTextRowsClear(page, "the villager's first page");
    EXPECT_GT(Changed(atWall, page, kDialY0, kDialY1), 0.3) << "the dialogue window shows";
    // Two pages, then the question: the first answer ("Yes") with Enter.
    Grab shown = page;
    for (int k = 0; k < 2; k++) {
        Press("space");
        EXPECT_TRUE(WaitFor(120, [&] { return Changed(shown, me.Look(), kDialY0, kDialY1) > 0.001; }))
            << "page " << k;
        shown = me.StillRows(kDialY0, kDialY1);
    }
    me.Keep(shown, "question");
    ExpectTextRowsClear(shown, "the villager's question");
    // Yes: the question's rows at the top of the screen go, the slate is
    // handed over and the door opens. Standing in its way, right against the
    // north wall, he is taken through into the hall at once, with no key
    // held; a step short of it he stays, and Up held walks him through. The
    // hall shows once the picture is another and holds the hero still.
    Press("Return");
    ASSERT_TRUE(WaitFor(120, [&] { return Changed(shown, me.Look(), 10, 120) > 0.3; }))
        << "the question did not close";
    Grab hall;
    const auto inTheHall = [&] { return Changed(atWall, hall = me.Look(), 0, 330) > 0.3 && !IslandShows(hall); };
    if (!WaitFor(20, inTheHall, 200)) {
        fprintf(stderr, "[walk] not taken through at once: Up held through the opened door\n");
        EXPECT_TRUE(X("keydown Up"));
        const bool through = WaitFor(180, inTheHall, 200);
        EXPECT_TRUE(X("keyup Up"));
        ASSERT_TRUE(through) << "Up held did not take him through the opened door\n" << log();
    }
    ASSERT_TRUE(WaitFor(180, [&] { return inTheHall() && me.Stands(2); }, 200))
        << "the opened door did not take him into the hall\n" << log();
    me.Keep(me.Look(), "hall");

    // 6. In the hall, Up held walks him on up the hall past its enemy, who
    // comes to him and strikes once, and out onto the island: its sky shows.
    EXPECT_TRUE(X("keydown Up"));
    Grab island;
    const bool onIsland = WaitFor(240, [&] { return IslandShows(island = me.Look()); }, 200);
    EXPECT_TRUE(X("keyup Up"));
    ASSERT_TRUE(onIsland) << "onto the island\n" << log();
    island = me.Keep(me.Still(), "island");

    // Past the README's steps, on the way: the options over the game.
    ASSERT_NO_FATAL_FAILURE(OptionsShowEveryLabel(box, island));
    island = me.Still();

    // 7. Up held walks him on north over the low slab until the buggy stops
    // him; let go when he walks on the spot.
    EXPECT_TRUE(X("keydown Up"));
    const bool atBuggy = me.WalksOnTheSpot(240);
    EXPECT_TRUE(X("keyup Up"));
    EXPECT_TRUE(atBuggy) << "the buggy stopped him\n" << log();
    const Grab buggy = me.Keep(me.Still(), "at-buggy");
    EXPECT_GT(Differing(island, buggy), 40u) << "the hero walked on north";
    // Space beside it takes its wheel, and again at the wheel gets him out:
    // each time the picture changes where he is and holds still again.
    Press("space");
    Grab wheel;
    EXPECT_TRUE(WaitFor(120, [&] { return Differing(buggy, wheel = me.Still(30)) > 8; }, 200)) << "into the buggy";
    me.Keep(wheel, "at-wheel");
    Press("space");
    Grab out;
    EXPECT_TRUE(WaitFor(120, [&] { return Differing(wheel, out = me.Still(30)) > 8; }, 200)) << "out of the buggy";
    me.Keep(out, "out-of-buggy");

    // 8. Out of the buggy he already faces west: Up held walks him into the
    // dark pool. Its ground is deadly: he falls where he stands, and Up is
    // let go. The clover then brings him back at his last safe place, the
    // slab east of the pool, and the picture holds still again. Up is let go as soon as the game says he fell: held on through the
    // clover's return on a loaded machine, it would walk him into the pool
    // again, with no clover left.
    EXPECT_TRUE(X("keydown Up"));
    const bool fell = WaitFor(240, [&] { return log().find("[obj] the hero fell") != std::string::npos; }, 100);
    EXPECT_TRUE(X("keyup Up"));
    EXPECT_TRUE(fell) << "he fell in the pool\n" << log();
    me.Keep(me.Still(), "after-pool");

    // 9. Escape, then the menu's last row quits; the game left is kept.
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << "quit from the menu ended the program\n" << end.report;
    EXPECT_TRUE(fs::exists(box.Path("user/save/current.zrn"))) << "the game left for the menu is kept to resume";

    // What the player saw, as the log tells it: a first run opened no menu
    // before the game; the chest gave the ball; the hall's enemy struck once
    // and the hero did not die there; he took and left the buggy; he fell
    // once, in the pool, and the clover brought him back east of it.
    const std::string run = log();
    // Beside the pictures kept for a person to look at, the log they go with.
    if (const char* dir = getenv("ZARN_TEST_SHOTS"); dir && *dir) std::ofstream(std::string(dir) + "/log.txt") << run;
    EXPECT_EQ(Count(run, kMenuShown), 1u) << "the only menu is the one that quit\n" << run;
    EXPECT_NE(run.find("[cube] scene 1,"), std::string::npos) << run;
    EXPECT_NE(run.find("[cube] scene 2,"), std::string::npos) << run;
    EXPECT_NE(run.find("takes the buggy's wheel"), std::string::npos) << run;
    EXPECT_NE(run.find("leaves the buggy"), std::string::npos) << run;
    EXPECT_EQ(Count(run, "the hero fell"), 1u) << run;
    const std::string revived = "clover: back in scene 2 at (";
    const size_t at = run.find(revived);
    ASSERT_NE(at, std::string::npos) << run;
    EXPECT_GE(strtol(run.c_str() + at + revived.size(), nullptr, 10), 27 * 512) << "back east of the pool";
    EXPECT_EQ(run.find("no checkpoint"), std::string::npos) << run;

    // The next start opens the menu on "Resume game", with "New game" right
    // below it (and "Load a game" below that: the autosave of the rooms
    // entered is listed), five rows where the menu over a game has them.
    pid = box.Start({"--game-dir", box.Path("game")}, WindowEnv());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    EXPECT_TRUE(FocusTheWindow());
    Grab menu;
    ASSERT_TRUE(AwaitStartMenu(box, kGameMenuRows, &menu)) << "the menu showed whole";
    me.Keep(menu, "menu-again");
    // The highlighted row is the one whose texture moves: the top row,
    // "Resume game", while the others hold still.
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowChanged(menu, g, kGameMenuRows[0]) > 0.01; }))
        << "the menu opens on its top row";
    Press("Down");
    Grab down;
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kGameMenuRows[1]); }, &down))
        << "new game is the second row";
    EXPECT_LT(RowChanged(menu, down, kGameMenuRows[2]), 0.01) << "Down once went from the top row to new game";
    kill(pid, SIGTERM);
    AwaitExit(box, pid);
}

// ---- The fight and the thrown ball, as the README's fighting paragraph tells them ----

// Pixels of the hall's enemy: his dark red tunic. The hero's nose is the only
// other such red in the hall, a few pixels.
int EnemyPixels(const Grab& g) {
    int n = 0;
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) n += Nose(g.At(x, y));
    return n;
}

// Where the enemy is in a picture: the middle of his dark red pixels, those
// of the hero's nose (around the top of his tunic) left out.
struct EnemySeen {
    bool found = false;
    double x = 0, y = 0;
    int pixels = 0;
};
EnemySeen FindEnemy(const Grab& g, const Figure& hero) {
    EnemySeen e;
    double sx = 0, sy = 0;
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) {
            if (!Nose(g.At(x, y))) continue;
            if (hero.found && x >= hero.tunicLeft - 2 && x <= hero.tunicLeft + 14 && y >= hero.tunicTop - 16 &&
                y <= hero.tunicTop + 2)
                continue;
            sx += x, sy += y, e.pixels++;
        }
    e.found = e.pixels > 40;
    if (e.found) e.x = sx / e.pixels, e.y = sy / e.pixels;
    return e;
}

// Grabs of the window many times a second, fast enough to follow a thrown
// ball (import takes a good part of a second a picture): the X server's own
// copy of the window. Without Xlib at build time, import's grabs.
struct FastLooks {
    const Sandbox& box;
#ifdef ZARN_TEST_XLIB
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    static int Ignore(Display*, XErrorEvent*) { return 0; }
    explicit FastLooks(const Sandbox& b) : box(b) {
        // A window gone between the search and the grab is an error the
        // default handler would end the test with: no grab then.
        XSetErrorHandler(Ignore);
        if (FILE* f = popen("xdotool search --name Zarnholt 2>/dev/null | head -n 1", "r")) {
            char line[64] = {};
            if (fgets(line, sizeof line, f)) window = (Window)strtoul(line, nullptr, 10);
            pclose(f);
        }
    }
    ~FastLooks() {
        if (display) XCloseDisplay(display);
    }
    Grab Look() {
        Grab g;
        XWindowAttributes a;
        if (!display || !window || !XGetWindowAttributes(display, window, &a)) return GrabWindow(box);
        XImage* im = XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
        if (!im) return GrabWindow(box);
        g.w = a.width, g.h = a.height;
        g.rgb.resize((size_t)g.w * g.h * 3);
        // 32-bit pixels are read in place: a call a pixel makes the looks
        // slower than the ball's return on a loaded machine.
        const bool direct = im->bits_per_pixel == 32 && im->byte_order == LSBFirst;
        for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++) {
                unsigned long p;
                if (direct) {
                    const unsigned char* q = (const unsigned char*)im->data + (size_t)y * im->bytes_per_line + 4 * (size_t)x;
                    p = (unsigned long)q[0] | (unsigned long)q[1] << 8 | (unsigned long)q[2] << 16 | (unsigned long)q[3] << 24;
                } else {
                    p = XGetPixel(im, x, y);
                }
                unsigned char* c = g.rgb.data() + 3 * ((size_t)y * g.w + x);
                c[0] = (unsigned char)((p & im->red_mask) >> __builtin_ctzl(im->red_mask));
                c[1] = (unsigned char)((p & im->green_mask) >> __builtin_ctzl(im->green_mask));
                c[2] = (unsigned char)((p & im->blue_mask) >> __builtin_ctzl(im->blue_mask));
            }
        XDestroyImage(im);
        return g;
    }
#else
    explicit FastLooks(const Sandbox& b) : box(b) {}
    Grab Look() { return GrabWindow(box); }
#endif
};

// Where the ball is in a look: the densest small cluster of pixels that
// differ from the picture before the throw, away from the hero (his arm
// swings). The sparkles the ball leaves where it turns back are too sparse
// to count. found false when there is none.
struct BallSeen {
    bool found = false;
    double x = 0, y = 0, t = 0;
};
BallSeen FindBall(const Grab& before, const Grab& now, const Figure& hero) {
    BallSeen b;
    if (before.w == 0 || before.w != now.w || before.h != now.h) return b;
    const int w = now.w, h = now.h;
    std::vector<int> sum((size_t)(w + 1) * (h + 1), 0);   // running count of changed pixels
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool nearHero = std::abs(x - hero.x) <= 22 && y >= hero.y - 50 && y <= hero.y + 22;
            const int changed = !nearHero && memcmp(before.At(x, y), now.At(x, y), 3) != 0;
            sum[(size_t)(y + 1) * (w + 1) + x + 1] =
                changed + sum[(size_t)y * (w + 1) + x + 1] + sum[(size_t)(y + 1) * (w + 1) + x] - sum[(size_t)y * (w + 1) + x];
        }
    auto in = [&](int x0, int y0, int x1, int y1) {   // changed pixels in [x0, x1) x [y0, y1)
        x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(w, x1), y1 = std::min(h, y1);
        if (x1 <= x0 || y1 <= y0) return 0;
        return sum[(size_t)y1 * (w + 1) + x1] - sum[(size_t)y0 * (w + 1) + x1] - sum[(size_t)y1 * (w + 1) + x0] +
               sum[(size_t)y0 * (w + 1) + x0];
    };
    // The 8 x 8 window holding most changed pixels: the ball fills 40 or more
    // of its 64, the sparkles fewer.
    int best = 0, bx = 0, by = 0;
    for (int y = 0; y + 8 <= h; y += 2)
        for (int x = 0; x + 8 <= w; x += 2) {
            const int n = in(x, y, x + 8, y + 8);
            if (n > best) best = n, bx = x, by = y;
        }
    if (best < 40) return b;
    b.found = true, b.x = bx + 4, b.y = by + 4;
    return b;
}

// The hall's enemy felled as the README tells it, in a real window by the
// keyboard alone, from where the house's door brings the hero into the hall
// (facing up the hall, the enemy at its post), then the ball thrown. The
// save is made there in a headless run (the chest opened for the ball, then
// the hall entered where the door leads). In the window no key is pressed
// until the enemy, seen coming, has struck and stays against the hero: his
// picture holds still beside the hero's, to the lower right of it (east, the
// side he came to). F7 makes the hero aggressive; Right in short taps turns
// him until his nose shows at the right of his head (toward the lower right,
// the enemy); Space held strikes until the enemy, staggering, falls and is
// gone from the floor. Then a tap of Left Alt throws the ball, followed look
// by look: it flies off, comes down and bounces up again while still going
// away, and comes back to him.
TEST(PlayX11Fight, TheHallsEnemyFallsToHeldSpaceAndTheThrownBallBouncesAndComesBack) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    Sandbox box;
    box.MakeGameData("game");
    // The save: the chest opened in the house (the ball and its magic), then
    // the hall with the hero where the door from the house's corner brings
    // him, facing up the hall, before the enemy has left its post.
    const Result made =
        box.Run({"--headless", "--no-autosave", "--fixed-dt", "20", "--game-dir", box.Path("game"), "--exec",
                 "cube 0", "--exec-at", "5", "input up 60", "--exec-at", "80", "input action 5", "--exec-at", "120",
                 "cube 1", "--exec-at", "122",
                 "teleport " + std::to_string(fixture::kHallEntryX) + " 256 4708 2048; savebug hall", "--tick",
                 "125", "--exit"});
    ASSERT_EQ(made.status, 0) << made.err;
    fs::create_directories(box.Path("user/save"));
    fs::rename(box.Path("user/save/bugs/hall.zrn"), box.Path("user/save/hall.zrn"));
    fs::remove(box.Path("user/save/current.zrn"));

    pid_t pid = box.Start({"--game-dir", box.Path("game"), "hall"}, WindowEnv());
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    Player me{box, Figure{}};
    auto log = [&] { return box.Log(); };
    EXPECT_TRUE(FocusTheWindow());

    // The hall with the hero standing at the door and the enemy in it.
    Grab hall;
    ASSERT_TRUE(WaitFor(300, [&] { return EnemyPixels(hall = me.Look()) > 40 && me.Stands(2); }, 200))
        << "the hall with its enemy\n" << log();
    me.Keep(hall, "fight-door");
    const Figure atDoor = me.hero;
    EXPECT_LT(atDoor.nose, 2) << "he faces up the hall, away from the viewer";

    // No key: the enemy comes to him, strikes, and stays against him. He is
    // there once his picture has held within a few pixels of one place next
    // to the hero's over two seconds of looks with four new pictures among
    // them (he walks on the spot against the hero: his legs stir).
    struct Seen {
        std::chrono::steady_clock::time_point at;
        EnemySeen e;
        bool drawn;
    };
    std::vector<Seen> looks;
    Grab lastLook = me.Look(), against;
    const bool came = WaitFor(240, [&] {
        Grab g = me.Look();
        const bool drawn = Changed(lastLook, g) > 0.0;
        lastLook = g;
        me.See(g);
        const EnemySeen e = FindEnemy(g, me.hero);
        if (!e.found) return false;
        looks.push_back({std::chrono::steady_clock::now(), e, drawn});
        // Against him: 200 units east of him, about 10 pixels on the screen
        // (the one blow leaves it 600 away, three times as far).
        if (std::hypot(e.x - me.hero.x, e.y - me.hero.y) > 18) return false;
        int drawnCount = 0;
        auto it = looks.rbegin();
        for (; it != looks.rend(); ++it) {
            if (std::abs(it->e.x - e.x) > 4.0 || std::abs(it->e.y - e.y) > 4.0) break;
            drawnCount += it->drawn;
        }
        against = g;
        return looks.back().at - std::prev(it)->at >= std::chrono::seconds(2) && drawnCount >= 4;
    }, 200);
    ASSERT_TRUE(came) << "the enemy came against him\n" << log();
    me.Keep(against, "fight-against");
    const EnemySeen enemyAt = FindEnemy(against, me.hero);
    EXPECT_GT(enemyAt.x, me.hero.x) << "the enemy stands at his right";
    EXPECT_GT(enemyAt.y, me.hero.y - 20) << "to the lower right: east of him";
    const int enemy = EnemyPixels(against);
    // Beside his head there is no red of the enemy's that would pass for
    // his nose: the nose that shows after the turn is his own.
    ASSERT_TRUE(me.Stands());
    ASSERT_LT(me.hero.nose, 2) << "red beside his head before he turned";

    // F7, then Right in short taps until his nose shows: he faces the enemy.
    Press("F7");
    ASSERT_TRUE(me.TurnUntilNose("Right", true)) << "his nose never showed\n" << log();
    me.Keep(me.Look(), "fight-facing");

    // Space held: he strikes until the enemy falls and is gone.
    EXPECT_TRUE(X("keydown space"));
    Grab last;
    const bool felled = WaitFor(60, [&] { return EnemyPixels(last = me.Look()) < enemy / 8; }, 100);
    EXPECT_TRUE(X("keyup space"));
    me.Keep(last, "fight-felled");
    ASSERT_TRUE(felled) << "the enemy never fell: " << EnemyPixels(last) << " of his " << enemy << " pixels\n" << log();

    // Return centres the view on him for the throw.
    Press("Return");
    ASSERT_TRUE(me.Stands()) << "the view centred on him";

    // The ball: a tap of Left Alt, then looks as fast as the window gives
    // them until it has been gone for two seconds after flying.
    // The sparks of the last blow die away first.
    EXPECT_TRUE(AwaitStill(box)) << "the hall holds still after the fight";
    ASSERT_TRUE(me.Stands()) << "he stands after the fight";
    const Figure hero = me.hero;
    FastLooks fast(box);
    const Grab before = fast.Look();
    me.Keep(before, "ball-before");
    const auto start = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Press("Alt_L", 150);
    std::vector<BallSeen> path;
    double lastSeen = -1;
    // New pictures the game drew while the ball was seen: a loaded machine
    // may draw too few to show a bounce of under a second.
    int drawn = 0;
    Grab previous = before;
    for (Deadline more(60000); more && (lastSeen < 0 || since() - lastSeen < 2.0);) {
        const Grab g = fast.Look();
        BallSeen b = FindBall(before, g, hero);
        b.t = since();
        if (b.found) {
            if (!path.empty() && g.rgb != previous.rgb) drawn++;
            path.push_back(b), lastSeen = b.t;
            if (path.size() % 8 == 1) me.Keep(g, "ball-" + std::to_string(path.size()));
        }
        previous = g;
    }
    std::string track;
    for (const BallSeen& b : path) {
        char line[80];
        snprintf(line, sizeof line, " %.2fs:(%.0f,%.0f)", b.t, b.x, b.y);
        track += line;
    }
    fprintf(stderr, "[ball] hero at (%.0f, %.0f); seen%s\n", hero.x, hero.y, track.c_str());
    // The ball's way: the looks that found it near where the look before or
    // after found it, for the time between them. A lone find far from both is
    // something else that changed (the sparkles left where the ball turned),
    // neither the ball's farthest point nor its bounce.
    auto from = [&](const BallSeen& b) { return std::hypot(b.x - hero.x, b.y - hero.y); };
    std::vector<BallSeen> way;
    for (size_t i = 0; i < path.size(); i++) {
        auto near = [&](size_t j) {
            return std::hypot(path[i].x - path[j].x, path[i].y - path[j].y) <= 30 + 100 * std::abs(path[i].t - path[j].t);
        };
        if ((i > 0 && near(i - 1)) || (i + 1 < path.size() && near(i + 1))) way.push_back(path[i]);
    }
    double far = 0;
    size_t farAt = 0;
    for (size_t i = 0; i < way.size(); i++)
        if (from(way[i]) > far) far = from(way[i]), farAt = i;
    EXPECT_GT(far, 40) << "the ball flew off:" << track;
    EXPECT_LT(lastSeen, since() - 1.5) << "the ball is gone";
    // Its bounce lasts under a second and its way back a fraction of one: a
    // window drawing fewer than 8 pictures a second while the ball flies
    // cannot show them, as it would not to a player (the headless ball tests
    // follow both tick by tick).
    const double flight = path.empty() ? 0 : path.back().t - path.front().t;
    if (flight <= 0 || drawn < 8 * flight) {
        fprintf(stderr, "[ball] %d new pictures in %.1f s of flight: too few to follow its bounce and return\n", drawn,
                flight);
        kill(pid, SIGTERM);
        AwaitExit(box, pid);
        return;
    }
    // A bounce: the ball comes down and goes up again (screen y grows, then
    // shrinks) while it still goes away from him.
    bool bounced = false;
    for (size_t j = 1; j + 1 < way.size() && j <= farAt && !bounced; j++)
        for (size_t i = 0; i < j && !bounced; i++)
            for (size_t k = j + 1; k < way.size() && !bounced; k++)
                bounced = way[j].y >= way[i].y + 3 && way[j].y >= way[k].y + 3 && from(way[k]) > from(way[j]);
    EXPECT_TRUE(bounced) << "the ball bounced:" << track;
    // Back: after its farthest, it is seen again at most half as far from
    // him, and then it is gone. It flies back fast: on a loaded machine one
    // look may be all that finds it, so every look after the farthest counts.
    bool back = false;
    for (const BallSeen& b : path) back |= !way.empty() && b.t > way[farAt].t && from(b) < far / 2;
    EXPECT_TRUE(back) << "the ball came back:" << track;

    kill(pid, SIGTERM);
    AwaitExit(box, pid);
}

// ---- The holomap, from its key ----------------------------------------------------------

// Share of the pixels within `r0`..`r1` of (cx, cy), above row `below`, that
// are lit (a channel above 24).
double LitShare(const Grab& g, int cx, int cy, int r0, int r1, int below) {
    if (g.w == 0) return 0.0;
    size_t lit = 0, all = 0;
    for (int y = std::max(0, cy - r1); y <= cy + r1 && y < std::min(g.h, below); y++)
        for (int x = std::max(0, cx - r1); x <= cx + r1 && x < g.w; x++) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d2 < r0 * r0 || d2 > r1 * r1) continue;
            const unsigned char* c = g.At(x, y);
            all++;
            lit += std::max({c[0], c[1], c[2]}) > 24;
        }
    return all ? (double)lit / (double)all : 0.0;
}

// The globe as the window shows it at 640 x 480 once its opening zoom has
// settled: a lit disc about 130 pixels across its radius around (320, 220),
// and black around it up to the message window at the foot (row 425).
bool GlobeShows(const Grab& g) {
    return g.w == 640 && LitShare(g, 320, 220, 0, 100, 425) > 0.95 && LitShare(g, 320, 220, 185, 260, 425) < 0.01;
}

// The plan of the hero's island as the window shows it: the generated plans
// mark their island's number with white blocks at their top left (one for
// island 0, the house's: x 20..27, y 20..29), which nothing else draws there.
bool PlanShows(const Grab& g) {
    if (g.w != 640) return false;
    for (int y = 21; y <= 28; y++)
        for (int x = 21; x <= 26; x++)
            if (std::min({g.At(x, y)[0], g.At(x, y)[1], g.At(x, y)[2]}) < 150) return false;
    const unsigned char* c = g.At(36, 25);
    return std::min({c[0], c[1], c[2]}) < 150 && LitShare(g, 320, 240, 0, 150, 425) > 0.95;
}

// A new game's hero holds the holomap: H opens it over the house, as the
// README's key table says, and shows the globe; Space zooms into the plan of
// his island and Space again goes back to the globe; H leaves it, and the
// house is back with the hero in it.
TEST(PlayX11, HOpensTheHolomapOnANewGameAndHLeavesIt) {
    if (const char* why = NoWindow()) GTEST_SKIP() << why;
    const char* display = std::getenv("DISPLAY");
    Sandbox box;
    pid_t pid = StartAsAFirstRun(box, display);
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    Player me{box, Figure{}};
    EXPECT_TRUE(FocusTheWindow());
    // The walk-through's start: the intro, then the house with the hero standing.
    ASSERT_TRUE(WaitFor(300, [&] { return me.Stands(1); }, 100)) << "the house with the hero\n" << box.Log();
    const Grab house = me.Keep(me.Look(), "holo-house");
    EXPECT_FALSE(GlobeShows(house));

    Press("h");
    Grab globe;
    ASSERT_TRUE(AwaitGrab(box, GlobeShows, &globe)) << "the globe showed\n" << box.Log();
    me.Keep(globe, "holo-globe");
    // It stays while nothing is pressed.
    ASSERT_TRUE(AwaitStill(box, GlobeShows, &globe)) << "the globe holds";

    Press("space");
    Grab plan;
    ASSERT_TRUE(AwaitGrab(box, PlanShows, &plan)) << "the plan of his island showed\n" << box.Log();
    me.Keep(plan, "holo-plan");
    EXPECT_FALSE(GlobeShows(plan));
    Press("space");
    ASSERT_TRUE(AwaitGrab(box, GlobeShows, &globe)) << "back on the globe\n" << box.Log();
    ASSERT_TRUE(AwaitStill(box, GlobeShows, &globe)) << "the globe holds";

    Press("h");
    // The camera is centred on him again: the room may show a little moved.
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return !GlobeShows(g) && FindHero(g, nullptr, 40, 6).found; }))
        << "the house came back\n" << box.Log();
    ASSERT_TRUE(me.Stands()) << "with the hero standing in it";
    me.Keep(me.Look(), "holo-back");

    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << "quit from the menu ended the program\n" << end.report;
    EXPECT_EQ(Count(box.Log(), "[cube] scene 0,"), 1u) << "the holomap left him in the house";
}

}  // namespace
