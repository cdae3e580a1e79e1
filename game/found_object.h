#pragma once
// The geometry and turn of the found-object sequence, apart from its frame
// loop so that they can be checked on their own.
#include "platform/types.h"

extern char s_found_capture_path[256];   // "ui found-object" capture: PNG path; empty none
extern s32 s_found_capture_countdown;    // frames before the capture

struct FoundObjFrame {
    s32 x0, y0, x1, y1;   // the framed window
    s32 scale;            // projection scale of the object's body
};

// The window and scale at time t (ms) of phase 0 (opening) or 1 (closing) on
// a screen of w x h.
FoundObjFrame FoundObj_Frame(int phase, s32 t, s32 w, s32 h);

// The angle the hero turns to from b0 and the generic animation of that
// turn. Interior scenes face the viewer at 512; exterior scenes face the
// camera at angle camAngle.
void FoundObj_TurnTarget(s32 b0, bool exterior, s32 camAngle, s32* target, s32* genAnim);

// The object shown for an inventory item: the byte of its record chosen by
// its holding state; -1 when item or state is outside 0..39 / 0..5.
s32 FoundObj_ObjectOf(int item);

struct T_OBJET;
// Angle from the hero to the camera's eye (CameraX, CameraZ), which an
// exterior hero turns to; straight along the z axis when the x are equal.
s32 FoundObj_ViewerAngle(const T_OBJET& hero);
