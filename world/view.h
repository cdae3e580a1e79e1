#pragma once
// The interior isometric view: projection centre, the follow view's pan of the
// centre, snapping the camera cell under the followed actor, and blends
// between owners of the view.
#include "platform/types.h"

extern s32 FollowCamIsoViewX, FollowCamIsoViewY, FollowCamIsoViewZ, FollowCamIsoViewSet;
extern s32 FollowCamIsoCentreX, FollowCamIsoCentreY;
extern s32 FollowCamIsoPanAppliedX, FollowCamIsoPanAppliedY;
extern s32 FollowCamIsoPanTileX, FollowCamIsoPanTileY, FollowCamIsoPanTileZ;
extern s32 FollowCamIsoShownX, FollowCamIsoShownY, FollowCamIsoShownZ, FollowCamIsoShownSet, FollowCamIsoShownCube;
extern s32 FollowCamIsoBlendOn, FollowCamIsoBlendFromX, FollowCamIsoBlendFromY, FollowCamIsoBlendFromZ;
extern s32 FollowCamIsoBlendStart, FollowCamIsoBlendDur, FollowCamIsoBlendDurPending;
extern s32 FollowCamIsoOwnerFresh, FollowCamIsoWasOwned, FollowCamIsoDrawnSinceCut;

void Init3DView();
void FollowCamIsoCentre(s32 xc, s32 yc);
void FollowCamIsoPlaceView();
void iso_view_take_pan(s32 xc, s32 yc);
s32 iso_view_apply_pan();
s32 iso_view_snap_tile();
s32 iso_view_owned_cut();
void iso_view_note_owner();
void iso_view_blend_from_shown();
// The pan that centres the view point; the view point may be moved by a blend.
void iso_view_pan_wanted(s32* panX, s32* panY, s32* vx, s32* vy, s32* vz);
// The per-frame drive of the follow view before an interior frame is drawn.
void IsoView_Frame();
// Back to the state of a fresh scene (scene change, camera centring).
void IsoView_Reset();
// Smoothstep of a blend of length dur started at start, at time t (thousandths).
s32 IsoView_Smoothstep(u32 t, u32 start, s32 dur);
