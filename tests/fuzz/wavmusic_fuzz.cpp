// Streamed WAV music: a file opened at a start frame the way the music
// resolver opens a jingle (chunk walk, SDL's decoders run by block) and read
// to its end.
// Input: a 4-byte start frame (24 bits used), then the ".wav" file.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/music_file_fuzz.h"

#include "media/music_wav.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const int frame = (int)fuzz::MusicFrame(data);
    const std::string path = fuzz::WriteScratch("music.wav", data + 4, size - 4);
    bool failed = false;
    fuzz::ReadMusic(OpenWavSource(path.c_str(), false, frame, &failed));
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() { return fuzz::MusicSeeds(".wav"); }
