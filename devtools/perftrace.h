#pragma once
// Performance trace: per-frame timing of the game loop (whole frame, scene
// drawing, platform present) kept in a ring of the last 256 frames, with a
// console status, a percentile report and an optional per-frame log.
// Everything does nothing while the trace is off, so the hooks cost a branch.
#include "platform/types.h"

constexpr int kPerftraceRing = 256;
constexpr int kPerftraceExitFlags = 256;     // flags of the report written at exit
constexpr const char* kPerftraceDefaultPath = "/tmp/perftrace.txt";

struct PerftraceRecord {
    u64 frame_us, scene_us, present_us;
    u8 tag;                                  // 1 interior, 2 exterior, 0 other
};

// Start-up: counter frequency from the platform, ring empty, trace off.
void Perftrace_Init();

// The game loop: the frame opens at the top of each pass, the scene phase
// brackets the scene drawing, the frame closes after the frame counter moved.
void Perftrace_FrameBegin();
void Perftrace_PhaseBegin();
void Perftrace_PhaseEnd();
void Perftrace_FrameEnd();

// Installed around every platform present.
void Perftrace_PresentBegin();
void Perftrace_PresentEnd();

// The report: 0 written (atomically replacing the target, a symlink there
// included), -1 when the path is missing or empty or the file cannot be written.
int Perftrace_Dump(const char* path, int flags);
void Perftrace_PrintStatus();

void Perftrace_Reset();
void Perftrace_Start();
void Perftrace_Stop();
int Perftrace_IsActive();
// Stores the path written at exit (at most 511 characters); null or empty
// disarms it. Registers the exit handler once.
void Perftrace_SetAutoDumpPath(const char* path);
// Opens the per-frame log (closing any open one); null or "off" closes it.
// 1 when a log is open afterwards.
int Perftrace_SetLogPath(const char* path);

// Exit handler: closes the log, then writes the armed report.
void perftrace_atexit();
