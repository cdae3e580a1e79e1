/*
 * Formats a warning, cut at 255 characters, and logs it once per kind: a flag set on first use
 * mutes that kind until the reset.
 */
#include "game/checks.h"
#include <cstdarg>
#include <cstdio>

namespace {
bool s_reported[BAD_KINDS];
}

void GameBadIndex(BadIndexKind kind, const char* fmt, ...) {
    if (kind < 0 || kind >= BAD_KINDS || s_reported[kind]) return;
    s_reported[kind] = true;
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    Log_Warn("%s", line);
}

void GameResetBadIndexLog() {
    for (bool& r : s_reported) r = false;
}
