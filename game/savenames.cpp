// Save names: file names made from player names, the list of saved games,
// automatic-save names and the two fixed files "current.zrn" and "autosave.zrn".
#include "game/savenames.h"
#include "data/directories.h"
#include "data/files.h"
#include "data/settings_vars.h"
#include "game/savefile.h"
#include "platform/log.h"
#include "platform/timer.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <ctime>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Works out which file a game is saved to and under which name, passing the result on through the
// globals PlayerName and GamePathname. Listing and searching read the name stored inside each
// save, so a file name never has to be turned back into a player name. Renaming an automatic save
// takes two steps: RefreshAutoSaveName picks the new path and remembers the old one in
// OldGamePathname, then FinishSaveRename must run after the save attempt to delete or forget it.
// The fixed files borrow the same globals for one save and then put them back.
char OldGamePathname[256];
s32 FirstGame;

// Code page 850 0x80..0xFF folded to plain letters; "" = not a letter.
const char* const kCp850Fold[128] = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",       // 80
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "o", "", "O", "", "f",      // 90
    "a", "i", "o", "u", "n", "N", "", "", "", "", "", "", "", "", "", "",                // A0
    "", "", "", "", "", "A", "A", "A", "", "", "", "", "", "", "", "",                   // B0
    "", "", "", "", "", "", "a", "A", "", "", "", "", "", "", "", "",                    // C0
    "d", "D", "E", "E", "E", "i", "I", "I", "I", "", "", "", "", "", "I", "",            // D0
    "O", "ss", "O", "O", "o", "O", "", "th", "TH", "U", "U", "U", "y", "Y", "", "",      // E0
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",                      // F0
};

namespace {

constexpr int kMaxBase = 99;
// PlayerGameList never returns more than this, the automatic save included, so names needs this
// many entries and text this many slots of kSaveMaxName + 1 bytes.
constexpr int kMaxListed = 2818;

bool Exists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool ContainsNoCase(const char* hay, const char* needle) {
    const size_t n = strlen(needle);
    for (const char* p = hay; *p; p++)
        if (!strncasecmp(p, needle, n)) return true;
    return false;
}

}  // namespace

bool IsSaveFileName(const char* name) {
    const size_t n = strlen(name);
    // The length test comes first so that the subtraction stays inside the string; it also rejects
    // a file named just ".zrn".
    return n > 4 && !strcasecmp(name + n - 4, ".zrn");
}

void CleanPlayerName(char* name) {
    char* out = name;
    for (const char* p = name; *p; p++)
        if ((u8)*p >= 32) *out++ = *p;
    *out = 0;
}

namespace {

// The save list's order: names compared ignoring case.
int ByNameIgnoringCase(const void* a, const void* b) {
    return strcasecmp(*(const char* const*)a, *(const char* const*)b);
}

// The player name stored in a save file: up to its terminator, at most 100
// characters; false for a file that is not a save or ends before the name does.
bool ReadPlayerName(const char* path, char* out, size_t outSize) {
    // The name starts at byte 5 of the file. The buffer holds those 5 bytes, 100 characters and
    // the terminator, so a longer name shows no terminator and is refused. An empty name is
    // accepted. out is written only once the file has passed these tests.
    const s32 h = OpenRead(path);
    if (!h) return false;
    u8 head[5 + kSaveMaxName + 1];
    const s32 got = Read(h, head, sizeof head);
    Close(h);
    if (got < 6) return false;
    const u8* end = (const u8*)memchr(head + 5, 0, (size_t)got - 5);
    if (!end) return false;
    snprintf(out, outSize, "%.*s", (int)(end - head - 5), (const char*)head + 5);
    CleanPlayerName(out);
    return true;
}

bool IsReservedDevice(const char* base) {
    // Only the part before the first dot counts, so "nul.old" is reserved as well as "NUL", while
    // "null" is not.
    const char* dot = strchr(base, '.');
    const size_t len = dot ? (size_t)(dot - base) : strlen(base);
    static const char* const kThree[] = {"CON", "PRN", "AUX", "NUL"};
    if (len == 3)
        for (const char* d : kThree)
            if (!strncasecmp(base, d, 3)) return true;
    // COM1 to COM9 and LPT1 to LPT9 are reserved; "COM0" and "COM10" pass.
    if (len == 4 && (!strncasecmp(base, "COM", 3) || !strncasecmp(base, "LPT", 3)) && base[3] >= '1' && base[3] <= '9')
        return true;
    return false;
}

// Gives the folder alone. Callers append a file name directly, so they rely on it ending with a
// separator.
void SaveFolder(char* out) { GetSavePath(out, nullptr); }

}  // namespace

void MakeSaveBaseName(const char* name, char* out) {
    std::string b;
    for (const u8* p = (const u8*)name; *p && (int)b.size() < kMaxBase; p++) {
        const u8 c = *p;
        if (c >= 0x80) {
            const char* f = kCp850Fold[c - 0x80];
            // Signs without a letter become "_". A two-letter fold is cut at the limit: with 98
            // characters already in b, "ae" adds just "a".
            if (!*f) b += '_';
            else b += std::string(f).substr(0, (size_t)(kMaxBase - (int)b.size()));
        } else if (c < 0x20 || c == 0x7F || strchr("<>:\"/\\|?*", c)) {
            b += '_';
        } else {
            b += (char)c;
        }
    }
    while (!b.empty() && (b.back() == ' ' || b.back() == '.')) b.pop_back();
    // Trailing spaces and dots are gone by now, so "..." ends up empty and becomes "save", and
    // "CON. " has become "CON" and gets its "_" below. That prefix can make 100 characters, hence
    // the 101 bytes of out.
    if (b.empty()) b = "save";
    if (IsReservedDevice(b.c_str())) b = "_" + b;
    snprintf(out, kMaxBase + 2, "%s", b.c_str());
}

void BuildSavePath(int unique, const char* keep) {
    char base[kMaxBase + 2], folder[256], file[kMaxBase + 16];
    MakeSaveBaseName(PlayerName, base);
    SaveFolder(folder);
    snprintf(file, sizeof file, "%s.ZRN", base);
    GetSavePath(file);
    // Without unique, an existing file of that name is simply the target. keep names a file that
    // may be overwritten although it exists, so a game can retain its own file instead of moving
    // to a numbered one.
    if (!unique || !Exists(GamePathname)) return;
    if (keep && *keep && !strcasecmp(GamePathname, keep)) return;
    // Numbering starts at 2: if "Ann.ZRN" is taken, "Ann (2).ZRN" is tried next, up to 99.
    for (int n = 2; n <= 99; n++) {
        snprintf(file, sizeof file, "%s (%d).ZRN", base, n);
        GetSavePath(file);
        if (!Exists(GamePathname) || (keep && *keep && !strcasecmp(GamePathname, keep))) return;
    }
}

int PlayerGameList(char** names, char* text, int flags) {
    char folder[256];
    SaveFolder(folder);
    int count = 0;
    char* put = text;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            if (count >= kMaxListed) {
                Log_Warn("Save       more saves than the list holds: the first %d are listed", kMaxListed);
                break;
            }
            if (!IsSaveFileName(e->d_name)) continue;
            char path[512];
            snprintf(path, sizeof path, "%s%s", folder, e->d_name);
            struct stat st;
            if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (ContainsNoCase(path, "autosave.zrn") || ContainsNoCase(path, "current.zrn")) continue;
            if (!ReadPlayerName(path, put, kSaveMaxName + 1)) continue;
            names[count++] = put;
            // The names are packed one after another in text, and names points into it, so text
            // must outlive the list. The length is measured after cleaning, which may have
            // shortened the name.
            put += strlen(put) + 1;
        }
        closedir(d);
    }
    // Sorting moves only the pointers. It happens before the automatic save is added, which
    // therefore always comes last, whatever its name.
    qsort(names, (size_t)count, sizeof(char*), ByNameIgnoringCase);
    // Bit 0 of flags leaves the automatic save out. When it is listed, PlayerName and GamePathname
    // are also switched to it, so a caller that needs the old values must keep them.
    if (!(flags & 1) && count < kMaxListed) {
        char path[256];
        GetSavePath(path, "autosave.zrn");
        char name[kSaveMaxName + 1];
        if (Exists(path) && ReadPlayerName(path, name, sizeof name)) {
            snprintf(GamePathname, sizeof GamePathname, "%s", path);
            snprintf(PlayerName, sizeof PlayerName, "%s", name);
            strcpy(put, name);
            names[count++] = put;
        }
    }
    return count;
}

int FindPlayerFile() {
    char folder[256];
    SaveFolder(folder);
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d)) {
            if (!IsSaveFileName(e->d_name)) continue;
            char path[512], name[kSaveMaxName + 1];
            snprintf(path, sizeof path, "%s%s", folder, e->d_name);
            struct stat st;
            // A path over 255 characters would be cut when copied to GamePathname, so such a file
            // is passed over.
            if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || strlen(path) > 255) continue;
            if (ReadPlayerName(path, name, sizeof name) && !strcasecmp(name, PlayerName)) {
                closedir(d);
                snprintf(GamePathname, sizeof GamePathname, "%s", path);
                return 1;
            }
        }
        closedir(d);
    }
    char path[256], name[kSaveMaxName + 1];
    GetSavePath(path, "autosave.zrn");
    if (!Exists(path)) return 0;
    // GamePathname names the automatic save from here on even when the player's name does not
    // match and the result is 0.
    snprintf(GamePathname, sizeof GamePathname, "%s", path);
    return ReadPlayerName(path, name, sizeof name) && !strcasecmp(name, PlayerName) ? 1 : 0;
}

int MakeAutoSaveName(char* out) {
    const time_t now = time(nullptr);
    struct tm local;
    char date[32];
    // The date must come out at exactly 19 characters, the length IsDatetimeReservedShape looks
    // for.
    if (!localtime_r(&now, &local) || strftime(date, sizeof date, "%Y-%m-%d %H-%M-%S", &local) != 19) return 0;
    std::string place;
    if (Island >= 0 && Island <= 11 && TabArrow[Island].Text > 0) {
        // Place names are read from text bank 2. The text is copied into place before the bank
        // held earlier is loaded again; -1 means there is none to bring back.
        const int bank = g_gameTextHooks.bankHeld ? g_gameTextHooks.bankHeld() : -1;
        GameText_LoadBank(2);
        const u8* text = g_gameTextHooks.text ? g_gameTextHooks.text(TabArrow[Island].Text) : nullptr;
        if (text) place = (const char*)text;
        if (bank >= 0) GameText_LoadBank(bank);
        if (!place.empty() && place.back() == '.') place.pop_back();
    }
    if (place.empty()) snprintf(out, kSaveMaxName, "%s", date);
    else snprintf(out, kSaveMaxName, "%.60s - %.19s", place.c_str(), date);
    return 1;
}

void RefreshAutoSaveName(const char* path) {
    char name[kSaveMaxName + 1];
    // The new name is used only if it differs from the current one and no save already bears it.
    // Otherwise the player keeps the old name and path, and no deletion is pending.
    if (MakeAutoSaveName(name) && strcasecmp(name, PlayerName)) {
        char before[sizeof PlayerName];
        memcpy(before, PlayerName, sizeof before);
        snprintf(PlayerName, sizeof PlayerName, "%s", name);
        // This search may change GamePathname, but both ways out set it again.
        if (!FindPlayerFile()) {
            BuildSavePath(1, path);
            snprintf(OldGamePathname, sizeof OldGamePathname, "%s", path);
            return;
        }
        memcpy(PlayerName, before, sizeof before);
    }
    snprintf(GamePathname, sizeof GamePathname, "%s", path);
    OldGamePathname[0] = 0;
}

void FinishSaveRename(int saved) {
    // The old file goes only after a successful save to a different path; if the save failed, it
    // is still the player's copy. The pending path is cleared in either case.
    if (saved && OldGamePathname[0] && strcasecmp(OldGamePathname, GamePathname) && FileSize(OldGamePathname) > 0 &&
        !Directories_ReplayKeepsOut("removing the renamed save", OldGamePathname))
        unlink(OldGamePathname);
    OldGamePathname[0] = 0;
}

int IsDatetimeReservedShape(const char* name) {
    const size_t len = strlen(name);
    const char* s;
    if (len == 19) s = name;
    else if (len >= 22 && !strncmp(name + len - 22, " - ", 3)) s = name + len - 19;
    else return 0;
    for (int i = 0; i < 19; i++) {
        const char want = i == 4 || i == 7 || i == 13 || i == 16 ? '-' : i == 10 ? ' ' : '0';
        if (want == '0' ? !isdigit((unsigned char)s[i]) : s[i] != want) return 0;
    }
    return 1;
}

int (*g_firstLaunchHook)(int folderSays);

int IsFirstGameLaunched() {
    // Only a 1 is remembered; while the answer is 0, each call reads the folder again.
    if (FirstGame == 0) {
        // Static because the text alone takes 2819 * 101 = 284719 bytes, a lot for the stack.
        static char* names[kMaxListed + 1];
        static char text[(kMaxListed + 1) * (kSaveMaxName + 1)];
        char path[256];
        GetSavePath(path, "current.zrn");
        int first = PlayerGameList(names, text, 0) == 0 && !Exists(path) ? 1 : 0;
        if (g_firstLaunchHook) first = g_firstLaunchHook(first);
        if (first) FirstGame = 1;
    }
    return FirstGame;
}

namespace {
// Saves the running game as one of the fixed files under a fixed player name
// and the current save version; the player's own name, save path and version
// are put back afterwards, and game time does not run while the file is written.
int SaveUnderFixedName(const char* file, const char* player) {
    SaveTimer();
    char name[sizeof PlayerName], path[sizeof GamePathname];
    // Whole buffers are copied, and they are put back whether or not SaveGame succeeds.
    memcpy(name, PlayerName, sizeof name);
    memcpy(path, GamePathname, sizeof path);
    const u8 version = NumVersion;
    GetSavePath(file);
    snprintf(PlayerName, sizeof PlayerName, "%s", player);
    NumVersion = kSaveVersion;
    const int ok = SaveGame(0);
    NumVersion = version;
    memcpy(PlayerName, name, sizeof name);
    memcpy(GamePathname, path, sizeof path);
    RestoreTimer();
    return ok;
}
}  // namespace

int CurrentSaveGame() {
    // Tested before anything is touched, so a refusal leaves the timer and the globals alone.
    if (DemoSlide || ListVarGame[157] > 0) return -1;
    return SaveUnderFixedName("current.zrn", "CURRENT");
}

// Entering a new scene saves the game as "autosave.zrn" (the scene frame has
// already ruled out the scenes and states that make none).
void SaveAutosave() { SaveUnderFixedName("autosave.zrn", "AUTOSAVE"); }
