/*
 * Exercises the settings rows from file text to live variable and back: reading with the game
 * data's file layered under the user's, normalising, overriding, lending, console changes and
 * writing. The Settings fixture points the engine's global paths at a temporary folder and
 * replaces platform calls with fakes. A typical test calls Load to fill the configuration buffer,
 * runs a reader, changes a live value, calls WriteOwnedConfig and then inspects the file. The
 * later tests also take a baseline after the read, so that a write can be merged with what another
 * run stored meanwhile. Nearly all of this state is global, so the order of restoring matters.
 */
#include <gtest/gtest.h>
#include "data/atomicfile.h"
#include "data/config.h"
#include "data/config_io.h"
#include "data/config_merge.h"
#include "data/directories.h"
#include "data/settings.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "media/media.h"
#include "media/music_stream.h"
#include "platform/platform.h"
#include "tests/config_test_util.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <strings.h>

namespace {
using namespace cfgtest;

// Borrows the engine's own row array; nothing here is copied, so writing through a row's value
// pointer changes the live setting.
struct TableRef {
    const char* name;
    const T_SETTING* rows;
    int count;
};
// Collects the tables by fixed index, because each accessor returns the rows and writes the count
// through its argument. A new table has to be added here and the vector enlarged, or the
// consistency and console tests will not see it.
std::vector<TableRef> AllTables() {
    std::vector<TableRef> t(6);
    t[0].name = "boot";
    t[0].rows = ConfigFile_SettingTable(CONFIGFILE_TABLE_BOOT, &t[0].count);
    t[1].name = "mouse";
    t[1].rows = ConfigFile_SettingTable(CONFIGFILE_TABLE_MOUSE, &t[1].count);
    t[2].name = "gamepad";
    t[2].rows = ConfigFile_SettingTable(CONFIGFILE_TABLE_GAMEPAD, &t[2].count);
    t[3].name = "follow camera";
    t[3].rows = FollowCam_Settings(&t[3].count);
    t[4].name = "audio";
    t[4].rows = Audio_Settings(&t[4].count);
    t[5].name = "retail fixes";
    t[5].rows = RetailFix_Settings(&t[5].count);
    return t;
}
// Searches every table for an exact, case-sensitive key. The returned pointer refers to the
// engine's rows, so it outlives the temporary vector; rows without a key cannot be found this way.
const T_SETTING* Row(const char* key) {
    for (const TableRef& t : AllTables())
        for (int i = 0; i < t.count; i++)
            if (t.rows[i].key && !strcmp(t.rows[i].key, key)) return &t.rows[i];
    ADD_FAILURE() << "no row " << key;
    return nullptr;
}
int Live(const char* key) { return *Row(key)->value; }

// Platform fakes for the calls the reader makes.
int g_fakeFullscreen = -1, g_fakeVSync = -1, g_fakeFilter = -1;
bool g_refuseFilter2;
void FakeSetFullscreen(bool on) { g_fakeFullscreen = on; }
void FakeSetVSync(bool on) { g_fakeVSync = on; }
// A refused call leaves g_fakeFilter alone, so a later value of 0 shows that the fallback to
// nearest really reached the platform.
bool FakeSetPresentFilter(int f) {
    if (g_refuseFilter2 && f == 2) return false;
    g_fakeFilter = f;
    return true;
}
const char* FakeGetError() { return "no pixel art here"; }

// Gives each test its own folder and platform table. Some tests call TearDown and SetUp themselves
// between cases, so both must work repeatedly on one object.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole table is saved before any entry is replaced, so TearDown can restore it with
        // one assignment.
        savedPlatform = g_platform;
        g_platform.SetFullscreen = FakeSetFullscreen;
        g_platform.SetVSync = FakeSetVSync;
        g_platform.SetPresentFilter = FakeSetPresentFilter;
        g_platform.GetError = FakeGetError;
        // -1 stands for "not called yet"; the values the tests expect from these fakes are 0 or
        // higher.
        g_fakeFullscreen = g_fakeVSync = g_fakeFilter = -1;
        g_refuseFilter2 = false;
        dir = MakeTempDir();
        // The trailing slash is needed because file names are appended to res directly, as in res
        // + "zarn.cfg".
        res = dir + "/res/";
        mkdir(res.c_str(), 0700);
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", res.c_str());
        snprintf(PathConfigFile, sizeof PathConfigFile, "%s/zarn.cfg", dir.c_str());
        user = PathConfigFile;
        // Values inherited from the shell that started the tests would override the file values
        // the cases expect.
        unsetenv("ZARN_TEXFILTER");
        unsetenv("ZARN_PRESENT_FILTER");
    }
    void TearDown() override {
        // Comes first because giving a value back runs the row's apply function, which should
        // still meet the fakes. A test that lends a row from its own stack must return it itself,
        // since its locals no longer exist here.
        Settings_ReturnBorrowed();
        g_platform = savedPlatform;
        g_atomicWrite = savedWrite;
        g_configInputHooks = {};
        g_configResolutionToPersist = nullptr;
        Settings_RegisterConsoleVar = nullptr;
        // The forced values live in globals, so leaving one set would override the file in
        // whichever test runs next.
        s_have_vsync = s_vsync = s_have_language = s_language = s_have_fixed_timestep = s_fixed_timestep = 0;
        unsetenv("ZARN_TEXFILTER");
        unsetenv("ZARN_PRESENT_FILTER");
        EnvTexFilter = EnvPresentFilter = -1;
        OrgPtrDef = nullptr;
        directoriesResDir[0] = 0;
        PathConfigFile[0] = 0;
        RemoveTree(dir);
    }
    // Loads the user's file (none when nullopt) with the game data's file as a layer.
    void Load(std::optional<std::string> userText, std::optional<std::string> layerText = std::nullopt) {
        // Both files are removed first, so an absent argument really means no file and nothing
        // from the previous case leaks in. The user's file is read first and the game data's layer
        // is appended to the same buffer, which lets lookups tell the two origins apart.
        remove(user.c_str());
        remove((res + "zarn.cfg").c_str());
        if (userText) WriteFile(user, *userText);
        if (layerText) WriteFile(res + "zarn.cfg", *layerText);
        ASSERT_TRUE(DefFileBufferInit(user.c_str(), ConfigIO_Buffer(), kConfigBufferCapacity));
        if (layerText) { ASSERT_TRUE(ConfigIO_AppendGameDataLayer()); }
    }
    // Runs the complete reader on a user file with no game data layer; tests that need one row
    // table only use Load and call the smaller reader themselves.
    void ReadAll(const std::string& userText) {
        Load(userText);
        ReadConfigFile();
    }
    PlatformApi savedPlatform;
    // Captured when the fixture object is built, before any test body can install a failing
    // writer, and put back in TearDown.
    s32 (*savedWrite)(s32, const void*, u32) = g_atomicWrite;
    std::string dir, res, user;
};

TEST(SettingsEngine, NormalisationByKindAndRange) {
    struct Case {
        int kind, def, lo, hi, in, out;
    };
    // Covers four rules. Out-of-range input takes the default, and the default itself is forced
    // into the range: with 0..2, a default of -5 gives 0 and one of 9 gives 2. Clamping moves to
    // the nearer bound, so 200 in 0..127 gives 127. A boolean turns every non-zero value, -1
    // included, into 1. A raw row ignores its range and passes -12345 through.
    const Case cases[] = {
        {SETTING_DEFAULT_IF_OUT, 1, 0, 1, 5, 1},   {SETTING_DEFAULT_IF_OUT, 1, 0, 1, 0, 0},
        {SETTING_DEFAULT_IF_OUT, 16, 0, 100, 500, 16}, {SETTING_DEFAULT_IF_OUT, 16, 0, 100, -1, 16},
        {SETTING_DEFAULT_IF_OUT, -5, 0, 2, 9, 0},  {SETTING_DEFAULT_IF_OUT, 9, 0, 2, -1, 2},
        {SETTING_CLAMP, 0, 0, 127, 200, 127},      {SETTING_CLAMP, 0, 0, 127, -3, 0},
        {SETTING_CLAMP, 0, 0, 127, 64, 64},        {SETTING_CLAMP, 0, INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {SETTING_BOOL, 0, 0, 1, 7, 1},             {SETTING_BOOL, 0, 0, 1, -1, 1},
        {SETTING_BOOL, 1, 0, 1, 0, 0},             {SETTING_RAW, 3, 0, 1, -12345, -12345},
    };
    for (const Case& c : cases) {
        T_SETTING row{};
        row.kind = c.kind;
        row.defaultValue = c.def;
        row.minValue = c.lo;
        row.maxValue = c.hi;
        EXPECT_EQ(Settings_Normalize(&row, c.in), c.out) << "kind " << c.kind << " in " << c.in;
    }
}

TEST_F(Settings, OutOfRangeFileValuesFollowTheirRows) {
    struct Case {
        const char* text;
        const char* key;
        int expected;
    };
    // The deadzone is clamped while FixedTimestep falls back to its default, so 500 gives 16 and
    // not the upper bound. For FollowCamera the old key AutoCameraCenter counts only when the new
    // key is missing or has no value; the order of the two lines does not matter.
    const Case cases[] = {
        {"GamepadDeadzone: 40000", "GamepadDeadzone", 32767},
        {"DetailLevel: 9", "DetailLevel", 3},
        {"FixedTimestep: 500", "FixedTimestep", 16},
        {"TextureFilter: 3", "TextureFilter", 0},
        {"RetailFixes: 7", "RetailFixes", 1},
        {"MusicVolume: 200", "MusicVolume", 127},
        {"Shadow: -40", "Shadow", -40},
        {"AutoCameraCenter: 1", "FollowCamera", 1},
        {"AutoCameraCenter: 1\r\nFollowCamera: 0", "FollowCamera", 0},
        {"FollowCamera: 0\r\nAutoCameraCenter: 1", "FollowCamera", 0},
        {"FollowCamera:\r\nAutoCameraCenter: 1", "FollowCamera", 1},
        {"", "FollowCamera", 0},
    };
    // The live variable is first set to 424242, which no case expects, so a reader that skips the
    // row cannot pass by leaving an earlier value in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        *Row(c.key)->value = 424242;
        ReadAll(c.text);
        EXPECT_EQ(Live(c.key), c.expected);
    }
}

TEST_F(Settings, OriginsOfLegacyAndLayeredKeys) {
    // source and stored start at -1, which is not an expected result, so the first case also shows
    // that the read fills them.
    int value = 0, source = -1, stored = -1;
    T_SETTING row{};
    row.key = "NewKey";
    row.legacyKey = "OldKey";
    row.value = &value;
    row.kind = SETTING_CLAMP;
    row.defaultValue = 50;
    row.minValue = 0;
    row.maxValue = 100;
    row.stored = &stored;
    row.source = &source;
    struct Case {
        std::optional<std::string> user, layer;
        int value, source;
    };
    // A key with no value still belongs to the file it stands in: the result is the default 50,
    // but the origin is that file. If the old key has a number, that number wins over the empty
    // new key. 900 is clamped to 100 before it is stored, so stored matches the live value and not
    // the text.
    const Case cases[] = {
        {"NewKey: 5", std::nullopt, 5, SETTING_SRC_USER},
        {"", "NewKey: 6", 6, SETTING_SRC_GAMEDATA},
        {"NewKey: 5", "NewKey: 6", 5, SETTING_SRC_USER},
        {"OldKey: 7", std::nullopt, 7, SETTING_SRC_USER},
        {"", "OldKey: 7", 7, SETTING_SRC_GAMEDATA},
        {"OldKey: 7\r\nNewKey: 3", std::nullopt, 3, SETTING_SRC_USER},
        {"NewKey:", std::nullopt, 50, SETTING_SRC_USER},
        {"", "NewKey:", 50, SETTING_SRC_GAMEDATA},
        {"NewKey:\r\nOldKey: 4", std::nullopt, 4, SETTING_SRC_USER},
        {std::nullopt, std::nullopt, 50, SETTING_SRC_DEFAULT},
        {"NewKey: 900", std::nullopt, 100, SETTING_SRC_USER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.value_or("<none>") + " | " + c.layer.value_or("<none>"));
        Load(c.user, c.layer);
        Settings_ReadConfig(&row, 1);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(source, c.source);
    }
}

TEST_F(Settings, OverridesAreUsedButNeverWrittenBack) {
    struct Case {
        const char* key;
        const char* fileText;
        std::function<void()> override;
        int liveAfterRead;
        int fileValue;
        int consoleValue;
    };
    // In each case the console value equals the overridden live value. VSync, for example, is 1 in
    // the file, forced to 0, written back as 1, then set to 0 from the console and written as 0.
    // Comparing numbers could not separate the two writes; the row has to remember where its value
    // came from.
    const Case cases[] = {
        {"VSync", "VSync: 1", [] { s_have_vsync = 1; s_vsync = 0; }, 0, 1, 0},
        {"TextureFilter", "TextureFilter: 1", [] { setenv("ZARN_TEXFILTER", "2", 1); }, 2, 1, 2},
        {"PresentFilter", "PresentFilter: 0", [] { setenv("ZARN_PRESENT_FILTER", "LINEAR", 1); }, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The override must be in place before the read, which is when it is combined with the
        // file's value.
        c.override();
        ReadAll(std::string(c.fileText) + "\r\n");
        EXPECT_EQ(Live(c.key), c.liveAfterRead);
        ASSERT_TRUE(WriteOwnedConfig());
        EXPECT_EQ(DefFileBufferReadValue(c.key), c.fileValue);
        // A change made from the console in the same run is the user's choice.
        Settings_ApplyFromConsole(ConfigFile_Setting(c.key), c.consoleValue);
        ASSERT_TRUE(WriteOwnedConfig());
        EXPECT_EQ(DefFileBufferReadValue(c.key), c.consoleValue);
        // A complete reset is needed between cases, because the forced flags, the environment and
        // the temporary file would otherwise carry over.
        TearDown();
        SetUp();
    }
}

int g_applyCalls, g_applyLast, g_applyWhileBorrowing;
// Adds 1 to the last counter when the call happens inside a lend or a return, so the test can
// compare it with the total number of calls.
void RecordApply(int v) {
    g_applyCalls++;
    g_applyLast = v;
    g_applyWhileBorrowing += Settings_Borrowing();
}

// Traces one value: 20 is lent as 70, then as 500, which is clamped to 100. The second lend must
// not replace the remembered 20, so the count stays at 1. Two lends and one return make three
// apply calls, all with Settings_Borrowing true, and outside those calls it is false again.
TEST_F(Settings, BorrowKeepsTheFirstUserValueAndGivesItBack) {
    int live = 20;
    T_SETTING row{};
    row.key = "BorrowMe";
    row.value = &live;
    row.kind = SETTING_CLAMP;
    row.minValue = 0;
    row.maxValue = 100;
    row.apply = RecordApply;
    g_applyCalls = g_applyWhileBorrowing = 0;
    EXPECT_TRUE(Settings_Borrow(&row, 70));
    EXPECT_TRUE(Settings_Borrow(&row, 500));
    EXPECT_EQ(live, 100);
    EXPECT_EQ(Settings_BorrowedCount(), 1);
    EXPECT_FALSE(Settings_BorrowedAbsent(&row));
    EXPECT_FALSE(Settings_Borrowing());
    // A configuration write stores the user's value, not the lent one.
    Load("BorrowMe: 1\r\n");
    // The buffer says 1, the live variable says 100 and the user's own value is 20; the write has
    // to pick the last of these.
    ASSERT_TRUE(Settings_WriteConfig(&row, 1));
    EXPECT_EQ(DefFileBufferReadValue("BorrowMe"), 20);
    Settings_ReturnBorrowed();
    EXPECT_EQ(live, 20);
    EXPECT_EQ(Settings_BorrowedCount(), 0);
    EXPECT_EQ(g_applyCalls, 3);
    EXPECT_EQ(g_applyWhileBorrowing, 3);
    EXPECT_EQ(g_applyLast, 20);
}

TEST_F(Settings, BorrowTableHolds128Rows) {
    // Both vectors get their full size up front, because the rows hold pointers into values and
    // the borrow table holds pointers to the rows; growing either one would move its elements.
    std::vector<int> values(kSettingsMaxBorrowed + 1, 0);
    std::vector<T_SETTING> rows(kSettingsMaxBorrowed + 1);
    for (size_t i = 0; i < rows.size(); i++) {
        rows[i].value = &values[i];
        rows[i].kind = SETTING_RAW;
    }
    for (int i = 0; i < kSettingsMaxBorrowed; i++) EXPECT_TRUE(Settings_Borrow(&rows[i], 9));
    // With the table full there would be nowhere to remember the old value, so the lend is refused
    // and the live value must stay unchanged.
    EXPECT_FALSE(Settings_Borrow(&rows[kSettingsMaxBorrowed], 9));
    EXPECT_EQ(values[kSettingsMaxBorrowed], 0);
    EXPECT_TRUE(Settings_Borrow(&rows[3], 4));  // already lent: still accepted
    Settings_ReturnBorrowed();
    for (int v : values) EXPECT_EQ(v, 0);
}

// A recording may lack a row that exists now. Lending the seams row as absent sets it to 0 and
// marks it, and an ordinary lend afterwards clears the mark. The return restores the 1 from the
// file, since that was the value before the first lend.
TEST_F(Settings, RetailFixesLentWhenAbsentAndChangedFromConsole) {
    const T_SETTING* seams = Row("RetailFixTerrainSeams");
    const T_SETTING* walk = Row("RetailFixFoundObjWalk");
    const T_SETTING* all = Row("RetailFixes");
    ReadAll("RetailFixes: 1\r\nRetailFixTerrainSeams: 1\r\n");
    EXPECT_FALSE(Settings_BorrowAbsent(walk));  // not lent when absent
    EXPECT_TRUE(Settings_BorrowAbsent(seams));
    EXPECT_TRUE(Settings_BorrowedAbsent(seams));
    EXPECT_EQ(*seams->value, 0);
    EXPECT_EQ(*all->value, 1);  // a borrow is not the player's choice
    EXPECT_TRUE(Settings_Borrow(seams, 1));
    EXPECT_FALSE(Settings_BorrowedAbsent(seams));
    Settings_ReturnBorrowed();
    EXPECT_EQ(*seams->value, 1);
    EXPECT_EQ(*all->value, 1);
    // Turning one fix off from the console while the overall switch is 1 moves that switch to 2,
    // custom; otherwise the individual choice would have no effect.
    Settings_ApplyFromConsole(walk, 0);
    EXPECT_EQ(*all->value, 2);  // custom
}

// Every retail-fix query goes through one rule: the overall switch, the own
// switch in custom mode, and a row lent for a recording that lacked it
// deciding alone (so a replay of an older recording draws as it was made).
TEST_F(Settings, RetailFixInForce) {
    // In the fifth case every switch is 1, yet the lent seams row reads off: its lent value of 0
    // decides alone while the walk fix still follows the overall switch. The last case shows the
    // same row off with everything disabled.
    struct Case {
        int all, walk, seams;
        bool lendSeams;
        bool walkOn, seamsOn;
    } cases[] = {
        {1, 0, 0, false, true, true},   {0, 1, 1, false, false, false}, {2, 1, 0, false, true, false},
        {2, 0, 1, false, false, true},  {1, 1, 1, true, true, false},   {0, 1, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.all) + " " + std::to_string(c.walk) + std::to_string(c.seams) +
                     (c.lendSeams ? " lent" : ""));
        RetailFixes = c.all;
        RetailFixOn[0] = c.walk;
        RetailFixOn[1] = c.seams;
        if (c.lendSeams) ASSERT_TRUE(Settings_BorrowAbsent(Row("RetailFixTerrainSeams")));
        EXPECT_EQ(RetailFix_On(RETAIL_FIX_FOUND_OBJ_WALK), c.walkOn);
        EXPECT_EQ(RetailFix_On(RETAIL_FIX_TERRAIN_SEAMS), c.seamsOn);
        // Must happen before the next case assigns the switches directly, or the later return
        // would overwrite them with this case's value.
        Settings_ReturnBorrowed();
    }
    EXPECT_FALSE(RetailFix_On(-1));
    EXPECT_FALSE(RetailFix_On(kRetailFixCount));
    // The fixture does not save these switches, so they are turned on again by hand for the tests
    // that follow.
    RetailFixes = 1;
    RetailFixOn[0] = RetailFixOn[1] = 1;
}

TEST_F(Settings, FollowCameraDefaultsMoveOnlyInOlderUserFiles) {
    struct Case {
        const char* name;
        std::optional<std::string> user, layer;
        int shotBlend;
        const char* logLine;  // nullptr: nothing moved
    };
    // 600 is an older default of the shot blend and 900 the current one. The value moves only if
    // the user's own file holds it and that file has no FollowCamDefaults of at least 1. A version
    // in the layer does not count, and an old value in the layer stays. 650 was never such a
    // default, so it is kept as a choice.
    const Case cases[] = {
        {"old user file", "FollowCamShotBlendMs: 600\r\n", std::nullopt, 900,
         "[cam] zarn.cfg held 1 Auto camera setting(s) at an older default: moved to the current one (world anchor "
         "1, hold angle 0, shot blend 900 ms)"},
        {"all three", "FollowCamShotBlendMs: 600\r\nFollowCamWorldAnchor: 0\r\nFollowCamHoldAngle: 1\r\n",
         std::nullopt, 900, "held 3 Auto camera setting(s)"},
        {"current user file", "FollowCamDefaults: 1\r\nFollowCamShotBlendMs: 600\r\n", std::nullopt, 600, nullptr},
        {"version zero", "FollowCamDefaults: 0\r\nFollowCamShotBlendMs: 600\r\n", std::nullopt, 900, "held 1"},
        {"only in the layer", "", "FollowCamShotBlendMs: 600\r\n", 600, nullptr},
        {"version only in the layer", "FollowCamShotBlendMs: 600\r\n", "FollowCamDefaults: 1\r\n", 900, "held 1"},
        {"other value", "FollowCamShotBlendMs: 650\r\n", std::nullopt, 650, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.user, c.layer);
        testing::internal::CaptureStderr();
        FollowCam_ReadConfig();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Live("FollowCamShotBlendMs"), c.shotBlend);
        // The first case spells out the whole message and the others just the count, so a change
        // to the wording needs one edit here.
        if (c.logLine) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("[cam]"), std::string::npos) << log;
        }
    }
}

// The rows themselves: unique keys and console names, sane ranges, and every
// keyed row survives a write and a read.
TEST_F(Settings, EveryTableRowIsConsistentAndRoundTrips) {
    std::set<std::string> keys, cvars;
    std::vector<const T_SETTING*> keyed;
    for (const TableRef& t : AllTables()) {
        ASSERT_NE(t.rows, nullptr) << t.name;
        for (int i = 0; i < t.count; i++) {
            const T_SETTING& r = t.rows[i];
            std::string where = std::string(t.name) + " row " + std::to_string(i);
            EXPECT_NE(r.value, nullptr) << where;
            EXPECT_TRUE(r.key || r.cvarName) << where;
            EXPECT_GE(r.kind, 0) << where;
            EXPECT_LE(r.kind, 3) << where;
            EXPECT_LE(r.minValue, r.maxValue) << where;
            // A default that its own rule would change could not survive a write followed by a
            // read.
            EXPECT_EQ(Settings_Normalize(&r, r.defaultValue), r.defaultValue) << where;
            if (r.hasBefore) { EXPECT_EQ(Settings_Normalize(&r, r.beforeValue), r.beforeValue) << where; }
            if (r.borrowWhenAbsent) { EXPECT_TRUE(r.hasBefore) << where; }
            if (r.cvarName) { EXPECT_TRUE(r.help && *r.help) << where; }
            // The three pointers work as a group: the stored value, the forced value and the
            // origin are needed together to keep an override out of the file. A row has all of
            // them or none.
            if (r.stored || r.forced || r.source) { EXPECT_TRUE(r.stored && r.forced && r.source) << where; }
            // Current and legacy keys share one set and are compared in lower case, so a new key
            // may not repeat an old one even with different capitals.
            for (const char* k : {r.key, r.legacyKey}) {
                if (!k) continue;
                std::string lower = k;
                for (char& ch : lower) ch = (char)tolower((unsigned char)ch);
                EXPECT_TRUE(keys.insert(lower).second) << "duplicate key " << k;
            }
            if (r.cvarName) { EXPECT_TRUE(cvars.insert(r.cvarName).second) << "duplicate console name " << r.cvarName; }
            if (r.key) keyed.push_back(&r);
        }
    }
    // A value different from the default in every keyed row.
    auto other = [](const T_SETTING* r) {
        // Steps down from a default at the upper bound and up otherwise, so a 0..1 switch with
        // default 1 yields 0. The check near the end that the value differs from the default
        // guards this choice.
        int v = r->defaultValue == r->maxValue ? r->defaultValue - 1 : r->defaultValue + 1;
        return Settings_Normalize(r, v);
    };
    Load("");
    for (const T_SETTING* r : keyed) *r->value = other(r);
    ASSERT_TRUE(WriteOwnedConfig());
    // Every live value goes back to its default and the file is loaded from disk again, so the
    // values found below can come only from the written text.
    for (const T_SETTING* r : keyed) *r->value = r->defaultValue;
    ASSERT_TRUE(DefFileBufferInit(user.c_str(), ConfigIO_Buffer(), kConfigBufferCapacity));
    for (const TableRef& t : AllTables()) Settings_ReadConfig(t.rows, t.count);
    for (const T_SETTING* r : keyed) {
        EXPECT_EQ(*r->value, other(r)) << r->key;
        EXPECT_NE(*r->value, r->defaultValue) << r->key;
    }
    // Legacy keys are read, never written.
    for (const T_SETTING* r : keyed)
        if (r->legacyKey) { EXPECT_FALSE(ReadBufferString(r->legacyKey)) << r->legacyKey; }
}

TEST_F(Settings, KeysOutsideTheTables) {
    struct Case {
        std::string text;
        std::function<int()> actual;
        int expected;
    };
    // Volumes scale by the master out of 127: 100 * 66 / 127 is 51.97 and is cut to 51. Display
    // text is turned off by the word off in either case, while a 0 leaves it on. The console key
    // accepts 511 but falls back to 69 for 0 and 512, and 3AH is read as hexadecimal, giving 58.
    // CompressSave 256 acts like 0.
    const Case cases[] = {
        {"CompressSave: 0", [] { return (int)NumVersion; }, 36},
        {"CompressSave: 256", [] { return (int)NumVersion; }, 36},
        {"CompressSave: 1", [] { return (int)NumVersion; }, 164},
        {"", [] { return (int)NumVersion; }, 164},
        {"FlagDisplayText: off", [] { return FlagDisplayText; }, 0},
        {"FlagDisplayText: OFF", [] { return FlagDisplayText; }, 0},
        {"FlagDisplayText: 0", [] { return FlagDisplayText; }, 1},
        {"", [] { return FlagDisplayText; }, 1},
        {"ConsoleToggleKey: 0", [] { return s_toggle_scancode; }, 69},
        {"ConsoleToggleKey: 512", [] { return s_toggle_scancode; }, 69},
        {"ConsoleToggleKey: 511", [] { return s_toggle_scancode; }, 511},
        {"ConsoleToggleKey: 3AH", [] { return s_toggle_scancode; }, 58},
        {"MasterVolume: 100\r\nMusicVolume: 127", [] { return streamVolume; }, 100},
        {"MasterVolume: 100\r\nCDVolume: 66", [] { return cdVolume; }, 51},
        {"MasterVolume: 90", [] { return sampleVolume; }, 91},
        {"ReverseStereo: 5", [] { return inverseStereo.load(); }, 1},
        {"DisplayFullScreen: 0", [] { return g_fakeFullscreen; }, 0},
        {"VSync: 0", [] { return g_fakeVSync; }, 0},
        {"PresentFilter: 1", [] { return g_fakeFilter; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReadAll(c.text + "\r\n");
        EXPECT_EQ(c.actual(), c.expected);
    }
    // A key with no value must leave the name already in memory alone, so a recognisable one is
    // placed there first.
    snprintf(PlayerName, sizeof PlayerName, "keep");
    ReadAll("LastSave:\r\n");
    EXPECT_STREQ(PlayerName, "keep");
    // Cut to the longest name a save holds (100 characters), so that the
    // name of any save comes back whole.
    ReadAll("LastSave: " + std::string(150, 'n') + "\r\n");
    EXPECT_EQ(std::string(PlayerName), std::string(100, 'n'));
}

TEST_F(Settings, EditionFromTheSizeOfTheResourceArchive) {
    struct Case {
        long size;  // -1: no archive
        const char* text;
        int master, version, declared, splash;
        const char* name;
    };
    // The archive's size alone picks the master, and it supplies the version when the file names
    // none. A Version key replaces that version and sets the declared flag. The splash follows the
    // declared flag unless ShowDistribLogo is given, which wins in both directions.
    const Case cases[] = {
        {582445, "", 2, 1, 0, 0, "veltrane"},
        {582445, "Version: 4", 2, 4, 1, 1, "lumeta"},
        {582445, "Version: 4\r\nShowDistribLogo: 0", 2, 4, 1, 0, "lumeta"},
        {582445, "ShowDistribLogo: 1", 2, 1, 0, 1, "veltrane"},
        {582473, "", 1, 0, 0, 0, "unknown"},
        {289888, "", 3, 0, 0, 0, "unknown"},
        {1234, "", 0, 0, 0, 0, "unknown"},
        {-1, "Version: 9", 0, 9, 1, 1, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + c.text);
        std::string archive = res + "ress.hqr";
        remove(archive.c_str());
        // WriteFile creates an empty archive and truncate then extends it to the exact size; the
        // content does not matter because these cases vary only the length. Size 0 or more creates
        // the file, -1 leaves it missing.
        if (c.size >= 0) { ASSERT_EQ(truncate((WriteFile(archive, ""), archive).c_str(), c.size), 0); }
        ReadAll(std::string(c.text) + "\r\n");
        EXPECT_EQ(distribMaster, c.master);
        EXPECT_EQ(DistribVersion, c.version);
        EXPECT_EQ(distribDeclared, c.declared);
        EXPECT_EQ(distribShowSplash, c.splash);
        EXPECT_STREQ(Distrib_Name(DistribVersion), c.name);
    }
}

TEST_F(Settings, FiltersFromTheEnvironment) {
    struct Case {
        const char* var;
        const char* value;
        int present, tex;  // resulting DisplayPresentFilter and PolyTexFilter
        bool warns;
    };
    // The present filter accepts a name in any case or the plain digit. "01" is neither, so the
    // file's 0 stays and a warning is logged. An out-of-range texture filter such as 5 is ignored
    // without that warning, leaving the file's 1.
    const Case cases[] = {
        {"ZARN_PRESENT_FILTER", "LINEAR", 1, 1, false}, {"ZARN_PRESENT_FILTER", "2", 2, 1, false},
        {"ZARN_PRESENT_FILTER", "pixelart", 2, 1, false}, {"ZARN_PRESENT_FILTER", "01", 0, 1, true},
        {"ZARN_PRESENT_FILTER", "", 0, 1, true},         {"ZARN_TEXFILTER", "2", 0, 2, false},
        {"ZARN_TEXFILTER", "5", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.var) + "=" + c.value);
        setenv(c.var, c.value, 1);
        testing::internal::CaptureStderr();
        ReadAll("PresentFilter: 0\r\nTextureFilter: 1\r\n");
        std::string log = testing::internal::GetCapturedStderr();
        // Removed before the next case, which may set the other variable and expects this one to
        // have no influence.
        unsetenv(c.var);
        EXPECT_EQ(DisplayPresentFilter, c.present);
        EXPECT_EQ(PolyTexFilter, c.tex);
        EXPECT_EQ(log.find("is not a present filter; expected nearest, linear or pixelart.") != std::string::npos,
                  c.warns)
            << log;
    }
    // A filter the platform refuses falls back to nearest; the setting itself stays.
    g_refuseFilter2 = true;
    testing::internal::CaptureStderr();
    ReadAll("PresentFilter: 2\r\n");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Present filter 2 is not available: no pixel art here. Using nearest."), std::string::npos);
    // The filter in use and the setting are kept apart: the platform runs with 0 while the setting
    // remains 2, so the user's choice is not lost because this machine cannot honour it.
    EXPECT_EQ(ConfigFile_PresentFilterInUse(), 0);
    EXPECT_EQ(g_fakeFilter, 0);
    EXPECT_EQ(DisplayPresentFilter, 2);
}

TEST_F(Settings, DetailLevelDerivesTheRenderingSwitches) {
    // Just a non-null address to stand for an allocated sea buffer; the level 3 cases compare it
    // with a null one.
    static char sea[1];
    struct Case {
        int level;
        void* seaBuffer;
        int shadow, rain, horizon, maxSea;
    };
    // Shadow is the level plus one, capped at 3; the horizon starts at level 1 and rain at level
    // 2. The sea limit becomes 1666 at level 3 only when a buffer exists, otherwise the 7 set
    // below stays. Lower levels set it to 0.
    const Case cases[] = {
        {0, sea, 1, 0, 0, 0}, {1, sea, 2, 0, 1, 0}, {2, sea, 3, 1, 1, 0}, {3, sea, 3, 1, 1, 1666}, {3, nullptr, 3, 1, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        PtrPolySea = c.seaBuffer;
        MaxPolySea = 7;
        FlagDrawHorizon = 1;
        FirstTime = 0;
        DetailLevel = c.level;
        ApplyDetailLevel(-1);
        EXPECT_EQ(Shadow, c.shadow);
        EXPECT_EQ(RainEnable, c.rain);
        EXPECT_EQ(FlagDrawHorizon, c.horizon);
        EXPECT_EQ(MaxPolySea, c.maxSea);
        // A redraw is requested only when the horizon or the sea limit moved from the starting 1
        // and 7. Level 3 without a buffer changes neither, so FirstTime stays 0 there.
        EXPECT_EQ(FirstTime, (c.horizon != 1 || c.maxSea != 7) ? 1 : 0);
    }
    PtrPolySea = nullptr;
}

// Fake bindings for the input module's hooks.
int g_padBindings[36][2];
// The bindings sit in a global array so that the hook lambdas, which capture nothing, can write to
// them.
void ClearPad() { memset(g_padBindings, 0, sizeof g_padBindings); }

TEST_F(Settings, OwnedConfigurationIsWrittenInItsFixedOrder) {
    // The formulas give each binding a number that can be recognised in the file: keyboard action
    // 35, slot 1, is 100 + 70 + 1 = 171, and the same gamepad binding is 1024 + 35 + 1 = 1060.
    // Slots count from 0 here, while the file writes them as _1 and _2 for keys and as no suffix
    // and _2 for the gamepad.
    g_configInputHooks.keyboardBinding = [](int a, int s) { return 100 + a * 2 + s; };
    g_configInputHooks.gamepadBinding = [](int a, int s) { return 1024 + a + s; };
    g_configInputHooks.setGamepadBinding = [](int a, int s, int code) { g_padBindings[a][s] = code; };
    g_configInputHooks.gamepadDefault = [](int a, int s) { return s ? 0 : 2000 + a; };
    g_configResolutionToPersist = [](u32* w, u32* h) { *w = 1024; *h = 480; return true; };
    Language = 1;
    LanguageCD = 2;
    // The stored language is English while the live one is forced to another, so the first write
    // below must keep the English line.
    StoredLanguage = 0;
    s_have_language = 1;
    s_language = 1;  // forced French for this run
    snprintf(PlayerName, sizeof PlayerName, "hero save");
    Load("; kept comment\r\nLanguage: English\r\nFollowCamDefaults: 0\r\n");
    ASSERT_TRUE(WriteOwnedConfig());
    std::string text = ReadFile(user);
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"res", "zarn.cfg"}));
    // rfind with position 0 matches only at the start of the text, so this checks that the comment
    // and the existing keys keep their places and that the version is updated in its own line.
    EXPECT_EQ(text.rfind("; kept comment\r\nLanguage: English\r\nFollowCamDefaults: 1\r\n", 0), 0u) << text;
    const char* order[] = {"\r\nWinMode: 1\r\n", "\r\nInput0_1: 100\r\n", "\r\nInput35_2: 171\r\n",
                           "\r\nGamepadDeadzone: ", "\r\nGamepad0: 1024\r\n", "\r\nGamepad35_2: 1060\r\n",
                           "\r\nWaveVolume: ", "\r\nLanguageCD: Deutsch\r\n", "\r\nLastSave: hero save\r\n",
                           "\r\nShadow: ", "\r\nFixedTimestep: ", "\r\nConsoleToggleKey: ",
                           "\r\nResolutionX: 1024\r\n", "\r\nResolutionY: 480\r\n", "\r\nFlagDisplayText: ",
                           "\r\nMenuMouse: ", "\r\nFollowCamReengageFrames: ", "\r\nRetailFixFoundObjWalk: ",
                           "\r\nRetailFixes: "};
    size_t last = 0;
    // Each text is searched from the beginning and must lie after the one before it. The leading
    // line break ties a key to the start of its line, so Gamepad0 cannot match inside a longer
    // name.
    for (const char* k : order) {
        size_t at = text.find(k);
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GT(at, last) << k;
        last = at;
    }
    EXPECT_EQ(text.find("AutoCameraCenter"), std::string::npos);
    EXPECT_EQ(text.find("cam_follow"), std::string::npos);
    // Read back: gamepad bindings go through the hooks, missing ones take the defaults.
    ClearPad();
    // The text is cut just before Gamepad7, so action 6 still reads its written 1031 in the second
    // slot while action 7 has no line and takes the hook's default, 2007.
    Load(text.substr(0, text.find("\r\nGamepad7:")));
    ReadConfigFile();
    EXPECT_EQ(g_padBindings[6][1], 1024 + 6 + 1);
    EXPECT_EQ(g_padBindings[7][0], 2007);
    // The language switch of the menus is written as chosen.
    s_have_language = 0;
    // With no forced language, the live value counts as the user's own choice and replaces the
    // English line.
    Load(text);
    ASSERT_TRUE(WriteOwnedConfig());
    EXPECT_NE(ReadFile(user).find("\r\nLanguage: Français\r\n"), std::string::npos);
}

// A player name that cannot be written (a control byte from a damaged or
// foreign save) costs only "LastSave": the changed settings are kept.
TEST_F(Settings, AnUnwritableSaveNameKeepsTheOtherSettings) {
    Load("MenuMouse: 0\r\nLastSave: old\r\n");
    // The fixture does not restore this switch or the player name, so the test keeps copies and
    // puts them back at the end.
    const int savedMouse = FlagMenuMouse;
    char savedName[sizeof PlayerName];
    memcpy(savedName, PlayerName, sizeof savedName);
    FlagMenuMouse = 1;
    // The escape ends at the n because that is not a hexadecimal digit; a following letter from a
    // to f would become part of the number.
    snprintf(PlayerName, sizeof PlayerName, "bad\x1bname");
    testing::internal::CaptureStderr();
    WriteOwnedConfig();
    testing::internal::GetCapturedStderr();
    const std::string text = ReadFile(user);
    EXPECT_NE(text.find("MenuMouse: 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("LastSave: old\r\n"), std::string::npos) << text;
    FlagMenuMouse = savedMouse;
    memcpy(PlayerName, savedName, sizeof savedName);
}

// With the hooks empty the writer has no bindings to ask for. It must leave the existing Input
// line as it is, add no gamepad lines, and write no resolution because that callback is null too.
TEST_F(Settings, OwnedConfigurationWithoutInputModuleKeepsBindings) {
    Load("WinMode: 0\r\nInput0_1: 200\r\n");
    ASSERT_TRUE(WriteOwnedConfig());
    std::string text = ReadFile(user);
    EXPECT_EQ(text.rfind("WinMode: 0\r\nInput0_1: 200\r\n", 0), 0u);
    EXPECT_EQ(text.find("Gamepad0:"), std::string::npos);
    EXPECT_EQ(text.find("ResolutionX"), std::string::npos);
}

TEST_F(Settings, FailedOwnedWriteKeepsThePreviousFile) {
    const std::string before = "MenuMouse: 0\r\n";
    Load(before);
    // Reports 64 bytes for a larger request and a failure for 64 or fewer, without storing
    // anything. A writer that continues after a partial write therefore seems to progress before
    // it meets the error.
    g_atomicWrite = [](s32, const void*, u32 n) -> s32 { return n > 64 ? 64 : -1; };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteOwnedConfig());
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string told = "Config     '" + user + "' could not be rewritten: the settings changed in this run are not saved\n";
    EXPECT_NE(log.find(told), std::string::npos) << log;
    // The first and the last match are at the same position exactly when the message occurs once.
    EXPECT_EQ(log.find(told), log.rfind(told)) << "said once\n" << log;
    g_atomicWrite = savedWrite;
    EXPECT_EQ(ReadFile(user), before);
    // Apart from the resource folder, the configuration file must be the only entry left, so a
    // failed write may not leave a temporary file behind.
    EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"res", "zarn.cfg"}));
}

TEST_F(Settings, SingleValueWriteKeepsTheGameDataLayer) {
    Load("FixedTimestep: 16\r\n", "FixedTimestep: 30\r\nFromGameData: 5\r\n");
    EXPECT_TRUE(WriteConfigValue("FixedTimestep", 0));
    // The user's file receives its own key and nothing from the layer, although both share the
    // buffer. The layer has to be attached again afterwards, so FromGameData is still found with
    // origin 2, the game data.
    EXPECT_EQ(ReadFile(user), "FixedTimestep: 0\r\n");
    EXPECT_TRUE(LayersAttached);
    EXPECT_EQ(DefFileBufferReadValue("FixedTimestep"), 0);
    EXPECT_EQ(DefFileBufferKeyOrigin("FromGameData"), 2);
    EXPECT_EQ(ReadFile(res + "zarn.cfg"), "FixedTimestep: 30\r\nFromGameData: 5\r\n");
}

// Records one registration call. user carries the settings row as an untyped pointer, and the
// change callback expects that same pointer back.
struct Registered {
    std::string name;
    int* value;
    int type;
    SettingsCvarChangeFn onChange;
    void* user;
};
std::vector<Registered> g_registered;

TEST_F(Settings, ConsoleVariablesComeFromRowsWithConsoleNames) {
    g_registered.clear();
    Audio_RegisterCvars();  // no console yet: nothing happens
    EXPECT_TRUE(g_registered.empty());
    Settings_RegisterConsoleVar = [](const char* name, int* value, int type, SettingsCvarChangeFn fn, void* user,
                                     const char*) { g_registered.push_back({name, value, type, fn, user}); };
    Audio_RegisterCvars();
    FollowCam_RegisterCvars();
    RetailFix_RegisterCvars();
    ConfigFile_RegisterCvars();
    size_t expected = 0;
    // Counts the rows with a console name, so a table whose register function is not called above
    // makes the totals differ.
    for (const TableRef& t : AllTables())
        for (int i = 0; i < t.count; i++) expected += t.rows[i].cvarName != nullptr;
    ASSERT_EQ(g_registered.size(), expected);
    for (const Registered& r : g_registered) {
        const T_SETTING* row = (const T_SETTING*)r.user;
        EXPECT_EQ(r.name, row->cvarName);
        EXPECT_EQ(r.value, row->value);
        // A variable counts as a flag when its row is boolean or when its range is exactly 0 to 1;
        // the console gets type 1 for those and 0 for other integers.
        bool flag = row->kind == SETTING_BOOL || (row->minValue == 0 && row->maxValue == 1);
        EXPECT_EQ(r.type, flag ? 1 : 0) << r.name;
    }
    // A console change is normalised, marks the origin and applies.
    for (const Registered& r : g_registered) {
        if (r.name != "gfx_presentfilter") continue;
        g_refuseFilter2 = false;
        // 7 lies outside the row's range and ends as its default, 0. The following 1 is accepted
        // and has to reach the live variable, the recorded origin and the platform.
        r.onChange(r.user, 7);
        EXPECT_EQ(DisplayPresentFilter, 0);
        r.onChange(r.user, 1);
        EXPECT_EQ(DisplayPresentFilter, 1);
        EXPECT_EQ(SourcePresentFilter, SETTING_SRC_CONSOLE);
        EXPECT_EQ(g_fakeFilter, 1);
    }
}

TEST(ConfigTemplate, BuiltInTextReadsAsAConfiguration) {
    // Built from pointer and size, so the text does not need a terminating zero.
    std::string text(g_embeddedZarnCfgBytes, g_embeddedZarnCfgBytesSize);
    EXPECT_EQ(text.rfind("; Z.A.R.N Configuration file\r\n\r\n; Language\r\n;\r\n", 0), 0u);
    // The 17 characters are the line break and the last entry, which means that the template ends
    // without a final line break.
    EXPECT_EQ(text.substr(text.size() - 17), "\r\nGamepad35: 1037");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n') { ASSERT_EQ(text[i - 1], '\r') << i; }
    std::vector<char> buf(8192);
    std::string dir = MakeTempDir();
    std::string path = dir + "/zarn.cfg";
    WriteFile(path, text);
    ASSERT_TRUE(DefFileBufferInit(path.c_str(), buf.data(), (s32)buf.size()));
    struct Case {
        const char* key;
        const char* value;  // nullptr: absent
    };
    const Case cases[] = {
        {"Language", "English"}, {"LanguageCD", "English"}, {"FlagKeepVoice", "ON"}, {"FlagDisplayText", "ON"},
        {"MenuMouse", "1"}, {"WaveVolume", "127"}, {"CDVolume", "66"}, {"CompressSave", "1"}, {"WinMode", "0"},
        {"LastSave", ""}, {"DetailLevel", "3"}, {"Input0_1", "200"}, {"Input35_2", "0"}, {"Input24_2", "209"},
        {"FullScreen", "1"}, {"DisplayFullScreen", "1"}, {"Gamepad2", "1041"}, {"Gamepad10", "1030"},
        {"Gamepad22_2", "0"}, {"Gamepad35", "1037"}, {"Version", nullptr}, {"Gamepad0", nullptr},
        {"Gamepad1", nullptr}, {"Gamepad9", nullptr}, {"Gamepad13", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A successful lookup leaves its text in DefString, so the comparison has to come before
        // the next lookup overwrites it.
        EXPECT_EQ(ReadBufferString(c.key), c.value != nullptr);
        if (c.value) { EXPECT_STREQ(DefString, c.value); }
    }
    // The buffer handed to DefFileBufferInit is local to this test, so the engine's global pointer
    // is cleared before the buffer goes away.
    OrgPtrDef = nullptr;
    RemoveTree(dir);
}
}  // namespace

namespace {
// Changes the first match only and returns the text unaltered when there is none, so a test
// relying on the change should check that the old text is present.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Another run on the same folder wrote the file between this run's read and
// its write. This run writes over the file as it then stands only what it
// changed itself (a console set counts, even to the same value) and what the
// file still holds as this run read it; everything else the other run wrote
// stays, comments and all. A setting both changed ends as the later write left it.
TEST_F(Settings, AWriteKeepsWhatAnotherRunWroteSinceTheRead) {
    struct Case {
        const char* what;
        std::string atRead;    // the file when this run read it
        std::string between;   // the file as the other run left it
        std::function<void()> change;   // this run's change
        std::vector<std::string> lines; // lines the file holds after this run's write
        std::vector<std::string> gone;  // texts it no longer holds
        std::optional<std::string> layer = std::nullopt;   // the game data's file
    };
    // Returns a function holding copies of the key and the value. It runs later, after the read
    // and the other run's write, which is when the console change is meant to happen.
    auto console = [](const char* key, int v) { return [=] { Settings_ApplyFromConsole(Row(key), v); }; };
    // VSync shows why equality is not enough: it is read as 1, the other run writes 0 and the
    // console sets 1 again. The value equals the one read, yet the console set must win.
    // MenuMouse, changed directly in its variable, is recognised by differing from the value read.
    const Case cases[] = {
        {"each changed another setting",
         "VSync: 1\r\nFixedTimestep: 0\r\n",
         "; the other run's note\r\nVSync: 0\r\nFixedTimestep: 0\r\n",
         console("FixedTimestep", 20),
         {"; the other run's note", "VSync: 0", "FixedTimestep: 20"}, {"VSync: 1"}},
        {"the other added a key the file lacked",
         "MenuMouse: 1\r\n",
         "MenuMouse: 1\r\nVSync: 0\r\n",
         console("MenuMouse", 0),
         {"MenuMouse: 0", "VSync: 0"}, {"VSync: 1"}},
        {"both changed one setting",
         "MasterVolume: 127\r\n",
         "MasterVolume: 50\r\n",
         console("MasterVolume", 90),
         {"MasterVolume: 90"}, {"MasterVolume: 50"}},
        {"both changed one setting, this run back to the value it read",
         "VSync: 1\r\n",
         "VSync: 0\r\n",
         console("VSync", 1),
         {"VSync: 1"}, {"VSync: 0"}},
        {"a setting changed in the menus, not from the console",
         "MenuMouse: 1\r\nVSync: 1\r\n",
         "MenuMouse: 1\r\nVSync: 0\r\n",
         [] { FlagMenuMouse = 0; },
         {"MenuMouse: 0", "VSync: 0"}, {"VSync: 1"}},
        {"nobody wrote in between: what the file lacks is filled in",
         "VSync: 1\r\n",
         "VSync: 1\r\n",
         [] {},
         {"VSync: 1", "MasterVolume: ", "FollowCamDefaults: 1", "MenuMouse: "}, {}},
        {"nobody wrote in between: a value read out of range is written in range",
         "MasterVolume: 200\r\n",
         "MasterVolume: 200\r\n",
         [] {},
         {"MasterVolume: 127"}, {"MasterVolume: 200"}},
        {"the game data's value of a key the file lacks is written into it",
         "VSync: 1\r\n",
         "VSync: 1\r\n",
         [] {},
         {"MenuMouse: 0"}, {"MenuMouse: 1"}, "MenuMouse: 0\r\n"},
        {"the other removed the file: it is written whole",
         "VSync: 0\r\n",
         "",
         [] {},
         {"VSync: 0", "MasterVolume: ", "MenuMouse: "}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.atRead, c.layer);
        ReadConfigFile();
        // The baseline records what this run read, so it has to be taken after the read and before
        // the file is changed on the other run's behalf.
        Config_TakeBaseline();
        // An empty text stands for a removed file here, not for a file of zero length.
        if (c.between.empty()) remove(user.c_str());
        else WriteFile(user, c.between);
        c.change();
        EXPECT_TRUE(WriteOwnedConfig());
        // The added line break lets the first line of the file match the same "start of line"
        // search as all the others.
        const std::string text = "\r\n" + ReadFile(user);
        for (const std::string& line : c.lines)
            EXPECT_NE(text.find("\r\n" + line), std::string::npos) << line << "\n" << text;
        for (const std::string& g : c.gone) EXPECT_EQ(text.find("\r\n" + g), std::string::npos) << g << "\n" << text;
        // The fixture does not clear the baseline, and one left behind would affect how later
        // tests write.
        ConfigMerge_DropBaseline();
        TearDown();
        SetUp();
    }
}

// The run's writes go on keeping the other run's changes: after a write in
// the middle of the run (a resolution kept), a change the other run makes
// later is still kept by the write at the end, and a console command's single
// value is written over the file as it stands. A value the run moved to a new
// default and wrote is what the run knows the file to hold: the other run
// setting it back later is a change of its own and is kept.
TEST_F(Settings, LaterWritesOfTheRunKeepTheOtherRunsLaterChanges) {
    // The file has no FollowCamDefaults line, so its 600 counts as an old default and the read
    // moves it to 900.
    ReadAll("VSync: 1\r\nMasterVolume: 127\r\nMenuMouse: 1\r\nFollowCamShotBlendMs: 600\r\n");
    ASSERT_EQ(Live("FollowCamShotBlendMs"), 900);
    Config_TakeBaseline();
    Settings_ApplyFromConsole(Row("MasterVolume"), 80);
    ASSERT_TRUE(WriteOwnedConfig());
    std::string text = ReadFile(user);
    ASSERT_NE(text.find("FollowCamShotBlendMs: 900\r\n"), std::string::npos) << text;
    // The other run's edit: the shot blend goes back to 600 and VSync to 0. The first write
    // already stored 900, so 600 now differs from what this run knows the file to hold and must
    // survive.
    text = Replace(text, "FollowCamShotBlendMs: 900", "FollowCamShotBlendMs: 600");
    WriteFile(user, Replace(text, "VSync: 1", "VSync: 0"));
    ASSERT_TRUE(WriteConfigValue("FixedTimestep", 30));
    text = ReadFile(user);
    EXPECT_NE(text.find("VSync: 0\r\n"), std::string::npos) << text;
    WriteFile(user, Replace(text, "MenuMouse: 1", "MenuMouse: 0"));
    // WriteConfigValue was given the number directly, so the live variable is set to match before
    // all owned settings are written again.
    FixedTimestep = 30;
    ASSERT_TRUE(WriteOwnedConfig());
    text = ReadFile(user);
    // Brings both sides together: three values from the other run's two edits, and the volume of
    // 80 and the timestep of 30 from this run.
    for (const char* line : {"VSync: 0\r\n", "MenuMouse: 0\r\n", "MasterVolume: 80\r\n", "FixedTimestep: 30\r\n",
                             "FollowCamShotBlendMs: 600\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    ConfigMerge_DropBaseline();
}
}  // namespace

namespace {
// Every configuration write puts its file in place while it holds the user
// folder's lock, so that no other run's read and write falls in between.
bool g_lockedAtRename, g_renamed;
std::string g_lockFolder;
// Stands in for the final rename and tries the folder lock at that moment. flock conflicts between
// separate opens even within one process, so a fresh descriptor sees a lock held by the writer,
// and LOCK_NB makes the attempt return at once instead of waiting for ever. The real rename then
// still takes place.
int RenameCheckingTheLock(const char* from, const char* to) {
    const int fd = open(g_lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    g_renamed = true;
    g_lockedAtRename = !free;
    return rename(from, to);
}

TEST_F(Settings, ConfigurationWritesHoldTheFolderLock) {
    int (*savedRename)(const char*, const char*) = g_atomicRename;
    g_lockFolder = dir;
    g_atomicRename = RenameCheckingTheLock;
    struct Case {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"the owned settings", [] { return WriteOwnedConfig(); }},
        {"one value", [] { return WriteConfigValue("FixedTimestep", 25); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReadAll("VSync: 0\r\n");
        // Cleared after the read, so the flags describe nothing but the write that follows.
        g_renamed = g_lockedAtRename = false;
        EXPECT_TRUE(c.write());
        // Shows that the write went through the replaced function; without that, the lock flag
        // would say nothing about this case.
        EXPECT_TRUE(g_renamed);
        EXPECT_TRUE(g_lockedAtRename);
    }
    g_atomicRename = savedRename;
}
}  // namespace
