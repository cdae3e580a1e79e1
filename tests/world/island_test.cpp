// Island files: loading with its checks, cube loading and the terrain height.
#include <gtest/gtest.h>
#include <cstring>
#include "tests/game_fixture.h"
#include "data/directories.h"
#include "data/discimage.h"
#include "tests/iso_helpers.h"
#include "tools/fixture/island.h"
#include "world/island.h"

namespace {

using fixture::HqrEntry;

void Put16(std::vector<u8>& v, size_t at, u32 x) { v[at] = u8(x), v[at + 1] = u8(x >> 8); }
void Put32(std::vector<u8>& v, size_t at, u32 x) {
    for (int i = 0; i < 4; i++) v[at + i] = u8(x >> (8 * i));
}

struct IslandTest : GeneratedGame {
    IslandTest() { ownCopy = true; }   // tests move, rewrite and damage the island's archive
    std::string ile() const { return dir + "/desert.ile"; }
    void Load() {
        Island = fixture::kIslandNumber;
        CurrentCubeX = fixture::kIslandCubeX, CurrentCubeY = fixture::kIslandCubeZ;
        InitGrilleExt(2);
    }
    void TearDown() override {
        Exterior_FreeCaches();
        ListVarGame[fixture::kIslandHiddenDecorVar] = 0;
        GeneratedGame::TearDown();
    }
};

TEST_F(IslandTest, GeneratedCubeLoadsWithItsDecorsAndFog) {
    ListVarGame[fixture::kIslandHiddenDecorVar] = 1;
    Load();
    EXPECT_STREQ(IslandName, "desert");
    EXPECT_EQ(LoadedIsland, 2);
    ASSERT_EQ(NbObjDecors, 4);
    std::vector<fixture::IslandDecor> want = fixture::IslandDecors();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(ListDecors[i].X, want[i].x);
        EXPECT_EQ(ListDecors[i].YMax, want[i].box[4]);
        EXPECT_EQ(ListDecors[i].CodeJeu, want[i].code);
    }
    EXPECT_EQ(ListDecors[1].Flags & DECOR_HIDDEN, DECOR_HIDDEN);   // variable 200 is set
    EXPECT_EQ(ListDecors[0].Flags & DECOR_HIDDEN, 0);
    EXPECT_EQ(AlphaLight, 600);
    EXPECT_EQ(BetaLight, 1200);
    EXPECT_EQ(Sky_Y, 10000);
    // Zero fog and depth give the start-up constants.
    EXPECT_EQ(ClipZFar, 48000);
    EXPECT_EQ(StartZFog, 12000);
    EXPECT_EQ(Fill_ZBuffer_Factor, 89478u);
    EXPECT_EQ(Fill_ScaledFogNear, 16383);
    EXPECT_EQ(Fill_Fog_Factor, 341);
    EXPECT_EQ(OffsetAniPoly3, -1);

    // The same island again is not read again: its archive may be gone.
    std::filesystem::rename(ile(), ile() + ".away");
    Load();
    EXPECT_EQ(NbObjDecors, 4);
    std::filesystem::rename(ile() + ".away", ile());

    // The neighbour's map byte has the high bit set: still cube 2.
    EXPECT_EQ(LoadCube(fixture::kIslandCubeX + 1, fixture::kIslandCubeZ), 1);
    EXPECT_EQ(MapSommetY[0], fixture::IslandFlatHeight());
    // Open sea: only the sea blocks change.
    CubeBitField = 0x1234;
    s32 decors = NbObjDecors;
    EXPECT_EQ(LoadCube(0, 0), 0);
    EXPECT_EQ(CubeBitField, 0xFFFF);
    EXPECT_EQ(NbObjDecors, decors);
    EXPECT_EQ(MapSommetY[0], fixture::IslandFlatHeight());

}

TEST_F(IslandTest, TerrainHeightAtCornersAndCentres) {
    Load();
    // Corners are the vertex heights.
    for (auto [vx, vz] : {std::pair{32, 32}, {40, 24}, {20, 44}, {0, 0}, {63, 10}, {2, 32}})
        EXPECT_EQ(CalculAltitudeObjet(vx * 512, vz * 512, 0), fixture::IslandHeight(vx, vz)) << vx << "," << vz;
    // The hill's top cell (40, 24) is cut from (x, z) to (x + 1, z + 1): its
    // centre lies on that diagonal, half-way from 2048 down to 1856.
    EXPECT_EQ(CalculAltitudeObjet(40 * 512 + 256, 24 * 512 + 256, 0), 1952);
    // Cell (41, 24) is cut the other way: from vertex (41, 25) at 1856 the
    // centre goes half of 1856 -> 1664 along x and 255/512 of 0 along z.
    EXPECT_EQ(CalculAltitudeObjet(41 * 512 + 256, 24 * 512 + 256, 0), 1760);
    // Outside the cube.
    EXPECT_EQ(CalculAltitudeObjet(32768, 100, 0), -1);
    EXPECT_EQ(CalculAltitudeObjet(-1, 100, 0), -1);
    EXPECT_EQ(CalculAltitudeObjet(100, 32768, 0), -1);
    // The shore vertex (2, 32) at -96 has depth 1: deep-ground kinds lower it
    // by 200; kind -1 takes the water triangle's own kind 12.
    EXPECT_EQ(CalculAltitudeObjet(1024, 16384, 12), -296);
    EXPECT_EQ(CalculAltitudeObjet(1024, 16384, 1), -296);
    EXPECT_EQ(CalculAltitudeObjet(1024, 16384, 3), -96);
    EXPECT_EQ(CalculAltitudeObjet(1024, 16384, -1), -296);
}

// A cube written byte by byte: one cell with given heights and split bit.
struct HandCube {
    std::vector<u8> map = std::vector<u8>(256, 0), info = std::vector<u8>(40, 0),
                    ground = std::vector<u8>(32768, 0), heights = std::vector<u8>(8450, 0),
                    light = std::vector<u8>(4225, 0);
    std::vector<HqrEntry> Entries() const {
        HqrEntry none;
        none.absent = true;
        return {{map, 0}, {{1}, 0}, {{2}, 0}, {info, 0}, none, {ground, 0}, {{}, 0}, {heights, 0}, {light, 0}};
    }
};

TEST_F(IslandTest, HandWrittenCellHeightsFollowTheSplit) {
    HandCube c;
    c.map[fixture::kIslandCubeZ * 16 + fixture::kIslandCubeX] = 1;
    Put16(c.info, 2, 0x0001);
    Put32(c.info, 16, 8000), Put32(c.info, 20, 40000);
    // Cell (0, 0): h00 = 0, h10 = 512, h01 = 1024, h11 = 2048.
    Put16(c.heights, 0, 0), Put16(c.heights, 2, 512), Put16(c.heights, 130, 1024), Put16(c.heights, 132, 2048);
    // Cell (1, 0): split set, h00 = 512, h10 = 0, h01 = 2048, h11 = 1024
    // (vertex (2, 1) at byte 2 * 67).
    Put16(c.heights, 134, 1024);
    c.ground[8 + 2] = 0x01;
    // Intensity high nibble 3 at the four corners of cell (0, 0).
    for (int i : {0, 1, 65, 66}) c.light[i] = 0x3F;
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(ile(), c.Entries(), &err)) << err;
    ASSERT_TRUE(Island_Check(ile().c_str(), 3));
    LoadedIsland = -1;
    Load();
    EXPECT_EQ(CubeBitField, 1);
    EXPECT_EQ(ClipZFar, 40000);
    EXPECT_EQ(Fill_ZBuffer_Factor, u32(0x100000000ull / 40000));
    EXPECT_EQ(Fill_ScaledFogNear, s32((8000u * Fill_ZBuffer_Factor) >> 16));
    // Split clear: gx < gz uses (h01 - h00) * gz + (h11 - h01) * gx.
    EXPECT_EQ(CalculAltitudeObjet(100, 200, 0), (1024 * 200 + 1024 * 100) / 512);
    // gx = gz is the second triangle: (h10 - h00) * gx + (h11 - h10) * gz.
    EXPECT_EQ(CalculAltitudeObjet(300, 300, 0), (512 * 300 + 1536 * 300) / 512);
    // Kind 12 with depth 3 at all four corners: 600 lower.
    EXPECT_EQ(CalculAltitudeObjet(300, 300, 12), (512 * 300 + 1536 * 300) / 512 - 600);
    // Split set, gz < 511 - gx: (h10 - h00) * gx + (h01 - h00) * gz from h00 = 512.
    EXPECT_EQ(CalculAltitudeObjet(512 + 100, 50, 0), 512 + (-512 * 100 + 1536 * 50) / 512);
    // Split set, far triangle: from h01 = 0, (h11 - h01) * gx + (h10 - h11) * (511 - gz).
    EXPECT_EQ(CalculAltitudeObjet(512 + 400, 400, 0), 2048 + (-1024 * 400 + -1024 * 111) / 512);
    EXPECT_EQ(GroundTriangleIndex(512 + 400, 400), 3);
    EXPECT_EQ(GroundTriangleIndex(300, 300), 1);
}

TEST_F(IslandTest, DamagedIslandsAreRefused) {
    const std::string path = ile();
    struct Case {
        const char* what;
        void (*damage)(std::vector<HqrEntry>& e);
    } cases[] = {
        {"map short", [](auto& e) { e[0].data.resize(100); }},
        {"ground texture over 64 KiB", [](auto& e) { e[1].data.resize(70000); }},
        {"decor texture missing", [](auto& e) { e[2].absent = true; }},
        {"cube without its entries", [](auto& e) { e[0].data[0] = 3; }},
        {"cube information short", [](auto& e) { e[3].data.resize(20); }},
        {"more decors than the entry holds", [](auto& e) { Put32(e[3].data, 8, 50); }},
        {"decor body outside the .obl", [](auto& e) { Put16(e[4].data, 48, 4); }},
        {"ground short", [](auto& e) { e[5].data.resize(32000); }},
        {"texture definition index too large", [](auto& e) { Put16(e[5].data, 2, 6 << 3); e[5].data[0] = 0x10; }},
        {"texture definitions not whole records", [](auto& e) { e[6].data.resize(70); }},
        {"heights short", [](auto& e) { e[7].data.resize(8448); }},
        {"intensities short", [](auto& e) { e[8].data.resize(100); }},
        {"neighbour cube short", [](auto& e) { e[11].data.resize(10); }},
    };
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(path, fixture::IslandIleEntries(), &err)) << err;
    EXPECT_TRUE(Island_Check(path.c_str(), 4));
    EXPECT_FALSE(Island_Check(path.c_str(), 3));   // decor 3 names body 3
    for (const Case& c : cases) {
        std::vector<HqrEntry> e = fixture::IslandIleEntries();
        c.damage(e);
        ASSERT_TRUE(fixture::WriteHqr(path, e, &err)) << err;
        EXPECT_FALSE(Island_Check(path.c_str(), 4)) << c.what;
    }
    // A damaged island ends the run when a scene asks for it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Load(), testing::ExitedWithCode(1), "");
}

TEST_F(IslandTest, PhantomSceneUsesTheFlatSeaCube) {
    // Island 1 has no file in the generated game and no name of its own: the
    // phantom scene reads no file, so it must not search for one either (a
    // search that finds none ends the run).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (s32 phantom : {fixture::kIslandNumber, 1}) {
        SCOPED_TRACE(phantom);
        PhantomIsland = phantom;
        Island = 0;
        ASSERT_EXIT((InitGrilleExt(94), exit(0)), testing::ExitedWithCode(0), "") << "the phantom scene ended the run";
        InitGrilleExt(94);
        EXPECT_EQ(Island, phantom);
        EXPECT_EQ(NbObjDecors, 0);
        EXPECT_EQ(CubeBitField, 0xFFFF);
        EXPECT_EQ(CalculAltitudeObjet(5000, 5000, 0), 0);
        EXPECT_EQ(CalculAltitudeObjet(5000, 5000, -1), 0);   // kind 1, but no depth
        EXPECT_EQ(MapPolyGround[4 * 100 + 1], 0x10);
    }
}

// Island 1's file is searched for when the island is loaded, and only then: a
// scene change within the island keeps it without listing the folder again
// (with two unknown island files each search warns once).
TEST_F(IslandTest, IslandOneIsSearchedForOncePerLoad) {
    namespace fs = std::filesystem;
    fs::copy_file(ile(), dir + "/tadpole.ile");
    fs::copy_file(dir + "/desert.obl", dir + "/tadpole.obl");
    fs::copy_file(ile(), dir + "/zebrass.ile");
    // Island 1's sky and sea (ress.hqr entry 12): the generated island's own.
    const std::string ress = dir + "/ress.hqr";
    std::vector<HqrEntry> entries;
    std::vector<u8> buf(4 << 20);
    for (u32 i = 0, n = HQR_EntryCount(ress.c_str()); i < n; i++) {
        if (!HQR_HasEntry(ress.c_str(), s32(i))) {
            entries.push_back({{}, 0, true});
            continue;
        }
        const u32 size = Load_HQR(ress.c_str(), buf.data(), buf.size(), s32(i));
        ASSERT_LT(size, buf.size());
        entries.push_back({std::vector<u8>(buf.begin(), buf.begin() + size), 0});
    }
    ASSERT_GT(entries.size(), size_t(fixture::kIslandSkyEntry));
    entries[12] = entries[fixture::kIslandSkyEntry];
    std::string err;
    ASSERT_TRUE(fixture::WriteHqr(ress, entries, &err)) << err;

    Island = 1;
    CurrentCubeX = fixture::kIslandCubeX, CurrentCubeY = fixture::kIslandCubeZ;
    testing::internal::CaptureStderr();
    InitGrilleExt(2);
    InitGrilleExt(3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(IslandName, "tadpole");
    EXPECT_EQ(LoadedIsland, 1);
    EXPECT_EQ(NbObjDecors, 4);
    size_t warnings = 0;
    for (size_t at = 0; (at = log.find("island files of unknown islands", at)) != std::string::npos; at++) warnings++;
    EXPECT_EQ(warnings, 1u) << log;
}

}  // namespace

// Island 1's name is the island file that belongs to no known island, whether
// it lies in the game folder or only inside the mounted disc image; a file in
// both counts once, and an image stores names in capitals.
TEST(IslandOneName, FoundInTheFolderAndInsideTheImage) {
    struct Case {
        const char* label;
        std::vector<std::string> onDisk;
        std::vector<std::string> inImage;   // empty: no image
        const char* name;
        bool several;                       // the warning about several unknown islands
    };
    const Case cases[] = {
        {"folder only", {"desert.ile", "tadpole.ile", "tadpole.obl"}, {}, "tadpole", false},
        {"image only", {}, {"ZARN.HQR", "DESERT.ILE", "CITABEAU.ILE", "TADPOLE.ILE", "TADPOLE.OBL"}, "tadpole", false},
        {"image in a sub-folder", {}, {"DATA/ZARN.HQR", "DATA/DESERT.ILE", "DATA/MARSHES.ILE", "MARSHX.ILE"}, "marshes",
         false},
        {"both, the same file", {"Tadpole.ile", "desert.ile"}, {"ZARN.HQR", "TADPOLE.ILE", "DESERT.ILE"}, "tadpole",
         false},
        {"both, each its own", {"zebrass.ile"}, {"ZARN.HQR", "ALPHAIS.ILE"}, "alphais", true},
        {"a folder named like one", {"tadpole.ile/"}, {"ZARN.HQR", "DESERT.ILE", "MARSHES.ILE"}, "marshes", false},
    };
    char saved[sizeof directoriesResDir];
    memcpy(saved, directoriesResDir, sizeof saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        isotest::TempDir dir;
        for (const std::string& f : c.onDisk) {
            if (f.back() == '/') std::filesystem::create_directories(dir / f);
            else isotest::WriteFile(dir / f, "x");
        }
        if (!c.inImage.empty()) {
            std::vector<fixture::IsoEntry> entries;
            for (const std::string& f : c.inImage) entries.push_back({f, "x"});
            isotest::WriteImage(dir / "disc.iso", fixture::BuildIsoImage(entries));
            DiscImage_Mount(dir.path().c_str(), "ZARN.HQR");
            ASSERT_NE(g_iso, nullptr);
        }
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", dir.path().c_str());
        char name[256] = "";
        testing::internal::CaptureStderr();
        IslandFileOfItsOwn(name, sizeof name);
        const std::string log = testing::internal::GetCapturedStderr();
        DiscImage_Unmount();
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(log.find("island files of unknown islands") != std::string::npos, c.several) << log;
    }
    memcpy(directoriesResDir, saved, sizeof saved);
}
