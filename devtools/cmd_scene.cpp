// Console verbs that move the game between scenes and saves, push the clock and
// end the run. They only request: the game loop changes the scene on its next
// frame and the scene change loads the save.
#include "game/savenames.h"
#include "devtools/commands.h"
#include "devtools/control_run.h"
#include "devtools/devtools.h"
#include "devtools/session_ends.h"
#include "data/directories.h"
#include "data/files.h"
#include "game/scene_file.h"
#include "data/settings_vars.h"
#include "game/game.h"
#include "game/savefile.h"
#include "platform/platform.h"
#include "platform/theend.h"
#include "platform/timer.h"
#include "ui/ui.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/stat.h>

namespace {

// The furthest "timer" moves the game clock in one command: an hour either way.
constexpr s32 kTimerMaxJump = 3600000;

bool ContainsNoCase(const char* hay, const char* needle) {
    const size_t n = strlen(needle);
    for (const char* p = hay; *p; p++)
        if (!strncasecmp(p, needle, n)) return true;
    return false;
}

bool IsRegular(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A save of the player's own, as the search by player name and the listing see them.
bool PlayerSave(const char* path, const char* entry) {
    return IsSaveFileName(entry) && IsRegular(path) && !ContainsNoCase(path, "autosave.zrn") &&
           !ContainsNoCase(path, "current.zrn");
}

// The header's player name; false when the file cannot be read.
bool HeaderName(const char* path, char* out) {
    out[0] = 0;
    const s32 h = OpenRead(path);
    if (!h) return false;
    u8 head[5 + kSaveMaxName];
    const s32 got = Read(h, head, sizeof head);
    Close(h);
    if (got < 0) return false;
    const int n = got > 5 ? got - 5 : 0;
    int len = 0;
    while (len < n && head[5 + len]) len++;
    memcpy(out, head + 5, (size_t)len);
    out[len] = 0;
    return true;
}

std::string BugName(int argc, const char** argv) {
    std::string name;
    const char* from = argc > 1 && argv[1][0] ? argv[1] : "bug";
    for (const char* p = from; *p && name.size() < 100; p++)
        if (isalnum((unsigned char)*p) || *p == '-' || *p == '_') name += *p;
    return name.empty() ? "bug" : name;
}

void CloseConsole() {
    if (Console_IsOpen()) Console_Close();
}

// The scene change that follows loads the save, or gives the running game
// back when the rest of it is refused; a save that cannot start leaves the
// running game and its next scene change alone.
bool StartLoad(const char* path) {
    CloseConsole();
    // A save of the folder: a recording notes which one it read.
    Record_NoteSaveRead(path);
    if (RequestGameLoad(path)) return true;
    Console_Print("Cannot load %s: %s", path, g_saveWhy);
    return false;
}

}  // namespace

bool Console_AvailInGameScene_FromState() {
    const char* why = nullptr;
    if (FlagPlayVmf) why = "Not available while a video is playing.";
    else if (!PtrScene) why = "Not available until a scene is loaded.";
    else if (NumCube == 94) why = "Not available in this state (not in a loaded cube).";
    if (why) Console_Print("%s", why);
    return !why;
}

void cmd_cube(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: cube <number>");
        return;
    }
    s32 number;
    if (!Console_WholeNumber(argv[1], &number)) {
        Console_Print("cube: '%s' is not a number", argv[1]);
        return;
    }
    const long n = number;
    const int count = SceneCount();
    if (n < 0 || n >= count) {
        Console_Print("cube: no cube %ld, the scenes are 0 to %d", n, count - 1);
        return;
    }
    if (n == 94) {
        if (CubeMode != 1) {
            Console_Print("cube: %d is the sea past an island's edge; go outdoors first", 94);
            return;
        }
        PhantomIsland = Island;
    }
    CloseConsole();
    NewCube = (s32)n;
    Console_Print("Cube %d (change on next frame)", (int)n);
}

void cmd_load(int argc, const char** argv) {
    if (argc < 2) {
        Console_Print("Usage: load <save_name>");
        return;
    }
    std::string wanted;
    if (strlen(argv[1]) < 100) {
        wanted = argv[1];
        for (int i = 2; i < argc; i++)
            if (wanted.size() + 1 + strlen(argv[i]) <= 99) wanted += std::string(" ") + argv[i];
    }
    char folder[256], chosen[256];
    GetSavePath(folder, nullptr);
    bool found = false;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            char path[512], name[kSaveMaxName + 1];
            snprintf(path, sizeof path, "%s%s", folder, e->d_name);
            if (strlen(path) > 255 || !PlayerSave(path, e->d_name) || !HeaderName(path, name)) continue;
            if (name[0] && !strcasecmp(name, wanted.c_str())) {
                snprintf(chosen, sizeof chosen, "%s", path);
                found = true;
                break;
            }
        }
        closedir(d);
    }
    if (!found) {
        std::string file = wanted;
        const size_t dot = file.rfind('.');
        const bool hasExt = dot != std::string::npos && !strncasecmp(file.c_str() + dot + 1, "zrn", 3);
        if (!hasExt && file.size() + 4 < 256) file += ".zrn";
        char path[256];
        GetSavePath(path, file.c_str());
        if (!path[0] || !ExistsFileOrDir(path)) {
            Console_Print("Save not found: %s", wanted.c_str());
            return;
        }
        snprintf(chosen, sizeof chosen, "%s", path);
    }
    if (StartLoad(chosen)) Console_Print("Loading save: %s", wanted.c_str());
}

void cmd_loadbug(int argc, const char** argv) {
    const std::string name = BugName(argc, argv);
    char path[256];
    GetSavePath(path, ("bugs/" + name + ".zrn").c_str());
    if (!path[0] || !ExistsFileOrDir(path)) {
        Console_Print("Bug save not found: %s", name.c_str());
        return;
    }
    if (StartLoad(path)) Console_Print("Loading bug save: %s", name.c_str());
}

void cmd_savebug(int argc, const char** argv) {
    if (!Console_AvailInGameScene_FromState()) return;
    const std::string name = BugName(argc, argv);
    // A replayed bug save goes into the replay's own save folder, where a
    // replayed "loadbug" finds it; a replay without one puts it beside the
    // recordings. Either way the player's name, save path and save version
    // are the player's again once it is written.
    const bool replayed = Record_CommandConfined() != 0;
    const bool confined = replayed && !Record_ReplayHasOwnSaves();
    char keptName[sizeof PlayerName], keptPath[sizeof GamePathname];
    memcpy(keptName, PlayerName, sizeof keptName);
    memcpy(keptPath, GamePathname, sizeof keptPath);
    const u8 keptVersion = NumVersion;
    if (confined) {
        char out[256];
        snprintf(GamePathname, sizeof GamePathname, "%s", Console_OutputPath((name + ".zrn").c_str(), out, sizeof out));
    } else {
        char bugs[256];
        GetSavePath(bugs, "bugs");
        if (g_platform.ClearError) g_platform.ClearError();
        if (bugs[0] && !ExistsFileOrDir(bugs) && g_platform.CreateDirectory) g_platform.CreateDirectory(bugs);
        GetSavePath(("bugs/" + name + ".zrn").c_str());
    }
    snprintf(PlayerName, sizeof PlayerName, "%s", name.c_str());
    CloseConsole();
    NumVersion = 0xA4;
    const int saved = SaveGame(1);
    char path[sizeof GamePathname];
    memcpy(path, GamePathname, sizeof path);
    if (replayed) {
        memcpy(PlayerName, keptName, sizeof keptName);
        memcpy(GamePathname, keptPath, sizeof keptPath);
        NumVersion = keptVersion;
    }
    // Only a save that reads back whole counts: a bug report needs the file.
    std::vector<u8> check;
    const s32 at = saved ? ReadSaveFile(path, check) : -1;
    g_save_read_limit = nullptr;
    if (at < 0) {
        Console_Print("Bug save failed: %s", path);
        Control_NoteFailure("control: savebug could not write the bug save");
        return;
    }
    Console_Print("Bug save: %s", path);
}

void cmd_listsaves(int, const char**) {
    char folder[256];
    GetSavePath(folder, nullptr);
    DIR* d = folder[0] ? opendir(folder) : nullptr;
    if (!d) {
        Console_Print("Save directory not found.");
        return;
    }
    int lines = 0;
    while (dirent* e = readdir(d)) {
        char path[512], name[kSaveMaxName + 1];
        snprintf(path, sizeof path, "%s%s", folder, e->d_name);
        if (strlen(path) > 255 || !PlayerSave(path, e->d_name) || !HeaderName(path, name)) continue;
        Console_Print("  %s", name[0] ? name : e->d_name);
        lines++;
    }
    closedir(d);
    Console_Print("Saves: %d", lines);
}

void cmd_listbugs(int, const char**) {
    char bugs[256];
    GetSavePath(bugs, "bugs");
    DIR* d = bugs[0] ? opendir(bugs) : nullptr;
    if (!d) {
        Console_Print("Bug save directory not found: %s", bugs);
        return;
    }
    int lines = 0;
    while (dirent* e = readdir(d)) {
        // Only names ending in ".zrn" are bug saves: not the temporary file
        // of a bug save being written.
        if (!IsSaveFileName(e->d_name)) continue;
        Console_Print("  %s", e->d_name);
        lines++;
    }
    closedir(d);
    Console_Print("Bug saves: %d", lines);
}

void cmd_timer(int argc, const char** argv) {
    const s32 n = argc > 1 && argv[1][0] ? Console_ParseNumber(argv[1]) : 200;
    if (n < -kTimerMaxJump || n > kTimerMaxJump) {
        Console_Print("timer: %ld ms is out of range (%d..%d)", (long)n, -kTimerMaxJump, kTimerMaxJump);
        return;
    }
    const u32 target = TimerRefHR + (u32)n;
    ManageTime();
    TimerLock++;
    TimerRefHR = target;
    // Only the hold taken here is released: a hold someone else has stays.
    ManageTime();
    TimerLock--;
    Console_Print("Timer +%d (now %u)", n, TimerRefHR);
}

void cmd_exit(int, const char**) { TheEnd(END_NORMAL, "Exit from console"); }
