#include "platform/platform.h"

// Zeroed here; the SDL3 backend fills it from a static initialiser.
PlatformApi g_platform = {};
