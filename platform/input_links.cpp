// Weak stand-ins for the services named in input_links.h. The owners' strong
// definitions replace them at link time.
#include "platform/input_links.h"

#define ZARN_PENDING __attribute__((weak))

ZARN_PENDING int s_replaySample = -1;

void (*Input_ConsoleEditHook)() = nullptr;
void (*Input_AutomationHook)() = nullptr;
ZARN_PENDING void Record_PollHook() {}
