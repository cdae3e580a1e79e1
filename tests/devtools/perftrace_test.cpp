// Performance trace: frame measurement from the platform counter, the report's
// statistics and sample list, the console verb and its files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "devtools/devtools.h"
#include "tests/iso_helpers.h"
#include "game/game.h"
#include "platform/platform_fake.h"
#include "render/math3d.h"

namespace {

// Filled through a plain function pointer, so it has to live outside the fixture.
std::vector<std::string> g_lines;
void Sink(const char* line) { g_lines.push_back(line); }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// A fake platform whose counter runs at 1 MHz and moves only when told to, so
// each measured frame has exactly the durations a test asks for.
class Perftrace : public ::testing::Test {
protected:
    // The fake platform is installed and its clock set before Perftrace_Init, so that the
    // measuring starts from the 1 MHz counter, where one count is one microsecond. With both step
    // values at 0, reading a clock does not move it.
    void SetUp() override {
        PlatformFake_Install();
        PlatformFakeState& st = PlatformFake_State();
        st.frequency = 1000000;
        st.counter = 1000;
        st.counterStep = 0;
        st.ticks = 5000;
        st.tickStep = 0;
        Console_EnsureRegistered();
        Console_SetLineSinkForTests(Sink);
        Perftrace_Init();
        // Frame overwrites CubeMode and one test sets NumCube, so both are kept for TearDown.
        savedCube_ = NumCube, savedMode_ = CubeMode;
    }
    // Clears the log and autodump paths first, since either would carry over into later tests. The
    // real platform comes back last, after the trace has been stopped and initialised again.
    void TearDown() override {
        Perftrace_SetLogPath(nullptr);
        Perftrace_SetAutoDumpPath(nullptr);
        Perftrace_Stop();
        Perftrace_Init();
        Console_SetLineSinkForTests(nullptr);
        NumCube = savedCube_, CubeMode = savedMode_;
        PlatformFake_Restore();
    }
    // One frame of the game loop: a scene phase of `scene` us whose last
    // `present` us are the present, the rest of the frame outside both.
    void Frame(u64 frame, u64 scene, u64 present, int cubeMode, u64 tickAdvance = 16) {
        PlatformFakeState& st = PlatformFake_State();
        CubeMode = cubeMode;
        u64 t0 = st.counter;
        Perftrace_FrameBegin();
        Perftrace_PhaseBegin();
        // The values are unsigned, so present must not exceed scene, and scene must not exceed
        // frame if the counter is to run forward.
        st.counter += scene - present;
        Perftrace_PresentBegin();
        st.counter += present;
        Perftrace_PresentEnd();
        Perftrace_PhaseEnd();
        // Set from the start value instead of added to, so the frame lasts exactly `frame`
        // whatever the phases used: 16000 with a scene of 9000 leaves 7000 outside it.
        st.counter = t0 + frame;
        // The millisecond clock moves apart from the counter; it drives the capture window and the
        // rate, not the frame times.
        st.ticks += tickAdvance;
        Perftrace_FrameEnd();
        st.counter += 7;   // time between frames counts for nothing
    }
    // Returns only the lines printed by this one command, because the list is emptied first.
    std::vector<std::string> Run(const std::string& line) {
        g_lines.clear();
        Console_Execute(line.c_str());
        return g_lines;
    }
    // Goes through the file writer, where 0 means success, and reads the report back from the
    // test's own directory.
    std::string Dump() {
        std::string path = dir_ / "report.txt";
        EXPECT_EQ(Perftrace_Dump(path.c_str(), 0), 0);
        return ReadFile(path);
    }
    isotest::TempDir dir_;
    s32 savedCube_;
    int savedMode_;
};

}  // namespace

// Pins the full report layout. With one sample all percentiles equal that sample, and the window
// is 0 ms because it runs between frame ends, so the rate is printed as 0.0.
TEST_F(Perftrace, OneInteriorFrameReport) {
    Run("perftrace start");
    Frame(16000, 9000, 4000, 0);
    std::string text = Dump();
    const char* expected =
        "# perftrace dump\n"
        "# active=1  ring_count=1  ring_capacity=256\n"
        "# capture_window=0 ms  total_frames=1  rate=0.0 FrameEnd/s\n"
        "\n"
        "## All frames  (n=1)\n"
        "  frame_us  min=16000  avg=16000  p50=16000  p95=16000  p99=16000  max=16000  (~62.5 fps)\n"
        "  scene avg=9000 us  (56.2% of frame)\n"
        "  present avg=4000 us  (25.0% of frame)\n"
        "\n"
        "## Interior / iso  (n=1)\n"
        "  frame_us  min=16000  avg=16000  p50=16000  p95=16000  p99=16000  max=16000  (~62.5 fps)\n"
        "  scene avg=9000 us  (56.2% of frame)\n"
        "  present avg=4000 us  (25.0% of frame)\n"
        "\n"
        "## Exterior  (n=0)\n"
        "  (no samples)\n"
        "\n"
        "## Per-frame samples (oldest first, microseconds)\n"
        "# idx  tag    frame   scene  present\n"
        "    0  iso    16000    9000    4000\n";
    EXPECT_EQ(text, expected);
}

TEST_F(Perftrace, PercentilesTagsAndCaptureWindow) {
    Run("perftrace start");
    // Ten frames, out of order: 100..1000 us; the odd ones exterior, one of
    // another scene kind (tagged "?"), and 20 ms of wall clock between frames.
    const u64 frames[10] = {700, 100, 1000, 300, 900, 200, 500, 800, 400, 600};
    // Even frames are interior and odd ones exterior, except the last, whose CubeMode of 5 belongs
    // to neither. It counts in the overall figures but in no group, hence 5 + 4 = 9 of 10.
    for (int i = 0; i < 10; i++) Frame(frames[i], 50, 10, i == 9 ? 5 : i % 2, 20);
    std::vector<std::string> lines = SplitLines(Dump());
    ASSERT_GE(lines.size(), 30u);
    // Ten frame ends 20 ms apart span nine gaps, 180 ms, and 10 / 0.18 s gives 55.6.
    EXPECT_EQ(lines[2], "# capture_window=180 ms  total_frames=10  rate=55.6 FrameEnd/s");
    // The percentiles fit the sorted sample at index n * p / 100, rounded down: for n = 10, p50 is
    // index 5, the value 600, and p95 is index 9, the value 1000.
    EXPECT_EQ(lines[5], "  frame_us  min=100  avg=550  p50=600  p95=1000  p99=1000  max=1000  (~1818.2 fps)");
    EXPECT_EQ(lines[6], "  scene avg=50 us  (9.1% of frame)");
    EXPECT_EQ(lines[9], "## Interior / iso  (n=5)");     // 700 1000 900 500 400
    EXPECT_EQ(lines[10], "  frame_us  min=400  avg=700  p50=700  p95=1000  p99=1000  max=1000  (~1428.6 fps)");
    EXPECT_EQ(lines[14], "## Exterior  (n=4)");           // 100 300 200 800
    // Sorted, the four are 100, 200, 300, 800, so p50 at index 2 is 300 and not the mean of the
    // middle two.
    EXPECT_EQ(lines[15], "  frame_us  min=100  avg=350  p50=300  p95=800  p99=800  max=800  (~2857.1 fps)");
    EXPECT_EQ(lines.back(), "    9  ?        600      50      10");
}

TEST_F(Perftrace, RingKeepsTheLast256FramesOldestFirst) {
    Run("perftrace start");
    // Each frame is one microsecond longer than the last, so a sample's duration tells which frame
    // it was.
    for (int i = 0; i < 300; i++) Frame(1000 + i, 0, 0, 1);
    std::vector<std::string> lines = SplitLines(Dump());
    EXPECT_EQ(lines[1], "# active=1  ring_count=256  ring_capacity=256");
    // Window and total cover the whole capture, not just the ring: 299 gaps of 16 ms are 4784 ms.
    EXPECT_EQ(lines[2].rfind("# capture_window=4784 ms  total_frames=300  rate=", 0), 0u);
    size_t first = 0;
    while (first < lines.size() && lines[first] != "# idx  tag    frame   scene  present") first++;
    ASSERT_EQ(lines.size() - first - 1, 256u);
    // 300 - 256 = 44 frames were overwritten, so the oldest one left is frame 44 with 1044 us,
    // listed as index 0.
    EXPECT_EQ(lines[first + 1], "    0  ext     1044       0       0");
    EXPECT_EQ(lines.back(), "  255  ext     1299       0       0");

    // Stopping keeps the ring; frames while stopped are not measured.
    Run("perftrace stop");
    // A duration of 50 would stand out as the last sample if it had been recorded.
    Frame(50, 0, 0, 1);
    lines = SplitLines(Dump());
    EXPECT_EQ(lines[1], "# active=0  ring_count=256  ring_capacity=256");
    EXPECT_EQ(lines.back(), "  255  ext     1299       0       0");

    // Reset empties it without starting.
    Run("perftrace reset");
    lines = SplitLines(Dump());
    EXPECT_EQ(lines[1], "# active=0  ring_count=0  ring_capacity=256");
    EXPECT_EQ(lines[4], "## All frames  (n=0)");
}

TEST_F(Perftrace, EveryPresentOfTheFrameCountsAndNoFrequencyGivesZero) {
    Run("perftrace start");
    PlatformFakeState& st = PlatformFake_State();
    std::string log = dir_ / "frames.log";
    Run("perftrace log " + log);
    NumCube = 42;
    CubeMode = 1;
    // No scene phase is opened, so scene stays 0 while the presents add up to 300; the further 200
    // bring the frame to 500.
    Perftrace_FrameBegin();
    for (int i = 0; i < 3; i++) {   // presents outside the scene phase count too
        Perftrace_PresentBegin();
        st.counter += 100;
        Perftrace_PresentEnd();
    }
    st.counter += 200;
    Perftrace_FrameEnd();
    Perftrace_FrameEnd();            // no open frame: nothing recorded
    // The log is closed before it is read back. It holds a single row, which shows that the second
    // FrameEnd wrote nothing.
    Run("perftrace log off");
    EXPECT_EQ(ReadFile(log),
              "# perftrace log: cube tag frame_us scene_us present_us presents\n"
              "42 ext 500 0 300 3\n");

    // A platform without a counter frequency measures every time as 0.
    st.frequency = 0;
    // Initialised again after the frequency change, so the trace works with the new value; with 0
    // there is nothing to convert counts by, and the times must come out as 0 instead of dividing
    // by it.
    Perftrace_Init();
    Run("perftrace start");
    Frame(5000, 100, 100, 0);
    EXPECT_EQ(SplitLines(Dump()).back(), "    0  iso        0       0       0");
}

TEST_F(Perftrace, ConsoleVerb) {
    using L = std::vector<std::string>;
    // Without a subcommand the verb prints its usage and then the status, and does not start a
    // capture.
    EXPECT_EQ(Run("perftrace"),
              (L{"perftrace: active=0. Use start | stop | reset | status | dump [path] | autodump [path] | log "
                 "<path|off>",
                 "perftrace: active=0  no samples yet"}));
    EXPECT_EQ(Run("perftrace bogus"), (L{"perftrace: unknown subcommand 'bogus'"}));
    EXPECT_EQ(Run("perftrace log"), (L{"perftrace: log needs a path, or off"}));
    // The directory does not exist, so opening must fail; the message names the path, and the verb
    // carries on.
    EXPECT_EQ(Run("perftrace log /nonexistent-dir/x.log"), (L{"perftrace: log failed (open '/nonexistent-dir/x.log')"}));
    EXPECT_EQ(Run("perftrace dump /nonexistent-dir/x.txt"),
              (L{"perftrace: dump failed (open '/nonexistent-dir/x.txt')"}));
    EXPECT_EQ(Run("perftrace start"), (L{"perftrace: capture started."}));
    // The first ten frames are far longer than the rest, so the averages would jump if the status
    // looked back further than 60 frames. The rest alternate, which gives (1000 + 2000) / 2 = 1500
    // us.
    for (int i = 0; i < 70; i++) Frame(i < 10 ? 99999 : (i % 2 ? 2000 : 1000), 400, 100, i % 2);
    // The status covers the newest 60 frames: 30 interior of 1000 us, 30 exterior of 2000 us.
    EXPECT_EQ(Run("perftrace stop"),
              (L{"perftrace: capture stopped.",
                 "perftrace: active=0 n=60 frame_avg=1500us (~666.7 fps)  iso=1000us(n=30)  ext=2000us(n=30)",
                 "  scene_avg=400us  present_avg=100us  (ring_capacity=256)"}));
    std::string report = dir_ / "r.txt";
    EXPECT_EQ(Run("perftrace dump " + report), (L{"perftrace: wrote " + report}));
    // Unlike the status, the report covers everything in the ring, here all 70 frames.
    EXPECT_NE(ReadFile(report).find("## All frames  (n=70)"), std::string::npos);
    EXPECT_EQ(Run("perftrace autodump " + report), (L{"perftrace: will dump to '" + report + "' on exit"}));
}

TEST_F(Perftrace, ReportReplacesAPlantedSymlinkAndAutodumpWritesAtExit) {
    std::string victim = dir_ / "victim.txt", link = dir_ / "perftrace.txt";
    { std::ofstream(victim) << "keep me\n"; }
    // The link sits exactly where the report will go. Writing through it would overwrite the
    // victim file, so the report has to take the link's place.
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    Run("perftrace start");
    Frame(3000, 0, 0, 0);
    Run("perftrace autodump " + link);
    // Called directly, so the write at exit can be checked while the test is still running.
    perftrace_atexit();
    struct stat sb;
    // lstat looks at the path itself; stat would follow a link and report a regular file in both
    // cases.
    ASSERT_EQ(lstat(link.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode)) << "the symlink itself is replaced";
    EXPECT_EQ(ReadFile(victim), "keep me\n");
    EXPECT_EQ(ReadFile(link).substr(0, 17), "# perftrace dump\n");
    // An empty or null path is refused with -1.
    EXPECT_EQ(Perftrace_Dump("", 0), -1);
    EXPECT_EQ(Perftrace_Dump(nullptr, 0), -1);
}
