// Projection capture: the capture and hash files, the FNV-1a 64 digest, and
// the pre-present hook's notice and mouse modes.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "data/settings_vars.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "devtools/projcap.h"
#include "tests/iso_helpers.h"
#include "platform/platform_fake.h"
#include "render/math3d.h"
#include "tests/test_capture.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "<missing>";
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Written out here rather than taken from the module, so that the digest is
// checked against the algorithm and not against itself.
u64 Fnv1a64(const std::string& bytes) {
    u64 h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string Hex16(u64 v) {
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)v);
    return buf;
}

// The events of a short render: an isometric view, a perspective view and a
// point seen through it.
void RenderSomething() {
    SetIsoProjection(320, 240);
    SetProjection(320, 200, 50, 300, 250);
    Projrec_Emit("M2S seq=%ld x=%ld y=%ld z=%ld -> xs=%ld ys=%ld\n", Projrec_NextSeq(), 1L, 2L, 3L, -4L, 5L);
}

const char* kEvents =
    "SETISO seq=1 xc=320 yc=240\n"
    "SETPROJ seq=2 xc=320 yc=200 clip=50 fx=300 fy=250\n"
    "M2S seq=3 x=1 y=2 z=3 -> xs=-4 ys=5\n";

}  // namespace

TEST(ProjectionCapture, FilesAndDigestForEachCombination) {
    struct Case {
        bool full, hash;
        const char* summary;   // standard error after the end
    };
    const std::string digest = Hex16(Fnv1a64(kEvents));
    const Case cases[] = {
        {true, true, nullptr},
        {true, false, "[projrec] captured 3 events (fnv1a=cbf29ce484222325)\n"},
        {false, true, nullptr},
    };
    for (const Case& c : cases) {
        isotest::TempDir dir;
        std::string full = dir / "proj.txt", hash = dir / "proj.hash";
        if (c.full) Projrec_BeginCapture(full.c_str());
        if (c.hash) Projrec_BeginHashCapture(hash.c_str());
        ASSERT_TRUE(Projrec_IsActive());
        RenderSomething();
        StderrCapture err;
        Projrec_EndCapture();
        std::string summary = c.summary ? c.summary : "[projrec] captured 3 events (fnv1a=" + digest + ")\n";
        EXPECT_EQ(err.Finish(), summary);
        EXPECT_FALSE(Projrec_IsActive());
        EXPECT_EQ(ReadFile(full), c.full ? std::string("# projrec v1\n") + kEvents : "<missing>");
        EXPECT_EQ(ReadFile(hash), c.hash ? "# projrec-hash v1\nSCENE events=3 fnv1a=" + digest + "\n" : "<missing>");
    }
    // Nothing is recorded while no capture is open, and a new capture counts from 1.
    SetIsoProjection(1, 2);
    isotest::TempDir dir;
    Projrec_BeginCapture((dir / "again.txt").c_str());
    SetIsoProjection(3, 4);
    Projrec_EndCapture();
    EXPECT_EQ(ReadFile(dir / "again.txt"), "# projrec v1\nSETISO seq=1 xc=3 yc=4\n");
}

TEST(ProjectionCapture, DigestOfKnownBytesAndLongLines) {
    isotest::TempDir dir;
    std::string hash = dir / "h";
    // FNV-1a 64 of the single byte "a" is af63dc4c8601ec8c.
    Projrec_BeginHashCapture(hash.c_str());
    Projrec_NextSeq();
    Projrec_Emit("%s", "a");
    EXPECT_EQ(Projrec_Hash(), 0xaf63dc4c8601ec8cull);
    Projrec_EndCapture();

    // A line longer than 255 bytes is cut there, in the file and the digest alike.
    std::string full = dir / "f";
    Projrec_BeginCapture(full.c_str());
    Projrec_BeginHashCapture(hash.c_str());
    Projrec_NextSeq();
    Projrec_Emit("%s\n", std::string(300, 'x').c_str());
    Projrec_EndCapture();
    EXPECT_EQ(ReadFile(full), "# projrec v1\n" + std::string(255, 'x'));
    EXPECT_EQ(ReadFile(hash), "# projrec-hash v1\nSCENE events=1 fnv1a=" + Hex16(Fnv1a64(std::string(255, 'x'))) + "\n");

    // No projection at all: events=0 with the offset basis, and no summary.
    Projrec_BeginHashCapture(hash.c_str());
    StderrCapture err;
    Projrec_EndCapture();
    EXPECT_EQ(err.Finish(), "");
    EXPECT_EQ(ReadFile(hash), "# projrec-hash v1\nSCENE events=0 fnv1a=cbf29ce484222325\n");
}

TEST(ProjectionCapture, FilesThatCannotBeOpenedLeaveTheCaptureOff) {
    StderrCapture err;
    Projrec_BeginCapture("");
    Projrec_BeginCapture("/nonexistent-dir/p.txt");
    Projrec_BeginHashCapture("");
    Projrec_BeginHashCapture("/nonexistent-dir/p.hash");
    EXPECT_FALSE(Projrec_IsActive());
    EXPECT_EQ(err.Finish(),
              "[control] --capture-projection: capture not armed\n"
              "[projrec] failed to open /nonexistent-dir/p.txt for writing\n"
              "[control] --capture-projection: capture not armed\n"
              "[control] --projection-hash: hash capture not armed\n"
              "[projrec] failed to open /nonexistent-dir/p.hash for hash writing\n"
              "[control] --projection-hash: hash capture not armed\n");
}

namespace {

class PrePresent : public ::testing::Test {
protected:
    void SetUp() override {
        PlatformFake_Install();
        savedConfine_ = MouseConfine;
        ControlPrePresent_ResetForTests();
        Console_EnsureRegistered();
    }
    void TearDown() override {
        MouseConfine = savedConfine_;
        ControlPrePresent_ResetForTests();
        s_have_listen = s_listen_started = 0;
        PlatformFake_Restore();
    }
    // One present without pixels: the mouse part runs, the overlay does not.
    void Present() { ControlPrePresent(nullptr, 0, 0, 0, nullptr); }
    std::string Platform() {
        const PlatformFakeState& st = PlatformFake_State();
        char buf[64];
        snprintf(buf, sizeof buf, "rel=%d grab=%d calls=%d/%d", st.relativeMouse, st.mouseGrab,
                 st.calls[PSLOT_SET_RELATIVE_MOUSE], st.calls[PSLOT_SET_MOUSE_GRAB]);
        return buf;
    }
    int savedConfine_;
};

}  // namespace

TEST_F(PrePresent, MouseModes) {
    PlatformFakeState& st = PlatformFake_State();
    struct Case {
        int confine;
        bool fullscreen;
        int mode;
    };
    const Case first[] = {{0, false, 0}, {0, true, 0}, {1, false, 0}, {1, true, 1}, {2, false, 1}, {7, true, 0}};
    for (const Case& c : first) {
        ControlPrePresent_ResetForTests();
        MouseConfine = c.confine;
        st.fullscreen = c.fullscreen;
        int rel0 = st.calls[PSLOT_SET_RELATIVE_MOUSE], grab0 = st.calls[PSLOT_SET_MOUSE_GRAB];
        Present();
        EXPECT_EQ(ControlPrePresent_MouseMode(), c.mode) << c.confine << " " << c.fullscreen;
        // The first present applies both parts, whatever the mode.
        EXPECT_EQ(st.calls[PSLOT_SET_RELATIVE_MOUSE] - rel0, 1);
        EXPECT_EQ(st.calls[PSLOT_SET_MOUSE_GRAB] - grab0, 1);
    }

    // A window becoming fullscreen under MouseConfine 1: only the grab changes.
    ControlPrePresent_ResetForTests();
    st.fullscreen = st.relativeMouse = st.mouseGrab = false;
    st.calls[PSLOT_SET_RELATIVE_MOUSE] = st.calls[PSLOT_SET_MOUSE_GRAB] = 0;
    MouseConfine = 1;
    Present();
    EXPECT_EQ(Platform(), "rel=0 grab=0 calls=1/1");
    Present();
    EXPECT_EQ(Platform(), "rel=0 grab=0 calls=1/1") << "an unchanged mode calls nothing";
    st.fullscreen = true;
    Present();
    EXPECT_EQ(Platform(), "rel=0 grab=1 calls=1/2");

    // Orbiting: relative for two presents after the last orbiting frame.
    s_presentsSinceOrbit = 0;
    Present();
    EXPECT_EQ(Platform(), "rel=1 grab=1 calls=2/2");
    Present();
    EXPECT_EQ(ControlPrePresent_MouseMode(), 2);
    Present();
    EXPECT_EQ(Platform(), "rel=0 grab=1 calls=3/2");

    // With the console open the orbit does not make the mouse relative.
    s_presentsSinceOrbit = 0;
    s_console_open = 1;
    Present();
    s_console_open = 0;
    EXPECT_EQ(ControlPrePresent_MouseMode(), 1);
    EXPECT_EQ(s_presentsSinceOrbit, 1);

    std::vector<std::string> lines;
    static std::vector<std::string>* out;
    out = &lines;
    Console_SetLineSinkForTests([](const char* l) { out->push_back(l); });
    Console_Execute("mouse_capture");
    Console_SetLineSinkForTests(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"mouse_capture: confined"});
}

TEST_F(PrePresent, ListenNoticeOnce) {
    StderrCapture err;
    Present();
    s_have_listen = 1;
    Present();
    Present();
    EXPECT_EQ(err.Finish(), "[ctlsrv] not available: built without ZARN_CONTROL_SERVER\n");
}

TEST_F(PrePresent, ConsoleOverTheTopRowsOfAnyFrameSize) {
    std::vector<u8> palette(768);
    for (int i = 0; i < 256; i++) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = (u8)i;
    struct Case {
        u32 height, rows;
    };
    const Case cases[] = {{480, 240}, {60, 36}, {30, 30}, {72, 36}, {480, 240}};
    s_console_open = 1;
    for (const Case& c : cases) {   // each size change rebuilds the overlay
        const u32 w = 64;
        std::vector<u32> frame((size_t)w * c.height, 0xFFFFFFFFu);
        ControlPrePresent(frame.data(), w * 4, w, c.height, palette.data());
        EXPECT_EQ(frame[(size_t)(c.rows - 1) * w] & 0xFFFFFF, 0x0F0F0Fu) << c.height << ": the lower edge";
        if (c.rows < c.height) EXPECT_EQ(frame[(size_t)c.rows * w], 0xFFFFFFFFu) << c.height << ": below it";
        int seeThrough = 0;
        for (u32 i = 0; i < w * (c.rows - 1); i++) seeThrough += frame[i] == 0xFF999999u;
        EXPECT_GT(seeThrough, 0) << c.height << ": white shows through at 60%";
    }
    Console_Close();
    s_just_closed = 0;
    std::vector<u32> frame(64 * 60, 0xFFFFFFFFu);
    ControlPrePresent(frame.data(), 64 * 4, 64, 60, palette.data());
    EXPECT_EQ(frame[0], 0xFFFFFFFFu) << "a closed console leaves the frame alone";
}
