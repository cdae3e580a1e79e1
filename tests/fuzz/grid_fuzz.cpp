// Interior grids: the start scene's grid entry, its block library and the
// first brick of the background archive replaced by the input; a grid that
// the build check accepts is drawn brick by brick, with its overlays laid,
// and asked for collisions all over.
// Input: a 2-byte length a, a bytes of the grid entry, a 2-byte length b,
// b bytes of the block library, then the first brick.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/fuzz_game.h"

#include <algorithm>

#include "data/hqr.h"
#include "data/memory.h"
#include "game/game.h"
#include "tools/fixture/hqr_writer.h"
#include "world/bricks.h"
#include "world/collision.h"
#include "world/grid.h"
#include "world/world.h"

namespace {

// The generated background archive, entry by entry.
const std::vector<fixture::HqrEntry>& Archive() {
    static std::vector<fixture::HqrEntry> entries;
    if (!entries.empty()) return entries;
    const std::string path = fuzz::GameData() + "zrn_bkg.hqr";
    const FuzzBytes whole = fuzz::ReadAll(path);
    if (whole.size() < 4) fuzz::Fail("no background archive");
    const u32 count = (whole[0] | whole[1] << 8 | whole[2] << 16 | (u32)whole[3] << 24) / 4;
    for (u32 i = 0; i < count; i++) {
        const u32 n = HQF_Init(path.c_str(), (s32)i);
        fixture::HqrEntry e;
        e.data.resize(n + 512);
        if (n && HQF_LoadClose(e.data.data(), e.data.size()) == n) e.data.resize(n);
        else e.absent = true, e.data.clear();
        entries.push_back(e);
    }
    return entries;
}

FuzzBytes Part(const uint8_t*& p, const uint8_t* end) {
    if (end - p < 2) {
        p = end;
        return {};
    }
    const size_t n = std::min<size_t>((size_t)(p[0] | p[1] << 8), (size_t)(end - p - 2));
    FuzzBytes out(p + 2, p + 2 + n);
    p += 2 + n;
    return out;
}

FuzzBytes Seed(const FuzzBytes& grid, const FuzzBytes& library, const FuzzBytes& brick) {
    FuzzBytes s = {(u8)grid.size(), (u8)(grid.size() >> 8)};
    s.insert(s.end(), grid.begin(), grid.end());
    s.insert(s.end(), {(u8)library.size(), (u8)(library.size() >> 8)});
    s.insert(s.end(), library.begin(), library.end());
    s.insert(s.end(), brick.begin(), brick.end());
    return s;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz::StartGame();
    const std::vector<fixture::HqrEntry>& original = Archive();
    const u32 gridEntry = Bkg_FirstGrid() + TabAllCube[1];
    if (gridEntry >= original.size() || Bkg_FirstBrick() >= original.size()) fuzz::Fail("unexpected archive");
    const uint8_t* p = data;
    const FuzzBytes grid = Part(p, data + size), library = Part(p, data + size), brick(p, data + size);
    std::vector<fixture::HqrEntry> entries = original;
    entries[gridEntry] = {grid, 0};
    const u32 lib = grid.empty() ? 0 : Bkg_FirstLibrary() + grid[0];
    if (lib && lib < entries.size()) entries[lib] = {library, 0};
    entries[Bkg_FirstBrick()] = {brick, 0};
    std::string err;
    if (!fixture::WriteHqr(fuzz::GameData() + "zrn_bkg.hqr", entries, &err)) fuzz::Fail(err.c_str());

    if (!Grid_Build(0)) return 0;
    for (s32 info : {0, 1, 2}) Grid_LayOverlay(info, 1024, 0, 1024);
    AffGrille();
    for (s32 z = -256; z < 64 * 512 + 512; z += 700)
        for (s32 x = -256; x < 64 * 512 + 512; x += 650)
            for (s32 y = -256; y < 25 * 256 + 256; y += 900) WorldColBrick(x, y, z);
    Grid_Clear();
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    // Each generated scene's grid with its library and the first brick, found
    // through the archive's own header (entry 0) and scene table.
    const std::vector<fixture::HqrEntry>& a = Archive();
    std::vector<FuzzBytes> seeds;
    if (a.empty() || a[0].data.size() < 10) return seeds;
    auto u16at = [&](const FuzzBytes& b, size_t at) { return (u32)(b[at] | b[at + 1] << 8); };
    const u32 firstGrid = u16at(a[0].data, 0), firstLibrary = u16at(a[0].data, 4), firstBrick = u16at(a[0].data, 6);
    const u32 table = firstBrick + u16at(a[0].data, 8);
    if (table >= a.size() || firstBrick >= a.size()) return seeds;
    const FuzzBytes& cubes = a[table].data;
    for (size_t cube = 0; 2 * cube + 1 < cubes.size() && seeds.size() < 4; cube++) {
        const u32 g = firstGrid + cubes[2 * cube + 1];
        if (g >= a.size() || a[g].data.empty()) continue;
        const u32 lib = firstLibrary + a[g].data[0];
        if (lib >= a.size()) continue;
        const FuzzBytes seed = Seed(a[g].data, a[lib].data, a[firstBrick].data);
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);
    }
    return seeds;
}
