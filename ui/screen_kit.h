#pragma once
// Small pieces shared by the in-game screens (behaviour menu, inventory,
// slate, game over): the camera values a screen keeps aside while it draws
// its own 3D view, and sprites by archive entry.
#include "platform/types.h"

// The view a screen borrows: put back on leaving.
struct ScreenCamera {
    s32 vueX, vueY, vueZ, alpha, beta, gamma, distance;
    int alphaLight, betaLight;
};
ScreenCamera ScreenCamera_Save();
void ScreenCamera_Restore(const ScreenCamera& c);

// Entry n of the raw sprite archive at 1:1, or of the sprite archive; nothing
// when the archive or the entry is missing.
void DrawRawSpriteEntry(int n, int x, int y);
void DrawSpriteEntry(int n, int x, int y);
