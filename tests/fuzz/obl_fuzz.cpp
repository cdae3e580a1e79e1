// Island decors: the ".obl" archive of an island's decor bodies replaced by
// the input. An archive whose entry count the island's decor lists accept is
// loaded with the generated exterior scene, and the decors are drawn (the
// current cube and those on the horizon) and collided with.
// Input: the ".obl" archive's bytes (the ".ile" terrain stays the generated one).
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include "tools/fixture/island.h"
#include "tools/fixture/hqr_writer.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (4u << 20)) return 0;
    fuzz::StartGame();
    fuzz::WriteScratch("desert.obl", data, size);
    const std::string scratch = fuzz::ScratchDir() + "/desert.obl", path = fuzz::GameData() + "desert.obl";
    if (rename(scratch.c_str(), path.c_str()) != 0) fuzz::Fail("cannot place the decor archive");
    // An archive without entries, or with fewer than the decor lists name,
    // ends a real game at load.
    const u32 count = (data[0] | data[1] << 8 | data[2] << 16 | (u32)data[3] << 24) / 4;
    if (count == 0 || !Island_Check((fuzz::GameData() + "desert.ile").c_str(), count)) return 0;

    LoadedIsland = -1;   // the same name, new content
    NbObjets = 0;
    InitGame(1);
    NewCube = 2;         // the generated exterior scene, on this island
    ChangeCube();
    AffScene(1);
    for (s32 z = 0; z <= 32768; z += 2531)
        for (s32 x = 0; x <= 32768; x += 2499) WorldColBrickExt(x, 512, z);
    for (s32 cz = 0; cz < 16; cz += 5)
        for (s32 cx = 0; cx < 16; cx += 5) LoadCube(cx, cz);
    NewCube = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() { return {fixture::BuildHqr(fixture::IslandOblEntries())}; }
