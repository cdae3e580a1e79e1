// Where the user's files live, and the names of the fixed folders under it and
// under the game data.
#include "data/directories.h"
#include <cerrno>
#include "data/discimage.h"
#include "data/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char directoriesUserDir[256];
char directoriesResDir[256];
char directoriesCfgDir[256];
char directoriesCDPrefix[256];
int directoriesDistVersion;
char directoriesUserDirOverride[256];
char directoriesProfile[256];
const char* directoriesUserDirSource = "default";
char directoriesPortableMarkerPath[256];
char directoriesUserDirTried[256];
char GamePathname[256];
int NumPcxSave;

static const char kPortableMarker[] = "portable.txt";
static const char kWriteProbe[] = ".zarnix-write-probe";
static constexpr int kWriteProbeTries = 5;
s32 (*g_directoriesOpenProbe)(const char* path) = OpenWriteNew;
static const int kPathBuf = 256;

static bool s_userDirDecided;
static char s_userDir[kPathBuf];
static char s_saveDir[kPathBuf];
static char s_recordingsDir[kPathBuf];
static char s_shootDir[kPathBuf];
static char s_voiceDir[kPathBuf];
static char s_currentDir[kPathBuf];
static char s_saveOverride[kPathBuf];   // a replay's own save folder, empty when none

void Directories_Forget() {
    s_userDirDecided = false;
    s_saveOverride[0] = 0;
    s_userDir[0] = s_saveDir[0] = s_recordingsDir[0] = s_shootDir[0] = s_voiceDir[0] = s_currentDir[0] = 0;
    directoriesUserDirSource = "default";
    directoriesPortableMarkerPath[0] = 0;
    directoriesUserDirTried[0] = 0;
}

static bool ContainsNoCase(const char* s, const char* part) {
    for (; *s; s++)
        if (Files_StartsWithNoCase(s, part)) return true;
    return false;
}

// Status of a path, ignoring trailing separators (so that a file named like a
// folder path is still seen).
static bool StatPath(const char* path, struct stat* st) {
    char p[kPathBuf];
    if (!path || snprintf(p, sizeof p, "%s", path) >= (int)sizeof p) return false;
    size_t n = strlen(p);
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) p[--n] = 0;
    return stat(p, st) == 0;
}

static bool IsFolder(const char* path) {
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

static bool PlatformCreateDirectory(const char* path) {
    return g_platform.CreateDirectory && g_platform.CreateDirectory(path);
}

static void PlatformClearError() {
    if (g_platform.ClearError) g_platform.ClearError();
}

static bool PlatformRemovePath(const char* path) {
    if (g_platform.RemovePath) return g_platform.RemovePath(path);
    return remove(path) == 0;
}

static bool SetInput(char* dst, const char* text, const char* what) {
    size_t n = text ? strlen(text) : 0;
    if (n >= (size_t)kPathBuf) {
        Log_Error("%s longer than %d characters: '%s'", what, kPathBuf - 1, text);
        return false;
    }
    memcpy(dst, text ? text : "", n + 1);
    return true;
}

bool Directories_SetUserDirOverride(const char* path) { return SetInput(directoriesUserDirOverride, path, "User directory"); }
bool Directories_SetProfile(const char* name) { return SetInput(directoriesProfile, name, "Profile name"); }

bool Directories_ResolveUserDir(char* out, const char* given, const char* fallback) {
    const char* text = given && *given ? given : fallback;
    if (!text || !*text) return false;
    size_t n = strlen(text);
    if (n + 2 > (size_t)kPathBuf) {
        Log_Error("User directory path too long (>= %d): '%s'", kPathBuf, text);
        return false;
    }
    memmove(out, text, n + 1);
    if (out[n - 1] != '/' && out[n - 1] != '\\') { out[n] = '/'; out[n + 1] = 0; }
    return true;
}

bool Directories_IsValidProfileName(const char* name) {
    if (!name || !*name || !strcmp(name, ".")) return false;
    if (strpbrk(name, "/\\:") || strstr(name, "..")) return false;
    char last = name[strlen(name) - 1];
    return last != ' ' && last != '.';
}

// Portable mode: a file "portable.txt" (any letter case) in the program's folder
// puts the user directory beside the program.
static bool PortableUserDir(char* userDir) {
    const char* basePath = g_platform.GetBasePath ? g_platform.GetBasePath() : nullptr;
    char base[kPathBuf], marker[kPathBuf];
    if (!basePath || !*basePath || !Directories_ResolveUserDir(base, basePath, nullptr)) return false;
    DIR* d = opendir(base);
    if (!d) return false;
    char found[kPathBuf] = "";
    while (struct dirent* e = readdir(d)) {
        if (Files_EqualsNoCase(e->d_name, kPortableMarker)) { snprintf(found, sizeof found, "%s", e->d_name); break; }
    }
    closedir(d);
    if (!*found || !Files_BuildPath(marker, "%s%s", base, found) || IsFolder(marker)) return false;
    if (!Files_BuildPath(userDir, "%s%s%s%s%s", base, "User", "/", "ZARN", "/")) return false;
    memcpy(directoriesPortableMarkerPath, marker, sizeof marker);
    directoriesUserDirSource = "portable.txt";
    return true;
}

// The platform's per-user preference folder, when it is a folder we can write in.
// When the platform cannot make it (no home, say), directoriesUserDirTried
// still names where it would have been, for the message that follows.
static bool PreferenceUserDir(char* userDir) {
    char* pref = g_platform.GetPrefPath ? g_platform.GetPrefPath("Jorvel", "ZARN") : nullptr;
    if (!pref) {
        const char* data = getenv("XDG_DATA_HOME");
        const char* home = getenv("HOME");
        if (data && data[0] == '/')
            snprintf(directoriesUserDirTried, sizeof directoriesUserDirTried, "%s/Jorvel/ZARN/", data);
        else
            snprintf(directoriesUserDirTried, sizeof directoriesUserDirTried, "%s/.local/share/Jorvel/ZARN/",
                     home ? home : "");
        return false;
    }
    bool ok = Directories_ResolveUserDir(userDir, pref, nullptr);
    snprintf(directoriesUserDirTried, sizeof directoriesUserDirTried, "%s", pref);
    if (g_platform.Free) g_platform.Free(pref);
    if (!ok) return false;
    PlatformClearError();
    struct stat st;
    if (StatPath(userDir, &st)) {
        if (!S_ISDIR(st.st_mode)) return false;
    } else if (!PlatformCreateDirectory(userDir)) {
        return false;
    }
    char probe[kPathBuf];
    if (!Files_BuildPath(probe, "%s%s", userDir, kWriteProbe)) return false;
    // Another run starting at the same moment makes its own probe between
    // this one's removal and creation of it: a few tries get past that, while
    // a folder or a pipe at the name still fails each one.
    s32 h = 0;
    for (int tries = 0; !h && tries < kWriteProbeTries; tries++) {
        errno = 0;
        h = g_directoriesOpenProbe(probe);
        if (!h && errno != EEXIST) break;
    }
    if (!h) return false;
    bool wrote = Write(h, ".", 1) == 1;
    Close(h);
    PlatformRemovePath(probe);
    return wrote;
}

// Reads the profile line of the portable marker: "profile" (any case), blanks,
// ':' or '=', blanks, the name. 0 = no profile line, 1 = name in out, -1 = a
// name that cannot be used (logged).
static int ReadMarkerProfile(char* out) {
    // Read only when it is a regular file: a named pipe or a device there
    // would hold start-up for as long as nothing writes to it.
    FILE* f = Files_OpenStream(directoriesPortableMarkerPath);
    if (!f) return 0;
    char* line = nullptr;
    size_t cap = 0;
    int result = 0;
    while (getline(&line, &cap, f) >= 0) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (!Files_StartsWithNoCase(p, "profile")) continue;
        p += 7;
        while (*p == ' ' || *p == '\t') p++;
        if (*p != ':' && *p != '=') continue;
        p++;
        while (*p == ' ' || *p == '\t') p++;
        size_t n = strcspn(p, "\r\n");
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) n--;
        if (n == 0) continue;
        if (n >= (size_t)kPathBuf) {
            Log_Error("%s names a profile longer than %d characters", kPortableMarker, kPathBuf - 1);
            result = -1;
            break;
        }
        memcpy(out, p, n);
        out[n] = 0;
        if (!Directories_IsValidProfileName(out)) {
            Log_Error("%s names '%s', which is not a usable profile name", kPortableMarker, out);
            result = -1;
        } else {
            result = 1;
        }
        break;
    }
    free(line);
    fclose(f);
    return result;
}

static void DecideUserDir(char* userDir) {
    userDir[0] = 0;
    directoriesUserDirTried[0] = 0;
    const char* env = getenv("ZARN_USER_DIR");
    if (*directoriesUserDirOverride || (env && *env)) {
        snprintf(directoriesUserDirTried, sizeof directoriesUserDirTried, "%s",
                 *directoriesUserDirOverride ? directoriesUserDirOverride : env);
        directoriesUserDirSource = *directoriesUserDirOverride ? "--user-dir" : "ZARN_USER_DIR";
        if (!Directories_ResolveUserDir(userDir, directoriesUserDirOverride, env)) { userDir[0] = 0; return; }
    } else if (!PortableUserDir(userDir) && !PreferenceUserDir(userDir)) {
        userDir[0] = 0;
        return;
    }

    if (!*directoriesProfile && *directoriesPortableMarkerPath) {
        char name[kPathBuf];
        int r = ReadMarkerProfile(name);
        if (r < 0) { userDir[0] = 0; return; }
        if (r > 0) memcpy(directoriesProfile, name, sizeof name);
    }
    if (*directoriesProfile) {
        if (!Directories_IsValidProfileName(directoriesProfile)) {
            Log_Error("%s names '%s', which is not a usable profile name", "profile", directoriesProfile);
            userDir[0] = 0;
            return;
        }
        char base[kPathBuf];
        memcpy(base, userDir, sizeof base);
        if (!Files_BuildPath(userDir, "%s%s%s%s", base, "profiles/", directoriesProfile, "/")) {
            Log_Error("Profile path too long (>= %d): '%s' under '%s'", kPathBuf, directoriesProfile, base);
            userDir[0] = 0;
            return;
        }
    }
    PlatformCreateDirectory(userDir);   // a failure shows in start-up's existence test
    memcpy(directoriesUserDirTried, userDir, sizeof directoriesUserDirTried);
}

void GetDefaultUserDir(char* out) {
    if (!s_userDirDecided) {
        DecideUserDir(s_userDir);
        s_userDirDecided = true;
    }
    memcpy(out, s_userDir, kPathBuf);
}

// Fixes a builder's folder on its first call: base + sub as spelled on disk.
static const char* Folder(char* cache, const char* base, const char* sub) {
    if (!*cache && *base) DiscoverEndingAndAppend(cache, base, sub);
    return cache;
}

// folder + name as spelled there into out (size bytes); empty when the folder is
// unknown or the result does not fit.
static void InFolder(char* out, u32 size, const char* folder, const char* name) {
    char path[kPathBuf] = "";
    if (*folder) DiscoverEndingAndAppend(path, folder, name);
    if (!size) return;
    if (strlen(path) >= size) path[0] = 0;
    memcpy(out, path, strlen(path) + 1);
}

static const char* PlayerSaveFolder() { return Folder(s_saveDir, directoriesUserDir, "save/"); }
static const char* SaveFolder() { return *s_saveOverride ? s_saveOverride : PlayerSaveFolder(); }

bool Directories_SetSaveFolderOverride(const char* folder) {
    return SetInput(s_saveOverride, folder, "Replay save folder");
}

void GetPlayerSavePath(char* out) { InFolder(out, kPathBuf, PlayerSaveFolder(), nullptr); }
static const char* RecordingsFolder() { return Folder(s_recordingsDir, directoriesUserDir, "recordings/"); }

void GetSavePath(const char* name) { InFolder(GamePathname, sizeof GamePathname, SaveFolder(), name); }
void GetSavePath(char* out, const char* name) { InFolder(out, kPathBuf, SaveFolder(), name); }

void GetRecordingsPath(char* out, const char* name) {
    InFolder(out, kPathBuf, RecordingsFolder(), name);
}

void GetShootPath(char* out, u32 size, const char* name) {
    // The player's screenshots stay the player's: a replay's go beside the recordings.
    InFolder(out, size, Folder(s_shootDir, PlayerSaveFolder(), "shoot/"), name);
}

void GetScreenshotPath(char* out, u32 size, const char* name) {
    if (Directories_ReplayRunning()) InFolder(out, size, RecordingsFolder(), name);
    else GetShootPath(out, size, name);
}

bool (*g_replayRunning)();

bool Directories_ReplayRunning() { return g_replayRunning && g_replayRunning(); }

bool Directories_ReplayKeepsOut(const char* what, const char* path) {
    if (!Directories_ReplayRunning()) return false;
    char folder[kPathBuf];
    GetRecordingsPath(folder, nullptr);
    const size_t n = strlen(folder);
    if (path && n && !strncmp(path, folder, n) && !strstr(path + n, "..")) return false;
    Log_Info("Replay     %s refused: a replay writes nothing outside the recordings folder (%s)", what,
             path && *path ? path : "no path");
    return true;
}

void GetVoicePath(char* out, const char* name) {
    InFolder(out, kPathBuf, Folder(s_voiceDir, directoriesResDir, "vox/"), name);
}

void GetDefaultCfgPath(char* out, const char* name) { InFolder(out, kPathBuf, directoriesResDir, name); }

bool AddDirIfNot(const char* path) {
    PlatformClearError();
    if (!ExistsFileOrDir(path)) return PlatformCreateDirectory(path);
    return IsFolder(path);
}

void GetCurrentRunningDir(char* out) {
    if (!*s_currentDir) {
        char* cwd = g_platform.GetCurrentDirectory ? g_platform.GetCurrentDirectory() : nullptr;
        if (cwd) {
            if (strlen(cwd) >= (size_t)kPathBuf) Log_Error("Current directory path too long (>= %d)", kPathBuf);
            else memcpy(s_currentDir, cwd, strlen(cwd) + 1);
            if (g_platform.Free) g_platform.Free(cwd);
        }
    }
    memcpy(out, s_currentDir, strlen(s_currentDir) + 1);
}

bool IsValidResourceDirOrImage(const char* dir) {
    if (!dir) return false;
    if (ExistsFileOrDir(dir) && Discover(nullptr, 0, dir, kGameDataMarker)) return true;
    return *dir && DiscImage_DirHoldsMarker(dir);
}

bool GetNumPcxSave() {
    char shoot[kPathBuf];
    GetScreenshotPath(shoot, sizeof shoot, nullptr);
    DIR* d = *shoot ? opendir(shoot) : nullptr;
    if (!d) return true;
    // A picture numbered INT_MAX or more leaves no number past it: the next
    // number cannot be held below it, and a capped one would be a taken name.
    bool spent = false;
    while (struct dirent* e = readdir(d)) {
        if (!Files_StartsWithNoCase(e->d_name, "zrn") || !ContainsNoCase(e->d_name, ".pcx")) continue;
        char path[kPathBuf];
        struct stat st;
        // Whatever is at a name takes its number, a link (leading anywhere or
        // nowhere) or a folder too: the next picture is made new at its name,
        // and that would remove what the player put there.
        if (!Files_BuildPath(path, "%s%s", shoot, e->d_name) || lstat(path, &st) != 0) continue;
        long long n = strtoll(e->d_name + 3, nullptr, 10);   // leading digits; 0 when none
        if (n >= INT_MAX) spent = true;
        else if (n >= NumPcxSave) NumPcxSave = (int)n + 1;
    }
    closedir(d);
    if (spent) {
        NumPcxSave = INT_MAX;
        Log_Warn("Screenshot refused: %s holds a picture numbered %d or more, so no number is left for another", shoot,
                 INT_MAX);
    }
    return !spent;
}
