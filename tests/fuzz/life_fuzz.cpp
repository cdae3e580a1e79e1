// The life and track interpreters on fuzzed programs: the generated start
// scene with its first actor's life and track programs replaced by the input,
// loaded as a scene change loads it and run for a number of simulation steps
// (every actor's life and track, movement, collisions, extras) and drawn. The
// scene's texts are dropped after the load, so that a message or a question
// shows nothing and waits for nobody; the movie bank is left out the same way.
// Input: a 2-byte length n, n bytes of the track program, then the life program.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <algorithm>

#include "data/hqr.h"
#include "game/game.h"
#include "game/loop.h"
#include "media/media.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/scene_writer.h"
#include "tools/fixture/world_interiors.h"
#include "ui/ui.h"
#include "world/world.h"

namespace {

constexpr int kSteps = 40;

std::vector<u8> Scene(const std::vector<u8>& track, const std::vector<u8>& life) {
    fixture::SceneDesc scene = fixture::InteriorStartScene();
    if (scene.actors.empty()) scene.actors.push_back({});
    scene.actors[0].track = track;
    scene.actors[0].lifeProgram = life;
    scene.patches.clear();
    return fixture::BuildScene(scene);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16000) return 0;
    fuzz::StartGame();
    const size_t n = std::min<size_t>((size_t)(data[0] | data[1] << 8), size - 2);
    const std::vector<u8> scene = Scene({data + 2, data + 2 + n}, {data + 2 + n, data + size});
    if (scene.size() + kHqrSlack > PtrSceneMem) return 0;
    const u64 largest = PtrSceneMem - kHqrSlack;
    std::vector<fixture::HqrEntry> entries = {{{u8(largest), u8(largest >> 8), u8(largest >> 16), 0}, 0},
                                              {scene, 0}};
    std::string err;
    if (!fixture::WriteHqr(fuzz::GameData() + "scene.hqr", entries, &err)) fuzz::Fail(err.c_str());

    PathVmf[0] = 0;
    NbObjets = 0;
    InitGame(1);
    NewCube = 0;
    ChangeCube();
    MaxText = 0;   // the bank stays "loaded", with nothing in it
    for (int step = 0; step < kSteps && NewCube == -1 && FlagTheEnd == -1; step++) {
        TimerRefHR += 50;
        DoSimulationStep();
    }
    AffScene(1);
    LastFileInit = -1;
    NewCube = -1;
    FlagTheEnd = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    for (const fixture::SceneDesc& scene : {fixture::InteriorStartScene(), fixture::InteriorHallScene()})
        for (const fixture::SceneActor& a : scene.actors) {
            if (a.track.empty() && a.lifeProgram.empty()) continue;
            FuzzBytes seed = {(u8)a.track.size(), (u8)(a.track.size() >> 8)};
            seed.insert(seed.end(), a.track.begin(), a.track.end());
            seed.insert(seed.end(), a.lifeProgram.begin(), a.lifeProgram.end());
            seeds.push_back(seed);
        }
    const fixture::SceneDesc start = fixture::InteriorStartScene();
    FuzzBytes hero = {(u8)start.heroTrack.size(), (u8)(start.heroTrack.size() >> 8)};
    hero.insert(hero.end(), start.heroTrack.begin(), start.heroTrack.end());
    hero.insert(hero.end(), start.heroLife.begin(), start.heroLife.end());
    seeds.push_back(hero);
    return seeds;
}
