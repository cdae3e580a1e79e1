// The version texts; the build defines ZARN_COMMIT for this file alone.
#include "platform/version.h"

#ifndef ZARN_COMMIT
#define ZARN_COMMIT "unknown"
#endif

const char* const ZarnVersionText = ZARN_VERSION;
const char* const ZarnCommitText = ZARN_COMMIT;
// The backends and options this build chose.
#define ZARN_BUILD_OPTIONS "PLATFORM_BACKEND=sdl3 SOUND_BACKEND=sdl MVIDEO_BACKEND=smacker ENABLE_ASM=OFF"

// __DATE__ and __TIME__ are one moment within this file, whatever other files say.
const char* const ZarnBuildDateText = __DATE__;
const char* const ZarnBuildTimeText = __TIME__;
const char* const ZarnBuildOptionsText = ZARN_BUILD_OPTIONS;

const char* ZarnBuildString() { return "Zarnholt " ZARN_VERSION " (" __DATE__ " / " __TIME__ "; " ZARN_BUILD_OPTIONS ")"; }
