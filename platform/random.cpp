/*
 * Each draw adds the rear word of a 31-word ring into the front word, modulo 2^32, and returns the
 * sum without its lowest bit. Seeding refills the ring and warms it up through the same draws.
 */
#include "platform/random.h"

static constexpr int kDegree = 31;
static constexpr int kSeparation = 3;

static u32 s_state[kDegree];
static int s_front = kSeparation;
static int s_rear = 0;
static int s_seeded = 0;
static u32 s_draws = 0;
static u32 s_lastSeed = 0;

void Rnd_Seed(u32 seed) {
    if (seed == 0) seed = 1;
    s_lastSeed = seed;
    s_state[0] = seed;
    // 16807 * w mod (2^31 - 1) by Schrage's method, on the word taken as signed.
    s32 w = (s32)seed;
    for (int i = 1; i < kDegree; i++) {
        const s64 hi = w / 127773;
        const s64 lo = w - 127773 * hi;
        s64 next = 16807 * lo - 2836 * hi;
        if (next < 0) next += 2147483647;
        w = (s32)next;
        s_state[i] = (u32)w;
    }
    s_front = kSeparation;
    s_rear = 0;
    // Set before the warm-up, since Rnd_Next would otherwise call Rnd_Seed again without end.
    s_seeded = 1;
    for (int i = 0; i < 10 * kDegree; i++) Rnd_Next();
}

int Rnd_Next() {
    if (!s_seeded) Rnd_Seed(1);
    s_draws++;
    const u32 v = s_state[s_front] + s_state[s_rear];
    s_state[s_front] = v;
    // The indices stay three apart on the ring, so they never both wrap in one draw.
    if (++s_front >= kDegree) {
        s_front = 0;
        ++s_rear;
    } else if (++s_rear >= kDegree) {
        s_rear = 0;
    }
    return (int)(v >> 1);
}

u32 Rnd_Draws() { return s_draws; }
u32 Rnd_LastSeed() { return s_lastSeed; }
const char* Rnd_StreamName() { return "glibc-type3"; }
