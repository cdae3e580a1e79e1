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

// ---- World and game state ----
WEAK void InitPartFlow() {}
WEAK void InitDarts() {}
WEAK void InitRain() {}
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

// ---- Per-actor work of the simulation step, and the scene frame ----
WEAK void DoDir(s32) {}
WEAK void GereExtras() {}
WEAK void ExplodeMecaPingouin(T_OBJET*) {}
WEAK void GiveExtraBonus(T_OBJET*) {}
WEAK void SetComportement(s32) {}

// ---- Vehicles, hits, bonuses and dialogue that scripts and zones call ----
WEAK void TakeBuggy() {}
WEAK void HitObj(s32, s32, s32, s32) {}
WEAK void ZoneGiveExtraBonus(T_ZONE*) {}
WEAK s32 FlagHeroOutX, FlagHeroOutZ;

// ---- Cameras that zones hand the view to ----
WEAK u8 FlagCameraForcee;
WEAK s32 FollowCamInShotBox;
WEAK s32 AlphaCam, BetaCam, GammaCam, VueDistance;
WEAK s32 SaveAlphaCam, SaveBetaCam, SaveGammaCam, SaveVueDistance;
WEAK void CameraCenter(s32) {}

// ---- Menus, texts and screens ----
WEAK void Boot_ShowSplash() {}
WEAK void Boot_ShowLogos(int) {}

// ---- Console and automation ----
WEAK void Startup_InstallFrameHooks() { Console_InstallHooks(); }
WEAK s32 DemoSlide;

// ---- Vehicles and skating ----
WEAK void InitSkating() {}
WEAK void LeaveBuggy(u8) {}
WEAK u32 TimerProto;

// ---- Screen overlays (the scene frame's overlay module owns them) ----
WEAK u8 ListIncrustDisp[10][16];
WEAK s32 InitIncrustDisp(s16, s16, s32, s32, s16, s16, s32) { return -1; }

// ---- Camera view variables (the follow camera owns them) ----
WEAK s32 VueOffsetX, VueOffsetY, VueOffsetZ;
