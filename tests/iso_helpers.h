#pragma once
// Disc images for tests: raw-sector wrapping, the real mastering tools, and a
// fresh temporary folder per test.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "platform/types.h"
#include "tools/fixture/isoimage.h"

namespace isotest {

enum RawMode { kMode1 = 1, kMode2 = 2 };

// Wraps every 2048-byte sector of a plain image into a raw 2352-byte sector:
// sync pattern, BCD address and mode byte, for mode 2 the form-1 subheader,
// then the user data (at 16 or 24); EDC and ECC are left zero.
inline std::vector<u8> WrapRaw(const std::vector<u8>& plain, RawMode mode) {
    size_t sectors = plain.size() / 2048;
    std::vector<u8> raw(sectors * 2352, 0);
    auto bcd = [](unsigned v) { return (u8)((v / 10) << 4 | (v % 10)); };
    for (size_t s = 0; s < sectors; s++) {
        u8* p = raw.data() + s * 2352;
        memset(p + 1, 0xFF, 10);
        unsigned lba = (unsigned)s + 150;
        p[12] = bcd(lba / 4500); p[13] = bcd(lba / 75 % 60); p[14] = bcd(lba % 75);
        p[15] = (u8)mode;
        size_t at = 16;
        if (mode == kMode2) { p[18] = p[22] = 0x08; at = 24; }
        memcpy(p + at, plain.data() + s * 2048, 2048);
    }
    return raw;
}

inline std::vector<u8> ReadFileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

inline void WriteImage(const std::string& path, const std::vector<u8>& bytes) {
    std::string err;
    ASSERT_TRUE(fixture::WriteBytes(path, bytes, &err)) << err;
}

inline bool HaveTool(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Masters the folder src into a plain image with a real tool ("genisoimage" or
// "xorriso"), with its default ISO 9660 level-1 names (upper case, ";1");
// options go to the tool as they are (e.g. "-r -J" for the extensions disc
// authors add). The image's folder is made when missing.
inline bool MasterWithTool(const char* tool, const std::string& src, const std::string& out,
                           const std::string& options = "") {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
    std::string cmd = "timeout 60 ";
    if (!strcmp(tool, "xorriso")) cmd += "xorriso -as mkisofs";
    else cmd += tool;
    if (!options.empty()) cmd += " " + options;
    cmd += " -quiet -o '" + out + "' '" + src + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The 32-bit little-endian value v at img[at], as the image's both-endian
// fields hold it first.
inline void Put32(std::vector<u8>& img, size_t at, u32 v) {
    for (int i = 0; i < 4; i++) img[at + i] = (u8)(v >> (8 * i));
}

// A primary volume descriptor at sector 16 of a plain image laid out by hand:
// 2048-byte blocks and a root folder at sector 18 of rootLength bytes.
inline void PutVolumeDescriptor(std::vector<u8>& img, u32 rootLength) {
    u8* pvd = &img[16 * 2048];
    const u8 head[7] = {1, 'C', 'D', '0', '0', '1', 1};
    memcpy(pvd, head, 7);
    pvd[129] = 0x08;  // block size 2048
    pvd[156] = 34;
    Put32(img, 16 * 2048 + 158, 18);
    Put32(img, 16 * 2048 + 166, rootLength);
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/zarn-disc-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) path_ = std::string(buf.data()) + "/";
    }
    ~TempDir() { std::error_code ec; if (!path_.empty()) std::filesystem::remove_all(path_, ec); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + rel; }
private:
    std::string path_;
};

}  // namespace isotest
