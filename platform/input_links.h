#pragma once
// Services of other modules that the event pump, the input poll and the stick
// reading use, and the seams through which the developer console, the recorder
// and the automation join the poll. Their owners define them; input_links.cpp
// holds weak stand-ins so that the input layer links and runs alone.
#include "platform/types.h"

// The hooks of the higher layers, connected at start-up by their owners. Each
// may be null: the poll and the pump then skip it, and a question reads "no".
struct InputLinkHooks {
    // Dirty boxes and presenting (render/).
    void (*boxStaticAdd)(int x0, int y0, int x1, int y1);   // corners inclusive
    void (*boxCleanClip)();             // the next present clears outside the box clip
    void (*boxUpdate)();                // present the dirty boxes now
    // The automation and the console (devtools/).
    bool (*automatedRun)();
    bool (*consoleOpen)();
    int (*consoleToggleKey)();          // scancode 1..511 the console keeps to itself
    // The settings (data/): the right stick steers the exterior follow camera.
    bool (*stickSteersCamera)();
    // The scene (game/): the hero is outside, where the right stick may steer.
    bool (*exterior)();
    // The automation's injections of this poll: counts the poll, then applies
    // the pointer, stick and key-hold spans the console scheduled (devtools/).
    void (*keyHold)();
    // The record and replay step of this poll (devtools/).
    void (*recordPoll)();
};
extern InputLinkHooks g_inputLinks;

// Per-poll state the input layer owns and the console and the replay set
// (devtools/).
extern int s_just_closed;            // the console closed during this poll
extern int s_replaySample;           // menu-direction sample of the replayed poll, -1 none

// Per-poll seams. Each may be null: the input layer then does nothing there.
// Console line editor: consumes the queued console key events while the
// console is open (it may close it and set s_just_closed).
extern void (*Input_ConsoleEditHook)();
