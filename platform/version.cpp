// The version texts; the build defines ZARN_COMMIT for this file alone.
#include "platform/version.h"

#ifndef ZARN_COMMIT
#define ZARN_COMMIT "unknown"
#endif

const char* const ZarnVersionText = ZARN_VERSION;
const char* const ZarnCommitText = ZARN_COMMIT;
