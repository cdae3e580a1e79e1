#include <gtest/gtest.h>
#include "data/atomicfile.h"
#include "tests/config_test_util.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <unistd.h>
#include <string>
#include <filesystem>
#include <functional>
#include <cerrno>

namespace {
using namespace cfgtest;
bool WriteText(s32 fd, const std::string& s) { return WriteFully(fd, s.data(), (u32)s.size()); }

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir(); }
    void TearDown() override {
        g_atomicWrite = savedWrite;
        RemoveTree(dir);
    }
    std::string dir;
    s32 (*savedWrite)(s32, const void*, u32) = g_atomicWrite;
};
}  // namespace

TEST_F(AtomicFile, CommitReplacesTargetAndLeavesNothingElse) {
    std::string target = dir + "/zarn.cfg";
    WriteFile(target, "old");
    s32 fd = OpenWriteAtomic(target.c_str());
    ASSERT_GT(fd, 0);
    // The temporary file sits beside the target under "<target>.tmp.<pid>.<n>".
    std::vector<std::string> during = ListDir(dir);
    ASSERT_EQ(during.size(), 2u);
    std::string prefix = "zarn.cfg.tmp." + std::to_string(getpid()) + ".";
    EXPECT_EQ(during[1].rfind(prefix, 0), 0u) << during[1];
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_TRUE(WriteText(fd, "new content"));
    EXPECT_EQ(CommitWriteAtomic(fd), 1);
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
}

TEST_F(AtomicFile, FifthOpenFailsUntilASlotIsFreed) {
    s32 fds[5];
    for (int i = 0; i < 4; i++) {
        std::string t = dir + "/t" + std::to_string(i);
        fds[i] = OpenWriteAtomic(t.c_str());
        ASSERT_GT(fds[i], 0) << i;
    }
    std::string fifth = dir + "/t4";
    EXPECT_EQ(OpenWriteAtomic(fifth.c_str()), 0);
    EXPECT_EQ(ListDir(dir).size(), 4u);  // nothing created for the refused one
    ASSERT_TRUE(WriteText(fds[1], "one"));
    EXPECT_EQ(CommitWriteAtomic(fds[1]), 1);
    fds[4] = OpenWriteAtomic(fifth.c_str());
    EXPECT_GT(fds[4], 0);
    for (int i : {0, 2, 3, 4}) AbortWriteAtomic(fds[i]);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"t1"});
    EXPECT_EQ(ReadFile(dir + "/t1"), "one");
}

TEST_F(AtomicFile, LeftoverTemporaryNameIsSkipped) {
    std::string target = dir + "/zarn.cfg";
    s32 fd = OpenWriteAtomic(target.c_str());
    ASSERT_GT(fd, 0);
    std::string first = ListDir(dir).at(0);
    AbortWriteAtomic(fd);
    EXPECT_TRUE(ListDir(dir).empty());
    // Plant the name the next attempt will use, as an earlier run could have left it.
    std::string stem = "zarn.cfg.tmp." + std::to_string(getpid()) + ".";
    unsigned n = (unsigned)std::stoul(first.substr(stem.size()));
    std::string leftover = stem + std::to_string(n + 1);
    WriteFile(dir + "/" + leftover, "stale");
    fd = OpenWriteAtomic(target.c_str());
    ASSERT_GT(fd, 0);
    std::vector<std::string> names = ListDir(dir);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(std::find(names.begin(), names.end(), stem + std::to_string(n + 2)), names.end());
    ASSERT_TRUE(WriteText(fd, "fresh"));
    EXPECT_EQ(CommitWriteAtomic(fd), 1);
    EXPECT_EQ(ReadFile(target), "fresh");
    EXPECT_EQ(ReadFile(dir + "/" + leftover), "stale");
}

TEST_F(AtomicFile, StaleTemporaryFilesAreRemovedAndLiveOnesKept) {
    struct Case {
        const char* name;
        bool temp;
    } cases[] = {{"a.zrn.tmp.12.3", true}, {"zarn.cfg.tmp.1.99", true}, {".tmp.12.3", false},
                 {"a.tmp.12.", false},      {"a.tmp..3", false},         {"a.tmp.x1.3", false},
                 {"a.zrn", false},          {"tmp.12.3", false}};
    for (const Case& c : cases) EXPECT_EQ(IsAtomicTempName(c.name, nullptr), c.temp) << c.name;

    // A writer that has ended: a child that has been waited for.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    int status = 0;
    waitpid(dead, &status, 0);
    const pid_t live = getppid();
    const std::string stale = "first.zrn.tmp." + std::to_string(dead) + ".1";
    const std::string running = "other.zrn.tmp." + std::to_string(live) + ".7";
    WriteFile(dir + "/" + stale, "cut off");
    WriteFile(dir + "/" + running, "being written");
    WriteFile(dir + "/first.zrn", "the save");
    EXPECT_EQ(RemoveStaleAtomicTemps(dir.c_str()), 1);
    std::vector<std::string> names = ListDir(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first.zrn", running}));
    EXPECT_EQ(RemoveStaleAtomicTemps((dir + "/absent").c_str()), 0);
}

TEST_F(AtomicFile, OverlongTargetFailsWithoutCreatingAnything) {
    // The target itself fits in 255 characters; with ".tmp.<pid>.<n>" it does not.
    std::string target = dir + "/" + std::string(249 - dir.size(), 'a');
    ASSERT_EQ(target.size(), 250u);
    EXPECT_EQ(OpenWriteAtomic(target.c_str()), 0);
    EXPECT_TRUE(ListDir(dir).empty());
}

TEST_F(AtomicFile, ForeignDescriptorIsNotCommittedAndStaysOpen) {
    std::string other = dir + "/other";
    int fd = open(other.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(CommitWriteAtomic(fd), 0);
    AbortWriteAtomic(fd);  // not ours either: must not close it
    EXPECT_NE(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(CommitWriteAtomic(0), 0);
    close(fd);
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"other"});
}

namespace {
int RefuseRename(const char*, const char*) {
    errno = EACCES;
    return -1;
}
}  // namespace

TEST_F(AtomicFile, FailedRenameKeepsTargetAndRemovesTemporary) {
    // The rename is refused (a locked target, a read-only folder).
    std::string target = dir + "/zarn.cfg";
    WriteFile(target, "kept");
    int (*kept)(const char*, const char*) = g_atomicRename;
    g_atomicRename = RefuseRename;
    s32 fd = OpenWriteAtomic(target.c_str());
    ASSERT_GT(fd, 0);
    ASSERT_TRUE(WriteText(fd, "new"));
    EXPECT_EQ(CommitWriteAtomic(fd), 0);
    g_atomicRename = kept;
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    EXPECT_EQ(ReadFile(target), "kept");
    // The slot was freed: four more replacements can be opened.
    s32 fds[4];
    for (s32& f : fds) EXPECT_GT(f = OpenWriteAtomic((dir + "/x").c_str()), 0);
    for (s32 f : fds) AbortWriteAtomic(f);
}

TEST_F(AtomicFile, ShortOrFailedWriteIsReportedAndAbortKeepsOldFile) {
    struct Case {
        const char* name;
        s32 (*write)(s32, const void*, u32);
    };
    const Case cases[] = {
        {"short", [](s32, const void*, u32 n) -> s32 { return (s32)n - 1; }},
        {"failed", [](s32, const void*, u32) -> s32 { return -1; }},
        {"nothing", [](s32, const void*, u32) -> s32 { return 0; }},
    };
    std::string target = dir + "/zarn.cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target, "old");
        s32 fd = OpenWriteAtomic(target.c_str());
        ASSERT_GT(fd, 0);
        g_atomicWrite = c.write;
        EXPECT_FALSE(WriteText(fd, "replacement"));
        g_atomicWrite = savedWrite;
        AbortWriteAtomic(fd);
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    }
}

TEST_F(AtomicFile, CommitFileMovesAClosedTemporaryOverTheTarget) {
    std::string target = dir + "/zarn.cfg";
    std::string temp = target + ".saving";
    WriteFile(target, "old");
    WriteFile(temp, "batch");
    EXPECT_EQ(CommitFileAtomic(temp.c_str(), target.c_str()), 1);
    EXPECT_EQ(ReadFile(target), "batch");
    EXPECT_EQ(ListDir(dir), std::vector<std::string>{"zarn.cfg"});
    // A missing temporary file changes nothing.
    EXPECT_EQ(CommitFileAtomic(temp.c_str(), target.c_str()), 0);
    EXPECT_EQ(ReadFile(target), "batch");
}

// The batch's temporary file, found as a link (to a file elsewhere, or to
// nothing), is neither followed nor moved over the target: the commit fails,
// the link is removed, and the target and the file it led to keep their bytes.
TEST_F(AtomicFile, ACommitNeverTakesALinkForItsTemporaryFile) {
    const std::string target = dir + "/zarn.cfg", temp = target + ".saving";
    const std::string precious = dir + "/precious", gone = dir + "/gone";
    for (bool dangling : {false, true}) {
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(dangling ? "leading nowhere" : "to a file") +
                         (throughLink ? ", through a link" : ""));
            WriteFile(target, "old");
            WriteFile(precious, "precious data");
            ASSERT_EQ(symlink((dangling ? gone : precious).c_str(), temp.c_str()), 0);
            const int done = throughLink ? CommitFileAtomicThroughLink(temp.c_str(), target.c_str())
                                         : CommitFileAtomic(temp.c_str(), target.c_str());
            EXPECT_EQ(done, 0);
            struct stat st;
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(ReadFile(target), "old");
            EXPECT_EQ(ReadFile(precious), "precious data");
            EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"precious", "zarn.cfg"}));
        }
    }
}

// A pipe at the temporary's name was made by no writer: the commit fails and
// leaves it standing, and the target keeps its bytes.
TEST_F(AtomicFile, ACommitLeavesAPipeAtItsTemporaryName) {
    const std::string target = dir + "/zarn.cfg", temp = target + ".saving";
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "plain");
        WriteFile(target, "old");
        ASSERT_EQ(mkfifo(temp.c_str(), 0600), 0);
        const int done = throughLink ? CommitFileAtomicThroughLink(temp.c_str(), target.c_str())
                                     : CommitFileAtomic(temp.c_str(), target.c_str());
        EXPECT_EQ(done, 0);
        struct stat st;
        ASSERT_EQ(lstat(temp.c_str(), &st), 0) << "the pipe was removed";
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(ReadFile(target), "old");
        ASSERT_EQ(unlink(temp.c_str()), 0);
    }
}

// A target longer than 255 characters is refused whole: cut to fit, it
// would name another file in the same folder, which the commit would replace.
TEST_F(AtomicFile, ACommitOverATargetTooLongToNameReplacesNothing) {
    // A name as long as a name may be, in the test's folder: cut to 255
    // characters, the path names a shorter file in that same folder.
    const std::string target = dir + "/" + std::string(255, 'c');
    ASSERT_GT(target.size(), 255u);
    const std::string cut = target.substr(0, 255);
    ASSERT_EQ(cut.rfind('/'), dir.size());
    const std::string temp = dir + "/batch.saving";
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "through a link" : "the path itself");
        WriteFile(temp, "batch");
        testing::internal::CaptureStderr();
        const int done = throughLink ? CommitFileAtomicThroughLink(temp.c_str(), target.c_str())
                                     : CommitFileAtomic(temp.c_str(), target.c_str());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(done, 0);
        EXPECT_FALSE(std::filesystem::exists(cut)) << "the commit replaced the path cut to 255 characters";
        EXPECT_FALSE(std::filesystem::exists(temp));
        EXPECT_NE(log.find("' is longer than 255 characters: it is not written over"), std::string::npos) << log;
        char out[256] = "x";
        EXPECT_FALSE(AtomicFile_Target(target.c_str(), out, throughLink));
        EXPECT_STREQ(out, "");
    }
}

TEST_F(AtomicFile, ReplacementKeepsTheReplacedFilesPermissions) {
    // Both ways of committing; a new file gets the private default. 0644 is
    // what most files a player makes have.
    const mode_t modes[] = {0644, 0640, 0604, 0755};
    for (mode_t mode : modes) {
        for (bool closedTemp : {false, true}) {
            SCOPED_TRACE(std::to_string(mode) + (closedTemp ? " closed" : " open"));
            std::string target = dir + "/zarn.cfg";
            WriteFile(target, "old");
            ASSERT_EQ(chmod(target.c_str(), mode), 0);
            if (closedTemp) {
                WriteFile(target + ".saving", "new");
                ASSERT_EQ(CommitFileAtomic((target + ".saving").c_str(), target.c_str()), 1);
            } else {
                s32 fd = OpenWriteAtomic(target.c_str());
                ASSERT_TRUE(WriteText(fd, "new"));
                ASSERT_EQ(CommitWriteAtomic(fd), 1);
            }
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(ReadFile(target), "new");
        }
    }
    std::string fresh = dir + "/fresh";
    s32 fd = OpenWriteAtomic(fresh.c_str());
    ASSERT_EQ(CommitWriteAtomic(fd), 1);
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

namespace {
int RefuseChmod(int, unsigned) {
    errno = EPERM;
    return -1;
}
}  // namespace

// What lies at the target decides what a replacement through links (the
// configuration's) writes: a regular file or a link to one is replaced (the
// link stays and its file takes the new content, with its permission bits and
// nothing more); a pipe, a device, a folder or a link to one of them, or to
// nothing, is never written over, and the warning names it. Both ways of
// committing. (The plain forms replace a link itself: the perftrace tests.)
TEST_F(AtomicFile, WhatLiesAtTheTargetDecidesWhatIsWritten) {
    struct Case {
        const char* label;
        std::function<void(const std::string& target, const std::string& elsewhere)> make;
        const char* said;        // the warning's end after the quoted target; null: written
        mode_t mode;             // the written file's mode
        const char* linkedTo;    // the target stays a link to this (below dir): null: no link
    };
    const Case cases[] = {
        {"regular file with set-id bits", [](const std::string& t, const std::string&) {
             WriteFile(t, "old");
             ASSERT_EQ(chmod(t.c_str(), 06755), 0);
         }, nullptr, 0755, nullptr},
        {"link to a regular file", [](const std::string& t, const std::string& e) {
             WriteFile(e + "/mine.cfg", "old");
             ASSERT_EQ(chmod((e + "/mine.cfg").c_str(), 0640), 0);
             ASSERT_EQ(symlink((e + "/mine.cfg").c_str(), t.c_str()), 0);
         }, nullptr, 0640, "/elsewhere/mine.cfg"},
        {"link to a device", [](const std::string& t, const std::string&) {
             ASSERT_EQ(symlink("/dev/zero", t.c_str()), 0);
         }, " is a link to a character device, not to a regular file: it is not written over", 0, nullptr},
        {"named pipe", [](const std::string& t, const std::string&) {
             ASSERT_EQ(mkfifo(t.c_str(), 0666), 0);
         }, " is a named pipe, not a regular file: it is not written over", 0, nullptr},
        {"folder", [](const std::string& t, const std::string&) {
             ASSERT_EQ(mkdir(t.c_str(), 0755), 0);
         }, " is a folder, not a regular file: it is not written over", 0, nullptr},
        {"link to nothing", [](const std::string& t, const std::string& e) {
             ASSERT_EQ(symlink((e + "/gone.cfg").c_str(), t.c_str()), 0);
         }, " is a link that leads nowhere: it is not written over", 0, nullptr},
    };
    for (const Case& c : cases) {
        for (bool closedTemp : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (closedTemp ? ", closed temporary" : ", open temporary"));
            RemoveTree(dir);
            ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
            const std::string elsewhere = dir + "/elsewhere", target = dir + "/zarn.cfg";
            ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
            c.make(target, elsewhere);
            struct stat before;
            ASSERT_EQ(lstat(target.c_str(), &before), 0);
            testing::internal::CaptureStderr();
            int result;
            if (closedTemp) {
                WriteFile(dir + "/zarn.cfg.saving", "new");
                result = CommitFileAtomicThroughLink((dir + "/zarn.cfg.saving").c_str(), target.c_str());
            } else {
                s32 fd = OpenWriteAtomicThroughLink(target.c_str());
                result = fd ? (WriteText(fd, "new") ? CommitWriteAtomic(fd) : 0) : 0;
            }
            const std::string log = testing::internal::GetCapturedStderr();
            struct stat after;
            ASSERT_EQ(lstat(target.c_str(), &after), 0);
            if (c.said) {
                EXPECT_EQ(result, 0);
                EXPECT_NE(log.find("'" + target + "'" + c.said), std::string::npos) << log;
                EXPECT_EQ(after.st_mode, before.st_mode);
                EXPECT_EQ(after.st_ino, before.st_ino);
                // Nothing is left behind: no temporary file, no batch file.
                EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"elsewhere", "zarn.cfg"}));
                EXPECT_EQ(ListDir(elsewhere), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(result, 1) << log;
            EXPECT_EQ(log, "");
            EXPECT_EQ(ReadFile(target), "new");
            struct stat st;
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            if (c.linkedTo) {
                ASSERT_TRUE(S_ISLNK(after.st_mode));
                char to[512] = {};
                ASSERT_GT(readlink(target.c_str(), to, sizeof to - 1), 0);
                EXPECT_EQ(std::string(to), dir + c.linkedTo);
                EXPECT_EQ(ListDir(elsewhere), std::vector<std::string>{"mine.cfg"});
            } else {
                EXPECT_TRUE(S_ISREG(after.st_mode));
            }
            EXPECT_EQ(ListDir(dir), (std::vector<std::string>{"elsewhere", "zarn.cfg"}));
        }
    }
}

// A file system that refuses to change a file's mode (some network and
// removable ones) does not make the replacement fail: the new file keeps its
// private default.
TEST_F(AtomicFile, AFileSystemThatRefusesModesStillTakesTheFile) {
    int (*kept)(int, unsigned) = g_atomicChmod;
    g_atomicChmod = RefuseChmod;
    const std::string target = dir + "/save.zrn";
    for (bool closedTemp : {false, true}) {
        SCOPED_TRACE(closedTemp ? "closed temporary" : "open temporary");
        WriteFile(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0644), 0);
        if (closedTemp) {
            WriteFile(target + ".saving", "new");   // made private, as the file functions make it
            ASSERT_EQ(chmod((target + ".saving").c_str(), 0600), 0);
            EXPECT_EQ(CommitFileAtomic((target + ".saving").c_str(), target.c_str()), 1);
        } else {
            s32 fd = OpenWriteAtomic(target.c_str());
            ASSERT_TRUE(WriteText(fd, "new"));
            EXPECT_EQ(CommitWriteAtomic(fd), 1);
        }
        EXPECT_EQ(ReadFile(target), "new");
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    g_atomicChmod = kept;
}
