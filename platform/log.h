#pragma once
// Process-wide log: four severities, up to eight sinks (file, terminal, console).
// Without sinks, messages go to standard error. Takes no lock.
#include <cstdio>
#include "platform/types.h"

enum LogSeverity : int { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3 };
enum LogLineKind : int { LOGLINE_PLAIN = 0, LOGLINE_BANNER = 1 };

// Line kinds passed to a sink's write callback.
enum { LOGKIND_MESSAGE = 0, LOGKIND_RAW = 3, LOGKIND_BANNER = 4 };

struct LogSink;
typedef void (*LogSinkWriteFn)(LogSink* sink, LogSeverity sev, int kind, const char* text);
typedef void (*LogConsoleLineFn)(const char* text, LogSeverity sev, LogLineKind style);

struct LogSink {
    int inUse;
    int minSeverity;
    LogSinkWriteFn write;
    FILE* file;
    int ownsFile;
    int colour;
    LogConsoleLineFn consoleLine;
};

#define ZARN_PRINTF(f, a) __attribute__((format(printf, f, a)))

void Log_Debug(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Log_Info(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Log_Warn(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Log_Error(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Log_Raw(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Log_Banner(const char* fmt, ...) ZARN_PRINTF(1, 2);
void LogPrintf(const char* fmt, ...) ZARN_PRINTF(1, 2);
void Platform_Log(int level, const char* fmt, ...) ZARN_PRINTF(2, 3);
void Platform_LogError(const char* fmt, ...) ZARN_PRINTF(1, 2);

bool Log_ParseLevel(const char* text, LogSeverity* out);
void Log_SetLevel(LogSeverity level);
LogSeverity Log_GetLevel();
const char* Log_LevelName(int severity);

void Log_Init();                                  // level DEBUG, no sink, all slots free
LogSink* Log_MakeFileSink(const char* path);      // appends; null when it cannot open or no slot
LogSink* Log_MakeTerminalSink(FILE* stream);      // colour when Log_WantsColour(stream)
LogSink* Log_MakeCallbackSink(LogConsoleLineFn fn);
void Log_AddSink(LogSink* sink);
void Log_Shutdown();

// Start-up helpers.
// Records the main thread (platform ThreadID) and routes the platform's log
// output into the log.
void Log_AttachPlatform();
// The run's level: the command line's when given, else a non-empty
// ZARN_LOG_LEVEL that Log_ParseLevel accepts, else INFO.
LogSeverity Log_RunLevel(int haveCliLevel, int cliLevel);
// Colour only on a terminal, and only when NO_COLOR is unset or empty.
bool Log_WantsColour(FILE* stream);
// Name of the previous run's log: ".prev" before the last '.' of the file
// name, or appended when it has none. False when longer than 255 characters.
bool Log_PrevName(const char* path, char* out, size_t outSize);
// Copies path into LogName, moves an existing log aside to its previous name
// and creates the file empty. On failure LogName is emptied, a warning goes
// through LogPrintf, and the result is false.
bool Log_StartFile(const char* path);

// The platform layer's messages enter here (installed with SetLogOutput).
void platform_output(void* user, int level, const char* text);

extern char LogName[256];
