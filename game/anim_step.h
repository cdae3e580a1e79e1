#pragma once
// Pieces of the interior animation step that the exterior step shares.
#include "game/game.h"

// Candidate of a sprite actor from its own speed (doors and sprite frames
// only when `interior`).
void AnimStep_SpriteCandidate(T_OBJET* o, s32 n, bool interior);
void AnimStep_StartFalling(T_OBJET* o, s32 n);
// The hero's checkpoint from the step's validity.
void AnimStep_Checkpoint(T_OBJET* o, s32 valid);
