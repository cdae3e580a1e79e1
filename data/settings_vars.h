#pragma once
// Variables and calls of other subsystems that the settings tables and the
// configuration reader use. Each group names the module that owns it; until that
// module exists its definition lives in settings_vars.cpp, and the owner moves it
// (definition and declaration) into its own files when it arrives.
#include "platform/types.h"
#include "platform/joystick.h"

// Sound and music (media/): the volumes and their apply hooks.
extern int SampleVolume, VoiceVolume, JingleVolume, CDVolume, MasterVolume, ReverseStereo, FlagKeepVoice;
void ApplyReverseStereo(int v);
void ApplyMasterVolume(int v);
void ApplyJingleVolume(int v);
void ApplyCDVolume(int v);
void SetMasterVolumeSample(int vol);   // 0..127
void ChangeVolumeCD(int vol);
void ChangeVolumeStream(int vol);      // music stream volume 0..127

// Cameras (world/).
extern int FollowCamReengageFrames, FollowCamDriftDivisor, FollowCamSceneCarry, FollowCamZoneSkip,
    FollowCamObstruct, FollowCamObstructHurryDivisor, FollowCamHDRecompose, FollowCamHDExcessCap,
    FollowCamHDPitchGain, FollowCamHDDistGain, FollowCamHDLeanGain, FollowCamGround, FollowCamGroundClearance,
    FollowCamManualHoldFrames, FollowCamHoldAngle, FollowCamZoneReturn, FollowCamZoneAnchor, FollowCamZoneHeight,
    FollowCamWorldAnchor, FollowCamWorldReturn, FollowCamEaseMs, FollowCamTargetMs, FollowCamShotBlendMs,
    FollowCamInterior, FollowCamera, AllCameras;
extern int FlagMouseCamera, FlagMouseCameraDrag, MouseCameraSensX, MouseCameraSensY, MouseCameraInvertY,
    MouseCameraDivisor, ManualCameraSmoothing, FollowCamOrbitGlide;
extern int GamepadCameraAnalog, GamepadCameraSensX, GamepadCameraSensY, GamepadCameraInvertY, GamepadCamMaxBeta,
    GamepadCamMaxAlpha;

// Scene rendering and detail (world/), retail fixes (world/, game/).
extern int Shadow, DetailLevel, MaxPolySea, FirstTime;
extern u8 RainEnable, FlagDrawHorizon;
extern void* PtrPolySea;              // sea polygon buffer, null when not allocated
extern int RetailFixes;
extern int RetailFixOn[2];

// Input (platform/): stick dead zone, pointer confinement.
extern int MouseConfine;   // JoystickDeadzone: platform/joystick.h

// Window, presentation and clock (platform/).
extern int VideoFullScreen, DisplayFullScreen, DisplayVSync, DisplayPresentFilter, FixedTimestep;

// Rasteriser (render/).
extern s32 PolyTexFilter;     // 0 off, 1 horizontal, 2 bilinear
extern s32 GfxDitherShading;  // ordered dither of shade rows

// Menus and start-up screens (ui/).
extern int FlagMenuMouse, distribShowSplash;

// Languages and speech, chosen at start-up (platform/ start-up, ui/ texts).
extern int Language, LanguageCD, StoredLanguage, FlagDisplayText;

// Saves (game/).
extern u8 NumVersion;                 // first byte of new save files
extern char PlayerName[100];          // name of the last saved game

// Start-up paths (platform/ start-up) and the main buffer (data/ resource memory).
extern char PathConfigFile[256];      // user directory + "zarn.cfg"
#include "data/memory.h"  // ScreenAux: spare screen; also the configuration buffer
