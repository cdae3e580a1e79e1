// Scripted keys for modal screens: "key" holds a raw scancode in the key table
// for a number of keyboard polls, which reaches dialogues, questions and menus
// that read the keyboard in their own loops.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "devtools/commands.h"
#include "devtools/devtools.h"
#include "game/game.h"
#include "platform/input.h"
#include "platform/input_links.h"
#include "ui/ui.h"

namespace {

// Keeps a short list of scripted keys, each a scancode with the poll numbers at which it goes down
// and comes up. Control_ArmKeyHold adds an entry counted from s_key_poll, and Console_KeyHoldStep,
// given the new poll number, writes the key table and drops entries that are over. The two queries
// only compare those numbers with s_key_poll, which lets callers tell a key still to be pressed
// from one still held.
struct KeyHold {
    u32 scancode, start, end;
};
constexpr int kMaxHolds = 8;
KeyHold s_key_holds[kMaxHolds];
int s_key_hold_count;

void SetCode(u32 code, bool down) {
    if (code < 256) {
        if (down) {
            TabKeys[code] |= 0x80;
            if (!Key) Key = code;
        } else {
            TabKeys[code] &= 0x7F;
        }
        return;
    }
    // From 256 on, eight codes share a byte: 300 gives byte 224 + 37 = 261 and bit 300 % 8 = 4,
    // mask 0x10. Code 256 lands on byte 256, just after the codes that have a byte each.
    const u32 byte = 224 + code / 8;
    if (byte >= (u32)kTabKeysSize) return;
    const u8 bit = (u8)(1u << (code % 8));
    if (down) TabKeys[byte] |= bit;
    else TabKeys[byte] &= (u8)~bit;
}

}  // namespace

// At keyboard poll p: presses the holds that have started, releases and drops
// those that have ended.
void Console_KeyHoldStep(u32 p) {
    int kept = 0;
    for (int i = 0; i < s_key_hold_count; i++) {
        const KeyHold h = s_key_holds[i];
        if (p >= h.end) {
            SetCode(h.scancode, false);
            continue;
        }
        s_key_holds[kept++] = h;
        // Pressed again at each poll of the span, so the key is down at that poll even if
        // something else cleared its entry since the last one.
        if (p >= h.start) SetCode(h.scancode, true);
    }
    s_key_hold_count = kept;
}


bool Control_ArmKeyHold(u32 code, u32 delay, u32 polls) {
    const u32 now = s_key_poll;
    int kept = 0;
    for (int i = 0; i < s_key_hold_count; i++)
        if (s_key_holds[i].end > now) s_key_holds[kept++] = s_key_holds[i];
    s_key_hold_count = kept;
    if (s_key_hold_count >= kMaxHolds || code < 1 || code > 1279) return false;
    // With s_key_poll at 50, delay 2 and polls 3, the key goes down at poll 53 and is released at
    // 56, so it is held for polls 53, 54 and 55.
    s_key_holds[s_key_hold_count++] = {code, now + delay + 1, now + delay + polls + 1};
    return true;
}

bool Console_KeysYetToPress() {
    for (int i = 0; i < s_key_hold_count; i++)
        if (s_key_holds[i].start > s_key_poll) return true;
    return false;
}

bool Console_KeysAhead() {
    for (int i = 0; i < s_key_hold_count; i++)
        if (s_key_holds[i].end > s_key_poll) return true;
    return false;
}

// Works at once, without waiting for a poll, and also clears the codes of holds that had not
// started yet.
void Control_ReleaseKeyHolds() {
    for (int i = 0; i < s_key_hold_count; i++) SetCode(s_key_holds[i].scancode, false);
    s_key_hold_count = 0;
}

void cmd_key(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: key <name|scancode> [polls] [delay] | key off");
        Console_Print("Names: esc menus enter space action up down left right tab end delete");
        Console_Print("       pad-start pad-a pad-b pad-x pad-y (or a raw scancode)");
        Console_Print("Polls are keyboard samples, not frames, so this reaches modals; `input` does not.");
        return;
    }
    if (strcasecmp(argv[1], "off") == 0) {
        Control_ReleaseKeyHolds();
        Console_Print("key: cleared");
        return;
    }
    const int code = Console_ScancodeFromName(argv[1]);
    if (code == 0) {
        Console_Print("key: unknown key '%s' (run `key` for the list)", argv[1]);
        return;
    }
    s32 polls = 1, delay = 0;
    if (argc >= 3 && (!Console_WholeDecimal(argv[2], &polls) || polls < 1)) {
        Console_Print("key: bad poll count '%s' (want a positive integer)", argv[2]);
        return;
    }
    if (argc >= 4 && (!Console_WholeDecimal(argv[3], &delay) || delay < 0)) {
        Console_Print("key: bad delay '%s' (want a non-negative integer)", argv[3]);
        return;
    }
    const u32 now = s_key_poll;
    // Adds to the holds already listed, so several keys can overlap, whereas a new mouse or stick
    // command replaces the one before.
    if (!Control_ArmKeyHold((u32)code, (u32)delay, (u32)polls)) {
        Console_Print("key: could not schedule (scancode %u out of range, or too many holds)", (unsigned)code);
        return;
    }
    Console_Print("key: scancode %u for %d poll(s) after %d (now %u)", (unsigned)code, polls, delay, now);
}
