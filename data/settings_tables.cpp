// The settings tables, row by row, with their override and apply hooks.
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "data/config_io.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <climits>
#include <strings.h>

// Binds configuration keys and console names to the live variables of the audio, camera, mouse,
// gamepad, display and retail-fix settings, and hands the tables to the settings engine. A read
// fills the live variables, plus the stored and source variables of rows that have them. A console
// change or a replay loan then goes through the row's apply hook, where it has one. One-run
// overrides enter through the Forced functions, which let a write put the file's value back.
// Reading runs no hooks, so values that need applying must be applied separately afterwards.
int EnvTexFilter = -1, EnvPresentFilter = -1;
// Each pair belongs to one overridable row of kBootSettings. Settings_ReadConfig fills both: the
// stored value is what a write puts back while an override is in force, and the source tells a
// console change from a value that was read.
int StoredVSync, SourceVSync;
int StoredTexFilter, SourceTexFilter;
int StoredPresentFilter, SourcePresentFilter;
int StoredFixedTimestep, SourceFixedTimestep;
// Holds the filter really in force, which is 0 after the platform refuses the one asked for, while
// DisplayPresentFilter keeps the user's choice.
int PresentFilterInUse;

// Answers -1 when no hook is installed, which Settings_WriteRows takes as no override. Any value
// of 0 or more counts as one, so a forced 0 (VSync off) is still honoured.
int ForcedVSync() { return g_configRunHooks.forcedVSync ? g_configRunHooks.forcedVSync() : -1; }
int ForcedFixedTimestep() {
    return g_configRunHooks.forcedFixedTimestep ? g_configRunHooks.forcedFixedTimestep() : -1;
}
int ForcedTexFilter() { return EnvTexFilter; }
int ForcedPresentFilter() { return EnvPresentFilter; }

// The argument can be ignored because the engine stores the normalised value in DetailLevel before
// it calls the hook.
void ApplyDetailLevel(int) { SetDetailLevel(); }

// Derives the sea, shadow, rain and horizon switches from DetailLevel. It overwrites Shadow, which
// is also a configuration row of its own, so a Shadow value read from the file lasts until this
// runs.
void SetDetailLevel() {
    // The old horizon and sea values are kept so that the end of the function can tell whether
    // either one changed.
    u8 oldHorizon = FlagDrawHorizon;
    int oldSea = MaxPolySea;
    switch (DetailLevel) {
    case 0: MaxPolySea = 0; Shadow = 1; RainEnable = 0; FlagDrawHorizon = 0; break;
    case 1: MaxPolySea = 0; Shadow = 2; RainEnable = 0; FlagDrawHorizon = 1; break;
    case 2: MaxPolySea = 0; Shadow = 3; RainEnable = 1; FlagDrawHorizon = 1; break;
    default:
        Shadow = 3;
        RainEnable = 1;
        FlagDrawHorizon = 1;
        // Without PtrPolySea the limit keeps its present value, so the sea polygons are not
        // enabled before that pointer is set. Moving from level 2 to 3 then changes neither the
        // sea nor the horizon.
        if (PtrPolySea) MaxPolySea = 1666;
        break;
    }
    // FirstTime is raised for a horizon or sea change alone. Going from level 0 to 1 turns the
    // horizon on and raises it; going from 1 to 2 changes just shadow and rain and leaves it.
    if (oldHorizon != FlagDrawHorizon || oldSea != MaxPolySea) FirstTime = 1;
}

void ApplyVSync(int v) {
    if (g_platform.SetVSync) g_platform.SetVSync(v != 0);
}

// Tries the requested filter and falls back to nearest (0) when the platform refuses it. The
// setting itself is not touched, so the user's choice is still what gets written to the
// configuration.
void ApplyPresentFilter(int v) {
    PresentFilterInUse = v;
    if (!g_platform.SetPresentFilter || g_platform.SetPresentFilter(v)) return;
    // The error text is fetched before the fallback call below, which could replace it. Both a
    // missing GetError and a null result become an empty string, because the log format needs a
    // valid one.
    const char* why = g_platform.GetError ? g_platform.GetError() : "";
    Log_Warn("Present filter %d is not available: %s. Using nearest.", v, why ? why : "");
    g_platform.SetPresentFilter(0);
    PresentFilterInUse = 0;
}

int ConfigFile_PresentFilterInUse() { return PresentFilterInUse; }

// When the user changes one fix, the overall switch moves to 2 (custom), since at 0 or 1
// RetailFix_On would ignore the single value. With RetailFixes at 1, setting fix_terrain_seams to
// 0 makes it 2 and that fix goes off. A replay's loan or give-back must not do this, as it would
// change the user's overall switch.
void RetailFix_FixChanged(int) {
    if (!Settings_Borrowing()) RetailFixes = 2;
}

namespace {
// A SETTING_CLAMP row with both bounds lets every int through unchanged, so such rows have no real
// limit. SETTING_RAW rows carry them too, but Settings_Normalize does not look at the range for
// that kind.
constexpr int kAny = INT_MIN, kAll = INT_MAX;  // "any" range bounds

// The audio rows take effect through the sound code's hooks.
void Audio_jingleVolume(int v) { if (g_settingsAudio.jingleVolume) g_settingsAudio.jingleVolume(v); }
// The hook pointer is tested at each call, not when the table is built, so the sound code can
// install it later. Until then a change just updates the live variable.
void Audio_cdVolume(int v) { if (g_settingsAudio.cdVolume) g_settingsAudio.cdVolume(v); }
void Audio_masterVolume(int v) { if (g_settingsAudio.masterVolume) g_settingsAudio.masterVolume(v); }
void Audio_reverseStereo(int v) { if (g_settingsAudio.reverseStereo) g_settingsAudio.reverseStereo(v); }

// All six rows are marked notRecorded, so a recording does not carry the listener's volumes.
// WaveVolume and VoiceVolume have no apply hook: a change to them just updates the variable. No
// row has a source, so a write reports none of them as set from the console.
const T_SETTING kAudioSettings[] = {
    {.key = "WaveVolume", .cvarName = "snd_wave", .value = &SampleVolume, .kind = SETTING_CLAMP,
     .defaultValue = 97, .minValue = 0, .maxValue = 127, .help = "Sound-effect volume (0-127)", .notRecorded = 1},
    {.key = "VoiceVolume", .cvarName = "snd_voice", .value = &VoiceVolume, .kind = SETTING_CLAMP,
     .defaultValue = 112, .minValue = 0, .maxValue = 127, .help = "Speech volume (0-127)", .notRecorded = 1},
    {.key = "MusicVolume", .cvarName = "snd_music", .value = &JingleVolume, .kind = SETTING_CLAMP,
     .defaultValue = 127, .minValue = 0, .maxValue = 127, .apply = Audio_jingleVolume, .help = "Music volume (0-127)",
     .notRecorded = 1},
    {.key = "CDVolume", .cvarName = "snd_cd", .value = &CDVolume, .kind = SETTING_CLAMP, .defaultValue = 66,
     .minValue = 0, .maxValue = 127, .apply = Audio_cdVolume, .help = "CD audio volume (0-127)", .notRecorded = 1},
    {.key = "MasterVolume", .cvarName = "snd_master", .value = &MasterVolume, .kind = SETTING_CLAMP,
     .defaultValue = 127, .minValue = 0, .maxValue = 127, .apply = Audio_masterVolume,
     .help = "Master volume (0-127), scales the others", .notRecorded = 1},
    {.key = "ReverseStereo", .cvarName = "snd_reverse_stereo", .value = &ReverseStereo, .kind = SETTING_BOOL,
     .defaultValue = 0, .minValue = 0, .maxValue = 1, .apply = Audio_reverseStereo,
     .help = "Swap the left and right sample channels", .notRecorded = 1},
};

// Rows of the follow camera: a flag, or a clamped number, optionally with the
// value from before the setting existed.
#define CAM_FLAG(k, c, v, d, h) \
    {.key = k, .cvarName = c, .value = &v, .kind = SETTING_BOOL, .defaultValue = d, .minValue = 0, .maxValue = 1, .help = h}
// The _B forms add a beforeValue of 0 but leave borrowWhenAbsent at 0, so Settings_BorrowAbsent
// refuses these rows. Designated initialisers must follow the field order of T_SETTING, which is
// why help comes before hasBefore.
#define CAM_FLAG_B(k, c, v, d, h)                                                                                  \
    {.key = k, .cvarName = c, .value = &v, .kind = SETTING_BOOL, .defaultValue = d, .minValue = 0, .maxValue = 1, \
     .help = h, .hasBefore = 1, .beforeValue = 0}
// For numbers outside the range, the nearer bound is used, not the default: FollowCamDriftDivisor
// at 0 becomes 1, and at 500 it becomes 200.
#define CAM_NUM(k, c, v, d, lo, hi, h) \
    {.key = k, .cvarName = c, .value = &v, .kind = SETTING_CLAMP, .defaultValue = d, .minValue = lo, .maxValue = hi, .help = h}
#define CAM_NUM_B(k, c, v, d, lo, hi, h)                                                                              \
    {.key = k, .cvarName = c, .value = &v, .kind = SETTING_CLAMP, .defaultValue = d, .minValue = lo, .maxValue = hi, \
     .help = h, .hasBefore = 1, .beforeValue = 0}

// None of these rows has an apply hook, so a change does no more than store the new value. The
// last row has no key: it gives FollowCamera its console name, while the FollowCamera row of
// kBootSettings reads and writes it. Giving this row a key as well would make two tables write the
// same setting.
const T_SETTING kFollowCamSettings[] = {
    CAM_NUM("FollowCamReengageFrames", "cam_recenter_delay", FollowCamReengageFrames, 60, 0, 600,
            "Frames before auto-cam re-centers after a manual pan"),
    CAM_NUM("FollowCamDriftDivisor", "cam_recenter_drift", FollowCamDriftDivisor, 24, 1, 200,
            "Auto-cam re-center drift divisor (higher = gentler)"),
    CAM_FLAG_B("FollowCamSceneCarry", "cam_scene_carry", FollowCamSceneCarry, 1,
               "Auto cam: start behind the hero in a new outdoor scene, pitch kept"),
    CAM_FLAG_B("FollowCamZoneSkip", "cam_zone_skip", FollowCamZoneSkip, 1,
               "Auto cam: leave scripted shots that only latch unfired while steering"),
    CAM_FLAG_B("FollowCamObstruct", "cam_obstruct", FollowCamObstruct, 1,
               "Auto cam: eased obstruction clearance in place of the classic search"),
    CAM_NUM("FollowCamObstructHurryDivisor", "cam_obstruct_hurry", FollowCamObstructHurryDivisor, 10, 1, 10,
            "cam_obstruct: ease divisor while the hero is hidden (1 = cut, 10 = no hurry)"),
    CAM_FLAG("FollowCamHDRecompose", "cam_hd", FollowCamHDRecompose, 1,
             "Auto cam HD recompose: pull in + steepen at tall render heights"),
    CAM_NUM("FollowCamHDExcessCap", "cam_hd_cap", FollowCamHDExcessCap, 0, 0, kAll,
            "Cap on recompose strength so tall res converges (0 = pure linear; 70 ~= 816p)"),
    CAM_NUM("FollowCamHDPitchGain", "cam_hd_pitch", FollowCamHDPitchGain, 180, kAny, kAll,
            "HD recompose pitch gain (AlphaCam units per 1.0 of k-1)"),
    CAM_NUM("FollowCamHDDistGain", "cam_hd_dist", FollowCamHDDistGain, 27, kAny, kAll,
            "HD recompose distance pull (% of boom per 1.0 of k-1)"),
    CAM_NUM("FollowCamHDLeanGain", "cam_hd_lean", FollowCamHDLeanGain, 45, kAny, kAll,
            "HD recompose forward-lean cut (% per 1.0 of k-1)"),
    CAM_FLAG("FollowCamGround", "cam_ground", FollowCamGround, 1, "Auto cam: smooth terrain ground-clearance lift"),
    CAM_NUM("FollowCamGroundClearance", "cam_ground_clear", FollowCamGroundClearance, 600, 0, 20000,
            "Ground clearance: keep the eye this far above the ground under it"),
    CAM_NUM("FollowCamManualHoldFrames", "cam_manual_hold", FollowCamManualHoldFrames, 45, 0, 600,
            "Frames the pitch/distance auto-assist yields after a manual camera nudge"),
    CAM_FLAG("FollowCamHoldAngle", "cam_hold_angle", FollowCamHoldAngle, 0,
             "Hold the manual camera rotation (free-camera); off = it comes back behind the hero as he walks"),
    CAM_FLAG_B("FollowCamZoneReturn", "cam_zone_return", FollowCamZoneReturn, 1,
               "Auto cam: give a scripted shot's yaw and pitch back when the hero leaves its box"),
    CAM_FLAG_B("FollowCamZoneAnchor", "cam_zone_anchor", FollowCamZoneAnchor, 0,
               "Prototype: hold a latching shot's world yaw while the hero is inside its box"),
    CAM_FLAG_B("FollowCamZoneHeight", "cam_zone_height", FollowCamZoneHeight, 1,
               "Auto cam: keep a scripted shot's eye off the ground (aim higher as the shot did; raise the pitch "
               "over a hill)"),
    CAM_FLAG_B("FollowCamWorldAnchor", "cam_world_anchor", FollowCamWorldAnchor, 1,
               "Auto cam: hold the camera's world direction while the hero turns (off = it turns with him)"),
    CAM_NUM("FollowCamWorldReturn", "cam_world_return", FollowCamWorldReturn, 700, 0, 20000,
            "cam_world_anchor with cam_hold_angle 0: units walked forward that pace the return behind the hero "
            "(0 = none)"),
    CAM_NUM_B("FollowCamEaseMs", "cam_ease_ms", FollowCamEaseMs, 300, 0, 5000,
              "Auto cam: time constant of the turn behind the hero, ms (0 = per-frame lerp, 300 = retail, 600 = "
              "the lerp at 60 fps)"),
    CAM_NUM_B("FollowCamTargetMs", "cam_target_ms", FollowCamTargetMs, 300, 0, 5000,
              "Auto cam: time constant of the look-at point trailing the hero, ms (0 = pinned to him, 300 = "
              "retail)"),
    CAM_NUM_B("FollowCamShotBlendMs", "cam_shot_blend_ms", FollowCamShotBlendMs, 900, 0, 5000,
              "Auto cam and interior follow: blend into and out of a scripted shot or camera zone over this many "
              "ms (0 = cut)"),
    CAM_FLAG_B("FollowCameraInterior", "cam_interior", FollowCamInterior, 0,
               "Interior camera follows the player (1) or stays classic (0)"),
    CAM_FLAG(nullptr, "cam_follow", FollowCamera, 0, "Auto camera (third-person follow) enable"),
};

// Each key must match its row in kFollowCamSettings exactly, because the engine compares with
// strcmp. The new value comes from the row's current default, not from here: a user file at
// version 0 holding FollowCamShotBlendMs 600 moves to 900, while one holding 750 is left alone.
const T_SETTING_DEFAULT_MOVE kFollowCamDefaultMoves[] = {
    {"FollowCamWorldAnchor", 0, 1},
    {"FollowCamHoldAngle", 1, 1},
    {"FollowCamShotBlendMs", 600, 1},
};

// RetailFix_On uses the fix number to index both this table and RetailFixOn, so row i must bind
// RetailFixOn[i] and the fix rows must come before the overall switch. A new fix therefore goes in
// just ahead of RetailFixes. That last row has no apply hook, so setting it directly to 0 or 1 is
// not turned into 2. An out-of-range value such as 7 becomes the default, 1.
const T_SETTING kRetailFixSettings[] = {
    {.key = "RetailFixFoundObjWalk", .cvarName = "fix_found_obj_walk", .value = &RetailFixOn[0],
     .kind = SETTING_BOOL, .defaultValue = 1, .minValue = 0, .maxValue = 1, .apply = RetailFix_FixChanged,
     .help = "Retail fix: a direction held through a found-item popup still moves Jorvel afterwards",
     .hasBefore = 1, .beforeValue = 0},
    {.key = "RetailFixTerrainSeams", .cvarName = "fix_terrain_seams", .value = &RetailFixOn[1],
     .kind = SETTING_BOOL, .defaultValue = 1, .minValue = 0, .maxValue = 1, .apply = RetailFix_FixChanged,
     .help = "Retail fix: hairline seams show between the cubes of the outdoor ground", .hasBefore = 1,
     .beforeValue = 0, .borrowWhenAbsent = 1},
    {.key = "RetailFixes", .cvarName = "fix_retail", .value = &RetailFixes, .kind = SETTING_DEFAULT_IF_OUT,
     .defaultValue = 1, .minValue = 0, .maxValue = 2,
     .help = "Fix retail bugs: 0 no (the original's rules), 1 yes, 2 custom (each fix_ setting decides)",
     .hasBefore = 1, .beforeValue = 0},
};

// MenuMouse has no console name and is reachable through the configuration alone. MouseConfine has
// a beforeValue but is not marked borrowWhenAbsent, so Settings_BorrowAbsent refuses it.
const T_SETTING kMouseSettings[] = {
    {.key = "MenuMouse", .value = &FlagMenuMouse, .kind = SETTING_BOOL, .defaultValue = 1, .minValue = 0,
     .maxValue = 1},
    {.key = "MouseConfine", .cvarName = "mouse_confine", .value = &MouseConfine, .kind = SETTING_CLAMP,
     .defaultValue = 1, .minValue = 0, .maxValue = 2,
     .help = "Keep the cursor in the window: 0 never, 1 fullscreen, 2 always", .notRecorded = 1, .hasBefore = 1,
     .beforeValue = 0},
    CAM_FLAG("MouseCamera", "cam_mouse", FlagMouseCamera, 1, "Mouse camera enable"),
    CAM_FLAG("MouseCameraDrag", "cam_mouse_drag", FlagMouseCameraDrag, 1, "Mouse camera: 1=right-drag, 0=free orbit"),
    CAM_NUM("MouseSensitivityX", "cam_mouse_x", MouseCameraSensX, 4, 1, 10, "Mouse orbit sensitivity (1-10)"),
    CAM_NUM("MouseSensitivityY", "cam_mouse_y", MouseCameraSensY, 4, 1, 10, "Mouse elevation sensitivity (1-10)"),
    CAM_FLAG("MouseInvertY", "cam_mouse_invert", MouseCameraInvertY, 0, "Invert mouse elevation"),
    CAM_NUM("MouseCameraDivisor", "cam_mouse_div", MouseCameraDivisor, 4, 1, 16,
            "Mouse pixel-to-angle divisor (1-16, lower = faster)"),
    CAM_NUM("ManualCameraSmoothing", "cam_smooth", ManualCameraSmoothing, 2, 1, 16,
            "Manual orbit lerp divisor (1 = snap, higher = laggier)"),
    CAM_NUM("FollowCamOrbitGlide", "cam_glide", FollowCamOrbitGlide, 75, 0, 95,
            "Orbit follow-through: % of orbit speed kept per frame after release (0 = stop dead)"),
};

// This is the one table that ConfigFile_Setting searches by key. VSync, TextureFilter,
// PresentFilter and FixedTimestep carry the stored, forced and source fields together;
// Settings_WriteRows needs the first two to keep an override out of the file, and the third to let
// a console change through. FollowCamera still accepts the older AutoCameraCenter key, but is
// written under its new name. Shadow and AllCameras are kept exactly as read.
const T_SETTING kBootSettings[] = {
    {.key = "Shadow", .value = &Shadow, .kind = SETTING_RAW, .defaultValue = 3, .minValue = kAny, .maxValue = kAll,
     .notRecorded = 1},
    {.key = "AllCameras", .value = &AllCameras, .kind = SETTING_RAW, .defaultValue = 1, .minValue = kAny,
     .maxValue = kAll},
    {.key = "FollowCamera", .legacyKey = "AutoCameraCenter", .value = &FollowCamera, .kind = SETTING_DEFAULT_IF_OUT,
     .defaultValue = 0, .minValue = 0, .maxValue = 1},
    {.key = "DetailLevel", .value = &DetailLevel, .kind = SETTING_CLAMP, .defaultValue = 3, .minValue = 0,
     .maxValue = 3, .apply = ApplyDetailLevel},
    {.key = "FullScreen", .value = &VideoFullScreen, .kind = SETTING_DEFAULT_IF_OUT, .defaultValue = 1,
     .minValue = 0, .maxValue = 1, .notRecorded = 1},
    {.key = "DisplayFullScreen", .value = &DisplayFullScreen, .kind = SETTING_DEFAULT_IF_OUT, .defaultValue = 1,
     .minValue = 0, .maxValue = 1, .notRecorded = 1},
    {.key = "VSync", .value = &DisplayVSync, .kind = SETTING_DEFAULT_IF_OUT, .defaultValue = 1, .minValue = 0,
     .maxValue = 1, .stored = &StoredVSync, .forced = ForcedVSync, .apply = ApplyVSync, .source = &SourceVSync,
     .notRecorded = 1},
    {.key = "DitherShading", .cvarName = "gfx_dither", .value = &GfxDitherShading, .kind = SETTING_DEFAULT_IF_OUT,
     .defaultValue = 0, .minValue = 0, .maxValue = 1,
     .help = "Ordered dither on Gouraud shade rows (softens 16-step banding)", .notRecorded = 1},
    {.key = "TextureFilter", .cvarName = "gfx_texfilter", .value = &PolyTexFilter, .kind = SETTING_DEFAULT_IF_OUT,
     .defaultValue = 0, .minValue = 0, .maxValue = 2, .stored = &StoredTexFilter, .forced = ForcedTexFilter,
     .source = &SourceTexFilter, .help = "Texture filtering: 0 off, 1 horizontal, 2 bilinear", .notRecorded = 1},
    {.key = "PresentFilter", .cvarName = "gfx_presentfilter", .value = &DisplayPresentFilter,
     .kind = SETTING_DEFAULT_IF_OUT, .defaultValue = 0, .minValue = 0, .maxValue = 2,
     .stored = &StoredPresentFilter, .forced = ForcedPresentFilter, .apply = ApplyPresentFilter,
     .source = &SourcePresentFilter,
     .help = "Filter stretching the frame to the window: 0 nearest, 1 linear, 2 pixelart", .notRecorded = 1},
    {.key = "FixedTimestep", .value = &FixedTimestep, .kind = SETTING_DEFAULT_IF_OUT, .defaultValue = 16,
     .minValue = 0, .maxValue = 100, .stored = &StoredFixedTimestep, .forced = ForcedFixedTimestep,
     .source = &SourceFixedTimestep, .notRecorded = 1},
};

// Stick values are clamped on reading and on each console change, so a deadzone of 40000 becomes
// 32767. No row here is marked notRecorded, and none has an apply hook.
const T_SETTING kGamepadSettings[] = {
    CAM_NUM("GamepadDeadzone", "pad_deadzone", JoystickDeadzone, 8000, 0, 32767,
            "Gamepad stick deadzone (SDL units 0-32767)"),
    CAM_FLAG("GamepadCameraAnalog", "cam_stick_analog", GamepadCameraAnalog, 1, "Analog right-stick camera in Auto cam"),
    CAM_NUM("GamepadCameraSensX", "cam_stick_x", GamepadCameraSensX, 5, 1, 10, "Right-stick orbit sensitivity (1-10)"),
    CAM_NUM("GamepadCameraSensY", "cam_stick_y", GamepadCameraSensY, 5, 1, 10,
            "Right-stick elevation sensitivity (1-10)"),
    CAM_FLAG("GamepadCameraInvertY", "cam_stick_invert", GamepadCameraInvertY, 0, "Invert right-stick elevation"),
    CAM_NUM("GamepadCamMaxBeta", "cam_stick_max_x", GamepadCamMaxBeta, 36, 1, 200,
            "Right-stick orbit speed ceiling (units/frame at sens 10)"),
    CAM_NUM("GamepadCamMaxAlpha", "cam_stick_max_y", GamepadCamMaxAlpha, 10, 1, 100,
            "Right-stick elevation speed ceiling (units/frame at sens 10)"),
};

// The length is deduced from the array type at compile time, so adding a row needs no change
// elsewhere. Passing a plain pointer does not compile, which rules out a wrong count.
template <size_t N>
constexpr int Count(const T_SETTING (&)[N]) { return (int)N; }

// Callers that want just the rows may pass a null count.
const T_SETTING* Table(const T_SETTING* t, int n, int* count) {
    if (count) *count = n;
    return t;
}
}  // namespace

const T_SETTING* Audio_Settings(int* count) { return Table(kAudioSettings, Count(kAudioSettings), count); }
const T_SETTING* FollowCam_Settings(int* count) {
    return Table(kFollowCamSettings, Count(kFollowCamSettings), count);
}
const T_SETTING* RetailFix_Settings(int* count) {
    return Table(kRetailFixSettings, Count(kRetailFixSettings), count);
}
// An unknown index gives a null table and a count of 0, so a loop over the result does nothing.
const T_SETTING* ConfigFile_SettingTable(int index, int* count) {
    switch (index) {
    case CONFIGFILE_TABLE_BOOT: return Table(kBootSettings, Count(kBootSettings), count);
    case CONFIGFILE_TABLE_MOUSE: return Table(kMouseSettings, Count(kMouseSettings), count);
    case CONFIGFILE_TABLE_GAMEPAD: return Table(kGamepadSettings, Count(kGamepadSettings), count);
    default:
        if (count) *count = 0;
        return nullptr;
    }
}
// Letter case is ignored here, unlike the exact comparison in Settings_MoveDefaults. An unknown or
// null key gives null, which Settings_Borrow and Settings_ApplyFromConsole both accept and ignore.
const T_SETTING* ConfigFile_Setting(const char* key) {
    if (!key) return nullptr;
    for (const T_SETTING& row : kBootSettings)
        if (row.key && !strcasecmp(row.key, key)) return &row;
    return nullptr;
}
const T_SETTING_DEFAULT_MOVE* FollowCam_DefaultMoves(int* count) {
    if (count) *count = (int)(sizeof kFollowCamDefaultMoves / sizeof kFollowCamDefaultMoves[0]);
    return kFollowCamDefaultMoves;
}

// The read must come first: it fills the live values that the default moves compare, and the other
// order would overwrite any moved value with the file's older one.
void FollowCam_ReadConfig() {
    int moves = 0;
    const T_SETTING_DEFAULT_MOVE* mv = FollowCam_DefaultMoves(&moves);
    Settings_ReadConfig(kFollowCamSettings, Count(kFollowCamSettings));
    Settings_MoveDefaults(kFollowCamSettings, Count(kFollowCamSettings), "FollowCamDefaults",
                          kFollowCamDefaultsVersion, mv, moves);
}
// FollowCamDefaults is a version key and not a row, so this call does not write it. The key has to
// reach the file separately, or the same moves are considered again at the next read.
bool FollowCam_WriteConfig() { return Settings_WriteConfig(kFollowCamSettings, Count(kFollowCamSettings)); }
// Without a loan, a fix is on when the overall switch is 1, or when it is 2 and the fix's own
// switch is 1. With RetailFixes at 0 the result is false even if RetailFixOn[fix] is 1.
bool RetailFix_On(int fix) {
    // The range check protects both arrays indexed below, and an unknown fix number simply counts
    // as off.
    if (fix < 0 || fix >= kRetailFixCount) return false;
    // A replay of a recording made before the fix existed runs on the value
    // lent for it alone: the overall switch was not part of that recording.
    if (Settings_BorrowedAbsent(&kRetailFixSettings[fix])) return RetailFixOn[fix] == 1;
    return RetailFixes == 1 || (RetailFixes == 2 && RetailFixOn[fix] == 1);
}

// Reading runs no apply hooks, so loading the single fix values does not push RetailFixes to 2,
// and the overall value from the file stands.
void RetailFix_ReadConfig() { Settings_ReadConfig(kRetailFixSettings, Count(kRetailFixSettings)); }
bool RetailFix_WriteConfig() { return Settings_WriteConfig(kRetailFixSettings, Count(kRetailFixSettings)); }
void Audio_RegisterCvars() { Settings_RegisterCvars(kAudioSettings, Count(kAudioSettings)); }
void FollowCam_RegisterCvars() { Settings_RegisterCvars(kFollowCamSettings, Count(kFollowCamSettings)); }
void RetailFix_RegisterCvars() { Settings_RegisterCvars(kRetailFixSettings, Count(kRetailFixSettings)); }
// These calls do nothing until Settings_RegisterConsoleVar is set, so they must run once the
// console exists. Rows without a console name are skipped; in the boot table just DitherShading,
// TextureFilter and PresentFilter have one.
void ConfigFile_RegisterCvars() {
    Settings_RegisterCvars(kBootSettings, Count(kBootSettings));
    Settings_RegisterCvars(kMouseSettings, Count(kMouseSettings));
    Settings_RegisterCvars(kGamepadSettings, Count(kGamepadSettings));
}
