// Scenes: a scene entry that the decoder accepts is loaded the way a scene
// change loads it, its ambience sounds are played for a while, and it is
// drawn. A refused entry ends a real game at load, so only accepted ones go
// further. The actors' programs are not run: a question or a message would
// wait for a player who never answers.
// An exterior scene is moved onto the island the generated game has (its
// island byte is rewritten), since a scene on a missing island ends a real
// game at load as well.
// Input: the bytes of entry 1 of "scene.hqr" (scene 0).
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include "data/hqr.h"
#include "game/game.h"
#include "game/loop.h"
#include "game/scene_file.h"
#include "tools/fixture/hqr_writer.h"
#include "tools/fixture/scene_writer.h"
#include "tools/fixture/world_interiors.h"
#include "world/world.h"

#include <vector>

namespace {
constexpr u8 kGeneratedIsland = 2;   // the generated game's one island ("desert")
}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    fuzz::StartGame();
    if (size == 0 || size + kHqrSlack > PtrSceneMem) return 0;
    // The check on a copy: an accepted entry is decoded again by the load.
    static std::vector<u8> copy;
    copy.assign(data, data + size);
    if (size > 5 && copy[5] == 1) copy[0] = kGeneratedIsland;
    char why[160];
    if (!DecodeScene(0, copy.data(), u32(size), nullptr, why, sizeof why)) return 0;

    // Entry 0 keeps sizing the scene buffer for the largest generated scene.
    const u64 largest = PtrSceneMem - kHqrSlack;
    std::vector<fixture::HqrEntry> entries = {{{u8(largest), u8(largest >> 8), u8(largest >> 16), 0}, 0},
                                              {{data, data + size}, 0}};
    entries[1].data[0] = copy[0];
    std::string err;
    if (!fixture::WriteHqr(fuzz::GameData() + "scene.hqr", entries, &err)) fuzz::Fail(err.c_str());

    NbObjets = 0;
    InitGame(1);
    NewCube = 0;
    ChangeCube();
    RestartRainSample = 1;
    RestartSceneLoops();
    for (int tick = 0; tick < 20; tick++) {
        TimerRefHR += 500;
        GereAmbiance();
    }
    AffScene(1);
    NewCube = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds = {fixture::BuildScene(fixture::InteriorStartScene()),
                                    fixture::BuildScene(fixture::InteriorHallScene())};
    // The generated exterior scene (entry 3, scene 2), and the same on another island.
    const std::string path = fuzz::GameData() + "scene.hqr";
    const u32 n = HQF_Init(path.c_str(), 3);
    std::vector<u8> exterior(n + 512);
    if (n && HQF_LoadClose(exterior.data(), exterior.size()) == n) {
        exterior.resize(n);
        seeds.push_back(exterior);
        exterior[0] = 7;
        seeds.push_back(exterior);
    }
    return seeds;
}
