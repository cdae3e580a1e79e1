#include "platform/theend.h"
#include "platform/log.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int End_Num = -1;
const char* End_Error = nullptr;

void TheEnd(int reason, const char* text) {
    End_Num = reason;
    End_Error = text;
    exit(reason == END_NORMAL ? 0 : 1);
}
void TheEndCheckFile(const char* path) { End_Num = END_FILE_NOT_FOUND; End_Error = path; exit(1); }
void ErrorHQRGet(const char* archive, int index) {
    static char buf[256];
    snprintf(buf, sizeof buf, "HQR_Get(%s): buffer trop petit (index %d)", archive, index);
    TheEnd(END_NO_MEMORY, buf);
}
void BootFatal(const char* fmt, ...) {
    char msg[512];
    va_list ap; va_start(ap, fmt); vsnprintf(msg, sizeof msg, fmt, ap); va_end(ap);
    Log_Error("%s", msg);
    exit(1);
}
