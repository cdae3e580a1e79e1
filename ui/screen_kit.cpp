/*
 * Moves the view globals out and back as one value, so a screen can change them between the two
 * calls, and draws single sprites straight from an archive.
 */
#include "ui/screen_kit.h"

#include "data/hqr.h"
#include "game/game.h"
#include "world/camera.h"
#include "render/camera.h"
#include "render/services.h"
#include "render/sprite.h"

ScreenCamera ScreenCamera_Save() {
    // Matched to the fields by position, so this order must follow the declaration of
    // ScreenCamera.
    return {VueOffsetX, VueOffsetY, VueOffsetZ, AlphaCam, BetaCam, GammaCam, VueDistance, AlphaLight, BetaLight};
}

void ScreenCamera_Restore(const ScreenCamera& c) {
    VueOffsetX = c.vueX, VueOffsetY = c.vueY, VueOffsetZ = c.vueZ;
    AlphaCam = c.alpha, BetaCam = c.beta, GammaCam = c.gamma, VueDistance = c.distance;
    AlphaLight = c.alphaLight, BetaLight = c.betaLight;
}

void DrawRawSpriteEntry(int n, int x, int y) {
    if (!HQRPtrSpriteRaw) return;
    const u8* bank = (const u8*)HQR_Get(HQRPtrSpriteRaw, n, nullptr);
    // 0x10000 is a factor of one in 16.16 fixed point.
    if (bank) ScaleSprite(x, y, 0x10000, 0x10000, bank);
}

void DrawSpriteEntry(int n, int x, int y) {
    if (!HQRPtrSprite) return;
    const u8* bank = (const u8*)HQR_Get(HQRPtrSprite, n, nullptr);
    if (bank) AffGraph(0, x, y, bank);
}
