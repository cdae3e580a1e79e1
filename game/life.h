#pragma once
// Internals shared by the life interpreter and its conditions. The cursor
// reads are bounded by the program's buffer: a read past it yields 0, which
// as an opcode ends the life, so a damaged program cannot run off memory.
#include "game/game.h"

extern u8* PtrPrg;               // next byte of the running program
extern s32 Value;                // value of the last evaluated condition
extern u8 TypeAnswer;            // 0 signed byte, 1 signed word, 4 unsigned byte
extern s32 DbgLifeTraceObj;      // traced actor; -1 none
extern s32 DbgUseItemTrace;      // log every LF_USE_INVENTORY result

// Instructions one life step may run before it is cut short.
constexpr int kLifeStepBound = 10000;

u8 Life_Byte();
s16 Life_Word();
// Whether `n` names a live slot of ListObjet (the check every actor operand gets).
bool Life_ValidObj(s32 n);
// Runs actor n's life program for one simulation step.
void DoLife(s32 n);
// Evaluates the function at PtrPrg for actor n into Value/TypeAnswer.
void DoFuncLife(T_OBJET* self);
// Reads the comparison at PtrPrg; 1 true, 0 false.
int DoTest();
// Plays a video from a script: the scene fades out, then its grid, palette
// and particle flows are set up again. True when the player skipped a cinema
// scene, which ends the script's step (the scene its mode names is next).
bool Life_PlayVmf(const char* name);
// The program bounds the cursor reads use (set by DoLife; tests may set them).
void Life_SetBounds(const u8* begin, const u8* end);
