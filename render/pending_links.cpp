// Weak stand-ins for services that other modules own (see pending_links.h).
// Each follows its owner's contract closely enough for the 2D library and its
// tests; the owners' strong definitions replace them at link time.
#include "render/pending_links.h"
#include "render/clip.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "data/files.h"
#include <cstdlib>
#include <cstring>

#define ZARN_PENDING __attribute__((weak))

// ---- archives ----------------------------------------------------------------

ZARN_PENDING T_HQR_HEADER* HQRPtrSprite = nullptr;

// ---- processor description ---------------------------------------------------

ZARN_PENDING u32 ProcessorSignature = 0x00000400;
ZARN_PENDING u8 ProcessorFeatureFlags[4] = {0, 0, 0, 0};

