// The table g_platform is defined and filled by the backend that is linked in
// (platform/sdl3_backend.cpp): defining it there makes every user of the table
// pull the backend into the program.
#include "platform/platform.h"
