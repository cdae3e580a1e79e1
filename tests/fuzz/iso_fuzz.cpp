// ISO 9660 images: recognition (with the prefix scan), the walk of every file
// and reads of file extents.
// Input: the image's bytes.
#include "tests/fuzz/fuzz.h"

#include <cctype>
#include <cstring>
#include <filesystem>

#include "data/discimage.h"
#include "tools/fixture/isoimage.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch("disc.iso", data, size);
    iso9660* iso = iso_open_ex(path.c_str(), true);
    if (!iso) return 0;
    DiscWalkCtx ctx{};
    ctx.marker = "ZARN.HQR";
    iso_walk(iso, &ctx);
    if (ctx.found && !memchr(ctx.dir, 0, sizeof ctx.dir)) fuzz::Fail("unterminated folder name");
    u8 buf[4096];
    for (u32 sector : {0u, 16u, 17u, 18u, 0xFFFFFFFFu}) {
        const s64 got = iso_pread(iso, sector, 5000, 100, buf, sizeof buf);
        if (got > s64(sizeof buf)) fuzz::Fail("read more than asked");
    }
    iso_close(iso);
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
