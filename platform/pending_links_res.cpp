// Weak stand-ins for what platform/pending_links_res.h declares; each owner's
// definition replaces its stand-in when it is linked in.
#include "platform/pending_links_res.h"

#define ZARN_WEAK __attribute__((weak))


