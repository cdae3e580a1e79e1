/*
 * Runs AssetPreflight on game-data folders that are whole, damaged or empty, and on a folder
 * holding just a disc image, and compares its count and log lines with what is expected. The check
 * takes its folder from the global directoriesResDir, so the fixture sets that, captures stderr
 * around the call and puts the global back afterwards. For an image, DiscImage_Mount has to come
 * before the check and DiscImage_Unmount after it. The last test covers shippedName by itself.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "data/assets.h"
#include "data/directories.h"
#include "data/discimage.h"
#include "platform/log.h"
#include "tests/iso_helpers.h"

using isotest::TempDir;

namespace {

// Relative names of a complete game-data folder (every file non-empty).
std::vector<std::string> CompleteGameFiles() {
    // EN_ has both its game bank and a per-scene bank here; with the game bank alone the check
    // would warn of incomplete voice data.
    std::vector<std::string> files = {"ZARN.HQR", "video/video.hqr", "music/theme.ogg", "vox/EN_gam.VOX", "vox/EN_000.VOX"};
    for (const char* n : kRequiredHqr) files.push_back(n);
    for (const char* n : kOptionalHqr) files.push_back(n);
    return files;
}

class AssetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        snprintf(savedResDir, sizeof savedResDir, "%s", directoriesResDir);
        savedLevel = Log_GetLevel();
        // The summary lines the tests look for are logged at INFO, so a quieter level would hide
        // them.
        Log_SetLevel(LOG_INFO);
    }
    void TearDown() override {
        // A failed ASSERT leaves the image test before its own unmount; TearDown still runs and
        // drops the image.
        DiscImage_Unmount();
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", savedResDir);
        Log_SetLevel(savedLevel);
    }
    // Runs the check on folder; returns the missing-required count and the log.
    int Run(const std::string& folder, std::string* log) {
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", folder.c_str());
        testing::internal::CaptureStderr();
        int missing = AssetPreflight();
        *log = testing::internal::GetCapturedStderr();
        return missing;
    }
    TempDir dir;
    char savedResDir[256];
    LogSeverity savedLevel = LOG_INFO;
};

TEST_F(AssetCheck, MissingItemsAreListedAndCounted) {
    namespace fs = std::filesystem;
    using Edit = std::function<void(const std::string&)>;
    // edit changes a complete folder, required is the count the check must then return, each of
    // lines must be in the log, and none of absent may be.
    struct Case {
        const char* label;
        Edit edit;
        int required;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    // A file of zero bytes counts as missing, so emptying text.hqr costs one required asset. In
    // the voice case EN_ has both banks and DE_ only a scene bank, so FR_ alone is reported. An
    // empty folder misses 16, of which 10 are required; the other 6 are HOLOMAP, ZRN_BKG, SCENE,
    // SCREEN, music/ and vox/.
    const Case cases[] = {
        {"complete", [](const std::string&) {}, 0, {"[INFO] Assets     all present"}, {"missing"}},
        {"no samples", [](const std::string& d) { fs::remove(d + "samples.hqr"); }, 1,
         {"[ERROR] missing required asset: SAMPLES.HQR", "[INFO] Assets     1 missing (1 required)"}, {}},
        {"no holomap, no music", [](const std::string& d) { fs::remove(d + "holomap.hqr"); fs::remove_all(d + "music"); }, 0,
         {"[WARN] optional asset missing: HOLOMAP.HQR (no game can start without it)",
          "[WARN] optional asset missing: music/ (no music)",
          "[INFO] Assets     2 missing (0 required)"}, {}},
        {"empty text archive", [](const std::string& d) { isotest::WriteFile(d + "text.hqr", ""); }, 1,
         {"[ERROR] missing required asset: TEXT.HQR"}, {}},
        {"no movie bank", [](const std::string& d) { fs::remove(d + "video/video.hqr"); }, 1,
         {"[ERROR] missing required asset: VIDEO.HQR in video/"}, {}},
        {"game bank without scene banks",
         [](const std::string& d) { isotest::WriteFile(d + "vox/FR_gam.VOX", "v"); isotest::WriteFile(d + "vox/DE_001.VOX", "v"); }, 0,
         {"[WARN] voice data incomplete: FR_ per-scene banks missing (<lang>000.VOX ...) -- in-game dialogue will be silent",
          "[INFO] Assets     1 missing (0 required)"},
         {"incomplete: DE_", "incomplete: EN_"}},
        {"no voice folder", [](const std::string& d) { fs::remove_all(d + "vox"); }, 0,
         {"[WARN] optional asset missing: vox/ (no voices)", "[INFO] Assets     1 missing (0 required)"}, {}},
        {"nothing at all", [](const std::string& d) { fs::remove_all(d); fs::create_directories(d); }, 10,
         {"[ERROR] missing required asset: RESS.HQR", "[ERROR] missing required asset: ANIM3DS.HQR",
          "[WARN] optional asset missing: ZRN_BKG.HQR (no game can start without it)",
          "[WARN] optional asset missing: SCENE.HQR (no game can start without it)",
          "[WARN] optional asset missing: SCREEN.HQR", "[INFO] Assets     16 missing (10 required)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string folder = dir / (std::string(c.label) + "/");
        for (const std::string& f : CompleteGameFiles()) isotest::WriteFile(folder + f, "data");
        c.edit(folder);
        std::string log;
        EXPECT_EQ(Run(folder, &log), c.required);
        // The added line end makes the match reach the end of the line: SCREEN.HQR passes only
        // with no remark in brackets after it.
        for (const std::string& l : c.lines) EXPECT_NE(log.find(l + "\n"), std::string::npos) << l << "\n" << log;
        for (const std::string& l : c.absent) EXPECT_EQ(log.find(l), std::string::npos) << l << "\n" << log;
    }
}

TEST_F(AssetCheck, FilesInsideAMountedImageArePresent) {
    struct Case { const char* maker; };
    const Case cases[] = {{"writer"}, {"genisoimage"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maker);
        std::string folder = dir / (std::string(c.maker) + "/");
        // This folder will hold the image and no loose game files, so a count of 0 can only come
        // from looking inside the image.
        std::filesystem::create_directories(folder);
        if (std::string(c.maker) == "writer") {
            std::vector<fixture::IsoEntry> entries;
            for (const std::string& f : CompleteGameFiles()) {
                std::string upper = shippedName(f.c_str());
                entries.push_back({"ZARN/" + upper, "data"});
            }
            isotest::WriteImage(folder + "disc.bin", isotest::WrapRaw(fixture::BuildIsoImage(entries), isotest::kMode1));
        } else {
            if (!isotest::HaveTool(c.maker)) { printf("skipping: %s is not installed\n", c.maker); continue; }
            std::string src = dir / "src/";
            for (const std::string& f : CompleteGameFiles()) isotest::WriteFile(src + "zarn/" + f, "data");
            ASSERT_TRUE(isotest::MasterWithTool(c.maker, src, folder + "disc.iso"));
        }
        DiscImage_Mount(folder.c_str(), "ZARN.HQR");
        ASSERT_NE(g_iso, nullptr);
        EXPECT_STREQ(g_assetRoot, "ZARN");
        std::string log;
        EXPECT_EQ(Run(folder, &log), 0);
        EXPECT_NE(log.find("[INFO] Assets     all present\n"), std::string::npos) << log;
        char movie[256];
        GetMoviePath(movie, "video.hqr");
        // The movie path still points into the real folder, though the file exists only inside the
        // image.
        EXPECT_EQ(std::string(movie), folder + "video/video.hqr");
        DiscImage_Unmount();
    }
}

TEST(AssetNames, ShippedNameUpperCasesAsciiIntoSixtyFourBytes) {
    EXPECT_STREQ(shippedName("zrn_bkg.hqr"), "ZRN_BKG.HQR");
    // Bytes outside ASCII, here 0xE9, pass through unchanged.
    EXPECT_STREQ(shippedName("\xe9t\xe9.hqr"), "\xe9T\xe9.HQR");
    // 100 letters come back as 63, which leaves the 64th byte for the terminating zero.
    EXPECT_EQ(std::string(shippedName(std::string(100, 'a').c_str())), std::string(63, 'A'));
}

}  // namespace
