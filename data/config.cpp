// The configuration buffer: loading with clean-up, layers, lookups and rewrites.
#include "data/config.h"
#include "data/atomicfile.h"
#include "data/files.h"
#include "platform/log.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

char* OrgPtrDef;
char* EndPtrDef;
s32 BufferSize;
char FileName[256];
bool LayersAttached;
char* LayerStart;
char DefString[256];
s32 LenDefString;
char* PtrEndIdent;
bool BatchActive, BatchDirty;
char BatchFinalPath[256];

namespace {
// A write inside the batch failed: the temporary file is incomplete and must
// never replace the real one. Reported says the reason was logged already.
bool s_batchFailed, s_batchFailureReported;
char* s_batchBuffer;   // the caller's buffer, should a reload inside the batch fail
// The batch's file as this run last made it: only that file is ever moved or
// removed at the end. Whatever else stands at its name (a pipe, a folder, a
// file of another writer) was not made here and is left as it is. The file is
// known by a descriptor kept open on it, so that no other file can take its
// identity (a freed inode number is given out again at once).
int s_batchFileMade = -1;

void ForgetBatchFile() {
    if (s_batchFileMade >= 0) close(s_batchFileMade);
    s_batchFileMade = -1;
}

void RememberBatchFile(s32 fd) {
    ForgetBatchFile();
    s_batchFileMade = fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

bool IsBatchFileMadeHere(const char* path) {
    struct stat made, there;
    return s_batchFileMade >= 0 && fstat(s_batchFileMade, &made) == 0 && lstat(path, &there) == 0 &&
           S_ISREG(there.st_mode) && there.st_dev == made.st_dev && there.st_ino == made.st_ino;
}

constexpr int kMaxSeparatorlessLine = 512;

bool IsLineEnd(char c) { return (u8)c < 32; }
bool IsSeparator(char c) { return c == ':' || c == '='; }

void WriteTerminator(char* at) {
    at[0] = 0;
    at[1] = ' ';
    at[2] = 0;
}

// Position just after the separator of the key's first occurrence, or null.
char* FindKey(const char* key) {
    if (!OrgPtrDef || !key || !*key) return nullptr;
    size_t klen = strlen(key);
    char* p = OrgPtrDef;
    char* end = EndPtrDef;
    while (p < end) {
        while (p < end && IsLineEnd(*p)) p++;
        while (p < end && *p == ' ') p++;
        if ((size_t)(end - p) > klen && strncasecmp(p, key, klen) == 0) {
            char* q = p + klen;
            if (*q == ' ' || IsSeparator(*q)) {
                while (q < end && *q == ' ') q++;
                if (q < end && IsSeparator(*q)) return q + 1;
            }
        }
        while (p < end && !IsLineEnd(*p)) p++;
    }
    return nullptr;
}

void TakeValue(const char* v) {
    const char* end = EndPtrDef;
    while (v < end && *v == ' ') v++;
    const char* s = v;
    while (v < end && !IsLineEnd(*v) && *v != ';') v++;
    while (v > s && (u8)v[-1] < 33) v--;
    size_t n = (size_t)(v - s);
    if (n > 255) n = 255;
    memcpy(DefString, s, n);
    DefString[n] = 0;
    LenDefString = (s32)n;
}

void ClearDefString() {
    DefString[0] = 0;
    LenDefString = 0;
}

// Reads up to n bytes of path (a real file, else a file in the mounted disc image).
s64 ReadWhole(const char* path, char* dst, u32 n) {
    s32 h = OpenRead(path);
    if (!h) return -1;
    u32 got = 0;
    while (got < n) {
        s32 r = Read(h, dst + got, n - got);
        if (r <= 0) break;
        got += (u32)r;
    }
    Close(h);
    return got;
}

// Drops lines over 512 bytes that hold no ':' with the control bytes after them.
u32 StripOverlongLines(char* buf, u32 n, int* removed) {
    char* src = buf;
    char* dst = buf;
    char* end = buf + n;
    *removed = 0;
    while (src < end) {
        if (IsLineEnd(*src)) { *dst++ = *src++; continue; }
        char* line = src;
        while (src < end && !IsLineEnd(*src)) src++;
        size_t len = (size_t)(src - line);
        if (len > kMaxSeparatorlessLine && !memchr(line, ':', len)) {
            (*removed)++;
            while (src < end && IsLineEnd(*src)) src++;
            continue;
        }
        memmove(dst, line, len);
        dst += len;
    }
    return (u32)(dst - buf);
}

// Whether a fault of this file has not been told yet in this run: the file is
// loaded again by every writer, and the player hears about each fault once.
// The same file is known by its path and its identity, size and time of
// change, so that a file rewritten with the same fault is told again.
bool FirstTelling(const char* fault, const char* path) {
    static std::vector<std::string> s_told;
    struct stat st{};
    stat(path, &st);
    char key[400];
    snprintf(key, sizeof key, "%s|%s|%llu|%llu|%lld|%lld.%09ld", fault, path, (unsigned long long)st.st_dev,
             (unsigned long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    for (const std::string& k : s_told)
        if (k == key) return false;
    if (s_told.size() >= 64) s_told.erase(s_told.begin());
    s_told.push_back(key);
    return true;
}

// Keeps the player's bytes beside the file before anything can replace it;
// the name of the copy, or null when none could be kept.
const char* KeepDiscardedCopy(const char* path, const char* bytes, u32 n) {
    static char bad[256];
    if (snprintf(bad, sizeof bad, "%s.bad", path) >= (int)sizeof bad) return nullptr;
    s32 fd = OpenWriteAtomic(bad);
    bool ok = fd != 0;
    if (ok && !WriteFully(fd, bytes, n)) {
        AbortWriteAtomic(fd);
        ok = false;
    } else if (ok) {
        ok = CommitWriteAtomic(fd) == 1;
    }
    return ok ? bad : nullptr;
}

// An existing file the owner may not write to is left as it is: replacing it
// by a rename would silently overrule the player's choice.
bool IsReadOnlyFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !(st.st_mode & S_IWUSR);
}

bool ValueEndsLine(const char* value) {
    for (const char* c = value; *c; c++)
        if (IsLineEnd(*c)) return true;
    return false;
}
}  // namespace

namespace {
bool TakeBuffer(const char* pathCopy, char* buf, u32 n, s32 capacity, bool* cut);

// Loads path into buffer. A file of capacity - 3 bytes or more is refused, or,
// when cut is given, read only up to its last line end that fits.
bool LoadBuffer(const char* path, void* buffer, s32 capacity, bool* cut) {
    char pathCopy[256];
    snprintf(pathCopy, sizeof pathCopy, "%s", path ? path : "");
    u32 size = FileSize(pathCopy);
    OrgPtrDef = nullptr;
    EndPtrDef = nullptr;
    if (cut) *cut = false;
    if (!buffer) {
        Log_Error("DefFileBufferInit: NULL buffer pointer");
        return false;
    }
    bool tooLarge = (s64)size >= (s64)capacity - 3;
    if (tooLarge && (!cut || capacity < 4)) {
        if (FirstTelling("large", pathCopy))
            Log_Error("Config     '%s' is %u bytes, more than the %d a configuration file may be: its settings are "
                      "not read",
                      pathCopy, size, capacity > 4 ? (int)capacity - 4 : 0);
        return false;
    }
    char* buf = (char*)buffer;
    u32 want = tooLarge ? (u32)(capacity - 3) : size;
    s64 got = want ? ReadWhole(pathCopy, buf, want) : 0;
    u32 n = got > 0 ? (u32)got : 0;
    if (tooLarge) {
        // Keep whole lines only: a value cut in the middle would read as another number.
        u32 keep = n;
        while (keep > 0 && !IsLineEnd(buf[keep - 1])) keep--;
        n = keep < (u32)capacity - 4 ? keep : (u32)capacity - 4;
        // A first look at the head of the file (the window settings): the
        // whole file is loaded, and its faults told, when it is read for its
        // settings. That the head was cut is told once, when it held anything.
        *cut = true;
        if (n && FirstTelling("head", pathCopy))
            Log_Warn("Config     '%s' (%u bytes) is longer than the %d bytes read for the window settings: they are "
                     "taken from its first %u bytes",
                     pathCopy, size, (int)capacity, n);
    }
    return TakeBuffer(pathCopy, buf, n, capacity, cut);
}

// Makes the n bytes at buf (capacity bytes of room) the configuration read
// from path: NUL bytes and overlong lines are told and left out as for a file.
bool TakeBuffer(const char* pathCopy, char* buf, u32 n, s32 capacity, bool* cut) {
    if (n && memchr(buf, 0, n)) {
        // The next write replaces the file with what is left: keep the player's
        // bytes beside it first, so that their settings can still be recovered.
        if (!cut && FirstTelling("nul", pathCopy)) {
            if (const char* copy = KeepDiscardedCopy(pathCopy, buf, n))
                Log_Warn("Config     '%s' holds NUL bytes, so it is no text file: its settings are not read (a copy "
                         "is kept as '%s')",
                         pathCopy, copy);
            else
                Log_Warn("Config     '%s' holds NUL bytes, so it is no text file: its settings are not read", pathCopy);
        }
        n = 0;
    }
    int removed = 0;
    n = StripOverlongLines(buf, n, &removed);
    if (removed && !cut && FirstTelling("long", pathCopy))
        Log_Warn("Config     '%s': %d line(s) of over %d bytes without a ':' are no settings and are left out", pathCopy,
                 removed, kMaxSeparatorlessLine);

    snprintf(FileName, sizeof FileName, "%s", pathCopy);
    BufferSize = capacity;
    LayersAttached = false;
    LayerStart = nullptr;
    while (n > 0 && (u8)buf[n - 1] < 33) n--;
    OrgPtrDef = buf;
    EndPtrDef = buf + n;
    WriteTerminator(EndPtrDef);
    return true;
}
}  // namespace

bool DefFileBufferInit(const char* path, void* buffer, s32 capacity) {
    return LoadBuffer(path, buffer, capacity, nullptr);
}

bool DefFileBufferInitText(const char* path, const void* text, u32 size, void* buffer, s32 capacity) {
    char pathCopy[256];
    snprintf(pathCopy, sizeof pathCopy, "%s", path ? path : "");
    OrgPtrDef = nullptr;
    EndPtrDef = nullptr;
    if (!buffer || !text || capacity < 4 || (s64)size >= (s64)capacity - 3) {
        Log_Error("Config     the built-in configuration (%u bytes) does not fit the %d-byte buffer", size, (int)capacity);
        return false;
    }
    memcpy(buffer, text, size);
    return TakeBuffer(pathCopy, (char*)buffer, size, capacity, nullptr);
}

bool DefFileBufferInitHead(const char* path, void* buffer, s32 capacity, bool* cut) {
    bool ignored;
    return LoadBuffer(path, buffer, capacity, cut ? cut : &ignored);
}

bool DefFileBufferAppendFile(const char* path) {
    if (!OrgPtrDef || !path) return false;
    u32 size = FileSize(path);
    if (size == 0 || size > 0x7FFFFFFF) return false;
    s64 used = EndPtrDef - OrgPtrDef;
    if ((s64)size + used + 3 >= (s64)BufferSize) {
        Log_Warn("DefFileBufferAppendFile: no room for %s (%d bytes)", path, (int)size);
        return false;
    }
    char* at = EndPtrDef + 1;
    s64 got = ReadWhole(path, at, size);
    if (got != (s64)size) {
        WriteTerminator(EndPtrDef);
        return false;
    }
    if (memchr(at, 0, size)) {
        if (FirstTelling("nul", path))
            Log_Warn("Config     '%s' holds NUL bytes, so it is no text file: its settings are not read", path);
        WriteTerminator(EndPtrDef);
        return false;
    }
    EndPtrDef[0] = '\n';
    char* e = at + size;
    while (e > OrgPtrDef && (u8)e[-1] < 33) e--;
    EndPtrDef = e;
    WriteTerminator(EndPtrDef);
    LayersAttached = true;
    if (!LayerStart) LayerStart = at;
    return true;
}

bool ReadBufferString(const char* key) {
    char* sep = FindKey(key);
    if (!sep) {
        ClearDefString();
        return false;
    }
    PtrEndIdent = sep;
    TakeValue(sep);
    return true;
}

s32 DefFileBufferParseNumber(const char* text) {
    if (!text) return 0;
    size_t len = 0;
    while ((u8)text[len] > 32) len++;
    if (len > 0 && (text[len - 1] == 'H' || text[len - 1] == 'h')) {
        u32 v = 0;
        for (size_t i = 0; i + 1 < len; i++) {
            u8 c = (u8)text[i];
            u32 digit = c <= '9' ? (u32)c - '0' : (u32)(c & ~0x20u) - 55u;
            v = v * 16u + digit;
        }
        return (s32)v;
    }
    // atoi rules, saturating instead of overflowing.
    size_t i = 0;
    bool negative = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    s64 v = 0;
    for (; i < len && text[i] >= '0' && text[i] <= '9'; i++) {
        v = v * 10 + (text[i] - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
    return (s32)v;
}

bool DefFileBufferReadValue2(const char* key, s32* out) {
    if (!ReadBufferString(key) || LenDefString == 0) return false;
    if (out) *out = DefFileBufferParseNumber(DefString);
    return true;
}

int DefFileBufferKeyOrigin(const char* key) {
    if (!key) {
        ClearDefString();
        return 0;
    }
    if (!ReadBufferString(key)) return 0;
    return (LayerStart && PtrEndIdent - 1 >= LayerStart) ? 2 : 1;
}

bool DefFileBufferReadString(const char* key, char* out) {
    bool found = ReadBufferString(key);
    if (out) memcpy(out, DefString, (size_t)LenDefString + 1);
    return found;
}

void DefFileBufferReadStringDefault(const char* key, char* out, const char* def) {
    if (!out) return;
    if (ReadBufferString(key)) memcpy(out, DefString, (size_t)LenDefString + 1);
    else snprintf(out, 256, "%s", def ? def : "");
}

s32 DefFileBufferReadValue(const char* key) {
    return DefFileBufferReadValueDefault(key, 0);
}

s32 DefFileBufferReadValueDefault(const char* key, s32 def) {
    s32 v = def;
    DefFileBufferReadValue2(key, &v);
    return v;
}

bool DefFileBufferWriteString(const char* key, const char* value) {
    if (!key || !value) return false;
    if (LayersAttached) {
        Log_Error("DefFileBufferWriteString('%s'): buffer has read-only layers attached", key);
        return false;
    }
    // Inside a batch any failure spoils the whole batch: the file it builds
    // would lack that key, so it must never replace the real one.
    if (BatchActive && s_batchFailed) return false;
    if (!OrgPtrDef) {
        if (BatchActive) s_batchFailed = true;
        return false;
    }
    // A value that cannot be written keeps the key's line as it is: the
    // other keys of a batch are still written.
    if (ValueEndsLine(value)) {
        Log_Error("DefFileBufferWriteString('%s'): value holds a line break or control byte - refused", key);
        return false;
    }
    if (!BatchActive && IsReadOnlyFile(FileName)) {
        Log_Warn("Config     '%s' is read-only: it is not rewritten", FileName);
        return false;
    }
    char real[256];
    if (!BatchActive && !AtomicFile_Target(FileName, real, true)) return false;   // named there
    char* sep = FindKey(key);
    // The result must load again into the same buffer, or the keys written
    // after it would be lost.
    s64 grown = sep ? (s64)strlen(value) + 3 : (s64)strlen(key) + (s64)strlen(value) + 6;
    if ((s64)(EndPtrDef - OrgPtrDef) + grown >= (s64)BufferSize - 3) {
        Log_Error("DefFileBufferWriteString('%s'): '%s' would outgrow its %d-byte buffer - refused", key, FileName,
                  (int)BufferSize);
        if (BatchActive) s_batchFailed = true;
        return false;
    }
    // The line already reads as it would be written (its value, then CR LF or
    // the end of the text): the file is left alone, so an exit that changed no
    // setting writes and syncs nothing. An empty value also reads as written
    // with nothing after the separator: loading strips the blank after it from
    // the text's last line, so "Key: " comes back as "Key:" once the next key
    // is appended after it, and must not count as a change in every run.
    if (sep) {
        const char* rest = sep;
        while (rest < EndPtrDef && !IsLineEnd(*rest)) rest++;
        const size_t n = strlen(value);
        const bool lineEnd = rest == EndPtrDef || (EndPtrDef - rest >= 2 && rest[0] == '\r' && rest[1] == '\n');
        const bool bareEmpty = n == 0 && rest == sep;
        if (lineEnd && (bareEmpty || ((size_t)(rest - sep) == n + 1 && sep[0] == ' ' && memcmp(sep + 1, value, n) == 0)))
            return true;
    }
    // The batch's file is made anew by every write: a link or a stale file
    // found at its name is removed, never written through, so that what the
    // commit moves over the configuration is a file this run wrote.
    s32 fd = BatchActive ? OpenWriteNew(FileName) : OpenWriteAtomicThroughLink(FileName);
    if (!fd) {
        Log_Error("DefFileBufferWriteString('%s'): cannot open '%s' for writing", key, FileName);
        if (BatchActive) s_batchFailed = true;
        return false;
    }
    auto put = [fd](const char* p, size_t n) { return WriteFully(fd, p, (u32)n); };
    auto puts = [&put](const char* s) { return put(s, strlen(s)); };
    bool ok;
    if (sep) {
        char* rest = sep;
        while (rest < EndPtrDef && !IsLineEnd(*rest)) rest++;
        if (rest + 1 < EndPtrDef && rest[0] == '\r' && rest[1] == '\n') rest += 2;
        else if (rest < EndPtrDef && (*rest == '\r' || *rest == '\n')) rest++;
        // The text was loaded without its last line end: it is given back, so
        // that the file ends with CR LF whichever line changed.
        ok = put(OrgPtrDef, (size_t)(sep - OrgPtrDef)) && puts(" ") && puts(value) && puts("\r\n") &&
             put(rest, (size_t)(EndPtrDef - rest)) && (rest == EndPtrDef || puts("\r\n"));
    } else {
        ok = put(OrgPtrDef, (size_t)(EndPtrDef - OrgPtrDef)) && puts("\r\n") && puts(key) && puts(": ") &&
             puts(value) && puts("\r\n");
    }
    if (BatchActive) {
        RememberBatchFile(fd);
        ok = (Close(fd) == 0) && ok;
        if (!ok) {
            s_batchFailed = true;
            Log_Error("DefFileBufferWriteString('%s'): write to '%s' failed - the batch will be discarded", key,
                      FileName);
            return false;
        }
        BatchDirty = true;
    } else {
        if (!ok) {
            AbortWriteAtomic(fd);
            Log_Error("DefFileBufferWriteString('%s'): write to '%s' failed - file left unchanged", key, FileName);
            return false;
        }
        if (!CommitWriteAtomic(fd)) {
            Log_Error("DefFileBufferWriteString('%s'): could not replace '%s'", key, FileName);
            return false;
        }
    }
    if (!DefFileBufferInit(FileName, OrgPtrDef, BufferSize)) {
        if (BatchActive) s_batchFailed = true;
        return false;
    }
    return true;
}

void DefFileBufferBeginBatch() {
    if (LayersAttached) {
        Log_Error("DefFileBufferBeginBatch: buffer has read-only layers attached");
        return;
    }
    if (BatchActive || !OrgPtrDef) return;
    // The batch's file lies beside the file it will replace: with the
    // configuration a link, beside the file the link leads to. A path that is
    // not written over (a pipe, a device, a link to one) was named just now.
    char real[256];
    const bool writable = AtomicFile_Target(FileName, real, true);
    const char* beside = writable ? real : FileName;
    // Made apart first: beside may be FileName itself.
    char saving[sizeof FileName];
    if (snprintf(saving, sizeof saving, "%s.saving", beside) >= (int)sizeof saving) return;
    snprintf(BatchFinalPath, sizeof BatchFinalPath, "%s", FileName);
    snprintf(FileName, sizeof FileName, "%s", saving);
    BatchActive = true;
    BatchDirty = false;
    s_batchFailed = s_batchFailureReported = false;
    ForgetBatchFile();
    s_batchBuffer = OrgPtrDef;
    if (!writable) {
        s_batchFailed = s_batchFailureReported = true;
    } else if (IsReadOnlyFile(BatchFinalPath)) {
        Log_Warn("Config     '%s' is read-only: it is not rewritten", BatchFinalPath);
        s_batchFailed = s_batchFailureReported = true;
    }
}

bool DefFileBufferEndBatch() {
    if (!BatchActive) return true;
    BatchActive = false;
    char temp[256];
    snprintf(temp, sizeof temp, "%s", FileName);
    snprintf(FileName, sizeof FileName, "%s", BatchFinalPath);
    bool ok = true;
    const bool ours = IsBatchFileMadeHere(temp);
    if (s_batchFailed) {
        if (ours) unlink(temp);
        ok = false;
    } else if (BatchDirty) {
        // Something put in place of the file written here is never moved
        // over the configuration, nor removed.
        ok = ours && CommitFileAtomicThroughLink(temp, FileName) == 1;
    }
    ForgetBatchFile();
    // Said in the player's words, once a run for the file: the settings he
    // changed are kept nowhere else.
    if (!ok && !s_batchFailureReported && FirstTelling("not rewritten", FileName))
        Log_Error("Config     '%s' could not be rewritten: the settings changed in this run are not saved", FileName);
    BatchDirty = false;
    s_batchFailed = s_batchFailureReported = false;
    // The buffer goes back to the file as it now is on disk.
    DefFileBufferInit(FileName, OrgPtrDef ? OrgPtrDef : s_batchBuffer, BufferSize);
    return ok;
}

void DefFileBufferSaveState(DefFileBufferState* out) {
    if (!out) return;
    out->orgPtrDef = OrgPtrDef;
    out->endPtrDef = EndPtrDef;
    out->bufferSize = BufferSize;
    memcpy(out->fileName, FileName, sizeof FileName);
    out->layersAttached = LayersAttached;
    out->layerStart = LayerStart;
}

void DefFileBufferRestoreState(const DefFileBufferState* in) {
    if (!in) return;
    OrgPtrDef = in->orgPtrDef;
    EndPtrDef = in->endPtrDef;
    BufferSize = in->bufferSize;
    memcpy(FileName, in->fileName, sizeof FileName);
    LayersAttached = in->layersAttached;
    LayerStart = in->layerStart;
}
