// One process-wide log: messages filtered by a global minimum severity and
// handed to up to eight sinks. No lock: each sink writes a line with one
// formatted write and a flush, so lines from other threads stay whole.
#include "platform/log.h"
#include "platform/newfile.h"
#include "platform/platform.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// Messages are formatted into a fixed buffer, checked against the global minimum and passed to
// each active sink that accepts their severity; while no sink is active they go to stderr. Making
// a sink only reserves a pool slot, and Log_AddSink is what makes it receive lines. Platform
// messages join the same sinks once Log_AttachPlatform has installed platform_output.
// Log_StartFile sets the old log aside and creates the new one, which file sinks and LogPrintf
// then open for appending. Log_Init and Log_Shutdown reset all slots, so sink pointers obtained
// earlier must not be used afterwards.
char LogName[256];

static const int kMaxSinks = 8;
static LogSink g_pool[kMaxSinks];
// Points into g_pool; the first g_active_count entries are in use, and sinks are written in the
// order they were added.
static LogSink* g_active[kMaxSinks];
static int g_active_count;
static int g_min_severity = LOG_DEBUG;
// 0 while detached from the platform; console_sink_write then skips its thread check.
static u64 g_main_thread;
static PlatformLogOutputFn s_logOutput;
static void* s_logUserdata;

const char* Log_LevelName(int s) {
    switch (s) {
    case LOG_DEBUG: return "DEBUG";
    case LOG_WARN: return "WARN";
    case LOG_ERROR: return "ERROR";
    default: return "INFO";
    }
}

// ---- sinks -----------------------------------------------------------------

static void file_sink_write(LogSink* sink, LogSeverity sev, int kind, const char* text) {
    if (!sink->file) return;
    // Only messages carry a level tag; banners and raw lines are written bare.
    if (kind == LOGKIND_MESSAGE)
        fprintf(sink->file, "[%s] %s\n", Log_LevelName(sev), text);
    else
        fprintf(sink->file, "%s\n", text);
    fflush(sink->file);
}

static const char* colour_code(LogSeverity sev) {
    switch (sev) {
    case LOG_DEBUG: return "\x1b[90m";
    case LOG_WARN: return "\x1b[33m";
    case LOG_ERROR: return "\x1b[31m";
    default: return "";
    }
}

static void term_sink_write(LogSink* sink, LogSeverity sev, int kind, const char* text) {
    if (!sink->file) return;
    if (kind == LOGKIND_MESSAGE) {
        // With colour on, the colour stands in for the level tag, and info text keeps the
        // terminal's default colour.
        if (sink->colour)
            fprintf(sink->file, "%s%s\x1b[0m\n", colour_code(sev), text);
        else
            fprintf(sink->file, "[%s] %s\n", Log_LevelName(sev), text);
    } else if (kind == LOGKIND_BANNER && sink->colour) {
        fprintf(sink->file, "\x1b[1;36m%s\x1b[0m\n", text);
    } else {
        fprintf(sink->file, "%s\n", text);
    }
    fflush(sink->file);
}

static void console_sink_write(LogSink* sink, LogSeverity sev, int kind, const char* text) {
    if (!sink->consoleLine) return;
    // The console is drawn by the main thread only.
    if (g_main_thread && g_platform.ThreadID && g_platform.ThreadID() != g_main_thread) return;
    char line[1024];
    snprintf(line, sizeof line, "%s", text ? text : "");
    sink->consoleLine(line, sev, kind == LOGKIND_BANNER ? LOGLINE_BANNER : LOGLINE_PLAIN);
}

static LogSink* alloc_sink() {
    for (LogSink& s : g_pool) {
        if (!s.inUse) {
            // Resetting the whole slot first keeps a former user's fields from leaking into the
            // new sink. Null is returned once all eight slots are taken.
            s = LogSink{};
            s.inUse = 1;
            return &s;
        }
    }
    return nullptr;
}

// The log is appended to only while it is the regular file the run made:
// a link put in its place later is not followed.
static FILE* AppendStream(const char* path) {
    const int fd = NewFile_OpenAppend(path, 0666);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "ab");
    // fdopen takes over the descriptor only on success, so a failure has to close it here.
    if (!f) close(fd);
    return f;
}

LogSink* Log_MakeFileSink(const char* path) {
    LogSink* s = alloc_sink();
    if (!s) return nullptr;
    s->file = path ? AppendStream(path) : nullptr;
    // Hands the slot back, so a path that cannot be opened does not use up one of the eight.
    if (!s->file) {
        *s = LogSink{};
        return nullptr;
    }
    // Marks the stream for closing in Log_Shutdown. Terminal sinks leave this unset, since their
    // stream belongs to the caller.
    s->ownsFile = 1;
    s->write = file_sink_write;
    return s;
}

bool Log_WantsColour(FILE* stream) {
    if (!stream || !isatty(fileno(stream))) return false;
    const char* noColour = getenv("NO_COLOR");
    // An empty NO_COLOR counts as unset; any other value turns colour off.
    return !(noColour && *noColour);
}

LogSink* Log_MakeTerminalSink(FILE* stream) {
    LogSink* s = alloc_sink();
    if (!s) return nullptr;
    s->file = stream;
    s->colour = Log_WantsColour(stream) ? 1 : 0;
    s->write = term_sink_write;
    return s;
}

LogSink* Log_MakeCallbackSink(LogConsoleLineFn fn) {
    LogSink* s = alloc_sink();
    if (!s) return nullptr;
    s->consoleLine = fn;
    s->write = console_sink_write;
    return s;
}

void Log_AddSink(LogSink* sink) {
    if (!sink || g_active_count >= kMaxSinks) return;
    // Adding a sink twice has no effect, otherwise each line would appear twice in it.
    for (int i = 0; i < g_active_count; i++)
        if (g_active[i] == sink) return;
    g_active[g_active_count++] = sink;
}

// ---- messages --------------------------------------------------------------

static void to_sinks(LogSeverity sev, int kind, const char* text) {
    for (int i = 0; i < g_active_count; i++) {
        LogSink* s = g_active[i];
        // This is the second filter, after the global one in the callers. Raw lines and banners
        // arrive as LOG_INFO, so a sink whose minimum is LOG_WARN gets neither.
        if (s->minSeverity <= sev && s->write) s->write(s, sev, kind, text);
    }
}

static void emit(LogSeverity sev, const char* fmt, va_list ap) {
    char buf[1024];
    // Text beyond 1023 characters is cut off.
    vsnprintf(buf, sizeof buf, fmt, ap);
    if (sev < g_min_severity) return;
    if (g_active_count == 0) {
        fprintf(stderr, "[%s] %s\n", Log_LevelName(sev), buf);
        fflush(stderr);
        return;
    }
    to_sinks(sev, LOGKIND_MESSAGE, buf);
}

static void raw_line(int kind, const char* text) {
    // Banners pass the global minimum at any level; other raw lines count as info and vanish once
    // the minimum is LOG_WARN or higher.
    if (kind != LOGKIND_BANNER && LOG_INFO < g_min_severity) return;
    if (g_active_count == 0) {
        fprintf(stderr, "%s\n", text);
        fflush(stderr);
        return;
    }
    to_sinks(LOG_INFO, kind, text);
}

#define ZARN_LOGFN(name, sev) \
    void name(const char* fmt, ...) { va_list ap; va_start(ap, fmt); emit(sev, fmt, ap); va_end(ap); }
ZARN_LOGFN(Log_Debug, LOG_DEBUG)
ZARN_LOGFN(Log_Info, LOG_INFO)
ZARN_LOGFN(Log_Warn, LOG_WARN)
ZARN_LOGFN(Log_Error, LOG_ERROR)
#undef ZARN_LOGFN

static void vraw_line(int kind, const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    raw_line(kind, buf);
}

void Log_Raw(const char* fmt, ...) { va_list ap; va_start(ap, fmt); vraw_line(LOGKIND_RAW, fmt, ap); va_end(ap); }
void Log_Banner(const char* fmt, ...) { va_list ap; va_start(ap, fmt); vraw_line(LOGKIND_BANNER, fmt, ap); va_end(ap); }

void LogPrintf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Without sinks the text goes out unsplit and unfiltered, to stderr and, when a log file has
    // been started, to that file. The file is opened and closed on each call, so no stream stays
    // open between calls.
    if (g_active_count == 0) {
        fputs(buf, stderr);
        fflush(stderr);
        if (LogName[0]) {
            FILE* f = AppendStream(LogName);
            if (f) {
                fputs(buf, f);
                fclose(f);
            }
        }
        return;
    }
    // One raw line per text line; a remainder after the last newline is one more.
    const char* p = buf;
    // "a\n\nb" gives the lines "a", "" and "b", while "a\n" gives only "a" because p then stands
    // on the terminator.
    for (const char* nl; (nl = strchr(p, '\n')); p = nl + 1) {
        char line[1024];
        snprintf(line, sizeof line, "%.*s", (int)(nl - p), p);
        raw_line(LOGKIND_RAW, line);
    }
    if (*p) raw_line(LOGKIND_RAW, p);
}

// ---- platform messages -----------------------------------------------------

void Platform_Log(int level, const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // Before Log_AttachPlatform and after Log_Shutdown there is no output function, so the message
    // goes straight to stderr without a severity check.
    if (s_logOutput) {
        s_logOutput(s_logUserdata, level, buf);
    } else {
        fprintf(stderr, "[%s] %s\n", Log_LevelName(level), buf);
        fflush(stderr);
    }
}

void Platform_LogError(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // The finished text goes through "%s" so that percent signs in it are not read as format
    // specifiers.
    Platform_Log(PLOG_ERROR, "%s", buf);
}

void platform_output(void*, int level, const char* text) {
    // Levels outside LOG_INFO..LOG_ERROR are treated as debug, so they show only at the most
    // verbose setting.
    LogSeverity sev = (level >= LOG_INFO && level <= LOG_ERROR) ? (LogSeverity)level : LOG_DEBUG;
    if (sev < g_min_severity) return;
    to_sinks(sev, LOGKIND_MESSAGE, text ? text : "");
}

// ---- configuration ---------------------------------------------------------

bool Log_ParseLevel(const char* t, LogSeverity* out) {
    // The index is cast to LogSeverity, so this order must match the enum. Matching is exact:
    // "WARN" is refused and *out stays unchanged.
    static const char* const kNames[] = {"debug", "info", "warn", "error"};
    if (!t) return false;
    for (int i = 0; i < 4; i++) {
        if (!strcmp(t, kNames[i])) {
            *out = (LogSeverity)i;
            return true;
        }
    }
    return false;
}

void Log_SetLevel(LogSeverity l) { g_min_severity = l; }
LogSeverity Log_GetLevel() { return (LogSeverity)g_min_severity; }

// Forgets the sinks without closing their streams, so it belongs before any file sink is made;
// Log_Shutdown is the call that closes them.
void Log_Init() {
    g_min_severity = LOG_DEBUG;
    for (LogSink& s : g_pool) s = LogSink{};
    for (LogSink*& p : g_active) p = nullptr;
    g_active_count = 0;
}

void Log_AttachPlatform() {
    // Must run on the main thread, because the calling thread's id is the one the console sink
    // will accept.
    g_main_thread = g_platform.ThreadID ? g_platform.ThreadID() : 0;
    s_logOutput = platform_output;
    s_logUserdata = nullptr;
    if (g_platform.SetLogOutput) g_platform.SetLogOutput(platform_output, nullptr);
}

LogSeverity Log_RunLevel(int haveCliLevel, int cliLevel) {
    // The command line wins over ZARN_LOG_LEVEL, which wins over info. An unusable value falls
    // through to the next source: an out-of-range cliLevel with "warn" in the environment gives
    // LOG_WARN.
    if (haveCliLevel && cliLevel >= LOG_DEBUG && cliLevel <= LOG_ERROR) return (LogSeverity)cliLevel;
    const char* env = getenv("ZARN_LOG_LEVEL");
    LogSeverity level;
    if (env && *env && Log_ParseLevel(env, &level)) return level;
    return LOG_INFO;
}

void Log_Shutdown() {
    // Both platform routes are detached before the files are closed, so that a late platform
    // message is not sent to a sink being torn down.
    s_logOutput = nullptr;
    s_logUserdata = nullptr;
    g_main_thread = 0;   // detached: the next Log_AttachPlatform names the main thread anew
    if (g_platform.SetLogOutput) g_platform.SetLogOutput(nullptr, nullptr);
    for (LogSink& s : g_pool) {
        if (s.inUse && s.ownsFile && s.file) fclose(s.file);
        s = LogSink{};
    }
    for (LogSink*& p : g_active) p = nullptr;
    g_active_count = 0;
}

// ---- log file --------------------------------------------------------------

bool Log_PrevName(const char* path, char* out, size_t outSize) {
    if (!path) return false;
    const char* base = path;
    // Finds the last path component, so that a dot in a folder name is not taken for the
    // extension: "logs.d/run" becomes "logs.d/run.prev", and "logs/run.txt" becomes
    // "logs/run.prev.txt".
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* dot = strrchr(base, '.');
    char name[512];
    int len;
    if (dot)
        len = snprintf(name, sizeof name, "%.*s.prev%s", (int)(dot - path), path, dot);
    else
        len = snprintf(name, sizeof name, "%s.prev", path);
    // snprintf reports the full length even when it cuts the text, so a name that is too long is
    // refused here and out is left untouched.
    if (len < 0 || len > 255 || (size_t)len >= outSize) return false;
    memcpy(out, name, (size_t)len + 1);
    return true;
}

bool Log_StartFile(const char* path) {
    snprintf(LogName, sizeof LogName, "%s", path ? path : "");
    // Only regular files are moved, removed or truncated: a folder or a device
    // that happens to carry the log's name is none of the log's business. A
    // link leading to a regular file or to nothing is no log either: it is
    // moved aside or removed like an old log, never written through.
    struct stat st;
    // stat follows links, so a link to a device is judged as the device and refused, while a link
    // to nothing reads as not existing and remains usable.
    const bool exists = LogName[0] && stat(LogName, &st) == 0;
    const bool usable = LogName[0] && (!exists || S_ISREG(st.st_mode));
    char prev[256];
    if (usable && exists && Log_PrevName(LogName, prev, sizeof prev)) {
        struct stat prevSt;
        // Only one earlier log is kept: an older .prev file gives way to the last run's log, but a
        // folder or device of that name blocks the move.
        if (stat(prev, &prevSt) != 0 || S_ISREG(prevSt.st_mode)) {
            remove(prev);
            rename(LogName, prev);
        }
    }
    const int fd = usable ? NewFile_Create(LogName, 0666) : -1;
    if (fd >= 0) {
        // The file only has to exist at this point; writers reopen it by name through
        // AppendStream.
        close(fd);
        return true;
    }
    char failed[256];
    snprintf(failed, sizeof failed, "%s", path ? path : "");
    // Cleared before the warning is logged, because LogPrintf without sinks would otherwise try to
    // append to the very file that failed.
    LogName[0] = 0;
    LogPrintf("Warning: Unable to create log file at '%s', outputting only to console...\n", failed);
    return false;
}
