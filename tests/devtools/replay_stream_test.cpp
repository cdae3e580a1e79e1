// How a replay reads its stream, byte by byte: a byte that opens no record
// right after a whole record is a poll record's flags, the same byte anywhere
// else puts the replay out of step until the next sync marker, and every poll
// step whose count is a multiple of 20000 says how far the replay came.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"
#include "game/game.h"
#include "platform/events.h"
#include "platform/platform_fake.h"
#include "platform/timer.h"
#include "world/frame.h"

namespace {

struct Bytes {
    std::string b;
    Bytes& u8_(unsigned v) {
        b.push_back((char)v);
        return *this;
    }
    Bytes& u16_(unsigned v) { return u8_(v & 0xFF).u8_(v >> 8 & 0xFF); }
    Bytes& u32_(u32 v) { return u16_(v & 0xFFFF).u16_(v >> 16); }
    Bytes& u64_(u64 v) { return u32_((u32)v).u32_((u32)(v >> 32)); }
    Bytes& text(const std::string& t) {
        b += t;
        return *this;
    }
};

// A recording of no game (no snapshot, no settings to borrow) with the stream given.
std::string WriteRecording(const std::string& name, const std::string& stream, const std::string& more = "") {
    const std::string path = std::string(::testing::TempDir()) + name + "_" + std::to_string(getpid()) + ".rec";
    FILE* f = fopen(path.c_str(), "wb");
    const std::string header = "ZARNREC 17\nsetup.cube=-1\nsetup.reloaded=0\nnumeric.digest=2\n" + more + "\n";
    fwrite(header.data(), 1, header.size(), f);
    fwrite(stream.data(), 1, stream.size(), f);
    fclose(f);
    return path;
}

// Replays the file in this process, one poll step per call of step.
struct Replay {
    s32 cube = NumCube;
    explicit Replay(const std::string& path) {
        PlatformFake_Install();
        PlatformFake_State().ticks = 5000;
        NumCube = -1;
        FixedDtActive = 0;
        TimerLock = 0;
        ManageTime();
        started = Record_Play(path.c_str()) == 1;
    }
    ~Replay() {
        if (s_replaying) Record_Stop();
        NumCube = cube;
        Key = 0;
        PlatformFake_Restore();
    }
    bool started = false;
};

long Count(const std::string& text, const std::string& what) {
    long n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

// After a device, a world-and-view or a command record, a byte below 0x80
// that is no tag is read as a poll record's flags (bits 5 to 7 carry no
// part); at the start of a step the same byte is out of step: the replay
// resyncs at the next marker, replays the input it holds, and counts no
// stale poll.
TEST(ReplayStream, AByteNoRecordOpensIsAPollAfterAWholeRecordAndOutOfStepElsewhere) {
    const u32 key = 0x1234;
    const Bytes poll = Bytes().u8_(0x20 | 0x02).u32_(key);   // '"': the key part, bit 5 set
    const struct {
        const char* name;
        std::string before;
        bool readAsPoll;
    } cases[] = {
        {"after a device record", Bytes().u8_('R').u8_(1).b, true},
        {"after a world and view record", Bytes().u8_('S').u32_(0).u64_(1).u64_(2).b, true},
        {"after a command record", Bytes().u8_('@').u32_(0).u16_(0).b, true},
        {"after a sync marker", Bytes().u8_(0x60).text("CNYS").u32_(0).u32_(0).b, true},
        {"at the start of a step", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Out of step, the replay finds this marker and takes its counts.
        const std::string stream =
            c.before + poll.b + Bytes().u8_(0x60).text("CNYS").u32_(7).u32_(3).u8_(0x02).u32_(99).b;
        const std::string path = WriteRecording("replay_stream", stream);
        Key = 0;
        testing::internal::CaptureStderr();
        {
            Replay r(path);
            ASSERT_TRUE(r.started);
            Record_PollHook();
            if (c.readAsPoll) {
                EXPECT_EQ(Key, key);
                EXPECT_EQ(s_polls, 1);
            } else {
                EXPECT_EQ(Key, 0u);   // the input held so far, none yet
                EXPECT_EQ(s_polls, 7);
                EXPECT_EQ(s_ticks, 3);
            }
            EXPECT_EQ(s_stalePeak, 0);
            ASSERT_EQ(s_replaying, 1);
            Record_PollHook();
            EXPECT_EQ(Key, 99u);
            EXPECT_EQ(s_stalePeak, 0);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[rec] resynced at the marker for poll 7, tick 3\n") != std::string::npos, !c.readAsPoll)
            << err;
        std::filesystem::remove(path);
    }
}

// A line typed into the console runs in the poll that read its Return, after
// that poll's record is written, so its command record follows the poll's;
// on every 64th poll the sync marker comes between them. The replay runs the
// line in the same poll step either way: a line run a step late changes the
// scene a frame late, and the replay parts from its recording there.
TEST(ReplayStream, ALineTypedIntoTheConsoleRunsInItsPollStepBehindA64thPollsSyncMarker) {
    const struct {
        const char* name;
        int poll;          // the poll the line was typed on
        int markerPolls;   // the poll count its marker holds; 0: no marker
    } cases[] = {
        {"the 63rd poll, no marker", 63, 0},
        {"the 64th poll, behind its marker", 64, 64},
        {"the 128th poll, behind its marker", 128, 128},
        // A marker that disagrees with the run is still reported, and its count taken.
        {"the 64th poll, behind a marker for another poll", 64, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (int i = 0; i < c.poll; i++) stream.u8_(0x00);   // quiet polls
        if (c.markerPolls) stream.u8_(0x60).text("CNYS").u32_((u32)c.markerPolls).u32_(0);
        const std::string line = "skipmodals 1";
        stream.u8_('@').u32_(0).u16_((unsigned)line.size()).text(line);
        stream.u8_(0x00).u8_(0x00);
        const std::string path = WriteRecording("replay_typed", stream.b);
        const int counted = c.markerPolls ? c.markerPolls : c.poll;
        DbgSkipModals = 0;
        testing::internal::CaptureStderr();
        {
            Replay r(path);
            ASSERT_TRUE(r.started);
            for (int i = 0; i < c.poll - 1; i++) Record_PollHook();
            EXPECT_EQ(DbgSkipModals, 0) << "not before its poll";
            Record_PollHook();
            EXPECT_EQ(DbgSkipModals, 1) << "the line ran in the step of the poll it was typed on";
            EXPECT_EQ(s_polls, counted);
            Record_PollHook();
            EXPECT_EQ(s_polls, counted + 1);
            EXPECT_EQ(s_stalePeak, 0);
            EXPECT_EQ(s_syncDriftPoll, counted == c.poll ? -1 : c.poll);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[rec] stream drifted: this run is at poll " + std::to_string(c.poll) + " tick 0, the "
                           "recording was at poll " + std::to_string(counted) + " tick 0\n") != std::string::npos,
                  counted != c.poll)
            << err;
        DbgSkipModals = 0;
        std::filesystem::remove(path);
    }
}

// A thinned recording has no tick record for most ticks, so a command that
// ran in the hook of such a tick follows the poll before it with nothing
// between them. It waits for its own tick's step; a line typed at that poll
// carries the poll's tick and runs in its step.
TEST(ReplayStream, ACommandOfATickWithoutARecordWaitsForThatTicksStep) {
    const struct {
        const char* name;
        u32 tick;      // the command record's tick
        bool inPoll;   // it runs in the poll step before the tick step
        bool marker;   // a sync marker stands before it
    } cases[] = {
        {"typed at the poll of tick 0", 0, true, false},
        {"run by the hook of tick 1, which has no tick record", 1, false, false},
        {"run by the hook of tick 1, behind a sync marker", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        stream.u8_(0x00);                                        // the first poll
        stream.u8_(0x80).u32_(0).u32_(0).u64_(0);               // tick 0
        stream.u8_(0x00);                                        // tick 0's poll
        if (c.marker) stream.u8_(0x60).text("CNYS").u32_(2).u32_(1);
        const std::string line = "skipmodals 1";
        stream.u8_('@').u32_(c.tick).u16_((unsigned)line.size()).text(line);
        stream.u8_(0x00).u8_(0x00);                              // tick 1's polls
        const std::string path = WriteRecording("replay_thinned", stream.b);
        DbgSkipModals = 0;
        testing::internal::CaptureStderr();
        {
            Replay r(path);
            ASSERT_TRUE(r.started);
            Record_PollHook();
            Record_ControlStep();
            Record_RunReplayedCommands();
            EXPECT_EQ(DbgSkipModals, 0) << "not before its poll";
            Record_PollHook();
            EXPECT_EQ(DbgSkipModals, c.inPoll ? 1 : 0);
            Record_ControlStep();
            Record_RunReplayedCommands();
            EXPECT_EQ(DbgSkipModals, 1) << "at its tick's step at the latest";
            Record_PollHook();
            EXPECT_EQ(s_cmdsReplayed, 1);
            EXPECT_EQ(s_polls, 3);
        }
        testing::internal::GetCapturedStderr();
        DbgSkipModals = 0;
        std::filesystem::remove(path);
    }
}

// The progress line closes every poll step whose count is a multiple of
// 20000, 0 included, the step that ends the replay too: a step that took no
// poll at count 0, the 20000th poll, and the end right after it.
TEST(ReplayStream, EveryPollStepAtAMultipleOf20000PollsSaysHowFarItCame) {
    // Out of step at once: the marker puts the count at 0.
    Bytes stream;
    stream.u8_('!').u8_(0x60).text("CNYS").u32_(0).u32_(0);
    for (int i = 0; i < 20000; i++) stream.u8_(0x00);
    const std::string path = WriteRecording("replay_progress", stream.b);
    testing::internal::CaptureStderr();
    {
        Replay r(path);
        ASSERT_TRUE(r.started);
        Record_PollHook();
        EXPECT_EQ(s_polls, 0);
        for (int i = 0; i < 20002 && s_replaying; i++) Record_PollHook();
        EXPECT_EQ(s_replaying, 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "[rec] ... poll 0, tick 0, mismatch -1\n"), 1) << err.substr(0, 2000);
    EXPECT_EQ(Count(err, "[rec] ... poll 20000, tick 0, mismatch -1\n"), 2);
    EXPECT_EQ(Count(err, "[rec] ... poll "), 3) << err.substr(0, 2000);
    std::filesystem::remove(path);
}

// The recorder's opening "automation" line tells who answered the session's
// modal screens: a script's run ended them by themselves (1), and its replay
// ends them too; a player answered them, in a run only traced (2) or outside
// automation (0), and the replay answers them with the recorded input.
// Without that line the format's own lines tell what they can: one that
// began in a game without a window ran under a script; one of the front end
// was a player's; one that began in a game in a window may have been
// either: the replay says it cannot tell, and answers with the recorded input.
TEST(ReplayStream, AReplayEndsModalScreensByThemselvesOnlyWhereAScriptDroveItsSession) {
    const struct {
        const char* cube;
        const char* headless;
        const char* automation;   // the recorder's opening line; empty when none
        int skips;
        bool unknown;
    } cases[] = {{"-1", "1", "", 0, false},  {"0", "1", "", 1, false},  {"3", "0", "", 0, true},
                 {"-1", "0", "", 0, false},  {"0", "", "", 0, true},   {"-1", "1", "automation 1", 1, false},
                 {"3", "0", "automation 1", 1, false}, {"0", "1", "automation 2", 0, false},
                 {"0", "1", "automation 0", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cube) + " " + c.headless + " " + c.automation);
        std::string more = c.headless[0] ? std::string("mode.headless=") + c.headless + "\n" : std::string();
        std::string stream;
        if (c.automation[0])
            stream = std::string("@\0\0\0\0", 5) + (char)strlen(c.automation) + std::string(1, '\0') + c.automation;
        stream += std::string(1, '\0');
        const std::string path = WriteRecording("replay_modals", stream, more);
        std::string file;
        {
            FILE* in = fopen(path.c_str(), "rb");
            char buf[4096];
            size_t n;
            while (in && (n = fread(buf, 1, sizeof buf, in)) > 0) file.append(buf, n);
            if (in) fclose(in);
        }
        file.replace(file.find("setup.cube=-1\n"), 14, std::string("setup.cube=") + c.cube + "\n");
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(file.data(), 1, file.size(), f);
        fclose(f);
        testing::internal::CaptureStderr();
        {
            Replay r(path);
            ASSERT_TRUE(r.started);
            EXPECT_EQ(Record_ReplaySkipsModals(), c.skips);
            EXPECT_EQ(Record_ModalsAnswered(), c.skips ? 0 : 1);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("whether its modal screens were answered by a player or ended by themselves") !=
                      std::string::npos,
                  c.unknown)
            << err;
        std::filesystem::remove(path);
    }
}
