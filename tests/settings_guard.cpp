// Every test starts from the settings the one before it found: a test that
// loads a configuration or flips a setting through the console or a menu
// would otherwise hand it to whichever test runs next in a shuffled order.
#include <gtest/gtest.h>
#include <vector>
#include "data/settings.h"
#include "data/settings_tables.h"
#include "data/settings_vars.h"

namespace {

class SettingsGuard : public ::testing::EmptyTestEventListener {
    std::vector<std::pair<int*, int>> saved_;
    int shadow_ = 0, maxPolySea_ = 0;
    u8 rain_ = 0, horizon_ = 0;

    static void Rows(std::vector<const T_SETTING*>* rows) {
        auto add = [rows](const T_SETTING* t, int n) {
            for (int i = 0; t && i < n; ++i)
                if (t[i].value) rows->push_back(&t[i]);
        };
        int n = 0;
        const T_SETTING* t = Audio_Settings(&n);
        add(t, n);
        t = FollowCam_Settings(&n);
        add(t, n);
        t = RetailFix_Settings(&n);
        add(t, n);
        for (int table : {CONFIGFILE_TABLE_BOOT, CONFIGFILE_TABLE_MOUSE, CONFIGFILE_TABLE_GAMEPAD}) {
            t = ConfigFile_SettingTable(table, &n);
            add(t, n);
        }
    }

public:
    void OnTestStart(const ::testing::TestInfo&) override {
        std::vector<const T_SETTING*> rows;
        Rows(&rows);
        saved_.clear();
        for (const T_SETTING* r : rows) saved_.emplace_back(r->value, *r->value);
        // What the detail level decides, which is not a row of its own.
        shadow_ = Shadow, maxPolySea_ = MaxPolySea, rain_ = RainEnable, horizon_ = FlagDrawHorizon;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) *it->first = it->second;
        Shadow = shadow_, MaxPolySea = maxPolySea_, RainEnable = rain_, FlagDrawHorizon = horizon_;
    }
};

const bool s_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettingsGuard);
    return true;
}();

}  // namespace
