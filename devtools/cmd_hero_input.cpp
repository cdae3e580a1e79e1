// The "input" verb: action bits held for the hero for a number of simulation
// steps, so that an automated run walks and acts the hero the same way at any
// step length.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "devtools/commands.h"
#include "devtools/devtools.h"

namespace {

u32 s_heldBits;
s32 s_heldSteps;   // -1: until "input off"

struct Name {
    const char* name;
    u32 bit;
};
constexpr Name kNames[] = {{"up", 0x01},         {"down", 0x02},   {"left", 0x04},    {"right", 0x08},
                           {"throw", 0x10},      {"action", 0x80}, {"search", 0x100}, {"esquive", 0x2000},
                           {"inventory", 0x400}, {"holomap", 0x800}};

// "up+left", a number, or a mix: false on an unknown name.
bool ParseBits(const char* text, u32* bits) {
    *bits = 0;
    char buf[128];
    snprintf(buf, sizeof buf, "%s", text);
    for (char* save = nullptr, *w = strtok_r(buf, "+", &save); w; w = strtok_r(nullptr, "+", &save)) {
        if (w[0] >= '0' && w[0] <= '9') {
            *bits |= (u32)Console_ParseNumber(w);
            continue;
        }
        bool found = false;
        for (const Name& n : kNames)
            if (!strcasecmp(w, n.name)) *bits |= n.bit, found = true;
        if (!found) return false;
    }
    return true;
}

}  // namespace

void cmd_input(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: input <flags> [ticks] | input off");
        return;
    }
    if (!strcmp(argv[1], "off")) {
        s_heldBits = 0;
        s_heldSteps = 0;
        Console_Print("input: off");
        return;
    }
    u32 bits;
    if (!ParseBits(argv[1], &bits)) {
        Console_Print("input: '%s' names no action", argv[1]);
        return;
    }
    s_heldBits = bits;
    s_heldSteps = argc > 2 ? Console_ParseDecimal(argv[2]) : -1;
    Console_Print("input: 0x%X for %d steps", bits, s_heldSteps);
}

u32 Control_InputForStep() {
    if (s_heldSteps == 0) return 0;
    if (s_heldSteps > 0) s_heldSteps--;
    return s_heldBits;
}
