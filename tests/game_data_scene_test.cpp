// The generated game data through the real archives: actor resources, then
// scene 0 loaded and its actors started as a new game would.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "game_fixture.h"
#include "game/scene_file.h"
#include "tools/fixture/game_scenes.h"

namespace {

using GeneratedScene = GeneratedGame;

TEST_F(GeneratedScene, SceneZeroLoadsWithItsActors) {
    EXPECT_EQ(ListComportement[0].PtrFile3D, File3DEntry(0));
    EXPECT_EQ(ListComportement[13].PtrFile3D, File3DEntry(13));
    EXPECT_EQ(ListComportement[0].Anim, 0);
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
    EXPECT_EQ(NbZones, 7);   // exit, story, giver, ladder, the chest's zone, the door and its grid patch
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
    EXPECT_EQ(guard.Obj.Anim, 1);
    EXPECT_EQ(guard.YMax, 600);
    EXPECT_EQ(guard.SRot, 51200 / 4);
    EXPECT_EQ(guard.PtrTrack[0], 9);        // TM_LABEL
    const T_OBJET& chest = ListObjet[3];
    EXPECT_EQ(chest.Obj.Body, 1);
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

}  // namespace
