#pragma once
// Cameras: the view variables, the exterior follow camera, centring and the
// obstruction search, the camera keys and manual nudges, and cinema mode.
// Angles are in 4096ths of a turn; every table lookup masks them, since a
// save or a script may hand in any value. Main thread only.
#include "platform/types.h"

// One camera view: look-at point, angles, distance.
struct T_FOLLOW_CAM_VIEW {
    s32 OffsetX, OffsetY, OffsetZ, Alpha, Beta, Gamma, Distance;
};

// ---- View variables (saved with the game) ----
extern s32 VueOffsetX, VueOffsetY, VueOffsetZ;   // the look-at point
extern s32 AlphaCam, BetaCam, GammaCam, VueDistance;
extern s32 AddBetaCam;                           // follow camera's yaw offset around the actor
extern s32 FlagCameraForcee;                     // a zone, a message or the search forced the view
extern s32 FollowCamBaseDist;                    // the player's chosen distance, 7000..20000
extern s32 FollowCamReengageDelay, FollowCamManualHold, FollowCamInShotBox, ManualCameraOrbitActive;
extern s32 SaveAlphaCam, SaveBetaCam, SaveGammaCam, SaveVueDistance;   // at the last zone shot
extern s32 SaveVueOffsetX, SaveVueOffsetY, SaveVueOffsetZ, SaveAlphaLight, SaveBetaLight;

// ---- Standard camera presets and the search ----
extern s32 VueCamera;                            // preset 0 or 1
extern const s32 DefVueDistance[2], DefAlphaCam[2];
extern s32 CamPosX, CamPosY, CamPosZ;            // eye found by SearchCameraPos

// ---- Follow camera state that other modules lend or read ----
extern s32 FollowCamLoan;                        // bit 0 yaw lent, bit 1 pitch lent, bit 2 returning
extern s32 FollowCamLentPan, FollowCamLentHeroBeta, FollowCamLentAlpha, FollowCamShotBeta, FollowCamShotAimLift;
extern s32 FollowCamShotHadView, FollowCamOwnAlpha, FollowCamAnchorHeroBeta;
extern s32 FollowCamObstructExtra, FollowCamObstructTarget, FollowCamObstructFloor;
extern s32 FollowCamObstructFloorX, FollowCamObstructFloorZ, FollowCamObstructSnap, FollowCamObstructHurrying;
extern s32 FollowCamHiddenSeen, FollowCamEyeLift, FollowCamGroundSettling;
extern s32 FollowCamEffectiveDist, FollowCamPrevBaseDist, FollowCamPrevAlphaCam;
extern s32 FollowCamCutThisStep, FollowCamEaseDt, FollowCamFrame, FollowCamBlendOn;
extern T_FOLLOW_CAM_VIEW FollowCamShown;
extern s32 FollowCamShownCube, FollowCamShownLive;
extern s32 FollowCamWasIndoors, FollowCamWasCinema;

// ---- Manual controls ----
extern s32 ManualCameraOrbitPrev, ManualCameraGlideBeta;
extern s32 MouseXDep, MouseYDep;

// ---- Cinema mode (saved with the game) ----
extern u8 CinemaMode, PrevCinemaMode;
extern s32 TimerCinema, DebCycleCinema, DureeCycleCinema, LastYCinema;

struct T_OBJET;
// The actor the camera follows (the hero when NumObjFollow is out of range).
T_OBJET& CameraFollowed();
// Look-at point 2500 units ahead of the followed actor along angle, and its cell.
void CameraLookAhead(s32 angle);

// The eased step toward a goal d away after progress u (see the follow camera):
// returns the move and updates carry (thousandths).
s32 FollowCamEaseStep(s32 d, s32 u, s32 T, s32 m, s32* carry);
// An angle difference brought into -2048..2048.
s32 WrapAngle(s32 d);

void UpdateFollowCameraExt();
void FollowCamSetView();
void FollowCamShownView(T_FOLLOW_CAM_VIEW* v);
s32 FollowCamBlendFromShown();
void FollowCamSyncTarget();
s32 FollowCamCarryIntoScene();
void FollowCamTrace();
// The actor display found the followed actor wholly covered by scenery.
// 1 when it re-centred the camera and the frame must be drawn again whole.
s32 FollowCamHiddenFollowed();
// Forgets the follow camera's frame state (ease clock, loan, lags, blend).
void FollowCamResetFrame();
// Clears the manual gesture state (glide, orbit flags, console nudge).
void ManualCameraClear();

void CameraCenter(s32 mode);
s32 SearchCameraPos(s32 x, s32 y, s32 z, s32 beta);
// The camera bookkeeping at the end of a simulation step.
void CameraStep();
// The screen-edge rule: moves the camera cell when the followed actor nears
// the edge of the screen.
void CameraScreenEdge();

void ApplyManualCameraNudge(s32 dBeta, s32 dAlpha, s32 dDist);
void GereExtKeys(u32 input);
// The centre action (once per drawn frame) and the quarter turn (per step).
void CameraCentreAction();
void CameraQuarterTurn();

// The life script's cinema switch, and the bars' slide after a frame.
void SetCinemaMode(u8 mode);
void FixeCinemaMode(s32 draw);
// True while the bars are sliding in or out: a full redraw moves them too, so
// that a view that redraws every frame (a panning follow view, a camera
// blend) does not hold them still.
bool CinemaBarsMove();

// ---- Switches the developer console sets ----
// Presents since the mouse last orbited the camera; the camera controls set it
// to 0 while orbiting, and the mouse stays relative for two presents after.
extern int s_presentsSinceOrbit;
extern s32 DbgCamTrace;           // the follow camera logs its state each update
// Camera nudge per pass of the exterior camera keys, and the passes left.
extern s32 DbgCamNudgeBeta, DbgCamNudgeAlpha, DbgCamNudgeFrames;
