#pragma once
// The one shared pseudo-random stream: an additive lagged-Fibonacci generator
// (31 words, separation 3) whose seeding and warm-up give, seed for seed, the
// same numbers as the C library's srandom/random. Seeded with 1 on the first
// draw when nobody seeded it. Main thread only.
#include "platform/types.h"

int Rnd_Next();                 // 0 .. 2^31-1
void Rnd_Seed(u32 seed);        // 0 is taken as 1; 310 warm-up draws follow
u32 Rnd_Draws();                // draws since start, warm-up included; never reset
u32 Rnd_LastSeed();
const char* Rnd_StreamName();   // "glibc-type3"
