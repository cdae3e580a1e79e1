#pragma once
// The engine's window under a virtual X server, driven as a player drives it:
// keys through the X server's input, and waits for what the window shows
// (grabbed with ImageMagick's import), never for a set time. Every wait has a
// ceiling against a hang, far above what a loaded machine takes.
#include <chrono>
#include "tests/blackbox.h"
#include "tests/x11/window_play.h"
#ifdef ZARN_TEST_XLIB
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace x11 {

// True until limitMs have passed since it was made: the ceiling of a wait,
// on the wall clock (each grab takes its own time on a loaded machine).
struct Deadline {
    std::chrono::steady_clock::time_point end;
    explicit Deadline(int limitMs) : end(std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs)) {}
    explicit operator bool() const { return std::chrono::steady_clock::now() < end; }
};

// Keys go in as in the other window tests (xdotool, a held press); what a
// press brings is waited for by the caller.
using x11play::Press;
using x11play::X;
using x11play::FocusTheWindow;

// A grab of the engine's window, one RGB triple a pixel; w 0 when none could
// be had.
struct Grab {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char* At(int x, int y) const { return rgb.data() + 3 * ((size_t)y * w + x); }
};

// The shell command that writes window `id` (a shell word) to `path`, under a
// ceiling: import falls back to asking for a click when the window is gone.
inline std::string ImportWindow(const std::string& id, const std::string& path) {
    return "timeout -s KILL 20 import -window " + id + " " + path + " >/dev/null 2>&1";
}

// The window as the X server shows it now. Through Xlib when the tests have
// it: a grab is a request to the server, where import is a program started
// for each grab, which a loaded machine starts late. Otherwise import, which
// writes a PPM of the server's depth: 16-bit channels keep their high byte.
inline Grab GrabWindowByImport(const blackbox::Sandbox& box) {
    const std::string path = box.Path("grab.ppm");
    // No window (not yet made, or made again for another mode): no grab.
    // Given no window, or one gone by the time it looks (the engine makes its
    // window again when it chooses a renderer), import asks for a click on
    // one and waits for it, holding the X server: the ceiling ends that.
    const std::string cmd = "w=\"$(xdotool search --name Zarnholt | head -n 1)\"; [ -n \"$w\" ] && " + ImportWindow("\"$w\"", path);
    Grab g;
    if (system(cmd.c_str()) != 0) return g;
    const std::string ppm = blackbox::Slurp(path);
    int w = 0, h = 0, maxval = 0, header = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &header) != 3 || w <= 0 || h <= 0) return g;
    const size_t bytes = maxval > 255 ? 2 : 1, at = (size_t)header + 1, count = (size_t)w * h * 3;
    if (ppm.size() < at + count * bytes) return g;
    g.w = w, g.h = h;
    g.rgb.resize(count);
    for (size_t i = 0; i < count; i++) g.rgb[i] = (unsigned char)ppm[at + i * bytes];
    return g;
}

#ifdef ZARN_TEST_XLIB
// The engine's window found by its name; 0 when there is none.
inline Window FindEngineWindow() {
    Window id = 0;
    if (FILE* f = popen("timeout 60 xdotool search --name Zarnholt 2>/dev/null | head -n 1", "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, f)) id = (Window)strtoul(line, nullptr, 10);
        pclose(f);
    }
    return id;
}

// A request about a window gone since it was found fails: the default
// handler would end the test; this one notes it.
inline bool& XRequestFailed() {
    static bool failed = false;
    return failed;
}
inline int NoteXError(Display*, XErrorEvent*) {
    XRequestFailed() = true;
    return 0;
}

// The window's pixels from the X server, one RGB triple each; w 0 when the
// window is not there (gone, or not made yet).
inline Grab GrabByXlib(Display* display, Window window) {
    Grab g;
    XRequestFailed() = false;
    XWindowAttributes a;
    if (!window || !XGetWindowAttributes(display, window, &a) || XRequestFailed() || a.map_state != IsViewable)
        return g;
    XImage* im = XGetImage(display, window, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (!im || XRequestFailed() || !im->red_mask || !im->green_mask || !im->blue_mask) {
        if (im) XDestroyImage(im);
        return g;
    }
    g.w = a.width, g.h = a.height;
    g.rgb.resize((size_t)g.w * g.h * 3);
    const int shifts[3] = {__builtin_ctzl(im->red_mask), __builtin_ctzl(im->green_mask), __builtin_ctzl(im->blue_mask)};
    const unsigned long masks[3] = {im->red_mask, im->green_mask, im->blue_mask};
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) {
            const unsigned long p = XGetPixel(im, x, y);
            unsigned char* c = g.rgb.data() + 3 * ((size_t)y * g.w + x);
            for (int k = 0; k < 3; k++) {
                // A channel of more than 8 bits keeps its high byte, as import's.
                const unsigned long v = (p & masks[k]) >> shifts[k], top = masks[k] >> shifts[k];
                c[k] = (unsigned char)(top > 255 ? v * 255 / top : v);
            }
        }
    XDestroyImage(im);
    return g;
}
#endif

inline Grab GrabWindow(const blackbox::Sandbox& box) {
#ifdef ZARN_TEST_XLIB
    // One connection for the test's process, and the window last found,
    // found again when it is gone (the engine makes its window again when it
    // chooses a renderer; each test starts an engine of its own).
    static Display* display = XOpenDisplay(nullptr);
    static Window window = 0;
    if (display) {
        XSetErrorHandler(NoteXError);
        Grab g = GrabByXlib(display, window);
        if (g.w == 0) g = GrabByXlib(display, window = FindEngineWindow());
        return g;
    }
#endif
    return GrabWindowByImport(box);
}

// Share of the pixels of rows y0..y1, columns x0..x1, that differ between two
// grabs; 1 when they cannot be compared.
inline double Changed(const Grab& a, const Grab& b, int y0 = 0, int y1 = 1 << 20, int x0 = 0, int x1 = 1 << 20) {
    if (a.w == 0 || a.w != b.w || a.h != b.h) return 1.0;
    size_t differ = 0, all = 0;
    for (int y = std::max(0, y0); y <= y1 && y < a.h; y++)
        for (int x = std::max(0, x0); x <= x1 && x < a.w; x++, all++) differ += memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    return all ? (double)differ / (double)all : 1.0;
}

// Grabs the window until a grab passes `shows` (a screen opens over a few
// frames, later on a loaded machine); false when none did within limitMs.
// The last grab goes to *last.
template <typename Fn>
bool AwaitGrab(const blackbox::Sandbox& box, Fn&& shows, Grab* last = nullptr, int limitMs = 120000) {
    Grab g = GrabWindow(box);
    bool ok = shows(g);
    for (Deadline more(limitMs); !ok && more;) {
        usleep(100000);
        g = GrabWindow(box);
        ok = shows(g);
    }
    if (last) *last = std::move(g);
    return ok;
}

// Grabs the window once a second until a grab passes `shows` and is the one
// of a second before (less than 1% of its pixels differ): what moved, a walk,
// a movie, a page typed in, has stopped. False when that did not come within
// limitMs; the last grab goes to *last.
template <typename Fn>
bool AwaitStill(const blackbox::Sandbox& box, Fn&& shows, Grab* last = nullptr, int limitMs = 180000) {
    Grab before = GrabWindow(box), now;
    bool ok = false;
    for (Deadline more(limitMs); !ok && more;) {
        usleep(1000000);   // the span over which the picture must hold still, not a wait for it
        now = GrabWindow(box);
        ok = Changed(before, now) < 0.01 && shows(now);
        before = now;
    }
    if (last) *last = std::move(now);
    return ok;
}
inline bool AwaitStill(const blackbox::Sandbox& box, Grab* last = nullptr) {
    return AwaitStill(box, [](const Grab&) { return true; }, last);
}

// True when the console is shown: it ends in a white line across the window
// at half its height, which nothing else the game shows draws.
inline bool ConsoleShown(const Grab& g) {
    if (g.w == 0) return false;
    for (int x = 0; x < g.w; x++)
        if (memcmp(g.At(x, g.h / 2 - 1), "\xff\xff\xff", 3) != 0) return false;
    return true;
}

// The rows of a menu drawn by the game's menu screens (the main menu, the
// menu over a game, a dialogue's answers) in the 640 x 480 window: the top
// of each. The highlighted row is drawn over with a moving texture, the
// others are plain panels.
constexpr int kMainMenuRows[] = {201, 257, 313, 369};        // resume, new game, options, quit
constexpr int kGameMenuRows[] = {175, 231, 287, 343, 399};   // resume, new game, save, options, quit
constexpr int kChoiceRows[] = {10, 66};                      // a dialogue's two answers

// Share of the inside of the row at `top` (its panel, 42 rows high) that
// differs between two grabs.
inline double RowChanged(const Grab& a, const Grab& b, int top) { return Changed(a, b, top + 4, top + 45, 50, 590); }

// True when the row at `top`, plain in `menu`, is highlighted in `now`.
inline bool RowLit(const Grab& menu, const Grab& now, int top) { return RowChanged(menu, now, top) > 0.4; }

// True when every row at `tops` shows its label in the menus' white: the
// labels are pure white only once the menu has faded in whole, and nothing
// the start shows before it (black, the maker's slide, the fade) is.
template <size_t N>
bool RowsLabelled(const Grab& g, const int (&tops)[N]) {
    if (g.w < 590 || g.h < tops[N - 1] + 46) return false;
    for (int top : tops) {
        int white = 0;
        for (int y = top + 4; y <= top + 45; y++)
            for (int x = 50; x <= 590; x++) white += memcmp(g.At(x, y), "\xff\xff\xff", 3) == 0;
        if (white < 200) return false;
    }
    return true;
}

// Waits until a menu whose rows stand at `tops` shows whole: its highlighted
// row (`lit`) drawn over `under`, the picture before the menu (w 0 when there
// is none to go by), two grabs in a row alike in every other row (the
// highlight's texture moves), so that a row's highlight is told apart from the
// menu still coming in, and each grab passing `shows`. False when it did not
// within limitMs; the last grab goes to *menu.
template <size_t N, typename Fn>
bool AwaitMenuShowing(const blackbox::Sandbox& box, const Grab& under, const int (&tops)[N], int lit, Grab* menu,
                      Fn&& shows, int limitMs = 120000) {
    Grab before = GrabWindow(box), now;
    bool ok = false;
    for (Deadline more(limitMs); !ok && more;) {
        usleep(100000);
        now = GrabWindow(box);
        ok = now.w > 0 && shows(now);
        for (size_t i = 0; i < N && ok; i++) {
            if ((int)i == lit && under.w > 0 && !RowLit(under, now, tops[i])) ok = false;
            if ((int)i != lit && RowChanged(before, now, tops[i]) > 0.01) ok = false;
        }
        before = now;
    }
    if (menu) *menu = std::move(now);
    return ok;
}
template <size_t N>
bool AwaitMenu(const blackbox::Sandbox& box, const Grab& under, const int (&tops)[N], int lit, Grab* menu,
               int limitMs = 120000) {
    return AwaitMenuShowing(box, under, tops, lit, menu, [](const Grab&) { return true; }, limitMs);
}

// Waits until the main menu a start opens, with its rows at `tops`, shows
// whole: with nothing before it to go by, every row labelled in white and
// the rows other than the highlighted top one holding still.
template <size_t N>
bool AwaitStartMenu(const blackbox::Sandbox& box, const int (&tops)[N], Grab* menu, int limitMs = 120000) {
    return AwaitMenuShowing(box, Grab{}, tops, 0, menu, [&](const Grab& g) { return RowsLabelled(g, tops); }, limitMs);
}

// The menu over the game, once it shows, then its "quit" (Up wraps to it)
// and Return.
inline void QuitFromTheMenu(blackbox::Sandbox& box, pid_t pid) {
    const Grab game = GrabWindow(box);
    const size_t menus = blackbox::Count(box.Log(), x11play::kMenuShown);
    // A key pressed before the game's first look at the keyboard after the
    // console closed is taken for one held through the close, and dropped;
    // a player whose Escape did nothing presses it again.
    bool shown = false;
    for (int press = 0; press < 4 && !shown; press++) {
        Press("Escape");
        shown = box.WaitForLog(pid, x11play::kMenuShown, 30000, menus + 1);
    }
    ASSERT_TRUE(shown || box.WaitForLog(pid, x11play::kMenuShown, 180000, menus + 1)) << box.Log();
    Grab menu;
    ASSERT_TRUE(AwaitMenu(box, game, kGameMenuRows, 0, &menu)) << "the menu over the game showed";
    Press("Up");
    ASSERT_TRUE(AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kGameMenuRows[4]); }))
        << "quit is highlighted";
    Press("Return");
}

// The end of a run: its exit status, -1 when it died of a signal or did not
// end within limitMs (a ceiling against a hang: the sanitizers' leak check at
// the end takes a while on a loaded machine; it is then killed), and how it
// ended with its standard error and log, for a check's message. The run is
// reaped: pid becomes -1.
struct Exit {
    int status = -1;
    std::string report;
};
inline Exit AwaitExit(blackbox::Sandbox& box, pid_t& pid, int limitMs = 120000) {
    int ws = 0;
    pid_t done = 0;
    for (Deadline more(limitMs); more && (done = waitpid(pid, &ws, WNOHANG)) == 0;) usleep(100000);
    if (done == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &ws, 0);
    }
    pid = -1;
    Exit e;
    e.status = done != 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    e.report = done == 0              ? "still running after " + std::to_string(limitMs / 1000) + " s: killed"
               : WIFEXITED(ws)        ? "exit status " + std::to_string(WEXITSTATUS(ws))
                                      : "killed by signal " + std::to_string(WTERMSIG(ws));
    // The end of the standard error: a verbose trace runs to megabytes.
    const std::string& err = box.ErrSoFar();
    e.report += "\n--- standard error\n" + err.substr(err.size() - std::min<size_t>(err.size(), 16384)) +
                "\n--- log\n" + box.Log();
    return e;
}

// Why a real window cannot be driven here (no X display, no xdotool); null
// when it can.
inline const char* NoWindow() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEO_DRIVER");
    if (!display || !*display || !driver || strcmp(driver, "x11") != 0)
        return "needs DISPLAY and SDL_VIDEO_DRIVER=x11 (ctest runs it under xvfb-run)";
    if (system("command -v xdotool >/dev/null 2>&1") != 0) return "needs xdotool";
    return nullptr;
}

// The environment of a run in the window on this display.
inline std::vector<std::string> WindowEnv() {
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=x11", std::string("DISPLAY=") + std::getenv("DISPLAY")};
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    return env;
}

// Waits up to limitMs for a condition, polling every 100 ms; its last answer.
template <typename Fn>
bool Await(Fn&& ready, int limitMs = 120000) {
    for (Deadline more(limitMs); more;) {
        if (ready()) return true;
        usleep(100000);
    }
    return ready();
}

// The engine's line once a scene is entered.
inline const char* const kSceneEntered = "[cube] scene ";

// From the main menu to a new game: Down highlights "new game" and Return
// starts it; the scene is there once the engine says it has entered it (the
// intro movie before it may hold still between two slow pictures of a loaded
// machine) and the picture, not the menu's, holds still. False when a step
// never showed.
inline bool IntoANewGame(const blackbox::Sandbox& box, pid_t pid) {
    if (!box.WaitForLog(pid, x11play::kMenuShown)) return false;
    // The window takes the keyboard; the pointer stays away from the rows
    // (hovering would select one).
    EXPECT_TRUE(FocusTheWindow());
    Grab menu;
    if (!AwaitStartMenu(box, kMainMenuRows, &menu)) return false;
    Press("Down");
    if (!AwaitGrab(box, [&](const Grab& g) { return RowLit(menu, g, kMainMenuRows[1]); })) return false;
    const size_t scenes = blackbox::Count(box.Log(), kSceneEntered);
    Press("Return");
    if (!box.WaitForLog(pid, kSceneEntered, 300000, scenes + 1)) return false;
    return AwaitStill(box, [&](const Grab& g) { return Changed(menu, g) > 0.5; });
}

// How a console line's console closes: F12 closes it, as does Escape, and
// some lines close it themselves (a scene change, a load); or it is left
// open for the caller to close.
enum class Closed { ByF12, ByEscape, ByItself, LeftOpen };

// A console line typed into the window at a player's pace: the console opens,
// the line runs, the console closes; its opening and closing are awaited in
// the picture (a window that could not be grabbed shows no console, yet has
// not shown it closed). A closed console has run its line: the keys that run
// it and close it are taken in order.
inline void Type(const blackbox::Sandbox& box, const std::string& line, Closed closed = Closed::ByF12) {
    using x11play::Press;
    Press("F12", 100);
    ASSERT_TRUE(AwaitGrab(box, ConsoleShown)) << "the console opened for " << line;
    EXPECT_TRUE(x11play::X("type --delay 120 '" + line + "'"));
    Press("Return", 100);
    if (closed == Closed::ByF12) Press("F12", 100);
    if (closed == Closed::ByEscape) Press("Escape", 150);
    if (closed == Closed::LeftOpen) return;
    ASSERT_TRUE(AwaitGrab(box, [](const Grab& g) { return g.w > 0 && !ConsoleShown(g); }))
        << "the console closed after " << line;
}

// A console line typed until what it does has come (`took`, polled), for a
// line that is harmless to run twice: typed as Type types it, and typed
// again when its effect has not come within retryMs (a key the window lost
// on the way: the line left half typed, or closed unrun) while `mayTypeAgain`
// holds (when it does not, what the line opened, a screen that hides the
// console, is still at work). The console is opened again first, or its
// line emptied (Ctrl+L) when it still shows. Once the effect has come the
// console is closed as `closed` says. The test fails saying so when the
// effect has not come within limitMs, a ceiling far above a loaded machine's
// times.
template <typename Took, typename Again>
void TypeUntil(const blackbox::Sandbox& box, const std::string& line, Took&& took, Closed closed, Again&& mayTypeAgain,
               int retryMs = 45000, int limitMs = 300000) {
    using x11play::Press;
    Deadline end(limitMs);
    int typed = 1;
    for (;; typed++) {
        if (typed == 1 || !ConsoleShown(GrabWindow(box))) {
            Press("F12", 100);
            ASSERT_TRUE(AwaitGrab(box, ConsoleShown)) << "the console opened for " << line;
        } else {
            EXPECT_TRUE(x11play::X("key ctrl+l"));
        }
        EXPECT_TRUE(x11play::X("type --delay 120 '" + line + "'"));
        // Return tapped, not held: a screen the line opens finds no key of
        // its own down.
        EXPECT_TRUE(x11play::X("key Return"));
        if (closed == Closed::ByF12) Press("F12", 100);
        if (closed == Closed::ByEscape) Press("Escape", 150);
        bool came = false;
        for (Deadline retry(retryMs); !came && end && (retry || !mayTypeAgain());) {
            came = took();
            if (!came) usleep(100000);
        }
        if (came || took()) break;
        ASSERT_TRUE(end) << "'" << line << "' typed " << typed << " times into the console never took\n" << box.Log();
        fprintf(stderr, "[x11] '%s' did not take within %d s: typed again\n", line.c_str(), retryMs / 1000);
    }
    if (closed == Closed::LeftOpen) return;
    // The key that closes the console may have been lost too, and a line
    // that closes the console itself leaves it open when it ran again as
    // typed once more: the close key goes in again while it still shows.
    const auto shut = [](const Grab& g) { return g.w > 0 && !ConsoleShown(g); };
    for (int press = 0; (closed != Closed::ByItself || typed > 1) && press < 4; press++) {
        if (AwaitGrab(box, shut, nullptr, 30000)) return;
        Press(closed == Closed::ByEscape ? "Escape" : "F12", 100);
    }
    ASSERT_TRUE(AwaitGrab(box, shut)) << "the console closed after " << line;
}
template <typename Took>
void TypeUntil(const blackbox::Sandbox& box, const std::string& line, Took&& took, Closed closed = Closed::ByF12) {
    TypeUntil(box, line, std::forward<Took>(took), closed, [] { return true; });
}

// The up arrow held for heldMs walks the hero; the walk is over once the
// picture holds still.
inline void Walk(const blackbox::Sandbox& box, int heldMs) {
    x11play::Press("Up", heldMs);
    EXPECT_TRUE(AwaitStill(box)) << "the hero stopped";
}

}  // namespace x11
