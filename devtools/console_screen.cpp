// The console's interactive face: the toggle key, the queue of keys taken from
// the event pump, the line editor run by the input poll (history, completion,
// selections, clipboard) and the overlay drawn over the top of the frame.
#include "devtools/devtools.h"
#include "devtools/console_internal.h"
#include "platform/events.h"
#include "platform/input_links.h"
#include "render/box.h"
#include "render/font.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Runs the interactive console in three stages. Console_FeedEvent takes events, queues keys and
// characters, and handles the mouse at once; Console_Update later drains the queue into the edit
// line, where Return submits to Console_Execute; Console_ComposeOverlay redraws the text through
// Console_Draw and blends it over the frame. The mouse code relies on the row texts and lengths
// kept by the last drawing, so a click means what was on screen. Opening and closing go through
// Open and Console_Close, which also switch text input and the pointer.
int s_slide_show_active;
ConsoleOverlay s_r;

namespace {

constexpr int kHistory = 32;
// One less than the text buffer, leaving room for the terminator.
constexpr int kLineMax = 255;
// The keys the console has taken and the line editor not yet read. The editor
// reads them at the game's next input poll, which a busy game (a scene
// loading, a loaded machine) may make seconds later: a whole line typed in
// the meantime, each character with its key and a Shift, and its Return must
// still fit, or the line's end and its Return are lost and the line never runs.
constexpr int kQueueSize = 4 * (kLineMax + 1);
constexpr int kPromptWidth = 3;         // "]> "
constexpr int kRowHeight = 9;
constexpr int kStoredRowsBelowY = 720;  // rows starting below this keep no text
constexpr u16 kModShift = 0x0003, kModCtrl = 0x00C0, kModAlt = 0x0300;

enum : u32 {
    SC_A = 4, SC_RETURN = 40, SC_ESCAPE = 41, SC_BACKSPACE = 42, SC_TAB = 43, SC_CAPSLOCK = 57, SC_SCROLLLOCK = 71,
    SC_INSERT = 73, SC_HOME = 74, SC_PAGEUP = 75, SC_DELETE = 76, SC_END = 77, SC_PAGEDOWN = 78, SC_RIGHT = 79,
    SC_LEFT = 80, SC_DOWN = 81, SC_UP = 82, SC_NUMLOCK = 83, SC_KP_ENTER = 88,
};

// The console key, queued behind keys the editor has not read yet.
constexpr int kQueuedToggle = -2;

struct QueuedKey {
    int scancode;   // -1 for a typed character, kQueuedToggle for the console key
    int code;       // layout key code, or the character
    int mods;
};
QueuedKey s_key_queue[kQueueSize];
int s_key_head, s_key_tail;

// The cursor and anchor are byte positions from 0 to length, and text[length] is the terminator.
// An anchor of -1 means no selection; otherwise the selection lies between anchor and cursor,
// whichever comes first.
struct EditLine {
    char text[256];
    int length, cursor, anchor;
    int blinkCounter;
};
EditLine s_in = {{0}, 0, 0, -1, 0};

char s_history[kHistory][256];
// Entries run from oldest to newest. An index of -1 means the history is not being browsed.
int s_history_count;
int s_history_index = -1;
// Lines scrolled back from the newest; 0 shows the latest output.
int s_scroll_offset;

// Rows and columns are those of the overlay, not of the scrollback, and the end column is
// exclusive. After a drag upwards or leftwards the end lies before the start, so readers must put
// them in order first.
struct ScrollSelection {
    int active, startRow, startCol, endRow, endCol, dragging;
    u64 lastClickMs;
    int lastClickRow, lastClickCol;
};
ScrollSelection s_scrsel = {0, 0, 0, 0, 0, 0, 0, -1, -1};

// Latin-1 characters the 8x8 font can show, with their code page 437 glyph.
constexpr struct {
    u32 cp;
    u8 byte;
} cp437_map[41] = {
    {0xB7, 0xFA}, {0xB0, 0xF8}, {0xA1, 0xAD}, {0xBF, 0xA8}, {0xAB, 0xAE}, {0xBB, 0xAF}, {0xA3, 0x9C},
    {0xC7, 0x80}, {0xFC, 0x81}, {0xE9, 0x82}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE0, 0x85}, {0xE5, 0x86},
    {0xE7, 0x87}, {0xEA, 0x88}, {0xEB, 0x89}, {0xE8, 0x8A}, {0xEF, 0x8B}, {0xEE, 0x8C}, {0xEC, 0x8D},
    {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xE6, 0x91}, {0xC6, 0x92}, {0xF4, 0x93}, {0xF6, 0x94},
    {0xF2, 0x95}, {0xFB, 0x96}, {0xF9, 0x97}, {0xFF, 0x98}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE1, 0xA0},
    {0xED, 0xA1}, {0xF3, 0xA2}, {0xFA, 0xA3}, {0xF1, 0xA4}, {0xD1, 0xA5}, {0xDF, 0xE1},
};

// ---- small helpers -----------------------------------------------------------

int Visible() { return s_r.height / kRowHeight - 1 > 0 ? s_r.height / kRowHeight - 1 : 0; }

void ClampScroll() {
    // With 100 stored lines and 25 visible, the offset can reach 75, which puts the oldest line at
    // the top.
    int max = s_scrollback_count - Visible();
    if (max < 0) max = 0;
    if (s_scroll_offset > max) s_scroll_offset = max;
    if (s_scroll_offset < 0) s_scroll_offset = 0;
}

void ClearScrollSelection() {
    s_scrsel.active = 0;
    s_scrsel.dragging = 0;
    s_scrsel.lastClickMs = 0;
    // Row -1 matches no real row, so the next click cannot count as the second of a double click.
    s_scrsel.lastClickRow = s_scrsel.lastClickCol = -1;
}

// An anchor equal to the cursor is an empty selection and counts as none.
bool HasEditSelection() { return s_in.anchor >= 0 && s_in.anchor != s_in.cursor; }

void ClearLine() {
    s_in.text[0] = 0;
    s_in.length = s_in.cursor = 0;
    s_in.anchor = -1;
    s_history_index = -1;
}

void DeleteRange(int from, int to) {
    // The extra byte carries the terminator along: removing 1 to 3 from "abcd" moves "d" and its
    // zero, leaving "ad". The cursor is not adjusted, so callers must place it themselves.
    memmove(s_in.text + from, s_in.text + to, (size_t)(s_in.length - to + 1));
    s_in.length -= to - from;
}

void DeleteEditSelection() {
    int lo = s_in.anchor < s_in.cursor ? s_in.anchor : s_in.cursor;
    int hi = s_in.anchor < s_in.cursor ? s_in.cursor : s_in.anchor;
    if (hi > s_in.length) hi = s_in.length;
    if (lo < hi) DeleteRange(lo, hi);
    s_in.cursor = lo;
    s_in.anchor = -1;
}

void InsertChar(char c) {
    // A full line drops the character; what is already typed stays.
    if (s_in.length >= kLineMax) return;
    memmove(s_in.text + s_in.cursor + 1, s_in.text + s_in.cursor, (size_t)(s_in.length - s_in.cursor + 1));
    s_in.text[s_in.cursor++] = c;
    s_in.length++;
}

void ShowHistory() {
    snprintf(s_in.text, sizeof s_in.text, "%s", s_history[s_history_index]);
    s_in.length = s_in.cursor = (int)strlen(s_in.text);
    s_in.anchor = -1;
}

bool Push(int scancode, int code, int mods) {
    // One slot always stays free, because head equal to tail means empty. The queue of 1024
    // therefore holds 1023 entries.
    int next = (s_key_head + 1) % kQueueSize;
    if (next == s_key_tail) return false;   // full: the newest key is lost
    s_key_queue[s_key_head] = {scancode, code, mods};
    s_key_head = next;
    return true;
}

void Open() {
    Console_EnsureRegistered();
    s_history_index = -1;
    s_in.anchor = -1;
    ClearScrollSelection();
    if (g_platform.TextInput) g_platform.TextInput(true);
    if (g_platform.CursorVisible) g_platform.CursorVisible(true);
    s_console_open = 1;
}

// ---- submitting and history ---------------------------------------------------

void Submit() {
    if (s_in.length == 0) return;
    // A command may close the console, which clears s_in, so the line is run from a copy.
    char line[256];
    snprintf(line, sizeof line, "%s", s_in.text);
    // Echoed before it runs, so that its output appears underneath.
    console_push_line(line, 15);
    // Repeating the last command adds no second entry; an older duplicate is kept.
    if (s_history_count == 0 || strcmp(s_history[s_history_count - 1], line)) {
        if (s_history_count == kHistory) {
            // When full, the oldest entry is shifted out to free the last slot.
            memmove(s_history[0], s_history[1], sizeof s_history[0] * (kHistory - 1));
            s_history_count--;
        }
        snprintf(s_history[s_history_count++], sizeof s_history[0], "%s", line);
    }
    Console_Execute(line);
    ClearLine();
}

void HistoryUp() {
    if (s_history_count == 0) return;
    // The first press shows the newest entry and further presses go back, stopping at the oldest.
    // The entry replaces what was typed, which is not kept.
    if (s_history_index == -1) s_history_index = s_history_count - 1;
    else if (s_history_index > 0) s_history_index--;
    ShowHistory();
}

void HistoryDown() {
    if (s_history_count == 0 || s_history_index == -1) return;
    // Stepping past the newest entry empties the line and ends browsing, since ClearLine sets the
    // index back to -1.
    if (++s_history_index >= s_history_count) ClearLine();
    else ShowHistory();
}

// ---- one queued key ----------------------------------------------------------

void ExtendOrCollapse(bool shift) {
    if (shift) {
        // Must run before the cursor moves, because the anchor marks where the selection began. An
        // existing anchor stays, so repeated shifted moves extend the same selection.
        if (s_in.anchor < 0) s_in.anchor = s_in.cursor;
    } else {
        s_in.anchor = -1;
    }
}

void CtrlKey(int letter) {
    switch (letter) {
    case 'a':
        s_in.anchor = 0;
        s_in.cursor = s_in.length;
        break;
    case 'c':
        clipboard_copy();
        s_scrsel.active = 0;
        s_in.anchor = -1;
        break;
    case 'l': ClearLine(); break;
    case 'v':
        if (HasEditSelection()) DeleteEditSelection();
        clipboard_paste();
        break;
    case 'x':
        // Copies before deleting. Without a selection clipboard_copy takes the whole line, and so
        // the whole line is cleared to match.
        clipboard_copy();
        if (HasEditSelection()) DeleteEditSelection();
        else ClearLine();
        break;
    default: break;
    }
}

void PlainKey(const QueuedKey& k, bool shift) {
    switch ((u32)k.scancode) {
    case SC_RETURN:
    case SC_KP_ENTER: Submit(); return;
    case SC_ESCAPE:
        // Works in two steps: the first press empties the line, and a press on an empty line
        // closes the console.
        if (s_in.length) ClearLine();
        else Console_Close();
        return;
    case SC_TAB: Console_TabComplete(); return;
    case SC_DELETE:
        if (HasEditSelection()) DeleteEditSelection();
        else if (s_in.cursor < s_in.length) DeleteRange(s_in.cursor, s_in.cursor + 1);
        return;
    case SC_INSERT:
        if (shift) clipboard_paste();
        return;
    case SC_HOME:
    case SC_END:
        ExtendOrCollapse(shift);
        s_in.cursor = (u32)k.scancode == SC_HOME ? 0 : s_in.length;
        return;
    case SC_LEFT:
    case SC_RIGHT: {
        int step = (u32)k.scancode == SC_LEFT ? -1 : 1;
        if (shift) {
            if (s_in.anchor < 0) s_in.anchor = s_in.cursor;
            s_in.cursor += step;
        } else if (HasEditSelection()) {
            // An unshifted arrow only collapses the selection to its edge: with anchor 2 and
            // cursor 5, Left goes to 2 and Right stays at 5.
            int lo = s_in.anchor < s_in.cursor ? s_in.anchor : s_in.cursor;
            int hi = s_in.anchor < s_in.cursor ? s_in.cursor : s_in.anchor;
            s_in.cursor = step < 0 ? lo : hi;
            s_in.anchor = -1;
        } else {
            s_in.cursor += step;
            s_in.anchor = -1;
        }
        if (s_in.cursor < 0) s_in.cursor = 0;
        if (s_in.cursor > s_in.length) s_in.cursor = s_in.length;
        return;
    }
    case SC_UP: HistoryUp(); return;
    case SC_DOWN: HistoryDown(); return;
    case SC_PAGEUP:
    case SC_PAGEDOWN: {
        // At least one line, so paging still moves when the overlay shows no output rows.
        int page = Visible() > 1 ? Visible() : 1;
        s_scroll_offset += (u32)k.scancode == SC_PAGEUP ? page : -page;
        ClampScroll();
        return;
    }
    default: break;
    }
    // Accepts the physical key or a layout that yields character code 8, whichever key that is on.
    // It stands after the switch, so keys handled there keep their own meaning.
    if ((u32)k.scancode == SC_BACKSPACE || k.code == 8) {
        if (HasEditSelection()) DeleteEditSelection();
        else if (s_in.cursor > 0) {
            // The cursor steps back first, as DeleteRange leaves it where it is.
            s_in.cursor--;
            DeleteRange(s_in.cursor, s_in.cursor + 1);
        }
    }
}

void HandleKey(const QueuedKey& k) {
    // Ctrl held together with Alt is not treated as a shortcut.
    bool ctrl = (k.mods & kModCtrl) && !(k.mods & kModAlt);
    bool shift = (k.mods & kModShift) != 0;
    // Folds capitals to lower case so shortcuts also work when the key code arrives as a capital.
    int letter = (k.code >= 'A' && k.code <= 'Z') ? k.code + 32 : k.code;

    if (s_scrsel.active) {
        if (ctrl && letter == 'c' && k.scancode != -1) {
            clipboard_copy();
            s_scrsel.active = 0;
            s_in.anchor = -1;
            return;
        }
        u32 sc = (u32)k.scancode;
        // Lock keys and scancodes 224 to 231, the modifiers, keep the selection; otherwise
        // pressing Ctrl would drop it before the C arrives. Any other key or typed character drops
        // it and is then handled as usual.
        bool keeps = sc == SC_CAPSLOCK || sc == SC_SCROLLLOCK || sc == SC_NUMLOCK || (sc >= 224 && sc <= 231);
        if (!keeps) s_scrsel.active = 0;
    }
    if (k.scancode == -1) {
        // Printable text enters only this way. The key press behind a letter is queued as well,
        // but PlainKey has no case for it, so the letter is not inserted twice.
        if (k.code >= 32 && k.code <= 126) {
            if (HasEditSelection()) DeleteEditSelection();
            InsertChar((char)k.code);
        }
        return;
    }
    if (ctrl) CtrlKey(letter);
    else PlainKey(k, shift);
}

// ---- pointer -----------------------------------------------------------------

// Frame pixel of a window position; false when it is off the overlay.
bool PointerCell(float wx, float wy, int* row, int* col) {
    int x = (int)wx, y = (int)wy;
    if (g_platform.SurfaceCoords) g_platform.SurfaceCoords((int)wx, (int)wy, &x, &y);
    if (y < 0 || y >= s_r.height || s_r.rowCount <= 0) return false;
    int r = y / kRowHeight;
    // A click below the last drawn row counts as being on that row.
    if (r > s_r.rowCount - 1) r = s_r.rowCount - 1;
    if (r >= kConsoleRows) r = kConsoleRows - 1;
    // Text starts 8 pixels in, so pixels 8 to 15 are column 0 and 16 to 23 are column 1. The
    // column may equal the row length, meaning the place after the last character.
    int c = x < 8 ? 0 : x / 8 - 1;
    if (c > s_r.rowLength[r]) c = s_r.rowLength[r];
    *row = r, *col = c;
    return true;
}

bool WordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void LeftDown(float wx, float wy) {
    int row, col;
    // A click outside the overlay closes the console.
    if (!PointerCell(wx, wy, &row, &col)) return Console_Close();
    u64 now = g_platform.Ticks ? g_platform.Ticks() : 0;
    // A second click counts within 400 ms, on the same row and at most one column away, which
    // allows for a slightly moved pointer.
    bool dbl = s_scrsel.lastClickRow == row && now - s_scrsel.lastClickMs <= 400 &&
               abs(col - s_scrsel.lastClickCol) <= 1;
    s_in.anchor = -1;
    if (dbl) {
        s_scrsel.lastClickMs = now;
        s_scrsel.lastClickCol = col;
        const char* text = s_r.rowText[row];
        int len = s_r.rowLength[row];
        // The selection runs from a up to but not including b. On "set fps 1" a double click at
        // column 5 gives 4 to 7, the word "fps". A character outside a word is selected alone, and
        // beyond the text nothing is.
        int a = col, b = col;
        if (col >= len) {
            s_scrsel.active = 0;
        } else if (WordChar(text[col])) {
            while (a > 0 && WordChar(text[a - 1])) a--;
            while (b < len && WordChar(text[b])) b++;
            s_scrsel.active = 1;
        } else {
            b = col + 1;
            s_scrsel.active = 1;
        }
        s_scrsel.startRow = s_scrsel.endRow = row;
        s_scrsel.startCol = a;
        s_scrsel.endCol = b;
        s_scrsel.dragging = 0;
        return;
    }
    s_scrsel.lastClickMs = now;
    s_scrsel.lastClickRow = row;
    s_scrsel.lastClickCol = col;
    s_scrsel.startRow = s_scrsel.endRow = row;
    s_scrsel.startCol = s_scrsel.endCol = col;
    // A plain click selects nothing; the motion events turn the selection on once the pointer
    // leaves this cell.
    s_scrsel.active = 0;
    s_scrsel.dragging = 1;
    if (row == s_r.inputRow) {
        // Takes off the prompt, so column 5 puts the cursor at 2; a click on the prompt itself
        // goes to the start of the line.
        int c = col - kPromptWidth;
        s_in.cursor = c < 0 ? 0 : (c > s_in.length ? s_in.length : c);
    }
}

// ---- drawing -------------------------------------------------------------------

void DrawGlyph(int x, int y, u8 ch, u8 colour) {
    // A glyph that does not fit the width is skipped whole, while one at the bottom edge is
    // clipped row by row.
    if (x < 0 || x + 8 > s_r.width) return;
    const u8* g = Font8x8 + 8 * ch;
    for (int r = 0; r < 8 && y + r < s_r.height; r++) {
        u8* row = s_r.pixels + (size_t)(y + r) * (size_t)s_r.width + x;
        for (int b = 0; b < 8; b++)
            if (g[r] & (0x80 >> b)) row[b] = colour;
    }
}

// Draws a converted row and keeps its text for selection and copying.
void DrawRow(int row, const char* utf8, u8 colour) {
    char text[256];
    Console_Utf8ToCp437(text, sizeof text, utf8);
    int len = (int)strlen(text);
    for (int c = 0; c < len; c++) DrawGlyph(8 + 8 * c, row * kRowHeight, (u8)text[c], colour);
    // Rows beyond these limits are drawn but keep the length 0 set by Console_Draw, so no text can
    // be selected in them.
    if (row < kConsoleRows && row * kRowHeight < kStoredRowsBelowY) {
        memcpy(s_r.rowText[row], text, (size_t)len + 1);
        s_r.rowLength[row] = len;
    }
}

void AppendUtf8(char* out, size_t* n, size_t max, u32 cp) {
    // Writes both bytes or neither, so a full buffer never ends in half a character. The two-byte
    // form covers 0x80 to 0x7FF: 0xE9 becomes C3 A9.
    if (*n + 2 > max) return;
    out[(*n)++] = (char)(0xC0 | (cp >> 6));
    out[(*n)++] = (char)(0x80 | (cp & 0x3F));
}

}  // namespace

// ---- public ------------------------------------------------------------------------

int Console_IsOpen() { return s_console_open; }
int Console_GetToggleScancode() { return s_toggle_scancode; }
void Console_SetToggleScancode(int scancode) { s_toggle_scancode = scancode; }

void Console_Close() {
    s_console_open = 0;
    if (g_platform.TextInput) g_platform.TextInput(false);
    if (g_platform.CursorVisible) g_platform.CursorVisible(false);
    ClearScrollSelection();
    free(s_r.pixels);
    // The null pointer makes the next Console_ComposeOverlay allocate a new buffer.
    s_r.pixels = nullptr;
    s_r.width = 0;
    s_r.rowCount = 0;   // a click before the next drawing is off the overlay
    ClearLine();
    s_just_closed = 1;
}

// Returns 1 when the console consumed the event and 0 when it is left to the game.
int Console_FeedEvent(PlatformEvent* ev) {
    if (!ev) return 0;
    const bool open = s_console_open != 0;
    switch (ev->type) {
    case PEV_KEY_DOWN: {
        u32 sc = ev->key.scancode;
        if ((int)sc == s_toggle_scancode && !ev->key.repeat) {
            // During a slide show the key can close the console but not open it, and it acts at
            // once instead of being queued.
            if (s_slide_show_active) {
                if (!open) return 0;
                Console_Close();
                return 1;
            }
            if (!open) {
                // Keys left from an earlier opening are not this line's.
                s_key_tail = s_key_head;
                Open();
            } else if (s_key_tail == s_key_head || !Push(kQueuedToggle, 0, 0)) {
                Console_Close();
            }
            // Otherwise keys typed before this one wait for the editor (the
            // game's next input poll): the line they make, and its Return,
            // run first, and the console closes after them, as typed.
            return 1;
        }
        if (!open) return 0;
        if (ev->key.repeat && (sc == SC_RETURN || sc == SC_KP_ENTER)) return 1;
        int code = g_platform.Keycode ? (int)g_platform.Keycode(sc, ev->key.mod) : 0;
        Push((int)sc, code, ev->key.mod);
        return 1;
    }
    case PEV_TEXT:
        if (!open) return 0;
        // Works byte by byte, so each byte of a multi-byte UTF-8 character falls outside the range
        // and the character is dropped.
        for (const u8* p = (const u8*)(ev->text.text ? ev->text.text : ""); *p; p++)
            if (*p >= 32 && *p <= 126) Push(-1, *p, 0);
        return 1;
    case PEV_MOUSE_MOTION: {
        // Ends a drag that was under way when the console closed.
        if (!open) {
            s_scrsel.dragging = 0;
            return 0;
        }
        if (!s_scrsel.dragging) return 0;
        int row, col;
        if (PointerCell(ev->motion.x, ev->motion.y, &row, &col)) {
            s_scrsel.endRow = row;
            s_scrsel.endCol = col;
            s_scrsel.active = row != s_scrsel.startRow || col != s_scrsel.startCol;
        }
        return 1;
    }
    case PEV_MOUSE_DOWN:
        if (!open) return 0;
        if (ev->button.button == 3) {
            // The check matters because clipboard_copy without a selection would take the whole
            // input line.
            if (s_scrsel.active || HasEditSelection()) clipboard_copy();
            s_scrsel.active = 0;
            s_in.anchor = -1;
        } else if (ev->button.button == 1) {
            LeftDown(ev->button.x, ev->button.y);
        }
        return 1;
    case PEV_MOUSE_UP:
        if (!open) return 0;
        if (ev->button.button == 1) s_scrsel.dragging = 0;
        return 1;
    case PEV_MOUSE_WHEEL:
        if (!open) return 0;
        if (ev->wheel.y > 0) s_scroll_offset += 3;
        else if (ev->wheel.y < 0) s_scroll_offset -= 3;
        ClampScroll();
        return 1;
    default: return 0;
    }
}

void Console_Update() {
    s_in.blinkCounter++;
    // Drains the queue even while the console is closed, so that a queued console key can open it.
    while (s_key_tail != s_key_head) {
        QueuedKey k = s_key_queue[s_key_tail];
        // The slot is released before the key is handled, since handling may run a command or
        // close the console.
        s_key_tail = (s_key_tail + 1) % kQueueSize;
        // Restarts the blink so the cursor is visible right after a key.
        s_in.blinkCounter = 0;
        // The console key opens and closes it in its turn; keys typed while
        // it is closed (a line closed it, or the console key did) were the
        // game's.
        if (k.scancode == kQueuedToggle) {
            if (s_console_open) Console_Close();
            else Open();
        } else if (s_console_open) {
            HandleKey(k);
        }
    }
}

void Console_TabComplete() {
    if (s_in.cursor == 0) return;
    char before = s_in.text[s_in.cursor - 1];
    if (before == ' ' || before == '\t') return;

    char prefix[256];
    // Everything before the cursor is the prefix, from the start of the line, so only a first word
    // can be completed, not an argument.
    snprintf(prefix, sizeof prefix, "%.*s", s_in.cursor, s_in.text);
    size_t plen = strlen(prefix);
    const char* matches[196];
    int n = 0;
    auto consider = [&](const char* name) {
        // Matches beyond 196 are ignored, which keeps writes inside the array.
        if (name && n < 196 && !strncmp(name, prefix, plen)) matches[n++] = name;
    };
    for (int i = 0; i < s_cmd_count; i++) consider(s_cmds[i].name);
    for (int i = 0; i < s_cvar_count; i++) consider(s_cvars[i].name);
    for (const char* b : {"help", "cmdlist", "varlist"}) consider(b);
    if (n == 0) return;

    // Shrinks to what all matches share. For "h" with only "help" and "horizon" matching, that is
    // 1 and the text stays. It never falls below the prefix, which every match contains.
    size_t common = strlen(matches[0]);
    for (int i = 1; i < n; i++) {
        size_t k = 0;
        while (k < common && matches[i][k] == matches[0][k]) k++;
        common = k;
    }
    const char* rest = s_in.text + s_in.cursor;
    size_t restLen = strlen(rest);
    // A completion that would overflow the line is abandoned and the text left alone.
    if (common + restLen > kLineMax) return;
    // Built aside because rest points into s_in.text, which is about to be overwritten.
    char line[256];
    memcpy(line, matches[0], common);
    memcpy(line + common, rest, restLen + 1);
    memcpy(s_in.text, line, common + restLen + 1);
    s_in.length = (int)(common + restLen);
    s_in.cursor = (int)common;
    s_in.anchor = -1;

    if (n == 1) {
        // A sole match gets a space for its argument, but only at the end of the line.
        if (restLen == 0 && s_in.length < kLineMax) {
            s_in.text[s_in.length++] = ' ';
            s_in.text[s_in.length] = 0;
            s_in.cursor = s_in.length;
        }
        return;
    }
    char list[256] = "";
    size_t used = 0;
    for (int i = 0; i < n && used < 255; i++) {
        int w = snprintf(list + used, sizeof list - used, "%s%s", i ? "  " : "", matches[i]);
        if (w < 0) break;
        // snprintf returns the length it wanted, so used may pass 255 when the list is cut; the
        // loop condition then stops before the next write.
        used += (size_t)w;
    }
    Console_Print("%s", list);
}

// Takes the first that exists: the mouse selection, the selection in the edit line, or the whole
// edit line.
void clipboard_copy() {
    if (!g_platform.SetClipboardText) return;
    if (s_scrsel.active) {
        int sr = s_scrsel.startRow, sc = s_scrsel.startCol, er = s_scrsel.endRow, ec = s_scrsel.endCol;
        // Puts the ends in reading order, as a drag may have gone backwards.
        if (er < sr || (er == sr && ec < sc)) {
            int t = sr; sr = er; er = t;
            t = sc; sc = ec; ec = t;
        }
        if (sc < 0) sc = 0;
        constexpr size_t kMax = 20479;
        char* out = (char*)malloc(kMax + 1);
        if (!out) return;
        size_t n = 0;
        for (int row = sr; row <= er && row < s_r.rowCount && row < kConsoleRows; row++) {
            // The first row starts at the selected column and the last ends at its own; rows
            // between are taken whole and joined by newlines.
            int from = row == sr ? sc : 0;
            int to = s_r.rowLength[row];
            if (row == er && ec < to) to = ec;
            for (int c = from; c < to && n < kMax; c++) {
                u8 b = (u8)s_r.rowText[row][c];
                if (b >= 32 && b <= 126) {
                    out[n++] = (char)b;
                    continue;
                }
                // Turns a font byte back into its character through the same table used for
                // drawing; a byte without an entry is copied as '?'.
                u32 cp = 0;
                for (const auto& m : cp437_map)
                    if (m.byte == b) cp = m.cp;
                if (cp) AppendUtf8(out, &n, kMax, cp);
                else out[n++] = '?';
            }
            if (row < er && n < kMax) out[n++] = '\n';
        }
        out[n] = 0;
        g_platform.SetClipboardText(out);
        free(out);
        return;
    }
    char text[256];
    if (HasEditSelection()) {
        int lo = s_in.anchor < s_in.cursor ? s_in.anchor : s_in.cursor;
        int hi = s_in.anchor < s_in.cursor ? s_in.cursor : s_in.anchor;
        snprintf(text, sizeof text, "%.*s", hi - lo, s_in.text + lo);
    } else {
        snprintf(text, sizeof text, "%s", s_in.text);
    }
    g_platform.SetClipboardText(text);
}

void clipboard_paste() {
    if (!g_platform.GetClipboardText) return;
    char* text = g_platform.GetClipboardText();
    if (!text) return;
    // Line breaks are dropped with the other control characters, so several pasted lines join into
    // one and nothing runs until Return.
    for (const u8* p = (const u8*)text; *p; p++)
        if (*p >= 32 && *p <= 126 && s_in.length < kLineMax) InsertChar((char)*p);
    // The text came from the platform layer, so it is released through that layer's own function.
    if (g_platform.Free) g_platform.Free(text);
}

// Needs a size of at least 1 for the terminator. A truncated sequence at the end is not read past,
// because the zero byte fails the continuation test.
void Console_Utf8ToCp437(char* dst, size_t size, const char* src) {
    const u8* s = (const u8*)(src ? src : "");
    size_t n = 0;
    while (*s && n + 1 < size) {
        u8 b = *s;
        if (b < 0x80) {
            dst[n++] = (char)b;
            s++;
        } else if (b >= 0xC0 && b <= 0xDF && (s[1] & 0xC0) == 0x80) {
            // C3 A9 gives 3 << 6 | 0x29 = 0xE9, which is then looked up in the table.
            u32 cp = ((u32)(b & 0x1F) << 6) | (s[1] & 0x3F);
            u8 out = '?';
            for (const auto& m : cp437_map)
                if (m.cp == cp) out = m.byte;
            dst[n++] = (char)out;
            s += 2;
        } else if ((b & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            dst[n++] = '?';
            s += 3;
        } else {
            // Steps one byte at a time, so a four-byte character shows as four question marks.
            dst[n++] = '?';
            s++;
        }
    }
    dst[n] = 0;
}

void Console_Draw() {
    if (!s_r.pixels) return;
    memset(s_r.pixels, 0, (size_t)s_r.width * (size_t)s_r.height);
    int visible = Visible();
    int shown = visible < s_scrollback_count ? visible : s_scrollback_count;
    // Clamped again here, as the overlay's height may have changed since the last scroll.
    if (s_scroll_offset > s_scrollback_count - shown) s_scroll_offset = s_scrollback_count - shown;
    if (s_scroll_offset < 0) s_scroll_offset = 0;
    s_r.rowCount = 0;
    s_r.inputRow = -1;
    for (int i = 0; i < kConsoleRows; i++) s_r.selStart[i] = s_r.selEnd[i] = -1, s_r.rowLength[i] = 0;

    // Finds the slot of the top row. With a full ring of 512, head 10, 25 rows and no scrolling,
    // -15 wraps to 497, and the last row lands on slot 9, the newest. The added multiple keeps the
    // remainder from being negative.
    int first = ((s_scrollback_head - shown - s_scroll_offset) % kConsoleLines + 2 * kConsoleLines) % kConsoleLines;
    for (int r = 0; r < shown; r++) {
        int slot = (first + r) % kConsoleLines;
        // While scrolled back, the bottom output row is replaced by dots to show that newer lines
        // follow.
        if (r == shown - 1 && s_scroll_offset > 0) DrawRow(r, "...", 15);
        else DrawRow(r, s_scrollback[slot], s_scrollback_col[slot]);
    }

    char edit[300];
    snprintf(edit, sizeof edit, "]> %s", s_in.text);
    DrawRow(shown, edit, 15);
    s_r.inputRow = shown;
    s_r.rowCount = shown + 1;

    int in = s_r.inputRow < kConsoleRows ? s_r.inputRow : -1;
    if (HasEditSelection()) {
        if (in >= 0) {
            int lo = s_in.anchor < s_in.cursor ? s_in.anchor : s_in.cursor;
            int hi = s_in.anchor < s_in.cursor ? s_in.cursor : s_in.anchor;
            // Edit positions move right by the prompt's width to become row columns.
            s_r.selStart[in] = lo + kPromptWidth;
            s_r.selEnd[in] = hi + kPromptWidth;
        }
    } else if (s_scrsel.active) {
        int sr = s_scrsel.startRow, sc = s_scrsel.startCol, er = s_scrsel.endRow, ec = s_scrsel.endCol;
        if (er < sr || (er == sr && ec < sc)) {
            int t = sr; sr = er; er = t;
            t = sc; sc = ec; ec = t;
        }
        for (int row = sr < 0 ? 0 : sr; row <= er && row < s_r.rowCount && row < kConsoleRows; row++) {
            int a = row == sr ? sc : 0;
            int b = s_r.rowLength[row];
            if (row == er && ec < b) b = ec;
            // Only non-empty ranges are stored; other rows keep -1, which the blending reads as no
            // selection.
            if (b > a) s_r.selStart[row] = a, s_r.selEnd[row] = b;
        }
    }
    bool marked = in >= 0 && s_r.selStart[in] >= 0;
    // Shown for 32 updates and hidden for 32, and not drawn over a selection. The 32 is the
    // 8-pixel margin plus three prompt columns of 8 pixels.
    if (!marked && !(s_in.blinkCounter & 32) && 8 * s_in.cursor + 39 < s_r.width)
        DrawGlyph(32 + 8 * s_in.cursor, s_r.inputRow * kRowHeight, 95, 15);
}

void Console_ComposeOverlay(u32* argb, u32 pitchBytes, u32 width, u32 height, const u8* palette) {
    if (!s_console_open || !argb || !palette || width == 0 || height == 0) return;
    // Half the frame, but at least 36 rows where the frame has them: 480 gives 240, 60 gives 36,
    // and 30 gives 30.
    int rows = height <= 36 ? (int)height : (height < 72 ? 36 : (int)height / 2);
    // The buffer is kept between frames and rebuilt only after a close, a failed allocation or a
    // change of frame size.
    if (!s_r.pixels || s_r.builtW != (int)width || s_r.builtH != (int)height) {
        free(s_r.pixels);
        s_r.pixels = (u8*)malloc((size_t)width * (size_t)rows);
        s_r.width = s_r.pixels ? (int)width : 0;
        s_r.height = s_r.pixels ? rows : 0;
        s_r.builtW = (int)width;
        s_r.builtH = (int)height;
        if (!s_r.pixels) return;   // shown without the console; the next present tries again
    }
    Console_Draw();
    auto rgb = [&](u8 i) { return 0xFF000000u | (u32)palette[3 * i] << 16 | (u32)palette[3 * i + 1] << 8 | palette[3 * i + 2]; };
    for (int y = 0; y < rows; y++) {
        u32* dst = (u32*)((u8*)argb + (size_t)y * pitchBytes);
        const u8* src = s_r.pixels + (size_t)y * (size_t)width;
        int line = y / kRowHeight;
        bool lineSel = line < kConsoleRows && y < kStoredRowsBelowY && s_r.selStart[line] >= 0;
        for (u32 x = 0; x < width; x++) {
            u8 g = src[x];
            // The inverse of DrawRow's placement. The left margin gives -1, which is below any
            // selection start and so is never highlighted.
            int col = x >= 8 ? (int)x / 8 - 1 : -1;
            if (lineSel && s_r.selStart[line] <= col && col < s_r.selEnd[line]) {
                // Selected cells show dark glyphs on a light ground; the bottom pixel row stays
                // the border even there.
                dst[x] = y == rows - 1 ? rgb(15) : (g ? 0xFF141414u : 0xFFE6E6E6u);
            } else if (y == rows - 1) {
                dst[x] = rgb(15);
            } else if (g == 0) {
                u32 p = dst[x];
                // Empty overlay pixels darken the game's picture to three fifths, so a channel of
                // 200 becomes 120.
                u32 r = ((p >> 16) & 0xFF) * 3 / 5, gr = ((p >> 8) & 0xFF) * 3 / 5, b = (p & 0xFF) * 3 / 5;
                dst[x] = 0xFF000000u | r << 16 | gr << 8 | b;
            } else if (g == 250) {
                dst[x] = 0xFF5AD7DCu;
            } else if (g == 251) {
                dst[x] = 0xFF828282u;
            } else if (g == 252) {
                dst[x] = 0xFFEBCD32u;
            } else if (g == 253) {
                dst[x] = 0xFFEB463Cu;
            } else {
                dst[x] = rgb(g);
            }
        }
    }
}

void Console_InstallHooks() {
    // The filter fills the key queue and the edit hook below empties it, so the two must be
    // installed together.
    s_eventFilter = Console_FeedEvent;
    Input_ConsoleEditHook = Console_Update;
    SetPrePresentCallback(ControlPrePresent);
    Perftrace_Init();
    SetPresentTimingCallbacks(Perftrace_PresentBegin, Perftrace_PresentEnd);
}
