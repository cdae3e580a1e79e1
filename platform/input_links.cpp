// The per-poll seams the console and the automation join.
#include "platform/input_links.h"

void (*Input_ConsoleEditHook)() = nullptr;
InputLinkHooks g_inputLinks;
int s_just_closed;
int s_replaySample = -1;
