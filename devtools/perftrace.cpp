// Performance trace. Measuring is a few counter reads and one record store per
// frame; sorting and allocation happen only when a report is written.
#include "devtools/perftrace.h"
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "data/atomicfile.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/newfile.h"
#include "platform/platform.h"
#include "render/math3d.h"

namespace {

// Times each pass of the game loop with the platform counter and keeps the results in a ring that
// the report and the status lines read. A frame runs from Perftrace_FrameBegin to
// Perftrace_FrameEnd; between them the scene and present phases add their time to two
// accumulators, which the end converts to microseconds and stores with a tag taken from CubeMode.
// A static initializer hands the frame and scene hooks to the game loop. Stopping only clears
// s_active, so the records remain for a later dump. The console command drives all of this, and an
// exit handler closes the log and writes the report if a path is armed.
int s_active;
u64 s_freq;
PerftraceRecord s_ring[kPerftraceRing];
// The head is the slot the next record goes to. The count stops at the ring's size, and from then
// on a new record replaces the oldest.
int s_ring_head, s_ring_count;
u64 s_frame_start;
// A start of zero marks a phase that is not open.
u64 s_phase_start[2], s_phase_acc[2];    // [0] scene, [1] present
int s_presents;
u64 s_total_frames;
// Platform ticks at the end of the first and of the latest frame since the reset; the report
// prints their difference as milliseconds.
u64 s_capture_start_ticks, s_capture_last_ticks;
FILE* s_log;
char s_autodump_path[512];
int s_autodump_registered;

// Without a platform counter this reads zero, and Perftrace_FrameEnd takes a zero frame start for
// no open frame, so nothing is recorded.
u64 counter() { return g_platform.Counter ? g_platform.Counter() : 0; }
u64 ticks() { return g_platform.Ticks ? g_platform.Ticks() : 0; }
// Multiplying first keeps the fraction: 166667 counts at 10000000 per second give 16666 us. An
// unknown frequency gives 0 instead of a division by zero.
u64 to_us(u64 t) { return s_freq ? t * 1000000u / s_freq : 0; }

const char* tag_name(u8 tag) { return tag == 1 ? "iso" : tag == 2 ? "ext" : "?"; }

// The printed form of a 64-bit count: its low 32 bits.
unsigned long lo32(u64 v) { return (unsigned long)(u32)v; }

void register_atexit_once() {
    if (s_autodump_registered) return;
    // atexit returns 0 on success, so after a failure the flag stays clear and the next call tries
    // again.
    s_autodump_registered = atexit(perftrace_atexit) == 0;
}

void appendf(std::string& out, const char* fmt, ...) ZARN_PRINTF(2, 3);
void appendf(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the whole text would have had, so the append is limited to the
    // 511 characters buf can hold.
    if (n > 0) out.append(buf, std::min((size_t)n, sizeof buf - 1));
}

// Slot of the k-th record held, oldest first.
int held_slot(int k) { return ((s_ring_head - s_ring_count + k) % kPerftraceRing + kPerftraceRing) % kPerftraceRing; }

// A negative tag takes every record. The first walk over the ring only counts, since the sort
// buffer needs its size; the second applies the same filter, so it fills exactly n entries.
void write_section(std::string& out, const char* title, int tag) {
    int n = 0;
    for (int k = 0; k < s_ring_count; k++)
        if (tag < 0 || s_ring[held_slot(k)].tag == tag) n++;
    appendf(out, "## %s  (n=%d)\n", title, n);
    if (n == 0) {
        out += "  (no samples)\n\n";
        return;
    }
    // A missing sort buffer leaves the order statistics at zero.
    u64* sorted = (u64*)malloc(sizeof(u64) * (size_t)n);
    u64 F = 0, S = 0, P = 0;
    int m = 0;
    for (int k = 0; k < s_ring_count; k++) {
        const PerftraceRecord& r = s_ring[held_slot(k)];
        if (tag >= 0 && r.tag != tag) continue;
        if (sorted) sorted[m++] = r.frame_us;
        F += r.frame_us, S += r.scene_us, P += r.present_us;
    }
    u64 mn = 0, mx = 0, p50 = 0, p95 = 0, p99 = 0;
    if (sorted) {
        std::sort(sorted, sorted + n);
        mn = sorted[0], mx = sorted[n - 1];
        // Order statistics by index, rounded down: with n = 256 they are entries 128, 243 and 253.
        // n * 99 / 100 is below n for every n from 1 up, so the index stays inside the buffer.
        p50 = sorted[n / 2], p95 = sorted[n * 95 / 100], p99 = sorted[n * 99 / 100];
        free(sorted);
    }
    double avg = (double)F / n, fps = 0;
    // Frames that all measured 0 us have no rate; fps stays 0 rather than dividing by zero.
    if (avg > 0) fps = 1000000.0 / avg;
    else avg = 0;
    double sceneShare = F ? (double)S * 100.0 / (double)F : 0;
    double presentShare = F ? (double)P * 100.0 / (double)F : 0;
    appendf(out, "  frame_us  min=%lu  avg=%.0f  p50=%lu  p95=%lu  p99=%lu  max=%lu  (~%.1f fps)\n", lo32(mn), avg,
            lo32(p50), lo32(p95), lo32(p99), lo32(mx), fps);
    appendf(out, "  scene avg=%.0f us  (%.1f%% of frame)\n", (double)S / n, sceneShare);
    appendf(out, "  present avg=%.0f us  (%.1f%% of frame)\n\n", (double)P / n, presentShare);
}

// The game loop brackets its frames and its scene drawing.
const bool s_gameTraceHooked = (g_gameFrameTraceHooks = {Perftrace_FrameBegin, Perftrace_PhaseBegin, Perftrace_PhaseEnd,
                                                         Perftrace_FrameEnd},
                                true);

}  // namespace

void Perftrace_Init() {
    s_freq = g_platform.Frequency ? g_platform.Frequency() : 0;
    s_active = 0;
    Perftrace_Reset();
}

// Leaves s_active, the log and the exit path alone, so a reset during a capture empties the ring
// and recording goes on.
void Perftrace_Reset() {
    s_ring_head = s_ring_count = 0;
    memset(s_ring, 0, sizeof s_ring);
    s_phase_acc[0] = s_phase_acc[1] = 0;
    s_capture_start_ticks = s_capture_last_ticks = 0;
    // A zero here makes the next Perftrace_FrameEnd open a new capture window.
    s_total_frames = 0;
}

void Perftrace_Start() {
    Perftrace_Reset();
    // Asks again in case Perftrace_Init has not run or got no frequency.
    if (!s_freq && g_platform.Frequency) s_freq = g_platform.Frequency();
    s_active = 1;
}

void Perftrace_Stop() { s_active = 0; }
int Perftrace_IsActive() { return s_active; }

void Perftrace_FrameBegin() {
    if (!s_active) return;
    s_frame_start = counter();
    s_presents = 0;
    // Phase time gathered after the last frame closed is dropped here, so a record holds only what
    // ran inside its own frame.
    s_phase_acc[0] = s_phase_acc[1] = 0;
}

static void phase_begin(int i) { s_phase_start[i] = counter(); }
static void phase_end(int i) {
    // An end without a begin is ignored; with a start of zero the difference would be the whole
    // counter value.
    if (!s_phase_start[i]) return;
    // Added, not assigned: a phase may open and close several times in one frame.
    s_phase_acc[i] += counter() - s_phase_start[i];
    s_phase_start[i] = 0;
}

void Perftrace_PhaseBegin() {
    if (s_active) phase_begin(0);
}
void Perftrace_PhaseEnd() {
    if (s_active) phase_end(0);
}
void Perftrace_PresentBegin() {
    if (!s_active) return;
    s_presents++;
    phase_begin(1);
}
void Perftrace_PresentEnd() {
    if (s_active) phase_end(1);
}

void Perftrace_FrameEnd() {
    // The start is zero again after each end, so an end without a begin stores nothing.
    if (!s_active || !s_frame_start) return;
    PerftraceRecord& r = s_ring[s_ring_head];
    r.frame_us = to_us(counter() - s_frame_start);
    r.scene_us = to_us(s_phase_acc[0]);
    r.present_us = to_us(s_phase_acc[1]);
    // A frame with any other CubeMode gets tag 0 and appears in the report's "All frames" section
    // but in neither of the other two.
    r.tag = CubeMode == 0 ? 1 : CubeMode == 1 ? 2 : 0;
    // The log gets a line for every frame recorded, so unlike the ring it also keeps those older
    // than the last 256.
    if (s_log)
        fprintf(s_log, "%ld %s %lu %lu %lu %lu\n", (long)NumCube, tag_name(r.tag), lo32(r.frame_us), lo32(r.scene_us),
                lo32(r.present_us), (unsigned long)(u32)s_presents);
    s_ring_head = (s_ring_head + 1) % kPerftraceRing;
    if (s_ring_count < kPerftraceRing) s_ring_count++;
    s_frame_start = 0;
    u64 t = ticks();
    if (s_total_frames == 0) s_capture_start_ticks = t;
    s_capture_last_ticks = t;
    s_total_frames++;
}

int Perftrace_Dump(const char* path, int flags) {
    (void)flags;   // the report is the same from the console and at exit
    if (!path || !*path) return -1;
    std::string out;
    // The whole report is composed in memory, so the file is opened only when the text is
    // complete.
    out += "# perftrace dump\n";
    appendf(out, "# active=%d  ring_count=%d  ring_capacity=%d\n", s_active, s_ring_count, kPerftraceRing);
    u64 w = s_capture_last_ticks > s_capture_start_ticks ? s_capture_last_ticks - s_capture_start_ticks : 0;
    // With one frame or none the window is empty and the rate stays 0. 120 frames in a window of
    // 2000 ms give 60.0.
    double rate = w ? (double)s_total_frames * 1000.0 / (double)w : 0;
    appendf(out, "# capture_window=%lu ms  total_frames=%lu  rate=%.1f FrameEnd/s\n\n", lo32(w), lo32(s_total_frames),
            rate);
    write_section(out, "All frames", -1);
    write_section(out, "Interior / iso", 1);
    write_section(out, "Exterior", 2);
    out += "## Per-frame samples (oldest first, microseconds)\n";
    out += "# idx  tag    frame   scene  present\n";
    for (int k = 0; k < s_ring_count; k++) {
        const PerftraceRecord& r = s_ring[held_slot(k)];
        appendf(out, "%5d  %-4s  %6lu  %6lu  %6lu\n", k, tag_name(r.tag), lo32(r.frame_us), lo32(r.scene_us),
                lo32(r.present_us));
    }
    // Written beside the target and renamed over it: a reader never sees half a
    // report, and a symlink planted at a shared path like /tmp is replaced
    // rather than followed.
    s32 fd = OpenWriteAtomic(path);
    if (!fd) return -1;
    // From here the open handle is ended on either path: aborted after a failed write, committed
    // after a full one.
    if (!WriteFully(fd, out.data(), (u32)out.size())) {
        AbortWriteAtomic(fd);
        return -1;
    }
    return CommitWriteAtomic(fd) ? 0 : -1;
}

void Perftrace_PrintStatus() {
    if (s_ring_count == 0) {
        Console_Print("perftrace: active=%d  no samples yet", s_active);
        return;
    }
    // Only the latest 60 records count, so the line follows recent frames. held_slot numbers from
    // the oldest: with 200 held, this reads 140 to 199.
    int n = std::min(s_ring_count, 60);
    u64 F = 0, S = 0, P = 0, isoSum = 0, extSum = 0;
    int isoN = 0, extN = 0;
    for (int k = 0; k < n; k++) {
        const PerftraceRecord& r = s_ring[held_slot(s_ring_count - n + k)];
        F += r.frame_us, S += r.scene_us, P += r.present_us;
        if (r.tag == 1) isoSum += r.frame_us, isoN++;
        if (r.tag == 2) extSum += r.frame_us, extN++;
    }
    double frameAvg = (double)F / n, fps = 0;
    if (frameAvg > 0) fps = 1000000.0 / frameAvg;
    else frameAvg = 0;
    double isoAvg = isoN ? (double)isoSum / isoN : 0, extAvg = extN ? (double)extSum / extN : 0;
    char line[160];
    snprintf(line, sizeof line,
             "perftrace: active=%d n=%d frame_avg=%.0fus (~%.1f fps)  iso=%.0fus(n=%d)  ext=%.0fus(n=%d)", s_active, n,
             frameAvg, fps, isoAvg, isoN, extAvg, extN);
    Console_Print("%s", line);
    snprintf(line, sizeof line, "  scene_avg=%.0fus  present_avg=%.0fus  (ring_capacity=%d)", (double)S / n,
             (double)P / n, kPerftraceRing);
    Console_Print("%s", line);
}

void Perftrace_SetAutoDumpPath(const char* path) {
    snprintf(s_autodump_path, sizeof s_autodump_path, "%s", path ? path : "");
    // Disarming leaves the handler registered; it finds the empty path at exit and writes no
    // report.
    if (s_autodump_path[0]) register_atexit_once();
}

// A replayed command's log lands in the player's recordings folder: there it
// is made new, never written through a link or an old file at its name. A
// path the developer names is opened as named, a pipe there without waiting
// for its reader (errno ENXIO when it has none).
static int SetLogPath(const char* path, bool inPlayersFolder) {
    // The old log is closed before the new path is tried, so a path that fails leaves no log open.
    if (s_log) {
        fclose(s_log);
        s_log = nullptr;
    }
    if (!path || !strcmp(path, "off")) return 0;
    s_log = inPlayersFolder ? NewFile_OpenStream(path, 0666) : NewFile_OpenAsNamed(path, true);
    if (!s_log) return 0;
    register_atexit_once();
    fputs("# perftrace log: cube tag frame_us scene_us present_us presents\n", s_log);
    return 1;
}

int Perftrace_SetLogPath(const char* path) { return SetLogPath(path, false); }

void perftrace_atexit() {
    if (s_log) {
        fclose(s_log);
        s_log = nullptr;
    }
    if (s_autodump_path[0]) Perftrace_Dump(s_autodump_path, kPerftraceExitFlags);
}

void cmd_perftrace(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("perftrace: active=%d. Use start | stop | reset | status | dump [path] | autodump [path] | "
                      "log <path|off>",
                      s_active);
        Perftrace_PrintStatus();
        return;
    }
    const char* sub = argv[1];
    char confined[256];
    const char* arg = argc > 2 ? argv[2] : nullptr;
    // Every argument except "off" goes through Console_OutputPath. Whether the pointer that comes
    // back is the confined buffer itself later decides how the log file is opened, so arg must not
    // be copied elsewhere on the way.
    if (arg && strcmp(arg, "off") != 0) arg = Console_OutputPath(arg, confined, sizeof confined);
    if (!strcmp(sub, "start")) {
        Perftrace_Start();
        Console_Print("perftrace: capture started.");
    } else if (!strcmp(sub, "stop")) {
        Perftrace_Stop();
        Console_Print("perftrace: capture stopped.");
        Perftrace_PrintStatus();
    } else if (!strcmp(sub, "reset")) {
        Perftrace_Reset();
        Console_Print("perftrace: ring buffer cleared.");
    } else if (!strcmp(sub, "status")) {
        Perftrace_PrintStatus();
    } else if (!strcmp(sub, "dump")) {
        // The buffer is free for the default path here, because arg is null.
        const char* path = arg ? arg : Console_OutputPath(kPerftraceDefaultPath, confined, sizeof confined);
        if (Perftrace_Dump(path, 0) == 0) Console_Print("perftrace: wrote %s", path);
        else Console_Print("perftrace: dump failed (open '%s')", path);
    } else if (!strcmp(sub, "autodump")) {
        const char* path = arg ? arg : Console_OutputPath(kPerftraceDefaultPath, confined, sizeof confined);
        Perftrace_SetAutoDumpPath(path);
        Console_Print("perftrace: will dump to '%s' on exit", path);
    } else if (!strcmp(sub, "log")) {
        if (!arg) {
            Console_Print("perftrace: log needs a path, or off");
        } else if (!strcmp(arg, "off")) {
            Perftrace_SetLogPath(nullptr);
            Console_Print("perftrace: log closed");
        } else if (SetLogPath(arg, arg == confined)) {
            Console_Print("perftrace: logging every frame to '%s'", arg);
        } else if (errno == ENXIO) {
            // The run goes on without the log; an automated run fails, saying so.
            static char why[320];
            Console_Print("perftrace: log failed (no reader at the pipe '%s')", arg);
            // A static buffer outlives this call. It is composed only while empty, so the first
            // failure's text stays unchanged for whoever holds the pointer.
            if (!why[0]) snprintf(why, sizeof why, "control: perftrace: no reader at the pipe '%s'; no log kept", arg);
            Control_NoteFailure(why);
        } else {
            Console_Print("perftrace: log failed (open '%s')", arg);
        }
    } else {
        Console_Print("perftrace: unknown subcommand '%s'", sub);
    }
}
