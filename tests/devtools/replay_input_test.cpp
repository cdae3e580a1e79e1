// What a replay puts into the live input (the recorded right stick turns the
// camera as the pad did, on a machine that has no pad), and what it says of a
// mode it cannot reproduce.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"
#include "game/game.h"
#include "media/media.h"
#include "platform/joystick.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"
#include "world/frame.h"

TEST(ReplayInput, ARecordedRightStickStandsInForAPad) {
    PlatformFake_Install();
    PlatformFake_State().ticks = 5000;
    const s32 cube = NumCube;
    NumCube = -1;   // no game: the recording begins and replays without a snapshot
    FixedDtActive = 0;
    TimerLock = 0;
    ManageTime();
    const std::string path = std::string(::testing::TempDir()) + "replay_input_" + std::to_string(getpid()) + ".rec";

    // Recorded: the stick pushed for one poll, then let go, then pushed on one axis.
    const s16 sticks[3][2] = {{12000, -3000}, {0, 0}, {0, 700}};
    ASSERT_EQ(Record_Start(path.c_str(), 0), 1);
    for (const auto& s : sticks) {
        s_rstickX = s[0];
        s_rstickY = s[1];
        Record_PollHook();
    }
    Record_Stop();

    s_rstickX = s_rstickY = 0;
    s_virtualPad = 0;
    ASSERT_EQ(Record_Play(path.c_str()), 1);
    for (const auto& s : sticks) {
        SCOPED_TRACE(std::to_string(s[0]) + "," + std::to_string(s[1]));
        s_rstickX = s_rstickY = 0;   // no pad here
        Record_PollHook();
        EXPECT_EQ(s_rstickX, s[0]);
        EXPECT_EQ(s_rstickY, s[1]);
        EXPECT_EQ(s_virtualPad, s[0] != 0 || s[1] != 0 ? 1 : 0);
    }
    // The recording ended with its stick pushed: the end lets it go.
    ASSERT_EQ(s_virtualPad, 1);
    Record_Stop();
    EXPECT_EQ(s_virtualPad, 0);
    EXPECT_EQ(s_rstickX, 0);
    EXPECT_EQ(s_rstickY, 0);
    s_virtualPad = 0;
    s_rstickX = s_rstickY = 0;
    std::filesystem::remove(path);
    NumCube = cube;
    PlatformFake_Restore();
}

// Sound is part of what a recording replays: the mixer draws from the game's
// random stream, and the comparison of the modes says so.
TEST(ReplayModeReport, ADifferenceInSoundNamesTheSharedRandomStream) {
    const int audio = Sample_Driver_Enabled;
    for (int live : {0, 1}) {
        SCOPED_TRACE(live);
        Sample_Driver_Enabled = live;
        const std::string recorded = live ? "mode.audio=0\n" : "mode.audio=1\n";
        testing::internal::CaptureStderr();
        replay_report_mode(recorded.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        const char* with = live ? "without" : "with";
        EXPECT_NE(err.find("[rec] mode differs: " + recorded.substr(0, recorded.size() - 1) + " (this run: " +
                           std::to_string(live) + ")\n[rec]   the sound mixer draws from the game's random stream: a "
                           "recording made " + with + " sound replays exactly only " + with + " it\n"),
                  std::string::npos)
            << err;
        testing::internal::CaptureStderr();
        replay_report_mode(live ? "mode.audio=1\n" : "mode.audio=0\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("sound mixer"), std::string::npos);
    }
    Sample_Driver_Enabled = audio;
}

// A replay writes none of the player's saves: the scene's autosave (and the
// current game's save) is refused while one runs.
TEST(ReplayInput, NoAutosaveWhileAReplayRuns) {
    ASSERT_NE(g_autosaveRefused, nullptr);
    ASSERT_EQ(s_replaying, 0);
    EXPECT_FALSE(g_autosaveRefused());
    s_replaying = 1;
    EXPECT_TRUE(g_autosaveRefused());
    s_replaying = 0;
}
