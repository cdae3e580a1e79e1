// A new game: the game state of a fresh start, with the first scene requested.
#include "game/loop.h"
#include "game/savefile.h"
#include "world/world.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "platform/log.h"
#include "platform/theend.h"
#include "render/box.h"
#include "render/camera.h"
#include "render/clip.h"
#include "render/palette.h"
#include <cstring>

namespace {

constexpr int kBuggySceneAt = 12;   // byte of the vehicle record holding its scene

// The holomap locations: entry 12 of "holomap.hqr", exactly the table's size.
void LoadHolomapLocations() {
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "holomap.hqr");
    static u8 buffer[sizeof TabArrow + kHqrSlack];
    const u32 size = HQF_Init(path, 12);
    u32 got = 0;
    if (size == sizeof TabArrow) got = HQF_LoadClose(buffer, sizeof buffer);
    else if (HQF_File) HQF_LoadClose(nullptr, 0);
    if (got != sizeof TabArrow) {
        // An entry of another size is there and cannot be used: damage.
        if (size && size != sizeof TabArrow) {
            Log_Error("holomap.hqr entry 12: %u bytes, the holomap holds %zu", size, sizeof TabArrow);
            HQR_NoteDamaged(path);
        }
        TheEndCheckFile(path);
    }
    memcpy(TabArrow, buffer, sizeof TabArrow);
}

void ClearHero() {
    T_OBJET& hero = ListObjet[0];
    memset(&hero, 0, sizeof hero);
    hero.Obj.Texture = hero.Obj.NextTexture = -1;
    hero.Obj.Body = hero.Obj.NextBody = hero.Obj.Anim = -1;
    hero.Obj.Y = 256;
    hero.SRot = 1280;
    hero.CarryBy = -1;
    hero.ZoneSce = -1;
    hero.ObjCol = -1;
    hero.HitBy = 255;
    hero.BoundAngle.Acc = 500;
    hero.BoundAngle.TimeRef = (s32)TimerRefHR;
    hero.DialColor = 12;
    hero.OffsetTrack = -1;
    hero.SpeakGenAnim = 28;
    hero.Life = 200;
}

}  // namespace

int InitGame(int mode) {
    // A save that cannot start a game leaves the game as it is.
    if (mode == -1 && !CheckGameSave()) {
        Log_Warn("save %s: %s", GamePathname, g_saveWhy);
        return 0;
    }
    CancelRequestedLoad();   // this game replaces any load asked for before
    UnsetClip();
    AlphaLight = 3584;
    BetaLight = 3800;
    InstallWorldHooks(CubeMode);
    ClearExtras();
    ClearIncrustDisp();
    memset(ListVarCube, 0, sizeof ListVarCube);
    memset(ListVarGame, 0, sizeof ListVarGame);
    NumBuggy = 0;
    const s32 noScene = 0;   // the scene the buggy was left in
    memcpy(g_saveKept.ListBuggy + kBuggySceneAt, &noScene, sizeof noScene);
    memset(ListArdoise, 0xFF, sizeof ListArdoise);
    ListArdoise[4] = 255;
    NbArdoise = 0;
    CurrentArdoise = 0;
    memcpy(TabInv, InitTabInv.data(), sizeof TabInv);
    for (int i = 0; i < 4; i++) {
        SampleAmbiance[i] = -1;
        SampleRepeat[i] = 1;
        SampleRnd[i] = 1;
    }
    NbObjets = 0;
    NbZones = 0;
    NbBrickTrack = 0;
    ClearHero();
    LoadHolomapLocations();

    ListVarGame[251] = 1;
    SceneStartX = 8192;
    SceneStartY = 6144;
    SceneStartZ = 8192;
    NewCube = 0;
    NumCube = -1;
    FlagTheEnd = -1;
    MagicLevel = 0;
    MagicPoint = 0;
    MagicBall = -1;
    NbGoldPieces = 0;
    NbZlitosPieces = 0;
    NbLittleKeys = 0;
    ListVarGame[253] = 0;
    Weapon = 1;
    Island = 0;
    NbCloverBox = 2;
    FlagWater = 0;
    NumObjFollow = 0;
    Comportement = 0;
    SaveComportement = 0;
    CinemaMode = 0;
    FlagLoadGame = 0;
    if (mode == -1) {
        // The rest of the save comes in with its scene (ChangeCube).
        FlagLoadGame = 1;
        if (!LoadGameNumCube()) {   // changed since the check above
            FlagLoadGame = 0;
            NewCube = -1;
            Log_Warn("save %s: %s", GamePathname, g_saveWhy);
            return 0;
        }
    }

    if (mode == -1) return 1;   // the load's own screens follow: no fade here
    FadeToBlack(PtrPal);
    BoxCls(BoxClipXMin, BoxClipYMin, BoxClipXMax - 1, BoxClipYMax - 1);
    BoxUpdate();
    return 1;
}
