#pragma once
// The generated island shown at a chosen render size: game data in a
// temporary folder, the main buffer carved for the size (its depth buffer
// and palette region), the island's palette set, scene 2's cube loaded and
// a fixed view over the plateau toward the hill and the mesa.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "data/directories.h"
#include "data/memory.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "platform/pending_links.h"
#include "tests/draw2d_screen.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/island.h"
#include "world/scene_palette.h"
#include "world/world.h"

struct ExteriorEnv {
    TestScreen screen;
    std::string dir;
    char savedRes[256];
    bool ok = false;

    ExteriorEnv(u32 w, u32 h) : screen(w, h) {
        char tmpl[] = "/tmp/zarn_isle_XXXXXX";
        dir = mkdtemp(tmpl);
        memcpy(savedRes, directoriesResDir, sizeof savedRes);
        std::string err;
        if (!fixture::WriteGameData(dir, &err)) return;
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s/", dir.c_str());
        AdjustHQRMem();
        setenv("ZARN_DBG_ISOLATE", "1", 1);
        SetMainBufferScreenRows(w, h);
        InitMainBuffer();
        unsetenv("ZARN_DBG_ISOLATE");
        CubeMode = 1;
        Island = fixture::kIslandNumber;
        CurrentCubeX = fixture::kIslandCubeX, CurrentCubeY = fixture::kIslandCubeZ;
        LastIdxPalette = -1;
        ChoicePalette();
        InitGrilleExt(2);
        View(16384, 1500, 16384, 150, 0, 20000);
        ok = true;
    }
    // Camera looking at (x, y, z) from distance d, pitched by alpha, turned by beta.
    void View(s32 x, s32 y, s32 z, s32 alpha, s32 beta, s32 d) {
        VueOffsetX = x, VueOffsetY = y, VueOffsetZ = z;
        AlphaCam = alpha, BetaCam = beta, GammaCam = 0, VueDistance = d;
        Init3DExtView();
    }
    ~ExteriorEnv() {
        Exterior_FreeCaches();
        FreeMainBuffer();
        CubeMode = 0;
        LastIdxPalette = -1;
        memcpy(directoriesResDir, savedRes, sizeof savedRes);
        std::filesystem::remove_all(dir);
    }
};
