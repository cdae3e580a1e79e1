// What a recorded session found outside its recording: how it was driven,
// and the save folder. Both travel as console lines of the engine's own,
// which the recorder runs where they apply, so that they sit in the stream as
// command records: "automation" at the start, and "savedigest" wherever the
// session read the folder.
//
// How the session was driven decides where its replay begins (a session under
// automation began where only the automated begin puts the game again) and
// whether its modal screens ended by themselves (a script's) or waited for
// keys (a player's): the replay reads the line ahead from the stream's start.
//
// The save folder. A session reads the player's saves (the
// first-launch test, the main menu's rows, the save and load lists, a load);
// its replay plays in a save folder of its own that starts as the session's
// did (replaysaves.cpp), and writes nothing into the player's. Wherever the
// session read the folder the recorder runs a "savedigest" console line that
// names what it found with a digest of its bytes, so the line sits in the
// recording as a command record right there; the replay holds the same line
// until its own game reads the folder at that point (after whatever the
// input before it made the game save), compares it then, and says which save
// is missing or differs, and at which tick, before that can show in a digest.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "data/directories.h"
#include "data/plainname.h"
#include "devtools/commands.h"
#include "devtools/control.h"
#include "devtools/devtools.h"
#include "devtools/digest.h"
#include "devtools/recorder_internal.h"
#include "devtools/session_ends.h"
#include "game/savenames.h"

namespace {

// Saves named one by one when a list opens; the folder's own line covers the rest.
constexpr int kNamedSaves = 32;
constexpr int kReportedMax = 64;

std::vector<std::string> s_reported;  // what this replay already said, once each
std::vector<std::string> s_heldLines;      // the session's save lines, waiting for this run's reading

std::string save_folder() {
    char folder[kRecPath];
    GetSavePath(folder, nullptr);
    return folder;
}

// A file name the save folder may hold: never a path.
bool plain_name(const char* name) { return name && Files_IsBareName(name, strlen(name)); }

// The folder as one digest: each save's name and bytes, in name order.
u64 folder_digest(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, u64>> saves;
    for (const std::string& name : names) {
        u64 file = 0;
        save_file_digest(folder + name, &file);
        saves.emplace_back(name, file);
    }
    return save_folder_digest(saves);
}

void run_line(const char* fmt, const char* digest, const char* what) {
    char line[kRecCommandMax + 32];
    const int n = snprintf(line, sizeof line, fmt, digest, what);
    // A line the recording would cut is not written: it would name another save.
    if (n < 0 || n > kRecCommandMax) return;
    Console_EnsureRegistered();
    Console_Execute(line);
}

void note_file(const std::string& folder, const std::string& name) {
    u64 h;
    char hex[17];
    const bool found = save_file_digest(folder + name, &h);
    if (found) snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    run_line("savedigest %s %s", found ? hex : "-", name.c_str());
}

bool reported_once(const std::string& what) {
    if (std::find(s_reported.begin(), s_reported.end(), what) != s_reported.end()) return false;
    if ((int)s_reported.size() >= kReportedMax) return false;
    s_reported.push_back(what);
    return true;
}

// Says a difference: on standard error while replaying, on the console otherwise.
void say_difference(const std::string& what, const char* text) {
    if (Record_IsReplaying()) {
        if (reported_once(what))
            fprintf(stderr, "[rec] at tick %ld %s; the replay may diverge from there\n", s_ticks, text);
        return;
    }
    Console_Print("savedigest: %s", text);
}

}  // namespace

bool save_file_digest(const std::string& path, u64* out) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    u64 h = kFnvBasis;
    u8 buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        for (size_t i = 0; i < n; i++) {
            h ^= buf[i];
            h *= kFnvPrime;
        }
    fclose(f);
    *out = h;
    return true;
}

bool save_name_before(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c ? c < 0 : a < b;
}

std::vector<std::string> save_folder_files(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (!IsSaveFileName(e->d_name)) continue;
            struct stat st;
            if (stat((folder + e->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            names.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end(), save_name_before);
    return names;
}

u64 save_folder_digest(const std::vector<std::pair<std::string, u64>>& saves) {
    u64 h = kFnvBasis;
    for (const auto& [name, file] : saves) {
        for (char c : name) {
            h ^= (u8)c;
            h *= kFnvPrime;
        }
        h = Fnv64Fold(Fnv64Fold(h, (u32)file), (u32)(file >> 32));
    }
    return h;
}

int Record_SessionAutomation() {
    // 1: a script drives the run, and its modal screens end by themselves;
    // 2: a run only traced, whose player answers them; 0: no automation.
    return !s_active ? 0 : s_trace_only ? 2 : 1;
}

void Record_NoteAutomation() {
    if (!Record_IsRecording()) return;
    char line[32];
    snprintf(line, sizeof line, "automation %d", Record_SessionAutomation());
    Console_EnsureRegistered();
    Console_Execute(line);
}

void cmd_automation(int argc, const char** argv) {
    static const char* const kHow[] = {"no automation", "a script's run", "a run only traced"};
    const int mine = Record_SessionAutomation();
    if (argc < 2) {
        Console_Print("automation: %s", kHow[mine]);
        return;
    }
    if (Record_IsRecording()) return;
    s32 theirs;
    if (!Console_WholeDecimal(argv[1], &theirs) || theirs < 0 || theirs > 2) {
        Console_Print("automation: '%s' is not 0, 1 or 2", argv[1]);
        return;
    }
    if (theirs == mine || Record_IsReplaying()) return;   // a replay takes its begin from the line
    Console_Print("automation: this run is %s; the session's was %s", kHow[mine], kHow[theirs]);
}

bool Record_HoldSaveLine(const char* line) {
    if (!Record_IsReplaying() || strncmp(line, "savedigest ", 11)) return false;
    if (s_heldLines.size() < 256) s_heldLines.push_back(line);
    return true;
}

void Record_RunHeldSaveLines() {
    // Compared directly, not as console lines: a reading may come inside a
    // console command, whose words another line would overwrite.
    std::vector<std::string> lines;
    lines.swap(s_heldLines);
    for (const std::string& line : lines) {
        std::vector<std::string> words;
        size_t at = 0;
        while (at < line.size()) {
            const size_t end = std::min(line.find(' ', at), line.size());
            if (end > at) words.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        cmd_savedigest((int)argv.size(), argv.data());
    }
}

void Record_NoteSaveFolder(int naming) {
    // A replay reads its folder here as the session did: the session's lines
    // for this reading compare it now.
    if (Record_IsReplaying()) Record_RunHeldSaveLines();
    if (!Record_IsRecording()) return;
    const std::string folder = save_folder();
    const std::vector<std::string> names = save_folder_files(folder);
    char hex[17], count[16];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)folder_digest(folder, names));
    snprintf(count, sizeof count, "* %d", (int)names.size());
    run_line("savedigest %s %s", hex, count);
    for (int i = 0; naming && i < (int)names.size() && i < kNamedSaves; i++) note_file(folder, names[i]);
}

void Record_NoteSaveRead(const char* path) {
    if (Record_IsReplaying()) Record_RunHeldSaveLines();
    if (!Record_IsRecording() || !path) return;
    const std::string folder = save_folder();
    // Only the save folder's own files: another path is the command's own, which the replay runs again.
    if (strncmp(path, folder.c_str(), folder.size()) || !plain_name(path + folder.size())) return;
    note_file(folder, path + folder.size());
}

void Record_ForgetSaveReports() {
    s_reported.clear();
    s_heldLines.clear();
}

void cmd_savedigest(int argc, const char** argv) {
    if (argc < 3) {
        Console_Print("Usage: savedigest <digest|-> <file> | savedigest <digest> * <count>");
        return;
    }
    // A session writing its recording states what it just read.
    if (Record_IsRecording()) return;
    const std::string folder = save_folder();
    const char* recorded = argv[1];
    char text[320];
    if (!strcmp(argv[2], "*")) {
        const std::vector<std::string> names = save_folder_files(folder);
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", (unsigned long long)folder_digest(folder, names));
        if (!strcasecmp(hex, recorded)) {
            if (!Record_IsReplaying()) Console_Print("savedigest: the save folder matches");
            return;
        }
        snprintf(text, sizeof text,
                 "the session's save folder held %s save file(s), this run's holds %d, and they differ: the save "
                 "and load lists, the menu's rows and the first launch may not be the session's",
                 argc > 3 ? argv[3] : "?", (int)names.size());
        say_difference("*", text);
        return;
    }
    // The name as written, the words put back together.
    std::string name = argv[2];
    for (int i = 3; i < argc; i++) name += std::string(" ") + argv[i];
    if (!plain_name(name.c_str())) {
        Console_Print("savedigest: %s is not a file name of the save folder", name.c_str());
        return;
    }
    u64 h;
    char hex[17];
    bool found = save_file_digest(folder + name, &h);
    if (found) snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    const bool hadIt = strcmp(recorded, "-") != 0;
    if (found == hadIt && (!found || !strcasecmp(hex, recorded))) {
        if (!Record_IsReplaying()) Console_Print("savedigest: %s matches", name.c_str());
        return;
    }
    // A replay's own folder lacks a save of the session's when the player's
    // holds it no more as it was: a changed one is named as changed.
    char playerFolder[kRecPath];
    GetPlayerSavePath(playerFolder);
    u64 theirs;
    char theirHex[17];
    if (!found && hadIt && Record_ReplayHasOwnSaves() && playerFolder[0] &&
        save_file_digest(std::string(playerFolder) + name, &theirs)) {
        snprintf(theirHex, sizeof theirHex, "%016llx", (unsigned long long)theirs);
        if (strcasecmp(theirHex, recorded)) {
            found = true;
            memcpy(hex, theirHex, sizeof hex);
        }
    }
    if (!found)
        snprintf(text, sizeof text, "the session read the save %s, which this run's save folder lacks", name.c_str());
    else if (!hadIt)
        snprintf(text, sizeof text, "the session found no save %s, and this run's save folder has one", name.c_str());
    else
        snprintf(text, sizeof text,
                 "the session read the save %s, and this run's differs from it (digest %s, the session's %s)",
                 name.c_str(), hex, recorded);
    say_difference(name, text);
}
