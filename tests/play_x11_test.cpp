// The engine in a real window under a virtual X server, played from the
// keyboard through the X server's input.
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

// A key held long enough for the game's polls to see it, then released.
void Press(const std::string& key, int heldMs = 300) {
    EXPECT_TRUE(X("keydown " + key));
    usleep(heldMs * 1000);
    EXPECT_TRUE(X("keyup " + key));
}

// The state dump written by the console's "dumpstate" typed into the window;
// empty when none came.
std::string DumpState(const std::string& path) {
    Press("F12", 100);
    usleep(500000);
    EXPECT_TRUE(X("type --delay 30 'dumpstate " + path + "'"));
    Press("Return", 100);
    std::string json;
    for (int i = 0; i < 50 && json.empty(); i++) {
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

// The generated game played in a real window under a virtual X server, with
// the keyboard only: the main menu shows, starts a new game, the hero walks,
// the inventory and the behaviour menu open and close, and the menu quits.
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
    // Enter.
    EXPECT_TRUE(X("search --sync --name Zarnholt windowfocus --sync mousemove 2 2"));
    sleep(1);
    for (const char* key : {"Down", "Return"}) {
        Press(key);
        sleep(1);
    }
    double changed = 0;
    for (int i = 0; i < 20 && changed < 0.5; i++) {
        sleep(1);
        changed = Changed(menu, GrabScreen(box, "game"));
    }
    ASSERT_GE(changed, 0.5) << "the scene replaced the menu";

    // The arrow key walks the hero in the first scene.
    const std::string before = DumpState(box.Path("before.json"));
    ASSERT_FALSE(before.empty()) << box.Log();
    EXPECT_EQ(Field(before, "scene", "cube"), 0);
    Press("Up", 1500);
    sleep(1);
    const std::string after = DumpState(box.Path("after.json"));
    ASSERT_FALSE(after.empty()) << box.Log();
    const long dx = Field(after, "hero", "x") - Field(before, "hero", "x");
    const long dz = Field(after, "hero", "z") - Field(before, "hero", "z");
    EXPECT_GT(dx * dx + dz * dz, 200L * 200) << "the hero walked: " << dx << ", " << dz;

    // The inventory (Shift) covers the scene until Escape leaves it; the
    // behaviour menu (Ctrl) shows while the key is held.
    const std::string scene = GrabScreen(box, "scene");
    Press("Shift_L");
    sleep(1);
    EXPECT_GT(Changed(scene, GrabScreen(box, "inventory")), 0.3) << "the inventory shows";
    Press("Escape");
    sleep(1);
    EXPECT_LT(Changed(scene, GrabScreen(box, "back1")), 0.05) << "the scene is back";
    EXPECT_TRUE(X("keydown Control_L"));
    sleep(1);
    EXPECT_GT(Changed(scene, GrabScreen(box, "behaviour")), 0.1) << "the behaviour menu shows";
    EXPECT_TRUE(X("keyup Control_L"));
    sleep(1);
    EXPECT_LT(Changed(scene, GrabScreen(box, "back2")), 0.05) << "the scene is back";

    // Escape brings the menu over the game; Up wraps from "resume" to "quit".
    Press("Escape");
    sleep(2);
    Press("Up");
    sleep(1);
    Press("Return");
    int ws = 0;
    pid_t done = 0;
    for (int i = 0; i < 100 && done == 0; i++) {
        usleep(100000);
        done = waitpid(pid, &ws, WNOHANG);
    }
    if (done == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &ws, 0);
        ADD_FAILURE() << "quit from the menu did not end the program\n" << box.Log();
    } else {
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << box.Log();
    }
}

}  // namespace
