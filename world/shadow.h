#pragma once
// Shadows: the ground under a point (interiors: bricks, slopes; exteriors:
// terrain and decors; both: actors standing there) and the four projected
// corners of a shadow patch.
#include "platform/types.h"

struct T_SORT;

extern s32 ShadowX, ShadowY, ShadowZ;   // ground point of the last query
extern s32 ShadowTestObject;   // actor whose top was taken as the ground, -1 none
extern s32 ShadowYHero;        // ground height under the hero, kept by the frame
extern s32 XS0, YS0, XS1, YS1, XS2, YS2, XS3, YS3;

// Ground raised onto the actors drawn this frame (every actor when all is
// set) that stand between ground and y at (x, z).
s32 AdjustShadowObjects(s32 x, s32 z, s32 ground, s32 y, bool all = false);
// Exteriors: the ground raised onto the decors drawn in the last terrain pass
// that stand between ground and y at (x, z).
s32 AdjustShadowDecors(s32 x, s32 z, s32 ground, s32 y);
// The four corner offsets of a shadow around its entry's reference point,
// turned by angle: out[k] = (x, z) of corner k.
void ShadowCorners(const T_SORT* entry, s32 angle, s32 out[4][2]);
// Fills the rounded patch through the corners ProjectShadow left in XS0..YS3,
// darkened by the scene's ShadowLevel, then restores the scenery in front.
void AfficheShadow(const T_SORT* entry);
