// Required-asset check, run once at start-up after the configuration is read.
#include "data/assets.h"
#include "data/directories.h"
#include "data/files.h"
#include "platform/log.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

const char* const kRequiredHqr[9] = {"ress.hqr", "sprites.hqr", "spriraw.hqr", "anim.hqr", "body.hqr",
                                     "objfix.hqr", "text.hqr", "samples.hqr", "anim3ds.hqr"};
const char* const kOptionalHqr[4] = {"holomap.hqr", "scene.hqr", "screen.hqr", "zrn_bkg.hqr"};
// The optional archives without which the program runs (its menus, its
// movies) but no game can start: a game's first steps read them.
const char* const kGameStartHqr[3] = {"holomap.hqr", "scene.hqr", "zrn_bkg.hqr"};
const char* const kVoiceLangs[6] = {"EN_", "FR_", "DE_", "SP_", "IT_", "PO_"};

namespace {

constexpr char kMovieBank[] = "video.hqr";

// A game-data folder, found once; kept together with the game-data folder it
// was found in, so that it follows that folder if it is ever set again.
struct KeptFolder {
    const char* name;
    char base[256];
    char path[256];
};
KeptFolder s_movieFolder{"video/", "", ""};
KeptFolder s_jingleFolder{"music/", "", ""};
KeptFolder s_voiceFolder{"vox/", "", ""};

const char* folder_of(KeptFolder& f) {
    if (!f.path[0] || strcmp(f.base, directoriesResDir) != 0) {
        snprintf(f.base, sizeof f.base, "%s", directoriesResDir);
        DiscoverEndingAndAppend(f.path, directoriesResDir, f.name);
    }
    return f.path;
}

void path_in(char* out, KeptFolder& f, const char* name) {
    const char* folder = folder_of(f);
    if (!name || !*name) { snprintf(out, 256, "%s", folder); return; }
    DiscoverEndingAndAppend(out, folder, name);
}

bool present(KeptFolder& f, const char* name) {
    char path[256];
    path_in(path, f, name);
    return FileSize(path) != 0;
}

// A file that is there but is no regular file (a named pipe, a device, a
// folder) is never read: it is named as what it is, not as missing. False when
// the path holds no such thing.
bool told_not_regular(const char* path, bool required) {
    const char* kind = Files_NotRegularKind(path);
    if (!kind) return false;
    if (required) Log_Error("required asset unreadable: %s is %s, not a regular file", path, kind);
    else Log_Warn("optional asset unreadable: %s is %s, not a regular file", path, kind);
    return true;
}

}  // namespace

void GetMoviePath(char* out, const char* name) { path_in(out, s_movieFolder, name); }
void GetJinglePath(char* out, const char* name) { path_in(out, s_jingleFolder, name); }

const char* shippedName(const char* name) {
    static char s_name[64];
    size_t i = 0;
    for (; name && name[i] && i < sizeof s_name - 1; i++) {
        char c = name[i];
        s_name[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    s_name[i] = 0;
    return s_name;
}

int AssetPreflight() {
    int required = 0, optional = 0;
    char path[256];
    for (const char* name : kRequiredHqr) {
        DiscoverEndingAndAppend(path, directoriesResDir, name);
        if (FileSize(path) == 0) {
            if (!told_not_regular(path, true)) Log_Error("missing required asset: %s", shippedName(name));
            required++;
        }
    }
    if (!present(s_movieFolder, kMovieBank)) {
        Log_Error("missing required asset: %s in video/", shippedName(kMovieBank));
        required++;
    }
    for (const char* name : kOptionalHqr) {
        DiscoverEndingAndAppend(path, directoriesResDir, name);
        if (FileSize(path) == 0) {
            if (told_not_regular(path, false)) {
            } else if (std::find(std::begin(kGameStartHqr), std::end(kGameStartHqr), std::string(name)) !=
                       std::end(kGameStartHqr)) {
                Log_Warn("optional asset missing: %s (no game can start without it)", shippedName(name));
            } else {
                Log_Warn("optional asset missing: %s", shippedName(name));
            }
            optional++;
        }
    }
    if (!ExistsFileOrDir(folder_of(s_jingleFolder))) {
        Log_Warn("optional asset missing: music/ (no music)");
        optional++;
    }
    if (!ExistsFileOrDir(folder_of(s_voiceFolder))) {
        Log_Warn("optional asset missing: vox/ (no voices)");
        optional++;
    } else {
        for (const char* lang : kVoiceLangs) {
            char bank[32];
            snprintf(bank, sizeof bank, "%sgam.VOX", lang);
            if (!present(s_voiceFolder, bank)) continue;
            snprintf(bank, sizeof bank, "%s000.VOX", lang);
            if (present(s_voiceFolder, bank)) continue;
            Log_Warn("voice data incomplete: %s per-scene banks missing (<lang>000.VOX ...) -- in-game dialogue will be silent",
                     lang);
            optional++;
        }
    }
    if (required + optional == 0) Log_Info("Assets     all present");
    else Log_Info("Assets     %d missing (%d required)", required + optional, required);
    return required;
}
