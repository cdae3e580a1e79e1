// The save folder a replay plays in. A session reads its save folder (the
// first launch, the main menu's rows, the save and load lists, a load) and
// writes into it (the menu's own save, the save list, the autosave, bug
// saves). Its replay must find the folder as the session did, and must not
// touch the player's: it plays in a folder of its own, made new in the
// recordings folder for the length of the replay and removed when it ends.
//
// The folder starts as the session's was when its recording began. The
// recording names that folder at its start with a digest of each save's name
// and bytes (the "savedigest" line its recorder ran there), so the saves of
// the player's folder whose digests make up that one digest are the ones the
// session found: those are copied in. A player's folder that no longer holds
// them gives what it has (all its saves as they are now), and the replay's
// own "savedigest" lines say where it differs, as they always did.
//
// The folder's name carries the run's process number: a run that died in a
// replay leaves its folder behind, and the next replay of any run removes
// the folders of runs that are gone.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "data/directories.h"
#include "devtools/devtools.h"
#include "devtools/recorder_internal.h"
#include "game/savenames.h"
#include "platform/newfile.h"

namespace {

constexpr char kPrefix[] = "replay-saves-";
// The start folder is looked for among this many subsets of the player's
// saves at most (a folder of a few dozen saves takes far fewer).
constexpr long kMostSubsets = 1L << 20;

std::string s_folder;   // the replay's save folder, with its '/'; empty when none

using Save = std::pair<std::string, u64>;

// What the recording says of the session's save folder: the folder's digest
// and save count at the start.
struct SessionFolder {
    bool known = false;
    u64 digest = 0;
    long count = 0;
};

bool parse_digest(const char* text, u64* out) {
    char* end = nullptr;
    if (strlen(text) != 16) return false;
    errno = 0;
    *out = strtoull(text, &end, 16);
    return errno == 0 && end && *end == 0;
}

SessionFolder read_session_folder(FILE* f, long streamStart, int format) {
    SessionFolder s;
    const long keep = ftell(f);
    fseek(f, streamStart, SEEK_SET);
    auto r = std::make_unique<RecRecord>();
    for (;;) {
        RecRead_Next(f, format, r.get());
        if (r->kind == RK_END || r->kind == RK_BAD || (r->kind == RK_CHUNK && r->chunkTooBig)) break;
        if (r->kind != RK_COMMAND || strncmp(r->text, "savedigest ", 11)) continue;
        const char* hex = r->text + 11;
        const char* blank = strchr(hex, ' ');
        if (!blank || !blank[1]) continue;
        const std::string digestText(hex, (size_t)(blank - hex));
        const char* what = blank + 1;
        u64 digest;
        if (strncmp(what, "* ", 2) || !parse_digest(digestText.c_str(), &digest)) continue;
        char* end = nullptr;
        const long count = strtol(what + 2, &end, 10);
        // The first folder line is the folder as the session began with it.
        if (end && *end == 0 && count >= 0) {
            s.known = true, s.digest = digest, s.count = count;
            break;
        }
    }
    fseek(f, keep, SEEK_SET);
    return s;
}

// The subset of the player's saves (in their order) whose folder digest is
// the session's; false when none is found.
bool find_start_saves(const std::vector<Save>& player, const SessionFolder& s, std::vector<Save>* out) {
    const long n = s.count, m = (long)player.size();
    if (n > m) return false;
    std::vector<long> pick((size_t)n);
    for (long i = 0; i < n; i++) pick[(size_t)i] = i;
    std::vector<Save> subset;
    for (long tried = 0; tried < kMostSubsets; tried++) {
        subset.clear();
        for (long i : pick) subset.push_back(player[(size_t)i]);
        if (save_folder_digest(subset) == s.digest) {
            *out = subset;
            return true;
        }
        // The next subset of n in order: the last index that can move moves,
        // the ones after it follow it.
        long i = n - 1;
        while (i >= 0 && pick[(size_t)i] == m - n + i) i--;
        if (i < 0) return false;
        pick[(size_t)i]++;
        for (long j = i + 1; j < n; j++) pick[(size_t)j] = pick[(size_t)j - 1] + 1;
    }
    return false;
}

// Copies the file at from into the new file at to; false when it is no
// readable regular file of a save's size, or cannot be written.
bool copy_file(const std::string& from, const std::string& to) {
    struct stat st;
    if (stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t)kRecChunkMax) return false;
    FILE* in = fopen(from.c_str(), "rb");
    if (!in) return false;
    std::vector<u8> bytes((size_t)st.st_size);
    const bool read = fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    fclose(in);
    if (!read) return false;
    FILE* out = NewFile_OpenStream(to.c_str(), 0666);
    if (!out) return false;
    const bool wrote = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (fclose(out) != 0 || !wrote) {
        remove(to.c_str());
        return false;
    }
    return true;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// Removes the folder and all in it; a link inside is removed, never followed.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

std::string recordings_folder() {
    char folder[kRecPath];
    GetRecordingsPath(folder, nullptr);
    if (folder[0]) AddDirIfNot(folder);
    return folder;
}

// The bug saves ("savebug", "loadbug") are in no list and in no digest of
// the folder: the player's are all there for the replay to load.
void copy_bug_saves(const std::string& player) {
    const std::string from = player + "bugs/", to = s_folder + "bugs/";
    DIR* d = opendir(from.c_str());
    if (!d) return;
    bool made = false;
    while (dirent* e = readdir(d)) {
        if (!IsSaveFileName(e->d_name)) continue;
        if (!made && mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) break;
        made = true;
        copy_file(from + e->d_name, to + e->d_name);
    }
    closedir(d);
}

}  // namespace

void replay_saves_remove_stale() {
    const std::string folder = recordings_folder();
    if (folder.empty()) return;
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    const size_t prefix = strlen(kPrefix);
    while (dirent* e = readdir(d)) {
        if (strncmp(e->d_name, kPrefix, prefix)) continue;
        char* end = nullptr;
        const long pid = strtol(e->d_name + prefix, &end, 10);
        if (!end || *end != '-' || pid <= 0) continue;
        const std::string path = folder + e->d_name;
        if (!s_folder.empty() && path + "/" == s_folder) continue;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // This run's own, or a run that is gone; another run's live replay keeps its folder.
        if (pid == (long)getpid() || (kill((pid_t)pid, 0) != 0 && errno == ESRCH)) stale.push_back(path);
    }
    closedir(d);
    for (const std::string& path : stale) remove_tree(path);
}

bool replay_saves_open(FILE* f, long streamStart, int format) {
    replay_saves_close();
    replay_saves_remove_stale();
    const std::string recordings = recordings_folder();
    char made[kRecPath * 2];
    snprintf(made, sizeof made, "%s%s%ld-XXXXXX", recordings.c_str(), kPrefix, (long)getpid());
    // mkdtemp makes the folder new, readable by the player alone. Its
    // saves' paths must fit too: a few dozen characters are kept for them.
    const char* why = recordings.empty()                               ? "no recordings folder"
                      : strlen(made) + 64 > (size_t)kRecPath           ? "its path would be too long"
                      : !mkdtemp(made)                                 ? strerror(errno)
                                                                       : nullptr;
    if (why) {
        fprintf(stderr,
                "[rec] cannot make the replay's own save folder in %s: %s; the replay reads your saves and writes "
                "none\n",
                recordings.c_str(), why);
        return false;
    }
    s_folder = std::string(made) + "/";
    char playerFolder[kRecPath];
    GetPlayerSavePath(playerFolder);
    const std::string player = playerFolder;
    std::vector<Save> mine;
    for (const std::string& name : player.empty() ? std::vector<std::string>() : save_folder_files(player)) {
        u64 digest;
        if (save_file_digest(player + name, &digest)) mine.emplace_back(name, digest);
    }
    const SessionFolder session = read_session_folder(f, streamStart, format);
    std::vector<Save> start;
    if (!session.known) {
        start = mine;
        fprintf(stderr,
                "[rec] the replay plays in a save folder of its own: the recording does not say what the session's "
                "held, so all %d of your saves are copied in\n",
                (int)mine.size());
    } else if (find_start_saves(mine, session, &start)) {
        fprintf(stderr,
                "[rec] the replay plays in a save folder of its own, as the session's was at its start: %d of your "
                "saves copied in\n",
                (int)start.size());
    } else {
        // The player's saves as they are now: the nearest the replay can come
        // to the session's folder (a session that saved over a save it began
        // with left only its own later version). Where one differs from the
        // session's, the replay says so where it reads it.
        start = mine;
        fprintf(stderr,
                "[rec] the replay plays in a save folder of its own, but yours no longer holds the %ld save(s) the "
                "session began with: all %d of yours are copied in, and the replay may diverge\n",
                session.count, (int)start.size());
    }
    for (const Save& s : start)
        if (!copy_file(player + s.first, s_folder + s.first))
            fprintf(stderr, "[rec] could not copy your save %s into the replay's save folder\n", s.first.c_str());
    if (!player.empty()) copy_bug_saves(player);
    if (!Directories_SetSaveFolderOverride(s_folder.c_str())) {
        remove_tree(made);
        s_folder.clear();
        return false;
    }
    return true;
}

void replay_saves_close() {
    if (s_folder.empty()) return;
    Directories_SetSaveFolderOverride(nullptr);
    std::string folder = s_folder;
    folder.pop_back();
    remove_tree(folder);
    s_folder.clear();
}

bool replay_saves_active() { return !s_folder.empty(); }
int Record_ReplayHasOwnSaves() { return replay_saves_active() ? 1 : 0; }
