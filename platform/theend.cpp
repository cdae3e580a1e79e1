// The orderly ends of a run: every one records why and goes through exit, so the
// exit handlers report it.
#include "platform/theend.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int End_Num = -1;
const char* End_Error = nullptr;
EndHooks g_endHooks;

void End_Exit(int status) {
    if (g_endHooks.leaving) g_endHooks.leaving(status);
    exit(status);
}

void TheEndWithStatus(int reason, const char* text, int status) {
    if (reason == END_NORMAL && g_endHooks.normalEnd) g_endHooks.normalEnd();
    End_Num = reason;
    End_Error = text;
    End_Exit(status);
}

void TheEnd(int reason, const char* text) {
    TheEndWithStatus(reason, text, reason == END_NORMAL ? 0 : 1);
}

void TheEndCheckFile(const char* path) {
    // A file that is there and not empty failed to load for lack of room,
    // unless its loads found it damaged: then more memory would not help.
    const bool there = g_endHooks.fileSize && g_endHooks.fileSize(path) != 0;
    if (there && g_endHooks.archiveDamaged && g_endHooks.archiveDamaged(path)) TheEndDamagedFile(path);
    End_Num = there ? END_NO_MEMORY : END_FILE_NOT_FOUND;
    End_Error = path;
    End_Exit(1);
}

void TheEndDamagedFile(const char* path) {
    static char text[300];
    snprintf(text, sizeof text, "%s", path);
    End_Num = END_DAMAGED_DATA;
    End_Error = text;
    End_Exit(1);
}

void TheEndUnreadableFile(const char* path) {
    if (!g_endHooks.fileSize || !g_endHooks.fileSize(path)) TheEndCheckFile(path);
    TheEndDamagedFile(path);
}

void ErrorHQRGet(const char* archive, int index) {
    if (g_endHooks.entryUnreadable && g_endHooks.entryUnreadable()) {
        Log_Error("HQR %s: entry %d cannot be read", archive ? archive : "", index);
        TheEndUnreadableFile(archive ? archive : "");
    }
    static char text[256];
    snprintf(text, sizeof text, "HQR_Get(%s): buffer trop petit (index %d)", archive ? archive : "", index);
    TheEnd(END_NO_MEMORY, text);
}

void BootFatal(const char* fmt, ...) {
    char message[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    Log_Error("%s", message);

    // Nobody reads a terminal that is not there: say it in a box.
    if (!isatty(STDERR_FILENO) && g_endHooks.fatalBox) g_endHooks.fatalBox(message);
    End_Exit(1);
}
