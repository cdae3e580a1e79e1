// The animation step's candidate position, shared with the world collision.
#include "game/game.h"

T_OBJET* APtObj;
s32 AnimNumObj;
s32 Nxw, Nyw, Nzw;
s32 OldX, OldY, OldZ;
s32 Col1;
