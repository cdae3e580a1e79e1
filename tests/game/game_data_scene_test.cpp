// The generated game data through the real archives: actor resources, then
// scene 0 loaded and its actors started as a new game would.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <functional>
#include "tests/game_fixture.h"
#include "game/scene_file.h"
#include "render/body.h"
#include "tools/fixture/game_scenes.h"
#include "tools/fixture/hqr_writer.h"
#include "platform/theend.h"
#include "ui/ui.h"
#include <fstream>

namespace {

// Its own copy of the game: a test damages the scene archive.
struct GeneratedScene : GeneratedGame {
    GeneratedScene() { ownCopy = true; }
};

TEST_F(GeneratedScene, SceneZeroLoadsWithItsActors) {
    EXPECT_EQ(ListComportement[0].PtrFile3D, File3DEntry(0));
    EXPECT_EQ(ListComportement[13].PtrFile3D, File3DEntry(13));
    EXPECT_EQ(ListComportement[0].Anim, fixture::kAnimFigureIdle);   // the hero's figure stands in its own idle
    EXPECT_EQ(ListObjet[0].PtrFile3D, File3DEntry(0));

    NumCube = 0;
    LoadScene(0);
    EXPECT_EQ(NewCube, 0);
    EXPECT_EQ(CubeMode, 0);
    EXPECT_EQ(Island, 0);
    EXPECT_EQ(CubeStartX, 3072);
    EXPECT_EQ(CubeJingle, 1);
    EXPECT_EQ(Checksum, 0x5C0E0000u);
    ASSERT_EQ(NbObjets, 8);
    EXPECT_EQ(NbZones, 8);   // exit, story, giver, ladder, the chest's zone, the door, its grid patch and the zone before it
    EXPECT_EQ(SceneZones[0].Flags, 0x3u);   // the exit zone starts on
    EXPECT_EQ(SceneZones[2].Info2, 0);      // the giver has given nothing yet
    EXPECT_EQ(SceneZones[3].Info1, 1);      // the ladder is enabled
    EXPECT_EQ(NbBrickTrack, 2);
    ASSERT_EQ(NbPatches, 2);
    EXPECT_EQ(PtrScene[ListPatches[0].Offset], 14);   // the guard's LM_IF_ONCE
    EXPECT_EQ(ListPatches[1].Size, 4);
    EXPECT_EQ(PtrDoAnim, &DoAnim);

    for (int n = 1; n < NbObjets; n++) StartInitObj(n);
    const T_OBJET& guard = ListObjet[2];
    EXPECT_EQ(guard.PtrFile3D, File3DEntry(fixture::kFile3DGuard));
    EXPECT_EQ(guard.Obj.Body, 2);
    EXPECT_EQ(guard.Obj.Anim, fixture::kAnimFigureWalk);   // the guard's generic walk plays the figure's walk
    EXPECT_EQ(guard.YMax, 600);
    EXPECT_EQ(guard.SRot, 51200 / 4);
    EXPECT_EQ(guard.PtrTrack[0], 9);        // TM_LABEL
    const T_OBJET& chest = ListObjet[3];
    EXPECT_EQ(chest.Obj.Body, fixture::kBodyHouseChest);
    EXPECT_EQ(chest.XMax, 160);
    EXPECT_EQ(chest.OptionFlags, 0x10);
    const T_OBJET& sprite = ListObjet[4];
    EXPECT_EQ(sprite.Obj.Body, 3);
    EXPECT_EQ(sprite.XMin, -88);
    EXPECT_TRUE(sprite.WorkFlags & WF_HIT);
    const T_OBJET& flame = ListObjet[5];
    EXPECT_EQ(flame.Anim3DSLast, 122);
    EXPECT_EQ(flame.SpriteFrame, 12);
    const T_OBJET& bird = ListObjet[6];
    EXPECT_EQ(bird.Info0, 512);
    EXPECT_EQ(bird.Info1, 1024);
    EXPECT_EQ(bird.SRot, 25600);
    // The chest stands on the floor: its picture and its box start at its
    // feet, as a standing actor's do, not below the ground. And no other
    // actor of the house looks like it: the bird circling in front of it
    // would pass for the chest drawn over a hero standing before it.
    EXPECT_EQ(chest.YMin, 0);
    const u8* chestBody = GivePtrBody(chest.Obj.Body);
    ASSERT_NE(chestBody, nullptr);
    EXPECT_EQ(BodyRead32(chestBody, BODY_BOX + 8), 0) << "the chest's picture reaches below its feet";
    auto size = [](const u8* body) {
        std::vector<s32> d;
        for (u32 axis = 0; axis < 3; axis++)
            d.push_back(BodyRead32(body, BODY_BOX + 8 * axis + 4) - BodyRead32(body, BODY_BOX + 8 * axis));
        return d;
    };
    for (int n = 0; n < NbObjets; n++) {
        if (n == 3 || (ListObjet[n].Flags & OBJ_SPRITE) || ListObjet[n].Obj.Body < 0) continue;
        const u8* body = GivePtrBody(ListObjet[n].Obj.Body);
        ASSERT_NE(body, nullptr) << n;
        EXPECT_NE(size(body), size(chestBody)) << "actor " << n << " wears a block of the chest's size";
    }

    // The exterior scene installs the exterior hooks.
    NumCube = 2;
    LoadScene(2);
    EXPECT_EQ(CubeMode, 1);
    EXPECT_EQ(Island, 2);
    EXPECT_EQ(NbObjets, 4);   // the hero, a sprite, the wagon and the buggy
    EXPECT_EQ(PtrDoAnim, &DoAnimExt);
    EXPECT_EQ(PtrInit3DView, &Init3DExtView);
}

TEST_F(GeneratedScene, SceneNinetyFourTakesThePhantomPosition) {
    PhantomIsland = 5, PhantomX = 9, PhantomY = 10;
    NumCube = 94;
    LoadScene(1);
    EXPECT_EQ(Island, 5);
    EXPECT_EQ(CurrentCubeX, 9);
    EXPECT_EQ(CurrentCubeY, 10);
}

TEST_F(GeneratedScene, EntriesTheSceneBufferCannotHoldEndTheRun) {
    PtrSceneMem = kHqrSlack + 100;
    EXPECT_EXIT(LoadScene(0), testing::ExitedWithCode(1), "scene 0: .*more than the scene buffer holds");
    PtrSceneMem = scene.size();
    EXPECT_EXIT(LoadScene(7), testing::ExitedWithCode(1), "");   // no such entry
}

void PrintEndReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }

u32 U32At(const std::vector<u8>& b, size_t at) {
    return at + 4 <= b.size() ? u32(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24) : 0;
}

// A scene archive that is there but whose entry is cut off, garbled or left
// out of its table ends the run as damaged game data naming the archive; a
// missing archive stays a missing file and an entry too big for the scene
// buffer a lack of memory. Only the failure that ends the run is named: a
// blank entry probed before, which the game gets past, does not make a later
// lack of room damage, nor does an earlier lack of room make damage one.
TEST_F(GeneratedScene, UnreadableScenesEndNamingTheirCause) {
    const std::string hqr = dir + "/scene.hqr";
    std::vector<u8> archive(std::filesystem::file_size(hqr));
    std::ifstream(hqr, std::ios::binary).read(reinterpret_cast<char*>(archive.data()), std::streamsize(archive.size()));
    // Scene 0 is entry 1: its offset in the table, then its 10-byte header
    // (size, stored size, method) and its bytes.
    const u32 at = U32At(archive, 4), packed = U32At(archive, at + 4);
    ASSERT_GT(at, 0u);
    ASSERT_GT(packed, 16u);
    std::vector<u8> body(scene.size());
    const u32 size = Load_HQR(hqr.c_str(), body.data(), body.size(), 1);
    ASSERT_GT(size, 6u);
    body.resize(size);
    // Entry 0: the size of the largest scene, which sizes the scene buffer.
    std::vector<u8> largest(1024);
    largest.resize(Load_HQR(hqr.c_str(), largest.data(), largest.size(), 0));
    ASSERT_EQ(largest.size(), 4u);

    const auto writeFile = [&](const std::vector<u8>& bytes) {
        std::ofstream(hqr, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const auto writeArchive = [&](const std::vector<fixture::HqrEntry>& entries) {
        std::string err;
        if (!fixture::WriteHqr(hqr, entries, &err)) fprintf(stderr, "%s\n", err.c_str());
    };
    std::vector<u8> garbled = body;
    garbled[5] = 7;   // neither interior nor exterior

    struct Case {
        const char* name;
        std::function<void()> damage;
        bool neighbour;   // read through the life scripts' look at another scene
        const char* reason;
        std::function<void()> before = {};   // a failed load the run got past
    };
    // Scene 1's entry left blank, and probed.
    const auto blankProbed = [&] {
        writeArchive({{largest}, {body}, {{}, 0, true}});
        if (SceneExists(1)) fprintf(stderr, "scene 1 is there\n");
    };
    const auto noRoomBefore = [&] {
        std::vector<u8> tiny(4);
        if (Load_HQR(hqr.c_str(), tiny.data(), tiny.size(), 1)) fprintf(stderr, "scene 0 fits 4 bytes\n");
    };
    const Case cases[] = {
        {"cut off in its entry",
         [&] { writeFile(std::vector<u8>(archive.begin(), archive.begin() + at + 10 + packed / 2)); }, false, "6"},
        {"cut off, read as a neighbour",
         [&] { writeFile(std::vector<u8>(archive.begin(), archive.begin() + at + 10 + packed / 2)); }, true, "6"},
        {"garbled header", [&] { writeArchive({{{1, 2, 3}}, {garbled}}); }, false, "6"},
        {"left out of its table", [&] { writeArchive({{{1, 2, 3}}, {{}, 0, true}, {body}}); }, false, "6"},
        {"missing", [&] { std::filesystem::remove(hqr); }, false, "0"},
        {"empty", [&] { writeFile({}); }, false, "0"},
        {"too big for the scene buffer", [&] { PtrSceneMem = kHqrSlack + 4; }, false, "1"},
        {"a blank entry probed, then too big", [&] { PtrSceneMem = kHqrSlack + 4; }, false, "1", blankProbed},
        {"larger than the archive says its scenes are", [&] {
             writeArchive({{{4, 0, 0, 0}}, {body}});
             PtrSceneMem = kHqrSlack + 4;
         }, false, "6"},
        {"too big once, then cut off",
         [&] { writeFile(std::vector<u8>(archive.begin(), archive.begin() + at + 10 + packed / 2)); }, false, "6",
         noRoomBefore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT({
            atexit(PrintEndReason);
            if (c.before) c.before();
            c.damage();
            NumCube = 0;
            s32 xy[2] = {};
            if (c.neighbour) LoadSceneCubeXY(0, &xy[0], &xy[1]);
            else LoadScene(0);
        }, testing::ExitedWithCode(1), std::string("reason=") + c.reason + " text=.*scene.hqr");
        writeFile(archive);   // the damage a case did on disk goes
    }
}

// A load whose caller finds no room for it (no buffer to load into) ends the
// run as a lack of memory naming the archive, though a load from that archive
// met damage before (an entry probed past its table, which the game got
// past): the picture a script shows by unrolling it into a back buffer, and
// the engine's start-up tables.
TEST_F(GeneratedScene, NoRoomACallerFindsIsALackOfMemoryAfterAnEarlierDamage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        const char* archive;
        std::function<void()> load;   // finds no room
    };
    const Case cases[] = {
        {"a picture unrolled into no back buffer", "screen.hqr", [] { EffectPcx(0, nullptr, 1, 0); }},
        {"the start-up tables with no buffer for them", "ress.hqr",
         [] {
             BufferPof = nullptr;
             Boot_LoadEngineData();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char path[256];
        DiscoverEndingAndAppend(path, directoriesResDir, c.archive);
        EXPECT_EXIT(
            {
                atexit(PrintEndReason);
                if (HQF_Init(path, 100000)) fprintf(stderr, "entry 100000 is there\n");
                FlagFade = 1;
                c.load();
                fprintf(stderr, "went on\n");
                exit(42);
            },
            testing::ExitedWithCode(1), "reason=1 text=.*" + std::string(c.archive) + "\n");
    }
}

// A scene number that names no scene (one a save remembered for the buggy)
// makes the look at that scene's map cell empty, with a log line; the run
// goes on. Each case ends its own process with what it saw.
TEST_F(GeneratedScene, ANeighbourNumberOutsideTheScenesReadsNothing) {
    const int count = SceneCount();
    ASSERT_GT(count, 1);
    const s32 cases[] = {-1, count, count + 1, 0x7FFFFFFF, (s32)0x80000000};
    for (s32 scene : cases) {
        SCOPED_TRACE(scene);
        EXPECT_EXIT({
            s32 x = 99;
            s32 y = 99;
            const bool found = LoadSceneCubeXY(scene, &x, &y);
            exit(!found && x == 0 && y == 0 ? 0 : 3);
        }, testing::ExitedWithCode(0), "scene " + std::to_string(scene) + ": no such scene");
    }
    // The last scene is still read.
    s32 x = 99, y = 99;
    LoadSceneCubeXY(count - 1, &x, &y);
    EXPECT_NE(x + y, 99 + 99);
}

}  // namespace
