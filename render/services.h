#pragma once
// What the 2D library uses of its neighbours: the clocks, the event pump and
// pointer state, archives and main-buffer regions, the line drawer, and the
// processor description that picks the box alignment.
#include "data/hqr.h"
#include "data/memory.h"
#include "platform/cpu_tier.h"
#include "platform/events.h"
#include "platform/timer.h"
#include "platform/types.h"
#include "render/line.h"

// The sprite cache, made when the boot resources are loaded; null before.
extern T_HQR_HEADER* HQRPtrSprite;
