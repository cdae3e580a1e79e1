// Cue sheets read through the file functions, so a sheet inside a mounted image works too.
#include "data/cue.h"
#include "data/discimage.h"
#include "data/files.h"
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Turns the text of a cue sheet into a track table and searches folders for the sheet, disc image
// or separate audio file a caller needs. Folder searches go through sheets_in for candidate paths,
// read_sheet for a bounded copy of the text and Cue_ParseToc for the rows, moving on when a sheet
// yields nothing useful. The small text helpers work on a pointer and a length, because lines are
// parsed in place and have no terminating zero. Cue_ReadDiscToc depends on the mounted image's
// globals, so an image has to be mounted before its own folder is considered.
char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }
bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Only the text is raised to capitals, so word must be passed in capitals or its letters never
// match.
bool starts_nocase(const char* s, size_t n, const char* word) {
    size_t w = strlen(word);
    if (n < w) return false;
    for (size_t i = 0; i < w; i++)
        if (upper(s[i]) != word[i]) return false;
    return true;
}

bool contains_nocase(const char* s, size_t n, const char* word) {
    for (size_t i = 0; i < n; i++)
        if (starts_nocase(s + i, n - i, word)) return true;
    return false;
}

void skip_blanks(const char* s, size_t n, size_t* i) {
    while (*i < n && blank(s[*i])) (*i)++;
}

// A run of decimal digits, saturated at INT_MAX; false when there is none.
bool read_number(const char* s, size_t n, size_t* i, s64* out) {
    if (*i >= n || !digit(s[*i])) return false;
    s64 v = 0;
    while (*i < n && digit(s[*i])) {
        v = v * 10 + (s[*i] - '0');
        // Capping after each digit keeps v small enough that the next multiplication by ten cannot
        // overflow 64 bits, however long the run of digits is.
        if (v > INT_MAX) v = INT_MAX;
        (*i)++;
    }
    *out = v;
    return true;
}

// mm:ss:ff in CD frames; 0 when malformed or out of range.
s32 read_time(const char* s, size_t n, size_t i) {
    s64 m, sec, f;
    if (!read_number(s, n, &i, &m) || i >= n || s[i++] != ':') return 0;
    if (!read_number(s, n, &i, &sec) || i >= n || s[i++] != ':') return 0;
    if (!read_number(s, n, &i, &f)) return 0;
    s64 frames = (m * 60 + sec) * 75 + f;
    return frames > INT_MAX ? 0 : (s32)frames;
}

std::string read_sheet(const char* path) {
    std::string text;
    s32 h = OpenRead(path);
    if (!h) return text;
    char buf[kCueMaxSheetBytes];
    while (text.size() < kCueMaxSheetBytes) {
        // A read may return less than was asked for, so the loop continues until the end or an
        // error; asking only for the remaining room keeps the text within the limit.
        s32 n = Read(h, buf, (u32)(kCueMaxSheetBytes - text.size()));
        if (n <= 0) break;
        text.append(buf, (size_t)n);
    }
    Close(h);
    return text;
}

bool is_sheet_name(const std::string& name) {
    // Without this test the subtraction below would wrap around for names shorter than an
    // extension.
    if (name.size() < 4) return false;
    const char* ext = name.c_str() + name.size() - 4;
    return starts_nocase(ext, 4, ".CUE") || starts_nocase(ext, 4, ".DAT");
}

// Paths of the sheets in dir, in listing order.
std::vector<std::string> sheets_in(const char* dir) {
    std::vector<std::string> out;
    if (!dir) return out;
    std::string base = dir;
    std::error_code ec;
    // The error code overloads make a missing or unreadable folder end the loop instead of
    // throwing. An empty dir lists the current folder, while the returned paths stay bare names.
    for (std::filesystem::directory_iterator it(base.empty() ? "." : base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!is_sheet_name(name)) continue;
        std::string path = base;
        if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
        path += name;
        if (path.size() >= 1024) continue;
        out.push_back(path);
    }
    return out;
}

}  // namespace

// Walks the text line by line, carrying the last accepted FILE name and kind forward and copying
// them into every TRACK row that follows. An INDEX line then completes the newest row.
int Cue_ParseToc(const char* text, size_t length, CueTrack* tracks) {
    if (!text || !tracks) return 0;
    int count = 0;
    bool inTrack = false;
    char file[256] = "";
    s32 binary = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && (text[i] == '\r' || text[i] == '\n')) i++;
        size_t b = i;
        while (i < length && text[i] != '\r' && text[i] != '\n') i++;
        while (b < i && blank(text[b])) b++;
        const char* line = text + b;
        size_t n = i - b;
        if (n < 4) continue;

        if (starts_nocase(line, n, "FILE")) {
            const char* q1 = (const char*)memchr(line, '"', n);
            const char* q2 = q1 ? (const char*)memchr(q1 + 1, '"', n - (size_t)(q1 + 1 - line)) : nullptr;
            // At most 255 characters leave room for the closing zero in file.
            if (!q2 || q2 - q1 - 1 > 255) continue;
            size_t nameLen = (size_t)(q2 - q1 - 1);
            memcpy(file, q1 + 1, nameLen);
            file[nameLen] = 0;
            size_t p = (size_t)(q2 + 1 - line);
            skip_blanks(line, n, &p);
            binary = (starts_nocase(line + p, n - p, "BINARY") || starts_nocase(line + p, n - p, "MOTOROLA")) ? 1 : 0;
        } else if (starts_nocase(line, n, "TRACK") && n > 4) {
            // Clearing inTrack makes the INDEX lines of a surplus track be ignored; otherwise they
            // would overwrite the start of the last stored row.
            if (count >= kCueMaxTracks) { inTrack = false; continue; }
            CueTrack& t = tracks[count++];
            size_t p = 5;
            skip_blanks(line, n, &p);
            s64 number = 0;
            read_number(line, n, &p, &number);
            t.number = (s32)number;
            t.audio = contains_nocase(line, n, "AUDIO") ? 1 : 0;
            t.binary = binary;
            t.start = 0;
            memcpy(t.file, file, sizeof file);
            inTrack = true;
        } else if (starts_nocase(line, n, "INDEX") && count > 0 && inTrack) {
            size_t p = 5;
            skip_blanks(line, n, &p);
            s64 index = 0;
            // Other indexes, such as a pregap's INDEX 00, must not set the start: "INDEX 01
            // 00:02:00" stores 150.
            if (!read_number(line, n, &p, &index) || index != 1) continue;
            skip_blanks(line, n, &p);
            tracks[count - 1].start = read_time(line, n, p);
        }
    }
    return count;
}

bool Cue_ImageForSheet(const char* sheetPath, char* out) {
    if (!sheetPath || !out) return false;
    std::string text = read_sheet(sheetPath);
    if (text.empty()) return false;
    // The table takes about 27 KB, so it is kept on the heap.
    std::vector<CueTrack> tracks(kCueMaxTracks);
    int n = Cue_ParseToc(text.data(), text.size(), tracks.data());
    for (int i = 0; i < n; i++) {
        if (!tracks[i].binary || !tracks[i].file[0]) continue;
        std::string path = sheetPath;
        size_t sep = path.find_last_of("/\\");
        // The separator is kept with the folder: "disc/a.cue" naming "a.bin" gives "disc/a.bin". A
        // sheet path without a folder gives the bare file name.
        path = (sep == std::string::npos ? std::string() : path.substr(0, sep + 1)) + tracks[i].file;
        if (path.empty() || path.size() > 255) return false;
        memcpy(out, path.c_str(), path.size() + 1);
        return true;
    }
    return false;
}

int Cue_ReadTocInDir(const char* dir, char* sheetOut, CueTrack* tracks) {
    if (!tracks) return 0;
    for (const std::string& path : sheets_in(dir)) {
        std::string text = read_sheet(path.c_str());
        int n = Cue_ParseToc(text.data(), text.size(), tracks);
        if (n == 0) continue;
        if (sheetOut) {
            size_t len = std::min(path.size(), (size_t)255);
            memcpy(sheetOut, path.c_str(), len);
            sheetOut[len] = 0;
        }
        return n;
    }
    return 0;
}

int Cue_ReadDiscToc(const char* gameDir, char* cueDirOut, char* sheetOut, CueTrack* tracks) {
    if (!cueDirOut || !tracks) return 0;
    if (g_iso && g_imagePath[0]) {
        const char* sep = strrchr(g_imagePath, '/');
        // Both separator styles may occur in one path, so the later of the two ends the folder
        // part.
        if (const char* back = strrchr(g_imagePath, '\\'); back && (!sep || back > sep)) sep = back;
        const size_t len = sep ? (size_t)(sep - g_imagePath + 1) : 0;
        if (len > 0 && len <= 255) {
            memcpy(cueDirOut, g_imagePath, len);
            cueDirOut[len] = 0;
            const int n = Cue_ReadTocInDir(cueDirOut, sheetOut, tracks);
            if (n != 0) return n;
        }
    }
    snprintf(cueDirOut, 256, "%s", gameDir ? gameDir : "");
    // An empty folder is stopped here because sheets_in would take it to mean the current folder.
    return cueDirOut[0] ? Cue_ReadTocInDir(cueDirOut, sheetOut, tracks) : 0;
}

// The file name is joined straight onto dir, so dir must already end with a separator.
bool Cue_ResolveInDir(const char* dir, char* out) {
    if (!dir || !out) return false;
    std::vector<CueTrack> tracks(kCueMaxTracks);
    for (const std::string& path : sheets_in(dir)) {
        std::string text = read_sheet(path.c_str());
        int n = Cue_ParseToc(text.data(), text.size(), tracks.data());
        for (int i = 0; i < n; i++) {
            // An audio track inside a raw image has no file of its own to play, so only tracks
            // under a non-raw FILE qualify.
            if (!tracks[i].audio || tracks[i].binary || !tracks[i].file[0]) continue;
            std::string candidate = std::string(dir) + tracks[i].file;
            if (candidate.size() > 255) break;
            // Only a file on disk counts: the music player streams it from
            // disk, so one that is only inside the mounted image cannot play.
            if (FILE* f = Files_OpenStream(candidate.c_str())) {
                fclose(f);
                memcpy(out, candidate.c_str(), candidate.size() + 1);
                return true;
            }
            // Only the first qualifying track of a sheet is tried; if its file cannot be opened,
            // the search goes on with the next sheet.
            break;
        }
    }
    return false;
}
