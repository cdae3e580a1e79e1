#pragma once
// World geometry, scene rendering and cameras: what the other folders use.
// Interiors: the brick grid built from the background archive, its display,
// its collision queries and the isometric view.
//
// Offers: the scene's geometry, collision, cameras and the scene frame
// (AffScene) to game/, ui/, devtools/ and app/. May use platform/, data/,
// render/, media/ and game/'s public headers (it draws and collides the game's
// actors); never ui/, devtools/ or app/: the screens' drawing, the projection
// capture and the automation's switches reach it through hooks they set
// (g_incrustTextHooks, g_projCaptureHooks, g_autosaveRefused).
#include "platform/types.h"
#include "world/bricks.h"
#include "world/collision.h"
#include "world/grid.h"
#include "world/view.h"
#include "world/frame.h"
#include "world/texanim.h"
#include "world/island.h"
#include "world/collision_ext.h"
#include "world/terrain.h"
#include "world/camera.h"
#include "world/incrust.h"
#include "world/rain.h"

struct T_ZONE;
struct T_EXTRA;

// Set whenever the picture must be rebuilt whole (a grid change, a view cut);
// the next frame redraws the background.
extern s32 FirstTime;
// A screen line of the scene kept by the scene frame (water level); 0 none.
extern s32 FlagWater;

// Builds the interior scene's grid, bricks and masks, then lays the overlays
// of the grid zones that are on. A damaged archive ends the run.
void InitGrille(int cube);
// Lays a grid zone's overlay over the grid, or takes it away.
void IncrustGrm(const T_ZONE* zone);
void DesIncrustGrm(const T_ZONE* zone);

// Puts an extra on the surface of the slope of its own cell, less *offset.
void ReajustPosExtra(T_EXTRA* extra, u8 code, s16* offset);

