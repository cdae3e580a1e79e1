#pragma once
// Extras and debug volumes in the scene frame.
#include "platform/types.h"

struct T_SORT;
struct T_OBJET;
struct T_HQR_HEADER;

// Entry n of a sprite or object cache, or null (with a debug line) when the
// archive does not have it: the drawing that wanted it is left out.
const u8* World_Entry(T_HQR_HEADER* cache, s32 n);

// Extra flag bits the display reads.
enum : u32 {
    EXTRA_TIMEOUT = 0x1,          // limited lifetime (TimeOut ms)
    EXTRA_BLINK = 0x40,           // blinks during its last three seconds
    EXTRA_APPEARS = 0x400,        // appears after a delay
    EXTRA_FLICKER = 0x1000,
    EXTRA_WAIT_START = 0x40000,   // waits for its start time
    EXTRA_BALL_TIME = 0x80000,    // takes the magic ball's start time
    EXTRA_ANIM_SPRITE = 0x200000, // sprites BodyNum..Quantity over TimeOut
    EXTRA_TRANSLUCENT = 0x800000,
};

// Inserts the extras that show this frame into the display list, with their
// shadows; advances their delays and animated sprites.
void Frame_InsertExtras();
// Draws an extra entry of the display list.
s32 AffExtra(T_SORT* entry);
// Debug box of an actor's collision volume.
void DrawZV(T_OBJET* obj);
