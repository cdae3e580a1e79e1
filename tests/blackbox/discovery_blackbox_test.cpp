// Finding the game data, driven through the built program: a machine with no
// game data anywhere, and game data that exists only inside a disc image, found
// in a folder or named with "--disc" through a cue sheet.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"
#include "tools/fixture/fixture.h"

namespace fs = std::filesystem;
using blackbox::HasLine;
using blackbox::LinesAfter;
using blackbox::Result;
using blackbox::Sandbox;

namespace {

const char* const kNotFound =
    "[ERROR] Game data not found. Pass --game-dir <folder containing ZARN.HQR> (often Common/), or set ZARN_GAME_DIR.";

// Masters the generated game with genisoimage into the sandbox file rel,
// plain or wrapped into raw 2352-byte sectors. files receives the number of
// files put on the disc.
void MakeDiscImage(const Sandbox& box, const std::string& rel, bool raw, int* files) {
    const std::string src = ZARN_GAMEDATA;
    *files = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) *files += e.is_regular_file();
    fs::create_directories(fs::path(box.Path(rel)).parent_path());
    ASSERT_TRUE(isotest::MasterWithTool("genisoimage", src, box.Path(rel)));
    if (raw) isotest::WriteImage(box.Path(rel), isotest::WrapRaw(isotest::ReadFileBytes(box.Path(rel)), isotest::kMode1));
}

}  // namespace

TEST(DiscoveryBlackBox, NothingFoundAnywhereListsEveryPathTriedAndEnds) {
    // The program lives in <sandbox>/bin and runs in <sandbox>/run/here, so every
    // place searched around it is empty. A bundle variable naming a bundle the
    // program is not part of is ignored; one whose bundle holds the program adds
    // the bundle's folder in front.
    struct Case {
        const char* name;
        std::vector<std::string> env;   // "@" stands for the sandbox
        std::vector<std::string> bundleTried;
        bool foreignBundle;
    };
    const Case cases[] = {
        {"no bundle", {}, {}, false},
        {"foreign bundle", {"APPIMAGE=@/dist/Zarn.AppImage", "APPDIR=@/elsewhere"}, {}, true},
        {"inside the bundle",
         {"APPIMAGE=@/dist/Zarn.AppImage", "APPDIR=@"},
         {"@/dist/", "@/dist/Common/", "@/dist/data/", "@/dist/game/"},
         false},
        // A bundle named without its folder adds nothing, not folders
        // relative to the working directory.
        {"bundle named without a folder", {"APPIMAGE=Zarn.AppImage", "APPDIR=@"}, {}, false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.UseOwnProgramCopy();
        box.SetWorkDir("run/here");
        // "^" stands for the private folder that holds the sandbox.
        auto at = [&](std::string s) {
            if (s.find('@') != std::string::npos) s.replace(s.find('@'), 1, box.Root());
            if (s.find('^') != std::string::npos) s.replace(s.find('^'), 1, fs::path(box.Root()).parent_path().string());
            return s;
        };
        std::vector<std::string> env;
        for (const std::string& e : c.env) env.push_back(at(e));
        Result r = box.Run({"--headless"}, env);
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;

        std::vector<std::string> expected;
        for (const std::string& p : c.bundleTried) expected.push_back(at(p));
        for (const char* p : {"@/bin/", "@/bin/Common/", "@/bin/data/", "@/bin/game/",   // the program's folder
                              "@/run/here/", "@/run/here/Common/",                       // the working directory
                              "/sdcard/zarnix/", "/storage/emulated/0/zarnix/", "/sdcard/", "/storage/emulated/0/",
                              "@/run/", "@/", "^/", "/tmp/",                            // its parents
                              "@/run/here/data/", "@/run/here/../ZARN/", "@/run/here/../game/",
                              // its only sibling is itself: the folder and its Common/ were tried already
                              "@/run/here/CommonClassic/", "@/run/here/common/", "@/run/here/Classic/"})
            expected.push_back(at(p));
        EXPECT_TRUE(HasLine(r.err, "[ERROR] No valid game data directory (need ZARN.HQR). Tried " +
                                       std::to_string(expected.size()) + " path(s)."))
            << c.name << "\n" << r.err;
        EXPECT_EQ(LinesAfter(r.err, "[ERROR]   - "), expected) << c.name;
        const std::string tail = "[ERROR] Hints: set ZARN_GAME_DIR to your install folder, or pass --game-dir <path>.\n"
                                 "[ERROR] The path is the folder holding the HQR files, often Common/.\n"
                                 "[ERROR] This is a source port: it needs the retail game files, which it does not ship. "
                                 "See README.txt.\n" +
                                 std::string(kNotFound) + "\n";
        EXPECT_NE(r.err.find("  - " + expected.back() + "\n" + tail), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(HasLine(r.err, "[INFO] Bundle: $APPIMAGE is set but this executable is not the one inside it; ignoring it"),
                  c.foreignBundle)
            << c.name;
        EXPECT_EQ(r.err.find("RES_PICKER"), std::string::npos) << c.name;
        EXPECT_TRUE(HasLine(box.Log(), kNotFound)) << c.name;
        EXPECT_FALSE(fs::exists(box.Path("user/last_game_dir.txt"))) << c.name;
        EXPECT_EQ(box.Contents("run"), std::vector<std::string>{"here"}) << c.name;
    }
}

TEST(DiscoveryBlackBox, DiscImageAloneInTheGameFolderIsMountedAndPassesTheAssetCheck) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    struct Case {
        const char* image;   // the only file of <sandbox>/game
        bool raw;
        const char* how;     // "--game-dir", "ZARN_GAME_DIR" or "working directory"
    };
    const Case cases[] = {
        {"zarn.iso", false, "--game-dir"},
        {"ZARN.BIN", true, "--game-dir"},
        {"disc", true, "ZARN_GAME_DIR"},
        {"zarn.iso", false, "working directory"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.UseOwnProgramCopy();
        int files = 0;
        MakeDiscImage(box, std::string("game/") + c.image, c.raw, &files);
        const std::string folder = box.Path("game");
        std::vector<std::string> args = {"--headless", "--tick", "1", "--exit"};
        std::vector<std::string> env;
        if (c.how == std::string("--game-dir")) args.insert(args.begin(), {"--game-dir", folder});
        else if (c.how == std::string("ZARN_GAME_DIR")) env.push_back("ZARN_GAME_DIR=" + folder);
        else box.SetWorkDir("game");
        const std::string label = std::string(c.image) + " " + c.how;

        Result r = box.Run(args, env);
        EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "Assets: " + folder + "/  (" + c.how + ")")) << label << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, std::string("Disc:   mounted ") + c.image + "  (ISO9660, " + std::to_string(files) + " files)"))
            << label << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "[INFO] Assets     all present")) << label << "\n" << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << label;
        EXPECT_EQ(box.Contents("game"), std::vector<std::string>{c.image}) << label << ": the run wrote into the game data";
    }
}

TEST(DiscoveryBlackBox, CueSheetNamedWithDiscGivesTheImageItNames) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    // Without a named folder the image's own folder becomes the game-data folder;
    // a named folder stays in use and the image is mounted for it.
    struct Case {
        const char* name;
        bool namedFolder;
        bool emptyEnv;   // an empty ZARN_GAME_DIR names no folder
    };
    const Case cases[] = {{"found by the search", false, false},
                          {"named folder", true, false},
                          {"empty ZARN_GAME_DIR", false, true}};
    for (const Case& c : cases) {
        Sandbox box;
        box.UseOwnProgramCopy();
        int files = 0;
        MakeDiscImage(box, "disc/ZARN_GAME.BIN", true, &files);
        isotest::WriteFile(box.Path("disc/zarn.cue"),
                           "REM made for a test\r\n"
                           "FILE \"ZARN_GAME.BIN\" BINARY\r\n"
                           "  TRACK 01 MODE1/2352\r\n"
                           "    INDEX 01 00:00:00\r\n");
        fs::create_directories(box.Path("empty"));
        std::vector<std::string> args = {"--disc", box.Path("disc/zarn.cue"), "--headless", "--tick", "1", "--exit"};
        if (c.namedFolder) args.insert(args.begin(), {"--game-dir", box.Path("empty")});
        const std::string folder = box.Path(c.namedFolder ? "empty/" : "disc/");

        Result r = box.Run(args, c.emptyEnv ? std::vector<std::string>{"ZARN_GAME_DIR="} : std::vector<std::string>{});
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        // The banner says where the data came from: the image, unless a folder was named.
        if (c.namedFolder) EXPECT_NE(r.err.find("Assets: " + folder + "  ("), std::string::npos) << c.name << "\n" << r.err;
        else EXPECT_TRUE(HasLine(r.err, "Assets: " + folder + "  (--disc ZARN_GAME.BIN)")) << c.name << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "Disc:   mounted ZARN_GAME.BIN  (ISO9660, " + std::to_string(files) + " files)")) << c.name << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "[INFO] Assets     all present")) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << c.name;
        EXPECT_TRUE(box.Contents("empty").empty()) << c.name;
    }
}

TEST(DiscoveryBlackBox, NamedDiscThatCannotBeReadEndsWithoutSearching) {
    // Game data lies beside the program, where the search would find it.
    struct Case {
        const char* name;
        const char* disc;        // relative to the sandbox
        const char* contents;    // null: no such file
        std::string line;
    };
    const Case cases[] = {
        {"missing image", "nowhere.iso", nullptr, "' does not exist or is not a file."},
        {"not an image", "notes.iso", "just some text, not a disc\n", "' is not a disc image (ISO 9660)."},
        {"sheet naming a missing image", "zarn.cue", "FILE \"GONE.BIN\" BINARY\r\n  TRACK 01 MODE1/2352\r\n",
         "' does not exist or is not a file."},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.UseOwnProgramCopy();
        box.MakeGameData("bin");
        if (c.contents) isotest::WriteFile(box.Path(c.disc), c.contents);
        Result r = box.Run({"--disc", box.Path(c.disc), "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        std::string image = std::string(c.disc) == "zarn.cue" ? box.Path("GONE.BIN") : box.Path(c.disc);
        EXPECT_TRUE(HasLine(r.err, "[ERROR] --disc '" + image + c.line +
                                       " Refusing to boot a different install instead."))
            << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("Ready in"), std::string::npos) << c.name;
    }
}

// An image that is one but whose folders cannot be read (its root record
// claims 0xFFFFFFFF bytes) is named with the reason, alone, beside another
// install in the working folder, and with a game folder named too: the run
// ends, and no other install boots in its place.
TEST(DiscoveryBlackBox, NamedDiscWhoseFoldersCannotBeReadIsNamedAndEndsTheRun) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    struct Case {
        const char* name;
        bool commonBeside;              // game data in ./Common of the working folder
        std::vector<std::string> more;  // further arguments
    };
    const Case cases[] = {
        {"alone", false, {}},
        {"another install in ./Common", true, {}},
        {"with --game-dir", true, {"--game-dir", "Common"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        int files = 0;
        MakeDiscImage(box, "game/disc.iso", false, &files);
        std::vector<u8> img = isotest::ReadFileBytes(box.Path("game/disc.iso"));
        ASSERT_GT(img.size(), 16u * 2048 + 174);
        for (int i = 0; i < 8; i++) img[16 * 2048 + 166 + i] = 0xFF;   // the root's length, both byte orders
        isotest::WriteImage(box.Path("game/disc.iso"), img);
        if (c.commonBeside) box.MakeGameData("Common");
        std::vector<std::string> args = {"--disc", "game/disc.iso", "--headless", "--tick", "1", "--exit"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Result r = box.Run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string img0 = "[ERROR] --disc 'game/disc.iso' cannot be read: its root folder (sector ";
        const size_t at = r.err.find(img0);
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(", 4294967295 bytes) lies outside the image. Refusing to boot a different install instead."),
                  std::string::npos)
            << line;
        EXPECT_EQ(r.err.find("Disc:"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Ready in"), std::string::npos) << r.err;
    }
}

// An image that can be read but holds no game data (no ZARN.HQR), named
// without a game folder, in a folder without extracted data: the run ends
// naming it, alone and with another install in ./Common that the search would
// boot. With a game folder named, or with the data extracted beside it, the
// image is used with that data.
TEST(DiscoveryBlackBox, NamedDiscWithoutTheGameDataEndsTheRunUnlessAFolderHoldsIt) {
    struct Case {
        const char* name;
        const char* dataIn;             // extracted game data below the sandbox; null: none
        std::vector<std::string> more;  // further arguments
        std::string assets;             // the banner's game folder; empty: the run ends
    };
    const Case cases[] = {
        {"alone", nullptr, {}, ""},
        {"another install in ./Common", "Common", {}, ""},
        {"with --game-dir", "Common", {"--game-dir", "Common"}, "Common/"},
        {"data extracted beside the image", "game", {}, "game/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.UseOwnProgramCopy();
        if (c.dataIn) box.MakeGameData(c.dataIn);
        fs::create_directories(box.Path("game"));
        isotest::WriteImage(box.Path("game/disc.iso"),
                            fixture::BuildIsoImage({{"MUSIC/THEME.TXT", "theme"}, {"README.TXT", "no game here"}}));
        std::vector<std::string> args = {"--disc", "game/disc.iso", "--headless", "--tick", "1", "--exit"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Result r = box.Run(args);
        if (c.assets.empty()) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_TRUE(HasLine(r.err, "[ERROR] --disc 'game/disc.iso' holds no ZARN.HQR, and neither does its folder. "
                                       "Name the game folder with --game-dir to use the image with it. Refusing to "
                                       "boot a different install instead."))
                << r.err;
            EXPECT_EQ(r.err.find("Disc:"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("Ready in"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("Assets: " + c.assets), std::string::npos) << r.err;
            EXPECT_TRUE(HasLine(r.err, "Disc:   mounted disc.iso  (ISO9660, 2 files)")) << r.err;
            EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
        }
    }
}

// An image without the game data, named without a game folder, with the data
// extracted beside it: that folder is the game folder, whatever the search
// would find or fail to find elsewhere. Nothing is said about other installs,
// a sibling of the working folder or a remembered folder that is gone.
TEST(DiscoveryBlackBox, NamedDiscUsesTheDataBesideItWithoutSearchingElsewhere) {
    struct Case {
        const char* name;
        const char* workDir;    // below the sandbox; "" for the sandbox itself
        const char* disc;       // the --disc value, from the working folder
        const char* sibling;    // another install beside the working folder; null: none
        bool staleRemembered;   // the user folder remembers a folder since removed
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"nothing else near", "", "game/disc.iso", nullptr, false, {}},
        {"another install beside the working folder", "run/here", "../../game/disc.iso", "run/other", false, {}},
        {"a remembered folder that is gone", "", "game/disc.iso", nullptr, true, {}},
        {"asked for the picker", "", "game/disc.iso", nullptr, false, {"--pick-game-dir"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.UseOwnProgramCopy();
        box.MakeGameData("game");
        isotest::WriteImage(box.Path("game/disc.iso"),
                            fixture::BuildIsoImage({{"MUSIC/THEME.TXT", "theme"}, {"README.TXT", "no game here"}}));
        if (*c.workDir) box.SetWorkDir(c.workDir);
        if (c.sibling) box.MakeGameData(c.sibling);
        if (c.staleRemembered) isotest::WriteFile(box.Path("user/last_game_dir.txt"), box.Path("old/gone") + "/\n");
        std::vector<std::string> args = {"--disc", c.disc, "--headless", "--tick", "1", "--exit"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const std::vector<std::string> gameBefore = box.Contents("game");

        Result r = box.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string folder = std::string(c.disc).substr(0, std::string(c.disc).rfind('/') + 1);
        EXPECT_TRUE(HasLine(r.err, "Assets: " + folder + "  (--disc disc.iso)")) << r.err;
        EXPECT_TRUE(HasLine(r.err, "Disc:   mounted disc.iso  (ISO9660, 2 files)")) << r.err;
        EXPECT_TRUE(HasLine(r.err, "[INFO] Assets     all present")) << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("RES_DISCOVERY"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("neighbouring install"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("RES_PICKER"), std::string::npos) << r.err;
        EXPECT_EQ(box.Contents("game"), gameBefore) << "the run wrote into the game data";
    }
}

TEST(DiscoveryBlackBox, DiscNamedWithoutAFolderIsTheImageInTheWorkingFolder) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    // The user folder remembers a game folder that is not the image's: one
    // since removed, or another install. A bare image name still means the
    // image where the program runs, as "./zarn.iso" does.
    struct Case {
        const char* name;
        const char* remembered;   // below the sandbox
        bool installThere;
        const char* disc;         // the --disc value, run from the image's folder
    };
    const Case cases[] = {
        {"removed folder", "old/gone", false, "zarn.iso"},
        {"another install", "other", true, "zarn.iso"},
        {"another install, cue sheet", "other", true, "zarn.cue"},
        {"removed folder, named with ./", "old/gone", false, "./zarn.iso"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        int files = 0;
        MakeDiscImage(box, "disc/zarn.iso", false, &files);
        isotest::WriteFile(box.Path("disc/zarn.cue"), "FILE \"zarn.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n");
        if (c.installThere) box.MakeGameData(c.remembered);
        isotest::WriteFile(box.Path("user/last_game_dir.txt"), box.Path(c.remembered) + "/\n");
        box.SetWorkDir("disc");
        Result r = box.Run({"--disc", c.disc, "--headless", "--tick", "1", "--exit"});
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "Assets: ./  (--disc zarn.iso)")) << c.name << "\n" << r.err;
        EXPECT_TRUE(HasLine(r.err, "Disc:   mounted zarn.iso  (ISO9660, " + std::to_string(files) + " files)"))
            << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << c.name;
        // The remembered folder is not moved by a run that did not ask to.
        EXPECT_EQ(blackbox::Slurp(box.Path("user/last_game_dir.txt")), box.Path(c.remembered) + "/\n") << c.name;
    }
}

// With an image named by --disc, the flags naming or picking the game folder
// are taken out of the arguments as they are without it, whichever way the
// folder is found (the image's own, or the one named): a save named after
// however many of them is the save looked for. The start keeps the first 30
// arguments it is left, so a flag left in would push the save's name out.
TEST(DiscoveryBlackBox, NamedDiscTakesTheGameDirFlagsOutOfTheArguments) {
    struct Case {
        const char* name;
        std::vector<std::string> flag;   // repeated until the arguments alone would fill the start's list
    };
    const Case cases[] = {
        {"--pick-game-dir", {"--pick-game-dir"}},
        {"--game-dir", {"--game-dir", "game"}},
        {"--data-dir", {"--data-dir", "game"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.MakeGameData("game");
        isotest::WriteImage(box.Path("game/disc.iso"),
                            fixture::BuildIsoImage({{"MUSIC/THEME.TXT", "theme"}, {"README.TXT", "no game here"}}));
        std::vector<std::string> args = {"--disc", "game/disc.iso"};
        while (args.size() < 30) args.insert(args.end(), c.flag.begin(), c.flag.end());
        for (const char* a : {"--headless", "--tick", "0", "--exit", "mysave"}) args.push_back(a);
        const Result r = box.Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(HasLine(r.err, "Disc:   mounted disc.iso  (ISO9660, 2 files)")) << r.err;
        EXPECT_NE(r.err.find("\n======== Ready in "), std::string::npos) << r.err;
        EXPECT_TRUE(HasLine(r.err, "Try to load mysave")) << r.err;
    }
}
