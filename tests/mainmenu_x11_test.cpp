// The engine in a real window under a virtual X server: the main menu shows on
// the generated data, and keys sent through the X server start a new game.
#include "blackbox.h"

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

bool X(const std::string& args) { return system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0; }

// Runs only inside the X11 ctest entry, under Xvfb.
TEST(SDL3VideoX11, MainMenuStartsANewGameFromTheKeyboard) {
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
    for (int i = 0; i < 3000 && box.Log().find("======== Ready in") == std::string::npos; i++) usleep(10000);
    ASSERT_NE(box.Log().find("======== Ready in"), std::string::npos) << box.Log();
    sleep(7);   // the maker's logo (about five seconds), then the menu fades in

    const std::string menu = GrabScreen(box, "menu");
    ASSERT_GT(menu.size(), 1000u) << "the screen could not be read back";
    // Only the highlighted row moves on the menu.
    usleep(500000);
    EXPECT_LT(Changed(menu, GrabScreen(box, "menu2")), 0.2);
    // The window takes the keyboard; the pointer stays away from the rows
    // (hovering would select one). Then Down from "resume" to "new game" and
    // Enter, each held long enough for the menu's polls to see it.
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    sleep(1);
    for (const char* key : {"Down", "Return"}) {
        EXPECT_TRUE(X(std::string("keydown ") + key));
        usleep(300000);
        EXPECT_TRUE(X(std::string("keyup ") + key));
        sleep(1);
    }
    double changed = 0;
    for (int i = 0; i < 20 && changed < 0.5; i++) {
        sleep(1);
        changed = Changed(menu, GrabScreen(box, "game"));
    }
    EXPECT_GE(changed, 0.5) << "the scene replaced the menu";
    kill(pid, SIGTERM);
    Result r = box.Wait(pid);
    EXPECT_TRUE(r.signal == SIGTERM || r.status == 0) << r.err;
}

}  // namespace
