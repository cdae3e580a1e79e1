// Game-wide state: the scene's identity and settings, the pending scene
// change, the hero and player, the game and scene variables, the respawn
// checkpoint and the world hooks.
#include "game/game.h"
#include "game/checks.h"

#include <array>
#include "world/world.h"
#include "game/loop.h"
#include "media/media.h"
#include "world/rain.h"
#include "platform/input_links.h"

// Scene identity and settings.
s32 NumCube = -1;
s32 DemoSlide;
u32 PersoFlashTimer;
s32 NewCube = -1;
s32 Island, Planet, CurrentCubeX, CurrentCubeY;
s32 ShadowLevel, ModeLabyrinthe;
s32 LastCubeMode = 0;
s16 SampleAmbiance[4] = {-1, -1, -1, -1};
s16 SampleRepeat[4], SampleRnd[4], SampleFreq[4], SampleVol[4];
s32 SecondMin, SecondEcart;
s32 CubeJingle = 255;
s32 CubeStartX, CubeStartY, CubeStartZ;
u32 Checksum;
s32 PhantomIsland, PhantomX, PhantomY;

// Scene change request.
s32 FlagChgCube;
s32 NewPosX, NewPosY, NewPosZ;
s32 FlagReajustPosJorvel;
s32 FlagLoadGame;
s32 FlagReinit;
s32 MemoMove;
s16 MemoAnim;
u8 MemoFlagAnim;
s32 MemoFrame;
u8 SaveComportement;

// Hero and player.
T_COMPORTEMENT ListComportement[kNbComportements];
u8 Comportement;
T_COMPORTEMENT* PtrComportement = &ListComportement[0];
u8 SaveComportementHero, SaveBodyHero;
u8 Weapon;
s32 NbGoldPieces, NbZlitosPieces;
u8 MagicLevel, MagicPoint;

s32 MagicTableLevel() {
    if (MagicLevel < 5) return MagicLevel;
    GameBadIndex(BAD_LIFE, "[magic] magic level %d has no row in the magic tables", MagicLevel);
    return -1;
}
u8 NbLittleKeys;
s16 NbCloverBox;
u8 NumObjFollow;
s32 SceneStartX, SceneStartY, SceneStartZ;
s32 StartXCube, StartYCube, StartZCube;
T_INV_OBJ TabInv[kNbInvObjs];

namespace {

// Item i sits in grid slot i; the five items past the grid share the last
// column with items 30 to 34 (the later one shown when both are owned). Its
// first variant shows picture i, every other variant picture 40 + i, so that
// names (100 + n) and descriptions (200 + n) never overlap. Money (8) and the
// darts (2) show their count, the conch (22) its charge.
constexpr T_INV_OBJ InitItem(int i) {
    T_INV_OBJ o{};
    o.Info0 = i < 35 ? i : i - 5;
    o.Value1 = (i == 2 || i == 8) ? 2 : (i == 22 ? 4 : 0);
    const u8 first = (u8)i, other = (u8)(40 + i);
    o.Spare0 = (s16)(first | other << 8);
    o.Spare1 = (s32)(other | other << 8 | other << 16 | (u32)other << 24);
    return o;
}

}  // namespace

const std::array<T_INV_OBJ, kNbInvObjs> InitTabInv = [] {
    std::array<T_INV_OBJ, kNbInvObjs> items{};
    for (int i = 0; i < kNbInvObjs; i++) items[i] = InitItem(i);
    return items;
}();
T_ARROW TabArrow[kNbArrows];
s32 LastMyFire, LastMyJoy, LastInput, LastJoyFlag;
u8 Bulle;
u8 ActionNormal;
s32 InventoryAction = -1, InvSelect;
s32 MagicBall = -1;
u8 MagicBallType, MagicBallCount;
s32 MagicBallFlags;
u8 FlagClimbing;
s32 StartYFalling;
T_ZONE* PtrZoneClimb;
u8 CameraZone;
s32 ExtraConque;
u8 PingouinActif;
u8 NumBuggy;
u8 ListArdoise[5], CurrentArdoise, NbArdoise;

// Variables of the scripts.
s16 ListVarGame[kNbVarGame];

// Audio and video read the game's variables, the island, the rain and the
// actors' positions through their hooks.
namespace {
static_assert(kMediaGameVars == kNbVarGame);
int MediaGameVar(int n) { return n >= 0 && n < kNbVarGame ? ListVarGame[n] : 0; }
void MediaSetGameVar(int n, int value) {
    if (n >= 0 && n < kNbVarGame) ListVarGame[n] = (s16)value;
}
int MediaIsland() { return Island; }
bool MediaRaining() { return FlagRain != 0; }
void MediaRestartRain() { RestartRainSample = 1; }
const bool s_mediaHooked = (g_mediaGameHooks.gameVar = MediaGameVar, g_mediaGameHooks.setGameVar = MediaSetGameVar,
                            g_mediaGameHooks.island = MediaIsland, g_mediaGameHooks.raining = MediaRaining,
                            g_mediaGameHooks.restartRain = MediaRestartRain,
                            g_mediaGameHooks.actorPosition = GetObjetPosition, true);
}  // namespace
u8 ListVarCube[kNbVarCube];

// Respawn checkpoint (the image buffer is made at start-up).
s32 ValidePos, LastValidePos;
T_OBJET ValideHero;
s32 ValideCube = -1;
u32 SizeOfBufferValidePos;
s32 ValidePosAbi;

s32 FirstLoop;

// World hooks: interior first.
void (*PtrInit3DView)() = Init3DView;
void (*PtrInitGrille)(int) = InitGrille;
void (*PtrDoAnim)(u8) = DoAnim;
u8 (*PtrWorldColBrick)(s32, s32, s32) = WorldColBrick;
u8 (*PtrWorldColBrickVisible)(s32, s32, s32, s32, s32, s32) = WorldColBrickVisible;
void (*PtrGetShadow)(s32, s32, s32) = GetShadow;
s32 (*PtrProjectShadow)(T_SORT*, s32) = ProjectShadow;
void (*PtrReajustPos)(u8) = ReajustPos;
void (*PtrReajustPosExtra)(T_EXTRA*, u8, s16*) = ReajustPosExtra;

void InstallWorldHooks(s32 cubeMode) {
    const bool ext = cubeMode == 1;
    if (ext) Init3DExtView();
    else Init3DView();
    PtrInitGrille = ext ? InitGrilleExt : InitGrille;
    PtrDoAnim = ext ? DoAnimExt : DoAnim;
    PtrWorldColBrick = ext ? WorldColBrickExt : WorldColBrick;
    PtrWorldColBrickVisible = ext ? WorldColBrickVisibleExt : WorldColBrickVisible;
    PtrGetShadow = ext ? GetShadowExt : GetShadow;
    PtrProjectShadow = ext ? ProjectShadowExt : ProjectShadow;
    PtrReajustPos = ext ? ReajustPosExt : ReajustPos;
    PtrReajustPosExtra = ext ? ReajustPosExtraExt : ReajustPosExtra;
    PtrWorldCodeBrick = ext ? WorldCodeBrickExt : WorldCodeBrick;
    PtrInit3DView = ext ? Init3DExtView : Init3DView;
}

namespace {
// Outside, the right stick may steer the follow camera instead of the hero.
bool Exterior() { return CubeMode == 1; }
const bool s_inputHooked = (g_inputLinks.exterior = Exterior, true);
}  // namespace
