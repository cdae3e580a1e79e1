/*
 * Checks the PCX and PNG writers from the inside out: first the run-length code of one row, then
 * the bytes of a whole PCX file, then pictures read back by decoders that share no code with the
 * writers. The later tests turn to the target: writes that fail, devices, pipes and links at the
 * file's name. SavePNG is given its path, whereas SavePCX takes it from the global NamePcxSave,
 * which a test fills before the call and empties when done. Messages are read from stderr through
 * StderrCapture, which Finish ends.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "tests/draw2d_screen.h"
#include "tests/test_capture.h"
#include "render/screenshot.h"
#include "data/atomicfile.h"
#include "platform/log.h"
#include "tools/fixture/images.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using Bytes = std::vector<u8>;

static Bytes Encode(const Bytes& row) {
    // A row of single high bytes doubles in length, so the buffer starts at twice the row and is
    // then cut to the length the encoder returns.
    Bytes out(row.size() * 2 + 2);
    out.resize(Pcx_EncodeRow(row.data(), (u32)row.size(), out.data()));
    return out;
}

// A byte of 0xC0 or more announces a run, with the length in its low six bits, so a run holds at
// most 63. 640 equal bytes make ten full runs (0xFF) and one of 10 (0xC0 + 10 = 0xCA). A single
// pixel of 0xC0 or more would read as a run mark and therefore needs a run of 1 in front; lower
// ones stand as they are.
TEST(Screenshot, PcxRunLengthCode) {
    Bytes long640(640, 5), expect640;
    for (int i = 0; i < 10; i++) expect640.insert(expect640.end(), {0xFF, 5});
    expect640.insert(expect640.end(), {0xCA, 5});
    struct Case {
        const char* name;
        Bytes row, code;
    };
    const Case cases[] = {
        {"640 equal bytes", long640, expect640},
        {"single high byte escaped", {0x10, 0xC5, 0x11}, {0x10, 0xC1, 0xC5, 0x11}},
        {"single low byte as is", {0x20}, {0x20}},
        {"single 0xC0", {0xC0}, {0xC1, 0xC0}},
        {"pair of high bytes", {0xC5, 0xC5}, {0xC2, 0xC5}},
        {"63 then one high", Bytes(64, 0xF0), {0xFF, 0xF0, 0xC1, 0xF0}},
        {"63 then one low", Bytes(64, 0x01), {0xFF, 0x01, 0x01}},
        {"alternating", {1, 2, 1, 2}, {1, 2, 1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(c.row), c.code) << c.name;
}

// The process id in the name keeps test programs running side by side apart. Two of these alive in
// one process would share the directory, and the first to go would delete it with all its
// contents.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() / ("zarn_shot_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
};

// A file that cannot be opened reads as empty, so a missing picture fails the size checks.
static Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

TEST(Screenshot, PcxFileLayout) {
    TempDir dir;
    TestScreen s(8, 4, false);
    auto pal = fixture::TestPalette();
    // Two rows of a 3 x 2 picture inside the 8-wide screen: runs stop at the row's end.
    s.L(0, 0) = 7, s.L(1, 0) = 7, s.L(2, 0) = 7, s.L(3, 0) = 7;
    s.L(0, 1) = 7, s.L(1, 1) = 1, s.L(2, 1) = 0xD0;
    snprintf(NamePcxSave, sizeof NamePcxSave, "%s", (dir / "ZRN00001.PCX").c_str());
    SavePCX(s.log.data(), 3, 2, pal.data());
    Bytes f = ReadFile(NamePcxSave);
    // Header 128, first row 2 (a run of three 7s), second row 4 (7, 1 and the escaped 0xD0), the
    // mark 0x0C, and 768 for the palette. The 7 at x = 3 lies outside the picture; had the run
    // taken it in, it would be 0xC4.
    ASSERT_EQ(f.size(), 128u + 2 + 4 + 1 + 768);
    Bytes head(128, 0);
    head[0] = 10, head[1] = 5, head[2] = 1, head[3] = 8;
    // Bytes 8 and 10 hold the last column and row, hence 2 and 1 for a 3 x 2 picture, while 12 and
    // 14 hold the full size. Byte 66 is the row length, left odd and without padding.
    head[8] = 2, head[10] = 1, head[12] = 3, head[14] = 2, head[65] = 1, head[66] = 3;
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 128), head);
    EXPECT_EQ(Bytes(f.begin() + 128, f.begin() + 135), (Bytes{0xC3, 7, 7, 1, 0xC1, 0xD0, 0x0C}));
    EXPECT_EQ(Bytes(f.begin() + 135, f.end()), pal);

    // Saving again under the same name must leave nothing of the longer first picture behind.
    SavePCX(s.log.data(), 1, 1, pal.data());
    EXPECT_EQ(ReadFile(NamePcxSave).size(), 128u + 1 + 1 + 768);
    NamePcxSave[0] = 0;
}

// A picture with runs, high bytes and every palette entry.
static void Paint(TestScreen& s, u32 w, u32 h) {
    // The first 70 columns are one high byte and so overflow a run of 63. Beyond them neighbours
    // differ by 7, which gives single bytes on both sides of 0xC0.
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) s.L(x, y) = (u8)(x < 70 ? 0xC8 + (y & 1) : (x * 7 + y * 31) & 255);
}

// Other programs may be installed under the name convert, so its version text is checked as well.
// The buffer is zeroed and read one byte short, which keeps the text terminated for strstr.
static bool HaveImageMagick() {
    if (access("/usr/bin/convert", X_OK) != 0) return false;
    FILE* p = popen("/usr/bin/convert -version 2>/dev/null", "r");
    if (!p) return false;
    char buf[256] = {0};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    return n > 0 && strstr(buf, "ImageMagick");
}

// Decodes a file to packed 8-bit RGB with ImageMagick.
static Bytes ConvertToRgb(const std::string& path) {
    // The path stands in single quotes for the shell, so it must not contain one itself. If the
    // decoder fails, little or nothing arrives and the comparison fails.
    std::string cmd = "/usr/bin/convert '" + path + "' -depth 8 rgb:- 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    Bytes out;
    if (!p) return out;
    u8 buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

static Bytes Expected(TestScreen& s, u32 w, u32 h, const Bytes& pal) {
    Bytes rgb;
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) rgb.insert(rgb.end(), pal.begin() + 3 * s.L(x, y), pal.begin() + 3 * s.L(x, y) + 3);
    return rgb;
}

TEST(Screenshot, FilesReadBackByIndependentDecoders) {
    TempDir dir;
    const u32 W = 320, H = 37;
    // The screen is wider and taller than the picture, so a writer that stepped by the picture's
    // width and not the screen's would give skewed rows.
    TestScreen s(W + 8, H + 3, false);
    auto pal = fixture::TestPalette();
    Paint(s, W, H);
    Bytes want = Expected(s, W, H, pal);

    std::string png = dir / "shot.png";
    StderrCapture cap;
    SavePNG(png.c_str(), s.log.data(), W, H, pal.data());
    std::string log = cap.Finish();
    EXPECT_NE(log.find("Screenshot saved: " + png), std::string::npos) << log;

    int w = 0, h = 0, comp = 0;
    u8* img = stbi_load(png.c_str(), &w, &h, &comp, 3);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(w, (int)W);
    EXPECT_EQ(h, (int)H);
    // comp is the channel count of the file itself, not the 3 asked for; an alpha channel would
    // show here as 4.
    EXPECT_EQ(comp, 3);
    EXPECT_EQ(Bytes(img, img + W * H * 3), want);
    stbi_image_free(img);

    snprintf(NamePcxSave, sizeof NamePcxSave, "%s", (dir / "ZRN00002.PCX").c_str());
    SavePCX(s.log.data(), W, H, pal.data());
    // Copied, since NamePcxSave is emptied before the file is decoded.
    std::string pcx = NamePcxSave;
    NamePcxSave[0] = 0;

    // Comes after the checks that need no outside program, so those run everywhere.
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's /usr/bin/convert is missing: PCX and PNG not cross-checked";
    EXPECT_EQ(ConvertToRgb(pcx), want);
    EXPECT_EQ(ConvertToRgb(png), want);
}

TEST(Screenshot, AllOneIndexGivesThatColour) {
    TempDir dir;
    TestScreen s(16, 8, false);
    s.FillLog(7);
    auto pal = fixture::TestPalette();
    std::string png = dir / "seven.png";
    StderrCapture cap;
    SavePNG(png.c_str(), s.log.data(), 16, 8, pal.data());
    cap.Finish();
    int w, h, comp;
    u8* img = stbi_load(png.c_str(), &w, &h, &comp, 3);
    ASSERT_NE(img, nullptr);
    for (int i = 0; i < w * h; i++) {
        // Entry 7 starts at byte 3 * 7 = 21 of the palette.
        ASSERT_EQ(img[3 * i], pal[21]);
        ASSERT_EQ(img[3 * i + 1], pal[22]);
        ASSERT_EQ(img[3 * i + 2], pal[23]);
    }
    stbi_image_free(img);
}

TEST(Screenshot, FailuresAreLoggedAndNeverReportedSaved) {
    TestScreen s(64, 32, false);
    auto pal = fixture::TestPalette();
    struct Case {
        const char* name;
        bool png;
        std::string path;
        const char* message;  // null: silent
    };
    const Case cases[] = {
        // A device is written in place, never replaced.
        {"png, write fails", true, "/dev/full", "Error: Failed to write screenshot /dev/full"},
        {"png, cannot create", true, "/nonexistent-zarn/x.png", "Error: Failed to save screenshot to /nonexistent-zarn/x.png"},
        {"pcx, write fails", false, "/dev/full", "Error: Failed to write screenshot /dev/full"},
        {"pcx, cannot create", false, "/nonexistent-zarn/x.pcx", nullptr},
    };
    for (const Case& c : cases) {
        if (c.path == "/dev/full" && access("/dev/full", W_OK) != 0) continue;
        StderrCapture cap;
        if (c.png) {
            SavePNG(c.path.c_str(), s.log.data(), 64, 32, pal.data());
        } else {
            snprintf(NamePcxSave, sizeof NamePcxSave, "%s", c.path.c_str());
            SavePCX(s.log.data(), 64, 32, pal.data());
        }
        std::string log = cap.Finish();
        // The error texts say "save", not "saved", so this search finds only a false report of
        // success.
        EXPECT_EQ(log.find("saved"), std::string::npos) << c.name << ": " << log;
        if (c.message) EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
        else EXPECT_EQ(log, "") << c.name;
        EXPECT_FALSE(std::filesystem::exists(c.path) && c.path != "/dev/full") << c.name;
        // The device must still be a device: a writer that renamed a finished file onto it would
        // have replaced it.
        if (c.path == "/dev/full") EXPECT_TRUE(std::filesystem::is_character_file(c.path)) << c.name;
    }
    NamePcxSave[0] = 0;

    // A PNG whose writing fails leaves the file it was to replace as it was.
    const std::string kept = (std::filesystem::temp_directory_path() / "zarn-shot-kept.png").string();
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the picture is tried.
    std::ofstream(kept) << "old";
    auto savedWrite = g_atomicWrite;
    // Every write reports failure, while creating the file still works. The hook is global and
    // goes back before the checks.
    g_atomicWrite = [](s32, const void*, u32) -> s32 { return -1; };
    StderrCapture cap;
    EXPECT_FALSE(SavePNG(kept.c_str(), s.log.data(), 64, 32, pal.data()));
    const std::string log = cap.Finish();
    g_atomicWrite = savedWrite;
    EXPECT_NE(log.find("Error: Failed to write screenshot " + kept), std::string::npos) << log;
    std::ifstream in(kept);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "old");
    std::filesystem::remove(kept);
}

// A picture asked for through a link to a device (as /dev/stdout is one) goes
// into the device; a link to a pipe is refused as a pipe is. Either way the
// link stays as it was: it is never replaced by a file.
TEST(Screenshot, ALinkToADeviceOrPipeIsKept) {
    TempDir dir;
    TestScreen s(16, 8, false);
    auto pal = fixture::TestPalette();
    const std::string pipe = dir / "pipe";
    // Nobody reads this pipe, so a writer that simply opened it would wait forever; it has to be
    // recognised first.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* to;
        bool written;
    };
    const Case cases[] = {{"/dev/null", true}, {pipe.c_str(), false}};
    for (const Case& c : cases) {
        for (bool png : {true, false}) {
            SCOPED_TRACE(std::string(c.to) + (png ? ", png" : ", pcx"));
            const std::string at = dir / "shot";
            // Removes the link and not its target, so each pass starts with a fresh one.
            std::filesystem::remove(at);
            ASSERT_EQ(symlink(c.to, at.c_str()), 0);
            StderrCapture cap;
            if (png) {
                EXPECT_EQ(SavePNG(at.c_str(), s.log.data(), 16, 8, pal.data()), c.written);
            } else {
                snprintf(NamePcxSave, sizeof NamePcxSave, "%s", at.c_str());
                SavePCX(s.log.data(), 16, 8, pal.data());
            }
            const std::string log = cap.Finish();
            // (A picture that cannot be opened is silent on the picture key.)
            if (png) EXPECT_EQ(log.find("Error"), c.written ? std::string::npos : 0u) << log;
            EXPECT_TRUE(std::filesystem::is_symlink(at));
            // read_symlink throws on anything that is not a link, hence the second check after an
            // expectation that does not stop the test.
            if (std::filesystem::is_symlink(at)) EXPECT_EQ(std::filesystem::read_symlink(at).string(), c.to);
        }
    }
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    NamePcxSave[0] = 0;
}

// The picture key numbers its picture, then makes it: a link that appears at
// that name in between (to a file of the player's, or leading nowhere), or a
// stale file there that another name still leads to, is replaced by the
// picture, never written through. What the link or the other name leads to
// keeps its bytes, and nothing is made where a link led nowhere.
TEST(Screenshot, ThePictureKeyNeverWritesThroughWhatAppearsAtItsNumberedName) {
    TempDir dir;
    TestScreen s(16, 8, false);
    s.FillLog(7);
    auto pal = fixture::TestPalette();
    const std::string elsewhere = dir / "elsewhere";
    const std::string precious = elsewhere + "/precious", gone = elsewhere + "/gone";
    const Bytes kPrecious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    struct Case {
        const char* what;
        int how;   // 0: a link to the precious file, 1: a link leading nowhere, 2: a hard link to it
    };
    const Case cases[] = {{"link to a file of the player's", 0}, {"link leading nowhere", 1},
                          {"stale file with another name", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that damage done in one does not show up in the next.
        std::filesystem::remove_all(elsewhere);
        std::filesystem::create_directories(elsewhere);
        std::ofstream(precious, std::ios::binary)
            .write((const char*)kPrecious.data(), (std::streamsize)kPrecious.size());
        const std::string at = dir / "ZRN00003.PCX";
        std::filesystem::remove(at);
        // A hard link shares the bytes of the precious file without being a link to look at, so
        // opening the name and truncating it would destroy them.
        if (c.how == 2) ASSERT_EQ(link(precious.c_str(), at.c_str()), 0);
        else ASSERT_EQ(symlink((c.how == 1 ? gone : precious).c_str(), at.c_str()), 0);
        snprintf(NamePcxSave, sizeof NamePcxSave, "%s", at.c_str());
        StderrCapture cap;
        SavePCX(s.log.data(), 16, 8, pal.data());
        EXPECT_EQ(cap.Finish(), "");
        EXPECT_EQ(ReadFile(precious), kPrecious);
        // symlink_status does not follow links, so even a link left at this name would count as
        // something made.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(gone)));
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(at)));
        const Bytes made = ReadFile(at);
        // Each row is one run of sixteen 7s and takes 2 bytes, for 8 rows; then come the mark and
        // the palette.
        ASSERT_EQ(made.size(), 128u + 8 * 2 + 1 + 768);
        EXPECT_EQ(Bytes(made.begin(), made.begin() + 4), (Bytes{10, 5, 1, 8}));
        EXPECT_EQ(Bytes(made.end() - 768, made.end()), pal);
        struct stat st;
        ASSERT_EQ(stat(at.c_str(), &st), 0);
        // A count of 2 would mean that the picture still shares its bytes with the other name.
        EXPECT_EQ(st.st_nlink, 1u) << "the picture is a file of its own";
    }
    NamePcxSave[0] = 0;
}
