// Rain seen from outside: the exterior scene 2 saved by one run, the same
// save with a spell of rain running added by the game's own save code, and
// the pictures of headless runs that load each of them.
#include "tests/blackbox.h"
#include "tests/game_fixture.h"
#include "game/savefile.h"
#include "world/world.h"

using namespace blackbox;

namespace {

std::vector<std::string> Args(const Sandbox& box, std::vector<std::string> more) {
    std::vector<std::string> a = {"--game-dir", box.Path("game"), "--headless", "--fixed-dt", "20"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Loads the save at from with the game code, starts a spell of rain of ten
// minutes in it and writes the result to to.
bool AddRain(const std::string& game, const std::string& from, const std::string& to, std::string* err) {
    TestScreen screen(640, 480);
    GameWorld world;
    if (!world.Start(640, 480, err, game)) return false;
    bool ok = InitGame(1) == 1;
    ChangeCube();
    snprintf(GamePathname, sizeof GamePathname, "%s", from.c_str());
    ok = ok && InitGame(-1);
    ChangeCube();
    ok = ok && NumCube == 2 && CubeMode == 1;
    ok = ok && InitIncrustDisp(INCRUST_RAIN_END, 0, 0, 0, 0, 0, 600) != -1;
    if (ok) {
        const std::vector<u8> image = BuildSaveImage(1);
        std::ofstream out(to, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        ok = bool(out);
    }
    if (!ok && err->empty()) *err = "the save could not be rewritten";
    ClearIncrustDisp();
    FlagRain = 0;
    NewCube = -1;
    NbObjets = 0;
    world.Stop();
    return ok;
}

}  // namespace

// The dry save shows the island; the rainy one, loaded the same way, shows
// rain over it (the pictures differ) and stays in the exterior scene; the dry
// one loaded again gives the same picture, so the difference is the rain.
TEST(RainBlackBox, ExteriorSceneWithRainDrawn) {
    Sandbox box;
    box.MakeGameData("game");
    Result w = box.Run(Args(box, {"--tick", "20", "--exec-at", "2", "cube 2", "--exec-at", "20", "savebug dry",
                                  "--exit"}));
    ASSERT_EQ(w.status, 0) << w.err;
    const std::string dry = box.Path("user/save/bugs/dry.zrn"), rainy = box.Path("user/save/bugs/rainy.zrn");
    ASSERT_TRUE(fs::exists(dry)) << w.out;
    std::string err;
    ASSERT_TRUE(AddRain(box.Path("game"), dry, rainy, &err)) << err;

    auto shot = [&](const std::string& save, const std::string& picture) {
        Result r = box.Run(Args(box, {"--tick", "12", "--exec-at", "1", "loadbug " + save, "--exec-at", "12",
                                      "dumpstate " + picture + ".json", "--screenshot", picture + ".pcx", "--exit"}));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
        return Slurp(box.Path(picture + ".pcx"));
    };
    const std::string a = shot("dry", "dry1"), b = shot("rainy", "rainy"), c = shot("dry", "dry2");
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size() > 128, true);
    EXPECT_EQ(a, c) << "two runs of the same save differ";
    EXPECT_NE(a, b) << "no rain in the picture";
    EXPECT_NE(Slurp(box.Path("rainy.json")).find("\"cube\": 2,"), std::string::npos);
}
