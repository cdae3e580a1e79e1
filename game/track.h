#pragma once
// Internals of the track interpreter shared with the life interpreter and the
// tests: the instruction lengths and the actor's looping sample.
#include "game/game.h"

// Instructions one track step may run before it is cut short (a program
// that jumps in a circle without waiting would otherwise hang the game).
constexpr int kTrackStepBound = 10000;

extern s32 BigSampleRepeat;      // repeat count of the next TM_SIMPLE_SAMPLE

// Bytes of the track instruction at p (opcode included), reading no further
// than end; 0 when the instruction runs past end.
int Track_InstrLength(const u8* p, const u8* end);

// The actor's looping positional sample s: re-panned when it already plays,
// started otherwise (another sample of the actor stops first).
void SampleAlwaysObj(T_OBJET* obj, s32 s);
// Stops the actor's looping sample when it is s, else the first voice of s.
void SampleStopObj(T_OBJET* obj, s32 s);
