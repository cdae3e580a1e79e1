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
#include "render/palette.h"
#include "render/services.h"
#include "world/world.h"
#include "platform/timer.h"

T_HQR_HEADER *HQRPtrSpriteRaw, *HQRPtrAnim3DS, *HQR_ObjFix;
u8* BufferTexture;
char DefSysText[4][256];

namespace {

// The object page lives apart from the island's decor page (ObjTexture), which
// every island load overwrites; with room for a packed entry to expand in place.
u8 s_objectPage[kObjectPageBytes];

// An entry the game cannot run without: one that is missing, or larger than
// its buffer, ends the run, naming the archive.
void load_required(const char* ress, u8* dst, u64 capacity, s32 entry) {
    if (!dst) HQR_NoteNoRoom(ress);
    if (!dst || !Load_HQR(ress, dst, capacity, entry)) TheEndCheckFile(ress);
}

void replace_cache(T_HQR_HEADER** slot, T_HQR_HEADER* fresh) {
    if (*slot) HQR_Free_Ressource(*slot);
    *slot = fresh;
}

}  // namespace

void LoadObjectTexturePage(const char* ress) {
    BufferTexture = s_objectPage;
    load_required(ress, BufferTexture, sizeof s_objectPage, 6);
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
    load_required(ress, BufferPof, BufferPofMem, 46);
    load_required(ress, BufferImpact, BufferImpactMem, 47);
    replace_cache(&HQR_ObjFix, MakeCache("objfix.hqr", ObjFixMem, ObjFixMem / 1000, ObjectBodyFromLE));

    InitPartFlow();
    InitDarts();
    InitRain();
    GameText_LoadBank(0);
    for (int i = 0; i < 4; i++)
        if (g_gameTextHooks.multiText) g_gameTextHooks.multiText(80 + i, DefSysText[i]);
}
