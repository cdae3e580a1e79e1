// Game data inside a disc image that lacks a file or holds a damaged one: the
// run ends with the reason a folder would give, and the log names the image
// and the path inside it.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "tests/blackbox.h"
#include "tests/iso_helpers.h"

namespace fs = std::filesystem;
using blackbox::HasLine;
using blackbox::Result;
using blackbox::Sandbox;

TEST(DiscDataBlackBox, MissingOrDamagedFileInTheImageEndsWithItsReasonNamingTheImage) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    struct Case {
        const char* name;
        const char* file;   // of the generated game
        bool remove;        // else cut to its first 64 bytes
        const char* reason;
    };
    const Case cases[] = {
        {"island bodies missing", "desert.obl", true, "File not found"},
        {"island map cut short", "desert.ile", false, "Damaged game data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.MakeGameData("master");
        const std::string victim = box.Path("master/") + c.file;
        if (c.remove) {
            fs::remove(victim);
        } else {
            std::vector<u8> bytes = isotest::ReadFileBytes(victim);
            ASSERT_GT(bytes.size(), 64u);
            bytes.resize(64);
            isotest::WriteImage(victim, bytes);
        }
        ASSERT_TRUE(isotest::MasterWithTool("genisoimage", box.Path("master"), box.Path("disc/zarn.iso"), "-r -J"));
        fs::remove_all(box.Path("master"));

        // The island is scene 2; the house (scene 0) reads nothing of it.
        Result r = box.Run({"--game-dir", box.Path("disc"), "--headless", "--tick", "60", "--exec-at", "5", "cube 2",
                            "--exit"});
        EXPECT_EQ(r.status, 1) << r.err;
        const std::string log = box.Log();
        EXPECT_TRUE(HasLine(log, std::string("*** ERROR-> ") + c.reason + ": " + box.Path("disc/") + c.file)) << log;
        EXPECT_TRUE(HasLine(log, "*** in the disc image " + box.Path("disc/zarn.iso") + ": " + c.file)) << log;
    }
}
