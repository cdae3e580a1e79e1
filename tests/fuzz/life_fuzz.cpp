// The life and track interpreters on fuzzed programs: the generated start
// scene with its guard's life and track programs replaced by the input,
// loaded as a scene change loads it and run for a number of simulation steps
// (every actor's life and track, movement, collisions, extras) and drawn. The
// scene's texts are dropped after the load, so that a message or a question
// shows nothing and waits for nobody, pictures and menus end at once as with
// "skipmodals", and the movie bank is left out.
// The seeds are the life and track programs of every actor, the hero's
// included, of every scene of the generated game. A 10-minute run covers
// DoLife, DoFuncLife, DoTest and DoTrack and every function of the two
// interpreters but a few reached only through other scenes' data (the
// mirrored money counter, a 3D sprite's animation range).
// A run is cheap: the scene's description is assembled once, the scene comes
// in without a fade, the fake clock moves 64 ms a read, so that the fades and
// waits a program asks for take a few passes, the render size is the smallest
// the engine takes, and the run's last frame draws the background whole only
// from a camera place no earlier run drew it from (the picture is thrown
// away: a place drawn before reaches no new drawing code). A found-object
// screen, which a program may ask for at every instruction, draws its opening
// frame whole; from the place and grid of the last whole frame the engine
// puts that frame's background back rather than drawing every brick again.
// A program that asks for a modal screen at each of its step's 10000
// instructions would take minutes: the input ends where it opens more
// screens than the target watches (below), as it ends where the game ends.
// Input: a 2-byte length n, n bytes of the track program, then the life program.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <algorithm>

#include "data/hqr.h"
#include "devtools/devtools.h"
#include "platform/display_sizes.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/scene_writer.h"
#include "tools/fixture/extras_room.h"
#include "tools/fixture/game_scenes.h"
#include "tools/fixture/test_room.h"
#include "tools/fixture/world_interiors.h"
#include "tools/fixture/world_island.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {

constexpr int kSteps = 40;

// The actor that runs the input: the start scene's guard, object 2, who walks
// his track. The scene's first actor fills object 1, the penguin's slot,
// which runs no program until the penguin is used.
constexpr size_t kActor = 1;

// The start scene as the generator describes it, assembled once.
const fixture::SceneDesc& StartScene() {
    static const fixture::SceneDesc scene = [] {
        fixture::SceneDesc s = fixture::InteriorStartScene();
        if (s.actors.size() <= kActor) fuzz::Fail("the start scene has no guard");
        s.patches.clear();
        return s;
    }();
    return scene;
}

std::vector<u8> Scene(const std::vector<u8>& track, const std::vector<u8>& life) {
    fixture::SceneDesc scene = StartScene();
    scene.actors[kActor].track = track;
    scene.actors[kActor].lifeProgram = life;
    return fixture::BuildScene(scene);
}

// Where the camera stands: the scene, its kind and the camera's cell.
struct Camera {
    s32 cube = -1, mode = -1, x = 0, y = 0, z = 0;
    bool operator==(const Camera& o) const {
        return cube == o.cube && mode == o.mode && x == o.x && y == o.y && z == o.z;
    }
};
Camera CameraNow() { return {NumCube, CubeMode, StartXCube, StartYCube, StartZCube}; }

// The camera places a run's last frame was drawn whole from (a few thousand
// at most): from one of them a whole frame reaches no new drawing code.
std::vector<Camera> s_drawn;
bool DrawnBefore(const Camera& camera) { return std::find(s_drawn.begin(), s_drawn.end(), camera) != s_drawn.end(); }

// A program may open a modal screen (a found object, a picture, a question,
// a menu) at each of its instructions, thousands a step, each drawing frames
// of its own: an input is watched for its first kScreens screens and ends
// where it would open one more. The screens themselves run as the game runs
// them.
constexpr int kScreens = 16;
int s_screens;
void OneMoreScreen() {
    if (++s_screens > kScreens) fuzz::StopInput();
}
GameScreenHooks s_screen;
GameDialogueHooks s_dialogue;
void CountScreens() {
    s_screen = g_gameScreenHooks;
    s_dialogue = g_gameDialogueHooks;
    GameScreenHooks& h = g_gameScreenHooks;
    if (h.inventory) h.inventory = [](unsigned tempo) { OneMoreScreen(), s_screen.inventory(tempo); };
    if (h.behaviourMenu) h.behaviourMenu = [](int timed) { OneMoreScreen(), s_screen.behaviourMenu(timed); };
    if (h.holomap) h.holomap = [] { OneMoreScreen(), s_screen.holomap(); };
    if (h.slate) h.slate = [] { OneMoreScreen(), s_screen.slate(); };
    if (h.picture)
        h.picture = [](u8 picture, u8* back, u8 effect, u8 wait) {
            OneMoreScreen(), s_screen.picture(picture, back, effect, wait);
        };
    if (h.foundObject) h.foundObject = [](int item) { OneMoreScreen(), s_screen.foundObject(item); };
    if (h.gameOver) h.gameOver = [] { OneMoreScreen(), s_screen.gameOver(); };
    GameDialogueHooks& d = g_gameDialogueHooks;
    if (d.dial) d.dial = [](u8 speaker, int text, int restore) { OneMoreScreen(), s_dialogue.dial(speaker, text, restore); };
    if (d.askChoice) d.askChoice = [](u8 speaker, int question) { OneMoreScreen(), s_dialogue.askChoice(speaker, question); };
    if (d.pictureMessage)
        d.pictureMessage = [](u8 speaker, u8 picture, u8* back, u8 effect, int text) {
            OneMoreScreen(), s_dialogue.pictureMessage(speaker, picture, back, effect, text);
        };
}

// The smallest render size the engine takes: the whole frames a program
// asks for (pictures, found objects, questions) are cheap at it.
void Start() {
    fuzz::StartGameAt(kResMinW, kResMinH);
    static const bool counted = (CountScreens(), true);
    (void)counted;
}
const bool kStarted = (fuzz::SetStartHook(&Start), true);

// What a run leaves for the next one, also when the game ended in it.
void Settle() {
    FirstTime = 0;
    LastFileInit = -1;
    NewCube = -1;
    FlagTheEnd = -1;
}
const bool kSettles = (fuzz::SetEndedHook(&Settle), true);

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16000) return 0;
    Start();
    const size_t n = std::min<size_t>((size_t)(data[0] | data[1] << 8), size - 2);
    const std::vector<u8> scene = Scene({data + 2, data + 2 + n}, {data + 2 + n, data + size});
    if (scene.size() + kHqrSlack > PtrSceneMem) return 0;
    const u64 largest = PtrSceneMem - kHqrSlack;
    std::vector<fixture::HqrEntry> entries = {{{u8(largest), u8(largest >> 8), u8(largest >> 16), 0}, 0},
                                              {scene, 0}};
    std::string err;
    if (!fixture::WriteHqr(fuzz::GameData() + "scene.hqr", entries, &err)) fuzz::Fail(err.c_str());

    s_screens = 0;
    PathVmf[0] = 0;
    DbgSkipModals = 1;   // a picture or a menu a program shows waits for no key
    PlatformFake_State().tickStep = 64;
    NbObjets = 0;
    InitGame(1);
    NewCube = 0;
    FlagBlackPal = 1;   // nothing to fade out
    ChangeCube();
    FlagFade = 0;       // nor in
    MaxText = 0;   // the bank stays "loaded", with nothing in it
    // A scene load asks for a whole frame; from a place drawn before, the
    // frames a program shows (questions, pictures) draw over the last one.
    if (DrawnBefore(CameraNow())) FirstTime = 0;
    for (int step = 0; step < kSteps && NewCube == -1 && FlagTheEnd == -1; step++) {
        TimerRefHR += 50;
        DoSimulationStep();
    }
    const Camera camera = CameraNow();
    const bool whole = FirstTime && !DrawnBefore(camera);
    if (whole && s_drawn.size() < 4096) s_drawn.push_back(camera);
    AffScene(whole);
    Settle();
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    auto add = [&](const std::vector<u8>& track, const std::vector<u8>& life) {
        if (track.empty() && life.empty()) return;
        FuzzBytes seed = {(u8)track.size(), (u8)(track.size() >> 8)};
        seed.insert(seed.end(), track.begin(), track.end());
        seed.insert(seed.end(), life.begin(), life.end());
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);
    };
    for (const fixture::SceneDesc& scene :
         {fixture::InteriorStartScene(), fixture::InteriorHallScene(), fixture::IslandScene(), fixture::MoveScene(),
          fixture::TestRoomScene(), fixture::ExtrasRoomScene()}) {
        add(scene.heroTrack, scene.heroLife);
        for (const fixture::SceneActor& a : scene.actors) add(a.track, a.lifeProgram);
    }
    return seeds;
}
