// The music resolver: installations differ (WAV files, Ogg Vorbis replacements,
// files only inside a disc image, themes only as CD-DA tracks), so a request
// tries each source in a fixed order and starts the first that exists. A source
// that exists but cannot be played ends the search with a message.
#include "media/music_resolver.h"
#include "media/media.h"
#include "media/music_cd.h"
#include "media/music_ogg.h"
#include "media/music_stream.h"
#include "media/music_wav.h"
#include "data/discimage.h"
#include "data/files.h"
#include <SDL3/SDL.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include "platform/log.h"

// Turns one requested music path into a running stream. PlayStreamInternal stops the current
// music, then tries the WAV, an Ogg replacement, the WAV on the disc, the disc's audio tracks by
// position and by number, and last a cue's audio file. Each player opens its source and starts the
// producer, and FinishStream then makes the result audible under the requested path. The order of
// this table matters, because the position mapping counts missing themes along it.
const char* const THEME_NAMES[25] = {"TADPCM1",  "TADPCM2",  "TADPCM3",  "TADPCM4",  "TADPCM5",
                                     "JADPCM01", "TADPCM6",  "JADPCM02", "JADPCM03", "JADPCM04",
                                     "JADPCM05", "JADPCM06", "JADPCM07", "JADPCM08", "JADPCM09",
                                     "JADPCM10", "JADPCM11", "JADPCM12", "JADPCM13", "JADPCM14",
                                     "JADPCM15", "JADPCM16", "JADPCM17", "JADPCM18", "LOGADPCM"};
const char* const CD_TRACK_NAMES[6] = {"TADPCM2", "TADPCM3", "TADPCM4", "TADPCM5", "JADPCM01", "TADPCM6"};

namespace {

// Rows are added until the table is full and are not replaced; later paths are then resolved
// afresh on each request. OpenStream empties it.
constexpr int kPathCacheRows = 32;
struct PathCacheRow {
    char key[256];
    char value[256];
};
PathCacheRow s_pathCache[kPathCacheRows];
int s_pathCacheN;

// Which theme WAV files exist in one music folder, computed once per folder:
// the position mapping must not shift while the game runs.
bool s_cachedValid;
// One folder is remembered at a time, compared by exact spelling; a request from another folder
// replaces the snapshot.
char s_cachedDir[256];
bool s_cachedPresent[25];

bool IsSep(char c) { return c == '/' || c == '\\'; }

const char* LastSep(const char* path) {
    const char* last = nullptr;
    for (const char* p = path; *p; p++)
        if (IsSep(*p)) last = p;
    return last;
}

const char* FileName(const char* path) {
    const char* s = LastSep(path);
    return s ? s + 1 : path;
}

// Tests by opening, so a file that exists but cannot be opened counts as absent.
bool FileOpens(const char* path) {
    FILE* f = Files_OpenStream(path);
    if (!f) return false;
    fclose(f);
    return true;
}

// The folder part of path (through its last separator); false when none or too long.
bool FolderOf(const char* path, char* out) {
    const char* s = LastSep(path);
    // The copied part includes the separator and must leave one byte of the caller's 256 for the
    // terminator.
    if (!s || s - path + 1 > 255) return false;
    memcpy(out, path, (size_t)(s - path + 1));
    out[s - path + 1] = 0;
    return true;
}

bool Join(char* out, const char* dir, const char* name) {
    // snprintf returns the length it wanted to write, so a result of 256 or more means the path
    // was cut.
    return snprintf(out, 256, "%s%s", dir, name) < 256;
}

// Tries "stem.ogg" and "stem.OGG" for one spelling of the requested path.
bool OggCandidates(const char* path, char* out) {
    const size_t len = strlen(path);
    if (len > 255) return false;
    const char* name = FileName(path);
    // The dot is looked for in the file name alone, so a dot in a folder name does not cut the
    // path.
    const char* dot = strrchr(name, '.');
    for (const char* ext : {".ogg", ".OGG"}) {
        char cand[256];
        if (dot) {
            const size_t keep = (size_t)(dot - path);
            // Five bytes are added, the extension and its terminator, so at most 251 bytes of the
            // path can be kept.
            if (keep + 4 > 255) continue;
            memcpy(cand, path, keep);
            memcpy(cand + keep, ext, 5);
        } else {
            if (len > 251) continue;
            memcpy(cand, path, len);
            memcpy(cand + len, ext, 5);
        }
        if (FileOpens(cand)) {
            memcpy(out, cand, strlen(cand) + 1);
            return true;
        }
    }
    return false;
}

// The number of missing themes before the requested one, and how many are
// missing. A request that is no missing theme (another name, or a theme whose
// WAV was there when the folder was looked at) takes the first place.
void ThemePositionAmongMissing(const char* dir, const char* stem, int* position, int* missing) {
    if (!s_cachedValid || strcmp(s_cachedDir, dir) != 0) {
        for (int t = 0; t < 25; t++) {
            char p[300];
            const int n = snprintf(p, sizeof p, "%s%s.WAV", dir, THEME_NAMES[t]);
            // A path too long for the 256-byte buffers used elsewhere counts as present, which
            // keeps it out of the missing themes.
            s_cachedPresent[t] = n > 255 || ExistsFileOrDir(p);
        }
        snprintf(s_cachedDir, sizeof s_cachedDir, "%s", dir);
        s_cachedValid = true;
    }
    int theme = -1;
    for (int t = 0; t < 25 && theme < 0; t++)
        if (!strcmp(THEME_NAMES[t], stem)) theme = t;
    *missing = 0;
    *position = 0;
    // With only TADPCM2 and TADPCM3 absent, a request for TADPCM3 gets position 1 of 2 missing.
    for (int t = 0; t < 25; t++) {
        if (s_cachedPresent[t]) continue;
        if (t < theme) (*position)++;
        (*missing)++;
    }
    // A theme that is present may still have missing ones before it, so the count is put back to
    // the first place.
    if (theme < 0 || s_cachedPresent[theme]) *position = 0;
}

// Reads the primary volume descriptor's volume space size from an image.
bool VolumeSpaceSize(iso9660* iso, u32* size) {
    u8 pvd[2048];
    // ISO 9660 puts this descriptor at sector 16. The size is stored there in both byte orders,
    // and bytes 80 to 83 hold the copy with the least significant byte first.
    if (iso_pread(iso, 16, sizeof pvd, 0, pvd, sizeof pvd) != (s64)sizeof pvd) return false;
    *size = (u32)pvd[80] | (u32)pvd[81] << 8 | (u32)pvd[82] << 16 | (u32)pvd[83] << 24;
    return true;
}

// Starts a separate audio file as WAV, else as Ogg Vorbis.
bool PlayAudioFile(const char* file, int frame) {
    bool failed = false;
    if (PlayWavFile(file, false, frame, &failed)) return true;
    // When failed is set, the WAV player found a file it could not play, and trying the same file
    // as Ogg is skipped.
    return !failed && PlayOggFile(file, frame);
}

}  // namespace

void Resolver_ClearPathCache() { s_pathCacheN = 0; }

// Cuts at the first dot and at 31 characters, and raises the case so that strcmp can match the
// name tables: "music/tadpcm2.wav" gives "TADPCM2".
void music_stem(const char* path, char* out) {
    const char* name = FileName(path);
    int n = 0;
    for (; name[n] && name[n] != '.' && n < 31; n++) out[n] = (char)toupper((unsigned char)name[n]);
    out[n] = 0;
}

// Gives the folder above the music folder, with its separator: "game/music/a.wav" gives "game/". A
// path with fewer than two separators, such as "music/a.wav", has no such folder and fails.
bool InstallDirFromMusicPath(const char* path, char* out) {
    const char* last = LastSep(path);
    if (!last || last == path) return false;
    const char* prev = nullptr;
    for (const char* p = path; p < last; p++)
        if (IsSep(*p)) prev = p;
    if (!prev || prev - path + 1 > 255) return false;
    memcpy(out, path, (size_t)(prev - path + 1));
    out[prev - path + 1] = 0;
    return true;
}

// Tries the name as given, then in lower case, then as a numbered track. out is written only when
// a file was found.
bool ResolveOggPath(const char* path, char* out) {
    if (OggCandidates(path, out)) return true;
    char lower[256];
    if (strlen(path) > 255) return false;
    strcpy(lower, path);
    // Only the file name is lowered; the folder keeps its spelling, which matters on a
    // case-sensitive file system.
    for (char* p = (char*)FileName(lower); *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    if (OggCandidates(lower, out)) return true;

    // A numbered theme may be supplied as the track of that number.
    const char* name = FileName(path);
    const char* dot = strrchr(name, '.');
    const char* stemEnd = dot ? dot : name + strlen(name);
    const char* digits = stemEnd;
    while (digits > name && isdigit((unsigned char)digits[-1])) digits--;
    if (digits == stemEnd) return false;
    int n = 0;
    // The cap keeps a long run of digits from overflowing and still leaves it outside 1 to 99.
    // "JADPCM07.WAV" gives 7, so track7.ogg and then Track7.ogg are tried.
    for (const char* d = digits; d < stemEnd; d++) n = std::min(n * 10 + (*d - '0'), 1000);
    if (n < 1 || n > 99) return false;
    const int folderLen = (int)(name - path);
    for (const char* form : {"%.*strack%d.ogg", "%.*sTrack%d.ogg"}) {
        char cand[256];
        if (snprintf(cand, sizeof cand, form, folderLen, path, n) >= (int)sizeof cand) continue;
        if (FileOpens(cand)) {
            strcpy(out, cand);
            return true;
        }
    }
    return false;
}

// Returns the number of entries read into toc, or 0 when the path has no folder above its music
// folder.
int LoadDiscToc(const char* path, char* cueDirOut, CueTrack* toc) {
    char installDir[256];
    if (!InstallDirFromMusicPath(path, installDir)) return 0;
    return Cue_ReadDiscToc(installDir, cueDirOut, nullptr, toc);
}

// Handles three kinds of track: a separate audio file, sectors of the mounted image, and sectors
// of another raw file. The whole table is passed along because a track's end is found from the
// starts of the others. The caller still has to call FinishStream after kTrackPlaying.
int PlayTocTrack(const CueTrack* track, const CueTrack* toc, int count, const char* cueDir, const char* requested,
                 const char* label, int frame) {
    char file[256];
    if (!track->binary) {
        if (!Join(file, cueDir, track->file)) return kTrackFailed;
        if (PlayAudioFile(file, frame)) {
            MusicLog("[MUSIC] PlayStream start cue track %s: %s (from %s)", label, file, requested);
            return kTrackPlaying;
        }
        MusicWarn("SDL AIL: could not stream cue track '%s': %s", file, SDL_GetError());
        return kTrackFailed;
    }
    const u32 start = (u32)std::max(track->start, 0);
    // Only the file names are compared, without regard to case, so the cue and the mounted image
    // may give different folders.
    if (g_iso && g_imagePath[0] && track->file[0] && !strcasecmp(FileName(track->file), FileName(g_imagePath))) {
        // The size test also keeps the unsigned subtraction below from wrapping.
        if (g_iso->sectorSize != (s32)kCdSectorBytes || g_iso->imageSize < g_iso->baseOffset) return kTrackFailed;
        const u64 total = (u64)(g_iso->imageSize - g_iso->baseOffset) / kCdSectorBytes;
        if (total <= start) return kTrackFailed;
        u32 volumeSize = 0;
        // Sectors inside the data volume would play as noise. When the descriptor cannot be read,
        // this check is passed over.
        if (VolumeSpaceSize(g_iso, &volumeSize) && start < volumeSize) {
            MusicWarn("SDL AIL: cue puts CD track %s at sector %u, inside the data track (ends %u); ignoring it", label,
                      start, volumeSize);
            return kTrackFailed;
        }
        // The track runs to the nearest later start, or to the end of the image. With starts 20000
        // and 35000, the first covers sectors 20000 to 34999. Taking the minimum means the table
        // need not be sorted.
        u64 end = total;
        for (int i = 0; i < count; i++)
            if (toc[i].binary && toc[i].start > 0 && (u32)toc[i].start > start) end = std::min<u64>(end, (u32)toc[i].start);
        if (start >= end) return kTrackFailed;
        const u32 t0 = (u32)SDL_GetTicks();
        // The producer thread seeks and reads while the game goes on using g_iso, so the track
        // gets a reader with its own file position. PlayCdAudio takes it over and closes it even
        // when it fails.
        iso9660* reader = iso_open_ex(g_imagePath, true);
        if (!reader) {
            Log_Error("DISCIMG: unable to open independent reader for %s", g_imagePath);
            return kTrackFailed;
        }
        if (!PlayCdAudio(reader, nullptr, start, (u32)end, frame, "CD audio (image)", t0)) return kTrackFailed;
        MusicLog("[MUSIC] PlayStream start CD-DA track %s: sectors %u..%u (from %s)", label, start, (u32)end, requested);
        return kTrackPlaying;
    }
    if (!Join(file, cueDir, track->file)) return kTrackFailed;
    FILE* f = Files_OpenStream(file);
    if (!f) return kTrackFailed;
    // Stays -1 when the seek fails, so the test below rejects the file just as it does an empty
    // one.
    s64 size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = (s64)ftello(f);
    fclose(f);
    if (size <= 0) return kTrackFailed;
    const u64 total = (u64)size / kCdSectorBytes;
    if (total < 1 || start >= total) return kTrackFailed;
    u64 end = total;
    // Sector numbers here count from the start of this file, so only entries that name the same
    // file can end the track.
    for (int i = 0; i < count; i++)
        if (!strcmp(toc[i].file, track->file) && toc[i].start > 0 && (u32)toc[i].start > start)
            end = std::min<u64>(end, (u32)toc[i].start);
    if (start >= end) return kTrackFailed;
    const u32 t0 = (u32)SDL_GetTicks();
    // The first handle served to measure the file; this one passes to PlayCdAudio, which closes it
    // in every case.
    FILE* again = Files_OpenStream(file);
    if (!again) return kTrackFailed;
    if (!PlayCdAudio(nullptr, again, start, (u32)end, frame, file, t0)) return kTrackFailed;
    MusicLog("[MUSIC] PlayStream start CD-DA track %s: sectors %u..%u of %s (from %s)", label, start, (u32)end,
             track->file, requested);
    return kTrackPlaying;
}

// Assumes that the disc's audio tracks are the missing themes in table order, and applies only
// when the two counts agree.
int PlayRedbookByPosition(const char* path, int frame) {
    char dir[256];
    if (!FolderOf(path, dir)) return kTrackNotApplicable;
    // Each call overwrites this table, so the track pointer passed on is good for this call alone.
    static CueTrack toc[kCueMaxTracks];
    char cueDir[256];
    const int n = LoadDiscToc(path, cueDir, toc);
    if (n <= 0) return kTrackNotApplicable;
    // Maps a position among the audio tracks to its index in toc, since data tracks take up
    // entries too.
    int audio[kCueMaxTracks], na = 0;
    for (int i = 0; i < n; i++)
        if (toc[i].audio) audio[na++] = i;
    if (na == 0) return kTrackNotApplicable;
    char stem[32];
    music_stem(path, stem);
    int position = 0, missing = 0;
    ThemePositionAmongMissing(dir, stem, &position, &missing);
    // Equal counts also keep the index in range: position is below missing, and so below na.
    if (na != missing) return kTrackNotApplicable;
    char label[64];
    // Position 1 of 8 on disc track 3 reads "3 (2 of 8 pressed)".
    snprintf(label, sizeof label, "%d (%d of %d pressed)", toc[audio[position]].number, position + 1, missing);
    return PlayTocTrack(&toc[audio[position]], toc, n, cueDir, path, label, frame);
}

int PlayRedbookByNumber(const char* path, int frame) {
    if (!path[0]) return kTrackNotApplicable;
    char stem[32];
    music_stem(path, stem);
    int track = 0;
    // The first name in the table belongs to disc track 2, so TADPCM2 gives 2 and TADPCM6, at
    // index 5, gives 7.
    for (int i = 0; i < 6 && !track; i++)
        if (!strcmp(CD_TRACK_NAMES[i], stem)) track = i + 2;
    if (!track) return kTrackNotApplicable;
    static CueTrack toc[kCueMaxTracks];
    char cueDir[256];
    const int n = LoadDiscToc(path, cueDir, toc);
    if (n <= 0) return kTrackNotApplicable;
    int na = 0;
    for (int i = 0; i < n; i++)
        if (toc[i].audio) na++;
    // With fewer than two audio tracks the numbering is not used, and the caller goes on to the
    // cue's audio file.
    if (na < 2) return kTrackNotApplicable;
    for (int i = 0; i < n; i++) {
        if (toc[i].number == track && toc[i].audio) {
            char label[32];
            snprintf(label, sizeof label, "%d", track);
            return PlayTocTrack(&toc[i], toc, n, cueDir, path, label, frame);
        }
    }
    // Returning failed rather than not applicable makes PlayStreamInternal end its search here.
    MusicWarn("SDL AIL: '%s' is CD track %d, which this disc's cue does not list", path, track);
    return kTrackFailed;
}

void PlayStreamInternal(const char* path, int frame) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) || !path || !path[0]) return;
    // The caller may pass streamPathName or rememberedPath, which the stop clears.
    char req[256];
    snprintf(req, sizeof req, "%s", path);
    // The players fill the shared stream and thread variables, so the old producer must be gone
    // before any of them runs.
    StopStreamInternal();

    bool failed = false;
    if (PlayWavFile(req, false, frame, &failed)) {
        MusicLog("[MUSIC] PlayStream start WAV: %s", req);
        FinishStream(req);
        return;
    }
    if (failed) {
        MusicWarn("SDL AIL: could not stream WAV '%s': %s", req, SDL_GetError());
        return;
    }

    const char* ogg = nullptr;
    char found[256];
    // A hit skips the file probing; only successful lookups are stored, so a path without a
    // replacement is searched again each time.
    for (int i = 0; i < s_pathCacheN && !ogg; i++)
        if (!strcmp(s_pathCache[i].key, req)) ogg = s_pathCache[i].value;
    if (!ogg && ResolveOggPath(req, found)) {
        ogg = found;
        if (s_pathCacheN < kPathCacheRows) {
            snprintf(s_pathCache[s_pathCacheN].key, 256, "%s", req);
            snprintf(s_pathCache[s_pathCacheN].value, 256, "%s", found);
            s_pathCacheN++;
        }
    }
    if (ogg) {
        if (PlayOggFile(ogg, frame)) {
            MusicLog("[MUSIC] PlayStream start OGG: %s (from %s)", ogg, req);
            FinishStream(req);
        } else {
            MusicWarn("SDL AIL: Failed to decode '%s'", ogg);
        }
        return;
    }

    // failed is still false here, since a failure of the first WAV attempt has already returned.
    if (PlayWavFile(req, true, frame, &failed)) {
        MusicLog("[MUSIC] PlayStream start WAV (disc): %s", req);
        FinishStream(req);
        return;
    }
    if (failed) {
        MusicWarn("SDL AIL: could not stream image WAV '%s': %s", req, SDL_GetError());
        return;
    }

    // A failure by position does not end the search; the lookup by number still gets its turn.
    if (PlayRedbookByPosition(req, frame) == kTrackPlaying) {
        FinishStream(req);
        return;
    }
    const int byNumber = PlayRedbookByNumber(req, frame);
    if (byNumber == kTrackPlaying) {
        FinishStream(req);
        return;
    }
    if (byNumber == kTrackFailed) return;

    char upper[64];
    const char* name = FileName(req);
    size_t n = 0;
    for (; name[n] && n < sizeof upper - 1; n++) upper[n] = (char)toupper((unsigned char)name[n]);
    upper[n] = 0;
    char installDir[256], audioPath[256];
    // This last resort serves names containing TADPCM or TRACK; the JADPCM themes and LOGADPCM do
    // not match.
    if ((strstr(upper, "TADPCM") || strstr(upper, "TRACK")) && InstallDirFromMusicPath(req, installDir) &&
        installDir[0] && Cue_ResolveInDir(installDir, audioPath)) {
        if (PlayAudioFile(audioPath, frame)) {
            MusicLog("[MUSIC] PlayStream start cue-audio: %s (from %s)", audioPath, req);
            FinishStream(req);
        } else {
            MusicWarn("SDL AIL: Failed to decode cue audio '%s'", audioPath);
        }
        return;
    }
    MusicWarn("SDL AIL: Could not find '%s' (filesystem, OGG fallback, disc image, cue audio, or the disc's own audio "
              "track)",
              req);
}

void PlayStream(const char* path) {
    // Asking for the current track again, in any letter case, leaves it as it is, even when it is
    // paused.
    if (!path || !strcasecmp(path, streamPathName)) return;
    PlayStreamInternal(path, 0);
}
