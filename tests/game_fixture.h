#pragma once
// The generated game data written into a temporary folder and made the game-data
// folder, with a test screen, the scene and description buffers sized as
// start-up sizes them, the main buffer, and the actor resources loaded.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "draw2d_screen.h"
#include "game/game.h"
#include "world/world.h"
#include "render/palette.h"
#include "tools/fixture/fixture.h"

struct GeneratedGame : testing::Test {
    TestScreen screen;
    std::string dir;
    char savedDir[256];
    std::vector<u8> scene, file3d;
    ObjDataHookFn savedBody = TransFctBody, savedAnim = TransFctAnim;

    explicit GeneratedGame(u32 w = 640, u32 h = 480) : screen(w, h) {}

    void SetUp() override {
        char tmpl[] = "/tmp/zarn_scene_XXXXXX";
        dir = mkdtemp(tmpl);
        std::string err;
        ASSERT_TRUE(fixture::WriteGameData(dir, &err)) << err;
        memcpy(savedDir, directoriesResDir, sizeof savedDir);
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
        AdjustHQRMem();
        // The main buffer carved for the generated room, each region a block
        // of its own so that ASan sees overruns: the interior grid lives there.
        setenv("ZARN_DBG_ISOLATE", "1", 1);
        SetMainBufferScreenRows(screen.w, screen.h);
        InitMainBuffer();
        unsetenv("ZARN_DBG_ISOLATE");

        // The two long-lived buffers, sized as start-up sizes them.
        u8 largest[4 + kHqrSlack];
        ASSERT_EQ(Load_HQR((dir + "/scene.hqr").c_str(), largest, sizeof largest, 0), 4u);
        PtrSceneMem = kHqrSlack + (largest[0] | largest[1] << 8 | largest[2] << 16);
        u32 descSize = HQF_Init((dir + "/ress.hqr").c_str(), 44);
        HQF_LoadClose(nullptr, 0);
        BufferFile3DMem = descSize + kHqrSlack;
        scene.assign(PtrSceneMem, 0);
        file3d.assign(BufferFile3DMem, 0);
        PtrScene = scene.data();
        BufferFile3D = file3d.data();

        LoadActorResources();
        FlagBlackPal = 1;   // nothing to fade
        FlagLoadGame = 0;
        LastCubeMode = 0;
    }
    void TearDown() override {
        HQR_Free_Ressource(HQR_Anims);
        HQR_Free_Ressource(HQR_Bodys);
        HQR_Anims = HQR_Bodys = nullptr;
        for (u8** p : {&PtrZvExtra, &PtrZvExtraRaw, &PtrZvAnim3DS, &ListAnim3DS}) {
            NormFree(*p);
            *p = nullptr;
        }
        TransFctBody = savedBody, TransFctAnim = savedAnim;
        PtrScene = BufferFile3D = nullptr;
        SizeOfBufferFile3D = 0;
        InstallWorldHooks(0);
        Grid_Clear();
        FreeMainBuffer();
        NumCube = -1;
        CubeMode = 0;
        memcpy(directoriesResDir, savedDir, sizeof savedDir);
        std::filesystem::remove_all(dir);
    }
};

