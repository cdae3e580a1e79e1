// The orderly ends: exit statuses, the recorded reason, and when BootFatal may
// put up a message box.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "data/directories.h"
#include "data/files.h"
#include "data/hqr.h"
#include "devtools/control.h"
#include "platform/platform.h"
#include "platform/theend.h"

namespace fs = std::filesystem;

namespace {

// Runs inside the dying child: shows what the end recorded.
void PrintReason() { fprintf(stderr, "reason=%d text=%s\n", End_Num, End_Error ? End_Error : "(null)"); }

std::string s_boxFile;   // where the fake message box writes what it was asked to show
// BootFatal calls this in the forked child, where a changed variable would be lost to the parent.
// A file outlives the child, so the parent can check both the text and whether the box was asked
// for at all.
bool FakeMessageBox(int kind, const char* title, const char* text) {
    std::ofstream(s_boxFile, std::ios::binary) << kind << "|" << title << "|" << text;
    return true;
}

// A missing file gives an empty string, so a box that never showed appears as a failed comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests change process-wide state: the platform table, s_active, the image route and the user
// directory. SetUp saves all four and TearDown puts them back, so no test sees another's changes.
class TheEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The "fast" style forks at the death statement, so the child inherits the patched globals
        // and this test's directory. The "threadsafe" style would run the test again from SetUp in
        // a new directory, and the paths expected by the parent would not match.
        GTEST_FLAG_SET(death_test_style, "fast");
        char tmpl[] = "/tmp/zarn-end-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The trailing slash lets tests append bare file names and use the same string as the user
        // directory.
        root_ = std::string(tmpl) + "/";
        savedPlatform_ = g_platform;
        savedActive_ = s_active;
        savedRoute_ = g_filesImage;
        snprintf(savedUserDir_, sizeof savedUserDir_, "%s", directoriesUserDir);
        s_boxFile = root_ + "box.txt";
    }
    void TearDown() override {
        g_platform = savedPlatform_;
        s_active = savedActive_;
        g_filesImage = savedRoute_;
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", savedUserDir_);
        fs::remove_all(root_);
    }
    std::string root_;
    PlatformApi savedPlatform_;
    int savedActive_ = 0;
    FilesImageRoute savedRoute_;
    char savedUserDir_[256];
};

using TheEndDeathTest = TheEndTest;

TEST_F(TheEndDeathTest, OnlyANormalEndExitsWithZero) {
    struct Case { int reason; int status; };
    // The plain numbers stand beside the named reasons to show that any value other than
    // END_NORMAL, even a negative one, gives status 1.
    const Case cases[] = {{END_FILE_NOT_FOUND, 1}, {END_NO_MEMORY, 1}, {END_NORMAL, 0}, {END_IDENT_NOT_FOUND, 1},
                          {4, 1}, {END_CONTROL_FAILURE, 1}, {-1, 1}, {77, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EXIT(TheEnd(c.reason, "why"), ::testing::ExitedWithCode(c.status), "^$");   // prints nothing itself
        // The handler is registered inside the statement, so it exists only in the child. It
        // prints only if TheEnd leaves through exit(), which runs atexit handlers.
        EXPECT_EXIT({ atexit(PrintReason); TheEnd(c.reason, "why"); }, ::testing::ExitedWithCode(c.status),
                    "reason=" + std::to_string(c.reason) + " text=why\n");
    }
}

TEST_F(TheEndDeathTest, CheckFileTellsMissingFromTooBig) {
    std::ofstream(root_ + "body.hqr", std::ios::binary) << "not empty";
    // The temporary stream creates the file and closes it at once, leaving zero bytes. Such a file
    // must be reported like a missing one.
    std::ofstream(root_ + "empty.hqr", std::ios::binary);
    struct Case { std::string path; int reason; };
    const Case cases[] = {
        {root_ + "body.hqr", END_NO_MEMORY},
        {root_ + "empty.hqr", END_FILE_NOT_FOUND},
        {root_ + "missing.hqr", END_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EXIT({ atexit(PrintReason); TheEndCheckFile(c.path.c_str()); }, ::testing::ExitedWithCode(1),
                    "reason=" + std::to_string(c.reason) + " text=" + c.path + "\n");
    }
}

// Claims a handle for whatever name is asked, so a path that is not on disk still opens through
// the image route.
s32 ImageOpenRead(const char*) { return Files_ClaimVirtualHandle(100, 4096); }

TEST_F(TheEndDeathTest, CheckFileLooksInsideTheImage) {
    // Starts from a freed handle table, so claims left by earlier tests cannot get in the way of
    // the one made by the hook.
    Files_FreeVirtualHandles();
    g_filesImage.openRead = ImageOpenRead;
    EXPECT_EXIT(
        {
            atexit(PrintReason);
            TheEndCheckFile("only/in/image.hqr");
        },
        ::testing::ExitedWithCode(1), "reason=1 text=only/in/image.hqr\n");
}

// An entry larger than its whole cache: the cache's failure hook ends the run
// for lack of memory, whatever loads failed before in the same process.
TEST_F(TheEndDeathTest, CacheFailureEndsForLackOfMemory) {
    // One stored entry of 100 bytes.
    std::string archive("\x04\0\0\0" "\x64\0\0\0" "\x64\0\0\0" "\0\0", 14);
    // The explicit length 14 above keeps the zero bytes, at which a plain C string would stop.
    // These 100 bytes are the entry's body: they fit the first cache of 1000 but not the second of
    // 50.
    archive += std::string(100, 'x');
    const std::string path = root_ + "body.hqr";
    std::ofstream(path, std::ios::binary) << archive;
    EXPECT_EXIT(
        {
            atexit(PrintReason);
            HQRGetErrorFunc = nullptr;
            T_HQR_HEADER* unreadable = HQR_Init_Ressource(path.c_str(), 1000, 4);
            HQR_Get(unreadable, 3);   // past the table: a failure of another kind first
            T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), 50, 4);
            HQRGetErrorFunc = ErrorHQRGet;
            HQR_Get(cache, 0);
        },
        ::testing::ExitedWithCode(1), "reason=1 text=HQR_Get\\(" + path + "\\): buffer trop petit \\(index 0\\)\n");
}

TEST_F(TheEndDeathTest, BootFatalShowsABoxOnlyWhenNobodyWatches) {
    std::ofstream(root_ + "Brellin.LOG", std::ios::binary) << "log";
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", root_.c_str());
    g_platform.MessageBox = FakeMessageBox;

    // Standard error is a pipe here: the box is shown, with the log's real spelling.
    s_active = 0;
    EXPECT_EXIT(BootFatal("boom %d", 42), ::testing::ExitedWithCode(1), "\\[ERROR\\] boom 42");
    EXPECT_EQ(ReadFile(s_boxFile), "2|ZARN: cannot start|boom 42\n\nThe game can't start.\nDetails: " + root_ + "Brellin.LOG");
    // Removed so that a box file found after the next run could only come from that run.
    fs::remove(s_boxFile);

    // An automated run never waits on a box.
    s_active = 1;
    EXPECT_EXIT(BootFatal("boom"), ::testing::ExitedWithCode(1), "\\[ERROR\\] boom");
    EXPECT_FALSE(fs::exists(s_boxFile));
    // Back to 0, so the empty slot is the only thing left that can keep the box away. A call
    // through the null pointer would kill the child by a signal and fail the status check.
    s_active = 0;

    // No box slot: the end is the same.
    g_platform.MessageBox = nullptr;
    EXPECT_EXIT(BootFatal("boom"), ::testing::ExitedWithCode(1), "\\[ERROR\\] boom");
}

TEST_F(TheEndDeathTest, BootFatalOnATerminalShowsNoBox) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened only after both grantpt and unlockpt have succeeded.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) close(master);
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const std::string slave = ptsname(master);
    g_platform.MessageBox = FakeMessageBox;
    s_active = 0;
    // The child exits with 3 if it cannot put its standard error on the terminal, which keeps a
    // setup failure apart from BootFatal's status 1. The message then goes to the terminal and not
    // to the captured stream, so the pattern is empty.
    EXPECT_EXIT(
        {
            const int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
            if (tty < 0 || dup2(tty, STDERR_FILENO) < 0) _exit(3);
            BootFatal("on a terminal");
        },
        ::testing::ExitedWithCode(1), "");
    // The master stays open until the child has ended, because closing it earlier would hang up
    // the terminal the child writes to.
    close(master);
    EXPECT_FALSE(fs::exists(s_boxFile));
}

}  // namespace
