// The build's paths, given to this file alone by the build (see test_paths.h).
#include "tests/test_paths.h"

#ifndef ZARN_PATH_BIN
// Used only when the build does not define the path, so that this file compiles either way; a
// value from the build is left alone. The same holds for the fallbacks below.
#define ZARN_PATH_BIN ""
#endif
#ifndef ZARN_PATH_MKGAMEDATA
#define ZARN_PATH_MKGAMEDATA ""
#endif
#ifndef ZARN_PATH_TEST_DATA
#define ZARN_PATH_TEST_DATA ""
#endif
#ifndef ZARN_PATH_SOURCE_DIR
#define ZARN_PATH_SOURCE_DIR ""
#endif
#ifndef ZARN_PATH_CRASH_VICTIM
#define ZARN_PATH_CRASH_VICTIM ""
#endif
#ifndef ZARN_PATH_CRASH_VICTIM_ZARN
#define ZARN_PATH_CRASH_VICTIM_ZARN ""
#endif

// These return string literals, which live as long as the program: callers may keep the pointer
// and must not free it.
const char* TestPath_Bin() { return ZARN_PATH_BIN; }
const char* TestPath_MkGameData() { return ZARN_PATH_MKGAMEDATA; }
const char* TestPath_TestData() { return ZARN_PATH_TEST_DATA; }
const char* TestPath_SourceDir() { return ZARN_PATH_SOURCE_DIR; }
const char* TestPath_CrashVictim() { return ZARN_PATH_CRASH_VICTIM; }
const char* TestPath_CrashVictimZarn() { return ZARN_PATH_CRASH_VICTIM_ZARN; }
