// Ogg Vorbis music: a file opened at a start frame through libvorbisfile (the
// open, the stream length, the page seek) and decoded to its end.
// Input: a 4-byte start frame (24 bits used), then the ".ogg" file.
#include "tests/fuzz/fuzz.h"
#include "tests/fuzz/music_file_fuzz.h"

#include "media/music_ogg.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    int frame = (int)fuzz::MusicFrame(data);
    const std::string path = fuzz::WriteScratch("music.ogg", data + 4, size - 4);
    fuzz::ReadMusic(OpenOggSource(path.c_str(), &frame));
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() { return fuzz::MusicSeeds(".ogg"); }
