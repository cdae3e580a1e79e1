#pragma once
// Short-lived displays inlaid over the scene: sprites, numbers, counters,
// turning objects in a frame, dialogue over an actor, behaviour names, the
// lightning flash and the timer that ends a spell of rain. Game code starts
// them; the scene frame updates and draws them after the scene's content.
#include "platform/types.h"

// One slot, 16 bytes as saved with the game. Type | TypeFlags << 8 is the
// kind word, Move | MoveActor << 8 the move word.
struct T_INCRUST_DISP {
    s16 Num;          // what is shown; -1 = free
    s16 X, Y;         // screen position (kind 2: Y is the value shown)
    u8 Type;          // INCRUST_*
    u8 TypeFlags;     // bit 0: Y counts from the clip window's top
    s16 Info;         // colour, end value, followed actor (low byte), dialogue colour (high byte)
    u8 Move;          // 0 fixed, 1 follows actor Info & 255, 2 follows MoveActor and counts Num down
    u8 MoveActor;
    u32 TimerEnd;     // game time the display ends (Move 2: the next count-down)
};
static_assert(sizeof(T_INCRUST_DISP) == 16);

enum : u8 {
    INCRUST_SPRITE = 0,
    INCRUST_NUM = 1,
    INCRUST_CMPT = 2,
    INCRUST_OBJ = 3,
    INCRUST_TEXT = 4,
    INCRUST_INVOBJ = 5,
    INCRUST_SYSTEXT = 6,
    INCRUST_ECLAIR = 7,
    INCRUST_RAIN_END = 8,
};

// The screens' drawing a dialogue display uses, connected by the screens at
// start-up: the speech bubble over an actor, and the text of a number in the
// current text bank. While a hook is null the dialogue display draws nothing.
struct IncrustTextHooks {
    void (*drawBubble)(int obj);
    char* (*getMultiText)(int num, char* dst);
};
extern IncrustTextHooks g_incrustTextHooks;

constexpr int kMaxIncrustDisp = 10;
extern T_INCRUST_DISP ListIncrustDisp[kMaxIncrustDisp];

// Starts a display for duration seconds; the slot, or -1 when all ten are
// taken by other displays (or an inventory object number is out of range).
s32 InitIncrustDisp(s16 kind, s16 num, s32 x, s32 y, s16 info, s16 move, s32 duration);
// Frees every slot.
void ClearIncrustDisp();
// Updates and draws every slot (scene frame); returns the palette the frame
// must show once presented, or null.
const u8* AffIncrustDisp();
// Moves the plain number displays by the change of the world origin's screen
// position, so that they stay over the same place after a full redraw.
void Incrust_FollowOrigin(s32 dx, s32 dy);
