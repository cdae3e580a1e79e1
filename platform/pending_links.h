#pragma once
// Calls and state that start-up uses from modules still on their way. Each block
// names its module; when the module lands its header is included instead and
// the block goes, together with the matching stand-ins in pending_links.cpp.
#include "platform/types.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "data/assets.h"
#include "data/atomicfile.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/cue.h"
#include "data/discimage.h"
#include "data/discovery.h"
#include "data/settings_vars.h"
#include "platform/crash.h"
#include "platform/events.h"
#include "platform/joystick.h"
#include "render/box.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "devtools/devtools.h"
#include "ui/ui.h"
#include "game/game.h"
#include "game/loop.h"
#include "world/frame.h"
#include "world/scene_palette.h"
#include "world/shadow.h"

struct T_HQR_HEADER;
struct SDL_AudioStream;

// ---- Palettes and font that no module holds yet ----
extern u8* PtrPalEclair;                     // the bright palette (lightning)
extern u8* ZrnFont;                          // the game font, shown through PtrFont

// ---- Sound, music and video ----
#include "media/media.h"

// ---- World and game state ----
extern s32 FlagFade;
extern u8 CinemaMode;
extern int FlagPlayVmf;                      // the menu's intro video plays
extern int FlagRain;                         // it rains in the scene
// World position of actor num; false when there is no such actor.
bool GetObjetPosition(int num, int* x, int* y, int* z);
extern int DebugFps, DrawZVObjets, GodMode;  // frame-rate display, ZV boxes, hero takes no damage
int TryExecuteCheatByName(const char* word); // nonzero: a cheat word, applied

// Start-up steps of effects not built yet: particle flows, darts and rain.
void InitPartFlow();
void InitDarts();
void InitRain();

// ---- Per-actor work of the simulation step, and the scene frame ----
void DoDir(s32 n);                           // movement mode and direction
void GereExtras();                           // projectiles and bonuses
void ExplodeMecaPingouin(T_OBJET* obj);
void GiveExtraBonus(T_OBJET* obj);
void SetComportement(s32 behaviour);

// ---- Vehicles, hits, bonuses and dialogue that scripts and zones call ----
void TakeBuggy();                            // the hero gets into the scene's buggy
void HitObj(s32 hitter, s32 victim, s32 force, s32 angle);   // a blow; angle -1: no direction
void ZoneGiveExtraBonus(T_ZONE* zone);       // a giver zone's bonus, thrown once
extern s32 FlagHeroOutX, FlagHeroOutZ;       // the hero was held at the map's X or Z edge

// ---- Cameras that zones hand the view to ----
extern u8 FlagCameraForcee;                  // a zone or script owns the view
extern s32 FollowCamInShotBox;               // the followed actor stands in an applied camera zone
extern s32 AlphaCam, BetaCam, GammaCam, VueDistance;
extern s32 SaveAlphaCam, SaveBetaCam, SaveGammaCam, SaveVueDistance;   // at the last zone shot
void CameraCenter(s32 mode);                 // camera back on the followed actor

// ---- Menus, texts and screens ----
void Boot_ShowSplash();                      // distributor picture faded in and out
void Boot_ShowLogos(int automated);          // logos, or one cleared screen when automated

// ---- Console and automation ----
void Startup_InstallFrameHooks();            // console event filter, pre-present, touch overlay, perf trace
#include "devtools/control_run.h"
extern s32 DemoSlide;                        // a demo runs

// ---- Vehicles and skating ----
void InitSkating();                          // the hero starts skating on a steep slope
void LeaveBuggy(u8 behaviour);               // the hero gets off the buggy
extern u32 TimerProto;                       // game time until which the protopack forces "up"

// ---- Screen overlays (the scene frame's overlay module owns them) ----
// Ten 16-byte slots: s16 Num at +0 (-1 free), u8 Type at +6.
extern u8 ListIncrustDisp[10][16];
s32 InitIncrustDisp(s16 kind, s16 num, s32 x, s32 y, s16 info, s16 move, s32 duration);

// ---- Camera view variables (the follow camera owns them) ----
extern s32 VueOffsetX, VueOffsetY, VueOffsetZ;   // the look-at point
