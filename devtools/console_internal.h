#pragma once
// State the console's modules share inside devtools/.
#include "devtools/devtools.h"

extern ConsoleCommand s_cmds[CONSOLE_MAX_CMDS];
extern int s_cmd_count;
extern ConsoleVar s_cvars[CONSOLE_MAX_CVARS];
extern int s_cvar_count;

// Registers every verb of the command table whose handler exists, in table order.
void Console_RegisterCommands();

// Stores one line in the scrollback as it is (no wrapping, no line sink).
void console_push_line(const char* text, u8 colour);

// The overlay the console draws into: 8-bit palette indices, 0 transparent,
// with what each text row shows for selection and copying.
constexpr int kConsoleRows = 80;
struct ConsoleOverlay {
    u8* pixels;
    int width, height;
    int builtW, builtH;          // frame size the buffer was made for
    int rowCount, inputRow;
    char rowText[kConsoleRows][256];   // as drawn, in the 8x8 font's code page
    int rowLength[kConsoleRows];
    int selStart[kConsoleRows], selEnd[kConsoleRows];
};
extern ConsoleOverlay s_r;

// Editor operations.
void Console_TabComplete();
void clipboard_copy();
void clipboard_paste();
// UTF-8 into the 8x8 font's code page 437; unknown characters become '?'.
void Console_Utf8ToCp437(char* dst, size_t size, const char* src);
