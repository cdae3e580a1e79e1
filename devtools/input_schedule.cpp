// The "input" verb: game action bits held for a number of simulation ticks or
// rendered frames, alone or as a timed sequence. The game loop ORs the due bits
// into Input once per pass and advances the tick clock by the steps it ran, so
// a script walks the hero the same way at any frame rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/input.h"

namespace {

// Turns console text into a small table of timed bit masks and ORs the masks that are due into
// Input. cmd_input and parse_and_schedule_seq fill the table, Control_InputFrameTick reads it once
// a pass, and Control_InputStepsRan then moves the tick clock by the steps that ran. Clearing the
// table also rewinds both clocks, so an event's start counts from the moment its command was
// taken. When both clocks have passed their last ends the table stays filled, but the two Control
// functions return at once.
struct InputEvent {
    u32 start, end, flags;
    int frames;   // 1: counts rendered frames, 0: simulation ticks
};
constexpr int kMaxEvents = 16;
InputEvent s_input_events[kMaxEvents];
int s_input_count;
// Two clocks, and for each the exclusive end of its latest event, so that Pending need not walk
// the table.
u32 s_input_tick, s_input_frame, s_input_last, s_input_last_frame;
int s_input_trace;

constexpr struct {
    const char* name;
    u32 bit;
} kFlagNames[] = {
    {"up", 0x1},          {"down", 0x2},    {"left", 0x4},     {"right", 0x8},     {"throw", 0x10},
    {"inventory", 0x40},  {"action", 0x80}, {"search", 0x100}, {"holomap", 0x800}, {"esquive", 0x2000},
};

// The old entries are not wiped, as nothing reads past the count. The trace switch keeps its
// value.
void ClearSchedule() {
    s_input_count = 0;
    s_input_tick = s_input_frame = 0;
    s_input_last = s_input_last_frame = 0;
}

bool Pending() {
    // A clock that no event uses has a last end of 0, so its half of the test is false from the
    // start.
    return s_input_count > 0 && (s_input_tick < s_input_last || s_input_frame < s_input_last_frame);
}

u32 DueBits() {
    u32 bits = 0;
    for (int i = 0; i < s_input_count; i++) {
        const InputEvent& e = s_input_events[i];
        const u32 clock = e.frames ? s_input_frame : s_input_tick;
        // The end is exclusive: start 5 with duration 3 ends at 8, so the bits are due at 5, 6 and
        // 7. Events that overlap are ORed together.
        if (clock >= e.start && clock < e.end) bits |= e.flags;
    }
    return bits;
}

// A whole non-negative decimal number, not empty.
bool ReadCount(const char* text, u32* out) {
    if (!*text) return false;
    u64 v = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        // The range test after each digit keeps this sum far from 64-bit overflow: 4294967295 is
        // accepted, 4294967296 is refused.
        v = v * 10 + (u64)(*p - '0');
        if (v > 0xFFFFFFFFu) return false;
    }
    *out = (u32)v;
    return true;
}

}  // namespace

bool parse_input_flags(const char* text, u32* out) {
    s32 whole;
    // A text that is one whole number is the mask itself, so it can set bits that have no name in
    // kFlagNames.
    if (*text && Console_WholeNumber(text, &whole)) {
        *out = (u32)whole;
        return true;
    }
    u32 bits = 0;
    const char* p = text;
    while (*p) {
        while (*p == '+' || *p == ',') p++;
        if (!*p) break;
        const size_t len = strcspn(p, "+,");
        char word[24];
        // A longer word is cut to 23 characters, still more than the longest flag name, so a cut
        // word cannot match one by accident.
        snprintf(word, sizeof word, "%.*s", (int)(len < 23 ? len : 23), p);
        p += len;
        if (!strcasecmp(word, "none") || !strcmp(word, "-")) continue;
        bool known = false;
        for (const auto& f : kFlagNames)
            if (!strcasecmp(word, f.name)) {
                bits |= f.bit;
                known = true;
            }
        if (!known) {
            Console_Print("input: unknown flag '%s'", word);
            return false;
        }
    }
    *out = bits;
    return true;
}

int parse_and_schedule_seq(const char* text, int frames) {
    ClearSchedule();
    const char* word = frames ? "fseq" : "seq";
    char buf[256];
    // strtok_r and the cuts at the colons write into the text, so they work on a copy.
    snprintf(buf, sizeof buf, "%s", text);
    int read = 0;
    for (char* save = nullptr, *piece = strtok_r(buf, "/", &save); piece; piece = strtok_r(nullptr, "/", &save)) {
        // "10:up+left:5" is cut into "10", "up+left" and "5".
        char* c1 = strchr(piece, ':');
        char* c2 = c1 ? strchr(c1 + 1, ':') : nullptr;
        if (!c2) {
            Console_Print("input %s: bad event '%s' (want start:flags:dur)", word, piece);
            ClearSchedule();
            return -1;
        }
        *c1 = *c2 = 0;
        u32 start, dur, flags;
        if (!ReadCount(piece, &start) || !ReadCount(c2 + 1, &dur)) {
            Console_Print("input %s: bad start/dur in event (want non-negative integers)", word);
            ClearSchedule();
            return -1;
        }
        if (!parse_input_flags(c1 + 1, &flags)) {
            ClearSchedule();
            return -1;
        }
        read++;
        // An event that would hold nothing counts as read but takes no slot, so the result can be
        // larger than s_input_count.
        if (dur == 0 || flags == 0) continue;
        if (s_input_count >= kMaxEvents) {
            Console_Print("input %s: too many events (max 16)", word);
            ClearSchedule();
            return -1;
        }
        const u32 end = start + dur;
        s_input_events[s_input_count++] = {start, end, flags, frames};
        u32& last = frames ? s_input_last_frame : s_input_last;
        if (end > last) last = end;
    }
    return read;
}

void cmd_input(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: input <flags> [ticks] | input seq <t:flags:dur[/...]>");
        Console_Print("       input fseq <f:flags:dur[/...]> | input trace <0|1> | input off");
        Console_Print("Flags: up down left right action search throw esquive inventory holomap (+ , 0xNNN)");
        Console_Print("seq durations are SIM ticks; fseq durations are RENDERED frames (edge-drop repro).");
        return;
    }
    const char* a = argv[1];
    if (!strcasecmp(a, "off") || !strcmp(a, "0")) {
        ClearSchedule();
        Console_Print("input: cleared");
        return;
    }
    if (!strcasecmp(a, "trace")) {
        s_input_trace = argc < 3 || Console_ParseDecimal(argv[2]) != 0;
        Console_Print("input trace: %s", s_input_trace ? "on" : "off");
        return;
    }
    if (!strcasecmp(a, "seq") || !strcasecmp(a, "fseq")) {
        const int frames = !strcasecmp(a, "fseq");
        if (argc < 3) {
            Console_Print("Usage: input %s <start:flags:dur[/start:flags:dur...]>", a);
            return;
        }
        const int n = parse_and_schedule_seq(argv[2], frames);
        if (n >= 0) Console_Print("input %s: %d event(s) (%s)", a, n, frames ? "rendered frames" : "sim ticks");
        return;
    }
    u32 bits;
    // An unknown flag returns before anything is cleared, so the running schedule goes on; a mask
    // of zero ends it.
    if (!parse_input_flags(a, &bits)) return;
    if (bits == 0) {
        ClearSchedule();
        Console_Print("input: no bits set (nothing to inject)");
        return;
    }
    s32 ticks = argc >= 3 ? Console_ParseDecimal(argv[2]) : 1;
    // A missing, zero or negative count holds the bits for one tick.
    if (ticks <= 0) ticks = 1;
    ClearSchedule();
    s_input_events[0] = {0, (u32)ticks, bits, 0};
    s_input_count = 1;
    s_input_last = (u32)ticks;
    Console_Print("input: 0x%X for %ld sim tick(s)", bits, (long)ticks);
}

void Control_InputFrameTick() {
    if (!Pending()) return;
    Input |= DueBits();
    // Moved after the bits were taken, so an fseq event with start 0 is due in the very first
    // pass.
    s_input_frame++;
}

void Control_InputStepsRan(int steps) {
    // A pass that runs no step is traced too: the dropped edges show there.
    if (!Pending()) return;
    if (s_input_trace) {
        const T_OBJET& hero = ListObjet[0];
        Log_Debug("[input] tick %u frame %u mask 0x%X hero gen_anim=%d pos=(%d,%d,%d)", s_input_tick, s_input_frame,
                  DueBits(), (int)hero.GenAnim, hero.Obj.X, hero.Obj.Y, hero.Obj.Z);
    }
    // A pass without a step leaves the tick clock alone, and the same tick bits are due again in
    // the next pass.
    if (steps > 0) s_input_tick += (u32)steps;
}

void Control_InputReset() {
    ClearSchedule();
    s_input_trace = 0;
}
