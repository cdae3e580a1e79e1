#include <gtest/gtest.h>
#include "platform/folderlock.h"
#include "tests/config_test_util.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <string>

namespace {
using namespace cfgtest;

// Whether another holder could take the folder's lock now (without waiting).
bool FreeToTake(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << folder;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// The lock is the folder's of the file named, or of the file a link there
// leads to, whether the file exists yet or not; releasing it frees it.
TEST(FolderLock, LocksTheFolderOfTheFileUntilReleased) {
    const std::string dir = MakeTempDir(), here = dir + "/here", there = dir + "/there";
    ASSERT_EQ(mkdir(here.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(there.c_str(), 0700), 0);
    WriteFile(there + "/zarn.cfg", "A: 1\r\n");
    ASSERT_EQ(symlink((there + "/zarn.cfg").c_str(), (here + "/linked.cfg").c_str()), 0);
    struct Case {
        const char* what;
        std::string path, locked, free;
    } cases[] = {
        {"a file not made yet", here + "/zarn.cfg", here, there},
        {"a file", there + "/zarn.cfg", there, here},
        {"a link to a file elsewhere", here + "/linked.cfg", there, here},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int lock = FolderLock_Take(c.path.c_str());
        ASSERT_GE(lock, 0);
        EXPECT_FALSE(FreeToTake(c.locked));
        EXPECT_TRUE(FreeToTake(c.free));
        FolderLock_Release(lock);
        EXPECT_TRUE(FreeToTake(c.locked));
    }
    EXPECT_EQ(FolderLock_Take((dir + "/no/such/zarn.cfg").c_str()), -1);
    FolderLock_Release(-1);
    RemoveTree(dir);
}
}  // namespace
