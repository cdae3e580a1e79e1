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
extern char PathVmf[256];
extern u8 *ListVmf, *EndListVmf;

// ---- World and game state ----
void Exterior_FreeCaches();                  // the seven exterior resource caches
void Boot_LoadEngineData();                  // actor descriptions, textures, caches, flows, darts, rain
extern s32 FlagFade;
extern u8 CinemaMode;
extern int FlagPlayVmf;                      // the menu's intro video plays
extern int FlagRain;                         // it rains in the scene
// World position of actor num; false when there is no such actor.
bool GetObjetPosition(int num, int* x, int* y, int* z);
extern int DebugFps, DrawZVObjets, GodMode;  // frame-rate display, ZV boxes, hero takes no damage
int TryExecuteCheatByName(const char* word); // nonzero: a cheat word, applied

// ---- Per-actor work of the simulation step, and the scene frame ----
void DoDir(s32 n);                           // movement mode and direction
void DoTrack(s32 n);                         // track program
void DoLife(s32 n);                          // life program
void CheckZoneSce(T_OBJET* obj, s32 n);      // zones the actor is in
void GereExtras();                           // projectiles and bonuses
void ExplodeMecaPingouin(T_OBJET* obj);
void GiveExtraBonus(T_OBJET* obj);
void SetComportement(s32 behaviour);
void GameOver();                             // the game-over sequence

// ---- Save files ----
// Writes the autosave of a newly entered scene, keeping the player's name and path.

// ---- Menus, texts and screens ----
void NormalWinDial();                        // dialogue window back to its normal geometry
void Boot_ShowSplash();                      // distributor picture faded in and out
void Boot_ShowLogos(int automated);          // logos, or one cleared screen when automated
extern u8 NumObjDial;                        // actor speaking the current text
void Res_RunRevertDialogIfPending();

// ---- Console and automation ----
void Startup_InstallFrameHooks();            // console event filter, pre-present, touch overlay, perf trace
#include "devtools/control_run.h"
extern int s_replaying;                      // a recording is being replayed
extern s32 DemoSlide;                        // a demo runs
extern s32 DbgCubeTrace;                     // log every scene change

// ---- Dialogue ----
extern s32 GameChoice;                       // answer of the last question

// ---- Vehicles and skating ----
void InitSkating();                          // the hero starts skating on a steep slope

// ---- Camera view variables (the follow camera owns them) ----
extern s32 VueOffsetX, VueOffsetY, VueOffsetZ;   // the look-at point
extern s32 AlphaCam, BetaCam, GammaCam, VueDistance;
