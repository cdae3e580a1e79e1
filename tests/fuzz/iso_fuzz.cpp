// ISO 9660 images: recognition (with the prefix scan), the walk of every file,
// reads of file extents, and the image mounted for a game-data folder with
// names looked up in it through the file functions.
// Input: the image's bytes.
#include "tests/fuzz/fuzz.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "data/discimage.h"
#include "data/files.h"
#include "data/plainname.h"
#include "tools/fixture/isoimage.h"

namespace {

// A run of 64 folder sectors and the one a record runs on from.
constexpr u64 kFolderBytesHeldMax = 65 * 2048;

// Names a game asks for, and names a damaged image could lead a lookup astray
// with: through itself, up and out of its folder, or past every length.
const char* const kLookups[] = {
    "",
    "/",
    "ZARN.HQR",
    "zarn.hqr",
    "GAME/ZARN.HQR",
    "A/B/C.TXT",
    "A//B/C.TXT",
    "..",
    "../disc.iso",
    "A/../ZARN.HQR",
    "./ZARN.HQR",
    "SELF/SELF/SELF/SELF/SELF/SELF/SELF/SELF/SELF/SELF/ZARN.HQR",
    "UP/AGAIN/BACK/UP/BACK/ZARN.HQR",
    "AA/BB/AA/BB/AA/BB/AA/BB/AA/BB/AA/ZARN.HQR",
    "O00/ZARN.HQR",
    "V01/ZARN.HQR",
    "SUB/OVER.BIN",
    "EMPTY/X",
    "NOWHERE/X",
    "A\\B/ZARN.HQR",
};

// One round of lookups in the mounted image under base: the fixed names, then
// every entry of the root and of the folders one level down as listed. Reads
// no file's bytes, so that every sector it reads is a folder's.
void LookUpAll(const std::string& base) {
    for (const char* name : kLookups) {
        const std::string path = base + name;
        DiscImage_Exists(path.c_str());
        if (const s32 h = DiscImage_OpenRead(path.c_str())) Close(h);
        Discover(nullptr, 0, base.c_str(), name);
    }
    std::vector<FilesEntry> root, inner;
    if (!DiscImage_ListDir(base.c_str(), &root)) return;
    size_t looked = 0;
    for (const FilesEntry& e : root) {
        if (++looked > 64) break;
        if (!Files_IsBareName(e.name.data(), e.name.size())) fuzz::Fail("a listed name is no plain name");
        const std::string path = base + e.name;
        char inImage[256];
        if (path.size() > 200 || !MapToImagePath(path.c_str(), inImage)) continue;
        if (!e.isDir) {
            if (!DiscImage_Exists(path.c_str())) fuzz::Fail("a listed file is not found by its name");
            continue;
        }
        if (!DiscImage_ListDir((path + "/").c_str(), &inner)) continue;
        for (size_t i = 0; i < inner.size() && i < 16; i++) {
            if (!Files_IsBareName(inner[i].name.data(), inner[i].name.size()))
                fuzz::Fail("a listed name is no plain name");
            DiscImage_Exists((path + "/" + inner[i].name).c_str());
        }
    }
}

// Mounts the image for a folder that is not on disk, so that every name is
// looked up in the image alone. Folders are read once: the lookups read no
// more folder sectors than the image holds, and the same lookups again read
// none. (A folder refused for holding too many records is not kept, and is
// read again by the next lookup while sectors are left to read; records are
// at least 33 bytes, so only an image of over 8 MiB can hold that many.)
void MountAndLookUp(const std::string& image, size_t size) {
    snprintf(g_overridePath, sizeof g_overridePath, "%s", image.c_str());
    const std::string base = fuzz::ScratchDir() + "/mnt/";
    DiscImage_Mount(base.c_str(), "ZARN.HQR");
    g_overridePath[0] = 0;
    if (!g_iso) return;
    const u64 mounted = g_iso->sectorsRead;
    LookUpAll(base);
    const u64 first = g_iso->sectorsRead - mounted;
    if (first > (u64)(g_iso->imageSize / g_iso->sectorSize) + 1)
        fuzz::Fail("lookups read more folder sectors than the image holds");
    LookUpAll(base);
    const u64 again = g_iso->sectorsRead - mounted - first;
    if (again != 0 && size + 4096 < (size_t)kDiscWalkMaxRecords * 33) fuzz::Fail("a lookup read a folder again");
    // A folder is read a run of sectors at a time, whatever its length.
    if (g_iso->folderBytesPeak > kFolderBytesHeldMax) fuzz::Fail("a folder was held whole");
    // The files found are read through the virtual handles, never past their end.
    std::vector<FilesEntry> root;
    if (DiscImage_ListDir(base.c_str(), &root)) {
        u8 buf[4096];
        for (size_t i = 0; i < root.size() && i < 8; i++) {
            if (root[i].isDir) continue;
            const s32 h = OpenRead((base + root[i].name).c_str());
            if (!h) continue;
            const s32 got = Read(h, buf, sizeof buf);
            if (got > (s32)sizeof buf || (got > 0 && (u32)got > root[i].size)) fuzz::Fail("read past a file's end");
            Close(h);
        }
    }
    DiscImage_Unmount();
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch("disc.iso", data, size);
    iso9660* iso = iso_open_ex(path.c_str(), true);
    if (!iso) return 0;
    DiscWalkCtx ctx{};
    ctx.marker = "ZARN.HQR";
    iso_walk(iso, &ctx);
    if (iso->folderBytesPeak > kFolderBytesHeldMax) fuzz::Fail("a folder was held whole");
    if (ctx.found && !memchr(ctx.dir, 0, sizeof ctx.dir)) fuzz::Fail("unterminated folder name");
    // The marker's folder is a path inside the image: no step out of a folder.
    if (ctx.found) {
        const std::string dir = std::string("/") + ctx.dir + "/";
        if (dir.find("/../") != std::string::npos || dir.find("/./") != std::string::npos ||
            (ctx.dir[0] && dir.find("//") != std::string::npos))
            fuzz::Fail("the marker's folder steps out of a folder");
    }
    u8 buf[4096];
    for (u32 sector : {0u, 16u, 17u, 18u, 0xFFFFFFFFu}) {
        const s64 got = iso_pread(iso, sector, 5000, 100, buf, sizeof buf);
        if (got > s64(sizeof buf)) fuzz::Fail("read more than asked");
    }
    iso_close(iso);
    MountAndLookUp(path, size);
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    // The generator's game data put on a disc, with and without a folder.
    std::vector<fixture::IsoEntry> files;
    std::error_code ec;
    const std::string base = fuzz::GameData();
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        if (!e.is_regular_file() || e.file_size() > 16384) continue;
        const FuzzBytes b = fuzz::ReadAll(e.path().string());
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        files.push_back({"GAME/" + name, std::string(b.begin(), b.end())});
    }
    std::vector<FuzzBytes> seeds;
    seeds.push_back(fixture::BuildIsoImage(files));
    seeds.push_back(fixture::BuildIsoImage({{"ZARN.HQR", "zarn"}, {"VIDEO/", ""}, {"A/B/C.TXT", "abc"}}));
    return seeds;
}
