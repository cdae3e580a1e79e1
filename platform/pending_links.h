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
#include "world/rain.h"

struct T_HQR_HEADER;
struct SDL_AudioStream;

// ---- Palettes and font that no module holds yet ----
extern u8* PtrPalEclair;                     // the bright palette (lightning)
extern u8* ZrnFont;                          // the game font, shown through PtrFont

// ---- Sound, music and video ----
#include "media/media.h"

// ---- World and game state ----
extern s32 FlagFade;
#include "world/camera.h"
extern int FlagPlayVmf;                      // the menu's intro video plays
// World position of actor num; false when there is no such actor.
bool GetObjetPosition(int num, int* x, int* y, int* z);
extern int DebugFps, DrawZVObjets, GodMode;  // frame-rate display, ZV boxes, hero takes no damage
int TryExecuteCheatByName(const char* word); // nonzero: a cheat word, applied

// ---- Console and automation ----
void Startup_InstallFrameHooks();            // console event filter, pre-present, touch overlay, perf trace
#include "devtools/control_run.h"
extern s32 DemoSlide;                        // a demo runs

// ---- The hero's blink ----
extern u32 PersoFlashTimer;                  // the hero blinks since this time; 0 none
