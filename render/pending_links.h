#pragma once
// Services of other modules that the 2D library calls: the game clock and its
// virtual step, the event pump and the pointer state it keeps, archive loading,
// the sprite cache, the spare screens, the one-colour line drawer and the
// processor description read by the box set-up. Their owners define them;
// render/pending_links.cpp holds weak stand-ins so the library links alone.
#include "platform/types.h"

#include "platform/timer.h"
#include "data/hqr.h"
#include "data/memory.h"

#include "platform/events.h"

// The sprite cache.
extern T_HQR_HEADER* HQRPtrSprite;

#include "render/line.h"

// Processor description recorded at engine initialisation.
extern u32 ProcessorSignature;
extern u8 ProcessorFeatureFlags[4];
