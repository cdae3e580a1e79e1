// Game-data discovery: every probe of the search, the tried list and its report,
// the folder-picker loop, the remembered folder and the profile binding. Each
// case runs in a fresh temporary tree with HOME and the user directory inside
// it; the platform's folder, message-box and folder-dialog slots are scripted
// fakes, and a disc image is "found" by a fake image test (a file "disc.iso").
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/discovery.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// The fakes below return pointers into these strings, so a test sets them before it calls the code
// and leaves them alone while it runs. s_basePath and s_home end in a slash; s_cwd normally does
// not, which makes the code under test add the separator itself.
std::string s_basePath;
std::string s_cwd;
std::string s_home;
// Counted because the folder picker must ask for the home folder once per prompt, however many
// dialogs it opens.
int s_homeCalls;

struct Box { int kind; std::string title, text; };
std::vector<Box> s_boxes;

// One scripted folder dialog: a failed start, or a number of pending polls and
// then a result (status and path, path may be null).
struct DialogScript { bool beginFails; int pendingPolls; int status; const char* path; };
// What hides behind the opaque FolderDialog pointer: a copy of the script plus the number of
// pending polls already answered. The script's path is still borrowed, so the string it points to
// must outlive the dialog.
struct FakeDialog { DialogScript script; int polls; };
// Scripts are used up in order through s_nextDialog. A failed start uses one up too, so after a
// run s_nextDialog equals the number of dialogs that were asked for.
std::vector<DialogScript> s_dialogs;
size_t s_nextDialog;
std::vector<std::string> s_startFolders;
int s_pumps, s_ends, s_pollsWhilePending;
std::vector<u32> s_delays;

const char* FakeBasePath() { return s_basePath.c_str(); }
// The copy comes from strdup because it is given back through the platform's Free slot, and
// FakeFree calls free. An empty s_cwd stands for a platform that cannot name its working
// directory.
char* FakeCurrentDirectory() { return s_cwd.empty() ? nullptr : strdup(s_cwd.c_str()); }
const char* FakeHomePath() { s_homeCalls++; return s_home.c_str(); }
// Success means the folder exists afterwards, so a folder that was already there counts as
// created. The error_code overloads keep a failure from throwing through the code under test.
bool FakeCreateDirectory(const char* path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}
void FakeFree(void* p) { free(p); }
const char* FakeGetError() { return "no folder portal"; }
void FakeClearError() {}
bool FakeMessageBox(int kind, const char* title, const char* text) {
    s_boxes.push_back({kind, title, text});
    return true;
}
void FakePumpEvents() { s_pumps++; }
void FakeDelay(u32 ms) { s_delays.push_back(ms); }

FolderDialog* FakeBeginFolderDialog(const char* start) {
    // Recorded before the script is looked at, so a dialog that fails to start still leaves its
    // start folder in the list. A null start is stored as text because a std::string cannot be
    // built from a null pointer.
    s_startFolders.push_back(start ? start : "(null)");
    if (s_nextDialog >= s_dialogs.size()) {
        // Asking for more dialogs than scripted fails the test at once, and the null return then
        // looks like a failed start, so the picker loop ends instead of running on.
        ADD_FAILURE() << "more folder dialogs than scripted";
        return nullptr;
    }
    const DialogScript& s = s_dialogs[s_nextDialog++];
    if (s.beginFails) return nullptr;
    return reinterpret_cast<FolderDialog*>(new FakeDialog{s, 0});
}
// Answers 0 for pendingPolls calls and the scripted status from then on. With pendingPolls 2 and
// status 1 the answers are 0, 0, 1. In the picker cases status 1 is a choice, 2 a cancel and 3 a
// failure.
int FakePollFolderDialog(FolderDialog* dlg, const char** path) {
    FakeDialog* d = reinterpret_cast<FakeDialog*>(dlg);
    if (d->polls < d->script.pendingPolls) {
        d->polls++;
        s_pollsWhilePending++;
        return 0;
    }
    // The path is handed out only with the final status, and it may be null even when the status
    // says a folder was chosen; one picker case relies on that.
    if (path) *path = d->script.path;
    return d->script.status;
}
// Frees what FakeBeginFolderDialog allocated, so each started dialog must come here exactly once.
// The picker test compares s_ends with the number of dialogs that started.
void FakeEndFolderDialog(FolderDialog* dlg) {
    s_ends++;
    delete reinterpret_cast<FakeDialog*>(dlg);
}

// The name is appended with no separator, so the folder must arrive with its trailing slash.
// Without one, "/a/b" would be tested as "/a/bdisc.iso" and the image would never be found.
bool FakeImageProbe(const char* folder) { return fs::is_regular_file(std::string(folder) + "disc.iso"); }

void WriteFile(const std::string& path, const std::string& bytes) {
    // Creating the parents here lets Marker and Image build a whole install folder in one call,
    // and lets a test write the remembered file before the user directory exists.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
// A file that is missing reads as an empty string, not as an error. ProfileBinding uses this to
// check that nothing was written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The folder must end in a slash, as for Image. The name can be changed so that one case can place
// the marker in lower case.
void Marker(const std::string& folder, const char* name = "ZARN.HQR") { WriteFile(folder + name, "HQR"); }
void Image(const std::string& folder) { WriteFile(folder + "disc.iso", "image"); }

// Lines of the captured log that carry text.
bool Logged(const std::string& log, const std::string& text) { return log.find(text) != std::string::npos; }
int CountLogged(const std::string& log, const std::string& text) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches would be counted as
    // well.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

// The tried list as the failure report prints it.
std::vector<std::string> TriedList(const std::string& log) {
    // Finds the report's header line, then takes the lines after it as long as they contain "]   -
    // ", which is the end of the log prefix followed by the bullet. The first line without it,
    // such as a hint, ends the list. A log with no report gives an empty list, so a caller that
    // needs entries has to check for that.
    std::vector<std::string> out;
    size_t at = log.find("No valid game data directory");
    if (at == std::string::npos) return out;
    size_t pos = log.find('\n', at);
    while (pos != std::string::npos && pos + 1 < log.size()) {
        size_t end = log.find('\n', pos + 1);
        std::string line = log.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        size_t dash = line.find("]   - ");
        if (dash == std::string::npos) break;
        // The 6 is the length of "]   - ", so a line ending in "]   - /sdcard/" gives "/sdcard/".
        out.push_back(line.substr(dash + 6));
        pos = end;
    }
    return out;
}

// The outcome of one Resolve call. When the search did not write its output, out still reads
// "untouched"; args is the argument list as the search left it, program name included.
struct Search {
    bool ok;
    std::string out;
    std::string log;
    std::vector<std::string> args;
};

class DiscoveryTest : public ::testing::Test {
public:
    void SetUp() override {
        // The platform table, image probe, log level and environment are global to the process, so
        // they are saved before anything is replaced and TearDown can put them back for the next
        // test.
        savedPlatform_ = g_platform;
        savedProbe_ = g_discoveryImageProbe;
        savedLevel_ = Log_GetLevel();
        for (const char* name : kEnv) {
            const char* v = getenv(name);
            // The value is copied because a later setenv may invalidate the pointer getenv
            // returned. The flag keeps an unset variable apart from an empty one, which TearDown
            // must restore differently.
            savedEnv_.push_back({name, v != nullptr, v ? v : ""});
        }
        g_platform.GetBasePath = FakeBasePath;
        g_platform.GetCurrentDirectory = FakeCurrentDirectory;
        g_platform.HomePath = FakeHomePath;
        g_platform.CreateDirectory = FakeCreateDirectory;
        g_platform.Free = FakeFree;
        g_platform.GetError = FakeGetError;
        g_platform.ClearError = FakeClearError;
        g_platform.MessageBox = FakeMessageBox;
        g_platform.PumpEvents = FakePumpEvents;
        g_platform.Delay = FakeDelay;
        g_platform.BeginFolderDialog = FakeBeginFolderDialog;
        g_platform.PollFolderDialog = FakePollFolderDialog;
        g_platform.EndFolderDialog = FakeEndFolderDialog;
        g_discoveryImageProbe = FakeImageProbe;
        Log_SetLevel(LOG_DEBUG);

        char tmpl[] = "/tmp/zarn-discovery-XXXXXX";
        // mkdtemp fills in the X's in place, so tmpl holds the real path only after this call and
        // root_ has to be built from it afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = std::string(tmpl) + "/";
        NewTree("main");
    }
    void TearDown() override {
        g_platform = savedPlatform_;
        g_discoveryImageProbe = savedProbe_;
        Log_SetLevel(savedLevel_);
        for (const SavedEnv& e : savedEnv_) {
            if (e.had) setenv(e.name, e.value.c_str(), 1);
            else unsetenv(e.name);
        }
        // These buffers are global too; a profile left by one test would send the next one's
        // remembered file into that profile's folder.
        directoriesProfile[0] = directoriesUserDirOverride[0] = 0;
        Directories_Forget();
        Res_SetDiscoverySource("");
        fs::remove_all(root_);
    }

    // A fresh tree: the program in inst/bin/, the working directory nine levels
    // down (so the parent walk stays inside the tree), HOME and the user
    // directory inside it, no bundle, no named folder, no profile.
    void NewTree(const std::string& name) {
        // Nothing is deleted here, so calling this again with a name already used in the same test
        // keeps the old files. Cases that must start empty therefore use a new name or remove the
        // tree themselves.
        tree_ = root_ + name + "/";
        // With the working directory at d1/.../d8/cwd, eight steps up lead from d8 to d1. The
        // parent walk thus stops one level short of tree_ and cannot pick up data that a test put
        // in inst/, apps/ or named/.
        work_ = tree_ + "d1/d2/d3/d4/d5/d6/d7/d8/";
        cwd_ = work_ + "cwd/";
        s_basePath = tree_ + "inst/bin/";
        s_cwd = work_ + "cwd";
        s_home = tree_ + "home/";
        // The path is only set, not created, so in a new tree the user directory is absent until a
        // test or the code under test makes it.
        userDir_ = tree_ + "user/";
        fs::create_directories(s_basePath);
        fs::create_directories(cwd_);
        fs::create_directories(s_home);
        setenv("HOME", s_home.c_str(), 1);
        setenv("ZARN_USER_DIR", userDir_.c_str(), 1);
        // A value inherited from the shell that runs the tests would otherwise act as a named
        // folder, a bundle or a profile.
        for (const char* v : {"APPIMAGE", "APPDIR", "ZARN_GAME_DIR", "ZARN_PROFILE"}) unsetenv(v);
        directoriesProfile[0] = directoriesUserDirOverride[0] = 0;
        Directories_Forget();
        Res_SetDiscoverySource("");
        s_homeCalls = s_pumps = s_ends = s_pollsWhilePending = 0;
        s_boxes.clear();
        s_dialogs.clear();
        s_nextDialog = 0;
        s_startFolders.clear();
        s_delays.clear();
    }

    Search Resolve(std::vector<std::string> args) {
        args.insert(args.begin(), "zarnix");
        std::vector<char*> argv;
        // argv points into the strings of args, so the program name has to be inserted before this
        // loop: a later insert could move the strings and leave the pointers dangling.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = (int)args.size();
        // A recognisable text, so that a failed search can be shown to have left the caller's
        // buffer alone.
        char out[256] = "untouched";
        testing::internal::CaptureStderr();
        bool ok = ResolveGameDataDir(out, &argc, argv.data());
        Search s{ok, out, testing::internal::GetCapturedStderr(), {}};
        // The search removes its own flags by closing up argv and lowering argc. The terminating
        // null has to move down as well, because argv[argc] must stay null.
        EXPECT_EQ(argv[argc], nullptr);
        for (int i = 0; i < argc; i++) s.args.push_back(argv[i]);
        return s;
    }

    // The variables NewTree sets or clears. SavedEnv keeps only a pointer to the name, which is
    // fine because these literals last as long as the program.
    static constexpr const char* kEnv[] = {"HOME", "ZARN_USER_DIR", "APPIMAGE", "APPDIR", "ZARN_GAME_DIR", "ZARN_PROFILE"};
    struct SavedEnv { const char* name; bool had; std::string value; };
    std::vector<SavedEnv> savedEnv_;
    PlatformApi savedPlatform_;
    bool (*savedProbe_)(const char*) = nullptr;
    LogSeverity savedLevel_ = LOG_INFO;
    std::string root_, tree_, work_, cwd_, userDir_;
};

TEST_F(DiscoveryTest, EveryProbeFindsTheMarkerUnderItsLabel) {
    enum Arg { NONE, GAME_DIR, DATA_DIR, ENV };
    struct Case {
        const char* label;     // expected label; null = nothing found
        Arg arg;
        std::function<std::string(DiscoveryTest&)> place;   // puts the data somewhere, gives the folder to name
        std::function<std::string(DiscoveryTest&)> want;
        // Whether the folder counts as named by the user in this run. It is true for the flags and
        // ZARN_GAME_DIR, and false for the remembered folder, although a user may once have chosen
        // that one.
        bool userInput;
    };
    // These helpers only build a path. The same function can therefore serve as the place to put
    // data and as the expected result.
    auto named = [](DiscoveryTest& t) { return t.tree_ + "named/"; };
    auto apps = [](DiscoveryTest& t) { return t.tree_ + "apps/"; };
    // APPDIR has to contain the program folder inst/bin/, or the bundle is ignored. The AppImage
    // file itself is never created; only the folder of its path is searched.
    auto bundle = [](DiscoveryTest& t) {
        setenv("APPIMAGE", (t.tree_ + "apps/Game.AppImage").c_str(), 1);
        setenv("APPDIR", (t.tree_ + "inst").c_str(), 1);
    };
    // Each row places data in one spot only, so the label proves which probe found it. The parent
    // row sits at d5, four steps above the working directory. The last rows put a disc image where
    // only the marker file counts: a Common/ beside the program or in the working directory, a
    // parent folder, a neighbour. The image in d3 is six steps up, within the walk's reach, so it
    // is refused for being an image and not for its distance.
    const Case cases[] = {
        {"--game-dir", GAME_DIR, [&](DiscoveryTest& t) { Marker(named(t)); return named(t); }, named, true},
        {"--game-dir", GAME_DIR, [&](DiscoveryTest& t) { Marker(named(t), "zarn.hqr"); return named(t); }, named, true},
        {"--game-dir", GAME_DIR, [&](DiscoveryTest& t) { Image(named(t)); return named(t); }, named, true},
        {"--game-dir, Common/", GAME_DIR, [&](DiscoveryTest& t) { Marker(named(t) + "Common/"); return named(t); },
         [&](DiscoveryTest& t) { return named(t) + "Common/"; }, true},
        {"--game-dir", DATA_DIR, [&](DiscoveryTest& t) { Marker(named(t)); return named(t); }, named, true},
        {"ZARN_GAME_DIR", ENV, [&](DiscoveryTest& t) { Marker(named(t)); return named(t); }, named, true},
        {"ZARN_GAME_DIR, Common/", ENV, [&](DiscoveryTest& t) { Image(named(t) + "Common/"); return named(t); },
         [&](DiscoveryTest& t) { return named(t) + "Common/"; }, true},
        {"last_game_dir.txt", NONE, [&](DiscoveryTest& t) {
             Marker(named(t));
             // Written without the trailing slash and with a Windows line end, yet expected back
             // as "named/", so the line end must be dropped and the separator added.
             WriteFile(t.userDir_ + "last_game_dir.txt", t.tree_ + "named\r\n");
             return std::string(); }, named, false},
        {"next to the AppImage", NONE, [&](DiscoveryTest& t) { bundle(t); Image(apps(t)); return std::string(); }, apps, false},
        {"next to the AppImage, Common/", NONE, [&](DiscoveryTest& t) { bundle(t); Marker(apps(t) + "Common/"); return std::string(); },
         [&](DiscoveryTest& t) { return apps(t) + "Common/"; }, false},
        {"next to the AppImage, game/", NONE, [&](DiscoveryTest& t) { bundle(t); Marker(apps(t) + "game/"); return std::string(); },
         [&](DiscoveryTest& t) { return apps(t) + "game/"; }, false},
        {"next to the binary", NONE, [](DiscoveryTest&) { Marker(s_basePath); return std::string(); },
         [](DiscoveryTest&) { return s_basePath; }, false},
        {"next to the binary", NONE, [](DiscoveryTest&) { Image(s_basePath); return std::string(); },
         [](DiscoveryTest&) { return s_basePath; }, false},
        {"next to the binary, Common/", NONE, [](DiscoveryTest&) { Marker(s_basePath + "Common/"); return std::string(); },
         [](DiscoveryTest&) { return s_basePath + "Common/"; }, false},
        {"next to the binary, data/", NONE, [](DiscoveryTest&) { Marker(s_basePath + "data/"); return std::string(); },
         [](DiscoveryTest&) { return s_basePath + "data/"; }, false},
        {"next to the binary, game/", NONE, [](DiscoveryTest&) { Marker(s_basePath + "game/"); return std::string(); },
         [](DiscoveryTest&) { return s_basePath + "game/"; }, false},
        {"working directory", NONE, [](DiscoveryTest& t) { Image(t.cwd_); return std::string(); },
         [](DiscoveryTest& t) { return t.cwd_; }, false},
        {"working directory, Common/", NONE, [](DiscoveryTest& t) { Marker(t.cwd_ + "Common/"); return std::string(); },
         [](DiscoveryTest& t) { return t.cwd_ + "Common/"; }, false},
        {"parent walk", NONE, [](DiscoveryTest& t) { Marker(t.tree_ + "d1/d2/d3/d4/d5/"); return std::string(); },
         [](DiscoveryTest& t) { return t.tree_ + "d1/d2/d3/d4/d5/"; }, false},
        {"working directory, data/", NONE, [](DiscoveryTest& t) { Marker(t.cwd_ + "data/"); return std::string(); },
         [](DiscoveryTest& t) { return t.cwd_ + "data/"; }, false},
        {"../ZARN/ beside the working directory", NONE, [](DiscoveryTest& t) { Marker(t.work_ + "ZARN/"); return std::string(); },
         [](DiscoveryTest& t) { return t.cwd_ + "../ZARN/"; }, false},
        {"../game/ beside the working directory", NONE, [](DiscoveryTest& t) { Marker(t.work_ + "game/"); return std::string(); },
         [](DiscoveryTest& t) { return t.cwd_ + "../game/"; }, false},
        {"sibling scan", NONE, [](DiscoveryTest& t) { Marker(t.work_ + "other/Classic/"); return std::string(); },
         [](DiscoveryTest& t) { return t.work_ + "other/Classic/"; }, false},
        {"sibling scan", NONE, [](DiscoveryTest& t) { Marker(t.work_ + "other/CommonClassic/"); return std::string(); },
         [](DiscoveryTest& t) { return t.work_ + "other/CommonClassic/"; }, false},
        // Images count only where the search allows them.
        {nullptr, NONE, [](DiscoveryTest&) { Image(s_basePath + "Common/"); return std::string(); }, nullptr, false},
        {nullptr, NONE, [](DiscoveryTest& t) { Image(t.cwd_ + "Common/"); return std::string(); }, nullptr, false},
        {nullptr, NONE, [](DiscoveryTest& t) { Image(t.tree_ + "d1/d2/d3/"); return std::string(); }, nullptr, false},
        {nullptr, NONE, [](DiscoveryTest& t) { Image(t.work_ + "other/"); return std::string(); }, nullptr, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label ? c.label : "nothing") + " #" + std::to_string(n));
        // A new tree per row, because a marker left over from an earlier row could answer for this
        // one.
        NewTree("case" + std::to_string(n++));
        std::string folder = c.place(*this);
        std::vector<std::string> args;
        if (c.arg == GAME_DIR) args = {"--game-dir", folder};
        // --data-dir is another spelling of --game-dir, and its row expects the label
        // "--game-dir".
        if (c.arg == DATA_DIR) args = {"--data-dir", folder};
        if (c.arg == ENV) setenv("ZARN_GAME_DIR", folder.c_str(), 1);
        Search s = Resolve(args);
        if (!c.label) {
            EXPECT_FALSE(s.ok);
            EXPECT_TRUE(Logged(s.log, "No valid game data directory (need ZARN.HQR)."));
            continue;
        }
        EXPECT_TRUE(s.ok) << s.log;
        EXPECT_EQ(s.out, c.want(*this));
        EXPECT_STREQ(Res_GetDiscoverySource(), c.label);
        EXPECT_EQ(Res_ResolvedFromUserInput(), c.userInput);
        // The notice about a neighbouring install must appear for a sibling hit and for no other
        // probe, so the two conditions are compared with each other.
        EXPECT_EQ(Logged(s.log, "Using a neighbouring install: " + s.out), !strcmp(c.label, "sibling scan"));
        // Both the flag and its path must be gone, leaving the program name alone.
        EXPECT_EQ(s.args, std::vector<std::string>{"zarnix"});
    }
}

TEST_F(DiscoveryTest, NothingFoundReportsEachTriedPathOnceInOrder) {
    // The program runs from its working directory, so both probes reach the same folders.
    s_basePath = cwd_;
    Search s = Resolve({});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.out, "untouched");
    const std::vector<std::string> want = {
        cwd_, cwd_ + "Common/", cwd_ + "data/", cwd_ + "game/",
        "/sdcard/zarnix/", "/storage/emulated/0/zarnix/", "/sdcard/", "/storage/emulated/0/",
        work_, tree_ + "d1/d2/d3/d4/d5/d6/d7/", tree_ + "d1/d2/d3/d4/d5/d6/", tree_ + "d1/d2/d3/d4/d5/",
        tree_ + "d1/d2/d3/d4/", tree_ + "d1/d2/d3/", tree_ + "d1/d2/", tree_ + "d1/",
        cwd_ + "../ZARN/", cwd_ + "../game/",
        cwd_ + "CommonClassic/", cwd_ + "common/", cwd_ + "Classic/",
    };
    EXPECT_EQ(TriedList(s.log), want);
    EXPECT_TRUE(Logged(s.log, "No valid game data directory (need ZARN.HQR). Tried 21 path(s)."));
    for (const char* hint : {"Hints: set ZARN_GAME_DIR to your install folder, or pass --game-dir <path>.",
                             "The path is the folder holding the HQR files, often Common/.",
                             "This is a source port: it needs the retail game files, which it does not ship. See README.txt."})
        EXPECT_TRUE(Logged(s.log, hint)) << hint;
    // The label names the probe that ran last, even though it found nothing. It means something
    // only after a search that returned true.
    EXPECT_STREQ(Res_GetDiscoverySource(), "sibling scan");
}

TEST_F(DiscoveryTest, ParentWalkTakesAtMostEightLevelsAndNeverTheBareRoot) {
    struct Case { const char* cwd; std::vector<std::string> parents; };
    // Both separators are understood, and each parent is written with a forward slash at its end.
    // The second path has twelve folders below the drive, so the walk gives 11 down to 4, which is
    // eight, and stops. Trailing slashes are dropped before the first step, so "inner//" has the
    // same single parent as "inner". The bare "/" is not listed, and a relative path with no
    // separator has no parents at all.
    const Case cases[] = {
        {"C:\\a\\b\\c\\d\\e\\f", {"C:\\a\\b\\c\\d\\e/", "C:\\a\\b\\c\\d/", "C:\\a\\b\\c/", "C:\\a\\b/", "C:\\a/", "C:/"}},
        {"C:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12",
         {"C:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11/", "C:\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10/", "C:\\1\\2\\3\\4\\5\\6\\7\\8\\9/",
          "C:\\1\\2\\3\\4\\5\\6\\7\\8/", "C:\\1\\2\\3\\4\\5\\6\\7/", "C:\\1\\2\\3\\4\\5\\6/", "C:\\1\\2\\3\\4\\5/", "C:\\1\\2\\3\\4/"}},
        {"/zarn-no-such-root/inner", {"/zarn-no-such-root/"}},
        {"/zarn-no-such-root/inner//", {"/zarn-no-such-root/"}},
        {"relative", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cwd);
        NewTree("walk");
        s_basePath.clear();
        s_cwd = c.cwd;
        Search s = Resolve({});
        ASSERT_FALSE(s.ok);
        std::vector<std::string> tried = TriedList(s.log);
        // The walk's candidates sit between the handheld folders and the ones beside the working directory.
        auto from = std::find(tried.begin(), tried.end(), "/storage/emulated/0/");
        ASSERT_NE(from, tried.end());
        std::string cwd = c.cwd;
        // A slash is added only where none is present, so "inner//" keeps both and the end mark is
        // "inner//data/". If that mark were missing from the list, the range would run to the end
        // and the comparison would fail.
        if (cwd.back() != '/') cwd += '/';
        auto to = std::find(from, tried.end(), cwd + "data/");
        EXPECT_EQ(std::vector<std::string>(from + 1, to), c.parents);
    }
}

TEST_F(DiscoveryTest, SiblingScanProbesOnlyTheFirst24FoldersInListingOrder) {
    for (int i = 0; i < 30; i++) fs::create_directories(work_ + "inst" + std::to_string(i));
    // A plain file must not take up one of the 24 places.
    WriteFile(work_ + "notes.txt", "not a folder");
    // readdir promises no sorted order, so the expected order is read from the same folder. It has
    // to be read after the folders are created, since adding entries may change the order.
    std::vector<std::string> order;   // folders in listing order, as the scan sees them
    DIR* d = opendir(work_.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && fs::is_directory(work_ + name)) order.push_back(name);
    }
    closedir(d);
    ASSERT_EQ(order.size(), 31u);   // 30 installs and the working directory

    Search s = Resolve({});
    ASSERT_FALSE(s.ok);
    std::vector<std::string> probed;
    for (const std::string& p : TriedList(s.log)) {
        // Keeps paths that start with work_; rfind with position 0 looks only at the very
        // beginning.
        if (p.rfind(work_, 0) != 0) continue;
        std::string rest = p.substr(work_.size());
        // Keeps paths exactly one folder deep: "inst7/" passes because its first slash is its last
        // character, "inst7/common/" does not. The size check drops work_ itself, which leaves an
        // empty rest. The working directory was already tried by an earlier probe, so its place in
        // the list says nothing about the scan.
        if (rest.size() > 1 && rest.find('/') == rest.size() - 1 && rest != "cwd/" && rest != "ZARN/" && rest != "game/")
            probed.push_back(rest.substr(0, rest.size() - 1));
    }
    std::vector<std::string> want;
    // The working directory may or may not be among the first 24 entries, so 23 or 24 names are
    // expected. It still uses up a place when it is among them.
    for (size_t i = 0; i < 24; i++)
        if (order[i] != "cwd") want.push_back(order[i]);
    EXPECT_EQ(probed, want);

    // The 24th folder is still probed; the 25th never is.
    struct Case { size_t index; bool found; };
    // The indexes count from 0, so 23 is the 24th folder and 24 is the 25th.
    for (const Case& c : {Case{23, true}, Case{24, false}}) {
        SCOPED_TRACE(c.index);
        const std::string folder = work_ + order[c.index] + "/";
        // Only the sibling scan looks into these subfolders, so a hit proves that the scan reached
        // the folder. An earlier probe would otherwise hide the limit when the chosen folder is
        // the working directory.
        const std::string holder = order[c.index] == "cwd" ? folder + "Classic/" : folder + "common/";
        Marker(holder);
        s = Resolve({});
        EXPECT_EQ(s.ok, c.found);
        if (c.found) { EXPECT_EQ(s.out, holder); }
        // The marker has to go before the next round, or the 24th folder would still be found and
        // the 25th would seem to be.
        fs::remove(holder + "ZARN.HQR");
    }
}

TEST_F(DiscoveryTest, TriedListRefusesDuplicatesAndStopsAt160) {
    auto tried = std::make_unique<DiscoveryTried>();
    tried->count = 0;
    const std::string game = tree_ + "game";
    Marker(game + "/");
    char out[256] = "";
    // The folder is given without its separator and comes back with one, and that form is the one
    // compared for duplicates.
    EXPECT_TRUE(Discovery_NormalizeAndTry(game.c_str(), out, tried.get(), false));
    EXPECT_EQ(std::string(out), game + "/");
    // The same folder, spelled with or without its separator, is not tested again.
    out[0] = 0;
    // False here although the folder does hold the data: a repeated path is turned away before any
    // test. A false result therefore does not show that a folder is empty.
    EXPECT_FALSE(Discovery_NormalizeAndTry((game + "/").c_str(), out, tried.get(), false));
    EXPECT_FALSE(Discovery_NormalizeAndTry(game.c_str(), out, tried.get(), false));
    EXPECT_EQ(tried->count, 1);
    EXPECT_STREQ(out, "");

    // The first folder already holds one place, so starting at 1 adds 159 new ones and fills the
    // list to 160.
    for (int i = 1; i < kDiscoveryTriedMax; i++)
        EXPECT_FALSE(Discovery_NormalizeAndTry((tree_ + "none" + std::to_string(i)).c_str(), out, tried.get(), true));
    EXPECT_EQ(tried->count, 160);
    const std::string late = tree_ + "late/";
    Marker(late);
    // A full list refuses even a folder with the marker in it. No folder is tested that could not
    // also be recorded.
    EXPECT_FALSE(Discovery_NormalizeAndTry(late.c_str(), out, tried.get(), false));
    EXPECT_EQ(tried->count, 160);

    // A folder too long to take its separator is skipped, not cut.
    tried->count = 0;
    // 255 characters, the separator and the terminating null need 257 bytes, one more than the 256
    // of the output buffer.
    EXPECT_FALSE(Discovery_NormalizeAndTry(std::string(255, 'x').c_str(), out, tried.get(), false));
    EXPECT_EQ(tried->count, 0);
}

TEST_F(DiscoveryTest, ANamedFolderWithoutTheDataEndsTheSearch) {
    struct Case { std::vector<std::string> args; bool env; bool pick; const char* first; const char* second; };
    // "@" stands for an existing folder with no data in it. The flag is matched without regard to
    // case, and --DATA-DIR is reported under the name --game-dir.
    const Case cases[] = {
        {{"--game-dir", "@"}, false, false,
         "RES_DISCOVERY: --game-dir '@' does not hold the game data: no ZARN.HQR in it, nor in a Common/ inside it.",
         "Point it at the folder with the HQR files, or at the install that contains it. Refusing to boot a different install instead."},
        {{"--DATA-DIR", "@"}, false, false,
         "RES_DISCOVERY: --game-dir '@' does not hold the game data: no ZARN.HQR in it, nor in a Common/ inside it.",
         "Refusing to boot a different install instead."},
        {{}, true, false,
         "RES_DISCOVERY: ZARN_GAME_DIR '@' does not hold the game data: no ZARN.HQR in it, nor in a Common/ inside it.",
         "Point it at the folder with the HQR files, or unset it. Refusing to boot a different install instead."},
        {{"--pick-game-dir"}, false, true,
         "RES_DISCOVERY: --pick-game-dir set; skipping persisted and auto-discovery probes.", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        NewTree("named" + std::to_string(n++));
        const std::string empty = tree_ + "empty";
        fs::create_directories(empty);
        Marker(s_basePath);   // there is game data elsewhere, but it must not be used
        Marker(cwd_);
        // The remembered folder is a valid one as well, so the case also proves that a folder
        // named for this run is not quietly replaced by the saved one.
        WriteFile(userDir_ + "last_game_dir.txt", s_basePath + "\n");
        std::vector<std::string> args = c.args;
        for (std::string& a : args) if (a == "@") a = empty;
        if (c.env) setenv("ZARN_GAME_DIR", empty.c_str(), 1);
        Search s = Resolve(args);
        EXPECT_FALSE(s.ok);
        EXPECT_EQ(s.out, "untouched");
        std::string first = c.first;
        if (size_t at = first.find('@'); at != std::string::npos) first.replace(at, 1, empty);
        EXPECT_TRUE(Logged(s.log, first)) << s.log;
        if (c.second) { EXPECT_TRUE(Logged(s.log, c.second)) << s.log; }
        // The general report must stay out: the search stopped at the named folder, and a list of
        // tried paths would hide that reason.
        EXPECT_FALSE(Logged(s.log, "Tried"));
        // Even with --pick-game-dir the search opens no dialog itself. It only returns false and
        // leaves prompting to PromptForResDir.
        EXPECT_EQ(s_nextDialog, 0u);
    }
}

TEST_F(DiscoveryTest, GameDirFlagsAreTakenOutOfTheArguments) {
    struct Case { std::vector<std::string> args; std::vector<std::string> left; const char* found; };
    // "A" holds the data, "B" does not, "-" is the program folder (which holds it too).
    const Case cases[] = {
        {{"--game-dir", "A", "save1", "--Data-Dir", "B", "--PICK-GAME-DIR"}, {"zarnix", "save1"}, "A"},
        {{"--game-dir", "B", "--game-dir", "A"}, {"zarnix"}, nullptr},
        {{"save1", "--game-dir"}, {"zarnix", "save1", "--game-dir"}, "-"},
        {{"--pick-game-dir", "--pick-game-dir", "x"}, {"zarnix", "x"}, nullptr},
        {{}, {"zarnix"}, "-"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        NewTree("args" + std::to_string(n++));
        Marker(tree_ + "A/");
        fs::create_directories(tree_ + "B");
        Marker(s_basePath);
        std::vector<std::string> args = c.args;
        for (std::string& a : args) if (a == "A" || a == "B") a = tree_ + a;
        Search s = Resolve(args);
        EXPECT_EQ(s.args, c.left);
        EXPECT_EQ(s.ok, c.found != nullptr);
        if (c.found) { EXPECT_EQ(s.out, !strcmp(c.found, "-") ? s_basePath : tree_ + c.found + "/"); }

        // Taken out alike without a search, for a run whose folder is known.
        Res_SetDiscoverySource("");
        // Resolve worked on its own copy, so args still holds the flags and a second argv can be
        // built from it.
        args.insert(args.begin(), "zarnix");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = (int)args.size();
        testing::internal::CaptureStderr();
        Res_TakeGameDirArgs(&argc, argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(std::vector<std::string>(argv.begin(), argv.begin() + argc), c.left);
        EXPECT_EQ(argv[argc], nullptr);
        // Taking the flags out must neither print anything nor set a label, since no search has
        // run.
        EXPECT_STREQ(Res_GetDiscoverySource(), "");
    }
}

TEST_F(DiscoveryTest, StaleRememberedFolderWarnsOnceAndTheSearchGoesOn) {
    const std::string gone = tree_ + "gone/";
    WriteFile(userDir_ + "last_game_dir.txt", gone + "\n");
    Marker(s_basePath);
    Search s = Resolve({});
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.out, s_basePath);
    EXPECT_STREQ(Res_GetDiscoverySource(), "next to the binary");
    EXPECT_EQ(CountLogged(s.log, "RES_DISCOVERY: saved game-data path " + gone + " no longer valid, re-prompting via picker"), 1);

    // With the marker gone the second search fails and prints its list. The old path still comes
    // first there, so the successful first run did not overwrite the remembered file.
    fs::remove(s_basePath + "ZARN.HQR");
    s = Resolve({});
    EXPECT_FALSE(s.ok);
    ASSERT_FALSE(TriedList(s.log).empty());
    EXPECT_EQ(TriedList(s.log).front(), gone);
}

TEST_F(DiscoveryTest, BundleFolderIsProbedOnlyFromInsideTheBundle) {
    struct Case { const char* appdir; bool inside; };
    // Folder names are compared whole: "ins" is a prefix of "inst" as text but does not contain
    // the program. The program's own folder counts as inside, with or without a trailing slash on
    // the setting, and an empty APPDIR counts as outside.
    const Case cases[] = {
        {"inst", true}, {"inst/", true}, {"inst/bin/", true}, {"ins", false}, {"", false}, {"elsewhere", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appdir);
        NewTree("bundle");
        Marker(tree_ + "apps/");
        setenv("APPIMAGE", (tree_ + "apps/Game.AppImage").c_str(), 1);
        setenv("APPDIR", *c.appdir ? (tree_ + c.appdir).c_str() : "", 1);
        Search s = Resolve({});
        EXPECT_EQ(s.ok, c.inside);
        EXPECT_EQ(Logged(s.log, "Bundle: $APPIMAGE is set but this executable is not the one inside it; ignoring it"), !c.inside);
        // The rounds share one tree name, so the tree is removed to keep each round independent.
        fs::remove_all(tree_);
    }
}

TEST_F(DiscoveryTest, FolderPickerLoop) {
    struct Case {
        const char* what;
        std::vector<DialogScript> dialogs;
        bool ok;
        const char* out;                 // relative to the tree
        // Kind 0 is the opening message and kind 1 a later complaint. An invalid pick followed by
        // a failing picker thus gives 0, 1, 1.
        std::vector<int> boxKinds;       // message boxes in order
        std::vector<const char*> lines;  // log lines expected
    };
    // A leading "@" in a path and each "@" in a log line stand for the tree. An invalid pick
    // brings a message and a new dialog, while a cancel ends the prompt without one. A choice
    // without a path, or one that is empty once its blanks are trimmed, is handled as a cancel and
    // not as an invalid folder.
    const Case cases[] = {
        {"invalid then valid, trailing blanks trimmed",
         {{false, 2, 1, "@empty"}, {false, 1, 1, "@game \r\n\t"}}, true, "game/", {0, 1},
         {"RES_PICKER: showing 'data not found' message + folder picker...", "RES_PICKER: invalid (@empty) - re-prompting",
          "RES_PICKER: folder dialog path='@game \r\n\t' (len=", "RES_PICKER: picked @game/"}},
        {"a folder holding a disc image", {{false, 0, 1, "@disc/"}}, true, "disc/", {0}, {"RES_PICKER: picked @disc/"}},
        {"cancelled", {{false, 3, 2, nullptr}}, false, nullptr, {0},
         {"RES_PICKER: folder dialog cancelled", "RES_PICKER: cancelled"}},
        {"chosen without a path", {{false, 0, 1, nullptr}}, false, nullptr, {0}, {"RES_PICKER: folder dialog cancelled", "RES_PICKER: cancelled"}},
        {"only blanks chosen", {{false, 0, 1, " \n"}}, false, nullptr, {0}, {"RES_PICKER: cancelled"}},
        {"no picker can be started", {{true, 0, 0, nullptr}}, false, nullptr, {0, 1},
         {"RES_PICKER: folder dialog failed: no folder portal", "RES_PICKER: dialog backend unavailable"}},
        {"the picker fails after an invalid pick", {{false, 0, 1, "@empty"}, {false, 1, 3, nullptr}}, false, nullptr, {0, 1, 1},
         {"RES_PICKER: invalid (@empty) - re-prompting", "RES_PICKER: folder dialog failed: no folder portal",
          "RES_PICKER: dialog backend unavailable"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewTree("picker");
        Marker(tree_ + "game/");
        Image(tree_ + "disc/");
        fs::create_directories(tree_ + "empty");
        std::vector<std::string> paths;   // keeps the scripted paths alive
        // The scripts keep c_str() pointers into this vector. Growing it could move the strings,
        // and a short string carries its characters inside itself, so earlier pointers would
        // dangle without the reserve.
        paths.reserve(c.dialogs.size());
        for (DialogScript d : c.dialogs) {
            if (d.path && d.path[0] == '@') {
                paths.push_back(tree_ + (d.path + 1));
                d.path = paths.back().c_str();
            }
            s_dialogs.push_back(d);
        }
        char out[256] = "untouched";
        testing::internal::CaptureStderr();
        bool ok = PromptForResDir(out);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.ok) << log;
        EXPECT_EQ(std::string(out), c.ok ? tree_ + c.out : std::string("untouched"));
        std::vector<int> kinds;
        for (const Box& b : s_boxes) kinds.push_back(b.kind);
        EXPECT_EQ(kinds, c.boxKinds);
        for (std::string line : c.lines) {
            // Repeats until no "@" is left, which ends only because the tree's path contains none.
            for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, tree_);
            EXPECT_TRUE(Logged(log, line)) << line << "\n" << log;
        }
        // Every dialog started in the home folder, asked for once; each one that
        // started was released; events flowed while one was open.
        EXPECT_EQ(s_nextDialog, c.dialogs.size());
        // Once per prompt, even in the cases with two dialogs.
        EXPECT_EQ(s_homeCalls, 1);
        for (const std::string& start : s_startFolders) EXPECT_EQ(start, s_home);
        int started = 0;
        for (const DialogScript& d : c.dialogs) started += d.beginFails ? 0 : 1;
        EXPECT_EQ(s_ends, started);
        EXPECT_EQ(s_pumps, s_pollsWhilePending);
        // Each pending poll is followed by one round of events and one delay of 16 ms. The first
        // case has 2 + 1 pending polls, so three pumps and three delays are expected.
        EXPECT_EQ(s_delays, std::vector<u32>(s_pollsWhilePending, 16));
    }
    // The texts of the boxes, from the last runs.
    NewTree("texts");
    Marker(tree_ + "game/");
    const std::string empty = tree_ + "empty", game = tree_ + "game";
    fs::create_directories(empty);
    s_dialogs = {{false, 0, 1, empty.c_str()}, {false, 0, 1, game.c_str()}};
    char out[256];
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PromptForResDir(out));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(s_boxes.size(), 2u);
    EXPECT_EQ(s_boxes[0].title, "Game data folder not found");
    EXPECT_EQ(s_boxes[0].text, "Orvane 2 game data wasn't found.\n\nPick the folder that contains ZARN.HQR (your retail ZARN install).\n\nYour choice is saved for next time.");
    EXPECT_EQ(s_boxes[1].title, "Game data not found");
    EXPECT_EQ(s_boxes[1].text, "That folder doesn't contain ZARN.HQR.\n\nPick your retail ZARN install folder (the one with ZARN.HQR).");
    NewTree("nopicker");
    // A platform without the slot must end in the same message as a picker that cannot start.
    // NewTree does not put the slot back, only TearDown does, so this has to stay the last part of
    // the test.
    g_platform.BeginFolderDialog = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PromptForResDir(out));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(s_boxes.size(), 2u);
    EXPECT_EQ(s_boxes[1].title, "Couldn't open folder picker");
    EXPECT_EQ(s_boxes[1].text, "The system folder picker isn't available here.\n\nStart the game with your data folder instead:\n    zarnix --game-dir /path/to/your/zarn/install\nor set the ZARN_GAME_DIR environment variable.\n\nSee README.txt for setup help.");
}

TEST_F(DiscoveryTest, RememberedFolderIsReplacedWholeAndReadBack) {
    const std::string file = userDir_ + "last_game_dir.txt";
    char out[256] = "";
    // Nothing has been written yet, so this is the first-run case: no file, and a plain false.
    EXPECT_FALSE(ReadPersistedGameDir(out));
    EXPECT_TRUE(WritePersistedGameDir("/games/first/"));
    EXPECT_EQ(ReadFile(file), "/games/first/\n");
    EXPECT_TRUE(WritePersistedGameDir("/games/second/"));
    EXPECT_EQ(ReadFile(file), "/games/second/\n");
    ASSERT_TRUE(ReadPersistedGameDir(out));
    EXPECT_STREQ(out, "/games/second/");
    // Nothing but the file itself is left in the user directory.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(userDir_)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"last_game_dir.txt"});

    struct ReadCase { std::string content; bool ok; const char* want; };
    // Only the first line counts, and its line end is removed. An empty first line is a failure
    // even when a path follows on the second. 256 characters do not fit the 256-byte buffer with
    // its terminating null, so the line is refused and not cut.
    const ReadCase reads[] = {
        {"/a/b/\r\n\r\n", true, "/a/b/"}, {"/a/b/", true, "/a/b/"}, {"/a/b/\nsecond\n", true, "/a/b/"},
        {"\n/a/b/\n", false, nullptr}, {"", false, nullptr}, {std::string(256, 'x') + "\n", false, nullptr},
    };
    for (const ReadCase& r : reads) {
        SCOPED_TRACE(r.content);
        WriteFile(file, r.content);
        // Cleared so that a row cannot pass on the text left by the row before it.
        out[0] = 0;
        EXPECT_EQ(ReadPersistedGameDir(out), r.ok);
        if (r.ok) { EXPECT_STREQ(out, r.want); }
    }

    // A write that cannot complete is reported and leaves nothing behind.
    fs::remove(file);
    // A folder with something in it now stands at the file's own path, so it can neither be opened
    // for writing nor be replaced by renaming a file onto it.
    fs::create_directories(file + "/inside");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePersistedGameDir("/games/third/"));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Logged(log, "RES_DISCOVERY: could not write " + file)) << log;
    names.clear();
    for (const auto& e : fs::directory_iterator(userDir_)) names.push_back(e.path().filename());
    // The single name left is that folder; no half-written file may remain beside it.
    EXPECT_EQ(names, std::vector<std::string>{"last_game_dir.txt"});

    // Without a user directory there is nothing to write or read, and nothing is said.
    NewTree("nouser");
    // A name of 300 characters is longer than common file systems allow and would not fit a
    // 256-byte path buffer either, so no user directory can be made.
    setenv("ZARN_USER_DIR", (tree_ + std::string(300, 'u')).c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePersistedGameDir("/games/first/"));
    EXPECT_FALSE(ReadPersistedGameDir(out));
    log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Logged(log, "RES_DISCOVERY"));
}

TEST_F(DiscoveryTest, ProfileBinding) {
    // What the remembered file holds before and after the call: no file, this run's folder, or a
    // different one.
    enum Remembered { NOTHING, SAME, OTHER };
    struct Case {
        const char* what;
        bool profile;
        const char* label;
        Remembered remembered;
        bool bind;
        bool writeFails;
        const char* line;        // "" = nothing logged; @ = this folder, # = the other one
        Remembered after;
    };
    // A binding is written only with a named profile, a label from a flag or ZARN_GAME_DIR, and
    // either nothing remembered or a different folder with bind set. Without bind a different
    // folder is kept and merely reported, and binding the same folder again is silent. Asking to
    // bind when the profile or the named folder is missing gives a warning and leaves the file
    // alone.
    const Case cases[] = {
        {"first binding", true, "--game-dir", NOTHING, false, false, "[INFO] Profile    'alice' now points at @", SAME},
        {"first binding from the environment", true, "ZARN_GAME_DIR, Common/", NOTHING, false, false,
         "[INFO] Profile    'alice' now points at @", SAME},
        {"first binding cannot be written", true, "--game-dir", NOTHING, false, true,
         "[WARN] Profile    'alice' does not point at @: it could not be written", NOTHING},
        {"already bound here", true, "--game-dir", SAME, true, false, "", SAME},
        {"bound elsewhere, kept", true, "--game-dir", OTHER, false, false,
         "[INFO] Profile    'alice' stays bound to #; this run uses @ (--bind-game-dir moves it)", OTHER},
        {"bound elsewhere, moved", true, "--game-dir, Common/", OTHER, true, false, "[INFO] Profile    'alice' now points at @", SAME},
        {"bound elsewhere, move fails", true, "--game-dir", OTHER, true, true,
         "[WARN] Profile    'alice' still points at #: the move could not be written", OTHER},
        {"found by the search, not named", true, "next to the binary", NOTHING, false, false, "", NOTHING},
        {"found by the search, bind asked", true, "working directory", OTHER, true, false,
         "[WARN] --bind-game-dir needs a named profile (--profile) and a folder you named (--game-dir or ZARN_GAME_DIR); nothing was bound", OTHER},
        {"no profile, bind asked", false, "--game-dir", NOTHING, true, false,
         "[WARN] --bind-game-dir needs a named profile (--profile) and a folder you named (--game-dir or ZARN_GAME_DIR); nothing was bound", NOTHING},
        {"no profile", false, "--game-dir", NOTHING, false, false, "", NOTHING},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewTree("bind" + std::to_string(n++));
        if (c.profile) snprintf(directoriesProfile, sizeof directoriesProfile, "%s", "alice");
        if (c.writeFails) {
            // A user directory so deep that the remembered file's own path fits
            // (250 characters) but no temporary file can be named beside it.
            const std::string tail = "/profiles/alice/last_game_dir.txt";
            // The padding fills what tail and tree_ leave of the 250. In the third row tree_ has
            // 33 characters and tail 33, so 184 are added: 33 + 184 + 33 = 250.
            setenv("ZARN_USER_DIR", (tree_ + std::string(250 - tail.size() - tree_.size(), 'u')).c_str(), 1);
        }
        char userDir[256];
        // Called after the profile and the variable are set, since both decide the path. The
        // folder exists once this returns, as the next line checks.
        GetDefaultUserDir(userDir);
        ASSERT_TRUE(fs::is_directory(userDir));
        const std::string file = std::string(userDir) + "last_game_dir.txt";
        if (c.writeFails) ASSERT_EQ(file.size(), 250u);
        else ASSERT_EQ(std::string(userDir), userDir_ + (c.profile ? "profiles/alice/" : ""));
        const std::string here = tree_ + "here/", other = tree_ + "other/";
        if (c.remembered != NOTHING) WriteFile(file, (c.remembered == SAME ? here : other) + "\n");
        // The label alone tells the binding whether the user named the folder, so setting it here
        // stands in for a whole search.
        Res_SetDiscoverySource(c.label);
        testing::internal::CaptureStderr();
        Res_BindProfileGameDir(here.c_str(), c.bind);
        std::string log = testing::internal::GetCapturedStderr();
        std::string line = c.line;
        for (size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, here);
        for (size_t at; (at = line.find('#')) != std::string::npos;) line.replace(at, 1, other);
        // An empty line means that nothing about the profile is said; other log output is allowed.
        if (line.empty()) EXPECT_EQ(log.find("Profile"), std::string::npos) << log;
        else EXPECT_TRUE(Logged(log, line)) << log;
        // The claim that the profile points here may be logged only when the file was really
        // written, so it must be absent from the failure rows.
        EXPECT_EQ(Logged(log, "now points at"), strstr(c.line, "now points at") != nullptr) << log;
        std::string want = c.after == NOTHING ? "" : (c.after == SAME ? here : other) + "\n";
        EXPECT_EQ(ReadFile(file), want);
        // A failed write is reported twice: once with the file's path, and once with what it means
        // for the profile.
        if (c.writeFails) { EXPECT_TRUE(Logged(log, "RES_DISCOVERY: could not write " + file)) << log; }
    }
}

TEST_F(DiscoveryTest, SourceLabelMarksTheUsersOwnFolder) {
    struct Case { const char* label; bool mark; const char* kept; };
    const std::string longLabel(80, 'L');
    // The text is matched with its case and in full up to an optional ", Common/". The remembered
    // folder and the first-launch picker do not count as named for this run. The 80-character
    // label has no expected text of its own because it comes back cut to its first 63 characters.
    const Case cases[] = {
        {"--game-dir", true, "--game-dir"},
        {"--game-dir, Common/", true, "--game-dir, Common/"},
        {"ZARN_GAME_DIR", true, "ZARN_GAME_DIR"},
        {"ZARN_GAME_DIR, Common/", true, "ZARN_GAME_DIR, Common/"},
        {"--game-di", false, "--game-di"},
        {"zarn_game_dir", false, "zarn_game_dir"},
        {"first-launch picker", false, "first-launch picker"},
        {"last_game_dir.txt", false, "last_game_dir.txt"},
        {longLabel.c_str(), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The setter's result and the later query must agree, because callers may use either one.
        EXPECT_EQ(Res_SetDiscoverySource(c.label), c.mark);
        EXPECT_EQ(Res_ResolvedFromUserInput(), c.mark);
        EXPECT_EQ(std::string(Res_GetDiscoverySource()), c.kept ? c.kept : longLabel.substr(0, 63));
    }
}

}  // namespace
