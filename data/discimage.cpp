// ISO 9660 images read in place, and the one image mounted for the game data.
#include "data/discimage.h"
#include "data/files.h"
#include "data/plainname.h"
#include "platform/log.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

iso9660* g_iso;
char g_imagePath[256];
char g_mountBase[256];
char g_assetRoot[256];
int g_fileCount;
char g_overridePath[256];

namespace {

constexpr u32 kLogicalSector = 2048;
constexpr u32 kVolumeDescriptorSector = 16;
constexpr s64 kScanWindow = 105216;
constexpr s64 kMaxBaseOffset = 65536;
constexpr s64 kScanMinFileSize = 1048576;
constexpr int kMaxWalkDepth = 8;
constexpr size_t kWalkPathMax = 1023;

struct Layout { s32 sectorSize; s32 dataOffset; };
constexpr Layout LAYOUTS[3] = {{2352, 16}, {2352, 24}, {2048, 0}};

u32 le32(const u8* p) { return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24; }
u16 le16(const u8* p) { return (u16)(p[0] | p[1] << 8); }
char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

bool equal_nocase(const char* a, size_t an, const char* b, size_t bn) {
    if (an != bn) return false;
    for (size_t i = 0; i < an; i++)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

void copy_cut(char* out, const char* in, size_t n) {
    n = std::min(n, (size_t)255);
    memcpy(out, in, n);
    out[n] = 0;
}

// Reads bytes at an absolute file offset; only whole reads inside the image count.
bool read_at(iso9660* iso, s64 offset, void* buf, s64 n) {
    if (offset < 0 || n < 0 || offset > iso->imageSize || n > iso->imageSize - offset) return false;
    if (fseeko(iso->file, (off_t)offset, SEEK_SET) != 0) return false;
    return fread(buf, 1, (size_t)n, iso->file) == (size_t)n;
}

s64 sector_offset(const iso9660* iso, u64 sector) {
    return iso->baseOffset + (s64)sector * iso->sectorSize + iso->dataOffset;
}

bool read_sector(iso9660* iso, u64 sector, u8* buf) {
    if (sector > 0xFFFFFFFFull) return false;
    iso->sectorsRead++;
    return read_at(iso, sector_offset(iso, sector), buf, kLogicalSector);
}

// Reads count logical sectors from first into out (count * 2048 bytes), a run
// of stored sectors at a time: one seek and one read per run, not per sector.
bool read_sectors(iso9660* iso, u64 first, u64 count, u8* out) {
    constexpr u64 kRun = 64;
    std::vector<u8> stored;
    for (u64 done = 0; done < count;) {
        const u64 n = std::min(kRun, count - done);
        if (first + done + n - 1 > 0xFFFFFFFFull) return false;
        iso->sectorsRead += n;
        if (iso->sectorSize == (s32)kLogicalSector && iso->dataOffset == 0) {
            if (!read_at(iso, sector_offset(iso, first + done), out + done * kLogicalSector, (s64)(n * kLogicalSector)))
                return false;
        } else {
            // Raw sectors: the run is read whole, then each sector's user data taken out.
            stored.resize(n * (u64)iso->sectorSize);
            const s64 at = sector_offset(iso, first + done) - iso->dataOffset;
            const s64 want = (s64)((n - 1) * (u64)iso->sectorSize) + iso->dataOffset + kLogicalSector;
            if (!read_at(iso, at, stored.data(), want)) return false;
            for (u64 i = 0; i < n; i++)
                memcpy(out + (done + i) * kLogicalSector, stored.data() + i * (u64)iso->sectorSize + iso->dataOffset,
                       kLogicalSector);
        }
        done += n;
    }
    return true;
}

bool probe_layout(iso9660* iso, s32 sectorSize, s32 dataOffset, s64 baseOffset, bool strict) {
    iso->sectorSize = sectorSize;
    iso->dataOffset = dataOffset;
    iso->baseOffset = baseOffset;
    u8 pvd[kLogicalSector];
    if (!read_sector(iso, kVolumeDescriptorSector, pvd)) return false;
    if (memcmp(pvd + 1, "CD001", 5) != 0) return false;
    if (!strict) return true;
    if (pvd[0] != 1 || pvd[6] != 1 || le16(pvd + 128) != kLogicalSector) return false;
    u32 root = le32(pvd + 158);
    if (root == 0) return false;
    s64 end = baseOffset + ((s64)root + 1) * sectorSize;
    return end > 0 && end <= iso->imageSize;
}

u64 extent_sectors(u32 length) {
    return std::max<u64>(1, ((u64)length + kLogicalSector - 1) / kLogicalSector);
}

// Whether the max(1, ceil(length / 2048)) logical sectors from sector all lie in the image.
bool extent_inside(const iso9660* iso, u32 sector, u32 length) {
    u64 last = (u64)sector + extent_sectors(length) - 1;
    return last <= 0xFFFFFFFFull && sector_offset(iso, last) + (s64)kLogicalSector <= iso->imageSize;
}

// A folder's bytes, read a run of sectors at a time as its records are
// parsed: what a folder costs in memory is its records, never its length, and
// a folder given up on half way was read only that far. Only the sectors the
// records still ahead may lie in are kept.
class FolderBytes {
public:
    FolderBytes(iso9660* iso, u32 sector, u32 length)
        : iso_(iso), sector_(sector), sectors_(extent_sectors(length)) {}
    // Makes bytes [pos, pos + n) of the extent readable through at(); false
    // when a sector cannot be read. pos never goes back past a sector already
    // let go of, and pos + n stays inside the extent's sectors.
    bool need(u64 pos, u64 n) {
        while (start_ + buf_.size() < pos + n) {
            // Before reading on, the sectors wholly behind pos are let go of.
            const u64 keepFrom = pos / kLogicalSector * kLogicalSector;
            if (keepFrom > start_) {
                const u64 drop = std::min<u64>(keepFrom - start_, buf_.size());
                buf_.erase(buf_.begin(), buf_.begin() + (std::ptrdiff_t)drop);
                start_ = buf_.empty() ? keepFrom : start_ + drop;
            }
            constexpr u64 kRun = 64;
            const u64 next = (start_ + buf_.size()) / kLogicalSector;
            if (next >= sectors_) return false;
            const u64 count = std::min(kRun, sectors_ - next);
            const size_t at = buf_.size();
            buf_.resize(at + count * kLogicalSector);
            iso_->folderBytesPeak = std::max<u64>(iso_->folderBytesPeak, buf_.size());
            if (!read_sectors(iso_, (u64)sector_ + next, count, buf_.data() + at)) {
                failed_ = true;
                return false;
            }
        }
        return true;
    }
    bool failed() const { return failed_; }
    const u8* at(u64 pos) const { return buf_.data() + (pos - start_); }

private:
    iso9660* iso_;
    u32 sector_;
    u64 sectors_;
    std::vector<u8> buf_;
    u64 start_ = 0;   // extent offset of buf_[0], a multiple of 2048
    bool failed_ = false;
};

struct DirRecord {
    u32 extent;
    u32 length;
    bool isDir;
    u32 time;           // recording time, seconds since 1970 (UTC); 0 when unset
    std::string name;   // up to ';'
};

// A record's recording time: years since 1900, month, day, hour, minute,
// second, then the offset from UTC in quarter hours.
u32 record_time(const u8* t) {
    if (t[1] < 1 || t[1] > 12 || t[2] < 1 || t[2] > 31) return 0;
    struct tm tm{};
    tm.tm_year = t[0], tm.tm_mon = t[1] - 1, tm.tm_mday = t[2];
    tm.tm_hour = t[3], tm.tm_min = t[4], tm.tm_sec = t[5];
    const s64 at = (s64)timegm(&tm) - (s64)(s8)t[6] * 15 * 60;
    return at > 0 && at <= 0xFFFFFFFFll ? (u32)at : 0;
}

// Next record of a directory extent: 1 with a record, 0 at the end, -1 when a
// record does not fit the extent or its bytes cannot be read. The self and
// parent entries are skipped, and so is every record whose name could not
// stand alone in a path. *walked counts every record looked at, skipped ones too.
int next_record(FolderBytes& bytes, u32 length, u64* pos, DirRecord* r, u64* walked) {
    while (*pos < length) {
        u64 p = *pos;
        if (!bytes.need(p, 1)) return -1;
        u8 recLen = *bytes.at(p);
        if (recLen == 0) { *pos = (p / kLogicalSector + 1) * kLogicalSector; continue; }
        if (p + 33 > length) return -1;
        if (!bytes.need(p, 33)) return -1;
        u8 nameLen = bytes.at(p)[32];
        if (recLen < nameLen + 33u || p + recLen > length) return -1;
        if (!bytes.need(p, recLen)) return -1;
        const u8* rec = bytes.at(p);
        *pos = p + recLen;
        ++*walked;
        const char* name = (const char*)rec + 33;
        // The self and parent entries carry the one-byte names 0x00 and 0x01;
        // no other one-byte name is taken either.
        if (nameLen <= 1) continue;
        const void* semi = memchr(name, ';', nameLen);
        const size_t bare = semi ? (size_t)((const char*)semi - name) : nameLen;
        // A name is never a path: one holding a separator, a control byte, or
        // reading "." or "..", would lead a lookup or a copy out of its folder.
        if (!Files_IsBareName(name, bare)) continue;
        r->extent = le32(rec + 2);
        r->length = le32(rec + 10);
        r->isDir = (rec[25] & 2) != 0;
        r->time = record_time(rec + 18);
        r->name.assign(name, bare);
        return 1;
    }
    return 0;
}

}  // namespace

// The folders of one reader, each read and parsed once: lookups, walks and
// listings all go through here, so that no lookup reads a folder again. What
// all of them may read is bounded twice: the folder sectors read never
// outnumber the image's sectors, and at most kDiscWalkMaxRecords records are
// looked at, across all folders; a folder longer than the records left could
// fill is not read at all.
struct IsoFolders {
    struct Entry {
        u32 extent, length, time;
        u32 nameAt;      // in names
        u8 nameLen;
        bool isDir;
    };
    struct Folder {
        std::vector<Entry> entries;   // valid records in directory order, up to an invalid one
        std::string names;
        std::vector<u32> byName;      // entry indices by kind, then name ignoring case, then order
    };
    std::unordered_map<u64, std::unique_ptr<Folder>> byExtent;   // sector << 32 | length
    bool rootKnown = false;
    u32 rootSector = 0, rootLength = 0;
    u64 sectorsLeft = 0, recordsLeft = 0;
};

namespace {

using Folder = IsoFolders::Folder;
using FolderEntry = IsoFolders::Entry;

IsoFolders& folders_of(iso9660* iso) {
    if (!iso->folders) {
        iso->folders = new IsoFolders;
        iso->folders->sectorsLeft = iso->sectorSize > 0 ? (u64)(iso->imageSize / iso->sectorSize) + 1 : 0;
        iso->folders->recordsLeft = (u64)kDiscWalkMaxRecords;
    }
    return *iso->folders;
}

bool root_extent(iso9660* iso, u32* sector, u32* length) {
    IsoFolders& f = folders_of(iso);
    if (!f.rootKnown) {
        u8 pvd[kLogicalSector];
        if (!read_sector(iso, kVolumeDescriptorSector, pvd)) return false;
        f.rootSector = le32(pvd + 158);
        f.rootLength = le32(pvd + 166);
        f.rootKnown = true;
    }
    *sector = f.rootSector;
    *length = f.rootLength;
    return true;
}

// Orders names ignoring ASCII case: -1, 0 or 1.
int compare_nocase(const char* a, size_t an, const char* b, size_t bn) {
    for (size_t i = 0; i < an && i < bn; i++) {
        const u8 x = (u8)upper(a[i]), y = (u8)upper(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return an == bn ? 0 : (an < bn ? -1 : 1);
}

enum class FolderLoad { kLoaded, kUnreadable, kTooLong, kTooManySectors, kTooManyRecords };

// The most sectors n records can fill: a record is at most 255 bytes and ends
// in the sector it begins in, so every sector of a folder but its last holds
// at least eight of them.
u64 sectors_records_fill(u64 n) { return (n + 7) / 8; }

// The folder whose extent starts at sector, read and parsed on its first use.
FolderLoad load_folder(iso9660* iso, u32 sector, u32 length, const Folder** out) {
    IsoFolders& all = folders_of(iso);
    const u64 key = (u64)sector << 32 | length;
    if (auto it = all.byExtent.find(key); it != all.byExtent.end()) {
        *out = it->second.get();
        return FolderLoad::kLoaded;
    }
    if (!extent_inside(iso, sector, length)) return FolderLoad::kUnreadable;
    // A folder longer than the records still accepted could fill is damaged,
    // however much of the image it spans: it is refused before it is read.
    if (extent_sectors(length) > sectors_records_fill(all.recordsLeft)) return FolderLoad::kTooLong;
    // Folders whose extents overlap make every sector count again.
    const u64 sectors = extent_sectors(length);
    if (sectors > all.sectorsLeft) return FolderLoad::kTooManySectors;
    all.sectorsLeft -= sectors;
    FolderBytes bytes(iso, sector, length);
    auto folder = std::make_unique<Folder>();
    u64 pos = 0, looked = 0;
    DirRecord r;
    while (next_record(bytes, length, &pos, &r, &looked) == 1) {
        if (looked > all.recordsLeft) return FolderLoad::kTooManyRecords;
        folder->entries.push_back(
            {r.extent, r.length, r.time, (u32)folder->names.size(), (u8)r.name.size(), r.isDir});
        folder->names += r.name;
    }
    if (bytes.failed()) return FolderLoad::kUnreadable;
    if (looked > all.recordsLeft) return FolderLoad::kTooManyRecords;
    all.recordsLeft -= looked;
    const std::vector<FolderEntry>& e = folder->entries;
    const char* names = folder->names.data();
    folder->byName.resize(e.size());
    for (u32 i = 0; i < (u32)e.size(); i++) folder->byName[i] = i;
    std::sort(folder->byName.begin(), folder->byName.end(), [&](u32 a, u32 b) {
        if (e[a].isDir != e[b].isDir) return e[a].isDir < e[b].isDir;
        const int c = compare_nocase(names + e[a].nameAt, e[a].nameLen, names + e[b].nameAt, e[b].nameLen);
        return c != 0 ? c < 0 : a < b;
    });
    *out = folder.get();
    all.byExtent.emplace(key, std::move(folder));
    return FolderLoad::kLoaded;
}

// The first entry of the folder, in directory order, of that kind whose name
// equals name ignoring case; null when none.
const FolderEntry* find_entry(const Folder& f, const char* name, size_t n, bool isDir) {
    const char* names = f.names.data();
    auto below = [&](u32 i) {
        const FolderEntry& e = f.entries[i];
        if (e.isDir != isDir) return e.isDir < isDir;
        return compare_nocase(names + e.nameAt, e.nameLen, name, n) < 0;
    };
    size_t lo = 0, hi = f.byName.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (below(f.byName[mid])) lo = mid + 1;
        else hi = mid;
    }
    if (lo == f.byName.size()) return nullptr;
    const FolderEntry& e = f.entries[f.byName[lo]];
    return e.isDir == isDir && equal_nocase(names + e.nameAt, e.nameLen, name, n) ? &e : nullptr;
}

// Finds a '/'-separated path inside the image. An empty path names the root,
// which is a directory and so never found as a file.
int resolve(iso9660* iso, const char* path, bool wantDir, u32* sector, u32* length) {
    u32 curSector, curLength;
    if (!root_extent(iso, &curSector, &curLength)) return -1;
    const char* p = path;
    while (*p == '/') p++;
    if (!*p && !wantDir) return -1;
    while (*p) {
        const char* end = strchr(p, '/');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        const char* next = p + n;
        while (*next == '/') next++;
        bool last = *next == 0;
        size_t cmpLen = std::min(n, (size_t)255);
        const Folder* folder = nullptr;
        if (curLength == 0 || load_folder(iso, curSector, curLength, &folder) != FolderLoad::kLoaded) return -1;
        const FolderEntry* e = find_entry(*folder, p, cmpLen, last ? wantDir : true);
        if (!e) return -1;
        curSector = e->extent;
        curLength = e->length;
        p = next;
    }
    *sector = curSector;
    *length = curLength;
    return 0;
}

// The extents one walk has walked or queued: a damaged image whose records
// point back at folders already seen would otherwise multiply the walk.
using WalkSeen = std::unordered_set<u32>;

// False when the image was refused (ctx->refused says why): the walk stops.
bool walk_dir(iso9660* iso, u32 sector, u32 length, int depth, std::string& path, DiscWalkCtx* ctx, WalkSeen& seen) {
    if (depth > kMaxWalkDepth) return true;
    const Folder* folder = nullptr;
    switch (load_folder(iso, sector, length, &folder)) {
    case FolderLoad::kLoaded: break;
    // An extent outside the image cannot be read: that folder is left out.
    case FolderLoad::kUnreadable: return true;
    case FolderLoad::kTooLong:
        snprintf(ctx->refused, sizeof ctx->refused,
                 "a folder (sector %u) is %u bytes long, more than %llu entries can fill; the image is damaged: a new "
                 "copy of the disc is needed",
                 sector, length, (unsigned long long)folders_of(iso).recordsLeft);
        return false;
    case FolderLoad::kTooManySectors:
        snprintf(ctx->refused, sizeof ctx->refused, "its folders take more sectors than the image holds");
        return false;
    case FolderLoad::kTooManyRecords:
        snprintf(ctx->refused, sizeof ctx->refused, "its folders hold more than %d entries", kDiscWalkMaxRecords);
        return false;
    }
    for (const FolderEntry& e : folder->entries) {
        if (path.size() + 1 + e.nameLen > kWalkPathMax) continue;
        size_t keep = path.size();
        path += '/';
        path.append(folder->names, e.nameAt, e.nameLen);
        if (e.isDir) {
            if (seen.insert(e.extent).second && !walk_dir(iso, e.extent, e.length, depth + 1, path, ctx, seen))
                return false;
        } else {
            DiscWalkCb(ctx, path.c_str());
        }
        path.resize(keep);
    }
    return true;
}
bool better_image(const iso9660* a, const char* aName, const iso9660* b, const char* bName) {
    if (a->sectorSize != b->sectorSize) return a->sectorSize > b->sectorSize;
    if (a->imageSize != b->imageSize) return a->imageSize > b->imageSize;
    return strcmp(aName, bName) < 0;
}

// The image DiscImage_Mount would use for this folder.
iso9660* choose_image(const char* folder, char* outPath) {
    if (g_overridePath[0]) {
        iso9660* iso = iso_open_ex(g_overridePath, true);
        if (!iso) {
            Log_Error("DISCIMG: --disc %s is not a disc image we can read", g_overridePath);
            return nullptr;
        }
        copy_cut(outPath, g_overridePath, strlen(g_overridePath));
        return iso;
    }
    return PickImage(folder, outPath);
}

// Maps and resolves a game-data path as a file of the mounted image.
bool resolve_mounted_file(const char* path, u32* sector, u32* length) {
    char inImage[256];
    if (!g_iso || !path || !MapToImagePath(path, inImage)) return false;
    return resolve(g_iso, inImage, false, sector, length) == 0;
}

}  // namespace

iso9660* iso_open_ex(const char* path, bool scan) {
    // Only regular files: opening a pipe or device could block or never end.
    FILE* f = Files_OpenStream(path);
    if (!f) return nullptr;
    iso9660* iso = new iso9660{f, 0, 0, 0, 0, nullptr, 0, 0};
    if (fseeko(f, 0, SEEK_END) == 0) iso->imageSize = ftello(f);
    if (iso->imageSize > 0) {
        for (const Layout& l : LAYOUTS)
            if (probe_layout(iso, l.sectorSize, l.dataOffset, 0, false)) return iso;
        if (scan) {
            s64 n = std::min(iso->imageSize, kScanWindow);
            std::vector<u8> head((size_t)n);
            if (read_at(iso, 0, head.data(), n)) {
                static const u8 kPattern[7] = {1, 'C', 'D', '0', '0', '1', 1};
                for (s64 o = 0; o + 7 <= n; o++) {
                    if (memcmp(head.data() + o, kPattern, 7) != 0) continue;
                    for (const Layout& l : LAYOUTS) {
                        s64 base = o - (16 * (s64)l.sectorSize + l.dataOffset);
                        if (base < 0 || base > kMaxBaseOffset) continue;
                        if (probe_layout(iso, l.sectorSize, l.dataOffset, base, true)) return iso;
                    }
                }
            }
        }
    }
    iso_close(iso);
    return nullptr;
}

void iso_close(iso9660* iso) {
    if (!iso) return;
    if (iso->file) fclose(iso->file);
    delete iso->folders;
    delete iso;
}

s64 iso_pread(iso9660* iso, u32 sector, u32 length, u64 offset, void* buf, u64 n) {
    if (!iso || !buf) return -1;
    if (offset >= length) return 0;
    u64 want = std::min<u64>(n, length - offset);
    // Plain sectors lie end to end: a span inside the image is one read. Past
    // its end, sector by sector below gives the bytes that can be read.
    if (iso->sectorSize == (s32)kLogicalSector && iso->dataOffset == 0 && want > 0 &&
        (u64)sector + (offset + want - 1) / kLogicalSector <= 0xFFFFFFFFull &&
        read_at(iso, sector_offset(iso, sector) + (s64)offset, buf, (s64)want)) {
        iso->sectorsRead += (offset + want - 1) / kLogicalSector - offset / kLogicalSector + 1;
        return (s64)want;
    }
    u8 tmp[kLogicalSector];
    u64 done = 0;
    while (done < want) {
        u64 pos = offset + done;
        u64 within = pos % kLogicalSector;
        u64 chunk = std::min<u64>(kLogicalSector - within, want - done);
        if (!read_sector(iso, (u64)sector + pos / kLogicalSector, tmp)) return done ? (s64)done : -1;
        memcpy((u8*)buf + done, tmp + within, chunk);
        done += chunk;
    }
    return (s64)done;
}

void DiscWalkCb(DiscWalkCtx* ctx, const char* path) {
    ctx->count++;
    if (ctx->found || !ctx->marker || !*ctx->marker) return;
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    if (!equal_nocase(name, strlen(name), ctx->marker, strlen(ctx->marker))) return;
    const char* b = path;
    const char* e = name;
    while (b < e && *b == '/') b++;
    while (e > b && e[-1] == '/') e--;
    copy_cut(ctx->dir, b, (size_t)(e - b));
    ctx->found = 1;
}

bool iso_walk(iso9660* iso, DiscWalkCtx* ctx) {
    ctx->refused[0] = 0;
    u32 sector, length;
    if (!iso || !root_extent(iso, &sector, &length)) return false;
    std::string path;
    WalkSeen seen{sector};
    return walk_dir(iso, sector, length, 0, path, ctx, seen);
}

bool MapToImagePath(const char* path, char* out) {
    size_t baseLen = strlen(g_mountBase);
    if (!path || baseLen == 0 || strncmp(path, g_mountBase, baseLen) != 0) return false;
    const char* rest = path + baseLen;
    while (*rest == '/' || *rest == '\\') rest++;
    std::string mapped = g_assetRoot[0] ? std::string(g_assetRoot) + "/" + rest : std::string(rest);
    if (mapped.size() > 255) return false;
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    memcpy(out, mapped.c_str(), mapped.size() + 1);
    return true;
}

iso9660* PickImage(const char* folder, char* outPath) {
    if (!folder) return nullptr;
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    struct Entry { std::string name, path; };
    std::vector<Entry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::string full = dir + name;
        struct stat st;
        if (name.empty() || name[0] == '.' || full.size() >= 256) continue;
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        entries.push_back({name, full});
    }
    iso9660* best = nullptr;
    std::string bestName, bestPath;
    for (int pass = 0; pass < 2 && !best; pass++) {
        for (const Entry& e : entries) {
            if (pass == 1) {
                struct stat st;
                if (stat(e.path.c_str(), &st) != 0 || st.st_size < kScanMinFileSize) continue;
            }
            iso9660* iso = iso_open_ex(e.path.c_str(), pass == 1);
            if (!iso) continue;
            if (!best) { best = iso; bestName = e.name; bestPath = e.path; continue; }
            if (better_image(iso, e.name.c_str(), best, bestName.c_str())) {
                Log_Debug("DISCIMG: %s passed over for %s", bestName.c_str(), e.name.c_str());
                iso_close(best);
                best = iso; bestName = e.name; bestPath = e.path;
            } else {
                Log_Debug("DISCIMG: %s passed over for %s", e.name.c_str(), bestName.c_str());
                iso_close(iso);
            }
        }
    }
    if (best && outPath) copy_cut(outPath, bestPath.c_str(), bestPath.size());
    return best;
}

void DiscImage_Unmount() {
    iso_close(g_iso);
    g_iso = nullptr;
    g_imagePath[0] = g_mountBase[0] = g_assetRoot[0] = 0;
    g_fileCount = 0;
    Files_FreeVirtualHandles();
}

void DiscImage_Mount(const char* folder, const char* marker) {
    if (g_iso) DiscImage_Unmount();
    char path[256] = "";
    iso9660* iso = choose_image(folder, path);
    if (!iso) return;
    DiscWalkCtx ctx{marker, "", 0, 0, ""};
    if (!iso_walk(iso, &ctx) && ctx.refused[0]) {
        Log_Error("DISCIMG: %s is not mounted: %s", path, ctx.refused);
        iso_close(iso);
        return;
    }
    g_iso = iso;
    copy_cut(g_imagePath, path, strlen(path));
    copy_cut(g_mountBase, folder ? folder : "", folder ? strlen(folder) : 0);
    copy_cut(g_assetRoot, ctx.dir, strlen(ctx.dir));
    g_fileCount = ctx.count;
    Files_FreeVirtualHandles();
    Log_Debug("DISCIMG: mounted %s (asset root '%s', %d files)", g_imagePath,
              g_assetRoot[0] ? g_assetRoot : "/", g_fileCount);
}

bool DiscImage_DirHoldsMarker(const char* folder) {
    char path[256] = "";
    iso9660* iso = choose_image(folder, path);
    if (!iso) return false;
    DiscWalkCtx ctx{kGameDataMarker, "", 0, 0, ""};
    const bool whole = iso_walk(iso, &ctx);
    iso_close(iso);
    if (!whole && ctx.refused[0]) {
        Log_Error("DISCIMG: %s is not taken as game data: %s", path, ctx.refused);
        return false;
    }
    if (!ctx.found) return false;
    Log_Debug("DISCIMG: %s holds %s, dir accepted without extracted data", path, kGameDataMarker);
    return true;
}

bool DiscImage_FoldersReadable(iso9660* iso, char* why, size_t whySize) {
    u32 sector, length;
    if (!iso || !root_extent(iso, &sector, &length)) {
        snprintf(why, whySize, "its volume descriptor cannot be read");
        return false;
    }
    // A root of no bytes holds no record to look anything up in.
    if (length == 0) {
        snprintf(why, whySize, "its root folder (sector %u) is empty, 0 bytes long", sector);
        return false;
    }
    if (!extent_inside(iso, sector, length)) {
        snprintf(why, whySize, "its root folder (sector %u, %u bytes) lies outside the image", sector, length);
        return false;
    }
    const Folder* root = nullptr;
    if (load_folder(iso, sector, length, &root) == FolderLoad::kUnreadable) {
        snprintf(why, whySize, "its root folder (sector %u, %u bytes) cannot be read", sector, length);
        return false;
    }
    DiscWalkCtx ctx{nullptr, "", 0, 0, ""};
    if (!iso_walk(iso, &ctx)) {
        snprintf(why, whySize, "%s", ctx.refused[0] ? ctx.refused : "its folders cannot be read");
        return false;
    }
    return true;
}

iso9660* DiscImage_OpenIndependent(const char* path, u32* sector, u32* length) {
    u32 s, l;
    if (!resolve_mounted_file(path, &s, &l)) return nullptr;
    if (sector) *sector = s;
    if (length) *length = l;
    iso9660* iso = iso_open_ex(g_imagePath, true);
    if (!iso) Log_Error("DISCIMG: unable to open independent reader for %s", g_imagePath);
    return iso;
}

s32 DiscImage_OpenRead(const char* path) {
    u32 sector, length;
    if (!resolve_mounted_file(path, &sector, &length)) return 0;
    s32 h = Files_ClaimVirtualHandle(sector, length);
    if (!h) Log_Warn("DISCIMG: out of virtual handles opening %s", path);
    return h;
}

s32 DiscImage_ReadExtent(u32 sector, u32 length, u32 offset, void* buf, u32 n) {
    if (!g_iso || !buf) return -1;
    // The count is returned as s32: one call reads at most 2 GiB - 1 bytes.
    n = std::min<u32>(n, 0x7FFFFFFF);
    return (s32)iso_pread(g_iso, sector, length, offset, buf, n);
}

bool DiscImage_Exists(const char* path) {
    char inImage[256];
    if (!g_iso || !path || !MapToImagePath(path, inImage)) return false;
    u32 sector, length;
    if (resolve(g_iso, inImage, false, &sector, &length) == 0) return true;
    const Folder* folder = nullptr;
    return resolve(g_iso, inImage, true, &sector, &length) == 0 &&
           load_folder(g_iso, sector, length, &folder) == FolderLoad::kLoaded;
}

bool DiscImage_ListDir(const char* path, std::vector<FilesEntry>* out) {
    out->clear();
    char inImage[256];
    if (!g_iso || !path || !MapToImagePath(path, inImage)) return false;
    u32 sector, length;
    const Folder* folder = nullptr;
    if (resolve(g_iso, inImage, true, &sector, &length) != 0 ||
        load_folder(g_iso, sector, length, &folder) != FolderLoad::kLoaded)
        return false;
    for (const FolderEntry& e : folder->entries)
        out->push_back({folder->names.substr(e.nameAt, e.nameLen), e.isDir, e.isDir ? 0u : e.length, e.time});
    return true;
}
