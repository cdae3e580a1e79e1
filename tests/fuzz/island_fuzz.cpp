// Exterior islands: an island terrain archive that the load check accepts is
// loaded with its scene, drawn (the current cube and those on the horizon),
// and asked for heights, ground triangles and collisions all over its cube.
// Input: the ".ile" archive's bytes (the decor bodies stay the generated ones).
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include "tools/fixture/island.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20)) return 0;
    fuzz::StartGame();
    const std::string path = fuzz::GameData() + "desert.ile";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) fuzz::Fail("cannot write the island");
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    // A damaged island ends the run at load; the check tells which ones.
    static const u32 objCount = (u32)fixture::IslandOblEntries().size();
    if (!Island_Check(path.c_str(), objCount)) return 0;

    LoadedIsland = -1;   // the same name, new content
    NbObjets = 0;
    InitGame(1);
    NewCube = 2;         // the generated exterior scene, on this island
    ChangeCube();
    AffScene(1);
    for (s32 z = -512; z <= 33280; z += 1531)
        for (s32 x = -512; x <= 33280; x += 1499) {
            CalculAltitudeObjet(x, z, -1);
            GroundTriangleIndex(x, z);
            WorldColBrickExt(x, 512, z);
        }
    for (s32 cz = 0; cz < 16; cz += 3)
        for (s32 cx = 0; cx < 16; cx += 3) LoadCube(cx, cz);
    NewCube = -1;
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() { return {fixture::BuildHqr(fixture::IslandIleEntries())}; }
