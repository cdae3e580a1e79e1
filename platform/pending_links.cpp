// Weak stand-ins for modules that are still on their way, so that start-up links
// and runs now. A stand-in does the least that keeps start-up honest: it reports
// nothing as done that was not done.
//
// When a module lands, delete its stand-ins here: the linker does not replace a
// weak definition by one in an archive member that nothing else makes it load.
#include "platform/pending_links.h"
#include "data/directories.h"
#include "data/files.h"
#include "devtools/control.h"
#include <SDL3/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#define WEAK __attribute__((weak))

// ---- Palettes and font that no module holds yet ----
WEAK u8* PtrPalEclair;
WEAK u8* ZrnFont;

// ---- Sound, music and video ----
WEAK char PathVmf[256];
WEAK u8 *ListVmf, *EndListVmf;

// ---- World and game state ----
WEAK void Boot_LoadEngineData() {}
WEAK s32 FlagFade;
WEAK u8 CinemaMode;
WEAK int FlagPlayVmf;
WEAK int FlagRain;
WEAK bool GetObjetPosition(int, int*, int*, int*) { return false; }
WEAK int DebugFps, DrawZVObjets, GodMode;
WEAK int TryExecuteCheatByName(const char*) { return 0; }

// ---- Targets of the world hooks (world/ and the animation steps) ----
WEAK void DoAnim(u8) {}
WEAK void DoAnimExt(u8) {}

// ---- Animation actions ----
WEAK void GereAnimAction(T_OBJET*, s32) {}

// ---- Save files: the scene frame saves when a new scene is entered ----

// ---- Per-actor work of the simulation step, and the scene frame ----
WEAK void DoDir(s32) {}
WEAK void DoTrack(s32) {}
WEAK void CheckZoneSce(T_OBJET*, s32) {}
WEAK void GereExtras() {}
WEAK void ExplodeMecaPingouin(T_OBJET*) {}
WEAK void GiveExtraBonus(T_OBJET*) {}
WEAK void SetComportement(s32) {}
WEAK void GameOver() {}

// ---- Menus, texts and screens ----
WEAK void NormalWinDial() {}
WEAK void Boot_ShowSplash() {}
WEAK void Boot_ShowLogos(int) {}
WEAK u8 NumObjDial;
WEAK void Res_RunRevertDialogIfPending() {}

// ---- Console and automation ----
WEAK void Startup_InstallFrameHooks() { Console_InstallHooks(); }
WEAK int s_replaying;
WEAK s32 DemoSlide;
WEAK s32 DbgCubeTrace;

// ---- Dialogue ----
WEAK s32 GameChoice;

// ---- Vehicles and skating ----
WEAK void InitSkating() {}

// ---- Camera view variables (the follow camera owns them) ----
WEAK s32 VueOffsetX, VueOffsetY, VueOffsetZ;
WEAK s32 AlphaCam, BetaCam, GammaCam, VueDistance;
