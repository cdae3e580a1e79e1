#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "data/discimage.h"
#include "data/files.h"
#include "data/hqr.h"
#include "tools/fixture/hqr_writer.h"
#include "platform/log.h"
#include "tests/iso_helpers.h"

using isotest::TempDir;
using isotest::WrapRaw;
using isotest::kMode1;
using isotest::kMode2;

namespace {

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)('a' + (i * 7 + i / 2048) % 26);
    return s;
}

const std::string kFileData = Pattern(5000);  // spans three logical sectors

std::vector<u8> StandardImage() {
    return fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"DATA/FILE.HQR", kFileData}, {"DATA/SUB/", ""}});
}

size_t FindBytes(const std::vector<u8>& img, const std::string& what) {
    auto it = std::search(img.begin(), img.end(), what.begin(), what.end());
    return it == img.end() ? std::string::npos : (size_t)(it - img.begin());
}
using isotest::Put32;

std::string ReadAll(s32 h) {
    std::string out;
    char buf[777];
    s32 n;
    while ((n = Read(h, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    return out;
}

class DiscImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        savedLevel = Log_GetLevel();
        Log_SetLevel(LOG_DEBUG);
        g_overridePath[0] = 0;
    }
    void TearDown() override {
        DiscImage_Unmount();
        g_overridePath[0] = 0;
        Log_SetLevel(savedLevel);
    }
    // Mounts the folder's image for marker and returns the captured log.
    std::string Mount(const std::string& folder, const char* marker = "ZARN.HQR") {
        testing::internal::CaptureStderr();
        DiscImage_Mount(folder.c_str(), marker);
        return testing::internal::GetCapturedStderr();
    }
    TempDir dir;
    LogSeverity savedLevel = LOG_INFO;
};

TEST_F(DiscImageTest, QuickProbeRecognisesThePlainAndRawLayouts) {
    struct Case { const char* name; int mode; s32 sectorSize, dataOffset; };
    const Case cases[] = {
        {"plain.iso", 0, 2048, 0},
        {"mode1.bin", kMode1, 2352, 16},
        {"mode2.bin", kMode2, 2352, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> img = StandardImage();
        if (c.mode) img = WrapRaw(img, (isotest::RawMode)c.mode);
        std::string folder = dir / (std::string(c.name) + ".d/");
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + c.name, img);

        iso9660* iso = iso_open_ex((folder + c.name).c_str(), false);
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(iso->sectorSize, c.sectorSize);
        EXPECT_EQ(iso->dataOffset, c.dataOffset);
        EXPECT_EQ(iso->baseOffset, 0);
        EXPECT_EQ(iso->imageSize, (s64)img.size());
        iso_close(iso);

        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        EXPECT_EQ(std::string(g_imagePath), folder + c.name);
        EXPECT_EQ(g_fileCount, 2);
        s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
        ASSERT_NE(h, 0);
        EXPECT_EQ(ReadAll(h), kFileData);
        Close(h);
        DiscImage_Unmount();
    }
}

TEST_F(DiscImageTest, ImagesMadeByRealToolsAreReadInEveryLayout) {
    struct Case { const char* tool; int mode; };
    const Case cases[] = {{"genisoimage", 0}, {"genisoimage", kMode1}, {"xorriso", kMode2}, {"xorriso", 0}};
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " mode " + std::to_string(c.mode));
        if (!isotest::HaveTool(c.tool)) { printf("skipping %s rows: tool not installed\n", c.tool); continue; }
        std::string src = dir / "src/";
        isotest::WriteFile(src + "game/zarn.hqr", "marker");
        isotest::WriteFile(src + "game/data/file.hqr", kFileData);
        std::string folder = dir / (std::string(c.tool) + std::to_string(c.mode) + "/");
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(isotest::MasterWithTool(c.tool, src, folder + "disc.iso"));
        if (c.mode) {
            std::vector<u8> raw = WrapRaw(isotest::ReadFileBytes(folder + "disc.iso"), (isotest::RawMode)c.mode);
            std::filesystem::remove(folder + "disc.iso");
            isotest::WriteImage(folder + "disc.bin", raw);
        }
        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        EXPECT_EQ(g_iso->sectorSize, c.mode ? 2352 : 2048);
        EXPECT_STREQ(g_assetRoot, "GAME");
        EXPECT_EQ(g_fileCount, 2);
        // "data/file.hqr" under the asset root is the record DATA/FILE.HQR;1.
        s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
        ASSERT_NE(h, 0);
        EXPECT_EQ(ReadAll(h), kFileData);
        Close(h);
        DiscImage_Unmount();
        ran++;
    }
    if (!ran) GTEST_SKIP() << "neither genisoimage nor xorriso is installed";
}

TEST_F(DiscImageTest, JunkPrefixIsFoundOnlyByTheScanOfLargeFiles) {
    struct Case { const char* name; int mode; s64 prefix; bool found; };
    const Case cases[] = {
        {"mode1-one-sector", kMode1, 2352, true},
        {"mode2-one-sector", kMode2, 2352, true},
        {"plain-odd", 0, 1000, true},
        {"mode1-at-limit", kMode1, 65536, true},
        {"plain-base-beyond-limit", 0, 71000, false},
        {"mode1-pattern-beyond-window", kMode1, 70000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> img = StandardImage();
        if (c.mode) img = WrapRaw(img, (isotest::RawMode)c.mode);
        std::vector<u8> bytes((size_t)c.prefix, 0xA5);
        bytes.insert(bytes.end(), img.begin(), img.end());
        std::string big = dir / (std::string(c.name) + "-big/");
        std::string small = dir / (std::string(c.name) + "-small/");
        std::filesystem::create_directories(big);
        std::filesystem::create_directories(small);
        isotest::WriteImage(small + "disc.bin", bytes);
        isotest::WriteImage(big + "disc.bin", bytes);
        ASSERT_EQ(truncate((big + "disc.bin").c_str(), 1048576 + 4096), 0);  // sparse tail

        std::string path = big + "disc.bin";
        EXPECT_EQ(iso_open_ex(path.c_str(), false), nullptr);
        iso9660* iso = iso_open_ex(path.c_str(), true);
        EXPECT_EQ(iso != nullptr, c.found);
        if (iso) {
            // A mode-2 image may be taken as mode 1 eight bytes further on: the same bytes.
            s64 userData = c.prefix + (c.mode == kMode2 ? 24 : c.mode == kMode1 ? 16 : 0);
            EXPECT_EQ(iso->baseOffset + iso->dataOffset, userData);
            EXPECT_EQ(iso->sectorSize, c.mode ? 2352 : 2048);
            DiscWalkCtx ctx{"file.hqr", "", 0, 0, ""};
            iso_walk(iso, &ctx);
            EXPECT_STREQ(ctx.dir, "DATA");
            iso_close(iso);
        }
        char picked[256] = "";
        iso = PickImage(big.c_str(), picked);
        EXPECT_EQ(iso != nullptr, c.found);
        if (iso) { EXPECT_EQ(std::string(picked), path); }
        iso_close(iso);
        // Under 1 MiB the scanning pass does not look at the file.
        EXPECT_EQ(PickImage(small.c_str(), picked), nullptr);
    }
}

TEST_F(DiscImageTest, PickImagePrefersRawThenLargerThenFirstName) {
    struct File { const char* name; int kind; s64 padTo; };  // kind: 0 plain, 1 raw, 2 text, 3 folder
    struct Case { const char* label; std::vector<File> files; const char* winner; const char* passedOver; };
    const Case cases[] = {
        {"raw beats a larger plain", {{"big.iso", 0, 8 << 20}, {"small.bin", 1, 0}}, "small.bin",
         "DISCIMG: big.iso passed over for small.bin"},
        {"equal raw images: first name", {{"b.bin", 1, 0}, {"a.bin", 1, 0}}, "a.bin",
         "DISCIMG: b.bin passed over for a.bin"},
        {"larger plain wins", {{"a.iso", 0, 0}, {"b.iso", 0, 4 << 20}}, "b.iso",
         "DISCIMG: a.iso passed over for b.iso"},
        {"hidden files and folders are not images", {{".hidden.bin", 1, 0}, {"sub.bin", 3, 0}, {"x.iso", 0, 0}},
         "x.iso", nullptr},
        {"no image at all", {{"readme.txt", 2, 0}, {"empty.iso", 2, 0}}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        for (const File& f : c.files) {
            std::string p = folder + f.name;
            if (f.kind == 3) { std::filesystem::create_directories(p); continue; }
            if (f.kind == 2) { isotest::WriteFile(p, f.padTo ? "x" : ""); continue; }
            std::vector<u8> img = StandardImage();
            isotest::WriteImage(p, f.kind == 1 ? WrapRaw(img, kMode1) : img);
            if (f.padTo) { ASSERT_EQ(truncate(p.c_str(), f.padTo), 0); }
        }
        char picked[256] = "";
        testing::internal::CaptureStderr();
        iso9660* iso = PickImage(folder.c_str(), picked);
        std::string log = testing::internal::GetCapturedStderr();
        if (!c.winner) { EXPECT_EQ(iso, nullptr); continue; }
        ASSERT_NE(iso, nullptr);
        EXPECT_EQ(std::string(picked), folder + c.winner);
        if (c.passedOver) { EXPECT_NE(log.find(c.passedOver), std::string::npos) << log; }
        iso_close(iso);
    }
}

TEST_F(DiscImageTest, PathsResolveIgnoringCaseAndVersionWithKindsKept) {
    std::string folder = dir.path();
    isotest::WriteImage(folder + "disc.iso", StandardImage());
    Mount(folder);
    ASSERT_NE(g_iso, nullptr);
    struct Case { std::string path; bool opens; bool exists; };
    const Case cases[] = {
        {folder + "data/file.hqr", true, true},
        {folder + "DATA\\File.Hqr", true, true},
        {folder + "data//file.hqr", true, true},
        {folder + "/zarn.hqr", true, true},
        {folder + "data", false, true},            // a directory is not a file
        {folder + "data/", false, true},
        {folder + "Data/Sub", false, true},
        {folder + "data/file.hqr/more", false, false},  // nor is a file a directory
        {folder + "zarn.hqr/", true, true},        // a trailing separator ends the name
        {folder + "file.hqr", false, false},
        {folder + "data/file.hq", false, false},
        {folder, false, true},                     // the image's root
        {dir / "../elsewhere/data/file.hqr", false, false},
        {"/data/file.hqr", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        s32 h = DiscImage_OpenRead(c.path.c_str());
        EXPECT_EQ(h != 0, c.opens);
        if (h) { EXPECT_EQ(Close(h), 0); }
        EXPECT_EQ(DiscImage_Exists(c.path.c_str()), c.exists);
    }
}

TEST_F(DiscImageTest, VirtualHandlesReadSeekAndClose) {
    std::string folder = dir.path();
    isotest::WriteImage(folder + "disc.bin", WrapRaw(StandardImage(), kMode2));
    Mount(folder);
    s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
    ASSERT_EQ(h, kVirtualHandleBase);
    char buf[6000];
    EXPECT_EQ(Read(h, buf, 3000), 3000);
    EXPECT_EQ(std::string(buf, 3000), kFileData.substr(0, 3000));
    EXPECT_EQ(Read(h, buf, 3000), 2000);  // only what is left
    EXPECT_EQ(std::string(buf, 2000), kFileData.substr(3000));
    EXPECT_EQ(Read(h, buf, 10), 0);
    EXPECT_EQ(g_handles[0].position, 5000u);
    EXPECT_EQ(Read(h, nullptr, 10), -1);

    struct SeekCase { s32 offset; int origin; s32 expect; };
    const SeekCase seeks[] = {
        {2040, SEEK_FROM_START, 2040}, {-5, SEEK_FROM_START, 0}, {99999, SEEK_FROM_START, 5000},
        {0, SEEK_FROM_END, 5000}, {4095, SEEK_FROM_START, 4095},
    };
    for (const SeekCase& s : seeks) {
        SCOPED_TRACE(s.offset);
        EXPECT_EQ(Seek(h, s.offset, s.origin), s.expect);
        s32 n = Read(h, buf, 20);
        EXPECT_EQ(n, std::min(20, 5000 - s.expect));
        if (n > 0) { EXPECT_EQ(std::string(buf, (size_t)n), kFileData.substr((size_t)s.expect, (size_t)n)); }
    }
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(Close(h), -1);
    EXPECT_EQ(Read(h, buf, 10), -1);
    EXPECT_EQ(Seek(h, 0, SEEK_FROM_START), -1);
    EXPECT_EQ(Close(kVirtualHandleBase + 16), -1);
}

TEST_F(DiscImageTest, SixteenHandlesAtMostLowestFreeFirst) {
    std::string folder = dir.path();
    isotest::WriteImage(folder + "disc.iso", StandardImage());
    Mount(folder);
    std::string path = folder + "zarn.hqr";
    for (int i = 0; i < 16; i++) EXPECT_EQ(DiscImage_OpenRead(path.c_str()), kVirtualHandleBase + i);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DiscImage_OpenRead(path.c_str()), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[WARN] DISCIMG: out of virtual handles opening " + path), std::string::npos) << log;
    EXPECT_EQ(Close(kVirtualHandleBase + 3), 0);
    EXPECT_EQ(DiscImage_OpenRead(path.c_str()), kVirtualHandleBase + 3);
    // Mounting again frees every handle.
    DiscImage_Mount(folder.c_str(), "ZARN.HQR");
    EXPECT_EQ(DiscImage_OpenRead(path.c_str()), kVirtualHandleBase);
}

TEST_F(DiscImageTest, AssetRootIsTheMarkerFolderAtMostEightLevelsDown) {
    struct Case { const char* label; std::string markerPath; const char* root; int files; };
    const Case cases[] = {
        {"root", "ZARN.HQR", "", 2},
        {"one folder, any case", "Game/zarn.hqr", "Game", 2},
        // A one-byte name is the self or parent entry's: such a folder is not walked.
        {"one-letter folder", "X/ZARN.HQR", "", 1},
        {"two-letter folder", "XY/ZARN.HQR", "XY", 2},
        {"eight levels", "AA/BB/CC/DD/EE/FF/GG/HH/ZARN.HQR", "AA/BB/CC/DD/EE/FF/GG/HH", 2},
        {"nine levels", "AA/BB/CC/DD/EE/FF/GG/HH/II/ZARN.HQR", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        std::string root = c.root;
        std::string prefix = root.empty() ? "" : root + "/";
        isotest::WriteImage(folder + "disc.iso",
                            fixture::BuildIsoImage({{c.markerPath, "m"}, {prefix + "RESS.HQR", "palette"}}));
        std::string log = Mount(folder);
        ASSERT_NE(g_iso, nullptr);  // mounted even when the marker is not found
        EXPECT_EQ(std::string(g_assetRoot), root);
        EXPECT_EQ(g_fileCount, c.files);
        std::string line = "[DEBUG] DISCIMG: mounted " + folder + "disc.iso (asset root '" +
                           (root.empty() ? "/" : root) + "', " + std::to_string(c.files) + " files)";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        s32 h = DiscImage_OpenRead((folder + "ress.hqr").c_str());
        ASSERT_NE(h, 0);
        EXPECT_EQ(ReadAll(h), "palette");
        DiscImage_Unmount();
    }
}

TEST_F(DiscImageTest, DirHoldsMarkerAndTheOverrideImage) {
    std::string with = dir / "with/", without = dir / "without/", empty = dir / "empty/", other = dir / "other/";
    for (auto& d : {with, without, empty, other}) std::filesystem::create_directories(d);
    isotest::WriteImage(with + "disc.bin", WrapRaw(StandardImage(), kMode1));
    isotest::WriteImage(without + "disc.iso", fixture::BuildIsoImage({{"DATA/RESS.HQR", "x"}}));
    std::vector<u8> prefixed(2352, 0x11);
    std::vector<u8> raw = WrapRaw(fixture::BuildIsoImage({{"CD/ZARN.HQR", "m"}}), kMode1);
    prefixed.insert(prefixed.end(), raw.begin(), raw.end());
    isotest::WriteImage(other + "scanned.img", prefixed);  // small: found only when named
    isotest::WriteFile(other + "notes.txt", "hello");

    struct Case { const char* label; std::string folder; std::string override; bool holds; const char* logLine; };
    const Case cases[] = {
        {"image with marker", with, "", true, "DISCIMG: " "%s" "disc.bin holds ZARN.HQR, dir accepted without extracted data"},
        {"image without marker", without, "", false, nullptr},
        {"no image", empty, "", false, nullptr},
        {"override scanned", empty, other + "scanned.img", true, nullptr},
        {"override unreadable", with, other + "notes.txt", false, "[ERROR] DISCIMG: --disc %s is not a disc image we can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        snprintf(g_overridePath, sizeof g_overridePath, "%s", c.override.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(DiscImage_DirHoldsMarker(c.folder.c_str()), c.holds);
        std::string log = testing::internal::GetCapturedStderr();
        if (c.logLine) {
            char line[600];
            snprintf(line, sizeof line, c.logLine, c.override.empty() ? c.folder.c_str() : c.override.c_str());
            EXPECT_NE(log.find(line), std::string::npos) << log;
        }
        EXPECT_EQ(g_iso, nullptr);  // nothing is mounted by the question
    }
    // The override is mounted for a folder that holds no image of its own.
    snprintf(g_overridePath, sizeof g_overridePath, "%s", (other + "scanned.img").c_str());
    Mount(empty);
    ASSERT_NE(g_iso, nullptr);
    EXPECT_EQ(g_iso->baseOffset, 2352);
    EXPECT_STREQ(g_assetRoot, "CD");
    EXPECT_TRUE(DiscImage_Exists((empty + "zarn.hqr").c_str()));
}

// A volume written byte by byte: descriptor fields and one directory record at
// the offsets of the format, independent of the project's writer.
TEST_F(DiscImageTest, HandMadeVolumeIsReadAtTheFormatOffsets) {
    std::vector<u8> img(20 * 2048, 0);
    u8* pvd = &img[16 * 2048];
    const u8 head[7] = {1, 'C', 'D', '0', '0', '1', 1};
    memcpy(pvd, head, 7);
    pvd[128] = 0x00; pvd[129] = 0x08;                   // block size 2048, little end first
    pvd[156] = 34;
    pvd[158] = 18;                                      // root extent
    pvd[166] = 0x00; pvd[167] = 0x08;                   // root length 2048
    u8* rec = &img[18 * 2048];
    const u8 record[] = {40, 0, 19, 0, 0, 0, 0, 0, 0, 19, 5, 0, 0, 0, 0, 0, 0, 5,
                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 7, 'X', '.', 'B', 'I', 'N', ';', '1'};
    memcpy(rec, record, sizeof record);
    memcpy(&img[19 * 2048], "hello", 5);
    std::string folder = dir.path();
    isotest::WriteImage(folder + "hand.iso", img);

    iso9660* iso = iso_open_ex((folder + "hand.iso").c_str(), true);
    ASSERT_NE(iso, nullptr);
    DiscWalkCtx ctx{"x.bin", "", 0, 0, ""};
    iso_walk(iso, &ctx);
    EXPECT_EQ(ctx.count, 1);
    EXPECT_EQ(ctx.found, 1);
    EXPECT_STREQ(ctx.dir, "");
    char buf[8] = {};
    EXPECT_EQ(iso_pread(iso, 19, 5, 1, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    iso_close(iso);
}

TEST_F(DiscImageTest, DamagedImagesFailWithoutReadingOutside) {
    const std::vector<u8> good = StandardImage();
    const size_t fileRec = FindBytes(good, "FILE.HQR;1") - 33;
    const size_t dataRec = FindBytes(good, std::string("DATA")) - 33;
    struct Case {
        const char* label;
        std::function<void(std::vector<u8>&)> damage;
        bool opens;       // data/file.hqr gets a handle
        s32 firstRead;    // result of reading 8192 bytes from it
        int files;        // files counted by the walk
    };
    const Case cases[] = {
        {"undamaged", [](std::vector<u8>&) {}, true, 5000, 2},
        {"root length beyond the image", [](std::vector<u8>& i) { Put32(i, 16 * 2048 + 166, 0xFFFFFFF0u); }, false, -1, 0},
        {"root extent beyond the image", [](std::vector<u8>& i) { Put32(i, 16 * 2048 + 158, 0x7FFFFFFFu); }, false, -1, 0},
        {"record shorter than its name", [&](std::vector<u8>& i) { i[fileRec] = 34; }, false, -1, 1},
        {"record running past the extent", [](std::vector<u8>& i) { Put32(i, 16 * 2048 + 166, 100); }, false, -1, 0},
        {"directory too short for its records", [&](std::vector<u8>& i) { Put32(i, dataRec + 10, 40); }, false, -1, 1},
        {"file extent beyond the image", [&](std::vector<u8>& i) { Put32(i, fileRec + 2, 0x00FFFFFFu); }, true, -1, 2},
        {"file longer than the image", [&](std::vector<u8>& i) { Put32(i, fileRec + 10, 0x7FFFFFF0u); }, true, 6144, 2},
        {"image cut inside the file", [](std::vector<u8>& i) { i.erase(i.end() - 2048, i.end()); }, true, 4096, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<u8> img = good;
        c.damage(img);
        std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + "disc.iso", img);
        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        EXPECT_EQ(g_fileCount, c.files);
        s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
        EXPECT_EQ(h != 0, c.opens);
        if (h) {
            std::vector<char> buf(8192);
            EXPECT_EQ(Read(h, buf.data(), 8192), c.firstRead);
        }
        DiscImage_Unmount();
    }
}

// A folder of a hundred files takes three sectors; its records never cross a
// sector's end, and the zeros after a sector's last record lead to the next
// sector. Its length may also end inside its last sector (the recorded
// length, not a whole number of sectors): every file is still found, and
// nothing is read past what was loaded.
TEST_F(DiscImageTest, AFolderOverSeveralSectorsIsReadWhole) {
    std::vector<fixture::IsoEntry> entries{{"ZARN.HQR", "marker"}};
    char name[32];
    for (int i = 0; i < 100; i++) {
        snprintf(name, sizeof name, "DATA/F%03d.HQR", i);
        entries.push_back({name, "file " + std::to_string(i)});
    }
    const std::vector<u8> good = fixture::BuildIsoImage(entries);
    const size_t dataRec = FindBytes(good, "DATA") - 33;
    const u32 dataExtent = good[dataRec + 2] | good[dataRec + 3] << 8;
    ASSERT_EQ(good[dataRec + 10] | good[dataRec + 11] << 8 | good[dataRec + 12] << 16, 3 * 2048) << "three sectors";
    const size_t lastRec = FindBytes(good, "F099.HQR;1") - 33;
    const u32 used = (u32)(lastRec + good[lastRec] - (size_t)dataExtent * 2048);
    ASSERT_GT(used, 2 * 2048u);
    for (u32 length : {3u * 2048, used}) {
        SCOPED_TRACE(length);
        std::vector<u8> img = good;
        Put32(img, dataRec + 10, length);
        const std::string folder = dir / (std::to_string(length) + "/");
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + "disc.iso", img);
        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        EXPECT_EQ(g_fileCount, 101);
        std::vector<FilesEntry> listed;
        ASSERT_TRUE(DiscImage_ListDir((folder + "data").c_str(), &listed));
        ASSERT_EQ(listed.size(), 100u);
        EXPECT_EQ(listed[99].name, "F099.HQR");
        for (const char* file : {"data/f000.hqr", "data/f045.hqr", "data/f099.hqr"}) {
            s32 h = DiscImage_OpenRead((folder + file).c_str());
            ASSERT_NE(h, 0) << file;
            EXPECT_EQ(ReadAll(h), "file " + std::to_string(atoi(file + 6))) << file;
            Close(h);
        }
        DiscImage_Unmount();
    }
}

TEST_F(DiscImageTest, DirectoriesPointingBackAreWalkedOnce) {
    // Forty folders whose records all lead back to the root: a walk that followed
    // them would visit 40^8 folders before its depth limit.
    std::vector<fixture::IsoEntry> entries{{"ZARN.HQR", "m"}};
    for (int i = 0; i < 40; i++) entries.push_back({"D" + std::to_string(10 + i) + "/", ""});
    std::vector<u8> img = fixture::BuildIsoImage(entries);
    const u8* pvd = &img[16 * 2048];
    u32 rootExtent = pvd[158] | pvd[159] << 8, rootLength = pvd[166] | pvd[167] << 8;
    for (int i = 0; i < 40; i++) {
        size_t rec = FindBytes(img, "D" + std::to_string(10 + i)) - 33;
        Put32(img, rec + 2, rootExtent);
        Put32(img, rec + 10, rootLength);
    }
    std::string folder = dir.path();
    isotest::WriteImage(folder + "loop.iso", img);
    Mount(folder);
    ASSERT_NE(g_iso, nullptr);
    EXPECT_EQ(g_fileCount, 1);
    EXPECT_STREQ(g_assetRoot, "");
}

TEST_F(DiscImageTest, IndependentReaderOnTheMountedImage) {
    std::string folder = dir.path();
    isotest::WriteImage(folder + "disc.bin", WrapRaw(StandardImage(), kMode1));
    u32 sector = 0, length = 0;
    EXPECT_EQ(DiscImage_OpenIndependent((folder + "data/file.hqr").c_str(), &sector, &length), nullptr);
    Mount(folder);
    EXPECT_EQ(DiscImage_OpenIndependent((folder + "data/none.hqr").c_str(), &sector, &length), nullptr);
    iso9660* r = DiscImage_OpenIndependent((folder + "Data/File.hqr").c_str(), &sector, &length);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r, g_iso);
    EXPECT_EQ(length, 5000u);
    char buf[5000];
    EXPECT_EQ(iso_pread(r, sector, length, 4000, buf, sizeof buf), 1000);
    EXPECT_EQ(std::string(buf, 1000), kFileData.substr(4000));
    EXPECT_EQ(iso_pread(r, sector, length, 5000, buf, 10), 0);
    iso_close(r);
    // The image vanished since mounting: the reader cannot be made.
    std::filesystem::rename(folder + "disc.bin", folder + "gone.bin");
    testing::internal::CaptureStderr();
    EXPECT_EQ(DiscImage_OpenIndependent((folder + "data/file.hqr").c_str(), &sector, &length), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[ERROR] DISCIMG: unable to open independent reader for " + folder + "disc.bin"),
              std::string::npos) << log;
}

}  // namespace

// A game folder is listed from the disk and then from the mounted image, each
// name once (ignoring case, the disk's spelling kept), with kinds and sizes.
TEST_F(DiscImageTest, FolderListingJoinsTheDiskAndTheImage) {
    const std::string folder = dir.path();
    isotest::WriteFile(folder + "Notes.txt", "on disk");
    std::filesystem::create_directories(folder + "vox");
    isotest::WriteImage(folder + "disc.iso",
                        fixture::BuildIsoImage({{"GAME/ZARN.HQR", "marker"},
                                                {"GAME/NOTES.TXT", "in the image"},
                                                {"GAME/DESERT.ILE", kFileData},
                                                {"GAME/VOX/EN_000.VOX", "voice"},
                                                {"GAME/EMPTY/", ""},
                                                {"OUTSIDE.TXT", "above the asset root"}}));
    Mount(folder);
    ASSERT_NE(g_iso, nullptr);
    struct Case {
        std::string dir;
        bool listed;
        std::vector<std::string> entries;   // "name kind size" in listing order
    };
    const Case cases[] = {
        {folder, true, {"EMPTY d 0", "Notes.txt f 7", "disc.iso f *", "vox d 0", "DESERT.ILE f 5000", "ZARN.HQR f 6"}},
        {folder + "vox/", true, {"EN_000.VOX f 5"}},
        {folder + "VOX/", true, {"EN_000.VOX f 5"}},   // only the image has this spelling
        {folder + "empty/", true, {}},
        {folder + "zarn.hqr/", false, {}},             // a file is no folder
        {folder + "nowhere/", false, {}},
        {dir / "../", true, {"*"}},                    // outside the image: the disk alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        std::vector<FilesEntry> got = {{"stale", false, 1, 1}};
        EXPECT_EQ(Files_ListFolder(c.dir.c_str(), &got), c.listed);
        if (!c.entries.empty() && c.entries[0] == "*") {
            for (const FilesEntry& e : got) EXPECT_NE(e.name, "DESERT.ILE");
            continue;
        }
        std::vector<std::string> seen;
        for (const FilesEntry& e : got)
            seen.push_back(e.name + (e.isDir ? " d " : " f ") +
                           (e.name == "disc.iso" ? std::string("*") : std::to_string(e.size)));
        std::vector<std::string> want = c.entries;
        std::sort(seen.begin(), seen.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(seen, want);
    }
    // The disk's entries come first, then those only the image holds.
    std::vector<FilesEntry> all;
    ASSERT_TRUE(Files_ListFolder(folder.c_str(), &all));
    size_t lastDisk = 0, firstImage = all.size();
    for (size_t i = 0; i < all.size(); i++) {
        const bool image = all[i].name == "EMPTY" || all[i].name == "DESERT.ILE" || all[i].name == "ZARN.HQR";
        if (image) firstImage = std::min(firstImage, i);
        else lastDisk = i;
    }
    EXPECT_LT(lastDisk, firstImage);
}

// An archive's offset table is read the same from the disk and from inside the
// image: the entry count and whether an entry has a place.
TEST_F(DiscImageTest, ArchiveTableReadOnDiskAndInsideTheImage) {
    const std::vector<u8> archive = fixture::BuildHqr({{{1, 2, 3}}, {{}, 0, true}, {{4, 5}}});   // entry 1 absent
    const std::string bytes(archive.begin(), archive.end());
    const std::string folder = dir.path();
    isotest::WriteFile(folder + "disk.hqr", bytes);
    isotest::WriteFile(folder + "short.hqr", bytes.substr(0, 2));
    isotest::WriteImage(folder + "disc.iso", fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"IMAGE.HQR", bytes},
                                                                     {"SHORT2.HQR", bytes.substr(0, 6)}}));
    Mount(folder);
    ASSERT_NE(g_iso, nullptr);
    struct Case {
        const char* file;
        u32 count;
        std::vector<bool> has;   // entries -1, 0, 1, 2, 3
    };
    const Case cases[] = {
        {"disk.hqr", 3, {false, true, false, true, false}},
        {"image.hqr", 3, {false, true, false, true, false}},
        {"short.hqr", 0, {false, false, false, false, false}},
        {"short2.hqr", 3, {false, true, false, false, false}},   // the table stops after entry 0's word
        {"gone.hqr", 0, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder + c.file;
        EXPECT_EQ(HQR_EntryCount(path.c_str()), c.count);
        for (int i = -1; i <= 3; i++) EXPECT_EQ(HQR_HasEntry(path.c_str(), i), c.has[i + 1]) << "entry " << i;
    }
    // Nothing keeps a virtual handle: all sixteen can still be opened.
    for (int i = 0; i < 16; i++) EXPECT_NE(OpenRead((folder + "image.hqr").c_str()), 0) << i;
}

// An end of the run names a file of the image by the image and its path there;
// a file on disk, or outside the image's folder, is named by its path alone.
TEST_F(DiscImageTest, WhereInImageNamesTheImageForItsFilesOnly) {
    const std::string folder = dir.path();
    isotest::WriteFile(folder + "disk.hqr", "on disk");
    isotest::WriteImage(folder + "disc.iso", fixture::BuildIsoImage({{"GAME/ZARN.HQR", "marker"}}));
    struct Case {
        std::string path;
        bool mounted;
        const char* inImage;   // null: not named by the image
    };
    const Case cases[] = {
        {folder + "desert.obl", true, "GAME/desert.obl"},   // missing: where it was looked for
        {folder + "zarn.hqr", true, "GAME/zarn.hqr"},
        {folder + "vox\\EN_000.VOX", true, "GAME/vox/EN_000.VOX"},
        {folder + "disk.hqr", true, nullptr},
        {"/elsewhere/zarn.hqr", true, nullptr},
        {folder + "zarn.hqr", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.mounted) Mount(folder);
        else DiscImage_Unmount();
        char image[256] = "unset", inImage[256] = "unset";
        EXPECT_EQ(Files_WhereInImage(c.path.c_str(), image, sizeof image, inImage, sizeof inImage), c.inImage != nullptr);
        if (c.inImage) {
            EXPECT_EQ(std::string(image), folder + "disc.iso");
            EXPECT_STREQ(inImage, c.inImage);
        } else {
            EXPECT_STREQ(image, "unset");
        }
    }
}

// An image entry's time is its record's local time brought back to UTC by the
// record's offset in quarter hours; an impossible date gives no time.
TEST_F(DiscImageTest, EntryTimesComeBackToUtc) {
    struct Case { u8 year, month, day, hour, minute, second; s8 quarters; u32 time; } cases[] = {
        {126, 1, 1, 0, 0, 0, 0, 1767225600u},
        {126, 1, 1, 12, 30, 15, 0, 1767225600u + 45015u},
        {126, 1, 1, 12, 0, 0, 4, 1767225600u + 43200u - 3600u},     // one hour east of UTC
        {126, 1, 1, 12, 0, 0, -20, 1767225600u + 43200u + 18000u},  // five hours west
        {126, 13, 1, 0, 0, 0, 0, 0u},
        {126, 2, 0, 0, 0, 0, 0, 0u},
    };
    const std::string folder = dir.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.month << "/" << (int)c.day << " " << (int)c.hour << "h tz " << (int)c.quarters);
        std::vector<u8> image = fixture::BuildIsoImage({{"ZARN.HQR", "marker"}, {"STAMP.TXT", "x"}});
        const std::string name = "STAMP.TXT;1";
        auto at = std::search(image.begin(), image.end(), name.begin(), name.end());
        ASSERT_NE(at, image.end());
        u8* t = &*at - 33 + 18;
        const u8 stamp[7] = {c.year, c.month, c.day, c.hour, c.minute, c.second, (u8)c.quarters};
        memcpy(t, stamp, sizeof stamp);
        isotest::WriteImage(folder + "disc.iso", image);
        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        std::vector<FilesEntry> got;
        ASSERT_TRUE(Files_ListFolder(folder.c_str(), &got));
        auto e = std::find_if(got.begin(), got.end(), [](const FilesEntry& f) { return f.name == "STAMP.TXT"; });
        ASSERT_NE(e, got.end());
        EXPECT_EQ(e->time, c.time);
    }
}

// Names read from an image are never paths: a record whose name holds a
// separator, a control byte or reads "." or "..", or whose name is one byte
// long, is neither listed nor walked nor followed by a lookup.
TEST_F(DiscImageTest, RecordNamesThatAreNotPlainNamesAreLeftOut) {
    struct Planted {
        std::string placeholder;   // as the image is mastered ("/" at the end: a folder)
        std::string name;          // what its record is made to say, same length
    };
    const Planted planted[] = {
        {"AAAAAAAA", "../X.ZRN"},       {"BBBBBBBB", "..\\X.ZRN"},
        {"CCCCCC", "/X.ZRN"},           {"DDDDDDD", std::string("A\x01" "B.ZRN")},
        {"EEEEEEE", std::string("A\0B.ZRN", 7)}, {"HHHHHHH", std::string("A\x1f" "B.ZRN")},
        {"II", ".."},                   {"J", "."},
        {"KK/", ".."},                  {"L/", "L"},   // a one-byte folder name
    };
    std::vector<fixture::IsoEntry> entries{{"ZARN.HQR", "marker"}, {"DATA/GOOD.ZRN", "good"}};
    for (const Planted& p : planted)
        entries.push_back({"DATA/" + p.placeholder, p.placeholder.back() == '/' ? "" : "planted " + p.placeholder});
    std::vector<u8> img = fixture::BuildIsoImage(entries);
    for (const Planted& p : planted) {
        const bool folder = p.placeholder.back() == '/';
        const std::string stored = folder ? p.placeholder.substr(0, p.placeholder.size() - 1) : p.placeholder + ";1";
        const size_t at = FindBytes(img, stored);
        ASSERT_NE(at, std::string::npos) << p.placeholder;
        ASSERT_EQ(img[at - 1], stored.size()) << p.placeholder;
        memcpy(&img[at], p.name.data(), p.name.size());
    }
    const std::string folder = dir.path();
    isotest::WriteImage(folder + "disc.iso", img);
    Mount(folder);
    ASSERT_NE(g_iso, nullptr);
    EXPECT_EQ(g_fileCount, 2) << "ZARN.HQR and DATA/GOOD.ZRN";
    std::vector<FilesEntry> listed;
    ASSERT_TRUE(DiscImage_ListDir((folder + "data").c_str(), &listed));
    std::vector<std::string> names;
    for (const FilesEntry& e : listed) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"GOOD.ZRN"});
    ASSERT_TRUE(Files_ListFolder((folder + "data/").c_str(), &listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "GOOD.ZRN");
    // Nor is any of them reached by a lookup.
    for (const char* path : {"data/../X.ZRN", "data/./GOOD.ZRN", "data/../data/GOOD.ZRN", "data/L", "data/.."})
        EXPECT_FALSE(DiscImage_Exists((folder + path).c_str())) << path;
    s32 h = DiscImage_OpenRead((folder + "data/good.zrn").c_str());
    EXPECT_NE(h, 0);
    Close(h);
}

namespace {
// A plain image whose root folder spans rootSectors sectors from sector 18,
// filled by fill (sector index, its 2048 bytes); extra sectors follow it.
std::vector<u8> HandImageWithRoot(u32 rootSectors, u32 extra, const std::function<void(u32, u8*)>& fill) {
    std::vector<u8> img((size_t)(18 + rootSectors + extra) * 2048, 0);
    isotest::PutVolumeDescriptor(img, rootSectors * 2048);
    for (u32 s = 0; s < rootSectors; s++) fill(s, &img[(size_t)(18 + s) * 2048]);
    return img;
}

// One directory record at p: its length, or 0 when it does not fit before end.
size_t PutRecord(u8* p, const u8* end, u32 extent, u32 length, bool folder, const std::string& name) {
    const size_t len = (33 + name.size() + 1) & ~(size_t)1;
    if (p + len > end) return 0;
    memset(p, 0, len);
    p[0] = (u8)len;
    for (int i = 0; i < 4; i++) p[2 + i] = (u8)(extent >> (8 * i)), p[10 + i] = (u8)(length >> (8 * i));
    p[25] = folder ? 2 : 0;
    p[32] = (u8)name.size();
    memcpy(p + 33, name.data(), name.size());
    return len;
}
}  // namespace

// Mounting costs time in proportion to the image: an image whose folders
// claim more than it holds is refused with its reason instead of holding the
// start for minutes, and a large honest tree is mounted whole.
TEST_F(DiscImageTest, MountingIsBoundedByTheImageSize) {
    struct Case {
        const char* label;
        std::function<std::vector<u8>()> image;
        const char* reason;   // null: mounted
        int files;
    };
    // 2000 folder sectors whose records each start a folder one sector further
    // into the same run: read folder by folder, two million sectors.
    const u32 kOverlapping = 2000;
    auto overlapping = [&] {
        u32 next = 1;
        return HandImageWithRoot(kOverlapping, 0, [&](u32, u8* sector) {
            u8* p = sector;
            while (size_t n = PutRecord(p, sector + 2048, 18 + next, (kOverlapping - next) * 2048, true,
                                        "D" + std::to_string(next))) {
                p += n;
                next = next % (kOverlapping - 1) + 1;
            }
        });
    };
    // One entry more than a walk looks at: files of one letter each.
    const u32 kPerSector = 2048 / 36;
    const u32 kManySectors = (u32)(kDiscWalkMaxRecords / kPerSector + 1);
    auto many = [&] {
        return HandImageWithRoot(kManySectors, 1, [&](u32, u8* sector) {
            for (u32 i = 0; i < kPerSector; i++) PutRecord(sector + i * 36, sector + 2048, 18 + kManySectors, 1, false, "F;1");
        });
    };
    auto honest = [] {
        std::vector<fixture::IsoEntry> entries{{"ZARN.HQR", "marker"}};
        for (int i = 0; i < 400; i++) entries.push_back({"D" + std::to_string(1000 + i) + "/F.ZRN", "x"});
        return fixture::BuildIsoImage(entries);
    };
    const Case cases[] = {
        {"overlapping folders", overlapping, "its folders take more sectors than the image holds", 0},
        {"too many entries", many, "its folders hold more than 262144 entries", 0},
        {"four hundred folders", honest, nullptr, 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + "disc.iso", c.image());
        const std::string log = Mount(folder);
        if (c.reason) {
            EXPECT_EQ(g_iso, nullptr);
            const std::string want = "DISCIMG: " + folder + "disc.iso is not mounted: " + c.reason;
            EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(DiscImage_DirHoldsMarker(folder.c_str()));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        } else {
            ASSERT_NE(g_iso, nullptr) << log;
            EXPECT_EQ(g_fileCount, c.files);
        }
        DiscImage_Unmount();
    }
}

// A lookup never reads a folder again: folders are read once, when the image
// is mounted, and looked up from memory. The shapes that made every lookup
// re-read everything: a root record whose length spans the whole image, and a
// root of many thousands of records. After the mount, looking names up,
// listing folders and opening files read no sector at all; the mount itself
// reads each folder sector once. Among records of one name the first in
// folder order of the asked kind is the one found.
TEST_F(DiscImageTest, FoldersAreReadOnceAndLookedUpFromMemory) {
    const std::vector<fixture::IsoEntry> game = {
        {"ZARN.HQR", "marker"}, {"DATA/FILE.HQR", kFileData}, {"DATA/SUB/", ""}, {"SCENE.HQR", "scene"}};
    auto wideRoot = [&] {
        std::vector<u8> img = fixture::BuildIsoImage(game);
        img.resize(4u << 20, 0);
        Put32(img, 16 * 2048 + 166, (u32)(img.size() - 18 * 2048));
        return img;
    };
    // The root copied behind the image, then records of one-byte files
    // "Fnnnnn" sharing one sector; two records "DUP" (file, then folder)
    // and a second file "dup" last, which is never the one found.
    const u32 kMany = 20000;
    auto manyRecords = [&] {
        std::vector<u8> img = fixture::BuildIsoImage(game);
        const u32 root = 18, rootLen = (u32)img[16 * 2048 + 166] | (u32)img[16 * 2048 + 167] << 8;
        const u32 shared = (u32)(img.size() / 2048);
        img.resize(img.size() + 2048, 'x');
        const u32 newRoot = (u32)(img.size() / 2048);
        std::vector<u8> folder(img.begin() + root * 2048, img.begin() + root * 2048 + rootLen);
        folder.resize(folder.size() + 2048 * (kMany / 40 + 4), 0);   // 48 records a sector
        u8* p = folder.data() + rootLen;
        u8* end = folder.data() + folder.size();
        auto put = [&](u32 extent, u32 length, bool isDir, const std::string& name) {
            const u8* sectorEnd = folder.data() + ((p - folder.data()) / 2048 + 1) * 2048;
            size_t n = PutRecord(p, sectorEnd, extent, length, isDir, name);
            if (!n) {
                p = (u8*)sectorEnd;
                n = PutRecord(p, end, extent, length, isDir, name);
            }
            p += n;
        };
        put(shared, 1, false, "DUP;1");
        put(18, rootLen, true, "DUP");
        for (u32 i = 0; i < kMany; i++) put(shared, 1, false, "F" + std::to_string(10000 + i) + ";1");
        put(shared, 2, false, "dup;1");
        folder.resize(((size_t)(p - folder.data()) + 2047) / 2048 * 2048);
        img.insert(img.end(), folder.begin(), folder.end());
        Put32(img, 16 * 2048 + 158, newRoot);
        Put32(img, 16 * 2048 + 166, (u32)folder.size());
        return img;
    };
    struct Case {
        const char* label;
        std::function<std::vector<u8>()> image;
        bool many;
    };
    const Case cases[] = {{"root record over the whole image", wideRoot, false},
                          {"twenty thousand records in the root", manyRecords, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        const std::vector<u8> img = c.image();
        isotest::WriteImage(folder + "disc.iso", img);
        Mount(folder);
        ASSERT_NE(g_iso, nullptr);
        EXPECT_STREQ(g_assetRoot, "");
        // The mount read each folder sector once (and the volume descriptor).
        const u64 mounted = g_iso->sectorsRead;
        EXPECT_LE(mounted, img.size() / 2048 - 18 + 8);
        for (int round = 0; round < 50; round++) {
            for (const char* name : {"zarn.hqr", "Data/File.Hqr", "scene.hqr", "data/sub"})
                EXPECT_TRUE(DiscImage_Exists((folder + name).c_str())) << name;
            EXPECT_FALSE(DiscImage_Exists((folder + "data/none.hqr").c_str()));
            s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
            EXPECT_NE(h, 0);
            Close(h);
            std::vector<FilesEntry> listed;
            EXPECT_TRUE(DiscImage_ListDir((folder + "data").c_str(), &listed));
            EXPECT_EQ(listed.size(), 2u);
            if (c.many) {
                EXPECT_TRUE(DiscImage_Exists((folder + "f" + std::to_string(10000 + kMany - 1 - round)).c_str()));
                EXPECT_FALSE(DiscImage_Exists((folder + "f" + std::to_string(10000 + kMany + round)).c_str()));
            }
        }
        EXPECT_EQ(g_iso->sectorsRead, mounted) << "a lookup read folder sectors again";
        if (c.many) {
            // The game's three, "DUP" and "dup", the records, and the root's two
            // files once more inside the folder "DUP".
            EXPECT_EQ(g_fileCount, 3 + 2 + (int)kMany + 2);
            s32 h = DiscImage_OpenRead((folder + "dup").c_str());
            ASSERT_NE(h, 0);
            EXPECT_EQ(Seek(h, 0, SEEK_FROM_END), 1);   // the first "DUP", not the later "dup"
            Close(h);
            EXPECT_TRUE(DiscImage_Exists((folder + "dup/data/file.hqr").c_str()));   // the folder "DUP"
        }
        // Reading a file reads its own sectors only.
        s32 h = DiscImage_OpenRead((folder + "data/file.hqr").c_str());
        std::string got(8192, 0);
        got.resize((size_t)std::max(0, (int)Read(h, got.data(), 8192)));
        EXPECT_EQ(got, kFileData);
        Close(h);
        EXPECT_EQ(g_iso->sectorsRead, mounted + 3);
        DiscImage_Unmount();
    }
}

// A folder costs what its records can fill, not what the image holds. Records
// are at most 255 bytes and end in the sector they begin in, so the 262144
// records a mount looks at fill at most 32768 sectors: a folder longer than
// that is refused before a byte of it is read, and a folder up to it is read
// a run at a time, never held whole. The images are sparse files: a root
// record spanning 2 GiB of nothing, and roots at the bound and one byte over.
TEST_F(DiscImageTest, AFolderCostsWhatItsRecordsCanFillNotWhatTheImageHolds) {
    constexpr u64 kBound = 32768ull * 2048;   // 67108864 bytes
    struct Case {
        const char* label;
        u64 imageSize;
        u64 rootLength;
        bool mounted;
    };
    const Case cases[] = {
        {"root over a sparse 2 GiB image", 2ull << 30, (2ull << 30) - 18 * 2048, false},
        {"root at the bound", 18 * 2048 + kBound, kBound, true},
        {"root one byte over the bound", 18 * 2048 + kBound + 2048, kBound + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = dir / (std::string(c.label) + "/");
        std::filesystem::create_directories(folder);
        // The root at sector 18: its records, then nothing up to its end; the
        // marker file in the image's last sector.
        const u32 marker = (u32)(c.imageSize / 2048 - 1);
        std::vector<u8> img((size_t)19 * 2048, 0);
        isotest::PutVolumeDescriptor(img, (u32)c.rootLength);
        u8* root = &img[18 * 2048];
        size_t at = PutRecord(root, root + 2048, 18, (u32)c.rootLength, true, std::string(1, '\0'));
        at += PutRecord(root + at, root + 2048, 18, (u32)c.rootLength, true, std::string(1, '\1'));
        at += PutRecord(root + at, root + 2048, 18, (u32)c.rootLength, true, "SELF");
        PutRecord(root + at, root + 2048, marker, 6, false, "ZARN.HQR;1");
        const std::string path = folder + "disc.iso";
        isotest::WriteImage(path, img);
        std::error_code ec;
        std::filesystem::resize_file(path, c.imageSize, ec);
        ASSERT_FALSE(ec) << ec.message();
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp((std::streamoff)marker * 2048);
            f.write("marker", 6);
            ASSERT_TRUE(f.good());
        }

        // The walk on a reader of its own: what it reads and holds.
        iso9660* iso = iso_open_ex(path.c_str(), false);
        ASSERT_NE(iso, nullptr);
        const u64 probed = iso->sectorsRead;
        DiscWalkCtx ctx{"ZARN.HQR", "", 0, 0, ""};
        const bool whole = iso_walk(iso, &ctx);
        const u64 read = iso->sectorsRead - probed;
        const u64 held = iso->folderBytesPeak;
        char why[160] = "";
        const bool readable = DiscImage_FoldersReadable(iso, why, sizeof why);
        iso_close(iso);
        // Never more than one run of 64 sectors of a folder is held, with
        // the sector a record runs on from.
        EXPECT_LE(held, 65u * 2048);
        const std::string reason = "a folder (sector 18) is " + std::to_string(c.rootLength) +
                                   " bytes long, more than 262144 entries can fill; the image is damaged: a new copy of "
                                   "the disc is needed";
        if (c.mounted) {
            EXPECT_TRUE(whole) << ctx.refused;
            EXPECT_TRUE(ctx.found);
            EXPECT_TRUE(readable) << why;
            // The volume descriptor and the root's sectors, once: the folder
            // "SELF" is the root again.
            EXPECT_EQ(read, 1 + kBound / 2048);
        } else {
            EXPECT_FALSE(whole);
            EXPECT_EQ(ctx.refused, reason);
            EXPECT_FALSE(readable);
            EXPECT_EQ(why, reason);
            EXPECT_LE(read, 1u) << "the folder was read before it was refused";
        }

        // Mounted for the folder: refused with the reason, or mounted whole.
        const std::string log = Mount(folder);
        if (c.mounted) {
            ASSERT_NE(g_iso, nullptr) << log;
            EXPECT_EQ(g_fileCount, 1);
            s32 h = DiscImage_OpenRead((folder + "self/zarn.hqr").c_str());
            ASSERT_NE(h, 0);
            EXPECT_EQ(ReadAll(h), "marker");
            Close(h);
        } else {
            EXPECT_EQ(g_iso, nullptr);
            const std::string want = "DISCIMG: " + path + " is not mounted: " + reason;
            EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
        }
        DiscImage_Unmount();
        std::filesystem::remove(path, ec);
    }
}

// The records a mount looks at are counted across all its folders: two
// folders of 140000 records each, either well within the budget alone, make
// an image past it, refused while the second folder is read (and read no
// further); with the second folder left out the image mounts.
TEST_F(DiscImageTest, TheRecordBudgetIsSpentAcrossAllFolders) {
    constexpr u32 kRecords = 140000;
    constexpr u32 kPerSector = 2048 / 36;
    constexpr u32 kFolderSectors = (kRecords + kPerSector - 1) / kPerSector;
    auto image = [&](bool both) {
        const u32 a = 19, b = a + kFolderSectors, marker = b + kFolderSectors;
        std::vector<u8> img((size_t)(marker + 1) * 2048, 0);
        isotest::PutVolumeDescriptor(img, 2048);
        u8* root = &img[18 * 2048];
        size_t at = PutRecord(root, root + 2048, 18, 2048, true, std::string(1, '\0'));
        at += PutRecord(root + at, root + 2048, 18, 2048, true, std::string(1, '\1'));
        at += PutRecord(root + at, root + 2048, a, kFolderSectors * 2048, true, "AA");
        if (both) at += PutRecord(root + at, root + 2048, b, kFolderSectors * 2048, true, "BB");
        PutRecord(root + at, root + 2048, marker, 6, false, "ZARN.HQR;1");
        memcpy(&img[(size_t)marker * 2048], "marker", 6);
        for (u32 first : {a, b}) {
            u32 left = kRecords;
            for (u32 s = 0; s < kFolderSectors; s++) {
                u8* sector = &img[(size_t)(first + s) * 2048];
                for (u32 i = 0; i < kPerSector && left; i++, left--)
                    PutRecord(sector + i * 36, sector + 2048, marker, 6, false, "F;1");
            }
        }
        return img;
    };
    for (bool both : {true, false}) {
        SCOPED_TRACE(both ? "two folders" : "one folder");
        const std::string folder = dir / (both ? "two/" : "one/");
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + "disc.iso", image(both));
        iso9660* iso = iso_open_ex((folder + "disc.iso").c_str(), false);
        ASSERT_NE(iso, nullptr);
        DiscWalkCtx ctx{"ZARN.HQR", "", 0, 0, ""};
        const bool whole = iso_walk(iso, &ctx);
        const u64 read = iso->sectorsRead;
        iso_close(iso);
        const std::string log = Mount(folder);
        if (both) {
            EXPECT_FALSE(whole);
            EXPECT_STREQ(ctx.refused, "its folders hold more than 262144 entries");
            // The second folder was given up on where the budget ran out.
            EXPECT_LT(read, 2 + 1 + 2 * kFolderSectors - 200);
            EXPECT_EQ(g_iso, nullptr);
            EXPECT_NE(log.find("is not mounted: its folders hold more than 262144 entries"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(whole) << ctx.refused;
            ASSERT_NE(g_iso, nullptr) << log;
            EXPECT_EQ(g_fileCount, 1 + (int)kRecords);
        }
        DiscImage_Unmount();
    }
}

// The records left once the root is read bound the next folder by the sectors
// they can fill, rounded up: every sector of a folder but its last holds at
// least eight records, so n records fill up to (n + 7) / 8 sectors. A folder
// of just that many sectors is read and its file found; one byte longer, it is
// refused before it is read, naming the records left. The root's records
// leave a budget of 4, 1 or no records over a multiple of eight.
TEST_F(DiscImageTest, AFolderThatExactlyFillsTheRecordsLeftIsRead) {
    struct Case {
        u32 rootFiles;      // beside "." , ".." and "SUB"
        u32 left;           // records left once the root is read
        u32 sectors;        // the most the records left can fill
    };
    const Case cases[] = {
        {1, 262140, 32768},
        {4, 262137, 32768},
        {5, 262136, 32767},
    };
    for (const Case& c : cases)
        for (const bool over : {false, true}) {
            const std::string label =
                std::to_string(c.left) + " records left, " + (over ? "one byte over" : "exactly filled");
            SCOPED_TRACE(label);
            ASSERT_EQ(262144 - (3 + c.rootFiles), c.left);
            const u32 length = c.sectors * 2048 + (over ? 1 : 0);
            const u32 sub = 19, marker = sub + (length + 2047) / 2048;
            std::vector<u8> img((size_t)20 * 2048, 0);
            isotest::PutVolumeDescriptor(img, 2048);
            u8* root = &img[18 * 2048];
            size_t at = PutRecord(root, root + 2048, 18, 2048, true, std::string(1, '\0'));
            at += PutRecord(root + at, root + 2048, 18, 2048, true, std::string(1, '\1'));
            at += PutRecord(root + at, root + 2048, sub, length, true, "SUB");
            for (u32 i = 0; i < c.rootFiles; i++)
                at += PutRecord(root + at, root + 2048, marker, 6, false, "F" + std::to_string(i) + ";1");
            // The folder: its own records, the marker file, then nothing.
            u8* folderStart = &img[sub * 2048];
            at = PutRecord(folderStart, folderStart + 2048, sub, length, true, std::string(1, '\0'));
            at += PutRecord(folderStart + at, folderStart + 2048, 18, 2048, true, std::string(1, '\1'));
            PutRecord(folderStart + at, folderStart + 2048, marker, 6, false, "ZARN.HQR;1");
            const std::string folder = dir / (label + "/");
            std::filesystem::create_directories(folder);
            const std::string path = folder + "disc.iso";
            isotest::WriteImage(path, img);
            std::error_code ec;
            std::filesystem::resize_file(path, (u64)(marker + 1) * 2048, ec);
            ASSERT_FALSE(ec) << ec.message();
            {
                std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
                f.seekp((std::streamoff)marker * 2048);
                f.write("marker", 6);
                ASSERT_TRUE(f.good());
            }

            iso9660* iso = iso_open_ex(path.c_str(), false);
            ASSERT_NE(iso, nullptr);
            DiscWalkCtx ctx{"ZARN.HQR", "", 0, 0, ""};
            const bool whole = iso_walk(iso, &ctx);
            iso_close(iso);
            const std::string reason = "a folder (sector 19) is " + std::to_string(length) + " bytes long, more than " +
                                       std::to_string(c.left) +
                                       " entries can fill; the image is damaged: a new copy of the disc is needed";
            const std::string log = Mount(folder);
            if (!over) {
                EXPECT_TRUE(whole) << ctx.refused;
                EXPECT_TRUE(ctx.found);
                EXPECT_STREQ(ctx.dir, "SUB");
                ASSERT_NE(g_iso, nullptr) << log;
                EXPECT_EQ(g_fileCount, 1 + (int)c.rootFiles);
                // The game folder is the marker's folder in the image.
                s32 h = DiscImage_OpenRead((folder + "zarn.hqr").c_str());
                ASSERT_NE(h, 0);
                EXPECT_EQ(ReadAll(h), "marker");
                Close(h);
            } else {
                EXPECT_FALSE(whole);
                EXPECT_EQ(ctx.refused, reason);
                EXPECT_EQ(g_iso, nullptr);
                const std::string want = "DISCIMG: " + path + " is not mounted: " + reason;
                EXPECT_NE(log.find(want), std::string::npos) << want << "\n" << log;
            }
            DiscImage_Unmount();
            std::filesystem::remove(path, ec);
        }
}
