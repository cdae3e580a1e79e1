#pragma once
// The values of the settings rows, grouped by the subsystem that reads them,
// and the few variables of lower layers the configuration reader uses. The
// configuration defines them (settings_vars.cpp); where a new value must take
// effect in a higher subsystem, that subsystem sets a hook here.
#include "platform/types.h"
#include "platform/joystick.h"

// Sound and music (media/): the volumes are settings held here; the sound
// code makes them take effect through these hooks, which it sets when it
// starts (null: nothing to apply yet).
extern int SampleVolume, VoiceVolume, JingleVolume, CDVolume, MasterVolume, ReverseStereo, FlagKeepVoice;
struct SettingsAudioHooks {
    void (*reverseStereo)(int v);
    void (*masterVolume)(int v);
    void (*jingleVolume)(int v);
    void (*cdVolume)(int v);
    void (*pushVolumes)();   // every volume at once, once the configuration is read
};
extern SettingsAudioHooks g_settingsAudio;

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
extern char PlayerName[101];          // name of the last saved game: up to 100 characters, as a save holds it

// Start-up paths (platform/ start-up) and the main buffer (data/ resource memory).
extern char PathConfigFile[256];      // user directory + "zarn.cfg"
#include "data/memory.h"  // ScreenAux: spare screen; also the configuration buffer
