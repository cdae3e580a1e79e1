// Minimal log until the sinks exist: every message to standard error.
#include "platform/log.h"
#include <cstdarg>
#include <cstring>

char LogName[256];
static int g_min_severity = LOG_DEBUG;

const char* Log_LevelName(int s) {
    switch (s) { case 0: return "DEBUG"; case 2: return "WARN"; case 3: return "ERROR"; default: return "INFO"; }
}

static void emit(int sev, const char* fmt, va_list ap) {
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    if (sev >= g_min_severity) { fprintf(stderr, "[%s] %s\n", Log_LevelName(sev), buf); fflush(stderr); }
}
#define ZARN_LOGFN(name, sev) \
    void name(const char* fmt, ...) { va_list ap; va_start(ap, fmt); emit(sev, fmt, ap); va_end(ap); }
ZARN_LOGFN(Log_Debug, LOG_DEBUG)
ZARN_LOGFN(Log_Info, LOG_INFO)
ZARN_LOGFN(Log_Warn, LOG_WARN)
ZARN_LOGFN(Log_Error, LOG_ERROR)
ZARN_LOGFN(Log_Raw, LOG_INFO)
ZARN_LOGFN(Log_Banner, LOG_INFO)
ZARN_LOGFN(LogPrintf, LOG_INFO)
ZARN_LOGFN(Platform_LogError, LOG_ERROR)
void Platform_Log(int level, const char* fmt, ...) { va_list ap; va_start(ap, fmt); emit(level, fmt, ap); va_end(ap); }

bool Log_ParseLevel(const char* t, LogSeverity* out) {
    static const char* k[] = {"debug", "info", "warn", "error"};
    if (!t) return false;
    for (int i = 0; i < 4; i++) if (!strcmp(t, k[i])) { *out = (LogSeverity)i; return true; }
    return false;
}
void Log_SetLevel(LogSeverity l) { g_min_severity = l; }
LogSeverity Log_GetLevel() { return (LogSeverity)g_min_severity; }
void Log_Init() { g_min_severity = LOG_DEBUG; }
LogSink* Log_MakeFileSink(const char*) { return nullptr; }
LogSink* Log_MakeTerminalSink(FILE*) { return nullptr; }
LogSink* Log_MakeCallbackSink(LogConsoleLineFn) { return nullptr; }
void Log_AddSink(LogSink*) {}
void Log_Shutdown() {}
void platform_output(void*, int level, const char* text) { Platform_Log(level, "%s", text); }
