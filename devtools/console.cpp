// The console's two registries (commands and variables), the tokeniser, the
// built-in verbs and Console_Execute, through which typed lines, scripted
// commands and replayed commands all run.
#include "devtools/devtools.h"
#include "devtools/console_internal.h"
#include "data/directories.h"
#include "data/settings.h"
#include "data/settings_tables.h"
#include "platform/events.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Holds commands and variables in two fixed arrays and runs text lines against them. Registration
// calls append until an array is full. Console_Execute applies the replay refusal, passes the line
// to Record_CommandHook, then has ExecuteLine split it and try the first word against the claim
// hook, the built-in verbs, the commands and the variables, in that order.
// Console_EnsureRegistered fills the arrays once and belongs before the first line. The number
// parsers share ReadDigits and Saturate, so an overlong number sticks at the s32 limits instead of
// wrapping.
ConsoleCommand s_cmds[CONSOLE_MAX_CMDS];
int s_cmd_count;
ConsoleVar s_cvars[CONSOLE_MAX_CVARS];
int s_cvar_count;

namespace {

int (*s_verb_claim)(const char* verb);
int s_registered;
// A depth rather than a flag: a handler may call Console_Execute again, and the inner return must
// not end the outer one.
int s_executing;
// The words given to handlers point into this buffer, so they hold only until the next line is
// executed; a handler that needs one longer must copy it.
char s_line[256];
const char* s_argv[16];

// Must not exceed the length of s_argv, which ExecuteLine fills up to this count.
constexpr int kMaxTokens = 16;

const char* OrEmpty(const char* s) { return s ? s : ""; }

// Reads digits of the given base from *p; false when there were none.
bool ReadDigits(const char*& p, int base, s64* value) {
    bool any = false;
    s64 v = 0;
    for (;; p++) {
        int d;
        char c = *p;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        // A digit too large for the base ends the number: in base 8, "08" reads the 0 and stops at
        // the 8.
        if (d >= base) break;
        any = true;
        // The limit is the magnitude of INT_MIN, so -2147483648 still reads exactly. Further
        // digits are consumed without being added, which leaves p after the whole number and keeps
        // v far from s64 overflow.
        if (v <= (s64)INT_MAX + 1) v = v * base + d;   // past the range it only has to stay past it
    }
    *value = v;
    return any;
}

s32 Saturate(bool negative, s64 magnitude) {
    // The sign goes on before the clamp because the range is lopsided: 2147483648 becomes INT_MAX,
    // while the same digits with a minus are exactly INT_MIN.
    s64 v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (s32)v;
}

// Number in automatic base; *end gets the first character not read, and
// *digits whether any digit was read.
s32 ParseAuto(const char* text, const char** end, bool* digits) {
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    s64 v = 0;
    bool any;
    // The prefix counts only with a hex digit behind it. "0x" alone falls to the octal branch,
    // which reads the 0 and leaves *end at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) {
        p += 2;
        any = ReadDigits(p, 16, &v);
    } else if (p[0] == '0') {
        // A leading zero means octal, so "010" gives 8. A plain "0" also comes through here and
        // still counts as a digit read.
        any = ReadDigits(p, 8, &v);
    } else {
        any = ReadDigits(p, 10, &v);
    }
    if (end) *end = p;
    if (digits) *digits = any;
    return any ? Saturate(negative, v) : 0;
}

// A full registry drops the entry; both the terminal and the console say which.
void ReportFull(const char* kind, int max, const char* limit, const char* name) {
    fprintf(stderr, "console: %s table full (%d), dropped '%s' (raise %s)\n", kind, max, OrEmpty(name), limit);
    Console_PrintColored(253, "%s table full (%d), dropped '%s' (raise %s)", kind, max, OrEmpty(name), limit);
}

void RegisterSettingsVar(const char* name, int* value, int type, SettingsCvarChangeFn onChange, void* user,
                         const char* help) {
    Console_RegisterCvarCoerced(name, value, type, onChange, user, help);
}

// Indices 0..n-1 ordered by name, byte order.
template <typename T>
int SortedByName(const T* entries, int n, int* order) {
    // Sorts indices rather than entries, so the registry keeps its registration order, which
    // decides the winner among equal names. The caller's order array needs room for n.
    for (int i = 0; i < n; i++) order[i] = i;
    std::sort(order, order + n, [&](int a, int b) { return strcmp(OrEmpty(entries[a].name), OrEmpty(entries[b].name)) < 0; });
    return n;
}

// Case-sensitive, and the earliest registration wins; a later duplicate stays listed but cannot be
// reached by name.
const ConsoleCommand* FindCommand(const char* name) {
    for (int i = 0; i < s_cmd_count; i++)
        if (!strcmp(OrEmpty(s_cmds[i].name), name)) return &s_cmds[i];
    return nullptr;
}

const ConsoleVar* FindCvar(const char* name) {
    for (int i = 0; i < s_cvar_count; i++)
        if (!strcmp(OrEmpty(s_cvars[i].name), name)) return &s_cvars[i];
    return nullptr;
}

void Help(int argc, const char** argv) {
    if (argc < 2) {
        int order[CONSOLE_MAX_CMDS];
        int n = SortedByName(s_cmds, s_cmd_count, order);
        for (int i = 0; i < n; i++) Console_Print("  %s - %s", s_cmds[order[i]].name, OrEmpty(s_cmds[order[i]].summary));
        Console_Print("Use: help <name> for usage and context. Try: cmdlist, varlist");
        return;
    }
    const char* topic = argv[1];
    // Commands come before variables, as in ExecuteLine, so help describes what typing the name
    // would run.
    if (const ConsoleCommand* c = FindCommand(topic)) {
        Console_Print("%s - %s", c->name, OrEmpty(c->summary));
        if (c->usage && *c->usage) Console_Print("  Usage: %s", c->usage);
        if (c->context && *c->context) Console_Print("  Context: %s", c->context);
    } else if (const ConsoleVar* v = FindCvar(topic)) {
        Console_Print("cvar %s - %s", v->name, OrEmpty(v->description));
        if (v->type == 0) Console_Print("  Usage: %s <integer>", v->name);
        else if (v->type == 2) Console_Print("  Usage: %s  (0|1)", v->name);
        else Console_Print("  Usage: %s  (no arg toggles; or %s 0|1)", v->name, v->name);
    } else {
        Console_Print("Unknown help topic: %s (try: cmdlist, varlist)", topic);
    }
}

void CmdList() {
    int order[CONSOLE_MAX_CMDS];
    int n = SortedByName(s_cmds, s_cmd_count, order);
    for (int i = 0; i < n; i++) Console_Print("  %s", s_cmds[order[i]].name);
}

void VarList() {
    int order[CONSOLE_MAX_CVARS];
    int n = SortedByName(s_cvars, s_cvar_count, order);
    for (int i = 0; i < n; i++) Console_Print("  %s - %s", s_cvars[order[i]].name, OrEmpty(s_cvars[order[i]].description));
}

// Type 2 is backed by a single byte and the other types by an int; reading a byte variable as an
// int would take in its neighbours.
int ReadVar(const ConsoleVar* v) { return v->type == 2 ? *(u8*)v->value : *(int*)v->value; }

void ShowVar(const ConsoleVar* v) {
    if (v->type == 0) Console_Print("%s = %d", v->name, ReadVar(v));
    else Console_Print("%s = %s", v->name, ReadVar(v) ? "1" : "0");
}

bool StartsOn(const char* a) { return a[0] == 'o' && a[1] == 'n'; }

// Without an argument, type 0 is only shown and the other types flip; with one, the text is
// converted and stored. ShowVar then reads the variable again, so the printed value is the one
// really held, even after a callback adjusted it.
void RunVar(const ConsoleVar* v, int argc, const char** argv) {
    if (!v->value) return;
    if (argc < 2) {
        if (v->type == 0) {
            Console_Print("%s = %d", v->name, ReadVar(v));
            return;
        }
        if (v->type == 1) {
            // Any nonzero value flips to 0, so 5 goes to 0 and then to 1.
            int next = *(int*)v->value == 0 ? 1 : 0;
            // Where there is a callback, storing the value is left to it; nothing is written here.
            if (v->onChange) v->onChange(v->user, next);
            else *(int*)v->value = next;
        } else {
            u8* b = (u8*)v->value;
            *b = *b == 0 ? 1 : 0;
        }
        ShowVar(v);
        return;
    }
    const char* a = argv[1];
    if (v->onChange) {
        int value;
        // The callback receives numbers unreduced, even for an on/off variable: "7" passes 7,
        // "yes" and "on" pass 1, and "off" passes 0.
        if (v->type == 0) value = Console_ParseNumber(a);
        else if (a[0] == 'Y' || a[0] == 'y' || StartsOn(a)) value = 1;
        else if (a[0] == '+' || a[0] == '-' || (a[0] >= '0' && a[0] <= '9')) value = Console_ParseNumber(a);
        else value = 0;
        v->onChange(v->user, value);
    } else if (v->type == 0) {
        *(int*)v->value = Console_ParseNumber(a);
    } else {
        // Only the start of the word counts: "1", "yes" and "on" give 1, and so does "10", while
        // "2" and "off" give 0.
        int value = (a[0] == 'y' || a[0] == 'Y' || a[0] == '1' || StartsOn(a)) ? 1 : 0;
        if (v->type == 2) *(u8*)v->value = (u8)value;
        else *(int*)v->value = value;
    }
    ShowVar(v);
}

void ExecuteLine(const char* line) {
    // Works on a copy because splitting writes terminators into the text; a line is cut after 255
    // characters.
    snprintf(s_line, sizeof s_line, "%s", line ? line : "");
    int argc = 0;
    char* p = s_line;
    // Separators become zeros and each word start goes into s_argv: "fps  1" gives argc 2 with
    // "fps" and "1". The u8 casts keep bytes above 127 inside words, where a signed char would
    // compare as negative.
    while (*p && argc < kMaxTokens) {
        while (*p && (u8)*p <= 32) *p++ = 0;
        if (!*p) break;
        s_argv[argc++] = p;
        while ((u8)*p > 32) p++;
        if (*p) *p++ = 0;   // the 16th word ends here; the rest is ignored
    }
    if (argc == 0) return;
    const char** argv = s_argv;

    // The claim hook is asked before everything else, so a name it claims hides a built-in verb,
    // command or variable of that name.
    if (s_verb_claim && s_verb_claim(argv[0])) return;
    if (!strcmp(argv[0], "help")) return Help(argc, argv);
    if (!strcmp(argv[0], "cmdlist")) return CmdList();
    if (!strcmp(argv[0], "varlist")) return VarList();
    // A matching command ends the search even when it has no handler; a variable of the same name
    // is then not tried.
    if (const ConsoleCommand* c = FindCommand(argv[0])) {
        if (c->handler) c->handler(argc, argv);
        return;
    }
    if (const ConsoleVar* v = FindCvar(argv[0])) return RunVar(v, argc, argv);
    Console_Print("Unknown command: %s (try: cmdlist)", argv[0]);
}

}  // namespace

void Console_RegisterCommand(const char* name, ConsoleCmdFn handler, const char* summary) {
    Console_RegisterCommandEx(name, handler, summary, nullptr, nullptr);
}

void Console_RegisterCommandEx(const char* name, ConsoleCmdFn handler, const char* summary, const char* usage,
                               const char* context) {
    if (s_cmd_count >= CONSOLE_MAX_CMDS) return ReportFull("command", CONSOLE_MAX_CMDS, "CONSOLE_MAX_CMDS", name);
    // Keeps the pointers, not copies, so the strings must outlive the registry.
    s_cmds[s_cmd_count++] = {name, handler, summary, usage, context};
}

void Console_RegisterCvar(const char* name, void* value, int type, const char* description) {
    Console_RegisterCvarCoerced(name, value, type, nullptr, nullptr, description);
}

void Console_RegisterCvarCoerced(const char* name, void* value, int type, ConsoleVarChangeFn onChange, void* user,
                                 const char* description) {
    if (s_cvar_count >= CONSOLE_MAX_CVARS) return ReportFull("cvar", CONSOLE_MAX_CVARS, "CONSOLE_MAX_CVARS", name);
    // The type must match the storage behind value: an int for 0 and 1, one byte for 2. Both value
    // and user must stay valid as long as the console can run lines.
    s_cvars[s_cvar_count++] = {name, value, type, onChange, user, description};
}

void Console_SetVerbClaim(int (*fn)(const char* verb)) { s_verb_claim = fn; }

// Appends on each call without looking for duplicates; Console_EnsureRegistered is the guard
// against a second round.
void Console_RegisterAll() {
    s_verb_claim = TryExecuteCheatByName;
    Console_RegisterCommands();

    Console_RegisterCvar("fps", &DebugFps, 1, "Frame rate display");
    Console_RegisterCvar("horizon", &FlagDrawHorizon, 2, "Draw horizon/cubes around");
    Console_RegisterCvar("zv", &DrawZVObjets, 1, "Draw ZV boxes");
    Console_RegisterCvar("godmode", &GodMode, 1, "Hero takes no damage");
    Console_RegisterCvar("input_keyboard", &LastInputWasKeyboard, 1, "Last input came from a physical keyboard");

    // The settings rows with a console name, table by table, in row order.
    SettingsRegisterConsoleVarFn saved = Settings_RegisterConsoleVar;
    // Points the settings hook at this registry just for the four calls below, then puts the
    // previous function back.
    Settings_RegisterConsoleVar = RegisterSettingsVar;
    FollowCam_RegisterCvars();
    RetailFix_RegisterCvars();
    ConfigFile_RegisterCvars();
    Audio_RegisterCvars();
    Settings_RegisterConsoleVar = saved;
}

void Console_EnsureRegistered() {
    if (s_registered) return;
    Console_RegisterAll();
    s_registered = 1;
}

// The first word of a line as the executor splits it: every byte from 1 to 32
// separates words.
static void FirstWord(const char* line, char* out, size_t size) {
    const u8* p = (const u8*)line;
    while (*p && *p <= 32) p++;
    // Stops one short of size to leave room for the terminator, so size must be at least 1; a
    // longer word is cut.
    size_t n = 0;
    while (p[n] > 32 && n + 1 < size) n++;
    memcpy(out, p, n);
    out[n] = 0;
}

// A replayed command is outside input: it may not start sessions nor load
// saves (what it writes goes where Console_OutputPath puts it).
static bool RefusedWhileReplaying(const char* line) {
    if (!Record_CommandConfined() || !line) return false;
    char verb[32];
    FirstWord(line, verb, sizeof verb);
    if (!strcmp(verb, "rec")) {
        Console_Print("rec: refused inside a replay");
        return true;
    }
    return false;
}

// Callers must use the returned pointer: outside a confined replay it is given itself, null
// included, and out is left untouched.
const char* Console_OutputPath(const char* given, char* out, size_t size) {
    if (!given || !Record_CommandConfined()) return given;
    // Keeps what follows the last slash of either kind: "a/b\c.txt" becomes "c.txt".
    const char* base = given;
    for (const char* p = given; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    // "dir/" leaves an empty name, and the dot names mean folders rather than files, so these get
    // a fixed file name.
    if (!*base || !strcmp(base, ".") || !strcmp(base, "..")) base = "replayed-output";
    char folder[256];
    GetRecordingsPath(folder, nullptr);
    AddDirIfNot(folder);
    char path[256];
    GetRecordingsPath(path, base);
    snprintf(out, size, "%s", path);
    return out;
}

void Console_Execute(const char* line) {
    // Comes before the hook, so a refused line is neither handed to Record_CommandHook nor run.
    if (RefusedWhileReplaying(line)) return;
    Record_CommandHook(line);
    s_executing++;
    ExecuteLine(line);
    s_executing--;
}

int Console_IsExecuting() { return s_executing != 0; }

// Lenient: text after the number is ignored and no number gives 0, so "12abc" is 12 and "abc" is
// 0.
s32 Console_ParseNumber(const char* text) { return ParseAuto(text, nullptr, nullptr); }

// Leading blanks are allowed but nothing may follow the digits: "0x10" gives 16, "12 " fails. On
// failure *out keeps its old value.
bool Console_WholeNumber(const char* text, s32* out) {
    const char* end;
    bool digits;
    const s32 v = ParseAuto(text, &end, &digits);
    if (!digits || *end) return false;
    *out = v;
    return true;
}

// Stricter than Console_WholeNumber: base 10 throughout and no leading blanks, so "010" is 10 and
// " 5" fails.
bool Console_WholeDecimal(const char* text, s32* out) {
    const char* p = text ? text : "";
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    s64 v = 0;
    if (!ReadDigits(p, 10, &v) || *p) return false;
    *out = Saturate(negative, v);
    return true;
}

// Like Console_ParseNumber but without base detection: "010" gives 10, and "0x10" stops at the x
// and gives 0.
s32 Console_ParseDecimal(const char* text) {
    const char* p = text ? text : "";
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    s64 v = 0;
    return ReadDigits(p, 10, &v) ? Saturate(negative, v) : 0;
}

int Console_ScancodeFromName(const char* name) {
    if (!name || !*name) return 0;
    const char* end;
    bool digits;
    s32 v = ParseAuto(name, &end, &digits);
    // Text that is a whole number is settled here, in range or not, and never reaches the names.
    // "0x29" gives 41, the same as "esc"; 0 stands for no key.
    if (digits && *end == 0) return (v >= 1 && v <= 1279) ? v : 0;
    static constexpr struct {
        const char* name;
        int code;
    } kKeyNames[] = {
        {"esc", 41},    {"menus", 67},  {"enter", 40},  {"space", 44},  {"action", 26},    {"up", 82},
        {"down", 81},   {"left", 80},   {"right", 79},  {"tab", 43},    {"end", 77},       {"delete", 76},
        {"pad-start", 1030}, {"pad-a", 1024}, {"pad-b", 1025}, {"pad-x", 1026}, {"pad-y", 1027},
    };
    for (const auto& k : kKeyNames)
        if (!strcasecmp(name, k.name)) return k.code;
    return 0;
}
