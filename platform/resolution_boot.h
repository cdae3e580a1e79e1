#pragma once
// The boot render size and full-screen choice live with the display sizes.
#include "platform/resolution.h"
