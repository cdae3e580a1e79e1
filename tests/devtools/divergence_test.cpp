/*
 * Checks what a replay says about its recording: whether the recorded header fits the present
 * setup, and whether enough ticks were checked to judge the result. The mode tests take a header
 * written from the live settings, edit single lines of it and compare the captured stderr text.
 * The verdict test sets the shared tick counters directly and reads the closing line.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "data/settings_vars.h"
#include "devtools/recorder_internal.h"

namespace {

// Builds the header this very run would record, so that any difference reported later comes from a
// test's own edit.
std::string LiveHeader() {
    char buf[kRecHeaderSize];
    RecHeaderContext ctx{s_snapInline, s_snapshot, s_reloaded, s_reloadClock, s_teleWrite};
    EXPECT_EQ(write_mode_lines(buf, ctx), 1);
    return buf;
}

// Swaps the value of one "key=" line. The leading newline in the search pins the key to the start
// of a line, so a key that merely ends in the same text is not hit; it also means the header's
// first line cannot be found.
std::string Replace(std::string text, const std::string& keyEq, const std::string& value) {
    const size_t at = text.find("\n" + keyEq);
    EXPECT_NE(at, std::string::npos) << keyEq;
    const size_t from = at + 1 + keyEq.size();
    const size_t end = text.find('\n', from);
    return text.replace(from, end - from, value);
}

// Cuts from the newline before the key up to the one that ends its line, so the neighbours stay on
// separate lines: "a\nk=1\nb" becomes "a\nb".
std::string Remove(std::string text, const std::string& keyEq) {
    const size_t at = text.find("\n" + keyEq);
    EXPECT_NE(at, std::string::npos) << keyEq;
    const size_t end = text.find('\n', at + 1);
    return text.erase(at, end - at);
}

std::string ModeReport(const std::string& header) {
    testing::internal::CaptureStderr();
    replay_report_mode(header.c_str());
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(DivergenceMode, SameSetupReportsNothing) {
    EXPECT_EQ(ModeReport(LiveHeader()), "");
}

TEST(DivergenceMode, DifferingAndUndeclaredLines) {
    // Taken from the live value, so the edited header differs from this run whatever the setting
    // is.
    const int step = FixedTimestep;
    std::string header = Replace(LiveHeader(), "mode.fixed_timestep=", std::to_string(step + 7));
    // Ignored prefixes never count: clocks, setup, state, device.
    header = Replace(header, "clock.timer_ref_hr=", "999999");
    header = Replace(header, "state.fade=", "5");
    header = Replace(header, "input.keyboard=", "7");
    header = Remove(header, "data.distrib=");
    header += "mode.future=1\n";
    const std::string err = ModeReport(header);
    // Searched for as one string, which also checks that the two lines follow each other in this
    // order. A key the recording has and this run lacks counts as a difference, while a key
    // missing from the recording is only counted as undeclared.
    const std::string expected = "[rec] mode differs: mode.fixed_timestep=" + std::to_string(step + 7) +
                                 " (this run: " + std::to_string(step) + ")\n" +
                                 "[rec] mode differs: mode.future=1 (this run: absent)\n";
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_NE(err.find("[rec] mode undeclared: data.distrib (this run: data.distrib="), std::string::npos) << err;
    EXPECT_NE(err.find("[rec] 2 mode line(s) differ; this replay may not reproduce\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[rec] 1 header trait(s) this recording predates; those were not checked\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("clock.timer_ref_hr"), std::string::npos) << err;
    EXPECT_EQ(err.find("state.fade"), std::string::npos) << err;
    EXPECT_EQ(err.find("input.keyboard"), std::string::npos) << err;
}

TEST(DivergenceVerdict, EndLinesFollowWhatWasChecked) {
    struct Case {
        long extent, checked, mismatch;
        const char* start;
    } cases[] = {
        {300, 300, -1, "[rec] replay ended at poll "},
        {300, 100, -1, "[rec] replay covered only part of the recording: 100 ticks checked of about 300 held"},
        {-1, 0, -1, "[rec] replay has nothing to be judged on: 0 ticks checked"},
        {300, 0, -1, "[rec] replay covered only part of the recording: 0 ticks checked of about 300 held"},
    };
    // With no mismatch, the verdict depends on extent and checked ticks: 300 of 300 is a plain
    // end, 100 of 300 is partial, and 0 ticks is "nothing to be judged on" only when the extent is
    // -1.
    for (const Case& c : cases) {
        divergence_reset();
        s_extentTicks = c.extent;
        s_ticksChecked = c.checked;
        s_hashMismatchTick = c.mismatch;
        testing::internal::CaptureStderr();
        replay_report(0);
        replay_report(0);   // said once per replay
        const std::string err = testing::internal::GetCapturedStderr();
        // The first check wants the output to begin with the expected text; the second searches
        // from position 1, so a repeated report would be caught.
        EXPECT_EQ(err.rfind(c.start, 0), 0u) << err;
        EXPECT_EQ(err.find(c.start, 1), std::string::npos) << err;
    }
    divergence_reset();
    s_extentTicks = -1;
}
