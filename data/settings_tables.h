#pragma once
// The six settings tables (audio, follow camera, retail fixes, mouse, boot,
// gamepad), their one-run override hooks and the apply hooks this subsystem owns.
#include "data/settings.h"

// Tables and their row counts.
const T_SETTING* Audio_Settings(int* count);
const T_SETTING* FollowCam_Settings(int* count);
const T_SETTING* RetailFix_Settings(int* count);
enum { CONFIGFILE_TABLE_BOOT = 0, CONFIGFILE_TABLE_MOUSE = 1, CONFIGFILE_TABLE_GAMEPAD = 2 };
const T_SETTING* ConfigFile_SettingTable(int index, int* count);  // null for other indices
const T_SETTING* ConfigFile_Setting(const char* key);             // boot-table row, or null
const T_SETTING_DEFAULT_MOVE* FollowCam_DefaultMoves(int* count);
constexpr int kFollowCamDefaultsVersion = 1;                       // "FollowCamDefaults"

void FollowCam_ReadConfig();   // the table, then the default moves
bool FollowCam_WriteConfig();
// Whether a retail fix is in force: RetailFixes 1 (all), or 2 (custom) with
// the fix's own switch on; while a replay lends the fix's row because its
// recording lacked it, that row alone decides.
enum { RETAIL_FIX_FOUND_OBJ_WALK = 0, RETAIL_FIX_TERRAIN_SEAMS = 1, kRetailFixCount = 2 };
bool RetailFix_On(int fix);
void RetailFix_ReadConfig();
bool RetailFix_WriteConfig();
void Audio_RegisterCvars();
void FollowCam_RegisterCvars();
void RetailFix_RegisterCvars();
void ConfigFile_RegisterCvars();  // boot, mouse and gamepad tables

// One-run overrides: the value to use, or -1 when none is active.
int ForcedVSync();           // "--vsync"
int ForcedFixedTimestep();   // "--fixed-timestep"
int ForcedTexFilter();       // EnvTexFilter
int ForcedPresentFilter();   // EnvPresentFilter
extern int EnvTexFilter;       // from "ZARN_TEXFILTER", -1 when unset or invalid
extern int EnvPresentFilter;   // from "ZARN_PRESENT_FILTER", -1 when unset or invalid

// The file's values and origins of the rows that have overrides.
extern int StoredVSync, SourceVSync;
extern int StoredTexFilter, SourceTexFilter;
extern int StoredPresentFilter, SourcePresentFilter;
extern int StoredFixedTimestep, SourceFixedTimestep;

// Apply hooks.
void ApplyDetailLevel(int unused);   // SetDetailLevel as the row's apply hook
// Derives shadow, rain, horizon and sea budget from DetailLevel (a change of
// horizon or sea asks for a full redraw).
void SetDetailLevel();
void ApplyPresentFilter(int v);      // falls back to nearest when the platform refuses
void RetailFix_FixChanged(int v);    // a single fix changed: RetailFixes becomes 2 (custom)

extern int PresentFilterInUse;       // the present filter the platform accepted last
int ConfigFile_PresentFilterInUse();
