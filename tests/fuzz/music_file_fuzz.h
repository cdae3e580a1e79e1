#pragma once
// Shared by the music-file targets: the input is a 4-byte little-endian start
// frame and the file; the file is opened at that frame as a restart would and
// read to its end (a bounded number of reads), the output checked for whole
// sample frames.
#include <SDL3/SDL.h>
#include <dirent.h>
#include <strings.h>
#include <cstring>
#include <memory>
#include <string>
#include "media/music_stream.h"
#include "tests/fuzz/fuzz.h"

namespace fuzz {

constexpr int kMusicReads = 2048;

inline void ReadMusic(MusicSource* raw) {
    std::unique_ptr<MusicSource> src(raw);
    if (!src) return;
    for (int i = 0; i < kMusicReads; i++) {
        const unsigned char* data = nullptr;
        unsigned int bytes = 0;
        const int r = src->Read(&data, &bytes);
        if (r <= 0) break;
        const unsigned frame = (unsigned)SDL_AUDIO_BYTESIZE(src->spec.format) * (unsigned)src->spec.channels;
        if (bytes && (!data || frame == 0 || bytes % frame)) Fail("music read returned part of a sample frame");
        if (bytes) {
            volatile unsigned char sum = data[0] ^ data[bytes - 1];
            (void)sum;
        }
    }
}

inline u32 MusicFrame(const uint8_t* data) { return (u32)data[0] | (u32)data[1] << 8 | (u32)data[2] << 16; }

// Seeds: every file of the generated music folder with one of the extensions,
// read from the start and from frame 30000.
inline std::vector<FuzzBytes> MusicSeeds(const char* extension) {
    std::vector<FuzzBytes> seeds;
    const std::string dir = GameData() + "music/";
    DIR* d = opendir(dir.c_str());
    if (!d) return seeds;
    while (dirent* e = readdir(d)) {
        const size_t n = strlen(e->d_name), k = strlen(extension);
        if (n <= k || strcasecmp(e->d_name + n - k, extension) != 0) continue;
        const FuzzBytes file = ReadAll(dir + e->d_name);
        for (u32 frame : {0u, 30000u}) {
            FuzzBytes seed = {(u8)frame, (u8)(frame >> 8), (u8)(frame >> 16), 0};
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(seed);
        }
    }
    closedir(d);
    return seeds;
}

}  // namespace fuzz
