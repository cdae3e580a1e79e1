// HQR archives read from a real file: the two-step loader, LoadMalloc_HQR and
// a small resource cache that has to evict and compact.
#include "tests/fuzz/fuzz.h"

#include <filesystem>

#include "data/hqr.h"
#include "data/memory.h"

namespace {
constexpr s32 kEntries = 12;       // entries tried per archive
constexpr u32 kMaxEntry = 1 << 20; // entries larger than this are only sized
}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch("archive.hqr", data, size);
    for (s32 i = -1; i < kEntries; i++) {
        const u32 n = HQF_Init(path.c_str(), i);
        if (!n) continue;
        if (n > kMaxEntry) {
            HQF_LoadClose(nullptr, 0);  // refused for capacity, closes the archive
            continue;
        }
        FuzzBytes buf(n + kHqrSlack);
        const u32 got = HQF_LoadClose(buf.data(), buf.size());
        if (got && got != n) fuzz::Fail("entry size changed between the two steps");
        u8* p = static_cast<u8*>(LoadMalloc_HQR(path.c_str(), i));
        if (p && LoadMallocFileSize != n) fuzz::Fail("LoadMalloc_HQR disagrees on the size");
        NormFree(p);
    }
    T_HQR_HEADER* cache = HQR_Init_Ressource(path.c_str(), 4096, 4);
    if (cache) {
        for (s32 i : {0, 1, 2, 0, 3, 4, 5, 1, 6, 2, 7}) {
            u32 got = 0;
            const u8* p = static_cast<const u8*>(HQR_Get(cache, i, &got));
            if (p && got) {
                volatile u8 sink = p[0] ^ p[got - 1];  // the whole entry is addressable
                (void)sink;
            }
        }
        HQR_Free_Ressource(cache);
    }
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fuzz::GameData(), ec)) {
        if (e.path().extension() == ".hqr") seeds.push_back(fuzz::ReadAll(e.path().string()));
    }
    return seeds;
}
