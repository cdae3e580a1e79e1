#pragma once
// The JSON state dump (schema 1) and the free capture names under shoot/.
// The document is meant to be compared between runs: its keys, their order and
// their number formats are part of the format.
#include <string>
#include <vector>
#include "platform/types.h"

struct StateDumpActor {
    s32 x, y, z, beta, life, body, anim, move;
    u32 flags;
    s32 armure, nbBonus;
};

// Everything the dump shows of the game, gathered in one place so that the
// writer does not depend on which game modules are built.
struct StateDumpGame {
    s32 tick;                   // automation ticks so far (never negative)
    u32 timerRefHR, wallMs, clockSrcMs;
    s32 fps, throws, actionResets;
    u32 inputFlow[10];
    s32 island, cube, cubeMode, numObjects, numZones, numTracks, numPatches;
    u32 renderW, renderH;
    s32 hero[16];               // x y z alpha beta gamma life behaviour weapon body anim gen_anim last_frame nb_frames move zone_sce
    u32 heroFlags, heroWorkFlags;
    s32 camera[15];             // beta alpha gamma add_beta distance offset_x/y/z follow hold_angle base_dist view zone forced cine
    s32 inventory[6];           // magic_level magic_point gold zlitos keys clover_boxes
    std::vector<StateDumpActor> actors;
    s16 varGame[256];
    u8 varCube[80];
};

// Fills the record from the engine's current state; fields whose owners are
// not part of this build stay 0.
void Control_CollectGameState(StateDumpGame* g);

// The document for a given state and the console's newest lines (at most 16).
std::string StateDump_Format(const StateDumpGame& g);
// Appends text as a JSON string: quotes, backslash escapes, control bytes and
// bytes that are not part of valid UTF-8 as \u00XX, so the output always parses.
void StateDump_AppendString(std::string& out, const char* text);

// Writes the document to path by atomic replacement. 1 when the whole file was
// written; otherwise 0 with a "[control] dump-state: " line on standard error.
int control_dump_state(const char* path);

// The end-of-run capture asked for on the command line: the JSON dump, the
// PNG of the work screen, and the end of the projection capture. Marks the
// run finalized; 0 when the dump was asked for and could not be written.
int control_capture();

// Naming state of one capture prefix: the second of the last name and the
// suffix last used in it.
struct T_CAPTURE_SEQ {
    int second;
    int count;
};
// A path under the screenshot folder where nothing stands yet (a link leading
// nowhere takes its name as a file does):
// "<prefix>_<seconds>.<ext>", then "<prefix>_<seconds>_<n>.<ext>" within one
// second. 1 with the path in out (256 bytes); 0 with out empty when 100 names
// of this second are taken.
int unique_shoot_path(const char* prefix, const char* ext, T_CAPTURE_SEQ* seq, char* out);

// The console's screenshot, armed for the game loop's next frame.
extern char s_screenshot_path[256];
extern int s_screenshot_png;
