// The recorder's clock: the game time a replay rebuilds from a recording (the
// header's game time, then each poll's clock delta) is the game time the
// recorded run had, however long the recorder itself took to begin.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "devtools/devtools.h"
#include "devtools/recfile.h"
#include "game/game.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"

namespace {

// The clock delta of the first poll record after the header (poll flags bit
// 3), past the recorder's own console lines the stream opens with ('@', u32
// tick, u16 length, the line).
long FirstPollDelta(const std::string& bytes) {
    size_t at = bytes.find("\n\n");
    if (at == std::string::npos || at + 2 >= bytes.size()) return -1;
    at += 2;
    while (at + 7 <= bytes.size() && bytes[at] == '@') at += 7 + ((u8)bytes[at + 5] | (u8)bytes[at + 6] << 8);
    if (at >= bytes.size()) return -1;
    const u8 flags = (u8)bytes[at];
    if (flags >= 0x20 || !(flags & 8)) return -1;
    size_t p = at + 1;
    if (flags & 1) p += 1 + 3 * (size_t)(u8)bytes[p];
    if (flags & 2) p += 4;
    if (flags & 4) p += 20;
    if (p + 4 > bytes.size()) return -1;
    const u8* d = (const u8*)bytes.data() + p;
    return (long)(d[0] | d[1] << 8 | d[2] << 16 | (u32)d[3] << 24);
}

}  // namespace

// Every clock sample takes a millisecond here, so any time that passes while
// the recorder begins, between the sample its header's game time rests on and
// the one its first delta counts from, would be game time no replay gets.
TEST(RecorderClock, TheFirstPollDeltaCountsFromTheHeadersOwnSample) {
    PlatformFake_Install();
    PlatformFake_State().ticks = 5000;
    PlatformFake_State().tickStep = 1;
    const s32 cube = NumCube;
    NumCube = -1;   // no game: the recording begins without a snapshot
    FixedDtActive = 0;
    TimerLock = 0;
    ManageTime();
    const std::string path = std::string(::testing::TempDir()) + "recorder_clock_" + std::to_string(getpid()) + ".rec";

    ASSERT_EQ(Record_Start(path.c_str(), 0), 1);
    Record_PollHook();
    ManageTime();   // the first sample after the poll, as the game loop takes it
    const u32 gameTime = TimerRefHR;
    Record_Stop();

    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char header[kRecHeaderSize];
    RecFmt_ReadHeader(f, header, sizeof header);
    fclose(f);
    long base = -1;
    ASSERT_TRUE(RecFmt_Long(header, "clock.timer_ref_hr=", &base));
    std::string bytes;
    {
        FILE* in = fopen(path.c_str(), "rb");
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
        fclose(in);
    }
    const long delta = FirstPollDelta(bytes);
    ASSERT_GE(delta, 0);
    EXPECT_EQ((u32)(base + delta), gameTime) << "header " << base << " + delta " << delta;

    std::filesystem::remove(path);
    NumCube = cube;
    PlatformFake_Restore();
}
