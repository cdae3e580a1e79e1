// The scrollback: every line the console shows, in one ring of 512 lines, fed
// by the print calls and by the log's console sink.
#include "devtools/devtools.h"
#include "devtools/console_internal.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Stores console lines in a ring where the head is the next slot to write and the count stops at
// the ring's size, after which the oldest line is overwritten. Formatted output passes through
// PrintV to console_push_multiline, which splits it at newlines; PushSegment wraps each piece and
// StoreLine writes it. console_push_line goes straight to StoreLine.
char s_scrollback[kConsoleLines][256];
u8 s_scrollback_col[kConsoleLines];
int s_scrollback_head;
int s_scrollback_count;

namespace {

void (*s_line_sink_for_tests)(const char* line);

void StoreLine(const char* text, size_t len, u8 colour) {
    if (len > 255) len = 255;
    memcpy(s_scrollback[s_scrollback_head], text, len);
    s_scrollback[s_scrollback_head][len] = 0;
    s_scrollback_col[s_scrollback_head] = colour;
    s_scrollback_head = (s_scrollback_head + 1) % kConsoleLines;
    if (s_scrollback_count < kConsoleLines) s_scrollback_count++;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// One segment (no newline), wrapped at 78 columns on the last blank that fits.
void PushSegment(const char* seg, size_t len, u8 colour) {
    const char* p = seg;
    size_t left = len;
    while (left > kConsoleWrap) {
        size_t k = kConsoleWrap;
        while (k >= 1 && !Blank(p[k])) k--;
        size_t take = k >= 1 ? k : kConsoleWrap;
        StoreLine(p, take, colour);
        p += take;
        left -= take;
        while (left && Blank(*p)) p++, left--;
        if (!left) break;
    }
    if (left) StoreLine(p, left, colour);
}

void PrintV(int colour, const char* fmt, va_list ap) {
    // A message is cut to 255 bytes here, before it is split into lines.
    char buf[256];
    if (vsnprintf(buf, sizeof buf, fmt, ap) < 0) buf[0] = 0;
    console_push_multiline(buf, (u8)colour);
}

}  // namespace

void console_push_line(const char* text, u8 colour) { StoreLine(text, strlen(text), colour); }

// Writes terminators over the newlines, so text must be writable. An empty string stores one blank
// line, but empty lines inside a text are dropped: "a\n\nb" stores two lines. The sink gets each
// line unwrapped.
void console_push_multiline(char* text, u8 colour) {
    if (!*text) {
        StoreLine("", 0, colour);
        if (s_line_sink_for_tests) s_line_sink_for_tests("");
        return;
    }
    char* p = text;
    while (*p) {
        char* nl = strchr(p, '\n');
        char* end = nl ? nl : p + strlen(p);
        if (end > p) {
            if (nl) *nl = 0;
            PushSegment(p, (size_t)(end - p), colour);
            if (s_line_sink_for_tests) s_line_sink_for_tests(p);
        }
        if (!nl) break;
        p = nl + 1;
    }
}

void Console_Print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintV(15, fmt, ap);
    va_end(ap);
}

void Console_PrintColored(int colour, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    PrintV(colour & 0xFF, fmt, ap);
    va_end(ap);
}

void Console_SetLineSinkForTests(void (*fn)(const char* line)) { s_line_sink_for_tests = fn; }

void ConsoleLogLine(const char* text, LogSeverity severity, LogLineKind kind) {
    int colour = 15;
    // The kind outranks the severity. Colours 250 to 253 get fixed RGB values in
    // Console_ComposeOverlay instead of the palette's.
    if (kind != LOGLINE_PLAIN) colour = 250;
    else if (severity == LOG_DEBUG) colour = 251;
    else if (severity == LOG_WARN) colour = 252;
    else if (severity == LOG_ERROR) colour = 253;
    Console_PrintColored(colour, "%s", text ? text : "");
}
