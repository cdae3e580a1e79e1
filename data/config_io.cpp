// Reading the whole configuration at start-up and writing back what the program owns.
#include "data/config_io.h"
#include "data/config.h"
#include "data/config_merge.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "platform/folderlock.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/input.h"
#include "platform/screen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

// Filled by ReadKeysOutsideTables. A "Version" key sets distribDeclared to 1 and supplies
// DistribVersion even when its value is 0, so distribDeclared is what tells a declared 0 from an
// unknown one. distribMaster comes from the size of the resource file in both cases.
int DistribVersion, distribDeclared, distribMaster;
const char* const TabLanguage[6] = {"English", "Français", "Deutsch", "Español", "Italiano", "Portugues"};
// Empty until Input_ConnectConfig runs, so each use checks the pointers it needs first.
// Unconnected, the reader skips the bindings and the writer leaves their keys out of the list.
ConfigInputHooks g_configInputHooks;
bool g_ownedConfigRead;
// May be null. When it is null or returns false, no ResolutionX and ResolutionY rows are
// collected, so the file's own pair is not touched.
bool (*g_configResolutionToPersist)(u32* width, u32* height);
ConfigRunHooks g_configRunHooks;

// Must run before ReadConfigFile for the bindings to be read. The list is positional, so it has to
// follow the member order of ConfigInputHooks.
void Input_ConnectConfig() {
    g_configInputHooks = {ReadInputConfig, InitInput, KeyboardBinding, GamepadBinding, SetGamepadBinding,
                          GamepadDefault};
}

namespace {
// The bindings read their values through the configuration's readers.
const bool s_inputReadersHooked =
    (g_inputConfigReaders = {DefFileBufferReadValue2, DefFileBufferReadValue}, true);
}  // namespace

namespace {
const char* const kDistribNames[6] = {"unknown", "veltrane", "veltrane_sud", "qo", "lumeta", "lumeta_asia"};

// Identifies a known copy of the game data by the exact byte size of its resource file; the
// contents are not looked at.
struct RetailMaster {
    u32 size;
    int master;
    int version;  // DistribVersion when "Version" is absent
};
const RetailMaster kRetailMasters[] = {{582473, 1, 0}, {582445, 2, 1}, {289888, 3, 0}};

// Stands in for the spare screen until the main buffer exists.
u8 s_fallbackBuffer[kConfigBufferCapacity];

// Both results start at 0 and stay there when the file is not found or its size is not in the
// table. A file of 582445 bytes gives master 2 and version 1; one byte more gives 0 and 0.
void DetectRetailMaster(int* master, int* version) {
    *master = 0;
    *version = 0;
    char found[256];
    if (!Discover(found, sizeof found, directoriesResDir, "ress.hqr")) return;
    char path[512];
    // No separator is put between the two parts, so directoriesResDir has to end with its own.
    snprintf(path, sizeof path, "%s%s", directoriesResDir, found);
    u32 size = FileSize(path);
    for (const RetailMaster& m : kRetailMasters)
        if (m.size == size) { *master = m.master; *version = m.version; }
}

// Reads two slots per action: action 5 uses "Gamepad5" for slot 0 and "Gamepad5_2" for slot 1.
// CollectOwned builds the same names, and the two must stay in step or saved bindings would not be
// found again.
void ReadGamepadBindings() {
    const ConfigInputHooks& h = g_configInputHooks;
    if (!h.setGamepadBinding || !h.gamepadDefault) return;
    for (int n = 0; n < kConfigActions; n++) {
        for (int slot = 0; slot < 2; slot++) {
            char key[32];
            snprintf(key, sizeof key, slot ? "Gamepad%d_2" : "Gamepad%d", n);
            // The compiled default is put in first, and the reader's result is ignored: a missing
            // or empty key has to leave v alone for the default to survive. An explicit 0 in the
            // file does replace it.
            s32 v = h.gamepadDefault(n, slot);
            DefFileBufferReadValue2(key, &v);
            h.setGamepadBinding(n, slot, v);
        }
    }
    // Comes after the loop so that input is initialised with the complete set of bindings.
    if (h.initInput) h.initInput();
}

void PushVolumes() {
    if (g_settingsAudio.pushVolumes) g_settingsAudio.pushVolumes();
}

// -1 in EnvTexFilter means that the environment gives no override. A number outside 0 to 2, such
// as 3, is ignored and leaves PolyTexFilter as the settings had it.
void ReadTextureFilterEnv() {
    EnvTexFilter = -1;
    const char* env = getenv("ZARN_TEXFILTER");
    if (!env) return;
    int v = atoi(env);
    if (v >= 0 && v <= 2) {
        EnvTexFilter = v;
        PolyTexFilter = v;
    }
}

// Accepts the exact digit or the name in any letter case, so "1" and "Linear" both give 1. Text
// such as "01" matches neither and is reported, with the configured filter kept.
void ReadPresentFilterEnv() {
    EnvPresentFilter = -1;
    const char* env = getenv("ZARN_PRESENT_FILTER");
    if (!env) return;
    static const char* const kDigits[3] = {"0", "1", "2"};
    static const char* const kNames[3] = {"nearest", "linear", "pixelart"};
    for (int i = 0; i < 3; i++) {
        if (!strcmp(env, kDigits[i]) || !strcasecmp(env, kNames[i])) {
            EnvPresentFilter = i;
            DisplayPresentFilter = i;
            return;
        }
    }
    Log_Warn("ZARN_PRESENT_FILTER=%s is not a present filter; expected nearest, linear or pixelart.", env);
}

void ReadKeysOutsideTables() {
    s32 key = DefFileBufferReadValueDefault("ConsoleToggleKey", 69);
    // Only 1 to 511 is accepted as a key: 0 or 600 falls back to 69, the same value a missing key
    // gets.
    if (g_configRunHooks.setConsoleToggleKey)
        g_configRunHooks.setConsoleToggleKey((key >= 1 && key <= 511) ? key : 69);

    // Only the word OFF, in any letter case, turns the text off; a missing key or another word
    // leaves it on. DefString belongs to the last lookup, so it is compared only after this lookup
    // has succeeded.
    FlagDisplayText = !(ReadBufferString("FlagDisplayText") && !strcasecmp(DefString, "OFF"));

    // Detection runs even when the file declares a version, because distribMaster is needed either
    // way.
    int master = 0, detected = 0;
    DetectRetailMaster(&master, &detected);
    distribMaster = master;
    s32 version = 0;
    if (DefFileBufferReadValue2("Version", &version)) {
        DistribVersion = version;
        distribDeclared = 1;
    } else {
        DistribVersion = detected;
        distribDeclared = 0;
    }
    // The default follows the declaration: without the key, the logo shows only if "Version" was
    // present. An explicit value wins in both cases.
    distribShowSplash = DefFileBufferReadValueDefault("ShowDistribLogo", distribDeclared ? 1 : 0) != 0;
}

// The longest int, "-2147483648", takes 12 bytes with its terminator, so 16 are enough.
bool WriteNumber(const char* key, int v) {
    char text[16];
    snprintf(text, sizeof text, "%d", v);
    return DefFileBufferWriteString(key, text);
}

// The bindings of both devices; false when the input module is not connected.
bool CanWriteBindings() {
    const ConfigInputHooks& h = g_configInputHooks;
    return h.keyboardBinding && h.gamepadBinding;
}

// Reloads without the game data layer, which has to be gone before a write because writes are
// refused while a layer is attached. This replaces the current buffer, so DefString and positions
// from earlier lookups should not be relied on afterwards.
bool LoadUserFileAlone() {
    return DefFileBufferInit(PathConfigFile, ConfigIO_Buffer(), kConfigBufferCapacity);
}
}  // namespace

// An index outside 0 to 5 gives "English".
const char* LanguageName(int index) {
    return (index >= 0 && index <= 5) ? TabLanguage[index] : TabLanguage[0];
}

namespace {
// A language text the program did not recognise, with the index that was used in its place, so
// that saving does not replace the user's word.
struct KeptLanguage {
    char text[64];
    int index = -1;   // -1: nothing kept
};
// Slot 0 belongs to "Language", slot 1 to "LanguageCD".
KeptLanguage s_keptLanguage[2];

// The kept text is used only while the setting still has the index it was kept with. With "Polski"
// kept at index 0, saving index 0 writes "Polski" again, while choosing index 2 writes "Deutsch".
const char* LanguageText(int speech, int index) {
    const KeptLanguage& k = s_keptLanguage[speech ? 1 : 0];
    return k.index >= 0 && k.index == index ? k.text : LanguageName(index);
}
}  // namespace

// Null text clears the slot, and a longer text is cut to 63 bytes. The index must be the one the
// setting really holds, or LanguageText will not match it and the kept text is not written.
void Config_KeepUnrecognisedLanguage(int speech, const char* text, int index) {
    KeptLanguage& k = s_keptLanguage[speech ? 1 : 0];
    snprintf(k.text, sizeof k.text, "%s", text ? text : "");
    k.index = text ? index : -1;
}

namespace {
// One level of saved values, not a stack; held tells whether the rest is meaningful.
struct HeldOwned {
    int held = 0;
    int language = 0, languageCD = 0, displayText = 0;
    KeptLanguage kept[2];
    // "LastSave" is the player's name, which a replayed load changes.
    char lastSave[sizeof PlayerName] = {};
};
HeldOwned s_heldOwned;
}  // namespace

ConfigResolutionHold g_configResolutionHold;

// A second hold before the values are given back does nothing, so the values of the first hold,
// taken before anything was borrowed, are not overwritten. This does not stop writes by itself;
// ConfigWritesHeld does that.
void Config_HoldOwnedValues() {
    if (s_heldOwned.held) return;
    s_heldOwned = {1, Language, LanguageCD, FlagDisplayText, {s_keptLanguage[0], s_keptLanguage[1]}, {}};
    memcpy(s_heldOwned.lastSave, PlayerName, sizeof s_heldOwned.lastSave);
    if (g_configResolutionHold.keep) g_configResolutionHold.keep();
}

// Does nothing without a matching hold, so an extra call cannot put empty values in place.
// Clearing held lets the next hold take fresh values.
void Config_GiveBackOwnedValues() {
    if (!s_heldOwned.held) return;
    Language = s_heldOwned.language;
    LanguageCD = s_heldOwned.languageCD;
    FlagDisplayText = s_heldOwned.displayText;
    s_keptLanguage[0] = s_heldOwned.kept[0];
    s_keptLanguage[1] = s_heldOwned.kept[1];
    memcpy(PlayerName, s_heldOwned.lastSave, sizeof PlayerName);
    s_heldOwned.held = 0;
    if (g_configResolutionHold.giveBack) g_configResolutionHold.giveBack();
}

// LoadUserFileAlone passes kConfigBufferCapacity for either buffer, so ScreenAux must be at least
// that large. The configuration text lives there while it is current: anything else written to
// ScreenAux overwrites it, and the file must be loaded again before further lookups.
u8* ConfigIO_Buffer() {
    return ScreenAux ? ScreenAux : s_fallbackBuffer;
}

const char* Distrib_Name(int index) {
    return (index >= 0 && index <= 5) ? kDistribNames[index] : kDistribNames[0];
}

// The layer goes behind the user's text, and the first occurrence of a key wins, so it only
// supplies keys the user's file lacks. Fails when no buffer is current.
bool ConfigIO_AppendGameDataLayer() {
    if (!OrgPtrDef) return false;
    char path[256];
    DiscoverEndingAndAppend(path, directoriesResDir, "zarn.cfg");
    return DefFileBufferAppendFile(path);
}

// Reads from the buffer that is already current, so the caller loads the file and appends any
// layer first. Later steps depend on earlier ones: tables fill the variables, overrides then
// replace them, and only after that are the results handed to the platform.
void ReadConfigFile() {
    int n = 0;
    const T_SETTING* t;

    // What the user's own file held as the settings are read (a text read
    // from memory for want of a file is none): a later write keeps what
    // another run wrote over it since.
    const char* userEnd = LayerStart ? LayerStart - 1 : EndPtrDef;
    // A text taken from memory also has a start and an end, so the size of the file on disk is
    // what tells the two apart. Otherwise a length of 0 is passed on. The byte just before
    // LayerStart is not counted as the user's text.
    const bool fileThere = OrgPtrDef && userEnd > OrgPtrDef && FileSize(FileName) > 0;
    ConfigMerge_KeepLoadedText(OrgPtrDef, fileThere ? (size_t)(userEnd - OrgPtrDef) : 0);

    if (g_configInputHooks.readInputConfig) g_configInputHooks.readInputConfig();
    t = ConfigFile_SettingTable(CONFIGFILE_TABLE_GAMEPAD, &n);
    Settings_ReadConfig(t, n);
    // Follows readInputConfig because it ends by initialising input, which should see the bindings
    // of both devices.
    ReadGamepadBindings();

    t = Audio_Settings(&n);
    Settings_ReadConfig(t, n);
    PushVolumes();

    s32 compress = DefFileBufferReadValueDefault("CompressSave", -1);
    // Only the low byte counts. A missing key gives -1, whose low byte is 255, so it selects 164
    // just as 1 does; 0 selects 36, and so does 256.
    NumVersion = (compress & 0xFF) == 0 ? 36 : 164;
    // An empty value, as in the built-in text's "LastSave:", keeps the present PlayerName.
    if (ReadBufferString("LastSave") && LenDefString > 0) {
        // A longer name is cut to what the save name can hold.
        size_t len = strnlen(DefString, sizeof PlayerName - 1);
        memcpy(PlayerName, DefString, len);
        PlayerName[len] = 0;
    }

    t = ConfigFile_SettingTable(CONFIGFILE_TABLE_BOOT, &n);
    Settings_ReadConfig(t, n);
    if (g_platform.SetFullscreen) g_platform.SetFullscreen(DisplayFullScreen != 0);

    // The environment and the forced vertical sync come after the tables so that they win over the
    // file for this run. ApplyPresentFilter and SetVSync follow them, since they pass on the final
    // values.
    ReadTextureFilterEnv();
    ReadPresentFilterEnv();
    if (ForcedVSync() >= 0) DisplayVSync = ForcedVSync();
    if (g_platform.SetVSync) g_platform.SetVSync(DisplayVSync != 0);
    ApplyPresentFilter(DisplayPresentFilter);

    ReadKeysOutsideTables();

    t = ConfigFile_SettingTable(CONFIGFILE_TABLE_MOUSE, &n);
    Settings_ReadConfig(t, n);
    FollowCam_ReadConfig();
    RetailFix_ReadConfig();
}

// While this is not zero, WriteOwnedConfig and WriteConfigValue return false before they touch the
// file or the buffer.
int ConfigWritesHeld;

namespace {
// Every value the program owns, in the order the file is written.
struct OwnedValues {
    std::vector<ConfigOwnedValue> values;
    void Put(const char* key, const char* value, bool setThisRun = false) {
        values.push_back({key, value, setThisRun});
    }
    void Number(const char* key, int v) {
        char text[16];
        snprintf(text, sizeof text, "%d", v);
        Put(key, text);
    }
    // A static function because the row writer takes a plain callback; the collector itself comes
    // back through user. Returning true reports the row as accepted, since collecting in memory
    // has nothing to refuse.
    static bool PutRow(void* user, const char* key, const char* value, bool setThisRun) {
        static_cast<OwnedValues*>(user)->Put(key, value, setThisRun);
        return true;
    }
    void Table(const T_SETTING* t, int n) { Settings_WriteRows(t, n, PutRow, this); }
    void ConfigTable(int index) {
        int n = 0;
        const T_SETTING* t = ConfigFile_SettingTable(index, &n);
        Table(t, n);
    }
};

// Gathers the values from memory without touching the file or the buffer. The baseline and the
// later write both use this list, so a key added here takes part in both. A value that should not
// be saved must be left out here.
std::vector<ConfigOwnedValue> CollectOwned() {
    OwnedValues o;
    const ConfigInputHooks& h = g_configInputHooks;
    int n = 0;
    if (CanWriteBindings()) {
        o.Number("WinMode", 1);
        for (int a = 0; a < kConfigActions; a++) {
            char key[32];
            // Keys number the slots from 1 but the hook counts from 0: slot 0 of action 3 is
            // "Input3_1" and slot 1 is "Input3_2".
            snprintf(key, sizeof key, "Input%d_1", a);
            o.Number(key, h.keyboardBinding(a, 0));
            snprintf(key, sizeof key, "Input%d_2", a);
            o.Number(key, h.keyboardBinding(a, 1));
        }
    }
    o.ConfigTable(CONFIGFILE_TABLE_GAMEPAD);
    if (CanWriteBindings()) {
        for (int a = 0; a < kConfigActions; a++) {
            char key[32];
            snprintf(key, sizeof key, "Gamepad%d", a);
            o.Number(key, h.gamepadBinding(a, 0));
            snprintf(key, sizeof key, "Gamepad%d_2", a);
            o.Number(key, h.gamepadBinding(a, 1));
        }
    }
    const T_SETTING* audio = Audio_Settings(&n);
    o.Table(audio, n);

    // A language forced for this run leaves the file's language in place.
    int forcedLanguage = g_configRunHooks.forcedLanguage ? g_configRunHooks.forcedLanguage() : -1;
    // With language 2 forced and StoredLanguage 0, an unchanged Language of 2 is saved as 0. If
    // the player picks 3 during the run, it no longer equals the forced one and 3 is saved.
    int language = (forcedLanguage >= 0 && Language == forcedLanguage) ? StoredLanguage : Language;
    o.Put("Language", LanguageText(0, language));
    o.Put("LanguageCD", LanguageText(1, LanguageCD));
    o.Put("LastSave", PlayerName);
    o.ConfigTable(CONFIGFILE_TABLE_BOOT);
    if (g_configRunHooks.consoleToggleKey) o.Number("ConsoleToggleKey", g_configRunHooks.consoleToggleKey());
    u32 w = 0, hgt = 0;
    if (g_configResolutionToPersist && g_configResolutionToPersist(&w, &hgt)) {
        o.Number("ResolutionX", (int)w);
        o.Number("ResolutionY", (int)hgt);
    }
    o.Put("FlagDisplayText", FlagDisplayText ? "ON" : "OFF");
    o.ConfigTable(CONFIGFILE_TABLE_MOUSE);
    const T_SETTING* cam = FollowCam_Settings(&n);
    o.Table(cam, n);
    o.Number("FollowCamDefaults", kFollowCamDefaultsVersion);
    const T_SETTING* fixes = RetailFix_Settings(&n);
    o.Table(fixes, n);
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // list would be copied.
    return std::move(o.values);
}

// Held while the file is read and written back, so that another run's write
// never falls between the two.
struct ConfigFileLock {
    // Taken on construction and released by the destructor, so early returns give the lock back
    // too. Copying the object would release the same handle twice.
    int handle = FolderLock_Take(PathConfigFile);
    ~ConfigFileLock() { FolderLock_Release(handle); }
};
}  // namespace

// Call this once the settings hold the values that later changes are to be measured against.
void Config_TakeBaseline() {
    ConfigMerge_TakeBaseline(CollectOwned());
}

// True only if each chosen write and the final replacement succeeded. The values are collected
// before the lock is taken, which keeps the time it is held short; the load, the choice and the
// replacement all happen under it.
bool WriteOwnedConfig() {
    if (ConfigWritesHeld) {   // a replay runs on borrowed values: nothing is saved
        Log_Info("config: not written while a replay runs");
        return false;
    }
    const std::vector<ConfigOwnedValue> owned = CollectOwned();
    ConfigFileLock lock;
    // The file as it stands now: another run may have written it since.
    if (!LoadUserFileAlone()) return false;
    // Runs parallel to owned, index by index, so neither list may be reordered before
    // ConfigMerge_Written. The choice has to follow the reload to be made against the current
    // file.
    const std::vector<bool> chosen = ConfigMerge_Choose(owned);
    DefFileBufferBeginBatch();
    bool ok = true;
    // The write stands before "&& ok" so that it is still tried after an earlier one failed; the
    // other way round, the first failure would skip the rest.
    for (size_t i = 0; i < owned.size(); i++)
        if (chosen[i]) ok = DefFileBufferWriteString(owned[i].key.c_str(), owned[i].value.c_str()) && ok;

    // The configuration layer has said why a failed batch kept the old file.
    bool replaced = DefFileBufferEndBatch();
    // Reported only after full success, so values that did not reach the file are not recorded as
    // written.
    if (ok && replaced) ConfigMerge_Written(owned, chosen);
    return ok && replaced;
}

// Writes one key at once, outside a batch, and leaves the other owned values unsaved. The buffer
// is reloaded on the way, so a caller must not keep pointers into it across this call.
bool WriteConfigValue(const char* key, int value) {
    if (ConfigWritesHeld) {
        Log_Info("config: %s not written while a replay runs", key);
        return false;
    }
    bool ok;
    {
        // The inner block ends the lock before the layer is added again, as that step only reads
        // the game data's copy.
        ConfigFileLock lock;
        if (!LoadUserFileAlone()) return false;
        ok = WriteNumber(key, value);
        if (ok) {
            char text[16];
            snprintf(text, sizeof text, "%d", value);
            // Marked as set in this run, and recorded only when the write succeeded, with the same
            // text that WriteNumber put in the file.
            ConfigMerge_Written({{key, text, true}}, {true});
        }
    }
    // Loading the user's file alone dropped the layer. It is put back even after a failed write,
    // so that later lookups still find the keys only the game data supplies.
    ConfigIO_AppendGameDataLayer();
    return ok;
}

// The built-in configuration: CR LF between lines, the last
// line without a line end.
const char g_embeddedZarnCfgBytes[] =
    "; Z.A.R.N Configuration file\r\n"
    "\r\n"
    "; Language\r\n"
    ";\r\n"
    "; English\r\n"
    "; Français\r\n"
    "; Deutsch\r\n"
    "; Español\r\n"
    "; Italiano\r\n"
    "; Portugues\r\n"
    "\r\n"
    "Language: English\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "; Spoken Language (CD)\r\n"
    ";\r\n"
    "; English\r\n"
    "; Français\r\n"
    "; Deutsch\r\n"
    "\r\n"
    "LanguageCD: English\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "; Keep Voices on HD (ON/OFF)\r\n"
    "\r\n"
    "FlagKeepVoice: ON\r\n"
    "\r\n"
    "\r\n"
    "\r\n"
    "; Display text during voice playback (ON/OFF)\r\n"
    "\r\n"
    "FlagDisplayText: ON\r\n"
    "\r\n"
    "; Menu mouse (1 = cursor, hover/click; wheel for sliders and save list)\r\n"
    "MenuMouse: 1\r\n"
    "\r\n"
    "; Volume setup\r\n"
    "\r\n"
    "WaveVolume: 127\r\n"
    "VoiceVolume: 112\r\n"
    "MusicVolume: 127\r\n"
    "CDVolume: 66\r\n"
    "MasterVolume: 127\r\n"
    "\r\n"
    "; Compress saves\r\n"
    "; 0 --> No compress saves\r\n"
    "; 1 --> Compress saves\r\n"
    "\r\n"
    "CompressSave: 1\r\n"
    "WinMode: 0\r\n"
    "LastSave:\r\n"
    "Shadow: 3\r\n"
    "AllCameras: 1\r\n"
    "ReverseStereo: 0\r\n"
    "DetailLevel: 3\r\n"
    "\r\n"
    "; Version is declared by the installer that shipped the game data, and read\r\n"
    "; from there. Left out on purpose: a value seeded into a profile would shadow\r\n"
    "; the install underneath it for good. Absent means UNKNOWN_VERSION.\r\n"
    "\r\n"
    "Input0_1: 200\r\n"
    "Input0_2: 72\r\n"
    "Input1_1: 208\r\n"
    "Input1_2: 80\r\n"
    "Input2_1: 203\r\n"
    "Input2_2: 75\r\n"
    "Input3_1: 205\r\n"
    "Input3_2: 77\r\n"
    "Input4_1: 56\r\n"
    "Input4_2: 184\r\n"
    "Input5_1: 29\r\n"
    "Input5_2: 157\r\n"
    "Input6_1: 42\r\n"
    "Input6_2: 54\r\n"
    "Input7_1: 57\r\n"
    "Input7_2: 76\r\n"
    "Input8_1: 44\r\n"
    "Input8_2: 207\r\n"
    "Input9_1: 28\r\n"
    "Input9_2: 156\r\n"
    "Input10_1: 68\r\n"
    "Input10_2: 0\r\n"
    "Input11_1: 35\r\n"
    "Input11_2: 15\r\n"
    "Input12_1: 25\r\n"
    "Input12_2: 0\r\n"
    "Input13_1: 45\r\n"
    "Input13_2: 0\r\n"
    "Input14_1: 63\r\n"
    "Input14_2: 0\r\n"
    "Input15_1: 64\r\n"
    "Input15_2: 0\r\n"
    "Input16_1: 65\r\n"
    "Input16_2: 0\r\n"
    "Input17_1: 66\r\n"
    "Input17_2: 0\r\n"
    "Input18_1: 59\r\n"
    "Input18_2: 0\r\n"
    "Input19_1: 60\r\n"
    "Input19_2: 31\r\n"
    "Input20_1: 61\r\n"
    "Input20_2: 38\r\n"
    "Input21_1: 62\r\n"
    "Input21_2: 24\r\n"
    "Input22_1: 14\r\n"
    "Input22_2: 41\r\n"
    "Input23_1: 78\r\n"
    "Input23_2: 201\r\n"
    "Input24_1: 74\r\n"
    "Input24_2: 209\r\n"
    "Input25_1: 2\r\n"
    "Input25_2: 0\r\n"
    "Input26_1: 3\r\n"
    "Input26_2: 0\r\n"
    "Input27_1: 4\r\n"
    "Input27_2: 0\r\n"
    "Input28_1: 5\r\n"
    "Input28_2: 0\r\n"
    "Input29_1: 6\r\n"
    "Input29_2: 0\r\n"
    "Input30_1: 7\r\n"
    "Input30_2: 0\r\n"
    "Input31_1: 8\r\n"
    "Input31_2: 0\r\n"
    "Input32_1: 49\r\n"
    "Input32_2: 0\r\n"
    "Input33_1: 36\r\n"
    "Input33_2: 0\r\n"
    "Input34_1: 46\r\n"
    "Input34_2: 0\r\n"
    "Input35_1: 33\r\n"
    "Input35_2: 0\r\n"
    "FullScreen: 1\r\n"
    "DisplayFullScreen: 1\r\n"
    "\r\n"
    "; Gamepad (SDL3 positional mapping; 0 = unbound)\r\n"
    "; Virtual scancodes start at K_GAMEPAD_BASE = 1024 (see KEYBOARD_KEYS).\r\n"
    "; No enable flag: if a controller is connected, it works.\r\n"
    "; Movement, Return, dodge and stick deadzone inherit compiled platform defaults.\r\n"
    "; Explicit bindings in existing configurations still override those defaults.\r\n"
    "Gamepad2: 1041\r\n"
    "Gamepad3: 1042\r\n"
    "Gamepad4: 1034\r\n"
    "Gamepad5: 1033\r\n"
    "Gamepad6: 1027\r\n"
    "Gamepad7: 1026\r\n"
    "Gamepad8: 1024\r\n"
    "Gamepad10: 1030\r\n"
    "Gamepad11: 1028\r\n"
    "Gamepad12: 0\r\n"
    "Gamepad14: 0\r\n"
    "Gamepad15: 0\r\n"
    "Gamepad16: 0\r\n"
    "Gamepad17: 0\r\n"
    "Gamepad18: 0\r\n"
    "Gamepad19: 0\r\n"
    "Gamepad20: 0\r\n"
    "Gamepad21: 0\r\n"
    "Gamepad22: 0\r\n"
    "Gamepad22_2: 0\r\n"
    "Gamepad23: 1043\r\n"
    "Gamepad24: 1044\r\n"
    "Gamepad25: 0\r\n"
    "Gamepad26: 0\r\n"
    "Gamepad27: 0\r\n"
    "Gamepad28: 0\r\n"
    "Gamepad29: 0\r\n"
    "Gamepad30: 0\r\n"
    "Gamepad31: 0\r\n"
    "Gamepad32: 1038\r\n"
    "Gamepad33: 1036\r\n"
    "Gamepad34: 1035\r\n"
    "Gamepad35: 1037";
// Leaves out the terminating zero that the string literal adds, so the size covers just the text.
const u32 g_embeddedZarnCfgBytesSize = sizeof g_embeddedZarnCfgBytes - 1;
