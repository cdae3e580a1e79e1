// Helper process for the crash tests: installs the crash handler, registers state like
// start-up does, then dies in the way its first argument names.
// Usage: crash_victim MODE LOGPATH   (an empty LOGPATH sends the report to standard error)
#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/crash.h"

// State shown in the report, with values the tests know.
static int32_t s_island = -3, s_cube = 12, s_newCube = -1, s_cubeMode = 0;
static int16_t s_chapter = -2;
static uint8_t s_behaviour = 200, s_cinema = 1;
static int32_t s_fade = 0, s_fps = 50;
static uint32_t s_timer = 4000000000u;
static int32_t s_hero[3] = {1500, -250, 7};
static int32_t s_heroAngle[3] = {0, 1024, -4096};
static int16_t s_life = -32768;
static int32_t s_body = 4, s_anim = 17;
static uint16_t s_genAnim = 65535;

static void register_state() {
    Crash_AddState("island", &s_island, 4, 1);
    Crash_AddState("cube", &s_cube, 4, 1);
    Crash_AddState("new_cube", &s_newCube, 4, 1);
    Crash_AddState("cube_mode", &s_cubeMode, 4, 1);
    Crash_AddState("chapter", &s_chapter, 2, 1);
    Crash_AddState("behaviour", &s_behaviour, 1, 0);
    Crash_AddState("cinema", &s_cinema, 1, 0);
    Crash_AddState("fade", &s_fade, 4, 1);
    Crash_AddState("fps", &s_fps, 4, 1);
    Crash_AddState("timer", &s_timer, 4, 0);
    for (int i = 0; i < 3; i++) Crash_AddState("hero", &s_hero[i], 4, 1);
    for (int i = 0; i < 3; i++) Crash_AddState("hero_angle", &s_heroAngle[i], 4, 1);
    Crash_AddState("life", &s_life, 2, 1);
    Crash_AddState("body", &s_body, 4, 1);
    Crash_AddState("anim", &s_anim, 4, 1);
    Crash_AddState("gen_anim", &s_genAnim, 2, 0);
}

static volatile int s_zero = 0, s_seven = 7;
static volatile int s_sink;

// Addresses come through volatile variables so the compiler cannot see the fault coming.
static volatile uintptr_t s_nullAddr = 0;
static volatile uintptr_t s_pageZeroAddr = 0x10;

__attribute__((noinline)) static void write_to(uintptr_t addr) { *(volatile int*)addr = 1; }

__attribute__((noinline)) static int recurse_forever(int n) {
    volatile char pad[64];
    pad[n & 63] = (char)n;
    if (n == s_zero - 1) return 0;  // never true; keeps the recursion honest for the compiler
    return recurse_forever(n + 1) + pad[0];
}

__attribute__((noinline)) static int recurse_then_fault(int n) {
    volatile char pad[16];
    pad[0] = (char)n;
    if (n == 0) write_to(s_nullAddr);
    else s_sink = recurse_then_fault(n - 1);
    return pad[0];
}

// Moves the stack pointer to an address that cannot be read, then faults: the report's
// own stack walk then faults too and must recover.
extern "C" void victim_bad_stack(uintptr_t sp);
asm(R"(
    .text
    .globl victim_bad_stack
    .type victim_bad_stack, @function
victim_bad_stack:
    .cfi_startproc
    movq %rdi, %rsp
    movl $1, 0
    ud2
    .cfi_endproc
    .size victim_bad_stack, .-victim_bad_stack
)");

static std::atomic<int> s_ready{0};

static void* fault_together(void*) {
    Crash_PrepareThread();
    s_ready.fetch_add(1);
    while (s_ready.load() < 2) {}
    write_to(s_nullAddr);
    return nullptr;
}

static void* abort_on_thread(void*) {
    Crash_PrepareThread();
    abort();
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: crash_victim MODE LOGPATH\n");
        return 2;
    }
    const char* mode = argv[1];
    Crash_Install(argv[2], "1.2.3", "abc1234");
    Crash_Install("/nonexistent/ignored.log", "9", "9");  // a second install changes nothing
    register_state();

    if (!strcmp(mode, "null")) write_to(s_nullAddr);
    else if (!strcmp(mode, "page0")) write_to(s_pageZeroAddr);
    else if (!strcmp(mode, "abort")) abort();
    else if (!strcmp(mode, "divzero")) s_sink = s_seven / s_zero;
    else if (!strcmp(mode, "overflow")) s_sink = recurse_forever(0);
    else if (!strcmp(mode, "deep")) s_sink = recurse_then_fault(100);
    else if (!strcmp(mode, "badstack")) victim_bad_stack(0x1000);
    else if (!strcmp(mode, "two") || !strcmp(mode, "thread-abort")) {
        pthread_t t[2];
        const int n = !strcmp(mode, "two") ? 2 : 1;
        for (int i = 0; i < n; i++)
            pthread_create(&t[i], nullptr, n == 2 ? fault_together : abort_on_thread, nullptr);
        for (int i = 0; i < n; i++) pthread_join(t[i], nullptr);
    } else {
        fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    return 0;  // not reached when the fault did its job
}
