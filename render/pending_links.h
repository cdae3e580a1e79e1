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

// Event pump and the pointer state it keeps.
void ManageEvents();
extern int MouseX, MouseY;
extern u8 s_pointerIsFinger;
extern u32 s_lastPointerActivityMs;

// The sprite cache.
extern T_HQR_HEADER* HQRPtrSprite;

// One-colour line on Log, clipped.
void Line_Entry(int x0, int y0, int x1, int y1, int colour);

// Processor description recorded at engine initialisation.
extern u32 ProcessorSignature;
extern u8 ProcessorFeatureFlags[4];
