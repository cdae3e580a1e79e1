#pragma once
// The generated island shown at a chosen render size: the generated game
// (read only), the main buffer carved for the size (its depth buffer
// and palette region), the island's palette set, scene 2's cube loaded and
// a fixed view over the plateau toward the hill and the mesa.
#include <cstring>
#include "data/settings_vars.h"
#include "tests/draw2d_screen.h"
#include "tests/game_world.h"
#include "tools/fixture/island.h"
#include "world/scene_palette.h"

struct ExteriorEnv {
    TestScreen screen;
    GameWorld world;
    bool ok = false;

    ExteriorEnv(u32 w, u32 h) : screen(w, h) {
        std::string err;
        if (!world.Start(w, h, &err)) return;
        // Decors shown or hidden by game variables show as a new game has them.
        memset(ListVarGame, 0, sizeof ListVarGame);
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
        LastIdxPalette = -1;
        world.Stop();
    }
};
