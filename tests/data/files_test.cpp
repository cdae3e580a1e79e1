// File functions: case-insensitive lookup and the disc image's virtual handles.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "data/files.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives a fresh folder path that ends in a slash, so tests can append names directly. mkdtemp
// writes the chosen letters over the X's, which is why the template is a local array and not a
// literal. An empty string means the folder could not be made.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/zarn-files-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? std::string(d) + "/" : std::string();
}

// Makes the missing parent folders first, since opening a stream does not. An existing file is
// replaced. The stream is a temporary that closes at the end of the statement, so the bytes are on
// disk when this returns.
void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A mounted image as the file functions see it: files by path, with the extent
// sector they start at and their bytes.
struct FakeFile {
    std::string path;
    // Reads find their file by this number alone, so entries in one test need different sectors.
    u32 sector;
    std::string bytes;
};
std::vector<FakeFile> s_image;
// Counts each request to open from the image, also those that find nothing.
int s_imageOpens;
bool s_failReads;

// Compares the path exactly, case included, so a differently spelled name is found here only if
// the caller has tried the right spelling. 0 stands for no file, as in OpenRead.
s32 FakeOpenRead(const char* path) {
    s_imageOpens++;
    for (const FakeFile& f : s_image)
        if (f.path == path) return Files_ClaimVirtualHandle(f.sector, (u32)f.bytes.size());
    return 0;
}

// Serves a read by sector and returns the bytes copied, or -1 for an unknown sector. With length
// 10, offset 4 and n 100 it copies min(100, 6) = 6 bytes.
s32 FakeReadExtent(u32 sector, u32 length, u32 offset, void* buf, u32 n) {
    if (s_failReads) return -1;
    for (const FakeFile& f : s_image) {
        if (f.sector != sector) continue;
        EXPECT_EQ(length, f.bytes.size());
        // The end is checked before subtracting: the values are unsigned, and length - offset
        // would wrap to a huge count for an offset past the end.
        u32 count = offset >= length ? 0 : std::min(n, length - offset);
        memcpy(buf, f.bytes.data() + offset, count);
        return (s32)count;
    }
    return -1;
}

bool FakeExists(const char* path) {
    for (const FakeFile& f : s_image)
        if (f.path == path) return true;
    return false;
}

// Routes image access to the fakes above for one test and puts the former route back afterwards.
// Each test gets its own folder, removed at the end.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_filesImage;
        g_filesImage = {FakeOpenRead, FakeReadExtent, FakeExists};
        // The fakes' state is static and outlives a fixture, so it is reset before each test.
        s_image.clear();
        s_imageOpens = 0;
        s_failReads = false;
        // Slots left open by an earlier test would shift the numbering; tests below rely on the
        // first open getting slot 0.
        Files_FreeVirtualHandles();
        root_ = MakeTempDir();
        ASSERT_FALSE(root_.empty());
    }
    void TearDown() override {
        g_filesImage = saved_;
        Files_FreeVirtualHandles();
        fs::remove_all(root_);
    }
    FilesImageRoute saved_;
    std::string root_;
};

// Discover is given a folder and a loosely spelled name and reports the spelling that exists. The
// table fixes which spelling wins when several do, so it needs a file system that tells case
// apart.
TEST_F(FilesTest, DiscoverTriesItsSpellingsInOrder) {
    // Two folders, so that a name can exist in only one spelling per tree.
    const std::string a = root_ + "a/", b = root_ + "b/";
    // data.hqr exists in three spellings, so a request for dAtA.hqr matches none as given and
    // shows which is tried first: DATA.HQR.
    for (const char* f : {"data.hqr", "DATA.HQR", "Data.hqr", "sound.hqr", "Sound.hqr", "Music.hqr", "mUSIC.hqr",
                          "video/video.hqr", "Anim/Body.HQR"})
        WriteFile(a + f, "x");
    WriteFile(b + "Video/Video.Hqr", "x");
    fs::create_directories(b + "SaVe");
    s_image.push_back({a + "ISO/INNER.HQR", 20, "image"});

    struct Case { const std::string& dir; const char* name; bool found; const char* spelling; };
    const Case cases[] = {
        {a, "data.hqr", true, "data.hqr"},              // as given
        {a, "dAtA.hqr", true, "DATA.HQR"},              // upper case before lower case
        {a, "SOUND.HQR", true, "sound.hqr"},            // lower case before capitalised
        {a, "MUSIC.HQR", true, "Music.hqr"},            // capitalised: first character only
        {a, "mUSIC.hqr", true, "mUSIC.hqr"},
        {a, "Video/VIDEO.HQR", true, "video/video.hqr"},
        {b, "Video/VIDEO.HQR", true, "Video/Video.Hqr"}, // only component by component
        {b, "video\\VIDEO.HQR", true, "Video/Video.Hqr"},
        {b, "VIDEO//video.hqr", true, "Video//Video.Hqr"}, // doubled separator kept
        {b, "save/", true, "SaVe/"},                    // a folder only has to be listed
        {b, "save\\", true, "SaVe/"},
        {a, "anim\\body.hqr", true, "Anim/Body.HQR"},
        {a, "iso/inner.hqr", true, "ISO/INNER.HQR"},    // inside the image, upper case
        {a, "missing.hqr", false, nullptr},
        {b, "Video/missing.hqr", false, nullptr},
        {b, "Video/Video.Hqr/more", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir + c.name);
        // The filler text shows that a miss leaves the caller's buffer alone.
        char out[256] = "untouched";
        EXPECT_EQ(Discover(out, sizeof out, c.dir.c_str(), c.name), c.found);
        EXPECT_STREQ(out, c.found ? c.spelling : "untouched");
        // With no buffer, or one of size 0, Discover only answers whether the file exists; not
        // even a terminator may be written, as the check on kept shows.
        EXPECT_EQ(Discover(nullptr, 0, c.dir.c_str(), c.name), c.found);
        char kept[8] = "kept";
        EXPECT_EQ(Discover(kept, 0, c.dir.c_str(), c.name), c.found);
        EXPECT_STREQ(kept, "kept");
    }
}

TEST_F(FilesTest, DiscoverListsTheWorkingDirectoryForAnEmptyFolder) {
    WriteFile(root_ + "Sub/File.Txt", "x");
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before TearDown removes the folder it points to.
    fs::current_path(root_);
    char out[256] = "";
    const bool found = Discover(out, sizeof out, "", "SUB/file.TXT");
    fs::current_path(before);
    EXPECT_TRUE(found);
    EXPECT_STREQ(out, "Sub/File.Txt");
}

TEST_F(FilesTest, OverlongPathIsNeverShortenedIntoAnotherFile) {
    // A folder whose path is 247 characters: folder + "data.hqr" is exactly 255.
    const std::string dir = root_ + std::string(247 - root_.size() - 1, 'd') + "/";
    ASSERT_EQ(dir.size(), 247u);
    WriteFile(dir + "data.hqr", "x");
    char out[256] = "untouched";
    EXPECT_TRUE(Discover(out, sizeof out, dir.c_str(), "data.hqr"));
    // 247 + 12 characters make 259. Cut to 255, the path would end in data.hqr, which exists, and
    // the wrong file would be reported as found.
    EXPECT_FALSE(Discover(out, sizeof out, dir.c_str(), "data.hqr.bak"));
    EXPECT_FALSE(Discover(out, sizeof out, dir.c_str(), "DATA.HQR.BAK"));
    EXPECT_STREQ(out, "data.hqr");

    // Unlike Discover, this call does write on failure: a path that does not fit becomes an empty
    // string, not a shortened one.
    DiscoverEndingAndAppend(out, dir.c_str(), "data.hqr.bak");
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(Discover(out, sizeof out, root_.c_str(), std::string(300, 'n').c_str()));
}

// A null or empty name gives the folder alone. A name that is not found is still appended, case
// kept, so the result can serve for a file yet to be made.
TEST_F(FilesTest, DiscoverEndingAndAppendBuildsFolderPlusSpelling) {
    WriteFile(root_ + "Video/Video.Hqr", "x");
    struct Case { const char* name; std::string expect; };
    const Case cases[] = {
        {nullptr, root_},
        {"", root_},
        {"VIDEO\\VIDEO.HQR", root_ + "Video/Video.Hqr"},
        {"new\\Folder\\file.zrn", root_ + "new/Folder/file.zrn"},   // as asked, with '/'
    };
    for (const Case& c : cases) {
        char out[256] = "junk";
        DiscoverEndingAndAppend(out, root_.c_str(), c.name);
        EXPECT_EQ(std::string(out), c.expect) << (c.name ? c.name : "(null)");
    }
}

TEST_F(FilesTest, GameNamesUseForwardSlashes) {
    char out[256];
    EXPECT_TRUE(Files_GameName(out, "vox\\EN_\\a.VOX"));
    EXPECT_STREQ(out, "vox/EN_/a.VOX");
    // 255 characters and the terminator exactly fill the buffer; one more is refused and leaves an
    // empty string.
    EXPECT_TRUE(Files_GameName(out, std::string(255, 'x').c_str()));
    EXPECT_FALSE(Files_GameName(out, std::string(256, 'x').c_str()));
    EXPECT_STREQ(out, "");
}

TEST_F(FilesTest, VirtualHandleReadAndSeekFollowTheirPosition) {
    s_image.push_back({root_ + "IMG.HQR", 40, "abcdefghij"});
    const s32 h = OpenRead((root_ + "IMG.HQR").c_str());
    ASSERT_EQ(h, kVirtualHandleBase);
    // The slot is watched directly, so that position and inUse can be checked beside the return
    // values.
    VirtualHandle& slot = g_handles[0];
    EXPECT_EQ(slot.inUse, 1);
    EXPECT_EQ(slot.start, 40u);
    EXPECT_EQ(slot.size, 10u);

    enum Op { OP_READ, OP_SEEK_START, OP_SEEK_END, OP_CLOSE };
    // Steps run in order on one handle, each starting at the position the last one left. Seeking
    // to -3 from the end of 10 bytes gives 7, so the next read of 9 returns only the 3 bytes
    // "hij". A null bytes means the buffer is not compared.
    struct Step { Op op; s32 arg; s32 result; const char* bytes; u32 position; };
    const Step steps[] = {
        {OP_READ, 4, 4, "abcd", 4},
        {OP_READ, 100, 6, "efghij", 10},        // only what remains
        {OP_READ, 4, 0, "", 10},                // at the end: 0, position kept
        {OP_SEEK_START, 3, 3, nullptr, 3},
        {OP_READ, 2, 2, "de", 5},
        {OP_READ, 0, 0, "", 5},
        {OP_SEEK_START, 1000, 10, nullptr, 10}, // past the end lands at the end
        {OP_READ, 1, 0, "", 10},
        {OP_SEEK_START, -5, 0, nullptr, 0},     // before the start lands at 0
        {OP_SEEK_END, 0, 10, nullptr, 10},
        {OP_SEEK_END, -3, 7, nullptr, 7},
        {OP_READ, 9, 3, "hij", 10},
        {OP_CLOSE, 0, 0, nullptr, 0},
        {OP_CLOSE, 0, -1, nullptr, 0},          // a freed slot: everything fails
        {OP_READ, 4, -1, nullptr, 0},
        {OP_SEEK_START, 2, -1, nullptr, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        // Zeroed for each step, so whatever was read is already terminated and a stray extra byte
        // would fail the comparison.
        char buf[128] = {};
        s32 r = s.op == OP_READ ? Read(h, buf, (u32)s.arg)
              : s.op == OP_SEEK_START ? Seek(h, s.arg, SEEK_FROM_START)
              : s.op == OP_SEEK_END ? Seek(h, s.arg, SEEK_FROM_END)
              : Close(h);
        EXPECT_EQ(r, s.result);
        if (s.bytes) { EXPECT_STREQ(buf, s.bytes); }
        EXPECT_EQ(slot.position, s.position);
    }
    EXPECT_EQ(slot.inUse, 0);
}

TEST_F(FilesTest, VirtualHandleReadFailuresLeaveThePosition) {
    s_image.push_back({root_ + "IMG.HQR", 7, "0123456789"});
    const s32 h = OpenRead((root_ + "IMG.HQR").c_str());
    ASSERT_TRUE(IsVirtualHandle(h));
    char buf[16];
    EXPECT_EQ(Read(h, nullptr, 4), -1);
    s_failReads = true;
    EXPECT_EQ(Read(h, buf, 4), -1);
    // A failed read must not move on, or the retry below would skip the first four bytes.
    EXPECT_EQ(g_handles[0].position, 0u);
    s_failReads = false;
    EXPECT_EQ(Read(h, buf, 4), 4);
    EXPECT_EQ(Write(h, buf, 4), -1);
    EXPECT_EQ(Close(h), 0);
}

TEST_F(FilesTest, VirtualHandlesAreTakenLowestFirstUntilAllSixteenAreUsed) {
    s_image.push_back({root_ + "A.HQR", 30, "a"});
    const std::string path = root_ + "A.HQR";
    for (int n = 0; n < kVirtualHandleCount; n++) EXPECT_EQ(OpenRead(path.c_str()), kVirtualHandleBase + n);
    EXPECT_EQ(OpenRead(path.c_str()), 0);
    EXPECT_EQ(FileSize(path.c_str()), 0u);   // no handle left to size it with
    // Slot 3 is now the only free one, so the next open has to take it again.
    EXPECT_EQ(Close(kVirtualHandleBase + 3), 0);
    EXPECT_EQ(OpenRead(path.c_str()), kVirtualHandleBase + 3);
    Files_FreeVirtualHandles();
    for (const VirtualHandle& s : g_handles) EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(Close(kVirtualHandleBase + 16), -1);   // outside the range: a descriptor that is not open
}

TEST_F(FilesTest, FileSizeOfRealAndImageFiles) {
    WriteFile(root_ + "five.bin", "12345");
    WriteFile(root_ + "empty.bin", "");
    s_image.push_back({root_ + "IMG.HQR", 50, std::string(3000, 'z')});
    EXPECT_EQ(FileSize((root_ + "five.bin").c_str()), 5u);
    EXPECT_EQ(FileSize((root_ + "empty.bin").c_str()), 0u);
    EXPECT_EQ(FileSize((root_ + "missing.bin").c_str()), 0u);
    EXPECT_EQ(FileSize((root_ + "IMG.HQR").c_str()), 3000u);
    // An image file is sized through a virtual handle, which has to be given back; otherwise
    // repeated size queries would use up all the slots.
    for (const VirtualHandle& s : g_handles) EXPECT_EQ(s.inUse, 0);
    EXPECT_EQ(FileSize(nullptr), 0u);
}

TEST_F(FilesTest, RealFilesAreOpenedWithoutAskingTheImage) {
    WriteFile(root_ + "real.bin", "hello");
    const s32 h = OpenRead((root_ + "real.bin").c_str());
    ASSERT_GT(h, 0);
    EXPECT_FALSE(IsVirtualHandle(h));
    EXPECT_EQ(s_imageOpens, 0);
    char buf[8] = {};
    EXPECT_EQ(Read(h, buf, sizeof buf), 5);
    EXPECT_EQ(Read(h, buf, sizeof buf), 0);
    EXPECT_EQ(Seek(h, 1, SEEK_FROM_START), 1);
    EXPECT_EQ(Seek(h, 0, SEEK_FROM_END), 5);
    EXPECT_EQ(Close(h), 0);
    EXPECT_EQ(OpenRead((root_ + "nope.bin").c_str()), 0);
    // The image is asked once, and only after the real file was not found.
    EXPECT_EQ(s_imageOpens, 1);
    EXPECT_EQ(OpenRead(nullptr), 0);
}

TEST_F(FilesTest, ExistsAsksTheFileSystemThenTheImage) {
    WriteFile(root_ + "real.bin", "x");
    s_image.push_back({root_ + "IMG.HQR", 60, "i"});
    EXPECT_TRUE(ExistsFileOrDir((root_ + "real.bin").c_str()));
    EXPECT_TRUE(ExistsFileOrDir(root_.c_str()));
    EXPECT_TRUE(ExistsFileOrDir((root_ + "IMG.HQR").c_str()));
    EXPECT_FALSE(ExistsFileOrDir((root_ + "other").c_str()));
    EXPECT_FALSE(ExistsFileOrDir(nullptr));
}

TEST_F(FilesTest, OpenWriteCreatesOwnerOnlyFiles) {
    const std::string path = root_ + "out.bin";
    // The old text is longer than the new, so leftovers would show if the file were not emptied on
    // opening.
    WriteFile(path, "old contents");
    const s32 h = OpenWrite(path.c_str());
    ASSERT_GT(h, 0);
    EXPECT_EQ(Write(h, "new", 3), 3);
    EXPECT_EQ(Close(h), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
    // Missing folders are not created on the way; the open fails with 0.
    EXPECT_EQ(OpenWrite((root_ + "no/such/dir/f").c_str()), 0);
    // A file made here is readable and writable by its owner.
    const s32 h2 = OpenWrite((root_ + "fresh.bin").c_str());
    ASSERT_GT(h2, 0);
    Close(h2);
    // Checked on a new file because permissions are set at creation; out.bin already had its own.
    const auto perms = fs::status(root_ + "fresh.bin").permissions();
    EXPECT_NE(perms & fs::perms::owner_read, fs::perms::none);
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

}  // namespace

// A named pipe is never written, even one a reader holds open (so that a
// plain open would not wait): it is refused at once; a missing file is made.
TEST_F(FilesTest, OpenWriteRefusesANamedPipe) {
    const std::string fifo = root_ + "/zarn.cfg.saving";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the read end without blocking succeeds even with no writer. Without it, this call
    // would wait for one forever.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const s32 onPipe = OpenWrite(fifo.c_str());
    // Both ends are closed before the check, so a failure leaves no descriptor open.
    if (onPipe) Close(onPipe);
    close(reader);
    EXPECT_EQ(onPipe, 0) << "a named pipe was opened for writing";
    const std::string file = root_ + "/made.txt";
    const s32 h = OpenWrite(file.c_str());
    ASSERT_NE(h, 0);
    EXPECT_EQ(Write(h, "ok", 2), 2);
    Close(h);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 2u);
}

// A game folder listing names what the game can open: files and folders.
// What else a folder may hold is left out: a named pipe, a link to a device,
// a link that leads nowhere, and a name that could not be written back into a
// path as it stands (a control byte, DEL among them).
TEST_F(FilesTest, AFolderListingLeavesOutPipesDevicesAndNamesThatAreNotPlain) {
    WriteFile(root_ + "A.VOX", "abc");
    fs::create_directories(root_ + "SUB");
    ASSERT_EQ(mkfifo((root_ + "PIPE.VOX").c_str(), 0600), 0);
    // Both links have plain names, so only what they lead to can keep them out of the listing.
    fs::create_symlink("/dev/null", root_ + "NULL.VOX");
    fs::create_symlink(root_ + "GONE.VOX", root_ + "DANGLING.VOX");
    const struct {
        const char* what;
        std::string name;
    } notPlain[] = {
        {"DEL", std::string("B\x7f.VOX")},
        {"unit separator", std::string("C\x1f.VOX")},
        {"escape", std::string("D\x1b.VOX")},
    };
    for (const auto& n : notPlain) WriteFile(root_ + n.name, "x");
    std::vector<FilesEntry> got;
    ASSERT_TRUE(Files_ListFolder(root_.c_str(), &got));
    std::vector<std::string> names;
    for (const FilesEntry& e : got) {
        names.push_back(e.name);
        if (e.name == "A.VOX") {
            EXPECT_FALSE(e.isDir);
            EXPECT_EQ(e.size, 3u);
        }
        if (e.name == "SUB") {
            EXPECT_TRUE(e.isDir);
        }
    }
    // Folder entries come in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.VOX", "SUB"}));
    // A name with a byte just inside the printable range is plain.
    WriteFile(root_ + "E~.VOX", "y");
    // The same vector is passed again: 3 entries, not 2 + 3, shows that a listing replaces the old
    // contents. The added '~' is 0x7E, one below DEL.
    ASSERT_TRUE(Files_ListFolder(root_.c_str(), &got));
    EXPECT_EQ(got.size(), 3u);
}
