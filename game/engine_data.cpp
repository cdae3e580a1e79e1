// Start-up load of everything the actors, sprites and effects need for the
// whole run: actor descriptions, the object texture page, the sprite and
// model caches, the particle and impact tables.
#include "game/game.h"
#include "data/hqr.h"
#include "data/memory.h"
#include "data/files.h"
#include "data/directories.h"
#include "render/body.h"
#include "data/buffers.h"
#include "platform/theend.h"
#include "platform/log.h"
#include "render/palette.h"
#include "render/services.h"
#include "world/world.h"
#include "platform/timer.h"
#include <cstring>

T_HQR_HEADER *HQRPtrSpriteRaw, *HQRPtrAnim3DS, *HQR_ObjFix;
u8* BufferTexture;
char DefSysText[4][256];

namespace {

// The object page lives apart from the island's decor page (ObjTexture), which
// every island load overwrites; with room for a packed entry to expand in place.
u8 s_objectPage[kObjectPageBytes];

// Entries whose absence the game copes with: a short log line and an empty table.
void load_optional(const char* ress, u8* dst, u64 capacity, s32 entry, const char* what) {
    if (!dst) return;
    if (!Load_HQR(ress, dst, capacity, entry)) {
        memset(dst, 0, (size_t)capacity);
        Log_Info("[boot] ress.hqr entry %d (%s) not loaded: left empty", entry, what);
    }
}

void replace_cache(T_HQR_HEADER** slot, T_HQR_HEADER* fresh) {
    if (*slot) HQR_Free_Ressource(*slot);
    *slot = fresh;
}

}  // namespace

void LoadObjectTexturePage(const char* ress) {
    BufferTexture = s_objectPage;
    load_optional(ress, BufferTexture, sizeof s_objectPage, 6, "object textures");
}

void Boot_LoadEngineData() {
    char ress[256];
    DiscoverEndingAndAppend(ress, directoriesResDir, "ress.hqr");

    GameText_LoadBank(2);
    Init3DExt();
    // Actor descriptions, behaviours, the model set-up, the sprite boxes, the
    // sprite animations and the body and animation caches.
    LoadActorResources();

    LoadObjectTexturePage(ress);
    ScanTextureAnimation(BufferTexture);
    ManageTime();
    LastAnimationTimer = TimerSystemHR;
    DoTextureAnimation();

    replace_cache(&HQRPtrSprite, MakeCache("sprites.hqr", SpriteMem, SpriteMem / 1000, nullptr));
    replace_cache(&HQRPtrSpriteRaw, MakeCache("spriraw.hqr", 50000, 500, nullptr));
    replace_cache(&HQRPtrAnim3DS, MakeCache("anim3ds.hqr", Anim3DSMem, 100, nullptr));
    load_optional(ress, BufferPof, BufferPofMem, 46, "particle flows");
    load_optional(ress, BufferImpact, BufferImpactMem, 47, "impacts");
    replace_cache(&HQR_ObjFix, MakeCache("objfix.hqr", ObjFixMem, ObjFixMem / 1000, ObjectBodyFromLE));

    InitPartFlow();
    InitDarts();
    InitRain();
    GameText_LoadBank(0);
    for (int i = 0; i < 4; i++)
        if (g_gameTextHooks.multiText) g_gameTextHooks.multiText(80 + i, DefSysText[i]);
}
