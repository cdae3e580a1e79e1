// User directory, profiles, path builders, save seeding and screenshot numbers,
// with the platform's folder slots replaced by small fakes over a temporary tree.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>
#include "data/directories.h"
#include "data/discimage.h"
#include "data/files.h"
#include "game/savefile.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "tests/iso_helpers.h"
#include "tools/fixture/isoimage.h"

namespace fs = std::filesystem;

// The largest save a load reads: the most a shipped save may be.
constexpr u32 kLargestSave = kSaveMaxFile;

namespace {

// The fakes below are plain functions, because g_platform holds function pointers with nowhere to
// carry a test's own data. What they answer therefore sits in these file-wide variables, and SetUp
// gives each a fresh value so that nothing carries over from an earlier test.
std::string s_basePath;       // what GetBasePath answers
std::string s_prefPath;       // what GetPrefPath answers
bool s_prefNull;
// Left empty, it makes FakeCurrentDirectory answer null, which stands for a platform that cannot
// tell the working folder.
std::string s_cwd;
// Counts how often the preference folder was asked for, which is how a test sees that a decision
// was kept and not made again.
int s_prefCalls;

const char* FakeBasePath() { return s_basePath.c_str(); }
// The answer is a strdup copy because the caller hands it back through g_platform.Free, which is
// FakeFree and so free(). Returning s_prefPath's own buffer would end in freeing memory that the
// string still owns. The name checks are EXPECT, since ASSERT needs a void function.
char* FakePrefPath(const char* org, const char* app) {
    s_prefCalls++;
    EXPECT_STREQ(org, "Jorvel");
    EXPECT_STREQ(app, "ZARN");
    return s_prefNull ? nullptr : strdup(s_prefPath.c_str());
}
char* FakeCurrentDirectory() { return s_cwd.empty() ? nullptr : strdup(s_cwd.c_str()); }
// create_directories returns false for a folder that already exists, so its result is no measure
// of success. Asking afterwards whether a folder stands there gives true for a new and for an old
// one, and false when a file is in the way.
bool FakeCreateDirectory(const char* path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}
bool FakeRemovePath(const char* path) { return remove(path) == 0; }
void FakeClearError() {}
const char* FakeGetError() { return ""; }
void FakeFree(void* p) { free(p); }

// Makes the parent folders first, so a test can name a deep path in one call. The stream is a
// temporary that closes at the end of the statement, so the bytes are on disk before the code
// under test looks for them.
void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string. Comparing the result with non-empty text
// thus also proves that the file is there.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The buffer starts uninitialised, so GetDefaultUserDir has to write a terminated string even when
// no folder is usable. The tests take an empty string as that answer.
std::string UserDir() {
    char out[256];
    GetDefaultUserDir(out);
    return out;
}

// Gives each test its own temporary tree and a platform table of fakes, then puts back what the
// process had before. The table, the environment and the directory buffers are shared by the whole
// process, so a change left behind would reach the tests that run later.
class DirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole table is copied before the first slot is replaced. Taken later, the copy would
        // hold fakes, and TearDown would put those back.
        savedPlatform_ = g_platform;
        g_platform.GetBasePath = FakeBasePath;
        g_platform.GetPrefPath = FakePrefPath;
        g_platform.GetCurrentDirectory = FakeCurrentDirectory;
        g_platform.CreateDirectory = FakeCreateDirectory;
        g_platform.RemovePath = FakeRemovePath;
        g_platform.ClearError = FakeClearError;
        g_platform.GetError = FakeGetError;
        g_platform.Free = FakeFree;
        const char* env = getenv("ZARN_USER_DIR");
        hadEnv_ = env != nullptr;
        // The value is copied before unsetenv, because the pointer from getenv need not stay valid
        // once the environment changes.
        if (env) savedEnv_ = env;
        unsetenv("ZARN_USER_DIR");

        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/zarn-dirs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // root_ ends in a separator, so tests append names to it directly. s_prefPath below has
        // none, which leaves adding it to the code under test.
        root_ = std::string(tmpl) + "/";
        s_basePath = root_ + "bin/";
        s_prefPath = root_ + "pref";
        s_prefNull = false;
        s_cwd.clear();
        s_prefCalls = 0;
        fs::create_directories(s_basePath);
        ResetInputs();
    }
    void TearDown() override {
        g_platform = savedPlatform_;
        if (hadEnv_) setenv("ZARN_USER_DIR", savedEnv_.c_str(), 1);
        else unsetenv("ZARN_USER_DIR");
        ResetInputs();
        fs::remove_all(root_);
    }
    // Besides the buffers, this drops the decisions remembered from earlier calls. Tests that loop
    // over cases call it before setting up the next one, as it would also wipe an override or a
    // profile that was already put in place.
    static void ResetInputs() {
        directoriesUserDirOverride[0] = directoriesProfile[0] = 0;
        directoriesUserDir[0] = directoriesResDir[0] = GamePathname[0] = 0;
        NumPcxSave = 0;
        Directories_Forget();
    }
    PlatformApi savedPlatform_;
    // Tells a variable that was set to an empty text from one that was not set at all; savedEnv_
    // alone is empty in both cases.
    bool hadEnv_ = false;
    std::string savedEnv_;
    std::string root_;
};

// The rows leave lower sources in place while a higher one is tested. The first row sets the
// override, the variable and the marker together, so only the order of precedence can explain its
// answer. A source that is chosen but unusable gives an empty answer and does not pass on to the
// next source.
TEST_F(DirectoriesTest, UserDirectorySourcesInPrecedenceOrder) {
    enum Marker { NO_MARKER, MARKER_LOWER, MARKER_MIXED, MARKER_FOLDER };
    enum Pref { PREF_MISSING, PREF_NULL, PREF_IS_FILE, PREF_PROBE_BLOCKED, PREF_TOO_LONG };
    enum Want { W_OVERRIDE, W_ENV, W_PORTABLE, W_PREF, W_EMPTY };
    // The name in source is checked for failed rows too: an override that is too long gives an
    // empty folder, yet the source must still read "--user-dir".
    struct Case { const char* what; bool override_, env, longOverride, longEnv; Marker marker; Pref pref; Want want; const char* source; };
    const Case cases[] = {
        {"override wins over all", true, true, false, false, MARKER_LOWER, PREF_MISSING, W_OVERRIDE, "--user-dir"},
        {"environment next", false, true, false, false, MARKER_LOWER, PREF_MISSING, W_ENV, "ZARN_USER_DIR"},
        {"portable marker", false, false, false, false, MARKER_LOWER, PREF_MISSING, W_PORTABLE, "portable.txt"},
        {"marker in mixed case", false, false, false, false, MARKER_MIXED, PREF_MISSING, W_PORTABLE, "portable.txt"},
        {"marker that is a folder", false, false, false, false, MARKER_FOLDER, PREF_MISSING, W_PREF, "default"},
        {"preference folder, created", false, false, false, false, NO_MARKER, PREF_MISSING, W_PREF, "default"},
        {"override too long, no fallback", true, true, true, false, MARKER_LOWER, PREF_MISSING, W_EMPTY, "--user-dir"},
        {"environment too long", false, true, false, true, MARKER_LOWER, PREF_MISSING, W_EMPTY, "ZARN_USER_DIR"},
        {"no preference folder", false, false, false, false, NO_MARKER, PREF_NULL, W_EMPTY, "default"},
        {"preference path is a file", false, false, false, false, NO_MARKER, PREF_IS_FILE, W_EMPTY, "default"},
        {"preference folder not writable", false, false, false, false, NO_MARKER, PREF_PROBE_BLOCKED, W_EMPTY, "default"},
        {"preference path too long", false, false, false, false, NO_MARKER, PREF_TOO_LONG, W_EMPTY, "default"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each row keeps a marker, a preference file or a created folder of one row
        // from deciding the next.
        const std::string tree = root_ + "case" + std::to_string(n++) + "/";
        s_basePath = tree + "bin/";
        s_prefPath = tree + "pref";
        s_prefNull = c.pref == PREF_NULL;
        fs::create_directories(s_basePath);
        ResetInputs();
        unsetenv("ZARN_USER_DIR");

        // With 260 letters after the tree, the long texts cannot fit the 256-byte buffer that
        // UserDir passes in.
        const std::string over = c.longOverride ? tree + std::string(260, 'o') : tree + "over";
        const std::string env = c.longEnv ? tree + std::string(260, 'e') : tree + "env";
        if (c.override_) snprintf(directoriesUserDirOverride, sizeof directoriesUserDirOverride, "%s", over.c_str());
        if (c.env) setenv("ZARN_USER_DIR", env.c_str(), 1);
        if (c.marker == MARKER_LOWER) WriteFile(s_basePath + "portable.txt", "");
        if (c.marker == MARKER_MIXED) WriteFile(s_basePath + "Portable.Txt", "");
        if (c.marker == MARKER_FOLDER) fs::create_directories(s_basePath + "PORTABLE.TXT");
        if (c.pref == PREF_IS_FILE) WriteFile(s_prefPath, "not a folder");
        // A folder under the probe file's name makes the preference folder count as not writable.
        // Permission bits would not do for this, as they do not bind a run as root.
        if (c.pref == PREF_PROBE_BLOCKED) fs::create_directories(s_prefPath + "/.zarnix-write-probe");
        // Comes last because the lines above still use the short path. The tree takes 29
        // characters here, \"/tmp/zarn-dirs-XXXXXX/\" and \"case11/\", so 250 more make 279, past
        // what a 256-byte buffer holds.
        if (c.pref == PREF_TOO_LONG) s_prefPath = tree + std::string(250, 'p');

        const std::string want = c.want == W_OVERRIDE ? tree + "over/"
                               : c.want == W_ENV ? tree + "env/"
                               : c.want == W_PORTABLE ? tree + "bin/User/ZARN/"
                               : c.want == W_PREF ? tree + "pref/"
                               : "";
        EXPECT_EQ(UserDir(), want);
        EXPECT_STREQ(directoriesUserDirSource, c.source);
        // No line of this test creates the wanted folder, so its presence shows that deciding on
        // it also made it.
        if (!want.empty()) { EXPECT_TRUE(fs::is_directory(want)); }
        const bool portable = c.want == W_PORTABLE;
        // The marker's path is set only when the marker decided, in the spelling found on disk. In
        // the rows where the override or the variable wins, a marker is present and the path must
        // still be empty.
        EXPECT_EQ(std::string(directoriesPortableMarkerPath),
                  portable ? s_basePath + (c.marker == MARKER_MIXED ? "Portable.Txt" : "portable.txt") : "");
        // The probe only tests whether the folder can be written, so it has to be gone again once
        // the folder is accepted.
        if (c.want == W_PREF) { EXPECT_FALSE(fs::exists(want + ".zarnix-write-probe")); }
    }
}

// Two runs starting together: the other run's probe appears between this
// one's removal and creation of it. A few tries get past that; a probe name
// that stays in the way, or another failure, still ends the try.
static int s_probeOpens, s_probeBlockedFor, s_probeErrno;
// Fails the first s_probeBlockedFor calls with the chosen errno and then passes the call on to the
// real OpenWriteNew. The 0 returned stands for a failed open. The counter goes up on failed and
// passed calls alike: blocked for 4, calls one to four fail and the fifth opens, so it ends at 5.
static s32 ProbeWithAnotherRun(const char* path) {
    if (s_probeOpens++ < s_probeBlockedFor) {
        errno = s_probeErrno;
        return 0;
    }
    return OpenWriteNew(path);
}

// An EEXIST is tried again up to five opens in all: one or four blocked tries still end in a
// usable folder, while a hundred end after the fifth open. Any blocked open with EACCES in the
// table ends at once, after a single open, since waiting for another run would not cure it.
TEST_F(DirectoriesTest, TheWriteProbeOutlastsAnotherRunsProbe) {
    const struct {
        int blockedFor, err;
        bool usable;
        int opens;
    } cases[] = {
        {1, EEXIST, true, 2}, {4, EEXIST, true, 5}, {100, EEXIST, false, 5}, {1, EACCES, false, 1},
    };
    // The hook is a global, so the old one is kept and put back after the loop. The checks in
    // between are EXPECT, which do not leave the function and so cannot skip that step.
    auto saved = g_directoriesOpenProbe;
    g_directoriesOpenProbe = ProbeWithAnotherRun;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string tree = root_ + "probe" + std::to_string(n++) + "/", dir = tree + "pref";
        s_basePath = tree + "bin/";
        s_prefPath = dir;
        s_prefNull = false;
        fs::create_directories(s_basePath);
        ResetInputs();
        unsetenv("ZARN_USER_DIR");
        s_probeOpens = 0, s_probeBlockedFor = c.blockedFor, s_probeErrno = c.err;
        // There is no override, no variable and no marker here, so the choice falls to the
        // preference folder, the one source whose probe this test blocks.
        EXPECT_EQ(UserDir(), c.usable ? dir + "/" : "");
        EXPECT_EQ(s_probeOpens, c.opens);
        EXPECT_FALSE(fs::exists(dir + "/.zarnix-write-probe"));
    }
    g_directoriesOpenProbe = saved;
}

// The first answer is kept until Directories_Forget, so a changed override has no effect in
// between. Code that sets an override has to do so before the first question.
TEST_F(DirectoriesTest, UserDirectoryIsDecidedOnce) {
    snprintf(directoriesUserDirOverride, sizeof directoriesUserDirOverride, "%s", (root_ + "first").c_str());
    EXPECT_EQ(UserDir(), root_ + "first/");
    snprintf(directoriesUserDirOverride, sizeof directoriesUserDirOverride, "%s", (root_ + "second").c_str());
    EXPECT_EQ(UserDir(), root_ + "first/");
    directoriesUserDirOverride[0] = 0;
    Directories_Forget();
    s_prefNull = true;
    EXPECT_EQ(UserDir(), "");
    EXPECT_EQ(UserDir(), "");   // a failed decision is final as well
    // The override answered the earlier questions without the preference folder. Of the two
    // questions after forgetting, only the first may ask for it, hence one call in all.
    EXPECT_EQ(s_prefCalls, 1);
}

// A profile adds "profiles/<name>/" below the folder already chosen. It comes from start-up or,
// failing that, from the first usable "profile" line in the portable marker. A name that is not
// valid gives an empty answer, not the folder without a profile, so one player's data never lands
// in the shared folder.
TEST_F(DirectoriesTest, ProfilesNarrowTheUserDirectory) {
    const std::string portableBase = s_basePath + "User/ZARN/";
    // A null marker stands for a generated line with a name of 300 letters. The profile field is
    // what directoriesProfile must hold afterwards, whether or not a folder came out.
    struct Case { const char* what; const char* marker; const char* startProfile; bool longBase; std::string want; const char* profile; };
    const Case cases[] = {
        {"blanks and mixed case", "  PrOfIlE \t=  alice  \r\n", "", false, portableBase + "profiles/alice/", "alice"},
        {"colon form, empty and look-alike lines skipped", "profiles=bob\nprofile=\nprofile :\tcarol x\n", "", false,
         portableBase + "profiles/carol x/", "carol x"},
        {"no profile line", "# portable\nname=x\n", "", false, portableBase, ""},
        {"unusable name", "profile=../up\n", "", false, "", ""},
        {"start-up's profile wins", "profile=erin\n", "dave", false, portableBase + "profiles/dave/", "dave"},
        {"profile longer than a path", nullptr, "", false, "", ""},
        {"profile path too long", "profile=abcdefghijklmnopqrstuvwxyz\n", "", true, "", "abcdefghijklmnopqrstuvwxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetInputs();
        // Clears the marker and the User folder of the row before; WriteFile makes the base folder
        // again. s_basePath is back at "bin/" by now because each pass ends by resetting it.
        fs::remove_all(s_basePath);
        std::string base = s_basePath;
        // Makes the base 226 characters long, whatever the length of root_. "User/ZARN/" brings it
        // to 236, which still fits. "profiles/" and the 26 letters then make 271, so it is the
        // profile that breaks the limit of 255 and not the base.
        if (c.longBase) base = root_ + std::string(225 - root_.size(), 'b') + "/";
        s_basePath = base;
        std::string marker = c.marker ? c.marker : "profile = " + std::string(300, 'q') + "\n";
        WriteFile(s_basePath + "portable.txt", marker);
        snprintf(directoriesProfile, sizeof directoriesProfile, "%s", c.startProfile);
        const std::string got = UserDir();
        if (c.longBase) {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_EQ(got, c.want);
            if (!got.empty()) { EXPECT_TRUE(fs::is_directory(got)); }
        }
        // The name read from the marker is stored even if its path then proves too long, as the
        // alphabet row shows. A name that was refused leaves the buffer empty.
        EXPECT_STREQ(directoriesProfile, c.marker ? c.profile : "");
        s_basePath = root_ + "bin/";
    }
}

// The profile applies to an override just as it does to the portable folder, and it needs no
// marker file for that.
TEST_F(DirectoriesTest, ProfileUnderAnOverride) {
    snprintf(directoriesUserDirOverride, sizeof directoriesUserDirOverride, "%s", (root_ + "u").c_str());
    snprintf(directoriesProfile, sizeof directoriesProfile, "%s", "Work.1");
    EXPECT_EQ(UserDir(), root_ + "u/profiles/Work.1/");
}

// A name becomes a single folder, so both kinds of separator, the colon and ".." are refused
// anywhere in it. A dot or blank at the end is refused as well: Windows drops these, so "name."
// and "name" would be the same folder there. At the start both are allowed.
TEST_F(DirectoriesTest, ProfileNames) {
    struct Case { const char* name; bool valid; };
    const Case cases[] = {
        {nullptr, false}, {"", false}, {".", false}, {"..", false}, {"a..b", false}, {"a/b", false},
        {"a\\b", false}, {"c:", false}, {"name.", false}, {"name ", false},
        {"alice", true}, {"a.b", true}, {"a b", true}, {".hidden", true}, {" lead", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Directories_IsValidProfileName(c.name), c.valid) << (c.name ? c.name : "(null)");
}

// The fallback serves only for a given text that is null or empty. On refusal the output is not
// touched, which the "keep" in it shows. A backslash at the end counts as a separator, so none is
// added. The limit is exact: 254 characters, a separator and the terminator fill the 256 bytes,
// and with 255 characters the separator no longer fits.
TEST_F(DirectoriesTest, ResolveUserDirAddsASeparatorAndRefusesLongTexts) {
    struct Case { const char* given; const char* fallback; bool ok; std::string out; };
    const std::string s254(254, 'x'), s255(255, 'x');
    const Case cases[] = {
        {"/a", "/b", true, "/a/"},
        {"", "/b", true, "/b/"},
        {nullptr, "/b/", true, "/b/"},
        {"c:\\x\\", nullptr, true, "c:\\x\\"},
        {"", "", false, "keep"},
        {nullptr, nullptr, false, "keep"},
        {s254.c_str(), nullptr, true, s254 + "/"},
        {s255.c_str(), "/short", false, "keep"},   // too long: no fallback either
    };
    for (const Case& c : cases) {
        char out[256] = "keep";
        EXPECT_EQ(Directories_ResolveUserDir(out, c.given, c.fallback), c.ok);
        EXPECT_EQ(std::string(out), c.out);
    }
}

// 255 characters and the terminator are accepted, 256 are refused. A refused text leaves the
// earlier value whole, since a shortened path would be a valid path to some other folder.
TEST_F(DirectoriesTest, OverlongInputsAreRefusedNotShortened) {
    EXPECT_TRUE(Directories_SetUserDirOverride("/some/dir"));
    EXPECT_FALSE(Directories_SetUserDirOverride(std::string(256, 'd').c_str()));
    EXPECT_STREQ(directoriesUserDirOverride, "/some/dir");
    EXPECT_TRUE(Directories_SetProfile(std::string(255, 'p').c_str()));
    EXPECT_FALSE(Directories_SetProfile(std::string(256, 'p').c_str()));
    EXPECT_EQ(std::string(directoriesProfile), std::string(255, 'p'));
}

// A name is matched against the disk without regard to case and answered in the disk's spelling; a
// name that is not there is passed through as given. This is what lets the game's fixed spellings
// work on a file system that tells cases apart.
TEST_F(DirectoriesTest, PathBuildersUseTheSpellingOnDisk) {
    const std::string user = root_ + "user/", res = root_ + "res/";
    WriteFile(user + "SAVE/Current.ZRN", "s");
    fs::create_directories(user + "SAVE/Shoot");
    fs::create_directories(res + "Vox");
    WriteFile(res + "Video/Video.Hqr", "v");
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
    snprintf(directoriesResDir, sizeof directoriesResDir, "%s", res.c_str());

    char out[256];
    // The form without a buffer writes to the shared GamePathname, so each such call replaces the
    // path of the one before.
    GetSavePath("current.zrn");
    EXPECT_EQ(std::string(GamePathname), user + "SAVE/Current.ZRN");
    GetSavePath("");
    EXPECT_EQ(std::string(GamePathname), user + "SAVE/");
    GetSavePath(out, "new.zrn");
    EXPECT_EQ(std::string(out), user + "SAVE/new.zrn");
    GetSavePath(out, nullptr);
    EXPECT_EQ(std::string(out), user + "SAVE/");
    GetShootPath(out, sizeof out, "ZRN00001.PCX");
    EXPECT_EQ(std::string(out), user + "SAVE/Shoot/ZRN00001.PCX");
    char small[12] = "junk";
    GetShootPath(small, sizeof small, "ZRN00001.PCX");   // does not fit: empty, not cut
    EXPECT_STREQ(small, "");
    // No recordings folder exists yet, so the default lower-case name is used, and building the
    // path does not need the folder to be there.
    GetRecordingsPath(out, "session.rec");
    EXPECT_EQ(std::string(out), user + "recordings/session.rec");
    GetVoicePath(out, "EN_A.VOX");
    EXPECT_EQ(std::string(out), res + "Vox/EN_A.VOX");
    // The backslash is turned into the local separator, and the folder and the file are each
    // matched in the disk's own spelling.
    GetDefaultCfgPath(out, "video\\VIDEO.HQR");
    EXPECT_EQ(std::string(out), res + "Video/Video.Hqr");
    GetDefaultCfgPath(out, nullptr);
    EXPECT_EQ(std::string(out), res);
    GetSavePath(out, std::string(300, 'n').c_str());
    EXPECT_STREQ(out, "");

    // Each folder is fixed at its first use.
    fs::rename(user + "SAVE", user + "Save");
    // The new folder differs only in case from the name already answered, and the old SAVE is gone
    // from the disk. Both answers must stay as they were, so that paths built early and late in a
    // run agree.
    fs::create_directories(user + "RECORDINGS");
    GetSavePath(out, nullptr);
    EXPECT_EQ(std::string(out), user + "SAVE/");
    GetRecordingsPath(out, nullptr);
    EXPECT_EQ(std::string(out), user + "recordings/");
}

// A replay's own save folder stands in for the player's in every save path
// while it is set, the saves' own names spelled as on its disk; the player's
// folder is still known, and screenshots stay in it. Cleared, the player's
// folder is the save folder again.
TEST_F(DirectoriesTest, AReplaysSaveFolderStandsInForThePlayersWhileSet) {
    const std::string user = root_ + "user/", own = root_ + "user/recordings/replay-saves-1-x/";
    // Both folders hold the same save under different spellings. The spelling that comes back thus
    // shows which folder was searched, beyond the folder part of the path.
    WriteFile(user + "save/current.zrn", "mine");
    WriteFile(own + "Current.ZRN", "the session's");
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
    char out[256];
    ASSERT_TRUE(Directories_SetSaveFolderOverride(own.c_str()));
    GetSavePath("current.zrn");
    EXPECT_EQ(std::string(GamePathname), own + "Current.ZRN");
    GetSavePath(out, nullptr);
    EXPECT_EQ(std::string(out), own);
    GetSavePath(out, "autosave.zrn");
    EXPECT_EQ(std::string(out), own + "autosave.zrn");
    GetPlayerSavePath(out);
    EXPECT_EQ(std::string(out), user + "save/");
    GetShootPath(out, sizeof out, "ZRN00001.PCX");
    EXPECT_EQ(std::string(out), user + "save/shoot/ZRN00001.PCX");
    EXPECT_FALSE(Directories_SetSaveFolderOverride(std::string(300, 'o').c_str())) << "too long: refused";
    GetSavePath(out, nullptr);
    EXPECT_EQ(std::string(out), own) << "a refused folder leaves the one set";
    ASSERT_TRUE(Directories_SetSaveFolderOverride(nullptr));
    GetSavePath("current.zrn");
    EXPECT_EQ(std::string(GamePathname), user + "save/current.zrn");
    GetSavePath(out, nullptr);
    EXPECT_EQ(std::string(out), user + "save/");
}

// Missing parents are made as well, and a folder that is already there counts as success with or
// without a separator at the end. A file at that place is a failure in both forms.
TEST_F(DirectoriesTest, AddDirIfNotCreatesOnlyWhatIsMissing) {
    WriteFile(root_ + "file", "x");
    fs::create_directories(root_ + "dir");
    struct Case { std::string path; bool ok; };
    const Case cases[] = {
        {root_ + "new/nested/", true},
        {root_ + "dir/", true},
        {root_ + "dir", true},
        {root_ + "file", false},
        {root_ + "file/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AddDirIfNot(c.path.c_str()), c.ok) << c.path;
    EXPECT_TRUE(fs::is_directory(root_ + "new/nested"));
}

// The order of the steps matters. The null answer and the one that is too long come first and must
// not be remembered, or the usable one would never be seen. After "/work/here" is taken, a later
// change of folder no longer shows.
TEST_F(DirectoriesTest, CurrentRunningDirIsCachedOnlyWhenUsable) {
    char out[256] = "junk";
    GetCurrentRunningDir(out);
    EXPECT_STREQ(out, "");
    s_cwd = "/" + std::string(300, 'c');
    GetCurrentRunningDir(out);
    EXPECT_STREQ(out, "");
    s_cwd = "/work/here";
    GetCurrentRunningDir(out);
    EXPECT_STREQ(out, "/work/here");
    s_cwd = "/elsewhere";
    GetCurrentRunningDir(out);
    EXPECT_STREQ(out, "/work/here");
}

// A folder counts as game data when the marker file is in it, here in mixed case. That the folder
// exists is not enough, and null and empty texts are refused.
TEST_F(DirectoriesTest, ResourceDirNeedsTheMarker) {
    WriteFile(root_ + "good/Zarn.Hqr", "m");
    fs::create_directories(root_ + "empty");
    EXPECT_TRUE(IsValidResourceDirOrImage((root_ + "good/").c_str()));
    EXPECT_FALSE(IsValidResourceDirOrImage((root_ + "empty/").c_str()));
    EXPECT_FALSE(IsValidResourceDirOrImage((root_ + "missing/").c_str()));
    EXPECT_FALSE(IsValidResourceDirOrImage(""));
    EXPECT_FALSE(IsValidResourceDirOrImage(nullptr));
}

// Sets the user and the game data folder directly, so seeding is tested apart from how these
// folders are chosen. The game data folder is only named here and not created, so each test
// decides what the game ships.
class SeedTest : public DirectoriesTest {
protected:
    void SetUp() override {
        DirectoriesTest::SetUp();
        user_ = root_ + "user/";
        res_ = root_ + "res/";
        fs::create_directories(user_);
        snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user_.c_str());
        snprintf(directoriesResDir, sizeof directoriesResDir, "%s", res_.c_str());
    }
    void TearDown() override {
        // The mounted image is a file inside the temporary tree, so it is released before the base
        // class deletes that tree.
        DiscImage_Unmount();
        DirectoriesTest::TearDown();
    }
    std::string user_, res_;
};

// A save needs the .zrn ending, in either case, and at least one character before it, so ".zrn"
// alone is passed over. Copies keep their own spelling, while the new folder is called "save"
// although the shipped one is "Save".
TEST_F(SeedTest, ShippedSavesAreCopiedIntoAMissingSaveFolder) {
    WriteFile(res_ + "Save/A.ZRN", "first save");
    WriteFile(res_ + "Save/b.zrn", std::string(40000, '\x7f'));
    WriteFile(res_ + "Save/readme.txt", "no");
    WriteFile(res_ + "Save/.zrn", "too short a name");
    Directories_SeedSavesFromGameData(kLargestSave);
    EXPECT_EQ(ReadFile(user_ + "save/A.ZRN"), "first save");
    EXPECT_EQ(ReadFile(user_ + "save/b.zrn"), std::string(40000, '\x7f'));
    EXPECT_FALSE(fs::exists(user_ + "save/readme.txt"));
    EXPECT_FALSE(fs::exists(user_ + "save/.zrn"));
}

// Game data given only as a disc image ships its saves inside the image; a
// save folder on disk beside it wins for the names it holds.
TEST_F(SeedTest, ShippedSavesAreCopiedOutOfADiscImage) {
    ASSERT_TRUE(isotest::HaveTool("genisoimage")) << "scripts/setup-deps installs genisoimage";
    const std::string master = root_ + "master/";
    WriteFile(master + "zarn.hqr", "marker");
    WriteFile(master + "save/first.zrn", "first, from the image");
    WriteFile(master + "save/second.zrn", std::string(40000, '\x5a'));
    WriteFile(master + "save/notes.txt", "no");
    ASSERT_TRUE(isotest::MasterWithTool("genisoimage", master, res_ + "zarn.iso", "-r -J"));
    struct Case {
        const char* name;
        bool diskSave;   // res/save/first.zrn on disk as well
    };
    const Case cases[] = {{"image alone", false}, {"image and a save folder on disk", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user_ + "save");
        fs::remove_all(res_ + "save");
        if (c.diskSave) WriteFile(res_ + "save/first.zrn", "first, from the disk");
        // The save folder is fixed at its first use, and the lines above have just deleted it, so
        // what the last row remembered has to go.
        Directories_Forget();
        g_overridePath[0] = 0;
        DiscImage_Mount(res_.c_str(), kGameDataMarker);
        ASSERT_NE(g_iso, nullptr);
        Directories_SeedSavesFromGameData(kLargestSave);
        DiscImage_Unmount();
        std::map<std::string, std::string> copied;   // lower-case name -> bytes
        if (fs::is_directory(user_ + "save"))
            for (const auto& e : fs::directory_iterator(user_ + "save")) {
                std::string name = e.path().filename().string();
                // Names are compared in lower case, so the result does not hang on the spelling
                // the image gives them. The cast matters because tolower is undefined for negative
                // values, which a plain char can hold.
                for (char& ch : name) ch = (char)tolower((unsigned char)ch);
                copied[name] = ReadFile(e.path().string());
            }
        std::vector<std::string> names;
        for (const auto& [name, bytes] : copied) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"first.zrn", "second.zrn"}));
        EXPECT_EQ(copied["first.zrn"], c.diskSave ? "first, from the disk" : "first, from the image");
        // Compared inside EXPECT_TRUE so that a failure prints the size and not 40000 characters
        // twice.
        EXPECT_TRUE(copied["second.zrn"] == std::string(40000, '\x5a')) << copied["second.zrn"].size() << " bytes";
    }
}

// A disc image decides what it lists, never where the copy goes: its save
// folder names a file "../../../ELSEWHERE/PWNED.ZRN" and holds a folder record
// named ".." leading back to itself (so that the name resolves inside the
// image), and a player's own save waits where that name points. Only the plain
// name is copied, directly into the save folder; nothing is written outside
// the user folder.
TEST_F(SeedTest, NamesInADiscImageNeverLeadOutOfTheSaveFolder) {
    const std::string evil = "../../../ELSEWHERE/PWNED.ZRN";
    const std::string placeholder = std::string(evil.size() - 4, 'P') + ".ZRN";
    std::vector<u8> img = fixture::BuildIsoImage({{"ZARN.HQR", "marker"},
                                                  {"SAVE/GOOD.ZRN", "a shipped save"},
                                                  {"SAVE/QQ/", ""},
                                                  {"SAVE/ELSEWHERE/PWNED.ZRN", "written by the image"},
                                                  {"SAVE/" + placeholder, "written by the image"}});
    auto find = [&](const std::string& what) {
        auto it = std::search(img.begin(), img.end(), what.begin(), what.end());
        return it == img.end() ? std::string::npos : (size_t)(it - img.begin());
    };
    // In an ISO 9660 directory record the name starts at byte 33 and its length is at byte 32, so
    // stepping back 33 from a name gives the start of its record.
    const size_t saveRec = find("SAVE") - 33, loopRec = find("QQ") - 33, evilRec = find(placeholder + ";1") - 33;
    // The same letters may also occur outside a directory record, in the path table for one. A
    // matching length byte confirms that a record was found before any byte is changed. The long
    // name counts 30, as ";1" belongs to it.
    ASSERT_EQ(img[saveRec + 32], 4);
    ASSERT_EQ(img[loopRec + 32], 2);
    ASSERT_EQ(img[evilRec + 32], evil.size() + 2);
    memcpy(&img[loopRec + 33], "..", 2);
    // The numbers in a record are stored twice, low byte first and then high byte first. These
    // four bytes are the low-byte-first copy of the extent, and the next line copies the same half
    // of the length.
    memcpy(&img[loopRec + 2], &img[saveRec + 2], 4);     // ".." is SAVE itself, ...
    memcpy(&img[loopRec + 10], &img[saveRec + 10], 4);   // ... its extent and length
    memcpy(&img[evilRec + 33], evil.data(), evil.size());
    fs::create_directories(res_);
    isotest::WriteImage(res_ + "zarn.iso", img);

    // The user folder three levels down, so that the name climbs to root_.
    const std::string user = root_ + "home/player/";
    fs::create_directories(user);
    snprintf(directoriesUserDir, sizeof directoriesUserDir, "%s", user.c_str());
    // From "home/player/save/" three steps up lead to root_, so the listed name, simply joined to
    // the save folder, would mean exactly this file. Its text must be unchanged at the end.
    WriteFile(root_ + "ELSEWHERE/PWNED.ZRN", "the player's own save");
    Directories_Forget();
    g_overridePath[0] = 0;
    DiscImage_Mount(res_.c_str(), kGameDataMarker);
    ASSERT_NE(g_iso, nullptr);
    Directories_SeedSavesFromGameData(kLargestSave);
    DiscImage_Unmount();

    EXPECT_EQ(ReadFile(root_ + "ELSEWHERE/PWNED.ZRN"), "the player's own save");
    std::vector<std::string> written;
    // Lists every regular file below root_, not just the save folder, so a copy that landed
    // anywhere else in the tree would show as an extra entry. The order of a directory listing is
    // not specified, hence the sort.
    for (const auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file()) written.push_back(e.path().lexically_relative(root_).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"ELSEWHERE/PWNED.ZRN", "home/player/save/GOOD.ZRN", "res/zarn.iso"}));
    EXPECT_EQ(ReadFile(user + "save/GOOD.ZRN"), "a shipped save");
}

// An image whose save folder lists a record it cannot find again: the
// listing names "GHOST.ZRN", but nothing answers for it afterwards.
bool GhostListDir(const char* path, std::vector<FilesEntry>* out) {
    const size_t n = strlen(path);
    if (n < 5 || strcmp(path + n - 5, "save/") != 0) return false;
    out->push_back({"GHOST.ZRN", false, 10, 0});
    return true;
}
bool NothingExists(const char*) { return false; }
s32 NothingOpens(const char*) { return 0; }
std::vector<std::string> s_seedWarnings;
// Keeps lines from warning level upwards, so ordinary progress messages do not disturb tests that
// expect no warnings or an exact list. The texts are copied and outlive the log, which is shut
// down before they are checked.
void KeepWarning(const char* text, LogSeverity sev, LogLineKind) {
    if (sev >= LOG_WARN) s_seedWarnings.push_back(text);
}

// A listed save whose status cannot be read when it is to be copied is passed
// over: it is no failed copy, so nothing is said about it, and a save folder
// is made only for saves that are there.
TEST_F(SeedTest, AListedSaveThatCannotBeLookedAtIsPassedOver) {
    struct Case {
        const char* name;
        bool realSave;   // res/save/real.zrn beside it
    };
    const Case cases[] = {{"beside a save that copies", true}, {"alone", false}};
    const FilesImageRoute kept = g_filesImage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(user_ + "save");
        fs::remove_all(res_ + "save");
        fs::create_directories(res_ + "save");
        if (c.realSave) WriteFile(res_ + "save/real.zrn", "a real save");
        Directories_Forget();
        // Puts a false image behind the file functions: it lists the ghost, but says that nothing
        // exists and opens nothing. The old route is put back before the checks, as it is a global
        // that other tests use too.
        g_filesImage = {NothingOpens, kept.readExtent, NothingExists, GhostListDir};
        s_seedWarnings.clear();
        Log_Init();
        Log_AddSink(Log_MakeCallbackSink(KeepWarning));
        Directories_SeedSavesFromGameData(kLargestSave);
        Log_Shutdown();
        g_filesImage = kept;
        EXPECT_EQ(s_seedWarnings, std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(user_ + "save/GHOST.ZRN"));
        // With the ghost alone no folder may appear. An empty one would matter later, because a
        // save folder that exists stops seeding.
        EXPECT_EQ(fs::exists(user_ + "save"), c.realSave);
        if (c.realSave) {
            EXPECT_EQ(ReadFile(user_ + "save/real.zrn"), "a real save");
        }
    }
}

// Only regular files among the shipped saves are copied: a link (to a file of
// the system's, say, or to a folder) and a named pipe are left out, each named
// in one line; what the link leads to is not read, and the other saves are
// copied as ever.
TEST_F(SeedTest, OnlyRegularFilesAreCopied) {
    WriteFile(res_ + "save/real.zrn", "a real save");
    WriteFile(root_ + "outside/system.txt", "a file of the system's");
    fs::create_directories(root_ + "outside/folder");
    fs::create_symlink(root_ + "outside/system.txt", res_ + "save/linked.zrn");
    fs::create_symlink(root_ + "outside/folder", res_ + "save/folder.zrn");
    // A link leading nowhere is still reported as a link, so the check looks at the link itself
    // and not at what it points to.
    fs::create_symlink(root_ + "outside/gone", res_ + "save/gone.zrn");
    // Leads to the same file as linked.zrn, but the name is not a save's, so it is left out
    // without a warning. The list below has no line for it.
    fs::create_symlink(root_ + "outside/system.txt", res_ + "save/notes.txt");
    // Opening a named pipe for reading waits until someone writes to it. The kind of file must
    // therefore be known before the open, or the start of the game would hang here.
    ASSERT_EQ(mkfifo((res_ + "save/piped.zrn").c_str(), 0644), 0);
    // A link named like the real save but for case keeps only itself out.
    fs::create_symlink(root_ + "outside/system.txt", res_ + "save/REAL.ZRN");
    s_seedWarnings.clear();
    Log_Init();
    Log_AddSink(Log_MakeCallbackSink(KeepWarning));
    Directories_SeedSavesFromGameData(kLargestSave);
    Log_Shutdown();
    std::vector<std::string> copied;
    for (const auto& e : fs::directory_iterator(user_ + "save")) copied.push_back(e.path().filename().string());
    EXPECT_EQ(copied, std::vector<std::string>{"real.zrn"});
    EXPECT_EQ(ReadFile(user_ + "save/real.zrn"), "a real save");
    std::sort(s_seedWarnings.begin(), s_seedWarnings.end());
    EXPECT_EQ(s_seedWarnings, (std::vector<std::string>{
                                  "Saves      shipped save REAL.ZRN is a link, not a regular file: it is not copied",
                                  "Saves      shipped save folder.zrn is a link, not a regular file: it is not copied",
                                  "Saves      shipped save gone.zrn is a link, not a regular file: it is not copied",
                                  "Saves      shipped save linked.zrn is a link, not a regular file: it is not copied",
                                  "Saves      shipped save piped.zrn is a named pipe, not a regular file: it is not "
                                  "copied",
                              }));
    EXPECT_EQ(ReadFile(root_ + "outside/system.txt"), "a file of the system's");
}

// A folder spelled "Save" counts as the player's save folder, even when empty, so saves that a
// player deleted do not come back. A plain file at that name stops seeding too and is not
// replaced.
TEST_F(SeedTest, AnExistingSaveFolderIsLeftAlone) {
    WriteFile(res_ + "save/a.zrn", "x");
    fs::create_directories(user_ + "Save");
    Directories_SeedSavesFromGameData(kLargestSave);
    EXPECT_TRUE(fs::is_empty(user_ + "Save"));
    fs::remove(user_ + "Save");
    WriteFile(user_ + "save", "a file where the folder would be");
    // The spelling "Save" was remembered from the first half. Without forgetting it, the second
    // half would not look at the file "save".
    Directories_Forget();
    Directories_SeedSavesFromGameData(kLargestSave);
    EXPECT_FALSE(fs::is_directory(user_ + "save"));
}

// An empty file is not worth a copy, and the folder must not stay behind: if it did, the next
// start would take the saves as already seeded.
TEST_F(SeedTest, NoSaveFolderRemainsWhenNothingCouldBeCopied) {
    WriteFile(res_ + "SAVE/empty.zrn", "");
    Directories_SeedSavesFromGameData(kLargestSave);
    EXPECT_FALSE(fs::exists(user_ + "save"));
}

TEST_F(SeedTest, NothingHappensWithoutShippedSaves) {
    Directories_SeedSavesFromGameData(kLargestSave);
    EXPECT_FALSE(fs::exists(user_ + "save"));
}

// Seeding copies only what can be a save and stops, saying so, past a sound
// count and total. The image case: a save folder of 100 records that all
// point at one 3 MB extent would write 300 MB; none of them could be loaded.
TEST_F(SeedTest, OnlyWhatCanBeASaveIsCopiedAndSoMuchAtMost) {
    struct Case {
        const char* name;
        // The game data is built by a function called inside the loop, as each row first deletes
        // res_. Built along with the table, it would be gone before its row ran.
        std::function<void()> make;   // game data in res_
        int copied;                   // files in the save folder afterwards
        const char* said;             // a warning that must be there; null: none
    };
    const std::string big(3u << 20, 'B');
    // Builds an image in which only S000.ZRN carries the 3 MB, while the other 99 records start
    // empty and are then pointed at the same bytes. EDGE.ZRN is exactly the largest size allowed
    // and OVER.ZRN is one byte more, which tests the limit from both sides.
    auto oneExtent = [&] {
        std::vector<fixture::IsoEntry> entries{{"ZARN.HQR", "marker"},
                                               {"SAVE/EDGE.ZRN", std::string(kLargestSave, 'E')},
                                               {"SAVE/OVER.ZRN", std::string(kLargestSave + 1, 'O')},
                                               {"SAVE/REAL.ZRN", "a real save"}};
        for (int i = 0; i < 100; i++) {
            char name[32];
            snprintf(name, sizeof name, "SAVE/S%03d.ZRN", i);
            entries.push_back({name, i == 0 ? big : ""});
        }
        std::vector<u8> img = fixture::BuildIsoImage(entries);
        auto find = [&](const std::string& what) {
            auto it = std::search(img.begin(), img.end(), what.begin(), what.end());
            return (size_t)(it - img.begin());
        };
        const size_t first = find("S000.ZRN;1") - 33;
        for (int i = 1; i < 100; i++) {
            char name[32];
            snprintf(name, sizeof name, "S%03d.ZRN;1", i);
            const size_t rec = find(name) - 33;
            memcpy(&img[rec + 2], &img[first + 2], 8);    // the extent, both byte orders
            memcpy(&img[rec + 10], &img[first + 10], 8);  // the length
        }
        // The image has to stay small, or the hundred records would not be sharing one extent.
        ASSERT_LT(img.size(), 4u << 20);
        fs::create_directories(res_);
        isotest::WriteImage(res_ + "zarn.iso", img);
        DiscImage_Mount(res_.c_str(), kGameDataMarker);
        ASSERT_NE(g_iso, nullptr);
    };
    auto manySmall = [&] {
        // Six files more than the limit. The message gives 64 files of 5 bytes, so 320 bytes.
        // Counting the names from 100 keeps them all at three digits.
        for (int i = 0; i < kSeedMaxSaves + 6; i++) WriteFile(res_ + "save/M" + std::to_string(100 + i) + ".ZRN", "small");
    };
    // Below the largest save of 307712 bytes, so each file is acceptable by itself and only the
    // sum can stop the copying.
    const u32 kLarge = 300000;
    auto manyLarge = [&] {
        // The condition lets one file more be written than fits: 55 files make 16500000 bytes, and
        // the 56th would go past kSeedMaxBytes.
        for (u32 i = 0; i * kLarge <= kSeedMaxBytes; i++)
            WriteFile(res_ + "save/L" + std::to_string(100 + i) + ".ZRN", std::string(kLarge, 'L'));
    };
    // Kept in a variable of its own because the table stores only a pointer to the text. The 101
    // files are OVER.ZRN and the hundred records of 3 MB.
    const std::string oversized = "Saves      101 shipped file(s) larger than a save can be (307712 bytes) left out";
    const Case cases[] = {
        {"one extent listed a hundred times", oneExtent, 2, oversized.c_str()},
        {"more saves than a first run copies", manySmall, kSeedMaxSaves,
         "Saves      the game data ships more saves than a first run copies in: stopped after 64 (320 bytes)"},
        {"more bytes than a first run copies", manyLarge, (int)(kSeedMaxBytes / kLarge),
         "Saves      the game data ships more saves than a first run copies in: stopped after 55 (16500000 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image of the row before is released before res_, which holds its file, is deleted.
        DiscImage_Unmount();
        g_overridePath[0] = 0;
        fs::remove_all(user_ + "save");
        fs::remove_all(res_);
        Directories_Forget();
        c.make();
        s_seedWarnings.clear();
        Log_Init();
        Log_AddSink(Log_MakeCallbackSink(KeepWarning));
        Directories_SeedSavesFromGameData(kLargestSave);
        Log_Shutdown();
        std::vector<std::string> names;
        u64 bytes = 0;
        if (fs::is_directory(user_ + "save"))
            for (const auto& e : fs::directory_iterator(user_ + "save")) {
                names.push_back(e.path().filename().string());
                bytes += fs::file_size(e.path());
            }
        EXPECT_EQ((int)names.size(), c.copied);
        EXPECT_LE(bytes, kSeedMaxBytes);
        bool said = false;
        // rfind with position 0 can match only at the start, so this asks whether a warning begins
        // with the expected text.
        for (const std::string& w : s_seedWarnings) said = said || w.rfind(c.said, 0) == 0;
        EXPECT_TRUE(said) << c.said << "\nwarnings:\n" << testing::PrintToString(s_seedWarnings);
        // Only the image row expects two copies, the others expect 64 and 55, so the number is
        // enough to pick out the row whose names are known.
        if (c.copied == 2) {
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"EDGE.ZRN", "REAL.ZRN"}));
            EXPECT_EQ(ReadFile(user_ + "save/REAL.ZRN"), "a real save");
        }
    }
}

// The next number is one past the highest found, matched without regard to case. The .TXT file,
// the name with another prefix and the one without digits do not count, so 12 is the highest and
// 13 comes next.
TEST_F(SeedTest, ScreenshotNumbersGoPastTheHighestAndNeverBack) {
    const std::string shoot = user_ + "save/shoot/";
    WriteFile(shoot + "ZRN00007.PCX", "");
    WriteFile(shoot + "zrn00012.pcx", "");
    WriteFile(shoot + "ZRN00050.TXT", "");
    WriteFile(shoot + "abc00070.pcx", "");
    WriteFile(shoot + "zrnx.pcx", "");
    GetNumPcxSave();
    EXPECT_EQ(NumPcxSave, 13);
    fs::remove(shoot + "zrn00012.pcx");
    GetNumPcxSave();
    // With 12 deleted the highest on disk is 7, but the number stays at 13 and does not fall back
    // to 8. A number given out during a run is not used again.
    EXPECT_EQ(NumPcxSave, 13);
    // Whatever the player put at a screenshot's name takes its number, so the
    // next picture, made new, never removes it.
    const struct {
        const char* what;
        std::function<void(const std::string& at)> plant;
    } things[] = {
        {"a folder", [](const std::string& at) { fs::create_directories(at); }},
        {"a link leading nowhere", [&](const std::string& at) { fs::create_symlink(user_ + "gone", at); }},
        {"a link to a folder", [&](const std::string& at) { fs::create_directory_symlink(user_, at); }},
        {"a link to a file", [&](const std::string& at) { fs::create_symlink(shoot + "ZRN00007.PCX", at); }},
    };
    for (const auto& t : things) {
        SCOPED_TRACE(t.what);
        // Set back for each row, since the row before raised it to 14 and numbers do not go down
        // by themselves.
        NumPcxSave = 13;
        // Each thing stands at exactly the number that would be next, so it must push the number
        // on to 14 even when it is no regular file or leads nowhere.
        t.plant(shoot + "ZRN00013.PCX");
        GetNumPcxSave();
        EXPECT_EQ(NumPcxSave, 14);
        fs::remove(shoot + "ZRN00013.PCX");
    }
    // A number already ahead of the folder is kept, even though the highest picture there is 7.
    NumPcxSave = 20;
    GetNumPcxSave();
    EXPECT_EQ(NumPcxSave, 20);
    WriteFile(shoot + "Zrn99999999999.Pcx", "");
    GetNumPcxSave();
    EXPECT_GT(NumPcxSave, 20);   // a huge number saturates instead of wrapping
}

}  // namespace

// The numbers run out at INT_MAX: a picture numbered there or past it leaves
// no number to take, and the answer is "none" with a line saying why, never a
// number capped onto a name already taken. Below it the number is the next one.
TEST_F(SeedTest, ScreenshotNumbersRunOutRatherThanRepeatAName) {
    const std::string shoot = user_ + "save/shoot/";
    // INT_MAX is 2147483647. A picture numbered 2147483646 still leaves that last number free; one
    // at 2147483647 or beyond leaves none. NumPcxSave ends at INT_MAX either way, so only the
    // return value tells the two apart.
    const struct {
        const char* what;
        const char* name;    // what stands in the folder
        bool link;           // as a link leading nowhere, else as a file
        bool free;           // a number is left
        int next;            // NumPcxSave afterwards
    } cases[] = {
        {"the last number but one", "ZRN2147483646.PCX", false, true, INT_MAX},
        {"the last number", "ZRN2147483647.PCX", false, false, INT_MAX},
        {"the last number, a link leading nowhere", "zrn2147483647.pcx", true, false, INT_MAX},
        {"a number past the last", "Zrn99999999999.Pcx", false, false, INT_MAX},
        {"a number far past the last", "ZRN999999999999999999999999.PCX", false, false, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Pictures of the row before would otherwise still be counted, and after the second row no
        // number would ever be free again.
        fs::remove_all(shoot);
        fs::create_directories(shoot);
        if (c.link) fs::create_symlink(root_ + "gone", shoot + c.name);
        else WriteFile(shoot + c.name, "taken");
        // Starts low, so that INT_MAX afterwards can only come from what was found in the folder.
        NumPcxSave = 7;
        s_seedWarnings.clear();
        Log_Init();
        Log_AddSink(Log_MakeCallbackSink(KeepWarning));
        EXPECT_EQ(GetNumPcxSave(), c.free);
        Log_Shutdown();
        EXPECT_EQ(NumPcxSave, c.next);
        if (c.free) {
            EXPECT_EQ(s_seedWarnings, std::vector<std::string>{});
        } else {
            // An ASSERT, because the next line reads the first element, which is not there if
            // nothing was logged.
            ASSERT_EQ(s_seedWarnings.size(), 1u);
            EXPECT_EQ(s_seedWarnings[0], "Screenshot refused: " + shoot +
                                             " holds a picture numbered 2147483647 or more, so no number is left "
                                             "for another");
        }
        // Asked again, the answer stands: nothing was taken in between.
        EXPECT_EQ(GetNumPcxSave(), c.free);
    }
}
