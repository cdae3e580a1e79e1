// The values of the settings rows: the configuration owns them, the
// subsystems read them (see settings_vars.h).
#include "data/settings_vars.h"
#include "platform/input_links.h"

// --- Sound and music (media/) -------------------------------------------------
// Sound and music: the volumes the sound code applies through g_settingsAudio.
int SampleVolume = 97, VoiceVolume = 112, JingleVolume = 127, CDVolume = 66, MasterVolume = 127, ReverseStereo;
// Voices are kept until the configuration says otherwise: a run that ends
// before it is read deletes nothing.
int FlagKeepVoice = 1;
SettingsAudioHooks g_settingsAudio;

// Rasteriser: texture filter (0 off, 1 horizontal, 2 bilinear) and the
// ordered dither of shade rows.
s32 PolyTexFilter = 0;
s32 GfxDitherShading = 0;

// --- Cameras (world/) ------------------------------------------------------------
int FollowCamReengageFrames = 60, FollowCamDriftDivisor = 24, FollowCamSceneCarry = 1, FollowCamZoneSkip = 1,
    FollowCamObstruct = 1, FollowCamObstructHurryDivisor = 10, FollowCamHDRecompose = 1, FollowCamHDExcessCap = 0,
    FollowCamHDPitchGain = 180, FollowCamHDDistGain = 27, FollowCamHDLeanGain = 45, FollowCamGround = 1,
    FollowCamGroundClearance = 600, FollowCamManualHoldFrames = 45, FollowCamHoldAngle = 0, FollowCamZoneReturn = 1,
    FollowCamZoneAnchor = 0, FollowCamZoneHeight = 1, FollowCamWorldAnchor = 1, FollowCamWorldReturn = 700,
    FollowCamEaseMs = 300, FollowCamTargetMs = 300, FollowCamShotBlendMs = 900, FollowCamInterior = 0,
    FollowCamera = 0, AllCameras = 1;
int FlagMouseCamera = 1, FlagMouseCameraDrag = 1, MouseCameraSensX = 4, MouseCameraSensY = 4, MouseCameraInvertY = 0,
    MouseCameraDivisor = 4, ManualCameraSmoothing = 2, FollowCamOrbitGlide = 75;
int GamepadCameraAnalog = 1, GamepadCameraSensX = 5, GamepadCameraSensY = 5, GamepadCameraInvertY = 0,
    GamepadCamMaxBeta = 36, GamepadCamMaxAlpha = 10;

// --- Scene rendering, detail and retail fixes (world/, game/) --------------------
int Shadow = 3, DetailLevel = 3, MaxPolySea, FirstTime;
u8 RainEnable = 1, FlagDrawHorizon = 1;
void* PtrPolySea;
int RetailFixes = 1;
int RetailFixOn[2] = {1, 1};

// --- Input (platform/) -----------------------------------------------------------
int MouseConfine = 1;

// --- Window, presentation and clock (platform/) ----------------------------------
int VideoFullScreen = 1, DisplayFullScreen = 1, DisplayVSync = 1, DisplayPresentFilter = 0, FixedTimestep = 16;

// --- Rasteriser (render/) --------------------------------------------------------

// --- Menus (ui/) -----------------------------------------------------------------
int FlagMenuMouse = 1, distribShowSplash;

// --- Languages and speech (start-up, ui/) ----------------------------------------
int Language, LanguageCD, StoredLanguage, FlagDisplayText = 1;

// --- Saves (game/) ---------------------------------------------------------------
u8 NumVersion = 164;
char PlayerName[101];

// --- Start-up paths and the main buffer ------------------------------------------
char PathConfigFile[256];

namespace {
// The right stick steers the follow camera when both settings ask for it.
bool StickSteersCamera() { return GamepadCameraAnalog && FollowCamera; }
const bool s_inputHooked = (g_inputLinks.stickSteersCamera = StickSteersCamera, true);
}  // namespace
