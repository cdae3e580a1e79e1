#pragma once
// Camera set-up and lights. Keeps the camera globals of the 3D maths
// consistent: the world position (float and integer copies), the positions
// turned into camera axes by MatriceWorld and MatriceWorldI, and the light
// direction in world and camera axes.
//
// Usual order of a view set-up: projection (SetProjection or
// SetIsoProjection), SetPosCamera, SetAngleCamera, SetFollowCamera
// (perspective only), SetLightVector. Main thread only.
#include "platform/types.h"
#include "render/math3d.h"

extern int CameraAlpha, CameraBeta;                   // as last set (gamma is not kept)
extern int AlphaLight, BetaLight;                     // 12-bit light angles
extern int NormalXLight, NormalYLight, NormalZLight;  // light in world axes, length 15360
extern int CameraXLight, CameraYLight, CameraZLight;  // the same in camera axes

// Orientation and everything that depends on it. Under the isometric
// projection all three angles become 0; otherwise each is reduced modulo
// 4096 keeping the sign of the value (-5 stays -5).
void SetAngleCamera(int alpha, int beta, int gamma);
void SetPosCamera(int x, int y, int z);
// Only the integer camera-space position, from a world position.
void SetCameraIOnly(int x, int y, int z);
// Steps the camera back by distance along its viewing axis (perspective only).
void SetFollowCamera(int distance);
// Turns the camera, where it stands, toward a world point.
void SetTargetCamera(int x, int y, int z, int gamma);
void SetLightVector(int alpha, int beta);

// Light values (0..3840: high byte a shade step, low byte a fraction) of n
// normals of length 16384 turned by mat.
void LightList(const TYPE_MAT* mat, u16* lights, const TYPE_VT16* normals, int n);
