// Cue sheets: the track table and the image file a sheet names.
#include "tests/fuzz/fuzz.h"

#include <cstring>

#include "data/cue.h"

int FuzzOneInput(const uint8_t* data, size_t size) {
    CueTrack tracks[kCueMaxTracks];
    const int n = Cue_ParseToc(reinterpret_cast<const char*>(data), size, tracks);
    if (n < 0 || n > kCueMaxTracks) fuzz::Fail("track count outside 0..99");
    for (int i = 0; i < n; i++)
        if (!memchr(tracks[i].file, 0, sizeof tracks[i].file)) fuzz::Fail("unterminated file name");
    const std::string sheet = fuzz::WriteScratch("disc.cue", data, size);
    char out[256];
    if (Cue_ImageForSheet(sheet.c_str(), out) && !memchr(out, 0, sizeof out)) fuzz::Fail("unterminated image path");
    return 0;
}

std::vector<FuzzBytes> FuzzSeeds() {
    // Sheets as ripping tools write them: one image with data and audio
    // tracks, separate files per track, and the odd spellings sheets carry.
    const char* const sheets[] = {
        "FILE \"GAME.BIN\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 52:10:33\r\n",
        "FILE \"Track 01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
        "FILE \"Track 02.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
        "FILE \"Track 03.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n",
        "REM GENRE Game\nCATALOG 0000000000000\nFILE game.img MOTOROLA\n TRACK 1 MODE1/2048\n  INDEX 1 0:0:0\n",
        "file \"a.bin\" binary\ntrack 01 audio\nindex 01 99:59:74\n",
    };
    std::vector<FuzzBytes> seeds;
    for (const char* s : sheets) seeds.emplace_back(s, s + strlen(s));
    return seeds;
}
