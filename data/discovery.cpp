// Where the game data is: the user's own choice first, then the remembered
// folder, then the likely places around the program and the working directory,
// and the folder picker as a last resort.
#include "data/discovery.h"
#include "data/atomicfile.h"
#include "data/directories.h"
#include "data/discimage.h"
#include "data/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Decides which folder the game reads its data from. SearchPlaces turns each place into a path
// ending in a separator, and Discovery_NormalizeAndTry records it in one shared DiscoveryTried
// list, then probes it for the marker file or, where allowed, a disc image. The label is set
// before each probe, so the one left after a success names the winning place and tells
// Res_BindProfileGameDir whether the user named it. The picker probes directly, without that list.
// Paths live in 256-byte buffers, and one that doesn't fit is dropped, not shortened.
bool (*g_discoveryImageProbe)(const char* folder) = DiscImage_DirHoldsMarker;

static const char kPersistedName[] = "last_game_dir.txt";
// Counts the terminator, so a path has at most 255 characters. Successful searches copy all 256
// bytes with memcpy, so each out buffer handed in must be at least this large.
static const int kPathBuf = 256;
static const int kParentWalkMax = 8;
// Two separate limits on the sibling scan: this one counts every directory entry read, plain files
// and the dot entries included, the next one only real folders. Together they bound the scan in a
// crowded parent folder.
static const int kSiblingEntriesMax = 256;
static const int kSiblingFoldersMax = 24;
static const u32 kPickerPollMs = 16;

static const char kPickerMsgDataNotFound[] =
    "Orvane 2 game data wasn't found.\n\nPick the folder that contains ZARN.HQR (your retail ZARN install).\n\n"
    "Your choice is saved for next time.";
static const char kPickerMsgNoPicker[] =
    "The system folder picker isn't available here.\n\nStart the game with your data folder instead:\n"
    "    zarnix --game-dir /path/to/your/zarn/install\nor set the ZARN_GAME_DIR environment variable.\n\n"
    "See README.txt for setup help.";
static const char kPickerMsgInvalidPick[] =
    "That folder doesn't contain ZARN.HQR.\n\nPick your retail ZARN install folder (the one with ZARN.HQR).";

static char s_discoverySource[64];
// Rewritten by each Res_SetDiscoverySource call, so it describes the last place tried, not the
// whole search.
static bool s_resolvedFromUserInput;

static bool IsSep(char c) { return c == '/' || c == '\\'; }

// out = text with a trailing '/' when it has no separator at its end; false when
// the result would pass 255 characters (the folder is then not tried rather than
// cut into a different one).
static bool WithSeparator(char* out, const char* text) {
    // Null counts as empty and succeeds with an empty out, so callers that need a folder must test
    // for that. 254 characters without a separator become 255 and fit; 255 without one are
    // refused, while 255 that already end in one pass.
    size_t n = text ? strlen(text) : 0;
    if (n == 0) { out[0] = 0; return true; }
    bool add = !IsSep(text[n - 1]);
    if (n + (add ? 1 : 0) >= (size_t)kPathBuf) { out[0] = 0; return false; }
    memmove(out, text, n);
    if (add) out[n++] = '/';
    out[n] = 0;
    return true;
}

// Loose files are looked for first, the image probe only after that. A null g_discoveryImageProbe
// turns image lookup off altogether.
static bool HoldsMarker(const char* folder, bool imageAllowed) {
    if (ExistsFileOrDir(folder) && Discover(nullptr, 0, folder, kGameDataMarker)) return true;
    return imageAllowed && *folder && g_discoveryImageProbe && g_discoveryImageProbe(folder);
}

bool Res_SetDiscoverySource(const char* label) {
    snprintf(s_discoverySource, sizeof s_discoverySource, "%s", label ? label : "");
    // Only the beginning is compared, so "--game-dir, Common/" counts as user input just like
    // "--game-dir". A label for a user-named folder must keep one of these two beginnings.
    s_resolvedFromUserInput = !strncmp(s_discoverySource, "--game-dir", 10) || !strncmp(s_discoverySource, "ZARN_GAME_DIR", 13);
    return s_resolvedFromUserInput;
}

const char* Res_GetDiscoverySource() { return s_discoverySource; }
bool Res_ResolvedFromUserInput() { return s_resolvedFromUserInput; }

// Returns true only for a folder not tried before that holds the marker; out is left alone
// otherwise. Paths are compared as plain text, so "/a/zarn/" and "/a/b/../zarn/" are two
// candidates. A repeat is refused whatever its imageAllowed says, so the first attempt decides
// whether images were considered for that folder.
bool Discovery_NormalizeAndTry(const char* path, char* out, DiscoveryTried* tried, bool imageAllowed) {
    char candidate[kPathBuf];
    if (!WithSeparator(candidate, path)) return false;
    for (int i = 0; i < tried->count; i++)
        if (!strcmp(tried->paths[i], candidate)) return false;
    // A full list ends the probing too: a folder that can't be recorded isn't looked at, which
    // keeps the list in the final error message complete.
    if (tried->count >= kDiscoveryTriedMax) return false;
    memcpy(tried->paths[tried->count++], candidate, kPathBuf);
    if (!HoldsMarker(candidate, imageAllowed)) return false;
    memcpy(out, candidate, kPathBuf);
    return true;
}

// base + sub + '/', or the base itself when sub is empty.
static bool TryJoinBaseSub(const char* base, const char* sub, char* out, DiscoveryTried* tried, bool imageAllowed) {
    // Base "/opt/zarn" with sub "Common" gives "/opt/zarn/Common/". The separator is added to the
    // base first, so callers may pass it with or without one.
    char folder[kPathBuf], candidate[kPathBuf];
    if (!WithSeparator(folder, base)) return false;
    if (*sub) {
        if (!Files_BuildPath(candidate, "%s%s%s", folder, sub, "/")) return false;
    } else {
        memcpy(candidate, folder, kPathBuf);
    }
    // An empty base with no sub names no folder; it is dropped here before it can take a slot in
    // the tried list.
    if (!*candidate) return false;
    return Discovery_NormalizeAndTry(candidate, out, tried, imageAllowed);
}

static bool TryLabelled(const char* label, const char* base, const char* sub, char* out, DiscoveryTried* tried, bool imageAllowed) {
    // The label is set even when the probe then fails; the next labelled attempt overwrites it.
    Res_SetDiscoverySource(label);
    return TryJoinBaseSub(base, sub, out, tried, imageAllowed);
}

// An installation root: the folder itself (an image there counts), then the
// usual sub-folders of an install.
static bool TryInstallRoot(const char* base, const char* name, char* out, DiscoveryTried* tried) {
    // Images are accepted only in the root itself; these sub-folders must hold the marker as a
    // loose file. With name "binary" the labels read "next to the binary" and "next to the binary,
    // Common/".
    static const char* const kSubs[] = {"Common", "data", "game"};
    char label[64];
    snprintf(label, sizeof label, "next to the %s", name);
    if (TryLabelled(label, base, "", out, tried, true)) return true;
    for (const char* sub : kSubs) {
        snprintf(label, sizeof label, "next to the %s, %s/", name, sub);
        if (TryLabelled(label, base, sub, out, tried, false)) return true;
    }
    return false;
}

// The folder named by the user, or its Common/ sub-folder; nothing else.
static bool TryNamed(const char* label, const char* folder, char* out, DiscoveryTried* tried) {
    char labelCommon[64];
    snprintf(labelCommon, sizeof labelCommon, "%s, Common/", label);
    // The order matters: || stops at the first match, so the label left behind belongs to the
    // folder that was found. Unlike an install root, the Common/ folder may hold an image here.
    return TryLabelled(label, folder, "", out, tried, true) || TryLabelled(labelCommon, folder, "Common", out, tried, true);
}

// Takes the game-data flags out of the argument list. named = the first
// "--game-dir"/"--data-dir" that has a value.
static void TakeGameDirArgs(int* argc, char** argv, std::string* named, bool* haveNamed, bool* pick) {
    // Compacts argv in place. From "zarnix --game-dir /a -x --data-dir /b" it leaves "zarnix -x"
    // with *argc 2 and named "/a". Slot 0, the program name, is never examined.
    if (!argc || !argv || *argc < 2) return;
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        const char* a = argv[i];
        // The argument after the flag is taken as its value whatever it looks like. A flag in last
        // place has no value, so it fails this test and stays in the list.
        if (a && (Files_EqualsNoCase(a, "--game-dir") || Files_EqualsNoCase(a, "--data-dir")) && i + 1 < *argc) {
            if (!*haveNamed) { *named = argv[i + 1] ? argv[i + 1] : ""; *haveNamed = true; }
            i++;
            continue;
        }
        if (a && Files_EqualsNoCase(a, "--pick-game-dir")) { *pick = true; continue; }
        argv[kept++] = argv[i];
    }
    *argc = kept;
    // kept never exceeds the old *argc, so this lands at the latest on the slot of the terminating
    // null that a standard argv has.
    argv[kept] = nullptr;
}

// Inside an AppImage: only when this program is the one inside the bundle.
static bool TryBundle(char* out, DiscoveryTried* tried) {
    // Environment variables pass to child processes, so a program started from some other AppImage
    // sees that bundle's APPIMAGE. The comparison with APPDIR below tells the two cases apart.
    const char* image = getenv("APPIMAGE");
    if (!image || !*image) return false;
    const char* appdir = getenv("APPDIR");
    const char* base = g_platform.GetBasePath ? g_platform.GetBasePath() : nullptr;
    bool inside = false;
    if (appdir && *appdir && base && *base) {
        size_t n = strlen(appdir);
        // The prefix must end at a path component: with APPDIR "/tmp/app", a base of
        // "/tmp/app/usr/" is inside but "/tmp/app2/" is not. The last test covers an APPDIR that
        // itself ends in a separator.
        inside = !strncmp(base, appdir, n) && (base[n] == 0 || IsSep(base[n]) || IsSep(appdir[n - 1]));
    }
    if (!inside) {
        Log_Info("Bundle: $APPIMAGE is set but this executable is not the one inside it; ignoring it");
        return false;
    }
    const char* lastSep = nullptr;
    for (const char* p = image; *p; p++)
        if (IsSep(*p)) lastSep = p;
    // The length includes the last separator: "/home/u/zarn.AppImage" gives 8, for "/home/u/".
    size_t len = lastSep ? (size_t)(lastSep - image + 1) : 0;
    // A bundle named without a folder names no place to look: its sub-folders
    // would be searched relative to wherever the program was started.
    if (len == 0) return false;
    if (len >= (size_t)kPathBuf) {
        Log_Warn("Bundle: the folder holding '%s' is too long to hold (>= %d); not probing it for game data", image, kPathBuf);
        return false;
    }
    char folder[kPathBuf];
    memcpy(folder, image, len);
    folder[len] = 0;
    return TryInstallRoot(folder, "AppImage", out, tried);
}

// text with trailing separators removed and its last component cut off, plus a
// '/'; false when no separator is left (out empty).
static bool ParentOf(char* text, char* out) {
    size_t n = strlen(text);
    while (n > 0 && IsSep(text[n - 1])) text[--n] = 0;
    while (n > 0 && !IsSep(text[n - 1])) n--;
    out[0] = 0;
    if (n == 0) return false;
    text[n - 1] = 0;   // the text before the last separator
    // "/a/b/" leaves text "/a" and out "/a/". The next call cuts "/a" to nothing and returns true
    // with out empty, so the root folder is never offered; the call after that returns false.
    // Callers must check out as well as the result.
    if (*text) Files_BuildPath(out, "%s/", text);
    return true;
}

static bool TryParentWalk(const char* cwd, char* out, DiscoveryTried* tried) {
    char text[kPathBuf], parent[kPathBuf];
    // Fits because SearchPlaces passes a cwd that WithSeparator has already limited to 255
    // characters. A copy is needed since ParentOf cuts its text argument.
    memcpy(text, cwd, strlen(cwd) + 1);
    Res_SetDiscoverySource("parent walk");
    for (int i = 0; i < kParentWalkMax; i++) {
        // Each call shortens text by one component, which is what moves the walk upwards. It ends
        // after eight levels or when no separator is left.
        if (!ParentOf(text, parent)) break;
        if (*parent && Discovery_NormalizeAndTry(parent, out, tried, false)) return true;
    }
    return false;
}

static bool TryBesideWorkingDir(const char* cwd, char* out, DiscoveryTried* tried) {
    char candidate[kPathBuf];
    Res_SetDiscoverySource("working directory, data/");
    // "data" is pasted straight onto cwd, so cwd must end in a separator. In the two tries below,
    // the ".." stays in the path as written and is left for the file system to resolve.
    if (Files_BuildPath(candidate, "%s%s%s", cwd, "data", "/") && Discovery_NormalizeAndTry(candidate, out, tried, false)) return true;
    Res_SetDiscoverySource("../ZARN/ beside the working directory");
    if (Files_BuildPath(candidate, "%s..%s%s%s", cwd, "/", "ZARN", "/") && Discovery_NormalizeAndTry(candidate, out, tried, false)) return true;
    Res_SetDiscoverySource("../game/ beside the working directory");
    return Files_BuildPath(candidate, "%s..%s%s%s", cwd, "/", "game", "/") && Discovery_NormalizeAndTry(candidate, out, tried, false);
}

// Other installations beside the working directory, in listing order.
static bool TrySiblings(const char* cwd, char* out, DiscoveryTried* tried) {
    static const char* const kSubs[] = {"CommonClassic", "common", "Common", "Classic"};
    Res_SetDiscoverySource("sibling scan");
    char text[kPathBuf], parent[kPathBuf];
    memcpy(text, cwd, strlen(cwd) + 1);
    ParentOf(text, parent);
    // A working directory directly under the root has an empty parent here, so no scan takes
    // place.
    DIR* d = *parent ? opendir(parent) : nullptr;
    if (!d) return false;
    bool found = false;
    int probed = 0;
    for (int read = 0; !found && probed < kSiblingFoldersMax && read < kSiblingEntriesMax; read++) {
        struct dirent* e = readdir(d);
        if (!e) break;
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        char folder[kPathBuf];
        struct stat st;
        // stat follows symbolic links, so a link to a folder counts as one. Entries that are no
        // folder, or whose path is too long, are skipped without using up the folder limit.
        if (!Files_BuildPath(folder, "%s%s", parent, e->d_name) || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Up to five candidates per folder: the folder itself, then four sub-folders. The found
        // checks stop further probes after a match, so out keeps the first one. The working
        // directory is among the entries too and counts towards the limit, even if its path was
        // tried earlier.
        if (TryJoinBaseSub(folder, "", out, tried, false)) found = true;
        for (const char* sub : kSubs)
            if (!found && TryJoinBaseSub(folder, sub, out, tried, false)) found = true;
        probed++;
    }
    closedir(d);
    if (found) {
        Log_Warn("RES_DISCOVERY: no game data in the folder this was run from. Using a neighbouring install: %s", out);
        Log_Warn("Name the one you want with --game-dir if that is not it.");
    }
    return found;
}

static bool SearchPlaces(char* out, int* argc, char** argv, DiscoveryTried* tried) {
    std::string named;
    bool haveNamed = false, pick = false;
    TakeGameDirArgs(argc, argv, &named, &haveNamed, &pick);

    // A folder named on the command line outranks the environment variable, and either one settles
    // the search, found or not. An empty --game-dir value still counts as named, whereas an empty
    // ZARN_GAME_DIR counts as unset.
    if (haveNamed) {
        if (TryNamed("--game-dir", named.c_str(), out, tried)) return true;
        Log_Error("RES_DISCOVERY: --game-dir '%s' does not hold the game data: no %s in it, nor in a Common/ inside it.",
                  named.c_str(), kGameDataMarker);
        Log_Error("Point it at the folder with the HQR files, or at the install that contains it. Refusing to boot a different install instead.");
        return false;
    }
    const char* env = getenv("ZARN_GAME_DIR");
    if (env && *env) {
        if (TryNamed("ZARN_GAME_DIR", env, out, tried)) return true;
        Log_Error("RES_DISCOVERY: ZARN_GAME_DIR '%s' does not hold the game data: no %s in it, nor in a Common/ inside it.",
                  env, kGameDataMarker);
        Log_Error("Point it at the folder with the HQR files, or unset it. Refusing to boot a different install instead.");
        return false;
    }
    // Tested after the two named sources, so --pick-game-dir has no effect when either of them is
    // given.
    if (pick) {
        Log_Info("RES_DISCOVERY: --pick-game-dir set; skipping persisted and auto-discovery probes.");
        return false;
    }

    char remembered[kPathBuf];
    // A remembered folder that no longer holds the data only causes a warning; unlike a named
    // folder, it doesn't end the search. Only the folder itself is tried, not a Common/ inside it.
    if (ReadPersistedGameDir(remembered)) {
        if (TryLabelled(kPersistedName, remembered, "", out, tried, true)) return true;
        Log_Warn("RES_DISCOVERY: saved game-data path %s no longer valid, re-prompting via picker", remembered);
    }
    if (TryBundle(out, tried)) return true;

    const char* base = g_platform.GetBasePath ? g_platform.GetBasePath() : nullptr;
    if (base && *base && TryInstallRoot(base, "binary", out, tried)) return true;

    char cwdRaw[kPathBuf], cwd[kPathBuf] = "";
    GetCurrentRunningDir(cwdRaw);
    // From here on cwd either ends in a separator or is empty, and empty skips every step based on
    // the working directory.
    if (!WithSeparator(cwd, cwdRaw)) cwd[0] = 0;
    if (*cwd) {
        if (TryLabelled("working directory", cwd, "", out, tried, true)) return true;
        if (TryLabelled("working directory, Common/", cwd, "Common", out, tried, false)) return true;
    }

    // Fixed shared-storage folders on Android. The storage roots further down are checked for the
    // loose marker only, not for images.
    if (TryLabelled("/sdcard/zarnix", "/sdcard/zarnix", "", out, tried, true)) return true;
    if (TryLabelled("/storage/emulated/0/zarnix", "/storage/emulated/0/zarnix", "", out, tried, true)) return true;
    if (TryLabelled("/sdcard", "/sdcard/", "", out, tried, false)) return true;
    if (TryLabelled("/storage/emulated/0", "/storage/emulated/0/", "", out, tried, false)) return true;

    // The loosest guesses come last and accept loose files only, so any more definite place wins
    // over a neighbouring install.
    if (*cwd) {
        if (TryParentWalk(cwd, out, tried)) return true;
        if (TryBesideWorkingDir(cwd, out, tried)) return true;
        if (TrySiblings(cwd, out, tried)) return true;
    }

    Log_Error("No valid game data directory (need %s). Tried %d path(s).", kGameDataMarker, tried->count);
    for (int i = 0; i < tried->count; i++) Log_Error("  - %s", tried->paths[i]);
    Log_Error("Hints: set ZARN_GAME_DIR to your install folder, or pass --game-dir <path>.");
    Log_Error("The path is the folder holding the HQR files, often Common/.");
    Log_Error("This is a source port: it needs the retail game files, which it does not ship. See README.txt.");
    return false;
}

// For callers that need the flags gone from argv without searching: the values are parsed and
// dropped.
void Res_TakeGameDirArgs(int* argc, char** argv) {
    std::string named;
    bool haveNamed = false, pick = false;
    TakeGameDirArgs(argc, argv, &named, &haveNamed, &pick);
}

bool ResolveGameDataDir(char* out, int* argc, char** argv) {
    auto tried = std::make_unique<DiscoveryTried>();
    tried->count = 0;
    // The search fills a local buffer, so out keeps its contents when nothing is found. The
    // game-data flags are removed from argv in either case.
    char found[kPathBuf];
    if (!SearchPlaces(found, argc, argv, tried.get())) return false;
    memcpy(out, found, kPathBuf);
    return true;
}

// --- The folder picker ---

static void ShowMessage(int kind, const char* title, const char* text) {
    if (g_platform.MessageBox) g_platform.MessageBox(kind, title, text);
}

// PICK_NONE covers a cancelled dialog and a choice that is blank after trimming; PICK_UNAVAILABLE
// covers a dialog that couldn't start or that reported an error.
enum PickResult { PICK_CHOSEN, PICK_NONE, PICK_UNAVAILABLE };

// One folder dialog, waited for while the events keep flowing. choice gets the
// picked folder with trailing blanks and line breaks removed.
static PickResult RunFolderDialog(const char* startFolder, std::string* choice) {
    FolderDialog* dlg = nullptr;
    // All three callbacks are required before a dialog is begun: without polling or ending, an
    // opened one could not be finished.
    if (g_platform.BeginFolderDialog && g_platform.PollFolderDialog && g_platform.EndFolderDialog)
        dlg = g_platform.BeginFolderDialog(startFolder);
    if (!dlg) {
        Log_Warn("RES_PICKER: folder dialog failed: %s", Platform_ErrorText());
        return PICK_UNAVAILABLE;
    }
    const char* path = nullptr;
    int status;
    // Zero means the dialog is still open. After the loop, 1 is a choice, 2 a cancel, and any
    // other value an error.
    while ((status = g_platform.PollFolderDialog(dlg, &path)) == 0) {
        if (g_platform.PumpEvents) g_platform.PumpEvents();
        if (g_platform.Delay) g_platform.Delay(kPickerPollMs);
        path = nullptr;
    }
    PickResult result = PICK_NONE;
    if (status == 1 && path && *path) {
        Log_Debug("RES_PICKER: folder dialog path='%s' (len=%zu)", path, strlen(path));
        // Copied before EndFolderDialog below, so the result doesn't depend on path outliving the
        // dialog.
        choice->assign(path);
        while (!choice->empty() && strchr("\t\n\r ", choice->back())) choice->pop_back();
        if (!choice->empty()) result = PICK_CHOSEN;
    } else if (status == 1 || status == 2) {
        Log_Debug("RES_PICKER: folder dialog cancelled");
    } else {
        Log_Warn("RES_PICKER: folder dialog failed: %s", Platform_ErrorText());
        result = PICK_UNAVAILABLE;
    }
    g_platform.EndFolderDialog(dlg);
    return result;
}

// Asks again after each wrong folder, without limit; only a valid pick, a cancel or a missing
// dialog ends it. out is written only on a valid pick. It neither stores the choice nor changes
// the discovery label.
bool PromptForResDir(char* out) {
    Log_Info("RES_PICKER: showing 'data not found' message + folder picker...");
    ShowMessage(0, "Game data folder not found", kPickerMsgDataNotFound);
    const char* home = g_platform.HomePath ? g_platform.HomePath() : nullptr;
    std::string startFolder = home ? home : "";

    for (;;) {
        std::string choice;
        PickResult r = RunFolderDialog(startFolder.empty() ? nullptr : startFolder.c_str(), &choice);
        if (r == PICK_NONE) {
            Log_Info("RES_PICKER: cancelled");
            return false;
        }
        if (r == PICK_UNAVAILABLE) {
            Log_Warn("RES_PICKER: dialog backend unavailable");
            ShowMessage(1, "Couldn't open folder picker", kPickerMsgNoPicker);
            return false;
        }
        // A folder too long to hold is refused like any other wrong folder.
        char folder[kPathBuf];
        // Calls HoldsMarker directly instead of going through the tried list, so a folder the
        // search already rejected can be picked once the files are there. Images count here.
        if (choice.size() < (size_t)kPathBuf && WithSeparator(folder, choice.c_str()) && HoldsMarker(folder, true)) {
            Log_Info("RES_PICKER: picked %s", folder);
            memcpy(out, folder, kPathBuf);
            return true;
        }
        Log_Warn("RES_PICKER: invalid (%s) - re-prompting", choice.c_str());
        ShowMessage(1, "Game data not found", kPickerMsgInvalidPick);
    }
}

// --- The remembered folder ---

// The whole file is replaced or left as it was: a half-written remembered
// folder would send the next run somewhere else.
static bool WriteFileAtomic(const char* target, const char* bytes, size_t n) {
    // Zero means the open failed. Once open, the handle must end in exactly one of abort or
    // commit, so a new exit path here needs one of them.
    s32 fd = OpenWriteAtomic(target);
    if (!fd) return false;
    if (!WriteFully(fd, bytes, (u32)n)) {
        AbortWriteAtomic(fd);
        return false;
    }
    return CommitWriteAtomic(fd) == 1;
}

static bool PersistedPath(char* file) {
    char userDir[kPathBuf];
    GetDefaultUserDir(userDir);
    if (!*userDir) return false;
    // No separator is added between the two parts, so the user directory must already end in one.
    return Files_BuildPath(file, "%s%s", userDir, kPersistedName) && *file;
}

// A relative folder is taken from the working directory, which the next run
// may not share: the remembered folder is always absolute.
static bool AbsoluteFolder(char* out, const char* path) {
    // A leading backslash counts as absolute too, because IsSep accepts both separators.
    if (IsSep(path[0])) return Files_BuildPath(out, "%s", path) && *out;
    char cwd[kPathBuf];
    GetCurrentRunningDir(cwd);
    if (!*cwd) return false;
    const char* sep = IsSep(cwd[strlen(cwd) - 1]) ? "" : "/";
    // One leading "./" is dropped: in "/home/u", "./zarn" becomes "/home/u/zarn". Other dot parts
    // stay, so "../zarn" becomes "/home/u/../zarn".
    const char* rest = (path[0] == '.' && IsSep(path[1])) ? path + 2 : path;
    return Files_BuildPath(out, "%s%s%s", cwd, sep, rest) && *out;
}

bool WritePersistedGameDir(const char* path) {
    char file[kPathBuf], folder[kPathBuf];
    if (!path || !PersistedPath(file)) return false;
    if (!AbsoluteFolder(folder, path)) {
        Log_Warn("RES_DISCOVERY: could not write %s: no absolute path for %s", file, path);
        return false;
    }
    // One path and a newline; ReadPersistedGameDir reads just the first line and strips its
    // ending.
    std::string line = std::string(folder) + "\n";
    if (!WriteFileAtomic(file, line.data(), line.size())) {
        Log_Warn("RES_DISCOVERY: could not write %s", file);
        return false;
    }
    return true;
}

bool ReadPersistedGameDir(char* out) {
    char file[kPathBuf];
    if (!PersistedPath(file)) return false;
    // Read only when it is a regular file: a named pipe or a device there
    // would hold start-up for as long as nothing writes to it.
    FILE* f = Files_OpenStream(file);
    if (!f) return false;
    char* line = nullptr;
    size_t cap = 0;
    // getline allocates and grows the buffer itself and returns -1 on an empty file, which falls
    // through to the false result. The buffer has to be freed even then.
    ssize_t n = getline(&line, &cap, f);
    fclose(f);
    bool ok = false;
    if (n > 0) {
        while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = 0;
        // A line too long to hold names no folder we could use: never cut it.
        if (n > 0 && n < kPathBuf) {
            // n is at most 255 here, so with the terminator the copy fills no more than the 256
            // bytes of out. out is untouched on every false return.
            memcpy(out, line, (size_t)n + 1);
            ok = true;
        }
    }
    free(line);
    return ok;
}

// Must run after the search, since it relies on the user-input flag set there. A profile with no
// remembered folder is bound to the named one unasked; one already bound elsewhere moves only with
// bindAsked. Without a profile, a user-named source or a usable path, nothing is written.
void Res_BindProfileGameDir(const char* named, bool bindAsked) {
    const char* profile = directoriesProfile;
    char folder[kPathBuf] = "";
    // Made absolute before comparing, since the remembered folder is stored that way. Failure
    // leaves it empty, which the next test treats as no folder named.
    if (named && *named && !AbsoluteFolder(folder, named)) folder[0] = 0;
    if (!*profile || !s_resolvedFromUserInput || !*folder) {
        if (bindAsked)
            Log_Warn("--bind-game-dir needs a named profile (--profile) and a folder you named (--game-dir or ZARN_GAME_DIR); nothing was bound");
        return;
    }
    char remembered[kPathBuf];
    if (!ReadPersistedGameDir(remembered)) {
        if (WritePersistedGameDir(folder)) Log_Info("Profile    '%s' now points at %s", profile, folder);
        else Log_Warn("Profile    '%s' does not point at %s: it could not be written", profile, folder);
        return;
    }
    // A plain text comparison: "/a/zarn" and "/a/zarn/" count as different folders.
    if (!strcmp(remembered, folder)) return;
    if (!bindAsked) {
        Log_Info("Profile    '%s' stays bound to %s; this run uses %s (--bind-game-dir moves it)", profile, remembered, folder);
        return;
    }
    // The write replaces the file whole or not at all, so after a failure the old folder is still
    // the remembered one, as the warning says.
    if (WritePersistedGameDir(folder)) Log_Info("Profile    '%s' now points at %s", profile, folder);
    else Log_Warn("Profile    '%s' still points at %s: the move could not be written", profile, remembered);
}
