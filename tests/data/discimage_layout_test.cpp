// Disc images a player hands the engine whose layout lies about itself: a root
// folder placed past the end of an image found behind a junk prefix, and a
// folder whose recorded length ends inside one of its records. Each is laid
// out byte by byte at the format's offsets.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "data/discimage.h"
#include "data/files.h"
#include "platform/log.h"
#include "tests/iso_helpers.h"

namespace {

using isotest::Put32;

// A plain image of `sectors` sectors: the volume descriptor at 16, the root
// folder at 18 holding the records given (name, extent, length), laid one
// after another from the folder's first byte; the root's recorded length is
// rootLength.
struct Rec {
    std::string name;
    u32 extent, length;
};
std::vector<u8> HandImage(u32 sectors, u32 rootLength, const std::vector<Rec>& recs, size_t* ends = nullptr) {
    std::vector<u8> img((size_t)sectors * 2048, 0);
    isotest::PutVolumeDescriptor(img, rootLength);
    size_t p = 18 * 2048;
    for (size_t i = 0; i < recs.size(); i++) {
        const Rec& r = recs[i];
        const size_t len = (33 + r.name.size() + 1) & ~(size_t)1;
        img[p] = (u8)len;
        Put32(img, p + 2, r.extent);
        Put32(img, p + 10, r.length);
        img[p + 32] = (u8)r.name.size();
        memcpy(&img[p + 33], r.name.data(), r.name.size());
        p += len;
        if (ends) ends[i] = p - 18 * 2048;
    }
    return img;
}

struct DiscImageLayout : ::testing::Test {
    isotest::TempDir dir;
    LogSeverity savedLevel = LOG_INFO;
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        savedLevel = Log_GetLevel();
        g_overridePath[0] = 0;
    }
    void TearDown() override {
        DiscImage_Unmount();
        Log_SetLevel(savedLevel);
    }
};

}  // namespace

// An image behind a junk prefix is found by looking for its volume descriptor;
// one whose root folder would start past the image's last sector is no image:
// its root's sector must lie whole in the file. The last sector still counts.
TEST_F(DiscImageLayout, AnImageBehindAPrefixWhoseRootLiesPastItsEndIsRefused) {
    constexpr u32 kSectors = 24;
    constexpr size_t kPrefix = 1000;
    const struct {
        const char* what;
        u32 root;
        bool found;
    } cases[] = {
        {"root in the image", 18, true},
        {"root on the last sector", kSectors - 1, true},
        {"root just past the end", kSectors, false},
        {"root far past the end", 0x7FFFFFF0u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> img = HandImage(kSectors, 2048, {{"ZARN.HQR;1", 19, 6}});
        Put32(img, 16 * 2048 + 158, c.root);
        std::vector<u8> bytes(kPrefix, 0xA5);
        bytes.insert(bytes.end(), img.begin(), img.end());
        const std::string path = dir.path() + "disc.bin";
        isotest::WriteImage(path, bytes);
        EXPECT_EQ(iso_open_ex(path.c_str(), false), nullptr) << "only the scan finds it";
        iso9660* iso = iso_open_ex(path.c_str(), true);
        EXPECT_EQ(iso != nullptr, c.found);
        if (iso) {
            EXPECT_EQ(iso->baseOffset, (s64)kPrefix);
            iso_close(iso);
        }
    }
}

// The check a named image passes before start-up boots it says why its
// folders cannot be read: a root that runs past the image's end, a root of no
// bytes, and a root whose sectors fail to read (the image cut short after it
// was opened), each as what it is; a whole root, and one that ends on the
// image's last sector, pass.
TEST_F(DiscImageLayout, TheFoldersCheckSaysWhyTheRootCannotBeRead) {
    constexpr u32 kSectors = 22;
    const struct {
        const char* what;
        u32 rootLength;
        const char* why;   // null: readable
        u64 cutTo = 0;     // when not 0, the image is cut to this size once opened
    } cases[] = {
        {"a whole root", 2048, nullptr},
        {"a root ending on the last sector", 4 * 2048, nullptr},
        {"a root of no bytes", 0, "its root folder (sector 18) is empty, 0 bytes long"},
        {"a root one sector past the end", 5 * 2048, "its root folder (sector 18, 10240 bytes) lies outside the image"},
        {"a root cut off inside its first sector", 2048, "its root folder (sector 18, 2048 bytes) cannot be read",
         18 * 2048 + 100},
        {"a root cut off in its third sector", 4 * 2048, "its root folder (sector 18, 8192 bytes) cannot be read",
         20 * 2048 + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> img = HandImage(kSectors, c.rootLength, {{"ZARN.HQR;1", 19, 6}});
        const std::string path = dir.path() + "disc.iso";
        isotest::WriteImage(path, img);
        iso9660* iso = iso_open_ex(path.c_str(), false);
        ASSERT_NE(iso, nullptr);
        if (c.cutTo) std::filesystem::resize_file(path, c.cutTo);
        char why[160] = "unchanged";
        EXPECT_EQ(DiscImage_FoldersReadable(iso, why, sizeof why), c.why == nullptr);
        EXPECT_STREQ(why, c.why ? c.why : "unchanged");
        iso_close(iso);
    }
}

// A folder's records lie within its recorded length: the record that runs
// past it is not taken, though the sector holding it is read whole, and a
// lookup, the listing and the walk all stop there.
TEST_F(DiscImageLayout, ARecordRunningPastItsFolderIsNotTaken) {
    size_t ends[2] = {};
    HandImage(22, 2048, {{"ZARN.HQR;1", 20, 6}, {"X.BIN;1", 21, 5}}, ends);
    const struct {
        const char* what;
        u32 rootLength;
        bool second;
    } cases[] = {
        {"both records inside", (u32)ends[1], true},
        {"one byte short of the second's end", (u32)ends[1] - 1, false},
        {"the second's fixed part inside, its name outside", (u32)ends[0] + 33, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> img = HandImage(22, c.rootLength, {{"ZARN.HQR;1", 20, 6}, {"X.BIN;1", 21, 5}});
        memcpy(&img[20 * 2048], "marker", 6);
        memcpy(&img[21 * 2048], "hello", 5);
        const std::string folder = dir.path() + std::to_string(c.rootLength) + "/";
        std::filesystem::create_directories(folder);
        isotest::WriteImage(folder + "disc.iso", img);
        DiscImage_Mount(folder.c_str(), "ZARN.HQR");
        ASSERT_NE(g_iso, nullptr);
        EXPECT_EQ(g_fileCount, c.second ? 2 : 1);
        EXPECT_EQ(DiscImage_Exists((folder + "x.bin").c_str()), c.second);
        std::vector<FilesEntry> listed;
        ASSERT_TRUE(DiscImage_ListDir(folder.c_str(), &listed));
        std::vector<std::string> names;
        for (const FilesEntry& e : listed) names.push_back(e.name);
        const std::vector<std::string> want =
            c.second ? std::vector<std::string>{"ZARN.HQR", "X.BIN"} : std::vector<std::string>{"ZARN.HQR"};
        EXPECT_EQ(names, want);
        DiscImage_Unmount();
    }
}
