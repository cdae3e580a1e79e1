#pragma once
// Services of other modules that the event pump, the input poll and the stick
// reading use, and the seams through which the developer console, the recorder
// and the automation join the poll. Their owners define them; input_links.cpp
// holds weak stand-ins so that the input layer links and runs alone.
#include "platform/types.h"

// Dirty boxes and presenting (render/).
#include "render/box.h"

// Scene state read by the stick reading (game/); the camera switches it reads
// come with the settings (data/settings_vars.h).
extern int CubeMode;                 // 0 interior, 1 exterior

// Developer console and recorder (devtools/).
extern int s_just_closed;            // the console closed during this poll
extern int s_replaySample;           // menu-direction sample of the replayed poll, -1 none

// Per-poll seams. Each may be null: the input layer then does nothing there.
// Console line editor: consumes the queued console key events while the
// console is open (it may close it and set s_just_closed).
extern void (*Input_ConsoleEditHook)();
// The automation's injections of this poll: counts the poll, then applies the
// pointer, stick and key-hold spans the console scheduled (devtools/).
void Control_KeyHold();
// Record and replay step of this poll (devtools/).
void Record_PollHook();
