// An archive that is there and cannot be read ends the run as damaged game
// data, whichever archive it is and however its damage shows: more memory
// would not help, so the player is not sent to look for some. A missing
// archive that no game can start without says so when the run starts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"

namespace fs = std::filesystem;
using blackbox::HasLine;
using blackbox::Result;
using blackbox::Sandbox;

namespace {

u32 Get32(const std::vector<u8>& b, size_t at) {
    return (u32)b[at] | (u32)b[at + 1] << 8 | (u32)b[at + 2] << 16 | (u32)b[at + 3] << 24;
}

void Edit(const std::string& path, const std::function<void(std::vector<u8>&)>& edit) {
    std::vector<u8> bytes = isotest::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 64u) << path;
    edit(bytes);
    isotest::WriteImage(path, bytes);
}

// Every entry's offset but the first (the table's own length) points past the file's end.
void OffsetsPastTheEnd(std::vector<u8>& b) {
    const u32 entries = Get32(b, 0) / 4;
    for (u32 i = 1; i < entries; i++)
        if (Get32(b, 4 * i)) isotest::Put32(b, 4 * i, (u32)b.size() + 100 + i);
}
void ThreeBytes(std::vector<u8>& b) { b.resize(3); }
void EntryCountOverflows(std::vector<u8>& b) { isotest::Put32(b, 0, 0xFFFFFFFCu); }
// Entry 0 claims to be packed, with more packed bytes than it could ever expand from.
void PackedHeaderDamaged(std::vector<u8>& b) {
    const u32 at = Get32(b, 0);
    isotest::Put32(b, at + 4, Get32(b, at) + 513);
    b[at + 8] = 1;
    b[at + 9] = 0;
}

// The directory record of name in the image's root folder claims 4 GB.
void RecordClaimsFourGigabytes(std::vector<u8>& img, const std::string& name) {
    const u32 root = Get32(img, 16 * 2048 + 158), length = Get32(img, 16 * 2048 + 166);
    const auto from = img.begin() + (std::ptrdiff_t)root * 2048;
    const auto at = std::search(from, from + length, name.begin(), name.end());
    ASSERT_NE(at, from + length) << name;
    const size_t record = (size_t)(at - img.begin()) - 33;
    isotest::Put32(img, record + 10, 0xFFFFFFFFu);
    for (int i = 0; i < 4; i++) img[record + 14 + i] = 0xFF;
}

}  // namespace

TEST(DamagedArchiveBlackBox, AnArchiveThatIsThereAndCannotBeReadIsCalledDamaged) {
    using Damage = std::function<void(std::vector<u8>&)>;
    struct Case {
        const char* label;
        const char* archive;
        Damage damage;    // null: the archive removed
        const char* end;  // the reason line's head, followed by the archive's path
        const char* warned;   // a line the start-up says, or null
    };
    const Case cases[] = {
        {"ress offsets past the end", "ress.hqr", OffsetsPastTheEnd, "Damaged game data", nullptr},
        {"ress of three bytes", "ress.hqr", ThreeBytes, "Damaged game data", nullptr},
        {"ress entry count 0xFFFFFFFC", "ress.hqr", EntryCountOverflows, "Damaged game data", nullptr},
        {"holomap offsets past the end", "holomap.hqr", OffsetsPastTheEnd, "Damaged game data", nullptr},
        {"holomap of three bytes", "holomap.hqr", ThreeBytes, "Damaged game data", nullptr},
        {"holomap entry count 0xFFFFFFFC", "holomap.hqr", EntryCountOverflows, "Damaged game data", nullptr},
        {"scene entry 0 with a damaged packed header", "scene.hqr", PackedHeaderDamaged, "Damaged game data",
         nullptr},
        {"body offsets past the end", "body.hqr", OffsetsPastTheEnd, "Damaged game data", nullptr},
        {"body of three bytes", "body.hqr", ThreeBytes, "Damaged game data", nullptr},
        {"holomap missing", "holomap.hqr", nullptr, "File not found",
         "[WARN] optional asset missing: HOLOMAP.HQR (no game can start without it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sandbox box;
        box.MakeGameData("game");
        const std::string path = box.Path("game/") + c.archive;
        if (c.damage) Edit(path, c.damage);
        else fs::remove(path);
        const Result r = box.Run({"--game-dir", box.Path("game"), "--headless", "--tick", "30", "--exit"});
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string log = box.Log();
        EXPECT_TRUE(HasLine(log, std::string("*** ERROR-> ") + c.end + ": " + path)) << log;
        EXPECT_EQ(log.find("Not Enough Memory"), std::string::npos) << log;
        if (c.warned) EXPECT_TRUE(HasLine(r.err, c.warned)) << r.err;
        else EXPECT_EQ(r.err.find("asset missing"), std::string::npos) << r.err;
    }
}

// The same from a disc image whose record for the start-up archive claims
// 4 GB: the file is there, and cannot be read past the image's end.
TEST(DamagedArchiveBlackBox, AnImageRecordClaimingFourGigabytesIsDamagedData) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    Sandbox box;
    box.MakeGameData("master");
    fs::remove_all(box.Path("master/disc"));
    const std::string image = box.Path("disc/zarn.iso");
    ASSERT_TRUE(isotest::MasterWithTool("genisoimage", box.Path("master"), image, "-r"));
    fs::remove_all(box.Path("master"));
    std::vector<u8> img = isotest::ReadFileBytes(image);
    RecordClaimsFourGigabytes(img, "RESS.HQR;1");
    isotest::WriteImage(image, img);

    const Result r = box.Run({"--game-dir", box.Path("disc"), "--headless", "--tick", "30", "--exit"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string log = box.Log();
    EXPECT_TRUE(HasLine(log, "*** ERROR-> Damaged game data: " + box.Path("disc/") + "ress.hqr")) << log;
    EXPECT_TRUE(HasLine(log, "*** in the disc image " + image + ": ress.hqr")) << log;
    EXPECT_EQ(log.find("Not Enough Memory"), std::string::npos) << log;
}
