// The LZSS expander, into a separate buffer and in place.
// Input: byte 0 (bit 0: minimum match 3 instead of 2; bit 1: expand in place),
// bytes 1-2 the expanded size (u16, little-endian), then the stream.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "data/hqr.h"
#include "data/memory.h"
#include "tools/fixture/hqr_writer.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const u32 minMatch = (data[0] & 1) ? 3 : 2;
    const bool inPlace = data[0] & 2;
    const u32 out = data[1] | u32(data[2]) << 8;
    const u8* stream = data + 3;
    const u32 len = u32(size - 3);
    if (!inPlace) {
        FuzzBytes dst(out);
        // Exact-size copies so that any read past the stream is caught.
        FuzzBytes src(stream, stream + len);
        ExpandLZ(dst.data(), src.data(), out, len, minMatch);
    } else {
        if (len > out + kHqrSlack) return 0;
        FuzzBytes buf(out + kHqrSlack);
        const u32 at = out + kHqrSlack - len;
        if (len) memcpy(buf.data() + at, stream, len);
        ExpandLZInPlace(buf.data(), out, at, len, minMatch);
    }
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    std::vector<FuzzBytes> seeds;
    // Every entry of the generator's start-up archive, packed both ways.
    const std::string ress = fuzz::GameData() + "ress.hqr";
    for (s32 i = 0; i < 12; i++) {
        u8* p = static_cast<u8*>(LoadMalloc_HQR(ress.c_str(), i));
        if (!p) continue;
        const FuzzBytes plain(p, p + LoadMallocFileSize);
        for (int method : {1, 2}) {
            const fixture::PackedEntry e = fixture::PackEntry(plain, method);
            if (e.method == 0 || plain.size() > 0xFFFF) continue;
            for (u8 mode : {u8(0), u8(2)}) {
                FuzzBytes s = {u8(mode | (method == 2 ? 1 : 0)), u8(e.size), u8(e.size >> 8)};
                s.insert(s.end(), e.payload.begin(), e.payload.end());
                seeds.push_back(s);
            }
        }
        NormFree(p);
    }
    return seeds;
}
