// The engine in a real window under a virtual X server, played from the
// keyboard through the X server's input.
#include "tests/blackbox.h"
#include "tests/x11/window.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#include "tests/test_paths.h"
#include "tools/fixture/world_island.h"
#include "tools/fixture/world_interiors.h"
#pragma GCC diagnostic pop

namespace {

using namespace blackbox;
using namespace x11play;
using namespace x11;

// Opens the console and waits until it shows, so that no typed key reaches
// the game instead (a loaded machine opens it late).
void OpenConsole(const Sandbox& box) {
    Press("F12", 100);
    EXPECT_TRUE(AwaitGrab(box, ConsoleShown)) << "the console opened";
}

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
    OpenConsole(box);
    EXPECT_TRUE(X("type --delay 30 'dumpstate " + path + "'"));
    Press("Return", 100);
    // The dump is written aside and renamed into place: whole once it is there.
    std::string json;
    EXPECT_TRUE(WaitFor(120, [&] { return !(json = Slurp(path)).empty(); })) << "the dump came";
    CloseConsole(box);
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
    // The capture is whole once the picture's closing chunk is written.
    const bool came = WaitFor(120, [&] {
        const std::string png = Slurp(path);
        return png.size() > 12 && png.compare(png.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) == 0;
    });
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
     "The grid of 7 x 5 slots opened by its key: each slot black inside its frame, the selected first slot "
     "filled. The scene that shows between the slots is left out. Grabbed from the window: opened from the "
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
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    Grab menu;
    ASSERT_TRUE(AwaitMenu(box, Grab{}, kMainMenuRows, 0, &menu)) << "the menu showed whole";
    ASSERT_GT(menu.w, 0) << "the screen could not be read back";
    // Only the highlighted row moves on the menu.
    EXPECT_LT(Changed(menu, GrabWindow(box)), 0.2);
    // Down from "resume" to "new game", and Enter once it is highlighted.
    Press("Down");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kMainMenuRows[1]); }))
        << "new game is highlighted";
    Press("Return");
    // The scene replaced the menu once the picture is not the menu's and
    // holds still for a second: the short intro movie before it moves all
    // the time.
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(menu, g) >= 0.5; }))
        << "the scene replaced the menu and holds still";

    // The engine's capture of a dialogue page matches its reference; the
    // inventory's and the menu's follow.
    CaptureLikeReference(box, kScreenRefs[0]);

    // The arrow key walks the hero in the first scene.
    const std::string before = DumpState(box, box.Path("before.json"));
    ASSERT_FALSE(before.empty()) << box.Log();
    EXPECT_EQ(Field(before, "scene", "cube"), 0);
    Press("Up", 1500);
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

// The hero as the engine's trace (--verbose) last told it: a line whenever
// his scene, behaviour, animation, movement, heading or life changes or he
// has gone 32 units. t < 0 before the first whole line.
struct HeroSeen {
    long t = -1;
    int cube = -1, beh = 0, anim = 0, move = 0, x = 0, z = 0, y = 0, beta = 0, life = 0;
};

HeroSeen LastHeroLine(const std::string& err) {
    HeroSeen h;
    const std::string tag = "[control] t=";
    const size_t end = err.rfind('\n');
    const size_t at = end == std::string::npos ? std::string::npos : err.rfind(tag, end);
    if (at == std::string::npos) return h;
    if (sscanf(err.c_str() + at + tag.size(), "%ld cube=%d beh=%d anim=%d move=%d hero=(%d,%d) y=%d beta=%d life=%d",
               &h.t, &h.cube, &h.beh, &h.anim, &h.move, &h.x, &h.z, &h.y, &h.beta, &h.life) != 10)
        h.t = -1;
    return h;
}

// The turn from heading `from` to `to`, -2048..2047 (positive: to the left).
int Toward(int from, int to) { return ((to - from + 2048) & 4095) - 2048; }

// A player at the keyboard who watches the screen and the engine's trace
// (--verbose) between his key presses, and only reads them: every turn and
// walk is corrected until what the trace reads back is in range, however
// long the loaded machine makes a key press last in game time.
struct Player {
    Sandbox& box;

    const std::string& Err() { return box.ErrSoFar(); }
    HeroSeen Hero() { return LastHeroLine(Err()); }
    // The standard error from `mark` on holds `what`.
    bool Said(const std::string& what, size_t mark = 0) {
        const std::string& err = Err();
        return err.size() > mark && err.find(what, mark) != std::string::npos;
    }
    Grab Look() const { return GrabWindow(box); }

    // The hero standing (animation 0, or his stance at the wheel), the trace
    // quiet for half a second: nothing moves any more.
    HeroSeen Settle(double seconds = 30) {
        size_t size = Err().size();
        int quiet = 0;
        WaitFor(seconds, [&] {
            const size_t now = Err().size();
            quiet = now == size ? quiet + 1 : 0;
            size = now;
            const HeroSeen h = Hero();
            return quiet >= 10 && h.t >= 0 && (h.anim == 0 || h.beh == 12);
        }, 50);
        return Hero();
    }

    // Taps Left or Right, each press about as long as the turn left to go
    // (roughly one unit of heading per millisecond, held a little shorter so
    // as not to overshoot), until the heading read back is within `slack`.
    bool TurnTo(int heading, int slack = 24) {
        for (int attempt = 0; attempt < 60; attempt++) {
            const int d = Toward(Settle().beta, heading);
            if (std::abs(d) <= slack) return true;
            Press(d > 0 ? "Left" : "Right", std::clamp(std::abs(d) * 3 / 4, 30, 1500));
        }
        return std::abs(Toward(Settle().beta, heading)) <= slack;
    }

    // Holds `key` until the hero read back passes `there` (or `seconds` pass).
    template <typename F>
    bool WalkUntil(F there, double seconds = 60, const char* key = "Up") {
        EXPECT_TRUE(X(std::string("keydown ") + key));
        const bool reached = WaitFor(seconds, [&] { return there(Hero()); }, 20);
        EXPECT_TRUE(X(std::string("keyup ") + key));
        Settle();
        return reached;
    }

    // Holds `key` until the hero stops against something: the place the
    // trace reads back the same for a second while the key is down, or
    // `seconds` pass.
    bool WalkUntilStopped(double seconds = 60, const char* key = "Up") {
        EXPECT_TRUE(X(std::string("keydown ") + key));
        HeroSeen last = Hero();
        int still = 0;
        const bool stopped = WaitFor(seconds, [&] {
            const HeroSeen now = Hero();
            const bool same = now.t >= 0 && now.cube == last.cube && now.x == last.x && now.z == last.z && now.y == last.y;
            still = same ? still + 1 : 0;
            last = now;
            return still >= 20;
        }, 50);
        EXPECT_TRUE(X(std::string("keyup ") + key));
        Settle();
        return stopped;
    }

    // A picture taken on the way, kept as <name>.ppm in the sandbox and,
    // when ZARN_TEST_SHOTS names a folder, there too for a person to look at.
    const Grab& Keep(const Grab& p, const std::string& name) {
        std::string ppm = "P6 " + std::to_string(p.w) + " " + std::to_string(p.h) + " 255\n";
        ppm.append(p.rgb.begin(), p.rgb.end());
        std::vector<std::string> paths = {box.Path("walk-" + name + ".ppm")};
        if (const char* dir = getenv("ZARN_TEST_SHOTS"); dir && *dir) paths.push_back(std::string(dir) + "/" + name + ".ppm");
        for (const std::string& path : paths) std::ofstream(path, std::ios::binary) << ppm;
        return p;
    }

    // The window's rows y0..y1 stay the same for a second: a page typed in,
    // a screen opened.
    Grab StillRows(int y0, int y1, double seconds = 30) {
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
};

// The dialogue window at 640 x 480: x 8..631, y 342..471.
constexpr int kDialX0 = 8, kDialX1 = 631, kDialY0 = 342, kDialY1 = 471;

// Inside the dialogue window (its frame left out) the scene is shaded: its
// brightest channel stays at most 150. Brighter pixels are the text's own (a
// ramp of a colour, with red well below green and blue for the villager)
// or white-grey (the next-page arrows, a found object's name); any other
// bright pixel is something drawn over the window. With `text`, the page
// shows some text.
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
    if (text) EXPECT_GT(n.letters, 100) << what << ": no text";
}

// Between two still pictures of the same place something the size of one
// figure changed, and nothing else: more than a few pixels, all inside one
// box no bigger than a person standing near the camera.
void ExpectOneFigureChanged(const Grab& a, const Grab& b, const std::string& what) {
    ASSERT_TRUE(a.w == 640 && b.w == 640 && a.h == b.h) << what;
    int n = 0, x0 = a.w, y0 = a.h, x1 = -1, y1 = -1;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++)
            if (memcmp(a.At(x, y), b.At(x, y), 3) != 0) {
                n++;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    EXPECT_GT(n, 60) << what << ": too little changed to be him";
    EXPECT_LT(x1 - x0, 160) << what << ": changed from x " << x0 << " to " << x1;
    EXPECT_LT(y1 - y0, 220) << what << ": changed from y " << y0 << " to " << y1;
}

// Holds `key` for `ms` milliseconds, a moment that turns the hero in place
// for a picture, then waits until the hero stands still.
void Hold(Player& me, const char* key, int ms) {
    Press(key, ms);
    me.Settle();
}

// Holds Up until the trace says the next scene came, then `moreMs` on.
bool WalkIntoTheNextRoom(Player& me, int moreMs, double seconds = 120) {
    const size_t mark = me.Err().size();
    EXPECT_TRUE(X("keydown Up"));
    const bool changed = WaitFor(seconds, [&] { return me.Said("[cube] scene ", mark); }, 20);
    usleep(moreMs * 1000);
    EXPECT_TRUE(X("keyup Up"));
    me.Settle();
    return changed;
}

// The walk-through of the README ("Playing"), played in a real window under a
// virtual X server with the keyboard alone, as a new player would: no console,
// no teleport. It presses the keys the README names (a turn until the hero
// faces the way named, a walk held until the chest, a wall or the next room
// stops or takes the hero), and looks at the screen after each step. The
// engine's trace (--verbose) is read to end each turn at the heading named,
// to end a walk where the hero stops or reaches the place named, and to
// check where each step left him; a key's press never lasts a set time but
// for the moment's turn in the hall; every wait is for a state, with
// generous ceilings. The pictures taken on the way check what a player
// saw go wrong: the lower part of the screen black after the chest, actors
// drawn over the dialogue's text, the hall's enemy beating the hero to death,
// no way out of the buggy. The quit at the end keeps the game for the next
// start, whose menu offers to resume it.
TEST(PlayX11, TheReadmesWalkThroughWithTheKeyboardAlone) {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    Sandbox box;
    pid_t pid = StartAsAFirstRun(box, display, {"--verbose"});
    ASSERT_GT(pid, 0);
    Reap reap{pid};
    Player me{box};
    auto log = [&] { return me.Err(); };

    // 1. A first run, traced: the trace makes an automated run, whose game
    // starts at once, no menu; the house comes, the hero standing at its
    // start facing south. The window takes the keyboard; the
    // pointer stays in a corner.
    ASSERT_TRUE(WaitFor(180, [&] { return me.Said("[cube] scene 0,"); })) << log();
    EXPECT_FALSE(me.Said(kMenuShown)) << "a first run shows no menu\n" << log();
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    HeroSeen h = me.Settle(60);
    ASSERT_EQ(h.cube, 0) << log();
    EXPECT_LE(std::abs(Toward(h.beta, 0)), 24) << "facing south\n" << log();
    const int startLife = h.life;
    ASSERT_GT(startLife, 0) << log();
    const Grab start = me.Keep(me.Look(), "start");

    // 2. Left held about two seconds turns him round to face north; Up held
    // walks him on until the chest in front of him stops him, on the floor.
    ASSERT_TRUE(me.TurnTo(2048)) << "north\n" << log();
    EXPECT_TRUE(me.WalkUntilStopped()) << log();
    h = me.Settle();
    const Grab atChest = me.Keep(me.Look(), "at-chest");
    ExpectOneFigureChanged(start, atChest, "the hero walked up to the chest");
    EXPECT_EQ(h.cube, 0) << log();
    EXPECT_EQ(h.y, 256) << "on the floor, not on the chest\n" << log();
    EXPECT_GT(h.z, fixture::kHouseChestZ) << log();
    EXPECT_LT(h.z, fixture::kHouseChestZ + 600) << "stopped by the chest\n" << log();

    // 3. Space opens it: the magic ball's picture shows, and Space closes it.
    size_t mark = log().size();
    Press("space");
    Grab found;
    ASSERT_TRUE(AwaitStill(box, [&](const Grab& g) { return Changed(atChest, g) > 0.3; }, &found))
        << "the chest's picture\n" << log();
    me.Keep(found, "found");
    EXPECT_TRUE(me.Said("modal: DoFoundObj(", mark)) << log();
    Press("space");
    ASSERT_TRUE(WaitFor(120, [&] { return Changed(found, me.Look(), 0, 479) > 0.05; }))
        << "the sequence did not close";
    // The whole screen is the scene again: nothing stays black below the
    // dialogue row (y 345 and down at 640 x 480).
    me.Settle();
    const Grab afterChest = me.Keep(me.Look(), "after-chest");
    EXPECT_LT(DarkShare(afterChest, 360, 479, 8), 0.5) << "the lower part of the screen stays black after the chest";

    // 4. The inventory (Shift) opens over the scene and Escape closes it.
    mark = log().size();
    Press("Shift_L");
    ASSERT_TRUE(WaitFor(120, [&] { return me.Said("modal: MenuInventory", mark); })) << "the inventory\n" << log();
    const Grab inventory = me.StillRows(0, 479);
    EXPECT_GT(Changed(afterChest, inventory, 0, 479), 0.3) << "the inventory shows";
    Press("Escape");
    EXPECT_TRUE(WaitFor(120, [&] { return Changed(afterChest, me.Look(), 0, 479) < 0.05; }))
        << "the inventory did not close";
    me.Settle();

    // 5. Round the chest by the east: Right about a second (a quarter turn),
    // Up about a second and a half, Left about a second (north again); then
    // Up held until the north wall stops him before the door.
    ASSERT_TRUE(me.TurnTo(1024)) << "east\n" << log();
    EXPECT_TRUE(me.WalkUntil([](const HeroSeen& s) { return s.x >= fixture::kHouseChestX + 500; })) << log();
    ASSERT_TRUE(me.TurnTo(2048)) << "north again\n" << log();
    EXPECT_TRUE(me.WalkUntilStopped()) << log();
    h = me.Settle();
    const Grab atWall = me.Keep(me.Look(), "at-wall");
    EXPECT_EQ(h.cube, 0) << "the closed door let him through\n" << log();
    EXPECT_LT(h.z, 1000) << "up to the north wall\n" << log();
    EXPECT_GT(h.x, fixture::kHouseDoorX0 + 100) << "before the door\n" << log();
    EXPECT_LT(h.x, fixture::kHouseDoorX1 - 100) << "before the door\n" << log();
    // Space there starts the villager's talk.
    mark = log().size();
    Press("space");
    ASSERT_TRUE(WaitFor(120, [&] { return me.Said("modal: Dial(", mark); })) << "the villager did not talk\n" << log();
    // The first page, looked at while it is typed in and the villager talks
    // (the scene behind is redrawn for his animation), and once it stands.
    Grab page;
    ASSERT_TRUE(WaitFor(120, [&] {
        const TextRows n = CountTextRows(page = me.Look());
        return n.over == 0 && n.letters > 0;
    })) << "the dialogue window never showed its text alone";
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
    // handed over and the door opens. The hero stands in its way (the wall
    // stopped him where the door's zone already reaches): it takes him
    // through into the hall at once, with no key held, and the scene change
    // is awaited before any key is pressed again.
    mark = log().size();
    Press("Return");
    ASSERT_TRUE(WaitFor(120, [&] { return Changed(shown, me.Look(), 10, 120) > 0.3; }))
        << "the question did not close";
    ASSERT_TRUE(WaitFor(120, [&] { return me.Said("[cube] scene 1,", mark); }))
        << "the opened door did not take him into the hall\n" << log();
    h = me.Settle();
    EXPECT_EQ(h.cube, 1) << log();

    // 6. In the hall, Up held walks him on about two seconds past its enemy,
    // who strikes once as he reaches the hero and lets him go on.
    EXPECT_TRUE(me.WalkUntil([](const HeroSeen& s) { return s.cube == 1 && s.z <= 3600; })) << log();
    h = me.Settle();
    EXPECT_EQ(h.cube, 1) << log();
    EXPECT_GT(h.z, fixture::kHallExitZ1) << "still in the hall, short of its way out\n" << log();
    // Past him, the hero stops; Left a moment turns him in place, and the
    // pixels that change are his: the hall's picture shows him.
    const Grab hall = me.Keep(me.StillRows(0, 479), "hall");
    Hold(me, "Left", 500);
    const Grab turned = me.Keep(me.StillRows(0, 479), "hall-turned");
    ExpectOneFigureChanged(hall, turned, "the hero in the hall");
    // Right as long turns him back, and Up held takes him on out onto the
    // island.
    ASSERT_TRUE(me.TurnTo(2048)) << "north again\n" << log();
    ASSERT_TRUE(WalkIntoTheNextRoom(me, 0)) << "onto the island\n" << log();
    h = me.Settle();
    EXPECT_EQ(h.cube, 2) << log();
    EXPECT_EQ(h.life, startLife - 10) << "the enemy's one blow and no more\n" << log();
    EXPECT_EQ(Count(log().substr(mark), "the hero fell"), 0u) << "the hero died in the hall\n" << log();
    const Grab island = me.Keep(me.Look(), "island");

    // 7. Up held walks him on north over the low slab until the buggy stops
    // him; Space beside it takes its wheel, and again at the wheel gets him
    // out.
    EXPECT_TRUE(me.WalkUntilStopped(120)) << log();
    h = me.Settle();
    me.Keep(me.Look(), "at-buggy");
    // The island's camera holds still while the hero stays well inside the
    // screen: only he has moved in the picture.
    EXPECT_GT(Changed(island, me.Look()), 0.0005) << "the hero walked on north";
    mark = log().size();
    Press("space");
    ASSERT_TRUE(WaitFor(120, [&] { return me.Said("takes the buggy's wheel", mark); })) << "into the buggy\n" << log();
    EXPECT_EQ(me.Settle().beh, 12) << log();
    mark = log().size();
    Press("space");
    EXPECT_TRUE(WaitFor(120, [&] { return me.Said("leaves the buggy", mark); }))
        << "the action key did not get the hero out of the buggy\n" << log();
    h = me.Settle();
    me.Keep(me.Look(), "out-of-buggy");
    EXPECT_EQ(h.beh, 0) << log();
    EXPECT_EQ(h.move, 1) << log();

    // 8. Out of the buggy he already faces west: Up into the dark pool. Its
    // ground is deadly, and the clover brings the hero back at his last safe
    // place, east of the pool.
    EXPECT_LE(std::abs(Toward(h.beta, 3072)), 24) << "facing west out of the buggy\n" << log();
    mark = log().size();
    EXPECT_TRUE(X("keydown Up"));
    const bool fell = WaitFor(60, [&] { return me.Said("the hero fell", mark); }, 50);
    EXPECT_TRUE(X("keyup Up"));
    ASSERT_TRUE(fell) << log();
    const std::string back = "clover: back in scene 2 at (";
    ASSERT_TRUE(WaitFor(30, [&] { return me.Said(back, mark); })) << log();
    const std::string err = log();
    EXPECT_GE(strtol(err.c_str() + err.find(back, mark) + back.size(), nullptr, 10), 27 * 512) << "back east of the pool";
    EXPECT_EQ(err.find("no checkpoint", mark), std::string::npos);
    h = me.Settle();
    EXPECT_GT(h.life, 0);
    me.Keep(me.Look(), "after-pool");

    // 9. Escape, then the menu's last row quits; the game left is kept.
    ASSERT_NO_FATAL_FAILURE(QuitFromTheMenu(box, pid));
    const Exit end = AwaitExit(box, pid);
    EXPECT_EQ(end.status, 0) << "quit from the menu ended the program\n" << end.report;
    EXPECT_TRUE(fs::exists(box.Path("user/save/current.zrn"))) << "the game left for the menu is kept to resume";

    // The next start opens the menu on "Resume game", with "New game" right
    // below it (and "Load a game" below that: the autosave of the rooms
    // entered is listed), five rows where the menu over a game has them.
    pid = box.Start({"--game-dir", box.Path("game")}, {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + display});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(box.WaitForLog(pid, kMenuShown)) << box.Log();
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    Grab menu;
    EXPECT_TRUE(AwaitMenu(box, Grab{}, kGameMenuRows, 0, &menu)) << "the menu showed whole";
    me.Keep(menu, "menu-again");
    Press("Down");
    EXPECT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kGameMenuRows[1]); }))
        << "new game is the second row";
    kill(pid, SIGTERM);
    AwaitExit(box, pid);
}

}  // namespace
