// The console as a player meets it: keys and text from the platform's event
// queue through the event pump and the input poll, the line editor, and the
// overlay laid over the presented frame.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "devtools/console_internal.h"
#include "devtools/devtools.h"
#include "tests/draw2d_screen.h"
#include "platform/events.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "render/palette.h"

namespace {

constexpr u32 W = 320, H = 200;   // overlay: 100 rows, 10 scrollback lines above the edit line
constexpr u16 CTRL = 0x0040, SHIFT = 0x0001;

int g_runs;
std::vector<std::string> g_lastArgs;
void Record(int argc, const char** argv) {
    g_runs++;
    g_lastArgs.assign(argv, argv + argc);
}

class ConsoleScreen {
public:
    ConsoleScreen() : scr_(W, H) {
        // The test verbs leave the command table with the screen.
        Console_EnsureRegistered();
        savedCount_ = s_cmd_count;
        Console_RegisterCommand("zs_cube", Record, "Screen test verb");
        Console_RegisterCommand("zs_cubetrace", Record, nullptr);
        PlatformFakeState& st = PlatformFake_State();
        st.windowInitialized = true;
        st.frameW = st.windowW = W;
        st.frameH = st.windowH = H;
        st.tickStep = 0;
        Input_Reset();
        Events_Reset();
        if (s_console_open) Console_Close();
        s_just_closed = 0;
        s_slide_show_active = 0;
        s_toggle_scancode = 69;
        Console_InstallHooks();
        // A grey ramp; the game frame is white (index 255) everywhere.
        for (int i = 0; i < 256; i++) paletteRgb[3 * i] = paletteRgb[3 * i + 1] = paletteRgb[3 * i + 2] = (u8)i;
        memset(Log, 255, W * H);
        g_runs = 0;
    }
    ~ConsoleScreen() {
        s_cmd_count = savedCount_;
        if (s_console_open) Console_Close();
        s_just_closed = 0;
        s_toggle_scancode = 69;
        s_eventFilter = nullptr;
        Input_ConsoleEditHook = nullptr;
        Input_Reset();
        Events_Reset();
    }

    // Queues the events and runs one input poll.
    void Key(u32 sc, u16 mod = 0, u8 repeat = 0) {
        PlatformFake_PushKey(PEV_KEY_DOWN, sc, mod, repeat);
        PlatformFake_PushKey(PEV_KEY_UP, sc, mod);
        PollInput();
    }
    void Type(const char* text) {
        PlatformFake_PushText(text);
        PollInput();
    }
    void Mouse(u32 type, float x, float y, u8 button = 1) {
        PlatformEvent ev{};
        ev.type = type;
        if (type == PEV_MOUSE_MOTION) ev.motion.x = x, ev.motion.y = y;
        else ev.button.x = x, ev.button.y = y, ev.button.button = button;
        PlatformFake_PushEvent(ev);
        PollInput();
    }
    void Wheel(float y) {
        PlatformEvent ev{};
        ev.type = PEV_MOUSE_WHEEL;
        ev.wheel.y = y;
        PlatformFake_PushEvent(ev);
        PollInput();
    }
    void Open() {
        if (!s_console_open) Key(69);
        ASSERT_TRUE(s_console_open);
    }
    void Submit(const char* text) {
        Type(text);
        Key(40);
    }
    // The edit line as last drawn, without the prompt.
    std::string Line() const { return std::string(s_r.rowText[s_r.inputRow]).substr(3); }
    std::string Row(int r) const { return s_r.rowText[r]; }
    const std::vector<u32>& Frame() const { return PlatformFake_State().presents.back().argb; }
    u32 Pixel(int x, int y) const { return Frame()[(size_t)y * W + x] & 0xFFFFFF; }
    std::string& Clipboard() { return PlatformFake_State().clipboard; }

private:
    TestScreen scr_;
    int savedCount_ = 0;
};

}  // namespace

TEST(ConsoleScreen, ToggleKeyOpensAndCloses) {
    ConsoleScreen c;
    PlatformFakeState& st = PlatformFake_State();
    c.Key(69);
    EXPECT_EQ(s_console_open, 1);
    EXPECT_TRUE(st.textInput);
    EXPECT_TRUE(st.cursorVisible);
    c.Key(69, 0, 1);
    EXPECT_EQ(s_console_open, 1) << "a held key does not flicker";
    c.Key(69);
    EXPECT_EQ(s_console_open, 0);
    EXPECT_FALSE(st.textInput);

    // While the slide show runs the key only closes.
    s_slide_show_active = 1;
    c.Key(69);
    EXPECT_EQ(s_console_open, 0);
    s_slide_show_active = 0;
    c.Key(69);
    s_slide_show_active = 1;
    c.Key(69);
    EXPECT_EQ(s_console_open, 0);
    s_slide_show_active = 0;

    // Another toggle key from the configuration.
    Console_SetToggleScancode(53);
    c.Key(53);
    EXPECT_EQ(Console_IsOpen(), 1);
    c.Key(69);
    EXPECT_EQ(Console_IsOpen(), 1) << "F12 is an ordinary key now";
}

TEST(ConsoleScreen, TypingEditingAndSubmitting) {
    ConsoleScreen c;
    c.Open();
    c.Type("zs_cube 7");
    EXPECT_EQ(c.Line(), "zs_cube 7");
    EXPECT_EQ(Input, 0u) << "the game sees no key while the console is open";

    struct Step {
        u32 sc;
        u16 mod;
        const char* text;
        const char* line;
    } steps[] = {
        {80, 0, nullptr, "zs_cube 7"},          // Left
        {42, 0, nullptr, "zs_cube7"},           // Backspace removes the blank
        {0, 0, " 1", "zs_cube 17"},             // typed at the cursor
        {74, 0, nullptr, "zs_cube 17"},         // Home
        {76, 0, nullptr, "s_cube 17"},          // Delete at the cursor
        {77, SHIFT, nullptr, "s_cube 17"},      // Shift+End selects to the end
        {0, 0, "x", "x"},                       // typing replaces the selection
        {4, CTRL, nullptr, "x"},                // Ctrl+A
        {0, 0, "zs_cube 9", "zs_cube 9"},
        {80, SHIFT, nullptr, "zs_cube 9"},      // Shift+Left selects the 9
        {42, 0, nullptr, "zs_cube "},           // Backspace deletes the selection
        {0, 0, "\x01\xC3\xA9" "3", "zs_cube 3"},  // only printable ASCII is typed
    };
    for (const Step& s : steps) {
        if (s.text) c.Type(s.text);
        else c.Key(s.sc, s.mod);
        EXPECT_EQ(c.Line(), s.line) << (s.text ? s.text : std::to_string(s.sc));
    }
    c.Key(40);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_lastArgs, (std::vector<std::string>{"zs_cube", "3"}));
    EXPECT_EQ(c.Line(), "");
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "zs_cube 3") << "the line is echoed without the prompt";

    c.Key(40, 0, 1);
    c.Key(40);
    EXPECT_EQ(g_runs, 1) << "an empty line runs nothing";

    c.Type("abc");
    c.Key(41);
    EXPECT_EQ(c.Line(), "");
    EXPECT_EQ(s_console_open, 1) << "Escape first clears the line";
    c.Key(41);
    EXPECT_EQ(s_console_open, 0);
}

// Edits that end where the cursor stands: each row types "abcd", presses its

// A line typed while the game is busy reaches the console all at once, at the
// next event pump: each character's Shift, key and text, then Return. Read at
// one input poll, the longest line the editor holds runs whole.
TEST(ConsoleScreen, ALongLineTypedWhileTheGameIsBusyRunsWhole) {
    ConsoleScreen c;
    c.Open();
    const std::string word(247, 'A'), line = "zs_cube " + word;
    ASSERT_EQ(line.size(), 255u);
    for (char ch : line) {
        constexpr u32 kShift = 225, kA = 4, kSpace = 44;
        const u32 sc = ch == ' ' ? kSpace : kA;
        PlatformFake_PushKey(PEV_KEY_DOWN, kShift, SHIFT);
        PlatformFake_PushKey(PEV_KEY_DOWN, sc, SHIFT);
        PlatformFake_PushKey(PEV_KEY_UP, sc, SHIFT);
        PlatformFake_PushKey(PEV_KEY_UP, kShift);
        PlatformFake_PushText(std::string(1, ch).c_str());
    }
    PlatformFake_PushKey(PEV_KEY_DOWN, 40);
    PlatformFake_PushKey(PEV_KEY_UP, 40);
    PollInput();
    EXPECT_EQ(g_runs, 1) << "the line ran";
    EXPECT_EQ(g_lastArgs, (std::vector<std::string>{"zs_cube", word})) << "whole";
    EXPECT_EQ(c.Line(), "");
}

// Keys that reach the console in one pump are taken in the order typed, the
// console key too: a line, its Return and the console key run the line and
// then close the console; what is typed after that key is the game's, and
// the console key again opens a new line.
TEST(ConsoleScreen, TheConsoleKeyTypedBehindALineClosesItAfterTheLineRan) {
    constexpr u32 kToggle = 69, kReturn = 40;
    const struct {
        const char* name;
        std::vector<std::string> keys;   // "\n" Return, "^" the console key, else text
        int runs;
        bool open;
        const char* line;   // the edit line once open again
    } cases[] = {
        {"a line, Return, the console key", {"zs_cube 5", "\n", "^"}, 1, false, ""},
        {"then more typing, the game's", {"zs_cube 5", "\n", "^", "zs_cube 6", "\n"}, 1, false, ""},
        {"the console key twice: open again", {"zs_cube 5", "\n", "^", "^", "ab"}, 1, true, "ab"},
        {"no Return: closed, the line not run", {"zs_cube 5", "^"}, 0, false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ConsoleScreen c;
        c.Open();
        for (const std::string& key : k.keys) {
            if (key == "\n" || key == "^") {
                PlatformFake_PushKey(PEV_KEY_DOWN, key == "^" ? kToggle : kReturn);
                PlatformFake_PushKey(PEV_KEY_UP, key == "^" ? kToggle : kReturn);
            } else {
                PlatformFake_PushText(key.c_str());
            }
        }
        PollInput();
        EXPECT_EQ(g_runs, k.runs);
        if (k.runs) EXPECT_EQ(g_lastArgs, (std::vector<std::string>{"zs_cube", "5"}));
        PollInput();   // the poll after a close
        EXPECT_EQ(s_console_open, k.open ? 1 : 0);
        if (!k.open) c.Key(kToggle);
        ASSERT_EQ(s_console_open, 1);
        PollInput();
        EXPECT_EQ(c.Line(), k.line) << "nothing typed before the console opened";
        EXPECT_EQ(g_runs, k.runs);
    }
}
// keys, types "X" and reads the line.
TEST(ConsoleScreen, TheCursorLandsWhereEachEditLeavesIt) {
    struct Press {
        u32 sc;
        u16 mod;
    };
    constexpr u32 kLeftKey = 80, kRightKey = 79, kHomeKey = 74, kEndKey = 77, kDeleteKey = 76;
    struct Case {
        const char* name;
        std::vector<Press> keys;
        const char* line;
    };
    const Case cases[] = {
        {"Left ends a selection at its start", {{kLeftKey, SHIFT}, {kLeftKey, SHIFT}, {kLeftKey, 0}}, "abXcd"},
        {"Right ends a selection at its end", {{kLeftKey, SHIFT}, {kLeftKey, SHIFT}, {kRightKey, 0}}, "abcdX"},
        {"Delete at the end deletes nothing", {{kEndKey, 0}, {kDeleteKey, 0}, {kHomeKey, 0}, {kEndKey, SHIFT}}, "X"},
        {"Left stops at the start", {{kHomeKey, 0}, {kLeftKey, 0}, {kRightKey, 0}}, "aXbcd"},
    };
    for (const Case& c : cases) {
        ConsoleScreen con;
        con.Open();
        con.Type("abcd");
        for (const Press& k : c.keys) con.Key(k.sc, k.mod);
        con.Type("X");
        EXPECT_EQ(con.Line(), c.line) << c.name;
    }
    // The line holds 255 characters; Delete (0x7F) is not typed.
    ConsoleScreen con;
    con.Open();
    con.Type("a\x7F" "b");
    EXPECT_EQ(con.Line(), "ab");
    con.Key(kHomeKey);
    con.Key(kEndKey, SHIFT);
    con.Type("zs_cube ");
    for (int i = 0; i < 15; i++) con.Type(std::string(20, 'w').c_str());   // 20 a poll: the key queue holds 31
    con.Key(40);
    ASSERT_EQ(g_lastArgs.size(), 2u);
    EXPECT_EQ(g_lastArgs[1], std::string(255 - 8, 'w'));
}

TEST(ConsoleScreen, HistoryKeepsThirtyTwoDistinctLines) {
    ConsoleScreen c;
    c.Open();
    c.Submit("zs_cube b");
    c.Submit("zs_cube a");
    c.Submit("zs_cube a");
    c.Key(82);
    EXPECT_EQ(c.Line(), "zs_cube a");
    c.Key(82);
    EXPECT_EQ(c.Line(), "zs_cube b") << "repeated lines are kept once";
    c.Key(81);
    EXPECT_EQ(c.Line(), "zs_cube a");
    c.Key(81);
    EXPECT_EQ(c.Line(), "") << "down past the newest clears the line";
    c.Key(81);
    EXPECT_EQ(c.Line(), "");

    for (int i = 0; i < 33; i++) c.Submit(("zs_cube " + std::to_string(i)).c_str());
    for (int i = 0; i < 40; i++) c.Key(82);
    EXPECT_EQ(c.Line(), "zs_cube 1") << "the 33rd line dropped the oldest";
    c.Key(81);
    EXPECT_EQ(c.Line(), "zs_cube 2");
    for (int i = 0; i < 30; i++) c.Key(81);
    EXPECT_EQ(c.Line(), "zs_cube 32");
    c.Key(81);
    EXPECT_EQ(c.Line(), "") << "down past the newest of a full history clears the line";
    c.Key(82);
    EXPECT_EQ(c.Line(), "zs_cube 32");
}

TEST(ConsoleScreen, TabCompletesTheFirstWord) {
    ConsoleScreen c;
    c.Open();
    c.Type("zs_cu");
    c.Key(43);
    EXPECT_EQ(c.Line(), "zs_cube");
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "zs_cube  zs_cubetrace");
    c.Key(41);
    c.Type("zs_cubet");
    c.Key(43);
    EXPECT_EQ(c.Line(), "zs_cubetrace ");
    c.Key(41);
    c.Type("zs_cube ");
    c.Key(43);
    EXPECT_EQ(c.Line(), "zs_cube ") << "only the first word completes";
    c.Key(41);
    c.Type("varl");
    c.Key(43);
    EXPECT_EQ(c.Line(), "varlist ");
    c.Key(41);
    c.Type("nothing_like_this");
    c.Key(43);
    EXPECT_EQ(c.Line(), "nothing_like_this");
}

TEST(ConsoleScreen, ClipboardCutCopyPaste) {
    ConsoleScreen c;
    c.Open();
    c.Type("zs_cube 1");
    c.Key(6, CTRL);   // Ctrl+C, nothing selected: the whole line, kept
    EXPECT_EQ(c.Clipboard(), "zs_cube 1");
    EXPECT_EQ(c.Line(), "zs_cube 1");
    c.Key(27, CTRL);  // Ctrl+X, nothing selected: the whole line, cut
    EXPECT_EQ(c.Clipboard(), "zs_cube 1");
    EXPECT_EQ(c.Line(), "");
    c.Clipboard() = "ab\tc\n\xC3\xA9" "d";
    c.Key(25, CTRL);  // Ctrl+V: printable ASCII only
    EXPECT_EQ(c.Line(), "abcd");
    c.Key(73, SHIFT);
    EXPECT_EQ(c.Line(), "abcdabcd");
    c.Clipboard() = std::string(300, 'p');
    c.Key(25, CTRL);
    c.Key(6, CTRL);
    EXPECT_EQ(c.Clipboard(), "abcdabcd" + std::string(247, 'p')) << "a line never grows past 255 characters";
    PlatformFake_State().fail[PSLOT_GET_CLIPBOARD_TEXT] = true;
    c.Key(15, CTRL);  // Ctrl+L clears
    c.Key(25, CTRL);
    EXPECT_EQ(c.Line(), "");
}

TEST(ConsoleScreen, OverlayOverTheFrame) {
    ConsoleScreen c;
    c.Open();
    Console_Print("marker");
    c.Key(40);
    const std::vector<u32> before = c.Frame();

    c.Submit("zs_cube go");
    const std::vector<u32>& after = c.Frame();
    EXPECT_EQ(c.Pixel(0, 99), 0x0F0F0Fu) << "the lower edge is colour 15";
    EXPECT_EQ(c.Pixel(0, 100), 0xFFFFFFu) << "below the overlay the frame is untouched";
    EXPECT_EQ(c.Pixel(0, 0), 0x999999u) << "the game shows through at 60%";

    // The echo moved the lines up: the text region changed, rows below 100 did not.
    int changedAbove = 0, changedBelow = 0;
    for (u32 y = 0; y < H; y++)
        for (u32 x = 0; x < W; x++)
            if (before[y * W + x] != after[y * W + x]) (y < 100 ? changedAbove : changedBelow)++;
    EXPECT_GT(changedAbove, 0);
    EXPECT_EQ(changedBelow, 0);

    // The prompt's '>' glyph in colour 15, on the edit line's row.
    int y0 = 9 * s_r.inputRow, lit = 0;
    for (int y = y0; y < y0 + 8; y++)
        for (int x = 16; x < 24; x++) lit += c.Pixel(x, y) == 0x0F0F0Fu;
    EXPECT_GT(lit, 4);

    // Log colours are the console's own, whatever the palette.
    ConsoleLogLine("warned", LOG_WARN, LOGLINE_PLAIN);
    c.Key(0);
    int warm = 0;
    y0 = 9 * (s_r.inputRow - 1);
    for (int y = y0; y < y0 + 8; y++)
        for (int x = 8; x < 56; x++) warm += c.Pixel(x, y) == 0xEBCD32u;
    EXPECT_GT(warm, 4);
}

TEST(ConsoleScreen, TextConversionForTheFont) {
    ConsoleScreen c;
    c.Open();
    Console_Print("caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\x94 \xC3\xB8");
    c.Key(0);
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "caf\x82 ???? ? ?");
    // Dragged over, then copied back out as UTF-8.
    float y = (float)(9 * (s_r.inputRow - 1) + 2);
    c.Mouse(PEV_MOUSE_DOWN, 8 + 2, y);
    c.Mouse(PEV_MOUSE_MOTION, 8 + 8 * 9 + 2, y);
    c.Mouse(PEV_MOUSE_UP, 8 + 8 * 9 + 2, y);
    c.Mouse(PEV_MOUSE_DOWN, 0, y, 3);
    EXPECT_EQ(c.Clipboard(), "caf\xC3\xA9 ????");
}

TEST(ConsoleScreen, MouseSelectsCopiesAndCloses) {
    ConsoleScreen c;
    c.Open();
    Console_Print("speed = fast_now");
    c.Key(0);
    int row = s_r.inputRow - 1;
    auto at = [&](int col) { return (float)(8 + 8 * col + 3); };
    float y = (float)(9 * row + 3);

    // Double-click inside a word selects the word.
    c.Mouse(PEV_MOUSE_DOWN, at(10), y);
    c.Mouse(PEV_MOUSE_UP, at(10), y);
    c.Mouse(PEV_MOUSE_DOWN, at(11), y);
    c.Mouse(PEV_MOUSE_UP, at(11), y);
    EXPECT_EQ(s_r.selStart[row], 8);
    EXPECT_EQ(s_r.selEnd[row], 16);
    c.Mouse(PEV_MOUSE_DOWN, at(0), y, 3);
    EXPECT_EQ(c.Clipboard(), "fast_now");

    // Double-clicking "=" selects that character alone.
    PlatformFake_State().ticks += 1000;
    c.Mouse(PEV_MOUSE_DOWN, at(6), y);
    c.Mouse(PEV_MOUSE_DOWN, at(6), y);
    c.Mouse(PEV_MOUSE_DOWN, at(0), y, 3);
    EXPECT_EQ(c.Clipboard(), "=");

    // Dragging across two rows; a key other than Ctrl+C drops the selection.
    PlatformFake_State().ticks += 1000;
    c.Mouse(PEV_MOUSE_DOWN, at(8), y);
    c.Mouse(PEV_MOUSE_MOTION, at(3), (float)(9 * s_r.inputRow + 3));
    c.Mouse(PEV_MOUSE_UP, at(3), (float)(9 * s_r.inputRow + 3));
    c.Key(6, CTRL);
    EXPECT_EQ(c.Clipboard(), "fast_now\n]> ");

    // A left click below the overlay closes the console.
    c.Mouse(PEV_MOUSE_DOWN, 10, 150);
    EXPECT_EQ(s_console_open, 0);
}

TEST(ConsoleScreen, ScrollingBackShowsAnEllipsisRow) {
    ConsoleScreen c;
    c.Open();
    for (int i = 0; i < 600; i++) Console_Print("row %d", i);
    c.Key(0);
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "row 599");
    c.Wheel(1);
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "...");
    EXPECT_EQ(c.Row(0), "row 587");
    for (int i = 0; i < 400; i++) c.Wheel(1);
    EXPECT_EQ(c.Row(0), "row 88") << "no further back than the oldest line";
    c.Key(78);   // Page Down
    EXPECT_EQ(c.Row(0), "row 98");
    for (int i = 0; i < 400; i++) c.Wheel(-1);
    EXPECT_EQ(c.Row(s_r.inputRow - 1), "row 599");
}
