// Scripted runs that failed at what they were asked to do end with status 1
// and say why on standard error, instead of passing: a replay that cannot
// start or checks nothing, a recording that cannot be written, a bug save
// that was not written.
#include "tests/blackbox.h"

using namespace blackbox;

namespace {

// The normal end's "OK." line, on either stream.
bool EndedNormally(const Result& r) { return ("\n" + r.out + r.err).find("\nOK.\n") != std::string::npos; }

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

}  // namespace

TEST(RunFailures, AReplayThatCannotStartOrChecksNothingEndsWithStatusOne) {
    Sandbox box;
    box.MakeGameData("game");
    const std::string good = box.Path("good.rec");
    const Result made = box.Run({"--game-dir", box.Path("game"), "--headless", "--record", good, "--tick", "40",
                                 "--exit"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string bytes = Slurp(good);
    const size_t headerEnd = bytes.find("\n\n");
    ASSERT_NE(headerEnd, std::string::npos);
    ASSERT_NE(bytes.find("bindings.context=0\n"), std::string::npos);
    ASSERT_NE(bytes.find("numeric.digest=2\n"), std::string::npos);

    struct Case {
        const char* name;
        std::string bytes;   // empty: the file does not exist
        const char* said;
    };
    const Case cases[] = {
        {"missing", "", "[rec] cannot open "},
        {"magic", Replace(bytes, "ZARNREC 17", "ZARNREX 17"), "is not a recording"},
        {"wrapping", Replace(bytes, "ZARNREC 17", "ZARNREC 4294967297"), "is not a recording"},
        {"format", Replace(bytes, "ZARNREC 17", "ZARNREC 99"), "is format 99, this build reads 9..17"},
        {"context", Replace(bytes, "bindings.context=0\n", "bindings.context=9\n"),
         "has invalid or unsupported binding context metadata"},
        {"digest", Replace(bytes, "numeric.digest=2\n", "numeric.digest=3\n"), "hashes digest set 3"},
        {"empty", bytes.substr(0, headerEnd + 2), "[rec] replay has nothing to be judged on: 0 ticks checked"},
    };
    for (const Case& c : cases) {
        const std::string path = box.Path(std::string(c.name) + ".rec");
        if (!c.bytes.empty()) Write(path, c.bytes);
        const Result r =
            box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", path, "--tick", "60", "--exit"});
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_FALSE(EndedNormally(r)) << c.name;
    }
    // The intact file still replays cleanly.
    const Result ok = box.Run({"--game-dir", box.Path("game"), "--headless", "--replay", good});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.err.find("first hash mismatch -1,"), std::string::npos) << ok.err;
}

TEST(RunFailures, ARecordingOnAFullDiskAndAFailedBugSaveEndWithStatusOne) {
    Sandbox box;
    box.MakeGameData("game");
    // /dev/full takes the file open and refuses every byte.
    const Result full = box.Run({"--game-dir", box.Path("game"), "--headless", "--record", "/dev/full", "--tick",
                                 "20", "--exit"});
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("[rec] cannot write the recording /dev/full: No space left on device"),
              std::string::npos)
        << full.err;
    EXPECT_FALSE(EndedNormally(full));

    // A folder in the way is refused and left as it is; a link to a device (as
    // /dev/stdout is one) is written through and stays a link.
    fs::create_directories(box.Path("folder.rec/inside"));
    const Result folder = box.Run({"--game-dir", box.Path("game"), "--headless", "--record", box.Path("folder.rec"),
                                   "--tick", "5", "--exit"});
    EXPECT_NE(folder.err.find("[rec] cannot record to " + box.Path("folder.rec")), std::string::npos) << folder.err;
    EXPECT_TRUE(fs::is_directory(box.Path("folder.rec/inside")));
    fs::create_symlink("/dev/null", box.Path("null.rec"));
    const Result toNull = box.Run({"--game-dir", box.Path("game"), "--headless", "--record", box.Path("null.rec"),
                                   "--tick", "5", "--exit"});
    EXPECT_EQ(toNull.status, 0) << toNull.err;
    EXPECT_TRUE(fs::is_symlink(box.Path("null.rec")));
    if (fs::is_symlink(box.Path("null.rec"))) EXPECT_EQ(fs::read_symlink(box.Path("null.rec")).string(), "/dev/null");

    // A file where the bugs folder should be: the bug save cannot be written.
    fs::create_directories(box.Path("user/save"));
    Write(box.Path("user/save/bugs"), "in the way");
    const Result bug = box.Run({"--game-dir", box.Path("game"), "--headless", "--exec-at", "3", "savebug here",
                                "--tick", "6", "--exit"});
    EXPECT_EQ(bug.status, 1) << bug.out << bug.err;
    EXPECT_NE(bug.out.find("[control] Bug save failed"), std::string::npos) << bug.out;
    EXPECT_FALSE(EndedNormally(bug));

    // With the way clear the same run passes.
    fs::remove(box.Path("user/save/bugs"));
    const Result saved = box.Run({"--game-dir", box.Path("game"), "--headless", "--exec-at", "3", "savebug here",
                                  "--tick", "6", "--exit"});
    EXPECT_EQ(saved.status, 0) << saved.out << saved.err;
    EXPECT_NE(saved.out.find("[control] Bug save: "), std::string::npos) << saved.out;
}
