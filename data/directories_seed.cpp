// Seeding the player's save folder with the saves the game data ships. The
// shipped saves are game data, so this file reads them only through the files
// layer (a folder or a mounted disc image alike); it is kept apart from the
// code that handles the player's own folders, which touches files directly.
#include "data/directories.h"
#include "data/files.h"
#include "data/plainname.h"
#include "platform/log.h"
#include "platform/platform.h"
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <vector>

static const int kPathBuf = 256;

// Copies one shipped save; false when nothing (or not all of it) could be copied.
static bool CopySave(const char* source, const char* target) {
    u32 size = FileSize(source);
    if (!size) return false;
    s32 in = OpenRead(source);
    if (!in) return false;
    s32 out = OpenWriteNew(target);
    if (!out) { Close(in); return false; }
    static char chunk[16384];
    u32 copied = 0;
    while (copied < size) {
        u32 want = size - copied < sizeof chunk ? size - copied : (u32)sizeof chunk;
        s32 got = Read(in, chunk, want);
        if (got <= 0 || Write(out, chunk, (u32)got) != got) break;
        copied += (u32)got;
    }
    Close(in);
    Close(out);
    if (copied == size) return true;
    unlink(target);   // a cut-off save must not be offered to the player
    return false;
}

// Whether anything lies at path, trailing separators ignored (so that a file
// where the folder would be counts).
static bool Taken(const char* path) {
    char p[kPathBuf];
    if (snprintf(p, sizeof p, "%s", path) >= (int)sizeof p) return true;
    size_t n = strlen(p);
    while (n > 1 && (p[n - 1] == '/' || p[n - 1] == '\\')) p[--n] = 0;
    return ExistsFileOrDir(p);
}

void Directories_SeedSavesFromGameData(u32 largestSave) {
    char saveDir[kPathBuf], shipped[kPathBuf];
    GetSavePath(saveDir, nullptr);
    if (!*saveDir || Taken(saveDir)) return;
    DiscoverEndingAndAppend(shipped, directoriesResDir, "save/");
    std::vector<FilesEntry> entries;
    if (!*shipped || !Files_ListFolder(shipped, &entries)) return;
    // Only regular files are copied: through a link among the shipped saves
    // the copy would take whatever it leads to (any file the player may read,
    // anywhere), and a pipe or a device is no save. Each is named once.
    auto isSave = [](const std::string& n) {
        return n.size() > 4 && Files_EqualsNoCase(n.c_str() + n.size() - 4, ".zrn");
    };
    std::vector<FilesOddEntry> leftOut = Files_NotRegularEntries(shipped);
    for (const FilesOddEntry& odd : leftOut)
        if (isSave(odd.name))
            Log_Warn("Saves      shipped save %s is %s, not a regular file: it is not copied", odd.name.c_str(),
                     odd.kind);
    auto isLeftOut = [&leftOut](const char* n) {
        for (const FilesOddEntry& odd : leftOut)
            if (odd.name == n) return true;   // the same entry: the names on disk are exact
        return false;
    };
    int copied = 0, failed = 0, oversized = 0;
    u64 bytes = 0;
    for (const FilesEntry& e : entries) {
        const char* name = e.name.c_str();
        if (e.isDir || !isSave(e.name) || isLeftOut(name)) continue;
        // The name comes from the game data (a disc image's records among them)
        // and becomes part of a path we write to: it must name a file directly
        // inside the save folder, never one reached through a separator or "..".
        if (!Files_IsBareName(name, e.name.size())) {
            Log_Warn("Saves      a shipped save's name is not a plain file name; it is not copied");
            continue;
        }
        char source[kPathBuf], target[kPathBuf];
        if (!Files_BuildPath(source, "%s%s", shipped, name) || !Files_BuildPath(target, "%s%s", saveDir, name)) continue;
        // A listed save that is gone when it is looked at (on disk or in the
        // image) is passed over: it is no copy that failed.
        if (!ExistsFileOrDir(source)) continue;
        // A file no load would read is no save: copying it only takes room.
        const u32 size = FileSize(source);
        if (size > largestSave) {
            oversized++;
            continue;
        }
        if (copied >= kSeedMaxSaves || bytes + size > kSeedMaxBytes) {
            Log_Warn("Saves      the game data ships more saves than a first run copies in: stopped after %d "
                     "(%llu bytes), at %s",
                     copied, (unsigned long long)bytes, name);
            break;
        }
        if (!copied && !(g_platform.CreateDirectory && g_platform.CreateDirectory(saveDir))) break;
        if (CopySave(source, target)) copied++, bytes += size;
        else { failed++; Log_Warn("Saves      could not copy %s out of the game data", name); }
    }
    if (oversized)
        Log_Warn("Saves      %d shipped file(s) larger than a save can be (%u bytes) left out", oversized, largestSave);
    if (copied) Log_Info("Saves      %d shipped with the game data, copied in", copied);
    else if (failed) {
        if (g_platform.RemovePath) g_platform.RemovePath(saveDir);
        else remove(saveDir);
    }
}
