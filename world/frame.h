#pragma once
// The scene frame: background (full or incremental), the sorted moving
// content, the present, and the per-frame requests of game code.
#include "platform/types.h"

struct T_SORT;

extern s32 FlagFlip;        // mode of the frame being drawn
extern s32 FlagFade;        // fade in to PtrPal at the end of the next frame
extern s32 FlagPal;         // show PtrPal at the end of the next frame
extern int FlagAnimWhoSpeak;     // a speaker talks: the scene holds still around it
extern s32 TestNumObjFollow;   // the followed actor has been seen since the last recentring
// True when this run refuses autosaves; connected by the automation at
// start-up. Null: scene entries autosave.
extern bool (*g_autosaveRefused)();

void AffScene(s32 mode);
// Draws one sorted entry; non-zero asks the frame to restart in that mode.
s32 AffOneObject(T_SORT* entry);
// Inserts actor n (and its shadow) into the frame's display list.
void Frame_InsertActor(s32 n, s32 mode);
