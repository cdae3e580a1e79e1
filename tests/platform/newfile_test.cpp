// New files in the player's folders: what stands at the name decides whether
// the file is made, and nothing it leads to is ever written.
#include <gtest/gtest.h>
#include "platform/newfile.h"
#include "tests/config_test_util.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <functional>
#include <string>

namespace {
using namespace cfgtest;

const std::string kPrecious = "precious data";

class NewFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir();
        elsewhere = dir + "/elsewhere";
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
        WriteFile(elsewhere + "/precious", kPrecious);
    }
    void TearDown() override { RemoveTree(dir); }
    std::string dir, elsewhere;
};

struct Case {
    const char* what;
    std::function<void(const std::string& at, const std::string& elsewhere)> plant;
    bool made;            // the new file is made (else the call fails and the thing stays)
    const char* stays;    // KindOf the name when the call fails
};

const Case kCases[] = {
    {"nothing there", [](const std::string&, const std::string&) {}, true, nullptr},
    {"an old file of an earlier run, with another name (a hard link)",
     [](const std::string& at, const std::string& e) { ASSERT_EQ(link((e + "/precious").c_str(), at.c_str()), 0); },
     true, nullptr},
    {"a link to a file elsewhere",
     [](const std::string& at, const std::string& e) { ASSERT_EQ(symlink((e + "/precious").c_str(), at.c_str()), 0); },
     true, nullptr},
    {"a link leading nowhere",
     [](const std::string& at, const std::string& e) { ASSERT_EQ(symlink((e + "/gone").c_str(), at.c_str()), 0); },
     true, nullptr},
    {"a folder", [](const std::string& at, const std::string&) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }, false,
     "folder"},
    {"a named pipe", [](const std::string& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
     false, "pipe"},
};

}  // namespace

// A link or an earlier file at the name is removed and a file of its own made
// there; a folder or a pipe is none of the writer's business. Nothing outside
// the folder changes, and nothing is made where a link leads.
TEST_F(NewFile, WhatStandsAtTheNameIsNeverWrittenThrough) {
    for (const Case& c : kCases) {
        for (bool stream : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stream ? ", as a stream" : ", as a descriptor"));
            const std::string at = dir + "/made";
            RemoveTree(at);
            c.plant(at, elsewhere);
            bool made;
            if (stream) {
                FILE* f = NewFile_OpenStream(at.c_str(), 0600);
                made = f != nullptr;
                if (f) {
                    EXPECT_EQ(fputs("new", f), 1);
                    EXPECT_EQ(fclose(f), 0);
                }
            } else {
                errno = 0;
                const int fd = NewFile_Create(at.c_str(), 0600);
                made = fd > 0;
                if (fd > 0) {
                    EXPECT_EQ(write(fd, "new", 3), 3);
                    close(fd);
                } else {
                    EXPECT_EQ(errno, EEXIST);
                }
            }
            EXPECT_EQ(made, c.made);
            EXPECT_EQ(ReadFile(elsewhere + "/precious"), kPrecious);
            EXPECT_EQ(ListDir(elsewhere), std::vector<std::string>{"precious"});
            if (c.made) {
                ASSERT_EQ(KindOf(at), "file");
                EXPECT_EQ(ReadFile(at), "new");
                struct stat st;
                ASSERT_EQ(stat(at.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                EXPECT_EQ(st.st_nlink, 1u);
            } else {
                EXPECT_EQ(KindOf(at), c.stays);
            }
        }
    }
}

// Appending (the log after the run made it, the crash report) goes only into
// a regular file at the name: a link put there is refused, not followed, and a
// pipe does not hold the open.
TEST_F(NewFile, AppendingNeverFollowsALink) {
    struct AppendCase {
        const char* what;
        std::function<void(const std::string& at)> plant;
        bool opens;
    };
    const std::string precious = elsewhere + "/precious", gone = elsewhere + "/gone";
    const AppendCase cases[] = {
        {"the run's own log", [](const std::string& at) { WriteFile(at, "earlier\n"); }, true},
        {"nothing yet", [](const std::string&) {}, true},
        {"a link to a file elsewhere",
         [&](const std::string& at) { ASSERT_EQ(symlink(precious.c_str(), at.c_str()), 0); }, false},
        {"a link leading nowhere", [&](const std::string& at) { ASSERT_EQ(symlink(gone.c_str(), at.c_str()), 0); },
         false},
        {"a named pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, false},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = dir + "/brellin.log";
        RemoveTree(at);
        c.plant(at);
        const std::string before = KindOf(at) == "file" ? ReadFile(at) : "";
        const int fd = NewFile_OpenAppend(at.c_str(), 0644);
        EXPECT_EQ(fd > 0, c.opens);
        if (fd > 0) {
            EXPECT_EQ(write(fd, "line\n", 5), 5);
            close(fd);
            EXPECT_EQ(ReadFile(at), before + "line\n");
        }
        EXPECT_EQ(ReadFile(precious), kPrecious);
        EXPECT_EQ(ListDir(elsewhere), std::vector<std::string>{"precious"});
    }
}

// A writer named a device on the command line writes into it, also through a
// link (/dev/stdout is one); only a regular file or a link to one or to
// nothing is replaced.
TEST_F(NewFile, WhatIsWrittenInPlace) {
    const std::string pipe = elsewhere + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    struct InPlaceCase {
        const char* what;
        std::function<void(const std::string& at)> plant;
        bool inPlace;
    };
    const std::string precious = elsewhere + "/precious";
    const InPlaceCase cases[] = {
        {"nothing", [](const std::string&) {}, false},
        {"a regular file", [](const std::string& at) { WriteFile(at, "old"); }, false},
        {"a link to a file", [&](const std::string& at) { ASSERT_EQ(symlink(precious.c_str(), at.c_str()), 0); },
         false},
        {"a link leading nowhere",
         [&](const std::string& at) { ASSERT_EQ(symlink((elsewhere + "/gone").c_str(), at.c_str()), 0); }, false},
        {"a named pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, true},
        {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }, true},
        {"a link to a named pipe", [&](const std::string& at) { ASSERT_EQ(symlink(pipe.c_str(), at.c_str()), 0); },
         true},
        {"a link to a device", [](const std::string& at) { ASSERT_EQ(symlink("/dev/null", at.c_str()), 0); }, true},
        {"a link to a folder", [&](const std::string& at) { ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0); },
         true},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = dir + "/out";
        RemoveTree(at);
        c.plant(at);
        EXPECT_EQ(NewFile_WritesInPlace(at.c_str()), c.inPlace);
        RemoveTree(at);
    }
    EXPECT_TRUE(NewFile_WritesInPlace("/dev/null"));
    EXPECT_FALSE(NewFile_WritesInPlace(""));
    EXPECT_FALSE(NewFile_WritesInPlace(nullptr));
}

// A path opened as it stands never waits for a pipe's reader: a pipe nobody
// reads fails at once, said as such; one with a reader takes the bytes.
TEST_F(NewFile, APipeIsOpenedWithoutWaitingForAReader) {
    const std::string pipe = dir + "/pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (bool create : {false, true}) {
        SCOPED_TRACE(create ? "creating" : "in place");
        errno = 0;
        EXPECT_EQ(NewFile_OpenAsNamed(pipe.c_str(), create), nullptr);
        EXPECT_EQ(errno, ENXIO);
        EXPECT_STREQ(NewFile_Why(ENXIO), "a pipe with no reader");
        EXPECT_EQ(KindOf(pipe), "pipe");

        const int rd = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(rd, 0);
        FILE* f = NewFile_OpenAsNamed(pipe.c_str(), create);
        ASSERT_NE(f, nullptr) << strerror(errno);
        // Writing waits for room, as in any file: the stream is not left non-blocking.
        EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(fputs("through", f), 1);
        EXPECT_EQ(fclose(f), 0);
        char buf[16] = {};
        EXPECT_EQ(read(rd, buf, sizeof buf), 7);
        EXPECT_STREQ(buf, "through");
        close(rd);
    }
}

// The rest opens as fopen would: a device in place, nothing there made only
// when asked, a file there emptied; "no reader" is said of pipes only.
TEST_F(NewFile, APathOpenedAsItStands) {
    const std::string file = dir + "/file";
    errno = 0;
    EXPECT_EQ(NewFile_OpenAsNamed(file.c_str(), false), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(KindOf(file), "nothing");
    FILE* f = NewFile_OpenAsNamed(file.c_str(), true);
    ASSERT_NE(f, nullptr);
    fputs("first", f);
    fclose(f);
    f = NewFile_OpenAsNamed(file.c_str(), true);
    ASSERT_NE(f, nullptr);
    fputs("2nd", f);
    fclose(f);
    EXPECT_EQ(ReadFile(file), "2nd");
    f = NewFile_OpenAsNamed("/dev/null", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fputs("gone", f), 1);
    EXPECT_EQ(fclose(f), 0);
    errno = 0;
    EXPECT_EQ(NewFile_OpenAsNamed(dir.c_str(), false), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_STRNE(NewFile_Why(EISDIR), "a pipe with no reader");
    EXPECT_EQ(NewFile_OpenAsNamed("", true), nullptr);
}
